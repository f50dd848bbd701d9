// The C interface as a host uses it: the same PCM as the player's own renderer, the output
// formats, loops, seeking that lands where playing would, channel readings and mutes whose
// solo renders sum to the mix, the measured levels, the module's names, and every failure a
// code with the player still usable.
#include "player/live/player.h"
#include "player/tolvarinesk.h"
#include "tests/player/render_fixture.h"
#include "xmwriter/mod_builder.h"
#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace
{

// A player with `bytes` loaded, freed with the test.
struct Host
{
    tolv_player *player = tolv_create();
    ~Host() { tolv_free(player); }
    int Load(const std::vector<uint8_t> &bytes)
    {
        return tolv_load_memory(player, bytes.data(), bytes.size());
    }
    void Set(int option, int32_t value) { ASSERT_EQ(tolv_set_option(player, option, value), 0); }
};

// Everything the song renders, in pieces of `piece` frames.
template <typename Value>
std::vector<Value> RenderAll(tolv_player *player, int channels, int piece = 1000,
                             size_t most_frames = 44100 * 20)
{
    std::vector<Value> all;
    std::vector<Value> buffer(size_t(piece) * size_t(channels));
    for (;;)
    {
        int got;
        if constexpr (sizeof(Value) == 2)
            got = tolv_render_int16(player, buffer.data(), piece);
        else
            got = tolv_render_float(player, buffer.data(), piece);
        EXPECT_GE(got, 0);
        if (got <= 0)
            break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + got * channels);
        if (got < piece || all.size() >= most_frames * size_t(channels))
            break;
    }
    return all;
}

// The player's own offline renderer: what xmrender writes.
std::vector<int16_t> OwnRender(const std::vector<uint8_t> &bytes, uint32_t flags)
{
    std::vector<int16_t> all;
    EXPECT_TRUE(tolv::OpenRender(bytes.data(), uint32_t(bytes.size()),
                                 tolv::SOURCE_MEMORY | tolv::NO_LOOP | flags));
    std::vector<int16_t> piece(4096 * 2);
    uint32_t got;
    while ((got = tolv::RenderFrames(piece.data(), 4096)) > 0)
        all.insert(all.end(), piece.begin(), piece.begin() + got * 2);
    tolv::CloseRender();
    return all;
}

TEST(CInterface, RendersWhatThePlayerRendersInAnyPieces)
{
    const std::vector<uint8_t> song = BusySong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        const std::vector<int16_t> own =
            OwnRender(song, rules == TOLV_RULES_FT2 ? tolv::RULES_FT2 : 0);
        for (int piece : {1, 333, 1024, 5000})
        {
            Host h;
            h.Set(TOLV_OPTION_RULES, rules);
            ASSERT_EQ(h.Load(song), 0) << tolv_error_message(h.player);
            EXPECT_EQ(RenderAll<int16_t>(h.player, 2, piece), own)
                << "rules " << rules << " in pieces of " << piece;
            int16_t more[8];
            EXPECT_EQ(tolv_render_int16(h.player, more, 4), 0);  // ended
        }
    }
}

TEST(CInterface, FloatMonoSeparationAndGainFollowTheMix)
{
    const std::vector<uint8_t> song = BusySong();
    Host h;
    ASSERT_EQ(h.Load(song), 0);
    const std::vector<int16_t> ints = RenderAll<int16_t>(h.player, 2);
    auto render_float = [&](int channels, int separation, int gain_mb)
    {
        Host g;
        g.Set(TOLV_OPTION_CHANNELS, channels);
        g.Set(TOLV_OPTION_SEPARATION, separation);
        g.Set(TOLV_OPTION_GAIN, gain_mb);
        EXPECT_EQ(g.Load(song), 0);
        return RenderAll<float>(g.player, channels);
    };
    const std::vector<float> stereo = render_float(2, 100, 0);
    const std::vector<float> mono = render_float(1, 100, 0);
    const std::vector<float> narrow = render_float(2, 0, 0);
    const std::vector<float> wide = render_float(2, 200, 0);
    const std::vector<float> quiet = render_float(2, 100, -600);
    ASSERT_EQ(stereo.size(), ints.size());
    ASSERT_EQ(mono.size() * 2, ints.size());
    double peak = 0;
    for (size_t i = 0; i < ints.size(); i++)
    {
        // The 16-bit values are the float ones rounded down, as FastTracker 2 rounds (the song
        // does not clip).
        ASSERT_EQ(std::floor(stereo[i] * 32768.0), ints[i]) << i;
        ASSERT_NEAR(quiet[i], stereo[i] * std::pow(10.0, -0.3), 1e-6) << i;
        peak = std::max(peak, double(std::fabs(stereo[i])));
    }
    EXPECT_GT(peak, 0.05);
    for (size_t f = 0; f < mono.size(); f++)
    {
        const float l = stereo[2 * f], r = stereo[2 * f + 1];
        ASSERT_NEAR(mono[f], (l + r) / 2, 1e-6) << f;
        ASSERT_NEAR(narrow[2 * f], (l + r) / 2, 1e-6) << f;
        ASSERT_EQ(narrow[2 * f], narrow[2 * f + 1]) << f;
        ASSERT_NEAR(wide[2 * f] - wide[2 * f + 1], 2 * (l - r), 1e-5) << f;
    }
}

TEST(CInterface, RatesKeepTheSongsLengthAndLoopsRepeatIt)
{
    const std::vector<uint8_t> song = BusySong();
    Host h;
    ASSERT_EQ(h.Load(song), 0);
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    ASSERT_EQ(tolv_get_module_info(h.player, &info), 0);
    EXPECT_EQ(info.duration_ms, 1920);  // 32 rows of 3 ticks of 882 frames
    for (int rate : {8000, 22050, 48000, 96000, 192000})
    {
        Host r;
        r.Set(TOLV_OPTION_RATE, rate);
        ASSERT_EQ(r.Load(song), 0);
        const size_t frames = RenderAll<int16_t>(r.player, 2, 4096).size() / 2;
        // 96 ticks of 2.5 rate / 125 frames each, truncated per tick.
        EXPECT_EQ(frames, size_t(96 * (rate * 5 / 250))) << rate;
    }
    for (int loops : {1, 2})
    {
        Host l;
        l.Set(TOLV_OPTION_LOOPS, loops);
        ASSERT_EQ(l.Load(song), 0);
        EXPECT_EQ(RenderAll<int16_t>(l.player, 2).size() / 2, size_t(84672 * (loops + 1)));
        tolv_position position = TOLV_INIT(tolv_position);
        ASSERT_EQ(tolv_get_position(l.player, &position), 0);
        EXPECT_EQ(position.pass_number, loops);
        EXPECT_EQ(position.ended, 1);
    }
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host forever;
        forever.Set(TOLV_OPTION_RULES, rules);
        forever.Set(TOLV_OPTION_LOOPS, -1);
        ASSERT_EQ(forever.Load(song), 0);
        EXPECT_EQ(RenderAll<int16_t>(forever.player, 2, 4096, 84672 * 3).size() / 2,
                  size_t(86016 * 3));
        tolv_position position = TOLV_INIT(tolv_position);
        ASSERT_EQ(tolv_get_position(forever.player, &position), 0);
        EXPECT_EQ(position.pass_number, 3) << "counted for ever too, rules " << rules;
        // Set while playing, at once, counted from the song's start: three passes have begun,
        // so the one under way (in its row 1) is the last.
        forever.Set(TOLV_OPTION_LOOPS, 0);
        EXPECT_EQ(RenderAll<int16_t>(forever.player, 2, 4096).size() / 2,
                  size_t(84672 * 4 - 86016 * 3))
            << "rules " << rules;
    }
    // One more pass asked for in the middle of the first: the song plays twice through.
    Host later;
    ASSERT_EQ(later.Load(song), 0);
    ASSERT_EQ(RenderAll<int16_t>(later.player, 2, 1000, 1000).size(), 2000u);
    later.Set(TOLV_OPTION_LOOPS, 1);
    EXPECT_EQ(RenderAll<int16_t>(later.player, 2, 4096).size() / 2, size_t(84672 * 2 - 1000));
}

// One channel holding C-4 on a looped sine of 64 values a cycle (8363 / 64 = 131 Hz), and
// `cell` on row 32; 64 rows at speed 6 and 125 BPM (5292 frames a row).
std::vector<uint8_t> HeldNoteSong(int effect = 0, int param = 0)
{
    XmBuilder b;
    b.channels = 1;
    b.orders = {0};
    b.AddPattern(64);
    std::vector<int8_t> sine(64);
    for (int i = 0; i < 64; i++)
        sine[size_t(i)] = int8_t(std::lround(100 * std::sin(i * 2 * M_PI / 64)));
    XmSample s = XmSampleFrom8(sine);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = 64;
    XmInstrument ins;
    ins.samples = {s};
    ins.MapNotes(1, 96, 0);
    b.AddInstrument(ins);
    b.SetNote(0, 0, 0, XmNote("C-4"), 1);
    if (effect != 0)
        b.SetNote(0, 32, 0, XmNote("C-4"), 1, 0, effect, param);
    return b.Build();
}

