// xmrender: renders an XM module to a sound file (16-bit stereo, 44.1 kHz; WAV, or FLAC by
// the file's extension) through the player's own block renderer, measures how fast the player
// renders, or tells what a module holds and how long its song lasts. By default the song plays
// once, to its end (the first row it would play a second time; by the native rules also the
// end of the order table); --loop plays on through the restart position until --seconds.
#include "player/player.h"
#include "tools/rules_option.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

using namespace tolv;

namespace
{

constexpr double LOOP_SECONDS = 600;                    // --loop without --seconds stops here
constexpr double ONCE_SECONDS = MOST_MEASURED_SECONDS;  // a song not ended by then stops here
constexpr uint32_t PIECE_FRAMES = 4096;

struct Options
{
    const char *module = nullptr;
    const char *output = nullptr;
    double seconds = 0;  // 0: not given
    bool loop = false;
    bool bench = false;
    bool info = false;
    uint32_t rules = RULES_FT2;  // RULES_FT2 or 0 (native)
};

void PrintUsage(FILE *to)
{
    std::fprintf(to,
                 "usage: xmrender MODULE.xm -o OUT.wav [--seconds S] [--loop] [--rules R]\n"
                 "       xmrender MODULE.xm --bench [--seconds S] [--loop] [--rules R]\n"
                 "       xmrender MODULE.xm --info [--rules R]\n"
                 "Renders 16-bit stereo at 44100 Hz; OUT.flac writes FLAC, anything else WAV.\n"
                 "  --seconds S   render S seconds (default: the song once, to its end: the\n"
                 "                first row it would play again; by the native rules also\n"
                 "                the end of the order table)\n"
                 "  --loop        play on through the song's restart position (10 minutes\n"
                 "                unless --seconds says otherwise)\n"
                 "  --bench       render without writing; the last line is the seconds of\n"
                 "                audio rendered per CPU second\n"
                 "  --info        print the module's title, counts and the song's length\n"
                 "%s",
                 RULES_HELP);
}

// Nonzero when the options make sense; prints why not otherwise.
int ParseOptions(int argc, char **argv, Options &o)
{
    for (int i = 1; i < argc; i++)
    {
        std::string a = argv[i];
        if (a == "-h" || a == "--help")
        {
            PrintUsage(stdout);
            std::exit(0);
        }
        else if (a == "-o" && i + 1 < argc)
            o.output = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
        {
            char *end = nullptr;
            o.seconds = std::strtod(argv[++i], &end);
            if (*end || !(o.seconds > 0) || o.seconds > 86400)
            {
                std::fprintf(stderr, "xmrender: --seconds wants a number above 0, not '%s'\n",
                             argv[i]);
                return 0;
            }
        }
        else if (a == "--loop")
            o.loop = true;
        else if (a == "--info")
            o.info = true;
        else if (a == "--rules" && i + 1 < argc)
        {
            if (!ParseRules(argv[++i], o.rules))
            {
                std::fprintf(stderr, "xmrender: --rules is ft2 or native, not '%s'\n", argv[i]);
                return 0;
            }
        }
        else if (a == "--bench")
            o.bench = true;
        else if (a.size() > 1 && a[0] == '-')
        {
            std::fprintf(stderr, "xmrender: unknown option '%s'\n", argv[i]);
            return 0;
        }
        else if (!o.module)
            o.module = argv[i];
        else
        {
            std::fprintf(stderr, "xmrender: one module at a time ('%s')\n", argv[i]);
            return 0;
        }
    }
    if (!o.module || (!o.output && !o.bench && !o.info))
    {
        PrintUsage(stderr);
        return 0;
    }
    return 1;
}

bool EndsWith(const char *text, const char *suffix)
{
    size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && strcasecmp(text + n - m, suffix) == 0;
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// m:ss.mmm, as trackers and players show a song's length.
std::string Clock(int32_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d.%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

void PrintInfo(const ModuleInfo &info, uint32_t rules)
{
    std::printf("title:       %s\n", info.title);
    std::printf("orders:      %d\n", info.song_length);
    std::printf("channels:    %d\n", info.channels);
    std::printf("patterns:    %d\n", info.patterns);
    std::printf("instruments: %d\n", info.instruments);
    std::printf("samples:     %d\n", info.samples);
    std::printf("frequencies: %s\n", info.linear ? "linear" : "amiga");
    std::printf("rules:       %s\n", RulesName(rules));
    if (info.duration_ms < 0)
        std::printf("length:      more than 4 hours (the song does not end)\n");
    else
        std::printf("length:      %s\n", Clock(info.duration_ms).c_str());
}

// One line on the terminal, redrawn in place.
void DrawProgress(double fraction, double seconds_done)
{
    constexpr int WIDTH = 40;
    int filled = int(std::clamp(fraction, 0.0, 1.0) * WIDTH);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %6.1f s", filled,
                 "########################################", WIDTH - filled, "",
                 int(std::clamp(fraction, 0.0, 1.0) * 100), seconds_done);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!ParseOptions(argc, argv, o))
        return 2;

    FILE *probe = std::fopen(o.module, "rb");
    if (!probe)
    {
        std::fprintf(stderr, "xmrender: cannot open '%s': %s\n", o.module, std::strerror(errno));
        return 1;
    }
    std::fclose(probe);
    uint32_t flags = SOURCE_FILE | o.rules | (o.loop ? 0 : NO_LOOP);
    if (!OpenRender(o.module, 0, flags))
    {
        std::fprintf(stderr, "xmrender: '%s' is not an XM module the player can load\n", o.module);
        return 1;
    }
    ModuleInfo info{};
    GetModuleInfo(&info);
    if (o.info)
    {
        PrintInfo(info, o.rules);
        CloseRender();
        return 0;
    }

    SNDFILE *file = nullptr;
    if (!o.bench)
    {
        SF_INFO info{};
        info.samplerate = FRAMES_PER_SECOND;
        info.channels = 2;
        info.format = EndsWith(o.output, ".flac") ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                                  : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        file = sf_open(o.output, SFM_WRITE, &info);
        if (!file)
        {
            std::fprintf(stderr, "xmrender: cannot write '%s': %s\n", o.output,
                         sf_strerror(nullptr));
            CloseRender();
            return 1;
        }
    }

    const double limit_seconds = o.seconds > 0 ? o.seconds : o.loop ? LOOP_SECONDS : ONCE_SECONDS;
    const uint64_t limit = uint64_t(std::llround(limit_seconds * FRAMES_PER_SECOND));
    const bool show_progress = isatty(STDERR_FILENO);
    // The song's end comes first when it is known to come before the limit.
    const uint64_t song_frames = uint64_t(info.duration_ms) * FRAMES_PER_SECOND / 1000;
    const uint64_t expected =
        !o.loop && info.duration_ms > 0 ? std::min(song_frames, limit) : limit;
    std::vector<int16_t> piece(PIECE_FRAMES * 2);
    uint64_t frames = 0;
    int status = 0;
    const double cpu_before = CpuSeconds();
    while (frames < limit)
    {
        uint32_t want = uint32_t(std::min<uint64_t>(PIECE_FRAMES, limit - frames));
        uint32_t got = RenderFrames(piece.data(), want);
        if (file && got && sf_writef_short(file, piece.data(), got) != sf_count_t(got))
        {
            std::fprintf(stderr, "\nxmrender: writing '%s' failed: %s\n", o.output,
                         sf_strerror(file));
            status = 1;
            break;
        }
        frames += got;
        if (show_progress && (frames / PIECE_FRAMES) % 8 == 0)
            DrawProgress(double(frames) / double(expected), double(frames) / FRAMES_PER_SECOND);
        if (got < want)
            break;
    }
    const double render_cpu = CpuSeconds() - cpu_before;  // with --bench nothing but rendering
    if (show_progress)
        std::fprintf(stderr, "\r\033[K");
    bool ended = RenderEnded();
    CloseRender();
    if (file && sf_close(file) != 0 && status == 0)
    {
        std::fprintf(stderr, "xmrender: closing '%s' failed\n", o.output);
        status = 1;
    }
    if (status)
        return status;

    double seconds = double(frames) / FRAMES_PER_SECOND;
    if (o.seconds == 0 && !ended)
        std::fprintf(
            stderr, o.loop ? "xmrender: note: stopped after 10 minutes; --seconds sets the length\n"
                           : "xmrender: note: the song did not reach its end within 4 hours; "
                             "stopped there. --seconds sets the length\n");
    if (o.bench)
    {
        std::printf("rendered %.1f s of audio in %.3f s of CPU time\n", seconds, render_cpu);
        std::printf("%.1f seconds of audio per CPU second\n",
                    render_cpu > 0 ? seconds / render_cpu : 0.0);
    }
    else
        std::fprintf(stderr, "xmrender: wrote %.1f s to %s\n", seconds, o.output);
    return 0;
}
