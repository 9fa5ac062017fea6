#pragma once

#include <windows.h>

// A counting semaphore with a timed wait; the base has no semaphore and never grants one.
class KRSemaphore {
public:
    KRSemaphore() = default;
    virtual ~KRSemaphore();
    KRSemaphore(const KRSemaphore&) = delete;
    KRSemaphore& operator=(const KRSemaphore&) = delete;

    virtual bool IsValid();
    // True only when a unit was acquired; a negative time waits without limit.
    virtual bool Wait(int milliseconds);
    virtual void Release(int count);
};

// A system semaphore; made with (1, 1) it is a lock that starts free.
class KRWin32Semaphore : public KRSemaphore {
public:
    KRWin32Semaphore(int initialCount, int maximumCount);
    ~KRWin32Semaphore() override;

    bool IsValid() override;
    bool Wait(int milliseconds) override;
    void Release(int count) override;

private:
    HANDLE handle = nullptr; // null when creation failed
};
