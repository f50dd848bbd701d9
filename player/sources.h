// Input sources: the loader reads a module only through four operations, so the same loader
// reads a module in memory, one the program carries compiled in (a named resource), or a file.
// A source lives for one load; the start chooses it by its flags and the loader opens it.
#pragma once

#include <cstdint>

namespace tolv
{

struct SystemFile;
struct InputSource;

// Named data compiled into the program, for starts with neither source flag: the program
// registers its table (player.h) and the resource source finds entries in it by name.
struct ResourceEntry
{
    const char *name;
    const uint8_t *data;
    uint32_t size;
};

// A player's source: what the open source reads from, and the resource table the program
// registered, which stays across loads.
struct SourceState
{
    int64_t size;                    // bytes the source holds (a file's size once open)
    int64_t pos;                     // position of the next read; may pass size
    const uint8_t *base;             // first byte of a memory or resource source
    SystemFile *file;                // open file of the file source; null otherwise
    const InputSource *ops;          // the chosen source's operations
    const ResourceEntry *resources;  // the registered table of named data; null for none
    int resource_count;              // entries of that table
};

struct InputSource
{
    void (*open)(SourceState &s, const void *source);  // prepares the source; no result
    void (*read)(SourceState &s, void *destination, int64_t count);  // up to count bytes
    void (*seek)(SourceState &s, int64_t distance, int method);      // 0: from the start; else on
    void (*close)(SourceState &s);                                   // ends the use of the source
};

extern const InputSource memory_source;
extern const InputSource file_source;
extern const InputSource resource_source;

// Bytes the source can still deliver from the current position; 0 at or past the end.
int64_t SourceRemaining(const SourceState &s);

}  // namespace tolv
