#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraSet.h"
#include "app/render3d/KRRenderMath.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// Each grid plane is spanned by two world axes (0 X, 1 Y, 2 Z) and has the third as its normal.
struct GridPlane {
    int axisA;
    int axisB;
    int normal;
    uint32_t lineColour;
    uint32_t centreColour;
};
const GridPlane kPlanes[3] = {
    {0, 2, 1, 0xff000060, 0xffc00000}, // XZ
    {1, 2, 0, 0xff006000, 0xff0000c0}, // YZ
    {0, 1, 2, 0xff600000, 0xff00c000}, // XY
};

double& Component(KRVector3Dbl& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

double Component(const KRVector3Dbl& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

KRVector3Dbl Axis(int axis)
{
    KRVector3Dbl v;
    Component(v, axis) = 1.0;
    return v;
}

double Dot(const KRVector3Dbl& a, const KRVector3Dbl& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

KRVector3Dbl Along(const KRVector3Dbl& from, const KRVector3Dbl& direction, double t)
{
    return {from.x + direction.x * t, from.y + direction.y * t, from.z + direction.z * t};
}

double Length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

// The camera's view and projection for the owner's canvas, and the mapping of its normalised
// coordinates to canvas pixels, composed once per call.
struct GridView {
    DocumentWindow* owner = nullptr;
    KRMatrix4 matrix;
    KRVector3Dbl eye;
    double centre[2] = {};
    double scale[2] = {};
    double offset[2] = {};
    double nearPlane = 0.0;

    bool Init(const CameraSet& set)
    {
        owner = set.owner;
        if (!owner || !set.HasCameraToFollow())
            return false;
        const KRRenderCamera& camera = set.camera;
        for (int i = 0; i < 2; i++) {
            centre[i] = owner->viewMapping[i];
            scale[i] = owner->viewMapping[2 + i];
        }
        if (std::fabs(scale[0]) < kKRVectorEpsilon || std::fabs(scale[1]) < kKRVectorEpsilon)
            return false;
        offset[0] = camera.viewOffsetX;
        offset[1] = camera.viewOffsetY;
        nearPlane = camera.nearPlane;
        KRMatrix4 rotation, projection;
        camera.GetViewRotation(&rotation);
        camera.GetProjection(&projection, owner->width, owner->height, 0.0);
        const KRMatrix4 toEye = KRRenderTranslation(-camera.eye.x, -camera.eye.y, -camera.eye.z);
        // The turntable camera turns the world about the origin after moving it; the others move, then
        // turn. The eye of a turntable camera is where the inverse view puts the origin.
        const KRMatrix4 view =
            camera.mode == kCameraTurntable ? KRRenderProduct(rotation, toEye) : KRRenderProduct(toEye, rotation);
        eye = camera.eye;
        if (camera.mode == kCameraTurntable) {
            KRMatrix4 inverse;
            view.GetInverse(&inverse);
            const double w = inverse.m[15] != 0.0 ? inverse.m[15] : 1.0;
            eye = {inverse.m[12] / w, inverse.m[13] / w, inverse.m[14] / w};
        }
        matrix = KRRenderProduct(view, projection);
        return true;
    }
    KRVector4Dbl Clip(const KRVector3Dbl& p) const
    {
        const double* m = matrix.m;
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14], p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15]};
    }
    // In front of the camera, judged in single precision as the renderer does.
    bool InFront(const KRVector3Dbl& p) const { return static_cast<float>(Clip(p).w) > 0.0f; }
    // The canvas position of a point at or beyond the near plane.
    bool Project(const KRVector3Dbl& p, KRVector2Dbl& canvas) const
    {
        const KRVector4Dbl c = Clip(p);
        if (!(c.w >= nearPlane) || c.w == 0.0)
            return false;
        canvas = {(c.x / c.w + offset[0]) * scale[0] + centre[0], (c.y / c.w + offset[1]) * scale[1] + centre[1]};
        return true;
    }
    bool Ray(const KRVector2Dbl& point, KRVector3Dbl& direction) const
    {
        const double ndc[2] = {(point.x - (centre[0] + offset[0] * scale[0])) / scale[0],
                               (point.y - (centre[1] + offset[1] * scale[1])) / scale[1]};
        return matrix.GetRayDirection(&direction, ndc);
    }
    // Where the ray meets the plane through origin with the normal, in front of the camera.
    bool Intersect(const KRVector3Dbl& direction, const KRVector3Dbl& origin, const KRVector3Dbl& normal,
                   KRVector3Dbl& out) const
    {
        const double d = Dot(direction, normal);
        if (!(std::fabs(d) >= kKRVectorEpsilon))
            return false;
        const KRVector3Dbl toOrigin = {origin.x - eye.x, origin.y - eye.y, origin.z - eye.z};
        out = Along(eye, direction, Dot(toOrigin, normal) / d);
        return InFront(out);
    }
};

