// The effect and volume columns run tick by tick through the real loader: every memory's
// "0 repeats the last" rule, slides on every tick, retrigger and tremor timing, note cut and
// delay, pattern delay with tick effects, sample offsets, global volume across channels.
#include "song_fixture.h"

#include "player/channel_update.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// The value `read` gives after each of the next `ticks` ticks.
std::vector<int32_t> Trace(int ticks, const std::function<int32_t()> &read)
{
    // Element i of the result is read after i + 1 calls to AdvanceTick, so a trace begun right
    // after Start() has the row tick as its first element. In
    // VolumeColumnSlidesOnEveryTickBeforeTheEffect that first element is 59, from 64 less the
    // column's 5, with no A slide yet.
    std::vector<int32_t> values;
    for (int i = 0; i < ticks; ++i)
    {
        AdvanceTick();
        values.push_back(read());
    }
    return values;
}

// Ticks (counted from 0 at the first row tick) on which channel 0 moved to its pair voice.
std::vector<int32_t> TriggerTicks(int ticks, int channel = 0)
{
    std::vector<int32_t> at;
    // The voice is captured before the first advance. A trigger made by Start() itself is
    // therefore never reported, and index i is the tick the move happened on.
    const Voice *voice = channels[channel].voice;
    for (int i = 0; i < ticks; ++i)
    {
        // Keep the voice sounding so that every trigger moves the channel.
        AdvanceTick();
        // A retrigger moves the channel to another Voice, so comparing pointers detects it without
        // reading any sample position.
        if (channels[channel].voice != voice)
            at.push_back(i);
        // Re-read every tick so each later trigger is compared against the voice from the tick
        // before, not the first one.
        voice = channels[channel].voice;
    }
    return at;
}

// Shared readers for Trace, all on channel 0. They read the global channels array at call time, so
// they work with whichever fixture is running.
const std::function<int32_t()> channel_volume = [] { return channels[0].volume; };
const std::function<int32_t()> channel_period = [] { return channels[0].period; };
const std::function<int32_t()> voice_volume = [] { return channels[0].voice_volume; };

