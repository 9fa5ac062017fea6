/*
 * Writes a 32-bit bitmap as a 16-bit BMP in one of four pixel layouts, by plain truncation, with
 * an ordered pattern or with error diffusion. KRWriteBmp16File unpacks the request, writes the
 * headers and then calls one of the three public writers, which produce pixel rows only and need
 * the headers to be in the file first. Each writer turns the layout into a template argument, so
 * the inner loops carry no layout tests. Failure is reported as false and may leave a partly
 * written file.
 */
#include <algorithm>
#include <memory>
#include <new>

#include "foundation/imaging/KRBitmap.h"
#include "plugins/common/BmpWriter.h"
#include "plugins/common/BmpWriterRows.h"
#include "plugins/common/KRSerpentineDiffusion.h"

namespace {

// Pattern matrices by the number of bits a channel drops, indexed [row & 3][column & 3].
constexpr uint8_t kDrop2[4][4] = {{0, 2, 0, 2}, {3, 1, 3, 1}, {0, 2, 0, 2}, {3, 1, 3, 1}};
// Entries stay below 8, the size of one step when three bits are dropped, so subtracting one
// lowers the truncated value by at most one. A channel of 100 stays at 12 for entries 0 to 4 and
// falls to 11 for 5 to 7.
constexpr uint8_t kDrop3[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
constexpr uint8_t kDrop4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// Order is red, green, blue, and the bits must agree with the shifts in Pack, or readers would
// take the channels from the wrong places.
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMasks4444[3] = {0x0F00, 0x00F0, 0x000F};

int ValidLayout(int layout)
{
    // Any number outside the known range falls back to 5-5-5 instead of failing.
    return layout >= kKRBitmap555 && layout <= kKRBitmap4444 ? layout : kKRBitmap555;
}

// One pixel of a layout from 8-bit channels, each truncated to its width. The 5-5-5 layout sets the
// top bit; the 1-5-5-5 layout sets it for alpha above the threshold; 4-4-4-4 keeps alpha's top four
// bits in the top nibble.
template <int Layout>
inline uint16_t Pack(int b, int g, int r, int a, int threshold)
{
    if constexpr (Layout == kKRBitmap565)
        return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    else if constexpr (Layout == kKRBitmap4444)
        return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4);
    else if constexpr (Layout == kKRBitmap1555)
        return uint16_t((a > threshold ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
    else
        return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
}

inline int ClampLow(int v)
{
    // Without this, blue 3 less 5 would be -2, which shifts to -1 and sets every bit of the pixel.
    // No upper limit is needed because the pattern only subtracts.
    return v < 0 ? 0 : v;
}

// Without dither, or with the pattern subtracted before the truncation: blue, red and alpha take
// the matrix of the layout's 5-bit (or 4-bit) channels, green that of its own width.
template <int Layout, bool Ordered>
bool WriteRows16(KRBitmap* bitmap, KRFile* file, int threshold)
{
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels)
        return false;
    const auto& wide = Layout == kKRBitmap4444 ? kDrop4 : kDrop3;
    // Only 5-6-5 has a green channel wider than red and blue; in the other layouts green shares
    // their matrix.
    const auto& green = Layout == kKRBitmap565 ? kDrop2 : wide;
    return KRWriteBmpRows(file, height, KRBitmapDibRowSize(16, width), [&](int32_t y, uint8_t* out) {
        // The product is taken in 64 bits so that a large picture cannot overflow the row offset.
        const uint32_t* p = pixels + int64_t(y) * width;
        for (int32_t x = 0; x < width; x++) {
            const uint32_t c = p[x];
            int b = int(c & 0xFF), g = int((c >> 8) & 0xFF), r = int((c >> 16) & 0xFF), a = int(c >> 24);
            if constexpr (Ordered) {
                const int w = wide[y & 3][x & 3];
                b = ClampLow(b - w);
                g = ClampLow(g - green[y & 3][x & 3]);
                r = ClampLow(r - w);
                // Alpha is lowered before Pack compares it, so in the 1-5-5-5 layout values just
                // above the threshold turn into a pattern: with 127, alpha 130 passes at entry 2
                // and fails at entry 3.
                a = ClampLow(a - w);
            }
            const uint16_t v = Pack<Layout>(b, g, r, a, threshold);
            // Low byte first, as BMP stores its 16-bit pixels, whatever the byte order of the
            // machine.
            out[2 * x] = uint8_t(v);
            out[2 * x + 1] = uint8_t(v >> 8);
        }
    });
}

// The value a channel of `bits` bits stands for: its kept bits with the dropped ones set.
template <int Bits>
inline int Representative(int v)
{
    // For 5 bits the mask is 0xF8, so 100 becomes 96 with the low 7 set, which is 103. Pack later
    // shifts those low bits out, so they affect only the error.
    constexpr int kept = 0xFF & ~((1 << (8 - Bits)) - 1);
    return (v & kept) | ((1 << (8 - Bits)) - 1);
}

// Serpentine error diffusion over a 16-bit copy of the picture, written from the bottom row once
// every row is done.
template <int Layout, bool Accumulated>
bool WriteDiffused16(KRBitmap* bitmap, KRFile* file, int threshold)
{
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    // Rounds the row up to an even number of pixels because BMP rows end on a 4-byte boundary:
    // width 5 takes 6 values, 12 bytes.
    const int64_t even = (int64_t(width) + 1) & ~int64_t(1);
    const size_t rowValues = size_t(width) * 4;
    const uint32_t* pixels = bitmap->ReadPixels();
    // The trailing parentheses zero the buffer, which gives the padding pixel of an odd width a
    // defined value.
    std::unique_ptr<uint16_t[]> output(new (std::nothrow) uint16_t[size_t(even) * size_t(height)]());
    // Two rows of four channels are enough, since a row needs only the errors of the one above.
    // They start at zero, so the top row receives nothing from above.
    std::unique_ptr<int16_t[]> errors(new (std::nothrow) int16_t[rowValues * 2]());
    if (!pixels || !output || !errors)
        return false;
    constexpr int greenBits = Layout == kKRBitmap565 ? 6 : Layout == kKRBitmap4444 ? 4 : 5;
    constexpr int bits = Layout == kKRBitmap4444 ? 4 : 5;
    for (int32_t y = 0; y < height; y++) {
        // The two halves swap roles with each row by its lowest bit, so no errors have to be
        // copied.
        int16_t* current = errors.get() + (y & 1) * rowValues;
        const int16_t* above = errors.get() + ((y & 1) ^ 1) * rowValues;
        std::fill(current, current + rowValues, int16_t(0));
        const uint32_t* p = pixels + int64_t(y) * width;
        uint16_t* out = output.get() + int64_t(y) * even;
        // Even rows run left to right and odd rows right to left.
        const int dir = (y & 1) ? -1 : 1;
        int32_t x = dir > 0 ? 0 : width - 1;
        int before[4] = {0, 0, 0, 0};
        for (int32_t n = 0; n < width; n++, x += dir) {
            const uint32_t c = p[x];
            int adjusted[4];
            // First and last are counted along the direction of travel by n, not by x, so they
            // hold for both directions; with width 1 both are true.
            KRDiffuseAdjust(c, above + int64_t(x) * 4, dir, n == 0, n == width - 1, before, adjusted);
            const int rep[4] = {Representative<bits>(adjusted[0]), Representative<greenBits>(adjusted[1]),
                                Representative<bits>(adjusted[2]),
                                bits == 4 ? (adjusted[3] & 0xF0) | adjusted[3] >> 4
                                          : (adjusted[3] & 0xF8) | adjusted[3] >> 5};
            out[x] = Pack<Layout>(rep[0], rep[1], rep[2], rep[3], threshold);
            int16_t* err = current + int64_t(x) * 4;
            for (int ch = 0; ch < 3; ch++)
                before[ch] = (Accumulated ? adjusted[ch] : int((c >> (8 * ch)) & 0xFF)) - rep[ch];
            before[3] = int(c >> 24) - rep[3];
            for (int ch = 0; ch < 4; ch++)
                err[ch] = int16_t(before[ch]);
        }
    }
    // Diffusion runs from the top down but the file starts with the bottom row, which is why the
    // whole picture is buffered first.
    for (int32_t y = height - 1; y >= 0; y--)
        if (!file->Write(output.get() + int64_t(y) * even, int32_t(even * 2)))
            return false;
    return true;
}

bool IsDirect(KRBitmap* bitmap, KRFile* file)
{
    // The null tests come first because the rest call into bitmap. Positive sizes are needed by
    // the loops and buffer sizes above.
    return bitmap && file && !bitmap->IsPaletted() && bitmap->GetFormat() < 0 && bitmap->GetWidth() > 0 &&
           bitmap->GetHeight() > 0;
}

} // namespace

bool WriteBmp16(KRBitmap* bitmap, KRFile* file, int layout, int threshold)
{
    if (!IsDirect(bitmap, file))
        return false;
    // Out of the four layouts only 1-5-5-5 makes use of threshold.
    switch (ValidLayout(layout)) {
    case kKRBitmap565: return WriteRows16<kKRBitmap565, false>(bitmap, file, threshold);
    case kKRBitmap1555: return WriteRows16<kKRBitmap1555, false>(bitmap, file, threshold);
    case kKRBitmap4444: return WriteRows16<kKRBitmap4444, false>(bitmap, file, threshold);
    default: return WriteRows16<kKRBitmap555, false>(bitmap, file, threshold);
    }
}

bool WriteBmp16Ordered(KRBitmap* bitmap, KRFile* file, int layout, int threshold)
{
    if (!IsDirect(bitmap, file))
        return false;
    switch (ValidLayout(layout)) {
    case kKRBitmap565: return WriteRows16<kKRBitmap565, true>(bitmap, file, threshold);
    case kKRBitmap1555: return WriteRows16<kKRBitmap1555, true>(bitmap, file, threshold);
    case kKRBitmap4444: return WriteRows16<kKRBitmap4444, true>(bitmap, file, threshold);
    default: return WriteRows16<kKRBitmap555, true>(bitmap, file, threshold);
    }
}

bool WriteBmp16Diffused(KRBitmap* bitmap, KRFile* file, int layout, int variant, int threshold)
{
    if (!IsDirect(bitmap, file))
        return false;
    // Any nonzero variant selects the accumulated error.
    const bool accumulated = variant != 0;
    switch (ValidLayout(layout)) {
    case kKRBitmap565:
        return accumulated ? WriteDiffused16<kKRBitmap565, true>(bitmap, file, threshold)
                           : WriteDiffused16<kKRBitmap565, false>(bitmap, file, threshold);
    case kKRBitmap1555:
        return accumulated ? WriteDiffused16<kKRBitmap1555, true>(bitmap, file, threshold)
                           : WriteDiffused16<kKRBitmap1555, false>(bitmap, file, threshold);
    case kKRBitmap4444:
        return accumulated ? WriteDiffused16<kKRBitmap4444, true>(bitmap, file, threshold)
                           : WriteDiffused16<kKRBitmap4444, false>(bitmap, file, threshold);
    default:
        return accumulated ? WriteDiffused16<kKRBitmap555, true>(bitmap, file, threshold)
                           : WriteDiffused16<kKRBitmap555, false>(bitmap, file, threshold);
    }
}

// The threshold byte 0 stands for 127. Dither types past 3 are refused.
bool KRWriteBmp16File(KRBitmap* bitmap, KRFile* file, uint32_t request)
{
    // The top four bits give the layout, the next four the dither type and the next eight the
    // threshold: 0x12400000 means layout 1, dither 2, threshold 64. The low 16 bits are not read.
    const int layout = ValidLayout(int(request >> 28));
    const int dither = int((request >> 24) & 0xF);
    int threshold = int((request >> 16) & 0xFF);
    if (!threshold)
        threshold = 127;
    // Tested before the headers go out, so a refused request writes nothing.
    if (!IsDirect(bitmap, file) || dither > 3)
        return false;
    // The two layouts with 5-5-5 colour pass null for the masks.
    const uint32_t* masks = layout == kKRBitmap565 ? kMasks565 : layout == kKRBitmap4444 ? kMasks4444 : nullptr;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    if (!KRWriteBmpHeaders(file, width, height, 16, KRBitmapDibRowSize(16, width), 0, masks))
        return false;
    switch (dither) {
    case 0: return WriteBmp16(bitmap, file, layout, threshold);
    case 1: return WriteBmp16Ordered(bitmap, file, layout, threshold);
    // Only 2 and 3 arrive here, as larger values were refused above; they become variants 0 and 1.
    default: return WriteBmp16Diffused(bitmap, file, layout, dither - 2, threshold);
    }
}
