// The player's sound device over winmm's waveform output: the whole 64 KiB output ring is one
// wave header that loops forever, and the device's byte position says which block it plays.
// The device reads the ring as it goes, so a block rewritten after the device left it is heard
// on the next pass.
#include "platform/audio_device.h"

#include <windows.h>

#include <mmsystem.h>

namespace tolv
{

struct AudioDevice
{
    HWAVEOUT handle;  // open device; null when closed
    WAVEHDR header;   // the whole ring; prepared while `prepared`
    bool prepared;    // the header is prepared (and possibly queued) on the device
};

namespace
{

constexpr DWORD RING_BYTES = 65536;
constexpr DWORD LOOP_FOREVER = 0xFFFFFFFF;

// The player exists once and plays on one device at a time.
AudioDevice winmm_device;

// Takes the header back from the device: it must leave the queue (reset) before it can be
// unprepared.
void ReleaseHeader(AudioDevice *device)
{
    if (!device->prepared)
        return;
    waveOutReset(device->handle);
    waveOutUnprepareHeader(device->handle, &device->header, sizeof device->header);
    device->prepared = false;
}

AudioDevice *OpenDevice()
{
    if (winmm_device.handle != nullptr)
        return nullptr;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    format.cbSize = 0;
    winmm_device = AudioDevice{};
    if (waveOutOpen(&winmm_device.handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) !=
        MMSYSERR_NOERROR)
    {
        winmm_device.handle = nullptr;
        return nullptr;
    }
    return &winmm_device;
}

int PlayRing(AudioDevice *device, const int16_t *ring)
{
    if (device == nullptr || device->handle == nullptr || ring == nullptr)
        return 0;
    ReleaseHeader(device);
    device->header = WAVEHDR{};
    // winmm only reads the buffer; its header type is not const.
    device->header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t *>(ring));
    device->header.dwBufferLength = RING_BYTES;
    if (waveOutPrepareHeader(device->handle, &device->header, sizeof device->header) !=
        MMSYSERR_NOERROR)
        return 0;
    device->prepared = true;
    // The loop flags go on after preparing, which wants the flags clear on entry.
    device->header.dwFlags |= WHDR_BEGINLOOP | WHDR_ENDLOOP;
    device->header.dwLoops = LOOP_FOREVER;
    if (waveOutWrite(device->handle, &device->header, sizeof device->header) != MMSYSERR_NOERROR)
    {
        ReleaseHeader(device);
        return 0;
    }
    return 1;
}

// The position of what has been played, which is behind what the device has already read
// from the ring: every block before the one it reports is safe to overwrite.
uint32_t BytesPlayed(AudioDevice *device)
{
    if (device == nullptr || device->handle == nullptr)
        return 0;
    MMTIME position{};
    position.wType = TIME_BYTES;
    if (waveOutGetPosition(device->handle, &position, sizeof position) != MMSYSERR_NOERROR)
        return 0;
    // A device may answer in another unit than the one asked for.
    switch (position.wType)
    {
        case TIME_BYTES: return position.u.cb;
        case TIME_SAMPLES: return position.u.sample * 4;
        default: return 0;
    }
}

int PauseDevice(AudioDevice *device)
{
    if (device == nullptr || device->handle == nullptr)
        return MMSYSERR_INVALHANDLE;
    return static_cast<int>(waveOutPause(device->handle));
}

int RestartDevice(AudioDevice *device)
{
    if (device == nullptr || device->handle == nullptr)
        return MMSYSERR_INVALHANDLE;
    return static_cast<int>(waveOutRestart(device->handle));
}

void ResetDevice(AudioDevice *device)
{
    if (device == nullptr || device->handle == nullptr)
        return;
    ReleaseHeader(device);
}

void CloseDevice(AudioDevice *device)
{
    if (device == nullptr || device->handle == nullptr)
        return;
    ReleaseHeader(device);
    waveOutClose(device->handle);
    device->handle = nullptr;
}

const AudioDeviceOps winmm_ops = {OpenDevice,    PlayRing,    BytesPlayed, PauseDevice,
                                  RestartDevice, ResetDevice, CloseDevice};

}  // namespace

const AudioDeviceOps *DefaultAudioDevice()
{
    return &winmm_ops;
}

}  // namespace tolv
