// Interpolation beside libopenmpt's, in one run: render speed of each of the player's modes
// and of libopenmpt's filter lengths on a module, and the aliasing of each on a writer-made
// sine: one sine sample played at every note from C-0 to B-7, each note long enough for a
// fine spectrum, and the energy the output holds away from the tone's harmonics as the figure.
// Also what measuring levels costs: the same render with and without tolv_get_levels after
// every block.
// usage: interpolation_bench speed MODULE.xm SECONDS
//        interpolation_bench aliasing [PERIOD]
//        interpolation_bench levels MODULE.xm SECONDS
#include "player/tolvarinesk.h"
#include "xmwriter/xm_builder.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr int RATE = 44100;
constexpr int ROUNDS = 3;  // the best of these counts: other work on the machine weighs less

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One way of rendering: a name, and a function that renders `frames` stereo float frames of
// the module (or as many as it has) into `out`.
struct Renderer
{
    const char *name;
    int ours;  // TOLV_INTERPOLATION_* for the player, -1 for libopenmpt
    int taps;  // libopenmpt's filter length
};

const Renderer RENDERERS[] = {
    {"none",              TOLV_INTERPOLATION_NONE,   0},
    {"linear",            TOLV_INTERPOLATION_LINEAR, 0},
    {"cubic",             TOLV_INTERPOLATION_CUBIC,  0},
    {"sinc",              TOLV_INTERPOLATION_SINC,   0},
    {"libopenmpt 1 tap",  -1,                        1},
    {"libopenmpt 2 taps", -1,                        2},
    {"libopenmpt 4 taps", -1,                        4},
    {"libopenmpt 8 taps", -1,                        8},
};

// Renders up to `frames` frames of `bytes` into `out` (stereo float); with `looping` the song
// plays on. Returns the frames rendered, or -1 when the module does not load.
long Render(const Renderer &r, const std::vector<uint8_t> &bytes, long frames, bool looping,
            std::vector<float> &out)
{
    out.assign(size_t(frames) * 2, 0.0f);
    long done = 0;
    if (r.ours >= 0)
    {
        tolv_player *player = tolv_create();
        tolv_set_option(player, TOLV_OPTION_INTERPOLATION, r.ours);
        tolv_set_option(player, TOLV_OPTION_LOOPS, looping ? -1 : 0);
        if (tolv_load_memory(player, bytes.data(), bytes.size()) != TOLV_OK)
        {
            std::fprintf(stderr, "interpolation_bench: %s\n", tolv_error_message(player));
            tolv_free(player);
            return -1;
        }
        while (done < frames)
        {
            const int n = int(std::min<long>(4096, frames - done));
            const int got = tolv_render_float(player, out.data() + done * 2, n);
            if (got <= 0)
                break;
            done += got;
        }
        tolv_free(player);
        return done;
    }
    openmpt_module *module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr)
        return -1;
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                    r.taps);
    openmpt_module_set_repeat_count(module, looping ? -1 : 0);
    while (done < frames)
    {
        const size_t n = size_t(std::min<long>(4096, frames - done));
        const size_t got =
            openmpt_module_read_interleaved_float_stereo(module, RATE, n, out.data() + done * 2);
        if (got == 0)
            break;
        done += long(got);
    }
    openmpt_module_destroy(module);
    return done;
}

// [SECTION] Speed

int Speed(const char *path, double seconds)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty())
    {
        std::fprintf(stderr, "interpolation_bench: cannot read %s\n", path);
        return 1;
    }
    const long frames = long(seconds * RATE);
    std::vector<float> out;
    double libopenmpt8 = 0;
    std::vector<std::pair<const char *, double>> figures;
    for (const Renderer &r : RENDERERS)
    {
        double best = 1e30;
        for (int round = 0; round < ROUNDS; round++)
        {
            const double before = CpuSeconds();
            if (Render(r, bytes, frames, true, out) != frames)
            {
                std::fprintf(stderr, "interpolation_bench: %s did not render %s\n", r.name, path);
                return 1;
            }
            best = std::min(best, CpuSeconds() - before);
        }
        const double speed = seconds / best;
        figures.emplace_back(r.name, speed);
        if (r.ours < 0 && r.taps == 8)
            libopenmpt8 = speed;
    }
    std::printf("%-18s %10s %14s\n", "interpolation", "s/s", "x libopenmpt 8");
    for (const auto &[name, speed] : figures)
        std::printf("%-18s %10.1f %14.2f\n", name, speed, speed / libopenmpt8);
    return 0;
}

// [SECTION] Aliasing

