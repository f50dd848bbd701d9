// Threads on a page, which has one: each started thread is a fiber (Emscripten's, over
// Asyncify) that the main thread runs from RunWebThreads, once a frame. A sleep hands control
// back; its wake-up is kept on a clock of its own, so a thread that slept 5 ms runs as many
// times as 5 ms fit into the time since it last ran, as it would on a thread of its own.
// Control only changes hands in a sleep, so a lock is never met taken: it only counts.
#include "platform/threads.h"
#include "platform/web/scheduler.h"

#include <cassert>
#include <cstdlib>
#include <emscripten/emscripten.h>
#include <emscripten/fiber.h>
#include <new>

namespace tolv
{

struct SystemThread
{
    emscripten_fiber_t fiber;
    void (*procedure)(void *);
    void *argument;
    double wake_ms;  // clock reading the thread sleeps until
    bool ended;      // the procedure has returned; the fiber is never resumed again
    SystemThread *next;
    alignas(16) char c_stack[256 * 1024];  // the fiber's C stack, from its lowest address
    char asyncify_stack[16 * 1024];
};

struct SystemLock
{
    int holders;  // 0 or 1
};

namespace
{

constexpr int MOST_RUNS_A_CALL = 64;  // after a long pause a thread catches up no further

struct Scheduler
{
    emscripten_fiber_t main_fiber;
    char main_asyncify_stack[16 * 1024];
    bool main_ready;
    SystemThread *threads;  // started and not joined
    SystemThread *running;  // the thread whose fiber runs now; null on the main fiber
};

Scheduler scheduler;

void RunFiber(void *record)
{
    SystemThread *thread = static_cast<SystemThread *>(record);
    thread->procedure(thread->argument);
    thread->ended = true;
    // A fiber's entry must never return: hand back for good.
    emscripten_fiber_swap(&thread->fiber, &scheduler.main_fiber);
}

// Runs the thread until it sleeps or ends.
void Resume(SystemThread *thread)
{
    if (!scheduler.main_ready)
    {
        emscripten_fiber_init_from_current_context(&scheduler.main_fiber,
                                                   scheduler.main_asyncify_stack,
                                                   sizeof(scheduler.main_asyncify_stack));
        scheduler.main_ready = true;
    }
    scheduler.running = thread;
    emscripten_fiber_swap(&scheduler.main_fiber, &thread->fiber);
    scheduler.running = nullptr;
}

}  // namespace

void RunWebThreads()
{
    if (scheduler.running)
        return;
    const double now = emscripten_get_now();
    for (SystemThread *thread = scheduler.threads; thread; thread = thread->next)
    {
        if (now - thread->wake_ms > MOST_RUNS_A_CALL * 5.0)
            thread->wake_ms = now - MOST_RUNS_A_CALL * 5.0;
        for (int run = 0; run < MOST_RUNS_A_CALL && !thread->ended && thread->wake_ms <= now; run++)
            Resume(thread);
    }
}

SystemThread *StartPriorityThread(void (*procedure)(void *), void *argument)
{
    SystemThread *thread = new (std::nothrow) SystemThread;
    if (thread == nullptr)
        return nullptr;
    thread->procedure = procedure;
    thread->argument = argument;
    thread->wake_ms = emscripten_get_now();
    thread->ended = false;
    emscripten_fiber_init(&thread->fiber, RunFiber, thread, thread->c_stack,
                          sizeof(thread->c_stack), thread->asyncify_stack,
                          sizeof(thread->asyncify_stack));
    thread->next = scheduler.threads;
    scheduler.threads = thread;
    return thread;
}

void JoinThread(SystemThread *thread)
{
    if (thread == nullptr)
        return;
    // The thread runs on (its sleeps cut short) until its procedure returns.
    while (!thread->ended)
        Resume(thread);
    for (SystemThread **link = &scheduler.threads; *link; link = &(*link)->next)
        if (*link == thread)
        {
            *link = thread->next;
            break;
        }
    delete thread;
}

SystemLock *CreateLock()
{
    return new (std::nothrow) SystemLock{0};
}

void TakeLock(SystemLock *lock)
{
    assert(lock->holders == 0);  // nothing sleeps while it holds a lock
    lock->holders++;
}

void DropLock(SystemLock *lock)
{
    lock->holders--;
}

void SleepMilliseconds(uint32_t milliseconds)
{
    SystemThread *thread = scheduler.running;
    if (thread == nullptr)
    {
        // The main thread waits for nobody: the threads run instead, as they would meanwhile.
        RunWebThreads();
        return;
    }
    thread->wake_ms += milliseconds;
    emscripten_fiber_swap(&thread->fiber, &scheduler.main_fiber);
}

}  // namespace tolv
