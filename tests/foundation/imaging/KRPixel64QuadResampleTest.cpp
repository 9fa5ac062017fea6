/*
 * Draws quads of 64-bit pixels through three interchangeable routines and compares the results
 * byte by byte. A table of draws feeds seeded noise to each routine, with the plain routine's
 * output as the reference for the other two. A second test drops the reference and checks all
 * three against a known answer, a source of one colour. Both go through one helper that prefills
 * the destination with a marker colour, so untouched pixels stay recognisable.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

namespace {

struct Corners {
    KRVector2Dbl p[4];
};

// Corners run round the rectangle: top left, top right, bottom right, bottom left. The draws that
// use it pass order 0; the row with order 1 lists its corners row by row instead.
Corners Rect(double x0, double y0, double x1, double y1)
{
    return Corners{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

// The whole source, with corners given as fractions of its size rather than in pixels.
const Corners kUnitSquare = Rect(0, 0, 1, 1);
// Marks destination pixels that nothing has written; the tests compare against it byte for byte.
const KRPixel64 kBlank{1, 2, 3, 4};

// Seeded pixels: about one in eight transparent, one in four half covered, the rest opaque.
std::vector<KRPixel64> Noise(int width, int height, uint32_t seed)
{
    std::vector<KRPixel64> pixels(size_t(width) * height);
    for (KRPixel64& p : pixels) {
        // Unsigned arithmetic wraps modulo 2^32, so a given seed yields the same pixels on every
        // run and a failure can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The top three bits give 0 to 7: 0 makes the pixel transparent, 1 and 2 give it a varying
        // alpha, 3 to 7 make it opaque.
        const uint32_t kind = seed >> 29;
        p.r = uint16_t(seed >> 8);
        seed = seed * 1664525u + 1013904223u;
        p.g = uint16_t(seed >> 8);
        p.b = uint16_t(seed >> 16);
        // The partial alpha comes from the second seed value, not the one that chose the kind, and
        // is a multiple of 256 from 0 to 0xFF00.
        p.a = kind == 0 ? 0 : kind < 3 ? uint16_t(seed & 0xFF00) : kKRPixel64Full;
    }
    return pixels;
}

// One row of the comparison table. The fields follow the order of the initialisers below, so
// moving one means changing every row.
struct Draw {
    const char* what;
    int dstWidth, dstHeight, srcWidth, srcHeight;
    Corners quad;
    Corners source;
    int order;
    int quality;
    bool bilinear;
    VMRect sampling; // empty: none
    int rule;
    bool fade;
    VMRect mapping; // empty: none
};

// The routine is a parameter, so all three forms receive identical arguments and differ only in
// their own code. They must therefore keep this one signature.
std::vector<KRPixel64> Drawn(void (*draw)(KRPixel64*, int, int, const KRPixel64*, int, int, const KRVector2Dbl*,
                                          const KRVector2Dbl*, int, uint8_t, bool, const VMRect*, int, bool,
                                          const VMRect*),
                             const Draw& d, const std::vector<KRPixel64>& src)
{
    std::vector<KRPixel64> dst(size_t(d.dstWidth) * d.dstHeight, kBlank);
    // Only the width decides whether a rectangle counts as given; an empty one becomes a null
    // pointer. The pointer refers into d, which outlives the call.
    const VMRect* sampling = d.sampling.right > d.sampling.left ? &d.sampling : nullptr;
    const VMRect* mapping = d.mapping.right > d.mapping.left ? &d.mapping : nullptr;
    draw(dst.data(), d.dstWidth, d.dstHeight, src.data(), d.srcWidth, d.srcHeight, d.quad.p, d.source.p, d.order,
         uint8_t(d.quality), d.bilinear, sampling, d.rule, d.fade, mapping);
    return dst;
}

// The first pixel where two drawings differ, or -1.
int FirstDifference(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
{
    // The length comes from a alone, so b must be at least as long. Comparing bytes allows no
    // rounding tolerance.
    for (size_t i = 0; i < a.size(); i++) {
        if (std::memcmp(&a[i], &b[i], sizeof(KRPixel64)) != 0)
            return int(i);
    }
    return -1;
}

} // namespace

// The fast kernels (the processor's best and the SSE2 ones) must give the per-pixel form's pixels to the bit, on
// every path they take: scales and flips along the axes, turns and shears, trapezoids whose inversion stays
// linear, clipped destinations, partial sampling and mapping rectangles, each edge rule with and without fading,
// nearest and bilinear taps at several qualities. Destination pixels no sample reaches must stay as they were.
TEST(KRPixel64DrawQuadKernels, MatchThePlainFormBitForBit)
{
    // The angle is pi / 6, or 30 degrees.
    const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
    // A 30 by 20 rectangle turned about its first corner. Its corners come to about (20.3, 0),
    // (46.3, 15), (36.3, 32.3) and (10.3, 17.3), so it lies wholly inside the 50 x 45 destination.
    const Corners turned{{{20.3, 0.0}, {20.3 + 30 * c, 30 * s}, {20.3 + 30 * c - 20 * s, 30 * s + 20 * c},
                          {20.3 - 20 * s, 20 * c}}};
    // The same turn mirrored (its first edge reversed) and moved off the destination's top left.
    const Corners turnedBack{{turned.p[1], turned.p[0], turned.p[3], turned.p[2]}};
    // After the shift the first corner is at (3.3, -9.5) and the last at about (-6.7, 7.8), so the
    // quad is cut at the top and the left but still ends inside the 33 x 29 destination.
    Corners turnedOff = turned;
    for (KRVector2Dbl& p : turnedOff.p)
        p = KRVector2Dbl{p.x - 17.0, p.y - 9.5};
    // The x fractions run from 1 to 0, so the quad's left side takes the source's right edge.
    const Corners mirrored{{{1, 0}, {0, 0}, {0, 1}, {1, 1}}};
    // The middle half of the width and 0.2 to 0.9 of the height.
    const Corners inner{{{0.25, 0.2}, {0.75, 0.2}, {0.75, 0.9}, {0.25, 0.9}}};
    // Upright quads that fill their destination end at width - 1 and height - 1: the 15 x 10
    // destination uses Rect(0, 0, 14, 9).
    const Draw draws[] = {
        {"half size, clip", 15, 10, 30, 20, Rect(0, 0, 14, 9), kUnitSquare, 0, 1, true, VMRect(3, 2, 27, 19), 0,
         true, VMRect()},
        {"half size, clamp and fade", 15, 10, 30, 20, Rect(0, 0, 14, 9), kUnitSquare, 0, 1, true,
         VMRect(3, 2, 27, 19), 1, true, VMRect()},
        {"double size, repeat and fade", 60, 40, 30, 20, Rect(0, 0, 59, 39), kUnitSquare, 0, 1, true,
         VMRect(5, 5, 20, 12), 2, true, VMRect()},
        {"odd scale, nearest, quality 2", 37, 23, 30, 20, Rect(0, 0, 36, 22), kUnitSquare, 0, 2, false, VMRect(),
         1, false, VMRect()},
        {"same size, quality 0", 30, 20, 30, 20, Rect(0, 0, 29, 19), kUnitSquare, 0, 0, true, VMRect(), 0, false,
         VMRect()},
        {"mirrored source, off the left and top", 30, 20, 30, 20, Rect(-7.5, -3.25, 33.5, 18.75), mirrored, 0, 1,
         true, VMRect(), 1, true, VMRect()},
        {"inner part through a mapping rectangle", 40, 30, 30, 20, Rect(2.5, 1.5, 36.5, 27.5), inner, 0, 1, true,
         VMRect(0, 0, 30, 20), 2, false, VMRect(4, 2, 28, 18)},
        {"turned by 30 degrees", 50, 45, 30, 20, turned, kUnitSquare, 0, 1, true, VMRect(), 0, false, VMRect()},
        {"turned, clamp and fade", 50, 45, 30, 20, turned, kUnitSquare, 0, 1, true, VMRect(2, 1, 28, 18), 1, true,
         VMRect()},
        {"turned, nearest", 50, 45, 30, 20, turned, kUnitSquare, 0, 1, false, VMRect(), 2, true, VMRect()},
        {"turned, off the top left, repeat, quality 2", 33, 29, 30, 20, turnedOff, kUnitSquare, 0, 2, true,
         VMRect(3, 2, 25, 17), 2, true, VMRect()},
        {"turned and mirrored, inner part through a mapping rectangle, quality 0", 51, 46, 30, 20, turnedBack, inner,
         0, 0, true, VMRect(1, 1, 29, 19), 1, false, VMRect(2, 1, 27, 19)},
        {"turned and mirrored, nearest, clip", 49, 47, 30, 20, turnedBack, kUnitSquare, 0, 2, false,
         VMRect(4, 3, 26, 18), 0, false, VMRect()},
        {"sheared", 45, 25, 30, 20, Corners{{{0, 0}, {30, 0}, {42, 22}, {12, 22}}}, kUnitSquare, 0, 1, true,
         VMRect(), 0, false, VMRect()},
        {"trapezoid", 40, 25, 30, 20, Corners{{{0, 0}, {36, 0}, {28, 21}, {6, 21}}}, kUnitSquare, 0, 1, true,
         VMRect(), 1, true, VMRect()},
        {"other corner order", 30, 20, 30, 20, Corners{{{0, 0}, {29, 0}, {0, 19}, {29, 19}}},
         Corners{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}, 1, 1, true, VMRect(), 0, false, VMRect()},
        {"quadratic patch", 40, 30, 30, 20, Corners{{{0, 0}, {35, 3}, {30, 28}, {4, 20}}}, kUnitSquare, 0, 1, true,
         VMRect(), 1, true, VMRect()},
        {"shrunk nine times, quality 4", 6, 4, 54, 36, Rect(0, 0, 5, 3), kUnitSquare, 0, 4, true, VMRect(), 0,
         false, VMRect()},
    };
    for (const Draw& d : draws) {
        SCOPED_TRACE(d.what);
        // The seed depends on the destination width, so draws of different widths get different
        // noise, while all three forms of one draw share the same source.
        const std::vector<KRPixel64> src = Noise(d.srcWidth, d.srcHeight, 7u + uint32_t(d.dstWidth));
        const std::vector<KRPixel64> plain = Drawn(KRPixel64DrawQuadPlain, d, src);
        EXPECT_EQ(FirstDifference(Drawn(KRPixel64DrawQuad, d, src), plain), -1);
        EXPECT_EQ(FirstDifference(Drawn(KRPixel64DrawQuadSSE2, d, src), plain), -1);
        // Three routines that drew nothing would agree with each other, so at least one pixel must
        // differ from the marker colour.
        int drawn = 0;
        for (const KRPixel64& p : plain)
            drawn += std::memcmp(&p, &kBlank, sizeof p) != 0;
        EXPECT_GT(drawn, 0);
    }
}

// A colour averaged with itself is that colour: the alpha-weighted average of equal pixels must not come out a
// unit low where rounding leaves the sum a hair under the whole number (0xFF00 became 0xFEFF, 11520 became
// 11519), whatever the scale, quality, taps and kernels.
TEST(KRPixel64DrawQuadKernels, AnEvenColourKeepsItsValue)
{
    // The alphas are full, partial and very low, because the colour is weighted by alpha and has
    // to survive that weighting at each level.
    const KRPixel64 colours[] = {{11520, 0x1234, 0xABCD, kKRPixel64Full}, {kKRPixel64Full, 0, 0x7F80, 0x8000},
                                 {0x0101, 0xFEFF, 0x2000, 0x0300}};
    struct Size {
        int dstWidth, dstHeight;
    };
    // From the 20 x 12 source these are the same size, half, double, and one that shrinks across
    // while stretching down.
    const Size sizes[] = {{20, 12}, {10, 6}, {40, 24}, {13, 29}};
    using DrawFunction = decltype(&KRPixel64DrawQuad);
    // The index is the "form" number in the trace: 0 is KRPixel64DrawQuad, 1 the SSE2 form, 2 the
    // plain one. The plain form is checked here too, as agreement between the forms would not
    // reveal an error they share.
    const DrawFunction drawings[] = {KRPixel64DrawQuad, KRPixel64DrawQuadSSE2, KRPixel64DrawQuadPlain};
    for (const KRPixel64& colour : colours) {
        const std::vector<KRPixel64> src(20 * 12, colour);
        for (const Size& size : sizes) {
            for (int quality : {0, 1, 2}) {
                for (bool bilinear : {false, true}) {
                    for (int form = 0; form < 3; form++) {
                        SCOPED_TRACE(testing::Message() << "colour " << colour.r << " to " << size.dstWidth << " x "
                                                        << size.dstHeight << " quality " << quality << " bilinear "
                                                        << bilinear << " form " << form);
                        // The quad spans the whole destination and no sampling or mapping
                        // rectangle is passed. Rule 1 without fading, the one labelled clamp in
                        // the table above, is used because every pixel is expected to keep its
                        // full colour and alpha.
                        const Draw d{"", size.dstWidth, size.dstHeight, 20, 12,
                                     Rect(0, 0, size.dstWidth - 1, size.dstHeight - 1), kUnitSquare, 0, quality,
                                     bilinear, VMRect(), 1, false, VMRect()};
                        const std::vector<KRPixel64> dst = Drawn(drawings[form], d, src);
                        // Counts over the whole destination, so a pixel left at the marker colour
                        // is as wrong as one that is a unit low.
                        int wrong = 0;
                        for (const KRPixel64& p : dst)
                            wrong += std::memcmp(&p, &colour, sizeof p) != 0;
                        // The message shows the first pixel as a sample, which need not be one of
                        // the wrong ones.
                        EXPECT_EQ(wrong, 0) << dst[0].r << " " << dst[0].g << " " << dst[0].b << " " << dst[0].a;
                    }
                }
            }
        }
    }
}
