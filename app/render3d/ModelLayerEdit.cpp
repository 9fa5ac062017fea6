// The model layer under the pointer: the plane mode picks a grid point, drags a rectangle on its grid
// plane and renders the models at the release; the marker mode places a marker square on the plane
// under the pointer. Overlays are added to the frame buffer by -128 per colour byte, so that drawing
// one again takes it off.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/render3d/CameraSet.h"
#include "app/render3d/KRRenderTransform.h"
#include "app/render3d/ModelLayerObject.h"
#include "app/render3d/ModelToolWindow.h"
#include "app/shell/AppSeams.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// The grid planes by index: XZ, YZ and XY, each spanned by its axis A and axis B.
const KRVector3Dbl kPlaneAxes[3][2] = {
    {{1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}},
    {{0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}},
    {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}},
};

constexpr int kOverlayAdd = -128;
constexpr double kPickPixels = 6.0;
constexpr double kDefaultStep = 0.001;

double Dot(const KRVector3Dbl& a, const KRVector3Dbl& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

KRVector3Dbl Minus(const KRVector3Dbl& a, const KRVector3Dbl& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// a + s x u + t x v.
KRVector3Dbl Span(const KRVector3Dbl& a, double s, const KRVector3Dbl& u, double t, const KRVector3Dbl& v)
{
    return {a.x + s * u.x + t * v.x, a.y + s * u.y + t * v.y, a.z + s * u.z + t * v.z};
}

// The value as a whole number of steps, halves away from zero. A step that is no positive finite
// number leaves the value as it is.
double Snapped(double value, double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return value;
    return std::round(value / step) * step;
}

KRVector4Dbl ToClip(const KRMatrix4& matrix, double x, double y, double z)
{
    const double* m = matrix.m;
    return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
            x * m[2] + y * m[6] + z * m[10] + m[14], x * m[3] + y * m[7] + z * m[11] + m[15]};
}

KRVector4Dbl ToClip(const KRMatrix4& matrix, const KRVector3Dbl& p)
{
    return ToClip(matrix, p.x, p.y, p.z);
}

} // namespace

bool KRBuildGridMesh(KRArray<KRVector3>& vertices, KRArray<int>& indices, KRArray<KRRenderModelMeshEdge>& edges,
                     int cellsX, int cellsZ, double sizeX, double sizeZ)
{
    vertices.RemoveAll();
    indices.RemoveAll();
    edges.RemoveAll();
    // The counts stay small enough that every index fits an int.
    constexpr int kMaxCells = 4096;
    if (cellsX < 1 || cellsZ < 1 || cellsX > kMaxCells || cellsZ > kMaxCells)
        return false;
    const int columns = cellsX + 1;
    if (!vertices.SetSize(columns * (cellsZ + 1)) || !indices.SetSize(cellsX * cellsZ * 6))
        return false;
    for (int j = 0; j <= cellsZ; j++) {
        for (int i = 0; i <= cellsX; i++) {
            KRVector3& v = vertices[j * columns + i];
            v.x = static_cast<float>(-sizeX * (cellsX - i) / cellsX);
            v.y = 0.0f;
            v.z = static_cast<float>(-sizeZ * j / cellsZ);
        }
    }
    int n = 0;
    for (int j = 0; j < cellsZ; j++) {
        for (int i = 0; i < cellsX; i++) {
            const int p = j * columns + i;
            const int q = p + 1;
            const int r = p + columns;
            const int s = r + 1;
            const int corners[6] = {p, r, q, s, q, r};
            for (int c : corners)
                indices[n++] = c;
        }
    }
    KRArray<int> sideEdges;
    if (!KRBuildWeldedEdges(vertices.GetData(), vertices.GetCount(), indices.GetData(), indices.GetCount() / 3, edges,
                            sideEdges)) {
        vertices.RemoveAll();
        indices.RemoveAll();
        return false;
    }
    return true;
}

KRVector2Dbl ModelLayerObject::CanvasPoint(const TabletStatus& status) const
{
    if (!owner)
        return {static_cast<double>(status.windowPosition.x), static_cast<double>(status.windowPosition.y)};
    const double x = status.windowPosition.x - owner->canvasWindowRect.left;
    const double y = status.windowPosition.y - owner->canvasWindowRect.top;
    if (owner->zoom == 100 || owner->zoom <= 0)
        return {x, y};
    return {x * 100.0 / owner->zoom, y * 100.0 / owner->zoom};
}

double ModelLayerObject::PickRadius() const
{
    const int zoom = owner && owner->zoom > 0 ? owner->zoom : 100;
    return kPickPixels * 100.0 / zoom;
}

