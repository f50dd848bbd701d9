// The sequencer of FastTracker 2's rules: the song position, a down-counting tick counter whose
// row tick reads the cells, pattern delays whose repeats run the later ticks' actions, and
// breaks, jumps and loops that take effect when a row's last tick ends. InitSongState and
// AdvanceTick hand over to it when a song starts with RULES_FT2.
#pragma once

#include <cstdint>

// The FT2 song and channel state for the loaded module, after InitSongState has set what both
// rule sets share: order 0 row 0, the header's speed (here 0 plays as 6, at most 31) and tempo
// (0 as 125, within 32..255), every channel silent and centred.
void InitFt2Song();
// The song moved to row 0 of order position `order`, its next tick a row tick, no pattern
// delay, break or jump pending; channels play on as they were.
void MoveFt2Song(int32_t order);
// One tick by FT2's rules, as AdvanceTick: 0 once a NO_LOOP song has passed its last row (the
// row it would start next was played before in the same loop state; past the order list's end
// the song goes on at the restart position) or once F00 has stopped it; nonzero otherwise.
int AdvanceFt2Tick();
