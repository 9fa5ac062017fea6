/*
 * Per-pixel arithmetic and rectangle routines for images with four 16-bit channels, where colours
 * are not premultiplied and full scale is 65280. Fills clip their rectangle to one buffer and
 * overwrite it. Transfers between two buffers go through one template that clips, picks a row
 * order and hands each row to a small function doing the conversion, blend or copy. Conversions
 * from ARGB32 are exact, and conversions back round to 8 bits. Nothing is kept between calls, so
 * each result depends only on the arguments and the buffers' contents.
 */
#include "foundation/imaging/KRPixel64.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// The channels reach this as ints, so the larger can be found first and the difference never wraps
// as it would in unsigned 16-bit arithmetic.
inline int Distance(int a, int b)
{
    return a > b ? a - b : b - a;
}

inline uint32_t ToColor(const KRPixel64& p)
{
    return (KRPixel64To8(p.a) << 24) | (KRPixel64To8(p.r) << 16) | (KRPixel64To8(p.g) << 8) | KRPixel64To8(p.b);
}

// The row number is widened before the multiplication, so the product is formed in pointer width
// and not in int. The result counts elements, not bytes, and serves any pixel type.
inline ptrdiff_t Offset(int x, int y, int width)
{
    return static_cast<ptrdiff_t>(y) * width + x;
}

// The fills' clipping: negative left and top become 0, a right or bottom below 0 or past the buffer
// reaches its edge, and an empty result draws nothing.
bool ClipFill(int width, int height, int& left, int& top, int& right, int& bottom)
{
    if (left < 0)
        left = 0;
    if (top < 0)
        top = 0;
    // Only right and bottom treat a negative value as "to the edge". For width 100, left -5 and
    // right -1 give columns 0 to 99, while left 100 leaves nothing and the function returns false.
    if (right < 0 || right > width)
        right = width;
    if (bottom < 0 || bottom > height)
        bottom = height;
    return right - left > 0 && bottom - top > 0;
}

// The routines that move pixels from a source buffer to a destination buffer: both must exist, the rectangle
// is clipped against both, and each clipped row goes to row(out, in, width). The rows go bottom-up when the
// destination starts inside the source's rows, so that a copy within one buffer never overwrites a row before
// reading it; otherwise top-down, in the order the memory lies, which the processor's prefetch follows (a large
// copy between two buffers runs about a third slower bottom-up).
template <class Out, class In, class Row>
void ForEachTransferRow(Out* dst, int dstWidth, int dstHeight, int dstX, int dstY, const In* src, int srcWidth,
                        int srcHeight, int srcX, int srcY, int width, int height, Row row)
{
    if (!dst || !src)
        return;
    // The clipping works on a copy of the arguments, and the pointers below must be formed from
    // the clipped values: the unclipped ones may lie outside the buffers.
    KRPixel64Transfer t{dstX, dstY, srcX, srcY, width, height};
    if (!KRPixel64ClipTransfer(t, dstWidth, dstHeight, srcWidth, srcHeight))
        return;
    Out* out = dst + Offset(t.dstX, t.dstY, dstWidth);
    const In* in = src + Offset(t.srcX, t.srcY, srcWidth);
    // The addresses are compared as integers because the two pointers may have different types and
    // belong to unrelated buffers.
    const auto outStart = reinterpret_cast<uintptr_t>(out);
    const auto inStart = reinterpret_cast<uintptr_t>(in);
    // One past the last source pixel of the last clipped row. The clipping has left at least one
    // row, so height - 1 is not negative.
    const auto inEnd = reinterpret_cast<uintptr_t>(in + Offset(t.width, t.height - 1, srcWidth));
    // Row order only protects rows from one another. When source and destination share a row, as
    // in a shift to the right by a few pixels, the row function itself has to cope with the
    // overlap.
    if (outStart > inStart && outStart < inEnd) {
        for (int i = t.height - 1; i >= 0; i--)
            row(out + Offset(0, i, dstWidth), in + Offset(0, i, srcWidth), t.width);
    } else {
        for (int i = 0; i < t.height; i++)
            row(out + Offset(0, i, dstWidth), in + Offset(0, i, srcWidth), t.width);
    }
}

} // namespace

