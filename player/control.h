// The program's one live player, inside the library: the control interface, the offline
// renderer of player.h and the module checks use it, so a module is loaded into it only under
// the lock that also keeps the releases apart.
#pragma once

#include <cstdint>

namespace tolv
{

struct Player;

// The player the control interface plays: a static instance, zero at program start.
Player &LivePlayer();

// Loads a module into the idle live player, for use without the output thread. 0 when it does
// not load, and also while the player holds a module (it may be playing it). With `measure` the
// song is played through once without mixing for ModuleInfo::duration_ms; otherwise that reads
// 0.
int ClaimPlayer(const void *source, uint32_t size_or_module, uint32_t flags, bool measure);
// Releases what ClaimPlayer loaded, leaving the readings of an idle player. May run twice.
void ReleaseClaim();

// Loads a module into `p` (idle, or holding a module it releases first) and measures the song
// when asked: ModuleInfo::duration_ms, -1 when it does not end within MOST_MEASURED_SECONDS.
// Nonzero on success; p.error says why not.
int LoadAndMeasure(Player &p, const void *source, uint32_t size_or_module, uint32_t flags,
                   bool measure);

}  // namespace tolv
