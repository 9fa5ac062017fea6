#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerBlock.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/KRRenderMath.h"
#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegenerate = 1e-6;
// Vanishing-point handles snap angles to 5 degrees and the view size to tenths.
constexpr double kAngleStep = 0.08726646259971647;
constexpr double kSizeStep = 0.1;
constexpr double kMinViewSize = 0.1;
constexpr double kMaxViewSize = 10.0;
constexpr int kPreviewCircle = 12;

// Handles of a free set.
constexpr int kPrincipalHandle = 12;
constexpr int kLine0Handle = 13;
constexpr int kVerticalHandle = 16;
constexpr int kFirstSideHandle = 17;

double Wrap(double angle)
{
    if (!std::isfinite(angle))
        return 0.0;
    angle = std::fmod(angle + kPi, 2.0 * kPi);
    if (angle < 0.0)
        angle += 2.0 * kPi;
    return angle - kPi;
}

// Multiples of the step, halves away from zero.
double Snap(double value, double step)
{
    return std::round(value / step) * step;
}

double Clamp(double value, double low, double high)
{
    return value < low ? low : value > high ? high : value;
}

KRVector2Dbl Sub(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return {a.x - b.x, a.y - b.y};
}

double Dot(const KRVector2Dbl& a, const KRVector2Dbl& b)
{
    return a.x * b.x + a.y * b.y;
}

double Length(const KRVector2Dbl& a)
{
    return std::sqrt(Dot(a, a));
}

// Row vector times the upper 3 x 3 of m, or of its transpose.
KRVector3Dbl Turn(const KRVector3Dbl& v, const KRMatrix4& m, bool transposed)
{
    const double* a = m.m;
    if (transposed)
        return {v.x * a[0] + v.y * a[1] + v.z * a[2], v.x * a[4] + v.y * a[5] + v.z * a[6],
                v.x * a[8] + v.y * a[9] + v.z * a[10]};
    return {v.x * a[0] + v.y * a[4] + v.z * a[8], v.x * a[1] + v.y * a[5] + v.z * a[9],
            v.x * a[2] + v.y * a[6] + v.z * a[10]};
}

// The mapping between canvas points and camera-space directions of one camera on the document's
// viewport: canvas = (ndc + view offset) x scale + origin.
struct FreeView {
    const KRRenderCamera& camera;
    double origin[2];
    double scale[2];
    double sx = 0.0, sy = 0.0; // ndc per camera-space unit at depth 1

    FreeView(const KRRenderCamera& c, const DocumentWindow& d) : camera(c)
    {
        origin[0] = d.viewMapping[0];
        origin[1] = d.viewMapping[1];
        scale[0] = d.viewMapping[2];
        scale[1] = d.viewMapping[3];
        if (d.width > 0)
            sx = d.height * c.viewWidth / d.width;
        sy = c.viewHeight;
    }
    bool Usable() const
    {
        return std::fabs(scale[0]) >= kDegenerate && std::fabs(scale[1]) >= kDegenerate &&
               std::fabs(sx) >= kDegenerate && std::fabs(sy) >= kDegenerate;
    }
    // The camera-space direction at depth 1 through a canvas point.
    KRVector3Dbl Direction(const KRVector2Dbl& p) const
    {
        return {((p.x - origin[0]) / scale[0] - camera.viewOffsetX) / sx,
                ((p.y - origin[1]) / scale[1] - camera.viewOffsetY) / sy, -1.0};
    }
    // A canvas offset from the principal point as a camera-space offset at depth 1.
    KRVector2Dbl Offset(const KRVector2Dbl& delta) const
    {
        return {delta.x / scale[0] / sx, delta.y / scale[1] / sy};
    }
};

// The angle of a horizontal world direction about the vertical axis, as the yaw turn measures it.
double Heading(const KRVector3Dbl& v)
{
    return std::atan2(-v.z, v.x);
}

const KRVector3Dbl kHorizontalAxes[4] = {{0.0, 0.0, -1.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}, {-1.0, 0.0, 0.0}};

// The line's unit direction and unit normal; false for a null line.
bool LineFrame(const KRLine2Dbl& line, KRVector2Dbl& along, KRVector2Dbl& normal)
{
    const double length = std::sqrt(line.a * line.a + line.b * line.b);
    if (length < kDegenerate)
        return false;
    normal = {line.a / length, line.b / length};
    along = {line.b / length, -line.a / length};
    return true;
}

double LineDistance(const KRLine2Dbl& line, const KRVector2Dbl& p)
{
    const double length = std::sqrt(line.a * line.a + line.b * line.b);
    return length < kDegenerate ? 0.0 : (line.a * p.x + line.b * p.y + line.c) / length;
}

