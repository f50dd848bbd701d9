// The mixer: adds every active voice into a span of the mix block being rendered, resampling
// by linear interpolation (or none), moving the gains in ramps (128 frames at 44.1 kHz, or as
// long as the voice asks), and carrying out forward and ping-pong loops and sample ends. Only
// the block renderer calls it, between ticks.
#pragma once

#include "player/records.h"

namespace tolv
{

struct Player;

// How the mixer reads a sample between its values.
enum Interpolation : uint8_t
{
    INTERPOLATION_LINEAR = 0,  // the straight line between the two neighbouring values
    INTERPOLATION_NONE = 1,    // the value at or before the position
};

// Frames of one gain ramp at 44.1 kHz unless the voice asks for another length
// (Voice::ramp_length); a ramp's change per frame is (target - current) / gain unit / frames.
constexpr int RAMP_FRAMES = 128;

// A player's mixing settings, kept across modules.
struct MixSettings
{
    uint32_t rate;              // output frames per second, 8000..192000; 0 until first set
    int32_t ramp_frames;        // a ramp's frames when the voice asks for none: RAMP_FRAMES
                                // at 44.1 kHz, the same time at other rates
    int32_t quick_ramp_frames;  // FastTracker 2's quick ramp: 5 ms
    uint8_t interpolation;      // INTERPOLATION_*
    uint32_t muted;             // bit i set: channel i's voices move on unheard
};

// The rate and the ramp lengths that follow from it.
void SetOutputRate(MixSettings &mix, uint32_t rate);

// Adds all active voices, in index order, into frames first .. first + count - 1 of mix block
// `write_block`; the voices of muted channels move on unheard. count is 1..1024 and first +
// count <= 1024.
void MixSpan(Player &p, uint32_t first, uint32_t count);
// Moves every active voice on by `count` frames as MixSpan would, heard by no one: positions,
// loops, sample ends and gain ramps come out the same to the bit.
void MoveVoicesUnheard(Player &p, uint32_t count);

// Adds `count` frames of one voice into `out` (interleaved left, right), moving its position,
// gains and direction and ending it at the end of a sample without a loop; with `out` null it
// only moves on. Does nothing for a voice without a sample.
void MixVoice(Voice &voice, float *out, uint32_t count, const MixSettings &mix);

}  // namespace tolv
