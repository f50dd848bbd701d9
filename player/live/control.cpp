// The player's control interface, over the program's one live player. Start acquires, in
// order, the device, the heap and module, the song state, the pre-rendered ring and the output
// thread; the release runs the other way and may run more than once. The same player renders
// offline without a device, and the module checks load into players of their own.
//
// Two releases could meet: the output thread's own at the end of a NO_LOOP song and a stop on
// the controlling thread. They never overlap because (1) the thread handle belongs to the
// controller alone: the thread never joins itself, and a stop always joins the thread before
// it releases anything, and (2) every release, pause, resume and load into the idle player
// runs under release_lock, so the device is never paused while it is being closed and the
// heap is never checked while it is being destroyed. Rendering never takes the lock.
#include "player/live/control.h"

#include "platform/threads.h"
#include "player/core/player_record.h"
#include "player/live/module_dump.h"
#include "player/live/output_thread.h"
#include "player/live/player.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tolv
{

static_assert(FRAMES_PER_SECOND == OUTPUT_RATE, "the live player plays at the design's rate");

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

// [SECTION] The start flags

// Memory wins when both SOURCE_MEMORY and SOURCE_FILE are set; neither means a resource.
const InputSource &SourceFor(uint32_t flags)
{
    if (flags & SOURCE_MEMORY)
        return memory_source;
    if (flags & SOURCE_FILE)
        return file_source;
    return resource_source;
}

int LoadByFlags(Player &p, const void *source, uint32_t size_or_module, uint32_t flags)
{
    return LoadPlayerModule(p, SourceFor(flags), source, size_or_module,
                            (flags & RULES_FT2) ? FT2_RULES : NATIVE_RULES);
}

// NO_LOOP: the song ends at its end; without it the song goes on at the restart position.
SongPlay &StartSongByFlags(Player &p, uint32_t flags)
{
    if (p.output.volume_divisor == 0)
        p.output.volume_divisor = 16;
    return StartSong(p, (flags & NO_LOOP) ? 0 : -1);
}

// [SECTION] Live playback

// Device and module; write_block back to 0 and the readings of an idle player. Lock held.
void ReleaseDeviceAndModule()
{
    live.playing = 0;
    live.player.output.write_block = 0;
    if (live.device)
    {
        AudioDevice *old = live.device;
        live.device = nullptr;
        live.device_ops->reset(old);
        live.device_ops->close(old);
    }
    ReleasePlayerModule(live.player);
    ResetBlockStats(live.player.output);
}

// The output thread: renders until stopped, and releases the player itself when a NO_LOOP
// song has ended, so that the device goes quiet without the controller's help.
void RunOutputThread(void *)
{
    Player &p = live.player;
    if (RunOutput(p.output, *PlayOf(p), live.device_ops, live.thread_device) == OUTPUT_SONG_ENDED)
    {
        LockHold hold;
        p.output.stop_request = 1;
        ReleaseDeviceAndModule();
    }
}

// Ends and joins the output thread, if there is one. Without release_lock: the thread may
// need the lock for its own release at the song's end before it can end.
void JoinOutputThread()
{
    if (!live.output_thread)
        return;
    live.player.output.stop_request = 1;
    JoinThread(live.output_thread);
    live.output_thread = nullptr;
}

// [SECTION] Offline rendering and module checks

// Loads a module into the idle live player, for use without the output thread. 0 when it does
// not load, and also while the player holds a module (it may be playing it).
int ClaimPlayer(const void *source, uint32_t size_or_module, uint32_t flags)
{
    // A NO_LOOP song that has released the player leaves its thread to be joined; a later stop
    // would otherwise release what is claimed now.
    if (!live.playing)
        JoinOutputThread();
    LockHold hold;
    // A module loaded by anyone else belongs to the player, which may be playing it.
    if (HoldsModule(live.player) || live.output_thread)
        return 0;
    return LoadByFlags(live.player, source, size_or_module, flags);
}

// Releases what ClaimPlayer loaded, leaving the readings of an idle player. May run twice.
void ReleaseClaim()
{
    LockHold hold;
    live.player.output.write_block = 0;
    ReleasePlayerModule(live.player);
    ResetBlockStats(live.player.output);
}

void FillModuleInfo(Player &p, ModuleInfo *info)
{
    const Module &module = p.store.module;
    *info = ModuleInfo{};
    std::memcpy(info->title, module.title, TITLE_SIZE);
    info->title[TITLE_SIZE - 1] = 0;
    info->song_length = module.song_length;
    info->channels = module.channel_count;
    info->patterns = module.pattern_count;
    info->instruments = module.instrument_count & 0xFF;
    info->samples = SampleCount(module);
    info->linear = module.flags & 1;
    info->duration_ms = SongDurationMs(p);
}

// Where the live player's song stands, read on any thread; all 0 before the first start.
PositionReading LivePosition()
{
    PositionReading reading = {};
    if (const SongPlay *play = PlayOf(live.player))
        play->engine->read_position(*play, reading);
    return reading;
}

// A player of its own, for the checks: the live one may be playing. It finds the resources the
// program registered with the live one.
Player *CheckingPlayer()
{
    Player *p = CreatePlayer();
    if (p != nullptr)
    {
        p->store.source.resources = live.player.store.source.resources;
        p->store.source.resource_count = live.player.store.source.resource_count;
    }
    return p;
}

}  // namespace

