// xmplay FILE.xm...: plays XM modules in turn in the terminal. The platform's audio stream
// pulls sound from a player of the C library on the output's thread; the main thread reads
// keys (seek, order position, file, pause, volume, loop, mute and solo, views) and redraws the
// status lines, and the optional pattern view, under the lock the two share. It gives the
// terminal back on suspend and takes it again on resume, lays out again when the terminal
// changes size, and when standard output is not a terminal prints plain lines instead.
#include "platform/audio_stream.h"
#include "player/tolvarinesk.h"
#include "tools/keys.h"
#include "tools/options.h"
#include "tools/play_view.h"
#include "tools/player_setup.h"
#include "tools/playlist.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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
constexpr int ENTRY_WAIT_MS = 2000;      // a channel number typed ends after this without keys
constexpr int BUFFER_FRAMES = 1024;      // frames a callback: about 23 ms at 44.1 kHz
constexpr int DRAIN_WAIT_MS = 1000;      // the most a song's last buffer is waited for
constexpr int32_t FOR_EVER = INT32_MAX;  // passes: the library counts them, so a loop can end
constexpr int MIN_TERMINAL_ROWS = 8;
constexpr int MOST_CHANNELS = 32;

const char HELP_TOP[] =
    "Usage: xmplay [OPTION]... FILE...\n"
    "Plays XM (FastTracker 2 extended module) and MOD files in turn through the Tolvarinesk\n"
    "player, each once. A FILE '-' is read from standard input (keys then come from the terminal); "
    "a\n"
    "FILE ending in .m3u or .m3u8 is a playlist of them.\n"
    "\n"
    "Options:\n"
    "      --loop            play each song on for ever, until n or q (l switches it)\n"
    "      --repeat=N        play each song N more times after its first pass\n"
    "      --no-loop         end each song at its end (the first row it would play again; by\n"
    "                        the native rules also the end of its order table) and go on to\n"
    "                        the next file: the default\n"
    "      --shuffle         play the files in a random order\n"
    "      --volume=N        output volume from 0 (silent) to 64 (full, the default)\n"
    "      --pattern         show the pattern playing, its rows scrolling past the row\n"
    "                        heard, sized to the terminal\n"
    "      --info            list each module's instruments and samples (and its subsongs)\n"
    "                        before playing it\n";
const char HELP_BOTTOM[] =
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the player library's version and exit\n"
    "\n"
    "Keys while playing:\n"
    "  space                 pause or resume\n"
    "  up, down              forward or back 10 seconds\n"
    "  . and ,               forward or back 1 second\n"
    "  right, left           next or previous order position\n"
    "  > and <               tempo up or down by 5 percent\n"
    "  } and {               pitch up or down by a semitone\n"
    "  ) and (               next or previous subsong (the songs one order table holds)\n"
    "  n, p                  next or previous file\n"
    "  r                     restart the song\n"
    "  + and -               volume up or down by 4\n"
    "  l                     loop on or off (off: the song ends at the end of this pass)\n"
    "  1 ... 9, 0            mute or unmute channel 1 to 9, 10\n"
    "  m, a number, Enter    mute or unmute that channel, 1 to 32 (no Enter needed where\n"
    "                        no further digit could follow)\n"
    "  s, a number, Enter    solo that channel (again: all channels back on)\n"
    "  u                     all channels back on\n"
    "  v                     pattern view on or off\n"
    "  [ and ]               pattern view: the channels to the left or right\n"
    "  i                     list the instruments and samples\n"
    "  h or ?                list the keys\n"
    "  q or Esc              stop and quit\n"
    "\n"
    "The status lines show the song time beside the song's length, the order position,\n"
    "pattern and row (hexadecimal, as trackers show them), speed and BPM, the channels\n"
    "sounding, the level of the left and right channel, the volume and whether the song\n"
    "loops; a narrow terminal shows fewer of them. When standard output is not a terminal, a\n"
    "plain line is printed each second instead.\n"
    "\n"
    "Sound goes to SDL's default audio output; the SDL_AUDIODRIVER environment variable\n"
    "chooses another driver (for example pulseaudio, alsa, or dummy for none).\n"
    "\n"
    "Exit status: 0 when every file played (or q, Esc came first); 1 when a file cannot be\n"
    "read or played or no audio device can be opened; 2 for a wrong command line; 128 + N\n"
    "after signal N.\n";

