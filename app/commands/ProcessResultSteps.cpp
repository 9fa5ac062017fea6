/*
 * Brings the outcome of an image process into a document and keeps it undoable. The copying and
 * mapping helpers prepare pixels, text corners and path points; the Record functions add each
 * layer change to a pending history entry. FinishProcessApplication then redraws with the entry
 * still pending, or rolls it back, and EndProcessApplication pushes it or undoes it by the
 * dialog's result. The pending pointer is shared by these last steps, and it is cleared before its
 * entry is pushed, undone or deleted.
 */
#include "app/commands/ProcessResultSteps.h"

#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainWindow.h"

const char* const kProcessLayerBase = "描画レイヤー";

namespace {

// An insert's undo and redo steps carry the same id, as do a remove's; the step class decides the
// direction.
constexpr int kCommandDeleteLayer = 32775;
constexpr int kCommandInsertLayer = 32836;

// The lead bytes of Shift_JIS double-byte characters. The gap from 0xA0 to 0xDF holds the
// single-byte half-width katakana.
bool IsLeadByte(uint8_t byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// The layer panel and the preview are refreshed only if they are showing this document; either may
// be absent.
void RefreshAfterApplication(DocumentWindow& document, bool sizeChanged)
{
    MainWindow* main = GetMainWindow();
    LayerDialog* rows = main ? main->layerWindow : nullptr;
    if (rows && rows->document == &document) {
        rows->UpdateBlendMode();
        rows->UpdateOpacity();
        rows->UpdateMaskCheck();
        rows->UpdateProtectOpacityCheck();
        rows->RebuildList();
    }
    document.UpdateCanvas(nullptr, sizeChanged, false);
    PreviewWindow* preview = main ? main->previewWindow : nullptr;
    if (preview && preview->shownDocument == &document) {
        // The preview's layout has to follow the new canvas size before its image is drawn.
        if (sizeChanged)
            preview->UpdateLayout();
        preview->UpdateImage(nullptr, false, true);
    }
    document.ShowSelectionSize(nullptr);
}

} // namespace

void CopyLayerSource(LayerObject* layer, KRPixel64* plane, int width, int height, VMRect& rect)
{
    // Unset first, so that each early return reports no content.
    rect = VMRect();
    if (!layer || !plane)
        return;
    layer->GetBounds(rect, true, false);
    rect = ClipToCanvas(rect, width, height);
    if (!rect.IsSet())
        return;
    // Only the layer's clipped bounds are cleared. The rest of the plane keeps what it held, so
    // pixels outside rect carry no meaning for the caller.
    KRPixel64Fill(plane, width, height, 0, rect.left, rect.top, rect.right, rect.bottom);
    layer->CopyPixels(plane, VMRect(0, 0, width, height), rect);
    // The search area is a copy because rect receives the result of the same call.
    const VMRect area = rect;
    KRPixel64GetBounds(rect, plane, width, height, &area);
}

VMRect ClipToCanvas(const VMRect& rect, int width, int height)
{
    // On a 100 by 100 canvas, (-5, 10, 120, 40) becomes (0, 10, 100, 40). A rectangle wholly
    // outside ends with right <= left or bottom <= top and comes back unset.
    VMRect r(rect.left > 0 ? rect.left : 0, rect.top > 0 ? rect.top : 0, rect.right < width ? rect.right : width,
             rect.bottom < height ? rect.bottom : height);
    if (r.right <= r.left || r.bottom <= r.top)
        return VMRect();
    return r;
}

// A process may fill all 64 bytes without a terminator; nothing past them is read.
int CutProcessName(char* name)
{
    constexpr int kBuffer = 64;
    constexpr int kKept = 60;
    int length = 0;
    while (length < kBuffer && name[length])
        length++;
    // Names of up to 60 bytes stay as they are; only lengths 61 to 64 are cut.
    if (length <= kKept)
        return length;
    int cut = kKept;
    // Walked from the start because a trail byte can have a lead byte's value, so byte 59 alone
    // does not tell where a character begins. With 59 single bytes before a double-byte character,
    // the cut is at 59; with 58, the character ends at 59 and 60 bytes stay.
    for (int i = 0; i < kKept;) {
        if (IsLeadByte(static_cast<uint8_t>(name[i]))) {
            if (i == kKept - 1) {
                cut = kKept - 1;
                break;
            }
            i += 2;
        } else {
            i++;
        }
    }
    name[cut] = 0;
    return cut;
}

bool MapTextCorners(LayerObjectText* text, ProcessPointMap& map, bool store, bool* changed)
{
    if (changed)
        *changed = false;
    if (!text)
        return false;
    // Corner i lies at xy[2i] and xy[2i + 1]. All four are mapped here before any is stored, so a
    // refusal at the last one still leaves the text unchanged.
    double xy[8];
    for (int i = 0; i < 4; i++) {
        xy[i * 2] = text->text.quad.corners[i].x;
        xy[i * 2 + 1] = text->text.quad.corners[i].y;
        if (!map.Locate(&xy[i * 2], &xy[i * 2 + 1]))
            return false;
    }
    for (int i = 0; i < 4; i++) {
        // Compared before the store, which would make the values equal. The comparison is exact:
        // any difference counts as a move.
        if (changed && (xy[i * 2] != text->text.quad.corners[i].x || xy[i * 2 + 1] != text->text.quad.corners[i].y))
            *changed = true;
        if (store) {
            text->text.quad.corners[i].x = xy[i * 2];
            text->text.quad.corners[i].y = xy[i * 2 + 1];
        }
    }
    return true;
}

namespace {

// Maps in double and compares after rounding back to float, so a shift too small for a float, such
// as 1000 to 1000.00001, is not a move. changed must not be null and is only ever set, so one flag
// can gather many calls; x and y stay as they were on a refusal.
bool MapFloatPair(ProcessPointMap& map, float& x, float& y, bool* changed)
{
    double dx = x;
    double dy = y;
    if (!map.Locate(&dx, &dy))
        return false;
    if (static_cast<float>(dx) != x || static_cast<float>(dy) != y)
        *changed = true;
    x = static_cast<float>(dx);
    y = static_cast<float>(dy);
    return true;
}

} // namespace

// Mapped into copies first, so that a refusal part-way leaves the path exactly as it was.
bool MapPathPoints(DocumentWindow& document, PathObject* path, ProcessPointMap& map, double q, bool scaled, bool store,
                   bool* changed, bool* outOfMemory)
{
    // Gathered locally and handed over only once everything is mapped, so changed reads false
    // after a refusal.
    bool moved = false;
    if (changed)
        *changed = false;
    if (outOfMemory)
        *outOfMemory = false;
    if (!path)
        return false;
    const bool gradation = path->fillMode == kPathFillGradation;
    float g[4] = {path->gradationStart.x, path->gradationStart.y, path->gradationEnd.x, path->gradationEnd.y};
    if (gradation && (!MapFloatPair(map, g[0], g[1], &moved) || !MapFloatPair(map, g[2], g[3], &moved)))
        return false;
    const int count = path->points.GetCount();
    // Six floats per control point: position, in handle, out handle. Point i starts at xy[6i], so
    // point 2 uses 12 to 17.
    KRArray<float> xy;
    for (int i = 0; i < count; i++) {
        const PathCP& cp = path->points[i].point;
        float v[6] = {cp.x, cp.y, cp.inX, cp.inY, cp.outX, cp.outY};
        if (!MapFloatPair(map, v[0], v[1], &moved) || !MapFloatPair(map, v[2], v[3], &moved) ||
            !MapFloatPair(map, v[4], v[5], &moved))
            return false;
        for (float f : v)
            xy.Add(f);
    }
    if (changed)
        *changed = moved;
    // A trial run ends here, before any scaled brush is requested from the document.
    if (!store)
        return true;
    // The list holds each scaled brush; the points take their own references below.
    KRArray<PathBrushObject*> brushes;
    // All brushes are obtained before the first point is written, so a failure here leaves the
    // path untouched. A point without a brush adds a null, which keeps brushes[i] in step with
    // points[i].
    for (int i = 0; scaled && i < count; i++) {
        PathBrushObject* brush = path->points[i].point.brush;
        PathBrushObject* resized = brush ? document.GetScaledPathBrush(brush, 0, q) : nullptr;
        if ((brush && !resized) || brushes.Add(resized) < 0) {
            if (outOfMemory)
                *outOfMemory = true;
            return false;
        }
    }
    for (int i = 0; i < count; i++) {
        PathCPData& data = path->points[i];
        const float* v = &xy[i * 6];
        data.point.x = v[0], data.point.y = v[1];
        data.point.inX = v[2], data.point.inY = v[3];
        data.point.outX = v[4], data.point.outY = v[5];
        data.dirty = 1;
        if (scaled)
            data.point.SetBrush(brushes[i]);
    }
    if (gradation) {
        path->gradationStart.x = g[0], path->gradationStart.y = g[1];
        path->gradationEnd.x = g[2], path->gradationEnd.y = g[3];
        if (scaled && path->gradationType == kPathGradationOutline) {
            // The offset grows with the path while the scale shrinks: with q = 2, an offset of 4
            // becomes 8 and a scale of 1 becomes 0.5.
            path->contourOffset = static_cast<float>(path->contourOffset * q);
            path->contourScale = static_cast<float>(path->contourScale / q);
        }
    }
    return true;
}

double ProcessScaleFactor(double sx, double sy, bool* scaled)
{
    // The geometric mean of the two factors, without their signs: 4 and 1 give 2, while 2 and 0.5
    // give 1 and count as unscaled. A vanishing q becomes 1, which also keeps the division by q in
    // MapPathPoints away from zero.
    double q = std::sqrt(std::fabs(sx) * std::fabs(sy));
    if (q < 1e-6)
        q = 1.0;
    if (scaled)
        *scaled = std::fabs(q - 1.0) >= 1e-6;
    return q;
}

void RecordLayerReplace(DocumentWindow& document, KRHistoryData* entry, int index, LayerObject* old,
                        LayerObject* fresh)
{
    if (!entry)
        return;
    // Undo steps go to the front and redo steps to the end, here and in the two functions below.
    // Changes A then B are thus listed as B, A for undo and A, B for redo, so each index fits the
    // layer list at its turn.
    entry->undoSteps.InsertAt(0, new SetLayerDocumentHistoryProc(&document, index, old));
    entry->redoSteps.Add(new SetLayerDocumentHistoryProc(&document, index, fresh));
}

void RecordLayerInsert(DocumentWindow& document, KRHistoryData* entry, int index, int current, LayerObject* fresh)
{
    if (!entry)
        return;
    entry->undoSteps.InsertAt(0, new RestoreCommandDocumentHistoryProc(&document, kCommandInsertLayer, index, current, 0));
    auto* redo = new CommandDocumentHistoryProc(&document, kCommandInsertLayer, index, 0, 0);
    // The redo step holds the new layer to put back, while the undo step needs only the index and
    // the previous current layer.
    redo->HoldLayer(fresh);
    entry->redoSteps.Add(redo);
}

void RecordLayerRemove(DocumentWindow& document, KRHistoryData* entry, int index, LayerObject* removed, int current)
{
    if (!entry)
        return;
    // The reverse of an insert: here the undo step holds the layer, as it has to bring it back.
    auto* undo = new RestoreCommandDocumentHistoryProc(&document, kCommandDeleteLayer, index, 0, 0);
    undo->HoldLayer(removed);
    entry->undoSteps.InsertAt(0, undo);
    entry->redoSteps.Add(new CommandDocumentHistoryProc(&document, kCommandDeleteLayer, index, current, 0));
}

void RollBackPending(DocumentWindow& document, KRHistoryData*& pending)
{
    if (!pending)
        return;
    KRHistoryData* entry = pending;
    // Cleared before the undo runs, so the caller's field never points to an entry being undone or
    // deleted.
    pending = nullptr;
    document.UndoHistoryData(entry);
    delete entry;
}

int FinishProcessApplication(DocumentWindow& document, KRHistoryData*& pending, int result, bool sizeChanged)
{
    // A background document has no view to refresh: the whole canvas is composited instead, and
    // only a positive return counts as an error. The pending entry is left for
    // EndProcessApplication.
    if (document.offscreen) {
        if (result != 0)
            return result;
        const int composited = document.CompositeRect(VMRect(0, 0, document.width, document.height), false, false,
                                                      false, 0, nullptr, 0, false, true);
        return composited > 0 ? composited : 0;
    }
    if (result == 0 && pending && (pending->undoSteps.GetCount() > 0 || pending->redoSteps.GetCount() > 0)) {
        RefreshAfterApplication(document, sizeChanged);
        return 0;
    }
    // Also reached with result 0 when nothing was recorded; the empty entry is dropped and 0 is
    // still returned.
    RollBackPending(document, pending);
    return result;
}

void EndProcessApplication(DocumentWindow& document, KRHistoryData*& pending, int dialogResult)
{
    if (dialogResult >= 1) {
        KRHistoryData* entry = pending;
        pending = nullptr;
        // Pushing hands the entry to the document's history. An empty entry, or one of a
        // background document, is deleted without being undone, so the changes stay.
        if (entry && !document.offscreen && (entry->undoSteps.GetCount() > 0 || entry->redoSteps.GetCount() > 0))
            document.PushHistory(entry, true);
        else
            delete entry;
        return;
    }
    RollBackPending(document, pending);
    MainWindow* main = GetMainWindow();
    LayerDialog* rows = main ? main->layerWindow : nullptr;
    if (rows && rows->document == &document)
        rows->RebuildList();
    PreviewWindow* preview = main ? main->previewWindow : nullptr;
    if (preview && preview->shownDocument)
        preview->UpdateImage(nullptr, false, true);
}
