#include <algorithm>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObject.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/LayerObjectEx.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/value/KRClip.h"

namespace {

// The size of an extension layer's state block.
constexpr int kExLayerStateBytes = 128;

// The active document's view is rebuilt when what an extension layer shows for editing changes.
void RefreshActiveView()
{
    MainWindow* main = GetMainWindow();
    DocumentWindow* active = main ? main->GetActiveDocument() : nullptr;
    if (active)
        active->RefreshView();
}

// The layer's extension-layer operations; null for a layer of another kind.
LayerObjectEx* AsExLayer(LayerObject* layer)
{
    return layer && layer->IsExLayer(false) ? dynamic_cast<LayerObjectEx*>(layer) : nullptr;
}

} // namespace

ExLayerProcess* DocumentWindow::FindExLayerProcessOf(LayerObject* layer)
{
    MainWindow* main = GetMainWindow();
    if (!layer || !main)
        return nullptr;
    return main->FindExLayerProcess(layer->GetTypeTag());
}

// An edit needs an item to work on; the tool window chooses it, so a process without one attaches
// nothing. Re-attaching the same process and item keeps the view as it is.
bool DocumentWindow::BeginExLayerEdit(bool redrawOutline)
{
    if (!IsCurrentExLayer())
        return false;
    LayerObject* layer = layers[currentLayer];
    ExLayerProcess* process = layer->editDisabled ? nullptr : FindExLayerProcessOf(layer);
    if (!process)
        return false;
    const int item = process->GetCurrentItem(this, layer);
    if (item < 0)
        return false;
    // Extension layers show no selection outline: presenting its area again takes it off.
    if (redrawOutline && outlineDrawn)
        DrawSelectionOutline();
    const bool changed = exLayerProcess != process || exLayerItem != item;
    exLayerItem = item;
    exLayerOverlayArea = VMRect();
    exLayerProcess = process;
    process->AttachLayer(this, layer);
    if (changed)
        RefreshActiveView();
    UpdateEditState();
    return true;
}

// Rows are copied whole; an area is clipped to both buffers first, since the saved area may be the
// whole frame of a buffer that has been rebuilt at another size.
void DocumentWindow::CopyFrameArea(const VMRect& area, bool toBackBuffer)
{
    KRWin32DIB* frame = GetFrameBuffer();
    if (!frame || !backBuffer || !frame->GetBits() || !backBuffer->GetBits())
        return;
    if (frame->GetBitCount() != backBuffer->GetBitCount())
        return;
    const int w = std::min(frame->GetWidth(), backBuffer->GetWidth());
    const int h = std::min(frame->GetHeight(), backBuffer->GetHeight());
    const int left = std::max(0, area.left);
    const int top = std::max(0, area.top);
    const int right = std::min(w, area.right);
    const int bottom = std::min(h, area.bottom);
    if (left >= right || top >= bottom)
        return;
    const int bytes = frame->GetBitCount() / 8;
    auto* frameBits = static_cast<uint8_t*>(frame->GetBits());
    auto* backBits = static_cast<uint8_t*>(backBuffer->GetBits());
    for (int y = top; y < bottom; y++) {
        uint8_t* f = frameBits + (static_cast<ptrdiff_t>(y) * frame->GetWidth() + left) * bytes;
        uint8_t* b = backBits + (static_cast<ptrdiff_t>(y) * backBuffer->GetWidth() + left) * bytes;
        const size_t count = static_cast<size_t>(right - left) * bytes;
        if (toBackBuffer)
            memcpy(b, f, count);
        else
            memcpy(f, b, count);
    }
}

// The current extension layer's overlay is not drawn by inverting, so the pixels under it are kept in
// the back buffer and copied back when the edit ends.
void DocumentWindow::DrawExLayerOverlays(const VMRect* windowRect)
{
    KRWin32DIB* frame = GetFrameBuffer();
    if (!frame)
        return;
    const VMRect whole(0, 0, frame->GetWidth(), frame->GetHeight());
    for (int i = layers.GetCount() - 1; i >= 0; i--) {
        LayerObject* layer = layers[i];
        if (!layer->visible || !layer->IsExLayer(false))
            continue;
        LayerObjectEx* exLayer = AsExLayer(layer);
        if (i != currentLayer) {
            if (exLayer)
                exLayer->DrawOverlay(-1, windowRect);
            continue;
        }
        const VMRect area = windowRect ? *windowRect : whole;
        CopyFrameArea(area, true);
        if (!windowRect || !exLayerOverlayArea.IsSet())
            exLayerOverlayArea = area;
        else
            exLayerOverlayArea.Union(area);
        if (exLayer)
            exLayer->DrawOverlay(exLayerItem, windowRect);
    }
}

LayerObjectEx* DocumentWindow::CurrentExLayer()
{
    return IsCurrentExLayer() ? AsExLayer(layers[currentLayer]) : nullptr;
}

