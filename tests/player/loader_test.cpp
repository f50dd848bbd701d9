// The loader on modules that XmBuilder writes: a full round trip, the refused modules, the
// three sample decodings, loop guards, the odd layouts FastTracker 2 writes, and the hardening
// against corrupt counts and lengths.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/player/test_player.h"
#include "xmwriter/xm_builder.h"

namespace
{

// Returns LoadModuleFrom's result as an int, so the tests can compare it with 0 or 1. Flags
// default to a load from memory under the native rules, and RULES_FT2 is added by the caller.
int Load(const std::vector<uint8_t> &bytes, uint32_t flags = SOURCE_MEMORY)
{
    return LoadModuleFrom(bytes.data(), uint32_t(bytes.size()), flags);
}

// One channel, one 4-row pattern played once.
XmBuilder SmallModule()
{
    // Every module here starts from this: one channel, the order list {0} and a single 4-row
    // pattern, with no instruments. The tests then change only the field they study.
    XmBuilder b;
    b.channels = 1;
    b.orders = {0};
    b.AddPattern(4);
    return b;
}

XmBuilder WithSample(const XmSample &sample)
{
    // The sample becomes instrument 1, the only one, so FirstSample can reach it after a load.
    XmBuilder b = SmallModule();
    XmInstrument inst;
    inst.samples.push_back(sample);
    b.AddInstrument(inst);
    return b;
}

const Sample &FirstSample()
{
    // Only valid after a load that gave instrument 0 at least one sample: it dereferences the
    // first sample slot without a check.
    return *module.instruments[0].samples[0];
}

std::vector<int16_t> Values(const Sample &s, uint32_t count)
{
    // Copies `count` values from the start of the decoded data. Callers may ask for more than the
    // sample's length to see the guard value or spare slots behind it.
    return std::vector<int16_t>(s.data, s.data + count);
}

class LoaderTest : public testing::Test
{
  protected:
    // Each test leaves a module in the player's globals. Releasing it here keeps one test's heap
    // and title out of the next; tests that load several times release between their own loads.
    void TearDown() override { ReleaseModule(); }
};

TEST_F(LoaderTest, RoundTripsEveryPartOfTheModule)
{
    XmBuilder b;
    b.name = "Round trip";
    b.channels = 3;
    b.linear = false;
    b.speed = 5;
    b.bpm = 140;
    b.restart = 1;
    b.orders = {1, 0, 1};
    int p0 = b.AddPattern(8);
    int p1 = b.AddPattern(2);
    // An unpacked pattern stores 5 bytes per cell, so its packed_size checked below is rows x
    // channels x 5 = 2 x 3 x 5.
    b.patterns[size_t(p1)].packed = false;
    b.SetNote(p0, 0, 0, XmNote("C-4"), 1, 0x40, 0x0C, 0x20);  // full cell: written plainly
    // "==" is the key-off note, which loads as 97.
    b.SetNote(p0, 3, 2, XmNote("=="));
    b.At(p0, 7, 1).effect = 0x0F;
    b.At(p0, 7, 1).param = 0x7D;
    // Notes count from C-0 = 1, so B-7 is 7 x 12 + 12 = 96 and C-4 above is 4 x 12 + 1 = 49.
    b.SetNote(p1, 1, 1, XmNote("B-7"), 2);

    XmInstrument inst;
    inst.volume_envelope = {
        {{0, 64}, {10, 32}, {20, 0}},
        true, 1, 0, 1
    };
    // The -1 fields leave sustain and loop unset, so only ENVELOPE_ON is expected for this
    // envelope. The volume envelope's 1, 0, 1 set sustain, loop start and loop end, turning on all
    // three flags.
    inst.panning_envelope = {
        {{0, 32}, {5, 60}},
        true, -1, -1, -1
    };
    inst.vibrato_type = 1;
    inst.vibrato_sweep = 2;
    inst.vibrato_depth = 3;
    inst.vibrato_rate = 4;
    inst.fadeout = 0x9000;  // doubled in 16 bits
    inst.samples.push_back(XmSampleFrom8({0, 100, -100, 127, -128}));
    inst.samples.push_back(XmSampleFrom16({0, 32767, -32768, 1234, -5}));
    inst.samples.push_back(XmSampleFrom8({0, 3, 9, -20, 60, 60, 1}, XmEncoding::PACKED4));
    inst.samples[1].volume = 33;
    inst.samples[1].finetune = -16;
    inst.samples[1].panning = 200;
    inst.samples[1].relative_note = -12;
    inst.samples[1].loop_type = 2;
    inst.samples[1].loop_start = 1;
    inst.samples[1].loop_length = 4;
    inst.MapNotes(1, 48, 0);
    inst.MapNotes(49, 80, 1);
    inst.MapNotes(81, 96, 2);
    b.AddInstrument(inst);
    b.AddInstrument(XmInstrument{});

    ASSERT_TRUE(Load(b.Build()));
    EXPECT_STREQ(title, "Round trip");
    EXPECT_EQ(module.song_length, 3);
    EXPECT_EQ(module.restart_pos, 1);
    EXPECT_EQ(module.channel_count, 3);
    EXPECT_EQ(module.pattern_count, 2);
    EXPECT_EQ(module.instrument_count, 2);
    // b.linear is false, and with it the module's flags stay 0.
    EXPECT_EQ(module.flags, 0);
    EXPECT_EQ(module.default_speed, 5);
    EXPECT_EQ(module.default_bpm, 140);
    EXPECT_EQ(module.order_table[0], 1);
    EXPECT_EQ(module.order_table[2], 1);

    const PatternSlot &a = module.patterns[0];
    ASSERT_EQ(a.rows, 8);
    // Cells are stored row by row, index row x channels + channel: 3 x 3 + 2 is row 3 of channel
    // 2.
    const Cell &c0 = a.cells[0];
    EXPECT_EQ(c0.note, 49);
    EXPECT_EQ(c0.instrument, 1);
    EXPECT_EQ(c0.volume, 0x40);
    EXPECT_EQ(c0.effect, 0x0C);
    EXPECT_EQ(c0.param, 0x20);
    EXPECT_EQ(a.cells[3 * 3 + 2].note, 97);
    EXPECT_EQ(a.cells[7 * 3 + 1].effect, 0x0F);
    EXPECT_EQ(a.cells[7 * 3 + 1].param, 0x7D);
    EXPECT_EQ(a.cells[1].note, 0);
    const PatternSlot &u = module.patterns[1];
    ASSERT_EQ(u.rows, 2);
    EXPECT_EQ(u.packed_size, 2 * 3 * 5);
    EXPECT_EQ(u.cells[1 * 3 + 1].note, 96);
    EXPECT_EQ(u.cells[1 * 3 + 1].instrument, 2);

    const Instrument &i0 = module.instruments[0];
    EXPECT_EQ(i0.sample_count, 3u);
    // note_samples is indexed by note - 1: index 48 is note 49, the first note MapNotes gave
    // sample 1. Index 95 is note 96, in the range of sample 2.
    EXPECT_EQ(i0.note_samples[0], 0);
    EXPECT_EQ(i0.note_samples[48], 1);
    EXPECT_EQ(i0.note_samples[95], 2);
    EXPECT_EQ(i0.volume_points, 3);
    EXPECT_EQ(i0.volume_envelope[1].x, 10);
    EXPECT_EQ(i0.volume_envelope[1].y, 32);
    EXPECT_EQ(i0.volume_sustain, 1);
    EXPECT_EQ(i0.volume_loop_end, 1);
    EXPECT_EQ(i0.volume_type, ENVELOPE_ON | ENVELOPE_SUSTAIN | ENVELOPE_LOOP);
    EXPECT_EQ(i0.panning_points, 2);
    EXPECT_EQ(i0.panning_envelope[1].y, 60);
    EXPECT_EQ(i0.panning_type, ENVELOPE_ON);
    EXPECT_EQ(i0.auto_vibrato_type, 1);
    EXPECT_EQ(i0.auto_vibrato_sweep, 2);
    EXPECT_EQ(i0.auto_vibrato_depth, 3);
    EXPECT_EQ(i0.auto_vibrato_rate, 4);
    // 0x9000 doubled is 0x12000, and kept in 16 bits that leaves 0x2000.
    EXPECT_EQ(i0.fadeout, 0x2000);
    EXPECT_EQ(module.instruments[1].sample_count, 0u);

    for (int s = 0; s < 3; s++)
    {
        SCOPED_TRACE(s);
        const Sample &smp = *i0.samples[s];
        // XmDecodedValues gives what the builder's encoding of each sample should decode to, so
        // every encoding is checked against its own expectation rather than fixed numbers.
        std::vector<int16_t> want = XmDecodedValues(inst.samples[size_t(s)]);
        ASSERT_EQ(smp.length, want.size());
        EXPECT_EQ(Values(smp, smp.length), want);
    }
    const Sample &wide = *i0.samples[1];
    EXPECT_EQ(wide.is_16bit, 1);
    EXPECT_EQ(wide.volume, 33);
    EXPECT_EQ(wide.finetune, -16);
    EXPECT_EQ(wide.panning, 200);
    EXPECT_EQ(wide.relative_note, -12);
    EXPECT_EQ(wide.loop_type, LOOP_PINGPONG);
    EXPECT_EQ(wide.loop_start, 1u);
    EXPECT_EQ(wide.loop_length, 4u);
    EXPECT_EQ(i0.samples[2]->packing, PACKING_4BIT);
    // The instrument has three samples; the slot after the last one stays null.
    EXPECT_EQ(i0.samples[3], nullptr);
}

// Each refused module fails, leaves no heap behind and an empty title.
struct RefusedCase
{
    // Label printed by SCOPED_TRACE when a case fails.
    const char *what;
    // Changes a valid SmallModule into the refused form.
    void (*spoil)(XmBuilder &);
};

const RefusedCase REFUSED[] = {
    {"song length 0",               [](XmBuilder &b) { b.song_length_override = 0; }  },
    {"song length 257",             [](XmBuilder &b) { b.song_length_override = 257; }},
    {"no patterns",                 [](XmBuilder &b) { b.patterns.clear(); }          },
    {"pattern of 0 rows",           [](XmBuilder &b) { b.patterns[0].rows = 0; }      },
    {"33 channels",                 [](XmBuilder &b) { b.channels = 33; }             },
    {"0 channels",                  [](XmBuilder &b) { b.channels = 0; }              },
    {"17 samples",
     [](XmBuilder &b)
     {
         XmInstrument inst;
         inst.samples.assign(17, XmSampleFrom8({1, 2}));
         b.AddInstrument(inst);
     }                                                                                },
    {"more than the heap may hold",
     [](XmBuilder &b)
     {
         // 32 channels of 65535 rows: 10 MB of cells per 9-byte empty pattern.
         b.channels = 32;
         XmPattern tall;
         tall.rows = 65535;
         // Twenty such patterns ask for about 200 MB of cells, which the load must refuse before
         // allocating.
         b.patterns.assign(20, tall);
     }                                                                                },
};

TEST_F(LoaderTest, RefusesBrokenCounts)
{
    for (const RefusedCase &c : REFUSED)
    {
        SCOPED_TRACE(c.what);
        XmBuilder b = SmallModule();
        // A name is set before spoiling, so the empty title checked below proves a failed load
        // clears it.
        b.name = "refused";
        c.spoil(b);
        EXPECT_FALSE(Load(b.Build()));
        EXPECT_FALSE(PlayerHeapExists());
        EXPECT_STREQ(title, "");
    }
}

// A size field that reaches beyond the end of the file fails the load. The module: its header,
// one empty pattern at 336, one instrument with a sample at 345.
TEST_F(LoaderTest, RefusesSizesBeyondTheFile)
{
    // Offsets come from the layout the builder writes: a 336-byte header, then the pattern header
    // (length in 4 bytes, packing byte, 2 bytes of rows, 2 bytes of packed size at +7). The empty
    // pattern takes 9 bytes, putting the instrument at 345, where its header size comes first; the
    // sample header size sits 29 bytes into it.
    const struct
    {
        const char *what;
        size_t offset;
        uint32_t value;
        int bytes;
    } cases[] = {
        {"pattern header length",  336,      70000, 4},
        {"packed size",            336 + 7,  60000, 2},
        {"instrument header size", 345,      90000, 4},
        {"sample header size",     345 + 29, 90000, 4},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        XmBuilder b = SmallModule();
        XmInstrument inst;
        inst.samples.push_back(XmSampleFrom8({1, 2}));
        b.AddInstrument(inst);
        std::vector<uint8_t> bytes = b.Build();
        // The untouched bytes must load first, so a failure afterwards is caused only by the
        // patched field.
        ASSERT_TRUE(Load(bytes));
        ReleaseModule();
        for (int k = 0; k < c.bytes; k++)
            bytes[c.offset + size_t(k)] = uint8_t(c.value >> (8 * k));
        EXPECT_FALSE(Load(bytes));
        EXPECT_FALSE(PlayerHeapExists());
    }
}

// Headers longer or shorter than the fields the loader reads: the header-size fields say where
// the next part begins, and fields a short header lacks read as 0.
TEST_F(LoaderTest, HonoursHeaderSizes)
{
    const struct
    {
        const char *what;
        void (*change)(XmBuilder &);
    } cases[] = {
        {"12-byte pattern headers",
         [](XmBuilder &b) { b.patterns[0].header_length = b.patterns[1].header_length = 12; }        },
        {"padded packed cells",        [](XmBuilder &b) { b.patterns[0].data_padding = 5; }          },
        {"300-byte instrument header", [](XmBuilder &b) { b.instruments[0].header_size = 300; }      },
        {"48-byte sample headers",     [](XmBuilder &b) { b.instruments[0].sample_header_size = 48; }},
        {"sample header size 0",       [](XmBuilder &b) { b.instruments[0].sample_header_size = 0; } },
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        XmBuilder b = SmallModule();
        b.AddPattern(2);
        b.orders = {0, 1};
        // The numbers are raw: 49 is C-4, 0x20 the volume column, effect 0xA with parameter 0x12.
        b.SetNote(0, 3, 0, 49, 1, 0x20, 0xA, 0x12);
        b.SetNote(1, 1, 0, 50, 2);
        for (int i = 0; i < 2; i++)
        {
            XmInstrument inst;
            inst.fadeout = uint16_t(100 + i);
            inst.samples.push_back(XmSampleFrom8({int8_t(5 + i), 6, 7}));
            inst.samples.push_back(XmSampleFrom8({int8_t(-9 - i), 8}));
            b.AddInstrument(inst);
        }
        c.change(b);
        ASSERT_TRUE(Load(b.Build()));
        const Cell &first = module.patterns[0].cells[3];
        EXPECT_EQ(first.note, 49);
        EXPECT_EQ(first.param, 0x12);
        EXPECT_EQ(module.patterns[1].cells[1].note, 50);
        for (int i = 0; i < 2; i++)
        {
            const Instrument &inst = module.instruments[i];
            ASSERT_EQ(inst.sample_count, 2u);
            // Fadeout is doubled on load: 100 becomes 200, 101 becomes 202.
            EXPECT_EQ(inst.fadeout, 2 * (100 + i));
            // 8-bit sample values are scaled by 256 into 16 bits: 5 becomes 1280.
            EXPECT_EQ(inst.samples[0]->data[0], (5 + i) * 256);
            EXPECT_EQ(inst.samples[1]->data[0], (-9 - i) * 256);
        }
        ReleaseModule();
    }

    // A header shorter than the fields: those beyond it are 0, and the sample headers begin
    // where it ends.
    XmBuilder b = SmallModule();
    XmInstrument inst;
    inst.fadeout = 100;
    inst.vibrato_depth = 9;
    inst.samples.push_back(XmSampleFrom8({5, 6, 7}));
    // 200 bytes end inside the panning envelope, before the vibrato and fadeout fields, so both
    // must read as 0. The sample header must then be found at 200, not at the usual 263.
    inst.header_size = 200;
    b.AddInstrument(inst);
    ASSERT_TRUE(Load(b.Build()));
    EXPECT_EQ(module.instruments[0].fadeout, 0);
    EXPECT_EQ(module.instruments[0].auto_vibrato_depth, 0);
    EXPECT_EQ(module.instruments[0].samples[0]->data[0], 5 * 256);
}

TEST_F(LoaderTest, DecodesTheThreeSampleEncodings)
{
    XmSample eight;
    eight.use_raw_data = true;
    eight.raw_data = {1, 1, 1};
    eight.length_bytes_override = 3;
    ASSERT_TRUE(Load(WithSample(eight).Build()));
    // 8-bit data is stored as differences: 1, 1, 1 accumulate to 1, 2, 3, times 256. The fourth
    // value is the 0 behind the sample.
    EXPECT_EQ(Values(FirstSample(), 4), (std::vector<int16_t>{256, 512, 768, 0}));

    XmSample wide;
    wide.encoding = XmEncoding::DELTA16;
    wide.use_raw_data = true;
    wide.raw_data = {0xFF, 0x7F, 0x01, 0x00};
    wide.length_bytes_override = 4;
    ASSERT_TRUE(Load(WithSample(wide).Build()));
    // 16-bit differences: 0x7FFF, then +1 wraps to -32768.
    EXPECT_EQ(Values(FirstSample(), 2), (std::vector<int16_t>{32767, -32768}));

    XmSample packed;
    packed.encoding = XmEncoding::PACKED4;
    packed.use_raw_data = true;
    packed.raw_data.assign(16, 0);
    // The first 16 bytes are the table of differences, and table entry 1 is 16. Each 0x11 byte
    // holds two nibbles of 1, each adding 16: 16, 32, 48, 64, times 256.
    packed.raw_data[1] = 16;
    packed.raw_data.push_back(0x11);
    packed.raw_data.push_back(0x11);
    packed.length_bytes_override = 3;
    ASSERT_TRUE(Load(WithSample(packed).Build()));
    EXPECT_EQ(FirstSample().length, 3u);
    // The odd length decodes one value more, into the first spare slot.
    EXPECT_EQ(Values(FirstSample(), 4), (std::vector<int16_t>{4096, 8192, 12288, 16384}));
}

// A stereo sample (left half, then right half, each with its own differences) plays under
// FT2 rules as the average of its halves, with the half length and loop; the native rules
// read the bytes as one mono sample.
TEST_F(LoaderTest, MixesStereoSamplesForFt2Rules)
{
    XmSample eight = XmSampleFrom8({10, -20, 30, 40});
    eight.right = XmSampleFrom8({20, -31, -10, -20}).data;
    XmSample wide = XmSampleFrom16({1000, -32768, 32767, 7});
    wide.right = XmSampleFrom16({3001, -32768, 32767, -8}).data;
    // Averages rounded down; data[3] is the guard of the loop 1+2 (= data[1]); zeros behind.
    const std::vector<int16_t> mixed_eight = {15 * 256, -26 * 256, 10 * 256, -26 * 256, 0, 0, 0};
    const std::vector<int16_t> mixed_wide = {2000, -32768, 32767, -32768, 0, 0, 0};
    for (const auto &[sample, mixed] : {
             std::pair{eight, mixed_eight},
             std::pair{wide,  mixed_wide }
    })
    {
        XmSample looped = sample;
        looped.loop_type = 1;
        looped.loop_start = 1;
        looped.loop_length = 2;
        const std::vector<uint8_t> bytes = WithSample(looped).Build();
        ASSERT_TRUE(Load(bytes, SOURCE_MEMORY | RULES_FT2));
        const Sample &got = FirstSample();
        // Half of the 8 values the file holds; the native load below keeps all 8 as one mono
        // sample.
        EXPECT_EQ(got.length, 4u);
        EXPECT_EQ(got.loop_start, 1u);
        EXPECT_EQ(got.loop_length, 2u);
        EXPECT_EQ(Values(got, 7), mixed);
        ReleaseModule();
        ASSERT_TRUE(Load(bytes));
        EXPECT_EQ(FirstSample().length, 8u);
        ReleaseModule();
    }
}

struct LoopCase
{
    const char *what;
    uint8_t type;
    // The loop as the file states it, before the loader cuts or drops it.
    uint32_t start, length;  // as written, in samples
    uint8_t want_type;
    uint32_t want_start, want_length;
    // The guard is the value stored just past the loop end, read by FirstSample().data[start +
    // length].
    int16_t want_guard;  // data[loop end]
};

// Data 10, 20, 30, 40, 50, 60 (x 256 in the player).
const LoopCase LOOPS[] = {
    {"forward",                          1, 2, 3,           LOOP_FORWARD,  2, 3, 30 * 256},
    {"ping-pong",                        2, 2, 3,           LOOP_PINGPONG, 2, 3, 50 * 256},
    {"no loop",                          0, 2, 3,           LOOP_NONE,     0, 6, 0       },
    {"loop length 0",                    1, 2, 0,           LOOP_NONE,     0, 6, 0       },
    {"type 3 keeps its loop",            3, 1, 2,           LOOP_STORED,   1, 2, 40 * 256},
    {"forward to the end",               1, 0, 6,           LOOP_FORWARD,  0, 6, 10 * 256},
    {"loop past the end is cut",         1, 4, 100,         LOOP_FORWARD,  4, 2, 50 * 256},
    {"ping-pong past the end is cut",    2, 3, 0xFFFFFFF0u, LOOP_PINGPONG, 3, 3, 60 * 256},
    {"loop start past the end: no loop", 1, 6, 2,           LOOP_NONE,     0, 6, 0       },
};

TEST_F(LoaderTest, NormalisesLoopsAndSetsTheGuard)
{
    for (const LoopCase &c : LOOPS)
    {
        SCOPED_TRACE(c.what);
        XmSample s = XmSampleFrom8({10, 20, 30, 40, 50, 60});
        s.loop_type = c.type;
        s.loop_start = c.start;
        s.loop_length = c.length;
        ASSERT_TRUE(Load(WithSample(s).Build()));
        const Sample &got = FirstSample();
        EXPECT_EQ(got.loop_type, c.want_type);
        EXPECT_EQ(got.loop_start, c.want_start);
        EXPECT_EQ(got.loop_length, c.want_length);
        // In the table above, a forward loop's guard repeats its first value (2, 3 gives data[5] =
        // data[2] = 30) and a ping-pong loop's guard repeats its last (data[4] = 50). Without a
        // loop, the whole sample counts as the loop and a 0 follows it. A loop past the end is cut
        // to the sample: start 4 leaves length 6 - 4 = 2.
        EXPECT_EQ(got.data[got.loop_start + got.loop_length], c.want_guard);
    }
}

TEST_F(LoaderTest, ReadsInstrumentWithoutSamplesAndHeaderSize29)
{
    XmBuilder b = SmallModule();
    // An empty XmInstrument is written as the 29-byte header with no sample header size field
    // following it. The next instrument must still be found.
    b.AddInstrument(XmInstrument{});  // 29 bytes, as FastTracker 2 writes it
    XmInstrument second;
    second.fadeout = 100;
    second.samples.push_back(XmSampleFrom8({5, 6, 7}));
    b.AddInstrument(second);
    ASSERT_TRUE(Load(b.Build()));
    EXPECT_EQ(module.instruments[0].sample_count, 0u);
    EXPECT_EQ(module.instruments[0].samples[0], nullptr);
    ASSERT_EQ(module.instruments[1].sample_count, 1u);
    EXPECT_EQ(module.instruments[1].fadeout, 200);
    EXPECT_EQ(Values(*module.instruments[1].samples[0], 3),
              (std::vector<int16_t>{5 * 256, 6 * 256, 7 * 256}));
}

TEST_F(LoaderTest, GivesOrderEntriesBeyondTheStoredPatternsEmptyPatterns)
{
    XmBuilder b = SmallModule();
    b.channels = 2;
    b.orders = {0, 3, 1};
    // The seven 7s lie past the song length of 3. If they counted, pattern_count would be 8
    // instead of 4.
    b.orders.resize(10, 7);  // entries past the song length do not count
    b.song_length_override = 3;
    ASSERT_TRUE(Load(b.Build()));
    // The highest order entry is 3, so patterns 1 to 3 are made up as empty 64-row patterns beside
    // the single stored one.
    ASSERT_EQ(module.pattern_count, 4);
    for (int p = 1; p < 4; p++)
    {
        SCOPED_TRACE(p);
        EXPECT_EQ(module.patterns[p].rows, 64);
        EXPECT_EQ(module.patterns[p].packed_size, 0);
        ASSERT_NE(module.patterns[p].cells, nullptr);
        EXPECT_EQ(module.patterns[p].cells[64 * 2 - 1].note, 0);
    }
}

TEST_F(LoaderTest, DropsInstrumentNumbersAboveTheCount)
{
    XmBuilder b = WithSample(XmSampleFrom8({1}));
    b.SetNote(0, 0, 0, 49, 1);
    b.SetNote(0, 1, 0, 49, 2);
    // Only one instrument exists, so 2 and 255 load as 0 while the note stays.
    b.SetNote(0, 2, 0, 49, 255);
    ASSERT_TRUE(Load(b.Build()));
    EXPECT_EQ(module.patterns[0].cells[0].instrument, 1);
    EXPECT_EQ(module.patterns[0].cells[1].instrument, 0);
    EXPECT_EQ(module.patterns[0].cells[2].instrument, 0);
    EXPECT_EQ(module.patterns[0].cells[2].note, 49);
}

// What FastTracker 2's rules need of the file beyond what the native rules read, loaded only
// under RULES_FT2: the native load of the same bytes stays as it was.
TEST_F(LoaderTest, KeepsForFt2RulesWhatTheyRead)
{
    XmSample looped = XmSampleFrom8({10, 20, 30, 40, 50, 60});
    looped.loop_type = 3;
    looped.loop_start = 1;
    looped.loop_length = 3;
    XmBuilder b = WithSample(looped);
    // 40000 doubled is 80000, which in 16 bits wraps to 80000 - 65536 = 14464. The file value is
    // kept apart in file_fadeout.
    b.instruments[0].fadeout = 40000;
    b.instruments[0].volume_envelope = {{{0, 48}}, true};  // one point
    b.SetNote(0, 0, 0, 49, 2);                             // no instrument 2
    b.AddPattern(8);                                       // stored, but empty
    b.orders = {0, 1};
    const std::vector<uint8_t> bytes = b.Build();
    for (uint32_t rules : {0u, RULES_FT2})
    {
        SCOPED_TRACE(rules ? "FT2 rules" : "native rules");
        ASSERT_TRUE(Load(bytes, SOURCE_MEMORY | rules));
        const Sample &s = FirstSample();
        EXPECT_EQ(s.loop_type, rules ? LOOP_PINGPONG : LOOP_STORED);
        // Loop 1 + 3 ends at 4. As ping-pong, the guard repeats data[3] = 40; the native type 3
        // leaves data[4] = 50 as it is.
        EXPECT_EQ(s.data[4], rules ? 40 * 256 : 50 * 256);  // the guard of a ping-pong loop
        EXPECT_EQ(module.instruments[0].file_fadeout, 40000);
        EXPECT_EQ(module.instruments[0].fadeout, 14464);  // doubled in 16 bits: 80000 wraps
        EXPECT_EQ(module.instruments[0].volume_type, rules ? ENVELOPE_ON : 0);
        EXPECT_EQ(module.patterns[0].cells[0].instrument, rules ? 2 : 0);
        // Under the FT2 rules a stored pattern without notes loads with 64 rows, while the native
        // rules keep its 8.
        EXPECT_EQ(module.patterns[1].rows, rules ? 64 : 8);
        EXPECT_EQ(module.patterns[0].rows, 4);
        ReleaseModule();
    }
}

// FastTracker 2's older files (versions 0x0102 and 0x0103) store all instrument and sample
// headers before the patterns and the sample data after them; under RULES_FT2 they load as
// their 0x0104 copy does.
TEST_F(LoaderTest, ReadsTheOlderLayoutsForFt2Rules)
{
    XmBuilder b;
    b.channels = 2;
    b.orders = {1, 0};
    b.AddPattern(3);
    b.AddPattern(256);
    b.SetNote(0, 2, 1, 49, 2, 0x30, 0xE, 0x61);
    // Row 255 of the 256-row pattern, note 13 (C-1), checks that the last row of a tall pattern
    // survives each layout.
    b.SetNote(1, 255, 0, 13, 1);
    for (int i = 0; i < 2; i++)
    {
        XmInstrument inst;
        inst.samples.push_back(XmSampleFrom16({int16_t(100 * (i + 1)), -5, 7}));
        inst.samples.push_back(XmSampleFrom8({int8_t(i + 1), 2}));
        inst.samples[1].relative_note = int8_t(-3 - i);
        inst.fadeout = uint16_t(50 + i);
        inst.MapNotes(1, 96, 1);
        b.AddInstrument(inst);
    }
    // Flattens patterns, the two instruments and their samples into one vector, so a whole load
    // can be compared with another in one check.
    auto snapshot = []
    {
        std::vector<int32_t> v = {module.pattern_count, module.channel_count};
        for (int p = 0; p < module.pattern_count; p++)
        {
            const PatternSlot &slot = module.patterns[p];
            v.push_back(slot.rows);
            for (int c = 0; c < slot.rows * module.channel_count; c++)
                v.insert(v.end(),
                         {slot.cells[c].note, slot.cells[c].instrument, slot.cells[c].volume,
                          slot.cells[c].effect, slot.cells[c].param});
        }
        for (int i = 0; i < 2; i++)
        {
            const Instrument &inst = module.instruments[i];
            // Note 41's sample, which MapNotes set to 1 for every note.
            v.insert(v.end(), {int32_t(inst.sample_count), inst.fadeout, inst.note_samples[40]});
            for (uint32_t k = 0; k < inst.sample_count; k++)
            {
                const Sample &smp = *inst.samples[k];
                v.insert(v.end(), {int32_t(smp.length), smp.relative_note, smp.is_16bit});
                v.insert(v.end(), smp.data, smp.data + smp.length);
            }
        }
        return v;
    };
    ASSERT_TRUE(Load(b.Build(), SOURCE_MEMORY | RULES_FT2));
    // The default version's load is the reference each older layout must equal.
    const std::vector<int32_t> expected = snapshot();
    ReleaseModule();
    for (int version : {0x0102, 0x0103})
    {
        SCOPED_TRACE(version);
        b.version = version;
        ASSERT_TRUE(Load(b.Build(), SOURCE_MEMORY | RULES_FT2));
        EXPECT_EQ(snapshot(), expected);
        ReleaseModule();
    }
}

// Files FastTracker 2 plays that the native rules refuse: no stored patterns, a pattern of 0
// rows (64 empty rows); and an order table padded with 0xFF to its end (the padding is not
// played).
TEST_F(LoaderTest, AcceptsForFt2RulesWhatFastTracker2Plays)
{
    struct Case
    {
        const char *name;
        std::function<void(XmBuilder &)> change;
        bool native_refuses;
        int song_length;
        int first_rows;
    };
    const Case cases[] = {
        {"no stored patterns",      [](XmBuilder &b) { b.patterns.clear(); },     true,  1, 64},
        {"a pattern of 0 rows",     [](XmBuilder &b) { b.patterns[0].rows = 0; }, true,  1, 64},
        {"orders padded with 0xFF",
         [](XmBuilder &b)
         {
             // The order table is padded with 0xFF, and song length 5 reaches into the padding.
             // Under FT2 rules the song stops at the two real entries, giving length 2.
             b.orders.assign(256, 0xFF);
             b.orders[0] = 0;
             b.orders[1] = 0;
             b.song_length_override = 5;
         },                                                                       false, 2, 4 },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        XmBuilder b = WithSample(XmSampleFrom8({1, 2}));
        // Row 3 has a note, so a stored 4-row pattern keeps its rows and "first_rows" tells a
        // stored pattern from a made-up one.
        b.SetNote(0, 3, 0, 49, 1);  // a pattern without notes would play 64 rows
        c.change(b);
        const std::vector<uint8_t> bytes = b.Build();
        // The native rules accept the padded orders but refuse the two other files.
        EXPECT_EQ(Load(bytes), c.native_refuses ? 0 : 1);
        ReleaseModule();
        ASSERT_TRUE(Load(bytes, SOURCE_MEMORY | RULES_FT2));
        EXPECT_EQ(module.song_length, c.song_length);
        EXPECT_EQ(module.patterns[module.order_table[0]].rows, c.first_rows);
        EXPECT_EQ(module.instruments[0].sample_count, 1u);
        ReleaseModule();
    }
}

TEST_F(LoaderTest, TitleKeepsOnlyPrintableBytes)
{
    XmBuilder b = SmallModule();
    // The literal is split so that 'a' after \xFF starts a new piece instead of extending the hex
    // escape. The 11 bytes plus 9 'x' fill the 20-byte name.
    b.name = std::string("\x01Tol\x1F"
                         "v\x80\xFF"
                         "a~\x7F",
                         11) +
             std::string(9, 'x');
    ASSERT_TRUE(Load(b.Build()));
    // Bytes below 0x20 and from 0x80 up are dropped, while 0x7F is kept.
    EXPECT_STREQ(title, "Tolva~\x7Fxxxxxxxxx");
    ReleaseModule();
    // Releasing the module clears the title as well.
    EXPECT_STREQ(title, "");
}

TEST_F(LoaderTest, ModuleWithoutInstrumentsLoadsSilent)
{
    XmBuilder b = SmallModule();
    b.SetNote(0, 0, 0, 49, 1);
    ASSERT_TRUE(Load(b.Build()));
    EXPECT_EQ(module.instrument_count, 0);
    EXPECT_EQ(module.patterns[0].cells[0].instrument, 0);
    // Channels start on instrument 0: it exists and maps every note to no sample.
    ASSERT_NE(module.instruments, nullptr);
    EXPECT_EQ(module.instruments[0].sample_count, 0u);
    EXPECT_EQ(module.instruments[0].samples[module.instruments[0].note_samples[48]], nullptr);
}

TEST_F(LoaderTest, CutsSamplesToWhatTheSourceHolds)
{
    // A corrupt length of 4 GB allocates nothing near that: the sample is what the file has.
    XmSample huge = XmSampleFrom8({1, 2, 3, 4});
    // 0xFFFFFFFF bytes are claimed while the file holds 4. The load must size the sample by the
    // bytes present, checked by the heap staying under 1 MB.
    huge.length_bytes_override = 0xFFFFFFFF;
    ASSERT_TRUE(Load(WithSample(huge).Build()));
    EXPECT_EQ(FirstSample().length, 4u);
    EXPECT_LT(PlayerHeapUsed(), size_t(1) << 20);

    // A file cut inside its second sample: the first is whole, the second what is left, and
    // the instrument after it stays empty.
    XmInstrument inst;
    inst.samples.push_back(XmSampleFrom16({100, 200, 300}));
    inst.samples.push_back(XmSampleFrom16({1, 2, 3, 4, 5, 6, 7, 8}));
    inst.samples[1].loop_type = 1;
    inst.samples[1].loop_start = 2;
    inst.samples[1].loop_length = 6;
    XmBuilder b = SmallModule();
    b.AddInstrument(inst);
    b.AddInstrument(inst);
    std::vector<uint8_t> bytes = b.Build();
    // One instrument is a 263-byte header, two 40-byte sample headers, then 3 x 2 and 8 x 2 bytes
    // of data.
    const size_t second_instrument = 263 + 2 * 40 + 6 + 16;
    // Cutting the second instrument and 5 more bytes leaves 16 - 5 = 11 bytes of the last sample:
    // 5 whole values and one stray byte.
    bytes.resize(bytes.size() - second_instrument - 5);  // 5 of 8 values and 1 byte remain
    ASSERT_TRUE(Load(bytes));
    const Instrument &i0 = module.instruments[0];
    EXPECT_EQ(Values(*i0.samples[0], 3), (std::vector<int16_t>{100, 200, 300}));
    const Sample &cut = *i0.samples[1];
    EXPECT_EQ(cut.length, 5u);
    EXPECT_EQ(Values(cut, 5), (std::vector<int16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(cut.loop_start, 2u);
    // The loop from 2 is cut to the 5 values left, 5 - 2 = 3, and its guard data[5] repeats
    // data[2] = 3.
    EXPECT_EQ(cut.loop_length, 3u);
    EXPECT_EQ(cut.data[5], 3);
    EXPECT_EQ(module.instruments[1].sample_count, 0u);
}

TEST_F(LoaderTest, KeepsEnvelopePointsInsideTheirArrays)
{
    XmInstrument inst;
    inst.volume_envelope.points.assign(12, XmEnvelopePoint{1, 2});
    inst.samples.push_back(XmSampleFrom8({1}));
    XmBuilder b = SmallModule();
    b.AddInstrument(inst);
    std::vector<uint8_t> bytes = b.Build();
    // Offset 225 of the instrument header holds the number of volume points. Sustain is two bytes
    // on, loop start three, loop end four.
    const size_t fields = 336 + 9 + 225;  // number of volume points, then sustain, loops
    bytes[fields] = 200;
    bytes[fields + 2] = 30;
    bytes[fields + 3] = 40;
    bytes[fields + 4] = 255;
    ASSERT_TRUE(Load(bytes));
    const Instrument &got = module.instruments[0];
    // 200 points is limited to the 12 the array holds, and sustain 30, loop start 40 and loop end
    // 255 to the last point, index 11.
    EXPECT_EQ(got.volume_points, 12);
    EXPECT_EQ(got.volume_sustain, 11);
    EXPECT_EQ(got.volume_loop_start, 11);
    EXPECT_EQ(got.volume_loop_end, 11);
}

TEST_F(LoaderTest, FailedLoadDoesNotReuseAnEarlierHeader)
{
    XmBuilder b = SmallModule();
    b.name = "loaded before";
    ASSERT_TRUE(Load(b.Build()));
    static const ResourceEntry none[] = {
        {"other", nullptr, 0}
    };
    // A table without "missing" makes the named load fail; the memory load then fails on 0 bytes.
    UseResourceTable(none, 1);
    EXPECT_FALSE(LoadModuleFrom("missing", 0, 0));
    const uint8_t nothing = 0;
    EXPECT_FALSE(LoadModuleFrom(&nothing, 0, SOURCE_MEMORY));
    // Each failed into a record of its own: the module loaded before stays, untouched.
    EXPECT_TRUE(PlayerHeapExists());
    EXPECT_STREQ(title, "loaded before");
    // Resets the resource table so later tests see none.
    UseResourceTable(nullptr, 0);
}

TEST_F(LoaderTest, LoadsFromResourceAndFile)
{
    XmBuilder b = SmallModule();
    b.name = "by name";
    const std::vector<uint8_t> bytes = b.Build();
    const ResourceEntry table[] = {
        {"tune", bytes.data(), uint32_t(bytes.size())}
    };
    UseResourceTable(table, 1);
    ASSERT_TRUE(LoadModuleFrom("tune", 0, 0));
    EXPECT_STREQ(title, "by name");
    UseResourceTable(nullptr, 0);

    std::string path = testing::TempDir() + "loader_test.xm";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // The same bytes written to a temporary file load by path; NO_LOOP goes along with the source
    // flag.
    ASSERT_TRUE(LoadModuleFrom(path.c_str(), 0, SOURCE_FILE | NO_LOOP));
    EXPECT_STREQ(title, "by name");
    EXPECT_EQ(test_player.store.source.file, nullptr);  // closed after the load
    std::remove(path.c_str());
    // Once the file is removed, the load by path fails, as does a path naming a directory.
    EXPECT_FALSE(LoadModuleFrom(path.c_str(), 0, SOURCE_FILE));
    EXPECT_FALSE(LoadModuleFrom(testing::TempDir().c_str(), 0, SOURCE_FILE));  // a directory
}

// [SECTION] Memory source

TEST(MemorySourceTest, ShortReadsAndSeeks)
{
    uint8_t bytes[100];
    for (int i = 0; i < 100; i++)
        bytes[i] = uint8_t(i);
    SourceState source = {};
    source.size = 100;
    // The source reads the 100-byte buffer, with size set before open.
    memory_source.open(source, bytes);

    uint8_t got[20];
    std::fill(std::begin(got), std::end(got), uint8_t(0xEE));
    memory_source.seek(source, 90, 0);
    // Only bytes 90 to 99 exist. Ten are copied, yet the position still advances by the 20 asked
    // for.
    memory_source.read(source, got, 20);
    EXPECT_EQ(got[0], 90);
    EXPECT_EQ(got[9], 99);
    EXPECT_EQ(got[10], 0xEE);  // what is not delivered keeps its contents
    EXPECT_EQ(source.pos, 110);

    got[0] = 0xEE;
    // At 110, past the end, nothing is copied and the position stays.
    memory_source.read(source, got, 1);
    EXPECT_EQ(got[0], 0xEE);
    EXPECT_EQ(source.pos, 110);

    // Whence 0 counts from the start and 1 from the current position. The result is kept between 0
    // and the size: 110 - 4 = 106 becomes 100.
    memory_source.seek(source, -4, 1);
    EXPECT_EQ(source.pos, 100);
    memory_source.seek(source, 1000, 0);
    EXPECT_EQ(source.pos, 100);
    memory_source.seek(source, -500, 1);
    EXPECT_EQ(source.pos, 0);  // never before the start
    memory_source.seek(source, -1, 0);
    EXPECT_EQ(source.pos, 0);
}

// The start flags as the control interface reads them: module bytes that load only from
// memory, a name that only the program's resource table knows.
TEST(MemorySourceTest, MemoryWinsOverFile)
{
    const std::vector<uint8_t> bytes = SmallModule().Build();
    const auto size = uint32_t(bytes.size());
    // With SOURCE_MEMORY set, the pointer is taken as module bytes even though SOURCE_FILE is set
    // too. Without it, the same pointer is read as a path and the check fails.
    EXPECT_TRUE(CheckModule(bytes.data(), size, SOURCE_MEMORY | SOURCE_FILE, nullptr));
    EXPECT_FALSE(CheckModule(bytes.data(), size, SOURCE_FILE | NO_LOOP, nullptr));
    const ResourceEntry table[] = {
        {"tune", bytes.data(), size}
    };
    SetResourceTable(table, 1);
    // With no source flag, the name is looked up in the table SetResourceTable installed.
    EXPECT_TRUE(CheckModule("tune", 0, NO_LOOP, nullptr));
    // Clears the table so later tests start without it.
    SetResourceTable(nullptr, 0);
}

}  // namespace
