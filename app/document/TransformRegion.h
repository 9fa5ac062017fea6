#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

// Maps a rectangle of source pixels onto a quadrilateral of the canvas: a text's laid-out rectangle
// onto the four corners it is shown through, or the transform tool's floating pixels. Corners are
// canvas pixel positions in doubles; c0 to c3 receive the source's top-left, top-right,
// bottom-right and bottom-left pixels, so an untransformed region spans width - 1 and height - 1.
class TransformRegion {
public:
    TransformRegion() = default;
    TransformRegion(const TransformRegion& other) = default;
    TransformRegion& operator=(const TransformRegion& other) = default;
    virtual ~TransformRegion();

    // Integer bounds of the quad (right and bottom exclusive); unset while the source rectangle is.
    void GetBounds(VMRect& out) const;
    bool IsTransformed() const;
    // A new source rectangle: the quad follows it (scaled and moved) when transformed and not reset,
    // otherwise it becomes an untransformed rectangle that keeps c0's offset. An empty rect is ignored.
    void SetSourceRect(const VMRect& rect, bool reset);
    // Source point to canvas pixel; an unset region hands the point back.
    void SourceToDest(VMPoint& out, const VMPoint& in) const;
    // Canvas point to a point relative to the source rectangle's origin; a point the quad does not
    // map (outside it, on its first row or column, or any point of a concave quad) is handed back.
    void DestToSource(VMPoint& out, const VMPoint& in) const;
    // Draws the source rectangle's pixels (source, sw x sh) through the quad into dest (dw x dh);
    // quality turns on the supersampling and bilinear sampling the flags ask for.
    void Render(KRPixel64* dest, int dw, int dh, const KRPixel64* source, int sw, int sh, bool quality) const;

    // Arranges four corners (c0 to c3 order) for drawing and inverse mapping: points start at the
    // top-most corner and turn one way, with their (u, v) and unit edge directions. Kinds: 0 convex,
    // 1 and 2 self-crossing (two corners swapped to untangle it), 3 concave (the triangle of the
    // outer corners, the inner corner last).
    static int SetUpEdges(const KRVector2Dbl corners[4], KRVector2Dbl points[4], KRVector2Dbl parameters[4],
                          KRVector2Dbl directions[4]);

    VMRect sourceRect;           // left, top inclusive; unset (0, 0, -1, -1) at first
    KRVector2Dbl corners[4];     // c0 top-left, c1 top-right, c2 bottom-right, c3 bottom-left
    uint8_t bilinear = 1;        // full-quality rendering samples the source bilinearly
    uint8_t antiAlias = 1;       // full-quality rendering supersamples the destination pixels
    uint8_t boundaryAlpha = 1;   // edge pixels covered only in part fade with their coverage
};
