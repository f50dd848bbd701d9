// FastTracker 2's rules played tick by tick through the real loader, one table per behaviour
// where the native rules differ most: note delay, key-off, sample offset, retrigger, tremor,
// pattern loop, envelopes, volume column, pitch, panning law; then the song's end and
// position rules. Each case is a few cells and the reading after every tick.
#include "ft2_song_fixture.h"

#include "player/ft2/channel_update.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{

using Read = std::function<int32_t()>;
// Each reader turns one field of channel 0 into an int32_t, so every case, whatever the field's
// type, is checked against a plain vector of numbers.
const Read base_volume = [] { return int32_t(ft2_channels[0].base_volume); };
const Read output_volume = [] { return int32_t(ft2_channels[0].output_volume); };
const Read output_panning = [] { return int32_t(ft2_channels[0].output_panning); };
const Read final_panning = [] { return int32_t(ft2_channels[0].final_panning); };
const Read base_period = [] { return int32_t(ft2_channels[0].base_period); };
const Read output_period = [] { return int32_t(ft2_channels[0].output_period); };
const Read released = [] { return int32_t(ft2_channels[0].released); };

// Linear periods of the notes the cases use.
constexpr int32_t C5 = 3840, D5 = 3712, E5 = 3584, G5 = 3392, DS5 = 3648;

struct Cells
{
    std::vector<std::pair<int, const char *>> rows;  // row, cell of channel 0
};

// One table entry. RunTickCases writes the cells, then runs setup so it can alter the instruments
// or song before Start, then samples read once per tick for as many ticks as expected holds.
struct TickCase
{
    const char *name;
    Cells cells;
    Read read;
    std::vector<int32_t> expected;  // after each tick, from the first
    // Left null when the default song and instrument are enough.
    std::function<void(Ft2SongFixture &)> setup = nullptr;
};

// Each case gets a fresh fixture, so no channel state carries between cases. Because ASSERT_TRUE
// returns from this helper, a case whose song fails to start also skips the cases after it.
void RunTickCases(const std::vector<TickCase> &cases)
{
    for (const TickCase &c : cases)
    {
        Ft2SongFixture s;
        for (const auto &[row, text] : c.cells.rows)
            s.Cell(row, text);
        if (c.setup)
            c.setup(s);
        ASSERT_TRUE(s.Start()) << c.name;
        EXPECT_EQ(Ft2Trace(int(c.expected.size()), c.read), c.expected) << c.name;
    }
}

// Repeat(64, 9) gives nine readings of 64. Tables build their tick-by-tick expectations from such
// runs.
std::vector<int32_t> Repeat(int32_t value, int times)
{
    return std::vector<int32_t>(size_t(times), value);
}

