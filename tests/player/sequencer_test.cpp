// Song position, tempo, latching and key-off, run tick by tick through the real loader:
// breaks and jumps in either channel order, breaks past the row count, the song end, pattern
// loops and delays, speed 0, instrument resets with and without notes.
#include "song_fixture.h"

#include "player/channel_update.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{

using Position = std::pair<int, int>;  // order, row

// The positions of the next `count` row ticks.
std::vector<Position> PlayRows(int count)
{
    std::vector<Position> played;
    // The guard of 10000 ticks bounds the loop if row ticks stop coming, so a stuck sequencer
    // fails the comparison instead of hanging the test.
    for (int guard = 0; static_cast<int>(played.size()) < count && guard < 10000; ++guard)
    {
        // Whether this tick starts a row must be read before AdvanceTick moves song.tick on. The
        // position read after the call is the row that tick played, which is why every expected
        // list begins at {0, 0}.
        bool row_tick = song.tick == 0;
        if (!AdvanceTick())
        {
            // The end takes the place of a row. An expected list of n entries with this sentinel
            // last therefore asks for the song to end right after n - 1 rows.
            played.emplace_back(-1, -1);  // the song ended here
            break;
        }
        if (row_tick)
            played.emplace_back(song.order_pos, song.row);
    }
    return played;
}

// One scenario for the sequencer. build edits the fixture's module before Start, flags are passed
// to Start, and expected holds the row ticks' positions as order entry, then row.
struct PositionCase
{
    const char *name;
    std::function<void(SongFixture &)> build;
    uint32_t flags;
    std::vector<Position> expected;
};