TEST(Effects, MemoriesRepeatTheLastParameter)
{
    struct Case
    {
        const char *name;
        int effect1, param1, effect2, param2;
        int row0_volume;  // volume column of the first row (0 for none)
        std::function<int32_t()> read;
        int32_t expected;  // after both rows at speed 6
    };
    // Worked values, all over ten slide ticks (five non-row ticks per row at speed 6). A05 then
    // A00 is 5 x 10 = 50 off 64. A03 then 600 is 3 x 10 = 30. 110 then 100 is 0x10 x 4 = 64 per
    // tick, so 640. E12 and E23 move 8 and 12 per row, twice. Column 0xA5 stores speed 5 as 0x50,
    // and column 0xF2 gives a speed of 2 x 16 = 32. 902 is 2 x 256 = 512.
    const Case cases[] = {
        {"A00 after A05",            0xA,  0x05, 0xA,  0x00, 0,         channel_volume,                          64 - 50   },
        {"A00 with no slide before", 0x0,  0x00, 0xA,  0x00, 0,         channel_volume,                          64        },
        {"600 shares A's memory",    0xA,  0x03, 0x6,  0x00, 0,         channel_volume,                          64 - 30   },
        {"500 shares A's memory",    0xA,  0x30, 0x5,  0x00, 0x10,      channel_volume,                          30        },
        {"EA0 after EB3",            0xE,  0xB3, 0xE,  0xA0, 0,         channel_volume,                          58        },
        {"EB0 after EA2",            0xE,  0xA2, 0xE,  0xB0, 0x10 + 40, channel_volume,                          44        },
        {"100 after 110",            0x1,  0x10, 0x1,  0x00, 0,         channel_period,                          4608 - 640},
        {"200 after 210",            0x2,  0x10, 0x2,  0x00, 0,         channel_period,                          4608 + 640},
        {"E10 after E12",            0xE,  0x12, 0xE,  0x10, 0,         channel_period,                          4608 - 16 },
        {"E20 after E23",            0xE,  0x23, 0xE,  0x20, 0,         channel_period,                          4608 + 24 },
        {"X10 after X13",            0x21, 0x13, 0x21, 0x10, 0,         channel_period,                          4608 - 6  },
        {"X20 after X25",            0x21, 0x25, 0x21, 0x20, 0,         channel_period,                          4608 + 10 },
        {"400 after 4A8",            0x4,  0xA8, 0x4,  0x00, 0,
         [] { return channels[0].vibrato_speed * 16 + channels[0].vibrato_depth; },                              0xA8      },
        {"400 after column A5",      0x0,  0x00, 0x4,  0x00, 0xA5,
         [] { return channels[0].vibrato_speed * 16 + channels[0].vibrato_depth; },                              0x50      },
        {"300 after column F2",      0x0,  0x00, 0x3,  0x00, 0xF2,      [] { return channels[0].porta_speed; },
         32                                                                                                                },
        {"501 keeps 3's speed",      0x3,  0x05, 0x5,  0x01, 0,         [] { return channels[0].porta_speed; },  5         },
        {"700 after 7A8",            0x7,  0xA8, 0x7,  0x00, 0,
         [] { return channels[0].tremolo_speed * 16 + channels[0].tremolo_depth; },                              0xA8      },
        {"900 after 902",            0x9,  0x02, 0x9,  0x00, 0,         [] { return channels[0].start_offset; }, 512       },
        {"H00 after H02",            0x11, 0x02, 0x11, 0x00, 0,         [] { return song.global_volume; },       64 - 20   },
        {"P00 after P03",            0x19, 0x03, 0x19, 0x00, 0x10 + 0,  [] { return channels[0].panning; },
         128 - 30                                                                                                          },
        {"R00 after R83",            0x1B, 0x83, 0x1B, 0x00, 0,
         [] { return channels[0].retrig_volume * 16 + channels[0].retrig_interval; },                            0x83      },
        {"T00 after T12",            0x1D, 0x12, 0x1D, 0x00, 0,
         [] { return channels[0].tremor_on * 16 + channels[0].tremor_off; },                                     0x12      },
    };
    // Each case builds a fresh fixture (one channel, 64 rows, speed 6): row 0 plays C-4 with the
    // first effect, and row 1 carries only the second effect. ASSERT_TRUE stops the whole test on
    // the first case that fails to start.
    for (const Case &c : cases)
    {
        SongFixture s(1, 64, 6);
        s.Note(0, 0, "C-4", 1, c.row0_volume, c.effect1, c.param1);
        s.Effect(1, 0, c.effect2, c.param2);
        ASSERT_TRUE(s.Start()) << c.name;
        // Twelve ticks are exactly both rows at speed 6, so `expected` is the state after the last
        // tick of row 1.
        RunTicks(12);
        EXPECT_EQ(c.read(), c.expected) << c.name;
    }
}

TEST(Effects, VolumeColumnSlidesOnEveryTickBeforeTheEffect)
{
    SongFixture s(1, 64, 4);
    s.Note(0, 0, "C-4", 1, 0x65, 0xA, 0x02);
    ASSERT_TRUE(s.Start());
    // Column 0x65 subtracts 5 on every tick, row tick included, while A02 adds 2 only on ticks 1
    // to 3. That gives 64 - 5 = 59, then 7 less per tick: 52, 45, 38.
    EXPECT_EQ(Trace(4, channel_volume), (std::vector<int32_t>{59, 52, 45, 38}));
}

TEST(Effects, VolumeColumnPanningSlideIsClampedOnlyInTheVoice)
{
    SongFixture s(1, 64, 4);
    s.Note(0, 0, "C-4", 1, 0xEF);
    s.xm.instruments[0].samples[0].panning = 240;
    ASSERT_TRUE(s.Start());
    RunTicks(4);
    // Four slides of 15 from the sample's 240 are kept unclamped in the channel (300), while the
    // voice's copy is limited to 255.
    EXPECT_EQ(channels[0].panning, 240 + 4 * 15);
    EXPECT_EQ(channels[0].voice_panning, 255);
}

TEST(Effects, PortamentoUpStopsAt56)
{
    SongFixture s(1, 64, 2);
    s.xm.linear = false;
    s.Note(0, 0, "B-7", 1, 0, 0x1, 0x1F);  // Amiga period 113
    ASSERT_TRUE(s.Start());
    // The row tick keeps 113. On tick 1, 0x1F x 4 = 124 would take the period below zero, so it
    // stops at 56 instead.
    EXPECT_EQ(Trace(2, channel_period), (std::vector<int32_t>{113, 56}));
}

