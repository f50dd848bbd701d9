// FastTracker 2's sequencer: the engine table the song's start chooses for FastTracker 2's
// rules. Its rows and ticks, effects and hand-over to the voices are the rest of player/ft2/.
#pragma once

#include "player/song/song.h"

namespace tolv::ft2
{

extern const Engine engine;

}  // namespace tolv::ft2
