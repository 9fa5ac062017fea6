/*
 * Carries a document between the window and an ImageAccess source or sink, and makes the flat and
 * reduced pixel images that saving needs. LoadImage empties the window and lets LoadImageContent
 * take the size, grid, path brushes and layers from the source in that order, then composite the
 * canvas once. SaveImage sends the same parts to a sink: info, thumbnail, brushes, then either one
 * flat image or the layers through WriteLayerTo. Loading and saving share the document's 32-bit
 * work buffer, so its contents last only until the next step overwrites it.
 */
#include <cstring>

#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/DocumentWindowImageRecords.h"
#include "app/commands/ImageLayerReader.h"
#include "app/document/BrushObject.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/ImageAccess.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathBrushTable.h"
#include "app/document/PathObject.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"

namespace {

constexpr char kDrawLayerBase[] = "描画レイヤー";
constexpr char kTextLayerBase[] = "テキストレイヤー";
constexpr char kPathLayerBase[] = "パスレイヤー";
constexpr double kFullScale = 65280.0; // 0xFF00, a channel's full scale

// Adding 0.5 before the cast makes truncation round to nearest: 0.5 gives 127.5 + 0.5 = 128. The
// clamp has to come before the cast, since 1.0 gives 255.5 and converting a double outside the
// byte's range is undefined.
uint8_t ToByte(double unit)
{
    const double v = unit * 255.0 + 0.5;
    return static_cast<uint8_t>(v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v);
}

// One pixel of the flat image: colour channels c (0 .. 1) with coverage d over the canvas colour
// (bytes), the rules of GetImage32.
uint32_t FlattenPixel(const double c[3], double d, const uint8_t canvas[3], bool keepAlpha, int threshold)
{
    // e is the opacity of the backdrop: 0 lays the pixel over nothing, 1 over a solid canvas
    // colour. With e = 0 the formula below gives back c and d unchanged. With e = 1, a is 1 and
    // the result is a plain mix: c = 1 at d = 0.25 over a black canvas gives 0.25, byte 64.
    const double e = keepAlpha ? 0.0 : 1.0;
    double out[3];
    double a;
    if (d > 0.0) {
        a = d + e - d * e;
        for (int k = 0; k < 3; k++)
            out[k] = (c[k] * d + canvas[k] / 255.0 * (1.0 - d) * e) / a;
    } else {
        // Without coverage a can be 0, so the division above must not run; the pixel takes the
        // canvas colour, with alpha 0 when alpha is kept.
        a = e;
        for (int k = 0; k < 3; k++)
            out[k] = canvas[k] / 255.0;
    }
    // keepAlpha wins over the threshold. The threshold is a percentage compared with the pixel's
    // own coverage d, not with a, which is 1 here: at 50, d = 0.5 becomes opaque and d = 0.49
    // transparent. A threshold of 0 makes every pixel opaque. A pixel that is cut keeps its
    // blended colour under alpha 0.
    uint32_t alpha;
    if (keepAlpha)
        alpha = ToByte(a);
    else if (threshold < 0)
        alpha = 0xFF;
    else
        alpha = d * 100.0 >= threshold ? 0xFF : 0;
    return alpha << 24 | uint32_t(ToByte(out[0])) << 16 | uint32_t(ToByte(out[1])) << 8 | ToByte(out[2]);
}

// Returns 0 or a message code and stops at the first failure, leaving the document partly filled;
// LoadImage does the clearing.
int LoadImageContent(DocumentWindow& d, ImageAccess* source)
{
    int32_t w = 0, h = 0, layerCount = 0, brushCount = 0;
    ImageGridBlock grid;
    if (!source->GetInfo(&w, &h, &layerCount, &d.canvasColor, &grid, &brushCount))
        return kImageMessageReadFailed;
    if (w <= 0 || h <= 0 || layerCount <= 0)
        return kImageMessageReadFailed;
    if (w > kImageMaxSide || h > kImageMaxSide)
        return kImageMessageTooLarge;
    // Kind -1 creates no first layer, as the layers come from the source. Only a canvas alpha of
    // exactly 0 counts as transparent; InitImage turns any other value into 0xFF.
    if (!d.InitImage(w, h, d.canvasColor, (d.canvasColor >> 24) == 0, -1))
        return kImageMessageNoMemory;
    // A block that is not accepted leaves the document's grid settings untouched. Flag bit 0 is
    // ownGrid and bit 1 gridShown, the same bits SaveImage packs.
    if (IsImageGridBlockAccepted(grid)) {
        d.gridWidth = grid.width;
        d.gridHeight = grid.height;
        d.gridColor = grid.colour;
        d.ownGrid = (grid.flags & 1) != 0;
        d.gridShown = (grid.flags & 2) != 0;
    }
    d.pathBrushPictureMissing = 0;
    auto* hdi = dynamic_cast<HdiImageLoader*>(source);
    const int brushes = TakePathBrushes(d, source, hdi, brushCount, nullptr);
    if (brushes != 0)
        return brushes;

    // The reader is given the brush array and its count directly, so it is set up after
    // TakePathBrushes, and the list should not change while layers are being read.
    ImageLayerReader reader(d, source, d.GetWorkBuffer32(), d.width, d.height);
    reader.brushes = d.pathBrushes.GetData();
    reader.brushCount = d.pathBrushes.GetCount();
    bool anyPathLayer = false;
    bool asked = false;
    // Memory is checked before each layer, and only a positive result ends the load. The same
    // asked flag goes through this loop and the redraw loop below.
    for (int32_t k = 0; k < layerCount; k++) {
        const int memory = d.CheckMemoryLimit(asked, -1, 0, -1, -1);
        if (memory > 0)
            return memory;
        char name[kImageNameBufferSize] = {};
        ImageLayerAttributes attributes;
        // Preset to -1, so a source that does not set a count gets its layer read as plain pixels;
        // 0 or more means a layer with sub-layers.
        int32_t subLayerCount = -1;
        if (!source->GetLayerInfo(k, name, sizeof name, &attributes.blend, &attributes.opacity, &attributes.visible,
                                  &attributes.mask, &attributes.protect, &attributes.locked, &attributes.group,
                                  &subLayerCount))
            return kImageMessageReadFailed;
        const KRString layerName = reader.MakeName(name, sizeof name);
        LayerObject* layer = nullptr;
        int result = 0;
        if (hdi) {
            layer = hdi->ReadLayerObject(layerName.GetData(), d.width, d.height, d.pathBrushes);
            result = layer ? 0 : kImageMessageReadFailed;
            if (layer)
                attributes.ApplyTo(layer);
        } else if (subLayerCount < 0) {
            result = reader.ReadRasterLayer(k, layerName, attributes, layer);
        } else {
            anyPathLayer = true;
            result = reader.ReadPathLayer(k, subLayerCount, layerName, attributes, layer);
        }
        if (result != 0)
            return result;
        // The reference is taken only once the list holds the layer. Until then nothing else
        // refers to it, so a failed Add can delete it directly.
        if (d.layers.Add(layer) < 0) {
            delete layer;
            return kImageMessageNoMemory;
        }
        layer->AddRef();
    }
    const bool pathsWithoutPixels = reader.pathWithoutPixels;

    // Layers read through hdi carry their paths' pixels; only a lost brush picture redraws them.
    if (anyPathLayer || d.pathBrushPictureMissing) {
        // One path without pixels, or one lost brush picture, makes every layer with sub-layers be
        // drawn again, not just the one concerned. Otherwise recomposing the sub-layers is enough.
        const bool full = pathsWithoutPixels || d.pathBrushPictureMissing;
        for (int i = 0; i < d.layers.GetCount(); i++) {
            const int memory = d.CheckMemoryLimit(asked, -1, 0, -1, -1);
            if (memory > 0)
                return memory;
            if (!d.layers[i]->HasSubLayers(false))
                continue;
            const int result = full ? d.RebuildPathLayer(i) : d.UpdatePathLayer(i);
            if (result > 0)
                return result;
        }
    }
    const int composited = d.CompositeRect(VMRect(0, 0, d.width, d.height), false, false, false, 0, nullptr, 0, true, true);
    if (composited > 0)
        return composited;
    // Set only after everything else has succeeded; SaveImage updates the same field after a full
    // save.
    d.saverIndex = source->GetSaverIndex();
    return 0;
}
// Writes one layer at the sink's index i and returns false as soon as the sink refuses a part, so
// the sink may already have received some of the layer. For each sub-layer the order is info,
// pixels if needed, path points, then the fill.
bool WriteLayerTo(DocumentWindow& d, ImageAccess* sink, int32_t i, LayerObject* layer, int level, bool writeBrushes)
{
    uint32_t* work = d.GetWorkBuffer32();
    const size_t workBytes = static_cast<size_t>(d.width) * d.height * sizeof(uint32_t);
    const VMRect canvas(0, 0, d.width, d.height);
    // -1 tells the sink that this is a single raster layer, the convention LoadImageContent reads
    // back. Sub-layers are kept only at a negative level; from 0 up a path layer is written as its
    // rendered pixels.
    const int32_t subCount = level < 0 && layer->HasSubLayers(false) ? layer->GetSubLayerCount() : -1;
    if (!sink->SetLayerInfo(i, layer->GetName().GetData(), layer->blendMode, layer->opacity, layer->visible,
                            layer->maskWithBelow, layer->protectOpacity, layer->editDisabled, layer->GetGroup(),
                            subCount))
        return false;
    if (subCount < 0) {
        // The buffer still holds the last thing written, so it is cleared to keep old pixels from
        // showing wherever this layer draws nothing.
        std::memset(work, 0, workBytes);
        layer->RenderARGB32(work, canvas, canvas, false);
        return sink->SetLayerPixel(i, -1, work);
    }
    for (int32_t j = 0; j < subCount; j++) {
        LayerObject* sub = layer->GetSubLayer(j);
        if (!sub)
            return false;
        // path stays null unless path records are being written, so points is then 0 and the
        // sub-layer goes out as pixels.
        auto* path = writeBrushes && sub->IsPath(false) ? dynamic_cast<PathObject*>(sub) : nullptr;
        const int32_t points = path ? path->points.GetCount() : 0;
        int32_t wantsPixels = 0;
        if (!sink->SetSubLayerInfo(i, j, sub->GetName().GetData(), sub->blendMode, sub->opacity, sub->visible,
                                   sub->maskWithBelow, sub->protectOpacity, sub->editDisabled, sub->GetGroup(), points,
                                   &wantsPixels))
            return false;
        // A sub-layer with path points is rendered only if the sink asked for pixels by setting
        // wantsPixels; one without points has nothing else to carry its content.
        if (points <= 0 || wantsPixels) {
            std::memset(work, 0, workBytes);
            sub->RenderARGB32(work, canvas, canvas, false);
            if (!sink->SetLayerPixel(i, j, work))
                return false;
        }
        if (points > 0) {
            for (int32_t k = 0; k < points; k++) {
                PluginPathCpRecord record = {};
                PathCpToRecord(path->points[k], record);
                if (!sink->SetPathCp(i, j, k, &record))
                    return false;
            }
            PluginPathFillRecord fill = {};
            PathFillToRecord(*path, fill);
            if (!sink->SetPathFill(i, j, &fill))
                return false;
        }
    }
    return true;
}
} // namespace

