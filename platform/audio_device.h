// The player's sound device over SDL2 audio: the default output, fed from the looping output
// ring by SDL's callback one 1024-frame block at a time.
#pragma once

#include "player/audio_device.h"

// The SDL device's operations. Open fails (null) when SDL finds no usable output; the audio
// driver follows SDL's rules (SDL_AUDIODRIVER=dummy or disk for tests).
const AudioDeviceOps *SdlAudioDevice();
