// The native side of the browser tests: writes the modules the pages load, and renders a module
// through the C interface as the browser's worklet must, so that the two can be compared value
// for value.
//   web_fixture module OUT.xm      4 channels, envelopes, loops, effects; ends after 4 patterns
//   web_fixture damaged OUT.xm     the same module cut short inside its pattern data
//   web_fixture render IN.xm OUT.f32 RULES INTERPOLATION RATE [int16]
//                                  32-bit float stereo to the song's end (or 16-bit, as the
//                                  program's sound device plays it); RULES ft2 or native,
//                                  INTERPOLATION linear or none
#include "player/tolvarinesk.h"
#include "xmwriter/xm_builder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Busy enough to reach the mixer's paths: a looped 16-bit sine with a volume envelope and
// panning, a ping-pong 8-bit saw with auto-vibrato, notes cut and keyed off, vibrato, slides,
// portamento, arpeggio and panning effects, a tempo change and a pattern break.
std::vector<uint8_t> BuildModule()
{
    XmBuilder xm;
    xm.name = "WEB FIXTURE";
    xm.channels = 4;
    xm.speed = 5;
    xm.bpm = 140;
    xm.orders = {0, 1, 0, 2};
    for (int p = 0; p < 3; p++)
        xm.AddPattern(32);

    std::vector<int16_t> sine(256);
    for (size_t i = 0; i < sine.size(); i++)
        sine[i] = int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * double(i) / 256.0)));
    XmInstrument pad;
    pad.name = "pad sine";
    pad.samples.push_back(XmSampleFrom16(sine));
    pad.samples[0].name = "sine 256";
    pad.samples[0].loop_type = 1;
    pad.samples[0].loop_length = 256;
    pad.samples[0].relative_note = 24;
    pad.volume_envelope = {
        {{0, 0}, {6, 64}, {20, 40}, {60, 10}},
        true, 2
    };
    pad.fadeout = 800;
    pad.MapNotes(1, 96, 0);
    const int pad_number = xm.AddInstrument(pad);

    std::vector<int8_t> saw(64);
    for (size_t i = 0; i < saw.size(); i++)
        saw[i] = int8_t(int(i) * 4 - 128);
    XmInstrument lead;
    lead.name = "lead saw";
    lead.samples.push_back(XmSampleFrom8(saw));
    lead.samples[0].name = "saw 64";
    lead.samples[0].loop_type = 2;
    lead.samples[0].loop_start = 8;
    lead.samples[0].loop_length = 48;
    lead.samples[0].panning = 60;
    lead.samples[0].relative_note = 12;
    lead.vibrato_depth = 6;
    lead.vibrato_rate = 20;
    lead.MapNotes(1, 96, 0);
    const int lead_number = xm.AddInstrument(lead);

    const char *bass[] = {"D-2", "D-2", "A#1", "C-2"};
    const char *tune[] = {"D-4", "F-4", "A-4", "G-4", "E-4", "C-4", "D-4", "A-3"};
    for (int p = 0; p < 3; p++)
        for (int row = 0; row < 32; row++)
        {
            if (row % 8 == 0)
                xm.SetNote(p, row, 0, XmNote(bass[(row / 8 + p) % 4]), pad_number, 0x40);
            if (row % 8 == 6)
                xm.SetNote(p, row, 0, 97);  // key off: the envelope's release and fade-out
            if (row % 4 == 0)
                xm.SetNote(p, row, 1, XmNote(tune[(row / 4 + 3 * p) % 8]), lead_number, 0, 4,
                           0x46);  // vibrato
            if (row % 4 == 2)
                xm.SetNote(p, row, 1, 0, 0, 0, 0xA, 0x04);  // volume slide down
            if (row % 16 == 4)
                xm.SetNote(p, row, 2, XmNote("A-3"), lead_number, 0x30, 0, 0x37);  // arpeggio
            if (row % 16 == 12)
                xm.SetNote(p, row, 2, XmNote("D-4"), lead_number, 0, 3, 0x08);  // portamento
            if (row % 8 == 2)
                xm.SetNote(p, row, 3, XmNote("D-5"), pad_number, 0x28, 8, uint8_t(row * 7));
        }
    xm.SetNote(1, 16, 3, 0, 0, 0, 0xF, 160);   // tempo change
    xm.SetNote(2, 24, 3, 0, 0, 0, 0xD, 0);     // the last pattern breaks early
    xm.SetNote(2, 20, 0, 0, 0, 0, 0xE, 0xC2);  // note cut
    return xm.Build();
}

int Render(const char *in, const char *out, const char *rules, const char *interpolation, int rate,
           bool int16)
{
    tolv_player *player = tolv_create();
    tolv_set_option(player, TOLV_OPTION_RULES,
                    std::strcmp(rules, "native") == 0 ? TOLV_RULES_NATIVE : TOLV_RULES_FT2);
    tolv_set_option(player, TOLV_OPTION_INTERPOLATION,
                    std::strcmp(interpolation, "none") == 0 ? TOLV_INTERPOLATION_NONE
                                                            : TOLV_INTERPOLATION_LINEAR);
    tolv_set_option(player, TOLV_OPTION_RATE, rate);
    if (tolv_load_file(player, in) != TOLV_OK)
    {
        std::fprintf(stderr, "web_fixture: %s\n", tolv_error_message(player));
        return 1;
    }
    FILE *file = std::fopen(out, "wb");
    if (file == nullptr)
        return 1;
    std::vector<float> frames(2 * 4096);
    std::vector<int16_t> values(2 * 4096);
    int got;
    if (int16)
        while ((got = tolv_render_int16(player, values.data(), 4096)) > 0)
            std::fwrite(values.data(), sizeof(int16_t) * 2, size_t(got), file);
    else
        while ((got = tolv_render_float(player, frames.data(), 4096)) > 0)
            std::fwrite(frames.data(), sizeof(float) * 2, size_t(got), file);
    tolv_free(player);
    return std::fclose(file) == 0 && got == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "module") == 0)
        return WriteXmFile(argv[2], BuildModule()) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "damaged") == 0)
    {
        std::vector<uint8_t> bytes = BuildModule();
        bytes.resize(400);  // inside the first pattern's data
        return WriteXmFile(argv[2], bytes) ? 0 : 1;
    }
    if ((argc == 7 || (argc == 8 && std::strcmp(argv[7], "int16") == 0)) &&
        std::strcmp(argv[1], "render") == 0)
        return Render(argv[2], argv[3], argv[4], argv[5], std::atoi(argv[6]), argc == 8);
    std::fprintf(stderr,
                 "usage: web_fixture module|damaged OUT.xm\n"
                 "       web_fixture render IN.xm OUT ft2|native linear|none RATE [int16]\n");
    return 2;
}
