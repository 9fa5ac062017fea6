/*
 * Turns the layers a source hands out into layer objects of a document. ReadRasterLayer fetches
 * one canvas through ReadPixels, while ReadPathLayer calls ReadSubLayer once per sub-layer and
 * builds path or raster children. Each new layer takes its attributes through ApplyTo before
 * pixels or points go in. The caller's single pixel buffer is reused for every read that is not
 * lent, so a canvas must be consumed before the next one is read. TakePathBrushes has to come
 * first, because points and fills refer to brushes by number. Results are 0 or a message number,
 * and a failed layer is deleted here.
 */
#include "app/commands/ImageLayerReader.h"

#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/DocumentWindowImageRecords.h"
#include "app/document/BrushObject.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathBrushTable.h"
#include "app/document/PathObject.h"
#include "foundation/core/KRPath.h"

namespace {

constexpr char kDrawLayerBase[] = "描画レイヤー";

} // namespace

// Each value is tested on its own, so one that is negative, out of range or unsuited to the
// layer's kind leaves that setting alone and the others still apply. With blend 14 and opacity 50,
// a layer that takes both keeps its blend mode and gets opacity 50.
void ImageLayerAttributes::ApplyTo(LayerObject* layer) const
{
    if (visible >= 0)
        layer->visible = visible != 0;
    if (locked >= 0)
        layer->editDisabled = locked != 0;
    if (layer->CanSetBlendMode() && blend >= 0 && blend <= 13)
        layer->blendMode = blend;
    if (layer->CanSetOpacity() && opacity >= 0 && opacity <= 100)
        layer->opacity = opacity;
    if (layer->CanMaskWithBelow() && mask >= 0)
        layer->maskWithBelow = mask != 0;
    if (layer->IsPixelEditable() && protect >= 0)
        layer->protectOpacity = protect != 0;
    // The group is a member of LayerObjectDraw, hence the cast; a layer of another class ignores
    // the value.
    if (layer->HasPixels() && group >= 0) {
        if (auto* draw = dynamic_cast<LayerObjectDraw*>(layer))
            draw->group = group;
    }
}

VMRect OpaqueARGB32Bounds(const uint32_t* pixels, int width, int height)
{
    // Starting values no pixel can produce: the first painted row replaces them all, and right
    // still at -1 after the loop means nothing was painted.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; y++) {
        int32_t first = 0, last = 0;
        if (!ImagePaintedSpan(pixels + static_cast<size_t>(y) * width, width, &first, &last))
            continue;
        left = first < left ? first : left;
        right = last > right ? last : right;
        top = y < top ? y : top;
        // Rows are visited downwards, so the latest painted row is the bottom without a
        // comparison.
        bottom = y;
    }
    if (right < 0)
        return VMRect();
    // The span ends are inclusive and the rectangle's are not: a single painted pixel at (3, 5)
    // gives (3, 5, 4, 6).
    return VMRect(left, top, right + 1, bottom + 1);
}

int TakePathBrushes(DocumentWindow& d, ImageAccess* source, HdiImageLoader* hdi, int32_t count,
                    KRArray<PathBrushObject*>* map)
{
    // The hdi reader does the whole job itself, so count and source are not looked at on this
    // path.
    if (hdi)
        return hdi->ReadPathBrushes(&d, map) ? 0 : kImageMessageReadFailed;
    if (count < 1)
        return 0;
    if (!source->HasPathSupport())
        return kImageMessageReadFailed;
    for (int32_t i = 0; i < count; i++) {
        PluginPathBrushRecord record = {};
        if (!source->GetPathBrush(i, &record))
            return kImageMessageReadFailed;
        auto* brush = new PathBrushObject();
        PathBrushFromRecord(record, *brush);
        brush->tableNumber = -1;
        // The brush kept may be another object than the one just made, when an equal one is
        // shared. From here on use kept; the map takes it too, one entry per source brush in
        // order, so that brush number n is found at entry n - 1.
        PathBrushObject* kept = AdoptPathBrush(&d, brush, map != nullptr);
        if (!kept || (map && map->Add(kept) < 0))
            return kImageMessageNoMemory;
    }
    return 0;
}

