// The module loader: opens an input source, tells what it holds (an XM module, a MOD module,
// or neither), reads the module through it into the module's records (player/records.h), all
// in a private heap of the module's own, and releases the whole heap at once when the module
// goes. Nothing of a module is freed on its own. The XM format is read here, MOD files in
// player/mod_format.
#pragma once

#include "player/records.h"
#include "player/sources.h"

#include <cstddef>
#include <cstdint>

namespace tolv
{

// [SECTION] The heap

struct HeapBlock;  // a block with its header, as handed out

// Everything of a loaded module comes from it in zero-filled blocks, released only as a whole.
// A chain of calloc blocks rather than one arena: modules hold a few hundred blocks at most, and
// calloc leaves the pages of large empty patterns untouched until they are written. A byte
// limit keeps a corrupt module from asking for more than it could ever need.
struct PlayerHeap
{
    HeapBlock *blocks;  // most recent first
    size_t used;        // bytes handed out, headers included
    size_t limit;       // most bytes the heap may hand out
    bool exists;        // between CreatePlayerHeap and DestroyPlayerHeap
};

// Zero-filled block of `size` bytes, 16-byte aligned; null without a heap, past the limit or
// when the system has no memory.
void *PlayerAlloc(PlayerHeap &heap, size_t size);

// [SECTION] Loading

// Why a load failed.
enum LoadFailure : int32_t
{
    LOAD_FINE = 0,
    LOAD_NOTHING_TO_READ = 1,  // no source, or one that holds no bytes (a missing file)
    LOAD_TRUNCATED = 2,        // a header or a pattern reaches past the end of the source
    LOAD_INVALID = 3,          // a count or size the player cannot play
    LOAD_NO_MEMORY = 4,        // the heap's limit or the system's memory
    LOAD_NOT_A_MODULE = 5,     // neither an XM module nor a MOD module
};

struct LoadError
{
    int32_t failure;  // LoadFailure
    char text[160];   // what failed, in words; empty for LOAD_FINE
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
    bool mod_modules;               // MOD files load as FastTracker 2 converts them; else they
                                    // are refused (the native rules play XM modules only)
};

extern const LoadRules native_load_rules;
extern const LoadRules ft2_load_rules;

// A player's module with what loading it takes: the heap it lives in, the source it is read
// through (and the resource table registered for that), and why the last load failed.
struct ModuleStore
{
    Module module;       // read-only once loaded; all zero while none is
    PlayerHeap heap;     // exists exactly while a module is loaded
    SourceState source;  // the source of the load under way; the resource table stays
    LoadError error;     // why the last load failed
};

// [SECTION] What a source holds

// Where a MOD module's parts lie, as its header and size tell.
struct ModLayout
{
    int32_t samples;        // sample headers: 31, or 15 in the Soundtracker layout
    int32_t channels;       // cells per row, 1..99 (the player plays 32 at most)
    int32_t patterns;       // patterns stored before the sample data, 1..256
    int32_t patterns_at;    // byte offset of the first pattern: 1084, 1088 or 600
    bool split_patterns;    // StarTrekker's 8 channels: each pattern stored as two 4-channel
                            // halves, the order table naming twice the pattern's number
    bool song_orders_only;  // the patterns are those the song's orders name (FT2 counts all
                            // 128 entries, and those name more than the file holds)
    uint8_t ft2_reading;    // FT2_* (records.h)
    char signature[5];      // the bytes at 1080 as Module::signature keeps them; "" for 15
};

// What the source's bytes are, judged without loading them. The source is left at its start.
struct Identification
{
    uint8_t format;   // FORMAT_XM, FORMAT_MOD, or 0 for neither
    ModLayout mod;    // a MOD's layout
    LoadError error;  // format 0: why not: LOAD_NOT_A_MODULE, or for a MOD signature
                      // LOAD_TRUNCATED (patterns past the end) or LOAD_INVALID (channels)
};

// Tells an XM module by its identification text, then a 31-sample MOD by its signature, then a
// 15-sample MOD (which has none) only when its header and patterns are plausible throughout.
// Nonzero when the source holds a module of either format.
int IdentifyModule(SourceState &source, Identification &id);

// [SECTION] Reading a module

// Opens `kind` on `source_address` (a memory source's size, or a resource's executable module,
// in `size_or_module`), creates the heap, reads the module and closes the source. Nonzero on
// success; on failure store.error says why and the heap is released again. A module already
// loaded is released first.
int LoadModuleFrom(ModuleStore &store, const InputSource &kind, const void *source_address,
                   uint32_t size_or_module, const LoadRules &rules);
// Reads an XM module through the open source into the store's module and heap: the file
// header from the source's start, then the rest. Nonzero on success, 0 with store.error set
// (whatever it allocated stays in the heap).
int ReadXmModule(ModuleStore &store, const LoadRules &rules);

// Destroys the heap with the module in it and empties the module record. May run more than
// once.
void ReleaseModule(ModuleStore &store);

// `count` name bytes as the player keeps names: printable ASCII (others become '?', a 0 ends
// the name), trailing spaces cut, 0-ended in `to`, which holds count + 1.
void CopyName(char *to, const uint8_t *from, int count);

// [SECTION] What both formats' readers share

// Records why the load failed in `error`; returns 0 for the caller to return.
int FailLoad(LoadError &error, LoadFailure failure, const char *format, ...);
// The 20 name bytes in 0x20..0x7F, in order, 0-ended in `title` (TITLE_SIZE).
void CopyTitle(char *title, const uint8_t *name);
// `length` signed 8-bit values from the source, each widened to 16 bits (value x 256) in
// `data`; values the source does not hold stay as `data` had them.
void ReadSigned8(SourceState &source, int16_t *data, uint32_t length);
// The interpolation guard behind a sample's loop end: the loop's first value for a forward
// loop, its last for a ping-pong loop; without a loop it stays as the block had it (0).
void SetLoopGuard(Sample &s, int16_t *data);

}  // namespace tolv
