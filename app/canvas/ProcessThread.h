#pragma once

#include "foundation/core/KRSemaphore.h"
#include "foundation/core/KRWin32ThreadContext.h"

class DocumentWindow;

// The stroke worker: one thread for the whole run, lent to one document at a time. While a brush or
// effect stroke runs it draws the document's queued samples into the stroke buffer, so that the
// user-interface thread only appends samples and wakes it. The semaphore guards the document's
// strokeSamples, strokeReadIndex, strokeStopping and strokePresentRect on every access, by both threads.
class ProcessThread : public KRWin32ThreadContext {
public:
    // The one job this thread knows.
    static constexpr int32_t kDrawQueuedPoints = 1;

    ProcessThread();
    ~ProcessThread() override = default;

    void Run() override;
    // The job: draws every drawable queued sample of the served document, showing the progress.
    void DrawQueuedPoints();

    // Takes the worker for the document; false while it serves another one (or this one).
    bool Claim(DocumentWindow* pressing);
    // Gives the worker a job, or restarts it when the previous job has ended; a running job takes the
    // newly queued samples itself. Called holding the semaphore.
    void Wake();
    // Marks the stroke stopped, waits for the running job and frees the worker for any document.
    void StopAndRelease();

    KRWin32Semaphore semaphore{1, 1};
    DocumentWindow* document = nullptr; // set at the claim (worker idle), cleared after the stop's wait
};
