/*
 * Holds a picture as one global memory block, either 32-bit pixels or a 1024-byte palette followed
 * by index rows padded to four bytes, and copies, draws and composites it. The block can be
 * swapped for a deflated copy and is inflated again on the next access: the Get methods are for
 * writing and drop that copy, the Read methods keep it. Drawing first calls CanDraw, which brings
 * the pixels back, and then mostly goes through WithSource, which picks the reader for the layout.
 * Kept formats stay in their own encoding: they are neither packed nor drawn, and CopyTo accepts
 * them only between bitmaps of the same depth.
 */
#include "foundation/imaging/KRBitmap.h"

#include <climits>

#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRInflate.h"
#include "foundation/imaging/KRBlendMode.h"

KRBitmap::KRBitmap() = default;

KRBitmap::KRBitmap(int32_t width, int32_t height)
{
    Create(width, height);
}

KRBitmap::~KRBitmap()
{
    Release();
}

// Brings the object back to the state of an empty bitmap, so Create, CreatePalette and Borrow can
// start from it whatever was held before.
void KRBitmap::Release()
{
    sizes.RemoveAll();
    ints.RemoveAll();
    DropPacked();
    // A borrowed block belongs to whoever lent it, so only the pointer to it is forgotten.
    if (pixels && !borrowed)
        GlobalFree(pixels);
    pixels = nullptr;
    indices = nullptr;
    bufferWidth = bufferHeight = imageWidth = imageHeight = areaWidth = areaHeight = 0;
    format = kKRBitmapNative;
    valid = 0;
    borrowed = 0;
    paletteCount = 0;
}

void KRBitmap::DropPacked()
{
    if (packed)
        GlobalFree(packed);
    packed = nullptr;
    packedLength = 0;
}

uint32_t KRBitmap::GetType()
{
    return valid ? KRBitmapTag('B', 'M', '3', '2') : 0;
}

// Loads nothing and reports failure, but still closes the stream when asked to, so a caller that
// handed over the closing need not tell the cases apart.
bool KRBitmap::LoadPixels(KRInflate* stream, const BITMAPINFOHEADER*, int, int, int, int, bool, uint32_t, bool close,
                          uint8_t)
{
    if (close && stream)
        stream->Close();
    return false;
}

// Gives -1 when the size exceeds INT32_MAX; callers test for a positive value and may then narrow
// it to 32 bits.
int64_t KRBitmap::PixelBlockSize() const
{
    int64_t bytes = paletteCount > 0 && format < 0
                        ? int64_t(GetIndexStride()) * bufferHeight + kKRBitmapPaletteBytes
                        : int64_t(bufferWidth) * bufferHeight * 4;
    return bytes > INT32_MAX ? -1 : bytes;
}

// Overwrites pixels without freeing it, so callers come here only after Release or while pixels is
// null. The block starts zeroed, which for 32-bit pixels means wholly transparent.
bool KRBitmap::AllocatePixels(int64_t bytes)
{
    if (bytes <= 0 || bytes > INT32_MAX)
        return false;
    // GMEM_FIXED makes the returned handle the address itself, which is why the same pointer can
    // later go to GlobalFree.
    auto* block = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_T(bytes)));
    if (!block)
        return false;
    pixels = block;
    return true;
}

// Sizes whose byte count does not fit 32 bits are refused rather than wrapped.
bool KRBitmap::Create(int32_t width, int32_t height)
{
    // Tested before Release: a refused size leaves the present picture alone, while a failed
    // allocation further down leaves an empty bitmap.
    if (!KRBitmapSizeFits(width, height))
        return false;
    Release();
    if (!AllocatePixels(int64_t(width) * height * 4))
        return false;
    bufferWidth = imageWidth = areaWidth = width;
    bufferHeight = imageHeight = areaHeight = height;
    valid = 1;
    return true;
}

// Rows are padded to four bytes: a 5 x 3 picture takes 8 * 3 index bytes plus the 1024 of the
// palette, 1048 in all. As in Create, a refused size leaves the old content in place.
bool KRBitmap::CreatePalette(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || int64_t((width + 3LL) & ~3LL) * height + kKRBitmapPaletteBytes > INT32_MAX)
        return false;
    Release();
    if (!AllocatePixels(int64_t((width + 3LL) & ~3LL) * height + kKRBitmapPaletteBytes))
        return false;
    bufferWidth = imageWidth = areaWidth = width;
    bufferHeight = imageHeight = areaHeight = height;
    // The palette always gets its full area, so the indices start at a fixed offset and a byte
    // index cannot reach past the table.
    paletteCount = 256;
    indices = pixels + kKRBitmapPaletteBytes;
    valid = 1;
    return true;
}