bool KRPixel64::IsSimilar(const KRPixel64& other, int tolerance, bool withAlpha) const
{
    // The tolerance is inclusive and applies to each channel by itself, not to a sum. One step of
    // an 8-bit value is 256 here, so a tolerance of 256 accepts neighbouring 8-bit values.
    if (withAlpha) {
        return Distance(r, other.r) <= tolerance && Distance(g, other.g) <= tolerance &&
               Distance(b, other.b) <= tolerance && Distance(a, other.a) <= tolerance;
    }
    // Without alpha a transparent pixel only matches another transparent one, whatever their colours.
    if ((a == 0) != (other.a == 0))
        return false;
    // Two transparent pixels get here too, so their stored colours still have to agree. For two
    // visible pixels the difference in alpha plays no part.
    return Distance(r, other.r) <= tolerance && Distance(g, other.g) <= tolerance && Distance(b, other.b) <= tolerance;
}

void KRPixel64::Blend(const KRPixel64& source, bool keepAlpha)
{
    // Besides saving work, this keeps the sum below above zero: with both alphas 0 the reciprocal
    // would divide by zero.
    if (source.a == 0)
        return;
    double as = source.a / 65280.0;
    double ad = a / 65280.0;
    // This pixel counts only where the source leaves it uncovered. With both coverages at 0.5, wd
    // is 0.25 and sum is 0.75, so the source gets two thirds of the colour, this pixel one third,
    // and the new alpha is 48960.
    double wd = (1.0 - as) * ad;
    double sum = (ad + as) - ad * as;
    // Dividing by the combined coverage brings the weighted colours back to the form that is not
    // premultiplied. This happens with keepAlpha as well, which affects only the stored alpha.
    double inv = 1.0 / sum;
    r = KRPixel64Trunc((source.r * as + r * wd) * inv);
    g = KRPixel64Trunc((source.g * as + g * wd) * inv);
    b = KRPixel64Trunc((source.b * as + b * wd) * inv);
    if (!keepAlpha)
        a = KRPixel64Trunc(sum * 65280.0);
}

// The colour widened to 16 bits is the same colour on the 65280 scale: alpha byte / 255 and (byte << 8) / 65280
// are one rational, correctly rounded alike.
void KRPixel64::BlendBehindARGB(uint32_t colour)
{
    KRPixel64 c = KRPixel64FromColor(colour);
    BlendBehindColor(c.r, c.g, c.b, c.a);
}

void KRPixel64::BlendBehindColor(double red, double green, double blue, double alpha)
{
    // Nothing behind a fully opaque pixel can show, so it stays bit for bit as it was.
    if (a == kKRPixel64Full)
        return;
    // An empty pixel has no colour to contribute and takes the given one whole. This test comes
    // before the one on alpha, so the colour is stored even when its own alpha is 0.
    if (a == 0) {
        *this = KRPixel64{KRPixel64Trunc(red), KRPixel64Trunc(green), KRPixel64Trunc(blue), KRPixel64Trunc(alpha)};
        return;
    }
    // Written as a negation so that an alpha that is not a number is turned away as well as zero
    // and negative ones.
    if (!(alpha > 0))
        return;
    double ab = alpha / 65280.0;
    double at = a / 65280.0;
    // The mirror image of Blend: here the new colour is the one weakened by what lies on top. A
    // pixel at coverage 0.5 before an opaque colour gives wb 0.5 and sum 1, an even mix that ends
    // fully opaque.
    double wb = (1.0 - at) * ab;
    double sum = (ab + at) - ab * at;
    double inv = 1.0 / sum;
    r = KRPixel64Trunc((red * wb + r * at) * inv);
    g = KRPixel64Trunc((green * wb + g * at) * inv);
    b = KRPixel64Trunc((blue * wb + b * at) * inv);
    a = KRPixel64Trunc(sum * 65280.0);
}

