// Window features and their comparison. The rules allow for what the two mixers do
// differently without changing the song: ramps of another length or shape (a level measured
// at a tick's end may still be on its way from the previous tick's level), small level
// differences and frequencies a few cents apart.
#include "tests/player_ft2/diff/features.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

constexpr float RATE = 44100.0f;

// RMS about the mean: libopenmpt lets a voice that stops away from zero decay as an offset
// (to avoid a click), which is no sound of the song, and a tone below the window's reach
// is no level to compare either.
float Rms(const float *frames, uint32_t count, int channel)
{
    if (count == 0)
        return 0;
    double sum = 0, squares = 0;
    for (uint32_t i = 0; i < count; i++)
    {
        double v = frames[i * 2 + channel];
        sum += v;
        squares += v * v;
    }
    double mean = sum / count;
    return float(std::sqrt(std::max(0.0, squares / count - mean * mean)));
}

// Pitch from the rising zero crossings of the mono sum, each placed between its two frames.
// A crossing counts only after the signal has been below a quarter of its peak, so that
// small ripples near zero do not count twice. Needs one whole period; 0 otherwise.
float Pitch(const float *frames, uint32_t count)
{
    float peak = 0;
    for (uint32_t i = 0; i < count; i++)
        peak = std::max(peak, std::fabs(frames[i * 2] + frames[i * 2 + 1]));
    if (peak < 1e-4f)
        return 0;
    const float arm = -0.25f * peak;
    bool armed = false;
    int crossings = 0;
    double first = 0, last = 0;
    float previous = frames[0] + frames[1];
    for (uint32_t i = 1; i < count; i++)
    {
        float x = frames[i * 2] + frames[i * 2 + 1];
        if (x < arm)
            armed = true;
        if (armed && previous < 0 && x >= 0)
        {
            double t = (i - 1) + previous / (previous - x);
            if (crossings == 0)
                first = t;
            last = t;
            crossings++;
            armed = false;
        }
        previous = x;
    }
    if (crossings < 2 || last <= first)
        return 0;
    return float((crossings - 1) * RATE / (last - first));
}

bool Near(float a, float b, float tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

float LevelTolerance(float a, float b, const Tolerances &t)
{
    return std::max(t.level_floor, t.level_ratio * std::max(a, b));
}

// x measured at the end of a tick over which the other render ramps from `previous` to
// `current`: anywhere from `ramp_reach` of the way to the whole way counts.
bool OnRamp(float x, float previous, float current, float tolerance, const Tolerances &t)
{
    float reached = previous + t.ramp_reach * (current - previous);
    float lo = std::min(reached, current), hi = std::max(reached, current);
    return x >= lo - tolerance && x <= hi + tolerance;
}

bool LevelsMatch(float o, float r, float o_prev, float r_prev, const Tolerances &t)
{
    float tol = LevelTolerance(o, r, t);
    return Near(o, r, tol) || OnRamp(r, o_prev, o, tol, t) || OnRamp(o, r_prev, r, tol, t);
}

float Balance(const WindowFeatures &w)
{
    float sum = w.left + w.right;
    return sum > 0 ? w.right / sum : 0.5f;
}

bool Audible(const WindowFeatures &w, const Tolerances &t)
{
    return std::max(w.left, w.right) >= t.silence;
}

// Both sides loud enough for their ratio to mean something.
bool Balanced(const WindowFeatures &w, const Tolerances &t)
{
    return w.left + w.right >= t.balance_floor;
}

float Cents(float a, float b)
{
    return 1200.0f * std::log2(a / b);
}

const WindowFeatures SILENT{0, 0, 0};

const WindowFeatures &At(const std::vector<WindowFeatures> &w, size_t k)
{
    return k < w.size() ? w[k] : SILENT;
}

std::string Decibels(float level)
{
    if (level < 1e-4f)
        return "silent";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dB", 20.0 * std::log10(level));
    return text;
}

}  // namespace

