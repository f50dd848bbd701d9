// xmrender: renders XM modules to sound files through the C player library, each exactly as
// the player plays it: in any format the linked libsndfile writes, at any rate, 16 or 24-bit
// or float, one file per module (several on as many threads, one player each) or one per
// channel (--stems); or tells what modules hold (--info, also as JSON), or measures how fast
// the player renders (--bench). By default a song plays once, to its end.
#include "player/tolvarinesk.h"
#include "tools/module_report.h"
#include "tools/options.h"
#include "tools/player_setup.h"
#include "tools/sound_formats.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolv;

namespace
{

constexpr const char *PROGRAM = "xmrender";
constexpr double LOOP_SECONDS = 600;        // --loop without --seconds stops here
constexpr double ONCE_SECONDS = 4 * 3600;   // a song the library finds no end of stops here
constexpr double MOST_SECONDS = 24 * 3600;  // the longest --seconds
constexpr int PIECE_FRAMES = 4096;
constexpr int MOST_JOBS = 256;

const char HELP_TOP[] =
    "Usage: xmrender [OPTION]... MODULE... -o OUT\n"
    "       xmrender --info [--json] MODULE...\n"
    "       xmrender --bench [OPTION]... MODULE...\n"
    "Renders XM (FastTracker 2 extended module) files to sound files through the Tolvarinesk\n"
    "player, exactly as it plays them. A MODULE '-' is read from standard input.\n"
    "\n"
    "Output:\n"
    "  -o, --output=OUT      where to write:\n"
    "                          FILE   one module into FILE\n"
    "                          DIR/   each module into DIR, named after it (a/song.xm into\n"
    "                                 DIR/song.wav); also a DIR that exists without the /\n"
    "                          NAME   with %b for each module's name without its extension\n"
    "                                 (\"out/%b.flac\"), %c for the channel of --stems, %% a %\n"
    "                          -      standard output, raw PCM unless --format says otherwise\n"
    "  -f, --format=FMT      wav, flac, ogg (Vorbis), opus, mp3, aiff or raw (headerless,\n"
    "                        little-endian); by default OUT's extension chooses (.wav .flac\n"
    "                        .ogg .opus .mp3 .aiff .raw), WAV when it has none; an extension\n"
    "                        of no format is refused\n"
    "      --bits=16|24      bits of the samples of wav, flac, aiff and raw (default 16)\n"
    "      --float           32-bit float samples (wav, aiff, raw), not clipped\n"
    "      --channels=1|2    mono or stereo (the default)\n"
    "      --gain=DB         output gain, -100 to +24 dB (default 0)\n"
    "      --stems           one file per channel of the module, each channel alone and all\n"
    "                        of the same length, whose sum is the mix; each name gets -chNN\n"
    "                        before its extension (song-ch01.wav) unless OUT has %c\n"
    "  -j, --jobs=N          render N files at a time, each on a thread of its own (0: one\n"
    "                        for each processor; default 1)\n"
    "\n"
    "Length:\n"
    "  -s, --seconds=S       render S seconds (default: the song once, to its end: the first\n"
    "                        row it would play again; by the native rules also the end of the\n"
    "                        order table)\n"
    "      --loop            play on through the song's restart position (10 minutes unless\n"
    "                        --seconds says otherwise)\n"
    "      --fade=S          fade out over the last S seconds of a --seconds cut\n"
    "\n"
    "Player:\n";
const char HELP_BOTTOM[] =
    "\n"
    "Other:\n"
    "      --info            print what each module holds instead of rendering: title,\n"
    "                        tracker, counts, tempo, the song's length, and the names of the\n"
    "                        instruments and samples\n"
    "      --json            with --info: the same as one JSON object per module and line\n"
    "      --bench           render without writing; the last line is the seconds of audio\n"
    "                        rendered per CPU second\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the player library's version and exit\n"
    "\n"
    "Into a pipe (-o - when standard output is one) go raw, flac, ogg, opus and mp3; wav and\n"
    "aiff rewrite their header when done and need a file. Opus takes the rates 8000, 12000,\n"
    "16000, 24000 and 48000 (its default); mp3 those from 8000 to 48000 that MPEG has.\n"
    "\n"
    "One line on standard error tells how each file went. Exit status: 0 when every file\n"
    "was written (or every module reported), 1 when any module could not be read, loaded or\n"
    "written, 2 for a wrong command line.\n";

enum OptionId
{
    OPTION_OUTPUT,
    OPTION_FORMAT,
    OPTION_BITS,
    OPTION_FLOAT,
    OPTION_CHANNELS,
    OPTION_GAIN,
    OPTION_STEMS,
    OPTION_JOBS,
    OPTION_SECONDS,
    OPTION_LOOP,
    OPTION_FADE,
    OPTION_INFO,
    OPTION_JSON,
    OPTION_BENCH,
};

// How the output name turns into file names.
enum OutputKind
{
    OUTPUT_NONE,       // --info or --bench
    OUTPUT_FILE,       // the one name
    OUTPUT_DIRECTORY,  // DIR/name.ext
    OUTPUT_PATTERN,    // %b and %c replaced
    OUTPUT_STDOUT,     // -
};

struct Options
{
    std::vector<const char *> modules;
    const char *output = nullptr;
    const SoundFormat *format = nullptr;  // --format, null: by the output's name
    SampleKind kind = SAMPLES_16;
    bool kind_asked = false;  // --bits or --float given
    bool rate_given = false;
    double seconds = 0;  // 0: not given
    double fade = 0;     // seconds, 0: none
    bool loop = false;
    bool stems = false;
    bool info = false;
    bool json = false;
    bool bench = false;
    long jobs = 1;
    PlayerSettings settings;
    StartPoint start{};
    // Worked out from the above once read:
    OutputKind output_kind = OUTPUT_NONE;
    int sf_format = 0;  // libsndfile's format word
};

// A module of the command line.
struct Module
{
    const char *path = nullptr;
    std::vector<uint8_t> bytes;  // read ahead only for standard input and --stems
    bool read = false;           // `bytes` holds the file
    int channels = 0;            // known ahead only for --stems
};

// One file to write (or one render to time).
struct Job
{
    size_t module;       // index into the modules
    int channel;         // the channel heard alone (--stems), -1 for the mix
    std::string output;  // file name, "-" for standard output, "" for --bench
    size_t result;       // index of its result
};

// How a job went: what it prints, once every job before it has printed.
struct Result
{
    bool done = false;
    bool ok = false;
    std::string out;  // standard output (--bench figures)
    std::string err;  // standard error (the summary line and notes)
};

bool TakeRenderOption(Options &o, int id, const char *value)
{
    long number = 0;
    double decimal = 0;
    switch (id)
    {
        case OPTION_OUTPUT: o.output = value; return true;
        case OPTION_FORMAT:
            o.format = FormatNamed(value);
            if (o.format == nullptr)
                return UsageError(PROGRAM, "--format is one of %s, not '%s'", FormatNames().c_str(),
                                  value);
            return true;
        case OPTION_BITS:
            if (std::strcmp(value, "16") != 0 && std::strcmp(value, "24") != 0)
                return UsageError(PROGRAM, "--bits is 16 or 24, not '%s' (--float for floats)",
                                  value);
            o.kind = value[0] == '1' ? SAMPLES_16 : SAMPLES_24;
            o.kind_asked = true;
            return true;
        case OPTION_FLOAT:
            o.kind = SAMPLES_FLOAT;
            o.kind_asked = true;
            return true;
        case OPTION_CHANNELS:
            if (!ParseInteger(value, 1, 2, number))
                return UsageError(PROGRAM, "--channels is 1 or 2, not '%s'", value);
            o.settings.channels = int32_t(number);
            return true;
        case OPTION_GAIN:
            if (!ParseDecimal(value, -100, 24, decimal))
                return UsageError(PROGRAM, "--gain is -100 to 24 dB, not '%s'", value);
            o.settings.gain_mb = int32_t(std::lround(decimal * 100));
            return true;
        case OPTION_STEMS: o.stems = true; return true;
        case OPTION_JOBS:
            if (!ParseInteger(value, 0, MOST_JOBS, number))
                return UsageError(PROGRAM, "--jobs is 0 to %d, not '%s'", MOST_JOBS, value);
            o.jobs = number;
            return true;
        case OPTION_SECONDS:
            if (!ParseDecimal(value, 0, MOST_SECONDS, decimal) || decimal <= 0)
                return UsageError(PROGRAM, "--seconds wants a number above 0, not '%s'", value);
            o.seconds = decimal;
            return true;
        case OPTION_LOOP: o.loop = true; return true;
        case OPTION_FADE:
            if (!ParseDecimal(value, 0, MOST_SECONDS, decimal))
                return UsageError(PROGRAM, "--fade wants seconds, not '%s'", value);
            o.fade = decimal;
            return true;
        case OPTION_INFO: o.info = true; return true;
        case OPTION_JSON: o.json = true; return true;
        case OPTION_BENCH: o.bench = true; return true;
        default:
            if (id == PLAYER_OPTION_RATE)
                o.rate_given = true;
            return TakePlayerOption(PROGRAM, id, value, o.settings, o.start);
    }
}

bool IsDirectory(const char *path)
{
    struct stat s = {};
    return stat(path, &s) == 0 && S_ISDIR(s.st_mode);
}

// Works out where the files go and in which format; false after a usage error.
bool PlanOutput(Options &o)
{
    if (o.json)
        o.info = true;
    if (o.info || o.bench)
        return true;
    if (o.output == nullptr)
        return UsageError(PROGRAM, "no output: -o FILE, -o DIR/ or -o - (or --info or --bench)");
    const std::string out = o.output;
    const size_t outputs = o.modules.size() > 1 || o.stems ? 2 : 1;
    bool has_extension = false;
    const SoundFormat *by_name = nullptr;
    if (out == "-")
    {
        o.output_kind = OUTPUT_STDOUT;
        if (outputs > 1)
            return UsageError(PROGRAM, "-o - takes one module and no --stems");
        if (isatty(STDOUT_FILENO))
            return UsageError(PROGRAM, "standard output is a terminal: redirect it or pipe it");
        if (o.format == nullptr)
            o.format = FormatNamed("raw");
        // A pipe cannot be sought in; wav and aiff go back to their header at the end.
        if (!o.format->pipes && lseek(STDOUT_FILENO, 0, SEEK_CUR) < 0)
            return UsageError(PROGRAM, "%s cannot be written into a pipe; these can: %s",
                              o.format->name, PipeFormatNames().c_str());
    }
    else if (out.back() == '/' || IsDirectory(o.output))
    {
        o.output_kind = OUTPUT_DIRECTORY;
        if (o.format == nullptr)
            o.format = FormatNamed("wav");
    }
    else
    {
        o.output_kind = out.find('%') != std::string::npos ? OUTPUT_PATTERN : OUTPUT_FILE;
        if (o.output_kind == OUTPUT_FILE && o.modules.size() > 1)
            return UsageError(PROGRAM,
                              "%zu modules into one file: -o DIR/ or a name with %%b gives "
                              "each its own",
                              o.modules.size());
        if (o.output_kind == OUTPUT_PATTERN && o.modules.size() > 1 &&
            out.find("%b") == std::string::npos)
            return UsageError(PROGRAM, "%zu modules into '%s': the name needs %%b",
                              o.modules.size(), o.output);
        by_name = FormatOfFileName(o.output, has_extension);
        if (has_extension && by_name == nullptr && o.format == nullptr)
            return UsageError(PROGRAM, "'%s': no format has that extension; the formats are %s",
                              o.output, FormatNames().c_str());
        if (by_name != nullptr && o.format != nullptr && by_name != o.format)
            return UsageError(PROGRAM, "'%s' names %s, --format says %s", o.output, by_name->name,
                              o.format->name);
        if (o.format == nullptr)
            o.format = by_name != nullptr ? by_name : FormatNamed("wav");
    }
    if (!o.rate_given)
        o.settings.rate = o.format->default_rate;
    std::string error;
    o.sf_format = SoundFileFormat(*o.format, o.kind, o.kind_asked, o.settings.rate,
                                  o.settings.channels, error);
    if (o.sf_format == 0)
        return UsageError(PROGRAM, "%s", error.c_str());
    return true;
}

bool CheckOptions(Options &o)
{
    if (o.modules.empty())
        return UsageError(PROGRAM, "no module given");
    if (o.fade > 0 && o.seconds == 0)
        return UsageError(PROGRAM, "--fade fades out the end of a --seconds cut: give --seconds");
    if (o.fade > o.seconds)
        return UsageError(PROGRAM, "--fade %g is longer than --seconds %g", o.fade, o.seconds);
    if (o.stems && (o.info || o.bench))
        return UsageError(PROGRAM, "--stems writes files: not with --info or --bench");
    if (std::count_if(o.modules.begin(), o.modules.end(),
                      [](const char *m) { return std::strcmp(m, "-") == 0; }) > 1)
        return UsageError(PROGRAM, "standard input can be read only once");
    if (o.jobs == 0)
        o.jobs = std::max(1u, std::thread::hardware_concurrency());
    o.settings.loops = o.loop ? -1 : 0;
    return PlanOutput(o);
}

// A module's file name without its folder and extension: the %b of a pattern.
std::string BaseName(const char *path)
{
    if (std::strcmp(path, "-") == 0)
        return "stdin";
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    if (const size_t slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name;
}

// "-ch03" for channel 2 (counted from 0): the stem's mark in a name without %c.
std::string StemMark(int channel)
{
    char text[16];
    std::snprintf(text, sizeof text, "-ch%02d", channel + 1);
    return text;
}

// `name` with `mark` before its extension.
std::string InsertBeforeExtension(const std::string &name, const std::string &mark)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const bool has_dot =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return has_dot ? name.substr(0, dot) + mark + name.substr(dot) : name + mark;
}

std::string OutputName(const Options &o, const char *module, int channel)
{
    std::string name;
    bool marked = false;
    switch (o.output_kind)
    {
        case OUTPUT_NONE: return "";
        case OUTPUT_STDOUT: return "-";
        case OUTPUT_FILE: name = o.output; break;
        case OUTPUT_DIRECTORY:
            name = o.output;
            if (name.back() != '/')
                name += '/';
            name += BaseName(module) + "." + FormatExtension(*o.format);
            break;
        case OUTPUT_PATTERN:
            for (const char *p = o.output; *p != 0; p++)
            {
                if (p[0] == '%' && p[1] == 'b')
                    name += BaseName(module);
                else if (p[0] == '%' && p[1] == 'c' && channel >= 0)
                {
                    char text[16];
                    std::snprintf(text, sizeof text, "%02d", channel + 1);
                    name += text;
                    marked = true;
                }
                else if (p[0] == '%' && p[1] == '%')
                    name += '%';
                else
                {
                    name += *p;
                    continue;
                }
                p++;
            }
            break;
    }
    return channel >= 0 && !marked ? InsertBeforeExtension(name, StemMark(channel)) : name;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One line on the terminal, redrawn in place.
void DrawProgress(double fraction, double seconds_done)
{
    constexpr int WIDTH = 40;
    const double f = std::clamp(fraction, 0.0, 1.0);
    const int filled = int(f * WIDTH);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %6.1f s", filled,
                 "########################################", WIDTH - filled, "", int(f * 100),
                 seconds_done);
    std::fflush(stderr);
}

// Scales the frames of a piece that fall into the fade-out at the cut's end: linearly from
// full at `fade_from` to silence at `end`.
template <typename Value>
void FadePiece(Value *pcm, int frames, int channels, uint64_t first, uint64_t fade_from,
               uint64_t end)
{
    // Most pieces lie before the fade: they are left as they are without a look at each frame.
    const int from =
        fade_from > first ? int(std::min<uint64_t>(fade_from - first, uint64_t(frames))) : 0;
    for (int i = from; i < frames; i++)
    {
        const uint64_t frame = first + uint64_t(i);
        const double gain = double(end - frame) / double(end - fade_from);
        for (int c = 0; c < channels; c++)
        {
            Value &v = pcm[i * channels + c];
            if constexpr (sizeof(Value) == sizeof(int16_t))
                v = Value(std::lround(double(v) * gain));
            else
                v = Value(double(v) * gain);
        }
    }
}

// Renders one job with `player`, writing its file; fills `result`.
void RenderJob(tolv_player *player, const Options &o, Module &module, const Job &job,
               bool show_progress, Result &result)
{
    std::string error;
    std::vector<uint8_t> own_bytes;
    const std::vector<uint8_t> *bytes = &module.bytes;
    if (!module.read)
    {
        if (!ReadModuleBytes(module.path, own_bytes, error))
        {
            result.err = std::string(PROGRAM) + ": " + error + "\n";
            return;
        }
        bytes = &own_bytes;
    }
    if (!LoadModule(player, o.settings, *bytes, module.path, o.start, error))
    {
        result.err = std::string(PROGRAM) + ": " + error + "\n";
        return;
    }
    own_bytes = {};
    // Mutes outlast a load: each job sets all of them.
    for (int c = 0; c < 32; c++)
        tolv_mute_channel(player, c, job.channel >= 0 && c != job.channel);

    const int rate = o.settings.rate;
    const int channels = o.settings.channels;
    const double limit_seconds = o.seconds > 0 ? o.seconds : o.loop ? LOOP_SECONDS : ONCE_SECONDS;
    const uint64_t limit = uint64_t(std::llround(limit_seconds * rate));
    const uint64_t fade_from = limit - std::min(limit, uint64_t(std::llround(o.fade * rate)));
    tolv_module_info info{};
    tolv_get_module_info(player, &info);
    tolv_position position{};
    tolv_get_position(player, &position);
    // The song's end comes first when it is known to come before the limit.
    const int64_t song_ms = int64_t(info.duration_ms) - position.time_ms;
    const uint64_t expected = !o.loop && info.duration_ms > 0 && song_ms > 0
                                  ? std::min(uint64_t(song_ms) * uint64_t(rate) / 1000, limit)
                                  : limit;

    SNDFILE *file = nullptr;
    if (!job.output.empty())
    {
        file = OpenSoundFile(job.output.c_str(), o.sf_format, rate, channels, error);
        if (file == nullptr)
        {
            result.err = std::string(PROGRAM) + ": " + error + "\n";
            return;
        }
    }
    const bool as_float = o.kind != SAMPLES_16 || (o.format != nullptr && o.format->codec != 0);
    std::vector<int16_t> pcm16(as_float ? 0 : size_t(PIECE_FRAMES) * size_t(channels));
    std::vector<float> pcm_float(as_float ? size_t(PIECE_FRAMES) * size_t(channels) : 0);
    const std::string shown_name = job.output == "-" ? "standard output" : job.output;
    uint64_t frames = 0;
    const double cpu_before = ThreadCpuSeconds();
    while (frames < limit)
    {
        const int want = int(std::min<uint64_t>(PIECE_FRAMES, limit - frames));
        const int got = as_float ? tolv_render_float(player, pcm_float.data(), want)
                                 : tolv_render_int16(player, pcm16.data(), want);
        if (got < 0)
        {
            error = std::string("rendering failed: ") + tolv_error_message(player);
            break;
        }
        if (as_float)
            FadePiece(pcm_float.data(), got, channels, frames, fade_from, limit);
        else
            FadePiece(pcm16.data(), got, channels, frames, fade_from, limit);
        const sf_count_t written = file == nullptr ? got
                                   : as_float      ? sf_writef_float(file, pcm_float.data(), got)
                                                   : sf_writef_short(file, pcm16.data(), got);
        if (written != got)
        {
            error = "writing " + shown_name + " failed: " + sf_strerror(file);
            break;
        }
        frames += uint64_t(got);
        if (show_progress && (frames / PIECE_FRAMES) % 8 == 0)
            DrawProgress(double(frames) / double(expected), double(frames) / rate);
        if (got < want)
            break;
    }
    const double render_cpu = ThreadCpuSeconds() - cpu_before;  // --bench: nothing but rendering
    if (show_progress)
        std::fprintf(stderr, "\r\033[K");
    if (file != nullptr && sf_close(file) != 0 && error.empty())
        error = "closing " + shown_name + " failed";
    if (!error.empty())
    {
        // What was written of a failed file is no use to anyone.
        if (!job.output.empty() && job.output != "-")
            unlink(job.output.c_str());
        result.err = std::string(PROGRAM) + ": " + error + "\n";
        return;
    }

    tolv_get_position(player, &position);
    const double seconds = double(frames) / rate;
    char line[512];
    if (o.seconds == 0 && !position.ended)
        result.err += o.loop ? "xmrender: note: stopped after 10 minutes; --seconds sets the "
                               "length\n"
                             : "xmrender: note: the song did not reach its end within 4 hours; "
                               "stopped there. --seconds sets the length\n";
    if (o.bench)
    {
        std::snprintf(line, sizeof line,
                      "rendered %.1f s of audio in %.3f s of CPU time\n"
                      "%.1f seconds of audio per CPU second\n",
                      seconds, render_cpu, render_cpu > 0 ? seconds / render_cpu : 0.0);
        result.out = line;
    }
    else
    {
        std::snprintf(line, sizeof line, "xmrender: wrote %.1f s to %s\n", seconds,
                      shown_name.c_str());
        result.err += line;
    }
    result.ok = true;
}

// --info: each module's report, in order.
int ReportModules(const Options &o)
{
    tolv_player *player = tolv_create();
    if (player == nullptr)
    {
        std::fprintf(stderr, "xmrender: out of memory\n");
        return 1;
    }
    int status = 0;
    for (size_t i = 0; i < o.modules.size(); i++)
    {
        const char *path = o.modules[i];
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadModuleBytes(path, bytes, error) ||
            !LoadModule(player, o.settings, bytes, path, StartPoint{}, error))
        {
            std::fflush(stdout);
            std::fprintf(stderr, "xmrender: %s\n", error.c_str());
            status = 1;
            continue;
        }
        const std::string report = o.json ? ModuleReportJson(player, path, o.settings.rules)
                                          : ModuleReportText(player, path, o.settings.rules);
        std::printf("%s%s", i > 0 && !o.json ? "\n" : "", report.c_str());
    }
    tolv_free(player);
    return status;
}

