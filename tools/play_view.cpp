// xmplay's views as text. Cells are written as FastTracker 2 and its successors show them:
// notes as C#4, instrument and effect parameter in hexadecimal, the volume column as a
// volume 00..40 or a sign and a digit for its effects.
#include "tools/play_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tolv
{

namespace
{

constexpr int METER_CELLS = 24;
constexpr double METER_FLOOR_DB = -48.0;  // the empty meter; full scale (32768) fills it
constexpr int CELL_WIDTH = 13;            // "C-4 01 40 A0F"
constexpr int ROW_LABEL_WIDTH = 3;        // "05 "
constexpr const char *HIGHLIGHT = "\033[7m";
constexpr const char *PLAIN = "\033[0m";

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
    const double db = 20.0 * std::log10(double(level) / 32768.0);
    const int cells = int(std::lround((db - METER_FLOOR_DB) / -METER_FLOOR_DB * METER_CELLS));
    return std::clamp(cells, 0, METER_CELLS);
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

std::string NoteText(int note)
{
    static const char *const NAMES[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                          "F#", "G-", "G#", "A-", "A#", "B-"};
    if (note == 0)
        return "...";
    if (note == 97)
        return "===";  // key off
    if (note < 1 || note > 96)
        return "???";
    return NAMES[(note - 1) % 12] + std::to_string((note - 1) / 12);
}

std::string VolumeText(int volume)
{
    // The effects of the volume column by their high nibble, from 0x60.
    static const char SIGNS[] = "-+dusvplrm";
    char text[4];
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
    if (effect == 0 && param == 0)
        return "...";
    char text[8];
    const char letter = effect < 10   ? char('0' + effect)
                        : effect < 36 ? char('A' + effect - 10)
                                      : '?';
    std::snprintf(text, sizeof text, "%c%02X", letter, param);
    return text;
}

}  // namespace

std::string ShortClock(int64_t ms)
{
    if (ms < 0)
        return "--:--";
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u", unsigned(ms / 60000), unsigned(ms / 1000 % 60));
    return text;
}

std::vector<std::string> StatusLines(const PlayStatus &s, int width)
{
    const tolv_position &p = s.position;
    char line[256];
    std::snprintf(line, sizeof line,
                  "%s / %s  order %02d/%02d  pattern %02d  row %02d/%02d  speed %d  bpm %d  "
                  "chan %d/%d",
                  ShortClock(p.time_ms).c_str(), ShortClock(s.length_ms).c_str(), p.order, s.orders,
                  p.pattern, p.row, p.rows, p.speed, p.bpm, s.active, s.channels);
    std::string second = "L " + Meter(s.level_left) + " R " + Meter(s.level_right) + "  vol " +
                         (s.volume < 10 ? " " : "") + std::to_string(s.volume) +
                         (s.looping ? "  loop" : "  once") + (s.paused ? "  paused" : "");
    if (s.muted != 0)
    {
        second += "  muted";
        for (int c = 0; c < s.channels; c++)
            if ((s.muted >> c) & 1)
            {
                second += ' ';
                second += std::to_string(c + 1);
            }
    }
    return {Cut(line, width), Cut(second, width)};
}

std::string PlainStatusLine(const PlayStatus &s)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s / %s  order %02d row %02d  left %d%% right %d%%  vol %d",
                  ShortClock(s.position.time_ms).c_str(), ShortClock(s.length_ms).c_str(),
                  s.position.order, s.position.row, LevelPercent(s.level_left),
                  LevelPercent(s.level_right), s.volume);
    return line;
}

std::string CellText(const tolv_cell &cell)
{
    char instrument[4] = "..";
    if (cell.instrument != 0)
        std::snprintf(instrument, sizeof instrument, "%02X", cell.instrument);
    return NoteText(cell.note) + " " + instrument + " " + VolumeText(cell.volume) + " " +
           EffectText(cell.effect, cell.param);
}

std::vector<std::string> PatternLines(const tolv_player *player, const tolv_position &position,
                                      uint32_t muted, int height, int width)
{
    tolv_module_info info{};
    tolv_get_module_info(player, &info);
    const int shown =
        std::clamp((width - 1 - ROW_LABEL_WIDTH) / (CELL_WIDTH + 1), 1, std::max(1, info.channels));
    std::vector<std::string> lines;
    std::string header(ROW_LABEL_WIDTH, ' ');
    for (int c = 0; c < shown && c < info.channels; c++)
    {
        std::string name = "channel " + std::to_string(c + 1) + (((muted >> c) & 1) ? " off" : "");
        name.resize(CELL_WIDTH, ' ');
        header += '|';
        header += name;
    }
    if (shown < info.channels)
    {
        header += "| +";
        header += std::to_string(info.channels - shown);
    }
    lines.push_back(Cut(header, width));

    const int rows = height - 1;
    const int first = position.row - rows / 2;
    for (int r = first; r < first + rows; r++)
    {
        if (r < 0 || r >= position.rows)
        {
            lines.emplace_back();
            continue;
        }
        char label[16];
        std::snprintf(label, sizeof label, "%02d ", r);
        std::string line = label;
        for (int c = 0; c < shown && c < info.channels; c++)
        {
            tolv_cell cell{};
            tolv_get_cell(player, position.pattern, r, c, &cell);
            line += '|';
            line += CellText(cell);
        }
        line = Cut(line, width);
        if (r == position.row)
            line = std::string(HIGHLIGHT).append(line).append(PLAIN);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> InstrumentLines(const tolv_player *player)
{
    tolv_module_info info{};
    tolv_get_module_info(player, &info);
    std::vector<std::string> lines;
    for (int i = 1; i <= info.instruments; i++)
    {
        char head[16];
        std::snprintf(head, sizeof head, "%02X ", i);
        lines.push_back(head + std::string(tolv_instrument_name(player, i)));
        for (int s = 1; s <= tolv_instrument_samples(player, i); s++)
        {
            std::snprintf(head, sizeof head, "   %2d ", s);
            lines.push_back(head + std::string(tolv_sample_name(player, i, s)));
        }
    }
    return lines;
}

}  // namespace tolv
