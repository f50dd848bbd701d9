// xmplay FILE.xm... [--no-loop] [--volume N] [--rules R]: plays XM modules in turn in the
// terminal through the player's control interface and the SDL sound device, with one updating
// status line (position, song time and length, level meters) and keys for pause, volume, the
// order position, the next file and quit. When standard output is not a terminal it prints
// plain lines instead of redrawing.

#include "platform/audio_device.h"
#include "player/player.h"
#include "tools/rules_option.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace tolv;

namespace
{

constexpr uint32_t FULL_VOLUME = 64;
constexpr uint32_t VOLUME_STEP = 4;
constexpr int FRAME_MS = 50;        // status redraw and key poll interval
constexpr int ESCAPE_WAIT_MS = 40;  // an Esc with nothing after it within this is the key
constexpr int METER_CELLS = 12;
constexpr double METER_FLOOR_DB = -42.0;  // the empty meter; full scale (32768) fills it
constexpr size_t XM_ID_SIZE = 17;
const char XM_ID[] = "Extended Module: ";

const char HELP_TOP[] =
    "Usage: xmplay FILE.xm... [--no-loop] [--volume N] [--rules R]\n"
    "Plays XM (FastTracker 2 extended module) files in turn through the Tolvarinesk player.\n"
    "\n"
    "Options:\n"
    "  --no-loop     end each song at its end (the first row it would play again; by the\n"
    "                native rules also the end of its order table) and go on to the next\n"
    "                file, instead of playing on from the song's restart position\n"
    "  --volume N    output volume from 0 (silent) to 64 (full, the default)\n";
const char HELP_BOTTOM[] =
    "  --help        show this help and exit\n"
    "\n"
    "Keys while playing:\n"
    "  space         pause or resume\n"
    "  + and -       volume up or down by 4\n"
    "  left, right   previous or next order position of the song\n"
    "  n             next file\n"
    "  q or Esc      stop and quit\n"
    "\n"
    "The status line shows the order position and row the player has reached, the song time\n"
    "(m:ss) of what is heard beside the song's length, the level of the left and right\n"
    "channel, and the volume. When standard output is not a terminal, a plain line is printed\n"
    "each second instead.\n"
    "\n"
    "Sound goes to SDL's default audio output; the SDL_AUDIODRIVER environment variable\n"
    "chooses another driver (for example pulseaudio, alsa, or dummy for none).\n"
    "\n"
    "Exit status: 0 after q, Esc or the end of the last file; 1 when a file cannot be played\n"
    "or no audio device can be opened; 2 for a wrong command line.\n";

struct Options
{
    std::vector<const char *> paths;
    bool no_loop = false;
    uint32_t volume = FULL_VOLUME;
    uint32_t rules = RULES_FT2;  // RULES_FT2 or 0 (native)
};

// What a key asks the main loop to do.
enum KeyAction
{
    KEY_NONE = 0,
    KEY_QUIT,       // q, Esc: stop and quit
    KEY_NEXT_FILE,  // n
};

// What the session shows and how.
struct Session
{
    bool terminal_out;   // stdout is a terminal: redraw one status line in place
    bool watch_keys;     // stdin is still open
    bool raw_keys;       // stdin is a terminal switched to single keys without echo
    termios saved_mode;  // stdin's mode before, restored at the end
    bool paused;
    uint32_t volume;       // 0..64
    uint32_t last_second;  // song second of the last plain line; UINT32_MAX before the first
    ModuleInfo info;       // the module playing, its length included
};

volatile sig_atomic_t quit_signal;  // the signal that asked to quit, 0 for none

void OnQuitSignal(int signal)
{
    quit_signal = signal;
}

int UsageError(const char *what, const char *arg)
{
    std::fprintf(stderr, "xmplay: %s%s\nTry 'xmplay --help' for more information.\n", what, arg);
    return 2;
}

// 0 when the command line is good, else the exit status (after --help: 0 with `help` set).
int ParseOptions(int argc, char **argv, Options &options, bool &help)
{
    help = false;
    for (int i = 1; i < argc; ++i)
    {
        const char *arg = argv[i];
        const char *volume_text = nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
        {
            help = true;
            return 0;
        }
        else if (std::strcmp(arg, "--no-loop") == 0)
            options.no_loop = true;
        else if (std::strcmp(arg, "--volume") == 0)
        {
            if (i + 1 >= argc)
                return UsageError("--volume needs a number from 0 to 64", "");
            volume_text = argv[++i];
        }
        else if (std::strncmp(arg, "--volume=", 9) == 0)
            volume_text = arg + 9;
        else if (std::strcmp(arg, "--rules") == 0)
        {
            if (i + 1 >= argc || !ParseRules(argv[++i], options.rules))
                return UsageError("--rules is ft2 or native", "");
        }
        else if (arg[0] == '-' && arg[1] != 0)
            return UsageError("unknown option ", arg);
        else
            options.paths.push_back(arg);

        if (volume_text)
        {
            char *end = nullptr;
            errno = 0;
            const long v = std::strtol(volume_text, &end, 10);
            if (errno || end == volume_text || *end || v < 0 || v > long(FULL_VOLUME))
                return UsageError("the volume must be a number from 0 to 64, not ", volume_text);
            options.volume = uint32_t(v);
        }
    }
    if (options.paths.empty())
        return UsageError("no file given", "");
    return 0;
}

// The file must open, read, and start like an XM module before the player sees it, so that
// each failure gets its own message. Returns 1 when it does, with `info` filled.
int CheckModuleFile(const char *path, uint32_t rules, ModuleInfo &info)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
    {
        std::fprintf(stderr, "xmplay: cannot open '%s': %s\n", path, std::strerror(errno));
        return 0;
    }
    char id[XM_ID_SIZE] = {};
    const size_t got = std::fread(id, 1, XM_ID_SIZE, f);
    const int read_error = std::ferror(f) ? errno : 0;
    std::fclose(f);
    if (read_error)
    {
        std::fprintf(stderr, "xmplay: cannot read '%s': %s\n", path, std::strerror(read_error));
        return 0;
    }
    // Trackers differ in the case of the identification text; its words are what counts.
    if (got < XM_ID_SIZE || strncasecmp(id, XM_ID, XM_ID_SIZE) != 0)
    {
        std::fprintf(stderr, "xmplay: '%s' is not an XM module\n", path);
        return 0;
    }
    if (!CheckModule(path, 0, SOURCE_FILE | rules, &info))
    {
        std::fprintf(stderr, "xmplay: '%s' is a damaged or unsupported XM module\n", path);
        return 0;
    }
    return 1;
}

