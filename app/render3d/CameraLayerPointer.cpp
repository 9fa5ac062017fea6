#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerBlock.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/CameraToolWindow.h"
#include "app/shell/AppSeams.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

// Below this a line has no direction and a point no distance.
constexpr double kDegenerate = 1e-6;

KRVector2Dbl PointerOf(const TabletStatus& status)
{
    return {status.x, status.y};
}

// "(x,y,z)", each coordinate with four decimals.
KRString CoordinateText(const KRVector3Dbl& point)
{
    char text[1024];
    std::snprintf(text, sizeof text, "(%.*f,%.*f,%.*f)", 4, point.x, 4, point.y, 4, point.z);
    return KRString(text);
}

void RepaintWindow(DocumentWindow* document)
{
    if (document && document->GetHandle())
        InvalidateRect(document->GetHandle(), nullptr, FALSE);
}

} // namespace

// The guide point of a perspective set, or the free handle of the camera as this canvas shows it,
// whose vanishing data is kept for the drag; the set keeps its own record.
int CameraLayerObject::HitHandle(CameraSet& set, const KRVector2Dbl& point)
{
    if (set.mode == kCameraSetPerspective)
        return set.HitGuideHandle(point, GetHitRadius());
    if (!owner)
        return -1;
    const KRRenderVanishingData stored = set.vanishing;
    set.vanishing.Update(owner->width, owner->height, owner->viewMapping, owner->viewMapping + 2, set.camera);
    pressVanishing = set.vanishing;
    const int handle = set.HitFreeHandle(point, GetHitRadius());
    set.vanishing = stored;
    return handle;
}

bool CameraLayerObject::OnPointerDown(TabletStatus& status, int, int, bool)
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return false;
    const int handle = HitHandle(*set, PointerOf(status));
    if (handle >= CameraSet::kFirstGuideHandle) {
        dragging = 1;
        dragMode = set->mode;
        dragHandle = handle;
        dragStart = PointerOf(status);
        dragCamera = set->camera;
        dragVanishing = KRRenderVanishingData();
        previewShown = 0;
        statusText = KRString();
        return true;
    }
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    const int code = set->PickGridHandle(canvas, world, PointerOf(status), GetHitRadius(), -1, false);
    if (code < 0)
        return false;
    dragging = 1;
    dragMode = set->mode;
    dragHandle = code;
    dragPoint = world;
    dragStart = canvas;
    dragDelta = KRVector3Dbl();
    dragShiftMove = 0;
    previewShown = 0;
    statusText = KRString();
    // The pointer jumps onto the picked point, in the sample and on the screen.
    const VMPoint window = owner->CanvasToWindow(canvas.x, canvas.y);
    status.windowPosition = window;
    status.x = static_cast<float>(canvas.x);
    status.y = static_cast<float>(canvas.y);
    dragStartWindowX = window.x;
    AppSystemCursor(kAppCursorMove, owner->GetHandle(), POINT{window.x, window.y});
    return true;
}

// The new ends of the dragged guide line: line[0] is where end goes; line[1] is where otherEnd goes
// (Ctrl, the parallel move) or the pivot that stays (otherEnd -1). False for a degenerate line.
bool CameraLayerObject::GuideDragTarget(const TabletStatus& status, KRVector2Dbl& first, KRVector2Dbl& second,
                                        int& end, int& otherEnd) const
{
    const CameraSet* set = GetCameraSet();
    const int point = dragHandle - CameraSet::kFirstGuideHandle;
    if (!set || point < 0 || point >= CameraSet::kGuidePointCount)
        return false;
    const int line = point / 2;
    const int dragged = point % 2;
    const KRVector2Dbl a = set->guidePoints[2 * line + dragged];
    const KRVector2Dbl b = set->guidePoints[2 * line + 1 - dragged];
    const KRVector2Dbl pointer = PointerOf(status);
    if (status.ctrl) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length < kDegenerate)
            return false;
        const double nx = -dy / length, ny = dx / length;
        const double distance = (pointer.x - a.x) * nx + (pointer.y - a.y) * ny;
        first = {a.x + distance * nx, a.y + distance * ny};
        second = {b.x + distance * nx, b.y + distance * ny};
        end = dragged;
        otherEnd = 1 - dragged;
        return true;
    }
    // The line pivots on the other end, or with Shift on the dragged one.
    const KRVector2Dbl pivot = status.shift ? a : b;
    if (std::hypot(pointer.x - pivot.x, pointer.y - pivot.y) < kDegenerate)
        return false;
    first = pointer;
    second = pivot;
    end = status.shift ? 1 - dragged : dragged;
    otherEnd = -1;
    return true;
}