// Uses the caller's block in place: it must hold width * height pixels and outlive its use here. A
// null block or an empty size just leaves the bitmap released. Compress and Expand skip borrowed
// blocks, so the address stays the same.
void KRBitmap::Borrow(uint32_t* block, int32_t width, int32_t height)
{
    Release();
    if (!block || width <= 0 || height <= 0)
        return;
    pixels = reinterpret_cast<uint8_t*>(block);
    borrowed = 1;
    bufferWidth = imageWidth = areaWidth = width;
    bufferHeight = imageHeight = areaHeight = height;
    valid = 1;
}

// A compressed block is only ever kept while it matches the pixels: every write access drops it,
// so a block that exists here is current and the pixels can simply go.
void KRBitmap::Compress()
{
    if (borrowed || IsKept() || !pixels)
        return;
    if (!packed) {
        int64_t bytes = PixelBlockSize();
        if (bytes <= 0)
            return;
        int32_t length = 0;
        // When deflating fails the plain pixels simply stay; they are freed only once a packed
        // copy exists.
        void* block = KRDeflateMemory(&length, pixels, int32_t(bytes));
        if (!block)
            return;
        packed = block;
        packedLength = uint32_t(length);
    }
    GlobalFree(pixels);
    // indices points into the block just freed and has to go with it.
    pixels = nullptr;
    indices = nullptr;
}

// Plain data of any other length than the layouts a writer makes is refused, so a damaged or
// foreign block never becomes a pixel block shorter than the sizes promise.
void KRBitmap::Expand()
{
    if (borrowed || IsKept() || !packed || pixels)
        return;
    int64_t expected = PixelBlockSize();
    if (expected <= 0 || packedLength > INT32_MAX)
        return;
    int32_t plain = 0;
    auto* block = static_cast<uint8_t*>(KRInflateMemory(packed, int32_t(packedLength), &plain));
    if (!block)
        return;
    if (paletteCount > 0) {
        int32_t stride = GetIndexStride();
        if (plain == expected) {
            pixels = block;
        } else {
            // The second accepted layout holds just paletteCount entries and rows without padding.
            // A 5 x 2 picture with 16 colours then has 64 + 10 = 74 bytes, and its rows are spread
            // to offsets 1024 and 1032 of the new block.
            int64_t unpadded = int64_t(paletteCount) * 4 + int64_t(bufferWidth) * bufferHeight;
            if (plain != unpadded || !AllocatePixels(expected)) {
                GlobalFree(block);
                return;
            }
            // Palette entries past paletteCount stay zero from the allocation.
            memcpy(pixels, block, size_t(paletteCount) * 4);
            const uint8_t* row = block + paletteCount * 4;
            for (int32_t y = 0; y < bufferHeight; y++, row += bufferWidth)
                memcpy(pixels + kKRBitmapPaletteBytes + int64_t(y) * stride, row, size_t(bufferWidth));
            GlobalFree(block);
        }
        // Compress cleared this pointer, so it is set anew for both layouts.
        indices = pixels + kKRBitmapPaletteBytes;
        return;
    }
    if (plain < expected) {
        GlobalFree(block);
        return;
    }
    pixels = block;
}

// Access for writing: the caller may change the pixels, so the packed copy is dropped as outdated.
// When expanding fails the copy is kept, being all that is left of the picture. The pointer holds
// until the next Compress or Release.
uint32_t* KRBitmap::GetPixels()
{
    Expand();
    if (pixels)
        DropPacked();
    return reinterpret_cast<uint32_t*>(pixels);
}

// The palette lies at the start of the pixel block, so this is the same address as GetPixels, and
// it drops the packed copy likewise.
uint32_t* KRBitmap::GetPalette()
{
    return paletteCount > 0 ? GetPixels() : nullptr;
}

uint8_t* KRBitmap::GetIndexRow(int32_t y)
{
    // GetPixels has to run before indices is tested, since a compressed bitmap gets its indices
    // back only through Expand.
    if (paletteCount <= 0 || y < 0 || y >= bufferHeight || !GetPixels() || !indices)
        return nullptr;
    return indices + int64_t(y) * GetIndexStride();
}

// Access for reading: the packed copy survives, so the next Compress only has to free the pixels.
// Writing through this pointer would leave the two out of step.
const uint32_t* KRBitmap::ReadPixels()
{
    Expand();
    return reinterpret_cast<const uint32_t*>(pixels);
}

