// A player's private heap: everything of a loaded module (patterns, instruments, samples) comes
// from it in zero-filled blocks, and it is released only as a whole when the module stops. A
// byte limit keeps a corrupt module from asking for more than it could ever need.
#pragma once

#include <cstddef>

namespace tolv
{

struct HeapBlock;  // a block with its header, as handed out

// The heap as a chain of calloc blocks. A chain rather than one arena: modules hold a few
// hundred blocks at most, and calloc leaves the pages of large empty patterns untouched until
// they are written.
struct PlayerHeap
{
    HeapBlock *blocks;  // most recent first
    size_t used;        // bytes handed out, headers included
    size_t limit;       // most bytes the heap may hand out
    bool exists;        // between CreatePlayerHeap and DestroyPlayerHeap
};

// Creates the heap with room for at most `limit_bytes`; nonzero on success. Fails when the heap
// already exists.
int CreatePlayerHeap(PlayerHeap &heap, size_t limit_bytes);
// Frees every block at once; does nothing when there is no heap. May run more than once.
void DestroyPlayerHeap(PlayerHeap &heap);
// Zero-filled block of `size` bytes, 16-byte aligned; null without a heap, past the limit or
// when the system has no memory.
void *PlayerAlloc(PlayerHeap &heap, size_t size);

}  // namespace tolv
