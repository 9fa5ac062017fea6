#include "app/render3d/KRLayeredTexture.h"

#include <cstring>
#include <new>

#include <windows.h>

#include "app/render3d/KRInflateRead.h"
#include "foundation/core/KRContainer.h"
#include "foundation/core/KRInflate.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRImageLayer.h"
#include "foundation/value/VMObject.h"
#include "foundation/value/VMString.h"

namespace {

// Stream kinds: only the low two bits of the stored kind count.
constexpr int32_t kKindSingle = 1;
constexpr int32_t kKindLayered = 2;

constexpr int32_t kHeadSize = 12;
constexpr int32_t kRecordSize = 44;
constexpr int32_t kMaxNameLength = 60;
constexpr int32_t kMaxBlendMode = 13;
constexpr int32_t kMaxOpacity = 100;
constexpr int32_t kMaxColourCount = 256;
// Pixel type of a group layer, which carries no pixels; the others run from 0 to kMaxPixelType.
constexpr int32_t kGroupPixelType = -1;
constexpr int32_t kMaxPixelType = 14;

// Layer flag bits.
constexpr uint32_t kFlagVisible = 1u << 0;
constexpr uint32_t kFlagClipping = 1u << 14;
constexpr uint32_t kFlag15 = 1u << 15;

// How a pixel type's data is stored: bits per pixel, bit-field compression, and whether the
// bit-field data carries its own alpha mask and conversion tables.
struct PixelLayout {
    uint16_t bits;
    uint32_t compression;
    uint8_t extension;
};

constexpr PixelLayout kPixelLayouts[kMaxPixelType + 1] = {
    {4, BI_RGB, 0},        {4, BI_RGB, 0},        {4, BI_RGB, 0},        {8, BI_RGB, 0},        {8, BI_RGB, 0},
    {8, BI_RGB, 0},        {16, BI_RGB, 0},       {16, BI_BITFIELDS, 0}, {16, BI_RGB, 0},       {16, BI_BITFIELDS, 0},
    {24, BI_RGB, 0},       {32, BI_RGB, 0},       {16, BI_BITFIELDS, 1}, {24, BI_BITFIELDS, 1}, {32, BI_RGB, 0},
};

// What one stream may still hold: nesting and layers are bounded so that a small stream cannot
// recurse without end or make millions of layers.
struct LayerBudget {
    int32_t layers = 0;
};

int32_t LoadI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool SideAllowed(int64_t side)
{
    return side >= 1 && side <= kTextureMaxSide;
}

// The pixels of a width × height picture of the pixel type, as the bitmap stream reader decodes them
// for a 40-byte header of that layout (rows bottom-up). Null for a type without a layout or data the
// reader refuses.
KRBitmap* DecodePixels(KRInflate* reader, int32_t pixelType, int32_t colourCount, int32_t width, int32_t height)
{
    if (pixelType < 0 || pixelType > kMaxPixelType)
        return nullptr;
    const PixelLayout& layout = kPixelLayouts[pixelType];
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = layout.bits;
    header.biCompression = layout.compression;
    header.biClrUsed = static_cast<DWORD>(colourCount);
    return KRBitmap::CreateFromStream(reader, &header, layout.extension);
}

void ReleaseLayer(KRImageLayer* layer)
{
    if (layer)
        layer->Release();
}

KRImageLayer* ReadLayer(KRInflate* reader, int32_t depth, LayerBudget& budget);

// Reads count layers and inserts layer i at position i of parent; false when one fails. The list
// takes its own reference, so the reader's is given up at once.
bool ReadChildren(KRInflate* reader, KRImageLayer* parent, int32_t count, int32_t depth, LayerBudget& budget)
{
    if (count < 0 || count > kTextureMaxLayers - budget.layers)
        return false;
    for (int32_t i = 0; i < count; i++) {
        KRImageLayer* child = ReadLayer(reader, depth, budget);
        if (!child)
            return false;
        const bool inserted = parent->InsertChild(i, child) == i;
        child->Release();
        if (!inserted)
            return false;
    }
    return true;
}

// Sizes and counts are compared as unsigned values, so negative ones fail with the large ones. The
// rectangle and the child count come from the file too: a rectangle larger than any picture, a
// negative child count, a layer past the nesting depth or past the layer budget fails the stream.
KRImageLayer* ReadLayer(KRInflate* reader, int32_t depth, LayerBudget& budget)
{
    if (depth > kTextureMaxDepth || budget.layers >= kTextureMaxLayers)
        return nullptr;
    budget.layers++;
    uint8_t record[kRecordSize];
    if (!KRReadExact(*reader, record, kRecordSize))
        return nullptr;
    const uint32_t nameLength = static_cast<uint32_t>(LoadI32(record + 0));
    const uint32_t blendMode = static_cast<uint32_t>(LoadI32(record + 4));
    const uint32_t opacity = static_cast<uint32_t>(LoadI32(record + 8));
    const uint32_t flags = static_cast<uint32_t>(LoadI32(record + 12));
    const int32_t left = LoadI32(record + 16);
    const int32_t top = LoadI32(record + 20);
    const int32_t right = LoadI32(record + 24);
    const int32_t bottom = LoadI32(record + 28);
    const int32_t pixelType = LoadI32(record + 32);
    const uint32_t colourCount = static_cast<uint32_t>(LoadI32(record + 36));
    const int32_t childCount = LoadI32(record + 40);
    if (blendMode > kMaxBlendMode || opacity > kMaxOpacity || nameLength > kMaxNameLength ||
        static_cast<uint32_t>(pixelType) + 1u > uint32_t(kMaxPixelType + 1) ||
        colourCount > kMaxColourCount || childCount < 0)
        return nullptr;
    const bool hasRectangle = right > left && bottom > top;
    const int64_t width = int64_t(right) - left;
    const int64_t height = int64_t(bottom) - top;
    if (hasRectangle && (!SideAllowed(width) || !SideAllowed(height)))
        return nullptr;

    uint8_t nameBytes[kMaxNameLength];
    if (!KRReadExact(*reader, nameBytes, static_cast<int32_t>(nameLength)))
        return nullptr;
    VMString name;
    name.SetBuffer(nameBytes, static_cast<int32_t>(nameLength), static_cast<int32_t>(nameLength), nullptr);

    KRImageLevelLayer* layer = nullptr;
    KRImageDrawLayer* draw = nullptr;
    if (pixelType == kGroupPixelType)
        layer = new (std::nothrow) KRImageLevelLayer(&name);
    else
        layer = draw = new (std::nothrow) KRImageDrawLayer(&name);
    if (!layer)
        return nullptr;
    layer->blendMode = static_cast<int32_t>(blendMode);
    layer->opacity = static_cast<int32_t>(opacity);
    layer->visible = (flags & kFlagVisible) ? 1 : 0;
    layer->clipping = (flags & kFlagClipping) ? 1 : 0;
    layer->flag15 = (flags & kFlag15) ? 1 : 0;
    layer->flagsHigh = static_cast<int32_t>(flags >> 16);

    // A picture that does not decode leaves the layer without one.
    if (draw && hasRectangle) {
        KRBitmap* bitmap = DecodePixels(reader, pixelType, static_cast<int32_t>(colourCount), int32_t(width),
                                        int32_t(height));
        if (bitmap) {
            auto* holder = new (std::nothrow) VMBitmapObject(&name);
            if (!holder) {
                delete bitmap;
                ReleaseLayer(layer);
                return nullptr;
            }
            holder->SetBitmap(bitmap);
            draw->SetBitmapObject(holder);
            holder->Release();
            draw->placement.left = left;
            draw->placement.top = top;
            draw->placement.right = right;
            draw->placement.bottom = bottom;
        }
    }
    if (!ReadChildren(reader, layer, childCount, depth + 1, budget)) {
        ReleaseLayer(layer);
        return nullptr;
    }
    return layer;
}

// The tree flattened onto the background: index 0 ends on top.
KRBitmap* ReadLayered(KRInflate* reader, int32_t width, int32_t height)
{
    uint8_t rest[8];
    if (!KRReadExact(*reader, rest, 8))
        return nullptr;
    uint32_t background;
    std::memcpy(&background, rest, 4);
    const int32_t count = LoadI32(rest + 4);
    auto* root = new (std::nothrow) KRImageRootLayer();
    if (!root)
        return nullptr;
    root->width = width;
    root->height = height;
    LayerBudget budget;
    if (!ReadChildren(reader, root, count, 1, budget)) {
        root->Release();
        return nullptr;
    }
    auto* bitmap = new (std::nothrow) KRBitmap(width, height);
    if (bitmap && bitmap->HasPixels()) {
        bitmap->Fill(width, height, background);
        root->Composite(bitmap, 0, 0, 100, nullptr, false);
    } else {
        delete bitmap;
        bitmap = nullptr;
    }
    root->Release();
    return bitmap;
}

} // namespace

