/*
 * Applies an image process to the whole document, phase by phase. Each phase first settles the
 * canvas size it makes and whether it is read-only. RunLayer then hands one layer at a time to the
 * process, checks the answers, and replaces, inserts or deletes layers while recording each step
 * in the history entry. Text corners, path points and guide points pass through the process as
 * coordinates, and RedrawChangedLayers afterwards draws those layers from their moved vectors. One
 * ImagePhase carries the planes, flags and result that the helpers share. EndImageProcess settles
 * the entry that ApplyImageProcess leaves pending.
 */
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"
#include "app/commands/ProcessResultSteps.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"

namespace {

constexpr int kCommandDeselect = 32817;
constexpr int kHighestBlendMode = 13;

// The point callback's context: the process and where in the image its points lie.
struct ImagePointContext {
    ImageProcess* process;
    int32_t phase;
    int32_t layer;
    int32_t subLayer; // -1 for a layer
};

bool ImageProcessPointCallback(void* context, int code, double* x, double* y)
{
    auto* c = static_cast<ImagePointContext*>(context);
    if (!c || !c->process)
        return false;
    if (code == 0)
        return c->process->AdjustLocate(c->phase, c->layer, c->subLayer, x, y);
    // The scale is asked per layer, without the sub-layer, and counts as handled. For a point
    // (code 0) the process's own answer is passed on instead.
    if (code == 1) {
        c->process->AdjustScale(c->phase, c->layer, x, y);
        return true;
    }
    return false;
}

// Lets MapTextCorners and MapPathPoints ask the process where a point goes. The process is not
// owned, and the map is built on the stack for a single mapping call.
class ImageProcessMap : public ProcessPointMap {
public:
    ImageProcessMap(ImageProcess* process, int phase, int layer, int subLayer)
        : process(process), phase(phase), layer(layer), subLayer(subLayer)
    {
    }
    bool Locate(double* x, double* y) override { return process->AdjustLocate(phase, layer, subLayer, x, y); }
    ImageProcess* process;
    int phase, layer, subLayer;
};

// The answers of one Run, pre-set from the layer it is asked about.
struct RunAnswers {
    int action = 0;
    int visible = 0;
    int blend = 0;
    int opacity = 0;
    int mask = 0;
    char name[64] = {};

