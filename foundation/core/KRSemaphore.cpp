/*
 * Puts a Win32 counting semaphore behind a virtual interface whose base version refuses every
 * wait, as the derived one does without a handle.
 */
#include "foundation/core/KRSemaphore.h"

KRSemaphore::~KRSemaphore() = default;

bool KRSemaphore::IsValid()
{
    return false;
}

bool KRSemaphore::Wait(int)
{
    return false;
}

void KRSemaphore::Release(int) {}

KRWin32Semaphore::KRWin32Semaphore(int initialCount, int maximumCount)
{
    handle = ::CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr);
}

KRWin32Semaphore::~KRWin32Semaphore()
{
    if (handle)
        ::CloseHandle(handle);
}

bool KRWin32Semaphore::IsValid()
{
    return handle != nullptr;
}

bool KRWin32Semaphore::Wait(int milliseconds)
{
    if (!handle)
        return false;
    const DWORD limit = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    // A limit of 0 polls without blocking; a timeout returns false.
    return ::WaitForSingleObject(handle, limit) == WAIT_OBJECT_0;
}

void KRWin32Semaphore::Release(int count)
{
    // The system refuses a release past the maximum and leaves the count unchanged.
    if (handle && count > 0)
        ::ReleaseSemaphore(handle, count, nullptr);
}