const uint32_t* KRBitmap::ReadPalette()
{
    return paletteCount > 0 ? ReadPixels() : nullptr;
}

const uint8_t* KRBitmap::ReadIndexRow(int32_t y)
{
    if (paletteCount <= 0 || y < 0 || y >= bufferHeight || !ReadPixels() || !indices)
        return nullptr;
    return indices + int64_t(y) * GetIndexStride();
}

// The palette count is at most 256 (chunks and decoders refuse more), so the palette bytes hashed
// never reach past the 1024-byte palette area.
uint32_t KRBitmap::GetCRC()
{
    if (IsKept())
        return 0;
    // The state is noted so that asking for the checksum does not leave a compressed bitmap
    // expanded; Expand keeps the packed copy, so compressing again costs no new deflate run.
    bool wasCompressed = packed && !pixels;
    Expand();
    uint32_t crc = 0xFFFFFFFFu;
    if (pixels) {
        if (paletteCount > 0) {
            int32_t count = paletteCount > 256 ? 256 : paletteCount;
            crc = KRCrc32Update(crc, pixels, size_t(count) * 4);
            // The padding at the end of each index row is hashed too, so it counts towards the
            // result.
            crc = KRCrc32Update(crc, indices, size_t(GetIndexStride()) * size_t(bufferHeight));
        } else {
            crc = KRCrc32Update(crc, pixels, size_t(bufferWidth) * size_t(bufferHeight) * 4);
        }
    }
    if (wasCompressed)
        Compress();
    // Without pixels crc still has its start value and the inversion gives 0, the same as for a
    // kept bitmap.
    return ~crc;
}

// Fills the top left width * height pixels, cut to the buffer. Paletted bitmaps are left out
// because their block begins with the palette, where 32-bit writes would land.
void KRBitmap::Fill(int32_t width, int32_t height, uint32_t colour)
{
    if (width <= 0 || height <= 0 || paletteCount > 0 || IsKept())
        return;
    uint32_t* p = GetPixels();
    if (!p)
        return;
    int32_t w = width < bufferWidth ? width : bufferWidth;
    int32_t h = height < bufferHeight ? height : bufferHeight;
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            p[int64_t(y) * bufferWidth + x] = colour;
}