// The free drag's arithmetic on the set's camera: each operation writes the dragged camera.
class FreeDrag {
public:
    FreeDrag(const CameraSet& s, const KRRenderVanishingData& shown, const DocumentWindow& d, KRRenderCamera& out,
             const KRVector2Dbl& pressed, const KRVector2Dbl& p, double hitRadius, bool snapping)
        : set(s), vanishing(shown), view(s.camera, d), camera(out), press(pressed), pointer(p), radius(hitRadius),
          snap(snapping)
    {
        const KRRenderVanishingData& v = vanishing;
        sides = v.horizontalFound ? v.count - (v.verticalFound ? 1 : 0) : 0;
        hasVertical = v.verticalFound && v.count > 0;
    }

    bool Usable() const
    {
        return view.Usable();
    }

    void ViewOffset()
    {
        camera.viewOffsetX = (pointer.x - view.origin[0]) / view.scale[0];
        camera.viewOffsetY = (pointer.y - view.origin[1]) / view.scale[1];
        Finish();
    }

    void Roll()
    {
        camera.roll = Wrap(set.camera.roll + TurnAngle());
        Finish();
    }

    // The yaw by the pointer's turn; its sign follows the way a horizontal axis turns on the view.
    void YawByTurn()
    {
        camera.yaw = Wrap(set.camera.yaw + (vanishing.primaryAxis == kAxisPlusY ? -1.0 : 1.0) * TurnAngle());
        Finish();
    }

    // Side point i goes to the target on line 0.
    void YawFromSide(int i, const KRVector2Dbl& target)
    {
        const int axis = SideAxis(i);
        if (axis < 0)
            return;
        // The direction the axis must take before the pitch and roll turn it: the target's camera-space
        // direction turned back by them.
        const KRMatrix4 tilt = KRRenderProduct(KRRenderRotationX(set.camera.pitch), KRRenderRotationZ(set.camera.roll));
        const KRVector3Dbl world = Turn(view.Direction(target), tilt, true);
        if (std::hypot(world.x, world.z) < kDegenerate)
            return;
        double yaw = Wrap(Heading(world) - Heading(kHorizontalAxes[axis]));
        if (snap)
            yaw = Wrap(Snap(yaw, kAngleStep));
        camera.yaw = yaw;
        Finish();
    }

    // Side point i slides along line 0 by the pointer's movement along it.
    void SlideSide(int i)
    {
        KRVector2Dbl along, normal;
        if (i < 0 || i >= sides || !LineFrame(vanishing.lines[0], along, normal))
            return;
        const double moved = Dot(Sub(pointer, press), along);
        const KRVector2Dbl& p = vanishing.points[i];
        YawFromSide(i, {p.x + moved * along.x, p.y + moved * along.y});
    }

    // Side point i goes where the line from the vertical point through the pointer (without one, the
    // perpendicular to line 0) meets line 0.
    void SideOnLine0(int i)
    {
        KRVector2Dbl along, normal;
        if (i < 0 || i >= sides || !LineFrame(vanishing.lines[0], along, normal))
            return;
        KRVector2Dbl direction = normal;
        if (hasVertical) {
            const KRVector2Dbl towards = Sub(vanishing.points[vanishing.count - 1], pointer);
            const double length = Length(towards);
            // Along line 0 (within 5 degrees) the crossing runs away: the perpendicular serves.
            if (length >= kDegenerate && std::fabs(Dot(towards, normal)) / length > std::sin(kAngleStep))
                direction = {towards.x / length, towards.y / length};
        }
        const double across = Dot(direction, normal);
        if (std::fabs(across) < kDegenerate)
            return;
        const double t = -LineDistance(vanishing.lines[0], pointer) / across;
        YawFromSide(i, {pointer.x + t * direction.x, pointer.y + t * direction.y});
    }

    // Line 0 moves across to pass through the pointer.
    void PitchFromHorizon()
    {
        const KRVector3Dbl q = UnRolled(view.Direction(pointer));
        SetPitch(std::fabs(q.z) < kDegenerate ? (q.y > 0.0 ? kPi / 2 : -kPi / 2) : std::atan(-q.y / q.z));
    }

    // The vertical point follows the pointer along the perpendicular to line 0 through the principal
    // point.
    void PitchFromVertical()
    {
        const KRVector2Dbl& principal = vanishing.principalPoint;
        KRVector2Dbl along, normal;
        if (!LineFrame(vanishing.lines[0], along, normal)) {
            if (!hasVertical)
                return;
            const KRVector2Dbl towards = Sub(vanishing.points[vanishing.count - 1], principal);
            const double length = Length(towards);
            if (length < kDegenerate)
                return;
            normal = {towards.x / length, towards.y / length};
        }
        const double across = Dot(Sub(pointer, principal), normal);
        const KRVector3Dbl q = UnRolled(view.Direction({principal.x + across * normal.x,
                                                        principal.y + across * normal.y}));
        // The point shown is the image of +Y or of -Y, whichever lies ahead.
        const double up = vanishing.directions[kAxisPlusY].z < 0.0 ? 1.0 : -1.0;
        SetPitch(std::atan2(up * q.z, up * q.y));
    }

