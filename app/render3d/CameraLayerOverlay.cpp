/*
 * Draws a camera layer's current set into the owner's frame buffer: the grid first, then the
 * handles that the mode asks for. Perspective handles come from the stored guide points and the
 * vanishing data already in the set, while free handles have that data worked out again from the
 * camera at each draw. Positions are kept in canvas coordinates and turned into window coordinates
 * just before drawing.
 */
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraLayerObject.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// Colours are ARGB; the line colours carry a low alpha that the frame buffer keeps as it is.
const uint32_t kGuideLineColours[3] = {0x60000060, 0x60600000, 0x60006000};
const uint32_t kFreeLineColours[3] = {0xff0000ff, 0xffff0000, 0xff00ff00};
// By pair: 0 blue, 1 red, 2 green.
const uint32_t kPairColours[3] = {0xff0000ff, 0xffff0000, 0xff00ff00};
constexpr uint32_t kUnmatchedColour = 0xff000000;
constexpr uint32_t kPrincipalColour = 0x60600d0d;
constexpr uint32_t kFreeHandleColour = 0xffff2424;
constexpr int kAxisCircle = 12;
constexpr int kGuideEndCircle = 7;
constexpr int kGuidePointCircle = 11;
// Guide lines are drawn from end points in 1/128 window pixels.
constexpr int kFixedShift = 7;

void DrawCircleAt(DocumentWindow& d, KRWin32DIB* frame, const KRVector2Dbl& p, int diameter, uint32_t colour,
                  const VMRect* clip)
{
    const VMPoint at = d.CanvasToWindow(p.x, p.y);
    frame->DrawCircle(at.x, at.y, diameter, colour, clip);
}

// The three lines of the vanishing data across the window, lines 2, 1, 0 in turn; a null line is left out.
void DrawVanishingLines(DocumentWindow& d, KRWin32DIB* frame, const KRRenderVanishingData& data,
                        const uint32_t (&colours)[3], const VMRect* clip)
{
    for (int i = 2; i >= 0; i--) {
        const KRLine2Dbl& line = data.lines[i];
        VMPoint first, last;
        if (CameraSet::IsNullLine(line) || !d.ClipLineToView(line.a, line.b, line.c, first, last))
            continue;
        frame->DrawLine(first.x, first.y, last.x, last.y, colours[i], clip);
    }
}

// Rounds to the nearest 1/128 pixel; floor, unlike a plain cast, keeps the rounding even for
// negative coordinates left of or above the window. For example, 20.5 gives 2624.
int32_t ToFixed(double v)
{
    return static_cast<int32_t>(std::floor(v * (1 << kFixedShift) + 0.5));
}

} // namespace

// A layer that is not being edited stays hidden while the current extension layer claims the camera
// view for itself.
void CameraLayerObject::DrawOverlay(int mode, const VMRect* clip)
{
    if (!owner || !owner->GetFrameBuffer())
        return;
    // Mode -1 draws the grid without handles. Another camera layer being edited does not hide this
    // one, since its QueryByTag answers only query 0.
    if (mode == -1) {
        LayerObjectEx* edited = owner->CurrentExLayer();
        if (edited && edited->QueryByTag(static_cast<int>(kTypeTag), owner->exLayerProcess != nullptr ? 1 : 0))
            return;
    }
    CameraSet* set = GetCameraSet();
    if (!set)
        return;
    set->DrawGrid(clip, gridLines);
    if (mode == 0)
        DrawPerspectiveHandles(*set, clip);
    else if (mode == 1)
        DrawFreeHandles(*set, clip);
}

void CameraLayerObject::DrawPerspectiveHandles(CameraSet& set, const VMRect* clip)
{
    DocumentWindow& d = *owner;
    KRWin32DIB* frame = d.GetFrameBuffer();
    const KRRenderVanishingData& data = set.vanishing;
    if (data.count > 0) {
        DrawVanishingLines(d, frame, data, kGuideLineColours, clip);
        for (int i = 0; i < data.count && i < 3; i++) {
            const int match = set.axisMatch[i];
            // A solved point takes the colour of the guide pair it was matched to; the range test
            // keeps an unmatched index from reading outside the colour table.
            DrawCircleAt(d, frame, data.points[i], kAxisCircle,
                         match >= 0 && match < 3 ? kPairColours[match] : kUnmatchedColour, clip);
        }
        DrawCircleAt(d, frame, data.principalPoint, kAxisCircle, kPrincipalColour, clip);
    }
    // Zoom is a percentage. The ends are mapped here by hand to keep fractions of a pixel: at zoom
    // 200 with the canvas's left edge at 10, x = 5.25 becomes 20.5.
    const double zoom = d.zoom / 100.0;
    const double ox = d.canvasWindowRect.left, oy = d.canvasWindowRect.top;
    for (int pair = 2; pair >= 0; pair--) {
        for (int line = pair * 2; line <= pair * 2 + 1; line++) {
            const KRVector2Dbl& a = set.guidePoints[line * 2];
            const KRVector2Dbl& b = set.guidePoints[line * 2 + 1];
            frame->DrawLineFixed(kFixedShift, ToFixed(a.x * zoom + ox), ToFixed(a.y * zoom + oy),
                                 ToFixed(b.x * zoom + ox), ToFixed(b.y * zoom + oy), kPairColours[pair], clip);
            DrawCircleAt(d, frame, a, kGuideEndCircle, kPairColours[pair], clip);
            DrawCircleAt(d, frame, b, kGuideEndCircle, kPairColours[pair], clip);
        }
    }
    // Without solved vanishing data, the points held for the separate pairs are shown instead,
    // each only if flagged valid.
    if (data.count == 0) {
        for (int p = 0; p < 3; p++) {
            if (set.vpValid[p])
                DrawCircleAt(d, frame, set.vanishingPoints[p], kGuidePointCircle, kPairColours[p], clip);
        }
    }
}

void CameraLayerObject::DrawFreeHandles(CameraSet& set, const VMRect* clip)
{
    DocumentWindow& d = *owner;
    KRWin32DIB* frame = d.GetFrameBuffer();
    // Must run before anything below reads the data: the result depends on this canvas's size and
    // view mapping as well as on the camera, and it replaces what the set held.
    set.vanishing.Update(d.width, d.height, d.viewMapping, d.viewMapping + 2, set.camera);
    const KRRenderVanishingData& data = set.vanishing;
    if (data.count < 1)
        return;
    DrawVanishingLines(d, frame, data, kFreeLineColours, clip);
    for (int i = 0; i < data.count && i < 3; i++)
        DrawCircleAt(d, frame, data.points[i], kAxisCircle, kFreeHandleColour, clip);
    DrawCircleAt(d, frame, data.principalPoint, kAxisCircle, kFreeHandleColour, clip);
}
