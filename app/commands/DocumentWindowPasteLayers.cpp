// Pasting the program's layer records: a whole layer above the current one or into the current path
// layer, and a list of path sub-layers into the current path layer, each as one undo entry.
#include <algorithm>
#include <utility>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/PasteSteps.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathPointMerge.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRFile.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

// The records are those of the native format at this version.
constexpr int kRecordVersion = 14;
constexpr int kCommandAddLayer = 32836;
constexpr int kRectangleTransformTool = 18;
// Operations of EditSubLayerDocumentHistoryProc.
constexpr int kEditInsert = 0;
constexpr int kEditRemove = 1;

constexpr char kMissingPictureWarning[] =
    "パスが使用しているテクスチャがテクスチャリストあるいはブラシリストに存在しませんでした。\n"
    "該当するパスはテクスチャ無しのブラシで描画されます。";

// A record that failed because its stream ended ran past the block's length (6); one that failed
// on what it read is unreadable (-1).
int UnreadableRecord(KRFile* stream)
{
    return stream->ok ? -1 : 6;
}

// Rebuilds the current path layer after a paste brought path brushes whose picture is missing, and
// warns about them once that worked.
int RebuildForMissingPictures(DocumentWindow& d)
{
    if (!d.pathBrushPictureMissing)
        return 0;
    const int result = d.RebuildPathLayer(d.currentLayer, false, true);
    if (result > 0)
        return result;
    ShowMissingBrushPictureWarning();
    d.pathBrushPictureMissing = 0;
    return 0;
}

// A path layer turned into a raster layer of the same name, size, attributes, group and composed
// pixels, since a path layer cannot live inside another; null when the pixels cannot be copied.
LayerObject* RasterCopyOfPathLayer(DocumentWindow& d, LayerObject* pathLayer)
{
    auto* source = static_cast<LayerObjectDraw*>(pathLayer);
    auto* raster = new LayerObjectDraw(&d, source->GetName().GetData(), source->width, source->height);
    if (!source->CopyTo(raster, true, false, false, 0, 0)) {
        delete raster;
        return nullptr;
    }
    return raster;
}

} // namespace

