// Threads for the player: one output thread at the highest priority the system grants, a lock
// for the short moments when two threads must not meet, sleeping, and the single values one
// thread writes while another reads them. Nothing here draws or plays, so the player library
// links it without the window system or the sound device.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolv
{

struct SystemThread;  // a running (or ended, not yet joined) thread; owned by this layer
struct SystemLock;    // a mutual-exclusion lock; lives as long as the process

// Starts `procedure(argument)` on a new thread and raises that thread to the highest priority
// the system allows this process (refusals are normal for ordinary users and change nothing).
// Null when no thread could be created.
SystemThread *StartPriorityThread(void (*procedure)(void *), void *argument);
// Waits without time limit until the thread has ended, then forgets it. Null does nothing.
void JoinThread(SystemThread *thread);

// A new lock, never destroyed; null when the system has none to give.
SystemLock *CreateLock();
// Waits until the lock is free and takes it; not recursive.
void TakeLock(SystemLock *lock);
void DropLock(SystemLock *lock);

// Suspends the calling thread for about `milliseconds`.
void SleepMilliseconds(uint32_t milliseconds);

// A value that one thread writes and another reads while the player runs. Relaxed order is
// enough: readers want a recent value of one word, never an ordering with other data. The
// operators keep the sequencer's and renderer's arithmetic readable.
template <typename T> struct Relaxed
{
    std::atomic<T> value{};

    Relaxed() = default;
    Relaxed(const Relaxed &) = delete;
    operator T() const { return value.load(std::memory_order_relaxed); }
    Relaxed &operator=(T v)
    {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    Relaxed &operator+=(T v) { return *this = T(*this + v); }
    Relaxed &operator-=(T v) { return *this = T(*this - v); }
    Relaxed &operator++() { return *this += T(1); }
    Relaxed &operator--() { return *this -= T(1); }
    T load() const { return value.load(std::memory_order_relaxed); }
    void store(T v) { value.store(v, std::memory_order_relaxed); }
    T operator->() const { return load(); }  // for a pointer
};

}  // namespace tolv
