#include <algorithm>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"
#include "app/commands/ProcessResultSteps.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

namespace {

// The record the extension layers hand back to the point callback: it begins with the process.
struct LayerPointContext {
    LayerProcess* process;
};

class LayerProcessMap : public ProcessPointMap {
public:
    explicit LayerProcessMap(LayerProcess* process) : process(process) {}
    bool Locate(double* x, double* y) override { return process->AdjustLocate(x, y); }
    LayerProcess* process;
};

bool LayerProcessPointCallback(void* context, int code, double* x, double* y)
{
    auto* record = static_cast<LayerPointContext*>(context);
    if (!record || !record->process)
        return false;
    if (code == 0)
        return record->process->AdjustLocate(x, y);
    if (code == 1) {
        record->process->AdjustScale(x, y);
        return true;
    }
    return false;
}

} // namespace

// The target: the current layer, or its current sub-layer when it has sub-layers (never in a
// background document, whose process works on whole layers).
static LayerObject* FindLayerProcessTarget(DocumentWindow& d, int& subLayer)
{
    subLayer = -1;
    if (d.currentLayer < 0 || d.currentLayer >= d.layers.GetCount())
        return nullptr;
    LayerObject* layer = d.layers[d.currentLayer];
    if (!layer || d.offscreen || layer->GetSubLayerCount() <= 0)
        return layer;
    const int current = layer->GetEditedSubLayer();
    if (current < 0 || current >= layer->GetSubLayerCount() || !layer->GetSubLayer(current))
        return layer;
    subLayer = current;
    return layer->GetSubLayer(current);
}

// The source is copied once, into a plane of its own: the text renderer and the sub-layer runs use
// the stroke buffer as scratch, so a later preview of the same dialog would otherwise read their
// leftovers as the layer's pixels.
int DocumentWindow::BeginLayerProcess()
{
    FreePixelMemory(processSource);
    processSource = nullptr;
    processSourceRect = VMRect();
    if (width <= 0 || height <= 0)
        return 0;
    processSource = static_cast<KRPixel64*>(
        AllocPixelMemory(static_cast<size_t>(width) * static_cast<size_t>(height) * sizeof(KRPixel64)));
    if (!processSource)
        return kProcessErrorMemory;
    KRPixel64Fill(processSource, width, height, 0, 0, 0, width, height);
    int subLayer = -1;
    LayerObject* target = FindLayerProcessTarget(*this, subLayer);
    if (target && !target->IsExLayer(false))
        CopyLayerSource(target, processSource, width, height, processSourceRect);
    return 0;
}

DocumentWindow* DocumentWindow::TakeProcessNewDocument()
{
    DocumentWindow* made = processNewDocument;
    processNewDocument = nullptr;
    return made;
}