void ShowMissingBrushPictureWarning()
{
    AppShowMessageBox(GetMainWindow(), false, kMissingPictureWarning, "警告", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
}

int ReadClipboardLayer(DocumentWindow& d, const ClipboardBlock::View& view, LayerObject*& out)
{
    out = nullptr;
    KRFile* stream = ClipboardBlock::OpenLayerStream(view);
    if (!stream)
        return -1;
    LayerObject* object = LayerObject::Create(&d, stream, view.kind);
    int result = object ? 0 : UnreadableRecord(stream);
    if (object) {
        d.pathBrushPictureMissing = 0;
        if (!object->ReadBody(&d, stream, 0, kRecordVersion)) {
            result = UnreadableRecord(stream);
            delete object;
            object = nullptr;
        }
    }
    delete stream;
    out = object;
    return result;
}

int PasteLayerRecord(DocumentWindow& d, const ClipboardBlock::View& view, int g)
{
    LayerObject* object = nullptr;
    const int read = ReadClipboardLayer(d, view, object);
    if (read != 0)
        return read;
    object->AddRef();
    int result = 0;
    auto* draw = object->HasPixels() ? dynamic_cast<LayerObjectDraw*>(object) : nullptr;
    if (draw) {
        VMRect bounds;
        draw->GetBounds(bounds, false, false);
        if (bounds.left <= bounds.right && bounds.top <= bounds.bottom && !draw->Crop(VMRect(0, 0, d.width, d.height), true))
            result = 2;
        else
            draw->SetSize(d.width, d.height, false);
    }
    // An extension layer cannot live in a path layer either: it goes above the current layer.
    if (object->IsExLayer(false))
        g = -1;

    if (result == 0 && g < 0) {
        if (draw && draw->group > 0)
            draw->group = d.GetFreeLayerGroup();
        const int index = d.currentLayer;
        result = d.InsertLayer(index, object, true, false);
        if (result == 0) {
            result = RebuildForMissingPictures(d);
            if (result != 0) {
                // Nothing records the layer yet: it goes again, and the old current layer with it.
                d.DeleteLayer(index, true, index, true);
            } else {
                auto* entry = new KRHistoryData();
                entry->undoSteps.Add(new RestoreCommandDocumentHistoryProc(&d, kCommandAddLayer, index, index, 0));
                auto* redo = new CommandDocumentHistoryProc(&d, kCommandAddLayer, index, 0, 0);
                redo->HoldLayer(object);
                entry->redoSteps.Add(redo);
                d.PushHistory(entry, true);
            }
        }
    } else if (result == 0) {
        if (object->IsPathLayer(true)) {
            LayerObject* raster = RasterCopyOfPathLayer(d, object);
            if (!raster) {
                result = 2;
            } else {
                raster->AddRef();
                object->Release();
                object = raster;
            }
        }
        if (result == 0) {
            auto* sub = object->HasPixels() ? dynamic_cast<LayerObjectDraw*>(object) : nullptr;
            if (sub && sub->group > 0)
                sub->group = d.GetFreeSubLayerGroup(d.currentLayer);
            auto* entry = new KRHistoryData();
            result = d.InsertSubLayer(d.currentLayer, g, object, entry, true, nullptr, false);
            if (result == 0)
                result = RebuildForMissingPictures(d);
            if (result == 0) {
                d.PushHistory(entry, true);
            } else {
                // Whatever the insertion did is taken back: a failed paste leaves no sub-layer that
                // no undo step could remove.
                if (entry->undoSteps.GetCount() > 0)
                    d.UndoHistoryData(entry);
                delete entry;
            }
        }
    }
    object->Release();
    return result;
}

namespace {

// The sub-layers a read inserted: the entries whose objects were not in the layer before, in order.
std::vector<int> InsertedIndexes(LayerObject* layer, const std::vector<LayerObject*>& before)
{
    std::vector<int> inserted;
    for (int i = 0; i < layer->GetSubLayerCount(); i++) {
        LayerObject* sub = layer->GetSubLayer(i);
        bool old = false;
        for (LayerObject* known : before)
            old = old || known == sub;
        if (!old)
            inserted.push_back(i);
    }
    return inserted;
}

// Takes the inserted sub-layers out again, from the last, and gives the layer its current sub-layer
// back; no entry records them, so left in place they could never be undone.
void RemoveInserted(LayerObjectPath* layer, const std::vector<int>& inserted, int current)
{
    for (size_t k = inserted.size(); k-- > 0;)
        layer->RemoveSubLayer(inserted[k]);
    layer->SetCurrentSubLayer(current);
    layer->RecountPoints();
}

} // namespace

// Grouped paths keep sharing a group with each other but never join a group already in the layer:
// each group number of the list is mapped to a free one the first time it is met.
int PasteSubLayerList(DocumentWindow& d, const ClipboardBlock::View& view)
{
    const int index = d.currentLayer;
    if (index < 0 || index >= d.layers.GetCount() || !d.layers[index]->IsPathLayer(false))
        return -1;
    auto* layer = static_cast<LayerObjectPath*>(d.layers[index]);
    KRFile* stream = ClipboardBlock::OpenLayerStream(view);
    if (!stream)
        return -1;
    std::vector<LayerObject*> before;
    for (int i = 0; i < layer->GetSubLayerCount(); i++)
        before.push_back(layer->GetSubLayer(i));
    const int current = layer->GetCurrentSubLayer();
    d.pathBrushPictureMissing = 0;
    const int n = layer->ReadSubLayers(&d, stream, 0, kRecordVersion);
    const bool streamEnded = !stream->ok;
    delete stream;
    const std::vector<int> inserted = InsertedIndexes(layer, before);
    if (n < 0) {
        RemoveInserted(layer, inserted, current);
        return streamEnded ? 6 : -1;
    }
    // Only paths belong in such a list; one entry of another kind refuses the whole list before any
    // point of the layer is touched.
    for (int i : inserted) {
        if (!layer->GetPathAt(i, true)) {
            RemoveInserted(layer, inserted, current);
            return 6;
        }
    }

    const VMRect canvas(0, 0, d.width, d.height);
    auto* entry = new KRHistoryData();
    std::vector<std::pair<int, int>> groups;
    VMRect area;
    int result = 0;
    // The pasted paths become the selection: the points selected before come back with undo, which takes the paste
    // out first, so the steps name the paths by their indexes from before it. A hidden path counts none of its
    // selected points, yet the deselection clears them too: its flags decide, not its count.
    std::vector<std::pair<KRHistoryProc*, KRHistoryProc*>> selections;
    for (int k = 0; k < layer->GetSubLayerCount(); k++) {
        PathObject* path = layer->GetPathAt(k, true);
        const int n = path ? path->points.GetCount() : 0;
        bool anySelected = false;
        for (int j = 0; j < n && !anySelected; j++)
            anySelected = path->points[j].selected != 0;
        if (!anySelected || std::find(inserted.begin(), inserted.end(), k) != inserted.end())
            continue;
        const int before = k - int(std::count_if(inserted.begin(), inserted.end(), [k](int i) { return i < k; }));
        KRHeapArray<PathCPDataHist>* kept = NewPathPointList(n);
        KRHeapArray<PathCPDataHist>* cleared = NewPathPointList(n);
        if (!kept || !cleared) {
            delete kept;
            delete cleared;
            continue;
        }
        for (int j = 0; j < n; j++) {
            EnterPoint((*kept)[j], path->points[j], j);
            EnterPoint((*cleared)[j], path->points[j], j);
            (*cleared)[j].selected = 0;
        }
        selections.emplace_back(PathPointStep(d, kPointEditSet, index, before, kept, nullptr, false, 1),
                                PathPointStep(d, kPointEditSet, index, before, cleared, nullptr, false, 1));
    }
    layer->DeselectAllPoints();
    for (int i : inserted) {
        PathObject* path = layer->GetPathAt(i, true);
        if (path->group > 0) {
            int mapped = 0;
            for (const auto& pair : groups)
                mapped = pair.first == path->group ? pair.second : mapped;
            if (mapped == 0) {
                mapped = d.GetFreeSubLayerGroup(index);
                groups.emplace_back(path->group, mapped);
            }
            path->group = mapped;
        }
        path->SelectAllPoints(true);
        VMRect bounds;
        path->GetBounds(bounds, true, false);
        if (bounds.IsSet() && !(bounds.left >= 0 && bounds.top >= 0 && bounds.right <= d.width &&
                                bounds.bottom <= d.height)) {
            if (!path->Crop(canvas, false)) {
                result = 2;
                break;
            }
            bounds = RectIntersection(bounds, canvas);
        }
        if (bounds.IsSet() && bounds.GetWidth() > 0 && bounds.GetHeight() > 0)
            area.Union(bounds);
        auto* undo = new EditSubLayerDocumentHistoryProc(&d, kEditRemove, index, i, nullptr);
        auto* redo = new EditSubLayerDocumentHistoryProc(&d, kEditInsert, index, i, path);
        undo->refresh = 0;
        redo->refresh = 0;
        AddSubLayerSteps(*entry, undo, redo);
    }
    layer->RecountPoints();
    if (result == 0)
        result = RebuildForMissingPictures(d);
    if (result != 0) {
        for (const auto& steps : selections) {
            delete steps.first;
            delete steps.second;
        }
        delete entry;
        RemoveInserted(layer, inserted, current);
        d.UpdatePathLayer(index, nullptr, true, true);
        return result;
    }
    if (area.IsSet())
        d.UpdatePathLayer(index, &area, true, true);
    if (entry->undoSteps.GetCount() > 0 || entry->redoSteps.GetCount() > 0) {
        auto* lastUndo = static_cast<EditSubLayerDocumentHistoryProc*>(entry->undoSteps[entry->undoSteps.GetCount() - 1]);
        auto* lastRedo = static_cast<EditSubLayerDocumentHistoryProc*>(entry->redoSteps[entry->redoSteps.GetCount() - 1]);
        lastUndo->area = area;
        lastUndo->refresh = 1;
        lastRedo->area = area;
        lastRedo->refresh = 1;
        for (const auto& steps : selections) {
            if (entry->undoSteps.Add(steps.first) < 0)
                delete steps.first;
            if (entry->redoSteps.InsertAt(0, steps.second) < 0)
                delete steps.second;
        }
        d.PushHistory(entry, true);
    } else {
        for (const auto& steps : selections) {
            delete steps.first;
            delete steps.second;
        }
        delete entry;
    }
    MainWindow* main = GetMainWindow();
    if (main && main->modeToolBar)
        main->modeToolBar->SetToolMode(kRectangleTransformTool, true, &d);
    return 0;
}
