// What the program plays, pinned: a digest of the whole render of data/song.xm, once to its
// end, by each rule set. A change to the player that was meant to change nothing audible must
// leave both digests as they are; tests/player/regen-traces.sh writes them anew after a
// deliberate change, as it does the trace files.
#include "player/live/player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace tolv;

namespace
{

std::string SourceDir()
{
    const char *dir = std::getenv("TOLV_SOURCE_DIR");
    return dir ? dir
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
}

// FNV-1a over the PCM bytes and the frame count: enough to tell any changed sample.
std::string RenderDigest(const std::vector<uint8_t> &module, uint32_t rules)
{
    if (!OpenRender(module.data(), uint32_t(module.size()), SOURCE_MEMORY | NO_LOOP | rules))
        return "does not load";
    uint64_t hash = 0xCBF29CE484222325ull;
    uint64_t frames = 0;
    std::vector<int16_t> piece(8192 * 2);
    for (;;)
    {
        const uint32_t got = RenderFrames(piece.data(), 8192);
        const auto *bytes = reinterpret_cast<const uint8_t *>(piece.data());
        for (size_t i = 0; i < size_t(got) * 4; i++)
            hash = (hash ^ bytes[i]) * 0x100000001B3ull;
        frames += got;
        if (got < 8192)
            break;
    }
    CloseRender();
    char line[64];
    std::snprintf(line, sizeof line, "%016llx %llu", static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(frames));
    return line;
}

TEST(Traces, SongRenderMatchesItsDigest)
{
    std::ifstream song(SourceDir() + "/data/song.xm", std::ios::binary);
    ASSERT_TRUE(song.good());
    const std::vector<uint8_t> module((std::istreambuf_iterator<char>(song)),
                                      std::istreambuf_iterator<char>());
    std::ostringstream digests;
    digests << "native " << RenderDigest(module, 0) << "\n";
    digests << "ft2 " << RenderDigest(module, RULES_FT2) << "\n";

    const std::string path = SourceDir() + "/tests/player/traces/song-digest.txt";
    if (std::getenv("TOLV_REGEN_TRACES") != nullptr)
    {
        std::ofstream(path, std::ios::binary) << digests.str();
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in.good()) << path << " is missing: run tests/player/regen-traces.sh";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(digests.str(), expected.str());
}

}  // namespace
