// The block renderer. It works in place in the player's rings and allocates nothing; the
// live player's output thread (live/output_thread.cpp) drives it from the device.
#include "player/output.h"

#include "player/mixer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <smmintrin.h>
#endif

namespace tolv
{

int16_t ConvertMixValue(float value, int32_t divisor, bool round_down)
{
    // Clipped before the conversion so that no value (however loud) overflows it; rounding
    // 32767.5 up to 32768 would clip to the same 32767.
    if (!(value >= -32768.0f))
        value = -32768.0f;
    if (value > 32767.0f)
        value = 32767.0f;
    // FastTracker 2's mixer shifts its sum right into 16 bits, which rounds down.
    int32_t x = int32_t(round_down ? std::floor(value) : std::lrint(value));
    return int16_t(x * 16 / divisor);
}

float OutputGain(int32_t millibels)
{
    return millibels == 0 ? 1.0f : float(std::pow(10.0, millibels / 2000.0));
}

namespace
{

// The levels word of a block from its sums of |left| and |right| over 1024 frames: mean left
// in bits 16..31, mean right in bits 0..15.
uint32_t BlockLevels(uint32_t left_sum, uint32_t right_sum)
{
    return (left_sum / BLOCK_FRAMES) * 65536 + right_sum / BLOCK_FRAMES;
}

// The output ring as the device reads it: 64-bit words of two frames. The device may copy a
// block while it is written if the renderer falls a whole ring behind; relaxed atomic stores
// keep every word whole and the access free of races, and cost no more than plain stores.
typedef uint64_t __attribute__((may_alias)) RingWord;

inline void StoreWord(int16_t *out, uint64_t word)
{
    __atomic_store_n(reinterpret_cast<RingWord *>(out), word, __ATOMIC_RELAXED);
}

#if defined(__SSE2__)
// The block at full volume (divisor 16), four values at a time: the gain (SCALE), clip,
// convert (the rounding mode is to nearest, ties to even, as for lrint; with ROUND_DOWN to the
// integer below), pack and store. Template arguments, so that each case pays only for what it
// does.
template <bool SCALE, bool ROUND_DOWN>
__attribute__((noinline)) void ConvertFullVolume(const float *in, int16_t *out, float gain,
                                                 uint32_t &left, uint32_t &right)
{
    __m128i sums = _mm_setzero_si128();
    for (uint32_t i = 0; i < BLOCK_FRAMES * 2; i += 4)
    {
        __m128 v =
            SCALE ? _mm_mul_ps(_mm_loadu_ps(in + i), _mm_set1_ps(gain)) : _mm_loadu_ps(in + i);
        v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        __m128i x;
        if (ROUND_DOWN)
        {
            // Truncated toward zero, then one less where that went up (below zero).
            x = _mm_cvttps_epi32(v);
            x = _mm_add_epi32(x, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(x), v)));
        }
        else
            x = _mm_cvtps_epi32(v);
        __m128i sign = _mm_srai_epi32(x, 31);
        sums = _mm_add_epi32(sums, _mm_sub_epi32(_mm_xor_si128(x, sign), sign));
        // The four values as 16-bit, stored through memory: 32-bit x86 has no move of 64
        // bits from a vector into a general register.
        uint64_t word;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&word), _mm_packs_epi32(x, x));
        StoreWord(out + i, word);
    }
    alignas(16) uint32_t lane_sums[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lane_sums), sums);
    left = lane_sums[0] + lane_sums[2];
    right = lane_sums[1] + lane_sums[3];
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TOLV_CONVERT_SSE41 1
// FastTracker 2's rounding where the processor has SSE4.1 (chosen at run time, as the mixer's
// AVX2): one instruction rounds down, where SSE2 needs three. The values are the same.
template <bool SCALE>
__attribute__((target("sse4.1"), noinline)) void
ConvertFullVolumeDown(const float *in, int16_t *out, float gain, uint32_t &left, uint32_t &right)
{
    __m128i sums = _mm_setzero_si128();
    for (uint32_t i = 0; i < BLOCK_FRAMES * 2; i += 4)
    {
        __m128 v =
            SCALE ? _mm_mul_ps(_mm_loadu_ps(in + i), _mm_set1_ps(gain)) : _mm_loadu_ps(in + i);
        v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        __m128i x = _mm_cvtps_epi32(_mm_floor_ps(v));
        __m128i sign = _mm_srai_epi32(x, 31);
        sums = _mm_add_epi32(sums, _mm_sub_epi32(_mm_xor_si128(x, sign), sign));
        uint64_t word;
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&word), _mm_packs_epi32(x, x));
        StoreWord(out + i, word);
    }
    alignas(16) uint32_t lane_sums[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(lane_sums), sums);
    left = lane_sums[0] + lane_sums[2];
    right = lane_sums[1] + lane_sums[3];
}

