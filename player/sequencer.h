// The sequencer: turns the loaded module into per-channel voice settings one tick at a time.
// The block renderer runs AdvanceTick whenever a tick's frames are used up; a tick is either
// a row tick (the row's cells are read) or one of the row's later ticks.
#pragma once

#include <cstdint>

struct Channel;
struct Sample;

// Tick length in output frames for a tempo: 2.5 * 44100 / bpm truncated; 110250 for bpm 0.
uint32_t FramesPerTick(uint32_t bpm);

// Initial song and channel state for a loaded module: voices and channels zeroed, each voice
// numbered, channel i on voice i, position order 0 row 0, default speed and tempo.
void InitSongState();
// Sets the tick length from a tempo in beats per minute.
void SetBpm(uint32_t bpm);
// One tick of the song. Returns 0 when a song started without looping has passed its last row
// (playback ends there), nonzero otherwise.
int AdvanceTick();
// The row tick and a later tick for every channel; only AdvanceTick runs them.
void ProcessRow();
void ProcessTick();
// The instrument reset of a cell with an instrument number (and of a note delay's tick).
void ResetInstrument(Channel *channel, const Sample *sample);
