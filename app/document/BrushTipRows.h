#pragma once

#include <cstdint>

#include "app/document/BrushTip.h"
#include "foundation/imaging/KRPixel64.h"

// Row kernels of the brush tip: one colour laid over a row of stroke-buffer pixels with a per-pixel
// alpha (0 or less: pixel skipped), by the tip's source-over formula divided as written, so that
// every kernel gives the scalar result bit for bit.
using BrushTipOverRowFn = void (*)(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                                   uint32_t blue);

// x / 65280.0 for x = 0..65535, exactly as the division gives it (a multiplication by the reciprocal
// is off by one unit in the last place for about one value in ten).
const double* BrushTipAlphaScale();
// The same quotients worked out four at a time without the table, as the AVX2 kernels do.
void BrushTipAlphaScaleAVX2(const int32_t* values, int32_t count, double* out);

void BrushTipOverRowSSE2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue);
void BrushTipOverRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                         uint32_t blue);

// The kernel of the process's kernel set (KRGetBlendSpanSet): AVX2 when the set is AVX2 or wider, else
// SSE2. So are the other choosers below.
BrushTipOverRowFn BrushTipOverRow();

// A smooth dab's alpha from a pixel's coverage sum (0..100 x 65280, ten by ten samples) at the dab's
// opacity; -1 where the sum is below 100, which leaves the pixel undrawn.
inline int32_t BrushTipSmoothAlpha(int32_t cover, uint32_t opacity)
{
    const uint32_t level = uint32_t(cover) / 100u;
    return level ? int32_t((opacity * level + kBrushTipAlphaRounding) / 65280u) : -1;
}

// Coverage sums turned into alpha by BrushTipSmoothAlpha and laid over a row as BrushTipOverRowFn
// does, in one pass.
using BrushTipSmoothOverRowFn = void (*)(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity,
                                         uint32_t red, uint32_t green, uint32_t blue);
void BrushTipSmoothOverRowSSE2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                               uint32_t green, uint32_t blue);
void BrushTipSmoothOverRowAVX2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                               uint32_t green, uint32_t blue);
BrushTipSmoothOverRowFn BrushTipSmoothOverRow();

// With over off: where a pixel's alpha (0 or less: pixel skipped) is above the pixel's own, the pixel
// becomes the colour at that alpha; elsewhere it stays.
using BrushTipMaxRowFn = void (*)(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                                  uint32_t blue);
void BrushTipMaxRowScalar(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                          uint32_t blue);
void BrushTipMaxRowAVX2(KRPixel64* row, const int32_t* alpha, int32_t count, uint32_t red, uint32_t green,
                        uint32_t blue);
BrushTipMaxRowFn BrushTipMaxRow();

// Coverage sums turned into alpha by BrushTipSmoothAlpha and laid with over off, in one pass.
using BrushTipSmoothMaxRowFn = void (*)(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity,
                                        uint32_t red, uint32_t green, uint32_t blue);
void BrushTipSmoothMaxRowSSE2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                              uint32_t green, uint32_t blue);
void BrushTipSmoothMaxRowAVX2(KRPixel64* row, const int32_t* cover, int32_t count, uint32_t opacity, uint32_t red,
                              uint32_t green, uint32_t blue);
BrushTipSmoothMaxRowFn BrushTipSmoothMaxRow();

// One mask row summed over the sample runs of each pixel column: out[j] is the sum over e < runs
// (1..10) of m[index[e * columns + j]] * weight[e * columns + j] (run-major tables, unused runs
// weighted 0).
void BrushTipMaskSum(const uint16_t* m, const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns,
                     int32_t* out);
// The same over a row of sums already taken down the mask's columns.
void BrushTipMaskSum(const int32_t* m, const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns,
                     int32_t* out);
// Whole mask rows added up with their weights (1..10): out[c] = the sum over e < count of
// rows[e][c] * weights[e], for c < values.
void BrushTipMaskRowSum(const uint16_t* const* rows, const int32_t* weights, int32_t count, int32_t values,
                        int32_t* out);

// The column sums of BrushTipMaskSum for whole mask rows eight pixel columns at a time: the columns
// are cut into blocks of up to eight whose mask indices of each run lie within eight neighbouring
// mask values, so that a block's run takes one load and one lane permutation instead of eight
// lookups. A block is BrushTipSumBlockValues(runs) values: its first column, then per run the first
// mask index of its window, eight lane offsets into the window and eight weights (0 past the block's
// last column).
constexpr int32_t BrushTipSumBlockValues(int32_t runs)
{
    return 1 + 17 * runs;
}
// Cuts the columns of run-major tables (as BrushTipMaskSum takes them) into blocks; the count, or 0
// where blocks would not pay (masks narrower than eight values, or fewer than three columns a block
// on average). Blocks needs room for columns / 3 blocks.
int32_t BrushTipSumBlocks(const int32_t* index, const int32_t* weight, int32_t runs, int32_t columns, int32_t n,
                          int32_t* blocks);
// The column sums of `rows` mask rows of n values each, one after the other, through the blocks:
// row r's go to out + r * outStride. Each block writes eight values from its first column on, so a
// row needs seven values of room past its last column (outStride >= columns + 7); later blocks
// overwrite the spare lanes of earlier ones.
using BrushTipBlockSumFn = void (*)(const uint16_t* m, int32_t n, int32_t rows, const int32_t* blocks,
                                    int32_t blockCount, int32_t runs, int32_t* out, int32_t outStride);
void BrushTipBlockSumAVX2(const uint16_t* m, int32_t n, int32_t rows, const int32_t* blocks, int32_t blockCount,
                          int32_t runs, int32_t* out, int32_t outStride);
// The AVX2 kernel, or null on processors without it (their column sums stay with BrushTipMaskSum).
BrushTipBlockSumFn BrushTipBlockSum();

// Rows of mask sums added up with their weights: out[j] = the sum over e < count of rows[e][j] * weights[e].
using BrushTipRowSumFn = void (*)(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                                  int32_t* out);
void BrushTipRowSumSSE2(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                        int32_t* out);
void BrushTipRowSumAVX2(const int32_t* const* rows, const int32_t* weights, int32_t count, int32_t columns,
                        int32_t* out);
BrushTipRowSumFn BrushTipRowSum();
