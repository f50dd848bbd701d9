// The note grid parse on modules written by XmBuilder. The planes of the blocks a case looks
// at start filled with UNTOUCHED, so a field the parse leaves alone shows apart from one it
// writes as 0.

#include "sync/note_grid.h"

#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

constexpr uint8_t UNTOUCHED = 0xEE;

enum Field
{
    NOTE,
    INSTRUMENT,
    VOLUME,
    EFFECT,
    PARAM,
};

uint8_t PlaneByte(const NoteGrid &grid, int pattern, Field field, int channel, int row)
{
    const PatternBlock &b = grid.patterns[pattern];
    const uint8_t(*planes[])[GRID_ROWS] = {b.note, b.instrument, b.volume, b.effect, b.param};
    return planes[field][channel][row];
}

void MarkBlock(NoteGrid *grid, int pattern)
{
    memset(&grid->patterns[pattern], UNTOUCHED, sizeof(PatternBlock));
}

// The grid is 1.4 MB: tests keep theirs on the heap.
std::unique_ptr<NoteGrid> MarkedGrid(int blocks = 3)
{
    auto grid = std::make_unique<NoteGrid>();
    for (int p = 0; p < blocks; ++p)
        MarkBlock(grid.get(), p);
    return grid;
}

// An exact-size copy, so that AddressSanitizer sees any read past the image.
int Parse(const std::vector<uint8_t> &bytes, NoteGrid *grid)
{
    auto image = std::make_unique<uint8_t[]>(bytes.size());
    if (!bytes.empty())
        memcpy(image.get(), bytes.data(), bytes.size());
    return ParseNoteGrid(image.get(), uint32_t(bytes.size()), grid);
}

struct CellExpect
{
    int pattern, channel, row;
    Field field;
    uint8_t value;
};

struct ParseCase
{
    const char *name;
    std::function<std::vector<uint8_t>()> module;
    int well_formed;  // the expected result of the parse, 0 or 1
    std::vector<CellExpect> expects;
};

XmBuilder Module(int channels, int patterns)
{
    XmBuilder xm;
    xm.channels = channels;
    xm.orders = {0};
    for (int p = 0; p < patterns; ++p)
        xm.AddPattern();
    return xm;
}

