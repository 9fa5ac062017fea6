#pragma once

// The row kernels behind Convolve3x3, internal to the library; the tests reach them to run each
// instruction set against the plain definition.
//
// Every sample's terms (its weight w = alpha / 65280 x k and each colour x w / 65280) are worked
// out once per distinct kernel weight and kept for the three rows the window spans; each output
// pixel then adds its nine taps' terms in the window's order. The quotients and sums are the ones
// the per-pixel definition forms, operation for operation, so the pixels are the same to the bit.

#include <cstddef>
#include <cstdint>

#include <windows.h>

struct KRPixel64;

// The terms of count source pixels for each of weightCount kernel weights: terms[(d x 4 + q) x
// stride + i] holds, for weight d, the weight (q = 0), red, green and blue (q = 1, 2, 3) terms of
// pixel i. A transparent pixel's terms are all zero.
using Convolve3x3TermsFn = void (*)(const KRPixel64* source, int count, const double* weights, int weightCount,
                                    double* terms, size_t stride);

// count output pixels from the terms of their nine taps: taps[t x 4 + q][i] is tap t's term q for
// pixel i, taps in the window's order (row above first, left first). A pixel whose weights sum to
// nothing or less is not written.
using Convolve3x3EmitFn = void (*)(const double* const* taps, int count, KRPixel64* destination);

struct Convolve3x3Rows {
    Convolve3x3TermsFn terms;
    Convolve3x3EmitFn emit;
};

extern const Convolve3x3Rows kConvolve3x3RowsSSE2;
extern const Convolve3x3Rows kConvolve3x3RowsAVX2;

// Whether this processor runs the AVX2 kernels; decided once.
bool Convolve3x3HasAVX2();

// Convolve3x3 with the given kernels.
bool Convolve3x3Using(const Convolve3x3Rows& rows, KRPixel64* destination, int32_t destinationWidth,
                      int32_t destinationHeight, int32_t x, int32_t y, const KRPixel64* source, int32_t sourceWidth,
                      int32_t sourceHeight, const double kernel[3][3], int32_t width, int32_t height, const RECT* clip);

// The scalar forms, for pixels from .. count: the vector kernels finish a row with them.
void Convolve3x3TermsPlain(const KRPixel64* source, int from, int count, const double* weights, int weightCount,
                           double* terms, size_t stride);
void Convolve3x3EmitPlain(const double* const* taps, int from, int count, KRPixel64* destination);
