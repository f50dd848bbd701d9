// The Windows build's offline renderer as a tool for the end-to-end tests: renders a module
// file once through (NO_LOOP) as raw 16-bit stereo, as xmrender renders it on Linux, so that
// the two files can be compared byte for byte.
// Usage: render_raw MODULE.xm OUT.raw ft2|native
#include "player/live/player.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tolv;

namespace
{

// The start flag of a rule set's name as the tools take it (ft2, native); false for another.
bool ParseRules(const char *name, uint32_t &flag)
{
    if (std::strcmp(name, "ft2") == 0)
        flag = RULES_FT2;
    else if (std::strcmp(name, "native") == 0)
        flag = 0;
    else
        return false;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    uint32_t rules = 0;
    if (argc != 4 || !ParseRules(argv[3], rules))
    {
        std::fprintf(stderr, "usage: %s MODULE.xm OUT.raw ft2|native\n", argv[0]);
        return 2;
    }
    if (!OpenRender(argv[1], 0, SOURCE_FILE | NO_LOOP | rules))
    {
        std::fprintf(stderr, "render_raw: %s does not load\n", argv[1]);
        return 1;
    }
    FILE *out = std::fopen(argv[2], "wb");
    if (out == nullptr)
    {
        std::fprintf(stderr, "render_raw: cannot write %s\n", argv[2]);
        CloseRender();
        return 1;
    }
    constexpr uint32_t PIECE_FRAMES = 4096;
    // A song that never ends stops after 10 minutes, far past any song the tests render.
    constexpr uint64_t MOST_FRAMES = uint64_t(600) * FRAMES_PER_SECOND;
    std::vector<int16_t> piece(PIECE_FRAMES * 2);
    uint64_t frames = 0;
    while (frames < MOST_FRAMES)
    {
        const uint32_t got = RenderFrames(piece.data(), PIECE_FRAMES);
        std::fwrite(piece.data(), 4, got, out);
        frames += got;
        if (got < PIECE_FRAMES)
            break;
    }
    std::fclose(out);
    CloseRender();
    return 0;
}