TEST(Sequencer, SongPositionLogic)
{
    const PositionCase cases[] = {
        {"B in channel 3 then D in channel 5 takes both",
         [](SongFixture &s)
         {
             s.xm.channels = 6;
             s.xm.orders = {0, 0};
             // D's parameter reads as two decimal digits, so 0x12 means row 12. With B earlier in
             // the channel order, both take effect: order 1, row 12.
             s.Effect(0, 3, 0xB, 1);
             s.Effect(0, 5, 0xD, 0x12);
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 12}, {1, 13}}                                                              },
        {"D in channel 3 then B in channel 5 goes to row 0",
         [](SongFixture &s)
         {
             s.xm.channels = 6;
             s.xm.AddPattern();
             s.xm.orders = {0, 1};
             // Here B comes after D in channel order, and play lands on order 1 at row 0 instead.
             s.Effect(0, 3, 0xD, 0x12);
             s.Effect(0, 5, 0xB, 1);
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 0}, {1, 1}}                                                                },
        {"a break past the row count takes the next order entry, not B's",
         [](SongFixture &s)
         {
             s.xm.AddPattern();
             s.xm.orders = {0, 1, 1};
             s.Effect(0, 0, 0xB, 2);
             // 0x70 asks for row 70, past the row count by the case name. Playback then moves to
             // the order entry after the current one (1), not to B's target 2.
             s.Effect(0, 1, 0xD, 0x70);
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 0}, {1, 1}}                                                                },
        {"D9F is row 105",
         [](SongFixture &s)
         {
             // 0x9F reads as 9 * 10 + 15 = 105, so the pattern is lengthened to 200 rows to keep
             // that row inside it.
             s.xm.patterns[0].rows = 200;
             s.xm.orders = {0, 0};
             s.Effect(0, 0, 0xD, 0x9F);
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 105}}                                                                      },
        {"D on the last order entry goes to order 0, where a row played before ends the song",
         [](SongFixture &s)
         {
             // D01 on the last order entry's row 3 leads to order 0 row 1, already played. Under
             // NO_LOOP that ends the song right after row 3.
             s.xm.restart = 0;
             s.Effect(3, 0, 0xD, 0x01);
         }, SOURCE_MEMORY | NO_LOOP,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {-1, -1}}                                              },
        {"B back to an order played before ends a NO_LOOP song",
         [](SongFixture &s)
         {
             s.xm.patterns[0].rows = 2;
             s.xm.AddPattern(2);
             s.xm.orders = {0, 1};
             // B00 points back at order 0, already played, so under NO_LOOP the song ends after
             // {1, 1} instead of starting over.
             s.Effect(1, 0, 0xB, 0, 1);
         }, SOURCE_MEMORY | NO_LOOP,
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {-1, -1}}                                              },
        {"the passes of a pattern loop are not rows played again",
         [](SongFixture &s)
         {
             s.xm.patterns[0].rows = 3;
             // E60 marks row 0 as the loop start and E62 on row 1 sends play back to it twice.
             // Rows 0 and 1 thus sound three times before row 2, and the end still comes only
             // after the last row.
             s.Effect(0, 0, 0xE, 0x60);
             s.Effect(1, 0, 0xE, 0x62);
         }, SOURCE_MEMORY | NO_LOOP,
         {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {-1, -1}}                      },
        {"D on the last order entry loops on without NO_LOOP",
         [](SongFixture &s)
         {
             s.xm.restart = 0;
             // The same song as the NO_LOOP case above. Here the jump to an already played row
             // just continues, and rows 1 to 3 repeat.
             s.Effect(3, 0, 0xD, 0x01);
         }, SOURCE_MEMORY,
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 1}, {0, 2}}                                        },
        {"B beyond the song length jumps to order 0",
         [](SongFixture &s)
         {
             s.xm.orders = {0, 0};
             // With two order entries, B09 is out of range, so after row 1 play goes to order 0.
             s.Effect(1, 0, 0xB, 9);
         }, SOURCE_MEMORY,
         {{0, 0}, {0, 1}, {0, 0}}                                                                },
        {"the song wraps to the restart position",
         [](SongFixture &s)
         {
             s.xm.patterns[0].rows = 1;
             s.xm.AddPattern(1);
             s.xm.orders = {0, 1, 0};
             // Patterns of one row make every row tick a new order entry. After order 2, playback
             // returns to entry 1, the restart position.
             s.xm.restart = 1;
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 0}, {2, 0}, {1, 0}, {2, 0}, {1, 0}}                                        },
        {"a restart position past the end wraps to order 0",
         [](SongFixture &s)
         {
             s.xm.patterns[0].rows = 1;
             s.xm.orders = {0, 0};
             // Restart 7 lies past both entries, so the wrap uses order 0 instead.
             s.xm.restart = 7;
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 0}, {0, 0}, {1, 0}}                                                        },
        {"without looping the song ends after its last row",
         [](SongFixture &s)
         {
             s.xm.patterns[0].rows = 2;
             // Two order entries of two rows each give four row ticks, then the end.
             s.xm.orders = {0, 0};
         }, SOURCE_MEMORY | NO_LOOP,
         {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {-1, -1}}                                              },
        {"a break into a shorter pattern starts it from its top",
         [](SongFixture &s)
         {
             s.xm.AddPattern(16);
             s.xm.orders = {0, 1};
             s.Effect(0, 0, 0xB, 1);
             // D20 asks for row 20 in a 16-row pattern, so the new pattern starts at row 0.
             s.Effect(0, 1, 0xD, 0x20);
         }, SOURCE_MEMORY,
         {{0, 0}, {1, 0}, {1, 1}}                                                                },
        {"pattern loops in two channels keep their own counters",
         [](SongFixture &s)
         {
             s.xm.speed = 1;
             // Speed 1 makes each tick a row tick. Channel 0 loops rows 0 and 1 once (E60, E61)
             // and channel 1 loops rows 2 and 3 twice (E60, E62). The second loop still runs its
             // full two passes after the first has finished.
             s.Effect(0, 0, 0xE, 0x60);
             s.Effect(1, 0, 0xE, 0x61);
             s.Effect(2, 1, 0xE, 0x60);
             s.Effect(3, 1, 0xE, 0x62);
         }, SOURCE_MEMORY,
         {{0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 3}, {0, 2}, {0, 3}, {0, 4}}},
        {"E63 after E60 plays the rows four times",
         [](SongFixture &s)
         {
             s.xm.speed = 1;
             // E60 on row 1 and E63 on row 2 of the same channel play rows 1 and 2 once, plus
             // three repeats.
             s.Effect(1, 2, 0xE, 0x60);
             s.Effect(2, 2, 0xE, 0x63);
         }, SOURCE_MEMORY,
         {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 1}, {0, 2}, {0, 3}}        },
    };
    for (const PositionCase &c : cases)
    {
        // A fresh fixture per case, so module and song state from one case cannot carry into the
        // next.
        SongFixture s;
        c.build(s);
        // ASSERT stops the whole test, naming the case, when its song fails to start.
        ASSERT_TRUE(s.Start(c.flags)) << c.name;
        EXPECT_EQ(PlayRows(static_cast<int>(c.expected.size())), c.expected) << c.name;
    }
}

