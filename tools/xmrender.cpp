// xmrender: renders XM modules to sound files through the C player library, each exactly as
// the player plays it: in WAV, FLAC, Ogg Vorbis, Opus, MP3, AIFF or raw PCM, at any rate, 16 or
// 24-bit or float, tagged, optionally brought to a loudness; one file per module (several on
// as many threads, one player each) or one per channel (--stems); or tells what modules hold
// (--info), or measures how fast the player renders (--bench). A file is written beside its
// target and put in place only when complete, so a failed or interrupted render loses nothing.
#include "player/tolvarinesk.h"
#include "tools/loudness.h"
#include "tools/module_report.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/player_setup.h"
#include "tools/playlist.h"
#include "tools/sound_formats.h"
#include "tools/sound_writer.h"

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
constexpr double MOST_FADE = 300;           // seconds: the fade's frames are held until the end
constexpr int PIECE_FRAMES = 4096;
constexpr int MOST_JOBS = 256;
constexpr double DEFAULT_LOUDNESS = -16;  // LUFS: streaming services' and AES's for music
constexpr double TRUE_PEAK_CEILING = -1;  // dBTP: room for lossy encoders' overshoot (R128)

const char HELP_TOP[] =
    "Usage: xmrender [OPTION]... MODULE... -o OUT\n"
    "       xmrender --info [--json] MODULE...\n"
    "       xmrender --bench [--json] [OPTION]... MODULE...\n"
    "Renders XM (FastTracker 2 extended module) and MOD files to sound files through the\n"
    "Tolvarinesk player, exactly as it plays them. A MODULE '-' is read from standard input; a "
    "MODULE\n"
    "ending in .m3u or .m3u8 is a playlist of them.\n"
    "\n"
    "Output:\n"
    "  -o, --output=OUT      where to write:\n"
    "                          FILE   one module into FILE\n"
    "                          DIR/   each module into DIR, named after it (a/song.xm into\n"
    "                                 DIR/song.wav); also a DIR that exists without the /\n"
    "                          NAME   with %b for each module's name without its extension\n"
    "                                 (\"out/%b.flac\"), %c for the channel of --stems, %% a %\n"
    "                          -      standard output, raw PCM unless --format says otherwise\n"
    "                        Missing folders are created. A file is written under a\n"
    "                        temporary name beside it and takes its name only when complete.\n"
    "      --force           replace files that exist (without it they are left alone)\n"
    "  -f, --format=FMT      wav, flac, ogg (Vorbis), opus, mp3, aiff or raw (headerless,\n"
    "                        little-endian); by default OUT's extension chooses (.wav .flac\n"
    "                        .ogg .opus .mp3 .aiff .raw), WAV when it has none; an extension\n"
    "                        of no format is refused\n"
    "      --bits=16|24      bits of the samples of wav, flac, aiff and raw (default 16)\n"
    "      --float           32-bit float samples (wav, aiff, raw), not clipped\n"
    "      --quality=Q       ogg, opus, mp3: 0 (smallest) to 10 (best), the bit rate varying;\n"
    "                        flac: the compression level, 0 (fastest) to 8 (smallest, 5 the\n"
    "                        default)\n"
    "      --channels=1|2    mono or stereo (the default)\n"
    "      --gain=DB         output gain, -100 to +24 dB (default 0)\n"
    "      --normalize[=LUFS]  bring each file to a loudness (EBU R128; default -16 LUFS) by\n"
    "                        one gain over all of it, its true peak kept at -1 dBTP or below\n"
    "      --stems           one file per channel of the module, each channel alone and all\n"
    "                        of the same length, whose sum is the mix; each name gets -chNN\n"
    "                        before its extension (song-ch01.wav) unless OUT has %c\n"
    "      --subsong=N|all   render song N of those the order table holds (counted from 0,\n"
    "                        as --info lists them; default 0), or each in a file of its own,\n"
    "                        -songNN before its extension (song-song01.wav)\n"
    "  -j, --jobs=N          render N files at a time, each on a thread of its own (0: one\n"
    "                        for each processor; default 1)\n"
    "\n"
    "Length:\n"
    "  -s, --seconds=S       render S seconds (default: the song once, to its end: the first\n"
    "                        row it would play again; by the native rules also the end of the\n"
    "                        order table)\n"
    "      --loop            play on through the song's restart position (10 minutes unless\n"
    "                        --seconds says otherwise)\n"
    "      --fade=S          fade out over the last S seconds rendered (up to 300), whether\n"
    "                        the song ends there or --seconds cuts it\n"
    "\n"
    "Player:\n";
