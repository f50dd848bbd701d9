// The MOD reader on modules that ModBuilder writes: FastTracker 2's conversions as tables of
// cases (notes from periods, finetunes, the effects it changes on load, loops, the signatures
// and their channels, 15 samples against 31), the song values it sets, the files FastTracker 2
// refuses that the player reads anyway, and damaged MODs and junk refused with a reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/mod_format.h"
#include "tests/player/test_player.h"
#include "xmwriter/mod_builder.h"

namespace
{

int Load(const std::vector<uint8_t> &bytes, uint32_t flags = SOURCE_MEMORY | RULES_FT2)
{
    return LoadModuleFrom(bytes.data(), uint32_t(bytes.size()), flags);
}

const LoadError &Error()
{
    return test_player.store.error;
}

// One pattern, one order, one sample of `words` words of a ramp.
ModBuilder SmallMod(int words = 16)
{
    ModBuilder b;
    b.orders = {0};
    b.AddPattern();
    ModSample s;
    for (int i = 0; i < words * 2; i++)
        s.data.push_back(int8_t(i - words));
    b.AddSample(s);
    return b;
}

const Cell &CellAt(int pattern, int row, int channel)
{
    return module.patterns[pattern].cells[row * module.channel_count + channel];
}

class ModLoaderTest : public testing::Test
{
  protected:
    void TearDown() override { ReleaseModule(); }
};

TEST(ModConversionTest, PeriodsBecomeTheNoteAtOrAboveThem)
{
    struct Case
    {
        uint32_t period;
        int note;
    } cases[] = {
        {0,    0 }, // no note
        {27,   0 }, // below the table's lowest
        {28,   96}, // B-7, the lowest period
        {856,  37}, // ProTracker's C-1 is C-3
        {428,  49},
        {113,  72}, // ProTracker's B-3
        {850,  38}, // finetuned +1: between C-3 and C#3, the higher
        {862,  37}, // finetuned -1: C-3
        {907,  36}, // B-2 (906) is at or below it
        {906,  36},
        {107,  73}, // octaves above ProTracker's, halved
        {4095, 10}, // the highest 12-bit period: A-0
    };
    for (const Case &c : cases)
        EXPECT_EQ(NoteOfPeriod(c.period), c.note) << c.period;
    // Every period a tracker writes for a note without finetune gives that note back.
    for (int note = 1; note <= NOTE_COUNT; note++)
        EXPECT_EQ(NoteOfPeriod(uint32_t(ModPeriod(note))), note) << note;
}

TEST(ModConversionTest, FinetuneIsSixteenTimesTheSignedNibble)
{
    const struct
    {
        uint8_t stored;
        int finetune;
    } cases[] = {
        {0x00, 0   },
        {0x01, 16  },
        {0x07, 112 },
        {0x08, -128},
        {0x0F, -16 },
        {0xF3, 48  }, // the high nibble is not read
    };
    for (const auto &c : cases)
        EXPECT_EQ(FinetuneOfMod(c.stored), c.finetune) << int(c.stored);
}

TEST_F(ModLoaderTest, ConvertsTheCellsAndTheEffectsFastTracker2ChangesOnLoad)
{
    struct Case
    {
        int effect, param;          // as stored
        int loaded_effect, loaded;  // after the load
    } cases[] = {
        {0x1, 0x00, 0x0, 0x00}, // 1xx, 2xx, Axx of 0: FT2 would slide by its memory
        {0x2, 0x00, 0x0, 0x00},
        {0xA, 0x00, 0x0, 0x00},
        {0x1, 0x05, 0x1, 0x05},
        {0x5, 0x00, 0x3, 0x00}, // no volume slide: the plain portamento, vibrato
        {0x6, 0x00, 0x4, 0x00},
        {0x5, 0x03, 0x5, 0x03},
        {0xC, 0x41, 0xC, 0x40}, // volumes above 64 are 64
        {0xC, 0xFF, 0xC, 0x40},
        {0xC, 0x40, 0xC, 0x40},
        {0xE, 0x10, 0x0, 0x00}, // fine slides of 0
        {0xE, 0x20, 0x0, 0x00},
        {0xE, 0xA0, 0x0, 0x00},
        {0xE, 0xB0, 0x0, 0x00},
        {0xE, 0x11, 0xE, 0x11},
        {0xE, 0x50, 0xE, 0x50}, // kept as they are: XM's meaning plays
        {0x8, 0x80, 0x8, 0x80},
        {0xD, 0x1F, 0xD, 0x1F},
        {0xF, 0x20, 0xF, 0x20},
    };
    ModBuilder b = SmallMod();
    int row = 0;
    for (const Case &c : cases)
        b.SetNote(0, row++, 1, 0, 0, c.effect, c.param);
    b.SetNote(0, 63, 3, 428, 0x25);  // sample numbers past 31 stay for the replayer
    ASSERT_TRUE(Load(b.Build())) << Error().text;
    row = 0;
    for (const Case &c : cases)
    {
        const Cell &cell = CellAt(0, row++, 1);
        EXPECT_EQ(cell.effect, c.loaded_effect) << std::hex << c.effect << " " << c.param;
        EXPECT_EQ(cell.param, c.loaded) << std::hex << c.effect << " " << c.param;
        EXPECT_EQ(cell.note, 0);
        EXPECT_EQ(cell.volume, 0);
    }
    const Cell &note = CellAt(0, 63, 3);
    EXPECT_EQ(note.note, 49);
    EXPECT_EQ(note.instrument, 0x25);
}

TEST_F(ModLoaderTest, LoopsInWordsBecomeBytesCutAtTheSampleEnd)
{
    struct Case
    {
        uint16_t start, length;  // words, as stored; the sample has 100
        uint8_t type;
        uint32_t loop_start, loop_length;  // samples
    } cases[] = {
        {0,   1,   LOOP_NONE,    0,   200}, // the trackers' "no loop"
        {0,   0,   LOOP_NONE,    0,   200},
        {10,  20,  LOOP_FORWARD, 20,  40 },
        {0,   100, LOOP_FORWARD, 0,   200},
        {0,   40,  LOOP_FORWARD, 0,   80 }, // from the start: played through once in ProTracker
        {90,  20,  LOOP_FORWARD, 180, 20 }, // past the end: cut there
        {99,  5,   LOOP_NONE,    0,   200}, // cut to one word: none
        {100, 5,   LOOP_NONE,    0,   200}, // starting at the end
    };
    for (const Case &c : cases)
    {
        ModBuilder b = SmallMod(100);
        b.samples[0].loop_start = c.start;
        b.samples[0].loop_length = c.length;
        ASSERT_TRUE(Load(b.Build())) << Error().text;
        const Sample &s = *module.instruments[0].samples[0];
        EXPECT_EQ(s.length, 200U);
        EXPECT_EQ(s.loop_type, c.type) << c.start << "+" << c.length;
        EXPECT_EQ(s.loop_start, c.loop_start) << c.start << "+" << c.length;
        EXPECT_EQ(s.loop_length, c.loop_length) << c.start << "+" << c.length;
        // The interpolation guard: the loop's first value behind its end, else silence.
        const uint32_t end = s.loop_start + s.loop_length;
        EXPECT_EQ(s.data[end], c.type == LOOP_FORWARD ? s.data[s.loop_start] : 0);
    }
}

TEST_F(ModLoaderTest, SetsTheSongAsFastTracker2Does)
{
    ModBuilder b = SmallMod(2);
    b.name = "Song\x01name  ";
    b.orders = {0, 0, 0};
    b.samples[0].name = "kick";
    b.samples[0].volume = 70;
    b.samples[0].finetune = 0x0E;
    b.samples[0].data = {100, -100, 50, -50};
    ModSample empty;
    empty.name = "only a name";
    b.AddSample(empty);
    ASSERT_TRUE(Load(b.Build())) << Error().text;
    EXPECT_EQ(module.format, FORMAT_MOD);
    EXPECT_STREQ(module.signature, "M.K.");
    EXPECT_EQ(module.ft2_reading, FT2_READS_IT);
    EXPECT_STREQ(module.name, "Song?name");
    EXPECT_EQ(module.song_length, 3);
    EXPECT_EQ(module.restart_pos, 0);  // ProTracker's 127 is past the song's end
    EXPECT_EQ(module.default_speed, 6);
    EXPECT_EQ(module.default_bpm, 125);
    EXPECT_EQ(module.flags & 1, 0);  // the Amiga frequency table
    EXPECT_EQ(module.instrument_count, 31);
    EXPECT_EQ(module.channel_count, 4);
    EXPECT_EQ(module.version, 0);

    const Instrument &first = module.instruments[0];
    ASSERT_EQ(first.sample_count, 1U);
    const Sample &s = *first.samples[0];
    EXPECT_STREQ(first.name, "kick");
    EXPECT_STREQ(s.name, "kick");
    EXPECT_EQ(s.volume, 64);
    EXPECT_EQ(s.finetune, -32);
    EXPECT_EQ(s.panning, 128);  // FastTracker 2 plays MODs in mono
    EXPECT_EQ(s.relative_note, 0);
    EXPECT_EQ(s.is_16bit, 0);
    EXPECT_EQ(std::vector<int16_t>(s.data, s.data + 4),
              (std::vector<int16_t>{100 * 256, -100 * 256, 50 * 256, -50 * 256}));
    EXPECT_EQ(first.volume_type, 0);
    EXPECT_EQ(first.note_samples[0], 0);
    EXPECT_EQ(first.note_samples[95], 0);
    // An empty sample is an instrument without samples: it plays silence.
    EXPECT_EQ(module.instruments[1].sample_count, 0U);
    EXPECT_STREQ(module.instruments[1].name, "only a name");
}

TEST_F(ModLoaderTest, SongLengthsAndRestartsAsFastTracker2TakesThem)
{
    struct Case
    {
        int stored_length, restart;
        int song_length, restart_pos;
    } cases[] = {
        {0,   0,   1,   0  }, // plays its first order over and over
        {3,   1,   3,   1  }, // NoiseTracker's restart
        {3,   3,   3,   3  }, // not past the end: kept (the replayer starts over at 0)
        {3,   120, 3,   0  }, // a Soundtracker tempo
        {128, 127, 128, 127}, // ProTracker's 127 in a song that long
        {200, 127, 200, 127}, // orders past 128 play pattern 0
    };
    for (const Case &c : cases)
    {
        ModBuilder b = SmallMod();
        b.song_length_override = c.stored_length;
        b.restart = c.restart;
        ASSERT_TRUE(Load(b.Build())) << Error().text;
        EXPECT_EQ(module.song_length, c.song_length) << c.stored_length;
        EXPECT_EQ(module.restart_pos, c.restart_pos) << c.stored_length << " " << c.restart;
        EXPECT_EQ(module.order_table[199], 0);
    }
}

TEST_F(ModLoaderTest, ReadsEverySignatureWithItsChannels)
{
    struct Case
    {
        const char *signature;
        int channels;
        uint8_t ft2_reading;
    } cases[] = {
        {"M.K.", 4,  FT2_READS_IT         },
        {"M!K!", 4,  FT2_READS_IT         },
        {"FLT4", 4,  FT2_READS_IT         },
        {"OCTA", 8,  FT2_READS_IT         },
        {"2CHN", 2,  FT2_READS_IT         },
        {"6CHN", 6,  FT2_READS_IT         },
        {"8CHN", 8,  FT2_READS_IT         },
        {"10CH", 10, FT2_READS_IT         },
        {"32CH", 32, FT2_READS_IT         },
 // Signatures FastTracker 2 misreads as 15-sample modules, other players read
        {"1CHN", 1,  FT2_UNKNOWN_SIGNATURE},
        {"3CHN", 3,  FT2_UNKNOWN_SIGNATURE},
        {"4CHN", 4,  FT2_UNKNOWN_SIGNATURE},
        {"9CHN", 9,  FT2_UNKNOWN_SIGNATURE},
        {"11CH", 11, FT2_UNKNOWN_SIGNATURE},
        {"16CN", 16, FT2_UNKNOWN_SIGNATURE},
        {"FLT8", 8,  FT2_UNKNOWN_SIGNATURE},
        {"EXO4", 4,  FT2_UNKNOWN_SIGNATURE},
        {"OKTA", 8,  FT2_UNKNOWN_SIGNATURE},
        {"CD61", 6,  FT2_UNKNOWN_SIGNATURE},
        {"CD81", 8,  FT2_UNKNOWN_SIGNATURE},
        {"FA06", 6,  FT2_UNKNOWN_SIGNATURE},
        {"TDZ3", 3,  FT2_UNKNOWN_SIGNATURE},
        {"N.T.", 4,  FT2_UNKNOWN_SIGNATURE},
        {"M&K!", 4,  FT2_UNKNOWN_SIGNATURE},
        {"FEST", 4,  FT2_UNKNOWN_SIGNATURE},
    };
    for (const Case &c : cases)
    {
        ModBuilder b = SmallMod();
        b.signature = c.signature;
        b.channels = c.channels;
        b.orders = {1, 0};
        b.AddPattern();
        const int last = c.channels - 1;
        b.SetNote(1, 5, last, 428, 1, 0xC, 0x20);
        b.SetNote(0, 63, 0, 856, 1);
        std::vector<uint8_t> bytes = b.Build();
        if (std::string(c.signature).substr(0, 3) == "FA0")  // 4 more bytes before the patterns
            bytes.insert(bytes.begin() + 1084, {0x00, 0x40, 0x00, 0x00});
        ASSERT_TRUE(Load(bytes)) << c.signature << ": " << Error().text;
        EXPECT_EQ(module.channel_count, c.channels) << c.signature;
        EXPECT_STREQ(module.signature, c.signature);
        EXPECT_EQ(module.ft2_reading, c.ft2_reading) << c.signature;
        EXPECT_EQ(module.pattern_count, 2) << c.signature;
        EXPECT_EQ(module.order_table[0], 1) << c.signature;
        const Cell &high = CellAt(1, 5, last);
        EXPECT_EQ(high.note, 49) << c.signature;
        EXPECT_EQ(high.effect, 0xC) << c.signature;
        EXPECT_EQ(CellAt(0, 63, 0).note, 37) << c.signature;
        // The sample data follows the patterns.
        EXPECT_EQ(module.instruments[0].samples[0]->data[0], -16 * 256) << c.signature;
    }
}

TEST_F(ModLoaderTest, ReadsFifteenSampleModulesAtTheirOwnOffsets)
{
    ModBuilder b = SmallMod();
    b.fifteen_samples = true;
    b.orders = {0, 1};
    b.AddPattern();
    b.SetNote(1, 2, 3, 214, 15);
    b.samples[0].loop_start = 4;  // words, as FastTracker 2 reads them here too
    b.samples[0].loop_length = 8;
    ASSERT_TRUE(Load(b.Build())) << Error().text;
    EXPECT_EQ(module.instrument_count, 15);
    EXPECT_STREQ(module.signature, "");
    EXPECT_EQ(module.restart_pos, 0);  // the tempo byte (120) is not a restart
    EXPECT_EQ(module.pattern_count, 2);
    EXPECT_EQ(CellAt(1, 2, 3).note, 61);
    EXPECT_EQ(CellAt(1, 2, 3).instrument, 15);
    const Sample &s = *module.instruments[0].samples[0];
    EXPECT_EQ(s.data[0], -16 * 256);
    EXPECT_EQ(s.loop_start, 8U);
    EXPECT_EQ(s.loop_length, 16U);
}

TEST_F(ModLoaderTest, ReadsFilesFastTracker2RefusesAsOtherPlayersDo)
{
    // Hidden order entries (past the song's end) that name patterns the file lacks: FT2 counts
    // them and refuses the file; the song's own entries are what the file holds.
    ModBuilder hidden = SmallMod();
    hidden.orders = {0, 0, 9};
    hidden.song_length_override = 2;
    ASSERT_TRUE(Load(hidden.Build())) << Error().text;
    EXPECT_EQ(module.pattern_count, 1);
    EXPECT_EQ(module.ft2_reading, FT2_REFUSES_HIDDEN_ORDERS);
    EXPECT_EQ(module.order_table[2], 0);

    // Hidden entries the file does hold count, as in FT2.
    ModBuilder held = hidden;
    held.orders = {0, 0, 1};
    held.AddPattern();
    ASSERT_TRUE(Load(held.Build())) << Error().text;
    EXPECT_EQ(module.pattern_count, 2);
    EXPECT_EQ(module.ft2_reading, FT2_READS_IT);

    // No sample data at all (the file ends with its patterns), and data cut short: the
    // samples keep their stated length, the missing part silent.
    ModBuilder cut = SmallMod(8);
    std::vector<uint8_t> bytes = cut.Build();
    bytes.resize(bytes.size() - 10);
    ASSERT_TRUE(Load(bytes)) << Error().text;
    const Sample &s = *module.instruments[0].samples[0];
    EXPECT_EQ(s.length, 16U);
    EXPECT_EQ(s.data[5], -3 * 256);
    EXPECT_EQ(s.data[6], 0);
    bytes.resize(bytes.size() - 6);
    ASSERT_TRUE(Load(bytes)) << Error().text;
    EXPECT_EQ(module.instruments[0].samples[0]->data[0], 0);
}

TEST_F(ModLoaderTest, RefusesDamagedModsAndJunkWithAReason)
{
    auto fifteen = [](const std::function<void(ModBuilder &)> &change)
    {
        ModBuilder b = SmallMod();
        b.fifteen_samples = true;
        change(b);
        return b.Build();
    };
    std::vector<uint8_t> cut = SmallMod().Build();
    cut.resize(1084 + 1000);
    ModBuilder wide = SmallMod();
    wide.signature = "64CH";
    std::vector<uint8_t> text(3000, 'a');
    std::vector<uint8_t> junk(3000);
    for (size_t i = 0; i < junk.size(); i++)
        junk[i] = uint8_t(i * 7919 >> 3);

    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
        int32_t failure;
        const char *text;  // a part of the reason
    } cases[] = {
        {"patterns cut", cut,                        LOAD_TRUNCATED,                                      "truncated at byte 2084: the MOD module's patterns"},
        {"64 channels",  wide.Build(),               LOAD_INVALID,                                        "64 channels"                                      },
        {"text",         text,                       LOAD_NOT_A_MODULE,                                   "not a module: no XM or MOD signature"             },
        {"zeros",        std::vector<uint8_t>(3000), LOAD_NOT_A_MODULE,                                   "no sample to play"                                },
        {"noise",        junk,                       LOAD_NOT_A_MODULE,                                   "not a module"                                     },
        {"short",        std::vector<uint8_t>(100,   1),                                                  LOAD_NOT_A_MODULE,                                   "too short"},
        {"15: order past 63",
         fifteen(
             [](ModBuilder &b) {
                 b.orders = {0, 70};
             }),
         LOAD_NOT_A_MODULE,                                                                                          "names pattern 70"                                                                                                                                   },
        {"15: no orders",              fifteen([](ModBuilder &b) { b.song_length_override = 0; }),
         LOAD_NOT_A_MODULE,      "its song has 0 orders"                                                                                                                                   },
        {"15: loud",              fifteen([](ModBuilder &b) { b.samples[0].volume = 65; }),                               LOAD_NOT_A_MODULE,
         "volume above 64"},
        {"15: finetune",              fifteen([](ModBuilder &b) { b.samples[0].finetune = 0x21; }),
         LOAD_NOT_A_MODULE,     "finetune"                                                                                                                                   },
        {"15: long",              fifteen([](ModBuilder &b) { b.samples[0].length_override = 40000; }),
         LOAD_NOT_A_MODULE, "too long"                                                                                                                                   },
        {"15: loop",              fifteen([](ModBuilder &b) { b.samples[0].loop_start = 33; }),
         LOAD_NOT_A_MODULE,         "loops from past its end"                                                                                                                                   },
        {"15: name",              fifteen([](ModBuilder &b) { b.name = "\x01\x02\x03\x04\x05"; }),
         LOAD_NOT_A_MODULE,      "name is not text"                                                                                                                                   },
        {"15: cells",
         fifteen(
             [](ModBuilder &b)
             {
                 for (int row = 0; row < 6; row++)
                     b.SetNote(0, row, 0, 1000);
             }),
         LOAD_NOT_A_MODULE,                                                                                          "6 of its cells are no notes"                                                                                                                                   },
    };
    for (const Case &c : cases)
    {
        EXPECT_FALSE(Load(c.bytes)) << c.what;
        EXPECT_EQ(Error().failure, c.failure) << c.what << ": " << Error().text;
        EXPECT_NE(std::string(Error().text).find(c.text), std::string::npos)
            << c.what << ": " << Error().text;
        EXPECT_EQ(module.patterns, nullptr) << c.what;
    }