bool KRPixel64ClipTransfer(KRPixel64Transfer& t, int dstWidth, int dstHeight, int srcWidth, int srcHeight)
{
    // Below zero means the whole source size, counted before the source position is applied; the
    // checks further down trim what then runs past the edge. A width of exactly 0 stays 0 and
    // moves nothing.
    if (t.width < 0)
        t.width = srcWidth;
    if (t.height < 0)
        t.height = srcHeight;
    // Cutting columns off the left of the source has to move the destination by as many, or the
    // picture would shift. With srcX -3, dstX 10 and width 20 the result is srcX 0, dstX 13 and
    // width 17.
    if (t.srcX < 0) {
        t.dstX -= t.srcX;
        t.width += t.srcX;
        t.srcX = 0;
    }
    if (t.srcY < 0) {
        t.dstY -= t.srcY;
        t.height += t.srcY;
        t.srcY = 0;
    }
    if (t.srcX + t.width > srcWidth)
        t.width = srcWidth - t.srcX;
    if (t.srcY + t.height > srcHeight)
        t.height = srcHeight - t.srcY;
    // A source position beyond the buffer gives a negative size here. The transfer is left partly
    // adjusted when false is returned, so its fields are of no use then.
    if (t.width < 0 || t.height < 0)
        return false;
    // The destination is clipped after the source because the steps above may have moved it.
    // Raising srcX while lowering width by the same amount keeps the source's right edge in place,
    // so the source needs no second check.
    if (t.dstX < 0) {
        t.width += t.dstX;
        t.srcX -= t.dstX;
        t.dstX = 0;
    }
    if (t.dstY < 0) {
        t.height += t.dstY;
        t.srcY -= t.dstY;
        t.dstY = 0;
    }
    if (t.dstX + t.width > dstWidth)
        t.width = dstWidth - t.dstX;
    if (t.dstY + t.height > dstHeight)
        t.height = dstHeight - t.dstY;
    return t.width > 0 && t.height > 0;
}

void KRPixel64Fill(KRPixel64* buffer, int width, int height, uint32_t colour, int left, int top, int right, int bottom)
{
    if (!buffer || !ClipFill(width, height, left, top, right, bottom))
        return;
    KRPixel64 p = KRPixel64FromColor(colour);
    // The four channels are packed once into a 64-bit word, and each pixel is then a single store.
    // Copying the bytes keeps the channels' memory order whatever the processor's byte order.
    uint64_t pattern;
    std::memcpy(&pattern, &p, sizeof pattern);
    for (int y = top; y < bottom; y++) {
        uint64_t* row = reinterpret_cast<uint64_t*>(buffer + Offset(left, y, width));
        for (int x = 0; x < right - left; x++)
            row[x] = pattern;
    }
}

void KRPixel64FillGradient(int kind, KRPixel64* buffer, int width, int height, const VMPoint& start, uint32_t colour1,
                           int opacity1, const VMPoint& end, uint32_t colour2, int opacity2, int left, int top,
                           int right, int bottom)
{
    if (!buffer || kind < kKRGradientLinear || kind > kKRGradientDiamond)
        return;
    if (!ClipFill(width, height, left, top, right, bottom))
        return;

    // Reflected and diamond gradients are centred halfway between the points, so colour 1 lies in
    // the middle and colour 2 at both points. The other two start with colour 1 at the start
    // point.
    double cx = start.x, cy = start.y;
    if (kind == kKRGradientReflected || kind == kKRGradientDiamond) {
        cx = (start.x + end.x) * 0.5;
        cy = (start.y + end.y) * 0.5;
    }
    const double ex = end.x, ey = end.y;
    const double length = std::sqrt((ex - cx) * (ex - cx) + (ey - cy) * (ey - cy));
    // Points that coincide give no direction and would divide by zero below, so the buffer is left
    // untouched.
    if (length < 1e-6)
        return;
    const double inv = 1.0 / length;
    const double ux = (ex - cx) / length;
    const double uy = (ey - cy) / length;
    // With this offset, p below is the signed distance from the centre along the axis. From (0, 0)
    // to (10, 0), a linear gradient has p = 5 and t = 0.5 at x = 5; a reflected one has its centre
    // there and t = 0.
    const double offset = -(cx * ux + cy * uy);
    KRLine2Dbl across;
    if (kind == kKRGradientDiamond)
        across.SetPoints(KRVector2Dbl{cx, cy}, KRVector2Dbl{ex, ey}, false, 0.0);

    // The end values in 16-bit units; the alphas carry their opacities, truncated and kept to 16 bits.
    const KRPixel64 p1 = KRPixel64FromColor(colour1), p2 = KRPixel64FromColor(colour2);
    // The product is formed in int before the division: full alpha 65280 at 50 percent gives
    // 32640.
    const double c1[4] = {double(p1.r), double(p1.g), double(p1.b), double(uint16_t(p1.a * opacity1 / 100))};
    const double c2[4] = {double(p2.r), double(p2.g), double(p2.b), double(uint16_t(p2.a * opacity2 / 100))};
    const double third = 0.3333333333333333;

    for (int y = top; y < bottom; y++) {
        KRPixel64* row = buffer + Offset(0, y, width);
        for (int x = left; x < right; x++) {
            // Nine samples per pixel smooth the bands without depending on the pixel's neighbours.
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            for (int j = -1; j <= 1; j++) {
                const double sy = y + j * third;
                for (int i = -1; i <= 1; i++) {
                    // The samples lie a third of a pixel apart around the pixel's own coordinate,
                    // so x = 4 is sampled near 3.67, 4 and 4.33.
                    const double sx = x + i * third;
                    const double p = ux * sx + uy * sy + offset;
                    double t;
                    if (kind == kKRGradientLinear) {
                        t = p * inv;
                    } else if (kind == kKRGradientRadial) {
                        double d = std::sqrt((sx - cx) * (sx - cx) + (sy - cy) * (sy - cy));
                        t = (d < 1e-6 ? 0.0 : d) * inv;
                    } else if (kind == kKRGradientReflected) {
                        t = std::fabs(p) * inv;
                    } else {
                        t = std::fabs(across.a * sx + across.b * sy + across.c) * inv + std::fabs(p) * inv;
                    }
                    for (int c = 0; c < 4; c++) {
                        // Each sample is held to the end colours by itself, before averaging. A
                        // negative t, found before the start of a linear gradient, takes colour 1,
                        // and anything beyond the end takes colour 2.
                        if (t < 1e-6)
                            sum[c] += c1[c];
                        else if (t > 0.999999)
                            sum[c] += c2[c];
                        else
                            sum[c] += c1[c] + t * (c2[c] - c1[c]);
                    }
                }
            }
            row[x] =
                KRPixel64{KRPixel64Trunc(sum[0] * 0.1111111111111111), KRPixel64Trunc(sum[1] * 0.1111111111111111),
                          KRPixel64Trunc(sum[2] * 0.1111111111111111), KRPixel64Trunc(sum[3] * 0.1111111111111111)};
        }
    }
}