namespace {

// One application's working values.
struct LayerRun {
    DocumentWindow& d;
    LayerProcess* process;
    KRHistoryData* entry;
    int subLayer;    // the target sub-layer, -1 for a layer target
    LayerObject* u;  // the target, one reference held for the run
    bool selection;
    int result = 0;
};

// The layers or sub-layers the process supplies, inserted at index. With action 0 the target itself
// goes afterwards, found by identity: an insertion of several layers moves it further than one place.
void InsertSuppliedLayers(LayerRun& run, int index, int action)
{
    DocumentWindow& d = run.d;
    if (run.subLayer < 0) {
        index = std::clamp(index, 0, d.layers.GetCount());
        d.currentLayer = index;
        const int inserted = d.InsertLayersFromFile(index, -1, nullptr, run.process, run.entry, false);
        // Nothing inserted (-1) keeps the target: it is only taken out in favour of what came in.
        if (inserted != 0 || action != 0) {
            run.result = inserted > 0 ? inserted : 0;
            return;
        }
        const int at = d.layers.Find(run.u);
        if (at < 0)
            return;
        RecordLayerRemove(d, run.entry, at, run.u, d.currentLayer);
        d.layers.RemoveAt(at, 1);
        run.u->Release();
        if (d.currentLayer >= d.layers.GetCount())
            d.currentLayer = d.layers.GetCount() - 1;
        return;
    }
    LayerObject* owner = d.layers[d.currentLayer];
    index = std::clamp(index, 0, owner->GetSubLayerCount());
    owner->SetCurrentSubLayer(index);
    const int inserted = d.InsertLayersFromFile(d.currentLayer, index, nullptr, run.process, run.entry, false);
    if (inserted != 0 || action != 0) {
        run.result = inserted > 0 ? inserted : 0;
        return;
    }
    for (int k = 0; k < owner->GetSubLayerCount(); k++) {
        if (owner->GetSubLayer(k) == run.u) {
            const int removed = d.RemoveSubLayer(d.currentLayer, k, run.entry, false, nullptr);
            if (removed > 0)
                run.result = removed;
            return;
        }
    }
}

// A new document of the supplied layers; it stays with the document until the runner takes it.
void MakeSuppliedDocument(LayerRun& run)
{
    DocumentWindow& d = run.d;
    MainWindow* main = GetMainWindow();
    auto* made = new DocumentWindow(main ? main->GetInstance() : nullptr);
    made->offscreen = 1;
    run.result = made->LoadImage(run.process);
    made->offscreen = 0;
    if (run.result > 0) {
        delete made;
        return;
    }
    d.processNewDocument = made;
}

// Pastes the clipped output from the process plane into the layer, through the selection when it
// applies (the layer's pixels are first faded by it, so that selected pixels take the output).
bool PasteOutput(LayerRun& run, LayerObject* t, const VMRect& output)
{
    DocumentWindow& d = run.d;
    const VMRect clip = ClipToCanvas(output, d.width, d.height);
    if (!clip.IsSet())
        return true;
    if (!run.selection)
        return t->PastePixels(d.GetProcessPlane(), d.width, d.height, clip, false, nullptr, VMRect(), false);
    const VMRect& s = d.selectionBounds;
    if (auto* draw = dynamic_cast<LayerObjectDraw*>(t))
        draw->EraseByMask(d.selectionMask, d.width, d.height, VMRect(s.left, s.top, s.right + 1, s.bottom + 1));
    return t->PastePixels(d.GetProcessPlane(), d.width, d.height, clip, false, d.selectionMask, s, false);
}

// The vector answers of a path: its points through the process, or the path kept as pixels. A brush
// list that cannot grow stops the run with the memory message (true: the path needs nothing more).
bool MapPathOfLayer(LayerRun& run, PathObject* path, double q, bool scaled)
{
    LayerProcessMap map(run.process);
    bool outOfMemory = false;
    if (MapPathPoints(run.d, path, map, q, scaled, true, nullptr, &outOfMemory))
        return true;
    if (outOfMemory) {
        run.result = kProcessErrorMemory;
        return true;
    }
    path->SetRasterised(true);
    return false;
}

// The sub-layers of a path layer t cloned from u: texts and paths keep their vector form through the
// point map; every other sub-layer, and those the map refuses, run through the process as pixels.
void ProcessSubLayers(LayerRun& run, LayerObject* t, const VMRect& firstOutput)
{
    DocumentWindow& d = run.d;
    double sx = 1.0, sy = 1.0;
    run.process->AdjustScale(&sx, &sy);
    bool scaled = false;
    const double q = ProcessScaleFactor(sx, sy, &scaled);
    VMRect dirty(0, 0, d.width, d.height);
    bool kept = false;
    KRPixel64* scratch = d.strokeBuffer;
    KRPixel64* plane = d.GetProcessPlane();
    for (int k = 0; k < t->GetSubLayerCount() && run.result == 0; k++) {
        LayerObject* s = k < run.u->GetSubLayerCount() ? run.u->GetSubLayer(k) : nullptr;
        LayerObject* sub = t->GetSubLayer(k);
        if (!s || !sub || !s->HasPixels() || !sub->HasPixels())
            continue;
        if (auto* text = dynamic_cast<LayerObjectText*>(sub); text && text->IsText(false)) {
            LayerProcessMap map(run.process);
            if (MapTextCorners(text, map, true, nullptr)) {
                text->text.lastDrawn = ClipToCanvas(firstOutput, d.width, d.height);
                continue;
            }
            text->SetRasterised(true);
        } else if (auto* path = dynamic_cast<PathObject*>(sub); path && path->IsPath(false)) {
            if (MapPathOfLayer(run, path, q, scaled))
                continue;
        }
        auto* pixels = dynamic_cast<LayerObjectDraw*>(sub);
        if (!pixels || !scratch || !plane)
            continue;
        VMRect content;
        CopyLayerSource(s, scratch, d.width, d.height, content);
        if (dirty.IsSet())
            KRPixel64Fill(plane, d.width, d.height, 0, dirty.left, dirty.top, dirty.right, dirty.bottom);
        dirty = VMRect();
        VMRect output;
        int action = 0, index = 0, request = 0;
        pixels->ClearAll();
        if (run.process->Run(plane, &output, scratch, content.IsSet() ? &content : nullptr, d.composite, 0, &action,
                             &index, &request)) {
            const VMRect clip = ClipToCanvas(output, d.width, d.height);
            if (clip.IsSet()) {
                if (!pixels->PastePixels(plane, d.width, d.height, clip, false, nullptr, VMRect(), false))
                    run.result = kProcessErrorMemory;
                dirty = clip;
            }
        } else {
            if (content.IsSet() &&
                !pixels->PastePixels(scratch, d.width, d.height, content, false, nullptr, VMRect(), false))
                run.result = kProcessErrorMemory;
            kept = true;
        }
    }
    if (run.result != 0)
        return;
    if (!kept) {
        const int rebuilt = d.RebuildPathLayer(d.currentLayer);
        if (rebuilt > 0)
            run.result = rebuilt;
    } else if (t->IsPathLayer(true)) {
        t->SetRasterised(true);
    }
}

// By the kind of the new layer t: its vector parts follow the process.
void FollowVectorParts(LayerRun& run, LayerObject* t, const VMRect& output)
{
    DocumentWindow& d = run.d;
    if (t->IsExLayer(false)) {
        LayerPointContext context{run.process};
        if (d.EnumGuidePoints(t, LayerProcessPointCallback, &context) && !d.SolveCameras(t))
            run.result = kProcessErrorInvalid;
        return;
    }
    if (auto* text = dynamic_cast<LayerObjectText*>(t); text && t->IsText(true)) {
        LayerProcessMap map(run.process);
        if (!MapTextCorners(text, map, false, nullptr)) {
            text->SetRasterised(true);
            return;
        }
        if (text->IsRasterised())
            return;
        MapTextCorners(text, map, true, nullptr);
        text->text.lastDrawn = ClipToCanvas(output, d.width, d.height);
        if (d.ime) {
            d.RenderTextToBuffer(&text->text, false, true);
            if (!d.PasteTextPixels(text))
                run.result = kProcessErrorMemory;
        }
        return;
    }
    if (t->GetSubLayerCount() > 0 && t->IsPathLayer(true)) {
        ProcessSubLayers(run, t, output);
        return;
    }
    if (auto* path = dynamic_cast<PathObject*>(t); path && path->IsPath(false)) {
        double sx = 1.0, sy = 1.0;
        run.process->AdjustScale(&sx, &sy);
        bool scaled = false;
        const double q = ProcessScaleFactor(sx, sy, &scaled);
        if (MapPathOfLayer(run, path, q, scaled) && run.result == 0) {
            const int rebuilt = d.RebuildPathLayer(d.currentLayer);
            if (rebuilt > 0)
                run.result = rebuilt;
        }
    }
}

// Puts t in place: a new layer or sub-layer at index for a non-zero action, else in place of the target.
void PlaceNewLayer(LayerRun& run, LayerObject* t, int action, int index)
{
    DocumentWindow& d = run.d;
    const int previous = d.currentLayer;
    if (action != 0 && run.subLayer < 0) {
        index = std::clamp(index, 0, d.layers.GetCount());
        t->SetName(d.MakeUniqueLayerName(kProcessLayerBase));
        if (d.layers.InsertAt(index, t) < 0) {
            run.result = kProcessErrorMemory;
            return;
        }
        t->AddRef();
        d.currentLayer = index;
        RecordLayerInsert(d, run.entry, index, previous, t);
    } else if (action != 0) {
        LayerObject* owner = d.layers[d.currentLayer];
        index = std::clamp(index, 0, owner->GetSubLayerCount());
        const int r = d.InsertSubLayer(d.currentLayer, index, t, run.entry, false, nullptr, false);
        if (r > 0)
            run.result = r;
    } else if (run.subLayer < 0) {
        RecordLayerReplace(d, run.entry, d.currentLayer, run.u, t);
        d.SwapLayerObject(t, d.currentLayer);
    } else {
        // The path layer is recomposed after the run, not here; its undo and redo recompose it too.
        const int r = d.ReplaceSubLayer(d.currentLayer, run.subLayer, t, run.entry, false, nullptr, true);
        if (r > 0)
            run.result = r;
    }
}

} // namespace

