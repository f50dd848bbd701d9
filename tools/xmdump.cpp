// xmdump FILE: loads an XM module through the player's own loader and prints it as text.
// Exit status 0 when the module loads, 1 when the player refuses it.
#include <cstdio>
#include <string>

#include "player/player.h"

using namespace tolv;

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE.xm\n", argv[0]);
        return 2;
    }
    const std::string text = DescribeModule(argv[1], 0, SOURCE_FILE);
    if (text.empty())
    {
        std::fprintf(stderr, "%s: the player does not load this module\n", argv[1]);
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
