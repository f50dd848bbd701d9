// Writes a busy XM module for the speed benchmarks: every one of N channels plays a note on
// every other row, with looping and ping-pong samples of several lengths, envelopes, vibrato,
// volume slides and portamento, so that all voices (and their fading pair voices) are mixed
// all the time. With `jumpback` the last row jumps back to the first order entry, the way game
// music loops (for the tools' tests). usage: make_busy_module CHANNELS OUT.xm [jumpback]
#include "xmwriter/xm_builder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    bool jumpback = argc == 4 && std::string(argv[3]) == "jumpback";
    if ((argc != 3 && !jumpback) || std::atoi(argv[1]) < 1 || std::atoi(argv[1]) > 32)
    {
        std::fprintf(stderr, "usage: make_busy_module CHANNELS(1..32) OUT.xm [jumpback]\n");
        return 2;
    }
    const int channels = std::atoi(argv[1]);
    XmBuilder b;
    b.name = "busy " + std::to_string(channels);
    b.channels = channels;
    b.speed = 4;
    b.bpm = 140;

    // Four instruments: long and short forward loops, a ping-pong loop, a 16-bit one.
    const int lengths[] = {4000, 700, 2500, 9000};
    for (int k = 0; k < 4; k++)
    {
        std::vector<int16_t> wave(static_cast<size_t>(lengths[k]));
        for (int i = 0; i < lengths[k]; i++)
            wave[size_t(i)] =
                int16_t(9000 * std::sin(i * 0.07 * (k + 1)) + 5000 * std::sin(i * 0.013 * (k + 2)));
        XmSample s = k == 3 ? XmSampleFrom16(wave)
                            : XmSampleFrom8(
                                  [&]
                                  {
                                      std::vector<int8_t> v;
                                      for (int16_t x : wave)
                                          v.push_back(int8_t(x / 256));
                                      return v;
                                  }());
        s.loop_type = k == 2 ? 2 : 1;
        s.loop_start = uint32_t(lengths[k] / 4);
        s.loop_length = uint32_t(lengths[k] / 2);
        XmInstrument inst;
        inst.samples = {s};
        inst.MapNotes(1, 96, 0);
        inst.volume_envelope = {
            {{0, 64}, {8, 48}, {40, 30}},
            true, 2
        };
        inst.fadeout = 300;
        inst.vibrato_depth = uint8_t(k * 2);
        inst.vibrato_rate = 20;
        b.AddInstrument(inst);
    }

    const int patterns = 4;
    for (int p = 0; p < patterns; p++)
    {
        b.AddPattern(64);
        for (int c = 0; c < channels; c++)
            for (int row = (c % 2); row < 64; row += 2)
            {
                int note = 25 + (c * 7 + row * 3 + p * 5) % 48;
                int effect = 0, param = 0;
                switch ((row / 2 + c) % 4)
                {
                    case 1: effect = 4, param = 0x48; break;    // vibrato
                    case 2: effect = 0xA, param = 0x02; break;  // volume slide
                    case 3: effect = 1, param = 0x03; break;    // portamento up
                }
                b.SetNote(p, row, c, note, 1 + (c + row) % 4, 0x20 + (c * 5 + row) % 32, effect,
                          param);
            }
        b.orders.push_back(uint8_t(p));
    }
    if (jumpback)
    {
        XmCell &jump = b.At(patterns - 1, 63, 0);
        jump.effect = 0xB;  // position jump to order 0
        jump.param = 0;
    }
    std::vector<uint8_t> bytes = b.Build();
    if (!WriteXmFile(argv[2], bytes))
    {
        std::fprintf(stderr, "make_busy_module: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
