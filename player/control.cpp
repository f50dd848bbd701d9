// The player's control interface. Start acquires, in order, the device, the heap and module,
// the song state, the pre-rendered ring and the output thread; the release runs the other
// way and may run more than once.
//
// Two releases could meet: the output thread's own at the end of a NO_LOOP song and a stop on
// the controlling thread. They never overlap because (1) the thread handle belongs to the
// controller alone: the thread never closes it, and a stop always joins the thread before it
// releases anything, and (2) the release itself, pause and resume run under release_lock, so
// the device is never paused while it is being closed. Rendering never takes the lock.
#include "player/control.h"

#include "player/loader.h"
#include "player/output.h"
#include "player/sequencer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

const AudioDeviceOps *device_ops;  // set by SetAudioDevice; controller thread
AudioDevice *device;               // open device; null when none; under release_lock
pthread_t output_thread;           // valid while thread_started; controller thread only
bool thread_started;               // an output thread exists and has not been joined
std::mutex release_lock;           // the release, pause and resume; never held while rendering

// Device and module; write_block back to 0. release_lock held.
void ReleaseDeviceAndModule()
{
    write_block = 0;
    if (device)
    {
        AudioDevice *old = device;
        device = nullptr;
        device_ops->reset(old);
        device_ops->close(old);
    }
    ReleaseModule();
}

// The highest priority the system grants: a real-time policy if allowed, else the lowest
// nice value allowed. Refusals are normal for ordinary users and change nothing.
void RaiseOwnPriority()
{
    for (int policy : {SCHED_FIFO, SCHED_RR})
    {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(policy);
        if (pthread_setschedparam(pthread_self(), policy, &param) == 0)
            return;
    }
    pid_t tid = pid_t(syscall(SYS_gettid));
    for (int nice = -20; nice < 0; nice++)
        if (setpriority(PRIO_PROCESS, id_t(tid), nice) == 0)
            return;
}

struct ThreadStart
{
    const AudioDeviceOps *ops;
    AudioDevice *device;
};
ThreadStart thread_start;  // written before the thread is created, read by it

void *RunOutputThread(void *)
{
    RaiseOwnPriority();
    OutputThread(thread_start.ops, thread_start.device);
    return nullptr;
}

// Ends and joins the output thread, if there is one. Without release_lock: the thread may
// need the lock for its own release at the song's end before it can end.
void JoinOutputThread()
{
    if (!thread_started)
        return;
    stop_request = 1;
    pthread_join(output_thread, nullptr);
    thread_started = false;
}

}  // namespace

void SetAudioDevice(const AudioDeviceOps *ops)
{
    device_ops = ops;
}

void StopModule()
{
    JoinOutputThread();
    std::lock_guard<std::mutex> hold(release_lock);
    ReleaseDeviceAndModule();
}

AudioDevice **StartModule(const void *source, uint32_t size_or_module, uint32_t flags)
{
    StopModule();
    if (!source)
        return nullptr;
    std::lock_guard<std::mutex> hold(release_lock);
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
    if (volume_divisor == 0)
        volume_divisor = 16;
    InitSongState();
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
    if (pthread_create(&output_thread, nullptr, RunOutputThread, nullptr) != 0)
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    thread_started = true;
    return &device;
}

void ReleasePlayerAtSongEnd()
{
    std::lock_guard<std::mutex> hold(release_lock);
    ReleaseDeviceAndModule();
}

int PausePlayback()
{
    std::lock_guard<std::mutex> hold(release_lock);
    return device ? device_ops->pause(device) : 0;
}

int ResumePlayback()
{
    std::lock_guard<std::mutex> hold(release_lock);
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
    std::lock_guard<std::mutex> hold(release_lock);
    std::memcpy(copy, title, TITLE_SIZE);
    copy[TITLE_SIZE - 1] = 0;
    return copy;
}