// The jobs of the command line: one per module, or one per channel with --stems (those
// modules are loaded here to count them). A module that fails here gets its result at once.
bool PlanJobs(const Options &o, std::vector<Module> &modules, std::vector<Job> &jobs,
              std::vector<Result> &results)
{
    tolv_player *probe = nullptr;
    for (size_t m = 0; m < modules.size(); m++)
    {
        Module &module = modules[m];
        std::string error;
        if (o.stems || std::strcmp(module.path, "-") == 0)
        {
            module.read = ReadModuleBytes(module.path, module.bytes, error);
            if (module.read && o.stems)
            {
                if (probe == nullptr)
                    probe = tolv_create();
                tolv_module_info info{};
                if (probe != nullptr &&
                    LoadModule(probe, o.settings, module.bytes, module.path, o.start, error))
                {
                    tolv_get_module_info(probe, &info);
                    module.channels = info.channels;
                }
                else if (probe == nullptr)
                    error = "out of memory";
            }
            if (!error.empty())
            {
                Result failed;
                failed.done = true;
                failed.err = std::string(PROGRAM) + ": " + error + "\n";
                results.push_back(failed);
                continue;
            }
        }
        const int stems = o.stems ? module.channels : 1;
        for (int c = 0; c < stems; c++)
        {
            const int channel = o.stems ? c : -1;
            jobs.push_back({m, channel, OutputName(o, module.path, channel), results.size()});
            results.emplace_back();
        }
    }
    tolv_free(probe);
    // Two jobs into one file would leave only the later; say so before writing either.
    for (size_t i = 0; i < jobs.size(); i++)
        for (size_t k = i + 1; k < jobs.size(); k++)
            if (!jobs[i].output.empty() && jobs[i].output == jobs[k].output)
                return UsageError(PROGRAM, "%s and %s would both be written to '%s'",
                                  ModuleName(modules[jobs[i].module].path).c_str(),
                                  ModuleName(modules[jobs[k].module].path).c_str(),
                                  jobs[i].output.c_str());
    return true;
}

