// The music sync's own copy of the module's notes: one byte per field, per pattern, channel
// and row, in a fixed record the visuals index directly. It is filled once from the XM image
// at start-up and never follows the player; the activity fields beside it are driven by the
// clock (sync/activity.h).
#pragma once

#include <cstdint>

constexpr int GRID_PATTERNS = 133;      // pattern blocks 0..132
constexpr int GRID_CHANNELS = 32;       // channels a module may have, and activity slots
constexpr int GRID_CHANNEL_SLOTS = 33;  // plane slots; slot 32 is never written by a parse
constexpr int GRID_ROWS = 64;           // rows per pattern block
constexpr int GRID_ORDERS = 256;        // entries of the order table
constexpr int GRID_INSTRUMENTS = 256;   // one activity per instrument byte value

// One pattern of the module as five planes of bytes, each addressed [channel][row], so that
// byte channel * 64 + row of a plane holds that cell's field as the XM cell stores it.
struct PatternBlock
{
    uint8_t note[GRID_CHANNEL_SLOTS][GRID_ROWS];        // 0 none, 1..96 notes, 97 key-off
    uint8_t instrument[GRID_CHANNEL_SLOTS][GRID_ROWS];  // 0 none, else instrument from 1
    uint8_t volume[GRID_CHANNEL_SLOTS][GRID_ROWS];      // volume-column byte
    uint8_t effect[GRID_CHANNEL_SLOTS][GRID_ROWS];      // effect type
    uint8_t param[GRID_CHANNEL_SLOTS][GRID_ROWS];       // effect parameter
};

struct NoteGrid
{
    uint8_t order_table[GRID_ORDERS];        // copy of the module's order table, all 256 entries
    PatternBlock patterns[GRID_PATTERNS];    // block p holds pattern p
    float channel_activity[GRID_CHANNELS];   // 0.0..1.0, 1.0 at a struck note, falls linearly
    uint8_t last_instrument[GRID_CHANNELS];  // instrument byte of the channel's last struck note
    uint8_t last_note[GRID_CHANNELS];        // note byte 1..95 of the channel's last struck note
    float instrument_activity[GRID_INSTRUMENTS];  // >= 0.0, sum over the active channels
    int32_t last_time;                            // ms, now_ms of the previous update
    float activity_duration;                      // ms for a fall from 1.0 to 0.0; 0 drops at once
    int32_t last_row;                             // 0..63, row of the previous update
};

// The program's grid: filled by the main sequence, updated by the frame loop (main thread).
extern NoteGrid note_grid;

// Fills the planes and the order table of `grid` from the XM image `module` of `size` bytes
// and resets the activity (all channels 0, duration 1.0 ms, last time 0). Fields a packed cell
// leaves out keep what the planes held. Returns nonzero when the image was well-formed (1 to
// 32 channels, at most 133 patterns of at most 64 rows, every byte inside the image); otherwise
// it writes what lies inside both the image and the grid, and returns 0.
int ParseNoteGrid(const uint8_t *module, uint32_t size, NoteGrid *grid);

static_assert(sizeof(PatternBlock) == 5 * GRID_CHANNEL_SLOTS * GRID_ROWS, "planes are packed");
