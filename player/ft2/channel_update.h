// FastTracker 2's rules for what a channel hands its voice: notes started and keyed off, the
// sample's volume and panning recalled, the instrument's envelopes, fade-out and auto-vibrato
// restarted and stepped, final volume, square-root panning, period and step. The arithmetic is
// pure (period tables, steps, waveforms, envelope walk, gains) so tests check it with tables.
#pragma once

#include "player/ft2/records.h"

#include <cstdint>

namespace tolv::ft2
{

constexpr int32_t FT2_PERIOD_ENTRIES = 1936;    // 121 semitones x 16 finetune steps
constexpr uint16_t FT2_HIGHEST_PERIOD = 31999;  // what period slides stop at (signed test)
constexpr uint32_t FT2_FULL_VOLUME = 256;       // Ft2Channel::final_volume of full volume

// [SECTION] Pure arithmetic

// Entry 0..1935 of the period table: linear (1936 - index) x 4, or the Amiga table, whose
// entry 784 is C-4's 1712.
uint16_t Ft2TablePeriod(int32_t index, bool linear);
// Table index of a real note (1..119, C-4 is 49) with a finetune (-128..127, 1/16 semitone
// steps of its top 5 bits).
int32_t Ft2PeriodIndex(int32_t real_note, int32_t finetune);
// The period `semitones` above the semitone the period lies nearest to, on the finetune's
// column of the table: what arpeggio and glissando play. Only the first 96 semitones are
// searched, and the result stops at entry 1551.
uint16_t Ft2SemitonePeriod(uint16_t period, int32_t finetune, int32_t semitones, bool linear);
// The step constants of an output rate, at a pitch factor (16.16; 65536 as written).
Ft2StepFactors Ft2FactorsFor(uint32_t rate, uint32_t pitch = 65536);
// Sample step per output frame for a period: FastTracker 2's truncated 16.16 step at the rate
// of `factors`, in 32.32 fixed point (the low 16 bits 0); 0 for period 0. Linear periods above
// 9216 wrap as FT2's do.
uint64_t Ft2Step(uint16_t period, bool linear, const Ft2StepFactors &factors);
// Vibrato and tremolo waveform magnitude 0..255 at phase `pos` (0..255): 0 sine, 1 ramp (turned
// over when `ramp_sign_pos` is 128 or more), 2 and 3 square.
int32_t Ft2WaveMagnitude(int32_t waveform, uint8_t pos, uint8_t ramp_sign_pos);
// Auto-vibrato wave -64..64 at phase 0..255: 1 square, 2 ramp up, 3 ramp down, other sine
// (falling first).
int32_t Ft2AutoVibratoWave(int32_t type, uint8_t pos);
// Volume after a multi-retrigger with volume code 0..15, 0..64.
int32_t Ft2RetrigVolume(int32_t volume, int32_t code);
// Final panning 0..255: `panning` moved by a panning envelope value (8.8, 0..64.0), further
// the nearer the panning is to the centre.
int32_t Ft2EnvelopePanning(int32_t panning, int32_t envelope);
// Final volume 0..FT2_FULL_VOLUME from global volume 0..64, volume 0..64, envelope (8.8,
// 0..64.0, its whole part counts) and fade level 0..32768, in FastTracker 2's whole numbers.
uint32_t Ft2FinalVolume(int32_t global_volume, int32_t volume, int32_t envelope, int32_t fade);
// Left and right gains (units of 2^-28) of a final volume at a panning 0..255 by the
// square-root law, at FastTracker 2's level: at full volume 0.125 on the left at panning 0,
// 0.088 on both sides at the centre.
void Ft2Gains(uint32_t final_volume, int32_t panning, int32_t *left, int32_t *right);

// The shape of one envelope of an instrument, as the walk reads it.
struct Ft2EnvelopeShape
{
    const EnvelopePoint *points;  // 12 points; y read as at most 64
    int32_t count;                // points in use, 0..12
    int32_t sustain;              // point indices 0..11
    int32_t loop_start;
    int32_t loop_end;
    int32_t type;  // ENVELOPE_ON | _SUSTAIN | _LOOP
};
Ft2EnvelopeShape Ft2VolumeShape(const Instrument *instrument);
Ft2EnvelopeShape Ft2PanningShape(const Instrument *instrument);
// One tick of the walk: the envelope's value this tick (8.8, 0..64.0). A sustain point holds
// until `released`.
int32_t StepFt2Envelope(Ft2Envelope &envelope, const Ft2EnvelopeShape &shape, bool released);
// Lxx: the walk put at `position` on the x axis, so that its next step outputs that position's
// value.
void SetFt2EnvelopePosition(Ft2Envelope &envelope, const Ft2EnvelopeShape &shape, int32_t position);

// [SECTION] Record operations

// A channel as a song starts it: on `voice`, silent, centred, the placeholder instrument in use
// and the key up (as FT2 keeps its channels before any note).
void ResetFt2Channel(Ft2Channel *channel, Voice *voice);

// Starts `note` (1..96; 0 the last note; 97 a key-off) with the latched instrument: switches
// the instrument and sample in use, sets the period and asks for a trigger. `effect` and
// `param` are the cell's (E5x sets the finetune, 9xx the start offset); 0 for none.
void StartNote(const Ft2Play &p, Ft2Channel *channel, uint8_t note, uint8_t effect, uint8_t param);
// Key-off: sustain released, fade-out running; without a volume envelope the volume drops to 0.
void KeyOff(Ft2Channel *channel);
// The sample in use's default volume and panning back in the channel.
void RecallSample(Ft2Channel *channel);
// The instrument in use from its start: envelopes, fade-out, auto-vibrato, key-off cleared,
// vibrato and tremolo phases (unless their control keeps them), retrigger and tremor counts.
void ResetFt2Instrument(Ft2Channel *channel);
// The end of a channel's tick: fade-out, envelopes, final volume and panning, auto-vibrato
// and the final period.
void UpdateFt2Channel(const Ft2Play &p, Ft2Channel *channel);
// The hand-over after all channels' ticks: a trigger, and the flagged volume, panning and
// pitch reach the voice. Clears the flags.
void HandChannelToVoice(Ft2Play &p, Ft2Channel *channel);
// The step of the pitch the channel's voice was last given, at the mix's rate.
void RetuneFt2Channel(Ft2Play &p, Ft2Channel *channel);
// At a tick's start: the voice a trigger left fading out has faded and stops.
void StopSpareVoice(Ft2Play &p, Ft2Channel *channel);

}  // namespace tolv::ft2
