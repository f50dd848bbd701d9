// The sound device as the player needs it: one output that plays the 65,536-byte output ring
// of 16-bit stereo at 44,100 frames per second in an endless loop and says how far it got.
// The player owns no implementation: the system's default output is here, fed to SDL2 audio
// one 1024-frame block per callback by platform/sdl/, or handed to winmm as one endlessly
// looping wave header by platform/win32/; tests give fakes.
#pragma once

#include <cstdint>

namespace tolv
{

struct AudioDevice;  // an open device, owned by the implementation

// A table of the device's operations; every one but `open` takes the handle `open` returned.
struct AudioDeviceOps
{
    // Opens the default output for 16-bit signed stereo PCM at 44,100 Hz, silent until
    // `play`. Null when no output can be opened.
    AudioDevice *(*open)();
    // Plays the 65,536 bytes at `ring` in an endless loop from its first byte, reading the
    // ring as it goes (so what is written into a block before the device reaches it is heard).
    // Nonzero on success.
    int (*play)(AudioDevice *device, const int16_t *ring);
    // Bytes taken out of the ring since `play`, counted only once they have been copied out,
    // so that the block (bytes / 4096) mod 16 and all before it may be overwritten. Wraps at
    // 2^32, which keeps the block number right.
    uint32_t (*bytes_played)(AudioDevice *device);
    // Pause and restart: the position stands still while paused. 0 on success, nonzero for an
    // error, as the device reports it.
    int (*pause)(AudioDevice *device);
    int (*restart)(AudioDevice *device);
    // Stops playing at once and forgets the ring; the device stays open.
    void (*reset)(AudioDevice *device);
    // Closes the device; closing it again does nothing.
    void (*close)(AudioDevice *device);
};

// The default output's operations. Open fails (null) when the system has no usable output.
// Over SDL the audio driver follows SDL's rules (SDL_AUDIODRIVER=dummy or disk for tests).
const AudioDeviceOps *DefaultAudioDevice();

}  // namespace tolv
