#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/TransformSource.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "app/panels/LayerDialog.h"
#include "app/shell/MainWindow.h"

namespace {


constexpr int kCommandTextRasterised = 117;
constexpr int kCommandPathLayerRasterised = 137;
constexpr int kCommandPathRasterised = 146;
constexpr int kCommandDeselect = 32817;
constexpr int kCommandEraseSelection = 32881;


void ShowWorkMemory()
{
    if (MainWindow* main = GetMainWindow())
        main->ShowWorkMemoryMessage();
}

// One object a lift turns into plain pixels, with the command that records it.
struct RasterisedObject {
    LayerObject* object = nullptr;
    int32_t command = 0;
    int32_t layer = 0;
    int32_t subLayer = -1;
};

} // namespace

// Walks the taking-part paths in walk order; save copies into the arrays, restore copies back.
// Kind 1 takes only the selected points, and a path's gradation only when all its points are.
static void CopyTransformPathPoints(DocumentWindow& d, bool save, bool rebuild)
{
    KRArray<DocumentWindow::TransformPart> parts;
    d.CollectTransformWalk(parts);
    const bool selectedOnly = d.transformSourceKind == kTransformSelectedPoints;
    int point = 0;
    int gradation = 0;
    for (int p = 0; p < parts.GetCount(); p++) {
        if (!parts[p].object->IsPath(false))
            continue;
        auto* path = static_cast<PathObject*>(parts[p].object);
        bool touched = false;
        if (TakesTransformGradation(path, selectedOnly) && gradation < d.savedGradations.GetCount()) {
            GradationCP& g = d.savedGradations[gradation++];
            if (save) {
                g = GradationCP{path->gradationStart.x, path->gradationStart.y, path->gradationEnd.x,
                                path->gradationEnd.y,   path->contourOffset, path->contourScale};
            } else {
                path->gradationStart.x = g.startX;
                path->gradationStart.y = g.startY;
                path->gradationEnd.x = g.endX;
                path->gradationEnd.y = g.endY;
                path->contourOffset = g.offset;
                path->contourScale = g.scale;
                touched = true;
            }
        }
        for (int i = 0; i < path->points.GetCount() && point < d.savedPoints.GetCount(); i++) {
            PathCPData& cp = path->points[i];
            if (selectedOnly && !cp.selected)
                continue;
            if (save) {
                d.savedPoints[point++] = cp;
            } else {
                const uint8_t selected = cp.selected;
                cp = d.savedPoints[point++];
                cp.selected = selected;
                cp.dirty = 1;
                touched = true;
            }
        }
        if (!save && touched && rebuild)
            path->Rebuild(d.zoom / 100.0, false);
    }
}

void DocumentWindow::SaveTransformPathPoints()
{
    CopyTransformPathPoints(*this, true, false);
}

void DocumentWindow::RestoreTransformPathPoints(bool rebuild)
{
    CopyTransformPathPoints(*this, false, rebuild);
}

