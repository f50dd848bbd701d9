// One player: a module, the song it plays by either rule set, the voices and the output rings,
// in one record, so that a program may hold as many as it likes, each used by one thread at a
// time. Both faces stand on it: the C interface hands out players, the control interface plays
// the program's one live player. Tables worked out once (periods, waves, steps) are shared
// read-only and are not part of it. All zero is an idle player.
#pragma once

#include "player/ft2/records.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/native_records.h"
#include "player/output.h"
#include "player/song/song.h"
#include "player/song/song_end.h"

#include <atomic>
#include <cstdint>

namespace tolv
{

// A song that has not ended after this long is taken as one that never ends.
constexpr uint32_t MOST_MEASURED_SECONDS = 4 * 3600;
// Songs an order table can hold: one at most for each order position.
constexpr int32_t MOST_SUBSONGS = 256;

// Which rules a module is loaded for and its song plays by.
enum RuleSet : uint8_t
{
    NATIVE_RULES = 0,  // the player's own
    FT2_RULES = 1,     // FastTracker 2's replayer
};

struct Player
{
    // [SECTION] The module
    ModuleStore store;
    RuleSet rules;  // the rules the module was loaded for

    // [SECTION] The song: one play state per rule set, the one playing named by `play`
    std::atomic<SongPlay *> play;  // native_play or ft2_play from a song's start; null before
    NativePlay native_play;
    ft2::Ft2Play ft2_play;
    PlayedRows played;
    SongPace pace;  // the host's tempo and pitch factors, kept across starts and loads

    // [SECTION] Voices and output
    Voice voices[VOICE_COUNT];
    MixSettings mix;
    Output output;

    // [SECTION] The song's length, measured when first asked for
    int64_t measured_frames;  // frames of one pass at measured_rate; -1: no end in 4 hours
    uint32_t measured_rate;   // the rate it was measured at; 0: not measured

    // [SECTION] The songs the order table holds, found when first asked for
    int32_t subsong_count;                  // 1..MOST_SUBSONGS once found
    uint8_t subsong_order[MOST_SUBSONGS];   // the order position each begins at
    int64_t subsong_frames[MOST_SUBSONGS];  // frames each plays once; -1: no end in 4 hours
    uint32_t subsongs_rate;                 // the rate they were found at; 0: not yet
};

// A new idle player from the C heap (its pages untouched until used), at OUTPUT_RATE; null
// without memory.
Player *CreatePlayer();
// Releases the player's module and the player itself; null does nothing.
void DestroyPlayer(Player *p);

// Loads a module for `rules` through the source `kind` (as LoadModuleFrom), and only then
// releases the one the player held. Nonzero on success; on failure p.store.error says why, and
// the module held before stays loaded, untouched, with its rules and measured length.
int LoadPlayerModule(Player &p, const InputSource &kind, const void *source,
                     uint32_t size_or_module, RuleSet rules);
// Releases the module; the song, if one played, can no longer be played. May run twice.
void ReleasePlayerModule(Player &p);
// A loaded module is held.
inline bool HoldsModule(const Player &p)
{
    return p.store.heap.exists;
}

// The song of the loaded module from its start, by the rules it was loaded for, from a fresh
// play state, with `loops` further passes at its end (-1: for ever). Returns the play state.
// Subsong n > 0 (of SubsongCount's) starts at its order position with the rows of the songs
// before it counted as played, so that it ends where it reaches one of them, as it was found.
SongPlay &StartSong(Player &p, int32_t loops, int32_t subsong = 0);
// The song playing (since StartSong); null before. Safe on any thread.
inline SongPlay *PlayOf(const Player &p)
{
    return p.play.load(std::memory_order_acquire);
}
// A new output rate: the mix's, and a song playing goes on at it at once.
void SetPlayerRate(Player &p, uint32_t rate);
// New tempo and pitch factors: every later start's, and a song playing goes on at them at once.
void SetPlayerPace(Player &p, const SongPace &pace);

// The songs the loaded module's order table holds, found on first need at the mix's rate and
// kept until the module or the rate changes: the first from order position 0, each further one
// at the first order position none of the songs before it played a row of, ending where it
// reaches a row one of them (or it itself) played. 0 without a module.
int32_t SubsongCount(Player &p);

// The loaded song's length in ms, measured on first need at the mix's rate and kept until the
// module or the rate changes; -1 when it does not end within MOST_MEASURED_SECONDS.
int32_t SongDurationMs(Player &p);

}  // namespace tolv
