#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

// Row kernels of the brush tip: one colour laid over a row of stroke-buffer pixels with a per-pixel
// alpha (0 or less: pixel skipped), by the tip's source-over formula divided as written, so that
// every kernel gives the scalar result bit for bit.
using BrushTipOverRowFn = void (*)(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                                   uint32_t blue);

// x / 65280.0 for x = 0..65280, exactly as the division gives it (a multiplication by the reciprocal
// is off by one unit in the last place for about one value in ten).
const double* BrushTipAlphaScale();

void BrushTipOverRowSSE2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue);
void BrushTipOverRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue);

// The kernel for this processor: AVX2 when present, else SSE2.
BrushTipOverRowFn BrushTipOverRow();

// One mask row summed over the sample runs of each pixel column: out[j] is the sum over e < runs
// (1..10) of m[index[e * columns + j]] * weight[e * columns + j] (run-major tables, unused runs
// weighted 0).
void BrushTipMaskSum(const uint16_t* m, const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns,
                     int32_t* out);

// Rows of mask sums added up with their weights: out[j] = the sum over e < count of rows[e][j] * weights[e].
using BrushTipRowSumFn = void (*)(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                                  int32_t* out);
void BrushTipRowSumScalar(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                          int32_t* out);
void BrushTipRowSumAVX2(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                        int32_t* out);
BrushTipRowSumFn BrushTipRowSum();
