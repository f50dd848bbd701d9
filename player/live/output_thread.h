// The live player's output thread: it keeps the ring of rendered blocks ahead of the sound
// device. Only the program's live player has one; the C interface renders when asked.
#pragma once

#include "platform/audio_device.h"
#include "player/output.h"

namespace tolv
{

// Why the output thread's loop returned.
enum OutputEnd
{
    OUTPUT_STOPPED = 0,     // stop_request was set
    OUTPUT_SONG_ENDED = 1,  // the song has passed its end: the caller releases the player
};

// The output thread's loop: every 5 ms it asks `device` which block it plays and re-renders
// each block the device has left, until stop_request is set, or until a song that ends has
// ended and the device has played its last frame.
OutputEnd RunOutput(Output &out, SongPlay &play, const AudioDeviceOps *ops, AudioDevice *device);

}  // namespace tolv