constexpr int FFT_SIZE = 65536;
constexpr int SETTLE_FRAMES = 2048;   // after a note's start: its ramps are over
constexpr int BPM = 32;               // the longest ticks: 2.5 / 32 s
constexpr int SPEED = 20;             // ticks a row: 1.5625 s, room for the spectrum
constexpr double KAISER_BETA = 20.0;  // side lobes far below any figure here
constexpr int GUARD_BINS = 8;         // the window's main lobe, half its width and a little more
constexpr int REFERENCE_NOTE = 49;    // C-4: the tone's level is read here

// In-place radix-2 FFT of a power-of-two size.
void Fft(std::vector<std::complex<double>> &x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; i++)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / double(len);
        for (size_t i = 0; i < n; i += len)
            for (size_t k = 0; k < len / 2; k++)
            {
                const std::complex<double> w = std::polar(1.0, angle * double(k));
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
    }
}

double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; term > sum * 1e-17; k++)
    {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// |X|^2 of the left channel's FFT_SIZE frames from `first`, Kaiser-windowed, bins 0..N/2.
std::vector<double> PowerSpectrum(const std::vector<float> &pcm, long first)
{
    static std::vector<double> window;
    if (window.empty())
        for (int i = 0; i < FFT_SIZE; i++)
        {
            const double r = 2.0 * i / (FFT_SIZE - 1) - 1.0;
            window.push_back(BesselI0(KAISER_BETA * std::sqrt(1 - r * r)) / BesselI0(KAISER_BETA));
        }
    std::vector<std::complex<double>> x(FFT_SIZE);
    for (int i = 0; i < FFT_SIZE; i++)
        x[size_t(i)] = pcm[size_t(first + i) * 2] * window[size_t(i)];
    Fft(x);
    std::vector<double> power(FFT_SIZE / 2 + 1);
    for (int i = 0; i <= FFT_SIZE / 2; i++)
        power[size_t(i)] = std::norm(x[size_t(i)]);
    return power;
}

// What one note's spectrum holds: at the fundamental, away from every harmonic, away from the
// fundamental (harmonics counted in: everything that is not the tone).
struct NoteEnergy
{
    double tone;
    double outside_harmonics;
    double outside_tone;
};

NoteEnergy Measure(const std::vector<double> &power, double f0_bins)
{
    NoteEnergy e{};
    for (int bin = 0; bin <= FFT_SIZE / 2; bin++)
    {
        if (bin <= GUARD_BINS)
            continue;  // DC: no aliasing
        const double harmonic = std::round(bin / f0_bins);
        const bool near_harmonic =
            harmonic >= 1 && std::fabs(bin - harmonic * f0_bins) <= GUARD_BINS;
        const bool near_tone = std::fabs(bin - f0_bins) <= GUARD_BINS;
        if (near_tone)
            e.tone += power[size_t(bin)];
        else
            e.outside_tone += power[size_t(bin)];
        if (!near_harmonic && !near_tone)
            e.outside_harmonics += power[size_t(bin)];
    }
    return e;
}

std::vector<uint8_t> SineModule(int period)
{
    XmBuilder b;
    b.name = "sine";
    b.channels = 1;
    b.speed = SPEED;
    b.bpm = BPM;
    // A whole number of periods, so that the loop is seamless, at half full scale.
    std::vector<int16_t> wave(size_t(period) * std::max(1, 4096 / period));
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = int16_t(std::lround(16384.0 * std::sin(2 * M_PI * double(i) / period)));
    XmSample s = XmSampleFrom16(wave);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = uint32_t(wave.size());
    XmInstrument inst;
    inst.samples = {s};
    inst.MapNotes(1, 96, 0);
    b.AddInstrument(inst);
    // Rows of 256 at most: 96 notes over two patterns.
    for (int p = 0; p < 2; p++)
    {
        b.AddPattern(48);
        for (int row = 0; row < 48; row++)
            b.SetNote(p, row, 0, p * 48 + row + 1, 1);
        b.orders.push_back(uint8_t(p));
    }
    return b.Build();
}

double Db(double ratio)
{
    return ratio > 0 ? 10.0 * std::log10(ratio) : -999.0;
}

int Aliasing(int period)
{
    const std::vector<uint8_t> bytes = SineModule(period);
    const double row_frames = double(SPEED) * RATE * 2.5 / BPM;
    const long frames = long(96 * row_frames);
    std::printf("A sine of %d samples a period, each note C-0..B-7 for %.2f s; the energy away\n"
                "from the tone's harmonics (aliasing) and away from the tone itself (all that\n"
                "is not the tone), in dB below the tone's level at C-4. Per octave the worst\n"
                "note; then the mean energy over all notes and the worst.\n\n",
                period, row_frames / RATE);
    std::printf("%-18s", "aliasing");
    for (int octave = 0; octave < 8; octave++)
        std::printf("   oct %d", octave);
    std::printf(" %8s %8s %10s %10s\n", "mean", "worst", "all mean", "all worst");
    std::vector<float> pcm;
    for (const Renderer &r : RENDERERS)
    {
        if (Render(r, bytes, frames, false, pcm) < frames - long(row_frames))
        {
            std::fprintf(stderr, "interpolation_bench: %s did not render the sine\n", r.name);
            return 1;
        }
        std::vector<NoteEnergy> notes;
        for (int note = 1; note <= 96; note++)
        {
            const long first = long((note - 1) * row_frames) + SETTLE_FRAMES;
            // The tone's frequency from the linear table: 8363 Hz at C-4 for the sample's rate.
            const double f0 = 8363.0 * std::exp2((note - REFERENCE_NOTE) / 12.0) / period;
            notes.push_back(Measure(PowerSpectrum(pcm, first), f0 * FFT_SIZE / RATE));
        }
        const double reference = notes[REFERENCE_NOTE - 1].tone;
        double octave_worst[8] = {}, sum = 0, worst = 0, sum_all = 0, worst_all = 0;
        for (int note = 1; note <= 96; note++)
        {
            const NoteEnergy &e = notes[size_t(note - 1)];
            const double aliasing = e.outside_harmonics / reference;
            const double all = e.outside_tone / reference;
            octave_worst[(note - 1) / 12] = std::max(octave_worst[(note - 1) / 12], aliasing);
            sum += aliasing;
            worst = std::max(worst, aliasing);
            sum_all += all;
            worst_all = std::max(worst_all, all);
        }
        std::printf("%-18s", r.name);
        for (double w : octave_worst)
            std::printf(" %7.1f", Db(w));
        std::printf(" %8.1f %8.1f %10.1f %10.1f\n", Db(sum / 96), Db(worst), Db(sum_all / 96),
                    Db(worst_all));
    }
    return 0;
}

// [SECTION] The cost of measured levels

// CPU seconds to render `frames` of `bytes` (linear interpolation, looping) in blocks of 1024
// frames, reading the levels after each block when `measure`; the best of ROUNDS.
double LevelsRun(const std::vector<uint8_t> &bytes, long frames, bool measure)
{
    double best = 1e30;
    std::vector<float> out(1024 * 2);
    for (int round = 0; round < ROUNDS; round++)
    {
        tolv_player *player = tolv_create();
        tolv_set_option(player, TOLV_OPTION_LOOPS, -1);
        if (tolv_load_memory(player, bytes.data(), bytes.size()) != TOLV_OK)
        {
            tolv_free(player);
            return -1;
        }
        tolv_levels levels{};
        levels.size = sizeof levels;
        const double before = CpuSeconds();
        for (long done = 0; done < frames; done += 1024)
        {
            if (tolv_render_float(player, out.data(), 1024) <= 0)
                break;
            if (measure)
                tolv_get_levels(player, &levels);
        }
        best = std::min(best, CpuSeconds() - before);
        tolv_free(player);
    }
    return best;
}

int Levels(const char *path, double seconds)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    const long frames = long(seconds * RATE);
    const double plain = LevelsRun(bytes, frames, false);
    const double measured = LevelsRun(bytes, frames, true);
    if (plain <= 0 || measured <= 0)
    {
        std::fprintf(stderr, "interpolation_bench: cannot render %s\n", path);
        return 1;
    }
    std::printf("%-18s %10s\n", "levels", "s/s");
    std::printf("%-18s %10.1f\n", "not measured", seconds / plain);
    std::printf("%-18s %10.1f  (+%.1f%% CPU time)\n", "measured", seconds / measured,
                100.0 * (measured - plain) / plain);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "speed") == 0)
        return Speed(argv[2], std::atof(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "levels") == 0)
        return Levels(argv[2], std::atof(argv[3]));
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "aliasing") == 0)
        return Aliasing(argc == 3 ? std::max(2, std::atoi(argv[2])) : 16);
    std::fprintf(stderr, "usage: interpolation_bench speed MODULE.xm SECONDS\n"
                         "       interpolation_bench aliasing [PERIOD]\n"
                         "       interpolation_bench levels MODULE.xm SECONDS\n");
    return 2;
}
