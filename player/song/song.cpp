// The song's floor and its course: pattern and cell access for both engines, the tempo, the
// song's start, its passes and end, order requests and rate changes.
#include "player/song/song.h"

namespace tolv
{

namespace
{

constexpr uint32_t EMPTY_PATTERN_ROWS = 64;

// A 32.32 step times from / to, truncated, in 64-bit steps (no wider type on every target):
// the integer part's product and remainder first, then the fraction's.
void ScaleStep(Voice &voice, uint32_t from, uint32_t to)
{
    const uint64_t high = uint64_t(voice.step_int) * from;
    const uint64_t low = (high % to << 32) + uint64_t(voice.step_frac) * from;
    const uint64_t whole = high / to + (low / to >> 32);
    SetVoiceStep(voice, uint32_t(whole), uint32_t(low / to));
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
    play.frames_per_tick = FramesPerTick(bpm, play.mix->rate);
}

void StartSongPlay(SongPlay &play, const Engine &engine, const Module &module, Voice *voices,
                   const MixSettings &mix, PlayedRows &played, int32_t loops)
{
    play.engine = &engine;
    play.module = &module;
    play.voices = voices;
    play.mix = &mix;
    play.played = &played;
    play.frames_to_tick = 0;
    play.elapsed_ms = 0;
    play.loops_left = loops < 0 ? -1 : loops;
    play.passes = 0;
    play.order_request = 0;
    ClearPlayedRows(played, module);
    ResetVoices(voices, engine.gain_unit);
    engine.start(play);
}

int AdvanceTick(SongPlay &play)
{
    return play.engine->advance_tick(play);
}

bool ContinueIntoRow(SongPlay &play, int32_t order, int32_t row, uint64_t loop_state)
{
    if (EnterRow(*play.played, order, row, loop_state))
        return true;
    if (!ContinuePastEnd(play))
        return false;
    EnterRow(*play.played, order, row, loop_state);
    return true;
}

bool ContinuePastEnd(SongPlay &play)
{
    if (play.loops_left == 0)
        return false;
    if (play.loops_left > 0)
        play.loops_left -= 1;
    play.passes += 1;
    ClearPlayedRows(*play.played, *play.module);
    return true;
}

void RequestOrderPosition(SongPlay &play, int32_t order)
{
    if (order >= 0 && order < play.module->song_length)
        play.order_request = order + 1;
}

void TakeOrderRequest(SongPlay &play)
{
    const int32_t request = play.order_request;
    if (request == 0)
        return;
    play.order_request = 0;
    play.engine->move_to(play, request - 1, 0);
    ClearPlayedRows(*play.played, *play.module);
}

void RetuneSong(SongPlay &play, uint32_t old_rate)
{
    const uint32_t rate = play.mix->rate;
    if (old_rate == 0 || rate == old_rate)
        return;
    play.frames_per_tick = FramesPerTick(play.bpm, rate);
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

}  // namespace tolv
