// Loudness as EBU R128 measures it (through libebur128): the integrated loudness of a whole
// render in LUFS and its true peak, and the one gain that brings a render to a target loudness
// without its true peak passing a ceiling. xmrender --normalize measures a first pass with it.
#pragma once

#include <ebur128.h>

namespace tolv
{

// A measurement under way.
struct LoudnessMeter
{
    ebur128_state *state = nullptr;
};

// What a whole render measured.
struct Loudness
{
    double integrated_lufs;  // -inf for silence (nothing above the absolute gate)
    double true_peak_db;     // dBTP, -inf for silence
};

// Starts measuring `channels` (1 or 2) channels at `rate`; false when out of memory. One
// channel counts twice, as a mono file played on two loudspeakers sounds.
bool BeginLoudness(LoudnessMeter &meter, int channels, int rate);
// Adds `frames` interleaved frames, full scale at +-1.
void AddLoudness(LoudnessMeter &meter, const float *pcm, int frames);
// The measurement of everything added; frees the meter.
Loudness EndLoudness(LoudnessMeter &meter);

// The gain in dB that brings `measured` to `target_lufs`, lowered where the true peak would
// pass `ceiling_db` (then `held` is true); 0 for silence.
double NormalizingGain(const Loudness &measured, double target_lufs, double ceiling_db, bool &held);

}  // namespace tolv
