// The effect column and the volume column. Each effect is a pair of small functions in
// static tables indexed by effect number (row tick and later ticks), with sub-tables for Exy
// and for the volume column's high nibble; empty slots hold a named no-op.
#include "player/effects.h"

#include "player/channel_update.h"

#include <cmath>

namespace tolv
{

namespace
{

using Action = void (*)(const EffectContext &);
using ColumnAction = void (*)(Channel *, uint8_t);

// What an effect (or Exy, or a volume column command) does on the row tick and on later ticks.
struct EffectActions
{
    // Runs on the row tick, with the cell just read; `tick` runs on each later tick of the same
    // row.
    Action row;
    Action tick;
};
// The same pair for a volume column command, which receives the channel and the whole column byte,
// high nibble included.
struct ColumnActions
{
    ColumnAction row;
    ColumnAction tick;
};

// Floor for effect 1's tick slide only; the fine and extra fine slides and every slide down leave
// the period without a bound.
constexpr int32_t LOWEST_PORTA_PERIOD = 56;

// |sin(i * pi / 32)| * 256 for i = 0..32, rounded to nearest.
struct SineTable
{
    // 33 entries, so an index of |pos| up to 32 is in range: AdvanceWavePosition keeps positions
    // within -32..31.
    int32_t value[33];
    SineTable()
    {
        for (int i = 0; i <= 32; ++i)
            value[i] = static_cast<int32_t>(
                std::nearbyint(std::sin(i * 3.14159265358979323846 / 32.0) * 256.0));
    }
};
// Filled once by its constructor when the program's statics are initialised, and only read
// afterwards.
const SineTable sine_table;

// [SECTION] Shared steps

void SlideVolume(Channel *c)
{
    // The high nibble wins: 0x35 raises the volume by 3 and ignores the 5, and only 0x0y slides
    // down. No clamp is applied here.
    uint8_t v = c->volume_slide;
    if (v >> 4)
        c->volume += v >> 4;
    else
        c->volume -= v & 15;
    c->update_flags |= UPDATE_VOLUME;
}

// Moves the period toward porta_target by 4 × porta_speed a tick, never past it: speed 16 from 500
// toward 460 steps to 436 and is clamped to 460. A period already at the target stays there, and
// any vibrato or arpeggio offset is cleared.
void StepTonePortamento(Channel *c)
{
    int32_t step = 4 * c->porta_speed;
    if (c->period > c->porta_target)
    {
        c->period -= step;
        if (c->period < c->porta_target)
            c->period = c->porta_target;
    }
    else
    {
        c->period += step;
        if (c->period > c->porta_target)
            c->period = c->porta_target;
    }
    c->period_offset = 0;
    c->update_flags |= UPDATE_PITCH;
}

// Vibrato takes its waveform from the low two bits of wave_control. Depth 8 at position 16
// (magnitude 256) gives 2048 >> 5 = 64, so period_offset becomes -64.
void SetVibratoOffset(Channel *c)
{
    int32_t m = WaveMagnitude(c->wave_control & 3, c->vibrato_pos, c->vibrato_pos, false);
    c->period_offset = VibratoOffset(c->vibrato_depth, m, c->vibrato_pos);
    c->update_flags |= UPDATE_PITCH;
}

// Kept apart from SetVibratoOffset so that the row tick can set the offset without moving the
// position.
void AdvanceVibrato(Channel *c)
{
    c->vibrato_pos = static_cast<int8_t>(AdvanceWavePosition(c->vibrato_pos, c->vibrato_speed));
}

// Tremolo takes its waveform from bits 4-5 of wave_control, computes the offset at the current
// position, then advances that position in the same step.
void StepTremolo(Channel *c)
{
    int32_t m = WaveMagnitude((c->wave_control >> 4) & 3, c->tremolo_pos, c->vibrato_pos, true);
    // The offset is limited so that volume plus offset stays in 0..64: volume 60, depth 8 and
    // magnitude 256 give 32, which is cut to 4.
    c->volume_offset = TremoloOffset(c->tremolo_depth, m, c->tremolo_pos, c->volume);
    c->tremolo_pos = static_cast<int8_t>(AdvanceWavePosition(c->tremolo_pos, c->tremolo_speed));
    c->update_flags |= UPDATE_VOLUME;
}

// tremor_count runs from 0 to on + 1 + off. Counts up to tremor_on are heard and the rest are
// silenced, so T21 gives 3 ticks on and 2 off before the count wraps to 0.
void StepTremor(Channel *c)
{
    c->update_flags |= UPDATE_VOLUME;
    if (c->tremor_count > c->tremor_on)
    {
        // Silence against the volume as the channel update will clamp it: a volume that a
        // slide has pushed outside 0..64 during this tick must still come out as silence.
        int32_t v = c->volume < 0 ? 0 : (c->volume > 64 ? 64 : c->volume);
        c->volume_offset = -v;
    }
    c->tremor_count += 1;
    if (c->tremor_count > c->tremor_on + 1 + c->tremor_off)
        c->tremor_count = 0;
}

// The target is note_period as it stands when this runs.
void StoreTonePortaTarget(Channel *c)
{
    c->porta_target = c->note_period;
}

// [SECTION] Effect column, row actions

void NoAction(const EffectContext &) {}

// A zero parameter keeps the last speed; up and down keep separate memories.
void RowPortaUp(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p)
        e.channel->porta_up_speed = p;
}

void RowPortaDown(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p)
        e.channel->porta_down_speed = p;
}

