/*
 * Moves a layered picture between image sources, a TransferImage in memory and image savers.
 * Loading takes the size, grid and brushes first, then each layer in order; any failure empties
 * the picture again. Saving sends the same things in the same order, and for a flat image or a
 * thumbnail first composes the picture in a temporary document by presenting it as a source
 * itself. The hdi loader and saver take a separate route with whole layer objects and need the
 * picture's document set beforehand. A null pixel pointer stands for a fully transparent canvas
 * throughout.
 */
#include "tests/app/document/ImageTransfer.h"

#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/FileImageAccess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/Ov2Image.h"
#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// Both sides are widened before the product, so it is formed in size_t rather than int32_t. A 4000
// x 3000 canvas gives 48,000,000 bytes.
size_t CanvasBytes(const TransferImage& image)
{
    return static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * sizeof(uint32_t);
}

// A value still -1 (or out of range) keeps the document's default.
void Take(int32_t& field, int32_t value, int32_t low, int32_t high)
{
    // Both ends are inclusive: with the opacity range 0 to 100, a value of 100 is taken while 101
    // and -1 leave the field as it was.
    if (value >= low && value <= high)
        field = value;
}

// The attributes a source handed out, taken as a document takes them; the name is cut to 60 bytes
// and terminated whatever the source wrote into the buffer.
void TakeAttributes(TransferLayer& layer, const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                    int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group)
{
    const int32_t length = ImageLayerNameLength(name, kImageNameBufferSize);
    std::memcpy(layer.name, name, static_cast<size_t>(length));
    layer.name[length] = 0;
    Take(layer.blendMode, blendMode, 0, 13);
    Take(layer.opacity, opacity, 0, 100);
    // For the flags a negative value means the source did not say, and any positive value counts
    // as true. The group number is taken as it comes, with no upper limit.
    if (visible >= 0)
        layer.visible = visible != 0;
    if (maskWithBelow >= 0)
        layer.maskWithBelow = maskWithBelow != 0;
    if (protectOpacity >= 0)
        layer.protectOpacity = protectOpacity != 0;
    if (editDisabled >= 0)
        layer.editDisabled = editDisabled != 0;
    if (group >= 0)
        layer.group = group;
}

// Reads one layer's or sub-layer's pixels into a fresh canvas buffer, kept only when some pixel is
// not fully transparent. 0, or message 15 (the source failed) or 2 (no pixel memory). The ov2 loader
// writes every pixel and tests the alpha as its rows arrive, so its buffer is not cleared first
// (a block the heap kept from the last document would cost a clear of its whole size).
int ReadPixels(TransferImage& image, ImageAccess* source, int32_t layer, int32_t subLayer, TransferLayer& target)
{
    const size_t bytes = CanvasBytes(image);
    auto* ov2 = dynamic_cast<Ov2ImageLoader*>(source);
    // Other sources get a cleared buffer because one may succeed without writing a pixel, as
    // PictureSource does for a layer that has none; leftover bytes would then pass for a painted
    // layer.
    auto* pixels = static_cast<uint32_t*>(ov2 ? AllocPixelMemoryUncleared(bytes) : AllocPixelMemory(bytes));
    if (!pixels)
        return kImageMessageNoMemory;
    bool painted = false;
    // ReadLayerCanvas takes no layer number, so the ov2 route depends on ReadLayers asking for
    // each layer once and in ascending order.
    const bool read = ov2 ? ov2->ReadLayerCanvas(pixels, &painted) : source->GetLayerPixel(layer, subLayer, pixels);
    if (!read) {
        FreePixelMemory(pixels);
        return kImageMessageSourceFailed;
    }
    // From here the target owns the buffer and its destructor frees it. A transparent canvas is
    // still a success: it returns 0 with target.pixels left null.
    if (ov2 ? painted : ImageHasPaintedPixel(pixels, bytes / sizeof(uint32_t)))
        target.pixels = pixels;
    else
        FreePixelMemory(pixels);
    return 0;
}