namespace {

// 16.16 step from the first to the last source pixel over n target pixels; a single target pixel
// takes the first source pixel instead of dividing by zero. It stays 64 bits wide: from a ratio of
// 32768 source pixels per target pixel it no longer fits 32 bits.
int64_t ScaleStep(int32_t source, int32_t target)
{
    if (target <= 1)
        return 0;
    return ((int64_t(source) << 16) - 0x10000) / (target - 1);
}

// k * step stays below source << 16 for every k of the target, so the product fits 64 bits.
inline int32_t ScalePos(int32_t k, int64_t step)
{
    // Adding half a pixel rounds to the nearest source position. Three source pixels over five
    // target pixels give a step of 0x8000 and the positions 0, 1, 1, 2, 2.
    return int32_t((0x8000 + int64_t(k) * step) >> 16);
}

// Scales the colour by its alpha, as if laid over black, and makes the result opaque. The shift
// divides by 256 and not 255, so an opaque 255 comes out as 254.
inline uint32_t Premultiplied(uint32_t c)
{
    uint32_t a = c >> 24;
    uint32_t r = (((c >> 16) & 0xFF) * a) >> 8;
    uint32_t g = (((c >> 8) & 0xFF) * a) >> 8;
    uint32_t b = ((c & 0xFF) * a) >> 8;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Reads image pixel (x, y) of a 32-bit bitmap.
struct DirectPixels {
    const uint32_t* pixels;
    // Counted in pixels here, whereas the stride of PalettePixels counts bytes, one per index.
    int32_t stride;
    uint32_t operator()(int64_t x, int64_t y) const { return pixels[y * stride + x]; }
};

// Reads image pixel (x, y) of a paletted bitmap as its palette entry.
struct PalettePixels {
    const uint32_t* palette;
    const uint8_t* indices;
    int32_t stride;
    uint32_t operator()(int64_t x, int64_t y) const { return palette[indices[y * stride + x]]; }
};

// Source position of quarter-pixel sample k of box pixel i, in quarter pixels about the centre;
// both divisions truncate toward zero.
inline int32_t FitSample(int64_t extent, int64_t i, int64_t box, int k, int64_t m, int64_t f)
{
    // The image centre lies at 2 * extent quarter pixels, and the sample's distance from the box
    // centre is stretched by m / f. For a picture 100 wide in a box of 50, box pixel 1 gives 4, 6,
    // 8 and 10 quarters for k = -2 to 1, thus columns 1, 1, 2 and 2.
    return int32_t((2 * extent + (4 * i - 2 * box + k) * m / f) / 4);
}

} // namespace

// Runs body once with the pixel reader of this bitmap's layout, so that the drawing loops are
// compiled per layout and never branch on it per pixel.
template <class Body>
void KRBitmap::WithSource(Body&& body)
{
    // Reads pixels as they are, without expanding, so a successful CanDraw must come first.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(pixels);
    if (paletteCount > 0)
        body(PalettePixels{px, indices, GetIndexStride()});
    else
        body(DirectPixels{px, bufferWidth});
}

// Rows of a kept layout are resampled into a target of the same depth, pixel by pixel in their own
// encoding (4-bit indices nibble by nibble, high nibble first).
static void CopyKeptRows(const uint8_t* src, int32_t sw, int32_t sh, uint8_t* dst, int32_t tw, int32_t th,
                         int bits)
{
    int64_t ss = KRBitmapDibRowSize(bits, sw), ts = KRBitmapDibRowSize(bits, tw);
    int64_t stepX = ScaleStep(sw, tw), stepY = ScaleStep(sh, th);
    int bytes = bits / 8;
    for (int32_t y = 0; y < th; y++) {
        const uint8_t* s = src + ScalePos(y, stepY) * ss;
        uint8_t* d = dst + y * ts;
        for (int32_t x = 0; x < tw; x++) {
            int32_t sx = ScalePos(x, stepX);
            if (bits == 4) {
                // An even position is the high nibble: pixel 4 is the upper half of byte 2, pixel
                // 5 the lower half.
                uint8_t v = uint8_t((s[sx >> 1] >> ((sx & 1) ? 0 : 4)) & 0x0F);
                // Only one half of the target byte is replaced, so the neighbour written just
                // before survives.
                d[x >> 1] = uint8_t((x & 1) ? (d[x >> 1] & 0xF0) | v : (d[x >> 1] & 0x0F) | v << 4);
            } else {
                memcpy(d + int64_t(x) * bytes, s + int64_t(sx) * bytes, size_t(bytes));
            }
        }
    }
}

// Stretches or shrinks the image to fill the whole target buffer, taking the nearest source pixel
// without blending. Two paletted bitmaps exchange indices only, and the target keeps its own
// palette. A 32-bit source is not copied to a paletted target, as nothing here matches colours to
// a palette.
void KRBitmap::CopyTo(KRBitmap* target)
{
    if (!target || target == this)
        return;
    if (IsKept() || target->IsKept()) {
        // A depth of 0 means the format has no plain rows to step through, and the copy is
        // refused.
        int bits = KRBitmapKeptBitCount(format);
        if (!IsKept() || !target->IsKept() || !pixels || !target->pixels || !bits ||
            bits != KRBitmapKeptBitCount(target->format))
            return;
        // In a kept layout the rows follow directly after paletteCount entries, not after a fixed
        // 1024 bytes; above 8 bits no palette is skipped.
        int32_t sp = bits <= 8 ? paletteCount : 0, tp = bits <= 8 ? target->paletteCount : 0;
        CopyKeptRows(pixels + sp * 4, imageWidth, imageHeight, target->pixels + tp * 4, target->bufferWidth,
                     target->bufferHeight, bits);
        return;
    }
    bool srcPal = paletteCount > 0;
    bool dstPal = target->paletteCount > 0;
    if (!srcPal && dstPal)
        return;
    // The source is only read and keeps its packed copy, while the target is written and loses its
    // own.
    const uint32_t* src = ReadPixels();
    uint32_t* dst = target->GetPixels();
    if (!src || !dst)
        return;
    int32_t tw = target->bufferWidth, th = target->bufferHeight;
    // The image must also fill its buffer: the direct copy takes whole rows, and with a wider
    // buffer these would no longer line up.
    bool same = tw == imageWidth && th == imageHeight && imageWidth == bufferWidth && imageHeight == bufferHeight;
    int64_t stepX = ScaleStep(imageWidth, tw), stepY = ScaleStep(imageHeight, th);
    if (srcPal && dstPal) {
        int32_t ss = GetIndexStride(), ts = target->GetIndexStride();
        for (int32_t y = 0; y < th; y++) {
            const uint8_t* s = indices + int64_t(same ? y : ScalePos(y, stepY)) * ss;
            uint8_t* d = target->indices + int64_t(y) * ts;
            if (same) {
                memcpy(d, s, size_t(tw));
                continue;
            }
            for (int32_t x = 0; x < tw; x++)
                d[x] = s[ScalePos(x, stepX)];
        }
        return;
    }
    if (srcPal) {
        int32_t ss = GetIndexStride();
        for (int32_t y = 0; y < th; y++) {
            const uint8_t* s = indices + int64_t(ScalePos(y, stepY)) * ss;
            uint32_t* d = dst + int64_t(y) * tw;
            for (int32_t x = 0; x < tw; x++)
                d[x] = src[s[ScalePos(x, stepX)]];
        }
        return;
    }
    if (same) {
        memcpy(dst, src, size_t(tw) * size_t(th) * 4);
        return;
    }
    for (int32_t y = 0; y < th; y++) {
        // Rows are bufferWidth apart even where the image uses only part of each.
        const uint32_t* s = src + int64_t(ScalePos(y, stepY)) * bufferWidth;
        uint32_t* d = dst + int64_t(y) * tw;
        for (int32_t x = 0; x < tw; x++)
            d[x] = s[ScalePos(x, stepX)];
    }
}

// Depth in bits of a kept format, or 0 for every other value. The range tests rely on the order of
// the format constants, so a new constant has to be placed within the range of its depth.
int KRBitmapKeptBitCount(int32_t format)
{
    if (format >= kKRBitmap4Bit && format < kKRBitmap8Bit)
        return 4;
    if (format >= kKRBitmap8Bit && format < kKRBitmap555)
        return 8;
    if (format >= kKRBitmap555 && format <= kKRBitmap4444)
        return 16;
    if (format == kKRBitmap24)
        return 24;
    if (format == kKRBitmap32)
        return 32;
    return 0;
}

bool KRBitmapSizeFits(int64_t width, int64_t height)
{
    // Each side is limited before the multiplication, so the product cannot overflow 64 bits.
    // Dividing the limit by 4 accounts for the bytes per pixel: 23170 x 23170 still passes, 23171
    // x 23171 does not.
    return width >= 1 && height >= 1 && width <= INT32_MAX / 4 && height <= INT32_MAX / 4 &&
           width * height <= INT32_MAX / 4;
}

// Bytes per row, rounded up to a multiple of four as in a DIB. A width of 5 gives 4, 8, 12, 16 and
// 20 bytes for 4, 8, 16, 24 and 32 bits.
int64_t KRBitmapDibRowSize(int bits, int32_t width)
{
    switch (bits) {
    case 4: return ((width + 1LL) / 2 + 3) & ~3LL;
    case 8: return (width + 3LL) & ~3LL;
    case 16: return (2LL * width + 3) & ~3LL;
    case 24: return (3LL * width + 3) & ~3LL;
    default: return 4LL * width;
    }
}

// More than a test: ReadPixels expands a compressed bitmap, so after true the pixels are in memory
// and both image sides are at least 1, which the drawing methods rely on.
bool KRBitmap::CanDraw()
{
    return !IsKept() && imageWidth > 0 && imageHeight > 0 && ReadPixels() != nullptr;
}

// Draws the image with its top left corner at (x, y), cut to the buffer and the clip. Pixels of
// alpha 0 leave the buffer as it is; all others replace it with their darkened colour, without
// mixing in what was there.
void KRBitmap::DrawTo(uint32_t* buffer, int32_t bw, int32_t bh, int32_t x, int32_t y, const VMRect* clip)
{
    if (!buffer || bw <= 0 || bh <= 0 || !CanDraw())
        return;
    int32_t left = 0, top = 0, right = bw, bottom = bh;
    if (clip) {
        // The clip's right and bottom count as inside here.
        left = clip->left > 0 ? clip->left : 0;
        top = clip->top > 0 ? clip->top : 0;
        right = clip->right + 1 < bw ? clip->right + 1 : bw;
        bottom = clip->bottom + 1 < bh ? clip->bottom + 1 : bh;
    }
    int32_t x0 = x > left ? x : left, y0 = y > top ? y : top;
    // The sum is compared in 64 bits, since x + imageWidth may pass the 32-bit range; it is
    // computed in 32 bits only when it is known to lie below right.
    int32_t x1 = int32_t(int64_t(x) + imageWidth < right ? x + imageWidth : right);
    int32_t y1 = int32_t(int64_t(y) + imageHeight < bottom ? y + imageHeight : bottom);
    WithSource([&](auto source) {
        for (int32_t ty = y0; ty < y1; ty++) {
            uint32_t* d = buffer + int64_t(ty) * bw;
            for (int32_t tx = x0; tx < x1; tx++) {
                uint32_t c = source(tx - x, ty - y);
                if (c >> 24)
                    d[tx] = Premultiplied(c);
            }
        }
    });
}

// Like DrawTo without a clip, for 16-bit targets with five bits per channel; paletted bitmaps are
// not drawn.
void KRBitmap::DrawTo16(uint16_t* buffer, int32_t bw, int32_t bh, int32_t x, int32_t y)
{
    if (!buffer || bw <= 0 || bh <= 0 || paletteCount > 0 || !CanDraw())
        return;
    int32_t x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    int32_t x1 = int32_t(int64_t(x) + imageWidth < bw ? x + imageWidth : bw);
    int32_t y1 = int32_t(int64_t(y) + imageHeight < bh ? y + imageHeight : bh);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(pixels);
    for (int32_t ty = y0; ty < y1; ty++) {
        // The pointer is shifted back by x, so that tx indexes the source row and the target row
        // alike.
        const uint32_t* s = px + int64_t(ty - y) * bufferWidth - x;
        uint16_t* d = buffer + int64_t(ty) * bw;
        for (int32_t tx = x0; tx < x1; tx++) {
            uint32_t c = s[tx];
            uint32_t a = c >> 24;
            if (!a)
                continue;
            // One shift does two steps: 8 bits for the alpha product and 3 more to go from eight
            // to five bits, so an opaque 255 becomes 31.
            uint32_t r = (((c >> 16) & 0xFF) * a) >> 11;
            uint32_t g = (((c >> 8) & 0xFF) * a) >> 11;
            uint32_t b = ((c & 0xFF) * a) >> 11;
            // The top bit is set on every pixel drawn, whatever its alpha was.
            d[tx] = uint16_t(0x8000 | r << 10 | g << 5 | b);
        }
    }
}

void KRBitmap::DrawTiled(uint32_t* buffer, int32_t bw, int32_t bh, int32_t width, int32_t height, int32_t offsetX,
                         int32_t offsetY)
{
    if (!buffer || !CanDraw())
        return;
    int32_t w = bw < width ? bw : width, h = bh < height ? bh : height;
    // The remainder keeps the sign of the offset, so a negative one is lifted into the image: -3
    // with an image 10 wide starts at column 7.
    int32_t sx0 = offsetX % imageWidth, sy = offsetY % imageHeight;
    if (sx0 < 0)
        sx0 += imageWidth;
    if (sy < 0)
        sy += imageHeight;
    WithSource([&](auto source) {
        for (int32_t ty = 0; ty < h; ty++) {
            uint32_t* d = buffer + int64_t(ty) * bw;
            int32_t sx = sx0;
            for (int32_t tx = 0; tx < w; tx++) {
                uint32_t c = source(sx, sy);
                if (c >> 24)
                    d[tx] = Premultiplied(c);
                // The source position wraps by comparison, which spares a division for each pixel.
                if (++sx == imageWidth)
                    sx = 0;
            }
            if (++sy == imageHeight)
                sy = 0;
        }
    });
}

// Each box pixel averages a 4 x 4 grid of quarter-pixel samples, so a large picture shrinks without
// dropping detail; the longer side fits the box and the picture is centred.
void KRBitmap::DrawFitted(uint32_t* buffer, int32_t bw, int32_t bh, int32_t boxW, int32_t boxH)
{
    if (!buffer || !CanDraw())
        return;
    int32_t w = boxW < bw ? boxW : bw, h = boxH < bh ? boxH : bh;
    // m / f is the number of image pixels per box pixel, the same for both directions, so the
    // proportions hold. A square image is measured against the box width.
    int64_t m = imageWidth > imageHeight ? imageWidth : imageHeight;
    int64_t f = imageHeight > imageWidth ? boxH : boxW;
    // f is a divisor in FitSample, so an empty box must end here.
    if (f <= 0)
        return;
    WithSource([&](auto source) {
        for (int32_t j = 0; j < h; j++) {
            int32_t sy[4];
            for (int k = -2; k <= 1; k++)
                sy[k + 2] = FitSample(imageHeight, j, boxH, k, m, f);
            for (int32_t i = 0; i < w; i++) {
                int32_t sx[4];
                for (int k = -2; k <= 1; k++)
                    sx[k + 2] = FitSample(imageWidth, i, boxW, k, m, f);
                uint32_t r = 0, g = 0, b = 0, n = 0;
                for (int a = 0; a < 4; a++) {
                    // Samples beside the picture are skipped and not counted, so its edge is
                    // averaged from real pixels only.
                    if (sy[a] < 0 || sy[a] >= imageHeight)
                        continue;
                    for (int c = 0; c < 4; c++) {
                        if (sx[c] < 0 || sx[c] >= imageWidth)
                            continue;
                        uint32_t p = source(sx[c], sy[a]);
                        // Colours are weighted by their alpha but n counts every sample inside, so
                        // transparent parts darken the average towards black.
                        uint32_t al = p >> 24;
                        r += ((p >> 16) & 0xFF) * al / 256;
                        g += ((p >> 8) & 0xFF) * al / 256;
                        b += (p & 0xFF) * al / 256;
                        n++;
                    }
                }
                // Box pixels that no sample reaches, the margins beside a centred picture, keep
                // what the buffer held.
                if (n)
                    buffer[int64_t(j) * bw + i] = 0xFF000000u | (r / n) << 16 | (g / n) << 8 | (b / n);
            }
        }
    });
}

namespace {

// Pseudo mode for mode numbers outside the table.
constexpr int kAlphaOnly = -1;

// One destination pixel of the bitmap composite on the 255 scale; Mode is fixed per call.
template <int Mode>
inline void CompositePixel(uint32_t& dst, uint32_t src, int r)
{
    // t is the source alpha, u the alpha already in the buffer and a their union. The caller
    // passes only r above 0, which keeps a above 0 for the divisions below.
    double t = r / 255.0;
    double u = (dst >> 24) / 255.0;
    double a = (u + t) - u * t;
    uint32_t out = dst & 0x00FFFFFFu;
    if constexpr (Mode == kKRBlendErase) {
        // Erasing keeps the colour and takes the source's share from the alpha; a source alpha of
        // 255 leaves 0.
        dst = out | uint32_t((1.0 - t) * u * 255.0) << 24;
        return;
    } else if constexpr (Mode == kKRBlendNormal) {
        // The buffer holds colours not multiplied by alpha, so the weighted sum is divided by a
        // again. Over a pixel of alpha 0, wd is 0 and a equals t, which leaves just the source
        // colour.
        double wd = (1.0 - t) * u, inv = 1.0 / a;
        out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            double cd = (dst >> shift) & 0xFF, cs = (src >> shift) & 0xFF;
            out |= uint32_t((cd * wd + cs * t) * inv) << shift;
        }
    } else if constexpr (Mode == kAlphaOnly) {
        // Mode numbers without a formula change only the alpha, as the 64-bit compositor does.
        (void)src;
    } else {
        KRBlendAlpha<double> k = KRBlendMakeAlpha<double>(t, u);
        // Undoes the alpha weighting and returns to the byte scale in one factor.
        double scale = 255.0 / a;
        out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            double s = ((src >> shift) & 0xFF) / 255.0, d = ((dst >> shift) & 0xFF) / 255.0;
            double x = KRBlendChannel<Mode, double>(s, s * t, d * u, k);
            double v = x * scale;
            // Held within 0 to 255 so that a result out of range cannot spill into the next
            // channel.
            out |= (v <= 0.0 ? 0u : v >= 255.0 ? 255u : uint32_t(v)) << shift;
        }
    }
    dst = out | uint32_t(a * 255.0) << 24;
}

