// Input sources: the loader reads a module only through four operations, so the same loader
// reads a module in memory, one the program carries compiled in (a named resource), or a file.
// A source lives for one load; the start chooses it by its flags and opens it.
#pragma once

#include "player/player.h"

#include <cstdint>

struct SystemFile;

struct InputSource
{
    void (*open)(const void *source);                // prepares the source; no result
    void (*read)(void *destination, int64_t count);  // copies up to count bytes, moves on
    void (*seek)(int64_t distance, int method);      // method 0: from the start; else relative
    void (*close)();                                 // ends the use of the source
};

// Source state, used only while a module loads.
extern int64_t source_size;         // bytes the source holds (a file's size once open)
extern int64_t source_pos;          // position of the next read; may pass source_size
extern const uint8_t *source_base;  // first byte of a memory or resource source
extern SystemFile *source_file;     // open file of the file source; null otherwise
extern const InputSource *source;   // the chosen source's operations

extern const InputSource memory_source;
extern const InputSource file_source;
extern const InputSource resource_source;

// Memory wins when both SOURCE_MEMORY and SOURCE_FILE are set; neither means a resource.
const InputSource *ChooseSource(uint32_t flags);
// Bytes the source can still deliver from the current position; 0 at or past the end.
int64_t SourceRemaining();

// The entry of that name, or null.
const ResourceEntry *FindResource(const char *name);