// Kind 0 leaves the document as a plain start (not new, the save button as it was); a text or path
// first layer counts as a change the user has not saved yet.
bool DocumentWindow::InitImage(int w, int h, uint32_t colour, bool transparent, int firstLayerKind)
{
    // The buffer is created before the document is touched, so a failure here leaves the document
    // as it was. Later failures inside the layer setup clear it instead.
    auto* buffer = new ImageBuffer();
    if (!buffer->Create(w, h)) {
        delete buffer;
        return false;
    }
    SetImageBuffer(buffer, false);
    // Kinds above 2 would index past the end of kBases. Negative kinds are allowed and simply add
    // no layer.
    if (firstLayerKind > 2) {
        ClearDocument();
        return false;
    }
    if (firstLayerKind >= 0) {
        // The order must match the kinds tested below: 0 draw, 1 text, 2 path.
        static const char* const kBases[] = {kDrawLayerBase, kTextLayerBase, kPathLayerBase};
        const KRString name = MakeUniqueLayerName(kBases[firstLayerKind]);
        LayerObject* layer = nullptr;
        if (firstLayerKind == 0)
            layer = new LayerObjectDraw(this, name.GetData(), width, height);
        else if (firstLayerKind == 1)
            layer = new LayerObjectText(this, name.GetData(), width, height);
        else
            layer = new LayerObjectPath(this, name.GetData(), width, height);
        if (layers.Add(layer) < 0) {
            delete layer;
            ClearDocument();
            return false;
        }
        layer->AddRef();
    }
    currentLayer = 0;
    filePath.Empty();
    title = KRString("無題");
    scrollInfo[0].nPos = 0;
    scrollInfo[1].nPos = 0;
    // The alpha byte of canvasColor serves as a flag, 0 for transparent and 0xFF for opaque, with
    // the colour kept in both cases. An opaque 0x80FFFFFF is stored as 0xFFFFFFFF.
    canvasColor = transparent ? colour & 0x00FFFFFF : colour | 0xFF000000;
    // For kind 0 this fill is the whole picture, and the function returns without compositing.
    KRPixel64Fill(composite, width, height, canvasColor, 0, 0, width, height);
    if (firstLayerKind == 0)
        return true;
    if (CompositeRect(VMRect(0, 0, width, height), false, false, false, 0, nullptr, 0, true, true) > 0)
        return false;
    // Every kind except 0 gets here, including the -1 used for loading.
    neverSaved = 1;
    if (GetMainWindow() && !offscreen)
        GetMainWindow()->EnableToolButton(kCommandSave, true);
    return true;
}

