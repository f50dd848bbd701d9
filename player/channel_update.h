// Pitch, envelopes, auto-vibrato and the per-tick hand-over of a channel to its mixer voice.
// The arithmetic is split into pure functions (periods, frequencies, steps, waveforms, final
// volume and panning) so tests can check them with tables; UpdateChannel strings them together.
#pragma once

#include "player/native_records.h"

#include <cstdint>

namespace tolv
{

// Which envelope AdvanceEnvelope walks.
enum EnvelopeKind
{
    ENVELOPE_VOLUME = 0,
    ENVELOPE_PANNING = 1,
};

constexpr int32_t LOWEST_FREQUENCY = 100;  // Hz; slower notes are raised to this

// [SECTION] Pure arithmetic

// Linear-table period: 64 units a semitone, real note 48 with finetune 0 is 4608.
int32_t LinearNotePeriod(int32_t real_note, int32_t finetune);
// Amiga-table period with finetune (1/128 semitone): real note 48 is 1712.
int32_t AmigaNotePeriod(int32_t real_note, int32_t finetune);
// Playback frequency in Hz for a period and this tick's offset, at least LOWEST_FREQUENCY;
// 0 when period + offset is 0 (the caller keeps the old step then).
uint32_t FrequencyFromPeriod(bool linear, int32_t period, int32_t period_offset);
// Linear-table frequency in Hz for `units` = 4608 - period + offset (768 to the octave),
// clamped as FrequencyFromPeriod clamps it.
uint32_t LinearFrequency(int64_t units);
// Step through the sample per output frame for a frequency at an output rate, times a pitch
// factor (16.16, 65536 as written), as 32.32 fixed point.
void StepFromFrequency(uint32_t frequency, uint32_t rate, uint32_t *step_int, uint32_t *step_frac,
                       uint32_t pitch = 65536);
// Auto-vibrato wave value -64..64 for waveform type and phase 0..255.
int32_t AutoVibratoWave(int32_t type, int32_t pos);
// Final voice volume 0..128 from channel volume (with this tick's offset) 0..64, envelope
// volume 0..64, fade-out 0..65536 and global volume 0..64.
int32_t FinalVolume(int32_t volume, int32_t envelope_volume, int32_t fadeout_volume,
                    int32_t global_volume);
// Final panning 0..255 from channel panning and envelope panning (32 is the centre).
int32_t FinalPanning(int32_t panning, int32_t envelope_panning);

// [SECTION] Record operations

// The play's finetune of the channel's sample (the one its latched note and instrument
// choose, as found in `instrument`): the module's at the song's start, then as E5y sets it.
// Null where the note maps to no sample (the silent sample).
inline int8_t *PlayedFinetune(NativePlay &p, const Channel *channel, const Instrument *instrument)
{
    const uint8_t number =
        channel->note < NOTE_COUNT ? instrument->note_samples[channel->note] : 0xFF;
    if (number >= MAX_SAMPLES || !instrument->samples[number])
        return nullptr;
    return &p.finetunes[channel->instrument][number];
}

// Period of real note n with a sample's finetune (as the song has it), on the table the
// module's flags choose.
int32_t NotePeriod(const NativePlay &p, int32_t real_note, int32_t finetune);
// Amiga-table period of real note n with a sample's finetune: AmigaNotePeriod through a table
// of the values already computed.
int32_t AmigaPeriod(int32_t real_note, int32_t finetune);
// FrequencyFromPeriod through a table of the linear frequencies worked out once: the same
// value, without the long double arithmetic on every tick.
uint32_t LookUpFrequency(bool linear, int32_t period, int32_t period_offset);
// The instrument reset of a cell with an instrument number (and of a note delay's tick):
// volume and panning from the sample, envelopes, fade-out and auto-vibrato from their start.
void ResetInstrument(Channel *channel, const Sample *sample);
// One tick of the channel's volume or panning envelope.
void AdvanceEnvelope(Channel *channel, const Instrument *instrument, EnvelopeKind kind);
// Moves the envelope to `tick` on its x axis, the value between the points there (or the last
// point's beyond them), as if it had walked there; the walk goes on from that point.
void SetEnvelopePosition(Channel *channel, const Instrument *instrument, EnvelopeKind kind,
                         int32_t tick);
// Last step of every tick: auto-vibrato, trigger, volume, panning, rewind and step.
void UpdateChannel(NativePlay &p, Channel *channel, const Sample *sample,
                   const Instrument *instrument);
// The step of the channel's pitch at the mix's rate, for its voice, as the last tick left it.
void RetuneChannel(const NativePlay &p, Channel *channel);

}  // namespace tolv
