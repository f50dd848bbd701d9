// The native rules' play state: the song's running values (SongState), the 32 sequencer
// channels, and the sample finetunes as E5y leaves them. The engine of sequencer, effects and
// channel_update keeps everything it changes while a song plays here, beside the floor's
// SongPlay; the module it reads stays as loaded.
#pragma once

#include "player/records.h"
#include "player/song/song.h"

#include <cstdint>

namespace tolv
{

// Channel update requests (Channel::update_flags).
constexpr uint8_t UPDATE_PITCH = 1;
constexpr uint8_t UPDATE_VOLUME = 2;
constexpr uint8_t UPDATE_PANNING = 4;
constexpr uint8_t UPDATE_TRIGGER = 8;  // start the sample anew on the other voice of the pair
constexpr uint8_t UPDATE_REWIND = 16;  // current voice back to position 0

// The song's running values by the native rules: its position, speed and volume.
struct SongState
{
    int32_t global_volume;       // 0..64; 64 when a song starts
    int32_t tick;                // tick within the row; 0 is the row's first tick
    Relaxed<int32_t> speed;      // ticks per row; written by the rendering thread
    Relaxed<int32_t> order_pos;  // position in order_table; written by the rendering thread
    Relaxed<int32_t> row;        // row of the current pattern; written by the rendering thread
    int32_t delay_ticks;         // extra ticks of a running pattern delay; 0 otherwise
    int32_t next_order;          // order position for the next row tick, -1 for none
    int32_t next_row;            // row for the next row tick, -1 for none
    uint8_t global_slide;        // global volume slide memory
};

// The sequencer's state for one pattern column; all 0 at start but `voice`. Periods are in
// the song's table units: 64 a semitone on the linear table, Amiga periods otherwise.
struct Channel
{
    uint8_t note;                // latched note 0..95 (cell note - 1)
    uint8_t update_flags;        // UPDATE_* requests to the channel update, set during a tick
    uint8_t instrument;          // latched instrument index 0..127 (cell instrument - 1)
    Voice *voice;                // voice i or voice i + 32, the one playing the channel's note
    int32_t period;              // current period; may stray past the table during slides
    int32_t volume;              // 0..64 after the channel update; may stray during a tick
    int32_t volume_offset;       // this tick's tremolo/tremor offset, -64..64
    int32_t period_offset;       // this tick's vibrato/arpeggio/auto-vibrato offset, period units
    int32_t panning;             // 0 (left)..255 (right); may stray during a tick
    int32_t volume_env_tick;     // ticks on the volume envelope's x axis, 0..65535
    int32_t volume_env_point;    // next volume envelope point to reach, 0..12
    int32_t volume_env_slope;    // 16.16 change of the value per tick
    int32_t panning_env_point;   // next panning envelope point to reach, 0..12
    int32_t panning_env_tick;    // ticks on the panning envelope's x axis, 0..65535
    int32_t panning_env_slope;   // 16.16 change of the value per tick
    int32_t auto_vibrato_ticks;  // ticks since the instrument reset, 0..sweep
    int32_t auto_vibrato_pos;    // phase 0..255
    uint8_t released;            // 1 after a key-off: sustain points are passed, fade-out runs
    uint8_t volume_env_done;     // 1: volume envelope at its last point
    uint8_t panning_env_done;    // 1: panning envelope at its last point
    uint8_t tremor_count;        // tremor phase counter, 0..tremor_on + tremor_off + 1
    int32_t volume_env_value;    // 16.16, 0..64
    int32_t envelope_volume;     // 0..64
    int32_t panning_env_value;   // 16.16, 0..64
    int32_t envelope_panning;    // 0..64, 32 the centre
    int32_t fadeout_volume;      // 0..65536; 65536 after an instrument reset
    int32_t note_period;         // period of the last note
    int32_t sample_offset;       // sample offset memory, in samples, 0..65280
    int32_t porta_target;        // tone portamento target period
    int32_t loop_row;            // pattern loop start row, 0..65535
    int32_t loop_count;          // pattern loop repeats left, 0..15
    uint8_t real_note;           // cell note + relative_note - 1, 8 bits (0..255, wrapping)
    uint8_t last_effect;         // effect number of the last row, 0..255
    uint8_t porta_down_speed;    // 2xx memory: 4 * xx period units per tick
    uint8_t porta_up_speed;      // 1xx memory: 4 * xx period units per tick
    uint8_t xfine_down_speed;    // X2y memory: y period units
    uint8_t xfine_up_speed;      // X1y memory: y period units
    uint8_t volume_slide;        // Axy memory (x up, y down), shared with 5xy and 6xy
    uint8_t panning_slide;       // Pxy memory (x right, y left)
    uint8_t retrig_volume;       // Rxy volume code x, 0..15
    uint8_t retrig_interval;     // Rxy interval y, in ticks 0..15
    uint8_t porta_speed;         // 3xx memory: 4 * xx period units per tick
    int8_t vibrato_pos;          // phase -32..31 of a 64-step cycle
    uint8_t vibrato_speed;       // phase steps per tick, 0..15
    uint8_t vibrato_depth;       // 0..15
    int8_t tremolo_pos;          // phase -32..31 of a 64-step cycle
    uint8_t tremolo_speed;       // phase steps per tick, 0..15
    uint8_t tremolo_depth;       // 0..15
    uint8_t tremor_on;           // Txy x: ticks on, less one
    uint8_t tremor_off;          // Txy y: ticks off, less one
    uint8_t wave_control;        // low 4 bits vibrato, high 4 bits tremolo waveform control
    int8_t fine_volume_slide;    // EAy/EBy memory: signed amount subtracted from the volume
    uint8_t fine_porta_up;       // E1y memory: 4 * y period units
    uint8_t fine_porta_down;     // E2y memory: 4 * y period units
    // What the channel's voice was last given: its volume, panning and pitch, and where its
    // next note starts.
    int32_t voice_volume;      // final volume 0..128
    int32_t voice_panning;     // final panning 0 (left)..255 (right)
    uint32_t voice_frequency;  // Hz the step was last worked out from; 0 none yet
    int32_t start_offset;      // sample position of the next note's start, in samples
};

// The native rules' play state of a song.
struct NativePlay : SongPlay
{
    SongState song;
    Channel channels[CHANNEL_COUNT];
    // Each sample's finetune as the song has it: the module's at the start, then as E5y sets
    // it, for every later note of that sample; [instrument index][sample slot].
    int8_t finetunes[256][MAX_SAMPLES];
};

}  // namespace tolv