// The current layer's answers to the pointer; a layer of no extension kind takes nothing.
int DocumentWindow::ExLayerRButtonDown(const TabletStatus& sample)
{
    LayerObjectEx* layer = CurrentExLayer();
    return layer ? layer->OnRButtonDown(sample) : 0;
}

void DocumentWindow::ExLayerRButtonUp(const TabletStatus& sample)
{
    if (LayerObjectEx* layer = CurrentExLayer())
        layer->OnRButtonUp(sample);
}

KRString DocumentWindow::GetExLayerStatusText(const TabletStatus& sample)
{
    LayerObjectEx* layer = CurrentExLayer();
    return layer ? layer->GetStatusText(sample) : KRString();
}

bool DocumentWindow::ExLayerPointerDown(TabletStatus& sample, int source, int item, bool doubleClick)
{
    LayerObjectEx* layer = CurrentExLayer();
    return layer && layer->OnPointerDown(sample, source, item, doubleClick);
}

void DocumentWindow::ExLayerPointerMove(const TabletStatus& sample)
{
    if (LayerObjectEx* layer = CurrentExLayer())
        layer->OnPointerMove(sample);
}

int DocumentWindow::ExLayerPointerUp(const TabletStatus& sample)
{
    LayerObjectEx* layer = CurrentExLayer();
    return layer ? layer->OnPointerUp(sample) : -1;
}

void DocumentWindow::ExLayerEndEdit(const TabletStatus& sample)
{
    if (LayerObjectEx* layer = CurrentExLayer())
        layer->OnEndEdit(sample);
}

// A replayed state goes back to the layer as the command it was recorded with.
bool DocumentWindow::SendExLayerState(LayerObject* layer, int64_t value1, int64_t value2, const void* state,
                                      int stateLength, const void* saved, int savedLength)
{
    LayerObjectEx* exLayer = AsExLayer(layer);
    return exLayer && exLayer->OnToolCommand(value1, value2, state, stateLength, saved, savedLength, true);
}

void DocumentWindow::EndExLayerEdit(bool redrawOutline)
{
    if (exLayerProcess) {
        const bool hadItem = exLayerItem >= 0;
        if (hadItem && GetFrameBuffer() && exLayerOverlayArea.IsSet() && exLayerOverlayArea.GetWidth() > 0) {
            CopyFrameArea(exLayerOverlayArea, false);
            exLayerOverlayArea = VMRect();
        }
        exLayerProcess->DetachLayer();
        exLayerItem = -1;
        exLayerProcess = nullptr;
        if (hadItem)
            RefreshActiveView();
    } else {
        exLayerItem = -1;
        exLayerProcess = nullptr;
    }
    if (redrawOutline && selectedCount > 0 && !outlineDrawn)
        DrawSelectionOutline();
}

// An extension layer that abandons an interactive edit takes back the entry it recorded for it; an
// entry holding anything more, or meant for another layer, belongs to someone else and stays. An
// entry already undone is not the last edit any more.
bool DocumentWindow::CancelLastExLayerEdit(LayerObject* layer)
{
    const int index = layer ? layers.Find(layer) : -1;
    if (index < 0 || history.position != 0 || history.GetCount() == 0)
        return false;
    KRHistoryData* newest = history.GetEntry(0);
    if (newest->undoSteps.GetCount() != 1 || newest->redoSteps.GetCount() != 1)
        return false;
    auto* undo = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->undoSteps[0]);
    auto* redo = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->redoSteps[0]);
    if (!undo || !redo)
        return false;
    const int undoLayer = undo->layer < 0 ? currentLayer : undo->layer;
    const int redoLayer = redo->layer < 0 ? currentLayer : redo->layer;
    if (undoLayer != index || redoLayer != index)
        return false;
    UndoHistoryData(newest);
    RemoveHistory(newest);
    return true;
}

// The new layer is held by the redo record as well as by the stack, so redo after undo inserts the
// same object again. The process hands over a layer nobody references yet: the reference taken here
// keeps it alive through a refused insertion and is given up at the end either way.
int DocumentWindow::AddExLayer(ExLayerProcess* process)
{
    if (toolMode != -1 || !CommitPendingEdits())
        return -1;
    LayerObject* layer = process ? process->CreateLayer(this) : nullptr;
    if (!layer)
        return 2;
    layer->AddRef();
    const int index = currentLayer;
    const int result = InsertLayer(index, layer, true, true);
    if (result != 0) {
        layer->Release();
        return result;
    }
    if (!offscreen) {
        const int command = process->GetCommandId();
        auto* undo = new RestoreCommandDocumentHistoryProc(this, command, index, index, 0);
        auto* redo = new CommandDocumentHistoryProc(this, command, index, 0, index);
        redo->HoldLayer(layer);
        PushHistory(new KRHistoryData(undo, redo), true);
    }
    layer->Release();
    return 0;
}

