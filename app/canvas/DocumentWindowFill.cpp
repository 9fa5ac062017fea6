// The fill renderer and the two area tools built on it: the fill tool (the similar-colour region of
// the work mask) and the gradation tool (the whole canvas).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/ImageBlock.h"

namespace {

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;

// The texture's darkness at a pixel on the 65280 scale, the tile anchored at the canvas origin.
struct FillTexture {
    // RenderFill leaves this empty unless the tip has a texture, and calls Darkness only after
    // checking the rows and both dimensions.
    BrushPicture tile;
    bool direct = true;
    // Cosine and sine of the tile's angle, each already multiplied by the scale step, so one
    // matrix turns and scales together. The defaults 1 and 0 change nothing.
    double c = 1.0;
    double s = 0.0;

    // Wraps any canvas coordinate into the tile and inverts the stored byte, so 0 gives 255. Width
    // and height must be above 0, as both are divisors.
    int32_t Texel(int64_t row, int64_t column) const
    {
        int64_t r = row % tile.height;
        int64_t k = column % tile.width;
        // The remainder keeps the sign of the dividend: column -3 in a tile 8 wide gives -3, and
        // adding 8 gives column 5.
        if (r < 0)
            r += tile.height;
        if (k < 0)
            k += tile.width;
        return 255 - tile.rows[r * tile.stride + k];
    }

    int64_t Darkness(int x, int y) const
    {
        if (direct)
            return int64_t(Texel(y, x)) << 8;
        // Ten by ten samples per pixel through the turned and scaled tile.
        int64_t sum = 0;
        for (int k = 0; k < 10; k++) {
            const double sy = y + k / 10.0;
            for (int l = 0; l < 10; l++) {
                const double sx = x + l / 10.0;
                // Maps the canvas sample back into the tile, so a larger factor in c and s steps
                // faster through the tile and makes it look smaller.
                sum += Texel(int64_t(sy * c - sx * s), int64_t(sx * c + sy * s));
            }
        }
        // A hundred samples of at most 255 sum to 25500, which maps to 65280; a sum of 12750 gives
        // 32640.
        return sum * 65280 / 25500;
    }
};

} // namespace

