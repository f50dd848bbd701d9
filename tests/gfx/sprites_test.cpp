// Sprite animation arithmetic: the easings and the search for the keys around a time.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/sprites.h"

// Each easing is sampled at u = 0.5 between 0 and 100, so linear gives 50 and the two sine curves
// land on either side of it.
TEST(Interpolate, EasingsHalfwayFrom0To100)
{
    struct Case
    {
        uint8_t ease;
        float expected;
    };
    const Case cases[] = {
        {EASE_LINEAR,   50.0f    },
        {EASE_SINE_OUT, 70.71068f}, // 100 × sin(π/4): fast start
        {EASE_SINE_IN,  29.28932f}, // 100 × (1 − cos(π/4)): slow start
        {7,             50.0f    }, // unknown easings run linearly
    };
    // The easing is streamed as int because a uint8_t would be printed as a character.
    for (const Case &k : cases)
        EXPECT_NEAR(Interpolate(k.ease, 0.0f, 100.0f, 0.5f), k.expected, 1e-3f) << int(k.ease);
}

TEST(Interpolate, EndsAreTheKeysThemselves)
{
    for (uint8_t ease : {EASE_LINEAR, EASE_SINE_OUT, EASE_SINE_IN})
    {
        EXPECT_FLOAT_EQ(Interpolate(ease, -20.0f, 300.0f, 0.0f), -20.0f) << int(ease);
        // The far end is compared within 1e-4 rather than exactly, because the sine easings at u =
        // 1 go through floating-point trigonometry.
        EXPECT_NEAR(Interpolate(ease, -20.0f, 300.0f, 1.0f), 300.0f, 1e-4f) << int(ease);
    }
}

// With keys at 100, 200 and 400, u is (time − lo key) / (hi key − lo key): 250 gives 50 / 200 =
// 0.25 and 199.5 gives 99.5 / 100 = 0.995. Times before the first key, on a key or past the last
// one give lo = hi and u = 0.
TEST(FindKeySpan, BeforeBetweenAtAndAfterTheKeys)
{
    // The keys are zero-initialised so that only their times differ.
    SpriteKey keys[3] = {};
    keys[0].time = 100;
    keys[1].time = 200;
    keys[2].time = 400;
    const SpriteLayer layer{0, 3, BLEND_NONE, keys};
    struct Case
    {
        float time;
        int32_t lo, hi;
        float u;
    };
    const Case cases[] = {
        {-5.0f,  0, 0, 0.0f  },
        {100.0f, 0, 0, 0.0f  },
        {150.0f, 0, 1, 0.5f  },
        {199.5f, 0, 1, 0.995f},
        {200.0f, 1, 1, 0.0f  },
        {250.0f, 1, 2, 0.25f },
        {400.0f, 2, 2, 0.0f  },
        {1e6f,   2, 2, 0.0f  },
    };
    for (const Case &k : cases)
    {
        const KeySpan span = FindKeySpan(layer, k.time);
        EXPECT_EQ(span.lo, k.lo) << k.time;
        EXPECT_EQ(span.hi, k.hi) << k.time;
        EXPECT_NEAR(span.u, k.u, 1e-6f) << k.time;
    }
}

TEST(FindKeySpan, OneKeyHoldsAtEveryTimeAndEqualTimesLeaveNoSpan)
{
    SpriteKey one[1] = {};
    one[0].time = 50;
    const SpriteLayer single{0, 1, BLEND_NONE, one};
    for (float time : {-100.0f, 0.0f, 50.0f, 1000.0f})
    {
        const KeySpan span = FindKeySpan(single, time);
        EXPECT_EQ(span.lo, 0);
        EXPECT_EQ(span.hi, 0);
        EXPECT_EQ(span.u, 0.0f);
    }
    // Two keys at one time would divide by a zero span; the position stays finite.
    SpriteKey twins[2] = {};
    // Both keys share time 10, so the span between them is zero.
    twins[0].time = twins[1].time = 10;
    const SpriteLayer layer{0, 2, BLEND_NONE, twins};
    EXPECT_TRUE(std::isfinite(FindKeySpan(layer, 10.0f).u));
}
