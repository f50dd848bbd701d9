// The sequencer: turns the loaded module into per-channel voice settings one tick at a time.
// The block renderer runs AdvanceTick whenever a tick's frames are used up; a tick is either
// a row tick (the row's cells are read) or one of the row's later ticks.
#pragma once

#include <cstdint>

// Initial song and channel state for a loaded module, to be played as the start flags say
// (NO_LOOP, RULES_FT2): voices and channels zeroed, each voice numbered, channel i on voice i,
// position order 0 row 0, default speed and tempo.
void InitSongState(uint32_t flags);
// Frames the song plays once, to its end as a NO_LOOP start ends it, by the rules `flags`
// choose; the sequencer runs without the mixer and the song state is left where it ended, so
// InitSongState must follow before playing. UINT64_MAX when the song does not end within
// `most_frames`.
uint64_t MeasureSong(uint32_t flags, uint64_t most_frames);
// Moves the song to the order position SetOrderPosition asked for, if any, before the next
// tick: row 0, the row's first tick, no pattern delay, the played rows forgotten.
void TakeOrderRequest();
// One tick of the song. Returns 0 when a song started with NO_LOOP has passed its last row (the
// next would be a row played before, or by the native rules lie past the order table's end),
// or by FastTracker 2's rules once F00 has stopped it; playback ends there. Nonzero otherwise.
int AdvanceTick();
// The row tick and a later tick for every channel; only AdvanceTick runs them.
void ProcessRow();
void ProcessTick();