// Item 1 runs the plane mode and item 2 the marker mode; the tool window's "選択" (item 0) leaves
// the press to nobody.
bool ModelLayerObject::OnPointerDown(TabletStatus& status, int, int item, bool)
{
    if (item != kModelEditPlane && item != kModelEditMarker)
        return false;
    CameraSet* set = GetToolWindow() ? GetCameraSet() : nullptr;
    if (!set)
        return false;
    return item == kModelEditPlane ? BeginPlane(status, set) : BeginMarker(status, set);
}

bool ModelLayerObject::BeginPlane(const TabletStatus& status, CameraSet* set)
{
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    const int picked = set->PickGridPoint(canvas, world, CanvasPoint(status), PickRadius());
    if (picked < 0 || picked > 2)
        return false;
    ModelToolWindow* window = GetToolWindow();
    mode = kModelEditPlane;
    editSet = set;
    snap = window->IsSnapOn() ? 1 : 0;
    step = window->GetStep();
    if (!(step > 0.0) || !std::isfinite(step))
        step = kDefaultStep;
    plane = picked;
    planeOrigin = KRVector3Dbl();
    axisA = kPlaneAxes[picked][0];
    axisB = kPlaneAxes[picked][1];
    overlayShown = 0;
    if (snap) {
        const KRVector3Dbl d = Minus(world, planeOrigin);
        startPoint = Span(planeOrigin, Snapped(Dot(d, axisA), step), axisA, Snapped(Dot(d, axisB), step), axisB);
    } else {
        startPoint = world;
    }
    currentPoint = startPoint;
    if (owner) {
        const double scale = (owner->zoom > 0 ? owner->zoom : 100) / 100.0;
        const POINT client = {
            static_cast<LONG>(std::floor(canvas.x * scale + 0.5)) + owner->canvasWindowRect.left,
            static_cast<LONG>(std::floor(canvas.y * scale + 0.5)) + owner->canvasWindowRect.top};
        AppSystemCursor(kAppCursorMove, owner->GetHandle(), client);
    }
    return true;
}

// A press beside the grid still chooses the marker mode; the marker shows once the pointer is over
// the grid.
bool ModelLayerObject::BeginMarker(const TabletStatus& status, CameraSet* set)
{
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    const int picked = set->PickGridPoint(canvas, world, CanvasPoint(status), PickRadius());
    if (!KRBuildGridMesh(markerVertices, markerIndices, markerEdges, 1, 1, 1.0, 1.0))
        return false;
    mode = kModelEditMarker;
    editSet = set;
    overlayShown = 0;
    if (picked >= 0) {
        markerPoint = world;
        ToggleOverlay();
        InvalidateOwner();
    }
    return true;
}

void ModelLayerObject::OnPointerMove(const TabletStatus& status)
{
    if (mode == kModelEditPlane)
        DragPlane(status, false);
    else if (mode == kModelEditMarker)
        DragMarker(status, false);
}

int ModelLayerObject::OnPointerUp(const TabletStatus& status)
{
    if (mode == kModelEditPlane)
        DragPlane(status, true);
    else if (mode == kModelEditMarker)
        DragMarker(status, true);
    return -1;
}

void ModelLayerObject::OnEndEdit(const TabletStatus&)
{
    if (mode == kModelEditPlane || mode == kModelEditMarker)
        EraseOverlay();
    InvalidateOwner();
}

void ModelLayerObject::DragPlane(const TabletStatus& status, bool release)
{
    EraseOverlay();
    if (!release) {
        KRVector2Dbl canvas;
        KRVector3Dbl world;
        if (editSet && editSet->PickOnPlane(canvas, world, CanvasPoint(status), PickRadius(), plane, planeOrigin,
                                            axisA, axisB)) {
            currentPoint = world;
            ToggleOverlay();
        }
    } else {
        RenderModels();
    }
    InvalidateOwner();
}

void ModelLayerObject::DragMarker(const TabletStatus& status, bool release)
{
    EraseOverlay();
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    if (editSet && editSet->PickGridPoint(canvas, world, CanvasPoint(status), PickRadius()) >= 0 && !release) {
        markerPoint = world;
        ToggleOverlay();
    }
    if (release && owner)
        owner->RefreshView();
    InvalidateOwner();
}

void ModelLayerObject::EraseOverlay()
{
    if (overlayShown)
        ToggleOverlay();
}

void ModelLayerObject::ToggleOverlay()
{
    KRMatrix4 viewProjection;
    overlayShown = overlayShown ? 0 : 1;
    if (!owner || !owner->GetFrameBuffer() || !editSet || !editSet->GetViewProjection(viewProjection))
        return;
    if (mode == kModelEditPlane)
        ToggleRectangle(viewProjection);
    else if (mode == kModelEditMarker)
        ToggleMarker(viewProjection);
}

