// The block renderer: blocks of 1024 frames are cut into spans at tick boundaries, mixed in
// floating point, converted to 16-bit with clipping and the output volume. The live player's
// output thread (live/output_thread.h) re-renders them as soon as the device has left them.
#pragma once

#include "platform/threads.h"
#include "player/song/song.h"

#include <cstdint>

namespace tolv
{

constexpr int BLOCK_FRAMES = 1024;                       // frames per block
constexpr int RING_BLOCKS = 16;                          // blocks per ring
constexpr int RING_FRAMES = BLOCK_FRAMES * RING_BLOCKS;  // 16384 frames
constexpr int BLOCK_BYTES = BLOCK_FRAMES * 4;            // 4096 bytes of 16-bit stereo

// Written by the renderer for each block, read by the control interface from any thread.
struct BlockStats
{
    Relaxed<uint32_t> levels;   // bits 16..31 mean |left|, bits 0..15 mean |right|, 0..32768
    Relaxed<uint32_t> time_ms;  // elapsed_ms at the end of the block
};

// Where the offline renderer (and the C interface) stands in the ring: whole blocks come from
// RenderBlock and are handed out in pieces of any size, so the PCM does not depend on how the
// caller cuts its buffer.
struct RenderCursor
{
    uint32_t block;      // ring block handed out now
    uint32_t available;  // frames of that block rendered
    uint32_t used;       // frames of it already handed out
    uint32_t rate;       // output frames per second that block was rendered at
    uint32_t tempo;      // the tempo factor that block was rendered at, 16.16
    uint8_t work;        // the BlockWork that block was rendered with
    bool loaded;         // a module is open for rendering
    bool ended;          // the song has passed its end: nothing more to hand out
};

// The rings a song is rendered into, with what the renderer files about them and what the
// controlling side asks of it.
struct Output
{
    // 16 blocks x 1024 frames x (left, right) in 16-bit sample units (+-32768 full scale).
    alignas(64) float mix_ring[RING_FRAMES * 2];
    // 16 blocks x 1024 frames x (left, right); block b is bytes b * 4096 .. b * 4096 + 4095.
    alignas(64) int16_t output_ring[RING_FRAMES * 2];
    BlockStats block_stats[RING_BLOCKS];
    Relaxed<uint32_t> stats_index;    // 0..15, advanced by the output thread
    Relaxed<uint32_t> write_block;    // 0..15, block the renderer fills next
    Relaxed<uint32_t> stop_request;   // nonzero tells the output thread to end
    Relaxed<int32_t> volume_divisor;  // 16 full level; 0 until first set; written by the controller
    Relaxed<int32_t> gain_mb;         // gain on the mix before clipping, in millibels; 0: none
    RenderCursor render;              // the offline renderer's place in the ring
    LevelMeter *meter;                // null, or each heard block's levels measured into it
};

// One mix value (16-bit units, float) as an output value: to the nearest integer with ties to
// even (with `round_down`, FastTracker 2's rules: to the integer below), clipped to
// -32768..32767, then x * 16 / divisor truncated toward zero.
int16_t ConvertMixValue(float value, int32_t divisor, bool round_down = false);
// The factor of an output gain in millibels (hundredths of a dB); 1 for 0.
float OutputGain(int32_t millibels);

// Song milliseconds a span of `frames` at `rate` frames per second adds, truncated per span
// (at 44.1 kHz 20 * frames / 882).
inline uint32_t SpanMilliseconds(uint32_t frames, uint32_t rate)
{
    return uint32_t(uint64_t(frames) * 1000 / rate);
}

// How much of a block RenderBlock makes.
enum BlockWork
{
    BLOCK_CONVERTED = 0,  // mixed and converted into the output ring, its levels filed
    BLOCK_MIXED = 1,      // mixed only: the caller converts the mix ring itself
    BLOCK_UNHEARD = 2,    // played through to the same song state, the voices only moving on
};

// Renders ring block write_block of the song `play`: ticks at their frames, the voices mixed,
// the block converted into the output ring, its time and levels filed, write_block advanced.
// Returns the frames of song in it: BLOCK_FRAMES, or fewer once the song has ended (no pass
// left past its end, or an F00 under FastTracker 2's rules; the rest of the block is silence,
// and every block after it is silence too, with 0 frames). `work` may leave out the
// conversion, or all the sound.
uint32_t RenderBlock(Output &out, SongPlay &play, BlockWork work = BLOCK_CONVERTED);

// The offline renderer's cursor at the start of the loaded song: nothing rendered, write_block 0.
void StartRenderCursor(Output &out);
// Frames ready to hand out at the cursor (from out.render.used in block out.render.block):
// when the block at the cursor is used up, the next one is rendered first, with `work`. 0 once
// the song has ended and its last block is handed out.
uint32_t FramesReady(Output &out, SongPlay &play, BlockWork work = BLOCK_CONVERTED);

// What a caller of the offline renderer wants its frames as.
struct OutputFormat
{
    uint32_t channels;  // 1 (the mean of left and right) or 2
    bool is_float;      // 32-bit float, full scale +-1.0, unclipped; else 16-bit integers
    float gain;         // factor on every value
    float separation;   // stereo separation: 1 as mixed, 0 mono, 2 twice as wide
    bool round_down;    // 16-bit values rounded down (FastTracker 2's rules), else to nearest
};
// Converts `frames` frames of the mix ring from `mix` (left, right) into `out` as `format`
// says. With gain 1, separation 1 and stereo 16-bit, the values are those of the output ring.
void ConvertFrames(const float *mix, uint32_t frames, const OutputFormat &format, void *out);

// Zeroes stats_index and every BlockStats: the readings of an idle player.
void ResetBlockStats(Output &out);

}  // namespace tolv
