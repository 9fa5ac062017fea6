/*
 * Reduces the pixels of layers or of the composite to a limited number of colours. Phase stores
 * the composite and drops the old shared palette; Run then decides for each layer call whether to
 * build a palette, reduce that layer, or put the reduced composite in layer 0. Pixels go through
 * Convert into a bitmap with 8 bits a channel, through Reduce into an indexed one, and through
 * WriteBack into the 64-bit destination. The shared palette lives in the object between calls, so
 * layer 0 must come before the layers that use it.
 */
#include "plugins/tessel/ReduceColorImageProcess.h"

#include <algorithm>
#include <memory>

#include "foundation/imaging/KRBitmap.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "plugins/common/ImageTargetRule.h"
#include "plugins/common/KRReducedPalette.h"
#include "plugins/common/PluginSettingsKey.h"

namespace {

// A stored flag counts when it is 0 or 1 (a missing one as 0); 2 or more leaves the flag.
void ReadFlag(const PluginSettingsKey& key, const char* name, bool& flag)
{
    int32_t value = 0;
    key.ReadInt(name, value, 0, INT32_MAX, 0);
    if (value == 0 || value == 1)
        flag = value != 0;
}

// The rows, the dialog items and the slots of GetValues and SetValues share one order: colour
// count, graduate flag, dither, target, shared palette. A new setting has to go into the same
// place in each, and the counts of 5 have to grow with it.
const ImageSettingItem kReduceSettings[] = {{1005, ImageSettingItem::kSlider, 1, 256},
                                            {1007, ImageSettingItem::kCheck, 0, 1},
                                            {1012, ImageSettingItem::kCombo, 0, 3},
                                            {SettingsImageDialog::kTargetId, ImageSettingItem::kCombo, 0, 2},
                                            {1006, ImageSettingItem::kCheck, 0, 1}};

PluginDialogValues ReduceImpossible()
{
    PluginDialogValues values;
    values.values[0] = 0;
    // 0 lies below the slider's minimum of 1 and -1 below the other four ranges, so no in-range
    // settings can equal this set.
    for (int i = 1; i < 5; ++i)
        values.values[i] = -1;
    values.count = 5;
    return values;
}

} // namespace

ReduceColorImageDialog::ReduceColorImageDialog(HWND owner, PluginDialogTarget& target, PluginApplyCallback apply)
    : SettingsImageDialog(owner, 208, target, apply, ReduceImpossible(), kReduceSettings, 5)
{
}

ReduceColorImageProcess::ReduceColorImageProcess(const Geometry& geometry, ImageProcess* batchProcess)
    : ImageProcess(geometry, batchProcess)
{
}

ReduceColorImageProcess::~ReduceColorImageProcess()
{
    // Covers an object destroyed without Dispose; after Dispose the pointer is null and nothing is
    // freed twice.
    DropSharedPalette();
}

int32_t ReduceColorImageProcess::BatchPrepare()
{
    return BatchSettingsDialog();
}

int32_t ReduceColorImageProcess::Dialog(PluginApplyCallback apply)
{
    return SettingsDialog(apply);
}

// A batch run takes the batch's count, dither and palette choices; the target stays the composite.
void ReduceColorImageProcess::TakeOverBatchSettings(const ImageProcess& batchProcess)
{
    const auto& batch = static_cast<const ReduceColorImageProcess&>(batchProcess);
    reduceColor = batch.reduceColor;
    ditherType = batch.ditherType;
    sharePalette = batch.sharePalette;
    graduateReduce = batch.graduateReduce;
}

int ReduceColorImageProcess::RunDialog()
{
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSlider(1005, reduceColor, 1, 256, 1004, 1003),
        new KRWin32DialogItemCheckBox(1007, graduateReduce),
        new KRWin32DialogItemComboBox(1012, kKRDitherTypeCount, kKRDitherNames, ditherType),
        MakeTargetItem(targetType),
        new KRWin32DialogItemCheckBox(1006, sharePalette),
    };
    return ImageProcessDialog::RunModal(new ReduceColorImageDialog(geometry.owner, *this, applyCallback), "減色",
                                        items, 5);
}

PluginDialogValues ReduceColorImageProcess::GetValues() const
{
    PluginDialogValues values;
    values.values[0] = reduceColor;
    values.values[1] = graduateReduce ? 1 : 0;
    values.values[2] = ditherType;
    values.values[3] = targetType;
    values.values[4] = sharePalette ? 1 : 0;
    values.count = 5;
    return values;
}

void ReduceColorImageProcess::SetValues(const PluginDialogValues& values)
{
    reduceColor = values.values[0];
    graduateReduce = values.values[1] != 0;
    ditherType = values.values[2];
    targetType = values.values[3];
    sharePalette = values.values[4] != 0;
}

void ReduceColorImageProcess::LoadSettings()
{
    char path[128];
    SettingsPath("col_reduce", path, sizeof(path));
    PluginSettingsKey key;
    if (!key.Open(path))
        return;
    key.ReadInt("ReduceColor", reduceColor, 1, 256, 16);
    key.ReadInt("DitherType", ditherType, 0, 3, 3);
    key.ReadInt("TargetType", targetType, 0, 2, 0);
    ReadFlag(key, "SharePalette", sharePalette);
    ReadFlag(key, "GraduateReduce", graduateReduce);
}