// The two rectangles may lie in one buffer and overlap: each row is moved with memmove, in the safe row order.
void KRPixel64Copy(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const KRPixel64* src, int srcWidth,
                   int srcHeight, int srcX, int srcY, int width, int height)
{
    ForEachTransferRow(dst, dstWidth, dstHeight, dstX, dstY, src, srcWidth, srcHeight, srcX, srcY, width, height,
                       [](KRPixel64* out, const KRPixel64* in, int n) {
                           std::memmove(out, in, static_cast<size_t>(n) * sizeof(KRPixel64));
                       });
}

void KRPixel64FromARGB32(KRPixel64* dst, int dstWidth, int dstHeight, const uint32_t* src, int srcWidth, int srcHeight,
                         int srcX, int srcY, int width, int height)
{
    // The destination is given as the origin, but a negative srcX or srcY still moves it: srcX -2
    // makes writing begin in column 2.
    ForEachTransferRow(dst, dstWidth, dstHeight, 0, 0, src, srcWidth, srcHeight, srcX, srcY, width, height,
                       [](KRPixel64* out, const uint32_t* in, int n) {
                           for (int j = 0; j < n; j++)
                               out[j] = KRPixel64FromColor(in[j]);
                       });
}

void KRPixel64ToARGB32(uint32_t* dst, int dstWidth, int dstHeight, int dstX, int dstY, const KRPixel64* src,
                       int srcWidth, int srcHeight, int srcX, int srcY, int width, int height, bool composite)
{
    ForEachTransferRow(dst, dstWidth, dstHeight, dstX, dstY, src, srcWidth, srcHeight, srcX, srcY, width, height,
                       [composite](uint32_t* out, const KRPixel64* in, int n) {
                           for (int j = 0; j < n; j++) {
                               // Plain conversion replaces every destination pixel, transparent
                               // ones included. Compositing skips transparent source pixels, so
                               // the destination keeps its exact value there.
                               if (!composite) {
                                   out[j] = ToColor(in[j]);
                               } else if (in[j].a != 0) {
                                   // "Over" in 16-bit units on the destination widened exactly, then rounded
                                   // back to 8 bits.
                                   KRPixel64 d = KRPixel64FromColor(out[j]);
                                   d.Blend(in[j], false);
                                   out[j] = ToColor(d);
                               }
                           }
                       });
}

