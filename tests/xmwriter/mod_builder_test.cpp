// ModBuilder's bytes against the MOD layout: where each header field, the signature, the
// patterns and the sample data lie for each layout (31 samples with any signature, 15 samples,
// StarTrekker's FLT8), how a cell packs, and the periods ModPeriod gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xmwriter/mod_builder.h"
#include "xmwriter/xm_builder.h"

namespace
{

int Word(const std::vector<uint8_t> &bytes, size_t at)
{
    return bytes.at(at) << 8 | bytes.at(at + 1);
}

std::string Text(const std::vector<uint8_t> &bytes, size_t at, size_t size)
{
    return std::string(bytes.begin() + long(at), bytes.begin() + long(at + size));
}

std::vector<uint8_t> Cell(const std::vector<uint8_t> &bytes, size_t at)
{
    return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + 4));
}

TEST(ModBuilderTest, WritesTheHeaderPatternsAndSampleDataWhereTheLayoutHasThem)
{
    ModBuilder b;
    b.name = "layout";
    b.orders = {1, 0, 1};
    b.AddPattern();
    b.AddPattern();
    b.SetNote(1, 0, 3, 428, 2, 0xC, 0x20);
    ModSample first;
    first.name = "one";
    first.data = {1, -1, 2};  // odd: padded to 4 bytes, 2 words
    first.finetune = 0x0F;
    first.volume = 48;
    first.loop_start = 1;
    first.loop_length = 2;
    b.AddSample(first);
    ModSample second;
    second.data = {-128, 127};
    b.AddSample(second);
    const std::vector<uint8_t> bytes = b.Build();

    EXPECT_EQ(Text(bytes, 0, 6), "layout");
    // Sample headers of 30 bytes from byte 20: name, length, finetune, volume, loop (words).
    EXPECT_EQ(Text(bytes, 20, 3), "one");
    EXPECT_EQ(Word(bytes, 42), 2);
    EXPECT_EQ(bytes[44], 0x0F);
    EXPECT_EQ(bytes[45], 48);
    EXPECT_EQ(Word(bytes, 46), 1);
    EXPECT_EQ(Word(bytes, 48), 2);
    EXPECT_EQ(Word(bytes, 50 + 22), 1);
    // Unused sample slots: length 0, loop length 1 word, as ProTracker writes them.
    EXPECT_EQ(Word(bytes, 20 + 30 * 30 + 22), 0);
    EXPECT_EQ(Word(bytes, 20 + 30 * 30 + 28), 1);
    EXPECT_EQ(bytes[950], 3);    // song length
    EXPECT_EQ(bytes[951], 127);  // restart byte, as ProTracker writes it
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 952, bytes.begin() + 956),
              (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(Text(bytes, 1080, 4), "M.K.");
    // Pattern 1, row 0, channel 3; then the sample data right after the two patterns.
    EXPECT_EQ(Cell(bytes, 1084 + 1024 + 3 * 4), (std::vector<uint8_t>{0x01, 0xAC, 0x2C, 0x20}));
    EXPECT_EQ(bytes.size(), 1084u + 2 * 1024 + 4 + 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 6, bytes.end()),
              (std::vector<uint8_t>{1, 0xFF, 2, 0, 0x80, 0x7F}));
}

TEST(ModBuilderTest, PacksSampleNumbersAbove15AndPeriodsInto12Bits)
{
    ModBuilder b;
    b.orders = {0};
    b.AddPattern();
    b.SetNote(0, 1, 0, 0xABC, 0x1F, 0x3, 0x40);
    b.SetNote(0, 1, 1, 0, 0xF0, 0xE, 0x91);
    const std::vector<uint8_t> bytes = b.Build();
    const size_t row1 = 1084 + 4 * 4;
    EXPECT_EQ(Cell(bytes, row1), (std::vector<uint8_t>{0x1A, 0xBC, 0xF3, 0x40}));
    EXPECT_EQ(Cell(bytes, row1 + 4), (std::vector<uint8_t>{0xF0, 0x00, 0x0E, 0x91}));
}

