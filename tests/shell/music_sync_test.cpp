// The main sequence's part in the music sync: the module image parsed into the program's note
// grid with the activity's fall time set, and every frame updating the activity from the
// visual row clock alone.
#include "shell/main_sequence.h"
#include "shell/window.h"
#include "sync/note_grid.h"

#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Orders 0, 1: channel 2 strikes on row 1 of pattern 0, channel 3 on row 1 of pattern 1.
std::vector<uint8_t> TwoPatternModule()
{
    XmBuilder xm;
    xm.channels = 4;
    xm.orders = {0, 1};
    xm.AddPattern();
    xm.AddPattern();
    xm.SetNote(0, 1, 2, 49, 1);
    xm.SetNote(1, 1, 3, 52, 2);
    return xm.Build();
}

class MusicSyncTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(OpenProgramWindow()) << "no X display (run under ./test.sh)";
    }
    void TearDown() override
    {
        DestroyGlWindow();
        PumpMessages();  // the quit message of this window must not reach the next test
    }
};

TEST_F(MusicSyncTest, GridIsPreparedFromTheImage)
{
    const std::vector<uint8_t> module = TwoPatternModule();
    PrepareNoteGrid(module.data(), uint32_t(module.size()));
    EXPECT_EQ(note_grid.patterns[0].note[2][1], 49);
    EXPECT_EQ(note_grid.patterns[1].instrument[3][1], 2);
    EXPECT_EQ(note_grid.order_table[1], 1);
    EXPECT_EQ(note_grid.activity_duration, 500.0f);
    EXPECT_EQ(note_grid.last_time, 0);
}

// 78.125 ms a row and 64 rows an order position, counted from start_ms.
TEST_F(MusicSyncTest, FramesUpdateTheActivityFromTheRowClock)
{
    const std::vector<uint8_t> module = TwoPatternModule();
    PrepareNoteGrid(module.data(), uint32_t(module.size()));
    note_grid.last_row = 0;
    main_sequence.start_ms = 1000;

    RunFrame(1000 + 78);  // row 0
    EXPECT_EQ(note_grid.channel_activity[2], 0.0f);
    RunFrame(1000 + 79);  // row 1 of order position 0: pattern 0
    EXPECT_EQ(note_grid.channel_activity[2], 1.0f);
    RunFrame(1000 + 329);  // 250 ms later
    EXPECT_FLOAT_EQ(note_grid.channel_activity[2], 0.5f);
    EXPECT_FLOAT_EQ(note_grid.instrument_activity[1], 0.5f);
    RunFrame(1000 + 5079);  // row 1 of order position 1: pattern 1
    EXPECT_EQ(note_grid.channel_activity[2], 0.0f);
    EXPECT_EQ(note_grid.channel_activity[3], 1.0f);
    EXPECT_EQ(note_grid.last_note[3], 52);
}

}  // namespace