// clang-format off
const ParseCase PARSE_CASES[] = {
    // An empty pattern is stored with packed size 0: nothing is written, and the next
    // pattern header starts right after its 9 header bytes.
    {"EmptyPatternWritesNothing",
     [] {
         XmBuilder xm = Module(2, 2);
         xm.SetNote(1, 3, 1, 49, 2);
         return xm.Build();
     }, 1,
     {{0, 0, 0, NOTE, UNTOUCHED}, {0, 1, 63, PARAM, UNTOUCHED}, {1, 1, 3, NOTE, 49},
      {1, 1, 3, INSTRUMENT, 2}}},
    // The empty cell 0 is the flags byte 0x80 alone: one byte, one cell, nothing written.
    {"FlagsByte128Alone",
     [] {
         XmBuilder xm = Module(2, 1);
         xm.patterns[0].rows = 1;
         xm.SetNote(0, 0, 1, 49);
         return xm.Build();
     }, 1,
     {{0, 0, 0, NOTE, UNTOUCHED}, {0, 0, 0, PARAM, UNTOUCHED}, {0, 1, 0, NOTE, 49},
      {0, 1, 0, INSTRUMENT, UNTOUCHED}}},
    {"FlagsByte0x83",
     [] {
         XmBuilder xm = Module(1, 1);
         xm.SetNote(0, 5, 0, 49, 1);
         return xm.Build();
     }, 1,
     {{0, 0, 5, NOTE, 49}, {0, 0, 5, INSTRUMENT, 1}, {0, 0, 5, VOLUME, UNTOUCHED},
      {0, 0, 5, EFFECT, UNTOUCHED}, {0, 0, 5, PARAM, UNTOUCHED}}},
    // Unpacked cells take five bytes each and write every field, zeros included.
    {"FullCells",
     [] {
         XmBuilder xm = Module(2, 1);
         xm.patterns[0].packed = false;
         xm.SetNote(0, 0, 0, 49, 1, 0x40, 0x0F, 0x06);
         xm.SetNote(0, 0, 1, 97, 0, 0, 0x0C, 0x20);
         return xm.Build();
     }, 1,
     {{0, 0, 0, NOTE, 49}, {0, 0, 0, INSTRUMENT, 1}, {0, 0, 0, VOLUME, 0x40},
      {0, 0, 0, EFFECT, 0x0F}, {0, 0, 0, PARAM, 0x06}, {0, 1, 0, NOTE, 97},
      {0, 1, 0, INSTRUMENT, 0}, {0, 1, 0, EFFECT, 0x0C}, {0, 1, 0, PARAM, 0x20},
      {0, 0, 1, NOTE, 0}, {0, 1, 63, PARAM, 0}}},
    // A full cell inside packed data (all five fields set) is also stored plainly.
    {"FullCellAmongPackedCells",
     [] {
         XmBuilder xm = Module(2, 1);
         xm.SetNote(0, 0, 0, 49, 1, 0x40, 0x0F, 0x06);
         xm.SetNote(0, 0, 1, 50);
         return xm.Build();
     }, 1,
     {{0, 0, 0, PARAM, 0x06}, {0, 1, 0, NOTE, 50}, {0, 1, 0, INSTRUMENT, UNTOUCHED}}},
    {"Cell23Of10ChannelsIsChannel3Row2",
     [] {
         XmBuilder xm = Module(10, 1);
         xm.SetNote(0, 2, 3, 60, 4);
         return xm.Build();
     }, 1,
     {{0, 3, 2, NOTE, 60}, {0, 3, 2, INSTRUMENT, 4}, {0, 2, 3, NOTE, UNTOUCHED}}},
    // Rows come from the cells: a 32-row pattern leaves rows 32 to 63 as they were.
    {"ShortPatternLeavesLaterRows",
     [] {
         XmBuilder xm = Module(1, 1);
         xm.patterns[0].rows = 32;
         xm.SetNote(0, 31, 0, 61);
         return xm.Build();
     }, 1,
     {{0, 0, 31, NOTE, 61}, {0, 0, 32, NOTE, UNTOUCHED}}},
    // The header's pattern count decides how many patterns are read, not the order table.
    {"PatternCountFromTheHeader",
     [] {
         XmBuilder xm = Module(1, 2);
         xm.orders = {1, 1, 1};
         xm.SetNote(0, 0, 0, 48);
         xm.SetNote(1, 1, 0, 49);
         return xm.Build();
     }, 1,
     {{0, 0, 0, NOTE, 48}, {1, 0, 1, NOTE, 49}, {2, 0, 0, NOTE, UNTOUCHED}}},
    // Only the channel count's low byte is read: 0x0102 channels is 2.
    {"ChannelCountLowByte",
     [] {
         XmBuilder xm = Module(2, 1);
         xm.patterns[0].rows = 1;
         xm.SetNote(0, 0, 1, 49);
         std::vector<uint8_t> bytes = xm.Build();
         bytes[69] = 1;
         return bytes;
     }, 1,
     {{0, 1, 0, NOTE, 49}}},

    // [SECTION] Modules outside the grid's limits: the parse fills what fits, reads nothing
    // past the image, writes nothing outside the grid and returns 0.

    // Every cell position divides by the channel count.
    {"NoChannels",
     [] {
         XmBuilder xm = Module(1, 1);
         xm.SetNote(0, 0, 0, 49);
         std::vector<uint8_t> bytes = xm.Build();
         bytes[68] = 0;
         return bytes;
     }, 0,
     {{0, 0, 0, NOTE, UNTOUCHED}}},
    // Channel 33 onwards would land in the next plane and beyond; the loader refuses these.
    {"ThirtyThreeChannels",
     [] {
         XmBuilder xm = Module(33, 1);
         xm.SetNote(0, 0, 0, 49);
         xm.SetNote(0, 0, 32, 50);
         return xm.Build();
     }, 0,
     {{0, 0, 0, NOTE, UNTOUCHED}, {0, 32, 0, NOTE, UNTOUCHED}}},
    // Row 64 of channel 0 would be row 0 of channel 1; the pattern after it still reads.
    {"SixtyFiveRows",
     [] {
         XmBuilder xm = Module(2, 2);
         xm.patterns[0].rows = 65;
         xm.SetNote(0, 0, 1, 49);
         xm.SetNote(0, 64, 0, 50);
         xm.SetNote(1, 0, 0, 51);
         return xm.Build();
     }, 0,
     {{0, 1, 0, NOTE, 49}, {1, 0, 0, NOTE, 51}}},
    {"PackedDataPastTheImage",
     [] {
         XmBuilder xm = Module(1, 1);
         xm.SetNote(0, 0, 0, 49);
         xm.patterns[0].packed_size_override = 500;
         return xm.Build();
     }, 0,
     {{0, 0, 0, NOTE, 49}}},
    {"PatternHeaderPastTheImage",
     [] {
         XmBuilder xm = Module(1, 1);
         xm.SetNote(0, 0, 0, 49);
         std::vector<uint8_t> bytes = xm.Build();
         bytes[70] = 2;
         return bytes;
     }, 0,
     {{0, 0, 0, NOTE, 49}, {1, 0, 0, NOTE, UNTOUCHED}}},
    {"ShorterThanTheHeader",
     [] { return std::vector<uint8_t>(335, 0x81); }, 0,
     {{0, 0, 0, NOTE, UNTOUCHED}}},
};
// clang-format on

