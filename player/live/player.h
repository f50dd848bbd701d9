// The player's control interface, as the program and its tools use it: the library owns one
// live player, which plays one module at a time through a sound device the program hands it, on
// an output thread of its own, or renders a module into the caller's buffers without a device.
// Nothing of the player's records shows here; every reading is a function. Other programs
// embed the player through its C interface (player/tolvarinesk.h), any number at once.
#pragma once

#include "platform/audio_device.h"
#include "player/sources.h"

#include <cstdint>
#include <string>

namespace tolv
{

// [SECTION] Start flags

constexpr uint32_t SOURCE_MEMORY = 1;  // source is an address, size_or_module its size in bytes
constexpr uint32_t SOURCE_FILE = 2;    // source is a path; wins only without SOURCE_MEMORY
constexpr uint32_t NO_LOOP = 8;        // end at the song's end instead of the restart position
constexpr uint32_t RULES_FT2 = 16;  // play by FastTracker 2's replayer rules, not the native ones
// With neither SOURCE_MEMORY nor SOURCE_FILE, source names an entry of the resource table.

constexpr int FRAMES_PER_SECOND = 44100;  // output rate; every frame is 16-bit left, right

// [SECTION] Live playback
// Start and stop, pause, resume and the volume run on one controlling thread; the readings
// may run on any thread.

// The device the player plays through (the platform's, or a test's fake). Without one every
// start fails, as with a device that cannot be opened.
void SetAudioDevice(const AudioDeviceOps *ops);

// Stops any module, then starts the given one: the device is opened, the module loaded, the
// whole output ring rendered ahead and handed to the device, and the output thread started.
// Returns the address of the open device handle, or null (with everything released again)
// when any step fails: no device, a module that does not load, a NO_LOOP song that ends
// before its sound could begin.
AudioDevice **StartModule(const void *source, uint32_t size_or_module, uint32_t flags);
// Ends the output thread and releases the device and the module. Does nothing when idle.
void StopModule();
// Nonzero from a successful start until a stop, or until a NO_LOOP song has ended (the player
// then releases itself and is idle again).
int IsPlaying();
// Pause and restart of the device: its result (0 success), or 0 when no device is open.
int PausePlayback();
int ResumePlayback();
// Volume 0..64 (above 64 counts as 64); 0 silences. Kept across starts.
void SetOutputVolume(uint32_t volume);
// Tempo in beats per minute: a tick lasts 2.5 * 44100 / bpm frames (bpm 0: 110250 frames).
// Takes effect while a song plays; the next start sets the song's own.
void SetBpm(uint32_t bpm);
// Moves the song to row 0 of order position `order` at its next tick (heard about 15 blocks
// later, as the ring ahead plays out); the rows played so far no longer count as played, so a
// NO_LOOP song plays on from there. Positions outside the song are ignored.
void SetOrderPosition(int32_t order);

// The sequencer's order position and row, about 15 blocks (348 ms) ahead of what is heard.
int32_t GetOrderPosition();
int32_t GetRow();
// Mean levels of the block rendered last: left in bits 16..31, right in bits 0..15, 0..32768.
uint32_t GetLevels();
// Song time in ms at the end of the block being heard; 0 when idle.
uint32_t GetSongTime();
// The module's name (0 to 20 characters in 0x20..0x7F); empty when idle. The text is the
// calling thread's own copy, valid until its next call.
const char *GetModuleTitle();

// [SECTION] Offline rendering
// The same block renderer without a device, so a file written from it holds exactly the PCM
// the player would play. It uses the live player: it refuses while a module plays.

// Loads a module (flags as for StartModule) and sets the song to its start. Nonzero on
// success; 0 when the module does not load or the player holds a module.
int OpenRender(const void *source, uint32_t size_or_module, uint32_t flags);
// Writes up to `frames` frames of 16-bit stereo (left, right) into `out`. Returns the frames
// written: fewer than asked only once a NO_LOOP song has ended, 0 from then on.
uint32_t RenderFrames(int16_t *out, uint32_t frames);
// Nonzero once a NO_LOOP song has passed its end.
int RenderEnded();
// Releases the module OpenRender loaded; may run more than once.
void CloseRender();

// [SECTION] The module

// What a module holds, as the loader reads it.
struct ModuleInfo
{
    char title[21];       // 0 to 20 characters in 0x20..0x7F, 0-ended
    int32_t song_length;  // order positions, 1..256
    int32_t channels;     // 1..32
    int32_t patterns;     // pattern slots, the empty ones the order table names included
    int32_t instruments;  // 0..255
    int32_t samples;      // over all instruments
    int32_t linear;       // 1: linear frequency table; 0: Amiga periods
    // The song played once, to its end as NO_LOOP ends it (the first row it would play a
    // second time; by the native rules also the end of the order table), by the rules its
    // start chose: ms, or -1 when it does not end within 4 hours. Measured when it is asked
    // for, by playing the song through apart from any playing of it.
    int32_t duration_ms;
};

// Fills `info` for the module the player or the offline renderer holds now; 0 when none.
int GetModuleInfo(ModuleInfo *info);
// Loads the module (flags as for StartModule) only to see that the player can play it, and
// fills `info` when it is not null. Nonzero when it loads. It loads into a player of its own,
// so it works while the live player plays.
int CheckModule(const void *source, uint32_t size_or_module, uint32_t flags, ModuleInfo *info);
// The module as text, for debugging and golden files: header, order table, patterns row by
// row, instruments with envelopes and note map, samples with loop, guard value and a hash of
// their data. Empty when it does not load. Like CheckModule, it uses a player of its own.
std::string DescribeModule(const void *source, uint32_t size_or_module, uint32_t flags);

// [SECTION] Resources

// The program registers its table of named data (ResourceEntry, player/sources.h) once at
// start-up, for starts with neither source flag; the table must outlive the loads that use it.
void SetResourceTable(const ResourceEntry *table, int count);

}  // namespace tolv