// The preview adds -128 to each colour byte along the whole line, so drawing it again removes it.
void CameraLayerObject::ToggleGuidePreview()
{
    KRWin32DIB* frame = owner ? owner->GetFrameBuffer() : nullptr;
    if (!frame)
        return;
    const VMPoint from = owner->CanvasToWindow(previewLine[0].x, previewLine[0].y);
    const VMPoint to = owner->CanvasToWindow(previewLine[1].x, previewLine[1].y);
    frame->AddColorLineThrough(from.x, from.y, to.x, to.y, -128, -128, -128, nullptr);
}

void CameraLayerObject::TogglePreview()
{
    if (dragHandle >= CameraSet::kFirstGuideHandle) {
        if (dragMode == kCameraSetFree)
            ToggleFreePreview();
        else
            ToggleGuidePreview();
        return;
    }
    const int plane = DraggedPlane();
    CameraSet* set = GetCameraSet();
    if (!set || plane < 0)
        return;
    const KRVector3Dbl& o = set->gridOrigins[plane];
    set->TogglePlanePreview(plane, {o.x + dragDelta.x, o.y + dragDelta.y, o.z + dragDelta.z});
}

void CameraLayerObject::OnPointerMove(const TabletStatus& status)
{
    if (!dragging)
        return;
    if (previewShown) {
        TogglePreview();
        previewShown = 0;
    }
    if (dragHandle < CameraSet::kFirstGuideHandle) {
        statusText = KRString();
        CameraSet* set = GetCameraSet();
        const int plane = DraggedPlane();
        if (set && plane >= 0) {
            if (set->HasCameraToFollow())
                GridDragDelta(status);
            const KRVector3Dbl& o = set->gridOrigins[plane];
            statusText = CoordinateText({o.x + dragDelta.x, o.y + dragDelta.y, o.z + dragDelta.z});
            TogglePreview();
            previewShown = 1;
        }
    } else {
        int end = 0, otherEnd = -1;
        if (dragMode == kCameraSetPerspective &&
            GuideDragTarget(status, previewLine[0], previewLine[1], end, otherEnd)) {
            ToggleGuidePreview();
            previewShown = 1;
        } else if (dragMode == kCameraSetFree && owner) {
            FreeDragCamera(status);
            dragVanishing.Update(owner->width, owner->height, owner->viewMapping, owner->viewMapping + 2, dragCamera);
            ToggleFreePreview();
            previewShown = 1;
        }
    }
    RepaintWindow(owner);
}

int CameraLayerObject::OnPointerUp(const TabletStatus& status)
{
    if (!dragging)
        return -1;
    if (previewShown) {
        TogglePreview();
        previewShown = 0;
    }
    statusText = KRString();
    dragging = 0;
    int result = -1;
    if (dragHandle < CameraSet::kFirstGuideHandle) {
        CameraSet* set = GetCameraSet();
        if (set && set->HasCameraToFollow()) {
            GridDragDelta(status);
            result = CommitGridDrag();
        }
    } else if (dragMode == kCameraSetPerspective) {
        result = CommitGuideDrag(status);
    } else if (dragMode == kCameraSetFree) {
        FreeDragCamera(status);
        result = CommitFreeDrag();
    }
    RepaintWindow(owner);
    return result;
}

void CameraLayerObject::OnEndEdit(const TabletStatus&)
{
    if (!dragging)
        return;
    if (previewShown) {
        TogglePreview();
        previewShown = 0;
    }
    statusText = KRString();
    dragging = 0;
    RepaintWindow(owner);
}

// Codes 0-2 are the planes, 3-8 the lines of plane (code - 3) / 2, 9-11 plane code - 9.
int CameraLayerObject::DraggedPlane() const
{
    if (dragHandle >= 0 && dragHandle <= 2)
        return dragHandle;
    if (dragHandle >= 3 && dragHandle <= 8)
        return (dragHandle - 3) / 2;
    if (dragHandle >= 9 && dragHandle <= 11)
        return dragHandle - 9;
    return -1;
}

