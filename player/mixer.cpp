// The voice interface and the mixer: each voice is mixed chunk by chunk, a chunk being a run of
// frames with nothing to decide inside it (no loop point, no ramp end). One division per chunk
// finds the loop point, so the inner loops test nothing per frame; they are the player's hot
// path.
#include "player/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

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
                     float left, float right, uint8_t widest)
{
#if defined(TOLV_MIX_AVX2)
    if (has_avx2 && widest == MIX_PATH_WIDEST && frames >= 8)
    {
        p = MixConstantEights<BACKWARD>(data, p, step, out, frames / 8, left, right);
        out += (frames & ~7u) * 2;
        frames &= 7;
    }
#endif
#if defined(__SSE2__)
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    FourFrames four = StartFour<BACKWARD>(p, step);
    for (; widest != MIX_PATH_ONE && frames >= 4; frames -= 4, out += 8)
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
                 float &left, float &right, float left_delta, float right_delta, uint8_t widest)
{
    const float l = left, r = right;
    uint32_t k = 0;
#if defined(TOLV_MIX_AVX2)
    if (has_avx2 && widest == MIX_PATH_WIDEST && frames >= 8)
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
    for (; widest != MIX_PATH_ONE && k + 4 <= frames; k += 4, out += 8)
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

// [SECTION] Interpolation through several values

// Where a sample's loop ends, bounded by its length as LoopOf bounds it.
uint32_t LoopEndOf(const Sample &sample)
{
    return uint32_t(
        std::min<uint64_t>(uint64_t(sample.loop_start) + sample.loop_length, sample.length));
}

// Cubic reads one value before the position and two after it; band-limited three before and
// four after.
constexpr int CUBIC_BEFORE = 1;
constexpr int SINC_BEFORE = 3;
constexpr int SINC_TAPS = 8;
constexpr int SINC_PHASES = 4096;     // fractions of a sample the filters are tabled at
constexpr int SINC_PHASE_SHIFT = 20;  // 32-bit fraction >> this: the phase, 0..4095
// The filters' cut-offs, as a fraction of the sample's own Nyquist frequency, for steps up to
// each of these ratios: a voice that skips through its sample must lose what the output rate
// cannot hold before it is read, or that folds back down as aliasing.
constexpr double SINC_RATIOS[] = {1.0, 1.5, 2.0, 3.0, 4.0};
constexpr int SINC_TABLES = 5;
constexpr double SINC_CUTOFF = 0.92;  // below 1: room for the short filter's transition band
constexpr double SINC_BETA = 9.5;     // the Kaiser window's shape: stop band near -95 dB

double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; term > sum * 1e-17; k++)
    {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc filters, each phase's eight taps summing to 1 so that a note keeps its
// level. Built once, on first use, in static storage: nothing is allocated.
struct SincFilters
{
    alignas(64) float taps[SINC_TABLES][SINC_PHASES][SINC_TAPS];

    SincFilters()
    {
        for (int table = 0; table < SINC_TABLES; table++)
        {
            const double cutoff = SINC_CUTOFF / SINC_RATIOS[table];
            for (int phase = 0; phase < SINC_PHASES; phase++)
            {
                const double t = double(phase) / SINC_PHASES;
                double h[SINC_TAPS], sum = 0;
                for (int k = 0; k < SINC_TAPS; k++)
                {
                    const double x = double(k - SINC_BEFORE) - t;  // -4 < x <= 4
                    const double w = x / (SINC_TAPS / 2);
                    const double window = w * w >= 1 ? 0
                                                     : BesselI0(SINC_BETA * std::sqrt(1 - w * w)) /
                                                           BesselI0(SINC_BETA);
                    const double a = std::numbers::pi * cutoff * x;
                    h[k] = (x == 0 ? 1.0 : std::sin(a) / a) * window;
                    sum += h[k];
                }
                for (int k = 0; k < SINC_TAPS; k++)
                    taps[table][phase][k] = float(h[k] / sum);
            }
        }
    }
};

const SincFilters &Filters()
{
    static const SincFilters filters;
    return filters;
}

// The filters for a voice moving `step` samples a frame.
const float (*SincTableFor(Position step))[SINC_TAPS]
{
    int table = 0;
    const double ratio = double(step) * (1.0 / 4294967296.0);
    while (table + 1 < SINC_TABLES && ratio > SINC_RATIOS[table])
        table++;
    return Filters().taps[table];
}

// The fraction of a position as a float in [0, 1), as Interpolate takes it.
inline float FractionOf(Position p)
{
    return float(int32_t(uint32_t(p) >> 1)) * (1.0f / 2147483648.0f);
}

// One value on the Catmull-Rom curve through v[0..3] at t between v[1] and v[2]. The SIMD path
// repeats these operations in this order, so that both give the same bits.
inline float CubicValue(const int16_t *v, float t)
{
    const float w0 = ((-0.5f * t + 1.0f) * t - 0.5f) * t;
    const float w1 = ((1.5f * t - 2.5f) * t) * t + 1.0f;
    const float w2 = ((-1.5f * t + 2.0f) * t + 0.5f) * t;
    const float w3 = ((0.5f * t - 0.5f) * t) * t;
    return (w0 * float(v[0]) + w1 * float(v[1])) + (w2 * float(v[2]) + w3 * float(v[3]));
}

// One value through the eight taps h of v[0..7]; the sums pair as the SIMD path's lanes do.
inline float SincValue(const int16_t *v, const float *h)
{
    float a[4];
    for (int j = 0; j < 4; j++)
        a[j] = h[j] * float(v[j]) + h[j + 4] * float(v[j + 4]);
    return (a[0] + a[1]) + (a[2] + a[3]);
}

template <uint8_t MODE>
inline float TapsValue(const int16_t *first, Position p, const float (*table)[SINC_TAPS])
{
    if (MODE == INTERPOLATION_CUBIC)
        return CubicValue(first, FractionOf(p));
    return SincValue(first, table[uint32_t(p) >> SINC_PHASE_SHIFT]);
}

#if defined(__SSE2__)
// Four 16-bit values at v, widened to floats.
inline __m128 FourValues(const int16_t *v)
{
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(v));
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16));
}

