// The native rules' sequencer: turns the loaded module into per-channel voice settings one tick
// at a time. A tick is either a row tick (the row's cells are read) or one of the row's later
// ticks; the engine table (native_engine, song.h) runs them.
#pragma once

namespace tolv
{

struct Player;

// The row tick and a later tick for every channel; only the engine's tick runs them.
void ProcessRow(Player &p);
void ProcessTick(Player &p);

}  // namespace tolv
