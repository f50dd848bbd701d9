// The player the unit tests load and play: a player record of their own, apart from the
// program's live one, with its records under the names they have in the player, and the
// player's operations on it without the player argument, so that a test reads as the
// sequencer, the mixer or the renderer it checks.
#pragma once

#include "player/channel_update.h"
#include "player/effects.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/output.h"
#include "player/player.h"
#include "player/player_record.h"
#include "player/song.h"

using namespace tolv;

inline Player &NewTestPlayer()
{
    Player *p = CreatePlayer();
    SetOutputRate(p->mix, FRAMES_PER_SECOND);
    p->volume_divisor = 16;
    return *p;
}

inline Player &test_player = NewTestPlayer();
inline SongState &song = test_player.song;
inline Channel (&channels)[CHANNEL_COUNT] = test_player.channels;
inline Ft2Song &ft2_song = test_player.ft2_song;
inline Ft2Channel (&ft2_channels)[CHANNEL_COUNT] = test_player.ft2_channels;
inline Voice (&voices)[VOICE_COUNT] = test_player.voices;
inline float (&mix_ring)[RING_FRAMES * 2] = test_player.mix_ring;
inline int16_t (&output_ring)[RING_FRAMES * 2] = test_player.output_ring;
inline BlockStats (&block_stats)[RING_BLOCKS] = test_player.block_stats;
inline Relaxed<uint32_t> &write_block = test_player.write_block;
inline Relaxed<int32_t> &volume_divisor = test_player.volume_divisor;
inline char (&title)[TITLE_SIZE] = test_player.title;

inline int LoadModuleFrom(const void *source, uint32_t size_or_module, uint32_t flags)
{
    return tolv::LoadModuleFrom(test_player, source, size_or_module, flags);
}
inline void ReleaseModule()
{
    tolv::ReleaseModule(test_player);
}
inline void InitSongState(uint32_t flags)
{
    tolv::InitSongState(test_player, flags);
}
inline int AdvanceTick()
{
    return tolv::AdvanceTick(test_player);
}
inline void TakeOrderRequest()
{
    tolv::TakeOrderRequest(test_player);
}
inline void MixSpan(uint32_t first, uint32_t count)
{
    tolv::MixSpan(test_player, first, count);
}
inline void MixVoice(Voice &voice, float *out, uint32_t count)
{
    tolv::MixVoice(voice, out, count, test_player.mix);
}
inline uint32_t RenderBlock()
{
    return tolv::RenderBlock(test_player);
}
// The resource table the program registers with its live player, here for the test player.
inline void UseResourceTable(const ResourceEntry *table, int count)
{
    test_player.source.resources = table;
    test_player.source.resource_count = count;
}
inline bool PlayerHeapExists()
{
    return test_player.heap.exists;
}
inline size_t PlayerHeapUsed()
{
    return test_player.heap.used;
}