// Ticks between consecutive row ticks.
std::vector<int> RowLengths(int rows)
{
    std::vector<int> lengths;
    int ticks = 0;
    // This first call plays row 0's tick 0. Each pass then counts one tick of the current row and
    // pushes the count when song.tick is back at 0. At speed 3: ticks 1, 2, then 3 with tick 0
    // pending, so row 0 records 3.
    AdvanceTick();
    for (int guard = 0; static_cast<int>(lengths.size()) < rows && guard < 10000; ++guard)
    {
        ++ticks;
        if (song.tick == 0)
        {
            lengths.push_back(ticks);
            ticks = 0;
        }
        AdvanceTick();
    }
    return lengths;
}

// Rows count to 65535: the longest pattern the loader takes still ends, and the song moves on.
TEST(Sequencer, LongestPatternPlaysToItsEnd)
{
    // Per the expected last row 65534, the pattern runs to 65535 rows, one tick each. 70000 ticks
    // cover it and pattern 1's two rows with room to spare.
    SongFixture s(1, 65535, 1);
    s.xm.AddPattern(2);
    s.xm.orders = {0, 1};
    ASSERT_TRUE(s.Start(SOURCE_MEMORY | NO_LOOP));
    int last_row_of_0 = -1;
    bool moved_on = false, ended = false;
    for (int guard = 0; guard < 70000 && !ended; ++guard)
    {
        ended = !AdvanceTick();
        // The row is read after every tick, so the last value seen while order 0 plays is that
        // pattern's final row.
        if (song.order_pos == 0)
            last_row_of_0 = song.row;
        moved_on = moved_on || song.order_pos == 1;
    }
    EXPECT_EQ(last_row_of_0, 65534);
    EXPECT_TRUE(moved_on);
    EXPECT_TRUE(ended);
}

// A move asked for from outside starts the order position's first row at the next tick, also
// in the middle of a row and back to rows already played, which a NO_LOOP song then plays again.
TEST(Sequencer, OrderPositionSetFromOutside)
{
    // Two patterns of four rows at speed 3, three ticks per row.
    SongFixture s(1, 4, 3);
    s.xm.AddPattern(4);
    s.xm.orders = {0, 1};
    ASSERT_TRUE(s.Start(SOURCE_MEMORY | NO_LOOP));
    EXPECT_EQ(PlayRows(6), (std::vector<Position>{
                               {0, 0},
                               {0, 1},
                               {0, 2},
                               {0, 3},
                               {1, 0},
                               {1, 1}
    }));
    // PlayRows stops just after the tick that played {1, 1}, so one more tick puts playback in the
    // middle of that row.
    AdvanceTick();  // inside row 1
    // The request only takes effect through TakeOrderRequest. The tick after that plays order 0's
    // first row even though row {1, 1} had ticks left.
    RequestOrderPosition(Playing(), 0);
    RequestOrderPosition(Playing(), 2);  // outside the song: ignored
    TakeOrderRequest();
    EXPECT_EQ(PlayRows(3), (std::vector<Position>{
                               {0, 0},
                               {0, 1},
                               {0, 2}
    }));
    TakeOrderRequest();  // nothing more asked for
    // After order 1 the song ends, though order 0's rows played twice: rows replayed by an outside
    // request do not count as a return under NO_LOOP.
    EXPECT_EQ(PlayRows(6), (std::vector<Position>{
                               {0,  3 },
                               {1,  0 },
                               {1,  1 },
                               {1,  2 },
                               {1,  3 },
                               {-1, -1}
    }));
}

TEST(Sequencer, RowLengthsFromSpeedAndDelay)
{
    // speed is the song's start speed, effect and param go on row 0 of channel 1, and lengths are
    // the expected tick counts of the first rows.
    struct Case
    {
        const char *name;
        int speed;
        int effect, param;
        std::vector<int> lengths;
    };
    // A row's own effect sets its length, as each first length shows. EE2 at speed 6 gives 6 * (1
    // + 2) = 18, and row 1 is back to 6.
    const Case cases[] = {
        {"speed 0 plays like speed 1",          0, 0,   0,    {1, 1, 1}},
        {"F00 sets speed 0 on its own row",     6, 0xF, 0x00, {1, 1, 1}},
        {"F03 sets speed 3 on its own row",     6, 0xF, 0x03, {3, 3}   },
        {"EE2 at speed 6 makes an 18-tick row", 6, 0xE, 0xE2, {18, 6}  },
        {"F7D sets the tempo, not the speed",   6, 0xF, 0x7D, {6, 6}   },
    };
    for (const Case &c : cases)
    {
        SongFixture s(4, 64, c.speed);
        s.Effect(0, 1, c.effect, c.param);
        ASSERT_TRUE(s.Start()) << c.name;
        EXPECT_EQ(RowLengths(static_cast<int>(c.lengths.size())), c.lengths) << c.name;
    }
}

