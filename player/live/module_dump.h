// Prints the loaded module as text: header, order table, patterns row by row, instruments with
// envelopes and note map, samples with their loop, guard value and a hash of their data. For
// debugging the loader and for golden files of tests.
#pragma once

#include <string>

namespace tolv
{

struct Module;

// A loaded module as text; DescribeModule of the control interface loads one and gives this.
std::string DumpModule(const Module &module);

}  // namespace tolv
