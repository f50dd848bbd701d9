// xmplay FILE.xm...: plays XM modules in turn in the terminal. The platform's audio stream
// pulls sound from a player of the C library on the output's thread; the main thread reads
// keys (seek, order position, file, pause, volume, loop, mute and solo) and redraws the status
// lines, and the optional pattern view, under the lock the two share. When standard output is
// not a terminal it prints plain lines instead of redrawing.
#include "platform/audio_stream.h"
#include "player/tolvarinesk.h"
#include "tools/keys.h"
#include "tools/options.h"
#include "tools/play_view.h"
#include "tools/player_setup.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <random>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace tolv;

namespace
{

constexpr const char *PROGRAM = "xmplay";
constexpr int FULL_VOLUME = 64;
constexpr int VOLUME_STEP = 4;
constexpr int FRAME_MS = 50;             // status redraw and key poll interval
constexpr int ESCAPE_WAIT_MS = 40;       // an Esc with nothing after it within this is the key
constexpr int BUFFER_FRAMES = 1024;      // frames a callback: about 23 ms at 44.1 kHz
constexpr int DRAIN_WAIT_MS = 1000;      // the most a song's last buffer is waited for
constexpr int32_t FOR_EVER = INT32_MAX;  // passes: the library counts them, so a loop can end
constexpr int MIN_TERMINAL_ROWS = 8;
constexpr int KEY_CHANNELS = 10;  // channels the digit keys reach

const char HELP_TOP[] =
    "Usage: xmplay [OPTION]... FILE...\n"
    "Plays XM (FastTracker 2 extended module) files in turn through the Tolvarinesk player.\n"
    "A FILE '-' is read from standard input (keys then come from the terminal).\n"
    "\n"
    "Options:\n"
    "      --repeat=N        play each song N more times after its first pass; -1 (the\n"
    "                        default) for ever, until n or q\n"
    "      --no-loop         the same as --repeat=0: end each song at its end (the first row\n"
    "                        it would play again; by the native rules also the end of its\n"
    "                        order table) and go on to the next file\n"
    "      --shuffle         play the files in a random order\n"
    "      --volume=N        output volume from 0 (silent) to 64 (full, the default)\n"
    "      --pattern         show the pattern playing, its rows scrolling past the row\n"
    "                        heard, sized to the terminal\n"
    "      --info            list each module's instruments and samples before playing it\n";
const char HELP_BOTTOM[] =
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the player library's version and exit\n"
    "\n"
    "Keys while playing:\n"
    "  space                 pause or resume\n"
    "  up, down              forward or back 10 seconds\n"
    "  . and ,               forward or back 1 second\n"
    "  right, left           next or previous order position\n"
    "  n, p                  next or previous file\n"
    "  r                     restart the song\n"
    "  + and -               volume up or down by 4\n"
    "  l                     loop on or off (off: the song ends at the end of this pass)\n"
    "  1 ... 9, 0            mute or unmute channel 1 to 9, 10\n"
    "  s and a digit         solo that channel (again: all channels back on)\n"
    "  u                     all channels back on\n"
    "  v                     pattern view on or off\n"
    "  i                     list the instruments and samples\n"
    "  q or Esc              stop and quit\n"
    "\n"
    "The status lines show the song time beside the song's length, the order position,\n"
    "pattern and row, speed and BPM, the channels sounding, the level of the left and right\n"
    "channel, the volume and whether the song loops. When standard output is not a terminal,\n"
    "a plain line is printed each second instead.\n"
    "\n"
    "Sound goes to SDL's default audio output; the SDL_AUDIODRIVER environment variable\n"
    "chooses another driver (for example pulseaudio, alsa, or dummy for none).\n"
    "\n"
    "Exit status: 0 when every file played (or q, Esc came first); 1 when a file cannot be\n"
    "read or played or no audio device can be opened; 2 for a wrong command line.\n";

enum OptionId
{
    OPTION_REPEAT,
    OPTION_NO_LOOP,
    OPTION_SHUFFLE,
    OPTION_VOLUME,
    OPTION_PATTERN,
    OPTION_INFO,
};

struct Options
{
    std::vector<const char *> paths;
    int32_t repeat = -1;  // passes after the first, -1 for ever
    bool shuffle = false;
    int volume = FULL_VOLUME;
    bool pattern = false;
    bool info = false;
    PlayerSettings settings;
    StartPoint start{};
};

// What the audio thread and the main thread share. The player is used by one of them at a
// time, under `lock`.
struct Shared
{
    std::mutex lock;
    tolv_player *player = nullptr;
    bool playing = false;  // a module is loaded and sounds; under `lock`
    // Written by the audio thread, read by the main thread:
    std::atomic<bool> ended{false};       // the song has ended and all of it is handed out
    std::atomic<uint32_t> level_left{0};  // mean absolute level of the last buffer, 0..32768
    std::atomic<uint32_t> level_right{0};
    std::atomic<uint32_t> buffers{0};  // buffers filled since the stream opened
};

// How the session looks and what it may do.
struct Session
{
    bool terminal_out;    // stdout is a terminal: redraw the status lines in place
    int keys_fd;          // where keys come from; -1 for none
    bool raw_keys;        // keys_fd is a terminal switched to single keys without echo
    termios saved_mode;   // its mode before, restored at the end
    std::string pending;  // key bytes read but not yet decoded (a sequence cut off)
    bool solo_next;       // 's' was pressed: the next digit solos
    bool pattern;         // the pattern view is shown
    bool paused;
    bool looping;          // the song plays on after its end
    int volume;            // 0..64
    int drawn_lines;       // lines of the status block on the screen, 0 for none
    uint32_t last_second;  // song second of the last plain line; UINT32_MAX before the first
    tolv_module_info info;
};

volatile sig_atomic_t quit_signal;  // the signal that asked to quit, 0 for none

void OnQuitSignal(int signal)
{
    quit_signal = signal;
}

// Signals that would end the program leave through the main loop, so that the terminal mode
// is restored and the output closed.
void CatchQuitSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool TakePlayOption(Options &o, int id, const char *value)
{
    long number = 0;
    switch (id)
    {
        case OPTION_REPEAT:
            if (!ParseInteger(value, -1, INT32_MAX - 1, number))
                return UsageError(PROGRAM, "--repeat is a count of passes or -1, not '%s'", value);
            o.repeat = int32_t(number);
            return true;
        case OPTION_NO_LOOP: o.repeat = 0; return true;
        case OPTION_SHUFFLE: o.shuffle = true; return true;
        case OPTION_VOLUME:
            if (!ParseInteger(value, 0, FULL_VOLUME, number))
                return UsageError(PROGRAM, "the volume must be a number from 0 to 64, not %s",
                                  value);
            o.volume = int(number);
            return true;
        case OPTION_PATTERN: o.pattern = true; return true;
        case OPTION_INFO: o.info = true; return true;
        default: return TakePlayerOption(PROGRAM, id, value, o.settings, o.start);
    }
}

// The output thread: the song's next frames, or silence when none is playing, and the levels
// the meters show.
void FillAudio(void *context, int16_t *buffer, int frames)
{
    Shared &shared = *static_cast<Shared *>(context);
    int got = 0;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.playing)
        {
            got = std::max(0, tolv_render_int16(shared.player, buffer, frames));
            if (got < frames)
                shared.ended.store(true, std::memory_order_relaxed);
        }
    }
    std::memset(buffer + size_t(got) * 2, 0, size_t(frames - got) * 2 * sizeof(int16_t));
    uint64_t left = 0, right = 0;
    for (int i = 0; i < frames; i++)
    {
        left += uint64_t(std::abs(int(buffer[2 * i])));
        right += uint64_t(std::abs(int(buffer[2 * i + 1])));
    }
    shared.level_left.store(uint32_t(left / uint64_t(frames)), std::memory_order_relaxed);
    shared.level_right.store(uint32_t(right / uint64_t(frames)), std::memory_order_relaxed);
    shared.buffers.fetch_add(1, std::memory_order_relaxed);
}

