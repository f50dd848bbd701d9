// Prints the loaded module as text: header, order table, patterns row by row, instruments with
// envelopes and note map, samples with their loop, guard value and a hash of their data. For
// debugging the loader and for golden files of tests.
#pragma once

#include <string>

namespace tolv
{

struct Player;

// The module the player holds now (after a successful LoadModuleFrom); DescribeModule of the
// public interface loads one and gives this text.
std::string DumpModule(const Player &p);

}  // namespace tolv