    explicit RunAnswers(LayerObject* layer)
    {
        visible = layer->visible;
        blend = layer->blendMode;
        opacity = layer->opacity;
        mask = layer->maskWithBelow;
        KRString own = layer->GetName();
        // The array starts zeroed and at most 63 of its 64 bytes are written, so the text ends in
        // a zero even when the layer's own name is longer.
        if (own.GetData())
            std::strncpy(name, own.GetData(), sizeof(name) - 1);
    }
    // 15 for what no layer can take: an empty name, an action, blend mode or opacity out of range.
    bool IsValid()
    {
        // The name goes through CutProcessName before it is tested, so this check has to run
        // before Matches compares the name or Give stores it.
        CutProcessName(name);
        return name[0] != 0 && action >= kProcessReplace && action <= kProcessInsertAbove && blend >= 0 &&
               blend <= kHighestBlendMode && opacity >= 0 && opacity <= 100;
    }
    // Used for read-only phases: an action other than 0, or one property that differs from the
    // layer, counts as an attempt to change it.
    bool Matches(LayerObject* layer) const
    {
        KRString own = layer->GetName();
        return action == 0 && visible == layer->visible && blend == layer->blendMode && opacity == layer->opacity &&
               mask == layer->maskWithBelow && std::strcmp(name, own.GetData() ? own.GetData() : "") == 0;
    }
    // Folds a non-zero flag to 1, but writes blend mode and opacity as they stand, so IsValid must
    // have passed first.
    void Give(LayerObject* layer) const
    {
        layer->SetName(name);
        layer->visible = visible ? 1 : 0;
        layer->maskWithBelow = mask ? 1 : 0;
        layer->blendMode = blend;
        layer->opacity = opacity;
    }
};

// One phase's working values.
struct ImagePhase {
    DocumentWindow& d;
    ImageProcess* process;
    // Null for an offscreen document, where no history entry is created.
    KRHistoryData* entry;
    int phase;
    int w, h;          // the canvas size this phase makes
    bool readOnly;
    bool sizeChanged;
    KRPixel64* target; // the output plane, w x h
    VMRect dirty;      // where the target holds the last output
    // One flag per layer under the same index, so whatever inserts or removes a layer must do the
    // same here.
    KRArray<int>& changed;
    int result = 0;
};

// Wipes only what the last output covered. After a 100 x 50 output on a 4000 x 3000 plane that is
// 5,000 pixels instead of 12 million. It has to come before the next Run, or old pixels would show
// through in the new output.
void ClearDirty(ImagePhase& ph)
{
    if (ph.dirty.IsSet())
        KRPixel64Fill(ph.target, ph.w, ph.h, 0, ph.dirty.left, ph.dirty.top, ph.dirty.right, ph.dirty.bottom);
}

// Pastes the clipped output into the object and makes it the dirty rectangle; false on memory.
bool PasteImageOutput(ImagePhase& ph, LayerObject* object, const VMRect& output)
{
    // An output from -10 to 50 across on a canvas 40 wide is cut to 0 to 40. If nothing is left,
    // that is success, and the dirty rectangle stays as it was.
    const VMRect clip = ClipToCanvas(output, ph.w, ph.h);
    if (!clip.IsSet())
        return true;
    ph.dirty = clip;
    return object->PastePixels(ph.target, ph.w, ph.h, clip, false, nullptr, VMRect(), false);
}

// A text's box through the process: stored, or in a read-only phase required unchanged.
void FollowTextCorners(ImagePhase& ph, LayerObjectText* text, int layer, int subLayer, const VMRect& output,
                       bool* changed)
{
    ImageProcessMap map(ph.process, ph.phase, layer, subLayer);
    bool moved = false;
    // Corners that cannot be mapped are an error in a read-only phase. Otherwise the text is
    // marked rasterised and lives on as the pixels the process put out.
    if (!MapTextCorners(text, map, !ph.readOnly, &moved)) {
        if (ph.readOnly)
            ph.result = kProcessErrorInvalid;
        else
            text->SetRasterised(true);
        return;
    }
    if (ph.readOnly) {
        if (moved)
            ph.result = kProcessErrorInvalid;
        return;
    }
    text->text.lastDrawn = ClipToCanvas(output, ph.w, ph.h);
    // Sub-layers pass null here, because their redraw hangs on the flag of the whole path layer.
    if (changed)
        *changed = true;
}

// The sub-layers of a path layer n made from l, each run through the process as pixels, their texts
// and paths mapped as vectors.
void RunSubLayers(ImagePhase& ph, int i, LayerObject* l, LayerObject* n)
{
    DocumentWindow& d = ph.d;
    double sx = 1.0, sy = 1.0;
    ph.process->AdjustScale(ph.phase, i, &sx, &sy);
    bool scaled = false;
    const double q = ProcessScaleFactor(sx, sy, &scaled);
    bool kept = false;
    KRPixel64* scratch = d.strokeBuffer;
    // k counts the sub-layers of n, which may grow or shrink on the way, and s those of l, which
    // supply the pixels. The branches below correct one or the other so that the pair stays
    // matched.
    for (int k = 0, s = 0; k < n->GetSubLayerCount() && ph.result <= 0; k++, s++) {
        LayerObject* source = s < l->GetSubLayerCount() ? l->GetSubLayer(s) : nullptr;
        LayerObject* u = n->GetSubLayer(k);
        if (!source || !u || !source->HasPixels() || !u->HasPixels() || !scratch)
            continue;
        VMRect content;
        // The pixels are read from l at the document's present size, since n may be a clone made
        // for the new w x h.
        CopyLayerSource(source, scratch, d.width, d.height, content);
        ClearDirty(ph);
        ph.dirty = VMRect();
        VMRect output;
        RunAnswers answers(u);
        const bool ok = ph.process->Run(ph.phase, i, k, u->GetGroup(), ph.target, &output, scratch,
                                        content.IsSet() ? &content : nullptr, u->IsVector(false) ? 1 : 0,
                                        &answers.action, &answers.visible, &answers.blend, &answers.opacity,
                                        &answers.mask, answers.name);
        // The part of the original pixels that fits the new canvas, put back when the process
        // fails or gives no usable output.
        const VMRect back = ClipToCanvas(content, ph.w, ph.h);
        if (!ok) {
            if (ph.readOnly) {
                ph.result = kProcessErrorInvalid;
                return;
            }
            if (back.IsSet() && !u->PastePixels(scratch, d.width, d.height, back, false, nullptr, VMRect(), false))
                ph.result = kProcessErrorMemory;
            kept = true;
            continue;
        }
        if (!answers.IsValid() || (ph.readOnly && !answers.Matches(u))) {
            ph.result = kProcessErrorInvalid;
            return;
        }
        if (ph.readOnly)
            continue;
        if (answers.action == kProcessInsertAbove) {
            LayerObject* copy = u->Clone(false, true, false, ph.w, ph.h);
            if (!copy || n->InsertSubLayer(k, copy) < 0) {
                delete copy;
                ph.result = kProcessErrorMemory;
                return;
            }
            // With k and s both 2, the copy takes index 2 and the original moves to 3. Stepping s
            // back to 1 makes the next round k = 3, s = 2, so the original still meets its own
            // source.
            s--;
            u = copy;
        } else if (answers.action == kProcessDelete) {
            n->RemoveSubLayer(k);
            // With k and s both 2, the next round is k = 2, s = 3: the sub-layer that moved up
            // into the gap, with its own source.
            k--;
            continue;
        }
        answers.Give(u);
        if (auto* text = dynamic_cast<LayerObjectText*>(u); text && text->IsText(false)) {
            FollowTextCorners(ph, text, i, k, output, nullptr);
        } else if (auto* path = dynamic_cast<PathObject*>(u); path && path->IsPath(false)) {
            ImageProcessMap map(ph.process, ph.phase, i, k);
            bool outOfMemory = false;
            // Running out of memory ends the phase. Any other failure costs only the path's vector
            // form, so it is marked rasterised and the pixels pasted below stand for it.
            if (!MapPathPoints(d, path, map, q, scaled, true, nullptr, &outOfMemory)) {
                if (outOfMemory) {
                    ph.result = kProcessErrorMemory;
                    return;
                }
                path->SetRasterised(true);
            }
        }
        if (ph.result > 0)
            return;
        const VMRect clip = ClipToCanvas(output, ph.w, ph.h);
        if (clip.IsSet()) {
            if (!PasteImageOutput(ph, u, output))
                ph.result = kProcessErrorMemory;
        } else if (back.IsSet() && !u->PastePixels(scratch, d.width, d.height, back, false, nullptr, VMRect(), false)) {
            ph.result = kProcessErrorMemory;
        }
    }
    if (ph.result > 0)
        return;
    // A sub-layer that was kept did not follow the process, so a rebuild from vectors would not
    // agree with the pixels. The whole layer is marked rasterised and left out of the redraw.
    if (kept)
        n->SetRasterised(true);
    else if (!ph.readOnly)
        ph.changed[i] = 1;
}

// One layer of a phase. The next index to run: i + 1, or i when the layer was deleted. Stops the
// phase's loop with ph.result set (-1 a failed run, a positive message number).
int RunLayer(ImagePhase& ph, int i)
{
    DocumentWindow& d = ph.d;
    LayerObject* l = d.layers[i];
    ph.changed[i] = 0;
    const bool isEx = l->IsExLayer(false);
    VMRect source;
    // An ex layer hands over no pixels, so Run gets a null source rectangle for it.
    if (!isEx)
        CopyLayerSource(l, d.strokeBuffer, d.width, d.height, source);
    ClearDirty(ph);
    VMRect output;
    RunAnswers answers(l);
    if (!ph.process->Run(ph.phase, i, -1, l->GetGroup(), ph.target, &output, d.strokeBuffer,
                         source.IsSet() ? &source : nullptr, l->IsVector(false) ? 1 : 0, &answers.action,
                         &answers.visible, &answers.blend, &answers.opacity, &answers.mask, answers.name)) {
        ph.result = -1;
        return i;
    }
    if (!answers.IsValid() || (ph.readOnly && !answers.Matches(l))) {
        ph.result = kProcessErrorInvalid;
        return i;
    }
    const bool outputEmpty = output.right <= output.left || output.bottom <= output.top;
    LayerObject* n = l;
    // Holds l through the function: it may leave the layer list below, yet RunSubLayers still
    // reads its sub-layers as the source.
    l->AddRef();
    if (!ph.readOnly) {
        // Nothing was drawn and the canvas stays the same, so the layer is left alone and the
        // answers are not stored. After a size change even an empty output needs a new layer of w
        // x h.
        if (!ph.sizeChanged && outputEmpty && answers.action == kProcessReplace && !isEx) {
            l->Release();
            return i + 1;
        }
        // The last remaining layer is not deleted. The request falls through and the layer is
        // replaced instead, so the document keeps at least one.
        if (answers.action == kProcessDelete && d.layers.GetCount() > 1) {
            RecordLayerRemove(d, ph.entry, i, l, d.currentLayer);
            d.layers.RemoveAt(i, 1);
            ph.changed.RemoveAt(i, 1);
            l->Release();
            // With three layers and the last one current (2), a removal leaves two, and the index
            // drops to 1.
            if (d.currentLayer >= d.layers.GetCount())
                d.currentLayer = d.layers.GetCount() - 1;
            // The first release gave up the list's reference, and this one gives up the reference
            // taken above.
            l->Release();
            return i;
        }
        // An ex layer for which the process put out pixels becomes an ordinary drawing layer of
        // the same name. Without output it is cloned and its guide points are mapped further down.
        if (isEx && !outputEmpty) {
            KRString name = l->GetName();
            n = new LayerObjectDraw(&d, name.GetData() ? name.GetData() : "", ph.w, ph.h);
        } else {
            n = l->Clone(false, true, false, ph.w, ph.h);
        }
        if (!n) {
            l->Release();
            ph.result = kProcessErrorMemory;
            return i;
        }
        n->AddRef();
        if (answers.action == kProcessInsertAbove) {
            if (d.layers.InsertAt(i, n) < 0 || ph.changed.InsertAt(i, 0) < 0) {
                n->Release();
                l->Release();
                ph.result = kProcessErrorMemory;
                return i;
            }
            // A second reference, for the layer list. The first one covers the use of n in this
            // function and is released at the end.
            n->AddRef();
            RecordLayerInsert(d, ph.entry, i, d.currentLayer, n);
            // Keeps the same layer current: with layer 3 current, an insertion at 1 moves it to 4.
            // The history step above was given the index from before the move.
            if (i <= d.currentLayer)
                d.currentLayer++;
        } else {
            RecordLayerReplace(d, ph.entry, i, l, n);
            d.SwapLayerObject(n, i);
        }
        answers.Give(n);
        if (!outputEmpty && !PasteImageOutput(ph, n, output)) {
            ph.result = kProcessErrorMemory;
        }
    } else {
        n->AddRef();
    }
    if (ph.result == 0) {
        if (n->IsExLayer(false)) {
            ImagePointContext context{ph.process, ph.phase, i, -1};
            if (d.EnumGuidePoints(n, ImageProcessPointCallback, &context))
                ph.changed[i] = 1;
        } else if (auto* text = dynamic_cast<LayerObjectText*>(n); text && text->IsText(false)) {
            bool changed = false;
            FollowTextCorners(ph, text, i, -1, output, &changed);
            if (changed)
                ph.changed[i] = 1;
        } else if (n->GetSubLayerCount() > 0 && n->IsPathLayer(true)) {
            RunSubLayers(ph, i, l, n);
        }
    }
    n->Release();
    l->Release();
    // After an insertion, this index holds the original layer, which now gets a Run of its own.
    return i + 1;
}

// After a phase: the layers whose vector parts moved are drawn again from them.
int RedrawChangedLayers(DocumentWindow& d, const KRArray<int>& changed)
{
    for (int i = 0; i < d.layers.GetCount() && i < changed.GetCount(); i++) {
        if (!changed[i])
            continue;
        LayerObject* layer = d.layers[i];
        if (layer->IsExLayer(false)) {
            if (!d.SolveCameras(layer))
                return kProcessErrorInvalid;
        } else if (auto* text = dynamic_cast<LayerObjectText*>(layer); text && text->IsText(false)) {
            // Without d.ime the text is not drawn again and keeps the pixels that the process put
            // out.
            if (d.ime) {
                d.RenderTextToBuffer(&text->text, false, true);
                if (!d.PasteTextPixels(text))
                    return kProcessErrorMemory;
            }
        } else if (layer->IsPathLayer(true)) {
            const int r = d.RebuildPathLayer(i);
            if (r > 0)
                return r;
        }
    }
    return 0;
}

// The records of a canvas-size change: the selection first (so that it is restored after the old
// planes are back), then the planes. 0, or 2 when the mask copy cannot be had.
int RecordSizeChange(DocumentWindow& d, KRHistoryData* entry, ImageBuffer* fresh)
{
    if (!entry)
        return 0;
    if (d.selectedCount > 0) {
        if (d.RecordSelection(entry, false) > 0)
            return kProcessErrorMemory;
        entry->redoSteps.Add(new CommandDocumentHistoryProc(&d, kCommandDeselect, 0, 0, 0));
    }
    // Goes to the front, so a second size change in a later phase is undone before the first one.
    entry->undoSteps.InsertAt(0, new SetBufferDocumentHistoryProc(&d, d.imageBuffer));
    entry->redoSteps.Add(new SetBufferDocumentHistoryProc(&d, fresh));
    return 0;
}

} // namespace