// Failures name the case, not its bytes.
void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.name;
}

class ParseTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseTest, WritesTheCells)
{
    const ParseCase &c = GetParam();
    auto grid = MarkedGrid();
    EXPECT_EQ(Parse(c.module(), grid.get()) != 0, c.well_formed != 0);
    for (const CellExpect &e : c.expects)
        EXPECT_EQ(PlaneByte(*grid, e.pattern, e.field, e.channel, e.row), e.value)
            << "pattern " << e.pattern << " channel " << e.channel << " row " << e.row << " field "
            << e.field;
}

INSTANTIATE_TEST_SUITE_P(Cases, ParseTest, testing::ValuesIn(PARSE_CASES),
                         [](const testing::TestParamInfo<ParseCase> &info)
                         { return std::string(info.param.name); });

TEST(ParseNoteGridTest, CopiesTheWholeOrderTableAsItStands)
{
    XmBuilder xm = Module(1, 1);
    xm.orders = {0, 0, 0};
    std::vector<uint8_t> bytes = xm.Build();
    bytes[80 + 1] = 5;
    bytes[80 + 255] = 9;  // past the song length
    auto grid = MarkedGrid();
    memset(grid->order_table, UNTOUCHED, sizeof grid->order_table);
    Parse(bytes, grid.get());
    EXPECT_EQ(grid->order_table[1], 5);
    EXPECT_EQ(grid->order_table[3], 0);
    EXPECT_EQ(grid->order_table[255], 9);
}

