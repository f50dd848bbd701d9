// The song the program carries: that the embedded bytes are data/song.xm, that it loads
// through the program's resource table within the player's limits, that it uses the player's
// instrument features and effect set, and that it lasts the program's 150 s and then goes
// back to its restart position.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>
#include <vector>

#include "data/embedded_module.h"
#include "player/live/control.h"
#include "sync/note_grid.h"
#include "tests/player/test_player.h"

namespace
{

std::vector<uint8_t> ReadSongFile()
{
    const char *dir = std::getenv("TOLV_SOURCE_DIR");
    std::ifstream in(std::string(dir ? dir : ".") + "/data/song.xm", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LoadedSong
{
    LoadedSong(const void *source, uint32_t size, uint32_t flags)
    {
        loaded = LoadModuleFrom(source, size, flags);
    }
    ~LoadedSong() { ReleaseModule(); }
    int loaded;
};

TEST(SongTest, EmbeddedImageIsTheCommittedSongFile)
{
    std::vector<uint8_t> file = ReadSongFile();
    ASSERT_GT(file.size(), 336u);
    ASSERT_EQ(embedded_module_size, file.size());
    EXPECT_EQ(0, std::memcmp(embedded_module, file.data(), file.size()));
}

TEST(SongTest, LoadsAsTheProgramsResourceWithinThePlayersLimits)
{
    // The program registers its resources with the live player; the test player takes them.
    RegisterProgramResources();
    UseResourceTable(LivePlayer().store.source.resources, LivePlayer().store.source.resource_count);
    LoadedSong song_file(SONG_RESOURCE, 0, 0);
    ASSERT_TRUE(song_file.loaded);
    EXPECT_STREQ("TOLVARINESK", title);
    EXPECT_GE(module.channel_count, 8);
    EXPECT_LE(module.channel_count, 32);
    EXPECT_LE(module.pattern_count, 133);
    EXPECT_NE(0, module.restart_pos);
    EXPECT_LT(module.restart_pos, module.song_length);
    for (int p = 0; p < module.pattern_count; ++p)
        EXPECT_LE(module.patterns[p].rows, 64) << "pattern " << p;
    // The note grid reads the same image (its fixed header size and 9-byte pattern headers).
    static NoteGrid grid;
    EXPECT_TRUE(ParseNoteGrid(embedded_module, embedded_module_size, &grid));
    EXPECT_EQ(0, std::memcmp(grid.order_table, module.order_table, 256));
    SetResourceTable(nullptr, 0);
}

TEST(SongTest, InstrumentsUseEnvelopesLoopsAndAutoVibrato)
{
    LoadedSong song_file(embedded_module, embedded_module_size, SOURCE_MEMORY);
    ASSERT_TRUE(song_file.loaded);
    bool ping_pong = false, forward = false, all_16bit = true, volume_envelope = false;
    bool panning_envelope = false, fadeout = false, auto_vibrato = false, note_map = false;
    for (int i = 0; i < (module.instrument_count & 0xFF); ++i)
    {
        const Instrument &ins = module.instruments[i];
        volume_envelope |= (ins.volume_type & 1) != 0;
        panning_envelope |= (ins.panning_type & 1) != 0;
        fadeout |= ins.fadeout != 0;
        auto_vibrato |= ins.auto_vibrato_depth != 0 && ins.auto_vibrato_rate != 0;
        note_map |= ins.sample_count > 1;
        for (uint32_t s = 0; s < ins.sample_count; ++s)
        {
            ping_pong |= ins.samples[s]->loop_type == 2;
            forward |= ins.samples[s]->loop_type == 1;
            all_16bit &= ins.samples[s]->is_16bit == 1;
        }
    }
    EXPECT_TRUE(ping_pong);
    EXPECT_TRUE(forward);
    EXPECT_TRUE(all_16bit);
    EXPECT_TRUE(volume_envelope);
    EXPECT_TRUE(panning_envelope);
    EXPECT_TRUE(fadeout);
    EXPECT_TRUE(auto_vibrato);
    EXPECT_TRUE(note_map);
}

TEST(SongTest, UsesAGoodShareOfTheEffectSet)
{
    LoadedSong song_file(embedded_module, embedded_module_size, SOURCE_MEMORY);
    ASSERT_TRUE(song_file.loaded);
    std::set<std::pair<int, int>> used;  // (effect, high nibble for E) and (-1, column command)
    for (int o = 0; o < module.song_length; ++o)
    {
        const PatternSlot &p = module.patterns[module.order_table[o]];
        for (int c = 0; c < p.rows * module.channel_count; ++c)
        {
            const Cell &cell = p.cells[c];
            if (cell.effect || cell.param)
                used.insert({cell.effect, cell.effect == 0xE ? cell.param >> 4 : 0});
            if (cell.volume >= 0x60)
                used.insert({-1, cell.volume >> 4});
        }
    }
    const std::pair<int, int> wanted[] = {
        {0x0, 0  },
        {0x1, 0  },
        {0x2, 0  },
        {0x3, 0  },
        {0x4, 0  },
        {0x6, 0  },
        {0x7, 0  },
        {0x8, 0  },
        {0xA, 0  },
        {0xC, 0  },
        {0xD, 0  },
        {0xF, 0  },
        {25,  0  }, // P
        {27,  0  }, // R
        {0xE, 6  },
        {0xE, 9  },
        {0xE, 0xD}, // pattern loop, retrigger, note delay
        {-1,  0x7},
        {-1,  0xC}, // volume column slide up and panning
    };
    for (const auto &w : wanted)
        EXPECT_TRUE(used.count(w)) << "effect " << w.first << " / " << w.second;
}

// Plays the sequencer alone, tick by tick, from the start until the song comes back to its
// restart position after its last order position.
TEST(SongTest, LastsAboutTwoAndAHalfMinutesThenReturnsToTheRestartPosition)
{
    LoadedSong song_file(embedded_module, embedded_module_size, SOURCE_MEMORY);
    ASSERT_TRUE(song_file.loaded);
    StartTestSong(SOURCE_MEMORY);
    uint64_t frames = 0;
    bool reached_end = false;
    int restarted_at = -1;
    while (frames < 200ull * 44100)
    {
        AdvanceTick();
        if (song.order_pos == module.song_length - 1)
            reached_end = true;
        else if (reached_end)
        {
            restarted_at = song.order_pos;
            break;
        }
        frames += Playing().frames_per_tick;
    }
    ASSERT_TRUE(reached_end);
    EXPECT_EQ(module.restart_pos, restarted_at);
    double seconds = static_cast<double>(frames) / 44100.0;
    EXPECT_GT(seconds, 148.0);
    EXPECT_LT(seconds, 152.0);
}

}  // namespace
