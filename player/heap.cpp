// The private heap as a chain of calloc blocks. A chain rather than one arena: modules hold a
// few hundred blocks at most, and calloc leaves the pages of large empty patterns untouched
// until they are written.
#include "player/heap.h"

#include <cstdint>
#include <cstdlib>

namespace
{

// Precedes every block; 16 bytes so that the block behind it keeps calloc's alignment.
struct alignas(16) BlockHeader
{
    BlockHeader *next;
};

struct PlayerHeap
{
    BlockHeader *blocks;  // most recent first
    size_t used;          // bytes handed out, headers included
    size_t limit;         // most bytes the heap may hand out
};

}  // namespace

// Created, checked and destroyed only under the player's release lock (control.cpp): by the
// controlling thread at a start, a stop or a load into the idle player, and by the output
// thread when it releases the player at the end of a NO_LOOP song. Blocks are handed out by
// the loader alone, on the thread that holds the lock.
static PlayerHeap heap_state;
static PlayerHeap *heap;

int CreatePlayerHeap(size_t limit_bytes)
{
    if (heap != nullptr)
        return 0;
    heap_state = PlayerHeap{nullptr, 0, limit_bytes};
    heap = &heap_state;
    return 1;
}

void DestroyPlayerHeap()
{
    if (heap == nullptr)
        return;
    PlayerHeap *old = heap;
    heap = nullptr;
    for (BlockHeader *block = old->blocks; block != nullptr;)
    {
        BlockHeader *next = block->next;
        std::free(block);
        block = next;
    }
    *old = PlayerHeap{};
}

int PlayerHeapExists()
{
    return heap != nullptr;
}

size_t PlayerHeapUsed()
{
    return heap != nullptr ? heap->used : 0;
}

void *PlayerAlloc(size_t size)
{
    if (heap == nullptr)
        return nullptr;
    const size_t room = heap->limit - heap->used;
    if (heap->used > heap->limit || room < sizeof(BlockHeader) || size > room - sizeof(BlockHeader))
        return nullptr;
    auto *block = static_cast<BlockHeader *>(std::calloc(1, sizeof(BlockHeader) + size));
    if (block == nullptr)
        return nullptr;
    block->next = heap->blocks;
    heap->blocks = block;
    heap->used += sizeof(BlockHeader) + size;
    return block + 1;
}
