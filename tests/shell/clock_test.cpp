// The millisecond clock of the frame loop: it counts real milliseconds and never goes back.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(MillisecondClock, CountsMillisecondsForward)
{
    uint32_t before = ReadMillisecondClock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint32_t after = ReadMillisecondClock();
    // Subtracted modulo 2^32 as the frame loop does, so a wrap in between changes nothing.
    uint32_t elapsed = after - before;
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 60000u);
}