// The picture's attributes onto a layer object, where its kind allows each one, as the document
// applies what a loader handed out.
void ApplyAttributes(LayerObject* object, const TransferLayer& layer)
{
    object->SetName(layer.name);
    object->visible = uint8_t(layer.visible);
    object->editDisabled = uint8_t(layer.editDisabled);
    // A kind that refuses an attribute keeps its own value, so the object and the TransferLayer
    // may differ afterwards.
    if (object->CanSetBlendMode())
        object->blendMode = layer.blendMode;
    if (object->CanSetOpacity())
        object->opacity = layer.opacity;
    if (object->CanMaskWithBelow())
        object->maskWithBelow = uint8_t(layer.maskWithBelow);
    if (object->IsPixelEditable())
        object->protectOpacity = uint8_t(layer.protectOpacity);
    if (auto* draw = dynamic_cast<LayerObjectDraw*>(object))
        draw->group = layer.group;
}

// The hdi loader hands over the whole layer; the picture keeps it and its rendering, kept only when
// some pixel is not fully transparent. 0, or message 3 (the record did not read) or 2.
int ReadLayerObject(TransferImage& image, HdiImageLoader* hdi, TransferLayer& target)
{
    // The brush list is handed in for path layers to refer to, which is why ReadImage fills it
    // before the first layer is read.
    LayerObject* object = hdi->ReadLayerObject(target.name, image.width, image.height, image.document->pathBrushes);
    if (!object)
        return kImageMessageReadFailed;
    // This reference belongs to the picture and is dropped in the TransferLayer destructor. It is
    // stored before the allocation below, so running out of memory there still releases the object
    // when the load clears the picture.
    object->AddRef();
    target.object = object;
    ApplyAttributes(object, target);
    const size_t bytes = CanvasBytes(image);
    auto* pixels = static_cast<uint32_t*>(AllocPixelMemory(bytes));
    if (!pixels)
        return kImageMessageNoMemory;
    const VMRect canvas(0, 0, image.width, image.height);
    object->RenderARGB32(pixels, canvas, canvas, false);
    if (ImageHasPaintedPixel(pixels, bytes / sizeof(uint32_t)))
        target.pixels = pixels;
    else
        FreePixelMemory(pixels);
    return 0;
}

// Fills one layer's sub-layers in order: attributes first, then pixels, then path points and fill.
// Returns 0 or a message at the first failure, leaving what was read so far attached to the layer
// for the caller to clear.
int ReadSubLayers(TransferImage& image, ImageAccess* source, int32_t layer, int32_t count, TransferLayer& target)
{
    // Set even when count is 0, so a layer with an empty list of sub-layers stays distinct from a
    // plain raster layer, which has no count (-1).
    target.hasSubLayers = true;
    for (int32_t s = 0; s < count; s++) {
        char name[kImageNameBufferSize] = {};
        int32_t blend = -1, opacity = -1, visible = -1, mask = -1, protect = -1, locked = -1, group = -1;
        int32_t points = 0, hasPixels = 0;
        if (!source->GetSubLayerInfo(layer, s, name, sizeof name, &blend, &opacity, &visible, &mask, &protect, &locked,
                                     &group, &points, &hasPixels))
            return kImageMessageReadFailed;
        // Points are refused before anything is allocated if the source cannot deliver them
        // through GetPathCp and GetPathFill.
        if (points > 0 && !source->HasPathSupport())
            return kImageMessageSourceFailed;
        auto* sub = new TransferLayer();
        // The sub-layer joins the list before it is filled. Each later return can then leave it
        // where it is, since deleting the parent layer deletes it too; only a failed Add needs the
        // delete here.
        if (target.subLayers.Add(sub) < 0) {
            delete sub;
            return kImageMessageNoMemory;
        }
        TakeAttributes(*sub, name, blend, opacity, visible, mask, protect, locked, group);
        // A sub-layer without points has nothing but its pixels, so they are read whatever
        // hasPixels says. One with points has them read only when the source reports some.
        if (points <= 0 || hasPixels) {
            const int result = ReadPixels(image, source, layer, s, *sub);
            if (result != 0)
                return result;
        }
        if (points > 0) {
            if (!sub->points.SetSize(points))
                return kImageMessageNoMemory;
            for (int32_t i = 0; i < points; i++)
                if (!source->GetPathCp(layer, s, i, &sub->points[i]))
                    return kImageMessageSourceFailed;
            if (!source->GetPathFill(layer, s, &sub->fill))
                return kImageMessageSourceFailed;
        }
    }
    return 0;
}