    // Plausible in every header but with its patterns past the end.
    std::vector<uint8_t> short15 = fifteen([](ModBuilder &b) { b.orders = {0, 2}; });
    EXPECT_FALSE(Load(short15));
    EXPECT_NE(std::string(Error().text).find("patterns reach past its end"), std::string::npos)
        << Error().text;
    // Five stray cells of 256 are within the 1 in 50 real rips have.
    ASSERT_TRUE(Load(fifteen(
        [](ModBuilder &b)
        {
            for (int row = 0; row < 5; row++)
                b.SetNote(0, row, 0, 1000);
        })));
}

TEST_F(ModLoaderTest, TheNativeRulesPlayXmOnly)
{
    EXPECT_FALSE(Load(SmallMod().Build(), SOURCE_MEMORY));
    EXPECT_EQ(Error().failure, LOAD_INVALID);
    EXPECT_STREQ(Error().text, "a MOD module: the native rules play XM modules only "
                               "(FastTracker 2's rules play it)");
}

TEST_F(ModLoaderTest, PlaysOnTheAmigaTableByFastTracker2sRules)
{
    ModBuilder b = SmallMod(64);
    b.samples[0].finetune = 0x01;
    b.SetNote(0, 0, 2, 428, 1);
    ASSERT_TRUE(Load(b.Build())) << Error().text;
    StartTestSong(NO_LOOP);
    AdvanceTick();
    // C-4 on FastTracker 2's Amiga table is 4 x ProTracker's C-2 period, finetune +1 an
    // eighth of a semitone higher (a shorter period).
    const auto &ch = ft2_channels[2];
    EXPECT_LT(ch.final_period, 4 * 428);
    EXPECT_GT(ch.final_period, 4 * 404);
    EXPECT_GT(ch.final_volume, 0U);
}

}  // namespace
