/*
 * Builds the square coverage mask a brush draws with and turns a brush's settings into a ready
 * BrushTip. CreateBrushTip copies and scales the settings first, then builds the mask: from the
 * picture for a pattern brush, as a round disc otherwise. Both mask builders get their buffer from
 * Reserve, fill it row by row and set maskSide last, so a failed build leaves the former side in
 * place. DrawPreview lays the same mask in black over an ARGB picture. The tip owns its mask but
 * borrows its texture, so the brush's bitmap must outlive it.
 */
#include "app/document/BrushTip.h"

#include <cmath>
#include <cstring>
#include <new>

#include <windows.h>

#include "app/document/BrushObject.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

uint16_t* AllocateMask(int32_t n)
{
    // The product is formed in SIZE_T because the largest side, 32768, needs 2^31 bytes, one more
    // than a signed 32-bit integer can hold.
    const SIZE_T bytes = SIZE_T(n) * SIZE_T(n) * sizeof(uint16_t);
    return static_cast<uint16_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
}

} // namespace

// The largest side a mask may take: the brush sizes stop at 200 % of a picture and the pictures at
// what a bitmap holds, so this only guards the multiplication below against a wild caller.
static constexpr int32_t kMaxMaskSide = 32768;

BrushTip::BrushTip(int32_t n)
{
    if (n >= 1 && n <= kMaxMaskSide) {
        mask = AllocateMask(n);
        if (mask)
            maskCapacity = n;
    }
}

BrushTip::~BrushTip()
{
    if (mask)
        GlobalFree(mask);
    delete[] scratch;
    ForgetKept();
}

bool BrushTip::Reserve(int32_t n)
{
    ForgetKept();
    if (n < 1 || n > kMaxMaskSide)
        return false;
    // A buffer that is large enough is reused with its old values still in it, so the caller has
    // to write every pixel or clear it.
    if (n <= maskCapacity && mask)
        return true;
    // The new buffer is obtained before the old one is freed, so a failure leaves mask and
    // maskCapacity valid.
    uint16_t* grown = AllocateMask(n);
    if (!grown)
        return false;
    if (mask)
        GlobalFree(mask);
    mask = grown;
    maskCapacity = n;
    return true;
}

int32_t* BrushTip::Scratch(int64_t count)
{
    if (count <= scratchCapacity)
        return scratch;
    auto* grown = new (std::nothrow) int32_t[size_t(count)];
    if (!grown)
        return nullptr;
    delete[] scratch;
    scratch = grown;
    scratchCapacity = count;
    return scratch;
}

// A smooth disc is built 10 pixels wider than asked so that its soft ring has room; each pixel
// averages 5 x 5 samples. The hard disc takes the pixels whose centres lie inside the circle.
bool BrushTip::CreateRoundMask(int32_t n, int32_t blurValue)
{
    if (n < 1)
        n = 1;
    // The member smooth, not blurValue, picks the kind of disc, so it must be set before this
    // call.
    const int32_t side = smooth ? n + 10 : n;
    if (!Reserve(side))
        return false;
    uint16_t* out = mask;
    if (!smooth) {
        const double c = side / 2.0;
        for (int32_t y = 0; y < side; y++)
            for (int32_t x = 0; x < side; x++) {
                // For side 4 the centres lie 0.5 or 1.5 from the middle: a corner gives 4.5, not
                // below 4, and stays empty, so 12 of the 16 pixels are covered.
                const double dx = x + 0.5 - c, dy = y + 0.5 - c;
                *out++ = dx * dx + dy * dy < c * c ? uint16_t(kBrushTipFull) : 0;
            }
        coreFraction = 1.0f;
    } else {
        static const double kOffsets[5] = {-0.4, -0.2, 0.0, 0.2, 0.4};
        const double d = side - 1;
        const double e = d / 2.0;
        // f is the ring's share of the radius, at most 0.9 for a blur of 100. Side 30 and blur 50
        // give f = 0.45, outer radius e = 14.5, core radius g = 7.975 and ring width m = 6.525.
        const double f = (blurValue > 0 ? blurValue : 0) * 90 / 10000.0;
        const double g = (d - f * d) / 2.0;
        const double m = f * d / 2.0;
        for (int32_t y = 0; y < side; y++)
            for (int32_t x = 0; x < side; x++) {
                double sum = 0.0;
                for (double oy : kOffsets)
                    for (double ox : kOffsets) {
                        const double sx = x - e + ox, sy = y - e + oy;
                        const double q = sx * sx + sy * sy;
                        if (q < g * g) {
                            sum += 1.0;
                        } else if (q < e * e) {
                            // Coverage falls with the square across the ring: halfway out r is 0.5
                            // and the sample counts 0.25. With no blur g equals e, so this branch
                            // isn't reached and m = 0 never divides.
                            const double r = 1.0 - (std::sqrt(q) - g) / m;
                            sum += r * r;
                        }
                    }
                *out++ = uint16_t(int32_t(sum * 65280.0 / 25.0));
            }
        coreFraction = float(1.0 - f);
    }
    maskSide = side;
    blur = blurValue;
    isPicture = 0;
    return true;
}

