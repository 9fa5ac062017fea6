#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TransformSource.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/PathObject.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// A stored pivot counts as unchanged within this distance (it is kept in single precision).
constexpr double kPivotTolerance = 1e-4;

} // namespace

// 0 done, -1 refused or nothing to change. The records go into entry (undo at the front, redo at the
// end) or, without one, into an entry of their own pushed at once.
int DocumentWindow::SetPivot(int layer, int subLayer, bool set, float x, float y, bool fromHistory,
                             KRHistoryData* entry, bool commitFirst)
{
    if (toolMode != -1)
        return -1;
    if (layer < 0)
        layer = currentLayer;
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer]->HasPixels())
        return -1;
    LayerObject* object = layers[layer];
    if (subLayer < -1)
        subLayer = object->GetEditedSubLayer();
    if (subLayer != -1) {
        if (subLayer < 0 || subLayer >= object->GetSubLayerCount())
            return -1;
        object = object->GetSubLayer(subLayer);
        if (!object || !object->HasPixels())
            return -1;
    }
    auto* draw = static_cast<LayerObjectDraw*>(object);
    if (!set && !draw->pivotSet)
        return -1;
    if (set && draw->pivotSet && std::fabs(draw->pivotX - x) <= kPivotTolerance &&
        std::fabs(draw->pivotY - y) <= kPivotTolerance)
        return -1;
    if (commitFirst && !CommitPendingEdits())
        return -1;
    if (!fromHistory) {
        auto* undo = new SetPivotDocumentHistoryProc(this);
        undo->layer = layer;
        undo->subLayer = subLayer;
        undo->hasPivot = draw->pivotSet;
        undo->pivotX = draw->pivotX;
        undo->pivotY = draw->pivotY;
        auto* redo = new SetPivotDocumentHistoryProc(this);
        redo->layer = layer;
        redo->subLayer = subLayer;
        redo->hasPivot = set ? 1 : 0;
        redo->pivotX = x;
        redo->pivotY = y;
        KRHistoryData* target = entry ? entry : new KRHistoryData();
        target->undoSteps.InsertAt(0, undo);
        target->redoSteps.Add(redo);
        if (!entry)
            PushHistory(target, true);
    }
    draw->pivotSet = set ? 1 : 0;
    draw->pivotX = x;
    draw->pivotY = y;
    return 0;
}

// The objects that loaded the pivot when the transform opened: with paths or all visible layers the
// walked layers (kinds 3 and 5) or sub-layers, otherwise the objects whose pixels were taken. A
// transform through a selection stores none (pivotStorable stays 0).
void DocumentWindow::CollectPivotHolders(KRArray<TransformPart>& holders)
{
    holders.RemoveAll();
    if (!pivotStorable || currentLayer < 0 || currentLayer >= layers.GetCount())
        return;
    const int kind = transformSourceKind;
    KRArray<TransformPart> parts;
    if (kind == kTransformVisibleLayers || (transformHasPaths && kind == kTransformPathLayer)) {
        for (int i = 0; i < layers.GetCount(); i++) {
            LayerObject* layer = layers[i];
            if (TransformWalksLayer(kind, layer, i, transformLayerGroup, currentLayer) && layer->HasPixels())
                holders.Add(TransformPart{i, -1, layer});
        }
        return;
    }
    if (transformHasPaths) {
        CollectTransformWalk(parts);
        for (int p = 0; p < parts.GetCount(); p++) {
            if (TransformSubLayerHoldsPivot(kind, parts[p].object, parts[p].subLayer))
                holders.Add(parts[p]);
        }
        return;
    }
    CollectTransformPixelSources(parts);
    for (int p = 0; p < parts.GetCount(); p++) {
        if (parts[p].object->HasPixels())
            holders.Add(parts[p]);
    }
}

bool DocumentWindow::StoreTransformPivot(KRHistoryData* entry)
{
    KRArray<TransformPart> holders;
    CollectPivotHolders(holders);
    bool stored = false;
    for (int h = 0; h < holders.GetCount(); h++) {
        stored = SetPivot(holders[h].layer, holders[h].subLayer, pivotSet != 0, static_cast<float>(transformPivot[0]),
                          static_cast<float>(transformPivot[1]), false, entry, false) == 0 ||
                 stored;
    }
    return stored;
}