// Sign changes of the left channel, values near zero left out (the ramps and rounding make
// small ones of either sign there).
int ZeroCrossings(const std::vector<int16_t> &stereo)
{
    int crossings = 0, sign = 0;
    for (size_t i = 0; i < stereo.size(); i += 2)
    {
        const int now = stereo[i] > 200 ? 1 : (stereo[i] < -200 ? -1 : 0);
        if (now != 0 && sign != 0 && now != sign)
            crossings++;
        if (now != 0)
            sign = now;
    }
    return crossings;
}

// What a song changes while it plays (E5y's finetune by the native rules) is the play's, not
// the module's: a seek back gives the fresh render, and the song's length, measured in the
// middle of a render, changes nothing of the song playing.
TEST(CInterface, PlayingLeavesTheModuleAsLoaded)
{
    const std::vector<uint8_t> song = HeldNoteSong(0xE, 0x5F);
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(h.Load(song), 0);
        const std::vector<int16_t> first = RenderAll<int16_t>(h.player, 2, 4000, 20000);
        const std::vector<int16_t> past = RenderAll<int16_t>(h.player, 2, 4000, 200000);
        ASSERT_EQ(past.size(), 2u * 200000);  // row 32 lies at frame 169344
        tolv_module_info info = TOLV_INIT(tolv_module_info);
        ASSERT_EQ(tolv_get_module_info(h.player, &info), 0);
        EXPECT_EQ(info.duration_ms, 64 * 5292 * 1000 / 44100);
        const std::vector<int16_t> on = RenderAll<int16_t>(h.player, 2, 5000, 50000);
        ASSERT_EQ(tolv_seek_time(h.player, 0), 0);
        EXPECT_EQ(RenderAll<int16_t>(h.player, 2, 4000, 20000), first) << "rules " << rules;

        Host plain;
        plain.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(plain.Load(song), 0);
        const std::vector<int16_t> whole = RenderAll<int16_t>(plain.player, 2, 5000, 270000);
        ASSERT_EQ(whole.size(), 2u * 270000);
        EXPECT_TRUE(std::equal(on.begin(), on.end(), whole.begin() + 2 * 220000))
            << "rules " << rules;
    }
}

// A change of rate in the middle of a song takes effect for the held note, whose pitch stays
// (the zero crossings of a fresh player at that rate), and the song time stays song time. The
// block the player had rendered when the rate changed (up to 1023 frames) is heard as it was.
TEST(CInterface, RateChangesMidSongKeepPitchAndSongTime)
{
    const std::vector<uint8_t> song = HeldNoteSong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
        for (int rate : {22050, 96000})
        {
            Host fresh;
            fresh.Set(TOLV_OPTION_RULES, rules);
            fresh.Set(TOLV_OPTION_RATE, rate);
            ASSERT_EQ(fresh.Load(song), 0);
            ASSERT_EQ(tolv_seek_time(fresh.player, 2100), 0);
            const int expected =
                ZeroCrossings(RenderAll<int16_t>(fresh.player, 2, rate / 2, size_t(rate / 2)));
            EXPECT_NEAR(expected, 131, 2);  // 0.5 s of 131 Hz

            Host h;
            h.Set(TOLV_OPTION_RULES, rules);
            ASSERT_EQ(h.Load(song), 0);
            RenderAll<int16_t>(h.player, 2, 4410, 88200);
            h.Set(TOLV_OPTION_RATE, rate);
            tolv_position position = TOLV_INIT(tolv_position);
            ASSERT_EQ(tolv_get_position(h.player, &position), 0);
            EXPECT_EQ(position.time_ms, 2000);
            // Past the block rendered before the change, then half a second at the new rate.
            RenderAll<int16_t>(h.player, 2, 1024, 1024);
            ASSERT_EQ(tolv_get_position(h.player, &position), 0);
            const int32_t after_block = position.time_ms;
            EXPECT_GE(after_block, 2000 + 1024 * 1000 / std::max(44100, rate));
            EXPECT_LE(after_block, 2000 + 1024 * 1000 / std::min(44100, rate) + 1);
            const std::vector<int16_t> half =
                RenderAll<int16_t>(h.player, 2, rate / 2, size_t(rate / 2));
            EXPECT_NEAR(ZeroCrossings(half), expected, 2) << "rules " << rules << " at " << rate;
            ASSERT_EQ(tolv_get_position(h.player, &position), 0);
            EXPECT_NEAR(position.time_ms, after_block + 500, 1);
        }
}

TEST(CInterface, SeeksLandWherePlayingWouldHaveBeen)
{
    const std::vector<uint8_t> song = BusySong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(h.Load(song), 0);
        const std::vector<int16_t> all = RenderAll<int16_t>(h.player, 2);
        for (int ms : {0, 1, 500, 977, 1919})
        {
            ASSERT_EQ(tolv_seek_time(h.player, ms), 0);
            tolv_position position = TOLV_INIT(tolv_position);
            ASSERT_EQ(tolv_get_position(h.player, &position), 0);
            EXPECT_EQ(position.time_ms, ms);
            const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2, 777);
            const size_t from = size_t(ms) * 44100 / 1000 * 2;
            ASSERT_EQ(rest.size(), all.size() - from) << ms;
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + long(from)))
                << "rules " << rules << " at " << ms << " ms";
        }
        // Order 1 row 4: 20 rows of 3 ticks of 882 frames in.
        ASSERT_EQ(tolv_seek_position(h.player, 1, 4), 0);
        tolv_position position = TOLV_INIT(tolv_position);
        ASSERT_EQ(tolv_get_position(h.player, &position), 0);
        EXPECT_EQ(position.time_ms, 20 * 3 * 882 * 1000 / 44100);
        const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 20 * 3 * 882 * 2));
        // Past the end: ended.
        ASSERT_EQ(tolv_seek_time(h.player, 60000), 0);
        int16_t none[4];
        EXPECT_EQ(tolv_render_int16(h.player, none, 2), 0);
    }
}

TEST(CInterface, SoloChannelsSumToTheMixAndReadWhatPlays)
{
    const std::vector<uint8_t> song = BusySong();
    Host h;
    ASSERT_EQ(h.Load(song), 0);
    std::vector<float> chunk(2 * 3000);
    ASSERT_EQ(tolv_render_float(h.player, chunk.data(), 3000), 3000);
    tolv_channel_state states[8] = {TOLV_INIT(tolv_channel_state)};
    ASSERT_EQ(tolv_get_channels(h.player, states, 8), 4);
    EXPECT_EQ(states[0].instrument, 1);
    EXPECT_GE(states[0].note, 49);
    EXPECT_EQ(states[0].sounding, 1);
    EXPECT_GT(states[0].level, 0);
    EXPECT_EQ(states[3].sounding, 0);  // its note comes on row 4

    ASSERT_EQ(tolv_seek_time(h.player, 0), 0);
    const std::vector<float> mix = RenderAll<float>(h.player, 2);
    std::vector<double> sum(mix.size());
    for (int solo = 0; solo < 4; solo++)
    {
        Host s;
        for (int ch = 0; ch < 4; ch++)
            ASSERT_EQ(tolv_mute_channel(s.player, ch, ch != solo), 0);
        ASSERT_EQ(s.Load(song), 0);
        const std::vector<float> stem = RenderAll<float>(s.player, 2);
        ASSERT_EQ(stem.size(), mix.size());
        for (size_t i = 0; i < stem.size(); i++)
            sum[i] += stem[i];
        tolv_channel_state state = TOLV_INIT(tolv_channel_state);
        ASSERT_EQ(tolv_get_channels(s.player, &state, 1), 4);
        EXPECT_EQ(state.muted, solo != 0);
    }
    for (size_t i = 0; i < mix.size(); i++)
        ASSERT_NEAR(sum[i], mix[i], 1e-5) << i;
}

