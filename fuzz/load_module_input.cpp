// Loads arbitrary bytes as a module through the C interface and plays some of whatever loads,
// under the sanitizers: by both rule sets at 44.1 kHz in 16-bit stereo, and once more at another
// rate, in float, mono or stereo, seeking and reading the channels and cells, as the input's
// last byte chooses. The loader must be safe on any byte sequence; playing on catches loaded
// records that break what the sequencer and mixer rely on; tolv_probe must give the load's answer.
#include "fuzz/inputs.h"

#include "player/tolvarinesk.h"

#include <cstdlib>
#include <vector>

namespace
{

struct Pass
{
    int rules;     // TOLV_RULES_*
    int32_t rate;  // frames per second
    bool is_float;
    int channels;
    int32_t seek_ms;  // -1: no seek
};

void Play(tolv_player *player, const uint8_t *data, size_t size, const Pass &pass)
{
    tolv_set_option(player, TOLV_OPTION_RULES, pass.rules);
    tolv_set_option(player, TOLV_OPTION_RATE, pass.rate);
    tolv_set_option(player, TOLV_OPTION_CHANNELS, pass.channels);
    // tolv_probe answers as the load does, whatever the bytes.
    const int probed = tolv_probe(data, size, pass.rules, nullptr, 0);
    const int loaded = tolv_load_memory(player, data, size);
    if (probed != loaded)
        std::abort();
    if (loaded != TOLV_OK)
        return;
    // Pieces of odd sizes, so that blocks and ticks fall everywhere within them.
    static std::vector<float> buffer(2 * 4096);
    for (int piece : {700, 1500, 3001})
    {
        if (pass.is_float)
            tolv_render_float(player, buffer.data(), piece);
        else
            tolv_render_int16(player, reinterpret_cast<int16_t *>(buffer.data()), piece);
    }
    if (pass.seek_ms >= 0)
    {
        tolv_seek_time(player, pass.seek_ms);
        tolv_render_float(player, buffer.data(), 1000);
    }
    tolv_channel_state channels[32] = {TOLV_INIT(tolv_channel_state)};
    tolv_get_channels(player, channels, 32);
    tolv_position position = TOLV_INIT(tolv_position);
    tolv_get_position(player, &position);
    tolv_cell cell = TOLV_INIT(tolv_cell);
    tolv_get_cell(player, tolv_get_order(player, position.order), position.row, 0, &cell);
}

}  // namespace

int FuzzLoadModule(const uint8_t *data, size_t size)
{
    static tolv_player *player = tolv_create();
    const uint8_t knob = size > 0 ? data[size - 1] : 0;
    static const int32_t rates[] = {8000, 22050, 48000, 96000};
    const Pass passes[] = {
        {TOLV_RULES_FT2,                                44100,                  false, 2, -1               },
        {TOLV_RULES_NATIVE,                             44100,                  false, 2, -1               },
        {knob & 1 ? TOLV_RULES_FT2 : TOLV_RULES_NATIVE, rates[(knob >> 1) & 3], true,
         knob & 8 ? 1 : 2,                                                                (knob >> 4) * 250},
    };
    for (const Pass &pass : passes)
        Play(player, data, size, pass);
    return 0;
}
