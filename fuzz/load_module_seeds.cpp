// Writes the seed corpus of the module loader's fuzzer into a directory: modules from the XM
// writer that reach every path of the loader (all three sample encodings, loops, envelopes,
// packed and plain patterns, instruments without samples, order entries beyond the stored
// patterns, the older layouts) and cells with every effect for the sequencer behind it; and MOD
// modules from the MOD writer: 31 samples with several signatures (FLT8's split layout,
// Digital Tracker's longer header), 15 samples, loops, hidden orders, every effect.
#include <cstdio>
#include <string>
#include <vector>

#include "xmwriter/mod_builder.h"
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

void WriteMod(const std::string &directory, const char *name, const std::vector<uint8_t> &bytes)
{
    WriteXmFile((directory + "/" + name + ".mod").c_str(), bytes);
}

// A MOD with two looped samples and an empty one, every effect with varying parameters, and
// notes at periods on and off the table.
ModBuilder ModWithEffects(const char *signature, int channels)
{
    ModBuilder mod;
    mod.signature = signature;
    mod.channels = channels;
    mod.orders = {0, 1, 0};
    mod.restart = 1;
    mod.AddPattern();
    mod.AddPattern();
    ModSample looped;
    looped.data = Wave(64, 23);
    looped.finetune = 0x0D;
    looped.loop_start = 4;
    looped.loop_length = 20;
    mod.AddSample(looped);
    mod.AddSample(ModSample{});
    ModSample oneshot;
    oneshot.data = Wave(40, 7);
    oneshot.volume = 40;
    oneshot.loop_start = 0;
    oneshot.loop_length = 8;
    mod.AddSample(oneshot);
    unsigned seed = 777;
    for (int i = 0; i < 48; i++)
    {
        seed = seed * 1103515245u + 12345u;
        const int period = i % 5 == 4 ? int(seed >> 16) % 1000 : ModPeriod(25 + i, i % 16 - 8);
        mod.SetNote(i / 24, (i * 5) % 64, i % channels, period, i % 4, i % 16,
                    int(seed >> 20) & 0xFF);
    }
    return mod;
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

    WriteMod(dir, "mod-mk", ModWithEffects("M.K.", 4).Build());
    WriteMod(dir, "mod-8chn", ModWithEffects("8CHN", 8).Build());
    WriteMod(dir, "mod-5chn", ModWithEffects("5CHN", 5).Build());
    WriteMod(dir, "mod-flt8", ModWithEffects("FLT8", 8).Build());
    std::vector<uint8_t> falcon = ModWithEffects("FA06", 6).Build();
    falcon.insert(falcon.begin() + 1084, {0x00, 0x40, 0x00, 0x00});
    WriteMod(dir, "mod-fa06", falcon);
    ModBuilder hidden = ModWithEffects("M.K.", 4);
    hidden.orders = {0, 1, 0, 40};
    hidden.song_length_override = 3;
    WriteMod(dir, "mod-hidden-orders", hidden.Build());
    // 15 samples: notes on the table and sample numbers up to 15 only, so that it is plausible.
    ModBuilder fifteen = ModWithEffects("", 4);
    fifteen.fifteen_samples = true;
    for (ModPattern &pattern : fifteen.patterns)
    {
        for (auto &[key, cell] : pattern.cells)
            cell.period = uint16_t(cell.period != 0 ? ModPeriod(37 + key % 36) : 0);
    }
    WriteMod(dir, "mod-15", fifteen.Build());
    return 0;
}