    // The pointer's distance across the line through the principal point perpendicular to the
    // element, over the element's distance, scales the set's view size.
    void ViewSize(const KRVector2Dbl& element, double minimum)
    {
        const KRVector2Dbl& principal = vanishing.principalPoint;
        const KRVector2Dbl towards = Sub(element, principal);
        const double distance = Length(towards);
        if (distance < kDegenerate)
            return;
        const KRVector2Dbl unit = {towards.x / distance, towards.y / distance};
        const double reach = std::fmax(Dot(Sub(pointer, principal), unit), 0.0);
        double size = set.camera.viewWidth * reach / std::fmax(distance, minimum);
        if (snap)
            size = Snap(size, kSizeStep);
        size = Clamp(size, kMinViewSize, kMaxViewSize);
        camera.viewWidth = camera.viewHeight = size;
        Finish();
    }

    // The foot of the perpendicular from the principal point on a line, or the press point when the
    // principal point lies on it.
    KRVector2Dbl LineElement(const KRLine2Dbl& line) const
    {
        const KRVector2Dbl& principal = vanishing.principalPoint;
        KRVector2Dbl along, normal;
        const double distance = LineDistance(line, principal);
        if (!LineFrame(line, along, normal) || std::fabs(distance) < kDegenerate)
            return press;
        return {principal.x - distance * normal.x, principal.y - distance * normal.y};
    }

    // The side point nearer to the press point.
    int NearestSide() const
    {
        int best = -1;
        double bestDistance = 0.0;
        for (int i = 0; i < sides; i++) {
            const double distance = Length(Sub(vanishing.points[i], press));
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        return best;
    }

    const CameraSet& set;
    const KRRenderVanishingData& vanishing; // of the set's camera at the press
    FreeView view;
    KRRenderCamera& camera;
    KRVector2Dbl press, pointer;
    double radius;
    bool snap;
    int sides = 0;
    bool hasVertical = false;

private:
    // The turn from the press point to the pointer about the principal point, in camera space.
    double TurnAngle() const
    {
        const KRVector2Dbl& principal = vanishing.principalPoint;
        const KRVector2Dbl a = view.Offset(Sub(press, principal));
        const KRVector2Dbl b = view.Offset(Sub(pointer, principal));
        if (Length(a) < kDegenerate || Length(b) < kDegenerate)
            return 0.0;
        return std::atan2(a.x * b.y - a.y * b.x, Dot(a, b));
    }

    KRVector3Dbl UnRolled(const KRVector3Dbl& v) const
    {
        const KRMatrix4 roll = KRRenderRotationZ(set.camera.roll);
        return Turn(v, roll, true);
    }

    void SetPitch(double pitch)
    {
        if (!std::isfinite(pitch))
            return;
        if (snap)
            pitch = Snap(pitch, kAngleStep);
        camera.pitch = Clamp(pitch, -kPi / 2, kPi / 2);
        Finish();
    }

    // The horizontal axis whose vanishing point is side point i.
    int SideAxis(int i) const
    {
        if (i < 0 || i >= sides)
            return -1;
        KRMatrix4 projection;
        int best = -1;
        double bestDistance = 0.0;
        for (int axis = 0; axis < 4; axis++) {
            const KRVector3Dbl c = vanishing.directions[axis];
            if (c.z >= -kDegenerate)
                continue;
            const KRVector2Dbl at = {(view.sx * c.x / -c.z + set.camera.viewOffsetX) * view.scale[0] + view.origin[0],
                                     (view.sy * c.y / -c.z + set.camera.viewOffsetY) * view.scale[1] + view.origin[1]};
            const double distance = Length(Sub(at, vanishing.points[i]));
            if (best < 0 || distance < bestDistance) {
                best = axis;
                bestDistance = distance;
            }
        }
        return best;
    }

    void Finish()
    {
        camera.ApplyAngles();
    }
};

} // namespace

