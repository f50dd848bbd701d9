// Instrument synthesis for the composer. Pitched instruments are band-limited sums of partials
// whose cycle length in samples fixes their pitch (a 32-sample cycle is C-4 at relative note 0);
// drums are shaped noise and swept sines. Only +, -, *, / and floor enter the numbers, and the
// tool builds with contraction off, so the samples are identical wherever it runs.
#include "data/composer/synth.h"

#include <cmath>

namespace compose
{
namespace
{

constexpr double TWO_PI = 6.283185307179586476925;

// Nominal rates of the samples when played at C-4: 8363 Hz shifted by the relative note.
constexpr double RATE_REL12 = 16726.0;  // relative note 12
constexpr double RATE_REL24 = 33452.0;  // relative note 24

// Finetune that lifts the 8363 Hz C-4 of the format to concert pitch (about +1.9 cents).
constexpr int CONCERT_FINETUNE = 2;

// Fixed-seed linear congruential noise in [-1, 1).
struct Noise
{
    uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

// Factor that makes a value fall to 1/e after `seconds` when applied once per sample.
double DecayPerSample(double seconds, double rate)
{
    return 1.0 - 1.0 / (seconds * rate);
}

// Soft saturation, odd and monotonic on [-3, 3]; keeps drum peaks round.
double Saturate(double x)
{
    if (x > 3.0)
        x = 3.0;
    if (x < -3.0)
        x = -3.0;
    return x * (27.0 + x * x) / (27.0 + 9.0 * x * x);
}

// Scales to the given fraction of full scale and rounds to 16 bits.
std::vector<int16_t> ToPcm(const std::vector<double> &wave, double peak)
{
    double max = 0.0;
    for (double v : wave)
        max = std::fmax(max, std::fabs(v));
    double scale = max > 0.0 ? peak * 32767.0 / max : 0.0;
    std::vector<int16_t> out(wave.size());
    for (size_t i = 0; i < wave.size(); ++i)
    {
        double v = std::floor(wave[i] * scale + 0.5);
        if (v > 32767.0)
            v = 32767.0;
        if (v < -32768.0)
            v = -32768.0;
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

// Rounds off the rare tall peaks of a dense wave (detuned copies adding up) so that the part
// can sit louder in the mix for the same peak: the wave is scaled to a peak of `drive` and
// saturated.
void Tame(std::vector<double> &wave, double drive)
{
    double max = 0.0;
    for (double v : wave)
        max = std::fmax(max, std::fabs(v));
    if (max == 0.0)
        return;
    for (double &v : wave)
        v = Saturate(v * drive / max);
}

// Short linear fades at both ends so that one-shot samples start and stop without a click.
void FadeEnds(std::vector<double> &wave, size_t in, size_t out)
{
    for (size_t i = 0; i < in && i < wave.size(); ++i)
        wave[i] *= static_cast<double>(i) / static_cast<double>(in);
    for (size_t i = 0; i < out && i < wave.size(); ++i)
        wave[wave.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

// A one-pole high-pass, enough to take the body out of noise for cymbals and snares.
struct HighPass
{
    double a, prev_in = 0.0, prev_out = 0.0;
    double Run(double x)
    {
        prev_out = a * (prev_out + x - prev_in);
        prev_in = x;
        return prev_out;
    }
};

struct LowPass
{
    double a, out = 0.0;
    double Run(double x)
    {
        out += a * (x - out);
        return out;
    }
};

// Sum over detuned copies of a band-limited wave with partial amplitudes amp[k] (k from 1).
// Each copy runs `cycles[c]` whole cycles over the sample, so a forward loop over all of it
// is seamless.
std::vector<double> DetunedPartials(size_t length, const std::vector<double> &cycles,
                                    const std::vector<double> &amp, uint32_t seed)
{
    Noise noise{seed};
    std::vector<double> wave(length, 0.0);
    for (double c : cycles)
    {
        std::vector<double> phase(amp.size());
        for (double &p : phase)
            p = (noise.Next() + 1.0) * 0.5;
        for (size_t i = 0; i < length; ++i)
        {
            double t = static_cast<double>(i) * c / static_cast<double>(length);
            double sum = 0.0;
            for (size_t k = 1; k < amp.size(); ++k)
                if (amp[k] != 0.0)
                    sum += amp[k] * SineTurns(static_cast<double>(k) * t + phase[k]);
            wave[i] += sum;
        }
    }
    return wave;
}

}  // namespace

double SineTurns(double turns)
{
    double t = turns - std::floor(turns);
    if (t > 0.5)
        t -= 1.0;
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
    double x = t * TWO_PI;
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int k = 1; k <= 9; ++k)
    {
        term *= -x2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

// Kick: a sine swept from about 180 Hz down to 48 Hz with a click of noise on top.
XmSample MakeKick()
{
    const double rate = RATE_REL12;
    const size_t length = static_cast<size_t>(0.40 * rate);
    std::vector<double> wave(length);
    Noise noise{0x4B1C4u};
    double sweep = 1.0, body = 1.0, click = 1.0, phase = 0.0;
    const double sweep_decay = DecayPerSample(0.032, rate);
    const double body_decay = DecayPerSample(0.17, rate);
    const double click_decay = DecayPerSample(0.003, rate);
    for (size_t i = 0; i < length; ++i)
    {
        double freq = 48.0 + 135.0 * sweep;
        phase += freq / rate;
        double x = 1.5 * body * SineTurns(phase) + 0.35 * click * noise.Next();
        wave[i] = Saturate(x);
        sweep *= sweep_decay;
        body *= body_decay;
        click *= click_decay;
    }
    FadeEnds(wave, 4, length / 8);
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.97));
    s.relative_note = 12;
    return s;
}

// Snare: two damped tones for the shell and high-passed noise for the wires.
XmSample MakeSnare()
{
    const double rate = RATE_REL24;
    const size_t length = static_cast<size_t>(0.28 * rate);
    std::vector<double> wave(length);
    Noise noise{0x5A4Eu};
    HighPass hp{0.75};
    LowPass lp{0.55};
    double tone = 1.0, wires = 1.0, p1 = 0.0, p2 = 0.0, bend = 1.0;
    const double tone_decay = DecayPerSample(0.055, rate);
    const double wire_decay = DecayPerSample(0.085, rate);
    const double bend_decay = DecayPerSample(0.02, rate);
    for (size_t i = 0; i < length; ++i)
    {
        p1 += (180.0 + 60.0 * bend) / rate;
        p2 += (330.0 + 80.0 * bend) / rate;
        double body = tone * (0.7 * SineTurns(p1) + 0.35 * SineTurns(p2));
        double hiss = wires * lp.Run(hp.Run(noise.Next()));
        wave[i] = Saturate(1.2 * body + 1.6 * hiss);
        tone *= tone_decay;
        wires *= wire_decay;
        bend *= bend_decay;
    }
    FadeEnds(wave, 4, length / 6);
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.95));
    s.relative_note = 24;
    return s;
}

static std::vector<double> HatNoise(size_t length, double seconds, uint32_t seed)
{
    const double rate = RATE_REL24;
    std::vector<double> wave(length);
    Noise noise{seed};
    HighPass hp1{0.55}, hp2{0.55};
    double env = 1.0;
    const double decay = DecayPerSample(seconds, rate);
    // A few inharmonic square-ish partials give the metal ring of a real hat.
    const double metal[6] = {2050.0, 3040.0, 3696.0, 5227.0, 5400.0, 8000.0};
    double phase[6] = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5};
    for (size_t i = 0; i < length; ++i)
    {
        double ring = 0.0;
        for (int m = 0; m < 6; ++m)
        {
            phase[m] += metal[m] / rate;
            ring += SineTurns(phase[m]) >= 0.0 ? 1.0 : -1.0;
        }
        double x = hp2.Run(hp1.Run(noise.Next() + 0.12 * ring));
        wave[i] = env * x;
        env *= decay;
    }
    return wave;
}

// Both hats are the same filtered noise; the open one rings longer and fades later.
static XmSample MakeHat(double seconds, double ring_seconds, uint32_t seed, size_t fade_part,
                        int relative_note)
{
    const size_t length = static_cast<size_t>(seconds * RATE_REL24);
    std::vector<double> wave = HatNoise(length, ring_seconds, seed);
    FadeEnds(wave, 2, length / fade_part);
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.9));
    s.relative_note = static_cast<int8_t>(relative_note);
    return s;
}