// Shares porta_speed with the volume column's Fx, so each one sets the other's memory.
void RowTonePorta(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p)
        e.channel->porta_speed = p;
    StoreTonePortaTarget(e.channel);
}

// Sets the offset from the current position on the row tick but does not advance it; later ticks
// do both.
void RowVibrato(const EffectContext &e)
{
    if (e.x)
        e.channel->vibrato_speed = e.x;
    if (e.y)
        e.channel->vibrato_depth = e.y;
    SetVibratoOffset(e.channel);
}

// Effects A, 5 and 6 share this memory: a zero parameter on any of them reuses the last nonzero
// one.
void StoreVolumeSlide(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p)
        e.channel->volume_slide = p;
}

// Effect 5 keeps the porta_speed of the last 3 or Fx; only the slide parameter is new.
void RowTonePortaSlide(const EffectContext &e)
{
    StoreVolumeSlide(e);
    StoreTonePortaTarget(e.channel);
}

void RowVibratoSlide(const EffectContext &e)
{
    StoreVolumeSlide(e);
    SetVibratoOffset(e.channel);
}

// No offset is set on the row tick: the tremolo first acts on the next tick.
void RowTremolo(const EffectContext &e)
{
    if (e.x)
        e.channel->tremolo_speed = e.x;
    if (e.y)
        e.channel->tremolo_depth = e.y;
}

// The full byte, 0..255.
void RowSetPanning(const EffectContext &e)
{
    e.channel->panning = (e.x << 4) | e.y;
    e.channel->update_flags |= UPDATE_PANNING;
}

void RowSampleOffset(const EffectContext &e)
{
    Channel *c = e.channel;
    uint8_t p = (e.x << 4) | e.y;
    // A nonzero parameter counts in units of 256 (0x20 gives 8192); zero reuses the last offset.
    if (p)
        c->sample_offset = p * 256;
    // An offset at or past loop_start + loop_length cancels the trigger and asks for a rewind
    // instead; otherwise playback starts from that offset.
    if (static_cast<uint32_t>(c->sample_offset) >= e.sample->loop_start + e.sample->loop_length)
    {
        c->update_flags &= ~UPDATE_TRIGGER;
        c->update_flags |= UPDATE_REWIND;
    }
    else
    {
        c->start_offset = c->sample_offset;
    }
}

