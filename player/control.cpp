// The player's control interface, over the program's one live player. Start acquires, in
// order, the device, the heap and module, the song state, the pre-rendered ring and the output
// thread; the release runs the other way and may run more than once.
//
// Two releases could meet: the output thread's own at the end of a NO_LOOP song and a stop on
// the controlling thread. They never overlap because (1) the thread handle belongs to the
// controller alone: the thread never joins itself, and a stop always joins the thread before
// it releases anything, and (2) every release, pause, resume and load into the idle player
// runs under release_lock, so the device is never paused while it is being closed and the
// heap is never checked while it is being destroyed. Rendering never takes the lock.
#include "player/control.h"

#include "platform/threads.h"
#include "player/player.h"
#include "player/player_record.h"
#include "player/song.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tolv
{

namespace
{

// The live player with what only it has: a device, an output thread, a lock.
struct LiveState
{
    Player player;
    const AudioDeviceOps *device_ops;  // set by SetAudioDevice; controller thread
    AudioDevice *device;               // open device; null when none; under release_lock
    SystemThread *output_thread;       // running or ended, not yet joined; controller only
    Relaxed<uint32_t> playing;         // 1 from a start until the release; read on any thread
    AudioDevice *thread_device;        // written before the thread is created, read by it
};

LiveState live;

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
    live.playing = 0;
    live.player.write_block = 0;
    if (live.device)
    {
        AudioDevice *old = live.device;
        live.device = nullptr;
        live.device_ops->reset(old);
        live.device_ops->close(old);
    }
    ReleaseModule(live.player);
    ResetBlockStats(live.player);
}

// The output thread: renders until stopped, and releases the player itself when a NO_LOOP
// song has ended, so that the device goes quiet without the controller's help.
void RunOutputThread(void *)
{
    if (RunOutput(live.player, live.device_ops, live.thread_device) == OUTPUT_SONG_ENDED)
    {
        LockHold hold;
        live.player.stop_request = 1;
        ReleaseDeviceAndModule();
    }
}

// Ends and joins the output thread, if there is one. Without release_lock: the thread may
// need the lock for its own release at the song's end before it can end.
void JoinOutputThread()
{
    if (!live.output_thread)
        return;
    live.player.stop_request = 1;
    JoinThread(live.output_thread);
    live.output_thread = nullptr;
}

int32_t DurationMs(uint64_t frames, uint32_t rate)
{
    return frames == UINT64_MAX ? -1 : int32_t(frames * 1000 / rate);
}

void FillModuleInfo(const Player &p, ModuleInfo *info)
{
    const SongState &song = p.song;
    *info = ModuleInfo{};
    std::memcpy(info->title, p.title, TITLE_SIZE);
    info->title[TITLE_SIZE - 1] = 0;
    info->song_length = song.song_length;
    info->channels = song.channel_count;
    info->patterns = song.pattern_count;
    info->instruments = song.instrument_count & 0xFF;
    info->samples = SampleCount(p);
    info->linear = song.flags & 1;
    info->duration_ms = p.duration_ms;
}

}  // namespace

Player &LivePlayer()
{
    return live.player;
}

Player *CreatePlayer()
{
    void *memory = std::calloc(1, sizeof(Player));
    // Default-initialised over the zeros: only the members with initialisers are written, so
    // the large rings stay untouched pages until the player uses them.
    return memory ? new (memory) Player : nullptr;
}

void DestroyPlayer(Player *p)
{
    if (p == nullptr)
        return;
    ReleaseModule(*p);
    p->~Player();
    std::free(p);
}

int LoadAndMeasure(Player &p, const void *source, uint32_t size_or_module, uint32_t flags,
                   bool measure)
{
    if (!LoadModuleFrom(p, source, size_or_module, flags))
        return 0;
    p.duration_ms = 0;
    if (measure)
    {
        if (p.mix.rate == 0)
            SetOutputRate(p.mix, FRAMES_PER_SECOND);
        const uint64_t most = uint64_t(MOST_MEASURED_SECONDS) * p.mix.rate;
        p.duration_ms = DurationMs(MeasureSong(p, flags, most), p.mix.rate);
    }
    return 1;
}

