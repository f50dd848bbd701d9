// The voice interface and the mixer: each voice is mixed chunk by chunk, a chunk being a run of
// frames with nothing to decide inside it (no loop point, no ramp end). One division per chunk
// finds the loop point, so the inner loops test nothing per frame; they are the player's hot
// path.
#include "player/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tolv
{

namespace
{

// Sample positions and steps as one unsigned 32.32 number: integer part in the high half.
using Position = uint64_t;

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

#if defined(__SSE2__)
// Four frames at once, with the very operations of Interpolate so that the values are the
// same to the bit as one frame at a time. The integer positions advance in scalar 32.32; the
// fractions of the four frames ride in a vector of their own (a 32-bit fraction needs no
// carry), and the two values a frame interpolates between, neighbours in the data, come in
// one 32-bit load.
struct FourFrames
{
    __m128i fracs;      // fractions of the next four positions
    __m128i frac_step;  // four steps' fraction, added (or subtracted) per pass
};

template <bool BACKWARD> FourFrames StartFour(Position p, Position step)
{
    uint32_t f = uint32_t(p), s = uint32_t(step);
    if (BACKWARD)
        return {_mm_setr_epi32(int32_t(f), int32_t(f - s), int32_t(f - 2 * s), int32_t(f - 3 * s)),
                _mm_set1_epi32(int32_t(4 * s))};
    return {_mm_setr_epi32(int32_t(f), int32_t(f + s), int32_t(f + 2 * s), int32_t(f + 3 * s)),
            _mm_set1_epi32(int32_t(4 * s))};
}

template <bool BACKWARD>
inline __m128 InterpolateFour(const int16_t *data, Position &p, Position step, FourFrames &four)
{
    Position p1 = Advance<BACKWARD>(p, step);
    Position p2 = Advance<BACKWARD>(p1, step);
    Position p3 = Advance<BACKWARD>(p2, step);
    int32_t w0, w1, w2, w3;
    std::memcpy(&w0, data + uint32_t(p >> 32), 4);
    std::memcpy(&w1, data + uint32_t(p1 >> 32), 4);
    std::memcpy(&w2, data + uint32_t(p2 >> 32), 4);
    std::memcpy(&w3, data + uint32_t(p3 >> 32), 4);
    p = Advance<BACKWARD>(p3, step);
    __m128i pairs =
        _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(w0), _mm_cvtsi32_si128(w1)),
                           _mm_unpacklo_epi32(_mm_cvtsi32_si128(w2), _mm_cvtsi32_si128(w3)));
    __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(four.fracs, 1)),
                          _mm_set1_ps(1.0f / 2147483648.0f));
    four.fracs = BACKWARD ? _mm_sub_epi32(four.fracs, four.frac_step)
                          : _mm_add_epi32(four.fracs, four.frac_step);
    __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
    __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
    return _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
}

// Adds four frames of y times (left, right) gains: gains_first for the first two frames,
// gains_second for the other two, each laid out left, right, left, right.
inline void AddFour(float *out, __m128 y, __m128 gains_first, __m128 gains_second)
{
    __m128 first = _mm_mul_ps(_mm_unpacklo_ps(y, y), gains_first);
    __m128 second = _mm_mul_ps(_mm_unpackhi_ps(y, y), gains_second);
    _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), first));
    _mm_storeu_ps(out + 4, _mm_add_ps(_mm_loadu_ps(out + 4), second));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TOLV_MIX_AVX2 1
// Eight frames at once where the processor has AVX2 (chosen at run time; the program is built
// for plain x86-64). The same operations as Interpolate again, so the values do not depend on
// the path taken. The 32.32 positions ride in two vectors of 64-bit lanes, frames 0, 1, 4, 5
// and 2, 3, 6, 7, so that one shuffle each lines up their integer parts and their fractions
// in frame order; each frame's pair of neighbouring values comes in one 32-bit load.
struct EightFrames
{
    __m256i fracs;      // fractions of the next eight positions
    __m256i frac_step;  // eight steps' fraction, added (or subtracted) per pass
};

