// The player's sound device over SDL2 audio. SDL pulls sound through a callback on its own
// thread; the callback copies the next bytes of the ring and only then counts them as played,
// so the player never overwrites a block that has not yet been copied out.
#include "platform/audio_device.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <memory>

namespace tolv
{

struct AudioDevice
{
    SDL_AudioDeviceID id;              // 0 when closed
    const int16_t *ring;               // output ring being played; null before play and after reset
    uint32_t read_offset;              // next byte of the ring to copy, 0..65535
    std::atomic<uint32_t> bytes_read;  // bytes copied out since play; written by SDL's thread
};

namespace
{

constexpr uint32_t RING_BYTES = 65536;
constexpr int RATE = 44100;
constexpr int BUFFER_FRAMES = 1024;  // one ring block per callback

// The player exists once and plays on one device at a time.
AudioDevice sdl_device;

// A renderer that falls more than a ring behind writes the block being copied (the listener
// hears a glitch, as with any late renderer). The renderer stores the ring in 64-bit words of
// two frames as relaxed atomics; reading them the same way, no word is torn and no access
// races. `count` values from a word boundary; a count not a multiple of 4 is not expected.
typedef uint64_t __attribute__((may_alias)) RingWord;

void CopyFromRing(int16_t *to, const int16_t *from, uint32_t count)
{
    const RingWord *words = reinterpret_cast<const RingWord *>(from);
    for (uint32_t i = 0; i < count / 4; i++)
    {
        uint64_t word = __atomic_load_n(words + i, __ATOMIC_RELAXED);
        std::memcpy(to + 4 * i, &word, sizeof word);
    }
    std::memset(to + count / 4 * 4, 0, (count % 4) * sizeof(int16_t));
}

// SDL's audio thread, with the device lock held: the ring's next bytes, or silence.
void FillFromRing(void *userdata, Uint8 *stream, int len)
{
    AudioDevice *device = static_cast<AudioDevice *>(userdata);
    if (!device->ring)
    {
        std::memset(stream, 0, size_t(len));
        return;
    }
    uint32_t left = uint32_t(len);
    while (left > 0)
    {
        uint32_t n = RING_BYTES - device->read_offset;
        if (n > left)
            n = left;
        CopyFromRing(reinterpret_cast<int16_t *>(stream), device->ring + device->read_offset / 2,
                     n / 2);
        stream += n;
        left -= n;
        device->read_offset = (device->read_offset + n) % RING_BYTES;
    }
    device->bytes_read.fetch_add(uint32_t(len), std::memory_order_release);
}

AudioDevice *OpenDevice()
{
    if (sdl_device.id)
        return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    SDL_AudioSpec want{};
    want.freq = RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = BUFFER_FRAMES;
    want.callback = FillFromRing;
    want.userdata = &sdl_device;
    SDL_AudioSpec have{};
    sdl_device.ring = nullptr;
    sdl_device.read_offset = 0;
    sdl_device.bytes_read.store(0);
    // No changes allowed: SDL converts to whatever the hardware wants.
    sdl_device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!sdl_device.id)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return &sdl_device;
}

int PlayRing(AudioDevice *device, const int16_t *ring)
{
    if (!device || !device->id || !ring)
        return 0;
    SDL_LockAudioDevice(device->id);
    device->ring = ring;
    device->read_offset = 0;
    device->bytes_read.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device->id);
    SDL_PauseAudioDevice(device->id, 0);
    return 1;
}

uint32_t BytesPlayed(AudioDevice *device)
{
    return device ? device->bytes_read.load(std::memory_order_acquire) : 0;
}

int PauseDevice(AudioDevice *device)
{
    if (!device || !device->id)
        return 1;
    SDL_PauseAudioDevice(device->id, 1);  // returns once no callback runs
    return 0;
}

int RestartDevice(AudioDevice *device)
{
    if (!device || !device->id)
        return 1;
    SDL_PauseAudioDevice(device->id, 0);
    return 0;
}

void ResetDevice(AudioDevice *device)
{
    if (!device || !device->id)
        return;
    SDL_PauseAudioDevice(device->id, 1);
    SDL_LockAudioDevice(device->id);
    device->ring = nullptr;
    device->read_offset = 0;
    device->bytes_read.store(0, std::memory_order_relaxed);
    SDL_UnlockAudioDevice(device->id);
}

void CloseDevice(AudioDevice *device)
{
    if (!device || !device->id)
        return;
    SDL_CloseAudioDevice(device->id);
    device->id = 0;
    device->ring = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const AudioDeviceOps sdl_ops = {OpenDevice,    PlayRing,    BytesPlayed, PauseDevice,
                                RestartDevice, ResetDevice, CloseDevice};

}  // namespace

const AudioDeviceOps *DefaultAudioDevice()
{
    return &sdl_ops;
}

}  // namespace tolv