const bool has_sse41 = __builtin_cpu_supports("sse4.1");
#endif

// Converts mix block `block` into the output ring and returns the sums of the absolute output
// values. Works in words of two frames.
void ConvertBlock(Output &o, bool round_down, uint32_t block, uint32_t &left_sum,
                  uint32_t &right_sum)
{
    const float *in = o.mix_ring + size_t(block) * BLOCK_FRAMES * 2;
    int16_t *out = o.output_ring + size_t(block) * BLOCK_FRAMES * 2;
    const int32_t divisor = o.volume_divisor;
    // The gain acts on the mix, before clipping and rounding.
    const int32_t millibels = o.gain_mb;
    const float gain = OutputGain(millibels);
#if defined(__SSE2__)
    if (divisor == 16)
    {
#if defined(TOLV_CONVERT_SSE41)
        if (round_down && has_sse41)
        {
            millibels ? ConvertFullVolumeDown<true>(in, out, gain, left_sum, right_sum)
                      : ConvertFullVolumeDown<false>(in, out, gain, left_sum, right_sum);
            return;
        }
#endif
        if (millibels)
            round_down ? ConvertFullVolume<true, true>(in, out, gain, left_sum, right_sum)
                       : ConvertFullVolume<true, false>(in, out, gain, left_sum, right_sum);
        else
            round_down ? ConvertFullVolume<false, true>(in, out, gain, left_sum, right_sum)
                       : ConvertFullVolume<false, false>(in, out, gain, left_sum, right_sum);
        return;
    }
#endif
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < BLOCK_FRAMES * 2; i += 4)
    {
        int16_t word[4];
        for (int k = 0; k < 4; k++)
            word[k] = ConvertMixValue(in[i + k] * gain, divisor, round_down);
        left += uint32_t(std::abs(word[0]) + std::abs(word[2]));
        right += uint32_t(std::abs(word[1]) + std::abs(word[3]));
        uint64_t packed;
        std::memcpy(&packed, word, sizeof packed);
        StoreWord(out + i, packed);
    }
    left_sum = left;
    right_sum = right;
}

}  // namespace

