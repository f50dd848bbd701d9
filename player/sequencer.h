// The sequencer: turns the loaded module into per-channel voice settings one tick at a time.
// The block renderer runs AdvanceTick whenever a tick's frames are used up; a tick is either
// a row tick (the row's cells are read) or one of the row's later ticks.
#pragma once

#include <cstdint>

// Initial song and channel state for a loaded module, to be played as the start flags say
// (NO_LOOP): voices and channels zeroed, each voice numbered, channel i on voice i, position
// order 0 row 0, default speed and tempo.
void InitSongState(uint32_t flags);
// One tick of the song. Returns 0 when a song started without looping has passed its last row
// (playback ends there), nonzero otherwise.
int AdvanceTick();
// The row tick and a later tick for every channel; only AdvanceTick runs them.
void ProcessRow();
void ProcessTick();
