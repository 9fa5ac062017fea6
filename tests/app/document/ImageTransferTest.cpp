/*
 * Saves and loads pictures through the image roads and checks what arrives at the far end.
 * FlatSaver and ThumbnailSaver sit where a file format would and keep what the save hands them, so
 * the flattened image and the thumbnail can be compared with known values or with a document built
 * another way. CopyingSource plays the opposite part and offers a picture to a document as an
 * opened source. The hdi tests run the driver's own saver and loader on a temporary folder, where
 * a picture needs a document that owns its brushes and layer objects.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ContainerBytes.h"
#include "DocumentTestSupport.h"
#include "PathLayerTestSupport.h"
#include "app/document/FileImageAccess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "tests/app/document/ImageTransfer.h"
#include "app/document/LayerObjectPath.h"
#include "tests/foundation/core/TempFolder.h"

namespace {

// A saver that keeps the mode Begin was given (a flattened save), answers keep-alpha as told and
// records what it is handed.
class FlatSaver : public FileImageSaver {
public:
    // Writing keep is how a target asks for the alpha to be kept; the mode argument is left as it
    // came in. The result 1 lets the save go on.
    int32_t Begin(const char*, int32_t*, int32_t* keep, int32_t*, const char*) override
    {
        *keep = keepAlpha;
        return 1;
    }
    // Echoing commit makes the outcome of the steps the outcome of the save: after a failed step
    // Finish gets false and SaveTransferImageFile gives message 4.
    bool Finish(bool commit) override { return commit; }
    bool SetInfo(int32_t, int32_t, int32_t n, uint32_t, const ImageGridBlock*, int32_t) override
    {
        // The third argument is the layer count, so a flattened save shows as "SetInfo 1" however
        // many layers the picture has.
        calls += "SetInfo " + std::to_string(n) + "\n";
        return true;
    }
    bool SetLayerInfo(int32_t layer, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        // Recorded so that a flattened save which still described a layer would show up in the
        // call list.
        calls += "SetLayerInfo " + std::to_string(layer) + "\n";
        return true;
    }
    bool SetLayerPixel(int32_t layer, int32_t sub, const uint32_t* data) override
    {
        calls += "SetLayerPixel " + std::to_string(layer) + " " + std::to_string(sub) + "\n";
        // Copied during the call because the buffer belongs to the save. The count is fixed, so
        // the picture must have at least three pixels.
        pixels.assign(data, data + 3);
        return true;
    }
    int32_t keepAlpha = 0;
    std::string calls;
    std::vector<uint32_t> pixels;
};

// Appends a layer below those already there and gives it a canvas from the pixel heap, which the
// layer then owns. The row must hold width times height pixels, because later readers take that
// many from it.
TransferLayer* AddPixels(TransferImage& image, std::vector<uint32_t> row)
{
    TransferLayer* layer = image.AddLayer();
    layer->pixels = static_cast<uint32_t*>(AllocPixelMemory(row.size() * 4));
    std::copy(row.begin(), row.end(), layer->pixels);
    return layer;
}

// Channel by channel within one step: the deep composite rounds.
void ExpectNear(uint32_t actual, uint32_t expected)
{
    // Whole words can't be compared with a tolerance: one step in the red byte is a difference of
    // 0x10000. Taken apart, 0x7F against 0x80 passes in any of the four bytes.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int(actual >> shift & 0xFF), e = int(expected >> shift & 0xFF);
        EXPECT_NEAR(a, e, 1) << std::hex << actual << " against " << expected;
    }
}

using ImageTransferBranchTest = DocumentTest;

// Three pixels: the top layer lays half-opaque blue on the middle one; a hidden layer and a hidden
// sub-layer cover everything and must not show; a layer with sub-layers adds a soft green at the
// right; the bottom layer is red on the left two.
TEST_F(ImageTransferBranchTest, FlattenedSaveIsTheCompositeOfTheVisibleLayers)
{
    TransferImage image;
    image.width = 3, image.height = 1;
    image.canvasColour = 0x00204060;
    // At opacity 50 the middle pixel gets half of this blue and half of the red at the bottom: 255
    // * 0.5 in both channels, hence 0xFF80007F within one step.
    AddPixels(image, {0, 0xFF0000FF, 0})->opacity = 50;
    AddPixels(image, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00})->visible = 0;
    TransferLayer* holder = image.AddLayer();
    holder->hasSubLayers = true;
    TransferLayer* hidden = new TransferLayer();
    hidden->pixels = static_cast<uint32_t*>(AllocPixelMemory(12));
    std::fill(hidden->pixels, hidden->pixels + 3, 0xFFFFFFFF);
    hidden->visible = 0;
    TransferLayer* soft = new TransferLayer();
    soft->pixels = static_cast<uint32_t*>(AllocPixelMemory(12));
    soft->pixels[2] = 0x8000FF00;
    // The list owns its sub-layers, so both go away with the picture and need no delete here.
    holder->subLayers.Add(hidden);
    holder->subLayers.Add(soft);
    AddPixels(image, {0xFFFF0000, 0xFFFF0000, 0});

    struct Row {
        int32_t keepAlpha;
        uint32_t right; // green at alpha 0x80, alone or over the canvas colour
    };
    // The right pixel is green at alpha 128. Kept, it stays 0x8000FF00. Laid over the canvas
    // colour 0x204060 it gives red 32 * 127 / 255 = 16, green 128 + 64 * 127 / 255 = 160 and blue
    // 96 * 127 / 255 = 48, that is 0xFF10A030. The same picture is saved twice, so a save must
    // leave it as it was.
    for (const Row& row : {Row{1, 0x8000FF00}, Row{0, 0xFF10A030}}) {
        SCOPED_TRACE(row.keepAlpha);
        FlatSaver saver;
        saver.keepAlpha = row.keepAlpha;
        ASSERT_EQ(SaveTransferImageFile(image, &saver, "flat.png"), 0);
        // Layer 0 with sub-layer -1 means the layer itself. No SetLayerInfo line may appear
        // between the two calls.
        EXPECT_EQ(saver.calls, "SetInfo 1\nSetLayerPixel 0 -1\n");
        ASSERT_EQ(saver.pixels.size(), 3u);
        ExpectNear(saver.pixels[0], 0xFFFF0000);
        ExpectNear(saver.pixels[1], 0xFF80007F);
        ExpectNear(saver.pixels[2], row.right);
        // Only a save of the layers makes the target the picture's saver.
        EXPECT_EQ(image.saverIndex, -1);
    }
}

// The picture handed to a document by copying each canvas into the reader's cleared buffer, as a
// source that lends nothing does.
class CopyingSource : public ImageAccessNone {
public:
    // Holds a reference, so the picture must outlive the source and stay unchanged while a
    // document reads from it.
    explicit CopyingSource(const TransferImage& image) : image(image) {}
    bool CanRead() override { return true; }
    bool HasLayerSupport() override { return true; }
    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* canvasColour, ImageGridBlock*,
                 int32_t*) override
    {
        *width = image.width, *height = image.height, *layerCount = image.layers.GetCount();
        *canvasColour = image.canvasColour;
        return true;
    }
    bool GetLayerInfo(int32_t k, char*, int32_t, int32_t* blend, int32_t* opacity, int32_t* visible, int32_t* mask,
                      int32_t* protect, int32_t* locked, int32_t* group, int32_t* subLayerCount) override
    {
        // The sub-layer count separates two cases: -1 for a plain layer, 0 or more for a layer
        // that has a list, even an empty one. The name buffer is not written.
        const TransferLayer& layer = *image.layers[k];
        Describe(layer, blend, opacity, visible, mask, protect, locked, group);
        *subLayerCount = layer.hasSubLayers ? layer.subLayers.GetCount() : -1;
        return true;
    }
    bool GetSubLayerInfo(int32_t k, int32_t s, char*, int32_t, int32_t* blend, int32_t* opacity, int32_t* visible,
                         int32_t* mask, int32_t* protect, int32_t* locked, int32_t* group, int32_t*, int32_t*) override
    {
        Describe(*image.layers[k]->subLayers[s], blend, opacity, visible, mask, protect, locked, group);
        return true;
    }
    bool GetLayerPixel(int32_t k, int32_t s, uint32_t* pixels) override
    {
        // A negative s asks for the layer's own canvas, any other value for that of sub-layer s.
        const TransferLayer* layer = s < 0 ? image.layers[k] : image.layers[k]->subLayers[s];
        // A layer without pixels writes nothing and still succeeds. It comes out transparent
        // because the reader cleared the buffer beforehand.
        if (layer->pixels)
            std::copy(layer->pixels, layer->pixels + image.width * image.height, pixels);
        return true;
    }

private:
    // Shared by GetLayerInfo and GetSubLayerInfo, so a layer and a sub-layer report these seven
    // attributes by the same rule.
    static void Describe(const TransferLayer& layer, int32_t* blend, int32_t* opacity, int32_t* visible,
                         int32_t* mask, int32_t* protect, int32_t* locked, int32_t* group)
    {
        *blend = layer.blendMode, *opacity = layer.opacity, *visible = layer.visible;
        *mask = layer.maskWithBelow, *protect = layer.protectOpacity, *locked = layer.editDisabled;
        *group = layer.group;
    }
    const TransferImage& image;
};

// A layered save keeps the thumbnail and nothing else.
class ThumbnailSaver : public FileImageSaver {
public:
    int32_t Begin(const char*, int32_t* mode, int32_t*, int32_t*, const char*) override
    {
        *mode = -1;
        return 1;
    }
    bool Finish(bool commit) override { return commit; }
    bool SetInfo(int32_t, int32_t, int32_t, uint32_t, const ImageGridBlock*, int32_t) override { return true; }
    bool WantsThumbnail() override { return true; }
    bool SetThumbnail(int32_t w, int32_t h, const uint32_t* pixels) override
    {
        width = w, height = h;
        // Rows follow one another without padding, so w * h pixels are the whole thumbnail. They
        // are copied because the buffer belongs to the save.
        thumbnail.assign(pixels, pixels + w * h);
        return true;
    }
    bool SetLayerInfo(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t) override
    {
        return true;
    }
    bool SetSubLayerInfo(int32_t, int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         int32_t, int32_t*) override
    {
        return true;
    }
    bool SetLayerPixel(int32_t, int32_t, const uint32_t*) override { return true; }
    int32_t width = 0, height = 0;
    std::vector<uint32_t> thumbnail;
};

// The save composes its thumbnail from a document that borrows the picture's canvases; it must be
// the thumbnail of the document built from copies, over blend modes, the four flags, groups, hidden
// and clipping layers, sub-layers and a layer without pixels.
TEST_F(ImageTransferBranchTest, ThumbnailFromLentCanvasesIsTheThumbnailOfCopiedOnes)
{
    constexpr int kWidth = 300, kHeight = 40; // a factor of 2
    TransferImage image;
    image.width = kWidth, image.height = kHeight;
    image.canvasColour = 0x00336699;
    uint32_t seed = 7;
    // The seed is captured by reference and runs on from call to call, so the canvases differ from
    // one another while each run of the test paints the same ones.
    const auto painted = [&](uint32_t alphaMask) {
        auto* pixels = static_cast<uint32_t*>(AllocPixelMemory(size_t(kWidth) * kHeight * 4));
        for (int i = 0; i < kWidth * kHeight; i++) {
            seed = seed * 1664525u + 1013904223u;
            // Of every 68 pixels the first 17 are fully transparent. In the others a mask of 0
            // leaves the alpha to chance and 0xFF000000 makes them opaque.
            pixels[i] = (i / 17) % 4 == 0 ? 0 : seed | alphaMask;
        }
        return pixels;
    };
    struct Layer {
        int32_t blend, opacity, visible, mask, protect, locked, group;
        bool pixels;
    };
    // The second row clips to the layer below, the third is hidden, the fourth has its opacity
    // protected and is locked, and the fifth has no canvas.
    const Layer layers[] = {
        {3, 70, 1, 0, 0, 0, 1, true}, {0, 100, 1, 1, 0, 0, 1, true}, {9, 100, 0, 0, 0, 0, 0, true},
        {5, 60, 1, 0, 1, 1, 2, true}, {0, 100, 1, 0, 0, 0, 0, false}, {12, 90, 1, 0, 0, 0, 0, true},
    };
    for (const Layer& l : layers) {
        TransferLayer* layer = image.AddLayer();
        layer->blendMode = l.blend, layer->opacity = l.opacity, layer->visible = l.visible;
        layer->maskWithBelow = l.mask, layer->protectOpacity = l.protect, layer->editDisabled = l.locked;
        layer->group = l.group;
        layer->pixels = l.pixels ? painted(0) : nullptr;
    }
    TransferLayer* holder = image.AddLayer(); // sub-layers: soft, hidden, multiplied, empty
    holder->hasSubLayers = true;
    holder->opacity = 80;
    for (int s = 0; s < 4; s++) {
        auto* sub = new TransferLayer();
        sub->visible = s != 1;
        sub->blendMode = s == 2 ? 3 : 0;
        // Sub-layer 0 has mixed alpha, 1 and 2 are opaque outside their gaps, and 3 stays without
        // a canvas.
        sub->pixels = s < 3 ? painted(s == 0 ? 0 : 0xFF000000u) : nullptr;
        holder->subLayers.Add(sub);
    }
    image.AddLayer()->pixels = painted(0xFF000000u);

    ThumbnailSaver saver;
    // The save comes first and CopyingSource reads the same canvases afterwards, so a save that
    // freed or changed what it borrowed would spoil the comparison.
    ASSERT_EQ(SaveTransferImageFile(image, &saver, "thumb.ov2"), 0);

    DocumentWindow copied;
    CopyingSource source(image);
    ASSERT_EQ(copied.LoadImage(&source), 0);
    const int32_t t = ImageThumbnailFactor(kWidth, kHeight);
    int width = 0, height = 0;
    // Sized before MakeReducedImage writes into it: 300 x 40 at factor 2 gives 150 x 20, or 3000
    // pixels.
    std::vector<uint32_t> expected(size_t(kWidth / t) * (kHeight / t));
    copied.MakeReducedImage(width, height, expected.data(), t, t);
    EXPECT_EQ(saver.width, width);
    EXPECT_EQ(saver.height, height);
    EXPECT_TRUE(saver.thumbnail == expected);
}

class ImageTransferHdiTest : public DocumentTest {
protected:
    TempFolder folder;
};

// A painted layer of plain pixels becomes a raster record; a path layer travels as its own object
// with the brushes its paths use. Loading through the driver gives both back, and saving the loaded
// picture again writes the same plain stream.
TEST_F(ImageTransferHdiTest, RoundTripThroughTheDriverKeepsLayersAndBrushes)
{
    const std::string path = folder.File("doc.hdi");
    const std::string again = folder.File("again.hdi");
    {
        TransferImage image;
        image.document = &document;
        image.width = 12, image.height = 8;
        image.canvasColour = 0xFF8090A0;
        std::vector<uint32_t> painted(12 * 8, 0);
        // The two painted pixels lie at (4, 3) and (11, 7). The second is the last of the canvas,
        // so a wrong row length or a short copy would show.
        painted[3 * 12 + 4] = 0xC0102030;
        painted[7 * 12 + 11] = 0xFFFFFFFF;
        TransferLayer* raster = AddPixels(image, painted);
        std::snprintf(raster->name, sizeof raster->name, "%s", std::string(60, 'n').c_str());
        raster->blendMode = 5, raster->opacity = 33, raster->group = 6, raster->protectOpacity = 1;
        TransferLayer* pathLayer = image.AddLayer();
        pathLayer->object = MakeRichPathLayer(document, 12, 8);
        // The transfer layer holds one reference of its own to the object, and this call supplies
        // it.
        pathLayer->object->AddRef();
        std::snprintf(pathLayer->name, sizeof pathLayer->name, "パス層");
        pathLayer->blendMode = 2, pathLayer->opacity = 80, pathLayer->group = 4;

        HdiImageSaver saver;
        // The picture starts with saver index -1, so finding 0 after the save proves that the
        // layered save recorded its target.
        saver.SetSaverIndex(0);
        ASSERT_EQ(SaveTransferImageFile(image, &saver, path.c_str()), 0);
        EXPECT_EQ(image.saverIndex, 0);
    }

    // Declared before the picture so that it is destroyed after it: the picture must let go of its
    // layer objects while the document that owns them still exists.
    DocumentWindow loadedDocument;
    TransferImage loaded;
    loaded.document = &loadedDocument;
    HdiImageLoader loader;
    loader.SetSaverIndex(0);
    ASSERT_EQ(LoadTransferImageFile(loaded, &loader, path.c_str()), 0);
    EXPECT_EQ(loaded.width, 12);
    EXPECT_EQ(loaded.canvasColour, 0xFF8090A0u);
    EXPECT_EQ(loaded.saverIndex, 0);
    EXPECT_EQ(loadedDocument.pathBrushes.GetCount(), 3); // only the brushes some path uses
    ASSERT_EQ(loaded.layers.GetCount(), 2);

    const TransferLayer& raster = *loaded.layers[0];
    EXPECT_EQ(std::string(raster.name), std::string(60, 'n'));
    EXPECT_EQ(raster.blendMode, 5);
    EXPECT_EQ(raster.opacity, 33);
    EXPECT_EQ(raster.group, 6);
    EXPECT_EQ(raster.protectOpacity, 1);
    // The layer was saved from plain pixels without an object. Loading gives it one of the draw
    // kind, with the rendered pixels beside it.
    ASSERT_NE(raster.object, nullptr);
    EXPECT_EQ(raster.object->GetKind(), kLayerKindDraw);
    ASSERT_NE(raster.pixels, nullptr);
    for (int i = 0; i < 12 * 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(raster.pixels[i], i == 3 * 12 + 4 ? 0xC0102030u : i == 7 * 12 + 11 ? 0xFFFFFFFFu : 0u);
    }

    const TransferLayer& paths = *loaded.layers[1];
    EXPECT_EQ(std::string(paths.name), "パス層");
    auto* pathObject = dynamic_cast<LayerObjectPath*>(paths.object);
    ASSERT_NE(pathObject, nullptr);
    EXPECT_EQ(pathObject->GetSubLayerCount(), 5);
    // These values were set on the transfer layer before the save and must now be found on the
    // path object itself.
    EXPECT_EQ(pathObject->blendMode, 2);
    EXPECT_EQ(pathObject->group, 4);

    HdiImageSaver saver;
    ASSERT_EQ(SaveTransferImageFile(loaded, &saver, again.c_str()), 0);
    // Both files are compared through Plain and not byte by byte as they lie on disk.
    EXPECT_EQ(Plain(TempFolder::ReadAll(again)), Plain(TempFolder::ReadAll(path)));
}

// The hdi road needs the document that owns brushes and layer objects; a layer of another source
// with sub-layers has no hdi record.
TEST_F(ImageTransferHdiTest, RefusedWithoutADocumentOrForForeignSubLayers)
{
    const std::string path = folder.File("doc.hdi");
    TransferImage image;
    image.width = 2, image.height = 2;
    image.AddLayer();
    HdiImageSaver saver;
    // With no document the save gives message 4, and no file may be left behind.
    EXPECT_EQ(SaveTransferImageFile(image, &saver, path.c_str()), 4);
    EXPECT_TRUE(folder.List("*.hdi").empty());

    image.document = &document;
    ASSERT_EQ(SaveTransferImageFile(image, &saver, path.c_str()), 0);
    // This picture has no document, so the load of a file that was just written well fails with
    // message 3 and leaves the layer list empty.
    TransferImage loaded;
    HdiImageLoader loader;
    EXPECT_EQ(LoadTransferImageFile(loaded, &loader, path.c_str()), 3);
    EXPECT_EQ(loaded.layers.GetCount(), 0);

    // The content is kept to show that a refused save over an existing file leaves that file as it
    // was. The flag alone is enough for the refusal, although the sub-layer list is empty.
    const std::string before = TempFolder::ReadAll(path);
    image.layers[0]->hasSubLayers = true;
    EXPECT_EQ(SaveTransferImageFile(image, &saver, path.c_str()), 4);
    EXPECT_EQ(TempFolder::ReadAll(path), before);
}

} // namespace
