#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

class VMRect;

// Resampling of a rectangle of one 64-bit pixel buffer into a rectangle of another. Rectangles are
// x, y, width, height in pixels (doubles); a negative source width or height stands for the whole
// source buffer's. bounds (left, top, right and bottom exclusive) limits the source pixels read;
// null means the whole source buffer. Only destination pixels that get a value are written.

// Boundary treatment of the bilinear samples that fall outside the bounds.
enum KRPixel64ScaleBoundary : int32_t {
    kKRPixel64ScaleClip = 0,
    kKRPixel64ScaleClamp = 1,
    kKRPixel64ScaleRepeat = 2,
};

// The source pixel under each destination pixel's near edge.
void KRPixel64ScaleNearest(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, double dx,
                           double dy, double dw, double dh, const KRPixel64* source, int32_t sourceWidth,
                           int32_t sourceHeight, double sx, double sy, double sw, double sh, const VMRect* bounds);

// The alpha-weighted mean of the source area each destination pixel covers.
void KRPixel64ScaleAverage(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, double dx,
                           double dy, double dw, double dh, const KRPixel64* source, int32_t sourceWidth,
                           int32_t sourceHeight, double sx, double sy, double sw, double sh, const VMRect* bounds);

// Bilinear interpolation of the four source pixels around each destination pixel's centre;
// boundAlpha softens the border alpha with clamp and repeat.
void KRPixel64ScaleBilinear(int32_t boundary, bool boundAlpha, KRPixel64* destination, int32_t destinationWidth,
                            int32_t destinationHeight, double dx, double dy, double dw, double dh,
                            const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight, double sx, double sy,
                            double sw, double sh, const VMRect* bounds);
