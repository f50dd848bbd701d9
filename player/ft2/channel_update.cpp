// FastTracker 2's channel update and hand-over. FT2 computes every channel's final values each
// tick but sends a value to the voice only when something raised its flag during the tick, so
// a value left unflagged stays as the voice last heard it. Volume and panning reach the voice
// as gain targets that the mixer ramps to over the whole tick, or over 5 ms when a note starts
// or a volume is set outright.
#include "player/ft2/channel_update.h"

#include <cmath>

namespace tolv::ft2
{

namespace
{

constexpr int32_t FT2_C4_AMIGA_PERIOD = 1712;      // Amiga period of C-4
constexpr int32_t FT2_LAST_SEMITONE_INDEX = 1551;  // arpeggio and glissando read no further
constexpr int32_t FT2_SEARCHED_SEMITONES = 96;
constexpr uint16_t FT2_PERIOD_CUT = 32000;   // auto-vibrato periods from here on play as 0
constexpr double C4_FREQUENCY = 8363.0;      // Hz of C-4 without finetune
constexpr int32_t ENVELOPE_TOP = 64;         // highest point value the walk reads
constexpr int32_t ENVELOPE_FULL = 64 * 256;  // 8.8 envelope value of 64
constexpr int32_t ENVELOPE_CENTRE = 32 * 256;
// FastTracker 2's amplification (1..32) as it comes, and the factor 8 its mixer scales it by.
// FT2 plays a module at this level, its own renders too: a full-scale sample at full volume,
// centred, comes out at 0.088 of full scale on each side (-21 dB), so that many channels add
// up without clipping.
constexpr uint64_t FT2_AMPLIFICATION = 4;
constexpr uint64_t FT2_AMPLIFICATION_SCALE = 8;

// [SECTION] Tables worked out once

// FastTracker 2's Amiga periods are a stored table, not 1712 x 2^((784 - entry) / 192): about
// half its entries stray from that formula (by up to 0.23 % in the low octaves, by a unit of a
// small period in the high ones), and FT2 plays those. The numbers are FT2.08's and FT2.09's
// table. It has a plain build: each even entry (an eighth of a semitone) is one octave of 96
// shifted, each odd entry the mean of its two neighbours, rounded down. The octave kept here is
// entries 960..1150, the periods from B-4 up to just below B-5; the entries below it are it
// shifted left, exactly; above it shifted right, except that the three octaves from entry 1344
// on are one more than the shift at the even entries marked in AMIGA_ONE_MORE. The last even
// entries, 1920..1934, are not periods at all in FT2's table (its build runs past its source
// there), and are kept as FT2 has them.
constexpr uint16_t AMIGA_OCTAVE[96] = {
    907, 900, 894, 887, 881, 875, 868, 862, 856, 850, 844, 838,  //
    832, 826, 820, 814, 808, 802, 796, 791, 785, 779, 774, 768,  //
    762, 757, 752, 746, 741, 736, 730, 725, 720, 715, 709, 704,  //
    699, 694, 689, 684, 678, 675, 670, 665, 660, 655, 651, 646,  //
    640, 636, 632, 628, 623, 619, 614, 610, 604, 601, 597, 592,  //
    588, 584, 580, 575, 570, 567, 563, 559, 555, 551, 547, 543,  //
    538, 535, 532, 528, 524, 520, 516, 513, 508, 505, 502, 498,  //
    494, 491, 487, 484, 480, 477, 474, 470, 467, 463, 460, 457,
};
constexpr int32_t AMIGA_OCTAVE_FIRST = 960;    // table entry of AMIGA_OCTAVE[0]
constexpr int32_t AMIGA_ROUNDED_FIRST = 1344;  // first entry of the octaves with AMIGA_ONE_MORE
// Bit m of octave k (k = 0, 1, 2 from entry 1344, 1536, 1728): even entry m of that octave is
// one more than AMIGA_OCTAVE[m] shifted right.
constexpr uint32_t AMIGA_ONE_MORE[3][3] = {
    {0x00280029, 0x80306212, 0x306002FE},
    {0x9248888C, 0x8450A524, 0x2A5402AA},
    {0x4924A4A5, 0x93326C92, 0xE6331199},
};
constexpr uint16_t AMIGA_LAST_EVEN[8] = {16, 0, 32, 16, 0, 32, 16, 0};  // entries 1920..1934

struct Ft2AmigaTable
{
    uint16_t period[FT2_PERIOD_ENTRIES];
    Ft2AmigaTable()
    {
        for (int32_t i = 0; i < FT2_PERIOD_ENTRIES; i += 2)
        {
            const int32_t m = (i % 192) / 2;
            const int32_t octaves = i / 192 - AMIGA_OCTAVE_FIRST / 192;  // below it: < 0
            uint32_t p;
            if (i >= 1920)
                p = AMIGA_LAST_EVEN[m];
            else if (octaves < 0)
                p = uint32_t(AMIGA_OCTAVE[m]) << -octaves;
            else
            {
                p = uint32_t(AMIGA_OCTAVE[m]) >> octaves;
                if (i >= AMIGA_ROUNDED_FIRST)
                {
                    const uint32_t word = AMIGA_ONE_MORE[(i - AMIGA_ROUNDED_FIRST) / 192][m / 32];
                    p += (word >> (m % 32)) & 1;
                }
            }
            period[i] = uint16_t(p);
        }
        for (int32_t i = 1; i < FT2_PERIOD_ENTRIES; i += 2)
        {
            const uint32_t above = i + 1 < FT2_PERIOD_ENTRIES ? period[i + 1] : 0;
            period[i] = uint16_t((period[i - 1] + above) >> 1);
        }
    }
};
const Ft2AmigaTable amiga_table;

// FastTracker 2 turns a period into a step of 16.16 fixed point, truncated at each stage, and
// its voices carry that step for the whole note: the lost fraction (up to 2^-16 sample a frame)
// is no pitch anyone hears, but over a long note the phase walks away from an exact step. The
// steps are FT2's own (Ft2Step), widened to 32.32 with zeros. The linear one is the step at the
// top of the octave shift (no shift) by the remainder 0..767 of the inverted period: 2^(remainder
// / 768) as a whole number of 2^-24, times the rate's linear factor, the lower 24 bits of the
// product dropped; smaller octaves shift it right.
struct Ft2LinearPowers
{
    uint64_t power[768];
    Ft2LinearPowers()
    {
        for (int32_t r = 0; r < 768; r++)
            power[r] = uint64_t(std::llround(16777216.0 * std::exp2(r / 768.0)));
    }
};
const Ft2LinearPowers linear_powers;

// Vibrato magnitudes floor(255 sin(pi i / 32)) for the 32 steps of half a cycle, the auto-vibrato
// sine round(-64 sin(2 pi pos / 256)) and the square-root panning law round(65536 sqrt(i / 256)).
struct Ft2Waves
{
    uint8_t vibrato[32];
    int8_t auto_vibrato[256];
    uint32_t panning[257];
    Ft2Waves()
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i < 32; i++)
            vibrato[i] = uint8_t(std::floor(255.0 * std::sin(pi * i / 32.0)));
        for (int i = 0; i < 256; i++)
            auto_vibrato[i] = int8_t(std::lround(-64.0 * std::sin(2.0 * pi * i / 256.0)));
        for (int i = 0; i <= 256; i++)
            panning[i] = uint32_t(std::lround(65536.0 * std::sqrt(i / 256.0)));
    }
};
const Ft2Waves waves;

