// The mixer on hand-made samples and voices: exact frames for the loop and end cases, gain
// ramps across span boundaries, voices started where no sample data lies, and the cubic and
// band-limited readings around loops and ends, the same on every vector width.
#include "tests/player/test_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr uint64_t ONE = uint64_t(1) << 32;

// A sample with its data in a vector of exactly length + 3 values, as the loader lays it out
// (the straight-line guard at the loop end), so that AddressSanitizer sees any reading beyond
// it: the values the test chooses, or data[i] = base + i * slope.
struct TestSample
{
    std::vector<int16_t> data;
    Sample sample{};

    TestSample(const std::vector<int16_t> &values, uint8_t loop_type = LOOP_NONE,
               uint32_t loop_start = 0, uint32_t loop_length = 0)
        : data(values)
    {
        const auto length = uint32_t(values.size());
        data.resize(length + 3, 0);
        if (loop_type == LOOP_NONE || loop_length == 0)
        {
            loop_type = LOOP_NONE;
            loop_start = 0;
            loop_length = length;
        }
        const uint32_t end = loop_start + loop_length;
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

    TestSample(uint32_t length, uint8_t loop_type = LOOP_NONE, uint32_t loop_start = 0,
               uint32_t loop_length = 0, int base = 100, int slope = 100)
        : TestSample(Line(length, base, slope), loop_type, loop_start, loop_length)
    {
    }

    static std::vector<int16_t> Line(uint32_t length, int base, int slope)
    {
        std::vector<int16_t> values(length);
        for (uint32_t i = 0; i < length; i++)
            values[i] = int16_t(base + int(i) * slope);
        return values;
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

// [SECTION] Cubic and band-limited interpolation

// A wave of `length` values, rough enough that a wrong tap shows: a sine plus a saw.
std::vector<int16_t> Wave(uint32_t length, int phase = 0)
{
    std::vector<int16_t> v(length);
    for (uint32_t i = 0; i < length; i++)
        v[i] = int16_t(8000 * std::sin(0.7 * double(i + phase)) + 37 * double((i * 13) % 41));
    return v;
}

// Mixes `frames` frames of a voice on `sample` from `pos` at `step` with `interpolation`.
std::vector<float> MixWith(uint8_t interpolation, const Sample &sample, uint64_t pos, uint64_t step,
                           uint32_t frames, uint8_t path = MIX_PATH_WIDEST)
{
    test_player.mix.interpolation = interpolation;
    test_player.mix.widest_path = path;
    Voice v = MakeVoice(&sample, pos, step, 200, 90);
    std::vector<float> out(frames * 2, 0.0f);
    MixVoice(v, out.data(), frames);
    test_player.mix.interpolation = INTERPOLATION_LINEAR;
    test_player.mix.widest_path = MIX_PATH_WIDEST;
    return out;
}

// Around loop points and ends the taps must read what the voice hears there. A looped voice
// sounds as the same voice on the loop written out again and again ("unrolled"), a sample end
// as the data followed by silence, the sample's start as its first value held before it: the
// same positions, the same fractions, so the same frames to the bit. (A loop shorter than the
// reach of the taps before a position reads the loop there from its first turn, where the
// voice still has the values before the loop behind it: not shown here.)
TEST(MixVoice, SeveralValuesReadWhatTheVoiceHearsAtLoopsAndEnds)
{
    struct Case
    {
        const char *name;
        uint32_t length, loop_start, loop_length;  // a forward loop when loop_length > 0
        uint32_t start;                            // whole position the voice starts at
        uint64_t step;
        uint32_t frames;
    };
    const Case cases[] = {
        {"loop over the whole sample",    64, 0,  64, 0,  ONE + 0x3456789u,  300},
        {"loop after a lead-in",          80, 30, 50, 2,  ONE * 3 / 2 + 77u, 400},
        {"loop shorter than the taps",    20, 17, 3,  15, ONE / 3,           200},
        {"one-value loop",                12, 0,  1,  0,  ONE / 5 + 1u,      100},
        {"high step over a short loop",   40, 8,  12, 0,  ONE * 7 + 0x9999u, 150},
        {"no loop: the sample's end",     50, 0,  0,  40, ONE * 3 / 4,       40 },
        {"no loop: from the first value", 50, 0,  0,  0,  ONE / 7,           60 },
        {"started beyond the loop's end", 60, 4,  20, 40, ONE,               40 },
    };
    for (uint8_t mode : {INTERPOLATION_CUBIC, INTERPOLATION_SINC})
        for (const Case &c : cases)
        {
            const std::vector<int16_t> wave = Wave(c.length);
            const bool loops = c.loop_length > 0;
            TestSample played(wave, loops ? LOOP_FORWARD : LOOP_NONE, c.loop_start, c.loop_length);
            // Unrolled: four values of the first one before the data (so that the first
            // value's hold is in the data), then the data, then the loop again and again (or,
            // for a voice beyond its loop, the rest of the data), then silence.
            constexpr uint32_t LEAD = 4;
            std::vector<int16_t> unrolled(LEAD, wave[0]);
            if (!loops || c.start >= c.loop_start + c.loop_length)
                unrolled.insert(unrolled.end(), wave.begin(), wave.end());
            else
            {
                unrolled.insert(unrolled.end(), wave.begin(),
                                wave.begin() + c.loop_start + c.loop_length);
                while (unrolled.size() < 20000)
                    unrolled.insert(unrolled.end(), wave.begin() + c.loop_start,
                                    wave.begin() + c.loop_start + c.loop_length);
            }
            unrolled.resize(unrolled.size() + 8, 0);
            TestSample flat(unrolled);
            const uint64_t pos = c.start * ONE + 0x5A5A5A5Au;
            const std::vector<float> expected =
                MixWith(mode, flat.sample, pos + LEAD * ONE, c.step, c.frames);
            const std::vector<float> out = MixWith(mode, played.sample, pos, c.step, c.frames);
            // A voice without loop (or beyond it) leaves at the sample's end; the unrolled one
            // plays on.
            uint32_t heard = c.frames;
            if (!loops || c.start >= c.loop_start + c.loop_length)
                heard = std::min<uint64_t>(heard, (c.length * ONE - pos + c.step - 1) / c.step);
            for (uint32_t k = 0; k < heard * 2; k++)
                ASSERT_EQ(out[k], expected[k])
                    << c.name << ", mode " << int(mode) << ", frame " << k / 2;
        }
}

// A ping-pong loop sounds as the loop written out forward, then backward, and so on: the
// voice's positions mirror there, so each frame's fraction is mirrored too and the values
// agree up to the rounding of a mirrored kernel.
TEST(MixVoice, SeveralValuesMirrorAtPingPongTurns)
{
    // A smooth wave, so that a mirrored fraction (one filter phase apart) changes little.
    std::vector<int16_t> wave(48);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = int16_t(9000 * std::sin(0.19 * double(i)));
    TestSample played(wave, LOOP_PINGPONG, 10, 30);
    std::vector<int16_t> unrolled(wave.begin(), wave.begin() + 40);
    while (unrolled.size() < 4000)
    {
        unrolled.push_back(wave[39]);  // the turn at the end: the last value held a step
        for (int i = 39; i > 10; i--)
            unrolled.push_back(wave[size_t(i)]);
        for (int i = 10; i < 40; i++)
            unrolled.push_back(wave[size_t(i)]);
    }
    TestSample flat(unrolled);
    const uint64_t step = ONE * 5 / 8 + 12345u;
    for (uint8_t mode : {INTERPOLATION_CUBIC, INTERPOLATION_SINC})
    {
        test_player.mix.interpolation = mode;
        Voice v = MakeVoice(&played.sample, 3 * ONE + 0x10000000u, step);
        Voice w = MakeVoice(&flat.sample, 3 * ONE + 0x10000000u, step);
        std::vector<float> out(600 * 2), expected(600 * 2);
        MixVoice(v, out.data(), 600);
        MixVoice(w, expected.data(), 600);
        for (size_t k = 0; k < out.size(); k += 2)
            ASSERT_NEAR(out[k], expected[k], 30.0f) << "mode " << int(mode) << ", frame " << k / 2;
        test_player.mix.interpolation = INTERPOLATION_LINEAR;
    }
}

// The curves pass where they should: a constant stays itself (a note keeps its level), a
// straight line is followed exactly by the cubic, and a slow sine is read at the right place
// (a tap off by one would move it by a whole value).
TEST(MixVoice, SeveralValuesKeepLevelAndPlace)
{
    std::vector<int16_t> constant(200, 12000), line(200), sine(200);
    for (int i = 0; i < 200; i++)
    {
        line[size_t(i)] = int16_t(-9000 + 90 * i);
        sine[size_t(i)] = int16_t(std::lround(10000 * std::sin(2 * M_PI * i / 50.0)));
    }
    TestSample c(constant, LOOP_FORWARD, 0, 200), l(line), s(sine, LOOP_FORWARD, 0, 200);
    const uint64_t step = ONE * 3 / 7;
    for (uint8_t mode : {INTERPOLATION_CUBIC, INTERPOLATION_SINC})
    {
        const std::vector<float> flat = MixWith(mode, c.sample, 0, step, 300);
        const std::vector<float> ramp = MixWith(mode, l.sample, 10 * ONE, step, 300);
        const std::vector<float> wave = MixWith(mode, s.sample, 10 * ONE, step, 300);
        for (uint32_t k = 0; k < 300; k++)
        {
            const double x = double(k) * 3 / 7;
            ASSERT_NEAR(flat[2 * k], 12000 * 200 / 255.0, 0.05) << int(mode) << " " << k;
            if (mode == INTERPOLATION_CUBIC)
            {
                ASSERT_NEAR(ramp[2 * k], (-9000 + 90 * (10 + x)) * 200 / 255.0, 0.05) << k;
            }
            ASSERT_NEAR(wave[2 * k], 10000 * std::sin(2 * M_PI * (10 + x) / 50) * 200 / 255.0, 40.0)
                << int(mode) << " " << k;
        }
    }
}

// Every interpolation gives the same bits whichever vectors the processor offers, for any
// count of frames, both directions, ramping or steady gains, at loop turns and across steps
// that pick different filters.
TEST(MixVoice, EveryInterpolationAgreesAcrossVectorWidths)
{
    TestSample ping(Wave(3000, 5), LOOP_PINGPONG, 40, 2900);
    TestSample tiny(Wave(30, 9), LOOP_PINGPONG, 25, 3);
    for (uint8_t mode : {INTERPOLATION_LINEAR, INTERPOLATION_CUBIC, INTERPOLATION_SINC})
        for (const Sample *sample : {&ping.sample, &tiny.sample})
            for (uint64_t step : {ONE / 9 + 3u, ONE + 0x9E3779B9u, ONE * 3 + 0x1234567u})
                for (uint32_t frames : {1u, 7u, 13u, 100u, 517u})
                    for (bool ramp : {false, true})
                    {
                        std::vector<float> outs[3];
                        uint64_t ends[3];
                        for (uint8_t path : {MIX_PATH_WIDEST, MIX_PATH_FOUR, MIX_PATH_ONE})
                        {
                            test_player.mix.interpolation = mode;
                            test_player.mix.widest_path = path;
                            Voice v = MakeVoice(sample, (sample->loop_start + 2) * ONE + 0x4321u,
                                                step, 200, 77);
                            v.direction = frames % 2;
                            if (ramp)
                                v.current_left = 3;
                            outs[path].assign(frames * 2, 1.5f);
                            MixVoice(v, outs[path].data(), frames);
                            ends[path] = PositionOf(v);
                        }
                        test_player.mix.interpolation = INTERPOLATION_LINEAR;
                        test_player.mix.widest_path = MIX_PATH_WIDEST;
                        const std::string what = "mode " + std::to_string(mode) + ", " +
                                                 std::to_string(frames) + " frames";
                        for (int path : {MIX_PATH_FOUR, MIX_PATH_ONE})
                        {
                            ASSERT_EQ(outs[path], outs[MIX_PATH_WIDEST]) << what;
                            ASSERT_EQ(ends[path], ends[MIX_PATH_WIDEST]) << what;
                        }
                    }
}

}  // namespace