XmSample MakeClosedHat()
{
    return MakeHat(0.07, 0.016, 0x4A7Cu, 4, 24);
}

XmSample MakeOpenHat()
{
    // Played two semitones up (D-4) so that the hat instrument can map the open hat there.
    return MakeHat(0.26, 0.09, 0x4A70u, 3, 22);
}

// Bass: a saw with a sub sine whose brightness closes like a filter envelope during the first
// cycles; the last cycle is the steady tone and loops.
XmSample MakeBass()
{
    const size_t cycle = 256;  // relative note 36: a 256-sample cycle sounds as C-4
    const size_t cycles = 28;
    const size_t length = cycle * cycles;
    const size_t partials = 110;
    std::vector<double> wave(length);
    double bright = 1.0;
    const double bright_decay = 1.0 - 1.0 / (5.5 * static_cast<double>(cycle));
    for (size_t i = 0; i < length; ++i)
    {
        if (i < cycle * (cycles - 2))
            bright *= bright_decay;
        double cutoff = 5.0 + 34.0 * bright;
        double t = static_cast<double>(i % cycle) / static_cast<double>(cycle);
        double sum = 0.9 * SineTurns(t);
        for (size_t k = 1; k <= partials; ++k)
        {
            double r = static_cast<double>(k) / cutoff;
            double r2 = r * r;
            double a = 1.0 / (static_cast<double>(k) * (1.0 + r2 * r2));
            if (a < 1e-5)
                break;
            sum += a * SineTurns(static_cast<double>(k) * t);
        }
        wave[i] = sum;
    }
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.92));
    s.loop_type = 1;
    s.loop_start = static_cast<uint32_t>(cycle * (cycles - 1));
    s.loop_length = static_cast<uint32_t>(cycle);
    s.relative_note = 36;
    s.finetune = CONCERT_FINETUNE;
    return s;
}