TEST(CInterface, ReadsTheModulesNamesAndPatterns)
{
    XmBuilder b;
    b.name = "Name\x01with control";
    b.tracker_name = "Some Tracker 1.0";
    b.channels = 3;
    b.orders = {1, 0};
    b.AddPattern(8);
    b.AddPattern(5);
    b.SetNote(1, 2, 1, 61, 2, 0x30, 0xC, 0x20);
    XmInstrument one, two;
    one.name = "first";
    two.name = "second   ";
    XmSample s = XmSampleFrom8({1, 2, 3});
    s.name = "sample \xE9";
    two.samples = {s, s};
    two.samples[1].name = "other";
    b.AddInstrument(one);
    b.AddInstrument(two);
    Host h;
    ASSERT_EQ(h.Load(b.Build()), 0);
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    ASSERT_EQ(tolv_get_module_info(h.player, &info), 0);
    EXPECT_STREQ(info.title, "Name?with control");
    EXPECT_STREQ(info.tracker, "Some Tracker 1.0");
    EXPECT_EQ(info.version, 0x0104);
    EXPECT_EQ(info.orders, 2);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.instruments, 2);
    EXPECT_EQ(info.samples, 2);
    EXPECT_STREQ(tolv_instrument_name(h.player, 1), "first");
    EXPECT_STREQ(tolv_instrument_name(h.player, 2), "second");
    EXPECT_EQ(tolv_instrument_name(h.player, 3), nullptr);
    EXPECT_EQ(tolv_instrument_samples(h.player, 2), 2);
    EXPECT_STREQ(tolv_sample_name(h.player, 2, 1), "sample ?");
    EXPECT_STREQ(tolv_sample_name(h.player, 2, 2), "other");
    EXPECT_EQ(tolv_sample_name(h.player, 1, 1), nullptr);
    EXPECT_EQ(tolv_get_order(h.player, 0), 1);
    EXPECT_EQ(tolv_get_pattern_rows(h.player, 1), 5);
    tolv_cell cell = TOLV_INIT(tolv_cell);
    ASSERT_EQ(tolv_get_cell(h.player, 1, 2, 1, &cell), 0);
    EXPECT_EQ(cell.note, 61);
    EXPECT_EQ(cell.instrument, 2);
    EXPECT_EQ(cell.volume, 0x30);
    EXPECT_EQ(cell.effect, 0xC);
    EXPECT_EQ(cell.param, 0x20);
    EXPECT_EQ(tolv_get_cell(h.player, 1, 5, 0, &cell), TOLV_ERROR_ARGUMENT);
}

// A MOD says what it is: its format, its signature, and whether FastTracker 2 itself would
// read it so; the native rules refuse it.
TEST(CInterface, TellsAModsFormatAndSignature)
{
    const struct
    {
        const char *signature;
        int channels;
        int ft2_reading;
    } cases[] = {
        {"M.K.", 4, TOLV_FT2_READS_IT         },
        {"5CHN", 5, TOLV_FT2_UNKNOWN_SIGNATURE},
    };
    for (const auto &c : cases)
    {
        ModBuilder b;
        b.signature = c.signature;
        b.channels = c.channels;
        b.orders = {0};
        b.AddPattern();
        b.SetNote(0, 0, 0, 428, 1);
        ModSample s;
        s.name = "bass";
        s.data = {1, 2, 3, 4};
        b.AddSample(s);
        const std::vector<uint8_t> bytes = b.Build();
        EXPECT_EQ(tolv_probe(bytes.data(), bytes.size(), TOLV_RULES_FT2, nullptr, 0), TOLV_OK);
        EXPECT_EQ(tolv_probe(bytes.data(), bytes.size(), TOLV_RULES_NATIVE, nullptr, 0),
                  TOLV_ERROR_UNSUPPORTED);
        Host h;
        ASSERT_EQ(h.Load(bytes), 0) << tolv_error_message(h.player);
        tolv_module_info info = TOLV_INIT(tolv_module_info);
        ASSERT_EQ(tolv_get_module_info(h.player, &info), 0);
        EXPECT_EQ(info.format, TOLV_FORMAT_MOD);
        EXPECT_STREQ(info.signature, c.signature);
        EXPECT_EQ(info.ft2_reading, c.ft2_reading);
        EXPECT_EQ(info.channels, c.channels);
        EXPECT_EQ(info.instruments, 31);
        EXPECT_EQ(info.samples, 1);
        EXPECT_EQ(info.linear, 0);
        EXPECT_EQ(info.duration_ms, 64 * 6 * 20);  // 64 rows at speed 6, 125 BPM
        EXPECT_STREQ(tolv_instrument_name(h.player, 1), "bass");
        h.Set(TOLV_OPTION_RULES, TOLV_RULES_NATIVE);
        EXPECT_EQ(h.Load(b.Build()), TOLV_ERROR_UNSUPPORTED);
    }
    Host xm;
    XmBuilder song;
    song.orders = {0};
    song.AddPattern(4);
    ASSERT_EQ(xm.Load(song.Build()), 0);
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    ASSERT_EQ(tolv_get_module_info(xm.player, &info), 0);
    EXPECT_EQ(info.format, TOLV_FORMAT_XM);
    EXPECT_STREQ(info.signature, "");
}