// Concatenates in order, so Join({Repeat(64, 9), Repeat(0, 3)}) is twelve readings, ticks 0 to 11.
std::vector<int32_t> Join(std::initializer_list<std::vector<int32_t>> parts)
{
    std::vector<int32_t> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Gives the tests a second instrument whose default volume and panning differ from instrument 01,
// whose volume the cases show as 64.
XmInstrument SampleInstrument(uint8_t volume, uint8_t panning)
{
    return InstrumentOf(LoopedSample(1000, volume, panning));
}

// [SECTION] 1. Note delay

TEST(Ft2Rules, NoteDelayPlaysTheWholeCellOnItsTick)
{
    // At speed 6, row 1 starts at tick 6, so ED3 puts the key-off at tick 9: nine 64s, then 0. In
    // the second case, volume column 20 sets 16. Row 1's D-5 has no instrument number, so it
    // leaves 16. Row 2's E-5 01 lands on tick 12 + 2 = 14 and brings back 64. In the third case,
    // 30 sets 32 on tick 8. The fine slide 8F does nothing, and the instrument number restores 64
    // on tick 14. In the fourth case, 301 slides 4 a tick (3836..3820). Tick 12, a row tick,
    // holds. E5 starts on tick 14, and the slide then reaches D5.
    RunTickCases({
        {"a delayed key-off keys off on its tick",
         {{{0, "C-5 01 -- ---"}, {1, "=== -- -- ED3"}}},
         output_volume, Join({Repeat(64, 9), Repeat(0, 3)})                                              },
        {"the sample's volume comes back only with an instrument number",
         {{{0, "C-5 01 20 ---"}, {1, "D-5 -- -- ED2"}, {2, "E-5 01 -- ED2"}}},
         base_volume,   Join({Repeat(16, 14), Repeat(64, 4)})                                            },
        {"of the volume column only set volume and panning act, on the delay tick",
         {{{0, "C-5 01 -- ---"}, {1, "D-5 01 30 ED2"}, {2, "E-5 01 8F ED2"}}},
         base_volume,   Join({Repeat(64, 8), Repeat(32, 6), Repeat(64, 4)})                              },
        {"a delayed note starts even beside portamento, which slides on to the old target",
         {{{0, "C-5 01 -- ---"}, {1, "D-5 -- -- 301"}, {2, "E-5 -- F1 ED2"}}},
         base_period,   Join({Repeat(C5, 7), {3836, 3832, 3828, 3824, 3820, 3820, 3816, E5, D5, D5, D5}})},
    });

    // Triggers are the ticks on which channel 0's note starts, over 24 ticks.
    struct TriggerCase
    {
        const char *name;
        const char *cell;
        const char *other;  // channel 1 on the same row
        std::vector<int32_t> triggers;
    };
    // Every cell is on row 1, which starts at tick 6. ED2 triggers at 8, and EE1 on channel 1
    // repeats the row, so a second trigger follows six ticks later at 14. ED6 reaches the speed,
    // so nothing triggers.
    const TriggerCase triggers[] = {
        {"a pattern delay repeats the delayed note",    "C-5 01 -- ED2", "--- -- -- EE1", {8, 14}},
        {"ED0 is no delay",                             "C-5 01 -- ED0", "--- -- -- ---", {6}    },
        {"ED0 starts the note again in each repeat",    "C-5 01 -- ED0", "--- -- -- EE1", {6, 12}},
        {"a delay of the speed or more drops the note", "C-5 01 -- ED6", "--- -- -- ---", {}     },
    };
    // The third argument of Cell picks the channel, so the other cell sits beside the tested one
    // on row 1.
    for (const TriggerCase &c : triggers)
    {
        Ft2SongFixture s;
        s.Cell(1, c.cell);
        s.Cell(1, c.other, 1);
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(Ft2TriggerTicks(24), c.triggers) << c.name;
    }
}

// [SECTION] 2. Key-off

TEST(Ft2Rules, KeyOff)
{
    // With fadeout 4096 the fade level falls 4096 a tick from 32768, so it takes eight ticks to
    // reach 0: 28672 on tick 6 and 0 on tick 13.
    const auto fade_out = [](Ft2SongFixture &s) { s.xm.instruments[0].fadeout = 4096; };
    const auto second_instrument = [](Ft2SongFixture &s)
    { s.xm.AddInstrument(SampleInstrument(20, 40)); };
    // Row 1's key-off acts at tick 6. Some readers pack two fields into one number: base_period *
    // 2 + released puts the flag in bit 0, so C5 * 2 + 1 means the period stayed C5 and the note
    // was released. K03 releases at 6 + 3 = 9. For K23, 0x23 & 31 = 3 gives the same ticks. Volume
    // column 10 sets 0, which the later instrument number lifts back to 64.
    RunTickCases({
        {"without a volume envelope the volume drops to 0 and a volume command brings it back",
         {{{0, "C-5 01 -- ---"}, {1, "=== -- -- ---"}, {2, "--- -- 30 ---"}}},
         output_volume,                                                                                                        Join({Repeat(64, 6), Repeat(0, 6), Repeat(32, 6)}),
         fade_out},
        {"the fade-out runs from the key-off's own tick",
         {{{0, "C-5 01 -- ---"}, {1, "=== -- -- ---"}, {2, "--- -- 30 ---"}}},
         [] { return int32_t(ft2_channels[0].fade_level); },
         Join({Repeat(32768, 6), {28672, 24576, 20480, 16384, 12288, 8192, 4096}, Repeat(0, 5)}),
         fade_out},
        {"K00 keys off instead of starting the cell's note",
         {{{0, "C-5 01 -- ---"}, {1, "E-5 -- -- K00"}}},
         [] { return ft2_channels[0].base_period * 2 + ft2_channels[0].released; },
         Join({Repeat(C5 * 2, 6), Repeat(C5 * 2 + 1, 6)})                                                                                                                          },
        {"Kxx keys off on tick xx",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- -- K03"}}},
         released,                                         Join({Repeat(0, 9), Repeat(1, 3)})                                                                                                                          },
        {"K23 is K03: the tick is xx & 31",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- -- K23"}}},
         released,      Join({Repeat(0, 9), Repeat(1, 3)})                                                                                                                          },
        {"an instrument number alone restores the playing sample's volume, not its own",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- 10 ---"}, {2, "--- 02 -- ---"}, {3, "D-5 -- -- ---"}}},
         base_volume,Join({Repeat(64, 6), Repeat(0, 6), Repeat(64, 12)}),
         second_instrument},
        {"a key-off with an instrument number fades from the sample's volume",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- 10 ---"}, {2, "=== 01 -- ---"}}},
         [] { return ft2_channels[0].base_volume * 2 + ft2_channels[0].released; },
         Join({Repeat(128, 6), Repeat(0, 6), Repeat(129, 6)})                                                                                },
    });

    // The note after the lone instrument number plays the new instrument's sample.
    Ft2SongFixture s;
    s.xm.AddInstrument(SampleInstrument(20, 40));
    s.Cell(0, "C-5 01 -- ---");
    s.Cell(1, "--- 02 -- ---");
    s.Cell(2, "D-5 -- -- ---");
    ASSERT_TRUE(s.Start());
    // Twelve ticks play rows 0 and 1. The lone 02 has not yet changed the sample, so instrument
    // 01's volume of 64 is still there.
    RunTicks(12);
    EXPECT_EQ(ft2_channels[0].sample->volume, 64);
    // The 13th tick is row 2's row tick. D-5 switches to instrument 02's sample (volume 20), while
    // base_volume keeps the 64 that the instrument number restored.
    RunTicks(1);
    EXPECT_EQ(ft2_channels[0].sample->volume, 20);
    EXPECT_EQ(ft2_channels[0].base_volume, 64);
}

// [SECTION] 3. Sample offset

TEST(Ft2Rules, SampleOffset)
{
    struct Case
    {
        const char *name;
        const char *cell;
        bool sounds;
        int32_t position;  // voice position after the row tick
    };
    // 903 asks for 3 × 256 = 768. 904 asks for 4 × 256 = 1024, which this case expects to lie past
    // the sample's end.
    const Case cases[] = {
        {"an offset inside the sample starts there",          "C-5 01 -- 903", true,  768},
        {"an offset past the sample's end stops the channel", "C-5 01 -- 904", false, 0  },
    };
    for (const Case &c : cases)
    {
        Ft2SongFixture s;
        s.Cell(0, "C-5 01 -- ---");
        s.Cell(1, c.cell);
        ASSERT_TRUE(s.Start());
        // Seven ticks play row 0 and row 1's row tick, where the offset is applied.
        RunTicks(7);
        EXPECT_EQ(ft2_channels[0].voice->sample != nullptr, c.sounds) << c.name;
        EXPECT_EQ(ft2_channels[0].voice->pos_int, c.position) << c.name;
    }

    // Beside a volume column portamento the offset is neither used nor remembered.
    Ft2SongFixture s;
    // Row 0's 902 sets the memory to 2. Row 1's 905, beside F1, leaves it untouched. Row 2's 900
    // recalls it, so after row 2's row tick (tick 12, hence 13 ticks) the voice sits at 2 × 256 =
    // 512.
    s.Cell(0, "C-5 01 -- 902");
    s.Cell(1, "D-5 -- F1 905");
    s.Cell(2, "C-5 -- -- 900");
    ASSERT_TRUE(s.Start());
    RunTicks(13);
    EXPECT_EQ(ft2_channels[0].offset_memory, 2);
    EXPECT_EQ(ft2_channels[0].voice->pos_int, 512);
}

// [SECTION] 4. Retrigger

TEST(Ft2Rules, Retrigger)
{
    struct Case
    {
        const char *name;
        const char *row0, *row1;
        std::vector<int32_t> triggers;
    };
    // With an empty volume column, R03 counts the row tick as one of its three ticks, so
    // retriggers fall at 2 and then every 3. The count runs over the row boundary at 6 to 8 and
    // 11, with R00 reusing 03. With volume 40 the first retrigger is at 3. E90 fires on row 1's
    // row tick 6. E92 fires at 2 and 4, within row 0 only.
    const Case cases[] = {
        {"Rxy counts the row tick when the volume column is empty, and on across rows",
         "C-5 01 -- R03",                                                                                "--- -- -- R00",
         {0, 2, 5, 8, 11}                                                                                                          },
        {"a set volume beside it keeps the row tick out of the count",
         "C-5 01 40 R03",                                                                                "--- -- -- R00",
         {0, 3, 6, 9}                                                                                                              },
        {"E90 retriggers on the row tick",                                              "C-5 01 -- ---", "--- -- -- E90", {0, 6}   },
        {"E9x on every x-th tick after the first",                                      "C-5 01 -- E92", "--- -- -- ---", {0, 2, 4}},
    };
    for (const Case &c : cases)
    {
        Ft2SongFixture s;
        s.Cell(0, c.row0);
        s.Cell(1, c.row1);
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(Ft2TriggerTicks(12), c.triggers) << c.name;
    }

    // Each nibble keeps its memory.
    Ft2SongFixture s;
    // R32 sets volume nibble 3 and interval 2. R05 has x = 0, so the volume nibble stays 3 while
    // the interval becomes 5. R40 has y = 0, so the interval stays 5 while the volume nibble
    // becomes 4. Each check follows its row's row tick (after 7 and 13 ticks).
    s.Cell(0, "C-5 01 -- R32");
    s.Cell(1, "--- -- -- R05");
    s.Cell(2, "--- -- -- R40");
    ASSERT_TRUE(s.Start());
    RunTicks(7);
    EXPECT_EQ(ft2_channels[0].retrig_volume, 3);
    EXPECT_EQ(ft2_channels[0].retrig_interval, 5);
    RunTicks(6);
    EXPECT_EQ(ft2_channels[0].retrig_volume, 4);
    EXPECT_EQ(ft2_channels[0].retrig_interval, 5);
}

// [SECTION] 5. Tremor

TEST(Ft2Rules, TremorSkipsTheRowTickAndItsMuteStays)
{
    // With T21, tick 0 is a row tick and skipped, so the note is on for ticks 1 to 3 and off for 4
    // and 5. Tick 6 is also a skipped row tick, leaving 0. T00 reuses 21: on for 7 to 9, off for
    // 10 and 11. Row 2 has no tremor yet stays muted until row 3's 30 sets 32.
    RunTickCases({
        {"on x + 1, off y + 1 ticks, counting on across rows; muted until a volume command",
         {{{0, "C-5 01 -- T21"}, {1, "--- -- -- T00"}, {3, "--- -- 30 ---"}}},
         output_volume, Join({{64, 64, 64, 64, 0, 0, 0, 64, 64, 64, 0, 0}, Repeat(0, 6), Repeat(32, 6)})},
    });
}

// [SECTION] 6. Pattern loop

using Position = std::pair<int, int>;  // order, row

// The positions of the next `count` row ticks (a pattern delay's repeats included).
std::vector<Position> PlayFt2Rows(int count)
{
    std::vector<Position> played;
    // The guard stops after 10000 ticks, so a song that keeps playing without giving enough row
    // ticks cannot hang the test.
    for (int guard = 0; int(played.size()) < count && guard < 10000; ++guard)
    {
        // The position is taken before AdvanceTick and kept only when the tick counter reads 0
        // afterwards.
        const Position at = {ft2_song.order_pos, ft2_song.row};
        // A failed advance is recorded as (-1, -1) and ends the list. The song-end cases expect
        // that pair as their last entry.
        if (!AdvanceTick())
        {
            played.emplace_back(-1, -1);
            break;
        }
        if (ft2_song.tick == 0)
            played.push_back(at);
    }
    return played;
}

// build writes the song's cells, patterns and orders. flags go to Start, either 0 or NO_LOOP.
struct PositionCase
{
    const char *name;
    std::function<void(Ft2SongFixture &)> build;
    uint32_t flags;
    std::vector<Position> expected;
};

void RunPositionCases(const std::vector<PositionCase> &cases)
{
    for (const PositionCase &c : cases)
    {
        // Every case uses the same fixture arguments. As the expected positions show, pattern 0
        // then has four rows.
        Ft2SongFixture s(2, 4, 2);
        c.build(s);
        ASSERT_TRUE(s.Start(c.flags)) << c.name;
        EXPECT_EQ(PlayFt2Rows(int(c.expected.size())), c.expected) << c.name;
    }
}

TEST(Ft2Rules, PatternLoopStartCarriesIntoTheNextPattern)
{
    // E60 on row 1 and E61 on row 2 play rows 1 and 2 twice, then row 3. Order 1 then begins at
    // row 1, the loop start. With D00 on row 3, the break instead takes the song to order 1, row
    // 0.
    RunPositionCases({
        {"the next pattern starts at the loop's start row",
         [](Ft2SongFixture &s)
         {
             s.xm.AddPattern(4);
             s.xm.orders = {0, 1};
             s.Cell(1, "--- -- -- E60");
             s.Cell(2, "--- -- -- E61");
         }, 0,
         {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}}},
        {"a break on the last row cures it",
         [](Ft2SongFixture &s)
         {
             s.xm.AddPattern(4);
             s.xm.orders = {0, 1};
             s.Cell(1, "--- -- -- E60");
             s.Cell(2, "--- -- -- E61");
             s.Cell(3, "--- -- -- D00");
         }, 0,
         {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}        },
 // FT2 enters the row all the same and reads past its pattern there (as empty here);
  // the row's end takes the song on to the next order position: the short pattern's
  // own rows are not played.
        {"a start row past the next pattern's rows is entered, then the pattern after",
         [](Ft2SongFixture &s)
         {
             s.xm.AddPattern(2);
             s.xm.AddPattern(4);
             s.xm.orders = {0, 1, 2};
             // The loop start is row 2 here, which is past pattern 1's two rows.
             s.Cell(2, "--- -- -- E60");
             s.Cell(3, "--- -- -- E61");
             s.Cell(0, "C-5 01 -- ---", 0, 1);  // an empty pattern would play 64 rows
         }, 0,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 3}, {1, 2}, {2, 0}}},
    });
}

