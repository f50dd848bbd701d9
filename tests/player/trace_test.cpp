// Per-tick traces of writer-made songs that use many effects together, compared with the
// checked-in files under tests/player/traces/. A change anywhere in the sequencer, the effects
// or the channel update shows up as a changed line here; tests/player/regen-traces.sh writes
// the files anew, and every changed line is to be read before it is accepted.
#include "song_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace
{

// The volume envelope's sustain and loop both begin at its third point (x 8, value 40) and the
// loop ends at its fourth (x 14, value 52); the panning envelope loops over all four of its
// points. Under FastTracker 2's rules the trace prints both envelope values and the fade level
// each tick.
XmInstrument EnvelopeInstrument()
{
    XmInstrument ins = InstrumentOf(LoopedSample(2000, 48, 96));
    ins.volume_envelope.on = true;
    ins.volume_envelope.points = {
        {0,  0 },
        {3,  64},
        {8,  40},
        {14, 52},
        {20, 20},
        {40, 0 }
    };
    ins.volume_envelope.sustain = 2;
    ins.volume_envelope.loop_start = 2;
    ins.volume_envelope.loop_end = 3;
    ins.panning_envelope.on = true;
    ins.panning_envelope.points = {
        {0,  32},
        {6,  60},
        {12, 4 },
        {18, 32}
    };
    ins.panning_envelope.loop_start = 0;
    ins.panning_envelope.loop_end = 3;
    ins.fadeout = 2048;
    ins.vibrato_type = 0;
    // Sweep, depth and rate set the instrument's own vibrato, which the traces show through the
    // periods and voice step even on rows with no vibrato effect.
    ins.vibrato_sweep = 8;
    ins.vibrato_depth = 6;
    ins.vibrato_rate = 40;
    return ins;
}

// Two samples that differ in finetune, relative note, volume, panning and loop kind (the second
// loops ping-pong, type 2); notes 1 to 48 map to the first and 49 to 96 to the second, so a note's
// pitch picks its sample.
XmInstrument SplitInstrument()
{
    XmInstrument ins;
    XmSample low = LoopedSample(800, 64, 200);
    low.finetune = -40;
    XmSample high = LoopedSample(300, 40, 30);
    high.relative_note = -12;
    high.finetune = 70;
    high.loop_type = 2;
    ins.samples = {low, high};
    ins.MapNotes(1, 48, 0);
    ins.MapNotes(49, 96, 1);
    return ins;
}

// Four channels, two patterns, most effects of both columns together.
void BuildEffectSong(XmBuilder &xm, bool linear)
{
    // Assigning a fresh builder drops the pattern and instrument that SongFixture's constructor
    // added, so patterns here count from 0 and instruments from 1, as the cells below use them.
    xm = XmBuilder();
    xm.channels = 4;
    xm.linear = linear;
    xm.speed = 4;
    xm.bpm = 140;
    // With restart 1, play goes back to order 1 (pattern 1) after the last entry of {0, 1, 0},
    // since the test song starts without NO_LOOP.
    xm.restart = 1;
    xm.AddPattern(16);
    xm.AddPattern(12);
    xm.orders = {0, 1, 0};
    xm.AddInstrument(InstrumentOf(LoopedSample(1200, 56, 128)));
    xm.AddInstrument(EnvelopeInstrument());
    xm.AddInstrument(SplitInstrument());
    auto n = [&](int p, int r, int c, const char *note, int ins, int vol = 0, int fx = 0,
                 int param = 0) { xm.SetNote(p, r, c, XmNote(note), ins, vol, fx, param); };
    // Unlike n, e leaves the note and instrument alone but writes the volume column too, 0 when
    // none is given.
    auto e = [&](int p, int r, int c, int fx, int param, int vol = 0)
    {
        XmCell &cell = xm.At(p, r, c);
        cell.effect = static_cast<uint8_t>(fx);
        cell.param = static_cast<uint8_t>(param);
        cell.volume = static_cast<uint8_t>(vol);
    };
    // Pattern 0.
    n(0, 0, 0, "C-4", 1, 0, 0x0, 0x37);
    n(0, 0, 1, "E-3", 2);
    n(0, 0, 2, "G-4", 3, 0x30, 0x1B, 0x62);
    n(0, 0, 3, "C-2", 3, 0xC4, 0x7, 0x86);
    e(0, 1, 0, 0x0, 0x00);
    e(0, 1, 1, 0x4, 0x46, 0x72);
    e(0, 1, 3, 0x7, 0x00);
    // With no instrument and effect 3, this is a tone portamento that slides channel 0 from C-4
    // toward G-4 at speed 0x20 instead of starting a new note.
    n(0, 2, 0, "G-4", 0, 0, 0x3, 0x20);
    e(0, 2, 1, 0x6, 0x02, 0xA5);
    e(0, 2, 2, 0x1D, 0x21);
    e(0, 2, 3, 0xE, 0x71);
    e(0, 3, 0, 0x5, 0x01);
    n(0, 3, 1, "==", 0);
    e(0, 3, 2, 0x1D, 0x00, 0xB4);
    e(0, 3, 3, 0x7, 0x48);
    n(0, 4, 0, "C-5", 1, 0x40, 0x9, 0x02);
    // E60 here and E61 on the next row loop rows 4 and 5 once, so both rows appear twice in the
    // trace, and channel 2's note delay and cut run again.
    e(0, 4, 1, 0xE, 0x60);
    n(0, 4, 2, "D-4", 3, 0, 0xE, 0xD2);
    e(0, 4, 3, 0x19, 0xF0);
    e(0, 5, 0, 0x1, 0x08, 0x64);
    e(0, 5, 1, 0xE, 0x61);
    e(0, 5, 2, 0xE, 0xC3);
    e(0, 5, 3, 0x19, 0x00, 0xD3);
    e(0, 6, 0, 0x2, 0x04, 0x88);
    n(0, 6, 1, "A-4", 2, 0xF4);
    e(0, 6, 2, 0x11, 0x02);
    n(0, 6, 3, "E-5", 3, 0, 0xE, 0x93);
    e(0, 7, 0, 0xE, 0x12);
    e(0, 7, 1, 0x15, 0x10);
    e(0, 7, 2, 0x11, 0x00);
    e(0, 7, 3, 0xE, 0xA4);
    n(0, 8, 0, "A#3", 0, 0xF0, 0x5, 0x20);
    n(0, 8, 1, "F-4", 2, 0x92, 0x0, 0x4C);
    e(0, 8, 2, 0x10, 0x30);
    e(0, 8, 3, 0xE, 0xB2);
    e(0, 9, 0, 0x21, 0x13);
    e(0, 9, 1, 0x8, 0x20);
    e(0, 9, 2, 0x21, 0x25);
    e(0, 9, 3, 0xE, 0x86);
    e(0, 10, 0, 0xE, 0xE1);
    n(0, 10, 1, "C-6", 1, 0x2F, 0xC, 0x30);
    // F03 and F06 set the speed, while F5A is 0x20 or more and so sets the tempo to 90.
    e(0, 10, 2, 0xF, 0x03);
    e(0, 10, 3, 0xE, 0x5A);
    n(0, 11, 0, "D-3", 3, 0, 0x4, 0x8F);
    e(0, 11, 1, 0xA, 0x0F);
    e(0, 11, 2, 0x11, 0x30);
    n(0, 11, 3, "D-3", 0);
    e(0, 12, 0, 0xE, 0x42);
    e(0, 12, 1, 0x14, 0x00);
    e(0, 12, 2, 0xF, 0x5A);
    e(0, 12, 3, 0x1B, 0x00);
    n(0, 13, 0, "D-3", 3, 0, 0x4, 0x00);
    e(0, 13, 2, 0xF, 0x06);
    e(0, 14, 3, 0xE, 0x72);
    n(0, 15, 3, "B-1", 2, 0x55, 0x7, 0xF4);
    // D04 leaves pattern 0 for row 4 of pattern 1, so that pattern's rows 0 to 3 are passed over
    // on this way in.
    e(0, 15, 1, 0xD, 0x04);
    // Pattern 1.
    n(1, 0, 0, "F-2", 2, 0, 0x18, 0x00);
    n(1, 0, 1, "G-2", 1, 0x18, 0x0, 0x12);
    n(1, 0, 2, "C-7", 3, 0xE8, 0x1, 0xFF);
    e(1, 1, 2, 0x1, 0x00, 0xD8);
    e(1, 1, 3, 0xE, 0xD0);
    n(1, 2, 0, "==", 2);
    e(1, 2, 1, 0x3, 0x00);
    n(1, 2, 3, "C-4", 1, 0, 0x9, 0xFF);
    n(1, 3, 1, "B-7", 3, 0, 0x1, 0x1F);
    // EEF holds row 3 for fifteen extra rows' worth of ticks.
    e(1, 3, 2, 0xE, 0xEF);
    n(1, 4, 0, "F#4", 2, 0x7F, 0xE, 0x91);
    e(1, 5, 0, 0xE, 0xC0);
    e(1, 5, 2, 0x21, 0x10);
    // B02 and D00 on the same row jump to order 2 together with a break to row 0.
    e(1, 6, 3, 0xB, 0x02);
    e(1, 6, 1, 0xD, 0x00);
}

// Position logic under stress: loops, delays, speed changes, breaks and jumps together. F00
// ends a song under FastTracker 2's rules, so there the speed goes to 1 instead.
void BuildPositionSong(XmBuilder &xm, bool ft2)
{
    xm = XmBuilder();
    xm.channels = 3;
    xm.speed = 3;
    xm.bpm = 125;
    xm.AddPattern(8);
    xm.AddPattern(4);
    xm.AddPattern(6);
    // Pattern 2 plays at orders 1 and 3; restart 2 sends play back to order 2 (pattern 1) after
    // the last order.
    xm.orders = {0, 2, 1, 2};
    xm.restart = 2;
    xm.AddInstrument(InstrumentOf(LoopedSample(500)));
    xm.SetNote(0, 0, 0, XmNote("C-4"), 1);
    // E60 on row 0 and E62 on row 2 play rows 0 to 2 three times, and the EE1 on channel 2
    // stretches each pass through row 1.
    xm.At(0, 0, 1).effect = 0xE;
    xm.At(0, 0, 1).param = 0x60;
    xm.At(0, 2, 1).effect = 0xE;
    xm.At(0, 2, 1).param = 0x62;
    xm.At(0, 1, 2).effect = 0xE;
    xm.At(0, 1, 2).param = 0xE1;
    xm.At(0, 3, 0).effect = 0xF;
    xm.At(0, 3, 0).param = ft2 ? 0x01 : 0x00;
    xm.At(0, 4, 0).effect = 0xF;
    xm.At(0, 4, 0).param = 0x02;
    // D05 breaks to row 5 of order 1's pattern 2, the last of its six rows.
    xm.At(0, 5, 2).effect = 0xD;
    xm.At(0, 5, 2).param = 0x05;
    xm.SetNote(2, 0, 1, XmNote("E-4"), 1, 0, 0x0, 0x47);
    // EE3 holds row 1 for three extra rows' ticks; B01 on row 3 then jumps to order 1, which is
    // pattern 2 again.
    xm.At(2, 1, 0).effect = 0xE;
    xm.At(2, 1, 0).param = 0xE3;
    xm.At(2, 3, 0).effect = 0xB;
    xm.At(2, 3, 0).param = 0x01;
    xm.At(2, 3, 2).effect = 0xD;
    xm.At(2, 3, 2).param = 0x07;  // past the 6 rows of the pattern it leads to
    // G-4 with ED1 starts one tick late, and the F60 on the next row sets the tempo to 96.
    xm.SetNote(1, 1, 2, XmNote("G-4"), 1, 0, 0xE, 0xD1);
    xm.At(1, 2, 0).effect = 0xF;
    xm.At(1, 2, 0).param = 0x60;
}

// One line per tick and channel under FastTracker 2's rules: the row played (the position may
// move on at the tick's end), both volumes, all three periods, both pannings, the envelope
// values and fade level, and what the voice holds.
std::string TraceFt2Song(int ticks)
{
    std::ostringstream out;
    char line[240];
    for (int i = 0; i < ticks; ++i)
    {
        // Order and row are read before the tick, but the tick number is read after it, as
        // ft2_song.tick then stands.
        const int order = ft2_song.order_pos, row = ft2_song.row;
        if (!AdvanceTick())
        {
            out << "end\n";
            break;
        }
        for (int ch = 0; ch < module.channel_count; ++ch)
        {
            const ft2::Ft2Channel &c = ft2_channels[ch];
            const Voice &v = *c.voice;
            // %010u pads step_frac to ten digits, the width of any 32-bit value, so 5 prints as
            // 0000000005 and the columns line up.
            std::snprintf(line, sizeof line,
                          "%d %2d %2d c%d period %5u %5u %5u vol %2u %2u pan %3u %3u env %5d %5d "
                          "fade %5u | voice %2u vol %8d pan %3d step %u.%010u pos %d\n",
                          order, row, static_cast<int>(ft2_song.tick), ch, c.base_period,
                          c.output_period, c.final_period, c.base_volume, c.output_volume,
                          c.output_panning, c.final_panning, c.volume_env.value,
                          c.panning_env.value, c.fade_level, v.index,
                          static_cast<int>(c.sent_volume), c.sent_panning, v.step_int, v.step_frac,
                          v.pos_int);
            out << line;
        }
    }
    return out.str();
}

std::string TraceSong(int ticks)
{
    std::ostringstream out;
    char line[200];
    for (int i = 0; i < ticks; ++i)
    {
        // The native trace reads the tick before the call, so each line carries the number of the
        // tick just processed.
        int tick = song.tick;
        if (!AdvanceTick())
        {
            out << "end\n";
            break;
        }
        for (int ch = 0; ch < module.channel_count; ++ch)
        {
            const Channel &c = channels[ch];
            const Voice &v = *c.voice;
            std::snprintf(line, sizeof line,
                          "%d %2d %2d c%d period %6d%+5d vol %2d pan %3d | voice %2u vol %3d "
                          "pan %3d step %u.%010u pos %d\n",
                          static_cast<int>(song.order_pos), static_cast<int>(song.row), tick, ch,
                          c.period, c.period_offset, c.volume, c.panning, v.index, c.voice_volume,
                          c.voice_panning, v.step_int, v.step_frac, v.pos_int);
            out << line;
        }
    }
    return out.str();
}

// One checked-in file: how its song is built, how many ticks are traced, and the rules flags that
// are ORed into SOURCE_MEMORY for Start. A nonzero rules value also picks the FastTracker 2 trace
// format.
struct TraceCase
{
    const char *file;
    std::function<void(XmBuilder &)> build;
    int ticks;
    uint32_t rules;  // 0 or RULES_FT2
};

TEST(Traces, MatchTheCheckedInFiles)
{
    // The effect song runs under linear and Amiga periods for 260 ticks and the position song for
    // 160, each under both rule sets.
    const TraceCase cases[] = {
        {"effects-linear.txt",     [](XmBuilder &xm) { BuildEffectSong(xm, true); },    260, 0        },
        {"effects-amiga.txt",      [](XmBuilder &xm) { BuildEffectSong(xm, false); },   260, 0        },
        {"positions.txt",          [](XmBuilder &xm) { BuildPositionSong(xm, false); }, 160, 0        },
        {"ft2-effects-linear.txt", [](XmBuilder &xm) { BuildEffectSong(xm, true); },    260,
         RULES_FT2                                                                                    },
        {"ft2-effects-amiga.txt",  [](XmBuilder &xm) { BuildEffectSong(xm, false); },   260,
         RULES_FT2                                                                                    },
        {"ft2-positions.txt",      [](XmBuilder &xm) { BuildPositionSong(xm, true); },  160, RULES_FT2},
    };
    // CTest names the source folder; run by hand, the test finds it from its own path.
    std::string source_dir =
        std::getenv("TOLV_SOURCE_DIR")
            ? std::getenv("TOLV_SOURCE_DIR")
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
    // When TOLV_REGEN_TRACES is set, every file is rewritten and nothing is compared, so the test
    // passes whatever the player does.
    const bool regenerate = std::getenv("TOLV_REGEN_TRACES") != nullptr;
    for (const TraceCase &c : cases)
    {
        // Each case loads its module into the one shared test player, replacing the previous
        // case's module.
        SongFixture s;
        c.build(s.xm);
        ASSERT_TRUE(s.Start(SOURCE_MEMORY | c.rules)) << c.file;
        std::string trace = c.rules ? TraceFt2Song(c.ticks) : TraceSong(c.ticks);
        std::string path = source_dir + "/tests/player/traces/" + c.file;
        if (regenerate)
        {
            std::ofstream(path, std::ios::binary) << trace;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in.good()) << path << " is missing: run tests/player/regen-traces.sh";
        std::stringstream expected;
        expected << in.rdbuf();
        // Compare line by line so a failure names the first tick that differs.
        std::istringstream a(trace), b(expected.str());
        std::string la, lb;
        int number = 1;
        while (std::getline(b, lb))
        {
            ASSERT_TRUE(std::getline(a, la)) << c.file << ": trace ends before line " << number;
            ASSERT_EQ(la, lb) << c.file << " line " << number;
            ++number;
        }
        EXPECT_FALSE(std::getline(a, la)) << c.file << ": trace longer than the file";
    }
}

}  // namespace

#include "allocation_count.h"

namespace
{

// Loading may allocate, so the count is taken only after Start; the ticks that follow must leave
// it unchanged.
TEST(Traces, PlayingAllocatesNothing)
{
    uint64_t before = 0;
    for (uint32_t rules : {0u, RULES_FT2})
    {
        SongFixture s;
        BuildEffectSong(s.xm, true);
        ASSERT_TRUE(s.Start(SOURCE_MEMORY | rules));
        before = AllocationCount();
        // 2000 ticks runs far past the 260 that the trace files cover.
        for (int i = 0; i < 2000; ++i)
            AdvanceTick();
        EXPECT_EQ(AllocationCount(), before) << (rules ? "FT2 rules" : "native rules");
    }
    // The counter does see allocations.
    std::vector<int> *probe = new std::vector<int>(3);
    // The comparison is against the count from the FastTracker 2 pass, and nothing but the probe
    // runs between that check and this one.
    EXPECT_GT(AllocationCount(), before);
    delete probe;
}

}  // namespace