ImageLayerReader::ImageLayerReader(DocumentWindow& document, ImageAccess* access, uint32_t* buffer, int32_t w,
                                   int32_t h)
    : d(document), source(access), pixels(buffer), sourceWidth(w), sourceHeight(h)
{
}

// A plug-in may fill the whole name buffer without a terminator, so the source name is measured
// within the buffer; the joined name is cut again, since the prefix adds to its length.
KRString ImageLayerReader::MakeName(const char* sourceName, int32_t nameSize) const
{
    const int32_t length = ImageLayerNameLength(sourceName, nameSize);
    if (prefix.IsEmpty()) {
        // A nameless source layer gets a default name only without a prefix; with prefix "a" it is
        // called "a", and a source name "b" makes "a/b".
        if (length <= 0)
            return d.MakeUniqueLayerName(kDrawLayerBase);
        return KRMakeString(sourceName, length);
    }
    KRString joined = prefix;
    if (length > 0)
        joined.Append(KRString("/") + KRMakeString(sourceName, length));
    joined.Terminate();
    return KRMakeString(joined.GetData(), ImageLayerNameLength(joined.GetData(), joined.GetLength()));
}

// A lent canvas spares a clear and a copy of the whole canvas per layer.
int ImageLayerReader::ReadPixels(int32_t layer, int32_t subLayer, const uint32_t*& read, VMRect& bounds)
{
    bounds = VMRect();
    read = pixels;
    if (auto* lender = dynamic_cast<ImageCanvasLender*>(source)) {
        if (!lender->LendLayerCanvas(layer, subLayer, &read))
            return sourceError;
        // No canvas lent without an error counts as an empty layer: success, with bounds unset.
        if (!read)
            return 0;
    } else {
        // Cleared first, so pixels the source leaves unwritten are transparent and not the
        // previous layer's. The size is widened before multiplying to keep the product out of 32
        // bits.
        std::memset(pixels, 0, static_cast<size_t>(sourceWidth) * sourceHeight * sizeof(uint32_t));
        if (!source->GetLayerPixel(layer, subLayer, pixels))
            return sourceError;
    }
    const VMRect painted = OpaqueARGB32Bounds(read, sourceWidth, sourceHeight);
    if (!painted.IsSet())
        return 0;
    // Pixels keep their coordinates: whatever lies beyond the document's canvas is dropped.
    const VMRect kept(painted.left, painted.top, painted.right < d.width ? painted.right : d.width,
                      painted.bottom < d.height ? painted.bottom : d.height);
    // Left and top cannot be negative, so clipping the far sides is enough. Content spanning 120
    // to 150 on a canvas 100 wide becomes 120 to 100, which is empty and leaves bounds unset.
    if (kept.left < kept.right && kept.top < kept.bottom)
        bounds = kept;
    return 0;
}

int ImageLayerReader::ReadRasterLayer(int32_t layer, const KRString& name, const ImageLayerAttributes& attributes,
                                      LayerObject*& made)
{
    made = nullptr;
    VMRect bounds;
    const uint32_t* canvas = nullptr;
    const int read = ReadPixels(layer, -1, canvas, bounds);
    if (read != 0)
        return read;
    // Without skipEmpty an empty source layer still becomes a layer, just with no pixels set.
    if (!bounds.IsSet() && skipEmpty)
        return 0;
    auto* draw = new LayerObjectDraw(&d, name.GetData(), d.width, d.height);
    attributes.ApplyTo(draw);
    if (bounds.IsSet() && !draw->SetFromARGB32(canvas, sourceWidth, sourceHeight, bounds)) {
        delete draw;
        return kImageMessageNoMemory;
    }
    // Set last, so made stays null on every failure; the caller takes over the layer.
    made = draw;
    return 0;
}

