/*
 * Drives KRWin32ThreadContext through a worker whose Run does a different job for each request
 * number. The owner pushes input, calls Request, and learns through Collect or CollectWait that
 * the job is done; only then does it read the results. Stop asks the worker to quit and deletes it
 * on success, so a test must not touch the worker afterwards. Two events steer the timing: the
 * worker sets one when a job begins, and the test sets the other to let a held job go on.
 */
#include "foundation/core/KRWin32ThreadContext.h"

#include <windows.h>

#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRSemaphore.h"

namespace {

// A worker that drains a queue of numbers under its lock, like the stroke worker drains samples.
// Job 1 sums the queue; job 2 runs until quit; job 3 waits for its gate whatever quit says.
class QueueWorker : public KRWin32ThreadContext {
public:
    // The semaphore has a single unit and so serves as a mutex. Both events are manual-reset: once
    // set they stay set, so a wait that starts late still succeeds.
    QueueWorker() : lock(1, 1)
    {
        started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    // The flag is static so that a test can read it after the object is gone. It also stays set
    // from one worker to the next, so tests clear it before the Stop they observe.
    ~QueueWorker() override
    {
        destroyed = true;
        CloseHandle(started);
        CloseHandle(gate);
    }

    void Run() override
    {
        runs++;
        SetEvent(started);
        if (request == 2) {
            while (!IsQuitting())
                Sleep(1);
            if (sawQuit)
                *sawQuit = true;
            return;
        }
        if (request == 3) {
            WaitForSingleObject(gate, INFINITE);
            return;
        }
        for (;;) {
            if (!lock.Wait(-1))
                return;
            // Emptiness is tested under the lock, so a number pushed before this check is still
            // taken by the running job.
            if (queue.empty()) {
                lock.Release(1);
                return;
            }
            const int value = queue.front();
            queue.erase(queue.begin());
            // Released before the gate wait: the owner pushes while the worker is held there, and
            // with the lock still taken Push would block before the gate could be opened.
            lock.Release(1);
            if (holdFirst) {
                holdFirst = false;
                WaitForSingleObject(gate, INFINITE);
            }
            sum += value;
            taken++;
        }
    }

    void Push(int value)
    {
        lock.Wait(-1);
        queue.push_back(value);
        lock.Release(1);
    }

    HANDLE Thread() const { return thread; }

    KRWin32Semaphore lock;
    std::vector<int> queue;
    HANDLE started;
    HANDLE gate;
    bool holdFirst = false;
    int runs = 0;
    int sum = 0;
    int taken = 0;
    bool* sawQuit = nullptr; // outlives the worker, which Stop deletes
    static bool destroyed;
};

bool QueueWorker::destroyed = false;

} // namespace

TEST(WorkerThread, RunsJobsThroughTheHandshake)
{
    QueueWorker* worker = new QueueWorker();
    ASSERT_TRUE(worker->Start());
    EXPECT_TRUE(worker->Collect()) << "idle after the start";
    worker->Push(3);
    worker->Push(4);
    ASSERT_TRUE(worker->Request(1));
    worker->CollectWait();
    EXPECT_EQ(worker->request, 0);
    // The sum is never reset: 3 + 4 gives 7 here, and the next job adds 5 for 12.
    EXPECT_EQ(worker->sum, 7);
    EXPECT_EQ(worker->runs, 1);

    worker->Push(5);
    ASSERT_TRUE(worker->Request(1));
    // Polls for at least five seconds at most, so a stuck worker fails the checks below instead of
    // hanging in this loop.
    for (int i = 0; i < 5000 && !worker->Collect(); i++)
        Sleep(1);
    EXPECT_EQ(worker->request, 0);
    EXPECT_EQ(worker->sum, 12);
    EXPECT_FALSE(worker->Request(0)) << "0 is no job";

    QueueWorker::destroyed = false;
    EXPECT_TRUE(KRWin32ThreadContext::Stop(worker));
    EXPECT_TRUE(QueueWorker::destroyed);
}

TEST(WorkerThread, InputLeftWhileAJobRunsIsPickedUpByThatJob)
{
    QueueWorker* worker = new QueueWorker();
    ASSERT_TRUE(worker->Start());
    // Set before Request, because the worker reads it as soon as the job runs.
    worker->holdFirst = true;
    worker->Push(1);
    ASSERT_TRUE(worker->Request(1));
    ASSERT_EQ(WaitForSingleObject(worker->started, 5000), WAIT_OBJECT_0);
    // The job is held with 1 not yet added. Once the gate opens it adds 1, finds 2 in the queue
    // and ends with sum 3 after a single Run.
    worker->Push(2);
    EXPECT_FALSE(worker->Request(1)) << "a job is pending: the owner leaves its input instead";
    EXPECT_FALSE(worker->Collect());
    SetEvent(worker->gate);
    worker->CollectWait();
    EXPECT_EQ(worker->taken, 2);
    EXPECT_EQ(worker->sum, 3);
    EXPECT_EQ(worker->runs, 1);
    EXPECT_TRUE(KRWin32ThreadContext::Stop(worker));
}

TEST(WorkerThread, StopWakesASleepingWorker)
{
    QueueWorker* worker = new QueueWorker();
    ASSERT_TRUE(worker->Start());
    const DWORD start = GetTickCount();
    QueueWorker::destroyed = false;
    EXPECT_TRUE(KRWin32ThreadContext::Stop(worker));
    // The unsigned difference stays right even if the tick count wraps in between.
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_TRUE(QueueWorker::destroyed);
}

TEST(WorkerThread, StopEndsALongJobThatWatchesQuit)
{
    QueueWorker* worker = new QueueWorker();
    bool sawQuit = false;
    worker->sawQuit = &sawQuit;
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(worker->Request(2));
    // Makes sure that quit arrives during the job and not before it.
    ASSERT_EQ(WaitForSingleObject(worker->started, 5000), WAIT_OBJECT_0);
    HANDLE thread = nullptr;
    // Stop deletes the worker, so its handle cannot be read afterwards; the duplicate keeps the
    // thread open to a query.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker->Thread(), GetCurrentProcess(), &thread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    const DWORD start = GetTickCount();
    EXPECT_TRUE(KRWin32ThreadContext::Stop(worker));
    EXPECT_LT(GetTickCount() - start, 3000u) << "well inside the bound";
    EXPECT_TRUE(sawQuit);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "the thread has ended";
    CloseHandle(thread);
}

// Stop used to free the context after its waits timed out, while the worker could still use it.
TEST(WorkerThread, AWorkerThatDoesNotStopKeepsItsContext)
{
    QueueWorker* worker = new QueueWorker();
    ASSERT_TRUE(worker->Start());
    ASSERT_TRUE(worker->Request(3));
    ASSERT_EQ(WaitForSingleObject(worker->started, 5000), WAIT_OBJECT_0);
    QueueWorker::destroyed = false;
    const DWORD start = GetTickCount();
    EXPECT_FALSE(KRWin32ThreadContext::Stop(worker, 200));
    const DWORD took = GetTickCount() - start;
    // One wait of 200 ms would fall short of 300; two come to about 400, which leaves room for the
    // coarse tick count.
    EXPECT_GE(took, 300u) << "both waits ran out";
    EXPECT_LT(took, 3000u) << "and no longer than their bound";
    EXPECT_FALSE(QueueWorker::destroyed) << "the context stays alive for the worker";

    // The stuck job ends at last; the worker sees quit and leaves, and only then may the context go.
    SetEvent(worker->gate);
    // After a failed Stop the context is still the caller's to delete, but only once the thread
    // has ended, as the worker uses its members until then.
    ASSERT_EQ(WaitForSingleObject(worker->Thread(), 5000), WAIT_OBJECT_0);
    delete worker;
}
