// GoogleTest's thread-safe build wants std::mutex and std::condition_variable for the one
// class it makes from them, and MinGW's win32 thread model has neither; every other lock of
// GoogleTest on Windows is its own. This gives that class over an atomic flag (GoogleTest uses
// it only to start the threads of its own thread tests). tests/windows.cmake puts it ahead of
// every GoogleTest include.
#pragma once

#include <atomic>

namespace testing::internal
{

class Notification
{
  public:
    void Notify() { notified.store(true, std::memory_order_release); }
    void WaitForNotification()
    {
        while (!notified.load(std::memory_order_acquire))
        {
        }
    }

  private:
    std::atomic<bool> notified{false};
};

}  // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
