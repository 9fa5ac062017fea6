// Inserting every layer of an image source (a file's loader or a layer process) into the document,
// as top-level layers or as sub-layers of a path layer: the source's path brushes join the document's
// list, its groups get numbers of their own, the layers are named after the file, and a failure takes
// back everything the call inserted.
#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageLayerReader.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/FileImageAccess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/core/KRPath.h"

namespace {

constexpr int kCommandInsertLayers = 32872;

// Only layers backed by pixels carry a group.
LayerObjectDraw* GroupCarrier(LayerObject* layer)
{
    return layer && layer->HasPixels() ? dynamic_cast<LayerObjectDraw*>(layer) : nullptr;
}

// The source's group numbers and the new ones they were given in this call.
class GroupRenumbering {
public:
    // The new number of a source group, taken the first time the group is met.
    int Map(DocumentWindow& d, int pathLayer, int group)
    {
        for (int i = 0; i < from.GetCount(); i++) {
            if (from[i] == group)
                return to[i];
        }
        const int fresh = pathLayer < 0 ? d.GetFreeLayerGroup() : d.GetFreeSubLayerGroup(pathLayer);
        from.Add(group);
        to.Add(fresh);
        return fresh;
    }

private:
    KRArray<int> from;
    KRArray<int> to;
};

// A path layer cannot be a sub-layer, so in sub-layer mode it goes in as a raster layer of its
// pixels. A path layer read from a generic source has no pixels of its own yet: they are composed
// from its sub-layers first, or the raster layer would come out empty. Null when memory runs out.
LayerObjectDraw* FlattenPathLayer(DocumentWindow& d, LayerObjectDraw* pathLayer, bool compose)
{
    if (compose) {
        VMRect area;
        for (int i = 0; i < pathLayer->GetSubLayerCount(); i++) {
            if (LayerObject* sub = pathLayer->GetSubLayer(i))
                sub->GetBounds(area, true, false);
        }
        area = RectIntersection(area, VMRect(0, 0, d.width, d.height));
        if (area.left < area.right && area.top < area.bottom) {
            if (pathLayer->GetBlock(area) < 0 || !ComposeSubLayers(d, pathLayer, area, false, 0, nullptr, 0))
                return nullptr;
        }
    }
    KRString name = pathLayer->GetName();
    name.Terminate();
    auto* raster = new LayerObjectDraw(&d, name.GetData() ? name.GetData() : "", d.width, d.height);
    if (!pathLayer->CopyTo(raster, true, false, false, d.width, d.height)) {
        delete raster;
        return nullptr;
    }
    return raster;
}

} // namespace

int DocumentWindow::InsertLayersFromFile(int layer, int subLayer, const char* path, FileImageLoader* loader,
                                         KRHistoryData* entry, bool refresh)
{
    return InsertLayersFromFile(layer, subLayer, path, static_cast<ImageAccess*>(loader), entry, refresh);
}

