// One player's module, song and measure: the choice of rules made once, where the song starts,
// and the song's length found by playing it through in a play state of its own.
#include "player/core/player_record.h"

#include "player/ft2/sequencer.h"
#include "player/sequencer.h"

#include <cstdlib>
#include <new>

namespace tolv
{

namespace
{

// The one switch between the rule sets: the engine, and the play state it plays in.
const Engine &EngineFor(RuleSet rules)
{
    return rules == FT2_RULES ? ft2::engine : native_engine;
}

// Everything a measure plays in, apart from the player's own song.
struct MeasureState
{
    NativePlay native_play;
    ft2::Ft2Play ft2_play;
    PlayedRows played;
    Voice voices[VOICE_COUNT];
    MixSettings mix;
};

// Frames the song of `module` plays once, to its end, by `rules` at `rate`, from a fresh play
// state of its own (the module is only read): the sequencer runs, the mixer does not. -1 when
// it does not end within `most_frames`, or there is no memory for the play state.
int64_t MeasureSong(const Module &module, RuleSet rules, uint32_t rate, uint64_t most_frames)
{
    // Most of it is the table of rows played, of which only the song's rows are touched.
    void *memory = std::calloc(1, sizeof(MeasureState));
    if (memory == nullptr)
        return -1;
    auto *m = new (memory) MeasureState;
    SetOutputRate(m->mix, rate);
    SongPlay &play = rules == FT2_RULES ? static_cast<SongPlay &>(m->ft2_play)
                                        : static_cast<SongPlay &>(m->native_play);
    StartSongPlay(play, EngineFor(rules), module, m->voices, m->mix, m->played, 0);
    uint64_t frames = 0;
    while (frames <= most_frames && AdvanceTick(play))
        frames += play.frames_to_tick;
    m->~MeasureState();
    std::free(memory);
    return frames <= most_frames ? int64_t(frames) : -1;
}

// Plays `play` (started) to its end without sound: its frames, or -1 past `most_frames`.
int64_t PlayThrough(SongPlay &play, uint64_t most_frames)
{
    uint64_t frames = 0;
    while (frames <= most_frames && AdvanceTick(play))
        frames += play.frames_to_tick;
    return frames <= most_frames ? int64_t(frames) : -1;
}

// The first order position of the song none of whose rows was played; -1 for none.
int32_t FirstUnplayedOrder(const Module &module, const PlayedRows &played)
{
    for (int32_t order = 0; order < module.song_length; order++)
        if (!OrderPlayed(played, order))
            return order;
    return -1;
}

// Finds the subsongs of `module` into `p`, as SubsongCount describes them.
void FindSubsongs(Player &p, uint32_t rate)
{
    p.subsong_count = 1;
    p.subsong_order[0] = 0;
    p.subsong_frames[0] = -1;
    void *memory = std::calloc(1, sizeof(MeasureState));
    if (memory == nullptr)
        return;
    auto *m = new (memory) MeasureState;
    SetOutputRate(m->mix, rate);
    SongPlay &play = p.rules == FT2_RULES ? static_cast<SongPlay &>(m->ft2_play)
                                          : static_cast<SongPlay &>(m->native_play);
    const uint64_t most = uint64_t(MOST_MEASURED_SECONDS) * rate;
    StartSongPlay(play, EngineFor(p.rules), p.store.module, m->voices, m->mix, m->played, 0);
    p.subsong_frames[0] = PlayThrough(play, most);
    int32_t order;
    while (p.subsong_count < MOST_SUBSONGS &&
           (order = FirstUnplayedOrder(p.store.module, m->played)) >= 0)
    {
        StartSubsongPlay(play, order, 0);
        p.subsong_order[p.subsong_count] = uint8_t(order);
        p.subsong_frames[p.subsong_count] = PlayThrough(play, most);
        p.subsong_count++;
    }
    m->~MeasureState();
    std::free(memory);
}

}  // namespace

Player *CreatePlayer()
{
    void *memory = std::calloc(1, sizeof(Player));
    if (memory == nullptr)
        return nullptr;
    // Default-initialised over the zeros: only the members with initialisers are written, so
    // the large rings stay untouched pages until the player uses them.
    auto *p = new (memory) Player;
    SetOutputRate(p->mix, OUTPUT_RATE);
    return p;
}

void DestroyPlayer(Player *p)
{
    if (p == nullptr)
        return;
    ReleasePlayerModule(*p);
    p->~Player();
    std::free(p);
}

int LoadPlayerModule(Player &p, const InputSource &kind, const void *source,
                     uint32_t size_or_module, RuleSet rules)
{
    // Into a record of its own, which takes the player's place only once it has loaded: a load
    // that fails leaves the module before it, and the song playing it, as they were.
    ModuleStore fresh{};
    fresh.source.resources = p.store.source.resources;
    fresh.source.resource_count = p.store.source.resource_count;
    if (!LoadModuleFrom(fresh, kind, source, size_or_module,
                        rules == FT2_RULES ? ft2_load_rules : native_load_rules))
    {
        p.store.error = fresh.error;
        return 0;
    }
    ReleasePlayerModule(p);
    p.store = fresh;
    p.measured_rate = 0;
    p.subsongs_rate = 0;
    p.rules = rules;
    return 1;
}

void ReleasePlayerModule(Player &p)
{
    ReleaseModule(p.store);
    p.measured_rate = 0;
    p.subsongs_rate = 0;
}

SongPlay &StartSong(Player &p, int32_t loops, int32_t subsong)
{
    if (p.mix.rate == 0)
        SetOutputRate(p.mix, OUTPUT_RATE);
    SongPlay &play = p.rules == FT2_RULES ? static_cast<SongPlay &>(p.ft2_play)
                                          : static_cast<SongPlay &>(p.native_play);
    StartSongPlay(play, EngineFor(p.rules), p.store.module, p.voices, p.mix, p.played, loops,
                  p.pace);
    if (subsong > 0 && subsong < SubsongCount(p))
    {
        // The songs before it, played through unheard for their rows, then this one afresh.
        StartSubsongPlay(play, 0, 0);
        for (int32_t k = 0; k < subsong; k++)
        {
            PlayThrough(play, uint64_t(MOST_MEASURED_SECONDS) * p.mix.rate);
            StartSubsongPlay(play, p.subsong_order[k + 1], k + 1 == subsong ? loops : 0);
        }
    }
    p.play.store(&play, std::memory_order_release);
    return play;
}

void SetPlayerRate(Player &p, uint32_t rate)
{
    const uint32_t old_rate = p.mix.rate;
    SetOutputRate(p.mix, rate);
    SongPlay *play = PlayOf(p);
    if (play != nullptr && HoldsModule(p))
        RetuneSong(*play, old_rate);
}

void SetPlayerPace(Player &p, const SongPace &pace)
{
    p.pace = pace;
    SongPlay *play = PlayOf(p);
    if (play != nullptr && HoldsModule(p))
        SetSongPace(*play, pace);
}

int32_t SubsongCount(Player &p)
{
    if (!HoldsModule(p))
        return 0;
    const uint32_t rate = p.mix.rate != 0 ? p.mix.rate : OUTPUT_RATE;
    if (p.subsongs_rate != rate)
    {
        FindSubsongs(p, rate);
        p.subsongs_rate = rate;
    }
    return p.subsong_count;
}

int32_t SongDurationMs(Player &p)
{
    if (!HoldsModule(p))
        return 0;
    const uint32_t rate = p.mix.rate != 0 ? p.mix.rate : OUTPUT_RATE;
    if (p.measured_rate != rate)
    {
        p.measured_frames =
            MeasureSong(p.store.module, p.rules, rate, uint64_t(MOST_MEASURED_SECONDS) * rate);
        p.measured_rate = rate;
    }
    return p.measured_frames < 0 ? -1 : int32_t(p.measured_frames * 1000 / rate);
}

}  // namespace tolv