TEST(Sequencer, TempoSetsTheTickLengthOfItsOwnTick)
{
    // At 125 BPM a tick is 44100 * 5 / (2 * 125) = 882 frames. FFF on row 0 gives 220500 / 510 =
    // 432.35, truncated to 432.
    SongFixture s;
    s.xm.bpm = 125;
    s.Effect(0, 2, 0xF, 0xFF);
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(Playing().frames_per_tick, 882u);
    // Before the first tick nothing has played. The first AdvanceTick plays row 0, applies the
    // tempo, and gives that same tick the new length.
    EXPECT_EQ(Playing().frames_to_tick, 0u);
    AdvanceTick();
    EXPECT_EQ(Playing().frames_per_tick, 432u);
    EXPECT_EQ(Playing().frames_to_tick, 432u);
}

TEST(Sequencer, StartState)
{
    SongFixture s(3);
    s.xm.speed = 5;
    s.xm.bpm = 150;
    ASSERT_TRUE(s.Start());
    EXPECT_EQ(song.global_volume, 64);
    EXPECT_EQ(song.speed, 5);
    // 150 BPM gives 220500 / 300 = 735 frames per tick.
    EXPECT_EQ(Playing().frames_per_tick, 735u);
    EXPECT_EQ(song.next_order, 0);
    EXPECT_EQ(song.next_row, 0);
    for (int i = 0; i < VOICE_COUNT; ++i)
    {
        // Each voice records its own slot, and starts with a step of exactly one frame until a
        // note sets another.
        EXPECT_EQ(voices[i].index, static_cast<uint32_t>(i));
        EXPECT_EQ(voices[i].step_int, 1u);
    }
    EXPECT_EQ(channels[0].voice, &voices[0]);
    EXPECT_EQ(channels[2].voice, &voices[2]);
    // Only the song's three channels get a voice, so channel 3's pointer is null.
    EXPECT_EQ(channels[3].voice, nullptr);
}

// [SECTION] Notes, instruments and key-off

TEST(Sequencer, NoteStartsTheSampleOnThePairVoice)
{
    // Speed 1, so each AdvanceTick plays the next row.
    SongFixture s(2, 64, 1);
    s.Note(0, 0, "C-4");
    s.Note(1, 0, "C-4");
    s.Note(2, 0, "C-4");
    s.Note(0, 1, "C-4", 2);  // instrument 2 does not exist: the loader clears it to none
    ASSERT_TRUE(s.Start());
    AdvanceTick();
    const Channel &c = channels[0];
    EXPECT_EQ(c.voice, &voices[0]);  // the voice was silent, so the note stays on it
    EXPECT_EQ(c.note, 48);
    // C-4 is note 48, and on the linear table its period is 7680 - 48 * 64 = 4608.
    EXPECT_EQ(c.period, 4608);
    EXPECT_EQ(voices[0].sample, module.instruments[0].samples[0]);
    EXPECT_EQ(c.voice_volume, 128);
    EXPECT_EQ(c.voice_panning, 128);
    // Left gain scales by 255 - panning and right by panning. At 128 that gives 128 * 127 / 255 =
    // 63 and 128 * 128 / 255 = 64.
    EXPECT_EQ(voices[0].target_left, 128 * 127 / 255);
    EXPECT_EQ(voices[0].target_right, 128 * 128 / 255);
    EXPECT_EQ(voices[0].step_int, 0u);
    // The step is 8363 Hz over the 44100 output rate, about 0.1896 of a frame. So step_int is 0
    // and step_frac holds that fraction in 32 bits.
    EXPECT_EQ(voices[0].step_frac, 814485521u);
    // A position and a current gain make voice 0 look as if it is sounding when row 1 arrives.
    voices[0].pos_int = 300;
    voices[0].current_left = 50;

    AdvanceTick();  // a sounding voice: the note moves to the pair and the old one fades
    EXPECT_EQ(c.voice, &voices[32]);
    EXPECT_EQ(voices[32].pos_int, 0);
    EXPECT_EQ(voices[32].current_left, 0);
    EXPECT_EQ(c.voice_volume, 128);
    EXPECT_EQ(voices[32].target_left, 128 * 127 / 255);  // the gains the channel had
    EXPECT_EQ(voices[0].target_left, 0);
    EXPECT_EQ(voices[0].target_right, 0);
    EXPECT_EQ(voices[0].pos_int, 300);  // plays on silently

    AdvanceTick();  // and back again
    EXPECT_EQ(c.voice, &voices[0]);
    // Voice 0 starts its sample over from position 0.
    EXPECT_EQ(voices[0].pos_int, 0);

    // The cell with the cleared instrument played instrument 1 (the channel's first).
    EXPECT_EQ(voices[1].sample, module.instruments[0].samples[0]);
}