bool BrushTip::CreateImageMask(KRBitmap* picture)
{
    const BrushPicture source = BrushPictureOf(picture);
    if (!source.rows)
        return false;
    int32_t side = source.width > source.height ? source.width : source.height;
    if (side < 1)
        side = 1;
    if (!Reserve(side))
        return false;
    // The picture fills only part of the square unless its sides are equal, and Reserve may have
    // handed back a used buffer.
    std::memset(mask, 0, size_t(side) * size_t(side) * sizeof(uint16_t));
    const int32_t left = (side - source.width) / 2, top = (side - source.height) / 2;
    for (int32_t py = 0; py < source.height; py++) {
        const uint8_t* row = source.rows + int64_t(py) * source.stride;
        uint16_t* out = mask + int64_t(top + py) * side + left;
        // Black gives 255 * 256 = 65280, exactly full coverage, and white gives 0.
        for (int32_t px = 0; px < source.width; px++)
            out[px] = uint16_t((255 - row[px]) * 256);
    }
    maskSide = side;
    isPicture = 1;
    blur = 0;
    coreFraction = 1.0f;
    return true;
}

void BrushTipPreviewInk(uint32_t& pixel, uint32_t alpha8)
{
    const double a = alpha8 / 255.0;
    const double b = (pixel >> 24) / 255.0;
    const double o = a + b - a * b;
    // Black adds no colour of its own, so only the old pixel's share remains: alpha8 = 51 over
    // opaque white keeps 0.8, and 255 becomes 204.
    const double keep = (1.0 - a) * b;
    const uint32_t red = uint32_t(int32_t(((pixel >> 16) & 0xFF) * keep / o));
    const uint32_t green = uint32_t(int32_t(((pixel >> 8) & 0xFF) * keep / o));
    const uint32_t blue = uint32_t(int32_t((pixel & 0xFF) * keep / o));
    pixel = uint32_t(int32_t(o * 255.0)) << 24 | red << 16 | green << 8 | blue;
}

void BrushTip::DrawPreview(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) const
{
    const int32_t n = maskSide;
    if (!pixels || !mask || n < 1)
        return;
    const int32_t left = x - n / 2, top = y - n / 2;
    const int32_t x0 = left > 0 ? left : 0, y0 = top > 0 ? top : 0;
    const int32_t x1 = left + n < width ? left + n : width, y1 = top + n < height ? top + n : height;
    for (int32_t py = y0; py < y1; py++) {
        // Shifted back by left so that the picture's px indexes the mask row directly.
        const uint16_t* row = mask + int64_t(py - top) * n - left;
        uint32_t* out = pixels + int64_t(py) * width;
        for (int32_t px = x0; px < x1; px++) {
            // Coverage 65280 gives 255, while 255 and below give 0; those are skipped because the
            // blend must not be given alpha 0.
            const uint32_t alpha8 = (row[px] * 255u + 127u) / 65280u;
            if (alpha8)
                BrushTipPreviewInk(out[px], alpha8);
        }
    }
}

// Both sizes of a pattern brush are percentages of its picture's larger side; the spacing is kept
// in half-percent of the dab size.
BrushTip* BrushObject::CreateBrushTip() const
{
    KRBitmap* bitmap = picture ? picture->GetBitmap() : nullptr;
    if ((kind == kBrushPattern || kind == kBrushTile) && !bitmap)
        return nullptr;
    auto* tip = new (std::nothrow) BrushTip(int32_t(std::ceil(size)));
    if (!tip)
        return nullptr;
    tip->minSize = minSize;
    tip->size = size;
    if (kind == kBrushPattern) {
        // A picture with a larger side of 400 and a size of 50 gives 200 pixels. The scaling comes
        // before sizeJitter, which is a percentage of the final size.
        const float scale = float(GetPictureSide()) / 100.0f;
        tip->minSize *= scale;
        tip->size *= scale;
    }
    tip->sizeJitter = float(sizeJitter) * tip->size / 100.0f;
    tip->interval = float(interval) * 2.0f / 400.0f;
    tip->minDensity = float(pressureDensity ? minDensity : 0) / 100.0f;
    tip->density = float(density) / 100.0f;
    tip->angle = angle;
    tip->angleJitter = angleJitter;
    tip->followDirection = followDirection;
    tip->textureScale = textureScale;
    tip->buildUp = buildUp;
    tip->smooth = smooth;
    if (kind == kBrushPattern) {
        tip->CreateImageMask(bitmap);
        tip->texture = nullptr;
    } else {
        tip->CreateRoundMask(int32_t(std::ceil(tip->size)), smooth ? blur : -1);
        const BrushPicture tile = kind == kBrushTile ? BrushPictureOf(bitmap) : BrushPicture();
        tip->texture = tile.rows ? bitmap : nullptr;
    }
    return tip;
}