// Reads the layers in index order, stopping at the first failure. Each is added to the picture
// before its content arrives, so a half-read layer is freed with the rest when the load fails.
int ReadLayers(TransferImage& image, ImageAccess* source, int32_t layerCount)
{
    auto* hdi = dynamic_cast<HdiImageLoader*>(source);
    for (int32_t k = 0; k < layerCount; k++) {
        char name[kImageNameBufferSize] = {};
        int32_t blend = -1, opacity = -1, visible = -1, mask = -1, protect = -1, locked = -1, group = -1;
        int32_t subLayerCount = -1;
        if (!source->GetLayerInfo(k, name, sizeof name, &blend, &opacity, &visible, &mask, &protect, &locked, &group,
                                  &subLayerCount))
            return kImageMessageReadFailed;
        TransferLayer* layer = image.AddLayer();
        if (!layer)
            return kImageMessageNoMemory;
        TakeAttributes(*layer, name, blend, opacity, visible, mask, protect, locked, group);
        // The hdi loader comes first, whatever sub-layer count it reported. Otherwise a count of
        // -1 reads one canvas, while 0 or more goes to ReadSubLayers; 0 yields a layer with an
        // empty list.
        const int result = hdi                  ? ReadLayerObject(image, hdi, *layer)
                           : subLayerCount < 0 ? ReadPixels(image, source, k, -1, *layer)
                                               : ReadSubLayers(image, source, k, subLayerCount, *layer);
        if (result != 0)
            return result;
    }
    return 0;
}

// Reads the header, then brushes, then layers. Returns 0 or a message and may leave the picture
// partly filled; LoadTransferImage clears it in that case.
int ReadImage(TransferImage& image, ImageAccess* source)
{
    int32_t width = 0, height = 0, layerCount = 0, pathBrushCount = 0;
    uint32_t canvasColour = 0;
    ImageGridBlock grid;
    if (!source->GetInfo(&width, &height, &layerCount, &canvasColour, &grid, &pathBrushCount))
        return kImageMessageReadFailed;
    // The size is checked before it is stored, because CanvasBytes sizes each later pixel buffer
    // from the stored width and height. A picture with no layers is refused as well.
    if (width <= 0 || height <= 0 || layerCount <= 0)
        return kImageMessageReadFailed;
    // A side of exactly kImageMaxSide is still accepted.
    if (width > kImageMaxSide || height > kImageMaxSide)
        return kImageMessageTooLarge;
    image.width = width;
    image.height = height;
    image.canvasColour = canvasColour;
    // A grid that is not accepted does not fail the load; the picture keeps the grid it already
    // had.
    if (IsImageGridBlockAccepted(grid))
        image.grid = grid;
    // The hdi route ignores pathBrushCount and reads brush objects straight into the document.
    // Other sources hand over plain records, which the picture keeps in its own list.
    if (auto* hdi = dynamic_cast<HdiImageLoader*>(source)) {
        // The brushes go to the document, which owns them and the path layers read after them.
        if (!image.document || !hdi->ReadPathBrushes(image.document, nullptr))
            return kImageMessageReadFailed;
    } else if (pathBrushCount > 0) {
        if (!source->HasPathSupport())
            return kImageMessageReadFailed;
        for (int32_t i = 0; i < pathBrushCount; i++) {
            PluginPathBrushRecord record = {};
            if (!source->GetPathBrush(i, &record))
                return kImageMessageReadFailed;
            if (image.pathBrushes.Add(record) < 0)
                return kImageMessageNoMemory;
        }
    }
    const int result = ReadLayers(image, source, layerCount);
    if (result != 0)
        return result;
    // Set last, so a load that fails on the way does not change which saver the picture is tied
    // to.
    image.saverIndex = source->GetSaverIndex();
    return 0;
}

