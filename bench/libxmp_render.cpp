// The yardstick for the player's speed: renders a module with libxmp (linear interpolation,
// 16-bit stereo at 44.1 kHz) through its public API only and prints, as its last line, the
// seconds of audio rendered per CPU second, as `xmrender --bench` does.
// usage: libxmp_render MODULE.xm SECONDS
#include <xmp.h>

#include <cstdio>
#include <cstdlib>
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
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: libxmp_render MODULE.xm SECONDS\n");
        return 2;
    }
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module(ctx, argv[1]) != 0)
    {
        std::fprintf(stderr, "libxmp_render: cannot load %s\n", argv[1]);
        return 1;
    }
    if (xmp_start_player(ctx, 44100, 0) != 0)
        return 1;
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    const long frames = long(std::atof(argv[2]) * 44100);
    std::vector<short> buffer(4096 * 2);
    long done = 0;
    double before = CpuSeconds();
    while (done < frames)
    {
        if (xmp_play_buffer(ctx, buffer.data(), int(buffer.size() * sizeof(short)), 0) != 0)
            break;
        done += 4096;
    }
    double cpu = CpuSeconds() - before;
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    std::printf("rendered %.1f s of audio in %.3f s of CPU time\n", done / 44100.0, cpu);
    std::printf("%.1f seconds of audio per CPU second\n", cpu > 0 ? done / 44100.0 / cpu : 0.0);
    return 0;
}
