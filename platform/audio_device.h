// The player's sound device: the system's default output, playing the looping output ring.
// platform/sdl/ feeds it to SDL2 audio one 1024-frame block per callback; platform/win32/
// hands the whole ring to winmm as one endlessly looping wave header.
#pragma once

#include "player/audio_device.h"

// The default output's operations. Open fails (null) when the system has no usable output.
// Over SDL the audio driver follows SDL's rules (SDL_AUDIODRIVER=dummy or disk for tests).
const AudioDeviceOps *DefaultAudioDevice();
