// FastTracker 2's play state, its own records beside the module it reads: the channel with its
// two volumes and three periods, its 8.8 envelopes, the song position with a down-counting tick,
// and the step constants of the output rate. The engine in player/ft2/ keeps everything it
// changes while a song plays here.
#pragma once

#include "player/records.h"
#include "player/song/song.h"

#include <cstdint>

namespace tolv::ft2
{

// Where a channel stands on one of its instrument's envelopes under FastTracker 2's rules.
struct Ft2Envelope
{
    uint16_t tick;  // ticks on the x axis, wrapping; 65535 before the first step
    uint8_t point;  // index 0..11 of the point walked from (or held at)
    int16_t value;  // 8.8 fixed point
    int16_t delta;  // 8.8 change per tick towards the next point
};

// FastTracker 2's rules keep their own state per channel: two volumes and three periods (what
// slides act on, what is heard, what reaches the voice), the instrument number latched from the
// cells apart from the instrument and sample the last note started, envelopes in 8.8 fixed
// point, and a fade level of 32768. All 0 at start but `voice`, `instrument`, `sample`, the
// panning fields and `released` (1: a note without an instrument number stays silent). Periods
// are 16-bit and wrap as FT2's do: linear periods 64 a semitone (C-4 4608), Amiga periods
// otherwise (C-4 1712).
struct Ft2Channel
{
    Voice *voice;                     // voice i or voice i + 32, the one playing the channel's note
    const Instrument *instrument;     // instrument in use: the last note's (envelopes, fade-out...)
    const Sample *sample;             // sample in use: the last note's (recalled volume, panning)
    uint32_t start_offset;            // where the next voice start begins, in samples
    uint32_t final_volume;            // 0..256: global x volume x envelope x fade-out
    uint16_t base_period;             // 0..65535, what slides and portamento act on
    uint16_t output_period;           // base period with vibrato, arpeggio or glissando rounding
    uint16_t final_period;            // output period with auto-vibrato; 0 stops the voice's pitch
    uint16_t porta_target;            // tone portamento target period
    uint16_t porta_periods_per_tick;  // tone portamento speed (3xx: 4 xx, Fx: 64 x)
    uint16_t fade_speed;              // fade level lost per tick once released, 0..65535
    uint16_t fade_level;              // 0..32768 (full)
    Ft2Envelope volume_env;           // values 0..64.0
    Ft2Envelope panning_env;          // values 0..64.0, 32.0 the centre
    uint16_t auto_vibrato_amplitude;  // 8.8 fixed point, 0..depth.0 period units
    uint16_t auto_vibrato_sweep;      // 8.8 amplitude added per tick until the depth; 0: none
    uint8_t auto_vibrato_pos;         // phase 0..255 of a 256-step cycle
    uint8_t released;                 // 1 after a key-off: sustain left, fade-out running
    uint8_t latch;                    // instrument number 0..128 of the cells; 0: none yet
    uint8_t last_note;                // last note 1..96 started (or tried); 0: none yet
    int8_t finetune;                  // -128..127, 1/128 semitone; only the top 5 bits count
    uint8_t base_volume;              // 0..64, what slides act on
    uint8_t output_volume;            // 0..64, what is heard: base with tremolo or tremor
    uint8_t output_panning;           // 0 (left)..255 (right)
    uint8_t final_panning;            // output panning moved by the panning envelope
    uint8_t recall_volume;            // 0..64, the sample in use's default volume
    uint8_t recall_panning;           // 0..255, the sample in use's default panning
    uint8_t update_flags;             // FT2_UPDATE_* requests to the voice, raised during a tick
    uint8_t cell_note;                // this row's note byte, 0..97 (a note delay reads it)
    uint8_t cell_instrument;          // this row's instrument byte, 0..255
    uint8_t column;                   // this row's volume column byte
    uint8_t effect;                   // this row's effect, 0..35 (others do nothing)
    uint8_t param;                    // this row's effect parameter
    uint8_t porta_direction;          // 0 off; 1 up the period (and once at the target); 2 down
    uint8_t glissando;                // E3x: nonzero rounds portamento to semitones
    uint8_t porta_up_speed;           // 1xx memory, 4 xx period units per tick
    uint8_t porta_down_speed;         // 2xx memory, 4 xx period units per tick
    uint8_t fine_porta_up;            // E1x memory, 4 x period units
    uint8_t fine_porta_down;          // E2x memory, 4 x period units
    uint8_t xfine_up_speed;           // X1x memory, x period units
    uint8_t xfine_down_speed;         // X2x memory, x period units
    uint8_t volume_slide;             // Axy memory (x up, y down), shared with 5xy and 6xy
    uint8_t fine_volume_up;           // EAx memory, 0..15
    uint8_t fine_volume_down;         // EBx memory, 0..15
    uint8_t global_slide;             // Hxy memory (x up, y down)
    uint8_t panning_slide;            // Pxy memory (x right, y left)
    uint8_t offset_memory;            // 9xx memory: the offset in 256-sample steps
    uint8_t vibrato_pos256;           // phase 0..255 of a 256-step cycle; 128..255 the 2nd half
    uint8_t vibrato_speed256;         // 256ths of a cycle per tick, 0..60 (x of 4xy times 4)
    uint8_t vibrato_depth;            // 0..15
    uint8_t tremolo_pos256;           // phase 0..255 of a 256-step cycle
    uint8_t tremolo_speed256;         // 256ths of a cycle per tick, 0..60 (x of 7xy times 4)
    uint8_t tremolo_depth;            // 0..15
    uint8_t wave_control;             // E4x low nibble, E7x high nibble: waveform, 4 keeps phase
    uint8_t tremor_memory;            // Txy memory: x + 1 ticks on, y + 1 off
    uint8_t tremor_state;             // bit 7 set: on phase; bits 0..6 ticks left, counting down
    uint8_t retrig_volume;            // Rxy memory x: volume code 0..15
    uint8_t retrig_interval;          // Rxy memory y: ticks between retriggers, 0..15
    uint8_t retrig_count;             // ticks counted towards the interval, running across rows
    uint8_t loop_row;                 // E60: pattern loop start row, 0..255
    uint8_t loop_count;               // E6x: loop passes left, 0..15
    // What the channel's voice was last given (FT2 sends only what a tick flagged).
    uint32_t sent_volume;  // final volume 0..256
    uint8_t sent_panning;  // final panning 0 (left)..255 (right)
    uint16_t sent_period;  // final period its step was worked out from; 0: none
};

// FT2_UPDATE_* values of Ft2Channel::update_flags.
constexpr uint8_t FT2_UPDATE_PITCH = 1;
constexpr uint8_t FT2_UPDATE_VOLUME = 2;
constexpr uint8_t FT2_UPDATE_PANNING = 4;
constexpr uint8_t FT2_UPDATE_TRIGGER = 8;  // start the sample in use on the channel's other voice
constexpr uint8_t FT2_UPDATE_QUICK = 16;   // move the gains in 5 ms instead of a whole tick

// The song position and values under FastTracker 2's rules: a down-counting tick counter, the
// pattern delay and the targets of breaks, jumps and loops, applied when the row's last tick
// ends.
struct Ft2Song
{
    Relaxed<int32_t> order_pos;  // position in the order table; written by the rendering thread
    Relaxed<int32_t> row;        // row of its pattern; written by the rendering thread
    int32_t tick;            // tick within the row, 0..speed - 1 (0 on a pattern delay's repeat)
    Relaxed<int32_t> speed;  // ticks per row, 1..31; 0 (F00) ends the song; as order_pos
    int32_t global_volume;   // 0..64
    uint16_t counter;        // ticks left in the row, counting down; reloaded with the speed
    int32_t jump_order;      // order position a Bxx leads to; -1 for none this row
    uint8_t break_row;       // row where the next pattern (or a loop) starts, 0..255
    uint8_t position_jump;   // 1: Bxx or Dxx this row; the next order at the break row
    uint8_t loop_jump;       // 1: E6x jumps back to the break row of this pattern
    uint8_t delay_request;   // EEx this row: x + 1 passes in all; 0 for none
    uint8_t delay_left;      // passes left of the row being repeated; 0 when none runs
    uint8_t ended;           // 1: the song ends before its next row (no pass left, or F00)
};

// FastTracker 2's two constants of an output rate, rounded once to whole numbers: 2^24 x
// 8363 Hz / rate for the linear table, 65536 x 1712 x 8363 Hz / rate for Amiga periods; a
// host's pitch factor multiplies both before the rounding.
struct Ft2StepFactors
{
    uint32_t linear;
    uint32_t amiga;
};

// FastTracker 2's play state of a song.
struct Ft2Play : SongPlay
{
    Ft2Song song;
    Ft2Channel channels[CHANNEL_COUNT];
    Ft2StepFactors factors;  // the step constants at factors_rate and factors_pitch
    uint32_t factors_rate;   // the rate they are for; 0: none yet
    uint32_t factors_pitch;  // the pitch factor they are for, 16.16
};

}  // namespace tolv::ft2
