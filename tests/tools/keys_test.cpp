// xmplay's keys as terminals send them: each case is the bytes one read gave, whether more may
// still come, the keys decoded and the bytes used (a cut-off sequence or a last Esc waits for
// the rest); then cells as the pattern view writes them.
#include "tools/keys.h"
#include "tools/play_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace tolv;

struct KeyCase
{
    const char *name;
    std::string bytes;
    bool at_end;
    std::vector<KeyCode> codes;  // KEY_CHARACTER for each printable byte
    size_t used;
};

class KeysTest : public testing::TestWithParam<KeyCase>
{
};

TEST_P(KeysTest, DecodesSequences)
{
    const KeyCase &c = GetParam();
    std::vector<Key> keys;
    EXPECT_EQ(DecodeKeys(c.bytes.data(), c.bytes.size(), c.at_end, keys), c.used);
    std::vector<KeyCode> codes;
    for (const Key &k : keys)
        codes.push_back(k.code);
    EXPECT_EQ(codes, c.codes);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, KeysTest,
    testing::Values(
        KeyCase{
            "Letters", "q+", false, {KEY_CHARACTER, KEY_CHARACTER},
               2
},
        KeyCase{"ArrowUp", "\033[A", false, {KEY_UP}, 3},
        KeyCase{"ArrowLeftApplicationMode", "\033OD", false, {KEY_LEFT}, 3},
        KeyCase{"ControlRight", "\033[1;5C", false, {KEY_RIGHT}, 6},
        KeyCase{"PageDown", "\033[6~", false, {KEY_PAGE_DOWN}, 4},
        KeyCase{"FunctionKeyIgnored", "\033[15~", false, {KEY_OTHER}, 5},
        KeyCase{"KeysAroundArrow", "+\033[B-", false, {KEY_CHARACTER, KEY_DOWN, KEY_CHARACTER}, 5},
        KeyCase{"EscapeMayStartASequence", "a\033", false, {KEY_CHARACTER}, 1},
        KeyCase{"EscapeAlone", "\033", true, {KEY_ESCAPE}, 1},
        KeyCase{"SequenceCutOff", "\033[1", false, {}, 0},
        KeyCase{"SequenceCutOffForGood", "\033[1", true, {KEY_OTHER}, 3},
        KeyCase{"EscapeThenKey", "\033q", false, {KEY_ESCAPE, KEY_CHARACTER}, 2}),
    [](const testing::TestParamInfo<KeyCase> &info) { return info.param.name; });

// A cell as tolv_get_cell fills it.
tolv_cell Cell(uint8_t note, uint8_t instrument, uint8_t volume, uint8_t effect, uint8_t param)
{
    tolv_cell cell = TOLV_INIT(tolv_cell);
    cell.note = note;
    cell.instrument = instrument;
    cell.volume = volume;
    cell.effect = effect;
    cell.param = param;
    return cell;
}

TEST(CellText, WritesEachColumnAsTrackersDo)
{
    EXPECT_EQ(CellText(Cell(0, 0, 0, 0, 0)), "... .. .. ...");
    EXPECT_EQ(CellText(Cell(49, 1, 0x50, 0xA, 0x0F)), "C-4 01 40 A0F");  // volume 64
    EXPECT_EQ(CellText(Cell(97, 0x1F, 0x65, 0, 0x37)),
              "=== 1F -5 037");                                        // key off, slide, arpeggio
    EXPECT_EQ(CellText(Cell(2, 0, 0xC8, 33, 0x12)), "C#0 .. p8 X12");  // panning, extra fine
}

}  // namespace
