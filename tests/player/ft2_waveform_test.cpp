// FastTracker 2's waveform, not only its behaviour: the steps its voices keep, its Amiga table,
// its level and its rounding, each on a small module rendered by the FT2 rules. The numbers
// are FT2's own: what its mixer computes for these modules.
#include "ft2_song_fixture.h"
#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// A looped 16-bit sample of `values`.
XmSample Looped16(const std::vector<int16_t> &values)
{
    XmSample s = XmSampleFrom16(values);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = uint32_t(values.size());
    return s;
}

// One instrument of `sample`, `note` on row 0 of the first pattern, then empty patterns:
// 69 s without a new note.
std::vector<uint8_t> OneNote(const XmSample &sample, const char *note, bool linear = true,
                             int channels = 2)
{
    XmBuilder b;
    b.channels = channels;
    b.linear = linear;
    XmInstrument ins;
    ins.samples = {sample};
    ins.MapNotes(1, 96, 0);
    b.AddInstrument(ins);
    b.AddPattern(64);
    b.SetNote(0, 0, 0, XmNote(note), 1);
    b.AddPattern(64);
    b.orders = {0, 1, 1, 1, 1, 1, 1, 1, 1};
    return b.Build();
}

// Renders `blocks` blocks of 1024 frames by FT2's rules on the test player, whose voices and
// channels can then be read.
std::vector<int16_t> RenderFt2(const std::vector<uint8_t> &bytes, uint32_t blocks)
{
    std::vector<int16_t> pcm;
    EXPECT_TRUE(LoadModuleFrom(bytes.data(), uint32_t(bytes.size()), SOURCE_MEMORY | RULES_FT2));
    StartTestSong(SOURCE_MEMORY | RULES_FT2);
    write_block = 0;
    for (uint32_t b = 0; b < blocks; b++)
    {
        const int16_t *block = output_ring + size_t(write_block) * BLOCK_FRAMES * 2;
        EXPECT_EQ(RenderBlock(), uint32_t(BLOCK_FRAMES));
        pcm.insert(pcm.end(), block, block + BLOCK_FRAMES * 2);
    }
    return pcm;
}

}  // namespace

// A voice keeps FT2's truncated 16.16 step for the whole note, so after a minute its position
// is exactly frames x step, to the 2^-16 sample: an exact step would be samples ahead by then.
TEST(Ft2Waveform, LongNoteKeepsFt2sPhase)
{
    struct Case
    {
        const char *note;
        bool linear;
        uint32_t step;  // FT2's 16.16
    };
    const Case cases[] = {
        {"C-4", true,  12428},
        {"C-4", false, 12428},
        {"A-4", true,  20901},
        {"A-4", false, 20941},
    };
    std::vector<int16_t> wave(1000);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = int16_t(i * 20 - 10000);
    const uint32_t blocks = 2584;  // 60 s
    for (const Case &c : cases)
    {
        RenderFt2(OneNote(Looped16(wave), c.note, c.linear), blocks);
        const Voice &v = *ft2_channels[0].voice;
        const uint64_t travelled = uint64_t(blocks) * 1024 * c.step;  // in 2^-16 samples
        EXPECT_EQ(v.step_int, 0u) << c.note;
        EXPECT_EQ(v.step_frac, c.step << 16) << c.note;
        EXPECT_EQ(uint32_t(v.pos_int), (travelled >> 16) % 1000) << c.note;
        EXPECT_EQ(v.pos_frac, uint32_t(travelled & 0xFFFF) << 16) << c.note;
    }
}