// The node of a grid plane nearest to a point on it, by whole spacing steps from the plane's origin,
// halves away from zero. The step count is checked against the extent while still a double: a far
// intersection gives a quotient no integer can hold.
bool NearestNode(const CameraSet& set, int plane, const KRVector3Dbl& at, int node[3], KRVector3Dbl& world)
{
    const KRVector3Dbl& origin = set.gridOrigins[plane];
    world = origin;
    for (int axis = 0; axis < 3; axis++) {
        const double steps = std::round((Component(at, axis) - Component(origin, axis)) / set.gridSpacing);
        if (!(std::fabs(steps) <= set.gridLineCounts[axis]))
            return false;
        node[axis] = static_cast<int>(steps);
        Component(world, axis) += node[axis] * set.gridSpacing;
    }
    return true;
}

// The segment from a node one step along the axis, towards the side of the point on the plane; false
// when that neighbour lies outside the grid.
bool NeighbourStep(const CameraSet& set, int axis, const int node[3], const KRVector3Dbl& nodeWorld,
                   const KRVector3Dbl& at, KRVector3Dbl& neighbour)
{
    const int step = Component(at, axis) >= Component(nodeWorld, axis) ? 1 : -1;
    if (std::abs(node[axis] + step) > set.gridLineCounts[axis])
        return false;
    neighbour = nodeWorld;
    Component(neighbour, axis) += step * set.gridSpacing;
    return true;
}

// The projected ends of a 3D segment, cut at the near plane.
bool ProjectEnds(const GridView& view, const CameraSet& set, const KRVector3Dbl& a, const KRVector3Dbl& b,
                 KRVector2Dbl& pa, KRVector2Dbl& pb)
{
    KRVector4Dbl p = view.Clip(a), q = view.Clip(b);
    if (!view.owner->ProjectSegment3D(set.camera, p, q, false))
        return false;
    pa = {p.x, p.y};
    pb = {q.x, q.y};
    return true;
}

// The foot of the point on the line, put on whole window pixels at the owner's zoom and back.
KRVector2Dbl SnapToWindowPixel(const DocumentWindow& owner, const KRVector2Dbl& foot)
{
    const double zoom = owner.zoom / 100.0;
    const double wx = static_cast<double>(static_cast<int64_t>(foot.x * zoom + owner.canvasWindowRect.left));
    const double wy = static_cast<double>(static_cast<int64_t>(foot.y * zoom + owner.canvasWindowRect.top));
    KRVector2Dbl out;
    owner.WindowToCanvas(wx, wy, out.x, out.y);
    return out;
}

// The best candidate of a grid pick so far.
struct GridPick {
    int plane = -1;
    int code = -1;  // node: plane; line: 3 + 2 x plane + axis index; -1 not within the radius
    bool hit = false; // a node lies within the radius: no more lines are tried
    bool candidate = false;
    double distance = 0.0;
    KRVector2Dbl canvas;
    KRVector3Dbl world;
};