// The picture as a source of the read side, so that a document can be built from it: every layer and
// sub-layer goes as its pixels (the objects and path records are not needed to compose it), lent to
// the document's reader rather than copied.
class PictureSource : public ImageAccessNone, public ImageCanvasLender {
public:
    explicit PictureSource(const TransferImage& image) : image(image) {}

    bool CanRead() override { return true; }
    bool HasLayerSupport() override { return true; }
    // The brush count is left unwritten, so the caller's starting value stands.
    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour, ImageGridBlock* grid,
                 int32_t*) override
    {
        *width = image.width;
        *height = image.height;
        *layerCount = image.layers.GetCount();
        *canvasColour = image.canvasColour;
        *grid = image.grid;
        return true;
    }
    bool GetLayerInfo(int32_t k, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity, int32_t* visible,
                      int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled, int32_t* group,
                      int32_t* subLayerCount) override
    {
        if (k < 0 || k >= image.layers.GetCount())
            return false;
        const TransferLayer& layer = *image.layers[k];
        Describe(layer, name, nameSize, blendMode, opacity, visible, maskWithBelow, protectOpacity, editDisabled,
                 group);
        *subLayerCount = layer.hasSubLayers ? layer.subLayers.GetCount() : -1;
        return true;
    }
    // The point count and pixel flag are left unwritten. With a caller that starts them at 0, as
    // ReadSubLayers does, even a path sub-layer looks like one made of pixels.
    bool GetSubLayerInfo(int32_t k, int32_t s, char* name, int32_t nameSize, int32_t* blendMode, int32_t* opacity,
                         int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity, int32_t* editDisabled,
                         int32_t* group, int32_t*, int32_t*) override
    {
        const TransferLayer* sub = Find(k, s);
        if (!sub)
            return false;
        Describe(*sub, name, nameSize, blendMode, opacity, visible, maskWithBelow, protectOpacity, editDisabled, group);
        return true;
    }
    bool GetLayerPixel(int32_t k, int32_t s, uint32_t* pixels) override
    {
        const TransferLayer* layer = Find(k, s);
        if (!layer)
            return false;
        // A layer without pixels succeeds with the buffer untouched, so the caller must pass a
        // cleared one to get a transparent canvas.
        if (layer->pixels)
            std::memcpy(pixels, layer->pixels, CanvasBytes(image));
        return true;
    }
    // The canvas stays the picture's property and must not be freed by the borrower. True with a
    // null canvas means the layer exists but is fully transparent; false means there is no such
    // layer.
    bool LendLayerCanvas(int32_t k, int32_t s, const uint32_t** canvas) override
    {
        const TransferLayer* layer = Find(k, s);
        if (!layer)
            return false;
        *canvas = layer->pixels;
        return true;
    }

private:
    // A negative s selects the layer itself. For a layer with two sub-layers, s = -1 gives the
    // layer, s = 1 the second sub-layer and s = 2 null.
    const TransferLayer* Find(int32_t k, int32_t s) const
    {
        if (k < 0 || k >= image.layers.GetCount())
            return nullptr;
        const TransferLayer* layer = image.layers[k];
        if (s < 0)
            return layer;
        return s < layer->subLayers.GetCount() ? layer->subLayers[s] : nullptr;
    }
    static void Describe(const TransferLayer& layer, char* name, int32_t nameSize, int32_t* blendMode,
                         int32_t* opacity, int32_t* visible, int32_t* maskWithBelow, int32_t* protectOpacity,
                         int32_t* editDisabled, int32_t* group)
    {
        // At most nameSize - 1 bytes are written, so a name filling them all is terminated only if
        // the buffer arrived zeroed. nameSize must be at least 1.
        std::strncpy(name, layer.name, static_cast<size_t>(nameSize) - 1);
        *blendMode = layer.blendMode;
        *opacity = layer.opacity;
        *visible = layer.visible;
        *maskWithBelow = layer.maskWithBelow;
        *protectOpacity = layer.protectOpacity;
        *editDisabled = layer.editDisabled;
        *group = layer.group;
    }

    // Held by reference: the picture must outlive this source and any canvas lent from it.
    const TransferImage& image;
};

