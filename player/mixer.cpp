// The mixer: each voice is mixed chunk by chunk, a chunk being a run of frames with nothing to
// decide inside it (no loop point, no ramp end). One division per chunk finds the loop point,
// so the inner loops test nothing per frame; they are the player's hot path.
#include "player/mixer.h"

#include <cmath>

namespace
{

// Sample positions and steps as one unsigned 32.32 number: integer part in the high half.
using Position = uint64_t;

constexpr Position ONE = Position(1) << 32;

// Gain difference to per-frame change of the factor: / 255 for the factor, / 128 frames.
constexpr float RAMP_DIVISOR = 255.0f * RAMP_FRAMES;

Position PositionOf(const Voice &voice)
{
    return (Position(uint32_t(voice.pos_int)) << 32) | voice.pos_frac;
}

void StorePosition(Voice &voice, Position p)
{
    voice.pos_int = int32_t(uint32_t(p >> 32));
    voice.pos_frac = uint32_t(p);
}

// Frames until a voice `distance` away from its boundary reaches or passes it. The division is
// exact so that the position always ends on or beyond the boundary: rounding either value
// could leave a voice a fraction short of its loop end, where it would then stay for good.
uint64_t FramesToReach(Position distance, Position step)
{
    if (step == 0)
        return UINT64_MAX;
    return distance / step + (distance % step != 0);
}

// One interpolated value at position p: data[i] + t * (data[i + 1] - data[i]), with t taken
// to 31 bits so that it converts as a signed integer.
inline float Interpolate(const int16_t *data, Position p)
{
    uint32_t i = uint32_t(p >> 32);
    float t = float(int32_t(uint32_t(p) >> 1)) * (1.0f / 2147483648.0f);
    float a = float(data[i]);
    return a + t * (float(data[i + 1]) - a);
}

template <bool BACKWARD> inline Position Advance(Position p, Position step)
{
    return BACKWARD ? p - step : p + step;
}

// Constant gains: two frames per pass, the odd last frame alone.
template <bool BACKWARD>
Position MixConstant(const int16_t *data, Position p, Position step, float *out, uint32_t frames,
                     float left, float right)
{
    for (; frames >= 2; frames -= 2)
    {
        float y0 = Interpolate(data, p);
        p = Advance<BACKWARD>(p, step);
        float y1 = Interpolate(data, p);
        p = Advance<BACKWARD>(p, step);
        out[0] += y0 * left;
        out[1] += y0 * right;
        out[2] += y1 * left;
        out[3] += y1 * right;
        out += 4;
    }
    if (frames)
    {
        float y = Interpolate(data, p);
        p = Advance<BACKWARD>(p, step);
        out[0] += y * left;
        out[1] += y * right;
    }
    return p;
}

// Ramping gains: the factors grow by their deltas after every frame.
template <bool BACKWARD>
Position MixRamp(const int16_t *data, Position p, Position step, float *out, uint32_t frames,
                 float &left, float &right, float left_delta, float right_delta)
{
    float l = left, r = right;
    for (; frames > 0; frames--)
    {
        float y = Interpolate(data, p);
        p = Advance<BACKWARD>(p, step);
        out[0] += y * l;
        out[1] += y * r;
        out += 2;
        l += left_delta;
        r += right_delta;
    }
    left = l;
    right = r;
    return p;
}

// The loop of a sample as 32.32 positions. The loader keeps loops inside the data; the end is
// bounded by the length all the same so that no reading can pass data[length].
struct LoopSpan
{
    Position start;  // loop start
    Position end;    // loop end: where a forward voice loops or stops
    Position size;   // end - start; 0 when the sample does not loop
};

LoopSpan LoopOf(const Sample &sample)
{
    uint64_t end = uint64_t(sample.loop_start) + sample.loop_length;
    if (end > sample.length)
        end = sample.length;
    LoopSpan loop = {Position(sample.loop_start) << 32, Position(end) << 32, 0};
    bool loops = sample.loop_type == LOOP_FORWARD || sample.loop_type == LOOP_PINGPONG;
    if (loops && loop.end > loop.start)
        loop.size = loop.end - loop.start;
    return loop;
}

// The voice has reached or passed its boundary at p: loop it or end it. The loops are folded
// in closed form, which gives what reflecting or subtracting again and again would give, also
// for a position far outside the loop.
void HandleBoundary(Voice &voice, const LoopSpan &loop, Position p, bool backward)
{
    if (loop.size == 0)
    {
        voice.sample = nullptr;
        voice.pos_int = 0;
        voice.pos_frac = 0;
        return;
    }
    if (voice.sample->loop_type == LOOP_FORWARD)
    {
        StorePosition(voice, loop.start + (p - loop.end) % loop.size);
        return;
    }
    // Ping-pong: a reflection maps the end e to e - 2^-32 and the start s to s itself, so a
    // voice that lands exactly on the start turns there instead of leaving the loop.
    Position period = 2 * loop.size;
    Position past;  // distance travelled beyond the turning point, in the old direction
    if (!backward)
        past = (p - loop.end) % period;
    else
    {
        past = loop.start - p;  // modular: p may have passed below 0
        past = (past == 0 ? 0 : past - 1) % period;
    }
    bool towards_start = backward ? past >= loop.size : past < loop.size;
    if (past >= loop.size)
        past -= loop.size;
    if (towards_start)
    {
        StorePosition(voice, loop.end - 1 - past);
        voice.direction = 1;
    }
    else
    {
        StorePosition(voice, loop.start + past);
        voice.direction = 0;
    }
}

}  // namespace

