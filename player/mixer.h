// The mixer: adds every active voice into a span of the mix block being rendered, resampling
// by linear interpolation, moving the gains in ramps (128 frames, or as long as the voice asks),
// and carrying out forward and ping-pong loops and sample ends. Only the block renderer calls
// it, between ticks.
#pragma once

#include "player/records.h"

// Frames of one gain ramp unless the voice asks for another length (Voice::ramp_length); a
// ramp's change per frame is (target - current) / gain unit / frames.
constexpr int RAMP_FRAMES = 128;

// Adds all active voices, in index order, into frames first .. first + count - 1 of mix block
// `write_block`. count is 1..1024 and first + count <= 1024.
void MixSpan(uint32_t first, uint32_t count);

// Adds `count` frames of one voice into `out` (interleaved left, right), moving its position,
// gains and direction and ending it at the end of a sample without a loop. Does nothing for a
// voice without a sample.
void MixVoice(Voice &voice, float *out, uint32_t count);