// [SECTION] What a channel plays when its instrument or sample is missing

// An instrument number the module does not have, or an instrument without samples: FT2 plays
// a placeholder (no_instrument) whose one sample is empty and silent (volume 0). Their data,
// read by the mixer only, is the silent sample's zeros.
// Fields: length, loop start and length, volume, finetune, 16-bit, panning, relative note,
// packing, loop type, data.
const Sample placeholder_sample = {0, 0, 0, 0, 0, 0, 128, 0, 0, LOOP_NONE, silent_data, {}};
// A note mapped to a sample slot the instrument does not fill: empty, volume 64.
const Sample empty_slot = {0, 0, 0, 64, 0, 0, 128, 0, 0, LOOP_NONE, silent_data, {}};

const Instrument *InstrumentOf(const Module &module, uint8_t number)
{
    if (number == 0 || number > (module.instrument_count & 0xFF) || !module.instruments)
        return &no_instrument;
    const Instrument *ins = &module.instruments[number - 1];
    return ins->sample_count == 0 ? &no_instrument : ins;
}

const Sample *SampleOf(const Instrument *ins, uint8_t note)
{
    if (ins == &no_instrument)
        return &placeholder_sample;
    const uint8_t slot = ins->note_samples[note - 1] & 15;
    if (slot >= ins->sample_count || !ins->samples[slot])
        return &empty_slot;
    return ins->samples[slot];
}

