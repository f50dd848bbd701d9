// Writes the seed corpus of the module loader's fuzzer into a directory: modules from the XM
// writer that reach every path of the loader (all three sample encodings, loops, envelopes,
// packed and plain patterns, instruments without samples, order entries beyond the stored
// patterns, the older layouts) and cells with every effect for the sequencer behind it.
#include <cstdio>
#include <string>
#include <vector>

#include "xmwriter/xm_builder.h"

namespace
{

void Write(const std::string &directory, const char *name, const std::vector<uint8_t> &bytes)
{
    WriteXmFile((directory + "/" + name + ".xm").c_str(), bytes);
}

std::vector<int8_t> Wave(int length, int step)
{
    std::vector<int8_t> values;
    for (int i = 0; i < length; i++)
        values.push_back(int8_t((i * step) % 200 - 100));
    return values;
}

XmInstrument Instrument(XmEncoding encoding, uint8_t loop_type)
{
    XmInstrument inst;
    XmSample s = encoding == XmEncoding::DELTA16
                     ? XmSampleFrom16({0, 8000, 16000, -8000, -16000, 1000, 0, -300})
                     : XmSampleFrom8(Wave(24, 37), encoding);
    s.loop_type = loop_type;
    s.loop_start = 2;
    s.loop_length = 5;
    inst.samples.push_back(s);
    inst.samples.push_back(XmSampleFrom8(Wave(9, 11)));
    inst.MapNotes(1, 50, 0);
    inst.MapNotes(51, 96, 1);
    inst.volume_envelope = {
        {{0, 64}, {4, 20}, {8, 50}, {16, 0}},
        true, 1, 1, 2
    };
    inst.panning_envelope = {
        {{0, 0}, {6, 64}},
        true, -1, 0, 1
    };
    inst.vibrato_type = 2;
    inst.vibrato_sweep = 3;
    inst.vibrato_depth = 6;
    inst.vibrato_rate = 9;
    inst.fadeout = 800;
    return inst;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    XmBuilder plain;
    plain.channels = 2;
    plain.orders = {0};
    plain.AddPattern(4);
    plain.SetNote(0, 0, 0, 49, 1);
    plain.AddInstrument(Instrument(XmEncoding::DELTA8, 0));
    Write(dir, "plain", plain.Build());
    // A stereo sample (FT2 rules mix its halves).
    plain.instruments[0].samples[0].right = XmSampleFrom8(Wave(24, 53)).data;
    Write(dir, "stereo", plain.Build());

    XmBuilder encodings;
    encodings.name = "encodings";
    encodings.channels = 3;
    encodings.orders = {0, 2, 1};
    encodings.AddPattern(8);
    encodings.AddPattern(3);
    encodings.patterns[1].packed = false;
    encodings.AddInstrument(Instrument(XmEncoding::DELTA8, 1));
    encodings.AddInstrument(Instrument(XmEncoding::DELTA16, 2));
    encodings.AddInstrument(XmInstrument{});
    encodings.AddInstrument(Instrument(XmEncoding::PACKED4, 3));
    for (int c = 0; c < 3; c++)
    {
        encodings.SetNote(0, c, c, 40 + c * 13, c + 1);
        encodings.SetNote(1, 2 - c, c, 60 - c, 4 - c, 0x30);
    }
    encodings.SetNote(0, 6, 1, 97);
    Write(dir, "encodings", encodings.Build());
    // The older layouts FastTracker 2 reads (instrument headers first, sample data last).
    encodings.version = 0x0103;
    Write(dir, "encodings-0103", encodings.Build());
    encodings.version = 0x0102;
    Write(dir, "encodings-0102", encodings.Build());

    // Every effect and volume column command, a few per row, with parameters that vary.
    XmBuilder effects;
    effects.channels = 4;
    effects.speed = 3;
    effects.orders = {0, 1, 0};
    effects.restart = 1;
    effects.AddPattern(16);
    effects.AddPattern(16);
    effects.AddInstrument(Instrument(XmEncoding::DELTA8, 1));
    effects.AddInstrument(Instrument(XmEncoding::DELTA16, 2));
    unsigned seed = 12345;
    for (int effect = 0; effect < 36; effect++)
    {
        seed = seed * 1103515245u + 12345u;
        const int pattern = effect / 18;
        const int row = effect % 16;
        const int channel = effect % 4;
        XmCell &cell =
            effects.SetNote(pattern, row, channel, int(seed >> 16) % 97 + 1, int(seed >> 8) % 3,
                            0x10 + (effect * 7) % 0xF0, effect, int(seed >> 20) & 0xFF);
        if (effect == 0x0E)
            cell.param = uint8_t(((seed >> 12) & 0xF0) | (effect & 15));
    }
    Write(dir, "effects", effects.Build());
    return 0;
}
