#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/SelectionWindowWeigh.h"

namespace {

// The window of amount a row by row: the disc below (a + 1)², full weight inside a and a falling ring.
std::vector<WindowOffset> Window(int a)
{
    std::vector<WindowOffset> window;
    const int outer = (a + 1) * (a + 1);
    for (int dy = -a; dy <= a; dy++)
        for (int dx = -a; dx <= a; dx++) {
            const int i = dx * dx + dy * dy;
            if (i < outer)
                window.push_back(WindowOffset{dx, dy, i, i <= a * a ? 1.0 : (outer - i) / double(outer - a * a)});
        }
    return window;
}

// One pixel's byte the plain way: every sample of the window tested and weighed on its own.
uint8_t PlainByte(const WindowField& f, const uint8_t* mask, int x, int y, int a, const std::vector<WindowOffset>& w,
                  bool expand)
{
    const double V = f.d[y * f.width + x];
    const double low = expand ? f.g : V - a - 0.5, high = expand ? V + a + 1 : V - a + 1;
    double value = 0.0, weight = 0.0;
    for (const WindowOffset& o : w) {
        const int q = (y + o.dy) * f.width + x + o.dx;
        const double J = f.d[q];
        if (J < low || J >= high)
            continue;
        double k = o.ring;
        if (expand && J < V + a)
            k = ((J - a) / V) * ((J - a) / V) * o.ring;
        value += mask[q] * k;
        weight += k;
    }
    return WeightedMean(value, weight);
}

// Four pixels of a random field of class values around the border's, taken by the SSE2 form, the AVX2
// form where the processor has it, and the plain loop: the same bytes for shrink and expand.
TEST(SelectionWindowWeighTest, BothFormsGiveThePlainBytesOnRandomFields)
{
    std::mt19937 random(96);
    const int width = 40, height = 30;
    for (int trial = 0; trial < 60; trial++) {
        const int a = 1 + trial % 7;
        const bool expand = trial % 2 == 1;
        const double g = expand ? a + 1.0 : a - 1.0;
        std::vector<double> d(width * height);
        std::vector<uint8_t> mask(width * height);
        for (int i = 0; i < width * height; i++) {
            const int kind = int(random() % 8);
            d[i] = kind == 0 ? -1e4 : kind == 1 ? g : g + (int(random() % 4000) - 1000) / 200.0;
            mask[i] = uint8_t(kind == 0 ? 0 : random() % 3 == 0 ? 255 : random() % 256);
        }
        const WindowField f{d.data(), width, g};
        const std::vector<WindowOffset> window = Window(a);
        const int x = a + int(random() % (width - 2 * a - 3)), y = a + int(random() % (height - 2 * a));
        SCOPED_TRACE("amount " + std::to_string(a) + (expand ? " expand" : " shrink") + " at " + std::to_string(x) +
                     ", " + std::to_string(y));
        uint8_t sse2[4], avx2[4];
        WeighFourSSE2(f, mask.data(), x, y, a, window.data(), int(window.size()), expand, sse2);
        for (int lane = 0; lane < 4; lane++) {
            if (d[y * width + x + lane] < 1e-6)
                continue; // no byte is taken for such a pixel
            EXPECT_EQ(sse2[lane], PlainByte(f, mask.data(), x + lane, y, a, window, expand)) << "lane " << lane;
        }
        if (WeighFourHasAVX2()) {
            WeighFourAVX2(f, mask.data(), x, y, a, window.data(), int(window.size()), expand, avx2);
            EXPECT_EQ(std::vector<uint8_t>(avx2, avx2 + 4), std::vector<uint8_t>(sse2, sse2 + 4));
        }
    }
}

} // namespace