// The table of handles and keys: Alt before Shift before Ctrl. Only the vanishing points snap.
void CameraLayerObject::FreeDragCamera(const TabletStatus& status)
{
    CameraSet* set = GetCameraSet();
    if (!set || !owner)
        return;
    dragCamera = set->camera;
    const bool point = dragHandle >= kVerticalHandle;
    FreeDrag drag(*set, pressVanishing, *owner, dragCamera, dragStart, {status.x, status.y}, GetHitRadius(), point);
    if (!drag.Usable())
        return;
    const KRRenderVanishingData& v = pressVanishing;
    const bool nearPrincipal = Length(Sub(dragStart, v.principalPoint)) <= GetHitRadius();
    if (dragHandle == kPrincipalHandle) {
        drag.ViewOffset();
        return;
    }
    if (status.alt) {
        if (nearPrincipal) {
            drag.ViewOffset();
        } else if (dragHandle == kVerticalHandle && drag.hasVertical) {
            drag.ViewSize(v.points[v.count - 1], 0.0);
        } else if (dragHandle >= kFirstSideHandle) {
            drag.ViewSize(v.points[dragHandle - kFirstSideHandle], 0.0);
        } else {
            drag.ViewSize(drag.LineElement(v.lines[dragHandle - kLine0Handle]), GetHitRadius());
        }
        return;
    }
    if (status.shift) {
        drag.Roll();
        return;
    }
    if (dragHandle == kLine0Handle) {
        if (status.ctrl)
            drag.PitchFromHorizon();
        else
            drag.SlideSide(drag.NearestSide());
    } else if (dragHandle < kVerticalHandle) {
        if (status.ctrl)
            drag.PitchFromVertical();
        else if (drag.sides > 0)
            drag.SideOnLine0(std::min(dragHandle - kLine0Handle - 1, drag.sides - 1));
        else
            drag.YawByTurn();
    } else if (dragHandle == kVerticalHandle) {
        if (!status.ctrl) {
            drag.PitchFromVertical();
        } else if (drag.sides > 0) {
            KRVector2Dbl along, normal;
            if (LineFrame(v.lines[0], along, normal)) {
                const double distance = LineDistance(v.lines[0], drag.pointer);
                drag.YawFromSide(0, {drag.pointer.x - distance * normal.x, drag.pointer.y - distance * normal.y});
            }
        } else {
            drag.YawByTurn();
        }
    } else if (status.ctrl) {
        drag.PitchFromHorizon();
    } else {
        drag.SlideSide(dragHandle - kFirstSideHandle);
    }
}

// The three lines of the dragged camera across the window and circles at its points, each colour byte
// plus -128, so that drawing it again removes it.
void CameraLayerObject::ToggleFreePreview()
{
    KRWin32DIB* frame = owner ? owner->GetFrameBuffer() : nullptr;
    if (!frame)
        return;
    for (const KRLine2Dbl& line : dragVanishing.lines) {
        VMPoint first, last;
        if (!CameraSet::IsNullLine(line) && owner->ClipLineToView(line.a, line.b, line.c, first, last))
            frame->AddColorLine(first.x, first.y, last.x, last.y, -128, -128, -128, true);
    }
    for (int i = 0; i < dragVanishing.count && i < 3; i++) {
        const VMPoint at = owner->CanvasToWindow(dragVanishing.points[i].x, dragVanishing.points[i].y);
        frame->AddColorCircle(at.x, at.y, kPreviewCircle, -128, -128, -128);
    }
    const VMPoint at = owner->CanvasToWindow(dragVanishing.principalPoint.x, dragVanishing.principalPoint.y);
    frame->AddColorCircle(at.x, at.y, kPreviewCircle, -128, -128, -128);
}

// The new camera goes into the step as a block; a block the heap refuses refuses the drag, since a
// change without its step could not be undone.
int CameraLayerObject::CommitFreeDrag()
{
    CameraSet* set = GetCameraSet();
    if (!set || set->mode != kCameraSetFree || dragCamera.Serialize().Compare(set->camera.Serialize()) == 0)
        return -1;
    void* after = CameraSet::SaveCameraBlock(dragCamera);
    if (!after)
        return MemoryRefused();
    const int afterLength = PixelMemorySize(after);
    ExLayerDocumentHistoryProc* redo = nullptr;
    const CameraBlock redoBlock = CameraBlock().Int(0, 1);
    if (FoldableUndo(kCameraCamera, redoBlock.bytes, &redo) && redo->saved && redo->savedLength == afterLength) {
        std::memcpy(redo->saved, after, static_cast<size_t>(afterLength));
        FreePixelMemory(after);
        return ApplyCommand(kCameraCamera, current, redoBlock.bytes, redo->saved, afterLength, false) ? 0 : -1;
    }
    void* before = CameraSet::SaveCameraBlock(set->camera);
    if (!before) {
        FreePixelMemory(after);
        return MemoryRefused();
    }
    const CameraBlock undoBlock = CameraBlock().Int(0, set->freeEdited ? -1 : 0);
    // The step takes over both blocks; the change itself is read from a copy of the redo block, as a
    // redo reads it.
    const std::vector<uint8_t> bytes(static_cast<const uint8_t*>(after), static_cast<const uint8_t*>(after) + afterLength);
    if (const int result =
            Record(kCameraCamera, undoBlock.bytes, before, kCameraCamera, redoBlock.bytes, after, current, current))
        return result;
    ApplyCommand(kCameraCamera, current, redoBlock.bytes, bytes.data(), afterLength, false);
    return 0;
}
