/*
 * Carries a layered image between a TransferImage in memory and an ImageAccess source or target.
 * Loading empties the image, then reads the header, path brushes, layers and sub-layers in that
 * order; a failure travels up as a message number and the half-read image is emptied again. Saving
 * sends the header, a thumbnail if wanted, brushes and layers, and stops at the first refusal. The
 * file versions put an open and a closing call around the same two routines. Pixel buffers come
 * from the pixel heap and belong to the layer that holds them.
 */
#include "app/document/ImageTransfer.h"

#include <cstring>

#include "app/document/FileImageAccess.h"
#include "app/shell/MainHeap.h"

namespace {

size_t CanvasBytes(const TransferImage& image)
{
    // Both sides are widened first, so the product is formed in size_t and not in 32 bits.
    return static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * sizeof(uint32_t);
}

bool HasAlpha(const uint32_t* pixels, size_t count)
{
    // 0x00FFFFFF is the largest value with an alpha byte of 0: 0x01000000 counts as visible, while
    // 0x00123456 is colour under alpha 0 and does not.
    for (size_t i = 0; i < count; i++)
        if (pixels[i] > 0x00FFFFFF)
            return true;
    return false;
}

// A value still -1 (or out of range) keeps the document's default.
void Take(int32_t& field, int32_t value, int32_t low, int32_t high)
{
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
    // The flags have three states: negative means the source gave none and the default stays, 0 is
    // off, anything above is on.
    if (visible >= 0)
        layer.visible = visible != 0;
    if (maskWithBelow >= 0)
        layer.maskWithBelow = maskWithBelow != 0;
    if (protectOpacity >= 0)
        layer.protectOpacity = protectOpacity != 0;
    if (editDisabled >= 0)
        layer.editDisabled = editDisabled != 0;
    // Unlike the flags before it, the group is kept as a number.
    if (group >= 0)
        layer.group = group;
}

// Reads one layer's or sub-layer's pixels into a fresh cleared canvas buffer, kept only when some
// pixel is not fully transparent. 0, or message 15 (the source failed) or 2 (no pixel memory).
int ReadPixels(TransferImage& image, ImageAccess* source, int32_t layer, int32_t subLayer, TransferLayer& target)
{
    const size_t bytes = CanvasBytes(image);
    auto* pixels = static_cast<uint32_t*>(AllocPixelMemory(bytes));
    if (!pixels)
        return kImageMessageNoMemory;
    // The buffer still belongs to this function here, so a failure must free it; only the
    // assignment to target.pixels hands it over.
    if (!source->GetLayerPixel(layer, subLayer, pixels)) {
        FreePixelMemory(pixels);
        return kImageMessageSourceFailed;
    }
    if (HasAlpha(pixels, bytes / sizeof(uint32_t)))
        target.pixels = pixels;
    else
        FreePixelMemory(pixels);
    return 0;
}

int ReadSubLayers(TransferImage& image, ImageAccess* source, int32_t layer, int32_t count, TransferLayer& target)
{
    // Set even for a count of 0, so that a later save can tell a layer with an empty sub-layer
    // list from a plain pixel layer.
    target.hasSubLayers = true;
    for (int32_t s = 0; s < count; s++) {
        char name[kImageNameBufferSize] = {};
        // Starting at -1 lets a source skip an attribute: TakeAttributes ignores negative values.
        int32_t blend = -1, opacity = -1, visible = -1, mask = -1, protect = -1, locked = -1, group = -1;
        int32_t points = 0, hasPixels = 0;
        if (!source->GetSubLayerInfo(layer, s, name, sizeof name, &blend, &opacity, &visible, &mask, &protect, &locked,
                                     &group, &points, &hasPixels))
            return kImageMessageReadFailed;
        if (points > 0 && !source->HasPathSupport())
            return kImageMessageSourceFailed;
        // The sub-layer joins its parent before it is filled. From then on the parent's destructor
        // frees it, so the error returns below need no cleanup of their own.
        auto* sub = new TransferLayer();
        if (target.subLayers.Add(sub) < 0) {
            delete sub;
            return kImageMessageNoMemory;
        }
        TakeAttributes(*sub, name, blend, opacity, visible, mask, protect, locked, group);
        // A sub-layer without control points must supply pixels; one with points is asked for them
        // only when it reported having some.
        if (points <= 0 || hasPixels) {
            const int result = ReadPixels(image, source, layer, s, *sub);
            if (result != 0)
                return result;
        }
        if (points > 0) {
            // The array gets its full size first because the source writes each control point
            // straight into its element.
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

int ReadLayers(TransferImage& image, ImageAccess* source, int32_t layerCount)
{
    for (int32_t k = 0; k < layerCount; k++) {
        char name[kImageNameBufferSize] = {};
        int32_t blend = -1, opacity = -1, visible = -1, mask = -1, protect = -1, locked = -1, group = -1;
        int32_t subLayerCount = -1;
        if (!source->GetLayerInfo(k, name, sizeof name, &blend, &opacity, &visible, &mask, &protect, &locked, &group,
                                  &subLayerCount))
            return kImageMessageReadFailed;
        // The image owns the layer from here on, so a failure further down leaves it for the Clear
        // in LoadTransferImage.
        TransferLayer* layer = image.AddLayer();
        if (!layer)
            return kImageMessageNoMemory;
        TakeAttributes(*layer, name, blend, opacity, visible, mask, protect, locked, group);
        // A source that leaves the count at -1 has a plain layer, read with sub-layer index -1. A
        // count of 0 still takes the sub-layer path and reads no pixels.
        const int result = subLayerCount < 0 ? ReadPixels(image, source, k, -1, *layer)
                                             : ReadSubLayers(image, source, k, subLayerCount, *layer);
        if (result != 0)
            return result;
    }
    return 0;
}

int ReadImage(TransferImage& image, ImageAccess* source)
{
    int32_t width = 0, height = 0, layerCount = 0, pathBrushCount = 0;
    uint32_t canvasColour = 0;
    ImageGridBlock grid;
    if (!source->GetInfo(&width, &height, &layerCount, &canvasColour, &grid, &pathBrushCount))
        return kImageMessageReadFailed;
    if (width <= 0 || height <= 0 || layerCount <= 0)
        return kImageMessageReadFailed;
    if (width > kImageMaxSide || height > kImageMaxSide)
        return kImageMessageTooLarge;
    // The size must be in place before ReadLayers, since CanvasBytes takes each buffer's length
    // from it.
    image.width = width;
    image.height = height;
    image.canvasColour = canvasColour;
    // A grid block that is not accepted does not fail the load.
    if (IsImageGridBlockAccepted(grid))
        image.grid = grid;
    if (pathBrushCount > 0) {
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
    // Taken only after every layer has arrived.
    image.saverIndex = source->GetSaverIndex();
    return 0;
}

// The stand-in for the document's reduced composite: each thumbnail pixel is the top layer's pixel
// at the centre of its block, or the canvas colour with alpha 0 where that layer has none.
bool WriteThumbnail(TransferImage& image, ImageAccess* target)
{
    int32_t width = 0, height = 0;
    ImageThumbnailSize(image.width, image.height, &width, &height);
    const int32_t t = ImageThumbnailFactor(image.width, image.height);
    KRArray<uint32_t> pixels;
    if (!pixels.SetSize(width * height))
        return false;
    const uint32_t* top = image.layers.GetCount() > 0 ? image.layers[0]->pixels : nullptr;
    for (int32_t y = 0; y < height; y++) {
        for (int32_t x = 0; x < width; x++) {
            // The centre of the last block can lie past the edge and is pulled back: with a width
            // of 10 and t = 4, column 2 gives 2 x 4 + 2 = 10, which becomes 9.
            const int32_t sx = x * t + t / 2 < image.width ? x * t + t / 2 : image.width - 1;
            const int32_t sy = y * t + t / 2 < image.height ? y * t + t / 2 : image.height - 1;
            pixels[y * width + x] = top ? top[int64_t(sy) * image.width + sx] : image.canvasColour & 0x00FFFFFF;
        }
    }
    return target->SetThumbnail(width, height, pixels.GetData());
}

// Layers without pixels go out as the cleared canvas, made once for the save.
class ClearCanvas {
public:
    // Keeps a reference, so the image must outlive this object and keep its size meanwhile.
    explicit ClearCanvas(const TransferImage& image) : image(image) {}
    ~ClearCanvas() { FreePixelMemory(pixels); }
    // Gives the layer's own pixels or the shared empty canvas, null when that cannot be allocated.
    // The caller must not free the result, and it is const because one canvas serves many layers.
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
    // Sub-layers go out only for a negative mode. A layer with three of them announces 3 in mode
    // -1, but in mode 0 it announces -1 and sends a single pixel buffer.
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
        // A target without path support is told of 0 points, which makes the test below send the
        // sub-layer as pixels.
        const int32_t points = pathsWritten ? sub.points.GetCount() : 0;
        int32_t wantsPixels = 0;
        if (!target->SetSubLayerInfo(index, j, sub.name, sub.blendMode, sub.opacity, sub.visible, sub.maskWithBelow,
                                     sub.protectOpacity, sub.editDisabled, sub.group, points, &wantsPixels))
            return false;
        // The counterpart of the rule in ReadSubLayers, except that here the target decides,
        // through wantsPixels, whether a path also needs its pixels.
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

} // namespace

TransferLayer::~TransferLayer()
{
    // Deleting the sub-layers runs this destructor for each, which releases their pixels too.
    FreePixelMemory(pixels);
    for (int i = 0; i < subLayers.GetCount(); i++)
        delete subLayers[i];
}

TransferImage::~TransferImage()
{
    Clear();
}

void TransferImage::Clear()
{
    // The array holds plain pointers, so the layers are deleted before the entries are dropped.
    for (int i = 0; i < layers.GetCount(); i++)
        delete layers[i];
    layers.RemoveAll();
    pathBrushes.RemoveAll();
    width = 0;
    height = 0;
}

// The image keeps ownership of the returned layer; null means that the list could not grow.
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
    // Tested before Clear, so a source that cannot be read leaves the present image untouched.
    if (!source || !source->CanRead())
        return kImageMessageReadFailed;
    image.Clear();
    const int result = ReadImage(image, source);
    if (result != 0)
        image.Clear();
    return result;
}

bool SaveTransferImage(TransferImage& image, ImageAccess* target, int32_t mode)
{
    // A positive mode is refused, as is an image emptied by Clear, whose size is 0.
    if (!target || !target->CanWrite() || image.width <= 0 || image.height <= 0 || mode > 0)
        return false;
    const bool pathsWritten = target->HasPathSupport();
    const int32_t brushCount = pathsWritten ? image.pathBrushes.GetCount() : 0;
    if (!target->SetInfo(image.width, image.height, image.layers.GetCount(), image.canvasColour, &image.grid,
                         brushCount))
        return false;
    if (target->WantsThumbnail() && !WriteThumbnail(image, target))
        return false;
    for (int32_t j = 0; j < brushCount; j++)
        if (!target->SetPathBrush(j, &image.pathBrushes[j]))
            return false;
    // One instance for all layers, so the empty canvas is allocated at most once in a successful
    // save and is freed on every return.
    ClearCanvas clear(image);
    for (int32_t i = 0; i < image.layers.GetCount(); i++)
        if (!WriteLayer(target, i, *image.layers[i], mode, pathsWritten, clear))
            return false;
    image.saverIndex = target->GetOwnSaverIndex();
    return true;
}

int LoadTransferImageFile(TransferImage& image, FileImageLoader* loader, const char* path)
{
    if (!loader)
        return kImageMessageReadFailed;
    const int32_t opened = loader->Open(path, 0);
    // Close is called even when Open did not succeed. An Open result of 0 becomes a message, a
    // negative one is passed on as -1.
    if (opened <= 0) {
        loader->Close();
        return opened == 0 ? kImageMessageReadFailed : -1;
    }
    int result = LoadTransferImage(image, loader);
    // Close stands first in the condition so that it runs after a failed load too; the load's own
    // message then takes precedence. A failed Close discards an image that had loaded completely.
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
    // Mode starts at 1, which SaveTransferImage refuses, so nothing is written unless the saver
    // picks 0 or a negative mode in Begin.
    int32_t mode = 1, keepAlpha = 0, alphaThreshold = 0;
    const int32_t begun = saver->Begin(path, &mode, &keepAlpha, &alphaThreshold, nullptr);
    if (begun <= 0) {
        saver->Finish(false);
        return begun == 0 ? kImageMessageSaveFailed : -1;
    }
    const bool written = SaveTransferImage(image, saver, mode);
    // Finish is called after a failed write as well, and its argument tells the saver whether
    // everything went out.
    return saver->Finish(written) ? 0 : kImageMessageSaveFailed;
}