// Paints into strokeBuffer row by row. The columns of a row come from clipRect, else from the
// spans, else from rect; each pixel's alpha is then reduced by mask coverage and texture before it
// is written. rect is also an output: the caller gets it back clipped to the canvas.
void DocumentWindow::RenderFill(VMRect& rect, uint32_t color, int alpha, const VMRect* clipRect, int spanCount,
                                const VMPoint* spans, bool onlyIfMoreOpaque, BrushTip* textureTip,
                                const VMRect* coverageRect, int edgeWidth, bool behind, bool colorFromWorkPlane)
{
    // This test also applies when the colours come from the work plane, so such a caller must
    // still pass a non-zero alpha, although its value is then unused.
    if (!strokeBuffer || alpha == 0)
        return;
    rect = RectIntersection(rect, VMRect(0, 0, width, height));
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;

    FillTexture texture;
    if (textureTip && textureTip->texture)
        texture.tile = BrushPictureOf(textureTip->texture);
    // An empty tile counts as no texture, because Texel would otherwise divide by zero.
    const bool textured = texture.tile.rows && texture.tile.width > 0 && texture.tile.height > 0;
    if (textured) {
        if (textureTip->angle != 0) {
            const double a = (textureTip->angle % 360) * kDegreesToRadians;
            texture.c = cos(a);
            texture.s = sin(a);
        }
        const int k = textureTip->textureScale;
        if (k != 0) {
            // At k = 100 the factor is 0.5, so the tile is walked at half speed and looks twice as
            // large; at k = -100 it is 2 and the tile looks half as large.
            const double f = k > 0 ? 100.0 / (k + 100) : (100.0 - k) / 100.0;
            texture.c *= f;
            texture.s *= f;
        }
        // Only an unturned, unscaled tile can be read one texel per pixel; the others need the
        // averaging in Darkness.
        texture.direct = textureTip->angle == 0 && k == 0;
    }
    const bool hardTexture = textured && !textureTip->smooth;

    // The soft edge's disc: full weight inside radius r, falling to 0 at r + 1.
    const double radius = (edgeWidth + 1) / 2.0;
    // Both limits are squared distances, so the loop needs no square root. For edgeWidth 3 the
    // radius is 2, outer is 9, inner is 4 and reach is 2; the corner sample at squared distance 8
    // weighs (9 - 8) / 5.
    const int outer = int((radius + 1.0) * (radius + 1.0));
    const int inner = int(radius * radius);
    const int reach = (edgeWidth + 1) >> 1;
    const bool soft = coverageRect && edgeWidth >= 1;

    // The work mask is the second plane of the selectionMask allocation, one byte per canvas
    // pixel.
    const uint8_t* mask = selectionMask ? selectionMask + maskPlaneSize : nullptr;
    if (coverageRect && !mask)
        return;
    const auto* plane = reinterpret_cast<const KRPixel64*>(workPlane);
    if (colorFromWorkPlane && !plane)
        return;
    // Eight-bit channels move to the 65280 scale: 255 << 8 is 65280.
    const uint16_t red = uint16_t(((color >> 16) & 0xFF) << 8);
    const uint16_t green = uint16_t(((color >> 8) & 0xFF) << 8);
    const uint16_t blue = uint16_t((color & 0xFF) << 8);

    for (int y = rect.top; y < rect.bottom; y++) {
        bool rowIn = true;
        int xmin = 0;
        int xmax = -1;
        if (clipRect) {
            rowIn = y >= clipRect->top && y < clipRect->bottom;
            xmin = clipRect->left;
            xmax = clipRect->right - 1;
        } else if (spanCount > 0) {
            // Spans are unordered points. The row runs from its smallest to its largest x, so
            // points at 3, 9 and 6 paint 3 to 9, gaps included, and a row without a point is
            // skipped.
            rowIn = false;
            for (int i = 0; i < spanCount; i++) {
                if (spans[i].y != y)
                    continue;
                if (!rowIn || spans[i].x < xmin)
                    xmin = spans[i].x;
                if (!rowIn || spans[i].x > xmax)
                    xmax = spans[i].x;
                rowIn = true;
            }
        } else {
            xmin = rect.left;
            xmax = rect.right - 1;
        }
        if (!rowIn)
            continue;
        // Clipping to rect keeps the buffer, plane and mask indices of the painted pixel inside
        // the canvas, whatever clipRect or the spans hold.
        const int from = xmin > rect.left ? xmin : rect.left;
        const int to = xmax < rect.right - 1 ? xmax : rect.right - 1;
        KRPixel64* row = strokeBuffer + int64_t(y) * width;
        const KRPixel64* planeRow = plane ? plane + int64_t(y) * width : nullptr;
        for (int x = from; x <= to; x++) {
            KRPixel64 paint = {red, green, blue, uint16_t(alpha)};
            if (colorFromWorkPlane)
                paint = planeRow[x];
            // The comparison uses the full paint alpha, before coverage and texture lower it.
            if (onlyIfMoreOpaque && paint.a <= row[x].a)
                continue;

            int coverage = 255;
            if (soft) {
                int64_t v = 0;
                int64_t sum = 0;
                for (int dy = -reach; dy <= reach; dy++) {
                    const int py = y + dy;
                    for (int dx = -reach; dx <= reach; dx++) {
                        const int w = dx * dx + dy * dy;
                        if (w >= outer)
                            continue;
                        const int px = x + dx;
                        // Samples outside coverageRect count as uncovered but still add their
                        // weight to the sum, which makes the edge fade. The mask is indexed
                        // without a canvas check, so coverageRect must lie inside the canvas.
                        const bool in = px >= coverageRect->left && px < coverageRect->right &&
                                        py >= coverageRect->top && py < coverageRect->bottom;
                        const int value = in ? mask[int64_t(py) * width + px] : 0;
                        if (w > inner) {
                            v += int64_t(value) * (outer - w) / (outer - inner);
                            sum += int64_t(outer - w) * 255 / (outer - inner);
                        } else {
                            v += value;
                            sum += 255;
                        }
                    }
                }
                if (sum == 0)
                    continue;
                // Example for edgeWidth 1: the full sum is 5 * 255 + 4 * 170 = 1955. A pixel just
                // outside a straight edge sees one covered column, 255 + 2 * 170 = 595, and gets
                // coverage 77.
                coverage = int((v * 255 + 127) / sum);
                if (coverage == 0)
                    continue;
            } else if (coverageRect) {
                // Right and bottom count as inside here: the extent's last column and row hold coverage.
                if (x < coverageRect->left || x > coverageRect->right || y < coverageRect->top ||
                    y > coverageRect->bottom)
                    continue;
                coverage = mask[int64_t(y) * width + x];
                if (coverage == 0)
                    continue;
            }

            int64_t p = paint.a;
            if (textured) {
                // The added 12700 is less than half the divisor, so only a fraction above about
                // 0.8 rounds up.
                p = (int64_t(paint.a) * texture.Darkness(x, y) + 12700) / 65280;
                if (coverage < 255)
                    p = (coverage * p + 127) / 255;
                // Without smoothing, any pixel with some paint left becomes fully opaque, whatever
                // its alpha or coverage was.
                if (hardTexture && p != 0)
                    p = 65280;
                if (p == 0)
                    continue;
            } else if (coverage < 255) {
                // An alpha of 65280 at coverage 128 gives 32768. A result of 0 is skipped so that
                // it does not overwrite the pixel already there.
                p = (int64_t(paint.a) * coverage + 127) / 255;
                if (p == 0)
                    continue;
            }
            if (behind) {
                row[x].BlendBehindColor(paint.r, paint.g, paint.b, double(p));
            } else {
                // Replaces the pixel instead of blending, so painting the same place twice does
                // not build up opacity.
                paint.a = uint16_t(p);
                row[x] = paint;
            }
        }
    }
}