// The point count is checked and the point list sized before any point is asked for, so that a
// count the list cannot hold fails as memory and not part-way through the reads.
int ImageLayerReader::ReadSubLayer(int32_t layer, int32_t s, LayerObjectPath& pathLayer)
{
    char name[kImageNameBufferSize] = {};
    ImageLayerAttributes attributes;
    int32_t pointCount = 0, hasPixels = 0;
    if (!source->GetSubLayerInfo(layer, s, name, sizeof name, &attributes.blend, &attributes.opacity,
                                 &attributes.visible, &attributes.mask, &attributes.protect, &attributes.locked,
                                 &attributes.group, &pointCount, &hasPixels))
        return kImageMessageReadFailed;
    if (pointCount < 0 && refuseNegativeCounts)
        return sourceError;
    const KRString subName = MakeName(name, sizeof name);
    LayerObjectDraw* sub = nullptr;
    if (pointCount > 0) {
        if (!source->HasPathSupport())
            return sourceError;
        sub = new PathObject(&d, subName.GetData(), d.width, d.height);
    } else {
        sub = new LayerObjectDraw(&d, subName.GetData(), d.width, d.height);
    }
    attributes.ApplyTo(sub);
    // Until the insertion at the end succeeds, sub belongs to this function, so each later failure
    // must leave through here.
    auto fail = [sub](int result) {
        delete sub;
        return result;
    };
    auto* path = pointCount > 0 ? static_cast<PathObject*>(sub) : nullptr;
    if (path && !path->points.SetSize(pointCount))
        return fail(kImageMessageNoMemory);
    // A raster sub-layer needs its pixels; a path may lack them, since its points describe it.
    if (!path || hasPixels) {
        VMRect bounds;
        const uint32_t* canvas = nullptr;
        const int read = ReadPixels(layer, s, canvas, bounds);
        if (read != 0)
            return fail(read);
        if (bounds.IsSet() && !sub->SetFromARGB32(canvas, sourceWidth, sourceHeight, bounds))
            return fail(kImageMessageNoMemory);
    }
    if (path) {
        // Set but not cleared here, so one such path marks the whole run of the reader.
        if (!hasPixels)
            pathWithoutPixels = true;
        for (int32_t i = 0; i < pointCount; i++) {
            PluginPathCpRecord record = {};
            if (!source->GetPathCp(layer, s, i, &record) ||
                !PathCpFromRecord(record, path->points[i], brushes, brushCount))
                return fail(sourceError);
        }
        PluginPathFillRecord fill = {};
        if (!source->GetPathFill(layer, s, &fill) || !PathFillFromRecord(fill, *path, brushes, brushCount))
            return fail(sourceError);
        // Needs the points and the fill in place, so it follows both reads.
        if (!path->Rebuild(0.0, true))
            return fail(kImageMessageNoMemory);
    }
    // Sub-layers arrive in order from 0 and empty ones are inserted too, so s equals the number
    // already in the path layer.
    if (pathLayer.InsertSubLayer(s, sub) < 0)
        return fail(kImageMessageNoMemory);
    return 0;
}

int ImageLayerReader::ReadPathLayer(int32_t layer, int32_t count, const KRString& name,
                                    const ImageLayerAttributes& attributes, LayerObject*& made)
{
    auto* pathLayer = new LayerObjectPath(&d, name.GetData(), d.width, d.height);
    attributes.ApplyTo(pathLayer);
    made = nullptr;
    for (int32_t s = 0; s < count; s++) {
        const int result = ReadSubLayer(layer, s, *pathLayer);
        if (result != 0) {
            // One failed sub-layer gives up the whole path layer; made is still null then.
            delete pathLayer;
            return result;
        }
    }
    made = pathLayer;
    return 0;
}
