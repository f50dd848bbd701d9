// The comparison itself on made-up renders: it must see a level, balance or pitch difference
// that a listener would hear, and let pass what only the mixers do differently (a tick-long
// ramp in place of a quick one, a few cents). A comparison that agreed with anything would
// make every case of the differential check pass.
#include "tests/player_ft2/diff/features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{

constexpr uint32_t TICK = 882;

struct Tone
{
    float left;   // amplitude, full scale 1
    float right;  //
    float hz;     //
};

// One tick per tone, phase kept across ticks; `ramped` moves the gains linearly over each
// tick from the previous tone's, as FastTracker 2 does for changes without a quick ramp.
std::vector<float> Synthesise(const std::vector<Tone> &ticks, bool ramped)
{
    std::vector<float> pcm;
    double phase = 0;
    Tone previous = ticks.front();
    for (const Tone &t : ticks)
    {
        for (uint32_t i = 0; i < TICK; i++)
        {
            float f = ramped ? float(i) / TICK : 1.0f;
            float l = previous.left + f * (t.left - previous.left);
            float r = previous.right + f * (t.right - previous.right);
            float v = float(std::sin(phase));
            pcm.push_back(l * v);
            pcm.push_back(r * v);
            phase += 2 * M_PI * t.hz / 44100.0;
        }
        previous = t;
    }
    return pcm;
}

std::vector<Tone> Steady(int ticks, Tone tone = {0.5f, 0.5f, 1045.0f})
{
    return std::vector<Tone>(size_t(ticks), tone);
}

TEST(Features, MeasureLevelAndPitchOfASine)
{
    std::vector<WindowFeatures> w = MeasureWindows(Synthesise(Steady(4), false), TICK);
    ASSERT_EQ(w.size(), 4u);
    for (const WindowFeatures &f : w)
    {
        EXPECT_NEAR(f.left, 0.5f / std::sqrt(2.0f), 0.01f);
        EXPECT_NEAR(f.pitch, 1045.0f, 1.0f);
    }
}

// Twelve ticks of a steady tone in both renders, with some ticks replaced in each.
struct Alteration
{
    const char *what;
    std::vector<std::pair<int, Tone>> ours;       // tick, tone
    std::vector<std::pair<int, Tone>> reference;  //
    bool ramped;                                  // the reference moves its gains over ticks
    bool agrees;
};

TEST(Features, SeeWhatIsHeardAndPassWhatTheMixersDo)
{
    const Tone cents10 = {0.5f, 0.5f, 1051}, cents30 = {0.5f, 0.5f, 1063};
    const Tone semitone = {0.5f, 0.5f, 1107}, db2 = {0.4f, 0.4f, 1045};
    const Tone left = {0.6f, 0.3f, 1045}, quiet = {0.25f, 0.25f, 1045}, silent = {0, 0, 1045};
    // "a ramp": the same step down, at once in ours and over a tick in the reference;
    // "a tick early": muted a tick apart, which the reference's ramps must not hide.
    const std::vector<Alteration> cases = {
        {"nothing",      {},                         {},                           false, true },
        {"10 cents",     {},                         {{6, cents10}, {7, cents10}}, false, true },
        {"30 cents",     {},                         {{6, cents30}},               false, false},
        {"a semitone",   {},                         {{6, semitone}},              false, false},
        {"2 dB less",    {},                         {{6, db2}},                   false, false},
        {"silence",      {},                         {{6, silent}},                false, false},
        {"panned left",  {},                         {{6, left}},                  false, false},
        {"a ramp",       {{6, quiet}, {7, quiet}},   {{6, quiet}, {7, quiet}},     true,  true },
        {"a tick early", {{7, silent}, {9, silent}}, {{6, silent}, {8, silent}},   true,  false},
    };
    for (const Alteration &a : cases)
    {
        std::vector<Tone> ours = Steady(12), reference = Steady(12);
        for (const auto &[tick, tone] : a.ours)
            ours[size_t(tick)] = tone;
        for (const auto &[tick, tone] : a.reference)
            reference[size_t(tick)] = tone;
        Comparison c = CompareRenders(MeasureWindows(Synthesise(ours, false), TICK),
                                      MeasureWindows(Synthesise(reference, a.ramped), TICK));
        EXPECT_EQ(c.agreeing == c.windows, a.agrees)
            << a.what << ": " << DescribeDifference(c.first_difference);
    }
}

}  // namespace