// [SECTION] 7. Envelopes

TEST(Ft2Rules, Envelopes)
{
    // Both envelopes hold at point 1. The volume envelope is 32 there and the panning envelope is
    // 0.
    const auto sustained = [](Ft2SongFixture &s)
    {
        XmInstrument &ins = s.xm.instruments[0];
        ins.volume_envelope = {
            {{0, 64}, {2, 32}, {4, 0}},
            true, 1
        };
        ins.panning_envelope = {
            {{0, 32}, {2, 0}, {4, 64}},
            true, 1
        };
    };
    // Shifting volume_env.value by 8 gives whole envelope units. That is 64 on tick 0, 48 halfway
    // to point 1, then 32 held at the sustain through tick 6. After the key-off it falls to 16 on
    // tick 7 and 0 from tick 8. The panning envelope gives final panning 128, then 64, and stays
    // at 0 after the key-off.
    RunTickCases({
        {"a key-off releases the volume sustain",
         {{{0, "C-5 01 -- ---"}, {1, "=== -- -- ---"}}},
         [] { return ft2_channels[0].volume_env.value >> 8; },
         Join({{64, 48}, Repeat(32, 5), {16, 0, 0, 0, 0}}),
         sustained},
        {"but not a panning sustain once reached",
         {{{0, "C-5 01 -- ---"}, {1, "=== -- -- ---"}}},
         final_panning,                                        Join({{128, 64}, Repeat(0, 10)}),
         sustained},
    });

    // Lxx moves the panning envelope when the volume envelope's sustain flag is set.
    for (bool volume_sustain : {false, true})
    {
        // The volume envelope's sustain index is either point 0 or -1. The panning envelope has
        // none, so only the volume flag changes what L04 on row 1 does.
        Ft2SongFixture s;
        XmInstrument &ins = s.xm.instruments[0];
        ins.volume_envelope = {
            {{0, 64}, {10, 64}},
            true, volume_sustain ? 0 : -1
        };
        ins.panning_envelope = {
            {{0, 0}, {8, 32}},
            true
        };
        s.Cell(0, "C-5 01 -- ---");
        s.Cell(1, "--- -- -- L04");
        ASSERT_TRUE(s.Start());
        RunTicks(7);
        // With the flag set, L04 moves the panning envelope and the panning reads 64. Without it,
        // the envelope runs on unmoved and reads 96.
        EXPECT_EQ(ft2_channels[0].final_panning, volume_sustain ? 64 : 96);
    }
}

