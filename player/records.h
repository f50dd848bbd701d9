// The player's shared records: song state, the loaded module (patterns, instruments, samples),
// the mixer voices, the native rules' sequencer channels and the per-block statistics. One
// player's instances of them all live in its Player record (player/player_record.h); the
// FastTracker 2 rules keep their own channel record in player/ft2/records.h.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolv
{

// [SECTION] Constants

constexpr int BLOCK_FRAMES = 1024;                            // frames per block
constexpr int RING_BLOCKS = 16;                               // blocks per ring
constexpr int RING_FRAMES = BLOCK_FRAMES * RING_BLOCKS;       // 16384 frames
constexpr int BLOCK_BYTES = BLOCK_FRAMES * 4;                 // 4096 bytes of 16-bit stereo
constexpr int OUTPUT_RING_BYTES = BLOCK_BYTES * RING_BLOCKS;  // 65536
constexpr int CHANNEL_COUNT = 32;                             // sequencer channels
constexpr int VOICE_COUNT = 64;                               // voice i and i + 32 pair up
constexpr int MAX_SAMPLES = 16;                               // samples per instrument
constexpr int NOTE_COUNT = 96;                                // notes 1..96 of a cell
constexpr int ENVELOPE_POINTS = 12;
constexpr int HEADER_BYTES = 336;  // file header read before the loader runs
constexpr int TITLE_SIZE = 21;     // 20 name characters and the ending 0
constexpr int NAME_SIZE = 23;      // an instrument's or sample's 22 name characters and the 0

// Channel update requests (Channel::update_flags).
constexpr uint8_t UPDATE_PITCH = 1;
constexpr uint8_t UPDATE_VOLUME = 2;
constexpr uint8_t UPDATE_PANNING = 4;
constexpr uint8_t UPDATE_TRIGGER = 8;  // start the sample anew on the other voice of the pair
constexpr uint8_t UPDATE_REWIND = 16;  // current voice back to position 0

// Cell values.
constexpr uint8_t NOTE_KEY_OFF = 97;

// Sample loop types (Sample::loop_type).
constexpr uint8_t LOOP_NONE = 0;
constexpr uint8_t LOOP_FORWARD = 1;
constexpr uint8_t LOOP_PINGPONG = 2;
constexpr uint8_t LOOP_STORED = 3;  // the file's type 3: no loop (FT2 rules: ping-pong)

constexpr uint8_t PACKING_4BIT = 0xAD;  // Sample::packing of 4-bit delta-packed data

// Envelope type bits (Instrument::volume_type, panning_type).
constexpr uint8_t ENVELOPE_ON = 1;
constexpr uint8_t ENVELOPE_SUSTAIN = 2;
constexpr uint8_t ENVELOPE_LOOP = 4;

// A value that one thread writes and another reads while the player runs. Relaxed order is
// enough: readers want a recent value of one word, never an ordering with other data. The
// operators keep the sequencer's and renderer's arithmetic readable.
template <typename T> struct Relaxed
{
    std::atomic<T> value{};

    Relaxed() = default;
    Relaxed(const Relaxed &) = delete;
    operator T() const { return value.load(std::memory_order_relaxed); }
    Relaxed &operator=(T v)
    {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    Relaxed &operator+=(T v) { return *this = T(*this + v); }
    Relaxed &operator-=(T v) { return *this = T(*this - v); }
    Relaxed &operator++() { return *this += T(1); }
    Relaxed &operator--() { return *this -= T(1); }
    T load() const { return value.load(std::memory_order_relaxed); }
    void store(T v) { value.store(v, std::memory_order_relaxed); }
};

// [SECTION] The loaded module

struct PatternSlot;
struct Instrument;

// One per player. The running fields are the sequencer's; the header fields come from the
// file's first 336 bytes (raw in `header`, where the names stay).
struct SongState
{
    PatternSlot *patterns;       // pattern_count slots, set by the loader
    Instrument *instruments;     // instrument_count (low byte) records, after the pattern table
    uint32_t frames_to_tick;     // frames left until the next tick; 0: a tick is due now
    int32_t global_volume;       // 0..64; 64 when a module starts
    int32_t tick;                // tick within the row; 0 is the row's first tick
    int32_t speed;               // ticks per row
    Relaxed<int32_t> order_pos;  // position in order_table; written by the output thread
    Relaxed<int32_t> row;        // row of the current pattern; written by the output thread
    int32_t delay_ticks;         // extra ticks of a running pattern delay; 0 otherwise
    int32_t next_order;          // order position for the next row tick, -1 for none
    int32_t next_row;            // row for the next row tick, -1 for none
    uint32_t elapsed_ms;         // milliseconds of sound rendered since the start
    int32_t channel_count;       // 1..32, channels of the module's patterns
    uint8_t global_slide;        // global volume slide memory
    Relaxed<uint32_t> frames_per_tick;  // 2.5 x the output rate / BPM, truncated; for BPM 0 as 1
    Relaxed<uint32_t> bpm;              // beats per minute the tick length was set from, 0..255

    // Header fields, file offsets 64..335.
    uint16_t song_length;       // valid entries of order_table, 1..256
    uint16_t restart_pos;       // order position after the song's end
    uint16_t header_channels;   // channel count as the file states it
    uint16_t pattern_count;     // entries of the pattern table (stored + empty ones)
    uint16_t instrument_count;  // only the low byte counts
    uint16_t flags;             // bit 0: linear frequency table; clear: Amiga periods
    uint16_t default_speed;     // ticks per row at the start
    uint16_t default_bpm;       // beats per minute at the start
    uint8_t order_table[256];   // pattern number for each order position

    uint8_t header[HEADER_BYTES];  // the file's first 336 bytes as read, little-endian
};

// 5 bytes, one per row and channel.
struct Cell
{
    uint8_t note;        // 0 none; 1..96 a note; 97 key off
    uint8_t instrument;  // 0 none; 1..instrument_count (FT2 rules keep any number the file has)
    uint8_t volume;      // volume column byte
    uint8_t effect;      // effect type
    uint8_t param;       // effect parameter
};
static_assert(sizeof(Cell) == 5);

struct PatternSlot
{
    uint16_t rows;         // number of rows, 1..65535
    uint16_t packed_size;  // packed bytes in the file; 0: the pattern has no data
    Cell *cells;           // rows x channel_count cells, row by row; zero where the file gave none
};

struct EnvelopePoint
{
    uint16_t x;  // tick position
    uint16_t y;  // value, 0..64
};

// One heap block per sample: this header, then the data it points to.
struct Sample
{
    uint32_t length;       // in samples (not bytes)
    uint32_t loop_start;   // in samples; 0 without a loop
    uint32_t loop_length;  // in samples; length without a loop; loop_start + loop_length <= length
    uint8_t volume;        // default volume 0..64
    int8_t finetune;       // -128..127, 1/128 semitone
    uint8_t is_16bit;      // 1 when the file stored 16-bit data
    uint8_t panning;       // default panning 0..255
    int8_t relative_note;  // semitones added to the cell's note
    uint8_t packing;       // the file's packing byte; PACKING_4BIT for 4-bit packed data
    uint8_t loop_type;     // LOOP_NONE, LOOP_FORWARD, LOOP_PINGPONG, LOOP_STORED
    int16_t *data;         // length + 3 values; data[loop end] is the interpolation guard
    char name[NAME_SIZE];  // printable ASCII, trailing spaces cut, 0-ended
};

struct Instrument
{
    uint32_t sample_count;                            // 0..16
    Sample *samples[MAX_SAMPLES];                     // first sample_count set, rest null
    uint8_t note_samples[NOTE_COUNT];                 // sample index per note 0..95; >= 16: none
    EnvelopePoint volume_envelope[ENVELOPE_POINTS];   // points 0..volume_points - 1 in use
    EnvelopePoint panning_envelope[ENVELOPE_POINTS];  // points 0..panning_points - 1 in use
    uint8_t volume_points;                            // points in use, 0..12
    uint8_t panning_points;                           // points in use, 0..12
    uint8_t volume_sustain;                           // point index 0..11
    uint8_t volume_loop_start;                        // point index 0..11
    uint8_t volume_loop_end;                          // point index 0..11
    uint8_t panning_sustain;                          // point index 0..11
    uint8_t panning_loop_start;                       // point index 0..11
    uint8_t panning_loop_end;                         // point index 0..11
    uint8_t volume_type;         // ENVELOPE_ON | _SUSTAIN | _LOOP; native: 0 below 2 points
    uint8_t panning_type;        // same bits
    uint8_t auto_vibrato_type;   // 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t auto_vibrato_sweep;  // ticks from a note to the full depth, 0..255; 0: at once
    uint8_t auto_vibrato_depth;  // 0..255; the offset is wave (-64..64) * depth / 64 period units
    uint8_t auto_vibrato_rate;   // phase advance per tick, 0..255 of a 256-step cycle
    uint16_t fadeout;            // fade-out per tick, 0..65534 of 65536: twice the file's value
    uint16_t file_fadeout;       // the file's fade-out, 0..65535 of 32768 per tick (FT2 rules)
    char name[NAME_SIZE];        // printable ASCII, trailing spaces cut, 0-ended
};

// [SECTION] Voices and channels

// What the mixer plays. Voice i and i + 32 form the pair of channel i.
struct Voice
{
    uint32_t index;             // 0..63, set at start, never changed
    int32_t volume;             // final volume 0..128; with fine gains 0..256
    int32_t panning;            // final panning 0 (left)..255 (right)
    int32_t start_offset;       // sample position of the next note's start, in samples
    int32_t target_right;       // gain the mixer moves toward, value / 255 (fine: / 2^28)
    int32_t target_left;        // gain the mixer moves toward, value / 255 (fine: / 2^28)
    int32_t pos_int;            // sample position, integer part
    uint32_t step_frac;         // step per frame, fraction in 2^-32 sample
    uint32_t step_int;          // step per frame, integer part; 1 at start
    int32_t ramp_right_target;  // target_right when the running ramp was set up
    int32_t ramp_left_target;   // target_left when the running ramp was set up
    float ramp_right_delta;     // right gain change per frame during the ramp
    float ramp_left_delta;      // left gain change per frame during the ramp
    const Sample *sample;       // sample being played; null when the voice is silent
    uint32_t pos_frac;          // sample position, fraction in 2^-32 sample
    uint32_t direction;         // 0 forward, 1 backward (ping-pong)
    int32_t current_right;      // gain the mixer is at, value / 255 (fine: / 2^28)
    int32_t current_left;       // gain the mixer is at, value / 255 (fine: / 2^28)
    int32_t ramp_frames;        // 0..ramp_length frames left in the gain ramp; 0: no ramp
    int32_t ramp_length;        // frames of a ramp toward new targets; 0: RAMP_FRAMES (128)
    uint8_t fine_gains;  // 0: volume 0..128, gains value / 255; 1 (FT2 rules): volume 0..256,
                         // gains value / 2^28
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
};

// [SECTION] Output

// Written by the renderer for each block, read by the control interface from any thread.
struct BlockStats
{
    Relaxed<uint32_t> levels;   // bits 16..31 mean |left|, bits 0..15 mean |right|, 0..32768
    Relaxed<uint32_t> time_ms;  // elapsed_ms at the end of the block
};

}  // namespace tolv
