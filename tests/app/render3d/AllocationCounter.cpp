/*
 * Replaces the program's global operator new and delete, so that blocks pass through Take and
 * Give, which keep a live count and a largest request in atomics that several threads may update
 * at once.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> live{0};
std::atomic<size_t> largest{0};

void* Take(size_t n)
{
    size_t seen = largest.load();
    // A failed exchange reloads seen, so the loop ends once n is stored or another thread has
    // stored something at least as large.
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
    // malloc(0) may return null, which operator new would report as a failure.
    void* p = std::malloc(n ? n : 1);
    if (p)
        live++;
    return p;
}

void Give(void* p)
{
    // Deleting null is allowed and must not lower the count.
    if (!p)
        return;
    live--;
    std::free(p);
}

} // namespace

int64_t LiveAllocations()
{
    return live.load();
}

void ResetLargestAllocation()
{
    largest = 0;
}

size_t LargestAllocation()
{
    return largest.load();
}

void* operator new(size_t n)
{
    void* p = Take(n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* operator new[](size_t n)
{
    void* p = Take(n);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return Take(n);
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return Take(n);
}

void operator delete(void* p) noexcept
{
    Give(p);
}

void operator delete[](void* p) noexcept
{
    Give(p);
}

void operator delete(void* p, size_t) noexcept
{
    Give(p);
}

void operator delete[](void* p, size_t) noexcept
{
    Give(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    Give(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    Give(p);
}
