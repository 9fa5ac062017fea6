/*
 * Keeps a path layer's ordered list of sub-layers, one reference per entry, along with the current
 * index and the totals of control points and selected points, which have to follow the list.
 * Editing methods turn a negative index into the current one, take a path's counts out of the
 * totals before it leaves the list and add them once a new one is in place. GetPathAt decides what
 * is counted and hit-tested: unrasterised paths. The layer's own tiles are left to
 * LayerObjectDraw.
 */
#include "app/document/LayerObjectPath.h"

#include "app/document/ImageBlock.h"
#include "app/document/LayerIndex.h"
#include "app/document/PathObject.h"

LayerObjectPath::LayerObjectPath(DocumentWindow* document) : LayerObjectDraw(document)
{
}

LayerObjectPath::LayerObjectPath(DocumentWindow* document, const char* text, int w, int h)
    : LayerObjectDraw(document, text, w, h)
{
}

LayerObjectPath::~LayerObjectPath()
{
    LayerObjectPath::Clear();
}

// The sub-layers go first: their swap files are deleted by their own destructors.
void LayerObjectPath::Clear()
{
    ReleaseSubLayers();
    DeleteSwapFile(false);
    FreeBlocks();
}

uint32_t LayerObjectPath::GetTypeTag()
{
    return kLayerTagPathLayer;
}

int LayerObjectPath::GetKind()
{
    return kLayerKindPathLayer;
}

KRString LayerObjectPath::GetDisplayName()
{
    return FormatDisplayName(rasterised ? "%s【描画】" : "%s【パス】");
}