// The camera and model layers record after the user lets go, so the entry only carries the states;
// nothing is replayed here. The same data block may come as both states: the after record then keeps
// a copy, so that the two records never free one block twice.
int DocumentWindow::RecordExLayerEdit(LayerObject* layer, int64_t kindBefore, int64_t valueBefore,
                                      const void* stateBefore, void* dataBefore, int64_t kindAfter,
                                      int64_t valueAfter, const void* stateAfter, void* dataAfter)
{
    if (dataAfter && dataAfter == dataBefore) {
        bool refused = false;
        dataAfter = CopyHistoryBlock(dataBefore, PixelMemorySize(dataBefore), refused);
        if (refused) {
            FreePixelMemory(dataBefore);
            return 2;
        }
    }
    const int index = layer ? layers.Find(layer) : -1;
    if (index < 0 || offscreen) {
        FreePixelMemory(dataBefore);
        FreePixelMemory(dataAfter);
        return index < 0 ? -1 : 0;
    }
    const uint8_t zeros[kExLayerStateBytes] = {};
    auto* undo = new ExLayerDocumentHistoryProc(this);
    auto* redo = new ExLayerDocumentHistoryProc(this);
    undo->layer = redo->layer = index;
    undo->value1 = kindBefore;
    undo->value2 = valueBefore;
    redo->value1 = kindAfter;
    redo->value2 = valueAfter;
    undo->AdoptSaved(dataBefore);
    redo->AdoptSaved(dataAfter);
    auto* entry = new KRHistoryData(undo, redo);
    if (!undo->SetState(stateBefore ? stateBefore : zeros, kExLayerStateBytes) ||
        !redo->SetState(stateAfter ? stateAfter : zeros, kExLayerStateBytes)) {
        delete entry;
        return 2;
    }
    PushHistory(entry, true);
    return 0;
}

// A point behind the near plane has no picture; the segment is cut where it crosses the plane, so a
// segment running from in front of the camera to behind it still shows its visible part.
bool DocumentWindow::ProjectSegment3D(const KRRenderCamera& camera, KRVector4Dbl& p, KRVector4Dbl& q, bool clip)
{
    const double n = camera.nearPlane;
    if (p.w < n && q.w < n)
        return false;
    if (p.w < n || q.w < n) {
        KRVector4Dbl& low = p.w < n ? p : q;
        const KRVector4Dbl& high = p.w < n ? q : p;
        const double t = (n - low.w) / (high.w - low.w);
        low.x += (high.x - low.x) * t;
        low.y += (high.y - low.y) * t;
        low.z = 0.0;
        low.w = n;
    }
    for (KRVector4Dbl* v : {&p, &q}) {
        // A point exactly at w = 0 (a near value of 0) has no picture either.
        if (v->w == 0.0)
            return false;
        v->w = 1.0 / v->w;
        v->x = v->x * v->w + camera.viewOffsetX;
        v->y = v->y * v->w + camera.viewOffsetY;
        v->z = v->z * v->w;
    }
    if (clip && !KRClipLineToVolume(&p, &q))
        return false;
    for (KRVector4Dbl* v : {&p, &q}) {
        v->x = v->x * viewMapping[2] + viewMapping[0];
        v->y = v->y * viewMapping[3] + viewMapping[1];
    }
    return true;
}

// Option 2 adds -128 to each colour byte along the segment: drawn twice, the pixels come back.
void DocumentWindow::DrawSegment3D(const KRRenderCamera& camera, const KRVector4Dbl& p, const KRVector4Dbl& q,
                                   uint32_t colour, int option, const VMRect* clip)
{
    KRWin32DIB* frame = GetFrameBuffer();
    KRVector4Dbl a = p, b = q;
    if (!frame || !ProjectSegment3D(camera, a, b, true))
        return;
    const VMPoint from = CanvasToWindow(a.x, a.y);
    const VMPoint to = CanvasToWindow(b.x, b.y);
    if (option == 1)
        frame->InvertLine(from.x, from.y, to.x, to.y, true);
    else if (option == 2)
        frame->AddColorLine(from.x, from.y, to.x, to.y, -128, -128, -128, true);
    else
        frame->DrawLine(from.x, from.y, to.x, to.y, colour, clip);
}

bool DocumentWindow::EnumGuidePoints(LayerObject* layer, bool (*callback)(void*, int, double*, double*), void* context)
{
    LayerObjectEx* exLayer = AsExLayer(layer);
    return exLayer && exLayer->EnumGuidePoints(callback, context);
}

bool DocumentWindow::SolveCameras(LayerObject* layer)
{
    LayerObjectEx* exLayer = AsExLayer(layer);
    return exLayer && exLayer->SolveCameras();
}