// One plane's turn of a grid pick: its nearest node, then, while no node was hit, the lines from it.
void PickPlane(const GridView& view, const CameraSet& set, int plane, const KRVector3Dbl& direction,
               const KRVector2Dbl& point, double radius, GridPick& best)
{
    const GridPlane& table = kPlanes[plane];
    KRVector3Dbl at, nodeWorld;
    int node[3];
    if (!view.Intersect(direction, set.gridOrigins[plane], Axis(table.normal), at) ||
        !NearestNode(set, plane, at, node, nodeWorld))
        return;
    KRVector2Dbl nodeCanvas;
    if (!view.Project(nodeWorld, nodeCanvas))
        return;
    const double distance = Length(nodeCanvas.x - point.x, nodeCanvas.y - point.y);
    if (!best.candidate || distance < best.distance) {
        best.candidate = true;
        best.plane = plane;
        best.distance = distance;
        if (distance <= radius) {
            best.canvas = nodeCanvas;
            best.world = nodeWorld;
            best.hit = true;
            best.code = plane;
        } else {
            best.canvas = point;
            best.world = at;
            best.code = -1;
        }
    }
    if (best.hit)
        return;
    const int axes[2] = {table.axisA, table.axisB};
    for (int i = 0; i < 2; i++) {
        KRVector3Dbl neighbour;
        KRVector2Dbl a, b;
        KRLine2Dbl line;
        if (!NeighbourStep(set, axes[i], node, nodeWorld, at, neighbour) ||
            !ProjectEnds(view, set, nodeWorld, neighbour, a, b) || !line.SetPoints(a, b, false, kKRVectorEpsilon))
            continue;
        const double signedDistance = line.a * point.x + line.b * point.y + line.c;
        const double lineDistance = std::fabs(signedDistance);
        if (lineDistance > radius || lineDistance >= best.distance)
            continue;
        const KRVector2Dbl foot = {point.x - signedDistance * line.a, point.y - signedDistance * line.b};
        best.canvas = SnapToWindowPixel(*view.owner, foot);
        best.world = at;
        KRVector3Dbl snapped, snappedAt;
        if (view.Ray(best.canvas, snapped) &&
            view.Intersect(snapped, set.gridOrigins[plane], Axis(table.normal), snappedAt))
            best.world = snappedAt;
        best.plane = plane;
        best.distance = lineDistance;
        best.code = 3 + 2 * plane + i;
    }
}

// The grid pick over the planes XY, YZ, XZ in that order.
bool PickGrid(const CameraSet& set, const GridView& view, const KRVector2Dbl& point, double radius, int excluded,
              KRVector3Dbl& direction, GridPick& best)
{
    if (set.gridPlanes == 0 || !view.Ray(point, direction))
        return false;
    for (int plane = 2; plane >= 0; plane--) {
        if (plane != excluded && (set.gridPlanes & (1 << plane)))
            PickPlane(view, set, plane, direction, point, radius, best);
    }
    return true;
}

double PointDistance(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    double d = Length(a.x - b.x, a.y - b.y);
    return d < kKRVectorEpsilon ? 0.0 : d;
}

bool WithinRadius(const KRVector2Dbl& a, const KRVector2Dbl& b, double radius)
{
    const double dx = a.x - b.x, dy = a.y - b.y;
    return radius * radius - (dx * dx + dy * dy) >= -kKRVectorEpsilon;
}

} // namespace

bool CameraSet::IsNullLine(const KRLine2Dbl& line)
{
    return std::fabs(line.a) < kKRVectorEpsilon && std::fabs(line.b) < kKRVectorEpsilon &&
           std::fabs(line.c) < kKRVectorEpsilon;
}

bool CameraSet::HasCameraToFollow() const
{
    return mode == kCameraSetFree || vanishing.count > 0;
}

// The first guide line within the radius decides; its nearer end is the handle.
int CameraSet::HitGuideHandle(const KRVector2Dbl& point, double radius) const
{
    for (int line = 0; line < kGuidePointCount / 2; line++) {
        const KRVector2Dbl& a = guidePoints[line * 2];
        const KRVector2Dbl& b = guidePoints[line * 2 + 1];
        KRLine2Dbl through;
        if (!through.SetPoints(a, b, false, kKRVectorEpsilon))
            continue;
        if (std::fabs(through.a * point.x + through.b * point.y + through.c) > radius)
            continue;
        return kFirstGuideHandle + line * 2 + (PointDistance(point, b) < PointDistance(point, a) ? 1 : 0);
    }
    return -1;
}