// Gradation and line share the snap of a drag to a multiple of 15 degrees (rounded at 7.5).
void DocumentWindow::SnapDragTo15Degrees(const VMPoint& start, VMPoint& end)
{
    int ax = std::abs(start.x - end.x);
    int ay = std::abs(start.y - end.y);
    // Adds 7.5 degrees, then integer division drops the rest: 20 degrees becomes 27 and then 15,
    // while 23 becomes 30.
    auto snap = [](double g) {
        return (int(int((g + 0.13089969288557768) * 57.29578399658203) / 15 * 15)) * 0.01745329238474369;
    };
    // The longer axis keeps its length and the shorter is recomputed, so the tangent stays within
    // about 1. A drag of 100 by 40 is at 21.8 degrees, snaps to 15 and ends at 100 by 26.
    if (ax >= ay) {
        if (ax > 0)
            ay = int(tan(snap(atan2(double(ay), double(ax)))) * ax);
    } else {
        // Here the angle is measured from the vertical axis; ay is above 0 because it is larger
        // than ax.
        ax = int(tan(snap(atan2(double(ax), double(ay)))) * ay);
    }
    // The lengths were taken without sign, so the old end decides the direction on each axis.
    end = VMPoint(start.x <= end.x ? start.x + ax : start.x - ax, start.y <= end.y ? start.y + ay : start.y - ay);
}

// Scans the part of the area inside the canvas and stops at the first non-zero byte. No mask or an
// empty area answers false.
bool DocumentWindow::HasWorkMaskCoverage(const VMRect& area) const
{
    const VMRect a = RectIntersection(area, VMRect(0, 0, width, height));
    if (!selectionMask || a.right <= a.left || a.bottom <= a.top)
        return false;
    const uint8_t* mask = selectionMask + maskPlaneSize;
    for (int y = a.top; y < a.bottom; y++) {
        const uint8_t* row = mask + int64_t(y) * width;
        for (int x = a.left; x < a.right; x++)
            if (row[x])
                return true;
    }
    return false;
}