void MixVoice(Voice &voice, float *out, uint32_t count)
{
    while (voice.sample && count > 0)
    {
        const Sample &sample = *voice.sample;
        LoopSpan loop = LoopOf(sample);
        if (sample.loop_type != LOOP_PINGPONG)
            voice.direction = 0;
        bool backward = voice.direction != 0;
        Position p = PositionOf(voice);
        Position step = (Position(voice.step_int) << 32) | voice.step_frac;
        uint32_t pos = uint32_t(voice.pos_int);

        // 1. Frames to the boundary. A position already on or past it (a start offset beyond
        // the sample, a rewind below a ping-pong loop) counts as having reached it now.
        uint64_t to_boundary;
        if (!backward)
        {
            Position boundary = pos <= (loop.end >> 32) ? loop.end : Position(sample.length) << 32;
            to_boundary = p >= boundary ? 0 : FramesToReach(boundary - p, step);
        }
        else if (p >= loop.end)
        {
            backward = false;
            voice.direction = 0;
            to_boundary = 0;
        }
        else
            to_boundary = p <= loop.start ? 0 : FramesToReach(p - loop.start, step);
        bool at_boundary = to_boundary <= count;
        uint32_t frames = at_boundary ? uint32_t(to_boundary) : count;

        // 2. Gain ramp: a running ramp goes on while the targets stand; new targets restart it
        // from the gains reached so far.
        if (voice.ramp_frames <= 0 || voice.target_left != voice.ramp_left_target ||
            voice.target_right != voice.ramp_right_target)
        {
            voice.ramp_left_target = voice.target_left;
            voice.ramp_right_target = voice.target_right;
            voice.ramp_left_delta = float(voice.target_left - voice.current_left) / RAMP_DIVISOR;
            voice.ramp_right_delta = float(voice.target_right - voice.current_right) / RAMP_DIVISOR;
            if (voice.target_left != voice.current_left ||
                voice.target_right != voice.current_right)
                voice.ramp_frames = RAMP_FRAMES;
        }
        bool ramping = voice.ramp_frames > 0;
        if (ramping && frames > uint32_t(voice.ramp_frames))
        {
            frames = uint32_t(voice.ramp_frames);
            at_boundary = false;
        }

        // 3. Mix.
        const int16_t *data = sample.data;
        if (ramping)
        {
            float left = float(voice.current_left) / 255.0f;
            float right = float(voice.current_right) / 255.0f;
            if (backward)
                p = MixRamp<true>(data, p, step, out, frames, left, right, voice.ramp_left_delta,
                                  voice.ramp_right_delta);
            else
                p = MixRamp<false>(data, p, step, out, frames, left, right, voice.ramp_left_delta,
                                   voice.ramp_right_delta);
            // 4. The gains reached; at the ramp's end exactly the targets.
            voice.ramp_frames -= int32_t(frames);
            if (voice.ramp_frames == 0)
            {
                voice.ramp_left_delta = 0;
                voice.ramp_right_delta = 0;
                voice.current_left = voice.ramp_left_target;
                voice.current_right = voice.ramp_right_target;
            }
            else
            {
                voice.current_left = int32_t(std::lrint(left * 255.0f));
                voice.current_right = int32_t(std::lrint(right * 255.0f));
            }
        }
        else if (voice.target_left == 0 && voice.target_right == 0)
        {
            // A faded-out voice plays on silently until its sample ends: only its position
            // moves.
            Position travel = step * frames;
            p = backward ? p - travel : p + travel;
        }
        else
        {
            float left = float(voice.target_left) / 255.0f;
            float right = float(voice.target_right) / 255.0f;
            if (backward)
                p = MixConstant<true>(data, p, step, out, frames, left, right);
            else
                p = MixConstant<false>(data, p, step, out, frames, left, right);
        }
        out += 2 * frames;
        count -= frames;

        // 5. Loop or end at the boundary.
        if (at_boundary)
            HandleBoundary(voice, loop, p, backward);
        else
            StorePosition(voice, p);
    }
}

void MixSpan(uint32_t first, uint32_t count)
{
    float *out = mix_ring + (size_t(write_block.load()) * BLOCK_FRAMES + first) * 2;
    for (Voice &voice : voices)
        if (voice.sample)
            MixVoice(voice, out, count);
}
