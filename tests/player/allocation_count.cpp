// Counts the C++ heap allocations of the player test program by replacing the global
// operator new; every other operator new and delete forwards to these.
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<uint64_t> allocations{0};
}

uint64_t AllocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The library's nothrow form forwards to the one above, but AddressSanitizer brings its own,
// whose blocks the deletes below would then free as if they came from malloc.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try
    {
        return operator new(size);
    }
    catch (const std::bad_alloc &)
    {
        return nullptr;
    }
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
