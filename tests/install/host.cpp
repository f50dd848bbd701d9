// A C++ host of the installed library, built through find_package(Tolvarinesk): renders a
// module in float at 48 kHz, seeks by order and row, and reads the names. Exit status 0 when
// every call did what the header says.
//   host_cpp MODULE.xm
#include <tolvarinesk.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    tolv_player *player = tolv_create();
    bool ok = tolv_set_option(player, TOLV_OPTION_RATE, 48000) == TOLV_OK &&
              tolv_load_memory(player, bytes.data(), bytes.size()) == TOLV_OK;
    std::vector<float> pcm(2 * 1000);
    float peak = 0;
    int got = 0;
    for (int i = 0; ok && i < 20 && (got = tolv_render_float(player, pcm.data(), 1000)) > 0; i++)
        for (float v : pcm)
            peak = std::max(peak, std::fabs(v));
    ok = ok && peak > 0 && peak <= 1;
    tolv_position position = TOLV_INIT(tolv_position);
    ok = ok && tolv_seek_position(player, 1, 0) == TOLV_OK &&
         tolv_get_position(player, &position) == TOLV_OK && position.order == 1 &&
         position.row == 0;
    tolv_channel_state channels[2] = {TOLV_INIT(tolv_channel_state)};
    ok = ok && tolv_render_float(player, pcm.data(), 500) == 500 &&
         tolv_get_channels(player, channels, 2) >= 1;
    std::printf("peak %.3f, order %d at %d ms, instrument 1 \"%s\"\n", double(peak), position.order,
                int(position.time_ms), tolv_instrument_name(player, 1));
    tolv_free(player);
    return ok ? 0 : 1;
}
