// Songs for the tests of FastTracker 2's rules: a SongFixture started with RULES_FT2 whose cells
// are written as a tracker shows them, "C-5 01 20 ED2" (note or --- or ===, instrument, volume
// column byte, effect letter and parameter), and readings taken after every tick.
#pragma once

#include "song_fixture.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct Ft2SongFixture : SongFixture
{
    explicit Ft2SongFixture(int channels = 2, int rows = 16, int speed = 6)
        : SongFixture(channels, rows, speed)
    {
    }

    // One cell from its text; "--" or "---" for an empty field.
    XmCell &Cell(int row, const char *text, int channel = 0, int pattern = 0)
    {
        XmCell &cell = xm.At(pattern, row, channel);
        const std::string t(text);
        const std::string note = t.substr(0, 3);
        cell.note = note == "===" ? 97 : (note == "---" ? 0 : uint8_t(XmNote(note.c_str())));
        cell.instrument = Hex(t.substr(4, 2));
        cell.volume = Hex(t.substr(7, 2));
        if (t.substr(10, 3) != "---")
        {
            const char e = t[10];
            cell.effect = uint8_t(e <= '9' ? e - '0' : e - 'A' + 10);
            cell.param = Hex(t.substr(11, 2));
        }
        return cell;
    }

    bool Start(uint32_t flags = 0) { return SongFixture::Start(SOURCE_MEMORY | RULES_FT2 | flags); }

    static uint8_t Hex(const std::string &field)
    {
        return field[0] == '-' ? 0 : uint8_t(std::strtoul(field.c_str(), nullptr, 16));
    }
};

// The value `read` gives after each of the next `ticks` ticks.
inline std::vector<int32_t> Ft2Trace(int ticks, const std::function<int32_t()> &read)
{
    std::vector<int32_t> values;
    for (int i = 0; i < ticks; ++i)
    {
        AdvanceTick();
        values.push_back(read());
    }
    return values;
}

// The ticks (counted from 0) on which channel `channel` started a note on its other voice.
inline std::vector<int32_t> Ft2TriggerTicks(int ticks, int channel = 0)
{
    std::vector<int32_t> at;
    const Voice *voice = ft2_channels[channel].voice;
    for (int i = 0; i < ticks; ++i)
    {
        AdvanceTick();
        if (ft2_channels[channel].voice != voice)
            at.push_back(i);
        voice = ft2_channels[channel].voice;
    }
    return at;
}
