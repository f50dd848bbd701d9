// The player's speed through its C interface, as a host sees it: renders a module looping (FT2
// rules unless asked otherwise, linear interpolation, stereo at 44.1 kHz) in 16-bit or float
// and prints, as its last line, the seconds of audio rendered per CPU second, as `xmrender
// --bench` and libxmp_render do.
// usage: c_interface_render MODULE.xm SECONDS [int16|float] [ft2|native]
#include "player/tolvarinesk.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

static double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int main(int argc, char **argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr,
                     "usage: c_interface_render MODULE.xm SECONDS [int16|float] [ft2|native]\n");
        return 2;
    }
    const bool is_float = argc > 3 && std::strcmp(argv[3], "float") == 0;
    const bool native = argc > 4 && std::strcmp(argv[4], "native") == 0;
    tolv_player *player = tolv_create();
    tolv_set_option(player, TOLV_OPTION_LOOPS, -1);
    tolv_set_option(player, TOLV_OPTION_RULES, native ? TOLV_RULES_NATIVE : TOLV_RULES_FT2);
    if (tolv_load_file(player, argv[1]) != TOLV_OK)
    {
        std::fprintf(stderr, "c_interface_render: %s\n", tolv_error_message(player));
        return 1;
    }
    const long frames = long(std::atof(argv[2]) * 44100);
    std::vector<int16_t> ints(4096 * 2);
    std::vector<float> floats(4096 * 2);
    long done = 0;
    const double before = CpuSeconds();
    while (done < frames)
    {
        const int got = is_float ? tolv_render_float(player, floats.data(), 4096)
                                 : tolv_render_int16(player, ints.data(), 4096);
        if (got <= 0)
            break;
        done += got;
    }
    const double cpu = CpuSeconds() - before;
    tolv_free(player);
    std::printf("rendered %.1f s of audio in %.3f s of CPU time\n", done / 44100.0, cpu);
    std::printf("%.1f seconds of audio per CPU second\n", cpu > 0 ? done / 44100.0 / cpu : 0.0);
    return 0;
}