void ReduceColorImageProcess::StoreSettings()
{
    char path[128];
    SettingsPath("col_reduce", path, sizeof(path));
    PluginSettingsKey key;
    if (!key.Create(path))
        return;
    key.WriteInt("ReduceColor", reduceColor);
    key.WriteInt("DitherType", ditherType);
    key.WriteInt("TargetType", targetType);
    key.WriteInt("SharePalette", sharePalette ? 1 : 0);
    key.WriteInt("GraduateReduce", graduateReduce ? 1 : 0);
}

int32_t ReduceColorImageProcess::Phase(int32_t phase, int32_t* width, int32_t* height, const KRPixel64* composite,
                                       int32_t* inspectOnly)
{
    (void)phase;
    (void)width;
    (void)height;
    (void)inspectOnly;
    this->composite = composite;
    // Each apply builds its own shared palette from the top layer: one left from an earlier
    // preview may belong to other settings, or to none when sharing was switched off since.
    DropSharedPalette();
    return 1;
}

// Returns a new bitmap the caller must free, holding just the part of rect on the canvas, or null
// when nothing lies there or the bitmap has no pixels. A clip of 10, 20, 110, 70 gives 100 by 50
// pixels, the first read from row 20, column 10.
KRBitmap* ReduceColorImageProcess::Convert(const KRPixel64* pixels, const int32_t* rect) const
{
    int32_t clip[4];
    if (!ImageTargetClip(rect, geometry.width, geometry.height, clip))
        return nullptr;
    const int32_t w = clip[2] - clip[0];
    const int32_t h = clip[3] - clip[1];
    auto bitmap = std::make_unique<KRBitmap>(w, h);
    uint32_t* out = bitmap->IsValid() ? bitmap->GetPixels() : nullptr;
    if (out == nullptr)
        return nullptr;
    for (int32_t y = 0; y < h; ++y) {
        // Rows are geometry.width apart because pixels is laid out as the whole canvas, not cut to
        // rect. The cast widens the product before it can overflow 32 bits.
        const KRPixel64* in = pixels + static_cast<size_t>(clip[1] + y) * geometry.width + clip[0];
        uint32_t* row = out + static_cast<size_t>(y) * w;
        // Alpha goes in the top byte, then red, green and blue, the order in which WriteBack takes
        // palette entries apart.
        for (int32_t x = 0; x < w; ++x)
            row[x] = KRPixel64To8(in[x].a) << 24 | KRPixel64To8(in[x].r) << 16 | KRPixel64To8(in[x].g) << 8 |
                     KRPixel64To8(in[x].b);
    }
    return bitmap.release();
}

KRBitmap* ReduceColorImageProcess::Reduce(KRBitmap* bitmap) const
{
    // A shared palette takes precedence over one made from this bitmap alone, and the graduate
    // flag was already used when it was built. Either way the result must be a new bitmap, since
    // Run frees input and result separately.
    if (sharedPalette != nullptr)
        return sharedPalette->RemapToPalette(bitmap, ditherType);
    return KRReduceColors(bitmap, 0, -reduceColor, ditherType, graduateReduce ? 1 : 0);
}

// Clips rect just as Convert did, so that the first index of the reduced bitmap lands on the pixel
// it came from. Pixels outside the clip keep what the destination held.
void ReduceColorImageProcess::WriteBack(KRBitmap* reduced, KRPixel64* destination, const int32_t* rect) const
{
    int32_t clip[4];
    if (!ImageTargetClip(rect, geometry.width, geometry.height, clip))
        return;
    const uint32_t* palette = reduced->ReadPalette();
    const int32_t count = reduced->GetPaletteCount();
    if (palette == nullptr || count <= 0)
        return;
    // The palette goes once into 16-bit pixels; an index beyond the palette reads as entry 0.
    KRPixel64 colours[256];
    // All 256 entries are filled, so a byte index cannot leave the table. An entry 0xFF804020
    // becomes red 0x8000, green 0x4000, blue 0x2000 and alpha 0xFF00.
    for (int32_t i = 0; i < 256; ++i) {
        uint32_t e = palette[i < count ? i : 0];
        colours[i] = KRPixel64{static_cast<uint16_t>(((e >> 16) & 0xFF) << 8),
                               static_cast<uint16_t>(((e >> 8) & 0xFF) << 8), static_cast<uint16_t>((e & 0xFF) << 8),
                               static_cast<uint16_t>(((e >> 24) & 0xFF) << 8)};
    }
    const int32_t w = clip[2] - clip[0];
    const int32_t h = clip[3] - clip[1];
    // A bitmap smaller than the clip would be read past its end below.
    if (reduced->GetWidth() < w || reduced->GetHeight() < h)
        return;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = reduced->ReadIndexRow(y);
        if (in == nullptr)
            return;
        KRPixel64* out = destination + static_cast<size_t>(clip[1] + y) * geometry.width + clip[0];
        for (int32_t x = 0; x < w; ++x)
            out[x] = colours[in[x]];
    }
}

