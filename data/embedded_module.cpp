// The empty module image, kept until the song is embedded from data/song.xm (which then
// defines these two symbols in place of this file).

#include "data/embedded_module.h"

const uint8_t embedded_module[1] = {0};
const uint32_t embedded_module_size = 0;
