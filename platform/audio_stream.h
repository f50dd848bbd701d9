// A sound output that pulls: the host opens the default output at a rate and channel count of
// its choosing and a callback fills each buffer the output asks for, on the output's own
// thread, as the C player library renders on demand. Unlike the device of audio_device.h (the
// program's fixed 44.1 kHz ring) nothing is queued ahead: what the callback writes is heard a
// buffer later. Implemented over SDL2 audio in platform/sdl/ (Linux only: its one user, xmplay,
// is not built for Windows).
#pragma once

#include <cstdint>

namespace tolv
{

struct AudioStream;  // an open output, owned by the implementation

// Fills `frames` frames of interleaved signed 16-bit PCM (left, right for stereo) at `buffer`.
// Runs on the output's thread while the output plays; it must not block for long, or what is
// heard breaks up.
typedef void (*AudioFill)(void *context, int16_t *buffer, int frames);

// Opens the default output for `channels` (1 or 2) channels of 16-bit PCM at `rate` frames a
// second, `buffer_frames` frames a callback (a power of two; the latency), paused. Over SDL the
// driver follows SDL_AUDIODRIVER (dummy or disk for tests) and SDL converts to what the
// hardware takes. Null when no output can be opened; AudioStreamError() then says why.
AudioStream *OpenAudioStream(int rate, int channels, int buffer_frames, AudioFill fill,
                             void *context);
// Starts (pause 0) or stops (pause 1) calling the callback; the output is silent while paused.
// Returns once no callback runs, so pausing also stops the callback from touching the context.
void PauseAudioStream(AudioStream *stream, int pause);
// Stops the callback and closes the output. Null does nothing.
void CloseAudioStream(AudioStream *stream);
// Why the last open failed, in the system's words.
const char *AudioStreamError();

}  // namespace tolv