LayerObject* LayerObjectPath::Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int w, int h)
{
    // The constructor takes a C string, so the name needs its terminator before its data is passed
    // on.
    name.Terminate();
    auto* copy = new LayerObjectPath(owner, name.GetData(), w > 0 ? w : width, h > 0 ? h : height);
    if (!CopyTo(copy, copyPixels, copySubLayers, copySubLayerPixels, w, h)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool LayerObjectPath::IsPathLayer(bool evenIfRasterised)
{
    return evenIfRasterised || !rasterised;
}

bool LayerObjectPath::HasSubLayers(bool evenIfRasterised)
{
    return evenIfRasterised || !rasterised;
}

int LayerObjectPath::GetSubLayerCount()
{
    return subLayers.GetCount();
}

LayerObject* LayerObjectPath::GetSubLayer(int index)
{
    index = Resolve(index);
    if (index < 0 || index >= subLayers.GetCount())
        return nullptr;
    return subLayers[index];
}

// The reference on the new sub-layer is taken before the old one is released, so setting the
// sub-layer already in place keeps it alive.
void LayerObjectPath::SetSubLayer(int index, LayerObject* layer)
{
    if (layer)
        layer->AddRef();
    index = Resolve(index);
    if (index < 0) {
        if (subLayers.Add(layer) < 0) {
            if (layer)
                layer->Release();
            return;
        }
        index = subLayers.GetCount() - 1;
    } else {
        // Empty entries fill the list up to the index: with 2 entries and index 4, three are added
        // and the last of them receives the layer.
        while (subLayers.GetCount() <= index) {
            if (subLayers.Add(nullptr) < 0) {
                if (layer)
                    layer->Release();
                return;
            }
        }
        LayerObject* old = subLayers[index];
        if (old) {
            // The counts are looked up through the list, so they are subtracted while the old
            // sub-layer is still in its entry.
            SubtractPointCounts(index);
            subLayers[index] = nullptr;
            old->Release();
        }
        subLayers[index] = layer;
    }
    AddPointCounts(index, false);
}

// An index beyond the list appends: the list has no gaps to insert into.
int LayerObjectPath::InsertSubLayer(int index, LayerObject* layer)
{
    // Noted before the insertion, because the new sub-layer becomes current only if there was
    // none. Otherwise the stored number stays as it is.
    const bool hadCurrent = currentSubLayer >= 0;
    index = Resolve(index);
    if (index < 0 || index > subLayers.GetCount())
        index = subLayers.GetCount();
    // The reference is taken only after this succeeds, so on -1 the list has no claim on the layer
    // and ReadSubLayerEntries can delete it.
    if (subLayers.InsertAt(index, layer) < 0)
        return -1;
    if (layer)
        layer->AddRef();
    AddPointCounts(index, false);
    if (!hadCurrent)
        currentSubLayer = index;
    return index;
}

bool LayerObjectPath::RemoveSubLayer(int index)
{
    index = Resolve(index);
    if (index < 0 || index >= subLayers.GetCount())
        return false;
    SubtractPointCounts(index);
    LayerObject* layer = subLayers[index];
    subLayers.RemoveAt(index, 1);
    if (layer)
        layer->Release();
    // Removing an entry before the current one moves the current index down: current 2 with entry
    // 0 removed gives 1. Removing the current one keeps the number, which then names the next
    // sub-layer; past the end ClampCurrent steps back, to -1 for an empty list.
    if (currentSubLayer >= 0) {
        if (index < currentSubLayer)
            currentSubLayer--;
        ClampCurrent();
    }
    return true;
}

void LayerObjectPath::ClampCurrent()
{
    if (currentSubLayer >= subLayers.GetCount())
        currentSubLayer = subLayers.GetCount() - 1;
    if (currentSubLayer < -1)
        currentSubLayer = -1;
}

int LayerObjectPath::GetCurrentSubLayer()
{
    return currentSubLayer;
}

void LayerObjectPath::SetCurrentSubLayer(int index)
{
    currentSubLayer = index;
}

bool LayerObjectPath::IsCurrentSubLayerPath(int index)
{
    LayerObject* layer = GetSubLayer(index);
    return layer && layer->IsUnrasterisedPath();
}

void LayerObjectPath::ReleaseSubLayers()
{
    for (int i = 0; i < subLayers.GetCount(); i++) {
        LayerObject* layer = subLayers[i];
        subLayers[i] = nullptr;
        if (layer)
            layer->Release();
    }
    subLayers.RemoveAll();
}

// Both layers would otherwise hold the same tile objects and free them twice: the receiver gets its
// own copies of other's tiles. Tiles that cannot be copied are left out (the layer stays valid).
void LayerObjectPath::AssignSubLayers(LayerObjectPath* other)
{
    // Assigning a layer to itself would free its tiles before they could be copied.
    if (!other || other == this)
        return;
    name = other->name;
    other->CopyAttributes(this);
    group = other->group;
    pivotSet = other->pivotSet;
    pivotX = other->pivotX;
    pivotY = other->pivotY;
    // The base version is called for this layer's own tiles alone; the override would also resize
    // the old sub-layers, which are about to be released and may be shared with other layers.
    if (width != other->width || height != other->height)
        LayerObjectDraw::SetSize(other->width, other->height, false);
    FreeBlocks();
    if (other->SwapIn(false)) {
        for (int i = 0; i < other->tiles.GetCount(); i++) {
            ImageBlock* copy = other->tiles[i]->Clone();
            if (copy && tiles.Add(copy) < 0) {
                delete copy;
                copy = nullptr;
            }
        }
    }
    UpdateThumbnail(VMRect(0, 0, width, height));
    // A sub-layer that is in both lists survives this release through the reference other holds.
    ReleaseSubLayers();
    // Sub-layers are shared, not copied: both lists hold the same objects, so a change made to one
    // through either layer shows in both.
    for (int i = 0; i < other->subLayers.GetCount(); i++) {
        LayerObject* layer = other->subLayers[i];
        if (subLayers.Add(layer) < 0)
            break;
        if (layer)
            layer->AddRef();
    }
    rasterised = other->rasterised;
    currentSubLayer = other->currentSubLayer;
    pointCount = other->pointCount;
    selectedCount = other->selectedCount;
}

PathObject* LayerObjectPath::GetPathAt(int index, bool all)
{
    // Resolve is not applied here, so callers that accept a negative index, such as
    // AddPointCounts, resolve it first.
    if (index < 0 || index >= subLayers.GetCount())
        return nullptr;
    LayerObject* layer = subLayers[index];
    if (!layer || !layer->IsPath(false) || (!all && !layer->visible))
        return nullptr;
    return dynamic_cast<PathObject*>(layer);
}

bool LayerObjectPath::HitTestPaths(float px, float py, double scale, PathSelectStatus* status, bool closedOnly,
                                   bool allowPathHit, bool testPoints, bool skipSelected, int excludedSubLayer,
                                   int excludedPoint, int excludedSegment, int start, bool wrap)
{
    const int n = subLayers.GetCount();
    if (visible) {
        if (start < 0 || start >= n)
            start = 0;
        // The walk visits at most n entries: with 4 sub-layers and start 2 it tries 2, 3, 0, 1
        // when wrap is set, and 2, 3 otherwise. Hidden paths are handed to HitTest as well, since
        // GetPathAt is asked for all.
        int k = start;
        for (int visit = 0; visit < n; visit++) {
            PathObject* path = GetPathAt(k, true);
            const bool excluded = k == excludedSubLayer;
            if (path && !(excluded && excludedPoint == -1 && excludedSegment == -1) &&
                path->HitTest(px, py, scale, status, closedOnly, allowPathHit, testPoints, skipSelected,
                              excluded ? excludedPoint : -1, excluded ? excludedSegment : -1)) {
                if (status)
                    status->subLayer = k;
                return true;
            }
            if (++k >= n) {
                if (!wrap)
                    break;
                k = 0;
            }
        }
    }
    // A miss, an empty list and a hidden layer all end here, with the status cleared so that no
    // earlier hit remains in it.
    if (status) {
        status->part = kPathHitNone;
        status->subLayer = -1;
        status->point = -1;
        status->parameter = 0.0;
    }
    return false;
}

void LayerObjectPath::DeselectAllPoints()
{
    selectedCount = 0;
    for (int i = 0; i < subLayers.GetCount(); i++) {
        if (PathObject* path = GetPathAt(i, true))
            path->SelectAllPoints(false);
    }
}

void LayerObjectPath::RecountPoints()
{
    pointCount = 0;
    selectedCount = 0;
    for (int i = 0; i < subLayers.GetCount(); i++) {
        if (PathObject* path = GetPathAt(i, true)) {
            pointCount += path->points.GetCount();
            selectedCount += path->selectedCount;
        }
    }
}

void LayerObjectPath::SetPathRasterised(int index, bool on)
{
    // GetSubLayer would turn a negative index into the current sub-layer; here it means no
    // sub-layer.
    LayerObject* sub = index >= 0 ? GetSubLayer(index) : nullptr;
    if (!sub)
        return;
    sub->SetRasterised(on);
    RecountPoints();
}

// Pairs with SubtractPointCounts around a change to a path: from a total of 30, a path of 10
// points is subtracted to leave 20, gains a point, and is added back for 31. Without the
// subtraction its points would count twice.
int32_t LayerObjectPath::AddPointCounts(int index, bool recount)
{
    PathObject* path = GetPathAt(Resolve(index), true);
    if (!path)
        return 0;
    pointCount += path->points.GetCount();
    if (recount)
        path->RecountSelected();
    selectedCount += path->selectedCount;
    return path->selectedCount;
}

void LayerObjectPath::SubtractPointCounts(int index)
{
    PathObject* path = GetPathAt(Resolve(index), true);
    if (!path)
        return;
    pointCount -= path->points.GetCount();
    selectedCount -= path->selectedCount;
}

bool LayerObjectPath::CanSetBlendMode()
{
    return true;
}

bool LayerObjectPath::CanSetOpacity()
{
    return true;
}

bool LayerObjectPath::CanMaskWithBelow()
{
    return true;
}

bool LayerObjectPath::IsPixelEditable()
{
    return rasterised != 0;
}

void LayerObjectPath::SetSize(int w, int h, bool render)
{
    LayerObjectDraw::SetSize(w, h, render);
    for (int i = 0; i < subLayers.GetCount(); i++) {
        auto* layer = dynamic_cast<LayerObjectDraw*>(subLayers[i]);
        if (layer && layer->HasPixels())
            layer->SetSize(w, h, render);
    }
}

void LayerObjectPath::Move(int dx, int dy)
{
    for (int i = 0; i < subLayers.GetCount(); i++) {
        auto* layer = dynamic_cast<LayerObjectDraw*>(subLayers[i]);
        if (layer && layer->HasPixels())
            layer->Move(dx, dy);
    }
    LayerObjectDraw::Move(dx, dy);
}

// Sub-layers are not copied: callers that want them copy them one by one.
bool LayerObjectPath::CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels,
                             int w, int h)
{
    if (!LayerObjectDraw::CopyTo(target, copyPixels, copySubLayers, copySubLayerPixels, w, h))
        return false;
    auto* pathLayer = dynamic_cast<LayerObjectPath*>(target);
    if (pathLayer && pathLayer != this) {
        pathLayer->rasterised = rasterised;
        // This call gives the target no sub-layers, so the number fits only once the caller has
        // added them in the same order. InsertSubLayer leaves it alone while it is 0 or more.
        pathLayer->currentSubLayer = currentSubLayer;
    }
    return true;
}