TEST(Sequencer, NoteWithoutSampleTakesTheVoiceOnTheSilentSample)
{
    // Speed 1, so each tick plays the next row.
    SongFixture s(1, 64, 1);
    XmInstrument two = InstrumentOf(LoopedSample());
    // Row 1 uses instrument 2, whose notes all map to sample 5, which it does not have.
    two.MapNotes(1, 96, 5);  // no such sample
    s.xm.AddInstrument(two);
    s.Note(0, 0, "C-4");
    s.Note(1, 0, "D-4", 2);
    ASSERT_TRUE(s.Start());
    RunTicks(2);
    EXPECT_EQ(channels[0].voice, &voices[32]);
    EXPECT_EQ(voices[32].sample, &silent_sample);
    EXPECT_EQ(voices[0].target_left, 0);  // the old note fades out
}

TEST(Sequencer, InstrumentWithoutNoteResetsWithoutRestarting)
{
    // Speed 2. The sample's volume is 40, while the note's volume column 0x10 + 20 sets 20.
    SongFixture s(1, 64, 2);
    s.xm.instruments[0].samples[0].volume = 40;
    s.Note(0, 0, "C-4", 1, 0x10 + 20);
    s.At(1, 0).instrument = 1;
    ASSERT_TRUE(s.Start());
    // Two ticks finish row 0. The next single tick is row 1's first, which carries only the
    // instrument.
    RunTicks(2);
    EXPECT_EQ(channels[0].volume, 20);
    // A marked position, which would be lost if the instrument-only row restarted the sample.
    voices[0].pos_int = 77;
    RunTicks(1);
    EXPECT_EQ(channels[0].volume, 40);
    EXPECT_EQ(channels[0].voice, &voices[0]);
    EXPECT_EQ(voices[0].pos_int, 77);
}

TEST(Sequencer, KeyOffWithoutVolumeEnvelope)
{
    // Speed 2, so the RunTicks counts below stop each check on a row's first tick: row 1
    // (key-off), row 2, row 3, and finally row 5.
    SongFixture s(1, 64, 2);
    s.Note(0, 0, "C-4");
    s.At(1, 0).note = 97;
    s.Note(2, 0, "D-4", 0);  // no instrument: the key-off holds
    s.Note(3, 0, "E-4", 1);  // the reset clears it
    s.Note(4, 0, "F-4", 0, 0, 0xE, 0x11);
    s.Effect(5, 0, 20, 0x33);  // K whatever its parameter
    ASSERT_TRUE(s.Start());
    RunTicks(2);
    EXPECT_EQ(channels[0].voice_volume, 128);
    RunTicks(1);
    EXPECT_EQ(channels[0].released, 1);
    // Without a volume envelope, key-off silences the channel at once.
    EXPECT_EQ(channels[0].voice_volume, 0);
    RunTicks(2);
    EXPECT_EQ(channels[0].voice, &voices[32]);  // started, but silent
    EXPECT_EQ(channels[0].voice_volume, 0);
    RunTicks(2);
    EXPECT_EQ(channels[0].released, 0);
    EXPECT_EQ(channels[0].voice_volume, 128);
    RunTicks(4);
    EXPECT_EQ(channels[0].released, 1);
    EXPECT_EQ(channels[0].voice_volume, 0);
}

// The envelope falls from 64 to 32 over x 0 to 4 (8 per tick) and rises to 48 at x 8, where
// sustain point 2 holds it until key-off. It then falls to 0 at x 12.
XmInstrument EnvelopedInstrument()
{
    XmInstrument ins = InstrumentOf(LoopedSample());
    ins.volume_envelope.on = true;
    ins.volume_envelope.points = {
        {0,  64},
        {4,  32},
        {8,  48},
        {12, 0 }
    };
    ins.volume_envelope.sustain = 2;
    // A fade-out of 1000 lowers fadeout_volume by 2000 per tick once released, as the expected
    // values below show.
    ins.fadeout = 1000;
    return ins;
}

