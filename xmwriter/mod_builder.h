// ModBuilder writes real MOD module bytes, as the Amiga trackers and their successors store
// them: 31-sample modules with any four-byte signature (M.K., xCHN, xxCH, FLT4, FLT8, ...) and
// the older 15-sample modules without one; notes as Amiga periods, samples as 8-bit signed data.
//
// Nothing is validated, as with XmBuilder: a test that needs a damaged or odd module sets the
// value and gets exactly those bytes, so the loader's checks and conversions can be tested.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ModCell
{
    uint16_t period = 0;  // Amiga period, 12 bits (0 no note; ProTracker writes 113..856)
    uint8_t sample = 0;   // 0 none, 1..31; stored as two nibbles, so up to 255 can be written
    uint8_t effect = 0;   // effect type 0..15
    uint8_t param = 0;    // effect parameter
};

// A stored pattern: always 64 rows of `channels` cells.
struct ModPattern
{
    std::map<int, ModCell> cells;  // key row * 256 + channel; absent cells are empty
};

struct ModSample
{
    std::string name;          // 22 bytes written, raw
    std::vector<int8_t> data;  // 8-bit signed values; an odd count is padded with one 0
    uint8_t finetune = 0;      // the byte as stored: low nibble a signed -8..7 in 1/8 semitone
    uint8_t volume = 64;       // 0..64 (the byte as stored)
    uint16_t loop_start = 0;   // in words (2 bytes)
    uint16_t loop_length = 1;  // in words; 1 (or 0) is no loop, as trackers write it
    int length_override = -1;  // >= 0: written as the length in words instead of the data's
};

struct ModBuilder
{
    std::string name;  // 20 bytes written, raw
    // Written at byte 1080 of a 31-sample module (4 bytes, raw); ModSignature() gives the usual
    // one for a channel count. "FLT8" with 8 channels writes StarTrekker's 8-channel layout:
    // each pattern as two stored 4-channel patterns (channels 1-4, then 5-8), and the order
    // table naming the first of the two (2 x the pattern number).
    std::string signature = "M.K.";
    bool fifteen_samples = false;  // the Soundtracker layout: 15 samples, no signature
    int channels = 4;              // cells per row in the stored patterns
    // The order table (up to 128 entries written, the rest 0); the song length byte is its
    // size. Entries past a shorter song length (override) are the "hidden" orders.
    std::vector<uint8_t> orders;
    int song_length_override = -1;  // >= 0: written instead of orders.size()
    // The byte after the song length: restart position (NoiseTracker), 127 (ProTracker) or a
    // tempo (Soundtracker). -1 writes what the trackers write: 127, or 120 for 15 samples.
    int restart = -1;
    std::vector<ModPattern> patterns;  // written in order, exactly these (the loader derives the
                                       // count from the order table)
    std::vector<ModSample> samples;    // up to 31 (15) headers written; missing ones are empty

    // Adds an empty pattern and returns its number.
    int AddPattern();
    // The cell at (row, channel) of a pattern, created empty on first use.
    ModCell &At(int pattern, int row, int channel);
    // Sets a cell; returns it for further changes.
    ModCell &SetNote(int pattern, int row, int channel, int period, int sample = 0, int effect = 0,
                     int param = 0);
    // Adds a sample and returns its number (1-based, as cells use it).
    int AddSample(const ModSample &sample);

    std::vector<uint8_t> Build() const;
};

// The signature a tracker writes for a channel count: "M.K." for 4, "xCHN" below 10, "xxCH"
// from 10 on.
std::string ModSignature(int channels);

// The period a tracker stores for an XM note number (1 = C-0 .. 96 = B-7, so ProTracker's C-1 is
// XM's C-3, note 37) and a finetune of -8..7: ProTracker's period tables for its three octaves
// (XM notes 37..72), each octave below doubled and each above halved (truncated), as the
// trackers with more octaves extend them. 0 for a note outside 1..96 or a finetune outside
// -8..7.
int ModPeriod(int note, int finetune = 0);