TEST(CInterface, FailuresAreCodesAndLeaveThePlayerUsable)
{
    const std::vector<uint8_t> song = BusySong();
    int16_t pcm[64];
    tolv_position position = TOLV_INIT(tolv_position);
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    int32_t value;
    // No player at all.
    EXPECT_EQ(tolv_load_memory(nullptr, song.data(), song.size()), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_load_file(nullptr, "x.xm"), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_unload(nullptr), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_render_int16(nullptr, pcm, 8), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_render_float(nullptr, nullptr, 8), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_set_option(nullptr, TOLV_OPTION_RATE, 44100), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_option(nullptr, TOLV_OPTION_RATE, &value), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_position(nullptr, &position), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_seek_time(nullptr, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_seek_position(nullptr, 0, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_channels(nullptr, nullptr, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_mute_channel(nullptr, 0, 1), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_module_info(nullptr, &info), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_instrument_name(nullptr, 1), nullptr);
    EXPECT_EQ(tolv_sample_name(nullptr, 1, 1), nullptr);
    EXPECT_EQ(tolv_instrument_samples(nullptr, 1), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_order(nullptr, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_pattern_rows(nullptr, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_cell(nullptr, 0, 0, 0, nullptr), TOLV_ERROR_ARGUMENT);
    EXPECT_STREQ(tolv_error_message(nullptr), "no player");
    tolv_free(nullptr);

    Host h;
    // No module yet.
    EXPECT_EQ(tolv_render_int16(h.player, pcm, 8), TOLV_ERROR_NO_MODULE);
    EXPECT_EQ(tolv_get_position(h.player, &position), TOLV_ERROR_NO_MODULE);
    EXPECT_EQ(tolv_seek_time(h.player, 0), TOLV_ERROR_NO_MODULE);
    EXPECT_EQ(tolv_get_module_info(h.player, &info), TOLV_ERROR_NO_MODULE);
    EXPECT_STREQ(tolv_error_message(h.player), "no module loaded");

    // Options out of range.
    struct OptionCase
    {
        int option;
        int32_t value;
    };
    for (const OptionCase &c : {
             OptionCase{TOLV_OPTION_RULES,         2     },
             {TOLV_OPTION_RATE,          7999  },
             {TOLV_OPTION_RATE,          192001},
             {TOLV_OPTION_CHANNELS,      3     },
             {TOLV_OPTION_INTERPOLATION, 4     },
             {TOLV_OPTION_SEPARATION,    201   },
             {TOLV_OPTION_GAIN,          2401  },
             {TOLV_OPTION_LOOPS,         -2    },
             {99,                        0     }
    })
        EXPECT_EQ(tolv_set_option(h.player, c.option, c.value), TOLV_ERROR_ARGUMENT)
            << c.option << " " << c.value;

    // A load that fails on a player without a module leaves it without one.
    const std::vector<uint8_t> not_xm = {'E', 'x', 't'};
    EXPECT_EQ(h.Load(not_xm), TOLV_ERROR_NOT_A_MODULE);
    EXPECT_EQ(tolv_render_int16(h.player, pcm, 8), TOLV_ERROR_NO_MODULE);

    // Arguments out of range on a loaded module.
    ASSERT_EQ(h.Load(song), 0);
    EXPECT_EQ(tolv_render_int16(h.player, pcm, -1), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_render_int16(h.player, nullptr, 1), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_seek_time(h.player, -5), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_seek_position(h.player, 2, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_seek_position(h.player, 0, 16), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_mute_channel(h.player, 32, 1), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_mute_channel(h.player, 0, 2), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_channels(h.player, nullptr, 2), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_order(h.player, 2), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_pattern_rows(h.player, -1), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_instrument_samples(h.player, 0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_render_int16(h.player, pcm, 8), 8);
    EXPECT_STREQ(tolv_error_message(h.player), "");
    EXPECT_STREQ(tolv_error_string(TOLV_ERROR_TRUNCATED), "module truncated");
    EXPECT_STREQ(tolv_error_string(TOLV_ERROR_NOT_A_MODULE), "not a module");
    EXPECT_STREQ(tolv_error_string(-99), "unknown error");
}

// Every way a load fails, from memory or from a file: the module loaded before plays on where
// it was, the frames after the call those it would have rendered without it. tolv_probe, made
// on the same bytes while that player plays, gives the load's code and words and leaves the
// player as it was.
TEST(CInterface, FailedLoadsLeaveTheModulePlaying)
{
    const std::vector<uint8_t> song = BusySong();
    Host reference;
    ASSERT_EQ(reference.Load(song), 0);
    const std::vector<int16_t> expected = RenderAll<int16_t>(reference.player, 2, 1000, 4000);
    ASSERT_EQ(expected.size(), 2u * 4000);

    std::vector<uint8_t> wrong_id = song;
    wrong_id[0] = 'X';
    std::vector<uint8_t> wide = song;
    wide[68] = 33;  // channels
    const std::vector<uint8_t> short_id = {'E', 'x', 't'};
    const std::vector<uint8_t> cut_header(song.begin(), song.begin() + 70);
    const std::vector<uint8_t> cut_pattern(song.begin(), song.begin() + 400);
    const std::string dir = testing::TempDir();
    const std::string cut_file = dir + "c_interface_cut.xm";
    FILE *f = std::fopen(cut_file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(cut_pattern.data(), 1, cut_pattern.size(), f);
    std::fclose(f);

    struct FailedLoad
    {
        const std::vector<uint8_t> *bytes;  // loaded from memory; null: `path` from a file
        const char *path;
        int code;
        const char *message;  // begins the player's message
    };
    // A folder: Linux opens it and refuses to read it, Windows refuses to open it.
    const FailedLoad cases[] = {
        {&short_id,    nullptr,                TOLV_ERROR_NOT_A_MODULE, "not a module"            },
        {&wrong_id,    nullptr,                TOLV_ERROR_NOT_A_MODULE, "not a module"            },
        {&cut_header,  nullptr,                TOLV_ERROR_TRUNCATED,    "truncated at byte 70"    },
        {&cut_pattern, nullptr,                TOLV_ERROR_TRUNCATED,    "truncated at byte 400"   },
        {&wide,        nullptr,                TOLV_ERROR_UNSUPPORTED,  "33 channels"             },
        {nullptr,      "/nonexistent/song.xm", TOLV_ERROR_FILE,         "cannot open /nonexistent"},
        {nullptr,      dir.c_str(),            TOLV_ERROR_FILE,         "cannot "                 },
        {nullptr,      cut_file.c_str(),       TOLV_ERROR_TRUNCATED,    "truncated at byte 400"   },
        {nullptr,      nullptr,                TOLV_ERROR_ARGUMENT,     "no path"                 },
    };
    for (const FailedLoad &c : cases)
    {
        SCOPED_TRACE(c.message);
        Host h;
        ASSERT_EQ(h.Load(song), 0);
        std::vector<int16_t> got = RenderAll<int16_t>(h.player, 2, 1000, 2000);
        char probed[64] = "unchanged";
        if (c.bytes != nullptr)
        {
            EXPECT_EQ(
                tolv_probe(c.bytes->data(), c.bytes->size(), TOLV_RULES_FT2, probed, sizeof probed),
                c.code);
            EXPECT_EQ(h.Load(*c.bytes), c.code);
            EXPECT_EQ(std::string(tolv_error_message(h.player)).substr(0, sizeof probed - 1),
                      probed);
        }
        else
            EXPECT_EQ(tolv_load_file(h.player, c.path), c.code);
        EXPECT_EQ(std::string(tolv_error_message(h.player)).rfind(c.message, 0), 0u)
            << tolv_error_message(h.player);
        const std::vector<int16_t> after = RenderAll<int16_t>(h.player, 2, 1000, 2000);
        got.insert(got.end(), after.begin(), after.end());
        EXPECT_EQ(got, expected);
    }
    std::remove(cut_file.c_str());
    Host h;
    EXPECT_EQ(tolv_load_memory(h.player, nullptr, 10), TOLV_ERROR_ARGUMENT);

    // What tolv_probe says besides a load's answers.
    char message[8] = "x";
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        EXPECT_EQ(tolv_probe(song.data(), song.size(), rules, message, sizeof message), TOLV_OK);
        EXPECT_STREQ(message, "");
    }
    EXPECT_EQ(tolv_probe(wrong_id.data(), wrong_id.size(), TOLV_RULES_FT2, nullptr, 0),
              TOLV_ERROR_NOT_A_MODULE);
    EXPECT_EQ(tolv_probe(wrong_id.data(), wrong_id.size(), TOLV_RULES_FT2, message, 8),
              TOLV_ERROR_NOT_A_MODULE);
    EXPECT_STREQ(message, "not a m");  // cut to fit
    EXPECT_EQ(tolv_probe(nullptr, 10, TOLV_RULES_FT2, message, sizeof message),
              TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_probe(song.data(), song.size(), 7, message, sizeof message),
              TOLV_ERROR_ARGUMENT);
}

// Every call that fails sets the player's message, and every call that succeeds clears it:
// each call's failure after a success, then its success after the failure.
TEST(CInterface, FailuresSetTheMessageAndSuccessesClearIt)
{
    const std::vector<uint8_t> song = BusySong();
    const std::vector<uint8_t> not_xm = {'E', 'x', 't'};
    Host h;
    ASSERT_EQ(h.Load(song), 0);
    tolv_player *p = h.player;
    int16_t pcm[16];
    float pcm_float[16];
    int32_t value;
    tolv_position position = TOLV_INIT(tolv_position);
    tolv_channel_state states[2] = {TOLV_INIT(tolv_channel_state)};
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    tolv_cell cell = TOLV_INIT(tolv_cell);
    tolv_position unsized{};
    tolv_channel_state unsized_states[2]{};
    tolv_module_info unsized_info{};
    tolv_cell unsized_cell{};
    struct Call
    {
        const char *name;
        bool failed;     // the failing form reported a failure
        bool succeeded;  // the succeeding form reported success
    };
    // Each entry runs its failing form, reads the message, then its succeeding form.
    std::vector<std::string> after_failure, after_success;
    auto run = [&](const char *name, const auto &fail, const auto &succeed)
    {
        tolv_get_order(p, 0);  // a success first: the message empty
        const bool failed = fail();
        after_failure.push_back(std::string(name) + ": " + tolv_error_message(p));
        const bool succeeded = succeed();
        after_success.push_back(std::string(name) + ": " + tolv_error_message(p));
        return Call{name, failed, succeeded};
    };
    const Call calls[] = {
        run(
            "load_memory", [&] { return h.Load(not_xm) < 0; }, [&] { return h.Load(song) == 0; }),
        run(
            "load_file", [&] { return tolv_load_file(p, "/nonexistent") < 0; },
            [&] { return h.Load(song) == 0; }),
        run(
            "set_option", [&] { return tolv_set_option(p, 99, 0) < 0; },
            [&] { return tolv_set_option(p, TOLV_OPTION_GAIN, 0) == 0; }),
        run(
            "get_option", [&] { return tolv_get_option(p, 99, &value) < 0; },
            [&] { return tolv_get_option(p, TOLV_OPTION_GAIN, &value) == 0; }),
        run(
            "render_int16", [&] { return tolv_render_int16(p, pcm, -1) < 0; },
            [&] { return tolv_render_int16(p, pcm, 8) == 8; }),
        run(
            "render_float", [&] { return tolv_render_float(p, nullptr, 8) < 0; },
            [&] { return tolv_render_float(p, pcm_float, 8) == 8; }),
        run(
            "get_position", [&] { return tolv_get_position(p, &unsized) < 0; },
            [&] { return tolv_get_position(p, &position) == 0; }),
        run(
            "seek_time", [&] { return tolv_seek_time(p, -1) < 0; },
            [&] { return tolv_seek_time(p, 10) == 0; }),
        run(
            "seek_position", [&] { return tolv_seek_position(p, 99, 0) < 0; },
            [&] { return tolv_seek_position(p, 0, 0) == 0; }),
        run(
            "get_channels", [&] { return tolv_get_channels(p, unsized_states, 2) < 0; },
            [&] { return tolv_get_channels(p, states, 2) == 4; }),
        run(
            "mute_channel", [&] { return tolv_mute_channel(p, 32, 1) < 0; },
            [&] { return tolv_mute_channel(p, 0, 0) == 0; }),
        run(
            "get_module_info", [&] { return tolv_get_module_info(p, &unsized_info) < 0; },
            [&] { return tolv_get_module_info(p, &info) == 0; }),
        run(
            "instrument_name", [&] { return tolv_instrument_name(p, 999) == nullptr; },
            [&] { return tolv_instrument_name(p, 1) != nullptr; }),
        run(
            "sample_name", [&] { return tolv_sample_name(p, 1, 99) == nullptr; },
            [&] { return tolv_sample_name(p, 1, 1) != nullptr; }),
        run(
            "instrument_samples", [&] { return tolv_instrument_samples(p, 0) < 0; },
            [&] { return tolv_instrument_samples(p, 1) >= 0; }),
        run(
            "get_order", [&] { return tolv_get_order(p, 99) < 0; },
            [&] { return tolv_get_order(p, 0) >= 0; }),
        run(
            "get_pattern_rows", [&] { return tolv_get_pattern_rows(p, 99) < 0; },
            [&] { return tolv_get_pattern_rows(p, 0) > 0; }),
        run(
            "get_cell", [&] { return tolv_get_cell(p, 0, 0, 0, &unsized_cell) < 0; },
            [&] { return tolv_get_cell(p, 0, 0, 0, &cell) == 0; }),
        run(
            "unload", [&] { return tolv_seek_time(p, -1) < 0; },
            [&] { return tolv_unload(p) == 0; }),
    };
    for (size_t i = 0; i < std::size(calls); i++)
    {
        EXPECT_TRUE(calls[i].failed) << calls[i].name;
        EXPECT_TRUE(calls[i].succeeded) << calls[i].name;
        const std::string prefix = std::string(calls[i].name) + ": ";
        EXPECT_GT(after_failure[i].size(), prefix.size()) << after_failure[i];
        EXPECT_EQ(after_success[i], prefix);
    }
}

// Records the caller sized: one whose size was never set is refused; one from a later header,
// larger, is filled in the fields this library knows and the rest left as the caller set it;
// channel states lie as far apart as the first one's size says. The size itself stays.
TEST(CInterface, RecordsAreFilledWithinTheSizeTheCallerSet)
{
    const std::vector<uint8_t> song = BusySong();
    Host h;
    ASSERT_EQ(h.Load(song), 0);
    std::vector<int16_t> pcm(2 * 3000);
    ASSERT_EQ(tolv_render_int16(h.player, pcm.data(), 3000), 3000);
    constexpr uint32_t LATER = 0xA5A5A5A5;

    struct LaterPosition
    {
        tolv_position known;
        uint32_t later[3];
    } later_position;
    std::memset(&later_position, 0x5A, sizeof later_position);
    later_position.known.size = sizeof later_position;
    std::fill(std::begin(later_position.later), std::end(later_position.later), LATER);
    tolv_position position = TOLV_INIT(tolv_position);
    ASSERT_EQ(tolv_get_position(h.player, &position), 0);
    ASSERT_EQ(tolv_get_position(h.player, &later_position.known), 0);
    EXPECT_EQ(later_position.known.size, sizeof later_position);
    later_position.known.size = position.size;
    EXPECT_EQ(std::memcmp(&later_position.known, &position, sizeof position), 0);
    for (uint32_t word : later_position.later)
        EXPECT_EQ(word, LATER);

    struct LaterState
    {
        tolv_channel_state known;
        int32_t later;
    } later_states[4];
    std::memset(later_states, 0x5A, sizeof later_states);
    for (LaterState &s : later_states)
        s.later = int32_t(LATER);
    later_states[0].known.size = sizeof(LaterState);
    tolv_channel_state states[4] = {TOLV_INIT(tolv_channel_state)};
    ASSERT_EQ(tolv_get_channels(h.player, states, 4), 4);
    ASSERT_EQ(tolv_get_channels(h.player, &later_states[0].known, 4), 4);
    for (int c = 0; c < 4; c++)
    {
        // The fields past the size: the caller's own bytes in each record.
        EXPECT_EQ(later_states[c].known.size, c == 0 ? sizeof(LaterState) : 0x5A5A5A5Au) << c;
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char *>(&later_states[c].known) + 4,
                              reinterpret_cast<const char *>(&states[c]) + 4,
                              sizeof(tolv_channel_state) - 4),
                  0)
            << c;
        EXPECT_EQ(later_states[c].later, int32_t(LATER)) << c;
    }

    // Unset or too small: refused, the record untouched.
    tolv_module_info info{};
    info.version = -3;
    tolv_cell cell{};
    cell.size = 4;
    EXPECT_EQ(tolv_get_module_info(h.player, &info), TOLV_ERROR_ARGUMENT);
    EXPECT_STREQ(tolv_error_message(h.player),
                 "a tolv_module_info of size 0: set its size to sizeof(tolv_module_info)");
    EXPECT_EQ(info.version, -3);
    EXPECT_EQ(tolv_get_cell(h.player, 0, 0, 0, &cell), TOLV_ERROR_ARGUMENT);
    tolv_channel_state unset[2]{};
    EXPECT_EQ(tolv_get_channels(h.player, unset, 2), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_channels(h.player, nullptr, 0), 4);  // nothing to fill, no size to read
}

TEST(CInterface, LoadsAFileAndTellsItsVersion)
{
    const std::vector<uint8_t> song = BusySong("from a file");
    const std::string path = testing::TempDir() + "c_interface_test.xm";
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(song.data(), 1, song.size(), f);
    std::fclose(f);
    Host h;
    ASSERT_EQ(tolv_load_file(h.player, path.c_str()), 0);
    tolv_module_info info = TOLV_INIT(tolv_module_info);
    ASSERT_EQ(tolv_get_module_info(h.player, &info), 0);
    EXPECT_STREQ(info.title, "from a file");
    std::remove(path.c_str());
    // The library's version is its header's, which the build writes from the project's.
    EXPECT_STREQ(tolv_version(), TOLV_VERSION_STRING);
    EXPECT_EQ(tolv_version_number(), TOLV_VERSION);
}

// [SECTION] Measured levels

// Three channels: a full-scale square (32 values high, 32 low) at C-4 on channel 0 at volume
// 64, and again at C-5 on row 4 (frame 3528, in the measured block: the old note fades on the
// channel's other voice while the new one starts); the same square at volume 32 panned hard
// left on channel 1; nothing on channel 2. One tick a row, 882 frames.
std::vector<uint8_t> SquaresSong()
{
    XmBuilder b;
    b.channels = 3;
    b.speed = 1;
    b.orders = {0};
    b.AddPattern(64);
    std::vector<int16_t> square(64);
    for (int i = 0; i < 64; i++)
        square[size_t(i)] = i < 32 ? 32767 : -32767;
    XmSample s = XmSampleFrom16(square);
    s.loop_type = 1;
    s.loop_start = 0;
    s.loop_length = 64;
    XmInstrument ins;
    ins.samples = {s};
    ins.MapNotes(1, 96, 0);
    b.AddInstrument(ins);
    b.SetNote(0, 0, 0, XmNote("C-4"), 1, 0x50);
    b.SetNote(0, 0, 1, XmNote("C-4"), 1, 0x30, 0x8, 0x00);
    b.SetNote(0, 4, 0, XmNote("C-5"), 1, 0x50);
    return b.Build();
}

constexpr int LEVEL_FRAMES = 4096;  // four blocks: the last one is measured, its ramps over

// Peak and RMS, left and right, of frames 3072..4095 of a float stereo render.
struct Measured
{
    double peak[2] = {0, 0}, rms[2] = {0, 0};
};
Measured MeasureLastBlock(const std::vector<float> &pcm)
{
    Measured m;
    for (size_t i = (LEVEL_FRAMES - 1024) * 2; i < LEVEL_FRAMES * 2; i++)
    {
        m.peak[i % 2] = std::max(m.peak[i % 2], double(std::fabs(pcm[i])));
        m.rms[i % 2] += double(pcm[i]) * pcm[i];
    }
    for (double &r : m.rms)
        r = std::sqrt(r / 1024);
    return m;
}

// The levels against the frames the player hands out: the mix's are those of the output, each
// channel's those of its solo render, a muted channel's too, and the silent channel's zero;
// measuring leaves the PCM as it is, to the bit. With the output gain the levels follow it.
TEST(CInterface, LevelsMeasureTheMixAndEachChannelMutedOrNot)
{
    const std::vector<uint8_t> song = SquaresSong();
    // Each channel alone, unmeasured: what its levels must read.
    Measured solo[3];
    for (int c = 0; c < 3; c++)
    {
        Host s;
        s.Set(TOLV_OPTION_INTERPOLATION, TOLV_INTERPOLATION_NONE);  // the square stays square
        for (int other = 0; other < 3; other++)
            ASSERT_EQ(tolv_mute_channel(s.player, other, other != c), 0);
        ASSERT_EQ(s.Load(song), 0);
        std::vector<float> pcm(LEVEL_FRAMES * 2);
        ASSERT_EQ(tolv_render_float(s.player, pcm.data(), LEVEL_FRAMES), LEVEL_FRAMES);
        solo[c] = MeasureLastBlock(pcm);
    }
    EXPECT_GT(solo[0].peak[0], 0.05);
    EXPECT_NEAR(solo[1].rms[0], solo[1].peak[0], 1e-6);  // a square: its RMS is its peak
    EXPECT_EQ(solo[1].peak[1], 0.0);                     // hard left

    struct Case
    {
        const char *name;
        int muted;  // channel muted, -1 none
        int32_t gain_mb;
    };
    for (const Case &c : {
             Case{"all heard",       -1, 0   },
             {"channel 0 muted", 0,  0   },
             {"gain -6 dB",      -1, -600},
    })
    {
        Host plain, measured;
        for (Host *h : {&plain, &measured})
        {
            h->Set(TOLV_OPTION_INTERPOLATION, TOLV_INTERPOLATION_NONE);
            h->Set(TOLV_OPTION_GAIN, c.gain_mb);
            if (c.muted >= 0)
            {
                ASSERT_EQ(tolv_mute_channel(h->player, c.muted, 1), 0);
            }
            ASSERT_EQ(h->Load(song), 0);
        }
        tolv_levels levels{};
        levels.size = sizeof levels;
        ASSERT_EQ(tolv_get_levels(measured.player, &levels), 0);
        EXPECT_EQ(levels.frames, 0) << c.name;  // nothing measured before the first call
        std::vector<float> pcm(LEVEL_FRAMES * 2), unmeasured(LEVEL_FRAMES * 2);
        ASSERT_EQ(tolv_render_float(measured.player, pcm.data(), LEVEL_FRAMES), LEVEL_FRAMES);
        ASSERT_EQ(tolv_render_float(plain.player, unmeasured.data(), LEVEL_FRAMES), LEVEL_FRAMES);
        ASSERT_EQ(pcm, unmeasured) << c.name;
        ASSERT_EQ(tolv_get_levels(measured.player, &levels), 0);
        EXPECT_EQ(levels.frames, 1024);
        EXPECT_EQ(levels.channels, 3);
        const Measured mix = MeasureLastBlock(pcm);
        const double gain = std::pow(10.0, c.gain_mb / 2000.0);
        for (int side = 0; side < 2; side++)
        {
            EXPECT_NEAR(levels.peak[side], mix.peak[side], 1e-5) << c.name;
            EXPECT_NEAR(levels.rms[side], mix.rms[side], 1e-5) << c.name;
            for (int ch = 0; ch < 3; ch++)
            {
                EXPECT_NEAR(levels.channel_peak[ch][side], solo[ch].peak[side] * gain, 1e-5)
                    << c.name << ", channel " << ch;
                EXPECT_NEAR(levels.channel_rms[ch][side], solo[ch].rms[side] * gain, 1e-5)
                    << c.name << ", channel " << ch;
            }
        }
    }
}

// The size rule: the library writes only the fields within the caller's size, refuses a size
// that holds no field, and a player without a module reads silence.
TEST(CInterface, LevelsFillOnlyWhatTheCallersSizeHolds)
{
    Host h;
    tolv_levels levels;
    std::memset(&levels, 0x7F, sizeof levels);
    levels.size = 4;
    EXPECT_EQ(tolv_get_levels(h.player, &levels), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_levels(h.player, nullptr), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_levels(nullptr, &levels), TOLV_ERROR_ARGUMENT);
    levels.size = offsetof(tolv_levels, channel_peak);  // an older, shorter struct
    ASSERT_EQ(tolv_get_levels(h.player, &levels), 0);
    EXPECT_EQ(levels.frames, 0);
    EXPECT_EQ(levels.channels, 0);
    EXPECT_EQ(levels.rms[1], 0.0f);
    float untouched;
    std::memset(&untouched, 0x7F, sizeof untouched);
    for (const auto &sides : levels.channel_peak)
        ASSERT_TRUE(sides[0] == untouched && sides[1] == untouched);
}

// [SECTION] Tempo and pitch factors

// At 1.0 both factors render exactly what no factor renders, set before the load or after it;
// a factor set and taken back leaves nothing behind once the song starts again.
TEST(CInterfaceFactors, AtOneRenderAsWithoutThem)
{
    const std::vector<uint8_t> song = BusySong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host plain;
        plain.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(plain.Load(song), 0);
        const std::vector<int16_t> expected = RenderAll<int16_t>(plain.player, 2);

        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(tolv_set_tempo_factor(h.player, 3.0), 0);
        ASSERT_EQ(tolv_set_pitch_factor(h.player, 0.7), 0);
        ASSERT_EQ(h.Load(song), 0);
        ASSERT_EQ(tolv_set_tempo_factor(h.player, 1.0), 0);
        ASSERT_EQ(tolv_set_pitch_factor(h.player, 1.0), 0);
        ASSERT_EQ(tolv_seek_time(h.player, 0), 0);
        EXPECT_EQ(RenderAll<int16_t>(h.player, 2, 333), expected) << "rules " << rules;
    }
}

// The tempo factor shortens or stretches the output and leaves the pitch; the pitch factor
// moves the pitch and leaves the time. Song times stay the song's: the song ends at its own
// length whatever the tempo.
TEST(CInterfaceFactors, TempoScalesTimeAndPitchScalesFrequency)
{
    const std::vector<uint8_t> song = HeldNoteSong();  // 64 rows of 5292 frames, 131 Hz
    const int song_frames = 64 * 5292;
    struct Case
    {
        double tempo, pitch;
        int hz;  // 131 Hz times the pitch factor
    };
    // The last a semitone up.
    const Case cases[] = {
        {1.0,  1.0,                131},
        {2.0,  1.0,                131},
        {0.25, 1.0,                131},
        {4.0,  2.0,                262},
        {1.0,  0.5,                65 },
        {0.75, 1.0594630943592953, 139},
    };
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
        for (const Case &c : cases)
        {
            Host h;
            h.Set(TOLV_OPTION_RULES, rules);
            ASSERT_EQ(tolv_set_tempo_factor(h.player, c.tempo), 0);
            ASSERT_EQ(tolv_set_pitch_factor(h.player, c.pitch), 0);
            ASSERT_EQ(h.Load(song), 0);
            const std::vector<int16_t> all =
                RenderAll<int16_t>(h.player, 2, 4096, size_t(song_frames * 5));
            const std::string what = "rules " + std::to_string(rules) + " tempo " +
                                     std::to_string(c.tempo) + " pitch " + std::to_string(c.pitch);
            // Ticks cut to whole frames with their fractions carried: within a frame.
            EXPECT_NEAR(double(all.size() / 2), song_frames / c.tempo, 1.0) << what;
            const std::vector<int16_t> second(all.begin() + 20000, all.begin() + 20000 + 44100);
            EXPECT_NEAR(ZeroCrossings(second), c.hz, 2) << what;
            tolv_position position = TOLV_INIT(tolv_position);
            ASSERT_EQ(tolv_get_position(h.player, &position), 0);
            EXPECT_NEAR(position.time_ms, song_frames * 1000 / 44100, 1) << what;
        }
}

// With factors set, a seek lands where playing from the start would have been, by time and
// by position, and the time it reports is the song's.
TEST(CInterfaceFactors, SeeksStayExact)
{
    const std::vector<uint8_t> song = BusySong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(h.Load(song), 0);
        ASSERT_EQ(tolv_set_tempo_factor(h.player, 1.5), 0);
        ASSERT_EQ(tolv_set_pitch_factor(h.player, 1.2), 0);
        ASSERT_EQ(tolv_seek_time(h.player, 0), 0);
        const std::vector<int16_t> all = RenderAll<int16_t>(h.player, 2);
        for (int ms : {1, 977, 1500})
        {
            ASSERT_EQ(tolv_seek_time(h.player, ms), 0);
            tolv_position position = TOLV_INIT(tolv_position);
            ASSERT_EQ(tolv_get_position(h.player, &position), 0);
            EXPECT_NEAR(position.time_ms, ms, 1);
            const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2, 777);
            const size_t from = all.size() - rest.size();
            EXPECT_NEAR(double(from / 2), ms * 44.1 / 1.5, 1.0);
            EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + long(from)))
                << "rules " << rules << " at " << ms << " ms";
        }
        // Order 1 row 4: 20 rows of 3 ticks of 882 frames, each 1.5 times as fast.
        ASSERT_EQ(tolv_seek_position(h.player, 1, 4), 0);
        const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2);
        EXPECT_NEAR(double(all.size() - rest.size()) / 2, 20 * 3 * 882 / 1.5, 1.0);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.end() - long(rest.size())));
    }
}