void ModelLayerObject::ToggleRectangle(const KRMatrix4& viewProjection)
{
    const KRVector3Dbl d = Minus(currentPoint, startPoint);
    double v = Dot(d, axisA);
    double u = Dot(d, axisB);
    if (snap) {
        v = Snapped(v, step);
        u = Snapped(u, step);
    }
    const KRVector3Dbl corners[4] = {startPoint, Span(startPoint, v, axisA, 0.0, axisB),
                                     Span(startPoint, v, axisA, u, axisB), Span(startPoint, 0.0, axisA, u, axisB)};
    for (int i = 0; i < 4; i++)
        ToggleSegment(ToClip(viewProjection, corners[i]), ToClip(viewProjection, corners[(i + 1) % 4]));
}

void ModelLayerObject::ToggleMarker(const KRMatrix4& viewProjection)
{
    const int count = markerVertices.GetCount();
    if (!projectedVertices.SetSize(count))
        return;
    for (int i = 0; i < count; i++) {
        const KRVector3& v = markerVertices[i];
        const KRVector4Dbl c = ToClip(viewProjection, v.x + markerPoint.x, v.y + markerPoint.y, v.z + markerPoint.z);
        projectedVertices[i] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z),
                                static_cast<float>(c.w)};
    }
    for (int i = 0; i < markerEdges.GetCount(); i++) {
        const KRRenderModelMeshEdge& edge = markerEdges[i];
        if (edge.first < 0 || edge.second < 0 || edge.first >= count || edge.second >= count)
            continue;
        const KRVector4& a = projectedVertices[edge.first];
        const KRVector4& b = projectedVertices[edge.second];
        ToggleSegment({a.x, a.y, a.z, a.w}, {b.x, b.y, b.z, b.w});
    }
}

// The last pixel of each segment is left out, so that the corners the sides share are not added
// twice; each pixel of a segment is added once, which drawing the same segments again undoes.
void ModelLayerObject::ToggleSegment(const KRVector4Dbl& from, const KRVector4Dbl& to)
{
    KRWin32DIB* frame = owner->GetFrameBuffer();
    KRVector4Dbl a = from, b = to;
    if (!editSet || !owner->ProjectSegment3D(editSet->camera, a, b, true))
        return;
    const VMPoint p = owner->CanvasToWindow(a.x, a.y);
    const VMPoint q = owner->CanvasToWindow(b.x, b.y);
    frame->AddColorLine(p.x, p.y, q.x, q.y, kOverlayAdd, kOverlayAdd, kOverlayAdd, false);
}

// The renderer's target is the owner's canvas as it is now, which may differ from the picture's size
// after the canvas changed: only the rows and columns both hold are copied.
void ModelLayerObject::RenderModels()
{
    if (!owner)
        return;
    KRRender3D& renderer = owner->render3D;
    KRRenderTransform transform;
    transform.Reset();
    transform.position = {0.0, 0.0, -1.0};
    transform.UpdateLocal();
    transform.UpdateWorld(nullptr);
    renderer.SetCamera(&camera);
    renderer.SetLights(&lights);
    renderer.Clear(0);
    for (int i = 0; i < models.GetCount(); i++) {
        if (models[i] && models[i]->visible)
            renderer.Render(models[i], &transform, 0);
    }
    if (picture) {
        uint32_t* pixels = picture->GetPixels();
        // The renderer's colour plane opens the document's stroke buffer (its depths follow it).
        const uint32_t* colours =
            renderer.HasTarget() ? reinterpret_cast<const uint32_t*>(owner->strokeBuffer) : nullptr;
        const int pw = picture->GetWidth();
        const int ph = picture->GetHeight();
        if (pixels) {
            std::memset(pixels, 0, static_cast<size_t>(pw) * ph * 4);
            const int rw = renderer.GetWidth();
            const int columns = std::min(pw, rw);
            const int rows = std::min(ph, renderer.GetHeight());
            for (int y = 0; colours && y < rows; y++)
                std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pw, colours + static_cast<ptrdiff_t>(y) * rw,
                       static_cast<size_t>(columns) * 4);
        }
    }
    owner->RecompositeAll();
}

void ModelLayerObject::InvalidateOwner()
{
    if (owner)
        owner->Invalidate(nullptr);
}

KRString ModelLayerObject::GetStatusText(const TabletStatus& status)
{
    CameraSet* set = GetCameraSet();
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    if (!set || set->PickGridPoint(canvas, world, CanvasPoint(status), PickRadius()) < 0)
        return KRString();
    return KRVector3ToString(world.x, world.y, world.z);
}
