// xmplay's views as text. Cells are written as FastTracker 2 and its successors show them:
// notes as C#4, instrument and effect parameter in hexadecimal, the volume column as a
// volume 00..40 or a sign and a digit for its effects.
#include "tools/play_view.h"

#include "tools/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolv
{

namespace
{

// Turns the player's readings into terminal lines of bounded width. The status lines and the key
// line are lists of Field that FitFields trims by rank, while the pattern view counts its columns
// from CELL_WIDTH and ROW_LABEL_WIDTH and shortens each line with Cut. Levels become bars through
// MeterCells on a decibel scale. Tracker cells become text through NoteText, VolumeText and
// EffectText, which CellText joins. The pattern and instrument views query the loaded module
// through the C library on each call, and the only state handed back is first_channel, which
// PatternLines clamps in place.
constexpr int METER_CELLS = 24;
constexpr double METER_FLOOR_DB = -48.0;  // the empty meter; full scale (32768) fills it
constexpr int CELL_WIDTH = 13;            // "C-4 01 40 A0F"
constexpr int ROW_LABEL_WIDTH = 3;        // "05 "
constexpr const char *HIGHLIGHT = "\033[7m";
constexpr const char *PLAIN = "\033[0m";

// Keeps a line within width - 1 columns, the same room FitFields leaves, so the last column stays
// free. A width of 1 or less leaves the line whole, and bytes are counted as columns.
std::string Cut(std::string line, int width)
{
    if (width > 1 && int(line.size()) > width - 1)
        line.resize(size_t(width - 1));
    return line;
}

// Meter cells for a mean absolute level 0..32768, on a decibel scale: a linear bar would
// hardly move for music, whose mean level stays far below full scale.
int MeterCells(uint32_t level)
{
    if (level == 0)
        return 0;
    // Full scale gives 0 dB and all 24 cells. A level of 3277, about a tenth, gives about -20 dB
    // and round(28 / 48 * 24) = 14 cells, and 128, at about -48.2 dB, rounds to 0.
    const double db = 20.0 * std::log10(double(level) / 32768.0);
    const int cells = int(std::lround((db - METER_FLOOR_DB) / -METER_FLOOR_DB * METER_CELLS));
    // The clamp holds levels below the floor at 0 and any above 32768 at 24.
    return std::clamp(cells, 0, METER_CELLS);
}

// A meter of `width` cells.
std::string Meter(uint32_t level, int width)
{
    // Rescales the 24-cell reading to width by integer division, rounding down: 14 cells at width
    // 13 give 14 * 13 / 24 = 7 marks. The bar is always width characters long, marks first and
    // dashes after.
    const int cells = MeterCells(level) * width / METER_CELLS;
    return std::string(size_t(cells), '#') + std::string(size_t(width - cells), '-');
}

// Percent of full scale, for the plain lines.
int LevelPercent(uint32_t level)
{
    // Truncates, so 16384 gives 50 and 327 gives 0. At 32768 the product 3276800 fits in 32 bits.
    return int(level * 100 / 32768);
}

std::string NoteText(int note)
{
    static const char *const NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    // Every result is three characters wide, the width the cell layout counts on.
    if (note == 0)
        return "...";
    if (note == 97)
        return "===";  // key off
    if (note < 1 || note > 96)
        return "???";
    // Notes 1 to 96 span octaves 0 to 7: note 49 gives NAMES[48 % 12] = "C-" and octave 48 / 12 =
    // 4, so "C-4".
    return NAMES[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

std::string VolumeText(int volume)
{
    // The effects of the volume column by their high nibble, from 0x60.
    static const char SIGNS[] = "-+dusvplrm";
    char text[4];
    // 0x10 to 0x50 is a volume, printed in hex less 0x10, so 0x50 gives "40". From 0x60 on, the
    // high nibble picks a sign and the low one a digit: 0x85 gives index 2, 'd', and "d5". Every
    // other value, 0x51 to 0x5F among them, shows an empty column.
    if (volume >= 0x10 && volume <= 0x50)
        std::snprintf(text, sizeof text, "%02X", volume - 0x10);
    else if (volume >= 0x60)
        std::snprintf(text, sizeof text, "%c%X", SIGNS[(volume >> 4) - 6], volume & 0xF);
    else
        return "..";
    return text;
}

std::string EffectText(int effect, int param)
{
    // Only a zero effect with a zero parameter is empty. Effect 0 with a parameter still prints,
    // as "037".
    if (effect == 0 && param == 0)
        return "...";
    char text[8];
    // Effects 0 to 9 print as digits and 10 to 35 as A to Z, so effect 10 with parameter 0x0F
    // gives "A0F". Higher numbers show '?'.
    const char letter = effect < 10   ? char('0' + effect)
                        : effect < 36 ? char('A' + effect - 10)
                                      : '?';
    std::snprintf(text, sizeof text, "%c%02X", letter, param);
    return text;
}

}  // namespace

// Minutes are not wrapped into hours and seconds are truncated: 90500 ms gives "1:30" and 3725000
// ms gives "62:05".
std::string ShortClock(int64_t ms)
{
    if (ms < 0)
        return "--:--";
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(ms / 60000), unsigned(ms / 1000 % 60));
    return text;
}

std::string FitFields(const std::vector<Field> &fields, int width)
{
    // A width of 1 or less leaves no room, which drops every field that has text.
    const size_t room = width > 1 ? size_t(width - 1) : 0;
    // form[i] indexes fields[i].forms and starts at 0, the longest form. A field whose forms list
    // is empty is never shown.
    std::vector<size_t> form(fields.size(), 0);  // the form shown; forms.size() for none
    auto shown = [&](size_t i) { return form[i] < fields[i].forms.size(); };
    auto length = [&]
    {
        size_t total = 0, count = 0;
        for (size_t i = 0; i < fields.size(); i++)
            if (shown(i))
                total += fields[i].forms[form[i]].size() + (count++ > 0 ? 2 : 0);
        return total;
    };
    // Each pass advances one field's form by one, so the loop ends; at worst every field is hidden
    // and the length is 0. At width 20 (room 19), "1:05 / 3:00" (rank 0, 11) and "order 05 of 20"
    // (rank 2, 14) make 27. The rank 2 field takes "order 05" for 21, then goes, which leaves 11.
    while (length() > room)
    {
        size_t least = fields.size();
        for (size_t i = 0; i < fields.size(); i++)
            if (shown(i) && (least == fields.size() || fields[i].rank >= fields[least].rank))
                least = i;
        // Past the last form the index equals forms.size(), which shown() reads as hidden.
        form[least]++;
    }
    std::string line;
    for (size_t i = 0; i < fields.size(); i++)
        if (shown(i))
            line += (line.empty() ? "" : "  ") + fields[i].forms[form[i]];
    return line;
}

// Each run of set bits becomes one entry, and c then jumps to the run's end. Bits 0-3, 6, 8 and 9
// give "1-4 7 9 10", and 0 gives an empty string.
std::string ChannelRanges(uint32_t channels)
{
    std::string text;
    for (int c = 0; c < 32; c++)
    {
        if (((channels >> c) & 1) == 0)
            continue;
        int last = c;
        while (last + 1 < 32 && ((channels >> (last + 1)) & 1) != 0)
            last++;
        if (!text.empty())
            text += ' ';
        text += std::to_string(c + 1);
        if (last > c)
        {
            // A run of exactly two is written as two numbers, not as a range.
            text += last == c + 1 ? ' ' : '-';
            text += std::to_string(last + 1);
        }
        c = last;
    }
    return text;
}

std::vector<std::string> StatusLines(const PlayStatus &s, int width)
{
    const tolv_position &p = s.position;
    const std::string order = "order " + HexNumber(p.order);
    const std::string row = "row " + HexNumber(p.row);
    // When the line is short, chan (rank 8) goes first, then speed, bpm and pattern. Row follows,
    // losing its total before it goes, then order in the same way, and the clock (rank 0) goes
    // last.
    const std::vector<Field> first = {
        {0, {ShortClock(p.time_ms) + " / " + ShortClock(s.length_ms)}              },
        {2, {order + " of " + std::to_string(s.orders), order}                     },
        {5, {"pattern " + HexNumber(p.pattern)}                                    },
        {3, {row + " of " + std::to_string(p.rows), row}                           },
        {7, {"speed " + std::to_string(p.speed)}                                   },
        {6, {"bpm " + std::to_string(p.bpm)}                                       },
        {8, {"chan " + std::to_string(s.active) + "/" + std::to_string(s.channels)}},
    };
    // The meters come first on the line but have rank 9, so they shrink from 24 to 12 to 6 cells a
    // side before any other field goes, and then they go.
    std::vector<Field> second = {
        {9,
         {"L " + Meter(s.level_left, METER_CELLS) + " R " + Meter(s.level_right, METER_CELLS),
          "L " + Meter(s.level_left, METER_CELLS / 2) + " R " +
              Meter(s.level_right, METER_CELLS / 2),
          "L " + Meter(s.level_left, METER_CELLS / 4) + " R " +
              Meter(s.level_right, METER_CELLS / 4)}                                     },
        {5, {std::string("vol ") + (s.volume < 10 ? " " : "") + std::to_string(s.volume)}},
        {4, {s.looping ? "loop" : "once"}                                                },
    };
    // Only when they are set: a song plays as written most of the time.
    if (s.tempo != 1.0)
    {
        char text[24];
        std::snprintf(text, sizeof text, "tempo x%.2f", s.tempo);
        second.push_back({3, {text}});
    }
    if (s.semitones != 0)
    {
        char text[24];
        // %+g always shows a sign and drops trailing zeros: 0.5 gives "pitch +0.5" and -12 gives
        // "pitch -12".
        std::snprintf(text, sizeof text, "pitch %+g", s.semitones);
        second.push_back({3, {text}});
    }
    // Rank 0 keeps the pause and a typed entry on the line the longest.
    if (s.paused)
        second.push_back({0, {"paused"}});
    if (s.muted != 0)
    {
        int count = 0;
        // m &= m - 1 clears the lowest set bit, so the loop runs once per muted channel; 0b1011
        // counts 3.
        for (uint32_t m = s.muted; m != 0; m &= m - 1)
            count++;
        // For 0b1011 the long form is "muted 1 2 4" and the short one "3 muted".
        second.push_back({
            1, {"muted " + ChannelRanges(s.muted), std::to_string(count) + " muted"}
        });
    }
    if (!s.entry.empty())
        second.push_back({0, {s.entry}});
    return {FitFields(first, width), FitFields(second, width)};
}

// No width applies here: the layout is fixed, and snprintf cuts anything past 159 bytes. Levels
// are printed as percents of full scale rather than as meters.
std::string PlainStatusLine(const PlayStatus &s)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s / %s  order %s row %s  left %d%% right %d%%  vol %d",
                  ShortClock(s.position.time_ms).c_str(), ShortClock(s.length_ms).c_str(),
                  HexNumber(s.position.order).c_str(), HexNumber(s.position.row).c_str(),
                  LevelPercent(s.level_left), LevelPercent(s.level_right), s.volume);
    return line;
}

