// Counts the C++ heap allocations of the player test program, so tests can show that a
// stretch of playing code allocates nothing.
#pragma once

#include <cstdint>

// Allocations through operator new since the program started.
uint64_t AllocationCount();
