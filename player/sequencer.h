// The native rules' sequencer: turns the loaded module into per-channel voice settings one tick
// at a time. A tick is either a row tick (the row's cells are read) or one of the row's later
// ticks; the engine table runs them, and the song's start chooses it for the native rules.
#pragma once

#include "player/song/song.h"

namespace tolv
{

extern const Engine native_engine;

}  // namespace tolv
