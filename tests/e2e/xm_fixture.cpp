// Writes a small module for the tests of the tools: the title "XMPLAY FIXTURE", two channels
// playing a looped square wave (the instrument "square", its sample "square 32"), two 16-row
// patterns at speed 6 and 125 BPM (3.84 s in all, then the song loops). With "two-songs" the
// first pattern ends in B00, so that the order table holds two songs of 1.92 s each.
//   xm_fixture OUT.xm [two-songs]
#include <cstdio>
#include <string>
#include <vector>

#include "xmwriter/xm_builder.h"

int main(int argc, char **argv)
{
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "two-songs"))
    {
        std::fprintf(stderr, "usage: %s OUT.xm [two-songs]\n", argv[0]);
        return 2;
    }
    XmBuilder xm;
    xm.name = "XMPLAY FIXTURE";
    xm.channels = 2;
    xm.orders = {0, 1};
    xm.AddPattern(16);
    xm.AddPattern(16);

    std::vector<int8_t> square(32);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i < square.size() / 2 ? 60 : -60;
    XmInstrument instrument;
    instrument.name = "square";
    instrument.samples.push_back(XmSampleFrom8(square));
    instrument.samples[0].name = "square 32";
    instrument.samples[0].loop_type = 1;
    instrument.samples[0].loop_length = uint32_t(square.size());
    instrument.MapNotes(1, 96, 0);
    const int inst = xm.AddInstrument(instrument);

    for (int p = 0; p < 2; ++p)
        for (int row = 0; row < 16; row += 4)
        {
            xm.SetNote(p, row, 0, XmNote("C-4") + row / 4 + 5 * p, inst);
            xm.SetNote(p, row + 2, 1, XmNote("G-3") + row / 4, inst, 0x30);
        }

    if (argc == 3)
        xm.SetNote(0, 15, 0, 0, 0, 0, 0xB, 0);

    const std::vector<uint8_t> bytes = xm.Build();
    return WriteXmFile(argv[1], bytes) ? 0 : 1;
}