// Mirrors the corners: about the pivot when one is set, otherwise so that the pixels of the bounds
// land on each other (the first column on the last).
void DocumentWindow::FlipTransform(bool vertical)
{
    if (transformState != 1 || !LiftTransformSource(false))
        return;
    const int axis = vertical ? 1 : 0;
    const double sum = pivotSet ? 2.0 * transformPivot[axis]
                                : (vertical ? transformBounds.top + transformBounds.bottom - 1.0
                                            : transformBounds.left + transformBounds.right - 1.0);
    for (int c = 0; c < 4; c++)
        transformCorners[c * 2 + axis] = sum - transformCorners[c * 2 + axis];
    CalcTransformBounds();
    ApplyTransform(false);
}

// Without a pivot a quarter turn keeps whole pixels: it turns about the bounds' integer centre and
// places the turned pixels so that the result is again an exact copy.
void DocumentWindow::RotateTransform90(bool right)
{
    if (transformState != 1)
        return;
    if (pivotSet) {
        RotateTransform(right ? 90.0 : -90.0);
        return;
    }
    if (!LiftTransformSource(false))
        return;
    const int l = transformBounds.left, t = transformBounds.top;
    const int r = transformBounds.right, b = transformBounds.bottom;
    const int cx = (l + r) >> 1;
    const int cy = (t + b) >> 1;
    const int w = r - l;
    const int h = b - t;
    const int newLeft = cx - (h >> 1);
    const int newTop = cy - (w >> 1);
    for (int c = 0; c < 4; c++) {
        const double x = transformCorners[c * 2];
        const double y = transformCorners[c * 2 + 1];
        if (right) {
            transformCorners[c * 2] = newLeft + b - 1 - y;
            transformCorners[c * 2 + 1] = cy + x - cx;
        } else {
            transformCorners[c * 2] = cx + y - cy;
            transformCorners[c * 2 + 1] = newTop + r - 1 - x;
        }
    }
    CalcTransformBounds();
    ApplyTransform(false);
}

// Positive degrees turn clockwise on screen (y grows downward), about the pivot or the bounds' centre.
void DocumentWindow::RotateTransform(double degrees)
{
    if (transformState != 1 || !LiftTransformSource(false))
        return;
    const double cx = pivotSet ? transformPivot[0] : (transformBounds.left + transformBounds.right - 1) * 0.5;
    const double cy = pivotSet ? transformPivot[1] : (transformBounds.top + transformBounds.bottom - 1) * 0.5;
    double from[8];
    std::memcpy(from, transformCorners, sizeof(from));
    TurnTransformCorners(transformCorners, from, cx, cy, degrees * kPi / 180.0);
    CalcTransformBounds();
    ApplyTransform(false);
}

bool DocumentWindow::PressTransformButton(int id, double degrees)
{
    switch (id) {
    case 1224:
        FlipTransform(false);
        break;
    case 1225:
        FlipTransform(true);
        break;
    case 1226:
        RotateTransform90(true);
        break;
    case 1227:
        RotateTransform90(false);
        break;
    case 1217:
        RotateTransform(degrees);
        break;
    default:
        return false;
    }
    ChangeTool(-1);
    return true;
}

// The pivot follows the corners' mean again; the cleared pivot is stored when the transform ends.
int DocumentWindow::ResetTransformPivot()
{
    if (transformState == 0 || !pivotSet || !LiftTransformSource(false))
        return -1;
    pivotSet = 0;
    pivotChanged = 1;
    RedrawTransform(false, true, nullptr);
    return 0;
}

// The corners go back to where the transform opened; the pixels stay lifted.
int DocumentWindow::ResetTransformRegion()
{
    if (transformState == 0)
        return -1;
    std::memcpy(transformCorners, transformStartCorners, sizeof(transformCorners));
    CalcTransformBounds();
    ApplyTransform(false);
    return 0;
}