TEST(Effects, PortamentoDownEndsAtTheLowestFrequency)
{
    SongFixture s(1, 4, 31);
    s.xm.linear = false;
    s.Note(0, 0, "C-0", 1, 0, 0x2, 0xFF);
    // Rows 1 to 3 repeat the 2FF memory, so all 4 x 31 = 124 ticks keep sliding down with 255 x 4
    // per tick.
    for (int row = 1; row < 4; ++row)
        s.Effect(row, 0, 0x2, 0x00);
    ASSERT_TRUE(s.Start());
    RunTicks(124);
    // A larger period is a lower frequency. Past 14317056 / 100 the voice no longer follows the
    // period and stays at the 100 Hz step.
    EXPECT_GT(channels[0].period, 14317056 / 100);
    EXPECT_EQ(voices[0].step_int, 0u);
    EXPECT_EQ(voices[0].step_frac, 9739154u);  // 100 Hz
}

TEST(Effects, TonePortamentoFromTheVolumeColumn)
{
    SongFixture s(1, 64, 6);
    s.Note(0, 0, "C-4");
    // Row 1 has a note but no instrument, and column 0xF3. That sets porta_speed 3 x 16 = 48 and
    // glides 48 x 4 = 192 per tick toward C-5.
    s.Note(1, 0, "C-5", 0, 0xF3);
    ASSERT_TRUE(s.Start());
    // Skip row 0 so the trace starts on row 1's row tick. There the period stays 4608, then falls
    // by 192 per tick until it holds at C-5's 3840.
    RunTicks(6);
    EXPECT_EQ(Trace(6, channel_period), (std::vector<int32_t>{4608, 4416, 4224, 4032, 3840, 3840}));
    EXPECT_EQ(channels[0].voice, &voices[0]);  // glides without restarting
    EXPECT_EQ(channels[0].porta_speed, 48);
}

TEST(Effects, VibratoSetsAnOffsetOnTheRowTickWithoutMoving)
{
    SongFixture s(1, 64, 6);
    s.Effect(0, 0, 0xE, 0x42);  // square
    s.Note(1, 0, "C-4", 1, 0, 0x4, 0x48);
    ASSERT_TRUE(s.Start());
    // Seven ticks reach row 1's row tick: the offset is set there, but the position is still 0.
    // The next tick advances the position by the speed, 4.
    RunTicks(7);
    EXPECT_EQ(channels[0].period_offset, -60);
    EXPECT_EQ(channels[0].vibrato_pos, 0);
    RunTicks(1);
    EXPECT_EQ(channels[0].period_offset, -60);
    EXPECT_EQ(channels[0].vibrato_pos, 4);
}

TEST(Effects, VibratoControlKeepsThePositionAcrossAnInstrument)
{
    for (int control : {0x0, 0x4, 0x8})
    {
        SongFixture s(1, 64, 6);
        // E44 and E48 keep the vibrato position when row 2 retriggers with an instrument, and E40
        // resets it. The 20 kept is five non-row ticks of row 1 at speed 4.
        s.Effect(0, 0, 0xE, 0x40 | control);
        s.Note(1, 0, "C-4", 1, 0, 0x4, 0x48);
        s.Note(2, 0, "C-4", 1);
        ASSERT_TRUE(s.Start());
        RunTicks(13);
        EXPECT_EQ(channels[0].vibrato_pos, control ? 20 : 0) << control;
    }
}

TEST(Effects, TremoloOffsetAndItsCarryOver)
{
    SongFixture s(1, 64, 3);
    s.Effect(0, 0, 0xE, 0x72);  // square tremolo
    // At speed 3, row 1 sets volume 32 through column 0x10 + 32 and starts square tremolo 748.
    s.Note(1, 0, "C-4", 1, 0x10 + 32, 0x7, 0x48);
    ASSERT_TRUE(s.Start());
    RunTicks(4);
    EXPECT_EQ(channels[0].volume_offset, 0);  // nothing on the row tick
    RunTicks(1);
    EXPECT_EQ(channels[0].volume_offset, 31);  // 255 * 8 >> 6
    // (32 + 31) on the voice's doubled scale, where 64 is 128, gives 126.
    EXPECT_EQ(channels[0].voice_volume, 126);
    RunTicks(1);
    EXPECT_EQ(channels[0].tremolo_pos, 8);
    RunTicks(1);  // a row without 7 keeps the last offset in the volume
    // Row 2 has no 7, and the channel volume holds 32 + 31 = 63.
    EXPECT_EQ(channels[0].volume, 63);
}

