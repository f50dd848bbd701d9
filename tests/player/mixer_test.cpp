// The mixer on hand-made samples and voices: exact frames for the loop and end cases, gain
// ramps across span boundaries, and voices started where no sample data lies.
#include "tests/player/test_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr uint64_t ONE = uint64_t(1) << 32;

// A sample with its data in a vector of exactly length + 3 values, as the loader lays it out,
// so that AddressSanitizer sees any reading beyond it. data[i] = base + i * slope.
struct TestSample
{
    std::vector<int16_t> data;
    Sample sample{};

    TestSample(uint32_t length, uint8_t loop_type = LOOP_NONE, uint32_t loop_start = 0,
               uint32_t loop_length = 0, int base = 100, int slope = 100)
        : data(length + 3)
    {
        for (uint32_t i = 0; i < length; i++)
            data[i] = int16_t(base + int(i) * slope);
        if (loop_type == LOOP_NONE || loop_length == 0)
        {
            loop_type = LOOP_NONE;
            loop_start = 0;
            loop_length = length;
        }
        uint32_t end = loop_start + loop_length;
        if (loop_type == LOOP_FORWARD)
            data[end] = data[loop_start];
        if (loop_type == LOOP_PINGPONG)
            data[end] = data[end - 1];
        sample.length = length;
        sample.loop_start = loop_start;
        sample.loop_length = loop_length;
        sample.loop_type = loop_type;
        sample.data = data.data();
    }
};

// A voice on `sample` at position `pos`, step `step` (both 32.32), steady gains.
Voice MakeVoice(const Sample *sample, uint64_t pos, uint64_t step, int left = 255, int right = 255)
{
    Voice v{};
    v.gain_unit = 255.0f;
    v.sample = sample;
    v.pos_int = int32_t(pos >> 32);
    v.pos_frac = uint32_t(pos);
    v.step_int = uint32_t(step >> 32);
    v.step_frac = uint32_t(step);
    v.target_left = v.current_left = left;
    v.target_right = v.current_right = right;
    return v;
}

std::vector<float> Mix(Voice &v, uint32_t frames)
{
    std::vector<float> out(frames * 2);
    MixVoice(v, out.data(), frames);
    return out;
}

uint64_t PositionOf(const Voice &v)
{
    return (uint64_t(uint32_t(v.pos_int)) << 32) | v.pos_frac;
}

// The left values of `out` against the sample values at the expected positions (whole
// samples): positions are checked through values that rise by 100 per sample.
void ExpectLeft(const std::vector<float> &out, const std::vector<float> &expected, float tol = 0)
{
    ASSERT_LE(expected.size() * 2, out.size());
    for (size_t i = 0; i < expected.size(); i++)
        EXPECT_NEAR(out[2 * i], expected[i], tol) << "frame " << i;
}

TEST(MixVoice, StepOnePassesSamplesUnchanged)
{
    TestSample s(10, LOOP_NONE, 0, 0, -3000, 617);
    Voice v = MakeVoice(&s.sample, 0, ONE, 255, 255);
    std::vector<float> out = Mix(v, 10);
    for (int i = 0; i < 10; i++)
    {
        EXPECT_EQ(out[2 * i], float(s.data[i]));
        EXPECT_EQ(out[2 * i + 1], float(s.data[i]));
    }
}

TEST(MixVoice, ForwardLoopWrapsToLoopStart)
{
    TestSample s(24, LOOP_FORWARD, 4, 16);
    Voice v = MakeVoice(&s.sample, 0, ONE);
    std::vector<float> out = Mix(v, 40);
    std::vector<float> expected;
    for (int i = 0; i < 20; i++)
        expected.push_back(100 + 100 * i);
    for (int i = 4; i < 20; i++)
        expected.push_back(100 + 100 * i);
    for (int i = 4; i < 8; i++)
        expected.push_back(100 + 100 * i);
    ExpectLeft(out, expected);
    EXPECT_EQ(PositionOf(v), 8 * ONE);

    // From 19.5 the interpolation reaches into the guard value, which repeats data[4].
    Voice half = MakeVoice(&s.sample, 19 * ONE + ONE / 2, ONE);
    out = Mix(half, 2);
    EXPECT_EQ(out[0], (s.data[19] + s.data[4]) / 2.0f);
    EXPECT_EQ(out[2], (s.data[4] + s.data[5]) / 2.0f);
    EXPECT_EQ(PositionOf(half), 5 * ONE + ONE / 2);
}

