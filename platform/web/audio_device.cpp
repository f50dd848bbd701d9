// The player's sound device on a page: the ring is played by the AudioWorklet processor of
// web/worklet.mjs, which the page made at 44,100 Hz before the program started. Blocks are
// copied out of the ring and posted to it a few at a time, each as the processor reports one
// played, so the count of bytes taken is the count of bytes copied, as the contract wants. The
// copying runs in the page's message handler, so it goes on while the program waits for a frame.
#include "platform/audio_device.h"

#include "platform/web/web_calls.h"

namespace tolv
{

struct AudioDevice
{
    int open;  // 1 between open and close
};

namespace
{

// The one device a page has: the processor the page made.
AudioDevice web_device;

AudioDevice *OpenDevice()
{
    if (web_device.open || !tolv_web_audio_open())
        return nullptr;
    web_device.open = 1;
    return &web_device;
}

int PlayRing(AudioDevice *, const int16_t *ring)
{
    return tolv_web_audio_play(ring);
}

uint32_t BytesPlayed(AudioDevice *)
{
    return tolv_web_audio_bytes_taken();
}

int PauseDevice(AudioDevice *)
{
    tolv_web_audio_pause(1);
    return 0;
}

int RestartDevice(AudioDevice *)
{
    tolv_web_audio_pause(0);
    return 0;
}

void ResetDevice(AudioDevice *)
{
    tolv_web_audio_stop();
}

void CloseDevice(AudioDevice *device)
{
    if (!device->open)
        return;
    tolv_web_audio_stop();
    device->open = 0;
}

const AudioDeviceOps web_ops = {OpenDevice,    PlayRing,    BytesPlayed, PauseDevice,
                                RestartDevice, ResetDevice, CloseDevice};

}  // namespace

const AudioDeviceOps *DefaultAudioDevice()
{
    return &web_ops;
}

}  // namespace tolv