TEST(Sequencer, KeyOffWithVolumeEnvelope)
{
    // Speed 4: four ticks end at envelope x 3, where the volume is 64 - 3 * 8 = 40.
    SongFixture s(1, 64, 4);
    s.xm.instruments[0] = EnvelopedInstrument();
    s.Note(0, 0, "C-4");
    s.Note(1, 0, "==", 1);   // reset, then released on the same tick
    s.Note(2, 0, "C-4", 0);  // no reset: envelope and fade-out go on
    ASSERT_TRUE(s.Start());
    RunTicks(4);
    EXPECT_EQ(channels[0].envelope_volume, 40);
    RunTicks(1);
    EXPECT_EQ(channels[0].released, 1);
    EXPECT_EQ(channels[0].envelope_volume, 64);  // the reset put the envelope back to its start
    EXPECT_EQ(channels[0].fadeout_volume, 65536 - 2000);
    // Four more ticks make five of fade-out. The envelope reaches x 4, giving 32, because row 2's
    // note has no instrument and resets neither envelope nor key-off.
    RunTicks(4);
    EXPECT_EQ(channels[0].fadeout_volume, 65536 - 5 * 2000);
    EXPECT_EQ(channels[0].envelope_volume, 32);
    EXPECT_EQ(channels[0].voice, &voices[32]);  // the note started
    EXPECT_EQ(channels[0].released, 1);
}

TEST(Sequencer, TonePortamentoRowWithNoteAndInstrument)
{
    // Speed 6. Instrument 1's sample has volume 40 and finetune -128; instrument 2's has relative
    // note 12 and volume 10.
    SongFixture s(1, 64, 6);
    XmSample high = LoopedSample();
    high.relative_note = 12;
    high.volume = 10;
    s.xm.AddInstrument(InstrumentOf(high));
    s.xm.instruments[0].samples[0].volume = 40;
    s.xm.instruments[0].samples[0].finetune = -128;
    s.Note(0, 0, "C-4", 1, 0x10 + 20);
    s.Note(1, 0, "E-4", 2, 0, 3, 0x10);
    ASSERT_TRUE(s.Start());
    RunTicks(6);
    EXPECT_EQ(channels[0].volume, 20);
    // Finetune -128 adds 64 to C-4's period: 4608 + 64 = 4672.
    EXPECT_EQ(channels[0].period, 4672);
    RunTicks(1);
    // Row 1's tone portamento keeps the channel's instrument and note. It aims at E-4, note 52
    // (7680 - 52 * 64 = 4352), with the old finetune, and takes its volume from the old sample,
    // not instrument 2's 10.
    const Channel &c = channels[0];
    EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(c.note, 48);
    EXPECT_EQ(c.porta_target, 4352 + 64);  // E-4 with the old sample's finetune
    EXPECT_EQ(c.volume, 40);               // reset from the old sample
    EXPECT_EQ(c.period, 4672);
    EXPECT_EQ(c.voice, &voices[0]);  // not restarted
    RunTicks(1);
    // 0x10 moves 64 period units per tick on this table: 4608, 4544, 4480, then 4416, where it
    // stops at the target.
    EXPECT_EQ(c.period, 4672 - 64);
    RunTicks(4);
    EXPECT_EQ(c.period, 4416);
}

// [SECTION] Envelopes and auto-vibrato

std::vector<int32_t> EnvelopeVolumes(int ticks)
{
    std::vector<int32_t> v;
    for (int i = 0; i < ticks; ++i)
    {
        AdvanceTick();
        v.push_back(channels[0].envelope_volume);
    }
    return v;
}

TEST(Sequencer, VolumeEnvelopeSustainLoopAndEnd)
{
    {
        // Speed 16 puts row 1's key-off on tick 16, the 17th value, which still shows 48.
        SongFixture s(1, 64, 16);
        s.xm.instruments[0] = EnvelopedInstrument();
        s.Note(0, 0, "C-4");
        s.At(1, 0).note = 97;
        ASSERT_TRUE(s.Start());
        const std::vector<int32_t> expected = {
            64, 56, 48, 40, 32, 36, 40, 44, 48,
            48, 48, 48, 48, 48, 48, 48, 48,  // sustain until the key-off
            36, 24, 12, 0,  0};
        // After key-off the envelope goes from 48 at x 8 to 0 at x 12, 12 per tick. It then stays
        // at 0 and volume_env_done is set.
        EXPECT_EQ(EnvelopeVolumes(22), expected);
        EXPECT_EQ(channels[0].volume_env_done, 1);
    }
    {
        // Loop from point 1 to point 3; the loop wins over a sustain on its end.
        SongFixture s(1, 64, 64);
        XmInstrument ins = InstrumentOf(LoopedSample());
        ins.volume_envelope.on = true;
        ins.volume_envelope.points = {
            {0, 0 },
            {2, 64},
            {4, 32},
            {6, 64},
            {8, 0 }
        };
        ins.volume_envelope.loop_start = 1;
        ins.volume_envelope.loop_end = 3;
        ins.volume_envelope.sustain = 3;
        s.xm.instruments[0] = ins;
        s.Note(0, 0, "C-4");
        ASSERT_TRUE(s.Start());
        // x 1 interpolates to 32. Reaching x 6 returns to x 2, both 64, so 64, 48, 32, 48 repeats
        // every four ticks.
        const std::vector<int32_t> expected = {0, 32, 64, 48, 32, 48, 64, 48, 32, 48, 64, 48};
        EXPECT_EQ(EnvelopeVolumes(12), expected);
    }
}