TEST(MixVoice, PingPongLoopTurnsAtBothEnds)
{
    TestSample s(24, LOOP_PINGPONG, 4, 16);
    Voice v = MakeVoice(&s.sample, 18 * ONE, ONE);
    // 18, 19, then 20 - 2^-32 (the guard, data[19]), 19 - 2^-32 (~data[19]), ... down to
    // 5 - 2^-32 (~data[5]); 4 - 2^-32 turns to 4.0, forward again.
    std::vector<float> out = Mix(v, 2 + 16 + 3);
    std::vector<float> expected = {1900, 2000};
    for (int i = 20; i >= 5; i--)
        expected.push_back(100 + 100 * float(std::min(i, 19)));
    for (int i = 4; i < 7; i++)
        expected.push_back(100 + 100 * float(i));
    ExpectLeft(out, expected, 0.01f);
    EXPECT_EQ(PositionOf(v), 7 * ONE);
    EXPECT_EQ(v.direction, 0u);

    // Two frames in: the first backward position is exactly 20 - 2^-32.
    Voice w = MakeVoice(&s.sample, 18 * ONE, ONE);
    Mix(w, 2);
    EXPECT_EQ(PositionOf(w), 20 * ONE - 1);
    EXPECT_EQ(w.direction, 1u);
}

TEST(MixVoice, SampleEndsAfterItsLastFrame)
{
    TestSample s(10);
    Voice v = MakeVoice(&s.sample, 0, ONE / 2);
    std::vector<float> out = Mix(v, 30);
    for (int i = 0; i < 20; i++)
    {
        float a = s.data[i / 2], b = s.data[i / 2 + 1];
        EXPECT_EQ(out[2 * i], i % 2 ? a + 0.5f * (b - a) : a) << "frame " << i;
    }
    EXPECT_EQ(out[38], s.data[9] / 2.0f);  // 9.5: halfway to the zero after the data
    for (int i = 20; i < 30; i++)
        EXPECT_EQ(out[2 * i], 0.0f);
    EXPECT_EQ(v.sample, nullptr);
    EXPECT_EQ(v.pos_int, 0);
    EXPECT_EQ(v.pos_frac, 0u);
}

