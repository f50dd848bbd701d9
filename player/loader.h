// The module loader: reads an XM module through an input source into the song state, the
// pattern table, the instruments and their 16-bit samples, all in the player's heap.
#pragma once

#include <cstdint>

// Loads the module whose first 336 bytes are in song.header, reading the rest through the
// open source; nonzero on success, 0 on failure (whatever it allocated stays in the heap).
int LoadModule();

// Chooses and opens the source by `flags` (SOURCE_MEMORY, SOURCE_FILE, else a resource name),
// creates the heap, reads the header, loads and closes the source. Nonzero on success; on
// failure the heap is released again. A module already loaded is released first.
int LoadModuleFrom(const void *source_address, uint32_t size_or_module, uint32_t flags);

// Destroys the heap with the module in it and empties title. May run more than once.
void ReleaseModule();