struct CompositeJob {
    uint32_t* buffer;
    int32_t bw;
    int32_t x, y; // image origin in the buffer
    // The visible part in buffer coordinates; x1 and y1 lie just outside it.
    int32_t x0, y0, x1, y1;
    int opacity; // 100 for paletted bitmaps, which composite at their own alpha
    // One alpha byte per buffer pixel, with rows of bw bytes; needed only when store or multiply
    // is set.
    uint8_t* record;
    bool store, multiply;
};

template <int Mode, class Source>
void CompositeRows(const CompositeJob& j, Source source)
{
    for (int32_t ty = j.y0; ty < j.y1; ty++) {
        for (int32_t tx = j.x0; tx < j.x1; tx++) {
            uint32_t c = source(tx - j.x, ty - j.y);
            int r = int(c >> 24);
            // Percent scaling that truncates: alpha 200 at opacity 50 becomes 100.
            if (j.opacity != 100)
                r = j.opacity * r / 100;
            // The alpha is stored before the multiplication and also where it is 0, so the record
            // covers the whole visible rectangle and not just the pixels painted.
            int64_t at = int64_t(ty) * j.bw + tx;
            if (j.store)
                j.record[at] = uint8_t(r);
            // The recorded alpha acts as a mask: 100 under a recorded 128 becomes 50.
            if (j.multiply)
                r = r * j.record[at] / 255;
            // Nothing to paint, and CompositePixel could not divide by a union alpha of 0.
            if (r <= 0)
                continue;
            CompositePixel<Mode>(j.buffer[at], c, r);
        }
    }
}

} // namespace