std::string CellText(const tolv_cell &cell)
{
    // Two dots for no instrument, otherwise two hex digits for instruments up to 0xFF.
    char instrument[4] = "..";
    if (cell.instrument != 0)
        std::snprintf(instrument, sizeof instrument, "%02X", cell.instrument);
    // The parts are 3, 2, 2 and 3 wide with single spaces between, 13 in all, which is the
    // CELL_WIDTH the pattern view counts on; an empty cell is "... .. .. ...".
    return NoteText(cell.note) + " " + instrument + " " + VolumeText(cell.volume) + " " +
           EffectText(cell.effect, cell.param);
}

std::vector<std::string> PatternLines(const tolv_player *player, const tolv_position &position,
                                      uint32_t muted, int height, int width, int &first_channel,
                                      const uint32_t *levels)
{
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    constexpr int MORE_WIDTH = 5;  // "| +24": the channels out of sight on the right
    // Each channel takes a '|' and a 13-column cell, one column stays free and 3 hold the row
    // label. At width 80, 76 / 14 gives 5 channels.
    int shown = (width - 1 - ROW_LABEL_WIDTH) / (CELL_WIDTH + 1);
    if (shown < info.channels)
        shown = (width - 1 - ROW_LABEL_WIDTH - MORE_WIDTH) / (CELL_WIDTH + 1);
    shown = std::clamp(shown, 1, std::max(1, info.channels));
    // Written back to the caller: with 8 channels and 5 shown it stays within 0..3, so the last
    // page is full rather than partly empty.
    first_channel = std::clamp(first_channel, 0, std::max(0, info.channels - shown));
    const int end = std::min(info.channels, first_channel + shown);
    std::vector<std::string> lines;
    // Channels out of sight on the left are counted in the row label's place ("4< ").
    std::string header = first_channel > 0 ? std::to_string(first_channel) + "<" : std::string();
    header.resize(ROW_LABEL_WIDTH, ' ');
    for (int c = first_channel; c < end; c++)
    {
        std::string name = "channel " + std::to_string(c + 1) + (((muted >> c) & 1) ? " off" : "");
        // Padded or cut to exactly CELL_WIDTH so the header lines up with the cells below.
        name.resize(CELL_WIDTH, ' ');
        header += '|';
        header += name;
    }
    if (end < info.channels)
    {
        header += "| +";
        header += std::to_string(info.channels - end);
    }
    lines.push_back(Cut(header, width));
    // What each channel sounds, a muted one as it would: a meter under its name.
    if (levels != nullptr && height > 2)
    {
        std::string meters(ROW_LABEL_WIDTH, ' ');
        for (int c = first_channel; c < end; c++)
            meters += '|' + Meter(levels[c], CELL_WIDTH);
        lines.push_back(Cut(meters, width));
    }

    // The rows fill whatever height leaves, and the row playing sits at index rows / 2: with 8
    // rows and row 0x20 playing, rows 0x1C to 0x23 are drawn.
    const int rows = height - int(lines.size());
    const int first = position.row - rows / 2;
    for (int r = first; r < first + rows; r++)
    {
        // Rows before the pattern's start or past its end become empty lines, so the row playing
        // keeps its middle place near either end.
        if (r < 0 || r >= position.rows)
        {
            lines.emplace_back();
            continue;
        }
        std::string line = HexNumber(r) + " ";
        for (int c = first_channel; c < end; c++)
        {
            tolv_cell cell = TOLV_INIT(tolv_cell);
            tolv_get_cell(player, position.pattern, r, c, &cell);
            line += '|';
            line += CellText(cell);
        }
        line = Cut(line, width);
        // The escape codes go on after Cut so they take no columns from the width.
        if (r == position.row)
            line = std::string(HIGHLIGHT).append(line).append(PLAIN);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> InstrumentLines(const tolv_player *player)
{
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_get_module_info(player, &info);
    std::vector<std::string> lines;
    // Instruments and samples are numbered from 1 in the library calls. The instrument keeps that
    // number, in hex, while its samples are printed from 0.
    for (int i = 1; i <= info.instruments; i++)
    {
        lines.push_back(HexNumber(i) + " " + tolv_instrument_name(player, i));
        for (int s = 1; s <= tolv_instrument_samples(player, i); s++)
        {
            char head[16];
            std::snprintf(head, sizeof head, "   %2d ", s - 1);  // from 0, as xmdump counts
            lines.push_back(head + std::string(tolv_sample_name(player, i, s)));
        }
    }
    // The songs the order table holds, when there are more than the one: ( and ) move among
    // them.
    const int songs = tolv_get_subsong_count(player);
    // The condition leaves the subsong list out when there is only one song.
    for (int i = 0; songs > 1 && i < songs; i++)
    {
        tolv_subsong_info song{};
        song.size = sizeof song;
        tolv_get_subsong_info(player, i, &song);
        lines.push_back("subsong " + std::to_string(i) + ": order " + HexNumber(song.start_order) +
                        ", " + (song.duration_ms < 0 ? "no end" : ClockText(song.duration_ms)));
    }
    return lines;
}

std::string KeyLine(int width)
{
    // With too little room, the rank 9 keys go first, from the right (instruments, pattern, pitch,
    // tempo), then unmute, volume, loop, restart and the rest. Help and quit stay to the end, each
    // first shrinking to its bare key, quit before help.
    return FitFields(
        {
            {1, {"space pause"}      },
            {3, {"up down . , seek"} },
            {4, {"left right order"} },
            {2, {"n p file"}         },
            {6, {"r restart"}        },
            {7, {"+ - volume"}       },
            {9, {"< > tempo"}        },
            {9, {"{ } pitch"}        },
            {6, {"l loop"}           },
            {5, {"1-0 m s mute solo"}},
            {8, {"u unmute"}         },
            {9, {"v [ ] pattern"}    },
            {9, {"i instruments"}    },
            {0, {"h help", "h"}      },
            {0, {"q quit", "q"}      },
    },
        width);
}

std::vector<std::string> HelpLines()
{
    // Fixed text, returned whole and not fitted to a width like the status and key lines.
    return {
        "keys:",
        "  space        pause or resume",
        "  up, down     forward or back 10 seconds",
        "  . and ,      forward or back 1 second",
        "  right, left  next or previous order position",
        "  > and <      tempo up or down by 5 percent",
        "  } and {      pitch up or down by a semitone",
        "  ) and (      next or previous subsong",
        "  n, p         next or previous file",
        "  r            restart the song",
        "  + and -      volume up or down by 4",
        "  l            loop on or off (off: the song ends at the end of this pass)",
        "  1 ... 9, 0   mute or unmute channel 1 to 9, 10",
        "  m N Enter    mute or unmute channel N (1 to 32; Enter only where N could go on)",
        "  s N Enter    solo channel N (again: all channels back on)",
        "  u            all channels back on",
        "  v            pattern view on or off",
        "  [ and ]      pattern view: the channels to the left or right",
        "  i            list the instruments and samples",
        "  h or ?       this help",
        "  q or Esc     stop and quit",
    };
}

}  // namespace tolv