// The volume 0..64 as the library's gain: 64 is full scale, each halving 6 dB less; 0 the
// library's least gain, which rounds every sample to silence.
int32_t VolumeGain(int volume)
{
    if (volume <= 0)
        return -10000;
    return int32_t(std::lround(2000.0 * std::log10(double(volume) / FULL_VOLUME)));
}

// [SECTION] The terminal

void BeginKeys(Session &s)
{
    s.raw_keys = s.keys_fd >= 0 && isatty(s.keys_fd) && tcgetattr(s.keys_fd, &s.saved_mode) == 0;
    if (!s.raw_keys)
        return;
    termios raw = s.saved_mode;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(s.keys_fd, TCSANOW, &raw);
}

void EndKeys(Session &s)
{
    if (s.raw_keys)
        tcsetattr(s.keys_fd, TCSANOW, &s.saved_mode);
    s.raw_keys = false;
}

void TerminalSize(int &rows, int &columns)
{
    winsize size = {};
    rows = 24;
    columns = 80;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0)
    {
        rows = size.ws_row;
        columns = size.ws_col;
    }
}

// Redraws the status block in place: up to its first line, each line anew, and whatever the
// block held below its new last line cleared.
void DrawBlock(Session &s, const std::vector<std::string> &lines)
{
    std::string out;
    if (s.drawn_lines > 1)
        out += "\033[" + std::to_string(s.drawn_lines - 1) + "A";
    out += "\r";
    for (size_t i = 0; i < lines.size(); i++)
        out += (i > 0 ? "\n\033[K" : "\033[K") + lines[i];
    out += "\033[J";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
    s.drawn_lines = int(lines.size());
}