// A change in the middle of a note takes effect at once without a click: the pitch goes on
// from where the voice stands (the largest step between frames no more than the new pitch's
// own), and the tempo on from the tick under way.
TEST(CInterfaceFactors, ChangesMidSongAreSmooth)
{
    const std::vector<uint8_t> song = HeldNoteSong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(h.Load(song), 0);
        std::vector<int16_t> all = RenderAll<int16_t>(h.player, 2, 20000, 20000);
        ASSERT_EQ(tolv_set_pitch_factor(h.player, 1.5), 0);
        ASSERT_EQ(tolv_set_tempo_factor(h.player, 2.0), 0);
        const std::vector<int16_t> after = RenderAll<int16_t>(h.player, 2, 4096, 44100 * 10);
        all.insert(all.end(), after.begin(), after.end());
        int largest_step = 0;
        for (size_t i = 2; i < 20000 * 2; i += 2)
            largest_step = std::max(largest_step, std::abs(all[i] - all[i - 2]));
        int step_at_change = 0;
        for (size_t i = 18000 * 2; i < 30000 * 2; i += 2)
            step_at_change = std::max(step_at_change, std::abs(all[i] - all[i - 2]));
        EXPECT_LE(step_at_change, largest_step * 3 / 2 + 2) << "rules " << rules;
        // The rest of the song at twice the speed: the block rendered ahead (at most 1024
        // frames) as it was.
        const double rest = 64 * 5292 - 20000;
        EXPECT_GE(double(after.size() / 2), rest / 2 - 1);
        EXPECT_LE(double(after.size() / 2), rest / 2 + 1024);
        EXPECT_NEAR(
            ZeroCrossings(std::vector<int16_t>(after.begin() + 4096, after.begin() + 4096 + 44100)),
            196, 2);
    }
}