// The document the picture would be: its composite is the one the program shows and saves flat.
bool ComposePicture(const TransferImage& image, DocumentWindow& document)
{
    PictureSource source(image);
    return document.LoadImage(&source) == 0;
}

// Sends a reduced copy of the composed document to the target. It must run after ComposePicture,
// since the size and the pixels both come from the document.
bool WriteThumbnail(DocumentWindow& document, ImageAccess* target)
{
    const int32_t t = ImageThumbnailFactor(document.width, document.height);
    int width = 0, height = 0;
    KRArray<uint32_t> pixels;
    // Rounds up so that a partial block at the right or bottom edge still gets a pixel. At factor
    // 3, 1000 x 500 needs 334 x 167, or 55,778 pixels.
    if (!pixels.SetSize(((document.width + t - 1) / t) * ((document.height + t - 1) / t)))
        return false;
    document.MakeReducedImage(width, height, pixels.GetData(), t, t);
    return target->SetThumbnail(width, height, pixels.GetData());
}

// Layers without pixels go out as the cleared canvas, made once for the save.
class ClearCanvas {
public:
    explicit ClearCanvas(const TransferImage& image) : image(image) {}
    ~ClearCanvas() { FreePixelMemory(pixels); }
    // The result is lent: it belongs to the layer or to this object. The blank canvas is made at
    // the first layer that needs it and then shared; null means that allocation failed.
    const uint32_t* For(const TransferLayer& layer)
    {
        if (layer.pixels)
            return layer.pixels;
        if (!pixels)
            pixels = static_cast<uint32_t*>(AllocPixelMemory(CanvasBytes(image)));
        return pixels;
    }

private:
    const TransferImage& image;
    uint32_t* pixels = nullptr;
};

bool WriteLayer(ImageAccess* target, int32_t index, TransferLayer& layer, int32_t mode, bool pathsWritten,
                ClearCanvas& clear)
{
    // Sub-layers are written only for a negative mode. Otherwise the count is -1, which announces
    // a layer of a single canvas.
    const int32_t subLayerCount = mode < 0 && layer.hasSubLayers ? layer.subLayers.GetCount() : -1;
    if (!target->SetLayerInfo(index, layer.name, layer.blendMode, layer.opacity, layer.visible, layer.maskWithBelow,
                              layer.protectOpacity, layer.editDisabled, layer.group, subLayerCount))
        return false;
    if (subLayerCount < 0) {
        const uint32_t* pixels = clear.For(layer);
        return pixels && target->SetLayerPixel(index, -1, pixels);
    }
    for (int32_t j = 0; j < subLayerCount; j++) {
        TransferLayer& sub = *layer.subLayers[j];
        // When paths are not written the target is told of 0 points, so the sub-layer goes out as
        // pixels instead.
        const int32_t points = pathsWritten ? sub.points.GetCount() : 0;
        int32_t wantsPixels = 0;
        if (!target->SetSubLayerInfo(index, j, sub.name, sub.blendMode, sub.opacity, sub.visible, sub.maskWithBelow,
                                     sub.protectOpacity, sub.editDisabled, sub.group, points, &wantsPixels))
            return false;
        // wantsPixels starts at 0, so a target that leaves it alone gets a path sub-layer as
        // points and fill without pixels. A sub-layer with no points has its pixels sent
        // regardless.
        if (points <= 0 || wantsPixels) {
            const uint32_t* pixels = clear.For(sub);
            if (!pixels || !target->SetLayerPixel(index, j, pixels))
                return false;
        }
        if (points > 0) {
            for (int32_t k = 0; k < points; k++)
                if (!target->SetPathCp(index, j, k, &sub.points[k]))
                    return false;
            if (!target->SetPathFill(index, j, &sub.fill))
                return false;
        }
    }
    return true;
}