TEST(Effects, RetriggerTicks)
{
    struct Case
    {
        const char *name;
        int effect, param;
        std::vector<int32_t> triggers;  // within the first row of 6 ticks (and the next row tick)
        int32_t volume;                 // channel volume after the row
    };
    // R codes: 7 halves 64 to 32 once, and code 1 subtracts 1 per retrigger, so 64 - 2 = 62 after
    // two retriggers. Interval 2 retriggers on ticks 2 and 4; tick 6 is already the next row.
    const Case cases[] = {
        {"R03 on tick 3 only",              0x1B, 0x03, {3},    64},
        {"R73 halves at each retrigger",    0x1B, 0x73, {3},    32},
        {"R82 retriggers without a change", 0x1B, 0x82, {2, 4}, 64},
        {"R12 takes one each time",         0x1B, 0x12, {2, 4}, 62},
        {"E93 on tick 3",                   0xE,  0x93, {3},    64},
        {"E92 on ticks 2 and 4",            0xE,  0x92, {2, 4}, 64},
        {"E90 never",                       0xE,  0x90, {},     64},
    };
    for (const Case &c : cases)
    {
        SongFixture s(1, 64, 6);
        s.Note(0, 0, "C-4", 1, 0, c.effect, c.param);
        ASSERT_TRUE(s.Start()) << c.name;
        EXPECT_EQ(TriggerTicks(6), c.triggers) << c.name;
        EXPECT_EQ(channels[0].volume, c.volume) << c.name;
    }
}

TEST(Effects, TremorCountsAcrossRows)
{
    SongFixture s(1, 64, 3);
    s.Note(0, 0, "C-4", 1, 0, 0x1D, 0x12);
    s.Effect(1, 0, 0x1D, 0x12);
    s.Effect(2, 0, 0x1D, 0x12);
    s.Effect(3, 0, 0x1D, 0x12);
    ASSERT_TRUE(s.Start());
    // T12 gives two ticks on and three off, a period of 5. Against rows of 3 ticks, the counting
    // runs on across row boundaries instead of restarting each row.
    EXPECT_EQ(Trace(12, voice_volume),
              (std::vector<int32_t>{128, 128, 0, 0, 0, 128, 128, 0, 0, 0, 128, 128}));
}

TEST(Effects, TremorSilencesAVolumeSlidOutOfRange)
{
    SongFixture s(1, 64, 3);
    s.Note(0, 0, "C-4", 1, 0x7F, 0x1D, 0x01);
    ASSERT_TRUE(s.Start());
    // T01 gives one tick on and two off. The off ticks read 0, while the 0x7F column slides the
    // volume on every tick.
    EXPECT_EQ(Trace(3, voice_volume), (std::vector<int32_t>{128, 0, 0}));  // not a negative volume
}

TEST(Effects, NoteCutTiming)
{
    struct Case
    {
        int speed, param;
        std::vector<int32_t> volumes;
    };
    // EC2 zeroes the volume on tick 2. EC0 never cuts, and EC3 at speed 3 has no tick 3 in the
    // row.
    const Case cases[] = {
        {6, 0xC2, {64, 64, 0, 0, 0, 0}    },
        {6, 0xC0, {64, 64, 64, 64, 64, 64}},
        {3, 0xC3, {64, 64, 64}            },
    };
    for (const Case &c : cases)
    {
        SongFixture s(1, 64, c.speed);
        s.Note(0, 0, "C-4", 1, 0, 0xE, c.param);
        ASSERT_TRUE(s.Start());
        EXPECT_EQ(Trace(c.speed, channel_volume), c.volumes) << std::hex << c.param;
    }
}

TEST(Effects, NoteDelay)
{
    {
        SongFixture s(1, 64, 6);
        s.Note(0, 0, "C-4", 1, 0x10 + 20);
        // ED2 on a note without an instrument triggers on tick 2 of row 1. The volume returns to
        // the sample's 64, and D-4 is two semitones, or 2 x 64 = 128, above C-4.
        s.Note(1, 0, "D-4", 0, 0, 0xE, 0xD2);
        ASSERT_TRUE(s.Start());
        RunTicks(6);
        EXPECT_EQ(TriggerTicks(6), (std::vector<int32_t>{2}));
        EXPECT_EQ(channels[0].volume, 64);  // the sample's default, no instrument in the cell
        EXPECT_EQ(channels[0].period, 4608 - 128);
    }
    {
        SongFixture s(1, 64, 6);
        s.Note(0, 0, "C-4", 1, 0x10 + 20);
        // ED6 at speed 6 never comes: the delayed note never triggers, C-4 keeps sounding, and row
        // 0's 20 (40 on the voice) stays.
        s.Note(1, 0, "D-4", 1, 0x10 + 30, 0xE, 0xD6);
        ASSERT_TRUE(s.Start());
        RunTicks(6);
        EXPECT_TRUE(TriggerTicks(6).empty());
        EXPECT_EQ(channels[0].period, 4608);
        EXPECT_EQ(channels[0].voice_volume, 40);  // 20 reaches the voice, not the delayed note's 30
    }
}