// Every failure after the source was accepted clears the document again, so that a half-read image
// is never shown; the caller owns the source and closes it.
int DocumentWindow::LoadImage(ImageAccess* source)
{
    // Checked before ClearDocument, so a source that cannot be read does not cost the user the
    // open document.
    if (!source || !source->CanRead())
        return kImageMessageReadFailed;
    ClearDocument();
    int result = LoadImageContent(*this, source);
    if (result != 0)
        ClearDocument();
    return result;
}






// The loaders' forms: the layer drawn again from its sub-layers, or only recomposed, neither presented
// (the loader composites the canvas itself afterwards); a layer with nothing to compose is no failure.
int DocumentWindow::RebuildPathLayer(int layer)
{
    const int result = RebuildPathLayer(layer, false, false);
    return result > 0 ? result : 0;
}

int DocumentWindow::UpdatePathLayer(int layer)
{
    const int result = UpdatePathLayer(layer, nullptr, false, false);
    return result > 0 ? result : 0;
}

// The pending edits are committed first, so that the file holds what the user sees. The hdi saver
// takes each layer's own record; every other sink takes pixels, sub-layers and the path records.
bool DocumentWindow::SaveImage(ImageAccess* sink, int level, bool keepAlpha, int alphaThreshold, int layer)
{
    // Refused while a tool is active. The commit comes before the checks below, so they see the
    // document as it is afterwards; if one of them fails, the edits stay committed.
    if (toolMode != -1 || !CommitPendingEdits())
        return false;
    if (!sink || !sink->CanWrite() || width <= 0 || height <= 0 || layer >= layers.GetCount() || !composite)
        return false;
    auto* hdi = dynamic_cast<HdiImageSaver*>(sink);
    // Level 1 and above writes one flat image, so no path data goes with it. At 0 or below layers
    // are written separately, and only a negative level gives a pixel sink their sub-layers.
    const bool writeBrushes = level <= 0 && (hdi || sink->HasPathSupport());
    int32_t brushCount = 0;
    if (writeBrushes) {
        // The list's own reference is not a use.
        for (int i = 0; i < pathBrushes.GetCount(); i++) {
            PathBrushObject* brush = pathBrushes[i];
            if (!brush)
                continue;
            // Numbers start at 1 and follow list order, with 0 marking an unused brush: reference
            // counts 3, 1, 2 give numbers 1, 0, 2 and a brushCount of 2. This has to be done
            // before SetInfo, which announces the count.
            brush->tableNumber = brush->refCount > 1 ? ++brushCount : 0;
        }
    }
    // Must equal the number of layers written below: one for a flat image or a single chosen
    // layer.
    const int32_t layersToCome = level >= 1 || layer >= 0 ? 1 : layers.GetCount();
    ImageGridBlock grid;
    grid.width = gridWidth;
    grid.height = gridHeight;
    grid.colour = gridColor;
    grid.flags = (ownGrid ? 1 : 0) | (gridShown ? 2 : 0);
    if (!sink->SetInfo(width, height, layersToCome, canvasColor, &grid, brushCount))
        return false;
    uint32_t* work = GetWorkBuffer32();
    const size_t workBytes = static_cast<size_t>(width) * height * sizeof(uint32_t);
    if (sink->WantsThumbnail()) {
        // One factor for both axes keeps the proportions. The reduced image is never larger than
        // the canvas, so it fits in the work buffer.
        const int t = ImageThumbnailFactor(width, height);
        int tw = 0, th = 0;
        MakeReducedImage(tw, th, work, t, t);
        if (!sink->SetThumbnail(tw, th, work))
            return false;
    }
    if (hdi) {
        if (writeBrushes && !hdi->WritePathBrushes(this))
            return false;
    } else if (writeBrushes) {
        // The sink's index counts from 0 and only over brushes in use, so the brush with table
        // number 2 is written at index 1.
        int32_t j = 0;
        for (int i = 0; i < pathBrushes.GetCount(); i++) {
            PathBrushObject* brush = pathBrushes[i];
            if (!brush || brush->tableNumber <= 0)
                continue;
            PluginPathBrushRecord record = {};
            PathBrushToRecord(*brush, record);
            if (!sink->SetPathBrush(j++, &record))
                return false;
        }
    }
    const VMRect canvas(0, 0, width, height);
    if (level >= 1) {
        if (layer < 0) {
            GetImage32(work, keepAlpha, alphaThreshold);
        } else {
            // A single layer is rendered over nothing first, so when alpha is kept it is already
            // finished; otherwise it is laid over the canvas colour in place.
            std::memset(work, 0, workBytes);
            layers[layer]->RenderARGB32(work, canvas, canvas, false);
            if (!keepAlpha)
                FlattenARGB32(work, false, alphaThreshold);
        }
        if (!sink->SetLayerPixel(0, -1, work))
            return false;
    } else {
        const int first = layer >= 0 ? layer : 0;
        const int end = layer >= 0 ? layer + 1 : layers.GetCount();
        for (int o = first; o < end; o++) {
            // o is the position in the document and i the position in the sink. A single chosen
            // layer is written at 0, since the sink was told to expect just one.
            const int32_t i = layer >= 0 ? 0 : o;
            const bool written = hdi ? layers[o]->WriteToSaver(hdi) : WriteLayerTo(*this, sink, i, layers[o], level, writeBrushes);
            if (!written)
                return false;
        }
    }
    // Exporting a single layer does not change the saver remembered for the document.
    if (layer < 0)
        saverIndex = sink->GetOwnSaverIndex();
    return true;
}


