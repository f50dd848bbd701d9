// compose: writes the program's song, "TOLVARINESK", as an XM module. Everything in it, the
// samples included, is computed by this tool; running it again writes the same bytes, and the
// committed data/song.xm is its output (a test rebuilds it and compares).
//
// Usage: compose OUTPUT.xm
#include <cstdio>

#include "data/composer/song.h"
#include "xmwriter/xm_builder.h"

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: compose OUTPUT.xm\n");
        return 2;
    }
    std::vector<uint8_t> bytes = compose::ComposeSong().Build();
    if (!WriteXmFile(argv[1], bytes))
    {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
