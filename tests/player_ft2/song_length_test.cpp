// Where a song ends, beside libopenmpt: modules whose order tables end, jump back, loop and
// delay rows must last exactly as many frames in our player (its NO_LOOP render and the length
// CheckModule reads) as in libopenmpt's render, which stops at the song's end too. Both cut a
// tick to whole frames, so the counts agree to the frame.
#include "player/live/player.h"
#include "tests/player_ft2/diff/renders.h"
#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tolv;

namespace
{

constexpr uint32_t MOST_FRAMES = 44100 * 120;

// Two channels: channel 1 plays a looped square on every row so each row is heard, channel 0
// carries the flow effects; `orders` names `patterns` patterns of `rows` rows each.
XmBuilder FlowModule(std::vector<uint8_t> orders, int rows = 8, int patterns = 3)
{
    XmBuilder xm;
    xm.channels = 2;
    xm.speed = 3;
    xm.bpm = 150;  // 735 frames a tick
    xm.orders = orders;
    std::vector<int8_t> square(32);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i < 16 ? 50 : -50;
    XmInstrument inst;
    inst.samples.push_back(XmSampleFrom8(square));
    inst.samples[0].loop_type = 1;
    inst.samples[0].loop_length = 32;
    inst.MapNotes(1, 96, 0);
    xm.AddInstrument(inst);
    for (int p = 0; p < patterns; ++p)
    {
        xm.AddPattern(rows);
        for (int row = 0; row < rows; ++row)
            xm.SetNote(p, row, 1, 49 + p, 1);
    }
    return xm;
}

struct LengthCase
{
    const char *name;
    std::function<void(XmBuilder &)> build;
    bool ft2_only = false;  // FastTracker 2's own song flow, which the native rules do not have
};

TEST(SongLength, EndsWhereLibopenmptEndsIt)
{
    const LengthCase cases[] = {
        {"the order table played through",
         [](XmBuilder &xm) {
             xm = FlowModule({0, 1, 2});
         }                                                                                  },
        {"B back to the first order",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1, 2});
             xm.At(2, 7, 0) = {0, 0, 0, 0xB, 0};
         }                                                                                  },
        {"B and D back into the middle of an order",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1, 2});
             xm.At(2, 5, 0) = {0, 0, 0, 0xB, 1};
             xm.At(2, 5, 1).effect = 0xD;
             xm.At(2, 5, 1).param = 0x04;
         }                                                                                  },
        {"B forward over an order, which is never played",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1, 2});
             xm.At(0, 3, 0) = {0, 0, 0, 0xB, 2};
         }                                                                                  },
        {"B to its own order on its first row",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1});
             xm.At(0, 0, 0) = {0, 0, 0, 0xB, 0};
         }                                                                                  },
        {"a pattern loop, then B back: the next pattern begins at the loop's start row",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1});
             xm.At(0, 2, 0) = {0, 0, 0, 0xE, 0x60};
             xm.At(0, 5, 0) = {0, 0, 0, 0xE, 0x63};
             xm.At(1, 7, 0) = {0, 0, 0, 0xB, 0};
         },                                                                                   true},
        {"a loop's start row carried past the order table's end, with its counter running",
         [](XmBuilder &xm)
         {
             // The loop in order 1 jumps back to row 4 and leaves that row as the next
             // pattern's start: the song wraps to order 0 at row 4, played before but with
             // no counter running then, and goes on until a row comes back in the same state.
             xm = FlowModule({0, 1});
             xm.At(0, 4, 0) = {0, 0, 0, 0xE, 0x60};
             xm.At(0, 7, 0) = {0, 0, 0, 0xD, 0};
             xm.At(1, 1, 0) = {0, 0, 0, 0xE, 0x62};
         }, true},
        {"pattern loops in two channels",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0});
             xm.At(0, 1, 0) = {0, 0, 0, 0xE, 0x60};
             xm.At(0, 3, 0) = {0, 0, 0, 0xE, 0x61};
             xm.At(0, 4, 1).effect = 0xE;
             xm.At(0, 4, 1).param = 0x60;
             xm.At(0, 6, 1).effect = 0xE;
             xm.At(0, 6, 1).param = 0x62;
         }                                                                            },
        {"pattern delays, speed and tempo changes",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1});
             xm.At(0, 2, 0) = {0, 0, 0, 0xE, 0xE3};
             xm.At(0, 4, 0) = {0, 0, 0, 0xF, 0x05};
             xm.At(1, 1, 0) = {0, 0, 0, 0xF, 0x60};
             xm.At(1, 6, 0) = {0, 0, 0, 0xE, 0xE1};
         }    },
        {"a restart position into the song",
         [](XmBuilder &xm)
         {
             xm = FlowModule({0, 1, 2});
             xm.restart = 1;
         }                                                                            },
    };
    for (const LengthCase &c : cases)
        for (uint32_t rules : {uint32_t(0), RULES_FT2})
        {
            if (c.ft2_only && rules == 0)
                continue;
            SCOPED_TRACE(std::string(c.name) + (rules ? " (ft2 rules)" : " (native rules)"));
            XmBuilder xm;
            c.build(xm);
            const std::vector<uint8_t> module = xm.Build();
            const size_t reference = RenderReference(module, 4096, MOST_FRAMES).pcm.size() / 2;
            const size_t ours = RenderPlayer(module, rules, MOST_FRAMES).pcm.size() / 2;
            EXPECT_EQ(ours, reference);
            ModuleInfo info{};
            ASSERT_NE(
                CheckModule(module.data(), uint32_t(module.size()), SOURCE_MEMORY | rules, &info),
                0);
            EXPECT_EQ(info.duration_ms, int32_t(ours * 1000 / 44100));
        }
}

}  // namespace