std::vector<WindowFeatures> MeasureWindows(const std::vector<float> &pcm, uint32_t window_frames,
                                           Level calibration)
{
    std::vector<WindowFeatures> out;
    const size_t frames = pcm.size() / 2;
    const uint32_t quarter = window_frames / 4;
    for (size_t start = 0; start + window_frames <= frames; start += window_frames)
    {
        const float *w = pcm.data() + start * 2;
        WindowFeatures f;
        f.left = Rms(w + size_t(window_frames - quarter) * 2, quarter, 0) / calibration.left;
        f.right = Rms(w + size_t(window_frames - quarter) * 2, quarter, 1) / calibration.right;
        f.pitch = Pitch(w + size_t(quarter) * 2, window_frames - quarter);
        out.push_back(f);
    }
    return out;
}

Level MeanLevel(const std::vector<WindowFeatures> &windows, size_t first, size_t count)
{
    Level sum{0, 0};
    size_t n = 0;
    for (size_t k = first; k < first + count && k < windows.size(); k++, n++)
    {
        sum.left += windows[k].left;
        sum.right += windows[k].right;
    }
    if (n == 0)
        return {1, 1};
    return {sum.left / float(n), sum.right / float(n)};
}

WindowDifference CompareWindow(const std::vector<WindowFeatures> &ours,
                               const std::vector<WindowFeatures> &reference, size_t k,
                               const Tolerances &t)
{
    const WindowFeatures &o = At(ours, k), &r = At(reference, k);
    const WindowFeatures &op = k ? At(ours, k - 1) : SILENT;
    const WindowFeatures &rp = k ? At(reference, k - 1) : SILENT;
    if (!LevelsMatch(o.left, r.left, op.left, rp.left, t))
        return {Feature::LEFT, o.left, r.left};
    if (!LevelsMatch(o.right, r.right, op.right, rp.right, t))
        return {Feature::RIGHT, o.right, r.right};
    if (!Audible(o, t) || !Audible(r, t))
        return {Feature::NONE, 0, 0};
    // Balance ramps like the levels do; a quiet previous window has no balance to ramp from.
    float ob = Balance(o), rb = Balance(r);
    float obp = Balanced(op, t) ? Balance(op) : ob, rbp = Balanced(rp, t) ? Balance(rp) : rb;
    if (Balanced(o, t) && Balanced(r, t) && !Near(ob, rb, t.balance) &&
        !OnRamp(rb, obp, ob, t.balance, t) && !OnRamp(ob, rbp, rb, t.balance, t))
        return {Feature::BALANCE, ob, rb};
    // Pitch changes at tick starts in both, so it needs no allowance for ramps.
    if ((o.pitch > 0) != (r.pitch > 0) ||
        (o.pitch > 0 && std::fabs(Cents(o.pitch, r.pitch)) > t.pitch_cents))
        return {Feature::PITCH, o.pitch, r.pitch};
    return {Feature::NONE, 0, 0};
}

Comparison CompareRenders(const std::vector<WindowFeatures> &ours,
                          const std::vector<WindowFeatures> &reference, const Tolerances &t)
{
    Comparison c;
    c.windows = int(std::max(ours.size(), reference.size()));
    for (int k = 0; k < c.windows; k++)
    {
        WindowDifference d = CompareWindow(ours, reference, size_t(k), t);
        if (d.feature == Feature::NONE)
        {
            c.agreeing++;
        }
        else if (c.first < 0)
        {
            c.first = k;
            c.first_difference = d;
        }
    }
    return c;
}

std::string DescribeDifference(const WindowDifference &d)
{
    char text[96];
    switch (d.feature)
    {
        case Feature::NONE: return "";
        case Feature::LEFT:
            return "left level " + Decibels(d.ours) + " vs " + Decibels(d.reference);
        case Feature::RIGHT:
            return "right level " + Decibels(d.ours) + " vs " + Decibels(d.reference);
        case Feature::BALANCE:
            std::snprintf(text, sizeof text, "balance %.2f vs %.2f", d.ours, d.reference);
            return text;
        case Feature::PITCH:
            std::snprintf(text, sizeof text, "pitch %.0f Hz vs %.0f Hz", d.ours, d.reference);
            return text;
    }
    return "";
}