// [SECTION] 8. Volume column

TEST(Ft2Rules, VolumeColumn)
{
    // Row 1's row tick (tick 6) is untouched in every slide case. Volume-column slide 62 takes 2 a
    // tick on ticks 7 to 11. D2 moves 2 a tick left to 118. Row 2's row tick holds 118, then E5
    // moves 5 a tick right to 143. 20 sets 16, while 5F sets 64. 30 sets 32. EA2 gives 34 and EB4
    // gives 30. EA0 reuses 2 for 32, and EB0 reuses 4 for 28, each on its row tick.
    RunTickCases({
        {"slides act on the ticks after the first",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- 62 ---"}}},
         base_volume,    Join({Repeat(64, 7), {62, 60, 58, 56, 54}})                                      },
        {"D0 sets hard left on the ticks after the first",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- D0 ---"}}},
         output_panning, Join({Repeat(128, 7), Repeat(0, 5)})                                             },
        {"Dx and Ex slide from there",
         {{{0, "C-5 01 -- ---"}, {1, "--- -- D2 ---"}, {2, "--- -- E5 ---"}}},
         output_panning, Join({Repeat(128, 7), {126, 124, 122, 120, 118, 118, 123, 128, 133, 138, 143}})  },
        {"0x51..0x5F set the volume 64",
         {{{0, "C-5 01 20 ---"}, {1, "--- -- 5F ---"}}},
         base_volume,    Join({Repeat(16, 6), Repeat(64, 6)})                                             },
        {"EAx and EBx keep memories of their own",
         {{{0, "C-5 01 30 ---"},
           {1, "--- -- -- EA2"},
           {2, "--- -- -- EB4"},
           {3, "--- -- -- EA0"},
           {4, "--- -- -- EB0"}}},
         base_volume,    Join({Repeat(32, 6), Repeat(34, 6), Repeat(30, 6), Repeat(32, 6), Repeat(28, 6)})},
    });
}

