// The module loader: reads an XM module through an input source into a player's song state,
// pattern table, instruments and their 16-bit samples, all in the player's heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolv
{

struct Player;

// Where the file header, kept raw in SongState::header, holds what the loader does not take
// apart: the module's name and the tracker's (20 bytes each) and the format version (16 bits,
// little-endian).
constexpr size_t FILE_NAME = 17;
constexpr size_t FILE_TRACKER = 38;
constexpr size_t FILE_VERSION = 58;

// Why a load failed.
enum LoadFailure : int32_t
{
    LOAD_FINE = 0,
    LOAD_NOTHING_TO_READ = 1,  // no source, or one that holds no bytes (a missing file)
    LOAD_TRUNCATED = 2,        // a header or a pattern reaches past the end of the source
    LOAD_INVALID = 3,          // a count or size the player cannot play
    LOAD_NO_MEMORY = 4,        // the heap's limit or the system's memory
};

struct LoadError
{
    int32_t failure;  // LoadFailure
    char text[120];   // what failed, in words; empty for LOAD_FINE
};

// What a load reads differently for the rules the module will play by: FastTracker 2's rules
// keep a few things as the file has them that the native rules read otherwise.
struct LoadRules
{
    bool keep_unknown_instruments;  // a cell's instrument number past the module's instruments
                                    // stays (it plays silence); else it reads as none
    bool stored_loop_pingpong;      // loop type 3 (both bits) plays ping-pong; else no loop
    bool short_envelopes;           // an envelope of 0 or 1 points stays on; else it is off
    bool rowless_patterns;          // a pattern of 0 rows plays 64 empty rows; else no load
    bool patternless_modules;       // a module without stored patterns loads; else no load
    bool older_layouts;             // versions 0x0102 and 0x0103 in their own layout
    bool trim_padded_orders;        // an order table padded with 0xFF loses the padded orders
    bool stereo_samples;            // a stereo sample plays as the mono mix of its halves
    bool empty_patterns_64_rows;    // a stored pattern of only empty cells plays 64 rows
};

// The rules a load follows for the start flags (RULES_FT2 or not).
const LoadRules &LoadRulesFor(uint32_t flags);

// Loads the module whose first 336 bytes are in song.header, reading the rest through the open
// source; nonzero on success, 0 on failure with p.error set (whatever it allocated stays in the
// heap).
int LoadModule(Player &p, const LoadRules &rules);

// Chooses and opens the source by `flags` (SOURCE_MEMORY, SOURCE_FILE, else a resource name),
// creates the heap, reads the header, loads and closes the source. Nonzero on success; on
// failure p.error says why and the heap is released again. A module already loaded is released
// first.
int LoadModuleFrom(Player &p, const void *source_address, uint32_t size_or_module, uint32_t flags);

// Destroys the heap with the module in it and empties the title. May run more than once.
void ReleaseModule(Player &p);

// `count` name bytes as the player keeps names: printable ASCII (others become '?', a 0 ends
// the name), trailing spaces cut, 0-ended in `to`, which holds count + 1.
void CopyName(char *to, const uint8_t *from, int count);

}  // namespace tolv
