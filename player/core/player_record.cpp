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
    p.measured_rate = 0;
    p.rules = rules;
    return LoadModuleFrom(p.store, kind, source, size_or_module,
                          rules == FT2_RULES ? ft2_load_rules : native_load_rules);
}

void ReleasePlayerModule(Player &p)
{
    ReleaseModule(p.store);
    p.measured_rate = 0;
}

SongPlay &StartSong(Player &p, int32_t loops)
{
    if (p.mix.rate == 0)
        SetOutputRate(p.mix, OUTPUT_RATE);
    SongPlay &play = p.rules == FT2_RULES ? static_cast<SongPlay &>(p.ft2_play)
                                          : static_cast<SongPlay &>(p.native_play);
    StartSongPlay(play, EngineFor(p.rules), p.store.module, p.voices, p.mix, p.played, loops,
                  p.pace);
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
