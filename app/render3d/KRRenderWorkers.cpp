/*
 * Splits a job into numbered parts over threads that sleep between jobs. Run publishes the job
 * under the lock and raises the generation, which wakes each Loop once per job; the last thread to
 * finish wakes Run. Calls to Run must not overlap, since they share one job slot and one pending
 * count.
 */
#include "app/render3d/KRRenderWorkers.h"

#include <system_error>

KRRenderWorkers::~KRRenderWorkers()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        quit = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

// A thread waits for a job newer than the one under way when it was made.
void KRRenderWorkers::Loop(int k, uint64_t seen)
{
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [&] { return quit || generation != seen; });
        if (quit)
            return;
        seen = generation;
        // A thread whose part lies beyond this job does no work but still counts down pending,
        // which Run set to the number of all threads.
        const std::function<void(int)>* work = k < jobCount ? job : nullptr;
        guard.unlock();
        if (work)
            (*work)(k);
        guard.lock();
        if (--pending == 0)
            done.notify_one();
    }
}

void KRRenderWorkers::Run(int count, const std::function<void(int)>& work)
{
    const size_t wanted = count > 1 ? size_t(count - 1) : 0;
    try {
        while (threads.size() < wanted) {
            const int k = int(threads.size()) + 1;
            threads.emplace_back([this, k, seen = generation] { Loop(k, seen); });
        }
    } catch (const std::system_error&) {
        // Fewer threads: the caller takes the parts no thread can.
    }
    // With count 4 and only two threads started, kept is 3: the threads take parts 1 and 2, the
    // caller 0 and then 3.
    const int kept = int(threads.size()) + 1 < count ? int(threads.size()) + 1 : count;
    {
        std::lock_guard<std::mutex> guard(lock);
        job = &work;
        jobCount = kept;
        pending = int(threads.size());
        generation++;
    }
    wake.notify_all();
    work(0);
    for (int k = kept; k < count; k++)
        work(k);
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return pending == 0; });
    job = nullptr;
}
