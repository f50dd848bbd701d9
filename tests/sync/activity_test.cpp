// Channel and instrument activity driven through a hand-filled grid: each case places a few
// notes, runs a sequence of updates and checks the activity values and the last note and
// instrument per channel.

#include "sync/activity.h"
#include "sync/note_grid.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

struct Note
{
    int pattern, channel, row;
    uint8_t note, instrument;
};

struct Update
{
    int32_t now_ms, row, order_position;
};

enum Kind
{
    CHANNEL,          // channel_activity[index]
    INSTRUMENT,       // instrument_activity[index]
    LAST_NOTE,        // last_note[index]
    LAST_INSTRUMENT,  // last_instrument[index]
};

struct Expect
{
    Kind kind;
    int index;
    float value;
};

struct ActivityCase
{
    const char *name;
    std::vector<uint8_t> orders;  // the rest of the order table is 0
    std::vector<Note> notes;
    std::vector<Update> updates;
    std::vector<Expect> expects;  // after the last update
    float duration = 500.0f;
};

float Read(const NoteGrid &grid, const Expect &e)
{
    switch (e.kind)
    {
        case CHANNEL: return grid.channel_activity[e.index];
        case INSTRUMENT: return grid.instrument_activity[e.index];
        case LAST_NOTE: return grid.last_note[e.index];
        case LAST_INSTRUMENT: return grid.last_instrument[e.index];
    }
    return -1.0f;
}

// Channel 0 strikes instrument 1 at row 1 of pattern 0 (t = 100 in most cases below).
const Note STRIKE = {0, 0, 1, 49, 1};

