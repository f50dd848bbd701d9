// The XM module the program plays, carried in its initialised data. The main sequence parses
// it into the note grid and starts the player on it with its real length. While no song is
// embedded the image is empty: the grid stays blank and the program runs without sound.
#pragma once

#include <cstdint>

extern const uint8_t embedded_module[];
extern const uint32_t embedded_module_size;  // bytes of embedded_module; 0 = no song
