// Threads, lock and sleep over kernel32. The output thread runs at THREAD_PRIORITY_TIME_CRITICAL,
// which any process may ask for. Windows' timer ticks every 15.6 ms unless asked otherwise, so
// the 5 ms sleeps of the output thread would last a whole tick: while a priority thread lives,
// the timer is asked for 1 ms steps (timeBeginPeriod), and given back when it is joined.
#include "platform/threads.h"

#include <new>

#include <windows.h>

#include <mmsystem.h>

namespace tolv
{

struct SystemThread
{
    HANDLE handle;
    void (*procedure)(void *);
    void *argument;
    bool fine_timer;  // timeBeginPeriod(1) was granted for this thread
};

struct SystemLock
{
    CRITICAL_SECTION section;
};

namespace
{

DWORD WINAPI RunThread(LPVOID record)
{
    SystemThread *thread = static_cast<SystemThread *>(record);
    thread->procedure(thread->argument);
    return 0;
}

}  // namespace

SystemThread *StartPriorityThread(void (*procedure)(void *), void *argument)
{
    SystemThread *thread = new (std::nothrow) SystemThread{nullptr, procedure, argument, false};
    if (thread == nullptr)
        return nullptr;
    thread->fine_timer = timeBeginPeriod(1) == TIMERR_NOERROR;
    thread->handle = CreateThread(nullptr, 0, RunThread, thread, 0, nullptr);
    if (thread->handle == nullptr)
    {
        if (thread->fine_timer)
            timeEndPeriod(1);
        delete thread;
        return nullptr;
    }
    SetThreadPriority(thread->handle, THREAD_PRIORITY_TIME_CRITICAL);
    return thread;
}

void JoinThread(SystemThread *thread)
{
    if (thread == nullptr)
        return;
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    if (thread->fine_timer)
        timeEndPeriod(1);
    delete thread;
}

SystemLock *CreateLock()
{
    SystemLock *lock = new (std::nothrow) SystemLock;
    if (lock != nullptr)
        InitializeCriticalSection(&lock->section);
    return lock;
}

void TakeLock(SystemLock *lock)
{
    EnterCriticalSection(&lock->section);
}

void DropLock(SystemLock *lock)
{
    LeaveCriticalSection(&lock->section);
}

void SleepMilliseconds(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

}  // namespace tolv