void KRBitmap::Composite(uint32_t* buffer, int32_t bw, int32_t bh, int32_t x, int32_t y, int mode, int opacity,
                         uint8_t* record, bool storeAlpha, bool multiplyAlpha)
{
    if (!buffer || bw <= 0 || bh <= 0 || ((storeAlpha || multiplyAlpha) && !record) || !CanDraw())
        return;
    CompositeJob j;
    j.buffer = buffer;
    j.bw = bw;
    j.x = x;
    j.y = y;
    j.x0 = x > 0 ? x : 0;
    j.y0 = y > 0 ? y : 0;
    j.x1 = int32_t(int64_t(x) + imageWidth < bw ? x + imageWidth : bw);
    j.y1 = int32_t(int64_t(y) + imageHeight < bh ? y + imageHeight : bh);
    // Above 100 the scaled alpha would pass 255 and wrap in the record, as in the 64-bit compositing.
    j.opacity = paletteCount > 0 ? 100 : opacity < 0 ? 0 : opacity > 100 ? 100 : opacity;
    j.record = record;
    j.store = storeAlpha;
    j.multiply = multiplyAlpha;
    WithSource([&](auto source) {
        // The mode is turned into a template argument once per call, so the pixel loops carry no
        // test of it.
        switch (mode) {
        case kKRBlendNormal: CompositeRows<kKRBlendNormal>(j, source); break;
        case kKRBlendMultiply: CompositeRows<kKRBlendMultiply>(j, source); break;
        case kKRBlendAdd: CompositeRows<kKRBlendAdd>(j, source); break;
        case kKRBlendSubtract: CompositeRows<kKRBlendSubtract>(j, source); break;
        case kKRBlendScreen: CompositeRows<kKRBlendScreen>(j, source); break;
        case kKRBlendOverlay: CompositeRows<kKRBlendOverlay>(j, source); break;
        case kKRBlendSoftLight: CompositeRows<kKRBlendSoftLight>(j, source); break;
        case kKRBlendHardLight: CompositeRows<kKRBlendHardLight>(j, source); break;
        case kKRBlendDodge: CompositeRows<kKRBlendDodge>(j, source); break;
        case kKRBlendBurn: CompositeRows<kKRBlendBurn>(j, source); break;
        case kKRBlendLighten: CompositeRows<kKRBlendLighten>(j, source); break;
        case kKRBlendDarken: CompositeRows<kKRBlendDarken>(j, source); break;
        case kKRBlendDifference: CompositeRows<kKRBlendDifference>(j, source); break;
        case kKRBlendErase: CompositeRows<kKRBlendErase>(j, source); break;
        default: CompositeRows<kAlphaOnly>(j, source); break;
        }
    });
}