// Four frames' cubic values, lane k for frame k: the values are gathered and turned so that
// each lane holds its frame's tap, and the weights follow CubicValue's operations.
inline __m128 CubicFour(const int16_t *const first[4], const Position p[4])
{
    const __m128i f0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first[0]));
    const __m128i f1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first[1]));
    const __m128i f2 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first[2]));
    const __m128i f3 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(first[3]));
    const __m128i f01 = _mm_unpacklo_epi16(f0, f1);       // a0 b0 a1 b1 a2 b2 a3 b3
    const __m128i f23 = _mm_unpacklo_epi16(f2, f3);       // c0 d0 ...
    const __m128i taps01 = _mm_unpacklo_epi32(f01, f23);  // a0 b0 c0 d0 a1 b1 c1 d1
    const __m128i taps23 = _mm_unpackhi_epi32(f01, f23);  // a2 b2 c2 d2 a3 b3 c3 d3
    auto widen_low = [](__m128i x)
    { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)); };
    auto widen_high = [](__m128i x)
    { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)); };
    const __m128 v0 = widen_low(taps01), v1 = widen_high(taps01);
    const __m128 v2 = widen_low(taps23), v3 = widen_high(taps23);
    const __m128 t =
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(
                       _mm_setr_epi32(int32_t(uint32_t(p[0])), int32_t(uint32_t(p[1])),
                                      int32_t(uint32_t(p[2])), int32_t(uint32_t(p[3]))),
                       1)),
                   _mm_set1_ps(1.0f / 2147483648.0f));
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
    const __m128 w0 = _mm_mul_ps(
        _mm_sub_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), t), one), t), half), t);
    const __m128 w1 = _mm_add_ps(
        _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(1.5f), t), _mm_set1_ps(2.5f)), t),
                   t),
        one);
    const __m128 w2 = _mm_mul_ps(
        _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(-1.5f), t), _mm_set1_ps(2.0f)), t),
                   half),
        t);
    const __m128 w3 = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(half, t), half), t), t);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, v0), _mm_mul_ps(w1, v1)),
                      _mm_add_ps(_mm_mul_ps(w2, v2), _mm_mul_ps(w3, v3)));
}