int32_t PointX(const Ft2EnvelopeShape &s, int32_t i)
{
    return s.points[i].x;
}

// Points above 64 (only from other trackers' files) read as 64. FT2's own instrument editor
// keeps panning points at 63 at most, but its replayer reads a 64 as it stands: the panning it
// gives wraps past the right edge to hard left for a channel panned at or right of the centre
// (Ft2EnvelopePanning), and FT2 plays it so.
int32_t PointY(const Ft2EnvelopeShape &s, int32_t i)
{
    return s.points[i].y > ENVELOPE_TOP ? ENVELOPE_TOP : s.points[i].y;
}

// Ticks from point i - 1 to point i, as FT2's 16-bit arithmetic has them.
int32_t RiseTo(const Ft2EnvelopeShape &s, int32_t i)
{
    return int16_t(PointX(s, i) - PointX(s, i - 1));
}

// The 8.8 change per tick from point i - 1 to point i; 0 when the x axis does not rise.
int16_t SlopeTo(const Ft2EnvelopeShape &s, int32_t i)
{
    const int32_t dx = RiseTo(s, i);
    if (dx <= 0)
        return 0;
    const int32_t dy = int8_t(PointY(s, i) - PointY(s, i - 1));
    return int16_t(int16_t(dy * 256) / dx);
}

// The voice a trigger starts: the old one fades out in 5 ms on its own, the note begins on the
// pair voice from silence, unless its start lies at or past the end of what the sample plays.
Voice *TriggerFt2Voice(Ft2Play &p, Ft2Channel *c)
{
    Voice *old = c->voice;
    if (old->sample)
        SetVoiceGains(*old, 0, 0, p.mix->quick_ramp_length);
    Voice *v = &p.voices[PairVoice(old->index)];
    c->voice = v;
    const Sample *s = c->sample;
    const bool starts = c->start_offset < s->loop_start + s->loop_length;
    StartVoice(*v, starts ? s : nullptr, c->start_offset);
    return v;
}

// The step of a final period at the mix's rate, to the channel's voice.
void SendPeriod(Ft2Play &p, Ft2Channel *c, uint16_t period)
{
    if (p.factors_rate != p.mix->rate || p.factors_pitch != p.pace.pitch)
    {
        p.factors = Ft2FactorsFor(p.mix->rate, p.pace.pitch);
        p.factors_rate = p.mix->rate;
        p.factors_pitch = p.pace.pitch;
    }
    const uint64_t step = Ft2Step(period, p.module->flags & 1, p.factors);
    SetVoiceStep(*c->voice, uint32_t(step >> 32), uint32_t(step));
    c->sent_period = period;
}

}  // namespace

// [SECTION] Pure arithmetic

uint16_t Ft2TablePeriod(int32_t index, bool linear)
{
    if (index < 0)
        index = 0;
    if (index >= FT2_PERIOD_ENTRIES)
        index = FT2_PERIOD_ENTRIES - 1;
    return linear ? uint16_t((FT2_PERIOD_ENTRIES - index) * 4) : amiga_table.period[index];
}

int32_t Ft2PeriodIndex(int32_t real_note, int32_t finetune)
{
    return (real_note - 1) * 16 + (int8_t(finetune) >> 3) + 16;
}

uint16_t Ft2SemitonePeriod(uint16_t period, int32_t finetune, int32_t semitones, bool linear)
{
    const int32_t column = (int8_t(finetune) >> 3) + 16;
    // The nearest semitone is the highest one whose lower half-way mark (8 entries, half a
    // semitone, below it) the period lies above in pitch.
    int32_t low = 0, high = FT2_SEARCHED_SEMITONES;
    while (high - low > 1)
    {
        const int32_t middle = (low + high) / 2;
        if (period < Ft2TablePeriod(middle * 16 + column - 8, linear))
            low = middle;
        else
            high = middle;
    }
    int32_t index = low * 16 + column + semitones * 16;
    if (index >= FT2_LAST_SEMITONE_INDEX - 1)
        index = FT2_LAST_SEMITONE_INDEX;
    return Ft2TablePeriod(index, linear);
}