TEST(Effects, PatternDelayLetsTickEffectsSeeEveryTick)
{
    SongFixture s(4, 64, 6);
    // EE2 plays row 0 three times, so 18 ticks fill every repeat. Channel 1 arpeggiates 047,
    // channel 2 retriggers every 3 ticks, and channel 3 cuts with ECA.
    s.Note(0, 0, "C-4", 1, 0, 0xE, 0xE2);
    s.Note(0, 1, "C-4", 1, 0, 0x0, 0x47);
    s.Note(0, 2, "C-4", 1, 0, 0xE, 0x93);
    s.Note(0, 3, "C-4", 1, 0, 0xE, 0xCA);
    ASSERT_TRUE(s.Start());
    std::vector<int32_t> arpeggio, cut;
    std::vector<int32_t> triggers;
    // A null start means the first tick's voice is only recorded, never counted as a trigger.
    const Voice *voice = nullptr;
    for (int tick = 0; tick < 18; ++tick)
    {
        AdvanceTick();
        arpeggio.push_back(channels[1].period_offset);
        cut.push_back(channels[3].volume);
        if (voice && channels[2].voice != voice)
            triggers.push_back(tick);
        voice = channels[2].voice;
    }
    EXPECT_EQ(song.tick, 0);
    EXPECT_EQ(song.row, 0);
    std::vector<int32_t> expected;
    for (int tick = 0; tick < 18; ++tick)
        expected.push_back(tick % 3 == 1 ? 256 : tick % 3 == 2 ? 448 : 0);
    EXPECT_EQ(arpeggio, expected);
    EXPECT_EQ(triggers, (std::vector<int32_t>{3, 6, 9, 12, 15}));
    EXPECT_EQ(cut[9], 64);
    // The cut at 0xA lands on overall tick 10, although each pass of the row has only 6 ticks.
    EXPECT_EQ(cut[10], 0);
}

TEST(Effects, ArpeggioOnTheAmigaTable)
{
    SongFixture s(1, 64, 3);
    s.xm.linear = false;
    s.Note(0, 0, "C-4", 1, 0, 0x0, 0x37);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(Trace(3, [] { return channels[0].period_offset; }),
              (std::vector<int32_t>{0, 1440 - 1712, 1143 - 1712}));
}

TEST(Effects, FinetuneChangesLaterNotesOfTheSampleOnEveryChannel)
{
    SongFixture s(2, 64, 1);
    s.Note(0, 0, "C-4", 1, 0, 0xE, 0x5F);
    s.Note(1, 0, "C-4", 0);
    s.Note(1, 1, "C-4", 1);
    ASSERT_TRUE(s.Start());
    RunTicks(1);
    // E5F changes the sample's finetune only for later notes. The note on its own row still plays
    // 4608, and the next row's C-4 on both channels plays 4601.
    EXPECT_EQ(channels[0].period, 4608);
    RunTicks(1);
    EXPECT_EQ(channels[0].period, 4601);
    EXPECT_EQ(channels[1].period, 4601);
}

