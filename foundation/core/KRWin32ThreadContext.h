#pragma once

#include <atomic>
#include <cstdint>

#include <windows.h>

// Base of the worker threads: a thread that sleeps on workEvent, runs the job named by request and
// signals doneEvent, until quit is set. A subclass supplies Run; the owner drives it with Start,
// Request, Collect and Stop.
class KRWin32ThreadContext {
public:
    KRWin32ThreadContext() = default;
    virtual ~KRWin32ThreadContext();
    KRWin32ThreadContext(const KRWin32ThreadContext&) = delete;
    KRWin32ThreadContext& operator=(const KRWin32ThreadContext&) = delete;

    // Performs the job named by request; a long job polls IsQuitting and returns early.
    virtual void Run() = 0;

    // The thread procedure: sleeps on workEvent, runs jobs, sets doneEvent as its last act.
    static void ThreadMain(KRWin32ThreadContext* context);

    // Creates the events and the thread; on failure everything made is closed again and the
    // owner deletes the context (it then has no worker).
    bool Start();
    // Hands job (non-zero) to the worker; false while an earlier job has not been collected.
    bool Request(int32_t job);
    // Collects a finished job without blocking; true when no job is pending afterwards.
    bool Collect();
    // Waits for the pending job, if any, and collects it.
    void CollectWait();
    // Ends the worker and deletes the context. When the worker does not acknowledge within the
    // waits, the context and its handles are left alive (a leak) and false is returned: the
    // worker may still touch them.
    static bool Stop(KRWin32ThreadContext* context, DWORD timeout = kStopTimeout);

    bool IsQuitting() const { return quit.load() != 0; }
    // Whether the thread has left its procedure (true without a thread); the context may go then.
    bool HasEnded() const;
    // Whether doneEvent is signalled now: no job runs.
    bool IsIdleNow() const;

    static constexpr DWORD kStopTimeout = 10000;

    HANDLE workEvent = nullptr; // auto-reset; the owner sets it to wake the worker
    HANDLE doneEvent = nullptr; // manual-reset; the worker sets it after each job and at its end
    int32_t request = 0;        // job code for Run; 0 = no job
    std::atomic<uint8_t> quit{0};

protected:
    HANDLE thread = nullptr;

private:
    void CloseHandles();
};
