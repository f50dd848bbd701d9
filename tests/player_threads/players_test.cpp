// Players are records of their own: two players rendering different modules on two threads at
// once give exactly the PCM each gives alone (and ThreadSanitizer sees no shared state).
#include "player/tolvarinesk.h"
#include "tests/player/render_fixture.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

// The whole song by the given rules, at 48 kHz in float when `is_float`.
std::vector<float> RenderSong(const std::vector<uint8_t> &module, int rules, bool is_float)
{
    tolv_player *player = tolv_create();
    std::vector<float> all;
    tolv_set_option(player, TOLV_OPTION_RULES, rules);
    if (is_float)
        tolv_set_option(player, TOLV_OPTION_RATE, 48000);
    if (tolv_load_memory(player, module.data(), module.size()) == TOLV_OK)
    {
        std::vector<float> floats(2 * 777);
        std::vector<int16_t> ints(2 * 777);
        for (;;)
        {
            const int got = is_float ? tolv_render_float(player, floats.data(), 777)
                                     : tolv_render_int16(player, ints.data(), 777);
            for (int i = 0; i < 2 * got; i++)
                all.push_back(is_float ? floats[size_t(i)] : float(ints[size_t(i)]));
            if (got < 777)
                break;
        }
    }
    tolv_free(player);
    return all;
}

TEST(Players, TwoOnTwoThreadsRenderWhatEachRendersAlone)
{
    const std::vector<uint8_t> busy = BusySong();
    const std::vector<uint8_t> other = ShortSong(40);
    const std::vector<float> busy_alone = RenderSong(busy, TOLV_RULES_FT2, false);
    const std::vector<float> other_alone = RenderSong(other, TOLV_RULES_NATIVE, true);
    ASSERT_GT(busy_alone.size(), 100000u);
    ASSERT_GT(other_alone.size(), 10000u);
    for (int round = 0; round < 3; round++)
    {
        std::vector<float> busy_together, other_together;
        std::thread a([&] { busy_together = RenderSong(busy, TOLV_RULES_FT2, false); });
        std::thread b([&] { other_together = RenderSong(other, TOLV_RULES_NATIVE, true); });
        a.join();
        b.join();
        EXPECT_EQ(busy_together, busy_alone) << "round " << round;
        EXPECT_EQ(other_together, other_alone) << "round " << round;
    }
}

}  // namespace
