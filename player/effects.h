// The two command columns of a pattern cell: the effect column (0..9, A..Z) and the volume
// column, each with a row action (row tick) and a tick action (later ticks), dispatched by
// number through tables of functions. The waveform and retrigger arithmetic is pure.
#pragma once

#include "player/native_records.h"

#include <cstdint>

namespace tolv
{

// Values that live for one row tick across all channels (set and read by effects B, D, ED).
struct RowLocals
{
    bool position_jump;     // set by B, read by D in a later channel of the same row
    int32_t saved_period;   // the channel's period before this row's note
    int32_t saved_volume;   // the channel's volume before this row's note
    int32_t saved_panning;  // the channel's panning before this row's note
};

// What one effect action works on.
struct EffectContext
{
    NativePlay *play;
    Channel *channel;
    const Cell *cell;
    const Instrument *instrument;
    const Sample *sample;  // the channel's sample of this tick (maybe the silent sample)
    RowLocals *row;        // row tick only; null on later ticks
    uint8_t x;             // high nibble of the parameter
    uint8_t y;             // low nibble of the parameter
};

// [SECTION] Pure arithmetic

// Waveform magnitude 0..256 for the vibrato/tremolo position -32..31. `waveform` is the two
// control bits: 0 sine, 1 ramp, 2 square, 3 square for the vibrato and sine for the tremolo
// (`tremolo` true). The ramp flips its slope by the sign of `ramp_sign_pos`: the vibrato's own
// position for the vibrato, and (as FastTracker 2 does) the vibrato position for the tremolo.
int32_t WaveMagnitude(int32_t waveform, int32_t pos, int32_t ramp_sign_pos, bool tremolo);
// Vibrato period offset for depth and magnitude at position pos: a multiple of 4, negative
// for positions 0..31.
int32_t VibratoOffset(int32_t depth, int32_t magnitude, int32_t pos);
// Tremolo volume offset for depth, magnitude and position, cut so volume + offset is in 0..64.
int32_t TremoloOffset(int32_t depth, int32_t magnitude, int32_t pos, int32_t volume);
// Vibrato and tremolo phase after one step of `speed`, wrapped into -32..31.
int32_t AdvanceWavePosition(int32_t pos, int32_t speed);
// Channel volume after a multi-retrigger with volume code 0..15.
int32_t RetrigVolume(int32_t volume, int32_t code);

// [SECTION] Actions

// Volume column, row action and tick action.
void ApplyVolumeColumn(Channel *channel, uint8_t value);
void RunVolumeColumnTick(Channel *channel, uint8_t value);
// Effect column, row action (effects 1..33) and tick action (effects 0..29).
void RunEffectRow(const EffectContext &context);
void RunEffectTick(const EffectContext &context);

}  // namespace tolv