// Opens and closes the sound device once, so that a missing device is named as such rather
// than as a failed start.
int CheckAudioDevice(const AudioDeviceOps *ops)
{
    AudioDevice *device = ops->open();
    if (!device)
    {
        std::fprintf(stderr, "xmplay: no audio device could be opened (SDL_AUDIODRIVER chooses "
                             "the driver, e.g. pulseaudio or alsa)\n");
        return 0;
    }
    ops->close(device);
    return 1;
}

void BeginKeys(Session &s)
{
    s.watch_keys = true;
    s.raw_keys = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &s.saved_mode) == 0;
    if (!s.raw_keys)
        return;
    termios raw = s.saved_mode;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void EndKeys(Session &s)
{
    if (s.raw_keys)
        tcsetattr(STDIN_FILENO, TCSANOW, &s.saved_mode);
    s.raw_keys = false;
}

// Signals that would end the program leave through the main loop, so that the terminal mode
// is restored and the player stopped.
void CatchQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// Meter cells for a mean absolute level 0..32768, on a decibel scale: a linear bar would
// hardly move for music, whose mean level stays far below full scale.
int MeterCells(uint32_t level)
{
    if (level == 0)
        return 0;
    const double db = 20.0 * std::log10(double(level) / 32768.0);
    const int cells = int(std::lround((db - METER_FLOOR_DB) / -METER_FLOOR_DB * METER_CELLS));
    return cells < 0 ? 0 : (cells > METER_CELLS ? METER_CELLS : cells);
}