// An order past the song's length jumps to order 0. position_jump tells a later D on the same row
// to keep this order; a B that runs after a D sets next_row back to 0.
void RowPositionJump(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    e.play->song.next_row = 0;
    e.play->song.next_order = p < e.play->module->song_length ? p : 0;
    e.row->position_jump = true;
}

// Taken as is, with no clamp here: C50 gives 80.
void RowSetVolume(const EffectContext &e)
{
    e.channel->volume = (e.x << 4) | e.y;
}

// The row is decimal: D32 gives 3 × 10 + 2 = 32, and it is not checked against the pattern's
// length here. Without a B on the row, the next order wraps to 0 after the last one.
void RowPatternBreak(const EffectContext &e)
{
    e.play->song.next_row = 10 * e.x + e.y;
    if (!e.row->position_jump)
    {
        int32_t next = e.play->song.order_pos + 1;
        e.play->song.next_order = next < e.play->module->song_length ? next : 0;
    }
}

// Values below 32, 0 included, set the speed; 32 and above go to SetTempo.
void RowSetSpeed(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p < 32)
        e.play->song.speed = p;
    else
        SetTempo(*e.play, p);
}

// Clamped to 64.
void RowGlobalVolume(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    e.play->song.global_volume = p > 64 ? 64 : p;
}

// Zero keeps the last slide; TickGlobalSlide applies it and clamps the result.
void RowGlobalSlide(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p)
        e.play->song.global_slide = p;
}

// Acts only while the instrument's volume envelope is on.
void RowEnvelopePosition(const EffectContext &e)
{
    if (e.instrument->volume_type & ENVELOPE_ON)
        SetEnvelopePosition(e.channel, e.instrument, ENVELOPE_VOLUME, (e.x << 4) | e.y);
}

// A zero parameter neither changes the memory nor flags the panning.
void RowPanningSlide(const EffectContext &e)
{
    uint8_t p = (e.x << 4) | e.y;
    if (p)
    {
        e.channel->panning_slide = p;
        e.channel->update_flags |= UPDATE_PANNING;
    }
}

// Both nibbles are replaced together when either one is nonzero: R03 sets interval 3 with volume
// code 0, which leaves the volume alone.
void RowRetrig(const EffectContext &e)
{
    if (e.x | e.y)
    {
        e.channel->retrig_volume = e.x;
        e.channel->retrig_interval = e.y;
    }
}

// Tremor already steps on the row tick as well as on later ticks.
void RowTremor(const EffectContext &e)
{
    if (e.x | e.y)
    {
        e.channel->tremor_on = e.x;
        e.channel->tremor_off = e.y;
    }
    StepTremor(e.channel);
}

// Steps the period by y itself, unlike E1/E2, which step by 4 × y. An x other than 1 or 2 does
// nothing, and no floor applies.
void RowExtraFinePorta(const EffectContext &e)
{
    Channel *c = e.channel;
    if (e.x == 1)
    {
        if (e.y)
            c->xfine_up_speed = e.y;
        c->period -= c->xfine_up_speed;
    }
    else if (e.x == 2)
    {
        if (e.y)
            c->xfine_down_speed = e.y;
        c->period += c->xfine_down_speed;
    }
}

// [SECTION] Exy, row actions

void RowFinePortaUp(const EffectContext &e)
{
    if (e.y)
        e.channel->fine_porta_up = e.y;
    e.channel->period -= 4 * e.channel->fine_porta_up;
}

// Four period units per step of y, with no ceiling.
void RowFinePortaDown(const EffectContext &e)
{
    if (e.y)
        e.channel->fine_porta_down = e.y;
    e.channel->period += 4 * e.channel->fine_porta_down;
}

// y replaces the vibrato nibble; only its low two bits pick the waveform.
void RowVibratoControl(const EffectContext &e)
{
    e.channel->wave_control = (e.channel->wave_control & 0xF0) | e.y;
}