enum OptionId
{
    OPTION_LOOP,
    OPTION_REPEAT,
    OPTION_NO_LOOP,
    OPTION_SHUFFLE,
    OPTION_VOLUME,
    OPTION_PATTERN,
    OPTION_INFO,
};

struct Options
{
    std::vector<std::string> paths;
    int32_t repeat = 0;  // passes after the first, -1 for ever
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
    std::atomic<bool> ended{false};  // the song has ended and all of it is handed out
    // RMS levels of the block last rendered, as the library measures them, 0..32768 full scale:
    std::atomic<uint32_t> level_left{0};  // the mix's
    std::atomic<uint32_t> level_right{0};
    std::atomic<uint32_t> channel_levels[MOST_CHANNELS] = {};  // each channel's, muted or not
    std::atomic<uint32_t> buffers{0};  // buffers filled since the stream opened
};

// How the session looks and what it may do.
struct Session
{
    bool terminal_out;     // stdout is a terminal: redraw the status lines in place
    int keys_fd;           // where keys come from; -1 for none
    bool raw_keys;         // keys_fd is a terminal switched to single keys without echo
    bool foreground;       // the terminal is ours (not a background job): keys and drawing
    termios saved_mode;    // its mode before, restored at the end
    std::string pending;   // key bytes read but not yet decoded (a sequence cut off)
    std::deque<Key> keys;  // keys decoded but not yet acted on: kept for the next file
    char entry;            // 'm' or 's' while a channel number is typed, else 0
    std::string entry_digits;
    std::chrono::steady_clock::time_point entry_last;  // the entry's last key
    bool pattern;                                      // the pattern view is shown
    int first_channel;                                 // the pattern view's first channel, from 0
    bool paused;
    bool looping;            // the song plays on after its end
    double tempo;            // tempo factor, 0.25..4, kept from file to file
    double semitones;        // pitch shift, -12..12, kept from file to file
    int volume;              // 0..64
    int drawn_lines;         // lines of the status block on the screen, 0 for none
    uint32_t last_second;    // song second of the last plain line; UINT32_MAX before the first
    std::string title_line;  // "xmplay: TITLE  (file)", drawn again after a resize
    tolv_module_info info = TOLV_INIT(tolv_module_info);
};

// Signals, as flags the main loop acts on.
volatile sig_atomic_t quit_signal;    // the signal that asked to quit, 0 for none
volatile sig_atomic_t suspend_asked;  // SIGTSTP (Ctrl-Z): give the terminal back and stop
volatile sig_atomic_t continued;      // SIGCONT: take the terminal again
volatile sig_atomic_t resized;        // SIGWINCH: lay the screen out again

void OnSignal(int signal)
{
    switch (signal)
    {
        case SIGTSTP: suspend_asked = 1; break;
        case SIGCONT: continued = 1; break;
        case SIGWINCH: resized = 1; break;
        default: quit_signal = signal; break;
    }
}

// Signals that would end or stop the program, or change its terminal, come to the main loop
// (which poll() leaves at once: no SA_RESTART), so that the terminal mode is kept right.
void CatchSignals()
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH})
        sigaction(signal, &action, nullptr);
}

