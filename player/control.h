// The player's control interface: start a module from memory, a resource or a file, stop it,
// pause and resume the sound, set the output volume, and read the song position, levels, song
// time and title. Start and stop run on one controlling thread; the readings on any thread.
#pragma once

#include "player/audio_device.h"
#include "player/records.h"

// The device implementation the player plays through (platform's SDL device, or a test's
// fake). Without one every start fails, as with a device that cannot be opened.
void SetAudioDevice(const AudioDeviceOps *ops);

// Stops any module, then starts the given one: device, heap, load, initial song state, the
// whole ring pre-rendered, the ring handed to the device, the output thread. Flags:
// SOURCE_MEMORY (source is an address, size_or_module its size), SOURCE_FILE (source is a
// path), neither (a resource name), NO_LOOP (stop at the song's end). Returns the address of
// the open device handle, or null (with everything released again) when anything fails.
AudioDevice **StartModule(const void *source, uint32_t size_or_module, uint32_t flags);
// Ends the output thread and releases the device and the module. Does nothing when idle.
void StopModule();
// Pause and restart of the device: its result (0 success), or 0 when no device is open.
int PausePlayback();
int ResumePlayback();
// Volume 0..64 (above 64 counts as 64): divisor 16 + (64 - volume); 0 silences.
void SetOutputVolume(uint32_t volume);
// The sequencer's position, about 15 blocks (348 ms) ahead of what is heard.
int32_t GetOrderPosition();
int32_t GetRow();
// Mean levels of the block rendered last: left in bits 16..31, right in bits 0..15.
uint32_t GetLevels();
// Song time in ms at the end of the block being heard.
uint32_t GetSongTime();
// The module's name (0 to 20 characters in 0x20..0x7F); empty when idle. The text is the
// calling thread's own copy, valid until its next call.
const char *GetModuleTitle();

// Called by the output thread when a NO_LOOP song has ended: releases device and module (not
// the thread, which ends by itself and is joined by the next stop or start).
void ReleasePlayerAtSongEnd();
