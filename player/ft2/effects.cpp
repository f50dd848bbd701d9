// FastTracker 2's effects. Each command is a small function in static tables indexed by effect
// number (row tick and later ticks), with sub-tables for Exy and for the volume column's high
// nibble; empty slots hold a named no-op. Slides act on the base volume and period and clamp
// as they go; tremolo, tremor, vibrato and arpeggio write only what is heard.
#include "player/ft2/effects.h"

#include "player/ft2/channel_update.h"

namespace tolv::ft2
{

namespace
{

using Action = void (*)(Ft2Play &, Ft2Channel *, uint8_t);
using ColumnRow = uint8_t (*)(Ft2Play &, Ft2Channel *, uint8_t);

// What an effect (or Exy) does on the row tick and on later ticks.
struct EffectActions
{
    Action row;
    Action tick;
};
// A volume column command's row action leaves a byte for Rxy (RunVolumeColumnRow).
struct ColumnActions
{
    ColumnRow row;
    Action tick;
};

bool Linear(const Ft2Play &p)
{
    return p.module->flags & 1;
}

void FlagAllVolumes(Ft2Play &p)
{
    const int32_t count = ChannelCount(*p.module);
    for (int32_t i = 0; i < count; i++)
        p.channels[i].update_flags |= FT2_UPDATE_VOLUME;
}

void SetVolume(Ft2Channel *c, int32_t volume)
{
    c->base_volume = uint8_t(volume);
    c->output_volume = uint8_t(volume);
}

// The volume moved by `delta` within 0..64, as the volume column's slides move it.
void MoveVolume(Ft2Channel *c, int32_t delta)
{
    const int32_t v = c->base_volume + delta;
    SetVolume(c, v < 0 ? 0 : (v > 64 ? 64 : v));
    c->update_flags |= FT2_UPDATE_VOLUME;
}

// A retrigger or a delayed note sends again the volume column's set volume or set panning.
void ReapplyColumnSetting(Ft2Channel *c)
{
    if (c->column >= 0x10 && c->column <= 0x50)
        SetVolume(c, c->column - 0x10);
    else if (c->column >= 0xC0 && c->column <= 0xCF)
        c->output_panning = uint8_t((c->column & 15) << 4);
}

void SetPeriod(Ft2Channel *c, uint16_t period)
{
    c->base_period = period;
    c->output_period = period;
    c->update_flags |= FT2_UPDATE_PITCH;
}

// Up in pitch: the period falls, and stops at 1 when it falls below 1 as a signed number.
void SlidePeriodUp(Ft2Channel *c, int32_t amount)
{
    auto period = uint16_t(c->base_period - amount);
    if (int16_t(period) < 1)
        period = 1;
    SetPeriod(c, period);
}

// Down in pitch: the period rises and stops at 31999 -- tested as a signed number, so a step
// that crosses 32767 is not stopped and the period goes on to wrap.
void SlidePeriodDown(Ft2Channel *c, int32_t amount)
{
    auto period = uint16_t(c->base_period + amount);
    if (int16_t(period) > int16_t(FT2_HIGHEST_PERIOD))
        period = FT2_HIGHEST_PERIOD;
    SetPeriod(c, period);
}

void SlideVolume(Ft2Channel *c, uint8_t param)
{
    if (param == 0)
        param = c->volume_slide;
    c->volume_slide = param;
    int32_t v = c->base_volume;
    if (param >> 4)
        v = v + (param >> 4) > 64 ? 64 : v + (param >> 4);
    else
        v = v - param < 0 ? 0 : v - param;
    SetVolume(c, v);
    c->update_flags |= FT2_UPDATE_VOLUME;
}

void StepTonePorta(Ft2Play &p, Ft2Channel *c)
{
    if (c->porta_direction == 0)
        return;
    if (c->porta_direction == 2)
    {
        c->base_period = uint16_t(c->base_period - c->porta_periods_per_tick);
        if (int16_t(c->base_period) <= int16_t(c->porta_target))
        {
            c->base_period = c->porta_target;
            c->porta_direction = 1;
        }
    }
    else
    {
        c->base_period = uint16_t(c->base_period + c->porta_periods_per_tick);
        if (c->base_period >= c->porta_target)
        {
            c->base_period = c->porta_target;
            c->porta_direction = 1;
        }
    }
    c->output_period = c->glissando ? Ft2SemitonePeriod(c->base_period, c->finetune, 0, Linear(p))
                                    : c->base_period;
    c->update_flags |= FT2_UPDATE_PITCH;
}

// Pitch goes down first: the first half of the cycle adds to the period.
void StepVibrato(Ft2Channel *c)
{
    const int32_t m = Ft2WaveMagnitude(c->wave_control & 3, c->vibrato_pos256, c->vibrato_pos256);
    const int32_t amount = (m * c->vibrato_depth) >> 5;
    c->output_period =
        uint16_t(c->vibrato_pos256 < 128 ? c->base_period + amount : c->base_period - amount);
    c->update_flags |= FT2_UPDATE_PITCH;
    c->vibrato_pos256 = uint8_t(c->vibrato_pos256 + c->vibrato_speed256);
}

// [SECTION] Effect column, row actions

void NoAction(Ft2Play &, Ft2Channel *, uint8_t) {}

void RowSetPanning(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    c->output_panning = param;
    c->update_flags |= FT2_UPDATE_PANNING;
}

void RowPositionJump(Ft2Play &p, Ft2Channel *, uint8_t param)
{
    p.song.jump_order = param;
    p.song.break_row = 0;
    p.song.position_jump = 1;
}

void RowSetVolume(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    SetVolume(c, param > 64 ? 64 : param);
    c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_QUICK;
}

// The parameter's digits are read as decimal (D1F is row 25); rows past 63 become row 0.
void RowPatternBreak(Ft2Play &p, Ft2Channel *, uint8_t param)
{
    const int32_t row = (param >> 4) * 10 + (param & 15);
    p.song.break_row = uint8_t(row <= 63 ? row : 0);
    p.song.position_jump = 1;
}

// F00 sets speed 0: FT2's counter would then wrap and hold the row for 65536 ticks; the
// sequencer ends the song there instead.
void RowSetSpeed(Ft2Play &p, Ft2Channel *, uint8_t param)
{
    if (param >= 32)
        SetTempo(p, param);
    else
    {
        p.song.speed = param;
        p.song.counter = param;
    }
}

void RowGlobalVolume(Ft2Play &p, Ft2Channel *, uint8_t param)
{
    p.song.global_volume = param > 64 ? 64 : param;
    FlagAllVolumes(p);
}

// FT2 moves the panning envelope as well when the volume envelope's sustain is on, whatever
// the panning envelope's own flags.
void RowEnvelopePosition(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    const Instrument *ins = c->instrument;
    if (ins->volume_type & ENVELOPE_ON)
        SetFt2EnvelopePosition(c->volume_env, Ft2VolumeShape(ins), param);
    if (ins->volume_type & ENVELOPE_SUSTAIN)
        SetFt2EnvelopePosition(c->panning_env, Ft2PanningShape(ins), param);
}

void RowExtraFinePorta(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    uint8_t amount = param & 15;
    if ((param >> 4) == 1)
    {
        if (amount == 0)
            amount = c->xfine_up_speed;
        c->xfine_up_speed = amount;
        SlidePeriodUp(c, amount);
    }
    else if ((param >> 4) == 2)
    {
        if (amount == 0)
            amount = c->xfine_down_speed;
        c->xfine_down_speed = amount;
        SlidePeriodDown(c, amount);
    }
}

// [SECTION] Exy, row actions

void RowFinePortaUp(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    if (y == 0)
        y = c->fine_porta_up;
    c->fine_porta_up = y;
    SlidePeriodUp(c, y * 4);
}

void RowFinePortaDown(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    if (y == 0)
        y = c->fine_porta_down;
    c->fine_porta_down = y;
    SlidePeriodDown(c, y * 4);
}

void RowGlissando(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    c->glissando = y;
}

void RowVibratoControl(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    c->wave_control = uint8_t((c->wave_control & 0xF0) | y);
}

// The loop start and counter are the channel's own; a jump makes the pattern go on at the
// start row, and the row stays as the break row, so the next pattern starts there too unless
// a break or jump writes another.
void RowPatternLoop(Ft2Play &p, Ft2Channel *c, uint8_t y)
{
    if (y == 0)
    {
        c->loop_row = uint8_t(p.song.row);
        return;
    }
    if (c->loop_count == 0)
        c->loop_count = y;
    else if (--c->loop_count == 0)
        return;
    p.song.break_row = c->loop_row;
    p.song.loop_jump = 1;
}

void RowTremoloControl(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    c->wave_control = uint8_t((y << 4) | (c->wave_control & 0x0F));
}

void RowFineVolumeUp(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    if (y == 0)
        y = c->fine_volume_up;
    c->fine_volume_up = y;
    SetVolume(c, c->base_volume + y > 64 ? 64 : c->base_volume + y);
    c->update_flags |= FT2_UPDATE_VOLUME;
}

void RowFineVolumeDown(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    if (y == 0)
        y = c->fine_volume_down;
    c->fine_volume_down = y;
    SetVolume(c, c->base_volume - y < 0 ? 0 : c->base_volume - y);
    c->update_flags |= FT2_UPDATE_VOLUME;
}

// EC0 cuts on the row tick; ECx for x above 0 waits for tick x.
void RowNoteCut(Ft2Play &, Ft2Channel *c, uint8_t y)
{
    if (y == 0)
    {
        SetVolume(c, 0);
        c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_QUICK;
    }
}

// Every EEx of the row overwrites the request (EE0 too), and none counts while a delay runs.
void RowPatternDelay(Ft2Play &p, Ft2Channel *, uint8_t y)
{
    if (p.song.delay_left == 0)
        p.song.delay_request = uint8_t(y + 1);
}

// [SECTION] Effect column, tick actions

void TickArpeggio(Ft2Play &p, Ft2Channel *c, uint8_t param)
{
    const int32_t note = Ft2ArpeggioNote(p.song.counter);
    if (note == 0)
        c->output_period = c->base_period;
    else
        c->output_period = Ft2SemitonePeriod(c->base_period, c->finetune,
                                             note == 1 ? param >> 4 : param & 15, Linear(p));
    c->update_flags |= FT2_UPDATE_PITCH;
}

void TickPortaUp(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    if (param == 0)
        param = c->porta_up_speed;
    c->porta_up_speed = param;
    SlidePeriodUp(c, param * 4);
}

void TickPortaDown(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    if (param == 0)
        param = c->porta_down_speed;
    c->porta_down_speed = param;
    SlidePeriodDown(c, param * 4);
}

void TickTonePorta(Ft2Play &p, Ft2Channel *c, uint8_t)
{
    StepTonePorta(p, c);
}

void TickVibrato(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    if (param & 15)
        c->vibrato_depth = param & 15;
    if (param >> 4)
        c->vibrato_speed256 = uint8_t((param >> 4) * 4);
    StepVibrato(c);
}

void TickTonePortaSlide(Ft2Play &p, Ft2Channel *c, uint8_t param)
{
    StepTonePorta(p, c);
    SlideVolume(c, param);
}

void TickVibratoSlide(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    StepVibrato(c);
    SlideVolume(c, param);
}

// The ramp turns over with the vibrato's phase, not the tremolo's, as in FT2. Only what is
// heard moves, and it stays where the tremolo leaves it.
void TickTremolo(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    if (param & 15)
        c->tremolo_depth = param & 15;
    if (param >> 4)
        c->tremolo_speed256 = uint8_t((param >> 4) * 4);
    const int32_t m =
        Ft2WaveMagnitude((c->wave_control >> 4) & 3, c->tremolo_pos256, c->vibrato_pos256);
    const int32_t amount = (m * c->tremolo_depth) >> 6;
    int32_t v;
    if (c->tremolo_pos256 >= 128)
        v = c->base_volume - amount < 0 ? 0 : c->base_volume - amount;
    else
        v = c->base_volume + amount > 64 ? 64 : c->base_volume + amount;
    c->output_volume = uint8_t(v);
    c->update_flags |= FT2_UPDATE_VOLUME;
    c->tremolo_pos256 = uint8_t(c->tremolo_pos256 + c->tremolo_speed256);
}

void TickVolumeSlide(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    SlideVolume(c, param);
}

// The memory is the channel's own, the volume the song's.
void TickGlobalSlide(Ft2Play &p, Ft2Channel *c, uint8_t param)
{
    if (param == 0)
        param = c->global_slide;
    c->global_slide = param;
    int32_t v = p.song.global_volume;
    if (param >> 4)
        v = v + (param >> 4) > 64 ? 64 : v + (param >> 4);
    else
        v = v - param < 0 ? 0 : v - param;
    p.song.global_volume = v;
    FlagAllVolumes(p);
}

// Kxx keys off on tick xx & 31; K00 is part of reading the cell.
void TickKeyOff(Ft2Play &p, Ft2Channel *c, uint8_t param)
{
    if (p.song.tick == (param & 31))
        KeyOff(c);
}

void TickPanningSlide(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    if (param == 0)
        param = c->panning_slide;
    c->panning_slide = param;
    int32_t pan = c->output_panning;
    if (param >> 4)
        pan = pan + (param >> 4) > 255 ? 255 : pan + (param >> 4);
    else
        pan = pan - param < 0 ? 0 : pan - param;
    c->output_panning = uint8_t(pan);
    c->update_flags |= FT2_UPDATE_PANNING;
}

// The count runs on across rows; only an instrument restart sets it back. A retrigger keeps
// the envelopes and fade-out where they are, and the volume column's set volume or panning
// wins over the volume code.
void StepRetrig(Ft2Play &p, Ft2Channel *c)
{
    const auto count = uint8_t(c->retrig_count + 1);
    if (count < c->retrig_interval)
    {
        c->retrig_count = count;
        return;
    }
    c->retrig_count = 0;
    SetVolume(c, Ft2RetrigVolume(c->base_volume, c->retrig_volume));
    ReapplyColumnSetting(c);
    StartNote(p, c, 0, 0, 0);
}

void TickRetrig(Ft2Play &p, Ft2Channel *c, uint8_t)
{
    StepRetrig(p, c);
}

// On for x + 1 ticks, off for y + 1, from "off, none left" at an instrument restart; a muted
// channel stays muted after the effect until its volume is written again.
void TickTremor(Ft2Play &, Ft2Channel *c, uint8_t param)
{
    if (param == 0)
        param = c->tremor_memory;
    c->tremor_memory = param;
    bool on = c->tremor_state & 0x80;
    int32_t left = (c->tremor_state & 0x7F) - 1;
    if (left < 0)
    {
        on = !on;
        left = on ? param >> 4 : param & 15;
    }
    c->tremor_state = uint8_t((on ? 0x80 : 0) | (left & 0x7F));
    c->output_volume = on ? c->base_volume : 0;
    c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_QUICK;
}

// [SECTION] Exy, tick actions

void TickRetrigger(Ft2Play &p, Ft2Channel *c, uint8_t y)
{
    if (y != 0 && p.song.tick % y == 0)
    {
        StartNote(p, c, 0, 0, 0);
        ResetFt2Instrument(c);
    }
}

void TickNoteCut(Ft2Play &p, Ft2Channel *c, uint8_t y)
{
    if (p.song.tick == y)
    {
        SetVolume(c, 0);
        c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_QUICK;
    }
}

// The delayed cell is read on tick y as FT2 reads it then: the note without its effect (no
// offset, no finetune), the sample's volume and panning only with an instrument number, always
// a restart, and of the volume column only a set volume or panning, sent with whatever else
// the tick sends.
void TickNoteDelay(Ft2Play &p, Ft2Channel *c, uint8_t y)
{
    if (p.song.tick != y)
        return;
    StartNote(p, c, c->cell_note, 0, 0);
    if (c->cell_instrument)
        RecallSample(c);
    ResetFt2Instrument(c);
    ReapplyColumnSetting(c);
}

// [SECTION] Volume column

uint8_t ColumnKeep(Ft2Play &, Ft2Channel *, uint8_t value)
{
    return value;
}

// 0x51..0x5F set the volume 64.
uint8_t ColumnSetVolume(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    const int32_t v = value - 0x10 > 64 ? 64 : value - 0x10;
    SetVolume(c, v);
    c->update_flags |= FT2_UPDATE_VOLUME | FT2_UPDATE_QUICK;
    return uint8_t(v);
}

uint8_t ColumnFineDown(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    MoveVolume(c, -(value & 15));
    return c->base_volume;
}

uint8_t ColumnFineUp(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    MoveVolume(c, value & 15);
    return c->base_volume;
}

uint8_t ColumnVibratoSpeed(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    const auto speed = uint8_t((value & 15) * 4);
    if (speed)
        c->vibrato_speed256 = speed;
    return speed;
}

uint8_t ColumnSetPanning(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    c->output_panning = uint8_t(value << 4);
    c->update_flags |= FT2_UPDATE_PANNING;
    return c->output_panning;
}

void ColumnSlideDown(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    MoveVolume(c, -(value & 15));
}

void ColumnSlideUp(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    MoveVolume(c, value & 15);
}

// Bx: unlike 4xy, nothing puts the period back when it stops.
void ColumnVibrato(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    if (value & 15)
        c->vibrato_depth = value & 15;
    StepVibrato(c);
}

// D0 sets hard left: FT2 tests the sum for reaching 256 rather than for a borrow.
void ColumnPanLeft(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    const int32_t pan = c->output_panning - (value & 15);
    c->output_panning = uint8_t((value & 15) == 0 || pan < 0 ? 0 : pan);
    c->update_flags |= FT2_UPDATE_PANNING;
}

void ColumnPanRight(Ft2Play &, Ft2Channel *c, uint8_t value)
{
    const int32_t pan = c->output_panning + (value & 15);
    c->output_panning = uint8_t(pan > 255 ? 255 : pan);
    c->update_flags |= FT2_UPDATE_PANNING;
}

// Exy by x.
const EffectActions extended_actions[16] = {
    {NoAction,          NoAction     }, // E0
    {RowFinePortaUp,    NoAction     }, // E1
    {RowFinePortaDown,  NoAction     }, // E2
    {RowGlissando,      NoAction     }, // E3
    {RowVibratoControl, NoAction     }, // E4
    {NoAction,          NoAction     }, // E5: only beside a note, when the note starts
    {RowPatternLoop,    NoAction     }, // E6
    {RowTremoloControl, NoAction     }, // E7
    {NoAction,          NoAction     }, // E8: FT2 has no coarse panning
    {NoAction,          TickRetrigger}, // E9: E90 is part of reading the cell; E9x acts on later ticks
    {RowFineVolumeUp,   NoAction     }, // EA
    {RowFineVolumeDown, NoAction     }, // EB
    {RowNoteCut,        TickNoteCut  }, // EC
    {NoAction,          TickNoteDelay}, // ED: a row with ED1..EDF does nothing on its row tick
    {RowPatternDelay,   NoAction     }, // EE
    {NoAction,          NoAction     }, // EF
};

void RowExtended(Ft2Play &p, Ft2Channel *c, uint8_t param)
{
    extended_actions[param >> 4].row(p, c, param & 15);
}

void TickExtended(Ft2Play &p, Ft2Channel *c, uint8_t param)
{
    extended_actions[param >> 4].tick(p, c, param & 15);
}

// Rxy's row action is RunEffectRow's own: it needs the column byte the column left.
const EffectActions effect_actions[EFFECT_COUNT] = {
    {NoAction,            TickArpeggio      }, // 0: arpeggio acts on later ticks
    {NoAction,            TickPortaUp       }, // 1
    {NoAction,            TickPortaDown     }, // 2
    {NoAction,            TickTonePorta     }, // 3: portamento speed and target are part of reading the cell
    {NoAction,            TickVibrato       }, // 4
    {NoAction,            TickTonePortaSlide}, // 5
    {NoAction,            TickVibratoSlide  }, // 6
    {NoAction,            TickTremolo       }, // 7
    {RowSetPanning,       NoAction          }, // 8
    {NoAction,            NoAction          }, // 9: the offset is part of starting the note
    {NoAction,            TickVolumeSlide   }, // A
    {RowPositionJump,     NoAction          }, // B
    {RowSetVolume,        NoAction          }, // C
    {RowPatternBreak,     NoAction          }, // D
    {RowExtended,         TickExtended      }, // E
    {RowSetSpeed,         NoAction          }, // F
    {RowGlobalVolume,     NoAction          }, // G
    {NoAction,            TickGlobalSlide   }, // H
    {NoAction,            NoAction          }, // I
    {NoAction,            NoAction          }, // J
    {NoAction,            TickKeyOff        }, // K: K00 is part of reading the cell
    {RowEnvelopePosition, NoAction          }, // L
    {NoAction,            NoAction          }, // M
    {NoAction,            NoAction          }, // N
    {NoAction,            NoAction          }, // O
    {NoAction,            TickPanningSlide  }, // P
    {NoAction,            NoAction          }, // Q
    {NoAction,            TickRetrig        }, // R
    {NoAction,            NoAction          }, // S
    {NoAction,            TickTremor        }, // T
    {NoAction,            NoAction          }, // U
    {NoAction,            NoAction          }, // V
    {NoAction,            NoAction          }, // W
    {RowExtraFinePorta,   NoAction          }, // X
    {NoAction,            NoAction          }, // Y
    {NoAction,            NoAction          }, // Z
};

// By high nibble; Fx's speed and target are part of reading the cell.
const ColumnActions column_actions[16] = {
    {ColumnKeep,         NoAction       }, // 0x
    {ColumnSetVolume,    NoAction       }, // 1x
    {ColumnSetVolume,    NoAction       }, // 2x
    {ColumnSetVolume,    NoAction       }, // 3x
    {ColumnSetVolume,    NoAction       }, // 4x
    {ColumnSetVolume,    NoAction       }, // 5x
    {ColumnKeep,         ColumnSlideDown}, // 6x
    {ColumnKeep,         ColumnSlideUp  }, // 7x
    {ColumnFineDown,     NoAction       }, // 8x
    {ColumnFineUp,       NoAction       }, // 9x
    {ColumnVibratoSpeed, NoAction       }, // Ax
    {ColumnKeep,         ColumnVibrato  }, // Bx
    {ColumnSetPanning,   NoAction       }, // Cx
    {ColumnKeep,         ColumnPanLeft  }, // Dx
    {ColumnKeep,         ColumnPanRight }, // Ex
    {ColumnKeep,         TickTonePorta  }, // Fx
};

// An effect acts unless it is 000 or outside 0..Z.
bool HasEffect(const Ft2Channel *c)
{
    return !(c->effect == 0 && c->param == 0) && c->effect < EFFECT_COUNT;
}

}  // namespace

// [SECTION] Pure arithmetic

int32_t Ft2ArpeggioNote(int32_t counter)
{
    if (counter < 16)
        return counter % 3;
    if (counter == 16)
        return 0;
    return counter < 32 ? 2 : 0;
}

// [SECTION] Actions

uint8_t RunFt2ColumnRow(Ft2Play &p, Ft2Channel *c)
{
    return column_actions[c->column >> 4].row(p, c, c->column);
}

void RunFt2EffectRow(Ft2Play &p, Ft2Channel *c, uint8_t column_left)
{
    if (!HasEffect(c))
        return;
    if (c->effect == EFFECT_RETRIG)
    {
        // Rxy: each nibble keeps its memory when 0.
        if (c->param & 15)
            c->retrig_interval = c->param & 15;
        if (c->param >> 4)
            c->retrig_volume = c->param >> 4;
        if (column_left == 0)
            StepRetrig(p, c);
        return;
    }
    effect_actions[c->effect].row(p, c, c->param);
}

void RunFt2ColumnTick(Ft2Play &p, Ft2Channel *c)
{
    column_actions[c->column >> 4].tick(p, c, c->column);
}

void RunFt2EffectTick(Ft2Play &p, Ft2Channel *c)
{
    if (HasEffect(c))
        effect_actions[c->effect].tick(p, c, c->param);
}

}  // namespace tolv::ft2