void RowSetFinetune(const EffectContext &e)
{
    // The play's finetune of the sample: later notes of this sample on every channel hear it,
    // until the song starts again. The silent sample has no pitch to tune.
    if (int8_t *finetune = PlayedFinetune(*e.play, e.channel, e.instrument))
        *finetune = static_cast<int8_t>(e.y);
}

// y = 0 marks this row as the channel's loop start. Otherwise a zero loop_count starts a new loop
// of y + 1: E62 counts 2, 1, 0 and jumps back twice, so the rows play three times. At 0 the next
// E6y starts afresh.
void RowPatternLoop(const EffectContext &e)
{
    Channel *c = e.channel;
    if (e.y == 0)
    {
        c->loop_row = e.play->song.row;
        return;
    }
    int32_t count = c->loop_count != 0 ? c->loop_count : e.y + 1;
    count -= 1;
    c->loop_count = count;
    if (count != 0)
        e.play->song.next_row = c->loop_row;
}

// y moves into the high nibble, and the vibrato bits are kept.
void RowTremoloControl(const EffectContext &e)
{
    e.channel->wave_control = (e.channel->wave_control & 0x0F) | (e.y << 4);
}

// Sets y × 16, giving 0..240: E8F gives 240.
void RowCoarsePanning(const EffectContext &e)
{
    e.channel->panning = e.y * 16;
    e.channel->update_flags |= UPDATE_PANNING;
}

// EA stores a negative amount in the memory EB shares, so EA3 raises the volume by 3, and a later
// EA0 or EB0 repeats whichever came last.
void RowFineVolumeUp(const EffectContext &e)
{
    if (e.y)
        e.channel->fine_volume_slide = static_cast<int8_t>(-e.y);
    e.channel->volume -= e.channel->fine_volume_slide;
}

void RowFineVolumeDown(const EffectContext &e)
{
    if (e.y)
        e.channel->fine_volume_slide = static_cast<int8_t>(e.y);
    e.channel->volume -= e.channel->fine_volume_slide;
}

// Restores the pitch, volume and panning saved for the row and clears the flags, so the row tick
// sends nothing to the voice.
void RowNoteDelay(const EffectContext &e)
{
    Channel *c = e.channel;
    c->period = e.row->saved_period;
    c->volume = e.row->saved_volume;
    c->panning = e.row->saved_panning;
    c->update_flags = 0;
}

// Counted in ticks: speed 6 with EE2 gives 12.
void RowPatternDelay(const EffectContext &e)
{
    e.play->song.delay_ticks = e.y * e.play->song.speed;
}

// [SECTION] Effect column, tick actions

void TickArpeggio(const EffectContext &e)
{
    // A parameter of 00 does nothing. Ticks 1 and 2 after each multiple of 3 add x and then y
    // semitones; ticks divisible by 3 return at once.
    if ((e.x | e.y) == 0)
        return;
    Channel *c = e.channel;
    int32_t n;
    switch (e.play->song.tick % 3)
    {
        case 1: n = e.x; break;
        case 2: n = e.y; break;
        default: return;
    }
    // With module flag bit 0 set, a semitone is 64 period units. Otherwise the offset is the
    // difference of Amiga periods between the raised note and the note, using the played finetune
    // or 0.
    if (e.play->module->flags & 1)
        c->period_offset = 64 * n;
    else
    {
        const int8_t *tuned = PlayedFinetune(*e.play, c, e.instrument);
        const int32_t finetune = tuned != nullptr ? *tuned : 0;
        c->period_offset =
            AmigaPeriod(c->real_note + n, finetune) - AmigaPeriod(c->real_note, finetune);
    }
    c->update_flags |= UPDATE_PITCH;
}

