// The song's floor and its course: pattern and cell access for both sequencers, the tempo,
// the song's start, its end and the passes after it, and the choice of rules.
#include "player/song.h"

#include "player/player.h"
#include "player/player_record.h"

#include <cstring>

namespace tolv
{

// The mixer may read one value past a sample's loop end for interpolation; the silent sample
// has no values of its own, so it points at zeros. Samples hold their data writable for the
// loader; nothing writes these.
const int16_t silent_data[4] = {};
const Sample silent_sample = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, const_cast<int16_t *>(silent_data), {}};
const Instrument no_instrument = {};
const Cell empty_cell = {};

namespace
{

constexpr uint32_t EMPTY_PATTERN_ROWS = 64;

// The one switch between the rule sets.
const Engine *ChooseEngine(uint32_t flags)
{
    return (flags & RULES_FT2) ? &ft2::engine : &native_engine;
}

}  // namespace

uint32_t FramesPerTick(uint32_t bpm, uint32_t rate)
{
    // 5 rate / (2 bpm): at 44100 exactly the 110250 / bpm it always was.
    return uint32_t(uint64_t(rate) * 5 / (2 * uint64_t(bpm == 0 ? 1 : bpm)));
}

const PatternSlot *PatternAt(const Player &p, int32_t order)
{
    const SongState &song = p.song;
    if (order < 0 || order >= song.song_length || order >= 256 || !song.patterns)
        return nullptr;
    const uint8_t number = song.order_table[order];
    return number < song.pattern_count ? &song.patterns[number] : nullptr;
}

int32_t PatternRowsAt(const Player &p, int32_t order)
{
    const PatternSlot *pattern = PatternAt(p, order);
    return pattern && pattern->rows ? pattern->rows : EMPTY_PATTERN_ROWS;
}

int32_t SampleCount(const Player &p)
{
    const SongState &song = p.song;
    int32_t samples = 0;
    for (int32_t i = 0; song.instruments && i < (song.instrument_count & 0xFF); i++)
        samples += int32_t(song.instruments[i].sample_count);
    return samples;
}

void SetBpm(Player &p, uint32_t bpm)
{
    p.song.bpm = bpm;
    p.song.frames_per_tick = FramesPerTick(bpm, p.mix.rate);
}

void InitSongState(Player &p, uint32_t flags)
{
    SongState &song = p.song;
    if (p.mix.rate == 0)
        SetOutputRate(p.mix, FRAMES_PER_SECOND);
    p.engine = ChooseEngine(flags);
    p.loops_left = (flags & NO_LOOP) ? 0 : -1;
    p.passes = 0;
    p.order_request = 0;
    std::memset(static_cast<void *>(p.voices), 0, sizeof(p.voices));
    std::memset(static_cast<void *>(p.channels), 0, sizeof(p.channels));
    song.global_volume = 64;
    song.speed = song.default_speed;
    song.frames_to_tick = 0;
    song.tick = 0;
    song.delay_ticks = 0;
    song.next_order = 0;
    song.next_row = 0;
    song.order_pos = 0;
    song.row = 0;
    song.elapsed_ms = 0;
    song.global_slide = 0;
    for (uint32_t i = 0; i < VOICE_COUNT; ++i)
    {
        p.voices[i].index = i;
        p.voices[i].step_int = 1;
    }
    SetBpm(p, song.default_bpm);
    ClearPlayedRows(p.played, song);
    p.engine->start(p);
}

int AdvanceTick(Player &p)
{
    return p.engine->advance_tick(p);
}

bool ContinueIntoRow(Player &p, int32_t order, int32_t row)
{
    if (p.loops_left < 0)
        return true;
    const uint64_t loop_state = p.engine->loop_state(p);
    if (EnterRow(p.played, order, row, loop_state))
        return true;
    if (p.loops_left == 0)
        return false;
    p.loops_left -= 1;
    p.passes += 1;
    ClearPlayedRows(p.played, p.song);
    EnterRow(p.played, order, row, loop_state);
    return true;
}

bool ContinuePastEnd(Player &p)
{
    if (p.loops_left == 0)
        return false;
    if (p.loops_left > 0)
    {
        p.loops_left -= 1;
        p.passes += 1;
        ClearPlayedRows(p.played, p.song);
    }
    return true;
}

void TakeOrderRequest(Player &p)
{
    const int32_t request = p.order_request;
    if (request == 0)
        return;
    p.order_request = 0;
    p.engine->move_to(p, request - 1, 0);
    ClearPlayedRows(p.played, p.song);
}

void RequestOrderPosition(Player &p, int32_t order)
{
    if (order >= 0 && order < p.song.song_length)
        p.order_request = order + 1;
}

uint64_t MeasureSong(Player &p, uint32_t flags, uint64_t most_frames)
{
    SongState &song = p.song;
    // Playing may retune a sample (E5x): the finetunes are put back afterwards, so the measure
    // leaves the module as it found it.
    int8_t finetunes[256][MAX_SAMPLES];
    const int32_t instruments = song.instruments ? (song.instrument_count & 0xFF) : 0;
    for (int32_t i = 0; i < instruments; ++i)
        for (uint32_t s = 0; s < song.instruments[i].sample_count; ++s)
            finetunes[i][s] = song.instruments[i].samples[s]->finetune;
    InitSongState(p, flags | NO_LOOP);
    uint64_t frames = 0;
    while (frames <= most_frames && AdvanceTick(p))
        frames += song.frames_to_tick;
    for (int32_t i = 0; i < instruments; ++i)
        for (uint32_t s = 0; s < song.instruments[i].sample_count; ++s)
            song.instruments[i].samples[s]->finetune = finetunes[i][s];
    return frames <= most_frames ? frames : UINT64_MAX;
}

}  // namespace tolv