int DocumentWindow::ApplyImageProcess(ImageProcess* process)
{
    if (!process)
        return 0;
    // Has to come before the new entry is stored, because both use the same member.
    RollBackPending(*this, pendingImageProcessEntry);
    KRHistoryData* entry = nullptr;
    if (!offscreen)
        pendingImageProcessEntry = entry = new KRHistoryData();
    LayerObject* current = currentLayer >= 0 && currentLayer < layers.GetCount() ? layers[currentLayer] : nullptr;
    const bool selection = selectedCount > 0 && selectionMask && !IsPathLayerActive(true) &&
                           !(current && current->IsExLayer(false)) && !offscreen;
    int result = 0;
    bool sizeChanged = false;
    const int phases = process->GetPhaseCount();
    KRArray<int> changed;
    for (int p = 0; p < phases && result <= 0; p++) {
        int w = width, h = height, readOnly = 0;
        const int r = process->Phase(p, &w, &h, composite, selection ? selectionMask : nullptr, selectionBounds,
                                     &readOnly);
        // A phase may answer -1 to be skipped without an error. Zero or anything below -1 ends the
        // application as failed, and a positive answer lets the layers run.
        if (r == -1)
            continue;
        if (r == 0 || r < -1) {
            result = -1;
            break;
        }
        ImageBuffer* fresh = nullptr;
        KRPixel64* target = GetProcessPlane();
        if (w != width || h != height) {
            if (readOnly || w < 1 || h < 1) {
                result = kProcessErrorInvalid;
                break;
            }
            if (w > kProcessMaxSide || h > kProcessMaxSide) {
                result = kProcessErrorSize;
                break;
            }
            fresh = new ImageBuffer();
            fresh->AddRef();
            if (!fresh->Create(w, h) || RecordSizeChange(*this, entry, fresh) > 0) {
                fresh->Release();
                result = kProcessErrorMemory;
                break;
            }
            target = reinterpret_cast<KRPixel64*>(fresh->workPlane);
        }
        changed.RemoveAll();
        for (int i = 0; i < layers.GetCount(); i++)
            changed.Add(0);
        // The plane may still hold earlier content, so the dirty rectangle starts as the whole
        // canvas and the first ClearDirty wipes all of it.
        ImagePhase ph{*this, process, entry, p, w, h, readOnly != 0, fresh != nullptr, target, VMRect(0, 0, w, h),
                      changed};
        // RunLayer chooses the next index and the count is read afresh each round, since layers
        // can be added or removed during the walk.
        for (int i = 0; i < layers.GetCount() && ph.result == 0;)
            i = RunLayer(ph, i);
        if (ph.result != 0)
            result = ph.result;
        // The new buffer goes in only after the layers have run, because their sources are read at
        // the old width and height. It goes in even after a failure, as some layers may already
        // have the new size.
        if (fresh) {
            SetImageBuffer(fresh, false);
            fresh->Release();
            sizeChanged = true;
        }
        // Only a positive result stops here. After -1, the layers that were already run are still
        // redrawn.
        if (result > 0)
            break;
        const int redrawn = RedrawChangedLayers(*this, changed);
        if (redrawn > 0)
            result = redrawn;
    }
    return FinishProcessApplication(*this, pendingImageProcessEntry, result, sizeChanged);
}

void DocumentWindow::EndImageProcess(int dialogResult)
{
    EndProcessApplication(*this, pendingImageProcessEntry, dialogResult);
}