// Cuts the source out of its layers on the first change of a transform: the pixels into the floating
// image, the control points into the saved arrays, and into transformEntry the records that bring
// every layer, flag and the selection back. True when the transform may change; false (message shown)
// when the lift failed, in which case the document is as it was and the transform stays open.
bool DocumentWindow::LiftTransformSource(bool redraw)
{
    // The layers or the floating image change: the last preview's footprint no longer tells what the
    // composite shows.
    transformFootprint.valid = 0;
    transformPreviewDrawn.valid = 0;
    if (transformState == 0 || currentLayer < 0 || currentLayer >= layers.GetCount() || !strokeBuffer)
        return false;
    const int kind = transformSourceKind;
    if (transformHasPaths) {
        if (savedPoints.GetCount() == 0 && savedPointCount > 0) {
            if (!savedPoints.SetSize(savedPointCount) || !savedGradations.SetSize(savedGradationCount)) {
                savedPoints.RemoveAll();
                savedGradations.RemoveAll();
                ShowWorkMemory();
                return false;
            }
            SaveTransformPathPoints();
        }
        if (!transformHasPixels)
            return true;
    }
    if (floatingImage)
        return true;
    if (transformBounds.right <= transformBounds.left || transformBounds.bottom <= transformBounds.top)
        return false;

    LayerObject* current = layers[currentLayer];
    LayerObject* source = current;
    int sourceSub = -1;
    if (kind == kTransformTextQuad || kind == kTransformSubLayerPixels) {
        const int sub = current->GetCurrentSubLayer();
        if (current->GetSubLayerCount() > 0 && sub >= 0 && sub < current->GetSubLayerCount() &&
            current->GetSubLayer(sub)) {
            source = current->GetSubLayer(sub);
            sourceSub = sub;
        }
    }
    transformSourceSubLayer = sourceSub;
    const bool selection = selectionMask && selectedCount > 0;

    VMRect rect;
    if (kind == kTransformTextQuad) {
        TextImeData* text = &static_cast<LayerObjectText*>(source)->text;
        RenderTextToBuffer(text, false, true);
        text->GetBounds(rect);
        transformSourceRect = rect;
    } else {
        rect = RectIntersection(transformBounds, VMRect(0, 0, width, height));
        transformSourceRect = transformBounds;
    }
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return false;

    auto* image = new ImageBlock(rect);
    if (!image->HasPixels()) {
        delete image;
        ShowWorkMemory();
        return false;
    }
    const int w = rect.GetWidth();
    for (int y = 0; y < rect.GetHeight(); y++)
        std::memcpy(image->pixels + static_cast<ptrdiff_t>(y) * w,
                    strokeBuffer + static_cast<ptrdiff_t>(rect.top + y) * width + rect.left, sizeof(KRPixel64) * w);
    floatingImage = image;

    if (kind == kTransformTextQuad) {
        // The buffer goes back to what the layer shows, which the frame's preview draws over.
        std::memset(strokeBuffer, 0, sizeof(KRPixel64) * static_cast<size_t>(width) * height);
        VMRect shown;
        source->GetBounds(shown, false, false);
        if (!shown.IsSet())
            shown = VMRect(0, 0, width, height);
        source->Composite(strokeBuffer, width, height, shown, nullptr, kTransformCompositeFlags, 0, nullptr, false,
                          nullptr, VMRect(), false);
        if (selection)
            KeepSelectedShare(strokeBuffer, selectionMask, width, RectIntersection(shown, VMRect(0, 0, width, height)));
    }

    // The objects whose pixels the lift records and takes away.
    KRArray<TransformPart> sources;
    if (transformHasPaths || kind == kTransformVisibleLayers) {
        KRArray<TransformPart> walk;
        CollectTransformWalk(walk);
        for (int p = 0; p < walk.GetCount(); p++) {
            LayerObject* object = walk[p].object;
            if (!object->IsPath(false) && !object->IsPathLayer(false))
                sources.Add(walk[p]);
        }
    } else if (transformSubLayerGroup > 0) {
        for (int s = 0; s < current->GetSubLayerCount(); s++) {
            LayerObject* sub = current->GetSubLayer(s);
            if (sub && sub->GetGroup() == transformSubLayerGroup && (kind == kTransformSubLayerPixels || !sub->IsPath(false)))
                sources.Add(TransformPart{currentLayer, s, sub});
        }
    } else if (transformLayerGroup > 0) {
        for (int i = 0; i < layers.GetCount(); i++) {
            if (layers[i]->GetGroup() == transformLayerGroup)
                sources.Add(TransformPart{i, -1, layers[i]});
        }
    } else {
        sources.Add(TransformPart{currentLayer, sourceSub, source});
    }

    bool pathFlag = transformHasPaths != 0;
    if (!pathFlag && transformLayerGroup > 0) {
        for (int p = 0; p < sources.GetCount() && !pathFlag; p++)
            pathFlag = sources[p].object->IsPathLayer(false);
    } else if (!pathFlag && kind != kTransformSubLayerPixels) {
        pathFlag = source->IsPathLayer(false);
    }

    delete transformEntry;
    transformEntry = new KRHistoryData();
    KRHistoryData* entry = transformEntry;
    // A lift that fails after its first record leaves nothing behind: the records it made are rolled
    // back (they restore the layers and flags they saved) and dropped with the floating image.
    KRArray<RasterisedObject> rasterised;
    auto fail = [&](int error) {
        UndoHistoryData(entry);
        for (int i = 0; i < rasterised.GetCount(); i++)
            SetTargetRasterised(this, rasterised[i].object, rasterised[i].layer, rasterised[i].subLayer, false);
        delete transformEntry;
        transformEntry = nullptr;
        delete floatingImage;
        floatingImage = nullptr;
        if (error == 0) {
            ShowWorkMemory();
        } else if (MainWindow* main = GetMainWindow()) {
            main->ShowError(error);
        }
        return false;
    };
    // A source cleared whole loses its colour under alpha 0 too, beyond the rectangle lifted: its record
    // keeps everything the source holds, so that undo and cancel give every pixel back.
    const bool erasedByMask = !transformHasPaths && kind != kTransformVisibleLayers && selection;
    for (int p = 0; p < sources.GetCount(); p++) {
        VMRect saveRect = rect;
        if (!erasedByMask && sources[p].object->HasPixels())
            static_cast<LayerObjectDraw*>(sources[p].object)->AddStoredBounds(saveRect);
        SetImageDocumentHistoryProc* record =
            SetImageDocumentHistoryProc::Create(this, saveRect, sources[p].layer, sources[p].subLayer, pathFlag);
        if (!record)
            return fail(0);
        entry->undoSteps.InsertAt(0, record);
        // A source cleared whole beside a selection that stays is cleared whole on redo too.
        entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandEraseSelection, sources[p].layer,
                                                            sources[p].subLayer, !erasedByMask && selection ? 2 : 0));
    }

    if (!transformHasPaths && selection) {
        for (int p = 0; p < sources.GetCount(); p++) {
            LayerObject* object = sources[p].object;
            RasterisedObject r;
            r.object = object;
            r.layer = sources[p].layer;
            if (object->IsText(false)) {
                r.command = kCommandTextRasterised;
                r.subLayer = sources[p].subLayer;
            } else if (transformLayerGroup > 0 && object->IsPathLayer(false)) {
                r.command = kCommandPathLayerRasterised;
                r.subLayer = 0;
            } else if (transformLayerGroup == 0 && transformSubLayerGroup > 0 && kind == kTransformSubLayerPixels &&
                       object->IsPath(false)) {
                r.command = kCommandPathRasterised;
                r.subLayer = sources[p].subLayer;
            } else if (transformLayerGroup == 0 && transformSubLayerGroup == 0 &&
                       (object->IsPathLayer(false) || object->IsPath(false))) {
                r.command = kCommandPathRasterised;
                r.subLayer = sources[p].subLayer;
            } else {
                continue;
            }
            entry->undoSteps.InsertAt(0, new RestoreCommandDocumentHistoryProc(this, r.command, r.layer, r.subLayer, 0));
            entry->redoSteps.Add(new CommandDocumentHistoryProc(this, r.command, r.layer, r.subLayer, 0));
            SetTargetRasterised(this, object, r.layer, r.subLayer, true);
            rasterised.Add(r);
        }
        entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandDeselect, 0, 0, 0));
        const int error = RecordSelection(entry, false);
        if (error) {
            // The selection record sits at the front without its saved mask; run, it would lose the
            // selection, so it goes before the rest is rolled back.
            KRHistoryProc* broken = entry->undoSteps[0];
            entry->undoSteps.RemoveAt(0, 1);
            delete broken;
            return fail(error);
        }
    }

    // The pixels leave their objects.
    const VMRect canvas(0, 0, width, height);
    for (int p = 0; p < sources.GetCount(); p++) {
        LayerObject* object = sources[p].object;
        if (!object->HasPixels())
            continue;
        auto* draw = static_cast<LayerObjectDraw*>(object);
        if (erasedByMask)
            draw->EraseByMask(selectionMask, width, height, transformBounds);
        else
            draw->ClearAll();
    }
    KRArray<int> touchedPathLayers;
    for (int p = 0; p < sources.GetCount(); p++) {
        const int index = sources[p].layer;
        if (sources[p].subLayer >= 0 && layers[index]->IsPathLayer(true)) {
            if (touchedPathLayers.Find(index) < 0) {
                touchedPathLayers.Add(index);
                UpdatePathLayerRect(index, canvas);
            }
        }
    }

    // Paths and the pixels beside them move whole: the selection, which no record above keeps, stays.
    if (!transformHasPaths || !selection)
        ClearSelectionMask(true);
    MainWindow* main = GetMainWindow();
    LayerDialog* layerWindow = main ? main->layerWindow : nullptr;
    if (layerWindow && layerWindow->document == this) {
        layerWindow->UpdateBlendMode();
        layerWindow->UpdateOpacity();
        layerWindow->UpdateMaskCheck();
        layerWindow->UpdateProtectOpacityCheck();
        if (transformHasPaths || kind == kTransformVisibleLayers || transformLayerGroup > 0 || transformSubLayerGroup > 0) {
            for (int i = 0; i < layers.GetCount(); i++)
                layerWindow->RedrawLayerRows(i);
        } else {
            layerWindow->RedrawLayerRows(currentLayer);
        }
        if (kind == kTransformSubLayerPixels)
            layerWindow->UpdateTitle();
    }
    if (redraw)
        ApplyTransform(false);
    return true;
}