void ReduceColorImageProcess::DropSharedPalette()
{
    if (sharedPalette != nullptr)
        sharedPalette->Delete();
    // Null lets this be called again and sends Reduce back to a palette for each bitmap.
    sharedPalette = nullptr;
}

bool ReduceColorImageProcess::BuildSharedPalette(KRBitmap* bitmap)
{
    DropSharedPalette();
    sharedPalette = new KRReducedPalette();
    bool built = graduateReduce ? sharedPalette->BuildPaletteStepwise(bitmap, reduceColor)
                                : sharedPalette->BuildPalette(bitmap, -reduceColor);
    // A failed build leaves null, so Reduce cannot meet a half-built palette.
    if (!built)
        DropSharedPalette();
    return built;
}

// The program offers the layers from the top down, so the top layer's call builds the shared
// palette before any other layer is reduced. Every bitmap made here is freed before returning.
bool ReduceColorImageProcess::Run(int32_t phase, int32_t layer, int32_t subLayer, int32_t group,
                                  KRPixel64* destination, int32_t* outRect, const KRPixel64* source,
                                  const int32_t* bounds, bool isVector, int32_t* action, int32_t* visible,
                                  int32_t* blend, int32_t* opacity, int32_t* mask, char* name)
{
    (void)phase;
    (void)group;
    (void)isVector;
    (void)blend;
    (void)opacity;
    (void)mask;
    (void)name;
    if (destination == nullptr || outRect == nullptr || action == nullptr || visible == nullptr)
        return false;
    // process means that this call's pixels are reduced, build that they give the shared palette,
    // and a false result that the call is refused.
    bool process = false;
    bool result = true;
    bool build = false;
    if (bounds != nullptr && source != nullptr) {
        if (targetType == kImageTargetAllLayers) {
            process = true;
        } else if (targetType == kImageTargetCurrentLayer && layer == geometry.currentLayer) {
            // When a sublayer is current, the layer's own call just reports its rectangle and
            // writes no pixels. With current sublayer 2, the calls for sublayers 1 and 3 leave the
            // destination alone and return true, and the one for 2 is reduced.
            if (subLayer < 0) {
                if (geometry.currentSubLayer < 0)
                    process = true;
                else
                    std::copy(bounds, bounds + 4, outRect);
            } else if (geometry.currentSubLayer < 0) {
                // The layer itself is current, so its sublayers are refused.
                result = false;
            } else {
                process = subLayer == geometry.currentSubLayer;
            }
        }
        // Does not depend on the target: with the composite or another layer as target, layer 0
        // still gives the palette.
        build = sharePalette && layer == 0 && subLayer < 0;
    }
    int32_t clip[4];
    if ((process || build) && !ImageTargetClip(bounds, geometry.width, geometry.height, clip)) {
        // Nothing of the layer lies on the canvas: nothing to build a palette from or to write.
        build = false;
        if (process) {
            std::copy(bounds, bounds + 4, outRect);
            return true;
        }
    }
    if (process || build) {
        std::unique_ptr<KRBitmap> bitmap(Convert(source, bounds));
        if (bitmap == nullptr || (build && !BuildSharedPalette(bitmap.get())))
            return false;
        if (process) {
            std::copy(bounds, bounds + 4, outRect);
            std::unique_ptr<KRBitmap> reduced(Reduce(bitmap.get()));
            if (reduced == nullptr)
                return false;
            WriteBack(reduced.get(), destination, bounds);
            return true;
        }
    }
    if (!result)
        return false;
    // For the two layer targets, calls with nothing to reduce end here, with action and visible
    // untouched.
    if (targetType != kImageTargetComposite)
        return true;
    if (subLayer >= 0)
        return false;
    // The composite result goes into layer 0 alone; further layers get action 1 and no pixels.
    if (layer >= 1) {
        *action = 1;
        return true;
    }
    if (composite == nullptr || geometry.width <= 0 || geometry.height <= 0)
        return false;
    *visible = 1;
    const int32_t whole[4] = {0, 0, geometry.width, geometry.height};
    std::copy(whole, whole + 4, outRect);
    // If this call built a shared palette above, the composite is mapped to that palette and not
    // to one of its own.
    std::unique_ptr<KRBitmap> bitmap(Convert(composite, whole));
    if (bitmap == nullptr)
        return false;
    std::unique_ptr<KRBitmap> reduced(Reduce(bitmap.get()));
    // Frees the input early, so that it is not held in memory during the write-back.
    bitmap.reset();
    if (reduced == nullptr)
        return false;
    WriteBack(reduced.get(), destination, whole);
    return true;
}

bool ReduceColorImageProcess::AdjustLocate(int32_t phase, int32_t layer, int32_t subLayer, double* x, double* y)
{
    (void)phase;
    (void)x;
    (void)y;
    // x and y stay as given; just the answer depends on the target.
    return ImageTargetAdjustLocate(targetType, layer, subLayer, geometry.currentLayer, geometry.currentSubLayer);
}

bool ReduceColorImageProcess::Dispose()
{
    DropSharedPalette();
    return true;
}
