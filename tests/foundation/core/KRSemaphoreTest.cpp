/*
 * Exercises the semaphore with real Windows timing and threads: a successful wait takes one from
 * the count, a release adds to it, and a wait at zero fails after its timeout.
 */
#include "foundation/core/KRSemaphore.h"

#include <windows.h>

#include <gtest/gtest.h>

TEST(Semaphore, ALockThatStartsFree)
{
    KRWin32Semaphore lock(1, 1);
    ASSERT_TRUE(lock.IsValid());
    EXPECT_TRUE(lock.Wait(0));
    const DWORD start = GetTickCount();
    EXPECT_FALSE(lock.Wait(0)) << "taken: a zero wait fails at once";
    EXPECT_LT(GetTickCount() - start, 50u);
    lock.Release(1);
    EXPECT_TRUE(lock.Wait(-1));
    lock.Release(1);
}

TEST(Semaphore, ATimedWaitTimesOut)
{
    KRWin32Semaphore lock(0, 1);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(lock.Wait(150));
    const DWORD waited = GetTickCount() - start;
    // The bound sits below 150 because GetTickCount advances in steps of roughly 10 to 16 ms, so a
    // full wait can measure short.
    EXPECT_GE(waited, 120u);
    EXPECT_LT(waited, 2000u);
}

TEST(Semaphore, AReleaseFromAnotherThreadWakesTheWaiter)
{
    KRWin32Semaphore lock(0, 1);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            Sleep(50);
            static_cast<KRSemaphore*>(p)->Release(1);
            return 0;
        },
        &lock, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(lock.Wait(5000));
    // The wait above can succeed while the thread is still inside Release, so the thread must end
    // before the stack-allocated lock is destroyed.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

TEST(Semaphore, CountsAndInvalidSemaphores)
{
    KRWin32Semaphore counting(0, 3);
    // The count goes from 0 to 2, so the third wait finds zero.
    counting.Release(2);
    EXPECT_TRUE(counting.Wait(0));
    EXPECT_TRUE(counting.Wait(0));
    EXPECT_FALSE(counting.Wait(0));

    KRWin32Semaphore broken(2, 1); // an initial count above the maximum cannot be made
    EXPECT_FALSE(broken.IsValid());
    EXPECT_FALSE(broken.Wait(-1)) << "no lock is ever granted";
    broken.Release(1);

    KRSemaphore base;
    EXPECT_FALSE(base.IsValid());
    EXPECT_FALSE(base.Wait(0));
}