// The option text goes to the saver's Begin; a file that is not a small text (over 64 KB) or that does
// not read to the end gives no options rather than a part of them.
KRString& DocumentWindow::ReadOptionFile(KRString& text)
{
    // Emptied first, so each early return below gives no options instead of the caller's old text.
    text.Empty();
    if (filePath.IsEmpty())
        return text;
    KRString optionPath = KRRemoveExtension(filePath.GetData());
    optionPath.Append(KRString(".ini"));
    const DWORD attributes = GetFileAttributesA(optionPath.GetData());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return text;
    // Sharing for writing lets this open succeed while another program has the file open to write.
    // The file may then shrink between the size query and the read, which the comparison of read
    // with length catches.
    HANDLE file = CreateFileA(optionPath.GetData(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return text;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= kOptionFileMax) {
        const DWORD length = static_cast<DWORD>(size.QuadPart);
        KRArray<char> bytes;
        DWORD read = 0;
        if (bytes.SetSize(static_cast<int>(length)) && ReadFile(file, bytes.GetData(), length, &read, nullptr) &&
            read == length)
            text = KRMakeString(bytes.GetData(), static_cast<int32_t>(length));
    }
    CloseHandle(file);
    return text;
}

// The blocks are centred, so a canvas that does not divide evenly loses half a block at each edge
// rather than a whole one on the right and bottom; parts outside the canvas count as transparent.
void DocumentWindow::MakeReducedImage(int& outWidth, int& outHeight, uint32_t* pixels, int fx, int fy)
{
    // On these returns the output sizes are left unset, so callers should initialise them, as
    // SaveImage does.
    if (fx < 1 || fy < 1 || !pixels || !composite)
        return;
    // Sizes round up, so the block grid covers the whole canvas and its origin is 0 or negative.
    // Width 10 with fx 4 gives 3 blocks starting at x0 = (10 - 12) / 2 = -1, covering -1 to 2, 3
    // to 6 and 7 to 10; columns -1 and 10 lie outside.
    outWidth = (width + fx - 1) / fx;
    outHeight = (height + fy - 1) / fy;
    const int x0 = (width - fx * outWidth) / 2;
    const int y0 = (height - fy * outHeight) / 2;
    const double blockArea = static_cast<double>(fx) * fy;
    for (int by = 0; by < outHeight; by++) {
        for (int bx = 0; bx < outWidth; bx++) {
            double alphaSum = 0.0, r = 0.0, g = 0.0, b = 0.0;
            for (int y = y0 + by * fy; y < y0 + (by + 1) * fy; y++) {
                if (y < 0 || y >= height)
                    continue;
                const KRPixel64* row = composite + static_cast<size_t>(y) * width;
                for (int x = x0 + bx * fx; x < x0 + (bx + 1) * fx; x++) {
                    if (x < 0 || x >= width || row[x].a == 0)
                        continue;
                    // Colours are weighted by alpha, so a faint pixel adds little to the block's
                    // colour. The sums are doubles because two full products already exceed 32
                    // bits.
                    alphaSum += row[x].a;
                    r += double(row[x].r) * row[x].a;
                    g += double(row[x].g) * row[x].a;
                    b += double(row[x].b) * row[x].a;
                }
            }
            // Dividing by the full block area lets transparent and outside pixels lower the alpha
            // but not the colour. One opaque pixel in a 2 by 2 block gives a = 0.25 and alpha byte
            // 64, with that pixel's colour undimmed.
            const double a = alphaSum / (blockArea * kFullScale);
            uint32_t pixel;
            if (a > 0.0) {
                // Adding 127 before the shift rounds to the nearest byte, with halves going down:
                // 65280 gives 255, 128 gives 0 and 129 gives 1.
                const auto channel = [&](double sum) { return (static_cast<uint32_t>(sum / alphaSum + 0.5) + 127) >> 8; };
                const uint32_t alpha = (static_cast<uint32_t>(a * kFullScale + 0.5) + 127) >> 8;
                pixel = alpha << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
            } else {
                pixel = canvasColor & 0x00FFFFFF;
            }
            // Rows are packed at outWidth with no padding, so the caller's buffer must hold
            // outWidth * outHeight pixels.
            pixels[static_cast<size_t>(by) * outWidth + bx] = pixel;
        }
    }
}

// Keep alpha lays the composite over nothing (its own alpha stays); otherwise over the opaque canvas
// colour, and a threshold from 0 cuts the result to fully opaque or fully transparent by the
// composite's own coverage.
void DocumentWindow::GetImage32(uint32_t* pixels, bool keepAlpha, int alphaThreshold)
{
    if (!pixels || !composite)
        return;
    const uint8_t canvas[3] = {uint8_t(canvasColor >> 16), uint8_t(canvasColor >> 8), uint8_t(canvasColor)};
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; i++) {
        const KRPixel64& p = composite[i];
        // The colours are passed as stored, not multiplied by alpha; FlattenPixel applies the
        // coverage itself.
        const double c[3] = {p.r / kFullScale, p.g / kFullScale, p.b / kFullScale};
        pixels[i] = FlattenPixel(c, p.a / kFullScale, canvas, keepAlpha, alphaThreshold);
    }
}

// Applies the rules of GetImage32 to 8-bit ARGB pixels, in place; each pixel is read in full
// before it is overwritten. The buffer must be canvas-sized. 0x80FF0000 over a white canvas,
// without alpha or threshold, becomes 0xFFFF7F7F.
void DocumentWindow::FlattenARGB32(uint32_t* pixels, bool keepAlpha, int alphaThreshold)
{
    if (!pixels)
        return;
    const uint8_t canvas[3] = {uint8_t(canvasColor >> 16), uint8_t(canvasColor >> 8), uint8_t(canvasColor)};
    const size_t count = static_cast<size_t>(width) * height;
    for (size_t i = 0; i < count; i++) {
        const uint32_t p = pixels[i];
        const double c[3] = {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
        pixels[i] = FlattenPixel(c, (p >> 24) / 255.0, canvas, keepAlpha, alphaThreshold);
    }
}