// The brushes some path uses: the list's own reference is not a use.
int32_t BrushesInUse(const DocumentWindow& document)
{
    int32_t count = 0;
    // A count of 1 is the list alone, so a brush is counted from 2 upwards. Empty slots are
    // skipped.
    for (int i = 0; i < document.pathBrushes.GetCount(); i++)
        if (document.pathBrushes[i] && document.pathBrushes[i]->refCount > 1)
            count++;
    return count;
}

// The hdi saver takes each layer as its own record. A layer read from another source has no object:
// it goes out as a raster layer of its pixels; its sub-layers have no record of their own there.
bool WriteLayerObject(TransferImage& image, TransferLayer& layer, HdiImageSaver* hdi)
{
    if (layer.object) {
        // The picture's attributes are put back on the object just before writing, so a change
        // made to the TransferLayer since loading reaches the record.
        ApplyAttributes(layer.object, layer);
        return layer.object->WriteToSaver(hdi);
    }
    if (layer.hasSubLayers)
        return false;
    auto* draw = new LayerObjectDraw(image.document, layer.name, image.width, image.height);
    // This reference is paired with the Release at the end. Failures in between only clear ok, so
    // the temporary layer is released on every path from here.
    draw->AddRef();
    bool ok = true;
    if (layer.pixels) {
        // 64-bit pixels take twice the room of the 32-bit canvas: 100 x 50 needs 20,000 bytes
        // there and 40,000 here.
        auto* deep = static_cast<KRPixel64*>(AllocPixelMemory(CanvasBytes(image) * 2));
        ok = deep != nullptr;
        if (ok) {
            KRPixel64FromARGB32(deep, image.width, image.height, layer.pixels, image.width, image.height, 0, 0,
                                image.width, image.height);
            ok = draw->PasteImage(deep, image.width, image.height, false, nullptr, VMRect());
        }
        FreePixelMemory(deep);
    }
    // After the paste: protected opacity would keep the empty layer's alpha.
    ApplyAttributes(draw, layer);
    ok = ok && draw->WriteToSaver(hdi);
    draw->Release();
    return ok;
}

// One image of the whole picture as layer 0, sub-layer -1: with its own alpha, or laid over the
// opaque canvas colour.
bool WriteFlattened(DocumentWindow& document, ImageAccess* target, int32_t keepAlpha)
{
    KRArray<uint32_t> flat;
    if (!flat.SetSize(document.width * document.height))
        return false;
    document.GetImage32(flat.GetData(), keepAlpha != 0, -1);
    return target->SetLayerPixel(0, -1, flat.GetData());
}

} // namespace

// A layer owns its pixels, one reference to its object, and its sub-layers, whose deletion runs
// this same destructor on each.
TransferLayer::~TransferLayer()
{
    FreePixelMemory(pixels);
    if (object)
        object->Release();
    for (int i = 0; i < subLayers.GetCount(); i++)
        delete subLayers[i];
}

TransferImage::~TransferImage()
{
    Clear();
}

// Empties the picture for reuse. The document, canvas colour, grid and saver index are kept; the
// document has to survive because LoadTransferImage clears before an hdi load that needs it.
void TransferImage::Clear()
{
    for (int i = 0; i < layers.GetCount(); i++)
        delete layers[i];
    // Dropping the deleted pointers lets Clear run again, as it does in the destructor after a
    // failed load, without deleting a layer twice.
    layers.RemoveAll();
    pathBrushes.RemoveAll();
    width = 0;
    height = 0;
}

// The picture keeps ownership and the caller only fills in the returned layer. Null means the list
// could not grow.
TransferLayer* TransferImage::AddLayer()
{
    auto* layer = new TransferLayer();
    if (layers.Add(layer) < 0) {
        delete layer;
        return nullptr;
    }
    return layer;
}

int LoadTransferImage(TransferImage& image, ImageAccess* source)
{
    // A source that cannot be read is turned away before Clear, so the picture already held
    // survives. Past this point a failure leaves it empty.
    if (!source || !source->CanRead())
        return kImageMessageReadFailed;
    image.Clear();
    const int result = ReadImage(image, source);
    if (result != 0)
        image.Clear();
    return result;
}