// Removes the status block, so that lines printed next take its place.
void ClearBlock(Session &s)
{
    if (s.drawn_lines == 0)
        return;
    std::string out;
    if (s.drawn_lines > 1)
        out += "\033[" + std::to_string(s.drawn_lines - 1) + "A";
    std::fputs((out + "\r\033[J").c_str(), stdout);
    s.drawn_lines = 0;
}

// A line for the record: above the status block on a terminal, where it stays.
void PrintLine(Session &s, const std::string &line)
{
    if (s.terminal_out)
        ClearBlock(s);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A change the plain lines report on a line of its own; the status lines show it anyway.
void Announce(Session &s, const std::string &text)
{
    if (!s.terminal_out)
        PrintLine(s, text);
}

PlayStatus ReadStatus(Shared &shared, const Session &s)
{
    PlayStatus status{};
    tolv_channel_state states[32];
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        tolv_get_position(shared.player, &status.position);
        status.channels = std::max(0, tolv_get_channels(shared.player, states, 32));
    }
    for (int c = 0; c < status.channels; c++)
    {
        status.active += states[c].sounding;
        status.muted |= uint32_t(states[c].muted) << c;
    }
    status.length_ms = s.info.duration_ms;
    status.orders = s.info.orders;
    status.level_left = shared.level_left.load(std::memory_order_relaxed);
    status.level_right = shared.level_right.load(std::memory_order_relaxed);
    status.volume = s.volume;
    status.looping = s.looping;
    status.paused = s.paused;
    return status;
}

void ShowStatus(Shared &shared, Session &s)
{
    const PlayStatus status = ReadStatus(shared, s);
    if (!s.terminal_out)
    {
        const uint32_t second = uint32_t(status.position.time_ms / 1000);
        if (second == s.last_second)
            return;
        s.last_second = second;
        std::printf("%s\n", PlainStatusLine(status).c_str());
        std::fflush(stdout);
        return;
    }
    int rows = 0, columns = 0;
    TerminalSize(rows, columns);
    std::vector<std::string> lines = StatusLines(status, columns);
    // The pattern view takes the rest of the terminal but the two lines above the block (the
    // title and the keys) and one spare for the cursor.
    if (s.pattern && rows >= MIN_TERMINAL_ROWS)
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        for (std::string &line :
             PatternLines(shared.player, status.position, status.muted, rows - 5, columns))
            lines.push_back(std::move(line));
    }
    DrawBlock(s, lines);
}

// [SECTION] Keys

// How playing one file ended, or that it goes on.
enum PlayEnd
{
    PLAY_ON,             // nothing ends it yet
    PLAY_QUIT,           // q, Esc or a signal
    PLAY_NEXT_FILE,      // n
    PLAY_PREVIOUS_FILE,  // p
    PLAY_SONG_ENDED,     // the song reached its end
};

void TogglePause(Session &s, AudioStream *stream)
{
    s.paused = !s.paused;
    PauseAudioStream(stream, s.paused ? 1 : 0);
    Announce(s, s.paused ? "paused" : "resumed");
}

void ChangeVolume(Shared &shared, Session &s, int direction)
{
    s.volume = std::clamp(s.volume + direction * VOLUME_STEP, 0, FULL_VOLUME);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        tolv_set_option(shared.player, TOLV_OPTION_GAIN, VolumeGain(s.volume));
    }
    Announce(s, "volume " + std::to_string(s.volume));
}

// Seeks by `delta_ms` from the time of the next frame; the song's start is as far back as it
// goes, and past its end the song ends.
void SeekBy(Shared &shared, Session &s, int32_t delta_ms)
{
    tolv_position position{};
    std::lock_guard<std::mutex> hold(shared.lock);
    tolv_get_position(shared.player, &position);
    const int64_t target = std::max<int64_t>(0, int64_t(position.time_ms) + delta_ms);
    tolv_seek_time(shared.player, int32_t(std::min<int64_t>(target, INT32_MAX)));
    Announce(s, "at " + ShortClock(target));
}