void SetAudioDevice(const AudioDeviceOps *ops)
{
    live.device_ops = ops;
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
    Player &p = live.player;
    std::memset(static_cast<void *>(p.voices), 0, sizeof(p.voices));
    std::memset(static_cast<void *>(p.channels), 0, sizeof(p.channels));
    // A device that cannot be opened shows only when the ring is handed over.
    if (live.device_ops)
        live.device = live.device_ops->open();
    if (!LoadModuleFrom(p, source, size_or_module, flags))
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    p.duration_ms = 0;
    if (p.volume_divisor == 0)
        p.volume_divisor = 16;
    InitSongState(p, flags);
    p.write_block = 0;
    for (int i = 0; i < RING_BLOCKS; i++)
        if (RenderBlock(p) < BLOCK_FRAMES)
        {
            // A NO_LOOP song that ends before its sound could begin.
            ReleaseDeviceAndModule();
            return nullptr;
        }
    p.stop_request = 0;
    if (!live.device || !live.device_ops->play(live.device, p.output_ring))
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    live.thread_device = live.device;
    live.playing = 1;
    live.output_thread = StartPriorityThread(RunOutputThread, nullptr);
    if (!live.output_thread)
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    return &live.device;
}

int IsPlaying()
{
    return live.playing != 0;
}

int PausePlayback()
{
    LockHold hold;
    return live.device ? live.device_ops->pause(live.device) : 0;
}

int ResumePlayback()
{
    LockHold hold;
    return live.device ? live.device_ops->restart(live.device) : 0;
}

void SetOutputVolume(uint32_t volume)
{
    volume = std::min<uint32_t>(volume, 64);
    live.player.volume_divisor = volume == 0 ? 2147483600 : int32_t(16 + (64 - volume));
}

void SetBpm(uint32_t bpm)
{
    SetBpm(live.player, bpm);
}

void SetOrderPosition(int32_t order)
{
    RequestOrderPosition(live.player, order);
}

int32_t GetOrderPosition()
{
    return live.player.song.order_pos;
}

int32_t GetRow()
{
    return live.player.song.row;
}

uint32_t GetLevels()
{
    return live.player.block_stats[live.player.stats_index].levels;
}

uint32_t GetSongTime()
{
    return live.player.block_stats[live.player.stats_index].time_ms;
}

const char *GetModuleTitle()
{
    // The title changes at start and release, possibly on the output thread at a song's end;
    // a copy taken under the lock is never half cleared.
    thread_local char copy[TITLE_SIZE];
    LockHold hold;
    std::memcpy(copy, live.player.title, TITLE_SIZE);
    copy[TITLE_SIZE - 1] = 0;
    return copy;
}

int GetModuleInfo(ModuleInfo *info)
{
    LockHold hold;
    if (!live.player.heap.exists || info == nullptr)
        return 0;
    FillModuleInfo(live.player, info);
    return 1;
}

int ClaimPlayer(const void *source, uint32_t size_or_module, uint32_t flags, bool measure)
{
    // A NO_LOOP song that has released the player leaves its thread to be joined; a later stop
    // would otherwise release what is claimed now.
    if (!live.playing)
        JoinOutputThread();
    LockHold hold;
    // A module loaded by anyone else belongs to the player, which may be playing it.
    if (live.player.heap.exists || live.output_thread)
        return 0;
    return LoadAndMeasure(live.player, source, size_or_module, flags, measure);
}

void ReleaseClaim()
{
    LockHold hold;
    live.player.write_block = 0;
    ReleaseModule(live.player);
    ResetBlockStats(live.player);
}

void SetResourceTable(const ResourceEntry *table, int count)
{
    live.player.source.resources = table;
    live.player.source.resource_count = table != nullptr && count > 0 ? count : 0;
}

int CheckModule(const void *source, uint32_t size_or_module, uint32_t flags, ModuleInfo *info)
{
    // A player of its own: the live one may be playing. It finds the resources the program
    // registered with the live one.
    Player *p = CreatePlayer();
    if (p == nullptr)
        return 0;
    p->source.resources = live.player.source.resources;
    p->source.resource_count = live.player.source.resource_count;
    const int loaded = LoadAndMeasure(*p, source, size_or_module, flags, info != nullptr);
    if (loaded && info != nullptr)
        FillModuleInfo(*p, info);
    DestroyPlayer(p);
    return loaded;
}

}  // namespace tolv
