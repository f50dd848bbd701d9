// One player: everything it keeps, in one record, so that a program may hold as many as it
// likes, each used by one thread at a time. The program's live player is one static instance
// of it (control.cpp); the C interface hands out others. Tables worked out once (periods,
// waves, steps) are shared read-only and are not part of it. All zero is an idle player.
#pragma once

#include "player/ft2/channel_update.h"
#include "player/ft2/records.h"
#include "player/heap.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/output.h"
#include "player/records.h"
#include "player/song_end.h"
#include "player/sources.h"

namespace tolv
{

struct Engine;

struct Player
{
    // [SECTION] The song and the sequencers of both rule sets
    SongState song;
    const Engine *engine;             // the rules the song plays by, chosen at its start
    int32_t loops_left;               // further passes at the song's end: -1 for ever (nothing
                                      // ends it), 0 it ends there (NO_LOOP), n: n more
    int32_t passes;                   // passes begun again at the song's end since its start
    Relaxed<int32_t> order_request;   // order position + 1 to move to; 0 none; controller writes
    Channel channels[CHANNEL_COUNT];  // the native rules' channels
    Ft2Song ft2_song;                 // FastTracker 2's rules: the position
    Ft2Channel ft2_channels[CHANNEL_COUNT];  // and the channels
    PlayedRows played;                       // the rows played, where a song ends
    ft2::Ft2StepFactors ft2_factors;         // FT2's step constants at ft2_factors_rate
    uint32_t ft2_factors_rate;               // the rate they are for; 0: none yet

    // [SECTION] Mixing and output
    Voice voices[VOICE_COUNT];
    MixSettings mix;
    // 16 blocks x 1024 frames x (left, right) in 16-bit sample units (+-32768 full scale).
    alignas(64) float mix_ring[RING_FRAMES * 2];
    // 16 blocks x 1024 frames x (left, right); block b is bytes b * 4096 .. b * 4096 + 4095.
    alignas(64) int16_t output_ring[RING_FRAMES * 2];
    BlockStats block_stats[RING_BLOCKS];
    Relaxed<uint32_t> stats_index;    // 0..15, advanced by the output thread
    Relaxed<uint32_t> write_block;    // 0..15, block the renderer fills next
    Relaxed<uint32_t> stop_request;   // nonzero tells the output thread to end
    Relaxed<int32_t> volume_divisor;  // 16 full level; 0 until first set; written by the controller
    Relaxed<int32_t> gain_mb;         // gain on the mix before clipping, in millibels; 0: none
    RenderCursor render;              // the offline renderer's place in the ring

    // [SECTION] The module
    char title[TITLE_SIZE];  // module name bytes in 0x20..0x7F, 0-ended
    PlayerHeap heap;         // the module's patterns, instruments and samples
    SourceState source;      // the source a load reads, and the registered resources
    LoadError error;         // why the last load failed
    int32_t duration_ms;     // the song's length, as ModuleInfo::duration_ms has it
};

// [SECTION] The song's floor, inline (song.h)

extern const Cell empty_cell;

// The cell of `row` and `channel` in `pattern`; an empty cell outside the pattern's rows.
inline const Cell *CellAt(const Player &p, const PatternSlot *pattern, int32_t row, int32_t channel)
{
    if (!pattern || row < 0 || row >= pattern->rows || !pattern->cells)
        return &empty_cell;
    return &pattern->cells[row * p.song.channel_count + channel];
}

// Channels the song plays: the header's count, which the loader keeps within CHANNEL_COUNT.
inline int32_t ChannelCount(const Player &p)
{
    return p.song.channel_count < CHANNEL_COUNT ? p.song.channel_count : CHANNEL_COUNT;
}

// A new idle player from the C heap (its pages untouched until used); null without memory.
Player *CreatePlayer();
// Releases the player's module and the player itself; null does nothing.
void DestroyPlayer(Player *p);

}  // namespace tolv
