#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Seconds from the performance counter; benchmarks time their work inside the program.
inline double BenchSeconds()
{
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// Keeps the object at p observable: the compiler must assume the empty statement reads and writes it, so work
// on it cannot be folded away or cancelled against later work.
inline void BenchKeep(const void* p)
{
    asm volatile("" : : "r"(p) : "memory");
}

// Per-round figures of one comparison: the best (largest) and the median.
struct BenchRounds {
    std::vector<double> values;

    void Add(double v) { values.push_back(v); }
    double Best() const { return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()); }
    double Median() const
    {
        if (values.empty())
            return 0.0;
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    }
};

// One step of the benchmarks' xorshift generator: seeded, so every run draws the same data.
inline uint32_t BenchNext(uint64_t& state)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return uint32_t(state >> 16);
}
