// xmplay's status lines at the widths of narrow terminals: whole fields dropped, the least
// important first, never one cut; the mutes written as ranges; and playlists as the tools
// read them; the pattern view's channel meters.
#include "tools/play_view.h"
#include "tools/playlist.h"
#include "xmwriter/xm_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace tolv;

struct WidthCase
{
    int width;
    const char *first;
    const char *second;
};

TEST(StatusLines, DropWholeFieldsLeastImportantFirst)
{
    PlayStatus status{};
    status.position.time_ms = 75000;
    status.position.order = 12;
    status.position.pattern = 10;
    status.position.row = 47;
    status.position.rows = 64;
    status.position.speed = 6;
    status.position.bpm = 125;
    status.length_ms = 97000;
    status.orders = 32;
    status.channels = 22;
    status.active = 17;
    status.volume = 64;
    status.looping = true;
    status.paused = true;
    status.muted = 0x3FFFFE;  // channels 2 to 22
    // clang-format off
    const WidthCase cases[] = {
        {100,
         "1:15 / 1:37  order 0C of 32  pattern 0A  row 2F of 64  speed 6  bpm 125  chan 17/22",
         "L ------------------------ R ------------------------  vol 64  loop  paused  muted 2-22"},
        {80,
         "1:15 / 1:37  order 0C of 32  pattern 0A  row 2F of 64  speed 6  bpm 125",
         "L ------------ R ------------  vol 64  loop  paused  muted 2-22"},
        {50, "1:15 / 1:37  order 0C of 32  row 2F of 64", "vol 64  loop  paused  muted 2-22"},
        {30, "1:15 / 1:37  order 0C of 32", "loop  paused  muted 2-22"},
        {18, "1:15 / 1:37", "paused  21 muted"},
        {14, "1:15 / 1:37", "paused"},
        {5, "", ""},
    };
    // clang-format on

    for (const WidthCase &c : cases)
    {
        const std::vector<std::string> lines = StatusLines(status, c.width);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.first) << "width " << c.width;
        EXPECT_EQ(lines[1], c.second) << "width " << c.width;
    }
}

TEST(FitFields, TakesShorterFormsBeforeDropping)
{
    const std::vector<Field> fields = {
        {0, {"first"}                 },
        {1, {"muted 1 2 3", "3 muted"}},
    };
    EXPECT_EQ(FitFields(fields, 40), "first  muted 1 2 3");
    EXPECT_EQ(FitFields(fields, 15), "first  3 muted");
    EXPECT_EQ(FitFields(fields, 10), "first");
}

TEST(ChannelRanges, WritesRunsAsRanges)
{
    EXPECT_EQ(ChannelRanges(0), "");
    EXPECT_EQ(ChannelRanges(0x1), "1");
    EXPECT_EQ(ChannelRanges(0x3), "1 2");
    EXPECT_EQ(ChannelRanges(0x4F), "1-4 7");
    EXPECT_EQ(ChannelRanges(0xFFFFFFFF), "1-32");
    EXPECT_EQ(ChannelRanges(0x80000001), "1 32");
}

TEST(Playlist, ReadsFilesRelativeToItsFolder)
{
    const std::string text = "\xEF\xBB\xBF#EXTM3U\r\n"
                             "#EXTINF:97,Some Song\r\n"
                             "song.xm\r\n"
                             "\r\n"
                             "  /abs/other.xm  \r\n"
                             "http://example.org/x.xm\n"
                             "sub/inner.m3u";
    const std::vector<PlaylistEntry> entries = ReadPlaylistText(text, "lists/");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].path, "lists/song.xm");
    EXPECT_EQ(entries[0].line, 3);
    EXPECT_EQ(entries[1].path, "/abs/other.xm");
    EXPECT_FALSE(entries[2].is_file);
    EXPECT_EQ(entries[2].line, 6);
    EXPECT_EQ(entries[3].path, "lists/sub/inner.m3u");
    EXPECT_TRUE(IsPlaylist(entries[3].path));
    EXPECT_TRUE(IsPlaylist("A.M3U8"));
    EXPECT_FALSE(IsPlaylist("m3u"));
    EXPECT_FALSE(IsPlaylist("list.m3u/x.xm"));
}

// The pattern view's meters: a line under the channel names, full scale a full meter, silence
// an empty one, the view as tall as asked with or without it.
TEST(PatternLines, MetersUnderTheChannelNames)
{
    XmBuilder b;
    b.channels = 3;
    b.orders = {0};
    b.AddPattern(16);
    const std::vector<uint8_t> bytes = b.Build();
    tolv_player *player = tolv_create();
    ASSERT_EQ(tolv_load_memory(player, bytes.data(), bytes.size()), 0);
    tolv_position position = TOLV_INIT(tolv_position);
    ASSERT_EQ(tolv_get_position(player, &position), 0);
    const uint32_t levels[32] = {32768, 0, 328};  // full scale, silence, -40 dB
    int first = 0;
    const std::vector<std::string> with = PatternLines(player, position, 0, 8, 80, first, levels);
    const std::vector<std::string> without = PatternLines(player, position, 0, 8, 80, first);
    tolv_free(player);
    ASSERT_EQ(with.size(), 8u);
    ASSERT_EQ(without.size(), 8u);
    EXPECT_EQ(with[0], without[0]);
    EXPECT_EQ(with[1], "   |#############|-------------|##-----------");
    EXPECT_EQ(with[7], without[6]);  // the rows follow, one fewer below the one playing
}

// The instrument list names the subsongs when the order table holds more than one: F00 ends
// the first song in its first row by FastTracker 2's rules, so order 01 begins a second.
TEST(InstrumentList, NamesTheSubsongs)
{
    XmBuilder b;
    b.orders = {0, 1};
    b.AddPattern(4);
    b.AddPattern(4);
    b.SetNote(0, 0, 0, 0, 0, 0, 0xF, 0x00);
    const std::vector<uint8_t> bytes = b.Build();
    tolv_player *player = tolv_create();
    ASSERT_EQ(tolv_load_memory(player, bytes.data(), bytes.size()), 0);
    const std::vector<std::string> lines = InstrumentLines(player);
    tolv_free(player);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("subsong 0: order 00, ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("subsong 1: order 01, ", 0), 0u) << lines[1];
}

}  // namespace
