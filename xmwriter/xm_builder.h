// XmBuilder writes real XM module bytes: header, order table, patterns (packed or unpacked),
// instruments with envelopes, auto-vibrato and several samples, sample data as 8-bit delta,
// 16-bit delta or 4-bit packed. Tests build their fixtures with it, and the program's own song
// is composed with it, so it favours a readable way of setting cells and instruments.
//
// Nothing is validated: a test that needs a broken module sets the odd value and gets exactly
// those bytes (override fields below), so the loader's checks can be tested.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum class XmEncoding
{
    DELTA8,   // 8-bit differences; values keep their high byte
    DELTA16,  // 16-bit little-endian differences
    PACKED4,  // a 16-entry table of 8-bit deltas, then two 4-bit codes per byte, low first
};

struct XmCell
{
    uint8_t note = 0;        // 0 none, 1..96 (1 = C-0), 97 key off
    uint8_t instrument = 0;  // 0 none, 1-based
    uint8_t volume = 0;      // volume column byte (0x10..0x50 sets volume 0..64)
    uint8_t effect = 0;      // effect type 0..35
    uint8_t param = 0;       // effect parameter
};

struct XmPattern
{
    int rows = 64;                  // 0..65535; 1..256 for version 0x0102
    bool packed = true;             // false: every cell as 5 plain bytes
    std::map<int, XmCell> cells;    // key row * 256 + channel; absent cells are empty
    int packed_size_override = -1;  // >= 0: written as the header's packed size instead
    int header_length = -1;         // header length field, -1: the version's own (9; 8 for 0x0102)
    int data_padding = 0;           // bytes of 0 after the cells, counted in the packed size
};

struct XmEnvelopePoint
{
    uint16_t x;  // tick
    uint16_t y;  // value 0..64
};

struct XmEnvelope
{
    std::vector<XmEnvelopePoint> points;  // up to 12
    bool on = true;                       // only counts with points
    int sustain = -1;                     // point index, -1 for none
    int loop_start = -1;                  // point indices, -1 for no loop
    int loop_end = -1;
};

struct XmSample
{
    std::vector<int16_t> data;  // values as the player should hold them (16-bit scale)
    // Non-empty: a stereo sample (type bit 5) of `data` as the left and this as the right
    // channel, of the same length; written one after the other, each as its own differences,
    // with the loop counted in both halves. Not with PACKED4.
    std::vector<int16_t> right;
    XmEncoding encoding = XmEncoding::DELTA8;
    uint8_t loop_type = 0;     // 0 none, 1 forward, 2 ping-pong, 3 (native none, FT2 ping-pong)
    uint32_t loop_start = 0;   // in samples
    uint32_t loop_length = 0;  // in samples
    uint8_t volume = 64;       // 0..64
    int8_t finetune = 0;       // 1/128 semitone
    uint8_t panning = 128;     // 0..255
    int8_t relative_note = 0;  // semitones
    std::string name;
    std::array<int8_t, 16> packed_table = {0,    1,   2,   4,   8,  16, 32, 64,
                                           -128, -64, -32, -16, -8, -4, -2, -1};

    // Overrides for broken or hand-made fixtures.
    int64_t length_bytes_override = -1;  // >= 0: header length field in bytes
    bool use_raw_data = false;           // write raw_data instead of encoding `data`
    std::vector<uint8_t> raw_data;       // with PACKED4: the 16 table bytes, then the codes
};

struct XmInstrument
{
    std::string name;
    std::vector<XmSample> samples;           // the loader takes at most 16
    std::array<uint8_t, 96> note_samples{};  // sample index for notes 1..96
    XmEnvelope volume_envelope{{}, false};
    XmEnvelope panning_envelope{{}, false};
    uint8_t vibrato_type = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
    uint8_t vibrato_sweep = 0;
    uint8_t vibrato_depth = 0;
    uint8_t vibrato_rate = 0;
    uint16_t fadeout = 0;         // as the file stores it (the player doubles it)
    int header_size = -1;         // -1: 263 with samples, 29 without (as FastTracker 2 writes)
    int sample_header_size = 40;  // stated size of each sample header; above 40 padded with 0

    // Maps notes first..last (1..96) to sample `index`.
    void MapNotes(int first, int last, int index);
};

struct XmBuilder
{
    std::string name;  // 20 bytes written, raw (control bytes allowed)
    std::string tracker_name = "FastTracker v2.00";
    // 0x0104; 0x0102 and 0x0103 write the older layout (every instrument and sample header
    // before the patterns, the sample data after them; 0x0102 with its shorter pattern header).
    int version = 0x0104;
    int channels = 4;    // written as the channel count; cells per row
    bool linear = true;  // linear frequency table (flags bit 0)
    int speed = 6;       // ticks per row
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> orders;  // order table; song length is its size
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;

    // Overrides for broken fixtures.
    int song_length_override = -1;  // >= 0: written instead of orders.size()
    int header_size = 276;          // header size field; patterns start at 60 + this
    int instrument_count_override = -1;

    // Adds an empty pattern and returns its number.
    int AddPattern(int rows = 64);
    // The cell at (row, channel) of a pattern, created empty on first use.
    XmCell &At(int pattern, int row, int channel);
    // Sets a note cell; returns it for further changes.
    XmCell &SetNote(int pattern, int row, int channel, int note, int instrument = 0, int volume = 0,
                    int effect = 0, int param = 0);
    // Adds an instrument and returns its number (1-based, as cells use it).
    int AddInstrument(const XmInstrument &instrument);

    std::vector<uint8_t> Build() const;
};

// Note number of a name such as "C-4", "F#2" or "==" (key off); 0 for anything else.
int XmNote(const char *name);
// A sample of 8-bit values (kept as value x 256) or of 16-bit values.
XmSample XmSampleFrom8(const std::vector<int8_t> &values, XmEncoding encoding = XmEncoding::DELTA8);
XmSample XmSampleFrom16(const std::vector<int16_t> &values,
                        XmEncoding encoding = XmEncoding::DELTA16);
// The 16-bit values the player holds after loading a sample of this encoding: 8-bit encodings
// keep only the high byte (rounded), the packed encoding what its table can reach.
std::vector<int16_t> XmDecodedValues(const XmSample &sample);
// Writes module bytes to a file; false when the file cannot be opened, written or closed.
bool WriteXmFile(const char *path, const std::vector<uint8_t> &bytes);
