#pragma once

// The weighted windows of the selection's shrink and expand, four neighbouring pixels of a row at a
// time: the SSE2 form (two lanes to a vector) and the AVX2 form (four), with the same bytes to the
// bit. Each lane keeps its own sums in the window's order, a sample that does not count adding exact
// zeros, so each lane gives the byte of the one-pixel loop.
#include <algorithm>
#include <cstdint>

// One sample offset of the weighted window: its squared distance and its ring weight.
struct WindowOffset {
    int dx, dy, squared;
    double ring;
};

// The class values the windows read (one double per canvas pixel, rows of width) and the border's
// value g.
struct WindowField {
    const double* d;
    int width;
    double g;
};

// A mean of equal bytes must give that byte back: the quotient of two rounded sums can fall a hair
// short of it, which truncation would turn into one less.
constexpr double kMeanSlack = 1e-7;

inline uint8_t WeightedMean(double value, double weight)
{
    if (weight <= 1e-6)
        return 0;
    return static_cast<uint8_t>(std::min(value / weight + kMeanSlack, 255.0));
}

// The new bytes of pixels x .. x + 3 of row y, whose windows of amount a all lie inside the field.
// Shrink takes samples whose value lies in [V - a - 0.5, V - a + 1), weighed by the ring; expand
// takes those in [g, V + a + 1), weighed by the ring and, below V + a, by ((J - a) / V)².
using WeighFourFn = void (*)(const WindowField& f, const uint8_t* mask, int x, int y, int a,
                             const WindowOffset* window, int count, bool expand, uint8_t out[4]);
void WeighFourSSE2(const WindowField& f, const uint8_t* mask, int x, int y, int a, const WindowOffset* window,
                   int count, bool expand, uint8_t out[4]);
// Runs only on a processor with AVX2.
void WeighFourAVX2(const WindowField& f, const uint8_t* mask, int x, int y, int a, const WindowOffset* window,
                   int count, bool expand, uint8_t out[4]);
bool WeighFourHasAVX2();
// The AVX2 form where the processor has it, else the SSE2 form.
WeighFourFn ChosenWeighFour();
