// compose: writes the program's song, "TOLVARINESK", as an XM module. Everything in it, the
// samples included, is computed by this tool; running it again writes the same bytes, and the
// committed data/song.xm is its output (a test rebuilds it and compares).
//
// Usage: compose OUTPUT.xm
#include <cstdio>

#include "data/composer/song.h"
#include "xmwriter/xm_builder.h"

namespace
{

XmEnvelope ToXmEnvelope(const compose::EnvelopeDesc &e)
{
    XmEnvelope out;
    for (const auto &p : e.points)
        out.points.push_back({p.first, p.second});
    out.on = e.points.size() >= 2;
    out.sustain = e.sustain;
    out.loop_start = e.loop_start;
    out.loop_end = e.loop_end;
    return out;
}

XmBuilder ToXmBuilder(const compose::SongDesc &song)
{
    XmBuilder xm;
    xm.name = song.name;
    xm.tracker_name = "tolvarinesk compose";
    xm.channels = song.channels;
    xm.linear = true;
    xm.speed = song.speed;
    xm.bpm = song.bpm;
    xm.restart = song.restart;
    xm.orders = song.orders;
    for (const compose::PatternDesc &pattern : song.patterns)
    {
        int p = xm.AddPattern(pattern.rows);
        for (int row = 0; row < pattern.rows; ++row)
            for (int ch = 0; ch < song.channels; ++ch)
            {
                const compose::Cell &c =
                    pattern.cells[static_cast<size_t>(row) * song.channels + ch];
                if (c.note || c.instrument || c.volume || c.effect || c.param)
                    xm.At(p, row, ch) = {c.note, c.instrument, c.volume, c.effect, c.param};
            }
    }
    for (const compose::InstrumentDesc &ins : song.instruments)
    {
        XmInstrument out;
        out.name = ins.name;
        for (const compose::SampleDesc &s : ins.samples)
        {
            XmSample sample = XmSampleFrom16(s.synth.data);
            sample.loop_type = static_cast<uint8_t>(s.synth.loop_type);
            sample.loop_start = s.synth.loop_start;
            sample.loop_length = s.synth.loop_length;
            sample.volume = static_cast<uint8_t>(s.volume);
            sample.panning = static_cast<uint8_t>(s.panning);
            sample.relative_note = static_cast<int8_t>(s.synth.relative_note);
            sample.finetune = static_cast<int8_t>(s.synth.finetune);
            sample.name = s.name;
            out.samples.push_back(std::move(sample));
        }
        for (int n = 0; n < 96; ++n)
            out.note_samples[n] = ins.note_samples[n];
        out.volume_envelope = ToXmEnvelope(ins.volume_envelope);
        out.panning_envelope = ToXmEnvelope(ins.panning_envelope);
        out.fadeout = ins.fadeout;
        out.vibrato_type = static_cast<uint8_t>(ins.vibrato_type);
        out.vibrato_sweep = static_cast<uint8_t>(ins.vibrato_sweep);
        out.vibrato_depth = static_cast<uint8_t>(ins.vibrato_depth);
        out.vibrato_rate = static_cast<uint8_t>(ins.vibrato_rate);
        xm.AddInstrument(out);
    }
    return xm;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: compose OUTPUT.xm\n");
        return 2;
    }
    std::vector<uint8_t> bytes = ToXmBuilder(compose::ComposeSong()).Build();
    if (!WriteXmFile(argv[1], bytes))
    {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