// The vertical vanishing point, when found, is the last of the points and is tried first; the
// horizontal ones, the lines and the principal point follow.
int CameraSet::HitFreeHandle(const KRVector2Dbl& point, double radius) const
{
    int n = vanishing.count;
    if (n < 1 || n > 3)
        return -1;
    if (vanishing.verticalFound) {
        if (WithinRadius(point, vanishing.points[n - 1], radius))
            return 16;
        n--;
    }
    if (vanishing.horizontalFound) {
        for (int i = 0; i < n; i++) {
            if (WithinRadius(point, vanishing.points[i], radius))
                return 17 + i;
        }
    }
    for (int i = 0; i < 3; i++) {
        const KRLine2Dbl& line = vanishing.lines[i];
        if (!CameraSet::IsNullLine(line) && std::fabs(line.a * point.x + line.b * point.y + line.c) <= radius)
            return 13 + i;
    }
    return WithinRadius(point, vanishing.principalPoint, radius) ? 12 : -1;
}

int CameraSet::PickGridPoint(KRVector2Dbl& canvas, KRVector3Dbl& world, const KRVector2Dbl& point, double radius)
{
    GridView view;
    GridPick best;
    KRVector3Dbl direction;
    if (!view.Init(*this) || !PickGrid(*this, view, point, radius, -1, direction, best) || !best.candidate)
        return -1;
    canvas = best.canvas;
    world = best.world;
    return best.plane;
}

// With snap and nothing within the radius, the plane the eye is nearest to by the normal's measure
// serves the drag; the measure is taken from the world origin, which is enough to choose a usable
// plane.
int CameraSet::PickGridHandle(KRVector2Dbl& canvas, KRVector3Dbl& world, const KRVector2Dbl& point, double radius,
                              int excludedPlane, bool snap)
{
    GridView view;
    GridPick best;
    KRVector3Dbl direction;
    if (!view.Init(*this) || !PickGrid(*this, view, point, radius, excludedPlane, direction, best))
        return -1;
    if (best.candidate && best.code >= 0) {
        canvas = best.canvas;
        world = best.world;
        return best.code;
    }
    if (!snap)
        return -1;
    int chosen = -1;
    double chosenMeasure = 0.0;
    KRVector3Dbl chosenAt;
    for (int plane = 0; plane < 3; plane++) {
        KRVector3Dbl at;
        if (plane == excludedPlane || !(gridPlanes & (1 << plane)) ||
            !view.Intersect(direction, gridOrigins[plane], Axis(kPlanes[plane].normal), at))
            continue;
        const double measure = std::fabs(Dot(Axis(kPlanes[plane].normal), view.eye));
        if (chosen < 0 || measure < chosenMeasure) {
            chosen = plane;
            chosenMeasure = measure;
            chosenAt = at;
        }
    }
    if (chosen < 0)
        return -1;
    world = chosenAt;
    if (!view.Project(chosenAt, canvas))
        canvas = point;
    return 9 + chosen;
}

bool CameraSet::PickOnPlane(KRVector2Dbl& canvas, KRVector3Dbl& world, const KRVector2Dbl& point, double radius,
                            int planeRow, const KRVector3Dbl& planePoint, const KRVector3Dbl& u, const KRVector3Dbl& v)
{
    GridView view;
    KRVector3Dbl direction, normal, at;
    if (!view.Init(*this) || !view.Ray(point, direction))
        return false;
    normal.SetCross(u, v);
    if (!view.Intersect(direction, planePoint, normal, at))
        return false;
    int node[3];
    KRVector3Dbl nodeWorld;
    KRVector2Dbl nodeCanvas;
    if (planeRow >= 0 && planeRow <= 2 && (gridPlanes & (1 << planeRow)) &&
        NearestNode(*this, planeRow, at, node, nodeWorld) && view.Project(nodeWorld, nodeCanvas)) {
        if (Length(nodeCanvas.x - point.x, nodeCanvas.y - point.y) <= radius) {
            canvas = nodeCanvas;
            world = nodeWorld;
            return true;
        }
        const int axes[2] = {kPlanes[planeRow].axisA, kPlanes[planeRow].axisB};
        for (int axis : axes) {
            KRVector3Dbl neighbour;
            KRVector2Dbl a, b;
            if (!NeighbourStep(*this, axis, node, nodeWorld, at, neighbour) ||
                !ProjectEnds(view, *this, nodeWorld, neighbour, a, b))
                continue;
            double distance = 0.0;
            const double t = KRProjectPointOnLine(point, a, b, &distance);
            if (!(t >= 0.0 && t <= 1.0) || !(std::fabs(distance) <= radius))
                continue;
            canvas = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
            world = {nodeWorld.x + (neighbour.x - nodeWorld.x) * t, nodeWorld.y + (neighbour.y - nodeWorld.y) * t,
                     nodeWorld.z + (neighbour.z - nodeWorld.z) * t};
            return true;
        }
    }
    canvas = point;
    world = at;
    return true;
}