const char HELP_BOTTOM[] =
    "\n"
    "Other:\n"
    "      --info            print what each module holds instead of rendering: title,\n"
    "                        tracker, counts, tempo, the song's length, and the names of the\n"
    "                        instruments and samples\n"
    "      --json            one JSON object per module (or file) and line on standard output\n"
    "                        instead of text: what --info tells, or how each file went\n"
    "      --bench           render without writing; the last line is the seconds of audio\n"
    "                        rendered per CPU second\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the player library's version and exit\n"
    "\n"
    "Into a pipe (-o - when standard output is one) go raw, flac, ogg, opus and mp3; wav and\n"
    "aiff rewrite their header when done and need a file. Opus takes the rates 8000, 12000,\n"
    "16000, 24000 and 48000 (its default); mp3 those from 8000 to 48000 that MPEG has.\n"
    "Files carry the module's title, its tracker and xmrender's name as tags where the\n"
    "format has them. Order positions and rows are hexadecimal, as trackers show them.\n"
    "\n"
    "One line on standard error tells how each file went. Exit status: 0 when every file\n"
    "was written (or every module reported), 1 when any module could not be read, loaded or\n"
    "written or its file exists, 2 for a wrong command line, 128 + N after signal N (130\n"
    "for an interrupt), the unfinished files removed.\n";

