// The player's ownership, inside the library: the live player (control.cpp) and the offline
// renderer and module checks share the one set of records, so a module is loaded into an
// idle player only under the lock that also keeps the releases apart.
#pragma once

#include <cstdint>

// Loads a module into the idle player, for use without the output thread. 0 when it does not
// load, and also while the player holds a module (it may be playing it). With `measure` the
// song is played through once without mixing for ModuleInfo::duration_ms; otherwise that
// reads 0.
int ClaimPlayer(const void *source, uint32_t size_or_module, uint32_t flags, bool measure);
// Releases what ClaimPlayer loaded, leaving the readings of an idle player. May run twice.
void ReleaseClaim();
