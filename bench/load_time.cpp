// Load time per module: each file is read into memory once, then loaded from there again and
// again by the player's C interface (FastTracker 2's rules, as a host loads by default), by
// libxmp and by libopenmpt, and the CPU time of one load is printed for each, over the files
// that all three load. The best of a few rounds counts, so that other work on the machine
// weighs less. A load here ends where a host could start rendering.
// usage: load_time FILE.xm...
#include "player/tolvarinesk.h"

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr int ROUNDS = 5;
constexpr double ROUND_SECONDS = 0.02;  // loads of one file in a round take at least this

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Loaders
{
    tolv_player *ours = tolv_create();
    xmp_context xmp = xmp_create_context();
};

bool LoadOurs(Loaders &l, const std::vector<char> &bytes)
{
    return tolv_load_memory(l.ours, bytes.data(), bytes.size()) == TOLV_OK;
}

bool LoadXmp(Loaders &l, const std::vector<char> &bytes)
{
    if (xmp_load_module_from_memory(l.xmp, bytes.data(), long(bytes.size())) != 0)
        return false;
    xmp_release_module(l.xmp);
    return true;
}

bool LoadOpenmpt(Loaders &, const std::vector<char> &bytes)
{
    openmpt_module *module = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (module == nullptr)
        return false;
    openmpt_module_destroy(module);
    return true;
}

using Load = bool (*)(Loaders &, const std::vector<char> &);

// Seconds of CPU per load of `bytes`, the best round's; a negative value when it does not load.
double TimeLoad(Load load, Loaders &l, const std::vector<char> &bytes)
{
    if (!load(l, bytes))
        return -1.0;
    double best = 1e9;
    for (int round = 0; round < ROUNDS; round++)
    {
        int loads = 0;
        const double start = CpuSeconds();
        double now = start;
        while (loads < 3 || now - start < ROUND_SECONDS)
        {
            load(l, bytes);
            loads++;
            now = CpuSeconds();
        }
        best = std::min(best, (now - start) / loads);
    }
    return best;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: load_time FILE.xm...\n");
        return 2;
    }
    Loaders loaders;
    const Load loads[3] = {LoadOurs, LoadXmp, LoadOpenmpt};
    double sums[3] = {};
    int counted = 0, skipped = 0;
    size_t bytes_counted = 0;
    for (int i = 1; i < argc; i++)
    {
        std::ifstream in(argv[i], std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        double times[3];
        bool all = true;
        for (int k = 0; k < 3 && all; k++)
        {
            times[k] = TimeLoad(loads[k], loaders, bytes);
            all = times[k] >= 0;
        }
        if (!all)
        {
            skipped++;
            continue;
        }
        for (int k = 0; k < 3; k++)
            sums[k] += times[k];
        counted++;
        bytes_counted += bytes.size();
    }
    tolv_free(loaders.ours);
    xmp_free_context(loaders.xmp);
    std::printf("%d modules (%zu bytes in all; %d left out: not loaded by all three)\n", counted,
                bytes_counted, skipped);
    if (counted == 0)
        return 1;
    std::printf("ms per module: tolvarinesk %.3f  libxmp %.3f  libopenmpt %.3f\n",
                sums[0] * 1e3 / counted, sums[1] * 1e3 / counted, sums[2] * 1e3 / counted);
    return 0;
}
