// The block renderer and the offline renderer: conversion to 16-bit, levels, song time over
// ticks cut by block ends, and the same PCM whatever pieces the caller asks for.
#include "player/control.h"
#include "player/sequencer.h"
#include "tests/player/render_fixture.h"
#include "tests/player/test_player.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(ConvertMixValue, RoundsClipsAndScales)
{
    struct Case
    {
        float value;
        int32_t divisor;
        int16_t expected;
    };
    const Case cases[] = {
        {40000.0f,  16,         32767 },
        {-40000.0f, 16,         -32768},
        {40000.0f,  32,         16383 },
        {-40000.0f, 32,         -16384},
        {2.5f,      16,         2     },
        {3.5f,      16,         4     },
        {-2.5f,     16,         -2    },
        {-3.5f,     16,         -4    },
        {32767.5f,  16,         32767 },
        {-32768.5f, 16,         -32768},
        {1000.0f,   48,         333   },
        {-1000.0f,  48,         -333  },
        {1000.0f,   79,         202   },
        {32767.0f,  2147483600, 0     },
        {1e30f,     16,         32767 },
        {-1e30f,    16,         -32768},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConvertMixValue(c.value, c.divisor), c.expected) << c.value << " / " << c.divisor;
}

TEST(SpanMilliseconds, TickCutByABlockEndLosesAMillisecond)
{
    EXPECT_EQ(SpanMilliseconds(882, 44100), 20u);
    EXPECT_EQ(SpanMilliseconds(500, 44100) + SpanMilliseconds(382, 44100), 19u);
    EXPECT_EQ(SpanMilliseconds(960, 48000), 20u);
}

class RenderTest : public testing::Test
{
  protected:
    // The sequencer tests leave their last module loaded, and the offline renderer refuses
    // while one is; the order of the suites in a program is the linker's.
    void SetUp() override { ReleaseModule(); }
    void TearDown() override
    {
        CloseRender();
        for (Voice &v : voices)
            v = Voice{};
        write_block = 0;
    }
};

// Two voices held steady, no tick due: left +1000, right -1000 in every frame.
TEST_F(RenderTest, BlockOfConstantValuesGivesItsLevels)
{
    std::vector<int16_t> plus(64 + 3, 1000), minus(64 + 3, -1000);
    Sample a{}, b{};
    a.length = b.length = 64;
    a.loop_length = b.loop_length = 64;
    a.loop_type = b.loop_type = LOOP_FORWARD;
    a.data = plus.data();
    b.data = minus.data();
    ResetVoices(voices, 255.0f);
    voices[0].sample = &a;
    voices[0].target_left = voices[0].current_left = 255;
    voices[1].sample = &b;
    voices[1].target_right = voices[1].current_right = 255;
    // A song by the native rules with no tick due for the whole block.
    NativePlay play{};
    play.engine = &native_engine;
    play.voices = voices;
    play.mix = &test_player.mix;
    play.frames_to_tick = 1u << 30;
    volume_divisor = 16;
    write_block = 3;

    EXPECT_EQ(tolv::RenderBlock(test_player.output, play), uint32_t(BLOCK_FRAMES));
    EXPECT_EQ(write_block, 4u);
    EXPECT_EQ(block_stats[4].levels, 1000u * 65536 + 1000);
    EXPECT_EQ(block_stats[3].time_ms, 23u);
    const int16_t *out = output_ring + 3 * BLOCK_FRAMES * 2;
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], -1000);
    EXPECT_EQ(out[2 * 1023], 1000);
    EXPECT_EQ(out[2 * 1023 + 1], -1000);
    block_stats[4].levels = 0;
    block_stats[3].time_ms = 0;
}

// At 125 BPM: block 0 holds ticks of 882 and 142 frames (20 + 3 ms); block 1 the other 740
// frames of that tick and 284 of the next (16 + 6 ms).
TEST_F(RenderTest, SongTimeCountsSpansTruncated)
{
    std::vector<uint8_t> song_bytes = BusySong();
    ASSERT_TRUE(OpenRender(song_bytes.data(), uint32_t(song_bytes.size()), SOURCE_MEMORY));
    std::vector<int16_t> pcm(2 * 2048);
    ASSERT_EQ(RenderFrames(pcm.data(), 2048), 2048u);
    EXPECT_EQ(LivePlayer().output.block_stats[0].time_ms, 23u);
    EXPECT_EQ(LivePlayer().output.block_stats[1].time_ms, 45u);
}

std::vector<int16_t> RenderInPieces(const std::vector<uint8_t> &bytes, uint32_t flags,
                                    const std::vector<uint32_t> &pieces, uint32_t total)
{
    EXPECT_TRUE(OpenRender(bytes.data(), uint32_t(bytes.size()), flags));
    std::vector<int16_t> pcm(size_t(total) * 2);
    uint32_t done = 0;
    for (size_t i = 0; done < total; i++)
    {
        uint32_t n = std::min(pieces[i % pieces.size()], total - done);
        uint32_t got = RenderFrames(pcm.data() + size_t(done) * 2, n);
        done += got;
        if (got < n)
            break;
    }
    pcm.resize(size_t(done) * 2);
    CloseRender();
    return pcm;
}

TEST_F(RenderTest, PiecesOfAnySizeGiveTheSamePcm)
{
    std::vector<uint8_t> bytes = BusySong();
    const uint32_t total = 120000;  // past the song's end: it loops once
    std::vector<int16_t> whole = RenderInPieces(bytes, SOURCE_MEMORY, {total}, total);
    ASSERT_EQ(whole.size(), size_t(total) * 2);
    int loud = 0;
    for (int16_t x : whole)
        loud += x > 1000 || x < -1000;
    EXPECT_GT(loud, 10000);  // the song is heard
    const std::vector<std::vector<uint32_t>> cuts = {
        {1   },
        {     7, 333, 1025},
        { 1023},
        {    4097,   3}
    };
    for (const auto &cut : cuts)
        EXPECT_EQ(RenderInPieces(bytes, SOURCE_MEMORY, cut, total), whole);
}

// With NO_LOOP the song ends once its last row has played all its ticks: 32 rows of 3 ticks of
// 882 frames.
TEST_F(RenderTest, NoLoopSongEndsAfterItsLastRow)
{
    std::vector<uint8_t> bytes = BusySong();
    const uint32_t expected = 32 * 3 * 882;
    std::vector<int16_t> once = RenderInPieces(bytes, SOURCE_MEMORY | NO_LOOP, {999}, 200000);
    EXPECT_EQ(once.size(), size_t(expected) * 2);
    std::vector<int16_t> looped = RenderInPieces(bytes, SOURCE_MEMORY, {4096}, expected);
    EXPECT_EQ(once, looped);
    EXPECT_TRUE(RenderEnded() == 0);  // closed
}

TEST_F(RenderTest, ModuleThatDoesNotLoadRendersNothing)
{
    std::vector<uint8_t> junk(400, 'x');
    EXPECT_FALSE(OpenRender(junk.data(), uint32_t(junk.size()), SOURCE_MEMORY));
    int16_t pcm[8];
    EXPECT_EQ(RenderFrames(pcm, 4), 0u);
}

}  // namespace
