#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

struct KRMatrix3Int;
struct KRVector2Dbl;
class VMRect;

// Corner orders of KRPixel64DrawQuad: which quad corners are joined by the patch's edges.
enum KRQuadCornerOrder : int {
    kKRQuadCorners0123 = 0, // diagonals P0-P2 and P1-P3
    kKRQuadCorners0132 = 1, // diagonals P0-P3 and P1-P2
    kKRQuadCorners3021 = 2, // diagonals P3-P2 and P0-P1
};

// Edge rules of KRPixel64DrawQuad for a tap outside the sampling rectangle.
enum KRQuadEdgeRule : int {
    kKRQuadEdgeTransparent = 0, // the tap contributes nothing
    kKRQuadEdgeClamp = 1,       // the tap reads the nearest pixel inside
    kKRQuadEdgeWrap = 2,        // the tap reads the rectangle repeated
};

// Highest supersampling quality KRPixel64DrawQuad uses: quality q takes (2q + 1)² samples per pixel, so 8 means
// 289, enough to shrink an image seventeen times without skipping source pixels; higher requests are clamped.
constexpr int kKRQuadMaxQuality = 8;

// Fills the destination rectangle (x, y, width, height) from the source pixels that the integer matrix maps its
// pixels to (quarter turns and flips of blocks); destination pixels whose source lies outside the source clip
// (null: the whole source) or outside the source buffer keep their value.
void KRPixel64CopyTransformed(KRPixel64* dst, int dstWidth, int dstHeight, int x, int y, const KRPixel64* src,
                              int srcWidth, int srcHeight, const KRMatrix3Int& matrix, int width, int height,
                              const VMRect* sourceClip);

// Draws the source into the destination through a bilinear patch: destination quad (pixel coordinates) and
// source quad (fractions of the mapping rectangle, default the whole source), with (2q + 1)² samples per pixel,
// nearest or bilinear taps, an edge rule against the sampling rectangle (default the whole source) and optional
// fading of the edges. Colours are averaged with alpha as the weight and cut to whole units.
void KRPixel64DrawQuad(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth, int srcHeight,
                       const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4], int cornerOrder, uint8_t quality,
                       bool bilinear, const VMRect* samplingRect, int edgeRule, bool fadeEdges,
                       const VMRect* mappingRect);

// KRPixel64DrawQuad with the plain x86-64 kernels only, whatever the processor offers.
void KRPixel64DrawQuadSSE2(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                           int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                           int cornerOrder, uint8_t quality, bool bilinear, const VMRect* samplingRect, int edgeRule,
                           bool fadeEdges, const VMRect* mappingRect);

// The same drawing with every sample of every pixel inverted and tapped on its own: the plain form that
// KRPixel64DrawQuad's kernels must match bit for bit (the tests hold them together).
void KRPixel64DrawQuadPlain(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                            int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                            int cornerOrder, uint8_t quality, bool bilinear, const VMRect* samplingRect, int edgeRule,
                            bool fadeEdges, const VMRect* mappingRect);

// The one-sample, nearest-neighbour form of KRPixel64DrawQuad: each destination pixel the patch covers takes the
// source pixel under its position unchanged (transparent ones and those outside the sampling rectangle leave it
// as it was). Only the rows' covered runs are visited.
void KRPixel64DrawQuadNearest(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                              int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                              int cornerOrder, const VMRect* samplingRect, const VMRect* mappingRect);

// The same drawing tested pixel by pixel in doubles, the plain form that KRPixel64DrawQuadNearest's fixed-point
// walk of parallelograms must match bit for bit (the tests hold the two together).
void KRPixel64DrawQuadNearestPlain(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                                   int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                                   int cornerOrder, const VMRect* samplingRect, const VMRect* mappingRect);

// Draws a clipped one-pixel line of opaque black from (x1, y1) to (x2, y2), both ends included.
void KRPixel64DrawLine(KRPixel64* buffer, int width, int height, int x1, int y1, int x2, int y2);

// Draws a clipped line in the cycling dash colours of selection outlines, starting at the pattern phase (in
// pixels, period 8); returns the phase at the far end, phase + length, so a following segment continues the
// pattern.
double KRPixel64DrawDashedLine(KRPixel64* buffer, int width, int height, int x1, int y1, int x2, int y2, double phase);