// Without an entry of the caller the call records into its own, which is pushed as one undo step;
// an offscreen document keeps no history, so there the own entry only serves to take a failure back.
// Results: 0 done (nothing left undone), -1 refused, 2 memory, 3 the source did not read correctly,
// 9 too large, 14 no layer with pixels on the canvas, or the insertion's own message.
int DocumentWindow::InsertLayersFromFile(int index, int subLayer, const char* path, ImageAccess* source,
                                         KRHistoryData* entry, bool refresh)
{
    if (toolMode != -1 || !source || !source->CanRead() || index < 0 || index >= layers.GetCount())
        return -1;
    if (subLayer != -1) {
        LayerObject* parent = layers[index];
        if (subLayer < 0 || !parent || !parent->HasSubLayers(false) || subLayer >= parent->GetSubLayerCount())
            return -1;
    }
    if (!BeginLayerCommand())
        return -1;

    int32_t sourceWidth = 0, sourceHeight = 0, count = 0, brushCount = 0;
    uint32_t colour = 0;
    ImageGridBlock grid;
    if (!source->GetInfo(&sourceWidth, &sourceHeight, &count, &colour, &grid, &brushCount))
        return kImageMessageReadFailed;
    if (sourceWidth <= 0 || sourceHeight <= 0 || count <= 0)
        return kImageMessageReadFailed;
    if (sourceWidth > kImageMaxSide || sourceHeight > kImageMaxSide)
        return kImageMessageTooLarge;
    pathBrushPictureMissing = 0;
    auto* hdi = dynamic_cast<HdiImageLoader*>(source);
    KRArray<PathBrushObject*> brushes;
    const int taken = TakePathBrushes(*this, source, hdi, brushCount, &brushes);
    if (taken != 0)
        return taken;

    // GPTR: zero-initialised. Both sides are at most 8192, so the byte count fits comfortably.
    const SIZE_T bytes = static_cast<SIZE_T>(sourceWidth) * static_cast<SIZE_T>(sourceHeight) * sizeof(uint32_t);
    auto* pixels = static_cast<uint32_t*>(GlobalAlloc(GPTR, bytes));
    if (!pixels)
        return kImageMessageNoMemory;
    KRHistoryData* own = entry ? nullptr : new KRHistoryData();
    KRHistoryData* records = entry ? entry : own;

    ImageLayerReader reader(*this, source, pixels, sourceWidth, sourceHeight);
    reader.sourceError = kImageMessageReadFailed;
    reader.skipEmpty = true;
    reader.refuseNegativeCounts = true;
    if (path)
        reader.prefix = KRGetFileTitle(path);
    reader.brushes = brushes.GetData();
    reader.brushCount = brushes.GetCount();
    GroupRenumbering groups;
    const int pathLayer = subLayer < 0 ? -1 : index;
    int result = 0;
    int inserted = 0;
    bool pathLayerImported = false;
    int at = subLayer < 0 ? index : subLayer;
    for (int32_t j = 0; j < count && result == 0; j++) {
        char name[kImageNameBufferSize] = {};
        ImageLayerAttributes attributes;
        int32_t subLayerCount = -1;
        if (!source->GetLayerInfo(j, name, sizeof name, &attributes.blend, &attributes.opacity, &attributes.visible,
                                  &attributes.mask, &attributes.protect, &attributes.locked, &attributes.group,
                                  &subLayerCount)) {
            result = kImageMessageReadFailed;
            break;
        }
        const KRString layerName = reader.MakeName(name, sizeof name);
        // The group is given once the layer exists: a skipped layer must not use up a new number
        // that a later group would then be handed as well, joining two groups of the source.
        const int32_t sourceGroup = attributes.group;
        attributes.group = -1;
        LayerObject* made = nullptr;
        if (hdi) {
            made = hdi->ReadLayerObject(layerName.GetData(), width, height, brushes);
            if (!made) {
                result = kImageMessageReadFailed;
                break;
            }
            attributes.ApplyTo(made);
        } else if (subLayerCount < 0) {
            result = reader.ReadRasterLayer(j, layerName, attributes, made);
        } else {
            pathLayerImported = true;
            result = reader.ReadPathLayer(j, subLayerCount, layerName, attributes, made);
        }
        if (result != 0 || !made)
            continue;
        if (LayerObjectDraw* carrier = GroupCarrier(made); carrier && sourceGroup >= 0)
            carrier->group = sourceGroup > 0 ? groups.Map(*this, pathLayer, sourceGroup) : 0;

        if (subLayer >= 0) {
            auto* draw = dynamic_cast<LayerObjectDraw*>(made);
            // An extension layer has neither pixels nor a place among sub-layers.
            if (!draw) {
                delete made;
                continue;
            }
            if (draw->IsPathLayer(true) || draw->GetSubLayerCount() > 0) {
                LayerObjectDraw* raster = FlattenPathLayer(*this, draw, !hdi);
                delete made;
                if (!raster) {
                    result = kImageMessageNoMemory;
                    break;
                }
                made = raster;
            }
        }
        made->AddRef();
        if (subLayer < 0) {
            const int before = currentLayer;
            result = InsertLayer(at, made, false, false);
            if (result == 0 && records) {
                auto* redo = new CommandDocumentHistoryProc(this, kCommandInsertLayers, at, -1, 0);
                redo->HoldLayer(made);
                AddSubLayerSteps(*records,
                                 new RestoreCommandDocumentHistoryProc(this, kCommandInsertLayers, at, -1, before),
                                 redo);
            }
        } else {
            result = InsertSubLayer(index, at, made, records, true, nullptr, false);
        }
        made->Release();
        if (result == 0) {
            inserted++;
            at++;
        }
    }
    GlobalFree(pixels);

    if (inserted == 0 && result <= 0)
        result = kImageMessageNoImage;
    if (result > 0) {
        if (own) {
            UndoHistoryData(own);
            delete own;
        }
        return result;
    }

    // Layers of a generic source come without their composite; paths that came without pixels, or
    // whose brush lost its picture, must be drawn again.
    if (pathLayerImported || pathBrushPictureMissing) {
        const bool full = reader.pathWithoutPixels || pathBrushPictureMissing;
        const int first = index;
        const int last = subLayer < 0 ? index + inserted - 1 : index;
        for (int k = first; k <= last; k++) {
            if ((full ? RebuildPathLayer(k) : UpdatePathLayer(k)) > 0)
                break;
        }
    }
    if (own) {
        if (offscreen)
            delete own;
        else
            PushHistory(own, true);
    }
    if (refresh && !offscreen) {
        FullLayerWindowRefresh();
        UpdateCanvas(nullptr, false, false);
        RefreshPreview();
    }
    return 0;
}
