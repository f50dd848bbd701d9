// Pitch, envelopes, auto-vibrato and the per-tick hand-over of a channel to its mixer voice.
// Everything the mixer needs from a channel (sample, position on a trigger, step, target gains)
// is written here at the end of each tick; the mixer reads nothing else of the channel.
#include "player/channel_update.h"

#include <cmath>

namespace tolv
{

namespace
{

// Single-precision constants, kept as the float values they are so that the frequencies
// come out the same to the hertz on every table entry.
constexpr float ONE_TWELFTH = 0.0833333358168602f;
constexpr float ONE_768TH = 0.0013020833721384406f;
constexpr float LINEAR_SCALE = 625.2710571289062f;  // 13.375 * this = 8363.0004 Hz
constexpr long double PERIOD_SCALE = 13.375L;
constexpr int32_t AMIGA_CLOCK = 14317056;
// Frequencies are held in 32 bits; anything faster than this is no longer a pitch anyway.
constexpr long double HIGHEST_FREQUENCY = 2147483647.0L;

constexpr int32_t ENVELOPE_TOP = 64;  // largest envelope value a point may hold

// Linear-table frequencies by units (4608 - period + offset), worked out once: exp2l
// and nearbyintl in long double cost more than the rest of a channel's tick together. An entry
// holds what the outright computation gives for its units, so it changes no value; the range
// covers every unclamped frequency (100 Hz lies near -4900 units, 2^31 Hz near 13800), and units
// outside it are computed outright.
constexpr int64_t TABLE_LOWEST_UNITS = -5120;
constexpr int64_t TABLE_UNITS = 19456;  // up to 14335

// 13.375 * 2^(k / 12), rounded to the nearest integer (ties to even).
int32_t AmigaTableValue(int32_t k)
{
    long double p = PERIOD_SCALE *
                    std::exp2l(static_cast<long double>(k) * static_cast<long double>(ONE_TWELFTH));
    return static_cast<int32_t>(std::nearbyintl(p));
}

// AmigaTableValue for the k that notes reach (132 - real note, real notes 0..270 with an
// arpeggio), worked out on first use like the linear frequencies.
constexpr int32_t AMIGA_LOWEST_K = -160;
constexpr int32_t AMIGA_KS = 320;

struct AmigaTableValues
{
    int32_t value[AMIGA_KS];
    AmigaTableValues()
    {
        for (int32_t k = 0; k < AMIGA_KS; k++)
            value[k] = AmigaTableValue(k + AMIGA_LOWEST_K);
    }
};

int32_t LookUpAmigaTableValue(int32_t k)
{
    static const AmigaTableValues table;
    uint32_t entry = static_cast<uint32_t>(k - AMIGA_LOWEST_K);
    return entry < AMIGA_KS ? table.value[entry] : AmigaTableValue(k);
}

// The finetune reaches 1/128 semitone towards the neighbouring note, up or down, from the
// table values of TABLE (outright or looked up).
template <int32_t (*TABLE)(int32_t)> int32_t TuneAmigaPeriod(int32_t real_note, int32_t finetune)
{
    int32_t p1 = TABLE(132 - real_note);
    if (finetune >= 0)
    {
        int32_t p2 = TABLE(131 - real_note);
        return p1 + ((finetune * (p2 - p1)) >> 7);
    }
    int32_t p2 = TABLE(133 - real_note);
    return p1 + ((finetune * (p1 - p2)) >> 7);
}

int32_t ComputeAutoVibratoSine(int32_t pos)
{
    return static_cast<int32_t>(
        std::nearbyint(64.0 * std::sin(pos * 3.14159265358979323846 / 128.0)));
}

// The auto-vibrato sine for the phases 0..255 the player keeps, worked out once: sin costs
// more than the rest of the auto-vibrato.
struct AutoVibratoSine
{
    int32_t value[256];
    AutoVibratoSine()
    {
        for (int32_t pos = 0; pos < 256; pos++)
            value[pos] = ComputeAutoVibratoSine(pos);
    }
};
const AutoVibratoSine auto_vibrato_sine;

// The envelope fields of one kind, so one walk serves both envelopes.
struct EnvelopeView
{
    const EnvelopePoint *points;
    int32_t count;  // points in use, 0..12
    int32_t sustain;
    int32_t loop_start;
    int32_t loop_end;
    int32_t type;
    int32_t *tick;
    int32_t *point;
    int32_t *slope;
    int32_t *value;  // 16.16
    int32_t *integer;
    uint8_t *done;
    uint8_t flag;
};

EnvelopeView ViewEnvelope(Channel *c, const Instrument *ins, EnvelopeKind kind)
{
    if (kind == ENVELOPE_VOLUME)
        return {ins->volume_envelope,   ins->volume_points,   ins->volume_sustain,
                ins->volume_loop_start, ins->volume_loop_end, ins->volume_type,
                &c->volume_env_tick,    &c->volume_env_point, &c->volume_env_slope,
                &c->volume_env_value,   &c->envelope_volume,  &c->volume_env_done,
                UPDATE_VOLUME};
    return {ins->panning_envelope,   ins->panning_points,   ins->panning_sustain,
            ins->panning_loop_start, ins->panning_loop_end, ins->panning_type,
            &c->panning_env_tick,    &c->panning_env_point, &c->panning_env_slope,
            &c->panning_env_value,   &c->envelope_panning,  &c->panning_env_done,
            UPDATE_PANNING};
}

// A point's value: a file may hold anything in 16 bits, but the envelope means 0..64 and the
// 16.16 arithmetic has room for no more.
int32_t PointY(const EnvelopePoint &p)
{
    return p.y > ENVELOPE_TOP ? ENVELOPE_TOP : p.y;
}

int32_t SlopeBetween(const EnvelopePoint &a, const EnvelopePoint &b)
{
    int32_t dx = static_cast<int32_t>(b.x) - static_cast<int32_t>(a.x);
    if (dx == 0)
        return 0;
    return (PointY(b) - PointY(a)) * 65536 / dx;
}

// The voice's gains for a final volume and panning: linear in both sides, truncated.
void SetLinearGains(Voice &v, int32_t volume, int32_t panning)
{
    SetVoiceGains(v, volume * (255 - panning) / 255, volume * panning / 255);
}

void TriggerVoice(NativePlay &p, Channel *c, const Sample *sample)
{
    Voice *v = c->voice;
    if (v->sample)
    {
        // The old note fades out on its own voice while the new one fades in on the pair,
        // which takes over the gains and step the channel had.
        Voice *w = &p.voices[PairVoice(v->index)];
        SetLinearGains(*w, c->voice_volume, c->voice_panning);
        SetVoiceStep(*w, v->step_int, v->step_frac);
        SetVoiceGains(*v, 0, 0);
        c->voice = w;
        v = w;
    }
    // A sample offset left waiting by an earlier row was checked against that row's sample;
    // a shorter sample here would start outside its data, so the note does not sound at all.
    const auto start = static_cast<uint32_t>(c->start_offset);
    c->start_offset = 0;
    if (start >= sample->loop_start + sample->loop_length && start != 0)
        StartVoice(*v, &silent_sample, 0);
    else
        StartVoice(*v, sample, start);
}

void SetStep(const NativePlay &p, Channel *c, uint32_t frequency)
{
    uint32_t step_int = 0, step_frac = 0;
    StepFromFrequency(frequency, p.mix->rate, &step_int, &step_frac, p.pace.pitch);
    SetVoiceStep(*c->voice, step_int, step_frac);
    c->voice_frequency = frequency;
}

}  // namespace

// [SECTION] Pure arithmetic

int32_t LinearNotePeriod(int32_t real_note, int32_t finetune)
{
    return 7680 - 64 * real_note - finetune / 2;
}

int32_t AmigaNotePeriod(int32_t real_note, int32_t finetune)
{
    return TuneAmigaPeriod<AmigaTableValue>(real_note, finetune);
}

uint32_t FrequencyFromPeriod(bool linear, int32_t period, int32_t period_offset)
{
    int64_t sum = static_cast<int64_t>(period) + period_offset;
    if (sum == 0)
        return 0;
    if (linear)
        return LinearFrequency(4608 - static_cast<int64_t>(period) + period_offset);
    long double f = static_cast<long double>(AMIGA_CLOCK / sum);
    if (f < LOWEST_FREQUENCY)
        return LOWEST_FREQUENCY;
    if (f > HIGHEST_FREQUENCY)
        f = HIGHEST_FREQUENCY;
    return static_cast<uint32_t>(f);
}

uint32_t LinearFrequency(int64_t units)
{
    long double f =
        std::exp2l(static_cast<long double>(units) * static_cast<long double>(ONE_768TH)) *
        PERIOD_SCALE * static_cast<long double>(LINEAR_SCALE);
    f = std::nearbyintl(f);
    if (f < LOWEST_FREQUENCY)
        return LOWEST_FREQUENCY;
    if (f > HIGHEST_FREQUENCY)
        f = HIGHEST_FREQUENCY;
    return static_cast<uint32_t>(f);
}

void StepFromFrequency(uint32_t frequency, uint32_t rate, uint32_t *step_int, uint32_t *step_frac,
                       uint32_t pitch)
{
    // frequency x pitch / (rate x 2^16): at a pitch of 2^16 the very integers of frequency /
    // rate, its remainder scaled by 2^32.
    const uint64_t scaled = static_cast<uint64_t>(frequency) * pitch;
    const uint64_t divisor = static_cast<uint64_t>(rate) << 16;
    *step_int = static_cast<uint32_t>(scaled / divisor);
    *step_frac = static_cast<uint32_t>(((scaled % divisor) << 16) / rate);
}

int32_t AutoVibratoWave(int32_t type, int32_t pos)
{
    switch (type)
    {
        case 0:
            return static_cast<uint32_t>(pos) < 256 ? auto_vibrato_sine.value[pos]
                                                    : ComputeAutoVibratoSine(pos);
        case 1: return pos < 128 ? 64 : -64;
        case 2: return pos < 128 ? -pos >> 1 : (256 - pos) >> 1;
        default: return pos <= 128 ? pos >> 1 : (pos - 256) >> 1;
    }
}

int32_t FinalVolume(int32_t volume, int32_t envelope_volume, int32_t fadeout_volume,
                    int32_t global_volume)
{
    // Exact integer form of N * 255 / 2^35 rounded to nearest, ties to even.
    int64_t n = static_cast<int64_t>(volume) * envelope_volume * fadeout_volume * global_volume;
    int64_t x = n * 255;
    int64_t q = x >> 35;
    int64_t r = x - (q << 35);
    const int64_t half = int64_t{1} << 34;
    if (r > half || (r == half && (q & 1)))
        q += 1;
    return static_cast<int32_t>(q);
}

int32_t FinalPanning(int32_t panning, int32_t envelope_panning)
{
    int32_t distance = panning - 128;
    if (distance < 0)
        distance = -distance;
    int64_t f = panning + static_cast<int64_t>(envelope_panning - 32) * ((128 - distance) >> 5);
    if (f < 0)
        return 0;
    if (f >= 255)
        return 255;
    return static_cast<int32_t>(f);
}

// [SECTION] Record operations

int32_t NotePeriod(const NativePlay &p, int32_t real_note, int32_t finetune)
{
    if (p.module->flags & 1)
        return LinearNotePeriod(real_note, finetune);
    return AmigaPeriod(real_note, finetune);
}

int32_t AmigaPeriod(int32_t real_note, int32_t finetune)
{
    return TuneAmigaPeriod<LookUpAmigaTableValue>(real_note, finetune);
}

namespace
{

struct LinearFrequencies
{
    uint32_t value[TABLE_UNITS];
    LinearFrequencies()
    {
        for (int64_t i = 0; i < TABLE_UNITS; i++)
            value[i] = LinearFrequency(i + TABLE_LOWEST_UNITS);
    }
};
const LinearFrequencies linear_frequencies;

}  // namespace

uint32_t LookUpFrequency(bool linear, int32_t period, int32_t period_offset)
{
    int64_t units = 4608 - static_cast<int64_t>(period) + period_offset;
    uint64_t entry = static_cast<uint64_t>(units - TABLE_LOWEST_UNITS);
    if (!linear || entry >= TABLE_UNITS || static_cast<int64_t>(period) + period_offset == 0)
        return FrequencyFromPeriod(linear, period, period_offset);
    return linear_frequencies.value[entry];
}

void AdvanceEnvelope(Channel *channel, const Instrument *instrument, EnvelopeKind kind)
{
    EnvelopeView e = ViewEnvelope(channel, instrument, kind);
    channel->update_flags |= e.flag;
    if (*e.done)
        return;
    int32_t n = e.count < ENVELOPE_POINTS ? e.count : ENVELOPE_POINTS;
    int32_t k = *e.point;
    if (k >= n || k < 0)
    {
        *e.integer = *e.value >> 16;
        *e.tick += 1;
        return;
    }
    // Between points. Tested as "not yet reached" rather than "not exactly at" so that an
    // envelope whose x values fall back cannot leave the walk running (and its sum growing)
    // for ever; for rising x values the two tests agree.
    if (*e.tick < e.points[k].x)
    {
        *e.value += *e.slope;
        *e.integer = *e.value >> 16;
        *e.tick += 1;
        return;
    }
    // A loop whose start lies outside the points in use is ignored: there is nothing to go to.
    if ((e.type & ENVELOPE_LOOP) && k == e.loop_end && e.loop_start < n)
    {
        k = e.loop_start;
        *e.tick = e.points[k].x;
    }
    *e.point = k;
    *e.integer = PointY(e.points[k]);
    if (k >= n - 1)
    {
        *e.done = 1;
        return;
    }
    if ((e.type & ENVELOPE_SUSTAIN) && k == e.sustain && !channel->released)
        return;
    *e.value = PointY(e.points[k]) * 65536;
    *e.slope = SlopeBetween(e.points[k], e.points[k + 1]);
    *e.point = k + 1;
    *e.tick += 1;
}

void ResetInstrument(Channel *channel, const Sample *sample)
{
    Channel *c = channel;
    c->volume = sample->volume;
    c->panning = sample->panning;
    c->envelope_volume = 64;
    c->envelope_panning = 32;
    c->fadeout_volume = 65536;
    c->volume_env_tick = 0;
    c->volume_env_point = 0;
    c->volume_env_slope = 0;
    c->panning_env_tick = 0;
    c->panning_env_point = 0;
    c->panning_env_slope = 0;
    c->volume_env_done = 0;
    c->panning_env_done = 0;
    c->auto_vibrato_ticks = 0;
    c->auto_vibrato_pos = 0;
    c->released = 0;
    c->tremor_count = 0;
    if (!(c->wave_control & 0x0C))
        c->vibrato_pos = 0;
    // The tremolo keeps its position under the same rule as the vibrato, on its own control.
    if (!(c->wave_control & 0xC0))
        c->tremolo_pos = 0;
    c->update_flags |= UPDATE_VOLUME | UPDATE_PANNING;
}

void SetEnvelopePosition(Channel *channel, const Instrument *instrument, EnvelopeKind kind,
                         int32_t tick)
{
    EnvelopeView e = ViewEnvelope(channel, instrument, kind);
    int32_t n = e.count < ENVELOPE_POINTS ? e.count : ENVELOPE_POINTS;
    // Stopping at the last point in use gives the same result as walking on past it (both end
    // on the last point) without reading points the instrument does not have.
    int32_t i = 0;
    while (i < n - 1 && tick > e.points[i + 1].x)
        i += 1;
    *e.point = i;
    if (i >= n - 1)
    {
        *e.integer = PointY(e.points[n > 0 ? n - 1 : 0]);
        *e.done = 1;
        return;
    }
    *e.done = 0;
    *e.tick = tick;
    *e.slope = SlopeBetween(e.points[i], e.points[i + 1]);
    *e.value = PointY(e.points[i]) * 65536 + (tick - e.points[i].x) * *e.slope;
    *e.integer = *e.value >> 16;
    *e.point = i + 1;
}

void UpdateChannel(NativePlay &p, Channel *channel, const Sample *sample,
                   const Instrument *instrument)
{
    Channel *c = channel;

    // 1. Auto-vibrato.
    // Most instruments have no auto-vibrato; their wave need not be evaluated.
    int32_t a = instrument->auto_vibrato_depth == 0
                    ? 0
                    : AutoVibratoWave(instrument->auto_vibrato_type, c->auto_vibrato_pos) *
                          instrument->auto_vibrato_depth;
    if (instrument->auto_vibrato_sweep != 0)
        a = a * c->auto_vibrato_ticks / instrument->auto_vibrato_sweep;
    c->period_offset += a >> 6;
    if (c->auto_vibrato_ticks + 1 < instrument->auto_vibrato_sweep)
        c->auto_vibrato_ticks += 1;
    else
        c->auto_vibrato_ticks = instrument->auto_vibrato_sweep;
    c->auto_vibrato_pos += instrument->auto_vibrato_rate;
    if (c->auto_vibrato_pos >= 256)
        c->auto_vibrato_pos -= 256;
    c->update_flags |= UPDATE_PITCH;

    // 2. Trigger.
    if (c->update_flags & UPDATE_TRIGGER)
        TriggerVoice(p, c, sample);
    Voice *v = c->voice;

    // 3. The channel volume may have strayed during the tick; it is brought back here.
    if (c->volume < 0)
        c->volume = 0;
    if (c->volume > 64)
        c->volume = 64;

    // 4. Volume.
    if (c->update_flags & UPDATE_VOLUME)
    {
        c->voice_volume = FinalVolume(c->volume + c->volume_offset, c->envelope_volume,
                                      c->fadeout_volume, p.song.global_volume);
        SetLinearGains(*v, c->voice_volume, c->voice_panning);
    }

    // 5. Panning.
    if (c->update_flags & UPDATE_PANNING)
    {
        c->voice_panning = FinalPanning(c->panning, c->envelope_panning);
        SetLinearGains(*v, c->voice_volume, c->voice_panning);
    }

    // 6. Rewind.
    if (c->update_flags & UPDATE_REWIND)
    {
        c->start_offset = 0;
        SetVoicePosition(*v, 0);
    }

    // 7. Pitch.
    const uint32_t f = LookUpFrequency(p.module->flags & 1, c->period, c->period_offset);
    if (f != 0)
        SetStep(p, c, f);
}

void RetuneChannel(const NativePlay &p, Channel *channel)
{
    if (channel->voice_frequency != 0)
        SetStep(p, channel, channel->voice_frequency);
}

}  // namespace tolv