std::string Meter(uint32_t level)
{
    const int cells = MeterCells(level);
    return std::string(size_t(cells), '#') + std::string(size_t(METER_CELLS - cells), '-');
}

// Percent of full scale, for the plain lines.
int LevelPercent(uint32_t level)
{
    return int(level * 100 / 32768);
}

// m:ss of a song time; the length of a song that never ends is "--:--".
std::string Clock(int64_t ms)
{
    if (ms < 0)
        return "--:--";
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(ms / 60000), unsigned(ms / 1000 % 60));
    return text;
}

void ShowStatus(Session &s)
{
    const uint32_t ms = GetSongTime();
    const uint32_t levels = GetLevels();
    const uint32_t left = levels >> 16;
    const uint32_t right = levels & 0xFFFF;
    const std::string time = Clock(ms) + " / " + Clock(s.info.duration_ms);
    if (s.terminal_out)
    {
        char line[160];
        std::snprintf(line, sizeof line, "order %02d row %02d  %s  L %s R %s  vol %2u%s",
                      GetOrderPosition(), GetRow(), time.c_str(), Meter(left).c_str(),
                      Meter(right).c_str(), s.volume, s.paused ? "  paused" : "");
        // A line that wrapped could not be redrawn in place: cut it to the terminal's width.
        winsize size = {};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
            size.ws_col <= sizeof line)
            line[size.ws_col - 1] = 0;
        std::printf("\r\033[K%s", line);
    }
    else
    {
        if (ms / 1000 == s.last_second)
            return;
        s.last_second = ms / 1000;
        std::printf("%s  order %02d row %02d  left %d%% right %d%%  vol %u\n", time.c_str(),
                    GetOrderPosition(), GetRow(), LevelPercent(left), LevelPercent(right),
                    s.volume);
    }
    std::fflush(stdout);
}

