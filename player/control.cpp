// The player's control interface. Start acquires, in order, the device, the heap and module,
// the song state, the pre-rendered ring and the output thread; the release runs the other
// way and may run more than once.
//
// Two releases could meet: the output thread's own at the end of a NO_LOOP song and a stop on
// the controlling thread. They never overlap because (1) the thread handle belongs to the
// controller alone: the thread never joins itself, and a stop always joins the thread before
// it releases anything, and (2) every release, pause, resume and load into the idle player
// runs under release_lock, so the device is never paused while it is being closed and the
// heap is never checked while it is being destroyed. Rendering never takes the lock.
#include "player/control.h"

#include "platform/threads.h"
#include "player/heap.h"
#include "player/loader.h"
#include "player/output.h"
#include "player/sequencer.h"

#include <algorithm>
#include <cstring>

namespace
{

const AudioDeviceOps *device_ops;  // set by SetAudioDevice; controller thread
AudioDevice *device;               // open device; null when none; under release_lock
SystemThread *output_thread;       // running or ended, not yet joined; controller thread only
Relaxed<uint32_t> playing;         // 1 from a start until the release; read on any thread
int32_t duration_ms;               // ModuleInfo::duration_ms of the module held; under the lock

constexpr uint64_t MOST_MEASURED_FRAMES = uint64_t(MOST_MEASURED_SECONDS) * FRAMES_PER_SECOND;

// The release, pause, resume and claims; never held while rendering. Made on first use, before
// any thread of the player exists.
SystemLock *ReleaseLock()
{
    static SystemLock *lock = CreateLock();
    return lock;
}

// Holds release_lock for the life of the record.
struct LockHold
{
    SystemLock *lock = ReleaseLock();
    LockHold() { TakeLock(lock); }
    ~LockHold() { DropLock(lock); }
    LockHold(const LockHold &) = delete;
};

// Device and module; write_block back to 0 and the readings of an idle player. Lock held.
void ReleaseDeviceAndModule()
{
    playing = 0;
    write_block = 0;
    if (device)
    {
        AudioDevice *old = device;
        device = nullptr;
        device_ops->reset(old);
        device_ops->close(old);
    }
    ReleaseModule();
    ResetBlockStats();
}

struct ThreadStart
{
    const AudioDeviceOps *ops;
    AudioDevice *device;
};
ThreadStart thread_start;  // written before the thread is created, read by it

// The output thread: renders until stopped, and releases the player itself when a NO_LOOP
// song has ended, so that the device goes quiet without the controller's help.
void RunOutputThread(void *)
{
    if (RunOutput(thread_start.ops, thread_start.device) == OUTPUT_SONG_ENDED)
    {
        LockHold hold;
        stop_request = 1;
        ReleaseDeviceAndModule();
    }
}

// Ends and joins the output thread, if there is one. Without release_lock: the thread may
// need the lock for its own release at the song's end before it can end.
void JoinOutputThread()
{
    if (!output_thread)
        return;
    stop_request = 1;
    JoinThread(output_thread);
    output_thread = nullptr;
}

}  // namespace

void SetAudioDevice(const AudioDeviceOps *ops)
{
    device_ops = ops;
}

void StopModule()
{
    JoinOutputThread();
    LockHold hold;
    ReleaseDeviceAndModule();
}

AudioDevice **StartModule(const void *source, uint32_t size_or_module, uint32_t flags)
{
    StopModule();
    if (!source)
        return nullptr;
    LockHold hold;
    std::memset(static_cast<void *>(voices), 0, sizeof(voices));
    std::memset(static_cast<void *>(channels), 0, sizeof(channels));
    // A device that cannot be opened shows only when the ring is handed over.
    if (device_ops)
        device = device_ops->open();
    if (!LoadModuleFrom(source, size_or_module, flags))
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    duration_ms = 0;
    if (volume_divisor == 0)
        volume_divisor = 16;
    InitSongState(flags);
    write_block = 0;
    for (int i = 0; i < RING_BLOCKS; i++)
        if (RenderBlock() < BLOCK_FRAMES)
        {
            // A NO_LOOP song that ends before its sound could begin.
            ReleaseDeviceAndModule();
            return nullptr;
        }
    stop_request = 0;
    if (!device || !device_ops->play(device, output_ring))
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    thread_start = {device_ops, device};
    playing = 1;
    output_thread = StartPriorityThread(RunOutputThread, nullptr);
    if (!output_thread)
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    return &device;
}

int IsPlaying()
{
    return playing != 0;
}

int PausePlayback()
{
    LockHold hold;
    return device ? device_ops->pause(device) : 0;
}

int ResumePlayback()
{
    LockHold hold;
    return device ? device_ops->restart(device) : 0;
}

void SetOutputVolume(uint32_t volume)
{
    volume = std::min<uint32_t>(volume, 64);
    volume_divisor = volume == 0 ? 2147483600 : int32_t(16 + (64 - volume));
}

int32_t GetOrderPosition()
{
    return song.order_pos;
}

int32_t GetRow()
{
    return song.row;
}

uint32_t GetLevels()
{
    return block_stats[stats_index].levels;
}

uint32_t GetSongTime()
{
    return block_stats[stats_index].time_ms;
}

const char *GetModuleTitle()
{
    // The title changes at start and release, possibly on the output thread at a song's end;
    // a copy taken under the lock is never half cleared.
    thread_local char copy[TITLE_SIZE];
    LockHold hold;
    std::memcpy(copy, title, TITLE_SIZE);
    copy[TITLE_SIZE - 1] = 0;
    return copy;
}

int GetModuleInfo(ModuleInfo *info)
{
    LockHold hold;
    if (!PlayerHeapExists() || info == nullptr)
        return 0;
    *info = ModuleInfo{};
    std::memcpy(info->title, title, TITLE_SIZE);
    info->title[TITLE_SIZE - 1] = 0;
    info->song_length = song.song_length;
    info->channels = song.channel_count;
    info->patterns = song.pattern_count;
    info->instruments = song.instrument_count & 0xFF;
    for (int32_t i = 0; i < info->instruments; i++)
        info->samples += int32_t(song.instruments[i].sample_count);
    info->linear = song.flags & 1;
    info->duration_ms = duration_ms;
    return 1;
}

int ClaimPlayer(const void *source, uint32_t size_or_module, uint32_t flags, bool measure)
{
    // A NO_LOOP song that has released the player leaves its thread to be joined; a later stop
    // would otherwise release what is claimed now.
    if (!playing)
        JoinOutputThread();
    LockHold hold;
    // A module loaded by anyone else belongs to the player, which may be playing it.
    if (PlayerHeapExists() || output_thread)
        return 0;
    if (!LoadModuleFrom(source, size_or_module, flags))
        return 0;
    duration_ms = 0;
    if (measure)
    {
        const uint64_t frames = MeasureSong(flags, MOST_MEASURED_FRAMES);
        duration_ms = frames == UINT64_MAX ? -1 : int32_t(frames * 1000 / FRAMES_PER_SECOND);
    }
    return 1;
}

void ReleaseClaim()
{
    LockHold hold;
    write_block = 0;
    ReleaseModule();
    ResetBlockStats();
}

int CheckModule(const void *source, uint32_t size_or_module, uint32_t flags, ModuleInfo *info)
{
    if (!ClaimPlayer(source, size_or_module, flags, info != nullptr))
        return 0;
    if (info != nullptr)
        GetModuleInfo(info);
    ReleaseClaim();
    return 1;
}