// Alt moves the origin in depth along the press ray, Ctrl along the plane's normal, Shift onto a
// point of the other planes; otherwise it follows the pointer within its plane. A ray parallel to what
// it should meet, or a point behind the camera, leaves the origin where it is.
bool CameraLayerObject::GridDragDelta(const TabletStatus& status)
{
    dragDelta = KRVector3Dbl();
    dragShiftMove = 0;
    CameraSet* set = GetCameraSet();
    const int plane = DraggedPlane();
    if (!set || plane < 0)
        return false;
    const double p[3] = {dragPoint.x, dragPoint.y, dragPoint.z};
    double n[3] = {0.0, 0.0, 0.0};
    n[plane == 0 ? 1 : plane == 1 ? 0 : 2] = 1.0;
    KRVector3Dbl eye, direction, q;
    bool found = false;
    if (status.alt) {
        if (!set->GetViewRay(dragStart, eye, direction) || !(std::fabs(direction.z) >= kDegenerate))
            return false;
        // Farther means away from the eye through the pressed point, whichever way the ray points.
        if ((dragPoint.x - eye.x) * direction.x + (dragPoint.y - eye.y) * direction.y +
                (dragPoint.z - eye.z) * direction.z < 0.0)
            direction = {-direction.x, -direction.y, -direction.z};
        const double t = (status.windowPosition.x - dragStartWindowX) / 400.0 + (dragPoint.z - eye.z) / direction.z;
        q = {eye.x + t * direction.x, eye.y + t * direction.y, eye.z + t * direction.z};
        found = true;
    } else if (status.ctrl) {
        if (!set->GetViewRay(PointerOf(status), eye, direction))
            return false;
        const double e[3] = {eye.x, eye.y, eye.z};
        const double d[3] = {direction.x, direction.y, direction.z};
        int i = 0;
        for (int axis = 1; axis < 3; axis++)
            if (std::fabs(n[axis]) > std::fabs(n[i]))
                i = axis;
        if (!(std::fabs(d[i]) >= kDegenerate))
            return false;
        double sum = 0.0;
        int count = 0;
        for (int j = 0; j < 3; j++) {
            const double denominator = d[j] - n[j] / n[i] * d[i];
            if (j == i || !(std::fabs(denominator) >= kDegenerate))
                continue;
            sum += (p[j] - e[j] - n[j] / n[i] * (p[i] - e[i])) / denominator;
            count++;
        }
        if (count == 0)
            return false;
        const double t = sum / count;
        q = {eye.x + t * direction.x, eye.y + t * direction.y, eye.z + t * direction.z};
        found = true;
    } else if (status.shift) {
        dragShiftMove = 1;
        KRVector2Dbl canvas;
        found = set->PickGridHandle(canvas, q, PointerOf(status), GetHitRadius(), plane, true) >= 0;
    }
    if (!found) {
        if (!set->GetViewRay(PointerOf(status), eye, direction))
            return false;
        const double along = direction.x * n[0] + direction.y * n[1] + direction.z * n[2];
        if (!(std::fabs(along) >= kDegenerate))
            return false;
        const double t = ((p[0] - eye.x) * n[0] + (p[1] - eye.y) * n[1] + (p[2] - eye.z) * n[2]) / along;
        q = {eye.x + t * direction.x, eye.y + t * direction.y, eye.z + t * direction.z};
    }
    const KRVector3Dbl delta = {q.x - dragPoint.x, q.y - dragPoint.y, q.z - dragPoint.z};
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(delta.z) || !set->IsInFront(q))
        return false;
    dragDelta = delta;
    return true;
}

// One step of command 10 with every origin (linked, not a Shift move) or the dragged plane's; a quick
// repeat moving the same origins replaces the newest step's redo values.
int CameraLayerObject::CommitGridDrag()
{
    CameraSet* set = GetCameraSet();
    const int plane = DraggedPlane();
    if (!set || plane < 0 || (dragDelta.x == 0.0 && dragDelta.y == 0.0 && dragDelta.z == 0.0))
        return -1;
    const int moved = set->gridLinked && !dragShiftMove ? -1 : plane;
    const int setsMoved = set->mode == kCameraSetPerspective && !set->originsMoved ? 1 : -1;
    CameraBlock before, after;
    before.Int(0, moved).Int(4, setsMoved == 1 ? 0 : -1);
    after.Int(0, moved).Int(4, setsMoved);
    int at = 8;
    for (int p = 0; p < 3; p++) {
        if (moved != -1 && p != moved)
            continue;
        const KRVector3Dbl& o = set->gridOrigins[p];
        before.Double(at, o.x).Double(at + 8, o.y).Double(at + 16, o.z);
        after.Double(at, o.x + dragDelta.x).Double(at + 8, o.y + dragDelta.y).Double(at + 16, o.z + dragDelta.z);
        at += 24;
    }
    ExLayerDocumentHistoryProc* redo = nullptr;
    ExLayerDocumentHistoryProc* undo = FoldableUndo(kCameraGridOrigin, after.bytes, &redo);
    if (undo) {
        // The newest step's own moved-origins value stays: its undo puts the flag back.
        CameraBlock folded;
        std::memcpy(folded.bytes, after.bytes, sizeof folded.bytes);
        std::memcpy(folded.bytes + 4, static_cast<const uint8_t*>(redo->state) + 4, 4);
        if (!redo->SetState(folded.bytes, kBlockSize))
            return MemoryRefused();
    } else if (const int result = Record(kCameraGridOrigin, before.bytes, nullptr, kCameraGridOrigin, after.bytes,
                                         nullptr, current, current)) {
        return result;
    }
    ApplyCommand(kCameraGridOrigin, current, after.bytes, nullptr, 0, false);
    return 0;
}

