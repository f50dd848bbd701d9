// The voices and the mixer: 64 voices that play samples, reached by both rule sets' engines
// through one small voice interface (start a sample, set the step, set the gains, move or stop
// it), and the mixer that adds every active voice into a span of the mix block being rendered,
// resampling by linear interpolation (or none, cubic or band-limited), moving the gains in
// ramps, carrying out forward and ping-pong loops and sample ends, and measuring each channel's
// levels for a host that asks. The mixer knows neither engine: a voice is a sample, a
// position, a step and two gains.
#pragma once

#include "player/records.h"

#include <cstdint>

namespace tolv
{

constexpr int VOICE_COUNT = 64;
constexpr uint32_t OUTPUT_RATE = 44100;  // frames per second of the design's output
// Frames of one gain ramp at OUTPUT_RATE unless the voice asks for another length
// (Voice::ramp_length); a ramp's change per frame is (target - current) / gain unit / frames.
constexpr int RAMP_FRAMES = 128;
// The most frames one MixSpan call mixes: a block's.
constexpr uint32_t MOST_SPAN_FRAMES = 1024;

// Voice i and voice i + 32 form a pair: a channel that starts a note moves to the other voice
// of its pair, so that the old sound can fade out while the new one fades in.
constexpr uint32_t PairVoice(uint32_t index)
{
    return index ^ 32;
}

// What the mixer plays. Gains are whole numbers of 1 / gain_unit: a gain of gain_unit passes
// a sample at full scale.
struct Voice
{
    uint32_t index;             // 0..63, set at start, never changed
    float gain_unit;            // 255 (gains 0..255) or 2^28 (finer gains)
    int32_t ramp_length;        // frames of a ramp toward new targets; 0: the mix's own
    int32_t ramp_frames;        // 0..ramp_length frames left in the gain ramp; 0: no ramp
    int32_t target_right;       // gain the mixer moves toward
    int32_t target_left;        // gain the mixer moves toward
    int32_t pos_int;            // sample position, integer part
    uint32_t step_frac;         // step per frame, fraction in 2^-32 sample
    uint32_t step_int;          // step per frame, integer part; 1 at start
    int32_t ramp_right_target;  // target_right when the running ramp was set up
    int32_t ramp_left_target;   // target_left when the running ramp was set up
    float ramp_right_delta;     // right gain change per frame during the ramp
    float ramp_left_delta;      // left gain change per frame during the ramp
    const Sample *sample;       // sample being played; null when the voice is silent
    uint32_t pos_frac;          // sample position, fraction in 2^-32 sample
    uint32_t direction;         // 0 forward, 1 backward (ping-pong)
    int32_t current_right;      // gain the mixer is at
    int32_t current_left;       // gain the mixer is at
    uint8_t looped;             // 1 once the voice has gone round its loop: values before the
                                // loop start are then the loop's, for the interpolations that
                                // read several values
};

// How the mixer reads a sample between its values.
enum Interpolation : uint8_t
{
    INTERPOLATION_LINEAR = 0,  // the straight line between the two neighbouring values
    INTERPOLATION_NONE = 1,    // the value at or before the position
    INTERPOLATION_CUBIC = 2,   // a Catmull-Rom curve through four values
    INTERPOLATION_SINC = 3,    // band-limited: a windowed sinc of eight values
};

// The widest vectors the mixer may use. Every path gives the same values to the bit; tests
// narrow the paths to show it.
enum MixPath : uint8_t
{
    MIX_PATH_WIDEST = 0,  // AVX2 where the processor has it (linear: eight frames at a time)
    MIX_PATH_FOUR = 1,    // four frames at a time (SSE2)
    MIX_PATH_ONE = 2,     // one frame at a time
};

// A player's mixing settings, kept across modules.
struct MixSettings
{
    uint32_t rate;              // output frames per second, 8000..192000; 0 until first set
    int32_t ramp_length;        // a ramp's frames when the voice asks for none: RAMP_FRAMES
                                // at OUTPUT_RATE, the same time at other rates
    int32_t quick_ramp_length;  // a ramp of 5 ms, for a voice that asks for one
    uint8_t interpolation;      // INTERPOLATION_*
    uint32_t muted;             // bit i set: voices i and i + 32 move on unheard
    uint8_t widest_path;        // MIX_PATH_*
};

// [SECTION] Measured levels

// Peak and energy of a sound over the frames measured, left and right, in 16-bit sample units.
struct LevelSums
{
    float peak[2];      // largest |value|
    double squares[2];  // sum of value^2
};

// What MixSpan measures each channel's sound with, block by block: a channel is its two voices
// together, measured before the mutes, so that a muted channel reports what it would sound.
// Large (the frames of a voice wait here for its pair's), so made only for a host that asks.
struct LevelMeter
{
    LevelSums channels[CHANNEL_COUNT];            // the block being mixed, so far
    LevelSums last_channels[CHANNEL_COUNT];       // the last block mixed
    LevelSums last_mix;                           // the last block's mix, mutes applied
    uint32_t last_frames;                         // frames of the last block, 0..MOST_SPAN_FRAMES
    bool held_used[CHANNEL_COUNT];                // held[c] waits for voice c + 32's frames
    alignas(64) float own[MOST_SPAN_FRAMES * 2];  // one voice's frames
    alignas(64) float held[CHANNEL_COUNT][MOST_SPAN_FRAMES * 2];  // voice c's, for its pair
};

// Adds the peak and squares of `count` frames (left, right) into `sums`.
void AddLevels(LevelSums &sums, const float *frames, uint32_t count);
// A new block: the running sums cleared.
void StartLevels(LevelMeter &meter);
// The block is mixed: its sums, and those of its `frames` frames of `mix`, become the last
// block's.
void FinishLevels(LevelMeter &meter, const float *mix, uint32_t frames);

// Builds the band-limited interpolation's filters (once per process), so that the first block
// mixed with them need not.
void PrepareFilters();

// The rate and the ramp lengths that follow from it.
void SetOutputRate(MixSettings &mix, uint32_t rate);

// [SECTION] The voice interface

// All VOICE_COUNT voices silent, numbered, at step 1.0, with gains in units of 1 / gain_unit.
void ResetVoices(Voice *voices, float gain_unit);
// The calls below run for every channel on every tick: they are inline.

// Starts `sample` at `position` (in samples) forward, its gains rising from silence toward the
// targets under a ramp; with a null sample the voice stops instead.
inline void StartVoice(Voice &voice, const Sample *sample, uint32_t position)
{
    voice.sample = sample;
    voice.pos_int = sample != nullptr ? int32_t(position) : 0;
    voice.pos_frac = 0;
    voice.direction = 0;
    voice.current_left = 0;
    voice.current_right = 0;
    voice.ramp_left_target = 0;
    voice.ramp_right_target = 0;
    voice.ramp_left_delta = 0;
    voice.ramp_right_delta = 0;
    voice.ramp_frames = 0;
    voice.looped = 0;
}
// The step through the sample per output frame, 32.32 fixed point.
inline void SetVoiceStep(Voice &voice, uint32_t step_int, uint32_t step_frac)
{
    voice.step_int = step_int;
    voice.step_frac = step_frac;
}
// New target gains, reached in a ramp of `ramp_length` frames (0: the mix's own length) when
// they differ from the ramp's last targets.
inline void SetVoiceGains(Voice &voice, int32_t left, int32_t right, int32_t ramp_length = 0)
{
    voice.target_left = left;
    voice.target_right = right;
    voice.ramp_length = ramp_length;
}
// The voice goes on from `position` (in samples) in the sample it holds.
inline void SetVoicePosition(Voice &voice, uint32_t position)
{
    voice.pos_int = int32_t(position);
    voice.pos_frac = 0;
    voice.looped = 0;
}
// Silent at once: the voice holds no sample.
inline void StopVoice(Voice &voice)
{
    voice.sample = nullptr;
}
// A sample of some length plays on the voice.
inline bool VoiceSounding(const Voice &voice)
{
    return voice.sample != nullptr && voice.sample->length > 0;
}

// [SECTION] Mixing

// Adds every active voice of `voices` (VOICE_COUNT), in index order, into `count` frames of
// `out` (interleaved left, right); the voices of muted channels move on unheard. count is
// 1..MOST_SPAN_FRAMES. With a meter, each channel's sound is also added into its sums; the
// frames in `out` are the same to the bit.
void MixSpan(Voice *voices, const MixSettings &mix, float *out, uint32_t count,
             LevelMeter *meter = nullptr);
// Moves every active voice on by `count` frames as MixSpan would, heard by no one: positions,
// loops, sample ends and gain ramps come out the same to the bit.
void MoveVoicesUnheard(Voice *voices, const MixSettings &mix, uint32_t count);

// Adds `count` frames of one voice into `out` (interleaved left, right), moving its position,
// gains and direction and ending it at the end of a sample without a loop; with `out` null it
// only moves on. Does nothing for a voice without a sample.
void MixVoice(Voice &voice, float *out, uint32_t count, const MixSettings &mix);

// [SECTION] Interpolation through several values

// The sample as a voice playing it hears it at whole positions, inside its data and around
// it: what cubic and band-limited interpolation read near loop points and ends. Before the data
// the first value goes on; after the end of a sample without loop, or of one a voice plays
// beyond its loop (not `in_loop`), silence; past a loop's end what the loop plays next; before
// the loop start, once the voice has `looped`, what the loop played last. A ping-pong loop
// mirrors at both ends as the positions turn, about the start and about the end, where the
// last value stands again as the straight-line reading's guard.
int16_t HeardValue(const Sample &sample, int64_t index, bool looped, bool in_loop);

}  // namespace tolv