// One frame's eight products folded to four lanes: lane j holds h[j] v[j] + h[j+4] v[j+4].
inline __m128 SincLanes(const int16_t *v, const float *h)
{
    return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(h), FourValues(v)),
                      _mm_mul_ps(_mm_loadu_ps(h + 4), FourValues(v + 4)));
}

// Four frames' band-limited values: each frame's lanes summed as SincValue sums them.
inline __m128 SincFour(const int16_t *const first[4], const Position p[4],
                       const float (*table)[SINC_TAPS])
{
    const __m128 a = SincLanes(first[0], table[uint32_t(p[0]) >> SINC_PHASE_SHIFT]);
    const __m128 b = SincLanes(first[1], table[uint32_t(p[1]) >> SINC_PHASE_SHIFT]);
    const __m128 c = SincLanes(first[2], table[uint32_t(p[2]) >> SINC_PHASE_SHIFT]);
    const __m128 d = SincLanes(first[3], table[uint32_t(p[3]) >> SINC_PHASE_SHIFT]);
    // (a0 + a1, a2 + a3, b0 + b1, b2 + b3), then the two halves of each frame.
    const __m128 ab = _mm_add_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    const __m128 cd = _mm_add_ps(_mm_shuffle_ps(c, d, _MM_SHUFFLE(2, 0, 2, 0)),
                                 _mm_shuffle_ps(c, d, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_add_ps(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
                      _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
}
#endif

#if defined(TOLV_MIX_AVX2)
// SincLanes with AVX2: the eight products in one vector, then its halves added, lane j again
// h[j] v[j] + h[j+4] v[j+4].
__attribute__((target("avx2"))) inline __m128 SincLanesWide(const int16_t *v, const float *h)
{
    const __m256 values = _mm256_cvtepi32_ps(
        _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v))));
    const __m256 products = _mm256_mul_ps(_mm256_loadu_ps(h), values);
    return _mm_add_ps(_mm256_castps256_ps128(products), _mm256_extractf128_ps(products, 1));
}