enum OptionId
{
    OPTION_OUTPUT,
    OPTION_FORCE,
    OPTION_FORMAT,
    OPTION_BITS,
    OPTION_FLOAT,
    OPTION_QUALITY,
    OPTION_CHANNELS,
    OPTION_GAIN,
    OPTION_NORMALIZE,
    OPTION_STEMS,
    OPTION_SUBSONG,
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
    std::vector<std::string> modules;
    const char *output = nullptr;
    bool force = false;
    const SoundFormat *format = nullptr;  // --format, null: by the output's name
    SampleKind kind = SAMPLES_16;
    bool kind_asked = false;  // --bits or --float given
    double quality = -1;      // --quality on the format's scale, below 0: the encoder's default
    bool rate_given = false;
    bool gain_given = false;
    bool normalize = false;
    double loudness = DEFAULT_LOUDNESS;  // LUFS, the target of --normalize
    double seconds = 0;                  // 0: not given
    double fade = 0;                     // seconds, 0: none
    bool loop = false;
    bool stems = false;
    bool all_subsongs = false;  // --subsong all: one file for each song of the order table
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

// What --normalize measured of a song and the gain it chose.
struct Normalizing
{
    Loudness measured;
    double gain_db;  // as the player applies it, in its steps and range
    bool held;       // by the true peak's ceiling (or the player's most gain)
};

// A module of the command line.
struct Module
{
    std::string path;
    std::vector<uint8_t> bytes;  // read ahead only for standard input and --stems
    bool read = false;           // `bytes` holds the file
    int channels = 0;            // known ahead only for --stems
    int subsongs = 1;            // known ahead only for --subsong all
    bool normalized = false;     // --stems --normalize: `normalizing` holds the mix's gain
    Normalizing normalizing{};
};

// One file to write (or one render to time).
struct Job
{
    size_t module;       // index into the modules
    int channel;         // the channel heard alone (--stems), -1 for the mix
    int subsong;         // the song of the order table rendered (--subsong), from 0
    std::string output;  // file name, "-" for standard output, "" for --bench
    size_t result;       // index of its result
};

// How a job went: what it prints, once every job before it has printed.
struct Result
{
    bool done = false;
    bool ok = false;
    std::string out;  // standard output (--bench figures, --json lines)
    std::string err;  // standard error (the summary line and notes)
};

// The frames a render may take.
struct Cut
{
    uint64_t limit;  // at most this many frames
    uint64_t fade;   // the last this many fade out
};

bool TakeRenderOption(Options &o, int id, const char *value)
{
    long number = 0;
    double decimal = 0;
    switch (id)
    {
        case OPTION_OUTPUT: o.output = value; return true;
        case OPTION_FORCE: o.force = true; return true;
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
        case OPTION_QUALITY:
            if (!ParseDecimal(value, 0, 10, o.quality))
                return UsageError(PROGRAM, "--quality is 0 to 10, not '%s'", value);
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
            o.gain_given = true;
            return true;
        case OPTION_NORMALIZE:
            o.normalize = true;
            if (value != nullptr && !ParseDecimal(value, -70, 0, o.loudness))
                return UsageError(PROGRAM,
                                  "--normalize takes a loudness of -70 to 0 LUFS, not '%s'", value);
            return true;
        case OPTION_STEMS: o.stems = true; return true;
        case OPTION_SUBSONG:
            if (std::strcmp(value, "all") == 0)
                o.all_subsongs = true;
            else if (ParseInteger(value, 0, 255, number))
                o.settings.subsong = int32_t(number);
            else
                return UsageError(PROGRAM, "--subsong is 0 to 255 or all, not '%s'", value);
            return true;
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
            if (!ParseDecimal(value, 0, MOST_FADE, decimal))
                return UsageError(PROGRAM, "--fade is 0 to %g seconds, not '%s'", MOST_FADE, value);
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
    if (o.info || o.bench)
        return true;
    if (o.output == nullptr)
        return UsageError(PROGRAM, "no output: -o FILE, -o DIR/ or -o - (or --info or --bench)");
    const std::string out = o.output;
    const size_t outputs = o.modules.size() > 1 || o.stems || o.all_subsongs ? 2 : 1;
    bool has_extension = false;
    const SoundFormat *by_name = nullptr;
    if (out == "-")
    {
        o.output_kind = OUTPUT_STDOUT;
        if (outputs > 1)
            return UsageError(PROGRAM, "-o - takes one module and no --stems or --subsong all");
        if (o.json)
            return UsageError(PROGRAM, "--json writes to standard output, which -o - takes");
        if (isatty(STDOUT_FILENO))
            return UsageError(PROGRAM, "standard output is a terminal: redirect it or pipe it");
        if (o.format == nullptr)
            o.format = FormatNamed("raw");
        // A pipe cannot be sought in (nor a file opened to append to): wav and aiff go back
        // to their header at the end.
        OutputFile probe;
        std::string unused;
        OpenOutput("-", false, probe, unused);
        if (!o.format->pipes && !probe.seekable)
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
    if (o.quality >= 0 && !CheckQuality(*o.format, o.quality, error))
        return UsageError(PROGRAM, "%s", error.c_str());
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
    if (o.seconds > 0 && o.fade > o.seconds)
        return UsageError(PROGRAM, "--fade %g is longer than --seconds %g", o.fade, o.seconds);
    if (o.stems && (o.info || o.bench))
        return UsageError(PROGRAM, "--stems writes files: not with --info or --bench");
    if (o.stems && (o.settings.muted != 0 || o.settings.solo != 0))
        return UsageError(PROGRAM, "--stems writes every channel alone: not with --mute or --solo");
    if (o.all_subsongs && (o.stems || o.info || o.bench))
        return UsageError(PROGRAM, "--subsong all writes a file for each song: not with --stems, "
                                   "--info or --bench");
    if (o.normalize && o.gain_given)
        return UsageError(PROGRAM, "--normalize finds the gain itself: not with --gain");
    if (o.normalize && (o.info || o.bench))
        return UsageError(PROGRAM, "--normalize changes what is written: not with --info or "
                                   "--bench");
    if (std::count(o.modules.begin(), o.modules.end(), "-") > 1)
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

// "-song02" for subsong 2: a subsong's mark before the extension with --subsong all.
std::string SubsongMark(int subsong)
{
    char text[16];
    std::snprintf(text, sizeof text, "-song%02d", subsong);
    return text;
}

// The file a job writes: the output name with the module's name and the stem's channel, and
// with --subsong all the song's mark.
std::string OutputName(const Options &o, const char *module, int channel, int subsong)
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
    if (channel >= 0 && !marked)
        name = InsertBeforeExtension(name, StemMark(channel));
    return o.all_subsongs && !name.empty() && name != "-"
               ? InsertBeforeExtension(name, SubsongMark(subsong))
               : name;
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

// The progress bar of a render, when there is one.
struct Progress
{
    bool shown;
    uint64_t expected;  // frames the render is thought to take
    int rate;
};

int RenderInto(tolv_player *player, int16_t *pcm, int frames)
{
    return tolv_render_int16(player, pcm, frames);
}

int RenderInto(tolv_player *player, float *pcm, int frames)
{
    return tolv_render_float(player, pcm, frames);
}

// Scales the `count` frames at `pcm`, the last of the render, from full down to silence.
template <typename Value> void FadeOut(Value *pcm, size_t count, int channels)
{
    for (size_t i = 0; i < count; i++)
    {
        const double gain = double(count - i) / double(count);
        for (int c = 0; c < channels; c++)
        {
            Value &v = pcm[i * size_t(channels) + size_t(c)];
            if constexpr (sizeof(Value) == sizeof(int16_t))
                v = Value(std::lround(double(v) * gain));
            else
                v = Value(double(v) * gain);
        }
    }
}

// Hands the song's frames from where the player stands to `take` a piece at a time, up to
// `cut.limit` or the song's end, whichever comes first. The last `cut.fade` frames are held
// back until the end is known, then faded out: a fade ends with the render, however it ends.
// False with `error` when the player or `take` fails.
template <typename Value, typename Take>
bool RenderSong(tolv_player *player, int channels, const Cut &cut, const Progress &progress,
                Take take, uint64_t &frames, std::string &error)
{
    const size_t width = size_t(channels);
    std::vector<Value> piece(size_t(PIECE_FRAMES) * width);
    std::vector<Value> held;  // frames not yet handed on, the fade's from `held_from` on
    size_t held_from = 0;     // frames of `held` handed on already
    frames = 0;
    while (frames < cut.limit)
    {
        const int want = int(std::min<uint64_t>(PIECE_FRAMES, cut.limit - frames));
        const int got = RenderInto(player, piece.data(), want);
        if (got < 0)
        {
            error = std::string("rendering failed: ") + tolv_error_message(player);
            return false;
        }
        frames += uint64_t(got);
        if (cut.fade == 0)
        {
            if (got > 0 && !take(piece.data(), got))
                return false;
        }
        else
        {
            held.insert(held.end(), piece.begin(), piece.begin() + ptrdiff_t(size_t(got) * width));
            const size_t waiting = held.size() / width - held_from;
            if (waiting > cut.fade)
            {
                const size_t free = waiting - size_t(cut.fade);
                if (!take(held.data() + held_from * width, int(free)))
                    return false;
                held_from += free;
            }
            // What was handed on is dropped now and then, not at every piece.
            if (held_from > size_t(cut.fade) + PIECE_FRAMES)
            {
                held.erase(held.begin(), held.begin() + ptrdiff_t(held_from * width));
                held_from = 0;
            }
        }
        if (progress.shown && (frames / PIECE_FRAMES) % 8 == 0)
            DrawProgress(double(frames) / double(progress.expected),
                         double(frames) / progress.rate);
        if (got < want)
            break;
    }
    const size_t last = held.size() / width - held_from;
    if (last == 0)
        return true;
    FadeOut(held.data() + held_from * width, last, channels);
    return take(held.data() + held_from * width, int(last));
}

// Loads the module for a render with the gain `gain_mb`, all channels but `stem` muted for a
// stem; false with `error`.
bool PrepareSong(tolv_player *player, const Options &o, const std::vector<uint8_t> &bytes,
                 const std::string &path, int stem, int32_t gain_mb, std::string &error,
                 int subsong = -1)
{
    PlayerSettings settings = o.settings;
    settings.gain_mb = gain_mb;
    if (subsong >= 0)
        settings.subsong = subsong;
    if (stem >= 0)
        settings.solo = 1u << stem;
    return LoadModule(player, settings, bytes, path.c_str(), o.start, error);
}

// The frames of a job: up to --seconds (or the loop's or a song's most) at the output's rate.
Cut CutOf(const Options &o)
{
    const double limit_seconds = o.seconds > 0 ? o.seconds : o.loop ? LOOP_SECONDS : ONCE_SECONDS;
    const auto rate = double(o.settings.rate);
    const auto limit = uint64_t(std::llround(limit_seconds * rate));
    return {limit, std::min(limit, uint64_t(std::llround(o.fade * rate)))};
}

// --normalize: measures the song (`subsong`, or the one asked for) as it would be written (the
// mix, faded as asked) and chooses the gain; the player is left with the measured song played
// out. False with `error`.
bool MeasureSong(tolv_player *player, const Options &o, const std::vector<uint8_t> &bytes,
                 const std::string &path, Normalizing &normalizing, std::string &error,
                 int subsong = -1)
{
    LoudnessMeter meter;
    if (!PrepareSong(player, o, bytes, path, -1, o.settings.gain_mb, error, subsong))
        return false;
    if (!BeginLoudness(meter, o.settings.channels, o.settings.rate))
    {
        error = "out of memory";
        return false;
    }
    uint64_t frames = 0;
    const bool rendered = RenderSong<float>(
        player, o.settings.channels, CutOf(o), Progress{false, 1, o.settings.rate},
        [&meter](const float *pcm, int count)
        {
            AddLoudness(meter, pcm, count);
            return true;
        },
        frames, error);
    normalizing.measured = EndLoudness(meter);
    if (!rendered)
        return false;
    const double gain =
        NormalizingGain(normalizing.measured, o.loudness, TRUE_PEAK_CEILING, normalizing.held);
    // The player's gain comes in hundredths of a dB up to +24: rounded down, so that a peak
    // held at the ceiling stays below it.
    constexpr double MOST_GAIN = 24;
    const double steps = std::floor(std::min(gain, MOST_GAIN) * 100);
    normalizing.held = normalizing.held || gain > MOST_GAIN;
    normalizing.gain_db = std::max(steps, -10000.0) / 100;
    return true;
}

std::string Decimal(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// What --normalize did, for the summary line: ", -16.0 LUFS (gain +7.31 dB)".
std::string NormalizingText(const Normalizing &n)
{
    if (!std::isfinite(n.measured.integrated_lufs))
        return ", silent: no gain";
    const double after = n.measured.integrated_lufs + n.gain_db;
    return Decimal(", %.1f LUFS", after) + Decimal(" (gain %+.2f dB", n.gain_db) +
           (n.held ? Decimal("; the true peak holds it at %.1f dBTP)",
                             n.measured.true_peak_db + n.gain_db)
                   : ")");
}

// The same as JSON fields, each after a comma.
std::string NormalizingJson(const Normalizing &n)
{
    if (!std::isfinite(n.measured.integrated_lufs))
        return ",\"loudness_lufs\":null,\"true_peak_dbtp\":null,\"gain_db\":0";
    return Decimal(",\"loudness_lufs\":%.2f", n.measured.integrated_lufs + n.gain_db) +
           Decimal(",\"true_peak_dbtp\":%.2f", n.measured.true_peak_db + n.gain_db) +
           Decimal(",\"gain_db\":%.2f", n.gain_db) +
           ",\"held_by_true_peak\":" + (n.held ? "true" : "false");
}

// The tags of a job's file.
SoundTags TagsOf(tolv_player *player, const Options &o, int stem)
{
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    SoundTags tags;
    tags.title = info.title;
    if (stem >= 0)
    {
        char channel[32];
        std::snprintf(channel, sizeof channel, "channel %d", stem + 1);
        tags.title += tags.title.empty() ? channel : std::string(", ") + channel;
    }
    if (info.tracker[0] != 0)
        tags.comment = std::string("tracker: ") + info.tracker;
    tags.software = std::string(PROGRAM) + " (Tolvarinesk) " + tolv_version() + ", " +
                    RulesName(o.settings.rules) + " rules";
    return tags;
}

// A failed job's result: a line on standard error, or with --json an object on standard output.
void Fail(Result &result, const Options &o, const std::string &module, const Job *job,
          const std::string &error)
{
    if (!o.json)
    {
        result.err += std::string(PROGRAM) + ": " + error + "\n";
        return;
    }
    result.out = "{\"file\":" + JsonString(module);
    if (job != nullptr && !job->output.empty())
        result.out += ",\"output\":" + JsonString(job->output);
    if (job != nullptr && job->channel >= 0)
        result.out += ",\"channel\":" + std::to_string(job->channel + 1);
    result.out += ",\"error\":" + JsonString(error) + "}\n";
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
        if (!ReadModuleBytes(module.path.c_str(), own_bytes, error))
            return Fail(result, o, module.path, &job, error);
        bytes = &own_bytes;
    }
    Normalizing normalizing = module.normalizing;
    if (o.normalize && !module.normalized &&
        !MeasureSong(player, o, *bytes, module.path, normalizing, error, job.subsong))
        return Fail(result, o, module.path, &job, error);
    const int32_t gain_mb =
        o.normalize ? int32_t(std::lround(normalizing.gain_db * 100)) : o.settings.gain_mb;
    if (!PrepareSong(player, o, *bytes, module.path, job.channel, gain_mb, error, job.subsong))
        return Fail(result, o, module.path, &job, error);
    own_bytes = {};

    const int rate = o.settings.rate;
    const int channels = o.settings.channels;
    const Cut cut = CutOf(o);
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    tolv_position position = TOLV_INIT(tolv_position);
    tolv_get_position(player, &position);
    // The song's end comes first when it is known to come before the limit.
    tolv_subsong_info song{};
    song.size = sizeof song;
    tolv_get_subsong_info(player, tolv_get_selected_subsong(player), &song);
    info.duration_ms = song.duration_ms;
    const int64_t song_ms = int64_t(info.duration_ms) - position.time_ms;
    // Song time, which the tempo factor plays that many times as fast.
    const auto song_frames = uint64_t(double(song_ms) * rate / 1000 / o.settings.tempo);
    const uint64_t expected = !o.loop && info.duration_ms > 0 && song_ms > 0
                                  ? std::min(song_frames, cut.limit)
                                  : cut.limit;

    OutputFile out;
    SoundWriter writer;
    const bool writes = !job.output.empty();
    if (writes)
    {
        if (!OpenOutput(job.output, o.force, out, error))
            return Fail(result, o, module.path, &job, error);
        const SoundSettings settings{o.format,
                                     o.sf_format,
                                     o.kind,
                                     rate,
                                     channels,
                                     o.quality,
                                     TagsOf(player, o, job.channel)};
        if (!OpenSoundWriter(writer, out, settings, error))
        {
            AbandonOutput(out);
            return Fail(result, o, module.path, &job, error);
        }
    }
    const bool as_float = o.kind != SAMPLES_16 || (o.format != nullptr && o.format->codec != 0);
    const Progress progress{show_progress, expected, rate};
    uint64_t frames = 0;
    const double cpu_before = ThreadCpuSeconds();
    auto take = [&](const auto *pcm, int count)
    { return !writes || WriteSound(writer, pcm, count, error); };
    const bool rendered =
        as_float ? RenderSong<float>(player, channels, cut, progress, take, frames, error)
                 : RenderSong<int16_t>(player, channels, cut, progress, take, frames, error);
    const double render_cpu = ThreadCpuSeconds() - cpu_before;  // --bench: nothing but rendering
    if (show_progress)
        std::fprintf(stderr, "\r\033[K");
    if (writes)
    {
        std::string closing;
        const bool closed = CloseSoundWriter(writer, closing);
        if (rendered && !closed)
            error = closing;
        // FinishOutput removes itself what it cannot put in place.
        if (!rendered || !closed)
            AbandonOutput(out);
        else
            FinishOutput(out, error);
    }
    if (!error.empty())
        return Fail(result, o, module.path, &job, error);

    tolv_get_position(player, &position);
    const double seconds = double(frames) / rate;
    std::string note;
    if (o.seconds == 0 && !position.ended)
        note = o.loop ? "stopped after 10 minutes; --seconds sets the length"
                      : "the song did not reach its end within 4 hours; stopped there. "
                        "--seconds sets the length";
    const std::string shown = job.output == "-" ? "standard output" : job.output;
    if (o.json)
    {
        result.out = "{\"file\":" + JsonString(module.path);
        if (o.bench)
            result.out += Decimal(",\"seconds\":%.3f", seconds) +
                          Decimal(",\"cpu_seconds\":%.3f", render_cpu) +
                          Decimal(",\"seconds_per_cpu_second\":%.1f",
                                  render_cpu > 0 ? seconds / render_cpu : 0.0);
        else
        {
            result.out += ",\"output\":" + JsonString(shown);
            if (job.channel >= 0)
                result.out += ",\"channel\":" + std::to_string(job.channel + 1);
            result.out +=
                ",\"format\":" + JsonString(o.format->name) + ",\"rate\":" + std::to_string(rate) +
                ",\"channels\":" + std::to_string(channels) +
                ",\"frames\":" + std::to_string(frames) + Decimal(",\"seconds\":%.3f", seconds);
            if (o.normalize)
                result.out += NormalizingJson(normalizing);
        }
        if (!note.empty())
            result.out += ",\"note\":" + JsonString(note);
        result.out += "}\n";
    }
    else
    {
        if (!note.empty())
            result.err += std::string(PROGRAM) + ": note: " + note + "\n";
        if (o.bench)
            result.out = Decimal("rendered %.1f s of audio", seconds) +
                         Decimal(" in %.3f s of CPU time\n", render_cpu) +
                         Decimal("%.1f seconds of audio per CPU second\n",
                                 render_cpu > 0 ? seconds / render_cpu : 0.0);
        else
            result.err += Decimal("xmrender: wrote %.1f s to ", seconds) + shown +
                          (o.normalize ? NormalizingText(normalizing) : "") + "\n";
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
        const char *path = o.modules[i].c_str();
        std::vector<uint8_t> bytes;
        std::string error;
        if (!ReadModuleBytes(path, bytes, error) ||
            !LoadModule(player, o.settings, bytes, path, StartPoint{}, error))
        {
            status = 1;
            if (o.json)
                std::fputs(ModuleErrorJson(path, error).c_str(), stdout);
            else
            {
                std::fflush(stdout);
                std::fprintf(stderr, "xmrender: %s\n", error.c_str());
            }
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
// modules are loaded here to count them, and measured here for --normalize, so that every
// stem takes the mix's gain). Each output's folders are made here; a job that cannot be
// written, or a module that fails here, gets its result at once.
bool PlanJobs(const Options &o, std::vector<Module> &modules, std::vector<Job> &jobs,
              std::vector<Result> &results, std::vector<std::string> &created_folders)
{
    tolv_player *probe = nullptr;
    for (size_t m = 0; m < modules.size(); m++)
    {
        Module &module = modules[m];
        std::string error;
        if (o.stems || o.all_subsongs || module.path == "-")
        {
            module.read = ReadModuleBytes(module.path.c_str(), module.bytes, error);
            if (module.read && (o.stems || o.all_subsongs))
            {
                if (probe == nullptr)
                    probe = tolv_create();
                tolv_module_info info = TOLV_INIT(tolv_module_info);
                if (probe == nullptr)
                    error = "out of memory";
                else if (LoadModule(probe, o.settings, module.bytes, module.path.c_str(), o.start,
                                    error))
                {
                    tolv_get_module_info(probe, &info);
                    module.channels = info.channels;
                    module.subsongs = tolv_get_subsong_count(probe);
                    // Stems share the mix's gain, measured once here; each subsong is
                    // measured on its own when it is rendered.
                    module.normalized =
                        o.normalize && o.stems &&
                        MeasureSong(probe, o, module.bytes, module.path, module.normalizing, error);
                }
            }
            if (!error.empty())
            {
                Result failed;
                Fail(failed, o, module.path, nullptr, error);
                failed.done = true;
                results.push_back(failed);
                continue;
            }
        }
        const int stems = o.stems ? module.channels : 1;
        const int songs = o.all_subsongs ? module.subsongs : 1;
        for (int k = 0; k < stems * songs; k++)
        {
            const int c = o.stems ? k : -1;
            const int song = o.all_subsongs ? k : o.settings.subsong;
            Job job{m, c, song, OutputName(o, module.path.c_str(), c, song), results.size()};
            Result result;
            std::string file;
            bool in_place = false;
            if (!job.output.empty() && job.output != "-" &&
                (!ExamineOutput(job.output, o.force, file, in_place, error) ||
                 !CreateFolders(file, created_folders, error)))
            {
                Fail(result, o, module.path, &job, error);
                result.done = true;
            }
            else
                jobs.push_back(job);
            results.push_back(result);
        }
    }
    tolv_free(probe);
    // Two jobs into one file would leave only the later; say so before writing either.
    for (size_t i = 0; i < jobs.size(); i++)
        for (size_t k = i + 1; k < jobs.size(); k++)
            if (!jobs[i].output.empty() && jobs[i].output == jobs[k].output)
                return UsageError(PROGRAM, "%s and %s would both be written to '%s'",
                                  ModuleName(modules[jobs[i].module].path.c_str()).c_str(),
                                  ModuleName(modules[jobs[k].module].path.c_str()).c_str(),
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
                Fail(result, o, modules[jobs[i].module].path, &jobs[i], "out of memory");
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
    if (failed > 0 && results.size() > 1 && !o.json)
        std::fprintf(stderr, "xmrender: %zu of %zu files failed\n", failed, results.size());
    return failed > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // First, before any thread: a signal removes what is unfinished.
    RemoveOutputsOnSignals();
    Options o;
    std::vector<ToolOption> options = {
        {"output",    'o', true,  OPTION_OUTPUT,    false},
        {"force",     0,   false, OPTION_FORCE,     false},
        {"format",    'f', true,  OPTION_FORMAT,    false},
        {"bits",      0,   true,  OPTION_BITS,      false},
        {"float",     0,   false, OPTION_FLOAT,     false},
        {"quality",   0,   true,  OPTION_QUALITY,   false},
        {"channels",  0,   true,  OPTION_CHANNELS,  false},
        {"gain",      0,   true,  OPTION_GAIN,      false},
        {"normalize", 0,   true,  OPTION_NORMALIZE, true },
        {"stems",     0,   false, OPTION_STEMS,     false},
        {"subsong",   0,   true,  OPTION_SUBSONG,   false},
        {"jobs",      'j', true,  OPTION_JOBS,      false},
        {"seconds",   's', true,  OPTION_SECONDS,   false},
        {"loop",      0,   false, OPTION_LOOP,      false},
        {"fade",      0,   true,  OPTION_FADE,      false},
        {"info",      0,   false, OPTION_INFO,      false},
        {"json",      0,   false, OPTION_JSON,      false},
        {"bench",     0,   false, OPTION_BENCH,     false},
    };

    for (const ToolOption &option : PlayerOptions())
        options.push_back(option);
    const std::string help = std::string(HELP_TOP) + PLAYER_OPTIONS_HELP + HELP_BOTTOM;
    std::vector<const char *> operands;
    const CommandLineResult read = ReadCommandLine(
        PROGRAM, help.c_str(), options, argc, argv,
        [&o](int id, const char *value) { return TakeRenderOption(o, id, value); }, operands);
    if (read != COMMAND_LINE_RUN)
        return read == COMMAND_LINE_DONE ? 0 : 2;
    bool playlist_failed = false;
    o.modules = ExpandPlaylists(PROGRAM, operands, playlist_failed);
    if (o.modules.empty() && playlist_failed)
        return 1;
    if (!CheckOptions(o))
        return 2;
    if (o.info)
        return std::max(ReportModules(o), playlist_failed ? 1 : 0);

    std::vector<Module> modules(o.modules.size());
    for (size_t m = 0; m < modules.size(); m++)
        modules[m].path = o.modules[m];
    std::vector<Job> jobs;
    std::vector<Result> results;
    std::vector<std::string> created_folders;
    if (!PlanJobs(o, modules, jobs, results, created_folders))
    {
        RemoveEmptyFolders(created_folders);
        return 2;
    }
    const int status = RenderAll(o, modules, jobs, results);
    RemoveEmptyFolders(created_folders);
    return std::max(status, playlist_failed ? 1 : 0);
}