// A second parse rewrites cell by cell: fields the new module's packed cells leave out keep
// the first module's values. The activity is reset, but not last_row, the last notes and
// instruments or the instrument activity.
TEST(ParseNoteGridTest, SecondParseKeepsOmittedFieldsAndResetsActivity)
{
    XmBuilder first = Module(1, 1);
    first.SetNote(0, 0, 0, 49, 1, 0x40, 0x0F, 0x06);
    XmBuilder second = Module(1, 1);
    second.SetNote(0, 0, 0, 50);

    auto grid = MarkedGrid();
    Parse(first.Build(), grid.get());
    grid->channel_activity[3] = 0.7f;
    grid->activity_duration = 500.0f;
    grid->last_time = 1234;
    grid->last_row = 5;
    grid->last_note[3] = 60;
    grid->last_instrument[3] = 2;
    grid->instrument_activity[2] = 0.7f;
    EXPECT_NE(Parse(second.Build(), grid.get()), 0);

    EXPECT_EQ(grid->patterns[0].note[0][0], 50);
    EXPECT_EQ(grid->patterns[0].instrument[0][0], 1);
    EXPECT_EQ(grid->patterns[0].volume[0][0], 0x40);
    EXPECT_EQ(grid->patterns[0].effect[0][0], 0x0F);
    EXPECT_EQ(grid->patterns[0].param[0][0], 0x06);
    EXPECT_EQ(grid->channel_activity[3], 0.0f);
    EXPECT_EQ(grid->activity_duration, 1.0f);
    EXPECT_EQ(grid->last_time, 0);
    EXPECT_EQ(grid->last_row, 5);
    EXPECT_EQ(grid->last_note[3], 60);
    EXPECT_EQ(grid->last_instrument[3], 2);
    EXPECT_EQ(grid->instrument_activity[2], 0.7f);
}

// Pattern 133 would run into the activity fields that follow the blocks.
TEST(ParseNoteGridTest, PatternsPastTheGridAreNotWritten)
{
    XmBuilder xm = Module(32, 134);
    xm.SetNote(132, 0, 0, 49);
    for (int row = 0; row < 64; ++row)
        for (int channel = 0; channel < 32; ++channel)
            xm.SetNote(133, row, channel, 50, 3, 0x40, 0x0F, 0x06);
    auto grid = std::make_unique<NoteGrid>();
    memset(grid->last_note, UNTOUCHED, sizeof grid->last_note);
    memset(grid->last_instrument, UNTOUCHED, sizeof grid->last_instrument);
    grid->instrument_activity[0] = 0.25f;
    grid->last_row = 7;

    EXPECT_EQ(Parse(xm.Build(), grid.get()), 0);
    EXPECT_EQ(grid->patterns[132].note[0][0], 49);
    for (int c = 0; c < GRID_CHANNELS; ++c)
    {
        EXPECT_EQ(grid->last_note[c], UNTOUCHED);
        EXPECT_EQ(grid->last_instrument[c], UNTOUCHED);
    }
    EXPECT_EQ(grid->instrument_activity[0], 0.25f);
    EXPECT_EQ(grid->last_row, 7);
}

// Every prefix of a module is parsed without reading past it, writes only what the whole
// module writes, and only the whole module counts as well-formed.
TEST(ParseNoteGridTest, EveryTruncationStopsInsideTheImage)
{
    XmBuilder xm = Module(3, 2);
    xm.SetNote(0, 0, 0, 49, 1, 0x40, 0x0F, 0x06);
    xm.SetNote(0, 1, 2, 50, 2);
    xm.SetNote(1, 5, 1, 97);
    const std::vector<uint8_t> whole = xm.Build();

    auto reference = MarkedGrid(2);
    ASSERT_NE(Parse(whole, reference.get()), 0);
    auto grid = MarkedGrid(2);
    for (size_t size = 0; size < whole.size(); ++size)
    {
        for (int p = 0; p < 2; ++p)
            MarkBlock(grid.get(), p);
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + long(size));
        ASSERT_EQ(Parse(prefix, grid.get()), 0) << size;
        const auto *got = reinterpret_cast<const uint8_t *>(grid->patterns);
        const auto *want = reinterpret_cast<const uint8_t *>(reference->patterns);
        long stray = -1;
        for (size_t i = 0; i < 2 * sizeof(PatternBlock) && stray < 0; ++i)
            if (got[i] != UNTOUCHED && got[i] != want[i])
                stray = long(i);
        ASSERT_EQ(stray, -1) << "prefix of " << size << " bytes";
    }
}

}  // namespace