// Makes a new paletted bitmap with the brightness of each pixel as its index; the caller owns it.
// It spans the whole buffer, not just the image area, and ignores alpha. Returns null for
// paletted, kept or empty bitmaps and when memory runs out.
KRBitmap* KRBitmap::CreateGrayscale()
{
    if (paletteCount > 0 || IsKept() || !ReadPixels())
        return nullptr;
    auto* gray = new KRBitmap();
    if (!gray->CreatePalette(bufferWidth, bufferHeight)) {
        delete gray;
        return nullptr;
    }
    uint32_t* palette = gray->GetPixels();
    // Entry i is the opaque grey of level i, the multiplication repeating the byte in all three
    // channels: 0x80 gives 0xFF808080.
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = 0xFF000000u | i * 0x010101u;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pixels);
    for (int32_t y = 0; y < bufferHeight; y++) {
        uint8_t* d = gray->indices + int64_t(y) * gray->GetIndexStride();
        const uint32_t* s = src + int64_t(y) * bufferWidth;
        // A plain mean of the three channels that truncates: 10, 20 and 31 give 20.
        for (int32_t x = 0; x < bufferWidth; x++)
            d[x] = uint8_t((((s[x] >> 16) & 0xFF) + ((s[x] >> 8) & 0xFF) + (s[x] & 0xFF)) / 3);
    }
    return gray;
}