TEST(Effects, SampleOffset)
{
    SongFixture s(1, 64, 1);
    // Instrument 2 uses a 100-frame looped sample, against instrument 1's 1000 frames.
    XmInstrument shorter = InstrumentOf(LoopedSample(100));
    s.xm.AddInstrument(shorter);
    s.Note(0, 0, "C-4", 1, 0, 0x9, 0x02);
    s.Note(1, 0, "C-4", 1, 0, 0x9, 0x05);  // 1280 is past the end of 1000
    s.Effect(2, 0, 0x9, 0x03);             // waits for the next trigger
    s.Note(3, 0, "C-4", 1);
    s.Effect(4, 0, 0x9, 0x00);  // the memory again
    s.Note(5, 0, "C-4", 2);     // 768 lies beyond this shorter sample
    ASSERT_TRUE(s.Start());
    RunTicks(1);
    EXPECT_EQ(voices[0].pos_int, 512);
    // Move the position so that the rewind checked next is visible.
    voices[0].pos_int = 600;
    RunTicks(1);
    EXPECT_EQ(channels[0].voice, &voices[0]);  // not started
    EXPECT_EQ(voices[0].pos_int, 0);           // rewound
    RunTicks(1);
    // 903 on a row without a note only stores 768. The voice keeps playing from 0.
    EXPECT_EQ(channels[0].start_offset, 768);
    EXPECT_EQ(voices[0].pos_int, 0);
    RunTicks(1);
    // The note on row 3 moves the channel to voices[32], starting at 768, and start_offset is then
    // cleared.
    EXPECT_EQ(channels[0].voice, &voices[32]);
    EXPECT_EQ(voices[32].pos_int, 768);
    EXPECT_EQ(channels[0].start_offset, 0);
    RunTicks(2);
    EXPECT_EQ(channels[0].voice, &voices[0]);
    // Row 4's 900 recalls 768, which lies past the 100 frames of instrument 2. The new voice gets
    // silent_sample, and the previous one is faded to a target_left of 0.
    EXPECT_EQ(voices[0].sample, &silent_sample);  // never started outside its sample
    EXPECT_EQ(voices[32].target_left, 0);
}

TEST(Effects, GlobalVolumeAcrossChannels)
{
    {
        SongFixture s(4, 64, 6);
        for (int ch = 0; ch < 4; ++ch)
            s.Note(0, ch, "C-4");
        // G20 sits on channel 2, so channels 0 and 1 are updated at the full global volume before
        // it. Channels 2 and 3 get 32 of 64, which halves 128 to 64.
        s.Effect(0, 2, 0x10, 0x20);
        ASSERT_TRUE(s.Start());
        RunTicks(1);
        EXPECT_EQ(channels[0].voice_volume, 128);
        EXPECT_EQ(channels[1].voice_volume, 128);
        EXPECT_EQ(channels[2].voice_volume, 64);
        EXPECT_EQ(channels[3].voice_volume, 64);
    }
    {
        SongFixture s(2, 64, 6);
        s.Effect(0, 0, 0x11, 0x01);
        s.Effect(0, 1, 0x11, 0x00);  // shares the song-wide memory
        s.Effect(1, 0, 0x10, 0x50);  // G above 64
        s.Effect(1, 1, 0x11, 0x20);
        ASSERT_TRUE(s.Start());
        RunTicks(6);
        // H01 and H00 both slide down 1 on each of the five ticks, 10 in all: 64 - 10 = 54.
        EXPECT_EQ(song.global_volume, 54);
        RunTicks(6);
        // G50 asks for 80, which is held at 64, and H20 then has no room to slide up.
        EXPECT_EQ(song.global_volume, 64);
    }
}

TEST(Effects, EnvelopePositionJumpsAlongTheVolumeEnvelope)
{
    SongFixture s(1, 64, 2);
    XmInstrument ins = InstrumentOf(LoopedSample());
    ins.volume_envelope.on = true;
    ins.volume_envelope.points = {
        {0,  0 },
        {10, 40},
        {20, 0 }
    };
    s.xm.instruments[0] = ins;
    // Lxx (0x15) at 5 is halfway up to the point of 40, so 20 on the row tick, then 24 at position
    // 6. L30 on row 1 lies past the last point at 20, which gives 0 with the envelope marked done.
    s.Note(0, 0, "C-4", 1, 0, 0x15, 5);
    s.Effect(1, 0, 0x15, 30);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(Trace(2, [] { return channels[0].envelope_volume; }), (std::vector<int32_t>{20, 24}));
    RunTicks(1);
    EXPECT_EQ(channels[0].envelope_volume, 0);
    EXPECT_EQ(channels[0].volume_env_done, 1);
}

}  // namespace

namespace
{

TEST(Effects, TremoloControlKeepsThePositionAcrossAnInstrument)
{
    for (int control : {0x0, 0x4, 0x8})
    {
        SongFixture s(1, 64, 6);
        s.Effect(0, 0, 0xE, 0x70 | control);
        s.Note(1, 0, "C-4", 1, 0, 0x7, 0x48);
        s.Note(2, 0, "C-4", 1);
        ASSERT_TRUE(s.Start());
        RunTicks(13);
        // As with vibrato, E74 and E78 keep the 5 x 4 = 20 from row 1 across the trigger with an
        // instrument, and E70 resets it to 0.
        EXPECT_EQ(channels[0].tremolo_pos, control ? 20 : 0) << control;
    }
}

}  // namespace
