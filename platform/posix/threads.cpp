// Threads, lock and sleep over POSIX threads. The output thread asks for a real-time policy
// first and for the lowest nice value allowed after that: an ordinary user gets neither, and
// the thread then runs at normal priority, which is enough on an idle machine.
#include "platform/threads.h"

#include <ctime>
#include <initializer_list>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tolv
{

struct SystemThread
{
    pthread_t id;
    void (*procedure)(void *);
    void *argument;
};

struct SystemLock
{
    pthread_mutex_t mutex;
};

namespace
{

void RaiseOwnPriority()
{
    for (int policy : {SCHED_FIFO, SCHED_RR})
    {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(policy);
        if (pthread_setschedparam(pthread_self(), policy, &param) == 0)
            return;
    }
    pid_t tid = pid_t(syscall(SYS_gettid));
    for (int nice = -20; nice < 0; nice++)
        if (setpriority(PRIO_PROCESS, id_t(tid), nice) == 0)
            return;
}

void *RunThread(void *record)
{
    SystemThread *thread = static_cast<SystemThread *>(record);
    RaiseOwnPriority();
    thread->procedure(thread->argument);
    return nullptr;
}

}  // namespace

SystemThread *StartPriorityThread(void (*procedure)(void *), void *argument)
{
    SystemThread *thread = new (std::nothrow) SystemThread{pthread_t{}, procedure, argument};
    if (thread == nullptr)
        return nullptr;
    if (pthread_create(&thread->id, nullptr, RunThread, thread) != 0)
    {
        delete thread;
        return nullptr;
    }
    return thread;
}

void JoinThread(SystemThread *thread)
{
    if (thread == nullptr)
        return;
    pthread_join(thread->id, nullptr);
    delete thread;
}

SystemLock *CreateLock()
{
    SystemLock *lock = new (std::nothrow) SystemLock;
    if (lock != nullptr && pthread_mutex_init(&lock->mutex, nullptr) != 0)
    {
        delete lock;
        return nullptr;
    }
    return lock;
}

void TakeLock(SystemLock *lock)
{
    pthread_mutex_lock(&lock->mutex);
}

void DropLock(SystemLock *lock)
{
    pthread_mutex_unlock(&lock->mutex);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0)
    {
    }
}

}  // namespace tolv
