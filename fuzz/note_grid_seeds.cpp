// Writes the seed corpus of the note grid's fuzzer into a directory: small writer-made modules
// with packed and plain patterns, empty and short patterns, and notes on many rows, so that
// the fuzzer starts from the pattern data rather than from a header it must guess.
#include <cstdio>
#include <string>
#include <vector>

#include "xmwriter/xm_builder.h"

namespace
{

void Write(const std::string &directory, const char *name, const std::vector<uint8_t> &bytes)
{
    WriteXmFile((directory + "/" + name + ".xm").c_str(), bytes);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];

    // Three patterns: packed with a note every few rows, empty, plain and 32 rows long.
    XmBuilder song;
    song.channels = 4;
    song.orders = {0, 1, 2, 0};
    song.AddPattern();
    song.AddPattern();
    song.AddPattern(32);
    song.patterns[2].packed = false;
    for (int row = 0; row < 64; row += 3)
        song.SetNote(0, row, row % 4, 1 + row, 1 + row % 3, 0x40, row % 16, row);
    for (int row = 0; row < 32; row += 5)
        song.SetNote(2, row, (row + 1) % 4, 97 - row, 2);
    Write(dir, "patterns", song.Build());

    // One channel, one short pattern of key-offs and bare instruments.
    XmBuilder small;
    small.channels = 1;
    small.orders = {0};
    small.AddPattern(8);
    small.SetNote(0, 1, 0, 97);
    small.At(0, 2, 0).instrument = 3;
    small.SetNote(0, 4, 0, 49, 1);
    Write(dir, "small", small.Build());
    return 0;
}