// Frames of a run four at a time as MixTapsRun mixes them, with SincLanesWide; returns the
// position reached, and the frame reached in `k`.
template <bool BACKWARD>
__attribute__((target("avx2"))) Position MixSincFoursWide(const int16_t *data, Position p,
                                                          Position step, float *&out, uint32_t &k,
                                                          uint32_t end, float l, float r, float dl,
                                                          float dr, const float (*table)[SINC_TAPS])
{
    const __m128 start = _mm_setr_ps(l, r, l, r);
    const __m128 delta = _mm_setr_ps(dl, dr, dl, dr);
    for (; k + 4 <= end; k += 4, out += 8)
    {
        __m128 lanes[4];
        for (int j = 0; j < 4; j++)
        {
            lanes[j] = SincLanesWide(data + (uint32_t(p >> 32) - SINC_BEFORE),
                                     table[uint32_t(p) >> SINC_PHASE_SHIFT]);
            p = Advance<BACKWARD>(p, step);
        }
        const __m128 ab = _mm_add_ps(_mm_shuffle_ps(lanes[0], lanes[1], _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm_shuffle_ps(lanes[0], lanes[1], _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 cd = _mm_add_ps(_mm_shuffle_ps(lanes[2], lanes[3], _MM_SHUFFLE(2, 0, 2, 0)),
                                     _mm_shuffle_ps(lanes[2], lanes[3], _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 y = _mm_add_ps(_mm_shuffle_ps(ab, cd, _MM_SHUFFLE(2, 0, 2, 0)),
                                    _mm_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 1, 3, 1)));
        const float k0 = float(k), k1 = float(k + 1), k2 = float(k + 2), k3 = float(k + 3);
        const __m128 gains_first =
            _mm_add_ps(start, _mm_mul_ps(_mm_setr_ps(k0, k0, k1, k1), delta));
        const __m128 gains_second =
            _mm_add_ps(start, _mm_mul_ps(_mm_setr_ps(k2, k2, k3, k3), delta));
        AddFour(out, y, gains_first, gains_second);
    }
    return p;
}
#endif

// Frames k .. k + n - 1 of a chunk, all of whose taps lie in the sample's data as the voice
// hears it, with the factors l + j * dl and r + j * dr at frame j (deltas of 0 for steady
// gains). Four frames a pass where SSE2 is at hand; the same values one at a time.
template <bool BACKWARD, uint8_t MODE>
Position MixTapsRun(const int16_t *data, Position p, Position step, float *out, uint32_t k,
                    uint32_t n, float l, float r, float dl, float dr,
                    const float (*table)[SINC_TAPS], uint8_t widest)
{
    constexpr int BEFORE = MODE == INTERPOLATION_CUBIC ? CUBIC_BEFORE : SINC_BEFORE;
    const uint32_t end = k + n;
#if defined(TOLV_MIX_AVX2)
    if (MODE == INTERPOLATION_SINC && has_avx2 && widest == MIX_PATH_WIDEST)
        p = MixSincFoursWide<BACKWARD>(data, p, step, out, k, end, l, r, dl, dr, table);
#endif
#if defined(__SSE2__)
    const __m128 start = _mm_setr_ps(l, r, l, r);
    const __m128 delta = _mm_setr_ps(dl, dr, dl, dr);
    for (; widest != MIX_PATH_ONE && k + 4 <= end; k += 4, out += 8)
    {
        Position at[4];
        const int16_t *first[4];
        for (int j = 0; j < 4; j++)
        {
            at[j] = p;
            first[j] = data + (uint32_t(p >> 32) - BEFORE);
            p = Advance<BACKWARD>(p, step);
        }
        const __m128 y =
            MODE == INTERPOLATION_CUBIC ? CubicFour(first, at) : SincFour(first, at, table);
        float k0 = float(k), k1 = float(k + 1), k2 = float(k + 2), k3 = float(k + 3);
        __m128 gains_first = _mm_add_ps(start, _mm_mul_ps(_mm_setr_ps(k0, k0, k1, k1), delta));
        __m128 gains_second = _mm_add_ps(start, _mm_mul_ps(_mm_setr_ps(k2, k2, k3, k3), delta));
        AddFour(out, y, gains_first, gains_second);
    }
#endif
    for (; k < end; k++, out += 2)
    {
        const float y = TapsValue<MODE>(data + (uint32_t(p >> 32) - BEFORE), p, table);
        p = Advance<BACKWARD>(p, step);
        out[0] += y * (l + float(k) * dl);
        out[1] += y * (r + float(k) * dr);
    }
    return p;
}

// What the voice needs to read its sample with several values a frame.
struct Hearing
{
    const Sample *sample;
    bool looped;   // the voice has gone round its loop
    bool in_loop;  // the voice is in its loop (else beyond it, playing on to the sample's end)
};

// A chunk through cubic or band-limited interpolation. Frames whose taps all lie where the
// data holds what the voice hears are mixed straight from the data, four at a time; those
// whose taps reach past a loop point or an end (a few at each) read their values one by one
// as the voice hears them there.
template <bool BACKWARD, uint8_t MODE>
Position MixTaps(const Hearing &hearing, Position p, Position step, float *out, uint32_t frames,
                 float &left, float &right, float dl, float dr, uint8_t widest)
{
    constexpr int BEFORE = MODE == INTERPOLATION_CUBIC ? CUBIC_BEFORE : SINC_BEFORE;
    constexpr int TAPS = MODE == INTERPOLATION_CUBIC ? 4 : SINC_TAPS;
    constexpr int AFTER = TAPS - 1 - BEFORE;
    const Sample &sample = *hearing.sample;
    const float(*table)[SINC_TAPS] = MODE == INTERPOLATION_SINC ? SincTableFor(step) : nullptr;
    const bool loops = sample.loop_type == LOOP_FORWARD || sample.loop_type == LOOP_PINGPONG;
    const int64_t loop_end = int64_t(LoopEndOf(sample));
    // The whole positions whose taps read only data the voice hears as it stands.
    const int64_t lowest = (loops && hearing.looped ? int64_t(sample.loop_start) : 0) + BEFORE;
    const int64_t highest =
        (loops && hearing.in_loop && loop_end > sample.loop_start ? loop_end
                                                                  : int64_t(sample.length)) -
        1 - AFTER;
    const float l = left, r = right;
    uint32_t k = 0;
    while (k < frames)
    {
        const int64_t i = int64_t(uint32_t(p >> 32));
        if (i >= lowest && i <= highest)
        {
            uint64_t n;
            if (step == 0)
                n = UINT64_MAX;
            else if (!BACKWARD)
                n = FramesToReach((Position(highest + 1) << 32) - p, step);
            else
                n = (p - (Position(lowest) << 32)) / step + 1;
            n = std::min<uint64_t>(n, frames - k);
            p = MixTapsRun<BACKWARD, MODE>(sample.data, p, step, out + 2 * size_t(k), k,
                                           uint32_t(n), l, r, dl, dr, table, widest);
            k += uint32_t(n);
            continue;
        }
        int16_t heard[SINC_TAPS];
        for (int j = 0; j < TAPS; j++)
            heard[j] = HeardValue(sample, i - BEFORE + j, hearing.looped, hearing.in_loop);
        const float y = TapsValue<MODE>(heard, p, table);
        p = Advance<BACKWARD>(p, step);
        out[2 * k] += y * (l + float(k) * dl);
        out[2 * k + 1] += y * (r + float(k) * dr);
        k++;
    }
    left = l + float(frames) * dl;
    right = r + float(frames) * dr;
    return p;
}

// A chunk of a voice through the interpolation `mode` that reads several values.
Position MixSeveral(uint8_t mode, bool backward, const Hearing &hearing, Position p, Position step,
                    float *out, uint32_t frames, float &left, float &right, float dl, float dr,
                    uint8_t widest)
{
    if (mode == INTERPOLATION_CUBIC)
        return backward ? MixTaps<true, INTERPOLATION_CUBIC>(hearing, p, step, out, frames, left,
                                                             right, dl, dr, widest)
                        : MixTaps<false, INTERPOLATION_CUBIC>(hearing, p, step, out, frames, left,
                                                              right, dl, dr, widest);
    return backward ? MixTaps<true, INTERPOLATION_SINC>(hearing, p, step, out, frames, left, right,
                                                        dl, dr, widest)
                    : MixTaps<false, INTERPOLATION_SINC>(hearing, p, step, out, frames, left, right,
                                                         dl, dr, widest);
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
    voice.looped = 1;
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

void PrepareFilters()
{
    Filters();
}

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

int16_t HeardValue(const Sample &sample, int64_t index, bool looped, bool in_loop)
{
    const int64_t start = sample.loop_start, end = LoopEndOf(sample), size = end - start;
    const bool loops =
        (sample.loop_type == LOOP_FORWARD || sample.loop_type == LOOP_PINGPONG) && size > 0;
    if (loops && ((index >= end && in_loop) || (index < start && looped)))
    {
        if (sample.loop_type == LOOP_FORWARD)
            return sample.data[start + ((index - start) % size + size) % size];
        // Ping-pong: the positions mirror about the end and about the start, and at the end
        // itself lies the guard, the last value again (as the straight-line reading has it), so
        // the values repeat every 2 size.
        const int64_t u = ((index - start) % (2 * size) + 2 * size) % (2 * size);
        if (u == size)
            return sample.data[end - 1];
        return sample.data[start + (u < size ? u : 2 * size - u)];
    }
    if (index < 0)
        return sample.data[0];
    if (index >= int64_t(sample.length))
        return 0;
    return sample.data[index];
}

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
        const bool several =
            mix.interpolation == INTERPOLATION_CUBIC || mix.interpolation == INTERPOLATION_SINC;
        const uint8_t widest = mix.widest_path;
        // A voice going backward has turned at its loop end. In its loop unless a start offset
        // put it beyond the loop's end, where it plays on to the sample's end.
        const Hearing hearing = {&sample, voice.looped != 0 || backward,
                                 loop.size != 0 && (backward || pos <= (loop.end >> 32))};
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
            else if (several)
                p = MixSeveral(mix.interpolation, backward, hearing, p, step, out, frames, left,
                               right, dl, dr, widest);
            else if (backward)
                p = MixRamp<true>(data, p, step, out, frames, left, right, dl, dr, widest);
            else
                p = MixRamp<false>(data, p, step, out, frames, left, right, dl, dr, widest);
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
            else if (several)
                p = MixSeveral(mix.interpolation, backward, hearing, p, step, out, frames, left,
                               right, 0, 0, widest);
            else if (backward)
                p = MixConstant<true>(data, p, step, out, frames, left, right, widest);
            else
                p = MixConstant<false>(data, p, step, out, frames, left, right, widest);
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

void MixSpan(Voice *voices, const MixSettings &mix, float *out, uint32_t count, LevelMeter *meter)
{
    const uint32_t muted = mix.muted;
    for (int i = 0; i < VOICE_COUNT; i++)
    {
        Voice &voice = voices[i];
        if (voice.sample == nullptr)
            continue;
        const uint32_t channel = voice.index & 31;
        const bool unheard = muted && (muted >> channel) & 1;
        if (meter == nullptr)
        {
            MixVoice(voice, unheard ? nullptr : out, count, mix);
            continue;
        }
        // Through `own`, which starts at zero: out + (0 + y g) is out + y g, so the mix keeps
        // its bits.
        float *own = meter->own;
        std::fill(own, own + size_t(count) * 2, 0.0f);
        MixVoice(voice, own, count, mix);
        if (!unheard)
            for (uint32_t k = 0; k < count * 2; k++)
                out[k] += own[k];
        float *held = meter->held[channel];
        if (i < int(CHANNEL_COUNT) && voices[i + CHANNEL_COUNT].sample != nullptr)
        {
            std::copy(own, own + size_t(count) * 2, held);
            meter->held_used[channel] = true;
            continue;
        }
        if (meter->held_used[channel])
        {
            for (uint32_t k = 0; k < count * 2; k++)
                held[k] += own[k];
            own = held;
            meter->held_used[channel] = false;
        }
        AddLevels(meter->channels[channel], own, count);
    }
    // A voice whose pair ended before its turn: its frames alone.
    if (meter != nullptr)
        for (uint32_t c = 0; c < CHANNEL_COUNT; c++)
            if (meter->held_used[c])
            {
                AddLevels(meter->channels[c], meter->held[c], count);
                meter->held_used[c] = false;
            }
}

void AddLevels(LevelSums &sums, const float *frames, uint32_t count)
{
    // Four lanes (left, right, left, right) of peaks and of squares, each lane's squares summed
    // in float: a span is at most 1024 frames, so the sums keep 24 bits, plenty for a meter.
    float peak[4] = {sums.peak[0], sums.peak[1], sums.peak[0], sums.peak[1]};
    float squares[4] = {0, 0, 0, 0};
    uint32_t i = 0;
    const uint32_t values = count * 2;
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 peaks = _mm_loadu_ps(peak), sums_lo = _mm_setzero_ps(), sums_hi = _mm_setzero_ps();
    for (; i + 8 <= values; i += 8)
    {
        const __m128 a = _mm_loadu_ps(frames + i), b = _mm_loadu_ps(frames + i + 4);
        peaks = _mm_max_ps(peaks, _mm_max_ps(_mm_and_ps(a, magnitude), _mm_and_ps(b, magnitude)));
        sums_lo = _mm_add_ps(sums_lo, _mm_mul_ps(a, a));
        sums_hi = _mm_add_ps(sums_hi, _mm_mul_ps(b, b));
    }
    _mm_storeu_ps(peak, peaks);
    _mm_storeu_ps(squares, _mm_add_ps(sums_lo, sums_hi));
#endif
    for (; i < values; i++)
    {
        const float v = frames[i];
        peak[i % 4] = std::max(peak[i % 4], std::fabs(v));
        squares[i % 4] += v * v;
    }
    sums.peak[0] = std::max(peak[0], peak[2]);
    sums.peak[1] = std::max(peak[1], peak[3]);
    sums.squares[0] += double(squares[0]) + double(squares[2]);
    sums.squares[1] += double(squares[1]) + double(squares[3]);
}

void StartLevels(LevelMeter &meter)
{
    std::fill(meter.channels, meter.channels + CHANNEL_COUNT, LevelSums{});
}

void FinishLevels(LevelMeter &meter, const float *mix, uint32_t frames)
{
    std::copy(meter.channels, meter.channels + CHANNEL_COUNT, meter.last_channels);
    meter.last_mix = LevelSums{};
    AddLevels(meter.last_mix, mix, frames);
    meter.last_frames = frames;
}

void MoveVoicesUnheard(Voice *voices, const MixSettings &mix, uint32_t count)
{
    for (int i = 0; i < VOICE_COUNT; i++)
        if (voices[i].sample)
            MixVoice(voices[i], nullptr, count, mix);
}

}  // namespace tolv
