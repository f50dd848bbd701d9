// The XM module the program plays, carried in its initialised data. The main sequence parses
// it into the note grid and starts the player on it with its real length; the same bytes are
// also the program's resource "SONG" for the player's resource source.
#pragma once

#include <cstdint>

extern const uint8_t embedded_module[];
extern const uint32_t embedded_module_size;  // bytes of embedded_module; 0 = no song

// Name of the song among the program's resources.
constexpr const char *SONG_RESOURCE = "SONG";

// Makes the program's compiled-in resources (the song) known to the player's resource source
// where the executable has no resources of its own; the start-up calls it once, where it
// takes the program's own module handle.
void RegisterProgramResources();