TEST(Sequencer, PanningEnvelopeSwingsTheFinalPanning)
{
    // Speed 64 keeps every checked tick inside row 0, so no new row touches the envelope.
    SongFixture s(1, 64, 64);
    XmInstrument ins = InstrumentOf(LoopedSample());
    ins.panning_envelope.on = true;
    ins.panning_envelope.points = {
        {0, 32},
        {2, 64},
        {3, 0 }
    };
    s.xm.instruments[0] = ins;
    s.Note(0, 0, "C-4");
    ASSERT_TRUE(s.Start());
    std::vector<int32_t> pans;
    for (int i = 0; i < 5; ++i)
    {
        AdvanceTick();
        pans.push_back(channels[0].voice_panning);
    }
    // The envelope gives 32, 48, 64, 0 and holds 0 past its last point. 32 leaves the channel's
    // 128, 48 moves it to 192, and 64 and 0 reach the ends, 255 and 0.
    EXPECT_EQ(pans, (std::vector<int32_t>{128, 192, 255, 0, 0}));
}

TEST(Sequencer, AutoVibratoSweep)
{
    SongFixture s(1, 64, 64);
    s.xm.instruments[0].vibrato_type = 1;  // square: 64 while the phase stays at 0
    s.xm.instruments[0].vibrato_depth = 16;
    s.xm.instruments[0].vibrato_sweep = 10;
    s.Note(0, 0, "C-4");
    ASSERT_TRUE(s.Start());
    std::vector<int32_t> offsets;
    for (int i = 0; i < 12; ++i)
    {
        AdvanceTick();
        offsets.push_back(channels[0].period_offset);
    }
    // Sweep 10 brings the depth in by 16 / 10 per tick. Tick k gives 16 * k / 10 truncated (1.6 to
    // 1, 3.2 to 3) until the full 16 at tick 10.
    EXPECT_EQ(offsets, (std::vector<int32_t>{0, 1, 3, 4, 6, 8, 9, 11, 12, 14, 16, 16}));
}

TEST(Sequencer, PeriodsAndStepsOnBothTables)
{
    struct Case
    {
        bool linear;
        const char *note;
        int relative, finetune;
        int32_t period;
        uint32_t step_frac;
    };
    // C-3 with relative note 12 lands on C-4's values, the Amiga table gives 1712 for C-4, and
    // finetune -128 adds 64 to the linear period.
    const Case cases[] = {
        {true,  "C-4", 0,   0,    4608,            814485521},
        {false, "C-4", 0,   0,    1712,            814388129},
        {true,  "C-3", 12,  0,    4608,            814485521},
        {true,  "C-4", 0,   -128, 4672,            768808885}  /* 7894 Hz */,
        {true,  "B-7", 100, 0,    7680 - 64 * 195, 0        }, // 8 bits: 96 + 100 - 1 is real note 195
    };
    for (const Case &c : cases)
    {
        SongFixture s(1);
        s.xm.linear = c.linear;
        s.xm.instruments[0].samples[0].relative_note = static_cast<int8_t>(c.relative);
        s.xm.instruments[0].samples[0].finetune = static_cast<int8_t>(c.finetune);
        s.Note(0, 0, c.note);
        ASSERT_TRUE(s.Start());
        AdvanceTick();
        EXPECT_EQ(channels[0].period, c.period) << c.note << " " << c.relative;
        // A case with a zero step_frac leaves the step unchecked.
        if (c.step_frac)
        {
            EXPECT_EQ(voices[0].step_frac, c.step_frac) << c.note << " " << c.relative;
        }
    }
}

