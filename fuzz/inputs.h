// What each fuzz target does with one input, apart from libFuzzer's entry point, so that the
// test suite replays the inputs kept in fuzz/regressions/ through the very same code in every
// build (release and sanitizers), not only in the fuzz build.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads the bytes as a module through the C interface and plays some of whatever loads, by
// both rule sets and at another rate in float.
int FuzzLoadModule(const uint8_t *data, size_t size);
// Parses the bytes as a note grid, plain and behind a header made from their first bytes, and
// runs activity updates over the grid.
int FuzzNoteGrid(const uint8_t *data, size_t size);