void Restart(Shared &shared, Session &s)
{
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        tolv_seek_time(shared.player, 0);
    }
    Announce(s, "restarted");
}

// The previous or next order position, from where the sequencer stands.
void MoveOrder(Shared &shared, Session &s, int direction)
{
    tolv_position position{};
    std::lock_guard<std::mutex> hold(shared.lock);
    tolv_get_position(shared.player, &position);
    const int order = position.order + direction;
    if (order < 0 || order >= s.info.orders)
        return;
    tolv_seek_position(shared.player, order, 0);
    char text[32];
    std::snprintf(text, sizeof text, "order %02d", order);
    Announce(s, text);
}

// Loop on: passes without end. Off: the song ends at the end of the pass it is in. The library
// reads the count of passes when it seeks, so the song seeks to where it is.
void ToggleLoop(Shared &shared, Session &s)
{
    s.looping = !s.looping;
    tolv_position position{};
    std::lock_guard<std::mutex> hold(shared.lock);
    tolv_get_position(shared.player, &position);
    tolv_set_option(shared.player, TOLV_OPTION_LOOPS, s.looping ? FOR_EVER : position.pass);
    tolv_seek_time(shared.player, position.time_ms);
    Announce(s, s.looping ? "loop on" : "loop off");
}

// A digit: channel 1..9, 0 for 10; -1 for another key.
int DigitChannel(char c)
{
    return c >= '1' && c <= '9' ? c - '1' : c == '0' ? 9 : -1;
}

// Mutes or unmutes one channel, or (solo) mutes all but it; a solo of the only channel heard
// brings all back.
void MuteKey(Shared &shared, Session &s, int channel, bool solo)
{
    if (channel >= s.info.channels)
        return;
    tolv_channel_state states[32];
    std::lock_guard<std::mutex> hold(shared.lock);
    const int channels = std::max(0, tolv_get_channels(shared.player, states, 32));
    if (!solo)
    {
        const int mute = states[channel].muted ? 0 : 1;
        tolv_mute_channel(shared.player, channel, mute);
        Announce(s, "channel " + std::to_string(channel + 1) + (mute ? " muted" : " on"));
        return;
    }
    bool only_one_heard = !states[channel].muted;
    for (int c = 0; c < channels; c++)
        if (c != channel && !states[c].muted)
            only_one_heard = false;
    for (int c = 0; c < channels; c++)
        tolv_mute_channel(shared.player, c, only_one_heard || c == channel ? 0 : 1);
    Announce(s, only_one_heard ? "all channels on"
                               : "channel " + std::to_string(channel + 1) + " alone");
}

void UnmuteAll(Shared &shared, Session &s)
{
    std::lock_guard<std::mutex> hold(shared.lock);
    for (int c = 0; c < 32; c++)
        tolv_mute_channel(shared.player, c, 0);
    Announce(s, "all channels on");
}

void ListInstruments(Shared &shared, Session &s)
{
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        lines = InstrumentLines(shared.player);
    }
    PrintLine(s, "instruments and samples of " + std::string(s.info.title) + ":");
    for (const std::string &line : lines)
        PrintLine(s, line);
}

bool WaitForInput(int fd, int ms)
{
    pollfd in = {fd, POLLIN, 0};
    return poll(&in, 1, ms) > 0 && (in.revents & (POLLIN | POLLHUP));
}

