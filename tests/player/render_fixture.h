// Songs that the rendering tests share, written with XmBuilder: a busy song of four channels
// with looping and ping-pong samples, pitch and volume effects; and a song short enough to end
// within the first 16 blocks.
#pragma once

#include "xmwriter/xm_builder.h"

#include <cmath>
#include <vector>

// Two 16-row patterns at speed 3, 125 BPM: 2 x 16 x 3 ticks of 882 frames (about 1.9 s).
inline std::vector<uint8_t> BusySong(const char *name = "busy song")
{
    XmBuilder b;
    b.name = name;
    b.channels = 4;
    b.speed = 3;
    b.bpm = 125;
    b.orders = {0, 1};

    std::vector<int8_t> saw, sine;
    for (int i = 0; i < 64; i++)
        saw.push_back(int8_t(i * 4 - 128));
    for (int i = 0; i < 100; i++)
        sine.push_back(int8_t(100 * std::sin(i * 2 * M_PI / 100)));
    XmSample looped = XmSampleFrom8(saw);
    looped.loop_type = 1;
    looped.loop_start = 16;
    looped.loop_length = 48;
    XmSample pingpong = XmSampleFrom8(sine);
    pingpong.loop_type = 2;
    pingpong.loop_start = 10;
    pingpong.loop_length = 70;
    pingpong.panning = 40;
    XmSample oneshot = XmSampleFrom8(sine);

    XmInstrument lead;
    lead.samples = {looped, oneshot};
    lead.MapNotes(1, 96, 0);
    lead.MapNotes(1, 24, 1);
    lead.volume_envelope = {
        {{0, 64}, {10, 40}, {30, 50}},
        true, 1
    };
    lead.fadeout = 800;
    XmInstrument pad;
    pad.samples = {pingpong};
    pad.MapNotes(1, 96, 0);
    b.AddInstrument(lead);
    b.AddInstrument(pad);

    for (int p = 0; p < 2; p++)
    {
        b.AddPattern(16);
        for (int row = 0; row < 16; row += 2)
        {
            b.SetNote(p, row, 0, 49 + (row % 7) + p * 3, 1);
            b.SetNote(p, row + 1, 1, 37 + row, 2, 0x30, 4, 0x46);  // vibrato
        }
        b.SetNote(p, 0, 2, 61, 2, 0, 0xA, 0x02);  // volume slide down
        b.SetNote(p, 4, 3, 13, 1, 0x40);          // the one-shot sample
        b.SetNote(p, 8, 2, 65, 0, 0, 3, 0x20);    // tone portamento
        b.SetNote(p, 12, 0, 97);                  // key off
    }
    return b.Build();
}

// One pattern of `rows` rows at speed 1, 125 BPM: ticks of 882 frames; with NO_LOOP it ends
// after all of them (4 rows: 3528 frames, within the first four blocks).
inline std::vector<uint8_t> ShortSong(int rows = 4)
{
    XmBuilder b;
    b.name = "short";
    b.channels = 1;
    b.speed = 1;
    b.orders = {0};
    XmInstrument inst;
    std::vector<int8_t> v(200, 50);
    inst.samples = {XmSampleFrom8(v)};
    inst.MapNotes(1, 96, 0);
    b.AddInstrument(inst);
    b.AddPattern(rows);
    b.SetNote(0, 0, 0, 49, 1);
    return b.Build();
}