// FT2's Amiga periods are its stored table: one octave shifted down (E-0, E-4: not the
// formula's 22217 and 1389), one more than the shift at some entries of the three highest
// octaves (B-6, B-7, B-8: not 226, 111, 56), odd entries the mean of their neighbours.
TEST(Ft2Waveform, AmigaNoteInEveryOctave)
{
    struct Case
    {
        const char *note;
        int finetune, relative;
        uint16_t period;
        uint32_t step;  // 16.16
    };
    const Case cases[] = {
        {"E-0", -48, 0,  22208, 958   },
        {"E-2", -48, 0,  5552,  3832  },
        {"E-4", -48, 0,  1388,  15329 },
        {"C-4", 8,   0,  1706,  12471 }, // between 1712 and 1700
        {"E-6", -48, 0,  347,   61316 },
        {"B-6", 0,   0,  227,   93730 },
        {"B-7", 32,  0,  112,   189971},
        {"B-7", 0,   12, 57,    373277}, // B-8
    };
    for (const Case &c : cases)
    {
        Ft2SongFixture s;
        s.xm.linear = false;
        s.xm.instruments[0].samples[0].finetune = int8_t(c.finetune);
        s.xm.instruments[0].samples[0].relative_note = int8_t(c.relative);
        s.Cell(0, (std::string(c.note) + " 01 -- ---").c_str());
        ASSERT_TRUE(s.Start());
        RunTicks(1);
        EXPECT_EQ(ft2_channels[0].final_period, c.period) << c.note << " " << c.finetune;
        EXPECT_EQ(ft2_channels[0].voice->step_frac, c.step << 16) << c.note << " " << c.finetune;
    }
}

// At FT2's level a full-scale sample at volume 64, centred, comes out at 0.088 of full scale
// on each side: FT2 renders +32767 as 2884 and -32768 as -2885; four such channels add up to
// a third of full scale, far from clipping.
TEST(Ft2Waveform, FullScaleSampleAtFt2sLevel)
{
    std::vector<int16_t> square(200);
    for (size_t i = 0; i < square.size(); i++)
        square[i] = i < 100 ? 32767 : -32768;
    const std::vector<int16_t> pcm = RenderFt2(OneNote(Looped16(square), "C-4"), 8);
    int16_t high = 0, low = 0;
    for (size_t i = 2 * 1024; i < pcm.size(); i += 2)
    {
        EXPECT_EQ(pcm[i], pcm[i + 1]) << i;
        high = std::max(high, pcm[i]);
        low = std::min(low, pcm[i]);
    }
    EXPECT_EQ(high, 2884);
    EXPECT_EQ(low, -2885);
}

// FT2's 16-bit output is its mix shifted right: rounded down. A constant 1000 at full volume,
// centred, is 88.04 on each side, and -1000 is -88.04: 88 and -89, where rounding to the
// nearest would give -88.
TEST(Ft2Waveform, OutputRoundsDown)
{
    for (int16_t value : {int16_t(1000), int16_t(-1000)})
    {
        const std::vector<int16_t> pcm =
            RenderFt2(OneNote(Looped16(std::vector<int16_t>(64, value)), "C-4"), 2);
        EXPECT_EQ(pcm[2 * 2000], value > 0 ? 88 : -89) << value;
        EXPECT_EQ(pcm[2 * 2000 + 1], value > 0 ? 88 : -89) << value;
    }
}

// A panning envelope point of 64 wraps FT2's panning past the right edge to hard left: a
// centred note with an envelope held at 64 sounds on the left only.
TEST(Ft2Waveform, PanningPointOf64IsHardLeft)
{
    XmBuilder b;
    b.channels = 2;
    XmInstrument ins;
    ins.samples = {Looped16(std::vector<int16_t>(64, 16000))};
    ins.MapNotes(1, 96, 0);
    ins.panning_envelope = {
        {{0, 64}, {10, 64}},
        true
    };
    b.AddInstrument(ins);
    b.AddPattern(64);
    b.SetNote(0, 0, 0, XmNote("C-4"), 1);
    b.orders = {0};
    const std::vector<int16_t> pcm = RenderFt2(b.Build(), 4);
    EXPECT_EQ(ft2_channels[0].final_panning, 0);
    EXPECT_EQ(pcm[2 * 2000], 1992);  // 16000 x 0.1245, the hard-left gain
    EXPECT_EQ(pcm[2 * 2000 + 1], 0);
}