template <bool BACKWARD>
__attribute__((target("avx2"))) inline EightFrames StartEight(Position p, Position step)
{
    auto at = [&](uint32_t k) {
        return int32_t(BACKWARD ? uint32_t(p) - k * uint32_t(step)
                                : uint32_t(p) + k * uint32_t(step));
    };
    return {_mm256_setr_epi32(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)),
            _mm256_set1_epi32(int32_t(8 * uint32_t(step)))};
}

template <bool BACKWARD>
__attribute__((target("avx2"))) inline __m256 InterpolateEight(const int16_t *data, Position &p,
                                                               Position step, EightFrames &eight)
{
    int32_t w[8];
    for (int k = 0; k < 8; k++)
    {
        std::memcpy(&w[k], data + uint32_t(p >> 32), 4);
        p = Advance<BACKWARD>(p, step);
    }
    __m256i pairs = _mm256_setr_epi32(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]);
    __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(eight.fracs, 1)),
                             _mm256_set1_ps(1.0f / 2147483648.0f));
    eight.fracs = BACKWARD ? _mm256_sub_epi32(eight.fracs, eight.frac_step)
                           : _mm256_add_epi32(eight.fracs, eight.frac_step);
    __m256 a = _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
    __m256 b = _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16));
    return _mm256_add_ps(a, _mm256_mul_ps(t, _mm256_sub_ps(b, a)));
}

// Adds eight frames of y times gains (left, right, left, right, ...): gains_first for frames
// 0..3, gains_second for frames 4..7.
__attribute__((target("avx2"))) inline void AddEight(float *out, __m256 y, __m256 gains_first,
                                                     __m256 gains_second)
{
    __m256 low = _mm256_unpacklo_ps(y, y);   // y0 y0 y1 y1 | y4 y4 y5 y5
    __m256 high = _mm256_unpackhi_ps(y, y);  // y2 y2 y3 y3 | y6 y6 y7 y7
    __m256 first = _mm256_mul_ps(_mm256_permute2f128_ps(low, high, 0x20), gains_first);
    __m256 second = _mm256_mul_ps(_mm256_permute2f128_ps(low, high, 0x31), gains_second);
    _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), first));
    _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), second));
}

template <bool BACKWARD>
__attribute__((target("avx2"))) Position MixConstantEights(const int16_t *data, Position p,
                                                           Position step, float *out,
                                                           uint32_t eights, float left, float right)
{
    const __m256 gains = _mm256_setr_ps(left, right, left, right, left, right, left, right);
    EightFrames eight = StartEight<BACKWARD>(p, step);
    for (uint32_t n = 0; n < eights; n++, out += 16)
        AddEight(out, InterpolateEight<BACKWARD>(data, p, step, eight), gains, gains);
    return p;
}

