// The MOD format: tells a MOD module by its signature (or, for the old 15-sample modules that
// have none, by its plausibility), and reads it into the same module records an XM load makes,
// converted as FastTracker 2 converts MODs: notes from Amiga periods, its finetune, volume and
// loop units, the effects it changes on load, speed 6 at 125 BPM on the Amiga frequency table.
#pragma once

#include "player/loader.h"

#include <cstdint>

namespace tolv
{

// What the source's first bytes say of a MOD module: nonzero with `layout` filled when it is
// one. `why` gets a reason when it is not, LOAD_TRUNCATED for a signature whose patterns the
// file does not hold, LOAD_INVALID for more channels than the player plays, else
// LOAD_NOT_A_MODULE. The source is left at its start.
int IdentifyMod(SourceState &source, ModLayout &layout, LoadError &why);

// Reads the MOD module `layout` describes through the open source into the store's module and
// heap. Nonzero on success, 0 with store.error set.
int ReadModModule(ModuleStore &store, const ModLayout &layout);

// [SECTION] The conversions, as pure functions

// XM note 1..96 for an Amiga period: the first note of FastTracker 2's Amiga table whose
// period is at or below it, so a period between two notes plays the higher; 0 (no note) for 0
// and for periods below the table's lowest (1..27).
uint8_t NoteOfPeriod(uint32_t period);
// The finetune byte's low nibble, signed -8..7 in eighths of a semitone, in XM's 1/128
// semitone: 16 x the nibble (-128..112).
int8_t FinetuneOfMod(uint8_t stored);

// A sample's loop in bytes from the stored words, as FastTracker 2 reads it.
struct ModLoop
{
    uint32_t start;   // bytes; 0 without a loop
    uint32_t length;  // bytes, > 2; 0 without a loop
};
ModLoop LoopOfMod(uint32_t length_bytes, uint16_t start_words, uint16_t length_words);

// Changes a cell's effect and parameter as FastTracker 2 does on load, where the MOD meaning
// differs from the XM one it plays by.
void ConvertModEffect(uint8_t &effect, uint8_t &param);

}  // namespace tolv
