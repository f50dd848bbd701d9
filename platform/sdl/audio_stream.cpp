// The pulled sound output over SDL2 audio: SDL calls the host's fill function from its audio
// thread for every buffer; pausing and closing go through SDL, which waits for a callback in
// progress to return.
#include "platform/audio_stream.h"

#include <SDL.h>

#include <new>

namespace tolv
{

struct AudioStream
{
    SDL_AudioDeviceID id;
    int channels;    // 1 or 2
    AudioFill fill;  // the host's callback
    void *context;   // its argument
};

namespace
{

// SDL's audio thread: SDL hands over a buffer of the format asked for (it converts behind us).
void FillStream(void *userdata, Uint8 *bytes, int length)
{
    const AudioStream *stream = static_cast<AudioStream *>(userdata);
    const int frames = length / int(sizeof(int16_t)) / stream->channels;
    stream->fill(stream->context, reinterpret_cast<int16_t *>(bytes), frames);
}

}  // namespace

AudioStream *OpenAudioStream(int rate, int channels, int buffer_frames, AudioFill fill,
                             void *context)
{
    if (fill == nullptr || (channels != 1 && channels != 2) || rate <= 0 || buffer_frames <= 0)
    {
        SDL_SetError("no such output format");
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    auto *stream = new (std::nothrow) AudioStream{0, channels, fill, context};
    if (stream == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_SetError("out of memory");
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = Uint8(channels);
    want.samples = Uint16(buffer_frames);
    want.callback = FillStream;
    want.userdata = stream;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts the rate and format to whatever the hardware wants, so
    // the callback always sees the format it was promised.
    stream->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (stream->id == 0)
    {
        delete stream;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return stream;
}

void PauseAudioStream(AudioStream *stream, int pause)
{
    if (stream != nullptr)
        SDL_PauseAudioDevice(stream->id, pause ? 1 : 0);
}

void CloseAudioStream(AudioStream *stream)
{
    if (stream == nullptr)
        return;
    SDL_CloseAudioDevice(stream->id);
    delete stream;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const char *AudioStreamError()
{
    return SDL_GetError();
}

}  // namespace tolv
