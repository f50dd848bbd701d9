// FastTracker 2's channel update and hand-over. FT2 computes every channel's final values each
// tick but sends a value to the voice only when something raised its flag during the tick, so
// a value left unflagged stays as the voice last heard it. Volume and panning reach the voice
// as gain targets that the mixer ramps to over the whole tick, or over 5 ms when a note starts
// or a volume is set outright.
#include "player/ft2/channel_update.h"

#include "player/player.h"
#include "player/player_record.h"
#include "player/song.h"

#include <cmath>

namespace tolv::ft2
{

namespace
{

constexpr int32_t FT2_C4_INDEX = 784;              // table entry of C-4 with finetune 0
constexpr int32_t FT2_C4_AMIGA_PERIOD = 1712;      // Amiga period of C-4
constexpr int32_t FT2_LAST_SEMITONE_INDEX = 1551;  // arpeggio and glissando read no further
constexpr int32_t FT2_SEARCHED_SEMITONES = 96;
constexpr uint16_t FT2_PERIOD_CUT = 32000;  // auto-vibrato periods from here on play as 0
constexpr double C4_FREQUENCY = 8363.0;     // Hz of C-4 without finetune
constexpr double OUTPUT_FRAMES_PER_SECOND = 44100.0;
constexpr int32_t ENVELOPE_FULL = 64 * 256;  // 8.8 envelope value of 64
constexpr int32_t ENVELOPE_CENTRE = 32 * 256;
// Gains at full volume, panned hard to one side, in 1/65536: 1 / (2 sqrt 2), so that a centred
// channel is as loud as under the native rules (a quarter of full scale on each side).
constexpr uint64_t PAN_SCALE = 23170;

// [SECTION] Tables worked out once

// Amiga periods by table entry: 1712 x 2^((784 - entry) / 192), rounded. FastTracker 2 keeps
// a stored table that strays from this by a few units at the lowest notes; the formula is what
// that table means.
struct Ft2AmigaTable
{
    uint16_t period[FT2_PERIOD_ENTRIES];
    Ft2AmigaTable()
    {
        for (int32_t i = 0; i < FT2_PERIOD_ENTRIES; i++)
            period[i] =
                uint16_t(std::lround(FT2_C4_AMIGA_PERIOD * std::exp2((FT2_C4_INDEX - i) / 192.0)));
    }
};
const Ft2AmigaTable amiga_table;

// The linear step at the top of the octave shift (no shift), by the remainder 0..767 of the
// inverted period: C-4's step times 2^(8 + remainder / 768), 32.32 fixed point. Smaller
// octaves shift it right.
struct Ft2LinearSteps
{
    uint64_t step[768];
    Ft2LinearSteps()
    {
        for (int32_t r = 0; r < 768; r++)
            step[r] = uint64_t(std::llround(C4_FREQUENCY / OUTPUT_FRAMES_PER_SECOND *
                                            std::exp2(8.0 + r / 768.0) * 4294967296.0));
    }
};
const Ft2LinearSteps linear_steps;

// The Amiga step is a constant over the period: 1712 x 8363 Hz over the output rate, 32.32.
const uint64_t amiga_step_numerator = uint64_t(
    std::llround(FT2_C4_AMIGA_PERIOD * C4_FREQUENCY / OUTPUT_FRAMES_PER_SECOND * 4294967296.0));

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
// a placeholder (no_instrument) whose one sample is empty and silent (volume 0).
// The placeholders' values, read by the mixer only (silent_data of song.cpp).
int16_t *const empty_data = const_cast<int16_t *>(silent_data);
// Fields: length, loop start and length, volume, finetune, 16-bit, panning, relative note,
// packing, loop type, data.
const Sample placeholder_sample = {0, 0, 0, 0, 0, 0, 128, 0, 0, LOOP_NONE, empty_data, {}};
// A note mapped to a sample slot the instrument does not fill: empty, volume 64.
const Sample empty_slot = {0, 0, 0, 64, 0, 0, 128, 0, 0, LOOP_NONE, empty_data, {}};

const Instrument *InstrumentOf(const SongState &song, uint8_t number)
{
    if (number == 0 || number > (song.instrument_count & 0xFF) || !song.instruments)
        return &no_instrument;
    const Instrument *ins = &song.instruments[number - 1];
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

int32_t PointY(const Ft2EnvelopeShape &s, int32_t i)
{
    return s.points[i].y > s.top ? s.top : s.points[i].y;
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
Voice *TriggerVoice(Player &p, Ft2Channel *c)
{
    Voice *old = c->voice;
    if (old->sample)
    {
        old->target_left = 0;
        old->target_right = 0;
        old->volume = 0;
        old->ramp_length = p.mix.quick_ramp_frames;
    }
    Voice *v = &p.voices[old->index ^ 32];
    c->voice = v;
    const Sample *s = c->sample;
    const bool starts = c->start_offset < s->loop_start + s->loop_length;
    v->sample = starts ? s : nullptr;
    v->pos_int = starts ? int32_t(c->start_offset) : 0;
    v->pos_frac = 0;
    v->direction = 0;
    v->current_left = 0;
    v->current_right = 0;
    v->ramp_left_target = 0;
    v->ramp_right_target = 0;
    v->ramp_left_delta = 0;
    v->ramp_right_delta = 0;
    v->ramp_frames = 0;
    return v;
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

uint64_t Ft2Step(uint16_t period, bool linear)
{
    if (period == 0)
        return 0;
    if (!linear)
        return amiga_step_numerator / period;
    const uint16_t inverted = uint16_t(9216 - period);
    const int32_t octave = inverted / 768;
    return linear_steps.step[inverted % 768] >> ((14 - octave) & 31);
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
    return uint32_t(
        (uint64_t(global_volume) * uint64_t(volume) * uint64_t(envelope) * uint64_t(fade)) >> 17);
}

void Ft2Gains(uint32_t final_volume, int32_t panning, int32_t *left, int32_t *right)
{
    const uint64_t v = uint64_t(final_volume) * PAN_SCALE;
    *left = int32_t((v * waves.panning[256 - panning]) >> 32);
    *right = int32_t((v * waves.panning[panning]) >> 32);
}

Ft2EnvelopeShape Ft2VolumeShape(const Instrument *ins)
{
    return {ins->volume_envelope,
            ins->volume_points,
            ins->volume_sustain,
            ins->volume_loop_start,
            ins->volume_loop_end,
            ins->volume_type,
            64};
}

// FastTracker 2's own instrument editor keeps panning points at 63 at most; a 64 (from another
// tracker) would make its arithmetic wrap to hard left, so it is read as 63.
Ft2EnvelopeShape Ft2PanningShape(const Instrument *ins)
{
    return {ins->panning_envelope,
            ins->panning_points,
            ins->panning_sustain,
            ins->panning_loop_start,
            ins->panning_loop_end,
            ins->panning_type,
            63};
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

void ResetChannel(Ft2Channel *c, Voice *voice)
{
    *c = Ft2Channel{};
    c->voice = voice;
    c->instrument = &no_instrument;
    c->sample = &placeholder_sample;
    c->recall_panning = 128;
    c->output_panning = 128;
    c->final_panning = 128;
    // FT2's channels start with the key counted as released and the fade level at 0: a note
    // that never had an instrument number is silent.
    c->released = 1;
}

void StartNote(const Player &p, Ft2Channel *c, uint8_t note, uint8_t effect, uint8_t param)
{
    if (note == NOTE_KEY_OFF)
    {
        KeyOff(c);
        return;
    }
    if (note == 0)
    {
        note = c->note;
        if (note == 0)
            return;
    }
    c->note = note;
    c->instrument = InstrumentOf(p.song, c->latch);
    c->sample = SampleOf(c->instrument, note);
    // A note that the relative note takes past B-9 (or below C-0, wrapping) starts nothing,
    // though the instrument and sample in use have changed.
    const auto real_note = uint8_t(note + c->sample->relative_note);
    if (real_note >= 120)
        return;
    c->recall_volume = c->sample->volume > 64 ? 64 : c->sample->volume;
    c->recall_panning = c->sample->panning;
    if (effect == 0xE && (param >> 4) == 5)
        c->finetune = int8_t((param & 15) * 16 - 128);
    else
        c->finetune = c->sample->finetune;
    // Real note 0 keeps the old period: the sample starts at whatever pitch the channel had.
    if (real_note != 0)
    {
        c->base_period = Ft2TablePeriod(Ft2PeriodIndex(real_note, c->finetune), p.song.flags & 1);
        c->output_period = c->base_period;
    }
    c->update_flags |= FT2_UPDATE_PITCH | FT2_UPDATE_VOLUME | FT2_UPDATE_PANNING |
                       FT2_UPDATE_TRIGGER | FT2_UPDATE_QUICK;
    c->start_offset = 0;
    if (effect == 9)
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

void ResetInstrument(Ft2Channel *c)
{
    if (!(c->wave_control & 0x04))
        c->vibrato_pos = 0;
    if (!(c->wave_control & 0x40))
        c->tremolo_pos = 0;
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

void UpdateChannel(const Player &p, Ft2Channel *c)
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

void HandChannelToVoice(Player &p, Ft2Channel *c)
{
    const uint8_t flags = c->update_flags;
    c->update_flags = 0;
    Voice *v = c->voice;
    if (flags & FT2_UPDATE_TRIGGER)
        v = TriggerVoice(p, c);
    if (flags & FT2_UPDATE_VOLUME)
        v->volume = int32_t(c->final_volume);
    if (flags & FT2_UPDATE_PANNING)
        v->panning = c->final_panning;
    if (flags & (FT2_UPDATE_VOLUME | FT2_UPDATE_PANNING))
    {
        Ft2Gains(uint32_t(v->volume), v->panning, &v->target_left, &v->target_right);
        v->ramp_length =
            (flags & FT2_UPDATE_QUICK) ? p.mix.quick_ramp_frames : int32_t(p.song.frames_per_tick);
    }
    if (flags & FT2_UPDATE_PITCH)
    {
        uint64_t step = Ft2Step(c->final_period, p.song.flags & 1);
        // The step is FT2's at 44.1 kHz; other rates take it in proportion.
        if (p.mix.rate != FRAMES_PER_SECOND)
            step = step * FRAMES_PER_SECOND / p.mix.rate;
        v->step_int = uint32_t(step >> 32);
        v->step_frac = uint32_t(step);
    }
}

void StopSpareVoice(Player &p, Ft2Channel *c)
{
    p.voices[c->voice->index ^ 32].sample = nullptr;
}

}  // namespace tolv::ft2