Ft2StepFactors Ft2FactorsFor(uint32_t rate, uint32_t pitch)
{
    // A pitch factor of 65536 multiplies by exactly 1: FT2's own constants.
    const double factor = pitch / 65536.0;
    return {uint32_t(std::lround(256.0 * 65536.0 / rate * C4_FREQUENCY * factor)),
            uint32_t(std::lround(65536.0 * FT2_C4_AMIGA_PERIOD / rate * C4_FREQUENCY * factor))};
}

uint64_t Ft2Step(uint16_t period, bool linear, const Ft2StepFactors &factors)
{
    if (period == 0)
        return 0;
    uint32_t step;
    if (!linear)
        step = factors.amiga / period;
    else
    {
        const uint16_t inverted = uint16_t(9216 - period);
        const int32_t octave = inverted / 768;
        const uint32_t top = uint32_t((linear_powers.power[inverted % 768] * factors.linear) >> 24);
        step = top >> ((14 - octave) & 31);
    }
    return uint64_t(step) << 16;
}

int32_t Ft2WaveMagnitude(int32_t waveform, uint8_t pos, uint8_t ramp_sign_pos)
{
    const int32_t index = (pos >> 2) & 31;
    switch (waveform & 3)
    {
        case 0: return waves.vibrato[index];
        case 1: return ramp_sign_pos >= 128 ? 255 - index * 8 : index * 8;
        default: return 255;
    }
}

int32_t Ft2AutoVibratoWave(int32_t type, uint8_t pos)
{
    // The ramps move by half the phase and wrap once a cycle: the rising one at mid-cycle, the
    // falling one just after it.
    const int32_t half = pos >> 1;
    switch (type)
    {
        case 1: return pos < 128 ? -64 : 64;
        case 2: return half < 64 ? half : half - 128;
        case 3: return half <= 64 ? -half : 128 - half;
        default: return waves.auto_vibrato[pos];
    }
}

