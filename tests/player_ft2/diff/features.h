// What the differential check compares, since two mixers never agree sample for sample: per
// window (one tick) and output channel the level near the window's end, and the pitch of the
// tone; a window agrees when every feature lies within its tolerance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WindowFeatures
{
    float left;   // RMS about the mean of the window's last quarter; 1 = the calibration note's
    float right;  // likewise, right channel
    float pitch;  // Hz, from rising zero crossings over the last three quarters; 0: no tone
};

// RMS of a plain full-volume, centred note on each output channel, full scale 1.
struct Level
{
    float left;
    float right;
};

enum class Feature
{
    NONE,
    LEFT,     // left level
    RIGHT,    // right level
    BALANCE,  // right / (left + right), on calibrated levels: 0.5 centre
    PITCH,    // pitch in cents
};

struct Tolerances
{
    float level_ratio = 0.12f;   // relative level difference (about 1.1 dB)
    float level_floor = 0.05f;   // absolute level difference, calibrated units (-26 dB)
    float silence = 0.06f;       // level below which balance and pitch are not compared
    float balance = 0.05f;       // absolute balance difference
    float balance_floor = 0.2f;  // left + right below which balance is not compared
    float pitch_cents = 20.0f;   // a fifth of a semitone
    float ramp_reach = 0.75f;    // the least of a level change a tick-long ramp shows
};

struct WindowDifference
{
    Feature feature;  // NONE when the window agrees
    float ours;       // the feature's value in our render (level, balance or Hz)
    float reference;  // and in the reference
};

struct Comparison
{
    int windows = 0;   // compared: the longer render's windows
    int agreeing = 0;  // windows where every feature agrees
    int first = -1;    // first window that disagrees, -1 for none
    WindowDifference first_difference{Feature::NONE, 0, 0};

    double Agreement() const { return windows ? 100.0 * agreeing / windows : 100.0; }
};

// Features of consecutive windows of `window_frames` frames of interleaved stereo; a last
// partial window is dropped. Levels are divided by `calibration`.
std::vector<WindowFeatures> MeasureWindows(const std::vector<float> &pcm, uint32_t window_frames,
                                           Level calibration = {1.0f, 1.0f});
// The mean levels of windows first .. first + count - 1 (of MeasureWindows without calibration).
Level MeanLevel(const std::vector<WindowFeatures> &windows, size_t first, size_t count);
// Window k of the two renders; beyond its end a render counts as silent.
WindowDifference CompareWindow(const std::vector<WindowFeatures> &ours,
                               const std::vector<WindowFeatures> &reference, size_t k,
                               const Tolerances &tolerances = {});
Comparison CompareRenders(const std::vector<WindowFeatures> &ours,
                          const std::vector<WindowFeatures> &reference,
                          const Tolerances &tolerances = {});
// "left level -6.0 dB vs -3.1 dB", "pitch 1046 Hz vs 988 Hz", "balance 0.25 vs 0.37".
std::string DescribeDifference(const WindowDifference &difference);
