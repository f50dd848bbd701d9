// What xmplay shows, as text from the C library's readings: the status lines on a terminal
// (time, position, tempo, active channels, level meters), the plain line each second when
// output is not a terminal, the pattern view around the row playing, the instrument list, the
// line of keys and the help. A line never outgrows the width it is given, so that the terminal
// never wraps one; the status lines drop whole fields to fit, the least important first, and
// never cut one. Order positions, patterns, rows and instruments are hexadecimal, as trackers
// (and xmdump) write them; counts, times and channels decimal.
#pragma once

#include "player/tolvarinesk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolv
{

// Everything the status lines show, read at one moment.
struct PlayStatus
{
    tolv_position position = TOLV_INIT(tolv_position);
    int32_t length_ms;    // the song played once; -1 when it does not end
    int orders;           // order positions of the song
    int channels;         // the module's channels
    int active;           // channels sounding
    uint32_t muted;       // bit n: channel n muted
    uint32_t level_left;  // RMS level of the mix last rendered, 0..32768 full scale
    uint32_t level_right;
    uint32_t channel_levels[32];  // RMS level of each channel, muted or not, 0..32768
    int volume;                   // 0..64
    bool looping;                 // the song plays on after its end
    bool paused;
    double tempo = 1.0;    // tempo factor, 0.25..4
    double semitones = 0;  // pitch shift, -12..12
    std::string entry;     // a channel number being typed ("solo channel 1_"), "" for none
};

// A piece of a line that is shown whole or not at all.
struct Field
{
    int rank;                        // 0 the most important; the highest goes first
    std::vector<std::string> forms;  // from the longest to the shortest
};

// `fields` joined by two spaces into at most `width` - 1 columns: while they do not fit, the
// least important field shown (the rightmost of equal rank) takes its next shorter form, or
// goes.
std::string FitFields(const std::vector<Field> &fields, int width);

// "1-4 7 9-32": the channels of bits set in `channels` (bit n for channel n + 1).
std::string ChannelRanges(uint32_t channels);

// m:ss of a song time; "--:--" for a negative one (a song without end).
std::string ShortClock(int64_t ms);

// The two status lines on a terminal, each at most `width` - 1 characters: the time and the
// position, and the levels, volume, loop, pause and mutes.
std::vector<std::string> StatusLines(const PlayStatus &status, int width);
// The line printed each second when output is not a terminal.
std::string PlainStatusLine(const PlayStatus &status);

// A cell as trackers print it: note, instrument, volume column and effect, "C-4 01 40 A0F";
// dots where the cell is empty.
std::string CellText(const tolv_cell &cell);

// `height` lines of the pattern playing at `position`: a header naming the channels (muted
// ones marked, and how many are out of sight on either side), with `levels` (each channel's,
// 0..32768) a line of level meters under it, then the rows around the one playing, which is
// in the middle and drawn in reverse video. As many channels as fit `width`, from
// `first_channel` (counted from 0), which is moved back where fewer would show.
std::vector<std::string> PatternLines(const tolv_player *player, const tolv_position &position,
                                      uint32_t muted, int height, int width, int &first_channel,
                                      const uint32_t *levels = nullptr);

// The instruments of the loaded module with their samples, one a line.
std::vector<std::string> InstrumentLines(const tolv_player *player);

// The line of the most used keys, fitted to `width`.
std::string KeyLine(int width);
// Every key and what it does, one a line.
std::vector<std::string> HelpLines();

}  // namespace tolv