// Renders the jobs on `o.jobs` threads, each with a player of its own, and prints their
// results in the order of the command line as they come in. The exit status.
int RenderAll(const Options &o, std::vector<Module> &modules, const std::vector<Job> &jobs,
              std::vector<Result> &results)
{
    std::mutex lock;
    std::condition_variable finished;
    std::atomic<size_t> next{0};
    const bool show_progress =
        results.size() == 1 && jobs.size() == 1 && !o.bench && isatty(STDERR_FILENO);
    auto work = [&]()
    {
        tolv_player *player = tolv_create();
        for (size_t i = next++; i < jobs.size(); i = next++)
        {
            Result result;
            if (player == nullptr)
                result.err = "xmrender: out of memory\n";
            else
                RenderJob(player, o, modules[jobs[i].module], jobs[i], show_progress, result);
            result.done = true;
            {
                std::lock_guard<std::mutex> hold(lock);
                results[jobs[i].result] = std::move(result);
            }
            finished.notify_all();
        }
        tolv_free(player);
    };
    std::vector<std::thread> threads;
    const size_t thread_count = std::min(size_t(o.jobs), jobs.size());
    for (size_t t = 0; t < thread_count; t++)
        threads.emplace_back(work);

    size_t failed = 0;
    for (Result &r : results)
    {
        {
            std::unique_lock<std::mutex> hold(lock);
            finished.wait(hold, [&r] { return r.done; });
        }
        std::fputs(r.out.c_str(), stdout);
        std::fflush(stdout);
        std::fputs(r.err.c_str(), stderr);
        failed += r.ok ? 0 : 1;
    }
    for (std::thread &t : threads)
        t.join();
    if (failed > 0 && results.size() > 1)
        std::fprintf(stderr, "xmrender: %zu of %zu files failed\n", failed, results.size());
    return failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    std::vector<ToolOption> options = {
        {"output",   'o', true,  OPTION_OUTPUT  },
        {"format",   'f', true,  OPTION_FORMAT  },
        {"bits",     0,   true,  OPTION_BITS    },
        {"float",    0,   false, OPTION_FLOAT   },
        {"channels", 0,   true,  OPTION_CHANNELS},
        {"gain",     0,   true,  OPTION_GAIN    },
        {"stems",    0,   false, OPTION_STEMS   },
        {"jobs",     'j', true,  OPTION_JOBS    },
        {"seconds",  's', true,  OPTION_SECONDS },
        {"loop",     0,   false, OPTION_LOOP    },
        {"fade",     0,   true,  OPTION_FADE    },
        {"info",     0,   false, OPTION_INFO    },
        {"json",     0,   false, OPTION_JSON    },
        {"bench",    0,   false, OPTION_BENCH   },
    };
    for (const ToolOption &option : PlayerOptions())
        options.push_back(option);
    const std::string help = std::string(HELP_TOP) + PLAYER_OPTIONS_HELP + HELP_BOTTOM;
    const CommandLineResult read = ReadCommandLine(
        PROGRAM, help.c_str(), options, argc, argv,
        [&o](int id, const char *value) { return TakeRenderOption(o, id, value); }, o.modules);
    if (read != COMMAND_LINE_RUN)
        return read == COMMAND_LINE_DONE ? 0 : 2;
    if (!CheckOptions(o))
        return 2;
    if (o.info)
        return ReportModules(o);

    std::vector<Module> modules;
    for (const char *path : o.modules)
    {
        Module module;
        module.path = path;
        modules.push_back(std::move(module));
    }
    std::vector<Job> jobs;
    std::vector<Result> results;
    if (!PlanJobs(o, modules, jobs, results))
        return 2;
    return RenderAll(o, modules, jobs, results);
}