// Writes the picture in a fixed order: header, thumbnail if wanted, brushes, then layers. A
// positive mode writes one flattened layer. Returns false at the first refusal, when the target
// may already have received part of the picture.
bool SaveTransferImage(TransferImage& image, ImageAccess* target, int32_t mode, int32_t keepAlpha)
{
    if (!target || !target->CanWrite() || image.width <= 0 || image.height <= 0)
        return false;
    auto* hdi = dynamic_cast<HdiImageSaver*>(target);
    if (hdi && !image.document)
        return false;
    const bool pathsWritten = !hdi && target->HasPathSupport();
    // The header announces the brush count before any brush is sent. For hdi it is the number in
    // use in the document, for other path-capable targets the picture's own records, and otherwise
    // 0.
    const int32_t brushCount = hdi ? BrushesInUse(*image.document) : pathsWritten ? image.pathBrushes.GetCount() : 0;
    const int32_t layerCount = mode > 0 ? 1 : image.layers.GetCount();
    if (!target->SetInfo(image.width, image.height, layerCount, image.canvasColour, &image.grid, brushCount))
        return false;
    // Only a flat image or a thumbnail needs the composed document.
    DocumentWindow composed;
    // Composing builds a whole second document, so a plain layered save without a thumbnail skips
    // it.
    const bool needsComposite = mode > 0 || target->WantsThumbnail();
    if (needsComposite && !ComposePicture(image, composed))
        return false;
    if (target->WantsThumbnail() && !WriteThumbnail(composed, target))
        return false;
    if (hdi) {
        // Brushes go out before the layers, matching the load, where they must be present before
        // path layers are read.
        if (!hdi->WritePathBrushes(image.document))
            return false;
    } else {
        for (int32_t j = 0; j < brushCount; j++)
            if (!target->SetPathBrush(j, &image.pathBrushes[j]))
                return false;
    }
    if (mode > 0)
        return WriteFlattened(composed, target, keepAlpha);
    ClearCanvas clear(image);
    for (int32_t i = 0; i < image.layers.GetCount(); i++) {
        const bool written = hdi ? WriteLayerObject(image, *image.layers[i], hdi)
                                 : WriteLayer(target, i, *image.layers[i], mode, pathsWritten, clear);
        if (!written)
            return false;
    }
    // Reached only when every layer was written. A failed save, and a flattened one that returned
    // above, leave the saver index as it was.
    image.saverIndex = target->GetOwnSaverIndex();
    return true;
}

// Returns 0, a message number, or -1 when Open gives a negative result, which is kept apart from
// the read failure reported for 0.
int LoadTransferImageFile(TransferImage& image, FileImageLoader* loader, const char* path)
{
    if (!loader)
        return kImageMessageReadFailed;
    const int32_t opened = loader->Open(path, 0);
    if (opened <= 0) {
        // The loader is closed even when opening did not succeed.
        loader->Close();
        return opened == 0 ? kImageMessageReadFailed : -1;
    }
    int result = LoadTransferImage(image, loader);
    // Close stands first in the condition so that it runs whatever the load returned. Its failure
    // discards a picture that had loaded well, but an earlier message is kept.
    if (!loader->Close() && result == 0) {
        image.Clear();
        result = kImageMessageReadFailed;
    }
    return result;
}

int SaveTransferImageFile(TransferImage& image, FileImageSaver* saver, const char* path)
{
    if (!saver)
        return kImageMessageSaveFailed;
    // These starting values mean a flat image over the opaque canvas colour, unless Begin sets
    // something else.
    int32_t mode = 1, keepAlpha = 0, alphaThreshold = 0;
    const int32_t begun = saver->Begin(path, &mode, &keepAlpha, &alphaThreshold, nullptr);
    if (begun <= 0) {
        saver->Finish(false);
        return begun == 0 ? kImageMessageSaveFailed : -1;
    }
    const bool written = SaveTransferImage(image, saver, mode, keepAlpha);
    // Finish runs after success and failure alike and is told which it was. Its own answer decides
    // the result, so a save whose layers were all written can still fail here.
    return saver->Finish(written) ? 0 : kImageMessageSaveFailed;
}
