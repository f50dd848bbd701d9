// The host's song controls beside libopenmpt: the songs an order table holds (their count,
// where each starts and how long it lasts, and that a selected one renders that long), and the
// tempo factor, whose renders must last as long as libopenmpt's at the same factor.
#include "player/tolvarinesk.h"
#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Five patterns of 8 rows at speed 3, 150 BPM (735 frames a tick), one to each order
// position; channel 1 plays a note on every row so that each row is heard, channel 0 carries
// the flow effects.
XmBuilder FiveOrders()
{
    XmBuilder xm;
    xm.channels = 2;
    xm.speed = 3;
    xm.bpm = 150;
    xm.orders = {0, 1, 2, 3, 4};
    std::vector<int8_t> square(32);
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = i < 16 ? 50 : -50;
    XmInstrument inst;
    inst.samples.push_back(XmSampleFrom8(square));
    inst.samples[0].loop_type = 1;
    inst.samples[0].loop_length = 32;
    inst.MapNotes(1, 96, 0);
    xm.AddInstrument(inst);
    for (int p = 0; p < 5; ++p)
    {
        xm.AddPattern(8);
        for (int row = 0; row < 8; ++row)
            xm.SetNote(p, row, 1, 49 + p, 1);
    }
    return xm;
}

struct Reference
{
    std::vector<int> starts;           // order position each song starts at
    std::vector<double> seconds;       // each one's length
    std::vector<size_t> tempo_frames;  // frames the first renders at the tempo asked
};

Reference ReferenceSongs(const std::vector<uint8_t> &bytes, double tempo = 1.0)
{
    Reference r;
    openmpt_module *mod = openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr);
    if (mod == nullptr)
        return r;
    for (int i = 0; i < openmpt_module_get_num_subsongs(mod); i++)
    {
        openmpt_module_select_subsong(mod, i);
        r.starts.push_back(openmpt_module_get_current_order(mod));
        r.seconds.push_back(openmpt_module_get_duration_seconds(mod));
    }
    openmpt_module_select_subsong(mod, 0);
    openmpt_module_ctl_set_text(mod, "play.at_end", "stop");
    openmpt_module_ctl_set_floatingpoint(mod, "play.tempo_factor", tempo);
    std::vector<float> pcm(4096 * 2);
    size_t frames = 0, got;
    while ((got = openmpt_module_read_interleaved_float_stereo(mod, 44100, 4096, pcm.data())) > 0)
        frames += got;
    r.tempo_frames.push_back(frames);
    openmpt_module_destroy(mod);
    return r;
}

struct SongsCase
{
    const char *name;
    std::function<void(XmBuilder &)> flow;
    std::vector<int> starts;  // what we expect
    // libopenmpt plays on through F00, which stops FastTracker 2 (and us): there it finds one
    // song where we find the part after the stop as a second.
    bool as_libopenmpt = true;
};

TEST(SongControl, SubsongsAreLibopenmptsAndRenderTheirLength)
{
    const SongsCase cases[] = {
        {"one song through the order table",          [](XmBuilder &) {},      {0}   },
        {"B back leaves the last orders to a second",
         [](XmBuilder &xm) {
             xm.At(2, 7, 0) = {0, 0, 0, 0xB, 0};
         },                                                                    {0, 3}},
        {"F00 stops the first; the rest is a second",
         [](XmBuilder &xm) {
             xm.At(0, 7, 0) = {0, 0, 0, 0xF, 0};
         },                                                                    {0, 1},
         false},
        {"three songs, each looping on itself",
         [](XmBuilder &xm)
         {
             xm.At(0, 7, 0) = {0, 0, 0, 0xB, 0};
             xm.At(1, 7, 0) = {0, 0, 0, 0xB, 1};
         },                              {0, 1, 2}                                                                           },
        {"B beside a pattern loop's end leaves orders 1 and 4 to two songs",
         [](XmBuilder &xm)
         {
             xm.At(0, 0, 0) = {0, 0, 0, 0xE, 0x60};
             xm.At(0, 7, 0) = {0, 0, 0, 0xE, 0x62};
             xm.At(0, 7, 1).effect = 0xB;
             xm.At(0, 7, 1).param = 2;
             xm.At(3, 7, 0) = {0, 0, 0, 0xB, 2};
         }, {0, 1, 4}                                                                           },
        {"a second song that runs into the first's rows",
         [](XmBuilder &xm)
         {
             xm.At(0, 7, 0) = {0, 0, 0, 0xB, 3};
             xm.At(4, 7, 0) = {0, 0, 0, 0xB, 3};
         },                    {0, 1}                                                                           },
    };
    for (const SongsCase &c : cases)
    {
        XmBuilder xm = FiveOrders();
        c.flow(xm);
        const std::vector<uint8_t> bytes = xm.Build();
        const Reference ref = ReferenceSongs(bytes);
        tolv_player *player = tolv_create();
        ASSERT_EQ(tolv_load_memory(player, bytes.data(), bytes.size()), 0);
        const int count = tolv_get_subsong_count(player);
        ASSERT_EQ(count, int(c.starts.size())) << c.name;
        if (c.as_libopenmpt)
        {
            EXPECT_EQ(count, int(ref.starts.size())) << c.name;
        }
        for (int i = 0; i < count; i++)
        {
            tolv_subsong_info info{};
            info.size = sizeof info;
            ASSERT_EQ(tolv_get_subsong_info(player, i, &info), 0);
            EXPECT_EQ(info.start_order, c.starts[size_t(i)]) << c.name << " song " << i;
            if (c.as_libopenmpt)
            {
                EXPECT_EQ(info.start_order, ref.starts[size_t(i)]) << c.name << " song " << i;
                EXPECT_NEAR(info.duration_ms, ref.seconds[size_t(i)] * 1000, 1)
                    << c.name << " song " << i;
            }
            // Selected, it renders its length and ends.
            ASSERT_EQ(tolv_select_subsong(player, i), 0);
            EXPECT_EQ(tolv_get_selected_subsong(player), i);
            std::vector<int16_t> pcm(4096 * 2);
            size_t frames = 0;
            int got;
            while ((got = tolv_render_int16(player, pcm.data(), 4096)) > 0)
                frames += size_t(got);
            EXPECT_NEAR(double(frames), info.duration_ms * 44.1, 45) << c.name << " song " << i;
        }
        tolv_free(player);
    }
}

// At tempo x2 (and x0.5) the song lasts as many frames as libopenmpt's at the same factor, to
// within a frame for each tick (libopenmpt rounds each tick's length its own way).
TEST(SongControl, TempoFactorLastsAsLongAsLibopenmpts)
{
    XmBuilder xm = FiveOrders();
    const std::vector<uint8_t> bytes = xm.Build();
    const int ticks = 5 * 8 * 3;
    for (double tempo : {2.0, 0.5})
    {
        const Reference ref = ReferenceSongs(bytes, tempo);
        tolv_player *player = tolv_create();
        ASSERT_EQ(tolv_set_tempo_factor(player, tempo), 0);
        ASSERT_EQ(tolv_load_memory(player, bytes.data(), bytes.size()), 0);
        std::vector<int16_t> pcm(4096 * 2);
        size_t frames = 0;
        int got;
        while ((got = tolv_render_int16(player, pcm.data(), 4096)) > 0)
            frames += size_t(got);
        EXPECT_NEAR(double(frames), double(ref.tempo_frames[0]), ticks) << tempo;
        EXPECT_NEAR(double(frames), ticks * 735 / tempo, 1) << tempo;
        tolv_free(player);
    }
}

}  // namespace
