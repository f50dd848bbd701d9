// The player's single instances. All of them are zero at program start; a module start fills
// them and a stop leaves them as they were, but for the statistics and the title.
#include "player/records.h"

SongState song;
Channel channels[CHANNEL_COUNT];
Voice voices[VOICE_COUNT];

// The mixer may read one value past a sample's loop end for interpolation; the silent sample
// has no values of its own, so it points at zeros.
static int16_t silent_data[4];
const Sample silent_sample = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, silent_data};

alignas(64) float mix_ring[RING_FRAMES * 2];
alignas(64) int16_t output_ring[RING_FRAMES * 2];

BlockStats block_stats[RING_BLOCKS];
Relaxed<uint32_t> stats_index;
Relaxed<uint32_t> write_block;
Relaxed<uint32_t> stop_request;
uint8_t no_loop;
Relaxed<int32_t> volume_divisor;
char title[TITLE_SIZE];