// The lines of one plane's grid around the origin: direction 0 runs the lines along axis b, spaced
// along axis a; direction 1 the other way round. Each is handed to line(direction, k, count, a, b).
namespace {
template <typename Line>
void ForEachPlaneLine(const CameraSet& set, int plane, const KRVector3Dbl& o, Line line)
{
    const GridPlane& table = kPlanes[plane];
    const double s = set.gridSpacing;
    for (int direction = 0; direction < 2; direction++) {
        const int u = direction == 0 ? table.axisB : table.axisA;
        const int v = direction == 0 ? table.axisA : table.axisB;
        const int nu = set.gridLineCounts[u], nv = set.gridLineCounts[v];
        for (int k = -nv; k <= nv; k++) {
            KRVector3Dbl a = o, b = o;
            Component(a, u) -= nu * s;
            Component(b, u) += nu * s;
            Component(a, v) += k * s;
            Component(b, v) += k * s;
            if (!line(direction, k, nv, a, b))
                return;
        }
    }
}
} // namespace

bool CameraSet::GetViewRay(const KRVector2Dbl& point, KRVector3Dbl& eye, KRVector3Dbl& direction) const
{
    GridView view;
    if (!view.Init(*this) || !view.Ray(point, direction))
        return false;
    eye = view.eye;
    return true;
}

bool CameraSet::IsInFront(const KRVector3Dbl& point) const
{
    GridView view;
    return view.Init(*this) && view.InFront(point);
}

void CameraSet::TogglePlanePreview(int plane, const KRVector3Dbl& origin)
{
    GridView view;
    if (plane < 0 || plane > 2 || !owner || !owner->GetFrameBuffer() || !view.Init(*this))
        return;
    ForEachPlaneLine(*this, plane, origin, [&](int, int, int, const KRVector3Dbl& a, const KRVector3Dbl& b) {
        owner->DrawSegment3D(camera, view.Clip(a), view.Clip(b), 0, 2, nullptr);
        return true;
    });
    const int axis = kPlanes[plane].normal;
    KRVector3Dbl a = origin, b = origin;
    Component(a, axis) -= gridLineCounts[axis] * gridSpacing;
    Component(b, axis) += gridLineCounts[axis] * gridSpacing;
    owner->DrawSegment3D(camera, view.Clip(a), view.Clip(b), 0, 2, nullptr);
}

void CameraSet::DrawGrid(const VMRect* clip, KRArray<KRVector3Dbl> (&lines)[12])
{
    GridView view;
    if (!owner || !owner->GetFrameBuffer() || !view.Init(*this))
        return;
    for (int plane = 0; plane < 3; plane++) {
        if (!(gridPlanes & (1 << plane)))
            continue;
        const GridPlane& table = kPlanes[plane];
        bool sized = true;
        ForEachPlaneLine(*this, plane, gridOrigins[plane],
                         [&](int direction, int k, int nv, const KRVector3Dbl& a, const KRVector3Dbl& b) {
                             KRArray<KRVector3Dbl>& starts = lines[plane * 4 + direction * 2];
                             KRArray<KRVector3Dbl>& ends = lines[plane * 4 + direction * 2 + 1];
                             if (k == -nv && (!starts.SetSize(2 * nv + 1) || !ends.SetSize(2 * nv + 1))) {
                                 sized = false;
                                 return false;
                             }
                             starts[k + nv] = a;
                             ends[k + nv] = b;
                             owner->DrawSegment3D(camera, view.Clip(a), view.Clip(b),
                                                  k == 0 ? table.centreColour : table.lineColour, 0, clip);
                             return true;
                         });
        if (!sized)
            return;
    }
}

bool CameraSet::GetViewProjection(KRMatrix4& matrix) const
{
    GridView view;
    if (!view.Init(*this))
        return false;
    matrix = view.matrix;
    return true;
}