// Pad: five detuned soft saws. The detuning does not fit whole cycles into the sample, so the
// sustain bounces in a ping-pong loop, where a turn has no jump in value.
XmSample MakePad()
{
    const size_t length = static_cast<size_t>(1.1 * RATE_REL12);
    std::vector<double> amp(30, 0.0);
    for (size_t k = 1; k < amp.size(); ++k)
    {
        double r = static_cast<double>(k) / 9.0;
        amp[k] = 1.0 / (static_cast<double>(k) * (1.0 + r * r));
    }
    const double cycle = 64.0;
    const double detune[5] = {1.0, 1.0058, 0.9942, 1.0117, 0.9884};
    std::vector<double> cycles;
    for (double d : detune)
        cycles.push_back(static_cast<double>(length) / cycle * d);
    std::vector<double> wave = DetunedPartials(length, cycles, amp, 0x9ADu);
    Tame(wave, 2.6);
    FadeEnds(wave, 64, 0);
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.9));
    s.loop_type = 2;
    s.loop_start = static_cast<uint32_t>(0.25 * RATE_REL12);
    s.loop_length = static_cast<uint32_t>(length) - s.loop_start;
    s.relative_note = 12;
    s.finetune = CONCERT_FINETUNE;
    return s;
}

// Lead: three slightly detuned saw/square blends; 255, 256 and 257 cycles over the sample keep
// the forward loop seamless while the copies beat against each other.
XmSample MakeLead()
{
    const size_t length = 16384;
    std::vector<double> amp(21, 0.0);
    for (size_t k = 1; k < amp.size(); ++k)
    {
        double r = static_cast<double>(k) / 13.0;
        double saw = 1.0 / static_cast<double>(k);
        double square = (k % 2) ? 1.0 / static_cast<double>(k) : 0.0;
        amp[k] = (0.6 * saw + 0.5 * square) / (1.0 + r * r);
    }
    std::vector<double> wave = DetunedPartials(length, {255.0, 256.0, 257.0}, amp, 0x1EADu);
    Tame(wave, 2.2);
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.9));
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(length);
    s.relative_note = 12;
    s.finetune = CONCERT_FINETUNE;
    return s;
}

// Chip: one cycle of a band-limited 25 % pulse, the classic arpeggio voice.
XmSample MakeChip()
{
    const size_t length = 64;
    std::vector<double> wave(length);
    for (size_t i = 0; i < length; ++i)
    {
        double t = static_cast<double>(i) / static_cast<double>(length);
        double sum = 0.0;
        for (int k = 1; k <= 24; ++k)
            sum += SineTurns(0.25 * k * 0.5) / k * SineTurns(k * t + 0.25);
        wave[i] = sum;
    }
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.85));
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(length);
    s.relative_note = 12;
    s.finetune = CONCERT_FINETUNE;
    return s;
}

// Pluck: a plucked string as partials that die away faster the higher they are.
XmSample MakePluck()
{
    const double rate = RATE_REL12;
    const size_t length = static_cast<size_t>(0.8 * rate);
    const int partials = 28;
    std::vector<double> wave(length, 0.0);
    std::vector<double> amp(partials + 1), decay(partials + 1);
    for (int k = 1; k <= partials; ++k)
    {
        amp[k] = SineTurns(0.09 * k) / k;
        decay[k] = DecayPerSample(0.45 / (1.0 + 0.35 * (k - 1)), rate);
    }
    for (size_t i = 0; i < length; ++i)
    {
        double t = static_cast<double>(i) / 64.0;
        double sum = 0.0;
        for (int k = 1; k <= partials; ++k)
        {
            sum += amp[k] * SineTurns(k * t);
            amp[k] *= decay[k];
        }
        wave[i] = sum;
    }
    FadeEnds(wave, 8, length / 5);
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.9));
    s.relative_note = 12;
    s.finetune = CONCERT_FINETUNE;
    return s;
}

// Crash: bright noise that loops; the instrument's envelope gives it its long decay.
XmSample MakeCrash()
{
    const size_t length = static_cast<size_t>(0.3 * RATE_REL24);
    std::vector<double> wave(length);
    Noise noise{0xC4A5u};
    HighPass hp{0.7};
    for (size_t i = 0; i < length; ++i)
        wave[i] = hp.Run(noise.Next());
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.85));
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(length);
    s.relative_note = 24;
    return s;
}

// Riser: darker band-limited noise; a portamento up brightens it as it climbs.
XmSample MakeRiser()
{
    const size_t length = static_cast<size_t>(0.3 * RATE_REL12);
    std::vector<double> wave(length);
    Noise noise{0x815Eu};
    LowPass lp{0.3};
    HighPass hp{0.9};
    for (size_t i = 0; i < length; ++i)
        wave[i] = hp.Run(lp.Run(noise.Next()));
    XmSample s = XmSampleFrom16(ToPcm(wave, 0.85));
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = static_cast<uint32_t>(length);
    s.relative_note = 12;
    return s;
}

}  // namespace compose