uint32_t RenderBlock(Output &out, SongPlay &play, BlockWork work)
{
    const bool heard = work != BLOCK_UNHEARD;
    const MixSettings &mix_settings = *play.mix;
    uint32_t block = out.write_block;
    float *mix = out.mix_ring + size_t(block) * BLOCK_FRAMES * 2;
    if (heard)
        std::memset(mix, 0, BLOCK_FRAMES * 2 * sizeof(float));
    LevelMeter *meter = heard ? out.meter : nullptr;
    if (meter != nullptr)
        StartLevels(*meter);
    uint32_t done = 0;
    while (done < BLOCK_FRAMES)
    {
        // Past a song's end the rest of the block stays as cleared: silence.
        if (play.frames_to_tick == 0)
        {
            TakeOrderRequest(play);
            if (!AdvanceTick(play))
                break;
        }
        uint32_t n = BLOCK_FRAMES - done;
        if (n > play.frames_to_tick)
            n = play.frames_to_tick;
        if (heard)
            MixSpan(play.voices, mix_settings, mix + size_t(done) * 2, n, meter);
        else
            MoveVoicesUnheard(play.voices, mix_settings, n);
        play.elapsed_ms += SpanMilliseconds(n, mix_settings.rate);
        play.frames_to_tick -= n;
        play.frames_rendered += n;
        done += n;
    }
    if (meter != nullptr)
        FinishLevels(*meter, mix, done);
    out.block_stats[block].time_ms = play.elapsed_ms;
    uint32_t left_sum = 0, right_sum = 0;
    if (work == BLOCK_CONVERTED)
        ConvertBlock(out, play.engine->rounds_down, block, left_sum, right_sum);
    out.write_block = (block + 1) % RING_BLOCKS;
    out.block_stats[out.write_block].levels = BlockLevels(left_sum, right_sum);
    return done;
}

void StartRenderCursor(Output &out)
{
    out.render = RenderCursor{};
    out.render.loaded = true;
    out.write_block = 0;
    out.stop_request = 0;
}

uint32_t FramesReady(Output &out, SongPlay &play, BlockWork work)
{
    RenderCursor &r = out.render;
    if (r.used == r.available && !r.ended && r.loaded)
    {
        r.block = out.write_block;
        r.rate = play.mix->rate;
        r.tempo = play.pace.tempo;
        r.available = RenderBlock(out, play, work);
        r.work = uint8_t(work);
        r.used = 0;
        r.ended = r.available < BLOCK_FRAMES;
    }
    return r.available - r.used;
}

void ConvertFrames(const float *mix, uint32_t frames, const OutputFormat &format, void *out)
{
    const float gain = format.gain;
    // Separation moves each side from the middle: mid + s (side), with side = (l - r) / 2.
    const float side_factor = format.separation * 0.5f;
    const bool as_mixed = format.separation == 1.0f;
    auto *floats = static_cast<float *>(out);
    auto *ints = static_cast<int16_t *>(out);
    // Stereo as mixed: one factor on every value, in loops the compiler turns into vectors.
    if (format.channels == 2 && as_mixed)
    {
        const uint32_t values = frames * 2;
        if (format.is_float)
        {
            const float scale = gain * (1.0f / 32768.0f);
            for (uint32_t i = 0; i < values; i++)
                floats[i] = mix[i] * scale;
        }
        else
            for (uint32_t i = 0; i < values; i++)
                ints[i] = ConvertMixValue(mix[i] * gain, 16, format.round_down);
        return;
    }
    for (uint32_t i = 0; i < frames; i++)
    {
        float l = mix[2 * i], r = mix[2 * i + 1];
        if (!as_mixed)
        {
            const float mid = (l + r) * 0.5f, side = (l - r) * side_factor;
            l = mid + side;
            r = mid - side;
        }
        if (format.channels == 1)
        {
            const float m = (l + r) * 0.5f * gain;
            if (format.is_float)
                floats[i] = m * (1.0f / 32768.0f);
            else
                ints[i] = ConvertMixValue(m, 16, format.round_down);
            continue;
        }
        if (gain != 1.0f)
        {
            l *= gain;
            r *= gain;
        }
        if (format.is_float)
        {
            floats[2 * i] = l * (1.0f / 32768.0f);
            floats[2 * i + 1] = r * (1.0f / 32768.0f);
        }
        else
        {
            ints[2 * i] = ConvertMixValue(l, 16, format.round_down);
            ints[2 * i + 1] = ConvertMixValue(r, 16, format.round_down);
        }
    }
}

void ResetBlockStats(Output &out)
{
    out.stats_index = 0;
    for (BlockStats &stats : out.block_stats)
    {
        stats.levels = 0;
        stats.time_ms = 0;
    }
}

}  // namespace tolv
