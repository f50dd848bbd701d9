// What xmplay shows, as text from the C library's readings: the status lines on a terminal
// (time, position, tempo, active channels, level meters), the plain line each second when
// output is not a terminal, the pattern view around the row playing, and the instrument list.
// Every line is cut to the width it is given, so that the terminal never wraps one.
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
    tolv_position position;
    int32_t length_ms;    // the song played once; -1 when it does not end
    int orders;           // order positions of the song
    int channels;         // the module's channels
    int active;           // channels sounding
    uint32_t muted;       // bit n: channel n muted
    uint32_t level_left;  // mean absolute level of what was last rendered, 0..32768
    uint32_t level_right;
    int volume;    // 0..64
    bool looping;  // the song plays on after its end
    bool paused;
};

// m:ss of a song time; "--:--" for a negative one (a song without end).
std::string ShortClock(int64_t ms);

// The two status lines on a terminal, each at most `width` - 1 characters.
std::vector<std::string> StatusLines(const PlayStatus &status, int width);
// The line printed each second when output is not a terminal.
std::string PlainStatusLine(const PlayStatus &status);

// A cell as trackers print it: note, instrument, volume column and effect, "C-4 01 40 A0F";
// dots where the cell is empty.
std::string CellText(const tolv_cell &cell);

// `height` lines of the pattern playing at `position`: a header naming the channels (muted
// ones marked), then the rows around the one playing, which is in the middle and drawn in
// reverse video. As many channels as fit `width`.
std::vector<std::string> PatternLines(const tolv_player *player, const tolv_position &position,
                                      uint32_t muted, int height, int width);

// The instruments of the loaded module with their samples, one a line.
std::vector<std::string> InstrumentLines(const tolv_player *player);

}  // namespace tolv