// Frames k .. k + 8 * eights - 1 of a ramp whose frame j has the factors start + j * delta.
template <bool BACKWARD>
__attribute__((target("avx2"))) Position
MixRampEights(const int16_t *data, Position p, Position step, float *out, uint32_t eights,
              uint32_t k, float l, float r, float dl, float dr)
{
    const __m256 start = _mm256_setr_ps(l, r, l, r, l, r, l, r);
    const __m256 delta = _mm256_setr_ps(dl, dr, dl, dr, dl, dr, dl, dr);
    const __m256 offsets_first = _mm256_setr_ps(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256 offsets_second = _mm256_setr_ps(4, 4, 5, 5, 6, 6, 7, 7);
    EightFrames eight = StartEight<BACKWARD>(p, step);
    for (uint32_t n = 0; n < eights; n++, out += 16, k += 8)
    {
        __m256 base = _mm256_set1_ps(float(k));  // k + offset is exact: k is below 2^24
        __m256 first =
            _mm256_add_ps(start, _mm256_mul_ps(_mm256_add_ps(base, offsets_first), delta));
        __m256 second =
            _mm256_add_ps(start, _mm256_mul_ps(_mm256_add_ps(base, offsets_second), delta));
        AddEight(out, InterpolateEight<BACKWARD>(data, p, step, eight), first, second);
    }
    return p;
}

const bool has_avx2 = __builtin_cpu_supports("avx2");
#endif

// Constant gains: eight or four frames per pass where AVX2 or SSE2 is at hand, then two, then
// the odd last one.
template <bool BACKWARD>
Position MixConstant(const int16_t *data, Position p, Position step, float *out, uint32_t frames,
                     float left, float right)
{
#if defined(TOLV_MIX_AVX2)
    if (has_avx2 && frames >= 8)
    {
        p = MixConstantEights<BACKWARD>(data, p, step, out, frames / 8, left, right);
        out += (frames & ~7u) * 2;
        frames &= 7;
    }
#endif
#if defined(__SSE2__)
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    FourFrames four = StartFour<BACKWARD>(p, step);
    for (; frames >= 4; frames -= 4, out += 8)
        AddFour(out, InterpolateFour<BACKWARD>(data, p, step, four), gains, gains);
#endif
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

// Frames k .. frames - 1 of a ramp whose frame j has the factors l + j * dl and r + j * dr, one
// at a time, `out` at frame k: the value interpolated, or (NEAREST) the one at or before the
// position.
template <bool BACKWARD, bool NEAREST>
Position MixRampFrom(const int16_t *data, Position p, Position step, float *out, uint32_t k,
                     uint32_t frames, float l, float r, float dl, float dr)
{
    for (; k < frames; k++, out += 2)
    {
        const float y = NEAREST ? float(data[uint32_t(p >> 32)]) : Interpolate(data, p);
        p = Advance<BACKWARD>(p, step);
        out[0] += y * (l + float(k) * dl);
        out[1] += y * (r + float(k) * dr);
    }
    return p;
}

// Ramping gains: frame k of the chunk has the factors start + k * delta, which is growing by
// the delta after every frame without a chain of additions that would hold the frames back.
// Leaves the factors reached after the last frame in `left` and `right`.
template <bool BACKWARD>
Position MixRamp(const int16_t *data, Position p, Position step, float *out, uint32_t frames,
                 float &left, float &right, float left_delta, float right_delta)
{
    const float l = left, r = right;
    uint32_t k = 0;
#if defined(TOLV_MIX_AVX2)
    if (has_avx2 && frames >= 8)
    {
        k = frames & ~7u;
        p = MixRampEights<BACKWARD>(data, p, step, out, frames / 8, 0, l, r, left_delta,
                                    right_delta);
        out += k * 2;
    }
#endif
#if defined(__SSE2__)
    const __m128 start = _mm_setr_ps(l, r, l, r);
    const __m128 delta = _mm_setr_ps(left_delta, right_delta, left_delta, right_delta);
    FourFrames four = StartFour<BACKWARD>(p, step);
    for (; k + 4 <= frames; k += 4, out += 8)
    {
        float k0 = float(k), k1 = float(k + 1), k2 = float(k + 2), k3 = float(k + 3);
        __m128 first = _mm_add_ps(start, _mm_mul_ps(_mm_setr_ps(k0, k0, k1, k1), delta));
        __m128 second = _mm_add_ps(start, _mm_mul_ps(_mm_setr_ps(k2, k2, k3, k3), delta));
        AddFour(out, InterpolateFour<BACKWARD>(data, p, step, four), first, second);
    }
#endif
    p = MixRampFrom<BACKWARD, false>(data, p, step, out, k, frames, l, r, left_delta, right_delta);
    left = l + float(frames) * left_delta;
    right = r + float(frames) * right_delta;
    return p;
}

// Without interpolation: the value at or before each position, with the factors start + k *
// delta (a delta of 0 for constant gains). Leaves the factors reached in `left` and `right`, as
// MixRamp does.
template <bool BACKWARD>
Position MixNearest(const int16_t *data, Position p, Position step, float *out, uint32_t frames,
                    float &left, float &right, float left_delta, float right_delta)
{
    const float l = left, r = right;
    p = MixRampFrom<BACKWARD, true>(data, p, step, out, 0, frames, l, r, left_delta, right_delta);
    left = l + float(frames) * left_delta;
    right = r + float(frames) * right_delta;
    return p;
}

Position Travel(Position p, Position step, uint32_t frames, bool backward)
{
    const Position travel = step * frames;
    return backward ? p - travel : p + travel;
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

void SetOutputRate(MixSettings &mix, uint32_t rate)
{
    mix.rate = rate;
    mix.ramp_length =
        rate == OUTPUT_RATE
            ? RAMP_FRAMES
            : int32_t(std::max(1L, std::lround(double(RAMP_FRAMES) * rate / OUTPUT_RATE)));
    mix.quick_ramp_length = int32_t(std::max<uint32_t>(1, rate / 200));
}

// [SECTION] The voice interface

void ResetVoices(Voice *voices, float gain_unit)
{
    for (uint32_t i = 0; i < VOICE_COUNT; ++i)
    {
        voices[i] = Voice{};
        voices[i].index = i;
        voices[i].step_int = 1;
        voices[i].gain_unit = gain_unit;
    }
}

// [SECTION] Mixing

void MixVoice(Voice &voice, float *out, uint32_t count, const MixSettings &mix)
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
        const float unit = voice.gain_unit;
        if (voice.ramp_frames <= 0 || voice.target_left != voice.ramp_left_target ||
            voice.target_right != voice.ramp_right_target)
        {
            const int32_t length = voice.ramp_length > 0 ? voice.ramp_length : mix.ramp_length;
            const float divisor = unit * float(length);
            voice.ramp_left_target = voice.target_left;
            voice.ramp_right_target = voice.target_right;
            voice.ramp_left_delta = float(voice.target_left - voice.current_left) / divisor;
            voice.ramp_right_delta = float(voice.target_right - voice.current_right) / divisor;
            if (voice.target_left != voice.current_left ||
                voice.target_right != voice.current_right)
                voice.ramp_frames = length;
        }
        bool ramping = voice.ramp_frames > 0;
        if (ramping && frames > uint32_t(voice.ramp_frames))
        {
            frames = uint32_t(voice.ramp_frames);
            at_boundary = false;
        }

        // 3. Mix.
        const int16_t *data = sample.data;
        const bool nearest = mix.interpolation == INTERPOLATION_NONE;
        if (ramping)
        {
            float left = float(voice.current_left) / unit;
            float right = float(voice.current_right) / unit;
            const float dl = voice.ramp_left_delta, dr = voice.ramp_right_delta;
            if (out == nullptr)
            {
                p = Travel(p, step, frames, backward);
                left = left + float(frames) * dl;
                right = right + float(frames) * dr;
            }
            else if (nearest)
                p = backward ? MixNearest<true>(data, p, step, out, frames, left, right, dl, dr)
                             : MixNearest<false>(data, p, step, out, frames, left, right, dl, dr);
            else if (backward)
                p = MixRamp<true>(data, p, step, out, frames, left, right, dl, dr);
            else
                p = MixRamp<false>(data, p, step, out, frames, left, right, dl, dr);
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
                voice.current_left = int32_t(std::lrint(left * unit));
                voice.current_right = int32_t(std::lrint(right * unit));
            }
        }
        else if (out == nullptr || (voice.target_left == 0 && voice.target_right == 0))
        {
            // Unheard, or a faded-out voice that plays on silently until its sample ends: only
            // its position moves.
            p = Travel(p, step, frames, backward);
        }
        else
        {
            float left = float(voice.target_left) / unit;
            float right = float(voice.target_right) / unit;
            if (nearest)
                p = backward ? MixNearest<true>(data, p, step, out, frames, left, right, 0, 0)
                             : MixNearest<false>(data, p, step, out, frames, left, right, 0, 0);
            else if (backward)
                p = MixConstant<true>(data, p, step, out, frames, left, right);
            else
                p = MixConstant<false>(data, p, step, out, frames, left, right);
        }
        if (out != nullptr)
            out += 2 * frames;
        count -= frames;

        // 5. Loop or end at the boundary.
        if (at_boundary)
            HandleBoundary(voice, loop, p, backward);
        else
            StorePosition(voice, p);
    }
}

void MixSpan(Voice *voices, const MixSettings &mix, float *out, uint32_t count)
{
    const uint32_t muted = mix.muted;
    for (int i = 0; i < VOICE_COUNT; i++)
    {
        Voice &voice = voices[i];
        if (voice.sample)
            MixVoice(voice, muted && (muted >> (voice.index & 31)) & 1 ? nullptr : out, count, mix);
    }
}

void MoveVoicesUnheard(Voice *voices, const MixSettings &mix, uint32_t count)
{
    for (int i = 0; i < VOICE_COUNT; i++)
        if (voices[i].sample)
            MixVoice(voices[i], nullptr, count, mix);
}

}  // namespace tolv