// Steps by 4 × speed per tick, floored at LOWEST_PORTA_PERIOD, and clears the vibrato or arpeggio
// offset.
void TickPortaUp(const EffectContext &e)
{
    Channel *c = e.channel;
    c->period -= 4 * c->porta_up_speed;
    if (c->period < LOWEST_PORTA_PERIOD)
        c->period = LOWEST_PORTA_PERIOD;
    c->period_offset = 0;
    c->update_flags |= UPDATE_PITCH;
}

// The period has no ceiling here.
void TickPortaDown(const EffectContext &e)
{
    Channel *c = e.channel;
    c->period += 4 * c->porta_down_speed;
    c->period_offset = 0;
    c->update_flags |= UPDATE_PITCH;
}

void TickTonePorta(const EffectContext &e)
{
    StepTonePortamento(e.channel);
}

// Sets the offset first and then advances, so each tick hears the position the previous tick
// reached.
void TickVibrato(const EffectContext &e)
{
    SetVibratoOffset(e.channel);
    AdvanceVibrato(e.channel);
}

void TickTonePortaSlide(const EffectContext &e)
{
    StepTonePortamento(e.channel);
    SlideVolume(e.channel);
}

void TickVibratoSlide(const EffectContext &e)
{
    SetVibratoOffset(e.channel);
    AdvanceVibrato(e.channel);
    SlideVolume(e.channel);
}

void TickTremolo(const EffectContext &e)
{
    StepTremolo(e.channel);
}

void TickVolumeSlide(const EffectContext &e)
{
    SlideVolume(e.channel);
}

// The high nibble wins as in SlideVolume, but here the result is clamped to 0..64: H21 adds 2.
void TickGlobalSlide(const EffectContext &e)
{
    uint8_t v = e.play->song.global_slide;
    if (v >> 4)
    {
        e.play->song.global_volume += v >> 4;
        if (e.play->song.global_volume > 64)
            e.play->song.global_volume = 64;
    }
    else
    {
        e.play->song.global_volume -= v & 15;
        if (e.play->song.global_volume < 0)
            e.play->song.global_volume = 0;
    }
}

// Same rule as the global slide, clamped to 0..255.
void TickPanningSlide(const EffectContext &e)
{
    Channel *c = e.channel;
    uint8_t v = c->panning_slide;
    if (v >> 4)
    {
        c->panning += v >> 4;
        if (c->panning > 255)
            c->panning = 255;
    }
    else
    {
        c->panning -= v & 15;
        if (c->panning < 0)
            c->panning = 0;
    }
    c->update_flags |= UPDATE_PANNING;
}

// Triggers on ticks divisible by the interval; an interval of 0 never triggers. Volume codes 0 and
// 8 leave the volume as it is.
void TickRetrig(const EffectContext &e)
{
    Channel *c = e.channel;
    if (c->retrig_interval == 0 || e.play->song.tick % c->retrig_interval != 0)
        return;
    c->update_flags |= UPDATE_TRIGGER;
    if (c->retrig_volume != 0)
    {
        c->update_flags |= UPDATE_VOLUME;
        c->volume = RetrigVolume(c->volume, c->retrig_volume);
    }
}

void TickTremor(const EffectContext &e)
{
    StepTremor(e.channel);
}

// [SECTION] Exy, tick actions

void TickRetrigger(const EffectContext &e)
{
    // E9y retriggers on each tick that is a multiple of y; E90 does nothing.
    if (e.y != 0 && e.play->song.tick % e.y == 0)
        e.channel->update_flags |= UPDATE_PITCH | UPDATE_VOLUME | UPDATE_TRIGGER;
}

// Silences at tick y only, by setting the volume itself to 0.
void TickNoteCut(const EffectContext &e)
{
    if (e.play->song.tick == e.y)
    {
        e.channel->volume = 0;
        e.channel->update_flags |= UPDATE_VOLUME;
    }
}