// [SECTION] 9. Pitch

TEST(Ft2Rules, Pitch)
{
    // 3FF moves 1020 a tick, so D5 is reached on tick 7. 220 slides 128 a tick, from 3712 to 4352.
    // Row 3's 301 finds the period past its target, and the first slide tick puts it on D5. 308
    // moves the base 32 a tick. A semitone is 64 units: G5 = C5 − 7 × 64 and DS5 = C5 − 3 × 64.
    // B-7's 1600 − 1020 = 580, then the next slide stops at 1.
    RunTickCases({
        {"tone portamento past its target snaps back at once",
         {{{0, "C-5 01 -- ---"}, {1, "D-5 -- -- 3FF"}, {2, "--- -- -- 220"}, {3, "--- -- -- 301"}}},
         base_period,   Join({Repeat(C5, 7),
               Repeat(D5, 5),
               {D5, 3840, 3968, 4096, 4224, 4352, 4352},
               Repeat(D5, 5)})                },
        {"glissando rounds the heard period to semitones",
         {{{0, "C-5 01 -- E31"}, {1, "D-5 -- -- 308"}}},
         output_period, Join({Repeat(C5, 8), {3776, 3776, D5, D5}})},
        {"arpeggio at speed 6: y, x, base, y, x",
         {{{0, "C-5 01 -- 037"}}},
         output_period, {C5, G5, DS5, C5, G5, DS5}                 },
        {"a period slid up stops at 1",
         {{{0, "B-7 01 -- 1FF"}}},
         base_period,   {1600, 580, 1, 1, 1, 1}                    },
        {"a period slid down stops at 31999, or wraps once past 32767",
         {{{0, "C-0 01 -- 2FF"},
           {1, "--- -- -- 200"},
           {2, "--- -- -- 200"},
           {3, "--- -- -- 200"},
           {4, "--- -- -- 200"}}},
         base_period,   []
         {
             // 1020 a tick after each row's first: 24 steps reach 32160, stopped at 31999;
             // the 25th takes it to 33019, negative as a signed number, so on it goes.
             std::vector<int32_t> p;
             // t − t / 6 leaves out each row's first tick. At t = 27 there have been 23 slides:
             // 7680 + 23 × 1020 = 31140.
             for (int t = 0; t < 28; t++)
                 p.push_back(7680 + 1020 * (t - t / 6));
             p.push_back(31999);
             p.push_back(33019);
             return p;
         }()                                  },
    });
}