TEST(CInterfaceFactors, RefuseValuesOutOfRangeAndKeepTheirs)
{
    Host h;
    double factor = 0;
    EXPECT_EQ(tolv_get_tempo_factor(h.player, &factor), 0);
    EXPECT_EQ(factor, 1.0);
    ASSERT_EQ(tolv_set_tempo_factor(h.player, 0.25), 0);
    ASSERT_EQ(tolv_set_pitch_factor(h.player, 2.0), 0);
    for (double bad : {0.0, 0.2499, 4.001, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(tolv_set_tempo_factor(h.player, bad), TOLV_ERROR_ARGUMENT) << bad;
    for (double bad : {0.4999, 2.001, std::nan("")})
        EXPECT_EQ(tolv_set_pitch_factor(h.player, bad), TOLV_ERROR_ARGUMENT) << bad;
    EXPECT_EQ(tolv_get_tempo_factor(h.player, &factor), 0);
    EXPECT_EQ(factor, 0.25);
    EXPECT_EQ(tolv_get_pitch_factor(h.player, &factor), 0);
    EXPECT_EQ(factor, 2.0);
    EXPECT_EQ(tolv_get_pitch_factor(h.player, nullptr), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_set_tempo_factor(nullptr, 1.0), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_pitch_factor(nullptr, &factor), TOLV_ERROR_ARGUMENT);
}

// [SECTION] Jumps

// BusySong's rows last 3 ticks of 882 frames. After 14 blocks (14336 frames) rendered, a jump
// now lands on the next tick (frame 14994), a jump at the row's end on the next row (15876);
// from order 1 row 4 the song plays on to its end. By FastTracker 2's rules that end is where
// a row comes round again that was played since the jump: 12 rows to order 1's end, order 0
// from the restart position and order 1's first 4 rows; by the native rules the order table's
// end after the 12.
TEST(CInterfaceJumps, LandAtTheNextTickOrRowAndPlayOn)
{
    const std::vector<uint8_t> song = BusySong();
    struct Case
    {
        int rules, when;
        int jump_frame, rows_after;
    };
    const Case cases[] = {
        {TOLV_RULES_FT2,    TOLV_JUMP_NOW,      17 * 882,    12 + 16 + 4},
        {TOLV_RULES_FT2,    TOLV_JUMP_NEXT_ROW, 6 * 3 * 882, 12 + 16 + 4},
        {TOLV_RULES_NATIVE, TOLV_JUMP_NOW,      17 * 882,    12         },
        {TOLV_RULES_NATIVE, TOLV_JUMP_NEXT_ROW, 6 * 3 * 882, 12         },
    };
    for (const Case &c : cases)
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, c.rules);
        ASSERT_EQ(h.Load(song), 0);
        const std::vector<int16_t> before = RenderAll<int16_t>(h.player, 2, 16 * 882, 16 * 882);
        tolv_position position = TOLV_INIT(tolv_position);
        ASSERT_EQ(tolv_get_position(h.player, &position), 0);
        const int32_t time_before = position.time_ms;
        ASSERT_EQ(tolv_jump(h.player, 1, 4, c.when), 0);
        const std::vector<int16_t> after = RenderAll<int16_t>(h.player, 2, 1000);
        const std::string what =
            "rules " + std::to_string(c.rules) + " when " + std::to_string(c.when);
        EXPECT_EQ((before.size() + after.size()) / 2, size_t(c.jump_frame + c.rows_after * 3 * 882))
            << what;
        // The song time runs on through the jump: no replay from the start.
        ASSERT_EQ(tolv_get_position(h.player, &position), 0);
        EXPECT_NEAR(position.time_ms - time_before, after.size() / 2 * 1000.0 / 44100, 1) << what;
        // Up to the jump the render is the plain one.
        Host plain;
        plain.Set(TOLV_OPTION_RULES, c.rules);
        ASSERT_EQ(plain.Load(song), 0);
        const std::vector<int16_t> all = RenderAll<int16_t>(plain.player, 2);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), all.begin())) << what;
        EXPECT_TRUE(std::equal(after.begin(),
                               after.begin() + (c.jump_frame * 2 - long(before.size())),
                               all.begin() + long(before.size())))
            << what;
    }
}

