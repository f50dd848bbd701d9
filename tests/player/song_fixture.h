// Small songs for the sequencer tests: an XmBuilder with one pattern and one instrument ready,
// loaded through the real loader and played tick by tick with AdvanceTick.
#pragma once

#include "tests/player/test_player.h"
#include "xmwriter/xm_builder.h"

#include <cstdint>
#include <vector>

// A looped sample of `length` values with a default volume and panning.
inline XmSample LoopedSample(uint32_t length = 1000, uint8_t volume = 64, uint8_t panning = 128)
{
    std::vector<int8_t> values(length);
    for (uint32_t i = 0; i < length; ++i)
        values[i] = static_cast<int8_t>((i * 7) & 0x3F);
    XmSample s = XmSampleFrom8(values);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = length;
    s.volume = volume;
    s.panning = panning;
    return s;
}

inline XmInstrument InstrumentOf(const XmSample &sample)
{
    XmInstrument ins;
    ins.samples.push_back(sample);
    return ins;
}

struct SongFixture
{
    XmBuilder xm;
    std::vector<uint8_t> bytes;

    explicit SongFixture(int channels = 4, int rows = 64, int speed = 6)
    {
        xm.channels = channels;
        xm.speed = speed;
        xm.bpm = 125;
        xm.orders = {0};
        xm.AddPattern(rows);
        xm.AddInstrument(InstrumentOf(LoopedSample()));
    }

    XmCell &At(int row, int channel, int pattern = 0) { return xm.At(pattern, row, channel); }
    XmCell &Note(int row, int channel, const char *note, int instrument = 1, int volume = 0,
                 int effect = 0, int param = 0, int pattern = 0)
    {
        return xm.SetNote(pattern, row, channel, XmNote(note), instrument, volume, effect, param);
    }
    XmCell &Effect(int row, int channel, int effect, int param, int pattern = 0)
    {
        XmCell &c = xm.At(pattern, row, channel);
        c.effect = static_cast<uint8_t>(effect);
        c.param = static_cast<uint8_t>(param);
        return c;
    }

    bool Start(uint32_t flags = SOURCE_MEMORY)
    {
        bytes = xm.Build();
        if (!LoadModuleFrom(bytes.data(), static_cast<uint32_t>(bytes.size()), flags))
            return false;
        StartTestSong(flags);
        return true;
    }
};

// Runs n ticks; returns 0 as soon as a tick ends the song.
inline int RunTicks(int n)
{
    for (int i = 0; i < n; ++i)
        if (!AdvanceTick())
            return 0;
    return 1;
}

// Runs the rest of the current row and the next row tick, so the next row has been processed.
inline void RunToNextRow()
{
    do
        AdvanceTick();
    while (song.tick != 1 && song.speed + song.delay_ticks > 1);
}
