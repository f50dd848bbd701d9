// The player's private heap: everything of a loaded module (patterns, instruments, samples)
// comes from it in zero-filled blocks, and it is released only as a whole when the module
// stops. A byte limit keeps a corrupt module from asking for more than it could ever need.
#pragma once

#include <cstddef>

// Creates the heap with room for at most `limit_bytes`; nonzero on success. Fails when a heap
// already exists.
int CreatePlayerHeap(size_t limit_bytes);
// Frees every block at once; does nothing when there is no heap. May run more than once.
void DestroyPlayerHeap();
// Nonzero while a heap exists.
int PlayerHeapExists();
// Zero-filled block of `size` bytes, 16-byte aligned; null without a heap, past the limit or
// when the system has no memory.
void *PlayerAlloc(size_t size);
// Bytes handed out since the heap was created (for the loader's tests and the dump tool).
size_t PlayerHeapUsed();
