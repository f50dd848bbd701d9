// The song's floor and its course: pattern and cell access for both engines, the tempo and the
// host's tempo and pitch factors, the song's start, its passes and end, jumps and rate changes.
#include "player/song/song.h"

namespace tolv
{

namespace
{

constexpr uint32_t EMPTY_PATTERN_ROWS = 64;

// The bits of SongPlay::order_request.
constexpr uint32_t JUMP_PENDING = 1u << 31;
constexpr uint32_t JUMP_AT_ROW_END = 1u << 24;

// A 32.32 step times from / to, truncated, in 64-bit steps (no wider type on every target):
// the integer part's product and remainder first, then the fraction's.
void ScaleStep(Voice &voice, uint32_t from, uint32_t to)
{
    const uint64_t high = uint64_t(voice.step_int) * from;
    const uint64_t low = (high % to << 32) + uint64_t(voice.step_frac) * from;
    const uint64_t whole = high / to + (low / to >> 32);
    SetVoiceStep(voice, uint32_t(whole), uint32_t(low / to));
}

// The tick length from the tempo at the mix's rate and the tempo factor.
void SetTickLength(SongPlay &play)
{
    uint32_t whole = 0, lost = 0;
    StretchTick(FramesPerTick(play.bpm, play.mix->rate), play.pace.tempo, whole, lost);
    play.frames_per_tick = whole;
    play.tick_remainder = lost;
}

// Everything a start sets but the table of rows played and the engine's own state.
void ResetCourse(SongPlay &play, int32_t loops)
{
    play.frames_to_tick = 0;
    play.elapsed_ms = 0;
    play.tick_carry = 0;
    play.loops_left = loops < 0 ? -1 : loops;
    play.passes = 0;
    play.frames_rendered = 0;
    play.pass_start_frame = 0;
    play.previous_pass_start_frame = 0;
    play.pass_start_pending = false;
    play.order_request = 0;
}

}  // namespace

uint32_t FramesPerTick(uint32_t bpm, uint32_t rate)
{
    // 5 rate / (2 bpm): at 44100 exactly the 110250 / bpm it always was, which a header's
    // 16-bit tempo keeps at a frame or more. At lower rates such a tempo would give none, and
    // a tick of no frames would never let the renderer move on.
    const uint64_t frames = uint64_t(rate) * 5 / (2 * uint64_t(bpm == 0 ? 1 : bpm));
    return frames > 0 ? uint32_t(frames) : 1;
}

void StretchTick(uint32_t frames, uint32_t tempo, uint32_t &whole, uint32_t &lost)
{
    // frames x 2^16 / tempo, as whole frames and what is left of the division.
    const uint64_t scaled = uint64_t(frames) << 16;
    whole = uint32_t(scaled / tempo);
    lost = uint32_t(scaled % tempo);
    if (whole == 0)
    {
        // Shorter than a frame: a frame, as every tick lasts at least one.
        whole = 1;
        lost = 0;
    }
}

const PatternSlot *PatternAt(const Module &module, int32_t order)
{
    if (order < 0 || order >= module.song_length || order >= 256 || !module.patterns)
        return nullptr;
    const uint8_t number = module.order_table[order];
    return number < module.pattern_count ? &module.patterns[number] : nullptr;
}

int32_t PatternRowsAt(const Module &module, int32_t order)
{
    const PatternSlot *pattern = PatternAt(module, order);
    return pattern && pattern->rows ? pattern->rows : EMPTY_PATTERN_ROWS;
}

int32_t SampleCount(const Module &module)
{
    int32_t samples = 0;
    for (int32_t i = 0; module.instruments && i < (module.instrument_count & 0xFF); i++)
        samples += int32_t(module.instruments[i].sample_count);
    return samples;
}

void SetTempo(SongPlay &play, uint32_t bpm)
{
    play.bpm = bpm;
    SetTickLength(play);
}

void StartSongPlay(SongPlay &play, const Engine &engine, const Module &module, Voice *voices,
                   const MixSettings &mix, PlayedRows &played, int32_t loops, const SongPace &pace)
{
    play.engine = &engine;
    play.module = &module;
    play.voices = voices;
    play.mix = &mix;
    play.played = &played;
    play.pace = pace;
    ResetCourse(play, loops);
    ClearPlayedRows(played, module);
    ResetVoices(voices, engine.gain_unit);
    engine.start(play);
}

void StartSubsongPlay(SongPlay &play, int32_t order, int32_t loops)
{
    const Engine &engine = *play.engine;
    ResetCourse(play, loops);
    ResetVoices(play.voices, engine.gain_unit);
    engine.start(play);
    if (order != 0)
        engine.move_to(play, order, 0);
}

int AdvanceTick(SongPlay &play)
{
    if (!play.engine->advance_tick(play))
        return 0;
    // A tempo factor's lost fractions: a frame more whenever they add up to one.
    if (play.tick_remainder != 0)
    {
        play.tick_carry += play.tick_remainder;
        if (play.tick_carry >= play.pace.tempo)
        {
            play.tick_carry -= play.pace.tempo;
            play.frames_to_tick += 1;
        }
    }
    return 1;
}

bool ContinueIntoRow(SongPlay &play, int32_t order, int32_t row, uint64_t loop_state)
{
    if (!EnterRow(*play.played, order, row, loop_state))
    {
        if (!ContinuePastEnd(play))
            return false;
        EnterRow(*play.played, order, row, loop_state);
    }
    // A pass begins with its first row.
    if (play.pass_start_pending)
    {
        play.pass_start_frame = play.frames_rendered;
        play.pass_start_pending = false;
    }
    return true;
}

bool ContinuePastEnd(SongPlay &play)
{
    if (play.loops_left == 0)
        return false;
    if (play.loops_left > 0)
        play.loops_left -= 1;
    play.passes += 1;
    play.previous_pass_start_frame = play.pass_start_frame;
    play.pass_start_frame = play.frames_rendered;
    play.pass_start_pending = true;
    ClearPlayedRows(*play.played, *play.module);
    return true;
}

void RequestJump(SongPlay &play, int32_t order, int32_t row, JumpWhen when)
{
    if (order < 0 || order >= play.module->song_length || row < 0 ||
        row >= PatternRowsAt(*play.module, order))
        return;
    play.order_request = JUMP_PENDING | (when == JUMP_NEXT_ROW ? JUMP_AT_ROW_END : 0) |
                         uint32_t(order) << 16 | uint32_t(row);
}

void RequestOrderPosition(SongPlay &play, int32_t order)
{
    RequestJump(play, order, 0, JUMP_NOW);
}

void TakeOrderRequest(SongPlay &play)
{
    const uint32_t request = play.order_request;
    if (request == 0 || ((request & JUMP_AT_ROW_END) && !play.engine->row_done(play)))
        return;
    play.order_request = 0;
    const int32_t order = int32_t((request >> 16) & 0xFF), row = int32_t(request & 0xFFFF);
    // Where the song goes anyway it goes as it would, its rows played still counted.
    int32_t next_order = 0, next_row = 0;
    if (play.engine->next_row_start(play, next_order, next_row) && next_order == order &&
        next_row == row)
        return;
    play.engine->move_to(play, order, row);
    ClearPlayedRows(*play.played, *play.module);
}

void RetuneSong(SongPlay &play, uint32_t old_rate)
{
    const uint32_t rate = play.mix->rate;
    if (old_rate == 0 || rate == old_rate)
        return;
    SetTickLength(play);
    play.frames_to_tick = uint32_t(uint64_t(play.frames_to_tick) * rate / old_rate);
    // A voice a channel has left (fading out, or running on silently) keeps its pitch: its step
    // scaled by the rates. The engine then gives its channels' voices the step of their pitch.
    for (int i = 0; i < VOICE_COUNT; i++)
    {
        if (play.voices[i].sample != nullptr)
            ScaleStep(play.voices[i], old_rate, rate);
    }
    play.engine->retune(play);
}

void SetSongPace(SongPlay &play, const SongPace &pace)
{
    const SongPace old = play.pace;
    play.pace = pace;
    if (pace.tempo != old.tempo)
    {
        SetTickLength(play);
        play.tick_carry = 0;
        play.frames_to_tick = uint32_t(uint64_t(play.frames_to_tick) * old.tempo / pace.tempo);
    }
    if (pace.pitch != old.pitch)
    {
        // As for a new rate: a voice no channel holds keeps its note, at the new pitch; the
        // engine gives its channels' voices the step of their pitch anew.
        for (int i = 0; i < VOICE_COUNT; i++)
        {
            if (play.voices[i].sample != nullptr)
                ScaleStep(play.voices[i], pace.pitch, old.pitch);
        }
        play.engine->retune(play);
    }
}

}  // namespace tolv