// clang-format off
const ActivityCase CASES[] = {
    {"HalfAfterAQuarterSecond", {}, {STRIKE},
     {{0, 0, 0}, {100, 1, 0}, {350, 1, 0}},
     {{CHANNEL, 0, 0.5f}, {INSTRUMENT, 1, 0.5f}}},
    {"HalfAfterAQuarterSecondWithUnevenUpdates", {}, {STRIKE},
     {{0, 0, 0}, {100, 1, 0}, {117, 1, 0}, {203, 1, 0}, {266, 1, 0}, {350, 1, 0}},
     {{CHANNEL, 0, 0.5f}, {INSTRUMENT, 1, 0.5f}}},
    {"ZeroAfterHalfASecond", {}, {STRIKE},
     {{0, 0, 0}, {100, 1, 0}, {600, 1, 0}},
     {{CHANNEL, 0, 0.0f}, {INSTRUMENT, 1, 0.0f}}},
    {"NeverBelowZero", {}, {STRIKE},
     {{100, 1, 0}, {350, 1, 0}, {5000, 1, 0}},
     {{CHANNEL, 0, 0.0f}, {INSTRUMENT, 1, 0.0f}}},
    // last_row is 0 after the parse, so notes on row 0 wait for the row to change.
    {"FirstUpdateAtRowZeroRaisesNothing", {}, {{0, 0, 0, 49, 1}},
     {{0, 0, 0}, {40, 0, 0}},
     {{CHANNEL, 0, 0.0f}, {INSTRUMENT, 1, 0.0f}, {LAST_NOTE, 0, 0}}},
    {"SeveralUpdatesInOneRowRaiseOnce", {}, {STRIKE},
     {{100, 1, 0}, {150, 1, 0}, {200, 1, 0}, {300, 1, 0}},
     {{CHANNEL, 0, 0.6f}}},
    {"ReStrikeTakesTheNewInstrument", {}, {STRIKE, {0, 0, 2, 50, 2}},
     {{100, 1, 0}, {200, 2, 0}},
     {{CHANNEL, 0, 1.0f}, {LAST_NOTE, 0, 50}, {LAST_INSTRUMENT, 0, 2}, {INSTRUMENT, 2, 1.0f}}},
    {"TwoChannelsSumOnOneInstrument", {}, {{0, 0, 1, 49, 3}, {0, 1, 2, 52, 3}},
     {{0, 1, 0}, {250, 2, 0}},
     {{CHANNEL, 0, 0.5f}, {CHANNEL, 1, 1.0f}, {INSTRUMENT, 3, 1.5f}}},
    // Instrument 1 keeps 1.0 - 4 * 0.2 when channel 0 moves on, then reaches 0 at 125 ms.
    {"LeftInstrumentFallsFourTimesFaster", {}, {STRIKE, {0, 0, 2, 50, 2}},
     {{0, 1, 0}, {100, 2, 0}},
     {{INSTRUMENT, 1, 0.2f}, {INSTRUMENT, 2, 1.0f}}},
    {"LeftInstrumentIsZeroAfterAnEighthSecond", {}, {STRIKE, {0, 0, 2, 50, 2}},
     {{0, 1, 0}, {0, 2, 0}, {125, 2, 0}},
     {{INSTRUMENT, 1, 0.0f}, {CHANNEL, 0, 0.75f}}},
    {"KeyOffsAndEmptyNotesRaiseNothing", {},
     {{0, 0, 1, 97, 1}, {0, 1, 1, 96, 2}, {0, 2, 1, 0, 3}, {0, 3, 1, 95, 4}},
     {{100, 1, 0}},
     {{CHANNEL, 0, 0.0f}, {CHANNEL, 1, 0.0f}, {CHANNEL, 2, 0.0f}, {INSTRUMENT, 1, 0.0f},
      {INSTRUMENT, 2, 0.0f}, {INSTRUMENT, 3, 0.0f}, {LAST_INSTRUMENT, 0, 0},
      {CHANNEL, 3, 1.0f}, {LAST_NOTE, 3, 95}, {INSTRUMENT, 4, 1.0f}}},
    {"NoteWithoutInstrumentCountsOnInstrumentZero", {}, {{0, 5, 1, 60, 0}},
     {{100, 1, 0}},
     {{CHANNEL, 5, 1.0f}, {INSTRUMENT, 0, 1.0f}, {LAST_NOTE, 5, 60}}},
    {"OrderTableChoosesThePattern", {2, 1}, {{1, 0, 3, 49, 1}, {2, 0, 3, 50, 2}},
     {{100, 3, 1}},
     {{LAST_NOTE, 0, 49}, {INSTRUMENT, 1, 1.0f}, {INSTRUMENT, 2, 0.0f}}},
    // Order entries past the song length are 0 in a normal module: pattern 0 is read.
    {"OrderPastTheSongReadsPatternZero", {1}, {{0, 0, 3, 49, 1}, {1, 0, 3, 50, 2}},
     {{100, 3, 200}},
     {{LAST_NOTE, 0, 49}, {CHANNEL, 0, 1.0f}}},
    // Only the row number is compared: a new order position on the same row is no new row.
    {"SameRowOfTheNextOrderIsNotNew", {0, 1}, {{0, 0, 5, 49, 1}, {1, 1, 5, 50, 2}},
     {{100, 5, 0}, {5100, 5, 1}},
     {{CHANNEL, 1, 0.0f}, {LAST_NOTE, 1, 0}}},
    // Rows that fall between two updates are never examined.
    {"SkippedRowsAreNotExamined", {}, {{0, 0, 2, 49, 1}},
     {{100, 1, 0}, {300, 3, 0}},
     {{CHANNEL, 0, 0.0f}}},
    {"ClockGoingBackRaisesNothing", {}, {STRIKE},
     {{100, 1, 0}, {350, 1, 0}, {200, 1, 0}},
     {{CHANNEL, 0, 0.5f}, {INSTRUMENT, 1, 0.5f}}},
    {"ZeroDurationDropsAtOnce", {}, {STRIKE},
     {{100, 1, 0}, {101, 1, 0}},
     {{CHANNEL, 0, 0.0f}, {INSTRUMENT, 1, 0.0f}}, 0.0f},
    {"ZeroDurationKeepsTheStrikeOfThisMoment", {}, {STRIKE},
     {{100, 0, 0}, {100, 1, 0}},
     {{CHANNEL, 0, 1.0f}, {INSTRUMENT, 1, 1.0f}}, 0.0f},
    // Positions outside the grid read nothing rather than memory beyond it.
    {"PatternBeyondTheGridStrikesNothing", {200}, {STRIKE},
     {{100, 1, 0}},
     {{CHANNEL, 0, 0.0f}}},
    {"RowOrOrderOutOfRangeStrikesNothing", {}, {STRIKE},
     {{100, 64, 0}, {200, -1, 0}, {300, 1, 256}, {400, 1, -1}},
     {{CHANNEL, 0, 0.0f}}},
};
// clang-format on

// Failures name the case, not its bytes.
void PrintTo(const ActivityCase &c, std::ostream *os)
{
    *os << c.name;
}

class ActivityTest : public testing::TestWithParam<ActivityCase>
{
};

TEST_P(ActivityTest, Updates)
{
    const ActivityCase &c = GetParam();
    auto grid = std::make_unique<NoteGrid>();
    for (size_t i = 0; i < c.orders.size(); ++i)
        grid->order_table[i] = c.orders[i];
    for (const Note &n : c.notes)
    {
        grid->patterns[n.pattern].note[n.channel][n.row] = n.note;
        grid->patterns[n.pattern].instrument[n.channel][n.row] = n.instrument;
    }
    grid->activity_duration = c.duration;
    for (const Update &u : c.updates)
        UpdateActivity(grid.get(), u.now_ms, u.row, u.order_position);
    for (const Expect &e : c.expects)
        EXPECT_NEAR(Read(*grid, e), e.value, 1e-6) << "kind " << e.kind << " index " << e.index;
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<ActivityCase> &info)
                         { return std::string(info.param.name); });

}  // namespace