TEST(Sequencer, ChannelStateStaysInsideItsTables)
{
    // Odd bytes everywhere: effects past Z, notes above key-off, envelopes whose loop and
    // sustain points lie outside the points, x values that fall back.
    SongFixture s(4, 32, 3);
    // Loop start 11 and sustain 200 index past the three volume points, and x runs 0, 10, then
    // back to 5.
    XmInstrument ins = InstrumentOf(LoopedSample(64));
    ins.volume_envelope.on = true;
    ins.volume_envelope.points = {
        {0,  64},
        {10, 20},
        {5,  60}
    };
    ins.volume_envelope.loop_start = 11;
    ins.volume_envelope.loop_end = 2;
    ins.volume_envelope.sustain = 200;
    ins.panning_envelope.on = true;
    ins.panning_envelope.points = {
        {0, 64},
        {3, 0 }
    };
    ins.panning_envelope.loop_start = 1;
    ins.panning_envelope.loop_end = 1;
    s.xm.instruments[0] = ins;
    uint32_t seed = 12345;
    for (int row = 0; row < 32; ++row)
        for (int ch = 0; ch < 4; ++ch)
        {
            XmCell &c = s.At(row, ch);
            // A linear congruential step; each cell field takes a different bit range of the seed.
            seed = seed * 1103515245 + 12345;
            // % 100 reaches notes above key-off, % 40 gives effect numbers past Z, and & 3 picks
            // instruments 2 and 3, which the module lacks.
            c.note = static_cast<uint8_t>(seed >> 24) % 100;
            c.instrument = static_cast<uint8_t>(seed >> 8) & 3;
            c.volume = static_cast<uint8_t>(seed >> 16);
            c.effect = static_cast<uint8_t>(seed >> 4) % 40;
            c.param = static_cast<uint8_t>(seed >> 12);
            // Keep the song moving through every row: no jumps, breaks, loops or delays.
            if (c.effect == 0xB || c.effect == 0xD ||
                (c.effect == 0xE && ((c.param >> 4) == 6 || (c.param >> 4) == 0xE)))
                c.effect = 0;
        }
    ASSERT_TRUE(s.Start());
    for (int i = 0; i < 32 * 3 * 4; ++i)
    {
        // Without NO_LOOP and with jumps, breaks, loops and delays removed, the song must keep
        // playing for all 384 ticks.
        ASSERT_TRUE(AdvanceTick());
        for (int ch = 0; ch < 4; ++ch)
        {
            const Channel &c = channels[ch];
            // After every tick, each channel's note, envelope point, volumes and panning must stay
            // inside these ranges.
            ASSERT_LT(c.note, 96);
            ASSERT_GE(c.volume_env_point, 0);
            ASSERT_LE(c.volume_env_point, 12);
            ASSERT_GE(c.envelope_volume, 0);
            ASSERT_LE(c.envelope_volume, 64);
            ASSERT_GE(c.voice_volume, 0);
            ASSERT_LE(c.voice_volume, 128);
            ASSERT_GE(c.voice_panning, 0);
            ASSERT_LE(c.voice_panning, 255);
        }
    }
}

TEST(Sequencer, ModuleWithoutInstrumentsPlaysSilence)
{
    SongFixture s(2, 4, 1);
    // With no instruments left, the note's instrument 0 names none.
    s.xm.instruments.clear();
    s.Note(0, 0, "C-4", 0);
    ASSERT_TRUE(s.Start());
    RunTicks(2);
    // The voice gets the silent sample and the channel zero volume.
    EXPECT_EQ(voices[0].sample, &silent_sample);
    EXPECT_EQ(channels[0].voice_volume, 0);
}

}  // namespace

namespace
{

TEST(Sequencer, PeriodSumOfZeroKeepsTheStep)
{
    SongFixture s(1);
    // Amiga table: C-4 is period 1712.
    s.xm.linear = false;
    s.Note(0, 0, "C-4");
    ASSERT_TRUE(s.Start());
    AdvanceTick();
    const uint32_t step = voices[0].step_frac;
    Channel &c = channels[0];
    c.update_flags = 0;
    c.period_offset = -c.period;  // a vibrato as deep as the period itself
    // With period plus offset at 0, UpdateChannel leaves the step as it was.
    UpdateChannel(test_player.native_play, &c, module.instruments[0].samples[0],
                  &module.instruments[0]);
    EXPECT_EQ(voices[0].step_frac, step);
    c.period_offset = -c.period + 1;
    UpdateChannel(test_player.native_play, &c, module.instruments[0].samples[0],
                  &module.instruments[0]);
    // A sum of 1 gives 14317056 / 1 / 44100, whose integer part 324 becomes step_int.
    EXPECT_EQ(voices[0].step_int, 14317056u / 44100);
}

}  // namespace
