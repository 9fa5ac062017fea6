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