// Each layout: where the patterns start, how many bytes a pattern takes, the signature.
TEST(ModBuilderTest, LaysOutEachSignatureAndThe15SampleModule)
{
    struct Case
    {
        int channels;
        bool fifteen;
        std::string signature;  // expected at 1080 (31 samples)
        size_t patterns_at;
        size_t pattern_bytes;
    };
    const Case cases[] = {
        {4,  false, "M.K.", 1084, 1024},
        {2,  false, "2CHN", 1084, 512 },
        {6,  false, "6CHN", 1084, 1536},
        {9,  false, "9CHN", 1084, 2304},
        {10, false, "10CH", 1084, 2560},
        {32, false, "32CH", 1084, 8192},
        {4,  true,  "",     600,  1024},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.channels) + (c.fifteen ? " channels, 15 samples" : ""));
        ModBuilder b;
        b.channels = c.channels;
        b.fifteen_samples = c.fifteen;
        b.signature = ModSignature(c.channels);
        b.orders = {0};
        b.AddPattern();
        b.SetNote(0, 63, c.channels - 1, 113, 1);
        ModSample s;
        s.data = {5, 6};
        b.AddSample(s);
        const std::vector<uint8_t> bytes = b.Build();
        ASSERT_EQ(bytes.size(), c.patterns_at + c.pattern_bytes + 2);
        if (!c.fifteen)
            EXPECT_EQ(Text(bytes, 1080, 4), c.signature);
        else
            EXPECT_EQ(bytes[471], 120);  // the byte after the song length: Soundtracker's tempo
        // The last cell of the pattern, then the sample data.
        EXPECT_EQ(Word(bytes, c.patterns_at + c.pattern_bytes - 4), 113);
        EXPECT_EQ(bytes[c.patterns_at + c.pattern_bytes], 5);
    }
}

TEST(ModBuilderTest, WritesFlt8PatternsAsTwoFourChannelHalvesWithDoubledOrders)
{
    ModBuilder b;
    b.signature = "FLT8";
    b.channels = 8;
    b.orders = {0, 1};
    b.AddPattern();
    b.AddPattern();
    b.SetNote(1, 2, 1, 428, 1);  // first half of pattern 1
    b.SetNote(1, 2, 6, 214, 2);  // second half
    const std::vector<uint8_t> bytes = b.Build();
    EXPECT_EQ(bytes[952], 0);
    EXPECT_EQ(bytes[953], 2);
    EXPECT_EQ(bytes.size(), 1084u + 4 * 1024);
    const size_t second_pattern = 1084 + 2 * 1024;
    EXPECT_EQ(Word(bytes, second_pattern + (2 * 4 + 1) * 4), 428);
    EXPECT_EQ(Word(bytes, second_pattern + 1024 + (2 * 4 + 2) * 4), 214);
}

TEST(ModBuilderTest, OverridesWriteTheGivenLengthsAsTheyAre)
{
    ModBuilder b;
    b.orders = {0, 0, 0};
    b.song_length_override = 200;
    b.restart = 2;
    b.AddPattern();
    ModSample s;
    s.data = {1, 2};
    s.length_override = 0xFFFF;
    b.AddSample(s);
    const std::vector<uint8_t> bytes = b.Build();
    EXPECT_EQ(bytes[950], 200);
    EXPECT_EQ(bytes[951], 2);
    EXPECT_EQ(Word(bytes, 42), 0xFFFF);
    EXPECT_EQ(bytes.size(), 1084u + 1024 + 2);  // the data as given
}

TEST(ModBuilderTest, GivesTheStoredPeriodOfANoteAndFinetune)
{
    struct Case
    {
        const char *note;
        int finetune;
        int period;
    };
    const Case cases[] = {
        {"C-3", 0,  856 },
        {"B-5", 0,  113 },
        {"A-4", 0,  254 },
        {"C-3", 1,  850 },
        {"C-3", 7,  814 },
        {"C-3", -8, 907 },
        {"A#3", -8, 508 },
        {"F-4", -3, 328 },
        {"B-5", -1, 114 },
        {"C-0", 0,  6848},
        {"F#2", 0,  1208},
        {"C-6", 0,  107 },
        {"F#6", 0,  75  },
        {"B-7", 0,  28  },
        {"C-2", -8, 1814},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ModPeriod(XmNote(c.note), c.finetune), c.period) << c.note << " " << c.finetune;
    EXPECT_EQ(ModPeriod(0), 0);
    EXPECT_EQ(ModPeriod(97), 0);
    EXPECT_EQ(ModPeriod(49, 8), 0);
}

}  // namespace