// One step of command 13, or the newest step's redo positions replaced when it dragged the same ends.
int CameraLayerObject::CommitGuideDrag(const TabletStatus& status)
{
    CameraSet* set = GetCameraSet();
    KRVector2Dbl first, second;
    int end = 0, otherEnd = -1;
    if (!set || set->mode != kCameraSetPerspective || !GuideDragTarget(status, first, second, end, otherEnd))
        return -1;
    const int point = dragHandle - CameraSet::kFirstGuideHandle;
    const int line = point / 2;
    const KRVector2Dbl oldEnd = set->guidePoints[2 * line + end];
    const KRVector2Dbl oldOther = otherEnd >= 0 ? set->guidePoints[2 * line + otherEnd] : KRVector2Dbl();
    const KRVector2Dbl newOther = otherEnd >= 0 ? second : KRVector2Dbl();
    CameraBlock before, after;
    before.Int(0, point).Int(4, end).Int(8, otherEnd).Double(16, oldEnd.x).Double(24, oldEnd.y);
    before.Double(32, oldOther.x).Double(40, oldOther.y);
    after.Int(0, point).Int(4, end).Int(8, otherEnd).Double(16, first.x).Double(24, first.y);
    after.Double(32, newOther.x).Double(40, newOther.y);
    ExLayerDocumentHistoryProc* redo = nullptr;
    if (FoldableUndo(kCameraGuidePoints, after.bytes, &redo)) {
        if (!redo->SetState(after.bytes, kBlockSize))
            return MemoryRefused();
    } else {
        // The solve may put the grid back to its defaults: the undo gives it back.
        void* grid = set->SaveGridBlock();
        if (!grid)
            return MemoryRefused();
        if (const int result = Record(kCameraGuidePoints, before.bytes, grid, kCameraGuidePoints, after.bytes,
                                      nullptr, current, current))
            return result;
    }
    ApplyCommand(kCameraGuidePoints, current, after.bytes, nullptr, 0, false);
    return 0;
}

KRString CameraLayerObject::GetStatusText(const TabletStatus& status)
{
    if (statusText.GetLength() > 0)
        return statusText;
    CameraSet* set = GetCameraSet();
    if (!set)
        return KRString();
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    if (set->PickGridPoint(canvas, world, PointerOf(status), GetHitRadius()) < 0)
        return KRString();
    return CoordinateText(world);
}

int CameraLayerObject::OnRButtonDown(const TabletStatus&)
{
    return 1;
}

// The tool window learns the handle, the grid code and the grid point under the pointer, which the
// cursor jumps onto when no handle is there; the menu's choice goes to the window as a command.
void CameraLayerObject::OnRButtonUp(const TabletStatus& status)
{
    CameraToolWindow* window = GetToolWindow();
    CameraSet* set = GetCameraSet();
    if (!window || !window->GetHandle() || !set || !owner)
        return;
    const KRVector2Dbl pointer = PointerOf(status);
    const int handle = HitHandle(*set, pointer);
    KRVector2Dbl canvas;
    KRVector3Dbl world;
    const int code = set->PickGridHandle(canvas, world, pointer, GetHitRadius(), -1, false);
    if (handle < 0 && code >= 0) {
        const VMPoint at = owner->CanvasToWindow(canvas.x, canvas.y);
        AppSystemCursor(kAppCursorMove, owner->GetHandle(), POINT{at.x, at.y});
    }
    window->SetMenuContext(handle, code, world);
    HMENU menu = LoadMenuA(window->GetInstance(), MAKEINTRESOURCEA(CameraToolWindow::kMenuId));
    if (!menu)
        return;
    if (HMENU popup = GetSubMenu(menu, 0)) {
        POINT cursor = {};
        GetCursorPos(&cursor);
        AppTrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, window->GetHandle());
    }
    DestroyMenu(menu);
}