// A jump at the row's end to the row the song goes to anyway changes nothing, by either
// rules, wherever it is asked for.
TEST(CInterfaceJumps, ToWhereTheSongGoesAnywayChangeNothing)
{
    const std::vector<uint8_t> song = BusySong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host plain;
        plain.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(plain.Load(song), 0);
        const std::vector<int16_t> all = RenderAll<int16_t>(plain.player, 2);
        // 1000 frames in: the render stands in row 0 with the first block rendered; the next
        // row is row 1. 30000 frames in: 30 blocks rendered (row 11 of order 0 playing, 12 next).
        for (const auto &[frames, order, row] : {
                 std::tuple{1000,  0, 1 },
                 std::tuple{30000, 0, 12}
        })
        {
            Host h;
            h.Set(TOLV_OPTION_RULES, rules);
            ASSERT_EQ(h.Load(song), 0);
            std::vector<int16_t> pcm = RenderAll<int16_t>(h.player, 2, frames, size_t(frames));
            ASSERT_EQ(tolv_jump(h.player, order, row, TOLV_JUMP_NEXT_ROW), 0);
            const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2, 1000);
            pcm.insert(pcm.end(), rest.begin(), rest.end());
            EXPECT_EQ(pcm, all) << "rules " << rules << " at " << frames;
        }
    }
}

TEST(CInterfaceJumps, RefusePositionsOutsideTheSong)
{
    Host h;
    EXPECT_EQ(tolv_jump(h.player, 0, 0, TOLV_JUMP_NOW), TOLV_ERROR_NO_MODULE);
    ASSERT_EQ(h.Load(BusySong()), 0);
    EXPECT_EQ(tolv_jump(h.player, 2, 0, TOLV_JUMP_NOW), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_jump(h.player, -1, 0, TOLV_JUMP_NOW), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_jump(h.player, 1, 16, TOLV_JUMP_NOW), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_jump(h.player, 1, 0, 2), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_jump(nullptr, 0, 0, TOLV_JUMP_NOW), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_jump(h.player, 1, 15, TOLV_JUMP_NEXT_ROW), 0);
    // Past the song's end there is no song to jump in; a seek brings it back.
    RenderAll<int16_t>(h.player, 2);
    EXPECT_EQ(tolv_jump(h.player, 0, 0, TOLV_JUMP_NOW), TOLV_ERROR_ARGUMENT);
    ASSERT_EQ(tolv_seek_time(h.player, 0), 0);
    EXPECT_EQ(tolv_jump(h.player, 0, 0, TOLV_JUMP_NOW), 0);
}

// [SECTION] Passes

// ShortSong's 4 rows of 882 frames, played three times: the pass number goes up and the time
// within the pass starts again just where the frames handed out reach the restart, whatever
// the renderer has done ahead, and the total runs on; at tempo 2 every pass is half as long.
TEST(CInterfacePasses, CountWhereTheSongLoops)
{
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
        for (double tempo : {1.0, 2.0})
        {
            Host h;
            h.Set(TOLV_OPTION_RULES, rules);
            h.Set(TOLV_OPTION_LOOPS, 2);
            ASSERT_EQ(tolv_set_tempo_factor(h.player, tempo), 0);
            ASSERT_EQ(h.Load(ShortSong()), 0);
            const int pass_frames = int(4 * 882 / tempo);
            int frames = 0;
            std::vector<int16_t> piece(2 * 300);
            for (;;)
            {
                tolv_pass_info info{};
                info.size = sizeof info;
                ASSERT_EQ(tolv_get_pass(h.player, &info), 0);
                const std::string what = "rules " + std::to_string(rules) + " tempo " +
                                         std::to_string(tempo) + " at " + std::to_string(frames);
                const int pass = std::min(frames / pass_frames, 2);
                EXPECT_EQ(info.pass_number, pass) << what;
                EXPECT_NEAR(info.pass_time_ms, (frames - pass * pass_frames) * tempo / 44.1, 1)
                    << what;
                EXPECT_NEAR(info.total_time_ms, frames * tempo / 44.1, 1) << what;
                const int got = tolv_render_int16(h.player, piece.data(), 300);
                if (got <= 0)
                    break;
                frames += got;
            }
            EXPECT_EQ(frames, 3 * pass_frames);
        }
}

// The size the caller sets bounds what is written; a size too small for itself is refused.
TEST(CInterfacePasses, FillOnlyTheSizeGiven)
{
    Host h;
    ASSERT_EQ(h.Load(ShortSong()), 0);
    tolv_pass_info info;
    info.size = 0;
    EXPECT_EQ(tolv_get_pass(h.player, &info), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_get_pass(h.player, nullptr), TOLV_ERROR_ARGUMENT);
    info = {8, -5, -5, -5};
    ASSERT_EQ(tolv_get_pass(h.player, &info), 0);
    EXPECT_EQ(info.size, 8u);
    EXPECT_EQ(info.pass_number, 0);
    EXPECT_EQ(info.pass_time_ms, -5);
    EXPECT_EQ(info.total_time_ms, -5);
    Host none;
    info.size = sizeof info;
    EXPECT_EQ(tolv_get_pass(none.player, &info), TOLV_ERROR_NO_MODULE);
}

// [SECTION] Subsongs