// Every application starts from the document as it was before the dialog: the previous one is
// undone first, and the source is the one BeginLayerProcess kept.
int DocumentWindow::ApplyLayerProcess(LayerProcess* process)
{
    if (!process)
        return 0;
    if (pendingLayerProcessEntry) {
        RollBackPending(*this, pendingLayerProcessEntry);
        const int composited =
            CompositeRect(VMRect(0, 0, width, height), false, false, false, 0, nullptr, 0, false, true);
        if (composited > 0)
            return composited;
    }
    delete processNewDocument;
    processNewDocument = nullptr;
    if (!processSource) {
        const int begun = BeginLayerProcess();
        if (begun > 0)
            return begun;
    }
    int subLayer = -1;
    LayerObject* u = FindLayerProcessTarget(*this, subLayer);
    KRPixel64* plane = GetProcessPlane();
    if (!u || !plane)
        return 0;
    u->AddRef();
    KRHistoryData* entry = nullptr;
    if (!offscreen)
        pendingLayerProcessEntry = entry = new KRHistoryData();
    const bool isEx = u->IsExLayer(false);
    const bool selection =
        selectedCount > 0 && !u->IsPathLayer(true) && !u->IsPath(true) && !isEx && !offscreen && selectionMask;
    LayerRun run{*this, process, entry, subLayer, u, selection};
    KRPixel64Fill(plane, width, height, 0, 0, 0, width, height);
    VMRect output;
    int action = 0;
    int index = subLayer >= 0 ? subLayer : currentLayer;
    int request = 0;
    const bool ok = process->Run(plane, &output, processSource, processSourceRect.IsSet() ? &processSourceRect : nullptr,
                                 composite, u->IsVector(false) ? 1 : 0, &action, &index, &request);
    if (ok && request != 0) {
        // A process that asks for its image to be taken but has no reader to give it fails rather
        // than report a change that never came.
        if (!process->CanRead())
            run.result = kProcessErrorInvalid;
        else if (request < 0 && !offscreen)
            MakeSuppliedDocument(run);
        else if (request > 0)
            InsertSuppliedLayers(run, index, action);
    } else if (ok) {
        const bool outputSet = output.right >= output.left && output.bottom >= output.top;
        LayerObject* t = nullptr;
        bool skip = false;
        if (action == 0 && !isEx && !outputSet)
            skip = true;
        else if (action != 0 || (isEx && outputSet))
            t = new LayerObjectDraw(this, MakeUniqueLayerName(kProcessLayerBase).GetData(), width, height);
        else
            t = u->Clone(isEx || selection, true, true, 0, 0);
        if (!skip && !t) {
            // A clone the pixel heap refuses is a memory error, not "nothing to apply".
            run.result = kProcessErrorMemory;
        } else if (t) {
            t->AddRef();
            PlaceNewLayer(run, t, action, index);
            if (run.result == 0 && !PasteOutput(run, t, output))
                run.result = kProcessErrorMemory;
            if (run.result == 0)
                FollowVectorParts(run, t, output);
            t->Release();
        }
    }
    u->Release();
    if (subLayer >= 0 && run.result == 0)
        UpdatePathLayer(currentLayer);
    return FinishProcessApplication(*this, pendingLayerProcessEntry, run.result, false);
}

// The source plane goes with the dialog.
void DocumentWindow::EndLayerProcess(int dialogResult)
{
    EndProcessApplication(*this, pendingLayerProcessEntry, dialogResult);
    if (dialogResult < 1) {
        delete processNewDocument;
        processNewDocument = nullptr;
    }
    FreePixelMemory(processSource);
    processSource = nullptr;
    processSourceRect = VMRect();
}
