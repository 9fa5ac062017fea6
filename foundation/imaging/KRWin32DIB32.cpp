#include "foundation/imaging/KRWin32DIB32.h"

#include <cstring>

#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRRasterKernels.h"
#include "foundation/value/VMIntSeq.h"

// A pixel counts as drawn when its alpha is not 0, or, by colour, when red + green + blue reach 3
// whatever its alpha. Rows are scanned whole; the rectangle is cut to the buffer first.
void KRWin32DIB32::GetDrawnBounds(VMRect* result, int32_t x, int32_t y, int32_t w, int32_t h, bool byColour)
{
    if (!result)
        return;
    *result = VMRect(0, 0, -1, -1);
    if (!created)
        return;
    int64_t x0 = x, y0 = y, ww = w < 0 ? width : w, hh = h < 0 ? height : h;
    if (!KRClipRectangle(x0, y0, ww, hh, width, height))
        return;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = -1, maxY = -1;
    const uint32_t* row = GetPixels() + y0 * width + x0;
    for (int64_t j = 0; j < hh; j++, row += width) {
        int64_t first = -1, last = -1;
        for (int64_t i = 0; i < ww; i++) {
            const uint32_t p = row[i];
            const bool drawn = byColour ? ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) >= 3 : (p >> 24) != 0;
            if (drawn) {
                if (first < 0)
                    first = i;
                last = i;
            }
        }
        if (first < 0)
            continue;
        minX = first + x0 < minX ? first + x0 : minX;
        maxX = last + x0 > maxX ? last + x0 : maxX;
        minY = minY == INT64_MAX ? y0 + j : minY;
        maxY = y0 + j;
    }
    if (maxY < 0)
        return;
    *result = VMRect(int32_t(minX), int32_t(minY), int32_t(maxX + 1), int32_t(maxY + 1));
}

void KRWin32DIB32::DrawBitmap(KRBitmap* bitmap, int32_t x, int32_t y)
{
    if (!created || !bitmap)
        return;
    bitmap->DrawTo(GetPixels(), width, height, x, y, nullptr);
}

// A copy owns a zeroed global block of its own (an empty bitmap when that cannot be had); a view
// borrows the frame buffer's pixels and frees nothing when deleted.
KRBitmap* KRWin32DIB32::ToBitmap(bool copy)
{
    KRBitmap* bitmap = new KRBitmap();
    if (!created || !bits || width < 1 || height < 1)
        return bitmap;
    if (!copy) {
        bitmap->Borrow(GetPixels(), width, height);
        return bitmap;
    }
    if (bitmap->Create(width, height)) {
        uint32_t* pixels = bitmap->GetPixels();
        if (pixels)
            std::memcpy(pixels, bits, size_t(width) * size_t(height) * 4);
    }
    return bitmap;
}

namespace {

// One pixel laid over another with straight alpha, in double precision on the 0xFF00 scale; a
// 16-bit result v is stored as the 8-bit channel (v + 127) >> 8.
uint32_t CompositePixel(uint32_t src, uint32_t dst)
{
    const double a = double(src >> 24) / 255.0;
    const double b = double(dst >> 24) * 256.0 / 65280.0;
    const double A = a + b - a * b;
    auto channel = [&](int shift) {
        const double s = double((src >> shift) & 0xFF) * 256.0;
        const double d = double((dst >> shift) & 0xFF) * 256.0;
        const int v = static_cast<int>((s * a + d * (1.0 - a) * b) / A);
        return uint32_t((v + 127) >> 8) << shift;
    };
    const int alpha = static_cast<int>(A * 65280.0);
    return uint32_t((alpha + 127) >> 8) << 24 | channel(16) | channel(8) | channel(0);
}

// Moves a negative start of one buffer into the rectangle (the other position follows) and cuts the
// size to what is left of that buffer.
void ClipAgainst(int64_t& at, int64_t& other, int64_t& size, int64_t extent)
{
    if (at < 0) {
        other -= at;
        size += at;
        at = 0;
    }
    if (size > extent - at)
        size = extent - at;
}

} // namespace

void KRPixel32Copy(uint32_t* destination, int32_t dstWidth, int32_t dstHeight, int32_t dstX, int32_t dstY,
                   const uint32_t* source, int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY,
                   int32_t width, int32_t height, bool composite)
{
    if (!destination || !source)
        return;
    int64_t sx = srcX, sy = srcY, dx = dstX, dy = dstY, w = width, h = height;
    ClipAgainst(sx, dx, w, srcWidth);
    ClipAgainst(sy, dy, h, srcHeight);
    ClipAgainst(dx, sx, w, dstWidth);
    ClipAgainst(dy, sy, h, dstHeight);
    if (w <= 0 || h <= 0)
        return;
    for (int64_t j = 0; j < h; j++) {
        const uint32_t* s = source + (sy + j) * srcWidth + sx;
        uint32_t* d = destination + (dy + j) * dstWidth + dx;
        if (!composite) {
            std::memmove(d, s, size_t(w) * 4);
            continue;
        }
        for (int64_t i = 0; i < w; i++) {
            if (s[i] >> 24)
                d[i] = CompositePixel(s[i], d[i]);
        }
    }
}