// A change the plain lines report on a line of its own; the status line shows it anyway.
void Announce(const Session &s, const char *text)
{
    if (!s.terminal_out)
    {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
}

void TogglePause(Session &s)
{
    s.paused = !s.paused;
    if (s.paused)
        PausePlayback();
    else
        ResumePlayback();
    Announce(s, s.paused ? "paused" : "resumed");
}

void ChangeVolume(Session &s, int direction)
{
    if (direction > 0)
        s.volume = s.volume + VOLUME_STEP > FULL_VOLUME ? FULL_VOLUME : s.volume + VOLUME_STEP;
    else
        s.volume = s.volume < VOLUME_STEP ? 0 : s.volume - VOLUME_STEP;
    SetOutputVolume(s.volume);
    char text[32];
    std::snprintf(text, sizeof text, "volume %u", s.volume);
    Announce(s, text);
}

// The previous or next order position, from where the sequencer stands.
void MoveOrder(Session &s, int direction)
{
    const int32_t order = GetOrderPosition() + direction;
    if (order < 0 || order >= s.info.song_length)
        return;
    SetOrderPosition(order);
    char text[32];
    std::snprintf(text, sizeof text, "order %02d", order);
    Announce(s, text);
}

bool WaitForInput(int ms)
{
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    return poll(&in, 1, ms) > 0 && (in.revents & (POLLIN | POLLHUP));
}

// Reads the keys that are waiting and acts on them; returns KEY_QUIT or KEY_NEXT_FILE when a
// key asks for it, else KEY_NONE. The left and right arrows move the order position, other
// escape sequences (function keys) are skipped; an Esc on its own quits.
KeyAction HandleKeys(Session &s, int wait_ms)
{
    if (!s.watch_keys || !WaitForInput(wait_ms))
        return KEY_NONE;
    char keys[64];
    const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
    if (n <= 0)
    {
        // End of input (a closed pipe or file): play on without keys.
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            s.watch_keys = false;
        return KEY_NONE;
    }
    for (ssize_t i = 0; i < n; ++i)
    {
        switch (keys[i])
        {
            case 'q':
            case 'Q': return KEY_QUIT;
            case 'n':
            case 'N': return KEY_NEXT_FILE;
            case ' ': TogglePause(s); break;
            case '+':
            case '=': ChangeVolume(s, +1); break;
            case '-':
            case '_': ChangeVolume(s, -1); break;
            case '\033':
                if (i + 1 < n)
                {
                    // A sequence: ESC, then '[' or 'O', parameters, and a final byte; the
                    // arrows end in C (right) and D (left).
                    if (keys[i + 1] != '[' && keys[i + 1] != 'O')
                        return KEY_QUIT;
                    i += 2;
                    while (i < n && !(keys[i] >= 0x40 && keys[i] <= 0x7E))
                        ++i;
                    if (i < n && (keys[i] == 'C' || keys[i] == 'D'))
                        MoveOrder(s, keys[i] == 'C' ? +1 : -1);
                }
                else if (!WaitForInput(ESCAPE_WAIT_MS))
                    return KEY_QUIT;
                break;
            default: break;
        }
    }
    return KEY_NONE;
}

// How the playing of one file ended.
enum PlayEnd
{
    PLAY_QUIT,        // q, Esc or a signal
    PLAY_NEXT_FILE,   // n
    PLAY_SONG_ENDED,  // the song reached its end (NO_LOOP, or an F00 by FT2 rules)
};

// Plays the started module, keys and status line, until it ends, the next file is asked for,
// or quit.
PlayEnd PlayStarted(Session &s)
{
    while (!quit_signal)
    {
        const KeyAction key = HandleKeys(s, FRAME_MS);
        if (key == KEY_QUIT)
            return PLAY_QUIT;
        if (key == KEY_NEXT_FILE)
            return PLAY_NEXT_FILE;
        if (!s.watch_keys)
            usleep(FRAME_MS * 1000);
        // A song releases the player itself once it has passed its end: a NO_LOOP song at
        // its end, any song at an F00 under FastTracker 2's rules.
        if (!IsPlaying())
            return PLAY_SONG_ENDED;
        ShowStatus(s);
    }
    return PLAY_QUIT;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    bool help = false;
    if (const int status = ParseOptions(argc, argv, options, help))
        return status;
    if (help)
    {
        std::printf("%s%s%s", HELP_TOP, RULES_HELP, HELP_BOTTOM);
        return 0;
    }

    Session s = {};
    s.terminal_out = isatty(STDOUT_FILENO);
    s.volume = options.volume;
    const AudioDeviceOps *ops = DefaultAudioDevice();
    bool device_checked = false;
    const uint32_t flags = SOURCE_FILE | options.rules | (options.no_loop ? NO_LOOP : 0);
    int status = 0;
    CatchQuitSignals();
    BeginKeys(s);
    for (const char *path : options.paths)
    {
        if (quit_signal)
            break;
        if (!CheckModuleFile(path, options.rules, s.info))
        {
            status = 1;
            continue;
        }
        if (!device_checked)
        {
            if (!CheckAudioDevice(ops))
            {
                status = 1;
                break;
            }
            device_checked = true;
            SetAudioDevice(ops);
            SetOutputVolume(s.volume);
        }
        if (!StartModule(path, 0, flags))
        {
            std::fprintf(stderr, "xmplay: '%s' could not be started%s\n", path,
                         options.no_loop ? " (the song ends before it can be heard)" : "");
            status = 1;
            continue;
        }
        std::printf("xmplay: %s  (%s)\n", s.info.title[0] ? s.info.title : "(untitled)", path);
        if (s.terminal_out)  // the cursor stays hidden while the status line is redrawn
            std::printf("space pause  + - volume  left right order  n next  q quit\n\033[?25l");
        s.paused = false;
        s.last_second = UINT32_MAX;
        const PlayEnd end = PlayStarted(s);
        StopModule();
        if (s.terminal_out)
            std::printf("\n");
        if (end == PLAY_SONG_ENDED)
            std::printf("end of song\n");
        std::fflush(stdout);
        if (end == PLAY_QUIT)
            break;
    }
    EndKeys(s);
    if (s.terminal_out)
        std::printf("\033[?25h");
    std::fflush(stdout);
    // A quit by signal reports it the shell's way.
    return quit_signal ? 128 + quit_signal : status;
}