int32_t Ft2RetrigVolume(int32_t volume, int32_t code)
{
    // Codes 1..5 and 9..13 add a step of the doubling row 1..16; 6, 7, 14 and 15 scale by about
    // 2/3 (three shifts summed), 1/2, 3/2 and 2.
    static constexpr int8_t STEPS[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    int32_t v;
    switch (code & 15)
    {
        case 6: v = (volume >> 1) + (volume >> 3) + (volume >> 4); break;
        case 7: v = volume >> 1; break;
        case 14: v = volume + (volume >> 1); break;
        case 15: v = volume * 2; break;
        default: v = volume + STEPS[code & 15]; break;
    }
    return v < 0 ? 0 : (v > 64 ? 64 : v);
}

int32_t Ft2EnvelopePanning(int32_t panning, int32_t envelope)
{
    const int32_t spread = (128 - (panning > 128 ? panning - 128 : 128 - panning)) * 8;
    const auto add = int8_t((int16_t(envelope - ENVELOPE_CENTRE) * spread) >> 16);
    return uint8_t(panning + add);
}

uint32_t Ft2FinalVolume(int32_t global_volume, int32_t volume, int32_t envelope, int32_t fade)
{
    // FT2 drops the envelope's fraction first, then two stages of whole numbers: envelope x
    // volume x fade level to 0..512, then with the global volume to 0..256.
    const uint32_t v = (uint32_t(envelope >> 8) * uint32_t(volume) * uint32_t(fade)) >> 18;
    return (v * uint32_t(global_volume)) >> 7;
}

void Ft2Gains(uint32_t final_volume, int32_t panning, int32_t *left, int32_t *right)
{
    // FT2's mixer takes the volume less one (0..255), so that it fits a byte, and scales it by
    // the amplification and the square-root panning law, dropping 4 bits of the product.
    const uint64_t heard = final_volume > 0 ? final_volume - 1 : 0;
    const uint64_t v = heard * FT2_AMPLIFICATION * FT2_AMPLIFICATION_SCALE;
    *left = int32_t((v * waves.panning[256 - panning]) >> 4);
    *right = int32_t((v * waves.panning[panning]) >> 4);
}

Ft2EnvelopeShape Ft2VolumeShape(const Instrument *ins)
{
    return {ins->volume_envelope,   ins->volume_points,   ins->volume_sustain,
            ins->volume_loop_start, ins->volume_loop_end, ins->volume_type};
}

Ft2EnvelopeShape Ft2PanningShape(const Instrument *ins)
{
    return {ins->panning_envelope,   ins->panning_points,   ins->panning_sustain,
            ins->panning_loop_start, ins->panning_loop_end, ins->panning_type};
}

int32_t StepFt2Envelope(Ft2Envelope &e, const Ft2EnvelopeShape &s, bool released)
{
    int32_t p = e.point;
    e.tick = uint16_t(e.tick + 1);
    if (e.tick == PointX(s, p))
    {
        e.value = int16_t(PointY(s, p) * 256);
        // At the loop's end the walk goes back to its start, unless the loop end is also the
        // sustain point and the key is up: then it walks on past the loop.
        if ((s.type & ENVELOPE_LOOP) && p == s.loop_end &&
            !((s.type & ENVELOPE_SUSTAIN) && p == s.sustain && released))
        {
            p = s.loop_start;
            e.tick = uint16_t(PointX(s, p));
            e.value = int16_t(PointY(s, p) * 256);
        }
        const int32_t next = p + 1;
        // Past the last point the value stays. Held at the sustain point, the tick runs on, so
        // only a key-off's rewind leaves the point.
        const bool held = (s.type & ENVELOPE_SUSTAIN) && !released && p == s.sustain;
        if (next >= s.count || held)
            e.delta = 0;
        else
        {
            e.point = uint8_t(next);
            e.delta = SlopeTo(s, next);
            // The point's own value this tick; the slope from the next tick on.
            if (RiseTo(s, next) > 0)
                return uint16_t(e.value);
        }
    }
    e.value = int16_t(e.value + e.delta);
    int32_t out = uint16_t(e.value);
    // A value outside 0..64 (only from points outside it) is read by its high byte: up to 160
    // as too high, beyond as below 0.
    const int32_t high = (out >> 8) & 0xFF;
    if (high > 64)
    {
        out = high <= 160 ? ENVELOPE_FULL : 0;
        e.delta = 0;
    }
    return out;
}

void SetFt2EnvelopePosition(Ft2Envelope &e, const Ft2EnvelopeShape &s, int32_t position)
{
    e.tick = uint16_t(position - 1);
    int32_t p = 0;
    if (s.count <= 1)
    {
        e.value = int16_t(PointY(s, 0) * 256);
        e.delta = 0;
    }
    else
    {
        int32_t i = 1;
        while (i < s.count && position >= int16_t(PointX(s, i)))
            i++;
        if (i == s.count)
        {
            // Past the last point: its value from here on.
            p = s.count - 1;
            e.value = int16_t(PointY(s, p) * 256);
            e.delta = 0;
        }
        else
        {
            const int32_t j = i - 1;
            const int32_t offset = position - int16_t(PointX(s, j));
            if (offset == 0)
                p = j;  // exactly on a point: the step of this tick reaches it
            else if (PointX(s, i) <= PointX(s, j))
            {
                // Points out of order before the position: their first value, held.
                p = j;
                e.value = int16_t(PointY(s, j) * 256);
                e.delta = 0;
            }
            else
            {
                // Between two points: where the walk would be one tick before the position.
                p = i;
                e.delta = SlopeTo(s, i);
                e.value = int16_t(PointY(s, j) * 256 + e.delta * (offset - 1));
            }
        }
    }
    e.point = uint8_t(p);
}

// [SECTION] Record operations

void ResetFt2Channel(Ft2Channel *c, Voice *voice)
{
    *c = Ft2Channel{};
    c->voice = voice;
    c->instrument = &no_instrument;
    c->sample = &placeholder_sample;
    c->recall_panning = 128;
    c->output_panning = 128;
    c->final_panning = 128;
    c->sent_panning = 128;
    // FT2's channels start with the key counted as released and the fade level at 0: a note
    // that never had an instrument number is silent.
    c->released = 1;
}

void StartNote(const Ft2Play &p, Ft2Channel *c, uint8_t note, uint8_t effect, uint8_t param)
{
    if (note == NOTE_KEY_OFF)
    {
        KeyOff(c);
        return;
    }
    if (note == 0)
    {
        note = c->last_note;
        if (note == 0)
            return;
    }
    c->last_note = note;
    c->instrument = InstrumentOf(*p.module, c->latch);
    c->sample = SampleOf(c->instrument, note);
    // A note that the relative note takes past B-9 (or below C-0, wrapping) starts nothing,
    // though the instrument and sample in use have changed.
    const auto real_note = uint8_t(note + c->sample->relative_note);
    if (real_note >= 120)
        return;
    c->recall_volume = c->sample->volume > 64 ? 64 : c->sample->volume;
    c->recall_panning = c->sample->panning;
    if (effect == EFFECT_EXTENDED && (param >> 4) == EXTENDED_FINETUNE)
        c->finetune = int8_t((param & 15) * 16 - 128);
    else
        c->finetune = c->sample->finetune;
    // Real note 0 keeps the old period: the sample starts at whatever pitch the channel had.
    if (real_note != 0)
    {
        c->base_period =
            Ft2TablePeriod(Ft2PeriodIndex(real_note, c->finetune), p.module->flags & 1);
        c->output_period = c->base_period;
    }
    c->update_flags |= FT2_UPDATE_PITCH | FT2_UPDATE_VOLUME | FT2_UPDATE_PANNING |
                       FT2_UPDATE_TRIGGER | FT2_UPDATE_QUICK;
    c->start_offset = 0;
    if (effect == EFFECT_SAMPLE_OFFSET)
    {
        if (param)
            c->offset_memory = param;
        c->start_offset = uint32_t(c->offset_memory) * 256;
    }
}

void KeyOff(Ft2Channel *c)
{
    c->released = 1;
    const Instrument *ins = c->instrument;
    // FT2 rewinds the panning envelope only when it is off, where the rewind changes nothing
    // heard: a panning envelope that holds at its sustain point stays there after a key-off.
    if (!(ins->panning_type & ENVELOPE_ON))
    {
        const uint16_t x = ins->panning_envelope[c->panning_env.point].x;
        if (c->panning_env.tick >= x)
            c->panning_env.tick = uint16_t(x - 1);
    }
    if (ins->volume_type & ENVELOPE_ON)
    {
        // One tick before the point: the next step evaluates it again, now released.
        const uint16_t x = ins->volume_envelope[c->volume_env.point].x;
        if (c->volume_env.tick >= x)
            c->volume_env.tick = uint16_t(x - 1);
    }
    else
    {
        c->base_volume = 0;
        c->output_volume = 0;
        c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_QUICK;
    }
}

void RecallSample(Ft2Channel *c)
{
    c->base_volume = c->recall_volume;
    c->output_volume = c->recall_volume;
    c->output_panning = c->recall_panning;
    c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_PANNING | FT2_UPDATE_QUICK;
}

void ResetFt2Instrument(Ft2Channel *c)
{
    if (!(c->wave_control & 0x04))
        c->vibrato_pos256 = 0;
    if (!(c->wave_control & 0x40))
        c->tremolo_pos256 = 0;
    c->retrig_count = 0;
    c->tremor_state = 0;
    c->released = 0;
    const Instrument *ins = c->instrument;
    if (ins->volume_type & ENVELOPE_ON)
    {
        c->volume_env.tick = 0xFFFF;
        c->volume_env.point = 0;
    }
    if (ins->panning_type & ENVELOPE_ON)
    {
        c->panning_env.tick = 0xFFFF;
        c->panning_env.point = 0;
    }
    c->fade_speed = ins->file_fadeout;
    c->fade_level = 32768;
    if (ins->auto_vibrato_depth > 0)
    {
        c->auto_vibrato_pos = 0;
        if (ins->auto_vibrato_sweep > 0)
        {
            c->auto_vibrato_amplitude = 0;
            c->auto_vibrato_sweep =
                uint16_t((ins->auto_vibrato_depth << 8) / ins->auto_vibrato_sweep);
        }
        else
        {
            c->auto_vibrato_amplitude = uint16_t(ins->auto_vibrato_depth << 8);
            c->auto_vibrato_sweep = 0;
        }
    }
}

void UpdateFt2Channel(const Ft2Play &p, Ft2Channel *c)
{
    const Instrument *ins = c->instrument;
    const bool released = c->released != 0;

    // 1. Fade-out, from the key-off's own tick.
    if (released)
    {
        if (c->fade_speed > c->fade_level)
        {
            c->fade_level = 0;
            c->fade_speed = 0;
        }
        else
            c->fade_level = uint16_t(c->fade_level - c->fade_speed);
        c->update_flags |= FT2_UPDATE_VOLUME;
    }

    // 2. Volume envelope and final volume.
    int32_t envelope = ENVELOPE_FULL;
    if (ins->volume_type & ENVELOPE_ON)
    {
        envelope = StepFt2Envelope(c->volume_env, Ft2VolumeShape(ins), released);
        if (envelope > ENVELOPE_FULL)
            envelope = ENVELOPE_FULL;
        c->update_flags |= FT2_UPDATE_VOLUME;
    }
    c->final_volume =
        Ft2FinalVolume(p.song.global_volume, c->output_volume, envelope, c->fade_level);

    // 3. Panning envelope and final panning.
    if (ins->panning_type & ENVELOPE_ON)
    {
        const int32_t value = StepFt2Envelope(c->panning_env, Ft2PanningShape(ins), released);
        c->final_panning = uint8_t(Ft2EnvelopePanning(c->output_panning, value));
        c->update_flags |= FT2_UPDATE_PANNING;
    }
    else
        c->final_panning = c->output_panning;

    // 4. Auto-vibrato and the final period. Released during its sweep, the vibrato stays at
    // the sweep's one step.
    if (ins->auto_vibrato_depth > 0)
    {
        uint16_t amplitude = c->auto_vibrato_amplitude;
        if (c->auto_vibrato_sweep > 0)
        {
            amplitude = c->auto_vibrato_sweep;
            if (!released)
            {
                amplitude = uint16_t(amplitude + c->auto_vibrato_amplitude);
                if ((amplitude >> 8) > ins->auto_vibrato_depth)
                {
                    amplitude = uint16_t(ins->auto_vibrato_depth << 8);
                    c->auto_vibrato_sweep = 0;
                }
                c->auto_vibrato_amplitude = amplitude;
            }
        }
        c->auto_vibrato_pos = uint8_t(c->auto_vibrato_pos + ins->auto_vibrato_rate);
        const int32_t wave = Ft2AutoVibratoWave(ins->auto_vibrato_type, c->auto_vibrato_pos);
        const auto period = uint16_t(c->output_period + ((wave * int16_t(amplitude)) >> 14));
        c->final_period = period >= FT2_PERIOD_CUT ? 0 : period;
        c->update_flags |= FT2_UPDATE_PITCH;
    }
    else
        c->final_period = c->output_period;
}

void HandChannelToVoice(Ft2Play &p, Ft2Channel *c)
{
    const uint8_t flags = c->update_flags;
    c->update_flags = 0;
    Voice *v = c->voice;
    if (flags & FT2_UPDATE_TRIGGER)
        v = TriggerFt2Voice(p, c);
    if (flags & FT2_UPDATE_VOLUME)
        c->sent_volume = c->final_volume;
    if (flags & FT2_UPDATE_PANNING)
        c->sent_panning = c->final_panning;
    if (flags & (FT2_UPDATE_VOLUME | FT2_UPDATE_PANNING))
    {
        int32_t left = 0, right = 0;
        Ft2Gains(c->sent_volume, c->sent_panning, &left, &right);
        SetVoiceGains(*v, left, right,
                      (flags & FT2_UPDATE_QUICK) ? p.mix->quick_ramp_length
                                                 : int32_t(p.frames_per_tick));
    }
    if (flags & FT2_UPDATE_PITCH)
        SendPeriod(p, c, c->final_period);
}

void RetuneFt2Channel(Ft2Play &p, Ft2Channel *c)
{
    if (c->sent_period != 0)
        SendPeriod(p, c, c->sent_period);
}

void StopSpareVoice(Ft2Play &p, Ft2Channel *c)
{
    StopVoice(p.voices[PairVoice(c->voice->index)]);
}

}  // namespace tolv::ft2