void KRPixel64FillMask(KRPixel64* dst, int dstWidth, int dstHeight, int dstX, int dstY, const uint32_t* mask,
                       int maskWidth, int maskHeight, int maskX, int maskY, int width, int height, uint32_t colour,
                       bool onlyOpaqueMask)
{
    // The colour's own alpha is not used: the mask gives the coverage. A fully transparent colour paints black.
    KRPixel64 paint = KRPixel64FromColor((colour >> 24) == 0 ? 0 : colour);
    ForEachTransferRow(dst, dstWidth, dstHeight, dstX, dstY, mask, maskWidth, maskHeight, maskX, maskY, width, height,
                       [&](KRPixel64* out, const uint32_t* in, int n) {
                           for (int j = 0; j < n; j++) {
                               uint32_t m = in[j];
                               // The mask's alpha serves only as this yes-or-no test; any value
                               // above 0 passes and does not scale the coverage.
                               if (onlyOpaqueMask && (m >> 24) == 0)
                                   continue;
                               // The coverage is the largest of the three colour bytes. A mask
                               // pixel of 0xFF204080 gives k = 0x80, which becomes a paint alpha
                               // of 0x8000.
                               uint32_t k = (m >> 16) & 0xFF;
                               if (((m >> 8) & 0xFF) > k)
                                   k = (m >> 8) & 0xFF;
                               if ((m & 0xFF) > k)
                                   k = m & 0xFF;
                               if (k == 0)
                                   continue;
                               // The one paint pixel is reused for the whole transfer: its colour
                               // stays fixed and only alpha changes, so alpha must be set before
                               // each blend.
                               paint.a = static_cast<uint16_t>(k << 8);
                               out[j].Blend(paint, false);
                           }
                       });
}

void KRPixel64GetChannel(int channel, uint8_t* dst, int dstWidth, int dstHeight, int dstX, int dstY,
                         const KRPixel64* src, int srcWidth, int srcHeight, int srcX, int srcY, int width, int height)
{
    ForEachTransferRow(dst, dstWidth, dstHeight, dstX, dstY, src, srcWidth, srcHeight, srcX, srcY, width, height,
                       [channel](uint8_t* out, const KRPixel64* in, int n) {
                           // An unknown channel still clears the clipped rectangle, a row at a
                           // time, and leaves the rest of the destination alone.
                           if (channel < 0 || channel > 3) {
                               std::memset(out, 0, n);
                               return;
                           }
                           for (int j = 0; j < n; j++) {
                               // Copying the pixel into an array lets the channel number index it
                               // directly, which relies on the memory order R, G, B, A.
                               uint16_t c[4];
                               std::memcpy(c, &in[j], sizeof c);
                               out[j] = static_cast<uint8_t>(KRPixel64To8(c[channel]));
                           }
                       });
}

// The area is clipped to the buffer (a caller's area reaching past it must not read outside), and a null
// buffer has no opaque pixel: both give what an empty area gives.
void KRPixel64GetBounds(VMRect& result, const KRPixel64* buffer, int width, int height, const VMRect* area)
{
    // The area is read into locals before the result is written, which is what allows both to be
    // the same rectangle.
    int left = 0, top = 0, right = width, bottom = height;
    if (area) {
        left = area->left > 0 ? area->left : 0;
        top = area->top > 0 ? area->top : 0;
        right = area->right < width ? area->right : width;
        bottom = area->bottom < height ? area->bottom : height;
    }
    // While searching, right and bottom are inclusive, and a left greater than right means that
    // nothing has been found yet.
    int boxLeft = 0, boxTop = 0, boxRight = -1, boxBottom = -1;
    if (buffer) {
        for (int y = top; y < bottom; y++) {
            const KRPixel64* row = buffer + Offset(0, y, width);
            int first = left;
            while (first < right && row[first].a == 0)
                first++;
            if (first == right)
                continue;
            int last = right - 1;
            while (row[last].a == 0)
                last--;
            if (boxLeft > boxRight) {
                boxLeft = first;
                boxRight = last;
            } else {
                boxLeft = first < boxLeft ? first : boxLeft;
                boxRight = last > boxRight ? last : boxRight;
            }
            if (boxTop > boxBottom)
                boxTop = y;
            // Rows are visited from top to bottom, so the latest row with a visible pixel is the
            // lowest so far and needs no comparison.
            boxBottom = y;
        }
    }
    // A box that was found is turned into one with exclusive right and bottom: a single pixel at
    // (3, 5) gives 3, 5, 4, 6. Otherwise 0, 0, -1, -1 goes out unchanged as the unset rectangle.
    if (boxLeft <= boxRight && boxTop <= boxBottom) {
        boxRight++;
        boxBottom++;
    }
    result.left = boxLeft;
    result.top = boxTop;
    result.right = boxRight;
    result.bottom = boxBottom;
}