TEST(MixVoice, SilentSampleEndsBeforeAnyFrame)
{
    Voice v = MakeVoice(&silent_sample, 0, ONE);
    std::vector<float> out = Mix(v, 8);
    EXPECT_EQ(v.sample, nullptr);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

// Left and right ramps land exactly on their targets after 128 frames, however the frames
// are split into spans.
TEST(MixVoice, RampLandsOnTargetWhateverTheSpans)
{
    const std::vector<std::vector<uint32_t>> splits = {
        {128},
        {1,   127},
        {50,   50, 28},
        {3,5, 7, 11, 13, 17, 19, 23, 30},
        {127,   1},
        {200   }
    };
    for (const auto &split : splits)
    {
        TestSample s(64, LOOP_FORWARD, 0, 64, 1000, 0);
        Voice v = MakeVoice(&s.sample, 0, ONE, 0, 0);
        v.target_left = 100;
        v.target_right = 37;
        uint32_t done = 0;
        std::vector<float> out;
        for (uint32_t n : split)
        {
            std::vector<float> part = Mix(v, n);
            out.insert(out.end(), part.begin(), part.end());
            done += n;
            if (done < 128)
            {
                EXPECT_EQ(v.ramp_frames, int32_t(128 - done));
                EXPECT_NE(v.current_left, 100);
            }
        }
        EXPECT_EQ(v.ramp_frames, 0);
        EXPECT_EQ(v.current_left, 100);
        EXPECT_EQ(v.current_right, 37);
        EXPECT_EQ(v.ramp_left_delta, 0.0f);
        EXPECT_EQ(out[0], 0.0f);  // the ramp starts at the old gain
        // Halfway there, give or take the gains rounded to integers at span ends.
        EXPECT_NEAR(out[2 * 64], 1000 * 50 / 255.0f, 0.5f * 1000 / 255 * split.size());
        if (done > 128)
        {
            EXPECT_EQ(out[2 * 128], 1000 * (100 / 255.0f));  // then the target, steady
        }
    }
}

TEST(MixVoice, TargetChangeMidRampRestartsFromGainReached)
{
    TestSample s(64, LOOP_FORWARD, 0, 64, 1000, 0);
    Voice v = MakeVoice(&s.sample, 0, ONE, 0, 0);
    v.target_left = v.target_right = 128;
    Mix(v, 64);
    int reached = v.current_left;
    EXPECT_EQ(reached, 64);
    v.target_left = v.target_right = 0;
    std::vector<float> out = Mix(v, 1);
    EXPECT_EQ(out[0], 1000 * (reached / 255.0f));
    EXPECT_EQ(v.ramp_frames, 127);
    EXPECT_EQ(v.ramp_left_delta, -reached / 32640.0f);
    Mix(v, 127);
    EXPECT_EQ(v.ramp_frames, 0);
    EXPECT_EQ(v.current_left, 0);
    out = Mix(v, 4);
    for (float x : out)
        EXPECT_EQ(x, 0.0f);
}

// FastTracker 2's rules ask for ramps of their own length in gains of 2^-28.
TEST(MixVoice, RampOfTheVoicesOwnLengthInFineGains)
{
    TestSample s(64, LOOP_FORWARD, 0, 64, 1000, 0);
    Voice v = MakeVoice(&s.sample, 0, ONE, 0, 0);
    v.gain_unit = 268435456.0f;
    v.ramp_length = 220;
    v.target_left = 1 << 27;  // a half
    v.target_right = 1 << 26;
    std::vector<float> out = Mix(v, 110);
    EXPECT_EQ(v.ramp_frames, 110);
    EXPECT_NEAR(out[2 * 109], 1000 * 0.5f * 109 / 220, 0.01f);
    out = Mix(v, 111);
    EXPECT_EQ(v.ramp_frames, 0);
    EXPECT_EQ(v.current_left, 1 << 27);
    EXPECT_EQ(v.current_right, 1 << 26);
    EXPECT_EQ(out[2 * 110], 500.0f);
    EXPECT_EQ(out[2 * 110 + 1], 250.0f);
}

// Positions where no data lies: a start offset beyond the sample, a rewind below a ping-pong
// loop while moving backward, a position a hair short of a loop end. The mixer must neither
// read outside the data (AddressSanitizer watches the vectors) nor hang.
TEST(MixVoice, PositionsOutsideTheDataStayInside)
{
    struct Case
    {
        const char *name;
        uint8_t loop_type;
        uint32_t loop_start, loop_length;
        uint64_t pos;
        uint32_t direction;
        bool ends;
    };
    const Case cases[] = {
        {"offset beyond a sample without loop",   LOOP_NONE,     0, 0,  5000 * ONE,     0, true },
        {"offset beyond a forward loop",          LOOP_FORWARD,  4, 16, 5000 * ONE + 7, 0, false},
        {"offset beyond a ping-pong loop",        LOOP_PINGPONG, 4, 16, 5000 * ONE,     0, false},
        {"backward, rewound to 0 below the loop", LOOP_PINGPONG, 4, 16, 0,              1, false},
        {"backward, rewound onto a loop at 0",    LOOP_PINGPONG, 0, 16, 0,              1, false},
        {"backward beyond the loop",              LOOP_PINGPONG, 4, 16, 3000 * ONE,     1, false},
        {"just inside the loop end",              LOOP_FORWARD,  0, 20, 20 * ONE - 1,   0, false},
        {"a hair past the loop end",              LOOP_FORWARD,  0, 20, 20 * ONE + 1,   0, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        TestSample s(24, c.loop_type, c.loop_start, c.loop_length);
        uint64_t steps[] = {ONE, ONE - 1, 3 * ONE + 12345, ONE / 3};
        for (uint64_t step : steps)
        {
            Voice v = MakeVoice(&s.sample, c.pos, step);
            v.direction = c.direction;
            std::vector<float> out = Mix(v, 1024);
            EXPECT_EQ(v.sample == nullptr, c.ends);
            if (v.sample)
            {
                uint32_t end = s.sample.loop_start + s.sample.loop_length;
                EXPECT_GE(uint32_t(v.pos_int), s.sample.loop_start);
                EXPECT_LT(uint32_t(v.pos_int), end);
            }
            for (float x : out)
                EXPECT_LE(std::fabs(x), 2500.0f);
        }
    }
}

// Positions that rounding the distance to the loop end would leave just short of it.
TEST(MixVoice, LoopsExactlyFromAnyFraction)
{
    TestSample s(20, LOOP_FORWARD, 0, 10);
    Voice v = MakeVoice(&s.sample, ONE - 1, ONE);  // 0.99999...
    std::vector<float> out = Mix(v, 25);
    EXPECT_EQ(PositionOf(v), 5 * ONE + ONE - 1);  // 25 frames on: 25.999... - 2 x 10
    EXPECT_NEAR(out[2 * 9], 100.0f, 0.01f);       // 9.999... is at the guard, data[0]
    EXPECT_NEAR(out[2 * 10], 200.0f, 0.01f);      // 10.999... became 0.999...
}

TEST(MixSpan, AddsEveryActiveVoiceIntoTheBlock)
{
    TestSample s(64, LOOP_FORWARD, 0, 64, 1000, 0);
    for (Voice &v : voices)
        v = Voice{};
    voices[3] = MakeVoice(&s.sample, 0, ONE, 255, 0);
    voices[40] = MakeVoice(&s.sample, 0, ONE, 0, 255);
    write_block = 5;
    float *block = mix_ring + 5 * BLOCK_FRAMES * 2;
    std::fill(block, block + BLOCK_FRAMES * 2, 0.0f);
    MixSpan(10, 20);
    EXPECT_EQ(block[2 * 9], 0.0f);
    EXPECT_EQ(block[2 * 10], 1000.0f);
    EXPECT_EQ(block[2 * 10 + 1], 1000.0f);
    EXPECT_EQ(block[2 * 29 + 1], 1000.0f);
    EXPECT_EQ(block[2 * 30], 0.0f);
    for (Voice &v : voices)
        v = Voice{};
    write_block = 0;
}

}  // namespace

namespace
{

// Every frame against the interpolation and gains written out one frame at a time: the wide
// paths (eight, four, two frames per pass) must agree with it to the bit, for any count of
// frames, both directions and ramping or steady gains.
TEST(MixVoice, WidePathsAgreeWithOneFrameAtATime)
{
    TestSample s(5000, LOOP_PINGPONG, 100, 4800, -20000, 9);
    for (uint32_t frames : {1u, 3u, 7u, 8u, 13u, 37u, 100u, 127u})
        for (uint32_t direction : {0u, 1u})
            for (bool ramp : {false, true})
            {
                uint64_t step = ONE + 0x9E3779B9u;  // 1.618...
                uint64_t pos = 2500 * ONE + 0x12345678u;
                Voice v = MakeVoice(&s.sample, pos, step, 200, 77);
                v.direction = direction;
                if (ramp)
                {
                    v.current_left = 3;
                    v.current_right = 250;
                }
                std::vector<float> out(frames * 2, 1.5f);
                MixVoice(v, out.data(), frames);
                float l = (ramp ? 3 : 200) / 255.0f, r = (ramp ? 250 : 77) / 255.0f;
                float dl = ramp ? (200 - 3) / 32640.0f : 0, dr = ramp ? (77 - 250) / 32640.0f : 0;
                uint64_t p = pos;
                for (uint32_t k = 0; k < frames; k++)
                {
                    uint32_t i = uint32_t(p >> 32);
                    float t = float(int32_t(uint32_t(p) >> 1)) * (1.0f / 2147483648.0f);
                    float a = s.data[i];
                    float y = a + t * (float(s.data[i + 1]) - a);
                    float gl = l + float(k) * dl, gr = r + float(k) * dr;
                    ASSERT_EQ(out[2 * k], 1.5f + y * gl) << frames << " frames, frame " << k;
                    ASSERT_EQ(out[2 * k + 1], 1.5f + y * gr) << frames << " frames, frame " << k;
                    p = direction ? p - step : p + step;
                }
                EXPECT_EQ(PositionOf(v), p);
            }
}

// Without interpolation each frame is the value at or before its position; unheard, a voice
// moves on to the very state mixing would leave it in, ramps and loops included.
TEST(MixVoice, NearestValuesAndUnheardMovesMatchMixing)
{
    TestSample s(20, LOOP_PINGPONG, 4, 10);
    test_player.mix.interpolation = INTERPOLATION_NONE;
    Voice nearest = MakeVoice(&s.sample, ONE / 4, ONE * 3 / 4);
    const std::vector<float> out = Mix(nearest, 6);
    test_player.mix.interpolation = INTERPOLATION_LINEAR;
    // Positions 0.25, 1.0, 1.75, 2.5, 3.25, 4.0.
    ExpectLeft(out, {100, 200, 200, 300, 400, 500});

    Voice heard = MakeVoice(&s.sample, ONE / 3, ONE * 7 / 5, 0, 255);
    heard.target_left = 200;
    Voice unheard = heard;
    Mix(heard, 100);  // 28 frames short of the ramp's end
    MixVoice(unheard, nullptr, 100);
    EXPECT_EQ(PositionOf(unheard), PositionOf(heard));
    EXPECT_EQ(unheard.direction, heard.direction);
    EXPECT_EQ(unheard.current_left, heard.current_left);
    EXPECT_EQ(unheard.ramp_frames, 28);
    EXPECT_EQ(heard.ramp_frames, 28);
}

}  // namespace