bool TakePlayOption(Options &o, int id, const char *value)
{
    long number = 0;
    switch (id)
    {
        case OPTION_LOOP: o.repeat = -1; return true;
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
    tolv_levels levels{};
    levels.size = sizeof levels;
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        if (shared.playing)
        {
            got = std::max(0, tolv_render_int16(shared.player, buffer, frames));
            if (got < frames)
                shared.ended.store(true, std::memory_order_relaxed);
            tolv_get_levels(shared.player, &levels);
        }
    }
    std::memset(buffer + size_t(got) * 2, 0, size_t(frames - got) * 2 * sizeof(int16_t));
    // Silence reads as silence: the library's levels are those of the last block it rendered.
    auto store = [](std::atomic<uint32_t> &level, double rms)
    { level.store(uint32_t(std::lround(std::min(rms, 1.0) * 32768)), std::memory_order_relaxed); };
    store(shared.level_left, got > 0 ? levels.rms[0] : 0);
    store(shared.level_right, got > 0 ? levels.rms[1] : 0);
    for (int c = 0; c < MOST_CHANNELS; c++)
    {
        const float *rms = levels.channel_rms[c];
        store(shared.channel_levels[c],
              got > 0 && c < levels.channels
                  ? std::sqrt((double(rms[0]) * rms[0] + double(rms[1]) * rms[1]) / 2)
                  : 0);
    }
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

// Whether the terminal is this process's (it is not while a background job).
bool OwnsTerminal(const Session &s)
{
    const int fd = s.keys_fd >= 0 && isatty(s.keys_fd) ? s.keys_fd
                   : s.terminal_out                    ? STDOUT_FILENO
                                                       : -1;
    return fd < 0 || tcgetpgrp(fd) == getpgrp();
}

void BeginKeys(Session &s)
{
    // The mode is read anew each time: after a suspend, the shell's is the one to give back.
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

// The title and the keys above the status block, the cursor hidden while the block is redrawn.
void PrintHeader(Session &s)
{
    std::printf("%s\n", s.title_line.c_str());
    if (s.terminal_out && s.foreground)
    {
        int rows = 0, columns = 0;
        TerminalSize(rows, columns);
        std::printf("%s\n\033[?25l", KeyLine(columns).c_str());
    }
    std::fflush(stdout);
}

// Gives the terminal back as it was: its mode, the cursor, the status block left standing.
void ReleaseTerminal(Session &s)
{
    if (s.terminal_out && s.drawn_lines > 0)
        std::printf("\n");
    s.drawn_lines = 0;
    if (s.terminal_out)
        std::printf("\033[?25h");
    std::fflush(stdout);
    EndKeys(s);
}

// Takes the terminal again after a stop, unless the program now runs in the background (then
// it plays on without keys or status lines until it is brought back).
void RetakeTerminal(Session &s)
{
    s.foreground = OwnsTerminal(s);
    if (!s.foreground)
        return;
    if (!s.raw_keys)
        BeginKeys(s);
    s.drawn_lines = 0;
    PrintHeader(s);
}

PlayStatus ReadStatus(Shared &shared, const Session &s)
{
    PlayStatus status{};
    tolv_channel_state states[MOST_CHANNELS] = {TOLV_INIT(tolv_channel_state)};
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        tolv_get_position(shared.player, &status.position);
        status.channels = std::max(0, tolv_get_channels(shared.player, states, MOST_CHANNELS));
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
    for (int c = 0; c < MOST_CHANNELS; c++)
        status.channel_levels[c] = shared.channel_levels[c].load(std::memory_order_relaxed);
    status.volume = s.volume;
    status.looping = s.looping;
    status.paused = s.paused;
    status.tempo = s.tempo;
    status.semitones = s.semitones;
    if (s.entry != 0)
        status.entry =
            std::string(s.entry == 'm' ? "mute" : "solo") + " channel " + s.entry_digits + "_";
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
    if (!s.foreground)
        return;
    int rows = 0, columns = 0;
    TerminalSize(rows, columns);
    std::vector<std::string> lines = StatusLines(status, columns);
    // The pattern view takes the rest of the terminal but the two lines above the block (the
    // title and the keys) and one spare for the cursor.
    if (s.pattern && rows >= MIN_TERMINAL_ROWS)
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        for (std::string &line :
             PatternLines(shared.player, status.position, status.muted, rows - 5, columns,
                          s.first_channel, status.channel_levels))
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

// The next or previous song of those the order table holds, from its start; the status shows
// its length.
void MoveSubsong(Shared &shared, Session &s, int direction)
{
    std::lock_guard<std::mutex> hold(shared.lock);
    const int count = tolv_get_subsong_count(shared.player);
    const int song = tolv_get_selected_subsong(shared.player) + direction;
    if (count < 1 || song < 0 || song >= count)
        return;
    tolv_select_subsong(shared.player, song);
    tolv_subsong_info info{};
    info.size = sizeof info;
    tolv_get_subsong_info(shared.player, song, &info);
    s.info.duration_ms = info.duration_ms;
    Announce(s, "subsong " + std::to_string(song) + " of " + std::to_string(count));
}

// Tempo by 5 percent of the song's own, up or down, within 0.25..4; at once.
void ChangeTempo(Shared &shared, Session &s, int direction)
{
    // Counted in whole steps so that the way back lands on 1 exactly.
    s.tempo = std::clamp(std::round(s.tempo * 20 + direction) / 20, 0.25, 4.0);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        tolv_set_tempo_factor(shared.player, s.tempo);
    }
    char text[32];
    std::snprintf(text, sizeof text, "tempo x%.2f", s.tempo);
    Announce(s, text);
}

// Pitch by a semitone up or down, within an octave either way; at once.
void ChangePitch(Shared &shared, Session &s, int direction)
{
    s.semitones = std::clamp(std::round(s.semitones) + direction, -12.0, 12.0);
    {
        std::lock_guard<std::mutex> hold(shared.lock);
        tolv_set_pitch_factor(shared.player, PitchFactor(s.semitones));
    }
    char text[32];
    std::snprintf(text, sizeof text, "pitch %+g semitones", s.semitones);
    Announce(s, text);
}

// Seeks by `delta_ms` from the time of the next frame; the song's start is as far back as it
// goes, and past its end the song ends.
void SeekBy(Shared &shared, Session &s, int32_t delta_ms)
{
    tolv_position position = TOLV_INIT(tolv_position);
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
    tolv_position position = TOLV_INIT(tolv_position);
    std::lock_guard<std::mutex> hold(shared.lock);
    tolv_get_position(shared.player, &position);
    const int order = position.order + direction;
    if (order < 0 || order >= s.info.orders)
        return;
    tolv_seek_position(shared.player, order, 0);
    Announce(s, "order " + HexNumber(order));
}

// Loop on: passes without end. Off: the song ends at the end of the pass it is in. The library
// reads the count of passes when it seeks, so the song seeks to where it is.
void ToggleLoop(Shared &shared, Session &s)
{
    s.looping = !s.looping;
    tolv_position position = TOLV_INIT(tolv_position);
    std::lock_guard<std::mutex> hold(shared.lock);
    tolv_get_position(shared.player, &position);
    tolv_set_option(shared.player, TOLV_OPTION_LOOPS, s.looping ? FOR_EVER : position.pass_number);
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
    if (channel < 0 || channel >= s.info.channels)
    {
        PrintLine(s, "no channel " + std::to_string(channel + 1) + " (the module has " +
                         std::to_string(s.info.channels) + ")");
        return;
    }
    tolv_channel_state states[MOST_CHANNELS] = {TOLV_INIT(tolv_channel_state)};
    std::lock_guard<std::mutex> hold(shared.lock);
    const int channels = std::max(0, tolv_get_channels(shared.player, states, MOST_CHANNELS));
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
    for (int c = 0; c < MOST_CHANNELS; c++)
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

// The channel number typed after m or s: muted or soloed, or nothing when none was typed.
void EndEntry(Shared &shared, Session &s)
{
    const char kind = s.entry;
    const std::string digits = s.entry_digits;
    s.entry = 0;
    s.entry_digits.clear();
    if (!digits.empty())
        MuteKey(shared, s, std::stoi(digits) - 1, kind == 's');
}

// A key while a channel number is typed; false when the key is not the entry's and is to act
// as itself (the number typed so far taken first).
bool EntryKey(Shared &shared, Session &s, const Key &key)
{
    const char c = key.code == KEY_CHARACTER ? key.character : 0;
    s.entry_last = std::chrono::steady_clock::now();
    if (c >= '0' && c <= '9')
    {
        s.entry_digits += c;
        // Taken at once when no further digit could make a channel of this module.
        if (std::stoi(s.entry_digits) * 10 > s.info.channels || s.entry_digits.size() == 2)
            EndEntry(shared, s);
        return true;
    }
    if (c == '\r' || c == '\n')
    {
        EndEntry(shared, s);
        return true;
    }
    if (c == '\177' || c == '\b')
    {
        if (!s.entry_digits.empty())
            s.entry_digits.pop_back();
        return true;
    }
    if (key.code == KEY_ESCAPE)
    {
        s.entry = 0;
        s.entry_digits.clear();
        return true;
    }
    EndEntry(shared, s);
    return false;
}

bool WaitForInput(int fd, int ms)
{
    pollfd in = {fd, POLLIN, 0};
    return poll(&in, 1, ms) > 0 && (in.revents & (POLLIN | POLLHUP));
}

// Reads the keys that are waiting (up to `wait_ms` for the first) into the session's queue.
void ReadKeys(Session &s, int wait_ms)
{
    if (s.keys_fd < 0 || !s.foreground)
    {
        usleep(useconds_t(wait_ms) * 1000);
        return;
    }
    if (!WaitForInput(s.keys_fd, wait_ms))
        return;
    char bytes[256];
    const ssize_t n = read(s.keys_fd, bytes, sizeof bytes);
    if (n <= 0)
    {
        // End of input (a closed pipe or file): play on without keys.
        if (n == 0 || (errno != EINTR && errno != EAGAIN))
            s.keys_fd = -1;
        return;
    }
    s.pending.append(bytes, size_t(n));
    std::vector<Key> keys;
    size_t used = DecodeKeys(s.pending.data(), s.pending.size(), false, keys);
    if (used < s.pending.size() && !WaitForInput(s.keys_fd, ESCAPE_WAIT_MS))
        used += DecodeKeys(s.pending.data() + used, s.pending.size() - used, true, keys);
    s.pending.erase(0, used);
    s.keys.insert(s.keys.end(), keys.begin(), keys.end());
}

// Acts on one key; what it ends, or PLAY_ON.
PlayEnd ActOnKey(Shared &shared, Session &s, AudioStream *stream, const Key &key)
{
    if (s.entry != 0 && EntryKey(shared, s, key))
        return PLAY_ON;
    switch (key.code)
    {
        case KEY_ESCAPE: return PLAY_QUIT;
        case KEY_UP: SeekBy(shared, s, 10000); return PLAY_ON;
        case KEY_DOWN: SeekBy(shared, s, -10000); return PLAY_ON;
        case KEY_RIGHT: MoveOrder(shared, s, +1); return PLAY_ON;
        case KEY_LEFT: MoveOrder(shared, s, -1); return PLAY_ON;
        case KEY_CHARACTER: break;
        default: return PLAY_ON;
    }
    switch (const char c = key.character)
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
        case '>': ChangeTempo(shared, s, +1); break;
        case '<': ChangeTempo(shared, s, -1); break;
        case '}': ChangePitch(shared, s, +1); break;
        case '{': ChangePitch(shared, s, -1); break;
        case ')': MoveSubsong(shared, s, +1); break;
        case '(': MoveSubsong(shared, s, -1); break;
        case ',': SeekBy(shared, s, -1000); break;
        case 'r':
        case 'R': Restart(shared, s); break;
        case 'l':
        case 'L': ToggleLoop(shared, s); break;
        case 'm':
        case 'M':
        case 's':
        case 'S':
            s.entry = char(c | 0x20);
            s.entry_last = std::chrono::steady_clock::now();
            break;
        case 'u':
        case 'U': UnmuteAll(shared, s); break;
        case 'v':
        case 'V': s.pattern = !s.pattern; break;
        case '[': s.first_channel = std::max(0, s.first_channel - 1); break;
        case ']': s.first_channel++; break;  // the view holds it back at the last channels
        case 'i':
        case 'I': ListInstruments(shared, s); break;
        case 'h':
        case 'H':
        case '?':
            for (const std::string &line : HelpLines())
                PrintLine(s, line);
            break;
        default:
            if (DigitChannel(c) >= 0)
                MuteKey(shared, s, DigitChannel(c), false);
            break;
    }
    return PLAY_ON;
}

// [SECTION] Playing

// Gives the terminal back, stops, and takes it again when continued (Ctrl-Z, then fg).
void Suspend(Session &s, AudioStream *stream)
{
    PauseAudioStream(stream, 1);
    ReleaseTerminal(s);
    std::signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);  // stops here until SIGCONT
    CatchSignals();
    continued = 0;
    RetakeTerminal(s);
    PauseAudioStream(stream, s.paused ? 1 : 0);
}

// What the signals that came asked for: a suspend, the terminal after a resume, a new layout.
void ActOnSignals(Shared &shared, Session &s, AudioStream *stream)
{
    if (suspend_asked)
    {
        suspend_asked = 0;
        Suspend(s, stream);
    }
    if (continued)
    {
        continued = 0;
        RetakeTerminal(s);
    }
    if (resized)
    {
        resized = 0;
        if (s.terminal_out && s.foreground)
        {
            // The terminal may have rewrapped what it showed: start from a clear screen.
            std::fputs("\033[H\033[2J", stdout);
            s.drawn_lines = 0;
            PrintHeader(s);
            ShowStatus(shared, s);
        }
    }
}

// Plays the loaded module, keys and status lines, until it ends, another file is asked for,
// or quit. Keys read but not acted on stay queued for the next file.
PlayEnd PlayLoaded(Shared &shared, Session &s, AudioStream *stream)
{
    while (!quit_signal)
    {
        ActOnSignals(shared, s, stream);
        if (s.keys.empty())
            ReadKeys(s, FRAME_MS);
        while (!s.keys.empty())
        {
            const Key key = s.keys.front();
            s.keys.pop_front();
            const PlayEnd end = ActOnKey(shared, s, stream, key);
            if (end != PLAY_ON)
                return end;
        }
        if (s.entry != 0 && std::chrono::steady_clock::now() - s.entry_last >
                                std::chrono::milliseconds(ENTRY_WAIT_MS))
            EndEntry(shared, s);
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
// session's volume and the channels the command line mutes. False after telling why not.
bool LoadFile(Shared &shared, const Options &o, const std::string &path,
              const std::vector<uint8_t> &stdin_bytes, Session &s)
{
    std::vector<uint8_t> file_bytes;
    std::string error;
    const bool from_stdin = path == "-";
    if (!from_stdin && !ReadModuleBytes(path.c_str(), file_bytes, error))
    {
        std::fprintf(stderr, "xmplay: %s\n", error.c_str());
        return false;
    }
    PlayerSettings settings = o.settings;
    settings.loops = s.looping ? (o.repeat > 0 ? o.repeat : FOR_EVER) : 0;
    settings.gain_mb = VolumeGain(s.volume);
    settings.tempo = s.tempo;
    settings.semitones = s.semitones;
    std::lock_guard<std::mutex> hold(shared.lock);
    shared.playing = false;
    if (!LoadModule(shared.player, settings, from_stdin ? stdin_bytes : file_bytes, path.c_str(),
                    o.start, error))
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
        {"loop",    0, false, OPTION_LOOP   },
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
    std::vector<const char *> operands;
    const CommandLineResult read = ReadCommandLine(
        PROGRAM, help.c_str(), options, argc, argv,
        [&o](int id, const char *value) { return TakePlayOption(o, id, value); }, operands);
    if (read != COMMAND_LINE_RUN)
        return read == COMMAND_LINE_DONE ? 0 : 2;
    if (operands.empty())
    {
        UsageError(PROGRAM, "no file given");
        return 2;
    }
    int status = 0;
    bool playlist_failed = false;
    o.paths = ExpandPlaylists(PROGRAM, operands, playlist_failed);
    if (playlist_failed)
        status = 1;
    if (std::count(o.paths.begin(), o.paths.end(), "-") > 1)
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
    s.tempo = o.settings.tempo;
    s.semitones = o.settings.semitones;
    s.looping = o.repeat != 0;
    s.pattern = o.pattern;
    // A module on standard input is read once, first; keys then come from the terminal.
    std::vector<uint8_t> stdin_bytes;
    if (std::count(o.paths.begin(), o.paths.end(), "-") > 0)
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
    // The meters' levels: the first call switches measuring on (and makes the meter here, not
    // in the audio thread).
    tolv_levels first_levels{};
    first_levels.size = sizeof first_levels;
    tolv_get_levels(shared.player, &first_levels);
    AudioStream *stream = nullptr;
    CatchSignals();
    s.foreground = OwnsTerminal(s);
    if (s.foreground)
        BeginKeys(s);
    for (size_t i = 0; i < o.paths.size() && !quit_signal;)
    {
        const std::string &path = o.paths[i];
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
        s.title_line = std::string("xmplay: ") + (s.info.title[0] ? s.info.title : "(untitled)") +
                       "  (" + (path == "-" ? "standard input" : path) + ")";
        s.drawn_lines = 0;
        PrintHeader(s);
        if (o.info)
            ListInstruments(shared, s);
        s.paused = false;
        s.first_channel = 0;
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