// Before tick y the row's flags are kept clear. At tick y the instrument resets, the note's period
// is restored and the cell's volume column runs as it would on a row tick.
void TickNoteDelay(const EffectContext &e)
{
    Channel *c = e.channel;
    if (e.play->song.tick != e.y)
    {
        // Until the delay tick (and after it) only the pitch reaches the voice.
        c->update_flags = 0;
        return;
    }
    ResetInstrument(c, e.sample);
    c->update_flags |= UPDATE_PITCH | UPDATE_TRIGGER;
    c->period = c->note_period;
    ApplyVolumeColumn(c, e.cell->volume);
}

// [SECTION] Volume column

void ColumnNothing(Channel *, uint8_t) {}

// Values 0x10..0x50 give volume 0..64; 0x51..0x5F are ignored.
void ColumnSetVolume(Channel *c, uint8_t value)
{
    if (value <= 0x50)
        c->volume = value - 0x10;
}

// Used by 8x and 9x on the row tick only, and by 6x and 7x on the row tick before their flagged
// versions run on each later tick.
void ColumnSlideDown(Channel *c, uint8_t value)
{
    c->volume -= value & 15;
}

void ColumnSlideUp(Channel *c, uint8_t value)
{
    c->volume += value & 15;
}

// The later-tick variant sets UPDATE_VOLUME, which the row variants do not set.
void ColumnSlideDownTick(Channel *c, uint8_t value)
{
    c->volume -= value & 15;
    c->update_flags |= UPDATE_VOLUME;
}

void ColumnSlideUpTick(Channel *c, uint8_t value)
{
    c->volume += value & 15;
    c->update_flags |= UPDATE_VOLUME;
}

// Only stores the speed, which is shared with effect 4.
void ColumnVibratoSpeed(Channel *c, uint8_t value)
{
    c->vibrato_speed = value & 15;
}

void ColumnVibratoDepth(Channel *c, uint8_t value)
{
    c->vibrato_depth = value & 15;
}

// On later ticks of Bx the depth is set again, then the offset is set and the position stepped at
// the channel's stored speed.
void ColumnVibratoTick(Channel *c, uint8_t value)
{
    c->vibrato_depth = value & 15;
    SetVibratoOffset(c);
    AdvanceVibrato(c);
}

// Sets 0..240 in steps of 16.
void ColumnSetPanning(Channel *c, uint8_t value)
{
    c->panning = (value & 15) * 16;
    c->update_flags |= UPDATE_PANNING;
}

// The column's panning slides do not clamp: the final panning is clamped in the channel update.
void ColumnPanLeft(Channel *c, uint8_t value)
{
    c->panning -= value & 15;
    c->update_flags |= UPDATE_PANNING;
}

// Applied on the row tick and again on each later tick.
void ColumnPanRight(Channel *c, uint8_t value)
{
    c->panning += value & 15;
    c->update_flags |= UPDATE_PANNING;
}

// The speed nibble is multiplied by 16: F3 gives 48, so 192 period units a tick. F0 keeps the
// speed shared with effect 3.
void ColumnTonePorta(Channel *c, uint8_t value)
{
    if (value & 15)
        c->porta_speed = (value & 15) * 16;
    StoreTonePortaTarget(c);
}

void ColumnTonePortaTick(Channel *c, uint8_t)
{
    StepTonePortamento(c);
}

// By high nibble of the column value.

// Exy by x.
const EffectActions extended_actions[16] = {
    {NoAction,          NoAction     }, // E0
    {RowFinePortaUp,    NoAction     }, // E1
    {RowFinePortaDown,  NoAction     }, // E2
    {NoAction,          NoAction     }, // E3 glissando control: not played
    {RowVibratoControl, NoAction     }, // E4
    {RowSetFinetune,    NoAction     }, // E5
    {RowPatternLoop,    NoAction     }, // E6
    {RowTremoloControl, NoAction     }, // E7
    {RowCoarsePanning,  NoAction     }, // E8
    {NoAction,          TickRetrigger}, // E9 acts on later ticks
    {RowFineVolumeUp,   NoAction     }, // EA
    {RowFineVolumeDown, NoAction     }, // EB
    {NoAction,          TickNoteCut  }, // EC acts on later ticks
    {RowNoteDelay,      TickNoteDelay}, // ED
    {RowPatternDelay,   NoAction     }, // EE
    {NoAction,          NoAction     }, // EF
};