// [SECTION] 10. Panning law

TEST(Ft2Rules, SquareRootPanningReachesTheVoice)
{
    struct Case
    {
        const char *cell;
        int32_t left, right;
    };
    // 800 is panning 0: full left, nothing on the right. 880 is the middle, each side about
    // 33423360 × √(1/2). 8C0 gives about √(1/4) and √(3/4) of 33423360.
    const Case cases[] = {
        {"C-5 01 -- 800", 33423360, 0       },
        {"C-5 01 -- 880", 23633910, 23633910},
        {"C-5 01 -- 8C0", 16711680, 28945560},
    };
    for (const Case &c : cases)
    {
        Ft2SongFixture s;
        s.Cell(0, c.cell);
        ASSERT_TRUE(s.Start());
        // One tick plays the row tick, after which the voice holds the new targets and the ramp
        // length.
        RunTicks(1);
        EXPECT_EQ(ft2_channels[0].voice->target_left, c.left) << c.cell;
        EXPECT_EQ(ft2_channels[0].voice->target_right, c.right) << c.cell;
        EXPECT_EQ(ft2_channels[0].voice->ramp_length, 220) << c.cell;  // 5 ms
    }
}

// [SECTION] Song position and end

TEST(Ft2Rules, SongPositionAndEnd)
{
    // On row 0, D03 enters pattern 1's row 3, and the row's end moves on to order 2. B05 points
    // past three orders, so the song goes to restart 2. D70 asks for row 70, which is past 63, so
    // the song goes to row 0 of the next order. Under NO_LOOP, EE1 plays row 3 twice and then the
    // song ends. F00 on row 1 plays that row tick and then ends.
    RunPositionCases({
        {"a break past the next pattern's rows enters that row, empty, then the next pattern",
         [](Ft2SongFixture &s)
         {
             s.xm.AddPattern(2);
             s.xm.AddPattern(4);
             s.xm.orders = {0, 1, 2};
             s.Cell(0, "--- -- -- D03");
             s.Cell(0, "C-5 01 -- ---", 0, 1);  // an empty pattern would play 64 rows
         },                                                     0,
         {{0, 0}, {1, 3}, {2, 0}}                                                                                    },
        {"Bxx past the song's length goes to the restart position",
         [](Ft2SongFixture &s)
         {
             s.xm.orders = {0, 0, 0};
             s.xm.restart = 2;
             s.Cell(0, "--- -- -- B05");
         },                                                     0,
         {{0, 0}, {2, 0}}                                                                                            },
        {"D70 is row 0, as is any row past 63",
         [](Ft2SongFixture &s)
         {
             s.xm.orders = {0, 0};
             s.Cell(0, "--- -- -- D70");
         },                                                     0,
         {{0, 0}, {1, 0}}                                                                                            },
        {"without looping the song ends after its last row's ticks and delay",
         [](Ft2SongFixture &s) { s.Cell(3, "--- -- -- EE1"); },
         NO_LOOP,                                                  {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 3}, {-1, -1}}},
        {"F00 ends the song after its row tick",
         [](Ft2SongFixture &s) { s.Cell(1, "--- -- -- F00"); },
         0,                                                        {{0, 0}, {0, 1}, {-1, -1}}                        },
    });
}

// An order position asked for (xmplay's arrow keys) starts at its row 0 on the next tick, a
// pattern delay of the row it left forgotten.
TEST(Ft2Rules, OrderPositionAskedFor)
{
    Ft2SongFixture s(2, 4, 2);
    s.xm.AddPattern(4);
    s.xm.orders = {0, 0, 1};
    s.Cell(0, "--- -- -- EE2");
    ASSERT_TRUE(s.Start());
    // This tick plays order 0's row 0, whose EE2 would otherwise repeat it.
    RunTicks(1);
    RequestOrderPosition(Playing(), 2);
    TakeOrderRequest();
    // Order 2 plays pattern 1, added above with four rows.
    EXPECT_EQ(PlayFt2Rows(2), (std::vector<Position>{
                                  {2, 0},
                                  {2, 1}
    }));
}

}  // namespace
