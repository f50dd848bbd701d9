// The block renderer and the output thread. The renderer works in place in the static rings
// and allocates nothing; the thread sleeps 5 ms between checks, a block lasting about 23 ms.
#include "player/output.h"

#include "player/control.h"
#include "player/mixer.h"
#include "player/sequencer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

int16_t ConvertMixValue(float value, int32_t divisor)
{
    // Clipped before the conversion so that no value (however loud) overflows it; rounding
    // 32767.5 up to 32768 would clip to the same 32767.
    if (!(value < 32767.0f))
        value = value >= 32767.0f ? 32767.0f : 0.0f;  // NaN is silence
    if (value < -32768.0f)
        value = -32768.0f;
    int32_t x = int32_t(std::lrint(value));
    return int16_t(x * 16 / divisor);
}

uint32_t BlockLevels(uint32_t left_sum, uint32_t right_sum)
{
    return (left_sum / BLOCK_FRAMES) * 65536 + right_sum / BLOCK_FRAMES;
}

namespace
{

// Converts `frames` frames of mix block `block` into the output ring and returns the sums of
// the absolute output values.
void ConvertBlock(uint32_t block, uint32_t frames, uint32_t &left_sum, uint32_t &right_sum)
{
    const float *in = mix_ring + size_t(block) * BLOCK_FRAMES * 2;
    int16_t *out = output_ring + size_t(block) * BLOCK_FRAMES * 2;
    int32_t divisor = volume_divisor;
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < frames; i++)
    {
        int16_t l = ConvertMixValue(in[2 * i], divisor);
        int16_t r = ConvertMixValue(in[2 * i + 1], divisor);
        // The device may copy this block at the same time if the renderer is a whole ring
        // late: relaxed atomic stores keep each value whole and the access free of races.
        std::atomic_ref<int16_t>(out[2 * i]).store(l, std::memory_order_relaxed);
        std::atomic_ref<int16_t>(out[2 * i + 1]).store(r, std::memory_order_relaxed);
        left += uint32_t(l < 0 ? -l : l);
        right += uint32_t(r < 0 ? -r : r);
    }
    left_sum = left;
    right_sum = right;
}

}  // namespace

uint32_t RenderBlock()
{
    uint32_t block = write_block;
    float *mix = mix_ring + size_t(block) * BLOCK_FRAMES * 2;
    std::memset(mix, 0, BLOCK_FRAMES * 2 * sizeof(float));
    uint32_t done = 0;
    while (done < BLOCK_FRAMES)
    {
        if (song.frames_to_tick == 0 && !AdvanceTick())
        {
            // The song has passed its end: what was mixed of this block is converted (the
            // offline renderer keeps it; the player's release silences the device at once),
            // the rest is abandoned.
            stop_request = 1;
            uint32_t left_sum, right_sum;
            ConvertBlock(block, done, left_sum, right_sum);
            write_block = 0;
            return done;
        }
        uint32_t n = BLOCK_FRAMES - done;
        if (n > song.frames_to_tick)
            n = song.frames_to_tick;
        MixSpan(done, n);
        song.elapsed_ms += SpanMilliseconds(n);
        song.frames_to_tick -= n;
        done += n;
    }
    block_stats[block].time_ms = song.elapsed_ms;
    uint32_t left_sum, right_sum;
    ConvertBlock(block, BLOCK_FRAMES, left_sum, right_sum);
    write_block = (block + 1) % RING_BLOCKS;
    block_stats[write_block].levels = BlockLevels(left_sum, right_sum);
    return BLOCK_FRAMES;
}

void OutputThread(const AudioDeviceOps *ops, AudioDevice *device)
{
    for (;;)
    {
        uint32_t playing = (ops->bytes_played(device) / BLOCK_BYTES) % RING_BLOCKS;
        for (;;)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (stop_request)
                return;
            if (write_block == playing)
                break;
            stats_index = (stats_index + 1) % RING_BLOCKS;
            if (RenderBlock() < BLOCK_FRAMES)
            {
                ReleasePlayerAtSongEnd();
                return;
            }
        }
    }
}
