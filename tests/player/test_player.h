// The player the unit tests load and play: a player record of their own, apart from the
// program's live one, with its records under the names they have in the player, and the
// player's operations on it without the player argument, so that a test reads as the
// sequencer, the mixer or the renderer it checks.
#pragma once

#include "player/channel_update.h"
#include "player/core/player_record.h"
#include "player/effects.h"
#include "player/live/player.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/output.h"
#include "player/song/song.h"

using namespace tolv;

inline Player &NewTestPlayer()
{
    Player *p = CreatePlayer();
    p->output.volume_divisor = 16;
    return *p;
}

inline Player &test_player = NewTestPlayer();
// The module, and each rule set's play state: the native rules' song values and channels,
// FastTracker 2's song and channels.
inline Module &module = test_player.store.module;
inline SongState &song = test_player.native_play.song;
inline Channel (&channels)[CHANNEL_COUNT] = test_player.native_play.channels;
inline ft2::Ft2Song &ft2_song = test_player.ft2_play.song;
inline ft2::Ft2Channel (&ft2_channels)[CHANNEL_COUNT] = test_player.ft2_play.channels;
inline Voice (&voices)[VOICE_COUNT] = test_player.voices;
inline float (&mix_ring)[RING_FRAMES * 2] = test_player.output.mix_ring;
inline int16_t (&output_ring)[RING_FRAMES * 2] = test_player.output.output_ring;
inline BlockStats (&block_stats)[RING_BLOCKS] = test_player.output.block_stats;
inline Relaxed<uint32_t> &write_block = test_player.output.write_block;
inline Relaxed<int32_t> &volume_divisor = test_player.output.volume_divisor;
inline char (&title)[TITLE_SIZE] = test_player.store.module.title;

// The song playing, by whichever rules: its tempo, time and passes.
inline SongPlay &Playing()
{
    return *PlayOf(test_player);
}

// The player's start flags (player.h) as the control interface reads them.
inline int LoadModuleFrom(const void *source, uint32_t size_or_module, uint32_t flags)
{
    const InputSource &kind = (flags & SOURCE_MEMORY) ? memory_source
                              : (flags & SOURCE_FILE) ? file_source
                                                      : resource_source;
    return LoadPlayerModule(test_player, kind, source, size_or_module,
                            (flags & RULES_FT2) ? FT2_RULES : NATIVE_RULES);
}
inline void ReleaseModule()
{
    ReleasePlayerModule(test_player);
}
// The loaded song at its start: NO_LOOP ends it at its end, else it goes on for ever.
inline SongPlay &StartTestSong(uint32_t flags)
{
    return StartSong(test_player, (flags & NO_LOOP) ? 0 : -1);
}
inline int AdvanceTick()
{
    return tolv::AdvanceTick(Playing());
}
inline void TakeOrderRequest()
{
    tolv::TakeOrderRequest(Playing());
}
inline void MixSpan(uint32_t first, uint32_t count)
{
    tolv::MixSpan(test_player.voices, test_player.mix,
                  mix_ring + (size_t(write_block.load()) * BLOCK_FRAMES + first) * 2, count);
}
inline void MixVoice(Voice &voice, float *out, uint32_t count)
{
    tolv::MixVoice(voice, out, count, test_player.mix);
}
inline uint32_t RenderBlock()
{
    return tolv::RenderBlock(test_player.output, Playing());
}
// The resource table the program registers with its live player, here for the test player.
inline void UseResourceTable(const ResourceEntry *table, int count)
{
    test_player.store.source.resources = table;
    test_player.store.source.resource_count = count;
}
inline bool PlayerHeapExists()
{
    return test_player.store.heap.exists;
}
inline size_t PlayerHeapUsed()
{
    return test_player.store.heap.used;
}