// Reads the keys that are waiting (up to `wait_ms` for the first) and acts on them; returns
// what ends the file, or PLAY_ON.
PlayEnd HandleKeys(Shared &shared, Session &s, AudioStream *stream, int wait_ms)
{
    if (s.keys_fd < 0)
    {
        usleep(useconds_t(wait_ms) * 1000);
        return PLAY_ON;
    }
    if (!WaitForInput(s.keys_fd, wait_ms))
        return PLAY_ON;
    char bytes[64];
    const ssize_t n = read(s.keys_fd, bytes, sizeof bytes);
    if (n <= 0)
    {
        // End of input (a closed pipe or file): play on without keys.
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            s.keys_fd = -1;
        return PLAY_ON;
    }
    s.pending.append(bytes, size_t(n));
    std::vector<Key> keys;
    size_t used = DecodeKeys(s.pending.data(), s.pending.size(), false, keys);
    if (used < s.pending.size() && !WaitForInput(s.keys_fd, ESCAPE_WAIT_MS))
        used += DecodeKeys(s.pending.data() + used, s.pending.size() - used, true, keys);
    s.pending.erase(0, used);

    for (const Key &key : keys)
    {
        const char c = key.code == KEY_CHARACTER ? key.character : 0;
        if (s.solo_next)
        {
            s.solo_next = false;
            if (DigitChannel(c) >= 0)
            {
                MuteKey(shared, s, DigitChannel(c), true);
                continue;
            }
        }
        switch (key.code)
        {
            case KEY_ESCAPE: return PLAY_QUIT;
            case KEY_UP: SeekBy(shared, s, 10000); continue;
            case KEY_DOWN: SeekBy(shared, s, -10000); continue;
            case KEY_RIGHT: MoveOrder(shared, s, +1); continue;
            case KEY_LEFT: MoveOrder(shared, s, -1); continue;
            default: break;
        }
        switch (c)
        {
            case 'q':
            case 'Q': return PLAY_QUIT;
            case 'n':
            case 'N': return PLAY_NEXT_FILE;
            case 'p':
            case 'P': return PLAY_PREVIOUS_FILE;
            case ' ': TogglePause(s, stream); break;
            case '+':
            case '=': ChangeVolume(shared, s, +1); break;
            case '-':
            case '_': ChangeVolume(shared, s, -1); break;
            case '.': SeekBy(shared, s, 1000); break;
            case ',': SeekBy(shared, s, -1000); break;
            case 'r':
            case 'R': Restart(shared, s); break;
            case 'l':
            case 'L': ToggleLoop(shared, s); break;
            case 's':
            case 'S': s.solo_next = true; break;
            case 'u':
            case 'U': UnmuteAll(shared, s); break;
            case 'v':
            case 'V': s.pattern = !s.pattern; break;
            case 'i':
            case 'I': ListInstruments(shared, s); break;
            default:
                if (DigitChannel(c) >= 0)
                    MuteKey(shared, s, DigitChannel(c), false);
                break;
        }
    }
    return PLAY_ON;
}

// [SECTION] Playing

// Plays the loaded module, keys and status lines, until it ends, another file is asked for,
// or quit.
PlayEnd PlayLoaded(Shared &shared, Session &s, AudioStream *stream)
{
    while (!quit_signal)
    {
        const PlayEnd key = HandleKeys(shared, s, stream, FRAME_MS);
        if (key != PLAY_ON)
            return key;
        if (shared.ended.load(std::memory_order_relaxed))
        {
            // The song's last frames are in the buffer just filled: let it play out.
            const uint32_t filled = shared.buffers.load(std::memory_order_relaxed);
            for (int waited = 0; waited < DRAIN_WAIT_MS && !s.paused &&
                                 shared.buffers.load(std::memory_order_relaxed) - filled < 2;
                 waited += 10)
                usleep(10000);
            ShowStatus(shared, s);
            return PLAY_SONG_ENDED;
        }
        ShowStatus(shared, s);
    }
    return PLAY_QUIT;
}

