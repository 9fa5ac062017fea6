// Fixed workloads over the string operations every subsystem leans on: sharing a copy, comparing
// equal names, appending pieces. Prints the best of several runs in nanoseconds per operation.
#include <windows.h>

#include <cstdio>

#include "foundation/core/KRString.h"

#include "BenchClock.h"

namespace {

template <class Work>
void Measure(const char* name, int operations, Work work)
{
    double best = 1e30;
    volatile int sink = 0;
    for (int run = 0; run < 7; run++) {
        const double start = BenchSeconds();
        sink = sink + work();
        const double elapsed = BenchSeconds() - start;
        if (elapsed < best)
            best = elapsed;
    }
    std::printf("%-32s %8.2f ns/op\n", name, best * 1e9 / operations);
}

} // namespace

int main()
{
    const int n = 2000000;
    const KRString name("Layer/Brushes/Watercolour wet edge 12 (copy) (copy)");
    const KRString same("Layer/Brushes/Watercolour wet edge 12 (copy) (copy)");
    const KRString upper("LAYER/BRUSHES/WATERCOLOUR WET EDGE 12 (COPY) (COPY)");

    Measure("copy and release", n, [&] {
        int total = 0;
        for (int i = 0; i < n; i++) {
            // The copy's reference is taken and dropped around the barrier, so the pair cannot cancel out.
            KRString copy(name);
            BenchKeep(&copy);
            total += copy.GetLength();
        }
        return total;
    });
    Measure("Compare equal (51 bytes)", n, [&] {
        int total = 0;
        for (int i = 0; i < n; i++)
            total += name.Compare(same);
        return total;
    });
    Measure("CompareNoCase equal (51 bytes)", n, [&] {
        int total = 0;
        for (int i = 0; i < n; i++)
            total += name.CompareNoCase(upper);
        return total;
    });
    const KRString piece("abcdefg");
    Measure("Append 7 bytes (to 14 MB)", n, [&] {
        KRString text("");
        for (int i = 0; i < n; i++)
            text.Append(piece);
        return text.GetLength();
    });
    Measure("Append 7 bytes (buffer reused)", n, [&] {
        KRString text("");
        int total = 0;
        for (int i = 0; i < n; i++) {
            if ((i & 1023) == 0) {
                total += text.GetLength();
                text.Resize(0);
            }
            text.Append(piece);
        }
        return total;
    });
    return 0;
}