Player &LivePlayer()
{
    return live.player;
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
    // A device that cannot be opened shows only when the ring is handed over.
    if (live.device_ops)
        live.device = live.device_ops->open();
    if (!LoadByFlags(p, source, size_or_module, flags))
    {
        ReleaseDeviceAndModule();
        return nullptr;
    }
    SongPlay &play = StartSongByFlags(p, flags);
    p.output.write_block = 0;
    for (int i = 0; i < RING_BLOCKS; i++)
        if (RenderBlock(p.output, play) < BLOCK_FRAMES)
        {
            // A NO_LOOP song that ends before its sound could begin.
            ReleaseDeviceAndModule();
            return nullptr;
        }
    p.output.stop_request = 0;
    if (!live.device || !live.device_ops->play(live.device, p.output.output_ring))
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
    live.player.output.volume_divisor = volume == 0 ? 2147483600 : int32_t(16 + (64 - volume));
}

void SetBpm(uint32_t bpm)
{
    if (SongPlay *play = PlayOf(live.player))
        SetTempo(*play, bpm);
}

void SetOrderPosition(int32_t order)
{
    // Under the lock: the module's song length is read while a release may clear it.
    LockHold hold;
    if (SongPlay *play = PlayOf(live.player))
        RequestOrderPosition(*play, order);
}

int32_t GetOrderPosition()
{
    return LivePosition().order;
}

int32_t GetRow()
{
    return LivePosition().row;
}

uint32_t GetLevels()
{
    const Output &out = live.player.output;
    return out.block_stats[out.stats_index].levels;
}

uint32_t GetSongTime()
{
    const Output &out = live.player.output;
    return out.block_stats[out.stats_index].time_ms;
}

const char *GetModuleTitle()
{
    // The title changes at start and release, possibly on the output thread at a song's end;
    // a copy taken under the lock is never half cleared.
    thread_local char copy[TITLE_SIZE];
    LockHold hold;
    std::memcpy(copy, live.player.store.module.title, TITLE_SIZE);
    copy[TITLE_SIZE - 1] = 0;
    return copy;
}

int GetModuleInfo(ModuleInfo *info)
{
    // The measure, when it runs here, reads the module while the output thread may play it:
    // both only read it.
    LockHold hold;
    if (!HoldsModule(live.player) || info == nullptr)
        return 0;
    FillModuleInfo(live.player, info);
    return 1;
}

int OpenRender(const void *source, uint32_t size_or_module, uint32_t flags)
{
    CloseRender();
    if (!ClaimPlayer(source, size_or_module, flags))
        return 0;
    Player &p = live.player;
    StartSongByFlags(p, flags);
    StartRenderCursor(p.output);
    return 1;
}

uint32_t RenderFrames(int16_t *out, uint32_t frames)
{
    Player &p = live.player;
    RenderCursor &r = p.output.render;
    uint32_t written = 0;
    while (written < frames && r.loaded)
    {
        const bool was_ended = r.ended;
        const uint32_t ready = FramesReady(p.output, *PlayOf(p));
        // The module goes as soon as its last block is rendered; the ring keeps the sound.
        if (r.ended && !was_ended)
            ReleaseClaim();
        if (ready == 0)
            break;
        const uint32_t n = std::min(frames - written, ready);
        std::memcpy(out + size_t(written) * 2,
                    p.output.output_ring + (size_t(r.block) * BLOCK_FRAMES + r.used) * 2,
                    size_t(n) * 2 * sizeof(int16_t));
        r.used += n;
        written += n;
    }
    return written;
}

int RenderEnded()
{
    return live.player.output.render.ended ? 1 : 0;
}

void CloseRender()
{
    Player &p = live.player;
    if (!p.output.render.loaded)
        return;
    if (!p.output.render.ended)
        ReleaseClaim();
    p.output.render = RenderCursor{};
    p.output.write_block = 0;
}

void SetResourceTable(const ResourceEntry *table, int count)
{
    live.player.store.source.resources = table;
    live.player.store.source.resource_count = table != nullptr && count > 0 ? count : 0;
}

int CheckModule(const void *source, uint32_t size_or_module, uint32_t flags, ModuleInfo *info)
{
    Player *p = CheckingPlayer();
    if (p == nullptr)
        return 0;
    const int loaded = LoadByFlags(*p, source, size_or_module, flags);
    if (loaded && info != nullptr)
        FillModuleInfo(*p, info);
    DestroyPlayer(p);
    return loaded;
}

std::string DescribeModule(const void *source, uint32_t size_or_module, uint32_t flags)
{
    Player *p = CheckingPlayer();
    if (p == nullptr)
        return "";
    std::string text =
        LoadByFlags(*p, source, size_or_module, flags) ? DumpModule(p->store.module) : "";
    DestroyPlayer(p);
    return text;
}

}  // namespace tolv