// A module of one song holds one subsong, the song itself: selected, it renders the plain
// render, and its length is the module's. Numbers outside the songs are refused.
TEST(CInterfaceSubsongs, TheOnlySongIsTheModule)
{
    const std::vector<uint8_t> song = BusySong();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(h.Load(song), 0);
        const std::vector<int16_t> plain = RenderAll<int16_t>(h.player, 2);
        ASSERT_EQ(tolv_get_subsong_count(h.player), 1);
        tolv_subsong_info info{};
        info.size = sizeof info;
        ASSERT_EQ(tolv_get_subsong_info(h.player, 0, &info), 0);
        tolv_module_info module = TOLV_INIT(tolv_module_info);
        ASSERT_EQ(tolv_get_module_info(h.player, &module), 0);
        EXPECT_EQ(info.start_order, 0);
        EXPECT_EQ(info.duration_ms, module.duration_ms);
        ASSERT_EQ(tolv_select_subsong(h.player, 0), 0);
        EXPECT_EQ(RenderAll<int16_t>(h.player, 2, 555), plain) << "rules " << rules;
        EXPECT_EQ(tolv_select_subsong(h.player, 1), TOLV_ERROR_ARGUMENT);
        EXPECT_EQ(tolv_get_subsong_info(h.player, -1, &info), TOLV_ERROR_ARGUMENT);
        info.size = 0;
        EXPECT_EQ(tolv_get_subsong_info(h.player, 0, &info), TOLV_ERROR_ARGUMENT);
        EXPECT_EQ(tolv_get_selected_subsong(h.player), 0);
    }
    Host none;
    EXPECT_EQ(tolv_get_subsong_count(none.player), TOLV_ERROR_NO_MODULE);
    EXPECT_EQ(tolv_select_subsong(none.player, 0), TOLV_ERROR_NO_MODULE);
    EXPECT_EQ(tolv_get_subsong_count(nullptr), TOLV_ERROR_ARGUMENT);
}

// A second song, past a B back to order 0, by either rules: selected, it starts at its order
// and plays its own rows (seeks count from its start); a load selects the first again.
TEST(CInterfaceSubsongs, ASecondSongPlaysFromItsStart)
{
    XmBuilder b;
    b.channels = 1;
    b.speed = 1;
    b.orders = {0, 1};
    XmInstrument inst;
    inst.samples = {XmSampleFrom8(std::vector<int8_t>(200, 50))};
    inst.MapNotes(1, 96, 0);
    b.AddInstrument(inst);
    b.AddPattern(4);
    b.AddPattern(6);
    b.SetNote(0, 0, 0, 49, 1);
    b.SetNote(0, 3, 0, 0, 0, 0, 0xB, 0);  // order 0 loops on itself
    b.SetNote(1, 0, 0, 61, 1);
    const std::vector<uint8_t> song = b.Build();
    for (int rules : {TOLV_RULES_FT2, TOLV_RULES_NATIVE})
    {
        Host h;
        h.Set(TOLV_OPTION_RULES, rules);
        ASSERT_EQ(h.Load(song), 0);
        ASSERT_EQ(tolv_get_subsong_count(h.player), 2) << "rules " << rules;
        tolv_subsong_info info{};
        info.size = sizeof info;
        ASSERT_EQ(tolv_get_subsong_info(h.player, 1, &info), 0);
        EXPECT_EQ(info.start_order, 1);
        EXPECT_EQ(info.duration_ms, 6 * 882 * 1000 / 44100);
        ASSERT_EQ(tolv_select_subsong(h.player, 1), 0);
        const std::vector<int16_t> second = RenderAll<int16_t>(h.player, 2);
        EXPECT_EQ(second.size() / 2, size_t(6 * 882));
        ASSERT_EQ(tolv_seek_time(h.player, 40), 0);
        const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2);
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), second.end() - long(rest.size())));
        EXPECT_EQ(rest.size() / 2, size_t(6 * 882 - 40 * 441 / 10));
        ASSERT_EQ(h.Load(song), 0);
        EXPECT_EQ(tolv_get_selected_subsong(h.player), 0);
    }
}

// [SECTION] Loading through callbacks

// A stream over bytes in memory that hands out at most `piece` bytes a read, and optionally
// seeks; `fail_seek` makes every seek fail.
struct MemoryStream
{
    const std::vector<uint8_t> *bytes;
    size_t at = 0;
    size_t piece = 7;
    bool fail_seek = false;

    static size_t Read(void *stream, void *destination, size_t count)
    {
        auto *s = static_cast<MemoryStream *>(stream);
        const size_t n = std::min({count, s->piece, s->bytes->size() - s->at});
        if (n > 0)
            std::memcpy(destination, s->bytes->data() + s->at, n);
        s->at += n;
        return n;
    }
    static int Seek(void *stream, int64_t offset, int whence)
    {
        auto *s = static_cast<MemoryStream *>(stream);
        const int64_t base = whence == 0   ? 0
                             : whence == 1 ? int64_t(s->at)
                                           : int64_t(s->bytes->size());
        if (s->fail_seek || base + offset < 0 || base + offset > int64_t(s->bytes->size()))
            return -1;
        s->at = size_t(base + offset);
        return 0;
    }
    static int64_t Tell(void *stream) { return int64_t(static_cast<MemoryStream *>(stream)->at); }
};

// The same bytes through a stream, with or without seek and tell (and with seeks that fail),
// load the same module: the same render as from memory.
TEST(CInterfaceStreams, LoadWhatTheBytesLoad)
{
    const std::vector<uint8_t> song = BusySong();
    Host plain;
    ASSERT_EQ(plain.Load(song), 0);
    const std::vector<int16_t> expected = RenderAll<int16_t>(plain.player, 2);
    struct Case
    {
        bool seekable, fail_seek;
        size_t piece;
    };
    for (const Case &c : {
             Case{false, false, 7      },
             Case{true,  false, 1 << 20},
             Case{true,  true,  333    }
    })
    {
        MemoryStream stream{&song};
        stream.piece = c.piece;
        stream.fail_seek = c.fail_seek;
        tolv_stream_callbacks calls{sizeof calls, MemoryStream::Read, nullptr, nullptr};
        if (c.seekable)
        {
            calls.seek = MemoryStream::Seek;
            calls.tell = MemoryStream::Tell;
        }
        Host h;
        ASSERT_EQ(tolv_load_callbacks(h.player, &calls, &stream), 0);
        EXPECT_EQ(RenderAll<int16_t>(h.player, 2), expected) << c.seekable << c.fail_seek;
    }
    // A size that holds only the read callback reads no further fields.
    MemoryStream stream{&song};
    tolv_stream_callbacks calls{offsetof(tolv_stream_callbacks, seek), MemoryStream::Read,
                                MemoryStream::Seek, nullptr};
    Host h;
    ASSERT_EQ(tolv_load_callbacks(h.player, &calls, &stream), 0);
}

// A stream that ends early or holds no module fails with the reason, and the module loaded
// before plays on as if nothing had been asked.
TEST(CInterfaceStreams, AFailedStreamKeepsTheModulePlaying)
{
    const std::vector<uint8_t> song = BusySong();
    Host plain;
    ASSERT_EQ(plain.Load(song), 0);
    const std::vector<int16_t> expected = RenderAll<int16_t>(plain.player, 2);

    const std::vector<uint8_t> truncated(song.begin(), song.begin() + 400);
    const std::vector<uint8_t> not_xm(500, 'x');
    const std::vector<uint8_t> empty;
    struct Case
    {
        const std::vector<uint8_t> *bytes;
        int code;
        const char *reason;
    };
    for (const Case &c : {
             Case{&truncated, TOLV_ERROR_TRUNCATED,    "truncated"      },
             Case{&not_xm,    TOLV_ERROR_NOT_A_MODULE, "not a module"   },
             Case{&empty,     TOLV_ERROR_NOT_A_MODULE, "nothing to read"}
    })
    {
        Host h;
        ASSERT_EQ(h.Load(song), 0);
        std::vector<int16_t> pcm = RenderAll<int16_t>(h.player, 2, 10000, 10000);
        MemoryStream stream{c.bytes};
        tolv_stream_callbacks calls{sizeof calls, MemoryStream::Read, MemoryStream::Seek,
                                    MemoryStream::Tell};
        EXPECT_EQ(tolv_load_callbacks(h.player, &calls, &stream), c.code);
        EXPECT_NE(std::string(tolv_error_message(h.player)).find(c.reason), std::string::npos)
            << tolv_error_message(h.player);
        const std::vector<int16_t> rest = RenderAll<int16_t>(h.player, 2);
        pcm.insert(pcm.end(), rest.begin(), rest.end());
        EXPECT_EQ(pcm, expected) << c.reason;
    }
    Host h;
    tolv_stream_callbacks calls{sizeof calls, nullptr, nullptr, nullptr};
    EXPECT_EQ(tolv_load_callbacks(h.player, &calls, nullptr), TOLV_ERROR_ARGUMENT);
    calls = {4, MemoryStream::Read, nullptr, nullptr};
    EXPECT_EQ(tolv_load_callbacks(h.player, &calls, nullptr), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_load_callbacks(h.player, nullptr, nullptr), TOLV_ERROR_ARGUMENT);
    EXPECT_EQ(tolv_load_callbacks(nullptr, &calls, nullptr), TOLV_ERROR_ARGUMENT);
}

}  // namespace
