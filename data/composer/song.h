// The program's song as plain data: instruments with their synthesised samples and envelopes,
// and the patterns and order table of the arrangement. compose.cpp hands it to the module
// writer; keeping it apart lets the arrangement read as music, not as file layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/composer/synth.h"

namespace compose
{

// One pattern cell exactly as the module stores it.
struct Cell
{
    uint8_t note = 0;        // 0 none, 1..96 C-0..B-7, 97 key-off
    uint8_t instrument = 0;  // 0 none, else 1-based
    uint8_t volume = 0;      // volume column byte (0x10..0x50 set volume, 0x60.. commands)
    uint8_t effect = 0;      // effect number 0..35
    uint8_t param = 0;       // effect parameter
};

struct EnvelopeDesc
{
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (tick, value 0..64)
    int sustain = -1;                                   // point index, -1 none
    int loop_start = -1;                                // point index, -1 none
    int loop_end = -1;
};

struct SampleDesc
{
    std::string name;
    SynthSample synth;
    int volume = 64;    // 0..64
    int panning = 128;  // 0..255
};

struct InstrumentDesc
{
    std::string name;
    std::vector<SampleDesc> samples;
    uint8_t note_samples[96] = {};  // sample index for each note
    EnvelopeDesc volume_envelope;
    EnvelopeDesc panning_envelope;
    uint16_t fadeout = 0;  // volume fall per tick in 1/32768 of full
    int vibrato_type = 0;  // 0 sine, 1 square, 2 ramp down, 3 ramp up
    int vibrato_sweep = 0;
    int vibrato_depth = 0;
    int vibrato_rate = 0;
};

struct PatternDesc
{
    int rows = 64;
    std::vector<Cell> cells;  // rows x channels, row by row
};

struct SongDesc
{
    std::string name;
    int channels = 0;
    int speed = 6;  // ticks per row
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> orders;
    std::vector<PatternDesc> patterns;
    std::vector<InstrumentDesc> instruments;
};

SongDesc ComposeSong();

}  // namespace compose
