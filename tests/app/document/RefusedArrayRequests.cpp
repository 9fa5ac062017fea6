#include "RefusedArrayRequests.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<DWORD> armedThread{0};
std::atomic<int> left{0};
std::atomic<int> refused{0};

void* Request(size_t n, bool mayRefuse)
{
    if (mayRefuse && armedThread.load() == GetCurrentThreadId()) {
        if (left.load() <= 0) {
            refused++;
            return nullptr;
        }
        left--;
    }
    return std::malloc(n ? n : 1);
}

} // namespace

void RefuseArrayRequestsAfter(int granted)
{
    refused = 0;
    left = granted;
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

// The throwing form is never refused: only code that checks its results uses the nothrow one.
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
