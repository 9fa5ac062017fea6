/*
 * Replaces the program's array new and delete with malloc and free, recording the largest size
 * asked for. Both forms of new go through Request, but only the nothrow one can be refused, and
 * only on the thread that armed the refusal.
 */
#include "tests/support/ArrayRequests.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> largest{0};
std::atomic<DWORD> armedThread{0};
std::atomic<int> left{0};
std::atomic<int> refused{0};

void* Request(size_t n, bool mayRefuse)
{
    size_t seen = largest.load();
    // A failed exchange reloads seen, so a larger value from another thread is never overwritten
    // by a smaller one.
    while (n > seen && !largest.compare_exchange_weak(seen, n)) {
    }
    if (mayRefuse && armedThread.load() == GetCurrentThreadId()) {
        if (left.load() <= 0) {
            refused++;
            return nullptr;
        }
        left--;
    }
    // malloc(0) may return null, which would look like a failure.
    return std::malloc(n ? n : 1);
}

} // namespace

size_t LargestArrayRequest()
{
    return largest.load();
}

void ResetLargestArrayRequest()
{
    largest = 0;
}

void RefuseArrayRequestsAfter(int granted)
{
    refused = 0;
    left = granted;
    // Set last, so the counters are ready once refusal is armed.
    armedThread = GetCurrentThreadId();
}

void StopRefusingArrayRequests()
{
    armedThread = 0;
}

int RefusedArrayRequestCount()
{
    return refused.load();
}

void* operator new[](size_t n)
{
    void* p = Request(n, false);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return Request(n, true);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