// x & 15 keeps the index inside the 16 entries.
void RowExtended(const EffectContext &e)
{
    extended_actions[e.x & 15].row(e);
}

void TickExtended(const EffectContext &e)
{
    extended_actions[e.x & 15].tick(e);
}

// Effects 30 and above have no tick action, so X acts on the row tick only.
const EffectActions effect_actions[EFFECT_COUNT] = {
    {NoAction,            TickArpeggio      }, // 0 arpeggio: later ticks only
    {RowPortaUp,          TickPortaUp       }, // 1
    {RowPortaDown,        TickPortaDown     }, // 2
    {RowTonePorta,        TickTonePorta     }, // 3
    {RowVibrato,          TickVibrato       }, // 4
    {RowTonePortaSlide,   TickTonePortaSlide}, // 5
    {RowVibratoSlide,     TickVibratoSlide  }, // 6
    {RowTremolo,          TickTremolo       }, // 7
    {RowSetPanning,       NoAction          }, // 8
    {RowSampleOffset,     NoAction          }, // 9
    {StoreVolumeSlide,    TickVolumeSlide   }, // A
    {RowPositionJump,     NoAction          }, // B
    {RowSetVolume,        NoAction          }, // C
    {RowPatternBreak,     NoAction          }, // D
    {RowExtended,         TickExtended      }, // E
    {RowSetSpeed,         NoAction          }, // F
    {RowGlobalVolume,     NoAction          }, // G
    {RowGlobalSlide,      TickGlobalSlide   }, // H
    {NoAction,            NoAction          }, // I
    {NoAction,            NoAction          }, // J
    {NoAction,            NoAction          }, // K: the key-off itself is part of the row's processing
    {RowEnvelopePosition, NoAction          }, // L
    {NoAction,            NoAction          }, // M
    {NoAction,            NoAction          }, // N
    {NoAction,            NoAction          }, // O
    {RowPanningSlide,     TickPanningSlide  }, // P
    {NoAction,            NoAction          }, // Q
    {RowRetrig,           TickRetrig        }, // R
    {NoAction,            NoAction          }, // S
    {RowTremor,           TickTremor        }, // T
    {NoAction,            NoAction          }, // U
    {NoAction,            NoAction          }, // V
    {NoAction,            NoAction          }, // W
    {RowExtraFinePorta,   NoAction          }, // X
    {NoAction,            NoAction          }, // Y
    {NoAction,            NoAction          }, // Z
};

// By high nibble of the column value.
const ColumnActions column_actions[16] = {
    {ColumnNothing,      ColumnNothing      }, // 0x
    {ColumnSetVolume,    ColumnNothing      }, // 1x
    {ColumnSetVolume,    ColumnNothing      }, // 2x
    {ColumnSetVolume,    ColumnNothing      }, // 3x
    {ColumnSetVolume,    ColumnNothing      }, // 4x
    {ColumnSetVolume,    ColumnNothing      }, // 5x
    {ColumnSlideDown,    ColumnSlideDownTick}, // 6x
    {ColumnSlideUp,      ColumnSlideUpTick  }, // 7x
    {ColumnSlideDown,    ColumnNothing      }, // 8x
    {ColumnSlideUp,      ColumnNothing      }, // 9x
    {ColumnVibratoSpeed, ColumnNothing      }, // Ax
    {ColumnVibratoDepth, ColumnVibratoTick  }, // Bx
    {ColumnSetPanning,   ColumnNothing      }, // Cx
    {ColumnPanLeft,      ColumnPanLeft      }, // Dx
    {ColumnPanRight,     ColumnPanRight     }, // Ex
    {ColumnTonePorta,    ColumnTonePortaTick}, // Fx
};

}  // namespace

