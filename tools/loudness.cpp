// Loudness over libebur128: the gated integrated loudness (mode I) and the true peak, found by
// four times oversampling (mode TRUE_PEAK), of everything a render added.
#include "tools/loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace tolv
{

// The meter must begin successfully before AddLoudness or EndLoudness is called. Both use `state`
// without checking it, and EndLoudness reads `state->channels`.
bool BeginLoudness(LoudnessMeter &meter, int channels, int rate)
{
    meter.state =
        ebur128_init(unsigned(channels), unsigned(rate), EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (meter.state != nullptr && channels == 1)
        ebur128_set_channel(meter.state, 0, EBUR128_DUAL_MONO);
    return meter.state != nullptr;
}

void AddLoudness(LoudnessMeter &meter, const float *pcm, int frames)
{
    ebur128_add_frames_float(meter.state, pcm, size_t(frames));
}

Loudness EndLoudness(LoudnessMeter &meter)
{
    // Both values start at -inf. ebur128_loudness_global overwrites the integrated value, and the
    // true peak stays -inf unless some channel has a peak above zero, which also keeps log10 away
    // from 0.
    Loudness result{-HUGE_VAL, -HUGE_VAL};
    ebur128_loudness_global(meter.state, &result.integrated_lufs);
    double peak = 0;
    // Takes the largest linear true peak over all channels. For example, peaks of 0.5 and 0.25
    // give 0.5, which is about -6.02 dBTP.
    for (unsigned c = 0; c < meter.state->channels; c++)
    {
        double channel_peak = 0;
        ebur128_true_peak(meter.state, c, &channel_peak);
        peak = std::max(peak, channel_peak);
    }
    if (peak > 0)
        result.true_peak_db = 20 * std::log10(peak);
    // ebur128_destroy frees the state and sets the pointer to null, so the same meter can be begun
    // again.
    ebur128_destroy(&meter.state);
    return result;
}

double NormalizingGain(const Loudness &measured, double target_lufs, double ceiling_db, bool &held)
{
    held = false;
    if (!std::isfinite(measured.integrated_lufs))
        return 0;
    const double gain = target_lufs - measured.integrated_lufs;
    const double room = ceiling_db - measured.true_peak_db;
    // Worked example: integrated -20, target -14 gives a gain of 6; a true peak of -3 under a
    // ceiling of -1 leaves room of 2 < 6, so the result is held at 2. A -inf peak makes the room
    // infinite, so the plain gain is used.
    held = std::isfinite(room) && room < gain;
    return held ? room : gain;
}

}  // namespace tolv