KRBitmap* KRLoadLayeredTexture(KRFile* file)
{
    if (!file)
        return nullptr;
    KRInflate reader(KRContainerTextureSignature);
    if (reader.Open(file, nullptr, "texture") == 0)
        return nullptr;
    return KRReadLayeredTexture(&reader);
}

// The rest of the stream is read before the close, so that its check covers every byte: a damaged
// stream gives null rather than a picture made of damaged bytes.
KRBitmap* KRReadLayeredTexture(KRInflate* reader)
{
    if (!reader)
        return nullptr;
    KRBitmap* bitmap = nullptr;
    uint8_t head[kHeadSize];
    if (KRReadExact(*reader, head, kHeadSize)) {
        const int32_t kind = LoadI32(head) & 3;
        const int32_t width = LoadI32(head + 4);
        const int32_t height = LoadI32(head + 8);
        uint8_t single[8];
        if (!SideAllowed(width) || !SideAllowed(height))
            bitmap = nullptr;
        else if (kind == kKindSingle && KRReadExact(*reader, single, 8))
            bitmap = DecodePixels(reader, LoadI32(single), LoadI32(single + 4), width, height);
        else if (kind == kKindLayered)
            bitmap = ReadLayered(reader, width, height);
    }
    const bool whole = bitmap && KRSkipRest(*reader);
    if (!reader->Close() || !whole) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

KRImageLayer* KRReadTextureLayer(KRInflate* reader)
{
    if (!reader)
        return nullptr;
    LayerBudget budget;
    return ReadLayer(reader, 1, budget);
}
