// The private heap. A player's heap is created, checked and destroyed only by the thread that
// uses the player; for the program's one live player that is under its release lock
// (control.cpp), by the controlling thread at a start, a stop or a load into the idle player,
// or by the output thread when it releases the player at the end of a NO_LOOP song.
#include "player/heap.h"

#include <cstdint>
#include <cstdlib>

namespace tolv
{

// Precedes every block; 16 bytes so that the block behind it keeps calloc's alignment.
struct alignas(16) HeapBlock
{
    HeapBlock *next;
};

int CreatePlayerHeap(PlayerHeap &heap, size_t limit_bytes)
{
    if (heap.exists)
        return 0;
    heap = PlayerHeap{nullptr, 0, limit_bytes, true};
    return 1;
}

void DestroyPlayerHeap(PlayerHeap &heap)
{
    if (!heap.exists)
        return;
    for (HeapBlock *block = heap.blocks; block != nullptr;)
    {
        HeapBlock *next = block->next;
        std::free(block);
        block = next;
    }
    heap = PlayerHeap{};
}

void *PlayerAlloc(PlayerHeap &heap, size_t size)
{
    if (!heap.exists)
        return nullptr;
    const size_t room = heap.limit - heap.used;
    if (heap.used > heap.limit || room < sizeof(HeapBlock) || size > room - sizeof(HeapBlock))
        return nullptr;
    auto *block = static_cast<HeapBlock *>(std::calloc(1, sizeof(HeapBlock) + size));
    if (block == nullptr)
        return nullptr;
    block->next = heap.blocks;
    heap.blocks = block;
    heap.used += sizeof(HeapBlock) + size;
    return block + 1;
}

}  // namespace tolv