// Reads the module at `path` (standard input's bytes were read before) and loads it, with the
// session's volume and all channels on. False after telling why not.
bool LoadFile(Shared &shared, const Options &o, const char *path,
              const std::vector<uint8_t> &stdin_bytes, Session &s)
{
    std::vector<uint8_t> file_bytes;
    std::string error;
    const bool from_stdin = std::strcmp(path, "-") == 0;
    if (!from_stdin && !ReadModuleBytes(path, file_bytes, error))
    {
        std::fprintf(stderr, "xmplay: %s\n", error.c_str());
        return false;
    }
    PlayerSettings settings = o.settings;
    settings.loops = s.looping ? (o.repeat < 0 ? FOR_EVER : o.repeat) : 0;
    settings.gain_mb = VolumeGain(s.volume);
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.playing = false;
    for (int c = 0; c < 32; c++)
        tolv_mute_channel(shared.player, c, 0);
    if (!LoadModule(shared.player, settings, from_stdin ? stdin_bytes : file_bytes, path, o.start,
                    error))
    {
        std::fprintf(stderr, "xmplay: %s\n", error.c_str());
        return false;
    }
    tolv_get_module_info(shared.player, &s.info);
    shared.ended.store(false, std::memory_order_relaxed);
    shared.playing = true;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    Options o;
    std::vector<ToolOption> options = {
        {"repeat",  0, true,  OPTION_REPEAT },
        {"no-loop", 0, false, OPTION_NO_LOOP},
        {"shuffle", 0, false, OPTION_SHUFFLE},
        {"volume",  0, true,  OPTION_VOLUME },
        {"pattern", 0, false, OPTION_PATTERN},
        {"info",    0, false, OPTION_INFO   },
    };
    for (const ToolOption &option : PlayerOptions())
        options.push_back(option);
    const std::string help = std::string(HELP_TOP) + PLAYER_OPTIONS_HELP + HELP_BOTTOM;
    const CommandLineResult read = ReadCommandLine(
        PROGRAM, help.c_str(), options, argc, argv,
        [&o](int id, const char *value) { return TakePlayOption(o, id, value); }, o.paths);
    if (read != COMMAND_LINE_RUN)
        return read == COMMAND_LINE_DONE ? 0 : 2;
    if (o.paths.empty())
    {
        UsageError(PROGRAM, "no file given");
        return 2;
    }
    if (std::count_if(o.paths.begin(), o.paths.end(),
                      [](const char *p) { return std::strcmp(p, "-") == 0; }) > 1)
    {
        UsageError(PROGRAM, "standard input can be read only once");
        return 2;
    }
    if (o.shuffle)
        std::shuffle(o.paths.begin(), o.paths.end(), std::mt19937(std::random_device{}()));

    Session s = {};
    s.terminal_out = isatty(STDOUT_FILENO);
    s.keys_fd = STDIN_FILENO;
    s.volume = o.volume;
    s.looping = o.repeat != 0;
    s.pattern = o.pattern;
    int status = 0;
    // A module on standard input is read once, first; keys then come from the terminal.
    std::vector<uint8_t> stdin_bytes;
    for (const char *path : o.paths)
        if (std::strcmp(path, "-") == 0)
        {
            std::string error;
            if (!ReadModuleBytes("-", stdin_bytes, error))
            {
                std::fprintf(stderr, "xmplay: %s\n", error.c_str());
                status = 1;
            }
            s.keys_fd = open("/dev/tty", O_RDONLY | O_CLOEXEC);
        }

    Shared shared;
    shared.player = tolv_create();
    if (shared.player == nullptr)
    {
        std::fprintf(stderr, "xmplay: out of memory\n");
        return 1;
    }
    AudioStream *stream = nullptr;
    CatchQuitSignals();
    BeginKeys(s);
    for (size_t i = 0; i < o.paths.size() && !quit_signal;)
    {
        const char *path = o.paths[i];
        if (!LoadFile(shared, o, path, stdin_bytes, s))
        {
            status = 1;
            i++;
            continue;
        }
        if (stream == nullptr)
        {
            stream = OpenAudioStream(o.settings.rate, 2, BUFFER_FRAMES, FillAudio, &shared);
            if (stream == nullptr)
            {
                std::fprintf(stderr,
                             "xmplay: no audio device could be opened: %s (SDL_AUDIODRIVER "
                             "chooses the driver, e.g. pulseaudio or alsa)\n",
                             AudioStreamError());
                status = 1;
                break;
            }
        }
        std::printf("xmplay: %s  (%s)\n", s.info.title[0] ? s.info.title : "(untitled)",
                    std::strcmp(path, "-") == 0 ? "standard input" : path);
        if (o.info)
            ListInstruments(shared, s);
        if (s.terminal_out)  // the cursor stays hidden while the status block is redrawn
            std::printf("space pause  up down . , seek  left right order  n p file  1-0 mute  "
                        "q quit\n\033[?25l");
        std::fflush(stdout);
        s.paused = false;
        s.last_second = UINT32_MAX;
        PauseAudioStream(stream, 0);
        const PlayEnd end = PlayLoaded(shared, s, stream);
        PauseAudioStream(stream, 1);
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            shared.playing = false;
        }
        if (s.terminal_out && s.drawn_lines > 0)
            std::printf("\n");
        s.drawn_lines = 0;
        if (end == PLAY_SONG_ENDED)
            std::printf("end of song\n");
        std::fflush(stdout);
        if (end == PLAY_QUIT)
            break;
        i = end == PLAY_PREVIOUS_FILE ? (i > 0 ? i - 1 : 0) : i + 1;
    }
    CloseAudioStream(stream);
    tolv_free(shared.player);
    EndKeys(s);
    if (s.terminal_out)
        std::printf("\033[?25h");
    std::fflush(stdout);
    // A quit by signal reports it the shell's way.
    return quit_signal ? 128 + quit_signal : status;
}
