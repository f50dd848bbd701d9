// How loud the FT2 rules play beside libopenmpt: each module given rendered whole (at most
// 5 minutes, once through) by the C interface at its defaults and by libopenmpt at its own,
// both as float stereo at 44.1 kHz, and the RMS level of each in dB below full scale, with the
// difference. The figure tolvarinesk.h gives for TOLV_OPTION_GAIN comes from here.
// usage: ft2_level MODULE.xm...
#include "player/tolvarinesk.h"

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{

constexpr int RATE = 44100;
constexpr int PIECE = 4096;
constexpr size_t MOST_FRAMES = size_t(RATE) * 300;

// The RMS of float stereo frames in dB below full scale; -inf for silence.
double LevelDb(double sum_of_squares, size_t values)
{
    return values == 0 ? -INFINITY : 10.0 * std::log10(sum_of_squares / double(values));
}

double OwnLevel(const std::vector<char> &bytes)
{
    tolv_player *player = tolv_create();
    double sum = 0;
    size_t values = 0;
    if (player != nullptr && tolv_load_memory(player, bytes.data(), bytes.size()) == TOLV_OK)
    {
        std::vector<float> pcm(2 * PIECE);
        int got;
        while (values < 2 * MOST_FRAMES && (got = tolv_render_float(player, pcm.data(), PIECE)) > 0)
        {
            for (int i = 0; i < 2 * got; i++)
                sum += double(pcm[size_t(i)]) * pcm[size_t(i)];
            values += 2 * size_t(got);
        }
    }
    tolv_free(player);
    return LevelDb(sum, values);
}

double OpenmptLevel(const std::vector<char> &bytes)
{
    openmpt_module *module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    double sum = 0;
    size_t values = 0;
    if (module != nullptr)
    {
        std::vector<float> pcm(2 * PIECE);
        size_t got;
        while (values < 2 * MOST_FRAMES && (got = openmpt_module_read_interleaved_float_stereo(
                                                module, RATE, PIECE, pcm.data())) > 0)
        {
            for (size_t i = 0; i < 2 * got; i++)
                sum += double(pcm[i]) * pcm[i];
            values += 2 * got;
        }
        openmpt_module_destroy(module);
    }
    return LevelDb(sum, values);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: ft2_level MODULE.xm...\n");
        return 2;
    }
    std::printf("%-40s %10s %10s %8s\n", "module", "FT2 dBFS", "openmpt", "below");
    double total = 0;
    int counted = 0;
    for (int i = 1; i < argc; i++)
    {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        const double own = OwnLevel(bytes), other = OpenmptLevel(bytes);
        std::printf("%-40s %10.2f %10.2f %8.2f\n", argv[i], own, other, other - own);
        if (std::isfinite(own) && std::isfinite(other))
        {
            total += other - own;
            counted++;
        }
    }
    if (counted > 0)
        std::printf("mean: the FT2 rules play %.2f dB below libopenmpt (%d modules)\n",
                    total / counted, counted);
    return 0;
}