// Searches the similar colour into the work mask, renders that mask into strokeBuffer and commits
// the result. A non-zero search result is passed on, and an empty extent answers 0 without a
// commit.
int DocumentWindow::FloodFill(KRHistoryData* entry)
{
    const TabletStatus release = toolRelease;
    const bool replay = toolReplay != 0;
    if (!strokeBuffer || !strokeTip)
        return -1;
    // Turns a percentage into the 16-bit scale: 50 gives 32640.
    const int tolerance = fillTolerance * 65280 / 100;
    int result;
    if (fillNonContiguous) {
        // The search area excludes its right and bottom, hence the + 1 on the selection bounds.
        const VMRect area = selectedCount > 0 ? VMRect(selectionBounds.left, selectionBounds.top,
                                                       selectionBounds.right + 1, selectionBounds.bottom + 1)
                                              : VMRect(0, 0, width, height);
        result = MarkSimilarColor(strokeLayer, strokeSubLayer, release, &area, tolerance, fillAntialias != 0,
                                  fillUseMerged != 0, 0, 3, nullptr);
    } else {
        result = FloodSimilarColor(strokeLayer, strokeSubLayer, release, tolerance, fillAntialias != 0,
                                   fillUseMerged != 0, 0, 3, nullptr);
    }
    // A search that could not run (a start outside the selection among them) records nothing.
    if (result != 0)
        return result;
    if (!workMaskExtent.IsSet() || workMaskExtent.right <= workMaskExtent.left ||
        workMaskExtent.bottom <= workMaskExtent.top)
        return 0;
    // A connected search started outside the selection leaves its seed pixel uncovered and reports
    // success: without this, an empty undo step would be pushed and the document marked modified.
    if (!HasWorkMaskCoverage(workMaskExtent))
        return -1;

    // Kept apart from strokeRect, which may grow below: RenderFill needs the ungrown extent to
    // tell covered samples from the edge around them.
    const VMRect extent = workMaskExtent;
    strokeRect = extent;
    // Same formula as reach in RenderFill, so the rectangle has room for the whole soft edge.
    // Change both together.
    const int grow = (fillBlur + 1) >> 1;
    if (grow != 0) {
        strokeRect = RectIntersection(VMRect(extent.left - grow, extent.top - grow, extent.right + grow,
                                             extent.bottom + grow),
                                      VMRect(0, 0, width, height));
    }
    if (strokeRect.right <= strokeRect.left || strokeRect.bottom <= strokeRect.top) {
        strokeRect = VMRect();
        return 0;
    }
    // Must come before RenderFill, which leaves uncovered pixels untouched; old buffer contents
    // would otherwise be committed with the fill.
    KRPixel64Fill(strokeBuffer, width, height, 0, strokeRect.left, strokeRect.top, strokeRect.right,
                  strokeRect.bottom);
    BrushTip* texture = strokeBrush.kind == kBrushTile ? strokeTip : nullptr;
    RenderFill(strokeRect, foreColor, int32_t(strokeTip->density * 65280.0f), nullptr, 0, nullptr, false, texture,
               &extent, fillBlur, false, false);
    result = CommitToolStroke(release, entry, replay, false);
    UpdateEditState();
    return result;
}

// Runs the gradient from the press position to the release position over the whole canvas and
// commits it. A drag of no length has no direction and answers 0 without touching the buffer.
int DocumentWindow::DrawGradation(KRHistoryData* entry)
{
    const TabletStatus release = toolRelease;
    const bool replay = toolReplay != 0;
    if (!strokeBuffer)
        return -1;
    const VMPoint start = pressSample.position;
    VMPoint end = release.position;
    // Only the local end point snaps; the commit still receives the release sample as it came.
    if (release.ctrl)
        SnapDragTo15Degrees(start, end);
    if (start.x == end.x && start.y == end.y)
        return 0;
    strokeRect = VMRect(0, 0, width, height);

    uint32_t colourA;
    uint32_t colourB;
    int opacityA;
    int opacityB;
    // Reversing swaps colour and opacity together. Without gradationUseBack both ends share the
    // starting colour and only the opacities differ.
    if (!gradationReverse) {
        colourA = foreColor;
        opacityA = gradationForeOpacity;
        colourB = gradationUseBack ? backColor : foreColor;
        opacityB = gradationBackOpacity;
    } else {
        colourA = backColor;
        opacityA = gradationBackOpacity;
        colourB = gradationUseBack ? foreColor : backColor;
        opacityB = gradationForeOpacity;
    }
    KRPixel64FillGradient(gradationKind, strokeBuffer, width, height, start, colourA, opacityA, end, colourB, opacityB,
                          0, 0, width, height);
    const int result = CommitToolStroke(release, entry, replay, true);
    UpdateEditState();
    return result;
}
