// The loaded module's records: the song's header values, the pattern table with its unpacked
// cells, the instruments and their 16-bit samples. A load (player/loader) makes them; from then
// on nothing writes them, and both rule sets' engines read them through const pointers. What
// changes while a song plays belongs to the engines' play states.
#pragma once

#include <cstdint>

namespace tolv
{

// [SECTION] Limits

constexpr int CHANNEL_COUNT = 32;  // channels of a module's patterns, at most
constexpr int MAX_SAMPLES = 16;    // samples per instrument
constexpr int NOTE_COUNT = 96;     // notes 1..96 of a cell
constexpr int ENVELOPE_POINTS = 12;
constexpr int TITLE_SIZE = 21;  // 20 name characters and the ending 0
constexpr int NAME_SIZE = 23;   // an instrument's or sample's 22 name characters and the 0

// [SECTION] Cell values

constexpr uint8_t NOTE_KEY_OFF = 97;

// Effect numbers of Cell::effect, as the file stores them: 0..9, then A = 10 .. Z = 35.
constexpr uint8_t EFFECT_ARPEGGIO = 0x0;
constexpr uint8_t EFFECT_PORTA_UP = 0x1;
constexpr uint8_t EFFECT_PORTA_DOWN = 0x2;
constexpr uint8_t EFFECT_TONE_PORTA = 0x3;
constexpr uint8_t EFFECT_VIBRATO = 0x4;
constexpr uint8_t EFFECT_TONE_PORTA_SLIDE = 0x5;  // tone portamento and volume slide
constexpr uint8_t EFFECT_VIBRATO_SLIDE = 0x6;     // vibrato and volume slide
constexpr uint8_t EFFECT_TREMOLO = 0x7;
constexpr uint8_t EFFECT_SET_PANNING = 0x8;
constexpr uint8_t EFFECT_SAMPLE_OFFSET = 0x9;
constexpr uint8_t EFFECT_VOLUME_SLIDE = 0xA;
constexpr uint8_t EFFECT_POSITION_JUMP = 0xB;
constexpr uint8_t EFFECT_SET_VOLUME = 0xC;
constexpr uint8_t EFFECT_PATTERN_BREAK = 0xD;
constexpr uint8_t EFFECT_EXTENDED = 0xE;  // Exy: the sub-effect x below
constexpr uint8_t EFFECT_SET_SPEED = 0xF;
constexpr uint8_t EFFECT_GLOBAL_VOLUME = 16;      // G
constexpr uint8_t EFFECT_GLOBAL_SLIDE = 17;       // H
constexpr uint8_t EFFECT_KEY_OFF = 20;            // K
constexpr uint8_t EFFECT_ENVELOPE_POSITION = 21;  // L
constexpr uint8_t EFFECT_PANNING_SLIDE = 25;      // P
constexpr uint8_t EFFECT_RETRIG = 27;             // R: multi-retrigger with volume change
constexpr uint8_t EFFECT_TREMOR = 29;             // T
constexpr uint8_t EFFECT_EXTRA_FINE_PORTA = 33;   // X
constexpr int EFFECT_COUNT = 36;                  // 0..Z

// Sub-effects x of Exy.
constexpr uint8_t EXTENDED_FINE_PORTA_UP = 0x1;
constexpr uint8_t EXTENDED_FINE_PORTA_DOWN = 0x2;
constexpr uint8_t EXTENDED_GLISSANDO = 0x3;
constexpr uint8_t EXTENDED_VIBRATO_CONTROL = 0x4;
constexpr uint8_t EXTENDED_FINETUNE = 0x5;
constexpr uint8_t EXTENDED_PATTERN_LOOP = 0x6;
constexpr uint8_t EXTENDED_TREMOLO_CONTROL = 0x7;
constexpr uint8_t EXTENDED_COARSE_PANNING = 0x8;
constexpr uint8_t EXTENDED_RETRIGGER = 0x9;
constexpr uint8_t EXTENDED_FINE_VOLUME_UP = 0xA;
constexpr uint8_t EXTENDED_FINE_VOLUME_DOWN = 0xB;
constexpr uint8_t EXTENDED_NOTE_CUT = 0xC;
constexpr uint8_t EXTENDED_NOTE_DELAY = 0xD;
constexpr uint8_t EXTENDED_PATTERN_DELAY = 0xE;

// [SECTION] Sample and envelope values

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

// [SECTION] Formats

// The file format a module was read from (Module::format); 0 while nothing is loaded.
constexpr uint8_t FORMAT_XM = 1;   // FastTracker 2's Extended Module
constexpr uint8_t FORMAT_MOD = 2;  // the Amiga trackers' module, as FastTracker 2 converts it

// How FastTracker 2 itself takes a MOD file that the player loads (Module::ft2_reading). The
// player reads what FastTracker 2 reads as FastTracker 2 does; where FastTracker 2 refuses or
// misreads a file that other players read as a module, it reads the file as they do.
constexpr uint8_t FT2_READS_IT = 0;               // as the player does (every XM module)
constexpr uint8_t FT2_UNKNOWN_SIGNATURE = 1;      // FT2 knows not the signature: it reads the file
                                                  // as a 15-sample module of 4 channels
constexpr uint8_t FT2_REFUSES_HIDDEN_ORDERS = 2;  // order entries past the song's end name
                                                  // patterns the file lacks: FT2 refuses it

// [SECTION] The records

// 5 bytes, one per row and channel.
struct Cell
{
    uint8_t note;        // 0 none; 1..96 a note; 97 key off
    uint8_t instrument;  // 0 none; 1..instrument_count (FT2 rules keep any number the file has)
    uint8_t volume;      // volume column byte
    uint8_t effect;      // effect type, EFFECT_*
    uint8_t param;       // effect parameter
};
static_assert(sizeof(Cell) == 5);

struct PatternSlot
{
    uint16_t rows;         // number of rows, 1..65535
    uint16_t packed_size;  // packed bytes in the file; 0: the pattern has no data
    const Cell *cells;     // rows x channel_count cells, row by row; zero where the file gave none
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
    const int16_t *data;   // length + 3 values; data[loop end] is the interpolation guard
    char name[NAME_SIZE];  // printable ASCII, trailing spaces cut, 0-ended
};

struct Instrument
{
    uint32_t sample_count;                            // 0..16
    const Sample *samples[MAX_SAMPLES];               // first sample_count set, rest null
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

// What a load makes of a module: the song's values from the file header, and the tables of
// patterns and instruments in the heap. All zero (no tables) while nothing is loaded.
struct Module
{
    const PatternSlot *patterns;    // pattern_count slots
    const Instrument *instruments;  // instrument_count (low byte) records; at least one
    int32_t channel_count;          // 1..32, channels of the module's patterns
    uint16_t song_length;           // valid entries of order_table, 1..256
    uint16_t restart_pos;           // order position after the song's end
    uint16_t header_channels;       // channel count as the file states it
    uint16_t pattern_count;         // entries of the pattern table (stored + empty ones)
    uint16_t instrument_count;      // only the low byte counts
    uint16_t flags;                 // bit 0: linear frequency table; clear: Amiga periods
    uint16_t default_speed;         // ticks per row at the start
    uint16_t default_bpm;           // beats per minute at the start
    uint8_t order_table[256];       // pattern number for each order position
    uint16_t version;               // an XM file's format version (0x0104 for most); 0 for MOD
    uint8_t format;                 // FORMAT_XM or FORMAT_MOD
    uint8_t ft2_reading;            // FT2_*: how FastTracker 2 itself takes the file
    char signature[5];              // a MOD's 4 signature bytes, printable ASCII (others '?'),
                                    // 0-ended; "" for a 15-sample MOD and for XM
    char title[TITLE_SIZE];         // the name's bytes in 0x20..0x7F, in order, 0-ended
    char name[TITLE_SIZE];          // the name as printable ASCII, trailing spaces cut
    char tracker[TITLE_SIZE];       // the tracker that wrote the file, the same way
};

// A voice on it ends before a frame: length 0, no loop, its data zeros for the interpolation.
extern const Sample silent_sample;
extern const int16_t silent_data[4];
// What a channel plays with an instrument number the module does not have: no samples, no
// envelopes, every note mapped to no sample.
extern const Instrument no_instrument;
// What a row outside its pattern reads as.
extern const Cell empty_cell;

}  // namespace tolv
