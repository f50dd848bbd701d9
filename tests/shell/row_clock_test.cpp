// RoundDown and the visual row clock: pure arithmetic at the main thread's floating-point mode.
#include "shell/main_sequence.h"
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Each case runs at the floating-point mode the main thread uses, so the rounding checked here is
// the rounding the frame loop gets.
class RowClockTest : public testing::Test
{
  protected:
    void SetUp() override { SetFloatingPointMode(); }
};

// Whole numbers split by parity: 2.0 stays 2, but 1.0 and 3.0 drop to 0 and 2, and -1.0 drops to
// -2. Halves and other fractions follow the floor, so 2.5 gives 2 and -0.5 gives -1.
TEST_F(RowClockTest, RoundDownIsFloorExceptAtOddWholeNumbers)
{
    struct Case
    {
        float value;
        int32_t want;
    } cases[] = {
        {0.0f,                                    0         },
        {0.25f,                                   0         },
        {0.5f,                                    0         },
        {0.75f,                                   0         },
        {1.0f,                                    0         },
        {1.5f,                                    1         },
        {2.0f,                                    2         },
        {2.5f,                                    2         },
        {3.0f,                                    2         },
        {3.5f,                                    3         },
        {63.99f,                                  63        },
        {64.0f,                                   64        },
        {-0.5f,                                   -1        },
        {-1.0f,                                   -2        },
        {-1.5f,                                   -2        },
        {-2.0f,                                   -2        },
        {1920.0f,                                 1920      },
        {1921.0f,                                 1920      },
        {16777215.0f,                             16777214  },
        {2147483520.0f,                           2147483520},
 // Beyond the 32-bit range the result is the integer-indefinite value.
        {4294967296.0f,                           INT32_MIN },
        {-4294967296.0f,                          INT32_MIN },
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN },
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundDown(c.value), c.want) << "value " << c.value;
}

TEST_F(RowClockTest, RowsAndPositionsAtTheEdges)
{
    struct Case
    {
        int32_t elapsed_ms;
        RowClock want;
    } cases[] = {
        {0,      {0, 0, 0}    },
        {78,     {0, 0, 0}    },
        {79,     {1, 1, 0}    },
        {4999,   {63, 63, 0}  },
        {5000,   {64, 0, 1}   },
        {10000,  {128, 0, 2}  },
        {150000, {1920, 0, 30}},
        {150001, {1920, 0, 30}},
        {150079, {1921, 1, 30}},
    };
    for (const Case &c : cases)
    {
        // A row lasts 78.125 ms and 64 rows make an order position. So 79 ms is row 1, 5000 ms is
        // row counter 64 (row 0 of position 1), and 150079 ms is counter 1921 (row 1 of position
        // 30).
        RowClock got = ComputeRowClock(c.elapsed_ms);
        EXPECT_EQ(got.row_counter, c.want.row_counter) << c.elapsed_ms << " ms";
        EXPECT_EQ(got.row, c.want.row) << c.elapsed_ms << " ms";
        EXPECT_EQ(got.order_position, c.want.order_position) << c.elapsed_ms << " ms";
    }
}

// Over the whole run the float quotient never lands on an odd whole number, so the clock
// is the exact floor of elapsed / 78.125 at every millisecond the loop can meet.
TEST_F(RowClockTest, RowCounterIsTheExactFloorOverTheWholeRun)
{
    // The range runs past 150000 ms, where the frame loop's run-time limit ends the run.
    for (int32_t ms = 0; ms <= 200000; ms++)
    {
        // Since 78.125 equals 625/8, this integer division is the exact floor of ms / 78.125
        // without floating point. For example, 150079 × 8 / 625 gives 1921.
        int32_t want = static_cast<int32_t>((static_cast<int64_t>(ms) * 8) / 625);
        ASSERT_EQ(ComputeRowClock(ms).row_counter, want) << ms << " ms";
    }
}