// [SECTION] Pure arithmetic

int32_t WaveMagnitude(int32_t waveform, int32_t pos, int32_t ramp_sign_pos, bool tremolo)
{
    // Sine uses |pos|. The ramp is (pos & 31) × 8, turned to 255 − ramp when ramp_sign_pos is
    // negative: pos −8 gives 192, then 63. Square gives 255, and waveform 3 gives sine for tremolo
    // and 255 for vibrato.
    switch (waveform & 3)
    {
        case 0: return sine_table.value[pos < 0 ? -pos : pos];
        case 1:
        {
            int32_t ramp = (pos & 31) * 8;
            return ramp_sign_pos < 0 ? 255 - ramp : ramp;
        }
        case 2: return 255;
        default: return tremolo ? sine_table.value[pos < 0 ? -pos : pos] : 255;
    }
}

int32_t VibratoOffset(int32_t depth, int32_t magnitude, int32_t pos)
{
    // Scales by depth/32 and rounds down to a multiple of 4; nonnegative positions lower the
    // period.
    int32_t a = ((depth * magnitude) >> 5) & ~3;
    return pos >= 0 ? -a : a;
}

int32_t TremoloOffset(int32_t depth, int32_t magnitude, int32_t pos, int32_t volume)
{
    // Depth × magnitude / 64, cut so that volume + offset stays in 0..64: volume 10 at a negative
    // position with a = 32 gives −10.
    int32_t a = (depth * magnitude) >> 6;
    if (pos >= 0)
        return volume + a > 64 ? 64 - volume : a;
    return volume - a < 0 ? -volume : -a;
}

int32_t AdvanceWavePosition(int32_t pos, int32_t speed)
{
    // The int8_t cast wraps first, then positions above 31 drop by 64: 28 + 8 = 36 becomes −28.
    int32_t p = static_cast<int8_t>(pos + speed);
    while (p > 31)
        p -= 64;
    return p;
}

int32_t RetrigVolume(int32_t volume, int32_t code)
{
    // Codes 0 and 8 keep the volume, and results are not clamped: code 6 turns 48 into 32, and
    // code 14 turns 48 into 72.
    switch (code & 15)
    {
        case 1: return volume - 1;
        case 2: return volume - 2;
        case 3: return volume - 4;
        case 4: return volume - 8;
        case 5: return volume - 16;
        case 6: return 2 * volume / 3;
        case 7: return volume >> 1;
        case 9: return volume + 1;
        case 10: return volume + 2;
        case 11: return volume + 4;
        case 12: return volume + 8;
        case 13: return volume + 16;
        case 14: return (3 * volume) >> 1;
        case 15: return volume * 2;
        default: return volume;
    }
}

// [SECTION] Actions

void ApplyVolumeColumn(Channel *channel, uint8_t value)
{
    // value >> 4 is always 0..15, inside the 16 entries.
    column_actions[value >> 4].row(channel, value);
}

// Called on later ticks with the same column byte as the row tick.
void RunVolumeColumnTick(Channel *channel, uint8_t value)
{
    column_actions[value >> 4].tick(channel, value);
}

void RunEffectRow(const EffectContext &context)
{
    uint8_t effect = context.cell->effect;
    // Effect numbers at or past EFFECT_COUNT do nothing.
    if (effect < EFFECT_COUNT)
        effect_actions[effect].row(context);
}

void RunEffectTick(const EffectContext &context)
{
    uint8_t effect = context.cell->effect;
    if (effect < EFFECT_COUNT)
        effect_actions[effect].tick(context);
}

}  // namespace tolv
