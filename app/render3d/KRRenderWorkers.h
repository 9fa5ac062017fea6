#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads kept for a renderer's draws. Starting a thread costs milliseconds on some systems, more
// than a small draw's band takes, so the threads are made on the first draw that wants them and
// woken for every later one.
class KRRenderWorkers {
public:
    KRRenderWorkers() = default;
    KRRenderWorkers(const KRRenderWorkers&) = delete;
    KRRenderWorkers& operator=(const KRRenderWorkers&) = delete;
    ~KRRenderWorkers();

    // Runs job(k) for k = 1 to count - 1 on kept threads and job(0) on the caller, and returns when
    // every one has ended. The count of threads this needs that cannot be started run on the caller
    // after its own part, so every k runs once.
    void Run(int count, const std::function<void(int)>& job);

private:
    void Loop(int k, uint64_t seen);

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> threads; // threads[i] takes part k = i + 1
    const std::function<void(int)>* job = nullptr;
    int jobCount = 0;
    uint64_t generation = 0;
    int pending = 0;
    bool quit = false;
};
