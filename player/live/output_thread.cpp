// The live player's output thread loop: it sleeps 5 ms between checks, a block lasting about
// 23 ms, and renders in place in the player's rings, allocating nothing.
#include "player/live/output_thread.h"

#include "platform/threads.h"

namespace tolv
{

namespace
{

// Blocks the device holds in its own buffers after the ring's: heard before the song ends.
constexpr uint32_t END_MARGIN_BYTES = 2 * BLOCK_BYTES;

}  // namespace

OutputEnd RunOutput(Output &out, SongPlay &play, const AudioDeviceOps *ops, AudioDevice *device)
{
    // Bytes of the ring handed to the device so far, the pre-rendered blocks included, and,
    // once the song has ended, where its last frame lies in that count.
    uint32_t rendered_bytes = RING_BLOCKS * BLOCK_BYTES;
    uint32_t end_bytes = 0;
    bool ended = false;
    for (;;)
    {
        const uint32_t played = ops->bytes_played(device);
        // The song's tail is heard to its end: blocks of silence follow it, so the looping
        // ring never plays old sound again, until the device has taken the last frame and the
        // blocks it still holds in its own buffers.
        if (ended && int32_t(played - end_bytes) >= int32_t(END_MARGIN_BYTES))
            return OUTPUT_SONG_ENDED;
        const uint32_t playing = (played / BLOCK_BYTES) % RING_BLOCKS;
        for (;;)
        {
            SleepMilliseconds(5);
            if (out.stop_request)
                return OUTPUT_STOPPED;
            if (out.write_block == playing)
                break;
            out.stats_index = (out.stats_index + 1) % RING_BLOCKS;
            const uint32_t frames = RenderBlock(out, play);
            if (!ended && frames < BLOCK_FRAMES)
            {
                ended = true;
                end_bytes = rendered_bytes + frames * 4;
            }
            rendered_bytes += BLOCK_BYTES;
        }
    }
}

}  // namespace tolv
