// The transform preview's compositing in strips. Between two previews the stroke buffer changes only where
// the floating image lay or lies now, so only rows' spans over those two quads are composited again.
#include <cmath>

#include "app/canvas/DocumentWindow.h"

namespace {

// Pixels beyond a quad's corners that drawing it may reach: the nearest patch is lengthened by a pixel, half
// at each end, and a supersampled pixel takes samples half a pixel from its centre.
constexpr int kFootprintReach = 2;

// Rows per strip: few enough that a turned quad's strip wastes little beside its edges, enough that each
// strip's pass over the layers costs little.
constexpr int kStripRows = 16;

// Only the layer's own Composite reads these flags; 0x40000 keeps its mark plane work inside the strip.
constexpr int kCompositeMarkInClip = 0x40000;

// Widens [x0, x1] by the hull of the quad between rows y0 and y1: the hull's extent there lies on the segments
// joining its corners, each cut to the rows.
void AddQuadSpan(const KRVector2Dbl* p, double y0, double y1, double& x0, double& x1)
{
    for (int a = 0; a < 4; a++) {
        for (int b = a + 1; b < 4; b++) {
            const double ya = p[a].y, yb = p[b].y;
            if ((ya < y0 && yb < y0) || (ya > y1 && yb > y1))
                continue;
            double xa = p[a].x, xb = p[b].x;
            if (std::fabs(yb - ya) > 1e-9) {
                const double ta = std::fmin(std::fmax((y0 - ya) / (yb - ya), 0.0), 1.0);
                const double tb = std::fmin(std::fmax((y1 - ya) / (yb - ya), 0.0), 1.0);
                const double dx = p[b].x - p[a].x;
                xa = p[a].x + dx * ta;
                xb = p[a].x + dx * tb;
            }
            x0 = std::fmin(x0, std::fmin(xa, xb));
            x1 = std::fmax(x1, std::fmax(xa, xb));
        }
    }
}

bool IsFinite(const DocumentWindow::TransformFootprint& f)
{
    for (const KRVector2Dbl& p : f.points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
    }
    return true;
}

} // namespace

int DocumentWindow::CompositeTransformPreview(const VMRect& area, int margin)
{
    const bool known = transformFootprint.valid && transformPreviewDrawn.valid && IsFinite(transformFootprint) &&
                       IsFinite(transformPreviewDrawn);
    if (!known)
        return CompositeRectFlags(area, true, false, true, 0, nullptr, 0, true, true, 0);
    const int reach = kFootprintReach + (margin > 0 ? margin : 0);
    for (int top = area.top; top < area.bottom; top += kStripRows) {
        const int bottom = area.bottom - top < kStripRows ? area.bottom : top + kStripRows;
        const double y0 = top - reach, y1 = bottom - 1 + reach;
        double x0 = HUGE_VAL, x1 = -HUGE_VAL;
        AddQuadSpan(transformPreviewDrawn.points, y0, y1, x0, x1);
        AddQuadSpan(transformFootprint.points, y0, y1, x0, x1);
        if (!(x0 <= x1))
            continue;
        const double left = std::fmax(std::floor(x0) - reach, area.left);
        const double right = std::fmin(std::ceil(x1) + 1 + reach, area.right);
        if (!(left < right))
            continue;
        const VMRect strip(static_cast<int>(left), top, static_cast<int>(right), bottom);
        const int result =
            CompositeRectFlags(strip, true, false, true, 0, nullptr, 0, true, true, kCompositeMarkInClip);
        if (result > 0)
            return result;
    }
    return 0;
}
