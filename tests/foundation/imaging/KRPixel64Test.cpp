#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

namespace {

uint16_t Trunc(double v)
{
    return static_cast<uint16_t>(static_cast<int>(v));
}

// A buffer whose pixel i holds {i, i + 1, i + 2, 0xFF00}, so every moved pixel shows where it came from.
std::vector<KRPixel64> Numbered(int n)
{
    std::vector<KRPixel64> v(n);
    for (int i = 0; i < n; i++)
        v[i] = KRPixel64{uint16_t(i), uint16_t(i + 1), uint16_t(i + 2), 0xFF00};
    return v;
}

bool Same(const KRPixel64& a, const KRPixel64& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void ExpectRect(const VMRect& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(KRPixel64, ToARGB32RoundsEachChannel)
{
    KRPixel64 p{0x1234, 0xFF00, 0x0080, 0x0081};
    uint32_t out = 0xDEADBEEF;
    KRPixel64ToARGB32(&out, 1, 1, 0, 0, &p, 1, 1, 0, 0, -1, -1, false);
    EXPECT_EQ(out, 0x0112FF00u); // A 0x01, R 0x12, G 0xFF, B 0x00
}

TEST(KRPixel64, ARGB32RoundTripIsExact)
{
    // Every byte value in every channel position.
    std::vector<uint32_t> in(256 * 4);
    for (int v = 0; v < 256; v++)
        for (int c = 0; c < 4; c++)
            in[v * 4 + c] = uint32_t(v) << (8 * c) | uint32_t(255 - v) << (8 * ((c + 1) % 4));
    std::vector<KRPixel64> wide(in.size());
    std::vector<uint32_t> back(in.size(), 0);
    KRPixel64FromARGB32(wide.data(), 32, 32, in.data(), 32, 32, 0, 0, -1, -1);
    KRPixel64ToARGB32(back.data(), 32, 32, 0, 0, wide.data(), 32, 32, 0, 0, -1, -1, false);
    EXPECT_EQ(back, in);
    EXPECT_TRUE(Same(wide[1], KRPixel64FromColor(in[1])));
    EXPECT_TRUE(Same(KRPixel64FromColor(0x80123456), KRPixel64{0x1200, 0x3400, 0x5600, 0x8000}));
}

TEST(KRPixel64, ToARGB32Composite)
{
    // 8-bit source values over a transparent destination come out exactly.
    KRPixel64 src[3] = {{0x1200, 0x3400, 0x5600, 0x8000}, {0xFF00, 0, 0, 0}, {0xFF00, 0x8000, 0, 0x4000}};
    uint32_t dst[3] = {0x00FFFFFF, 0xFF010203, 0x80000080};
    KRPixel64ToARGB32(dst, 3, 1, 0, 0, src, 3, 1, 0, 0, -1, -1, true);
    EXPECT_EQ(dst[0], 0x80123456u);
    EXPECT_EQ(dst[1], 0xFF010203u); // a transparent source leaves the destination
    double as = 0x4000 / 65280.0, ad = 0x8000 / 65280.0, wd = (1 - as) * ad, a = (ad + as) - ad * as;
    uint32_t r = (Trunc((0xFF00 * as + 0 * wd) * (1 / a)) + 127) >> 8;
    uint32_t g = (Trunc((0x8000 * as + 0 * wd) * (1 / a)) + 127) >> 8;
    uint32_t b = (Trunc((0 * as + 0x8000 * wd) * (1 / a)) + 127) >> 8;
    uint32_t alpha = (Trunc(a * 65280) + 127) >> 8;
    EXPECT_EQ(dst[2], alpha << 24 | r << 16 | g << 8 | b);
}

TEST(KRPixel64, FillClipsToTheBuffer)
{
    struct Row {
        const char* what;
        int left, top, right, bottom;
        int filled; // pixels of the 4 x 3 buffer that receive the colour
    };
    const Row rows[] = {
        {"-1 for right and bottom reaches the edges", 1, 1, -1, -1, 6},
        {"whole buffer", 0, 0, 4, 3, 12},
        {"negative left and top start at 0", -5, -5, 2, 1, 2},
        {"past the edges is cut", 3, 2, 100, 100, 1},
        {"left equal to right fills nothing", 2, 0, 2, 3, 0},
        {"left beyond right fills nothing", 3, 0, 1, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<KRPixel64> buffer(12, KRPixel64{1, 2, 3, 4});
        KRPixel64Fill(buffer.data(), 4, 3, 0xFF102030, row.left, row.top, row.right, row.bottom);
        int filled = 0;
        for (const KRPixel64& p : buffer)
            filled += Same(p, KRPixel64{0x1000, 0x2000, 0x3000, 0xFF00});
        EXPECT_EQ(filled, row.filled);
    }
    KRPixel64Fill(nullptr, 4, 3, 0, 0, 0, -1, -1);
}

// Transfer clipping, on a 6 x 1 copy from a numbered 6 x 1 source into a 6 x 1 destination of zeros.
TEST(KRPixel64, CopyClipsSourceAndDestination)
{
    struct Row {
        const char* what;
        int dstX, srcX, width;
        int expected[6]; // source index copied into each destination pixel, -1 for untouched
    };
    const Row rows[] = {
        {"whole source with width -1", 0, 0, -1, {0, 1, 2, 3, 4, 5}},
        {"source x -3 moves right and copies three fewer", 0, -3, 6, {-1, -1, -1, 0, 1, 2}},
        {"destination x -2 skips the first two source pixels", -2, 0, 6, {2, 3, 4, 5, -1, -1}},
        {"past the source end is cut", 0, 4, 6, {4, 5, -1, -1, -1, -1}},
        {"past the destination end is cut", 4, 0, 6, {-1, -1, -1, -1, 0, 1}},
        {"source x beyond the source copies nothing", 0, 7, 2, {-1, -1, -1, -1, -1, -1}},
    };
    const std::vector<KRPixel64> src = Numbered(6);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<KRPixel64> dst(6, KRPixel64{0, 0, 0, 0});
        KRPixel64Copy(dst.data(), 6, 1, row.dstX, 0, src.data(), 6, 1, row.srcX, 0, row.width, 1);
        for (int i = 0; i < 6; i++) {
            SCOPED_TRACE(i);
            KRPixel64 want = row.expected[i] < 0 ? KRPixel64{0, 0, 0, 0} : src[row.expected[i]];
            EXPECT_TRUE(Same(dst[i], want));
        }
    }
}

// Copies within one buffer whose rectangles overlap: rows and pixels were overwritten before being read. The
// 2 x 3 rows put the destination's first pixel on the source's last pixel, and just past it.
TEST(KRPixel64, CopyWithinOneBufferOverlapping)
{
    struct Row {
        int dstX, dstY, srcX, srcY;
        int width = 4, height = 4;
    };
    const Row rows[] = {{1, 1, 0, 0}, {0, 0, 1, 1}, {2, 0, 0, 0},       {0, 2, 0, 0},
                        {0, 0, 0, 2}, {1, 0, 0, 1}, {1, 2, 0, 0, 2, 3}, {2, 2, 0, 0, 2, 3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dstX << "," << row.dstY << " from " << row.srcX << "," << row.srcY
                                        << " size " << row.width << " x " << row.height);
        std::vector<KRPixel64> buffer = Numbered(36), expected = buffer, copy = buffer;
        KRPixel64Copy(expected.data(), 6, 6, row.dstX, row.dstY, copy.data(), 6, 6, row.srcX, row.srcY, row.width,
                      row.height);
        KRPixel64Copy(buffer.data(), 6, 6, row.dstX, row.dstY, buffer.data(), 6, 6, row.srcX, row.srcY, row.width,
                      row.height);
        for (int i = 0; i < 36; i++)
            EXPECT_TRUE(Same(buffer[i], expected[i])) << "pixel " << i;
    }
}

TEST(KRPixel64, FromARGB32WritesAtTheOrigin)
{
    uint32_t src[6] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006}; // 3 x 2
    std::vector<KRPixel64> dst(4, KRPixel64{7, 7, 7, 7});
    KRPixel64FromARGB32(dst.data(), 2, 2, src, 3, 2, 1, 0, 2, 2);
    EXPECT_EQ(dst[0].b, 0x0200);
    EXPECT_EQ(dst[1].b, 0x0300);
    EXPECT_EQ(dst[2].b, 0x0500);
    EXPECT_EQ(dst[3].b, 0x0600);
    EXPECT_EQ(dst[3].a, 0xFF00);
}

TEST(KRPixel64, FillMaskPaintsWithTheBrightestChannelAsCoverage)
{
    // Mask pixels: pure blue 0x80; grey with alpha 0; black; white.
    uint32_t mask[4] = {0xFF000080, 0x00404040, 0xFF000000, 0xFFFFFFFF};
    for (bool onlyOpaque : {false, true}) {
        SCOPED_TRACE(onlyOpaque);
        std::vector<KRPixel64> dst(4, KRPixel64{0, 0, 0, 0});
        KRPixel64FillMask(dst.data(), 4, 1, 0, 0, mask, 4, 1, 0, 0, -1, -1, 0x00FF0000, onlyOpaque);
        // The colour's alpha byte 0 turns it black; coverage 0x80 lays it at alpha 0x8000 onto transparency.
        EXPECT_TRUE(Same(dst[0], KRPixel64{0, 0, 0, Trunc(0x8000 / 65280.0 * 65280)}));
        EXPECT_EQ(dst[1].a, onlyOpaque ? 0 : Trunc(0x4000 / 65280.0 * 65280));
        EXPECT_TRUE(Same(dst[2], KRPixel64{0, 0, 0, 0}));
        EXPECT_EQ(dst[3].a, 0xFF00);
    }
    KRPixel64 half{0x1000, 0x2000, 0x3000, 0x8000};
    KRPixel64FillMask(&half, 1, 1, 0, 0, mask, 4, 1, 0, 0, 1, 1, 0xFFFF8000, false);
    double as = 0x8000 / 65280.0, ad = 0x8000 / 65280.0, wd = (1 - as) * ad, a = (as + ad) - as * ad;
    EXPECT_TRUE(
        Same(half, KRPixel64{Trunc((0xFF00 * as + 0x1000 * wd) * (1 / a)), Trunc((0x8000 * as + 0x2000 * wd) * (1 / a)),
                             Trunc((0 * as + 0x3000 * wd) * (1 / a)), Trunc(a * 65280)}));
}

TEST(KRPixel64, GetChannelWritesEightBits)
{
    KRPixel64 src[2] = {{0x1234, 0xFF00, 0x0080, 0x0081}, {0, 0x7F80, 0xFFFF, 0xFF00}};
    // 0x7F80 rounds down to 0x7F; 0xFFFF gives 256, whose low byte is 0.
    const uint8_t expected[5][2] = {{0x12, 0x00}, {0xFF, 0x7F}, {0x00, 0x00}, {0x01, 0xFF}, {0x00, 0x00}};
    for (int channel = 0; channel <= 4; channel++) {
        SCOPED_TRACE(channel);
        uint8_t out[2] = {0xAA, 0xAA};
        KRPixel64GetChannel(channel == 4 ? 9 : channel, out, 2, 1, 0, 0, src, 2, 1, 0, 0, -1, -1);
        EXPECT_EQ(out[0], expected[channel][0]);
        EXPECT_EQ(out[1], expected[channel][1]);
    }
}

TEST(KRPixel64, GetBounds)
{
    std::vector<KRPixel64> buffer(10 * 10, KRPixel64{5, 5, 5, 0});
    VMRect result(1, 2, 3, 4);
    KRPixel64GetBounds(result, buffer.data(), 10, 10, nullptr);
    ExpectRect(result, 0, 0, -1, -1);

    buffer[7 * 10 + 5].a = 1;
    KRPixel64GetBounds(result, buffer.data(), 10, 10, nullptr);
    ExpectRect(result, 5, 7, 6, 8);

    buffer[2 * 10 + 8].a = 0xFF00;
    buffer[9 * 10 + 1].a = 0x100;
    KRPixel64GetBounds(result, buffer.data(), 10, 10, nullptr);
    ExpectRect(result, 1, 2, 9, 10);

    // The area limits the scan, and the result may be the area itself.
    VMRect area(4, 0, 10, 8);
    KRPixel64GetBounds(area, buffer.data(), 10, 10, &area);
    ExpectRect(area, 5, 2, 9, 8);
}

// The scan once read outside the buffer for an area reaching past it, and dereferenced a null buffer.
TEST(KRPixel64, GetBoundsClipsTheAreaAndToleratesNull)
{
    // A 3 x 2 buffer inside a larger block whose extra pixels are opaque.
    std::vector<KRPixel64> block(20, KRPixel64{0, 0, 0, 0xFF00});
    for (int i = 0; i < 6; i++)
        block[i].a = 0;
    block[4].a = 0xFF00; // (1, 1)
    VMRect area(-5, -5, 50, 50), result;
    KRPixel64GetBounds(result, block.data(), 3, 2, &area);
    ExpectRect(result, 1, 1, 2, 2);
    KRPixel64GetBounds(result, nullptr, 3, 2, &area);
    ExpectRect(result, 0, 0, -1, -1);
}

TEST(KRPixel64, IsSimilar)
{
    struct Row {
        const char* what;
        KRPixel64 a, b;
        int tolerance;
        bool withAlpha, expected;
    };
    const Row rows[] = {
        {"equal", {10, 20, 30, 40}, {10, 20, 30, 40}, 0, true, true},
        {"within tolerance", {10, 20, 30, 40}, {15, 15, 35, 45}, 5, true, true},
        {"one channel past tolerance", {10, 20, 30, 40}, {10, 20, 36, 40}, 5, true, false},
        {"alpha counts with alpha", {10, 20, 30, 0}, {10, 20, 30, 100}, 5, true, false},
        {"alpha ignored when both are visible", {10, 20, 30, 50}, {10, 20, 30, 0xFF00}, 5, false, true},
        {"transparent against opaque of the same colour", {10, 20, 30, 0}, {10, 20, 30, 0xFF00}, 1000, false, false},
        {"two transparent pixels compare on colour", {10, 20, 30, 0}, {900, 20, 30, 0}, 5, false, false},
        {"two transparent pixels of near colour", {10, 20, 30, 0}, {12, 20, 30, 0}, 5, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.a.IsSimilar(row.b, row.tolerance, row.withAlpha), row.expected);
        EXPECT_EQ(row.b.IsSimilar(row.a, row.tolerance, row.withAlpha), row.expected);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Gradients, on a 21 x 21 buffer.

constexpr int kSide = 21;

std::vector<KRPixel64> Gradient(int kind, VMPoint start, VMPoint end, int opacity1 = 100, int opacity2 = 100)
{
    std::vector<KRPixel64> buffer(kSide * kSide, KRPixel64{1, 2, 3, 4});
    KRPixel64FillGradient(kind, buffer.data(), kSide, kSide, start, 0xFF000000, opacity1, end, 0xFFFF8000, opacity2, 0,
                          0, -1, -1);
    return buffer;
}

const KRPixel64& At(const std::vector<KRPixel64>& b, int x, int y)
{
    return b[y * kSide + x];
}

TEST(KRPixel64Gradient, CoincidentEndsAndUnknownKindsDrawNothing)
{
    for (int kind = -1; kind <= 4; kind++) {
        SCOPED_TRACE(kind);
        std::vector<KRPixel64> b = Gradient(kind, VMPoint(7, 9), VMPoint(7, 9));
        for (const KRPixel64& p : b)
            ASSERT_TRUE(Same(p, KRPixel64{1, 2, 3, 4}));
    }
    std::vector<KRPixel64> b = Gradient(7, VMPoint(0, 0), VMPoint(20, 0));
    EXPECT_TRUE(Same(b[0], KRPixel64{1, 2, 3, 4}));
}

TEST(KRPixel64Gradient, LinearHoldsItsEndColoursBeyondTheEnds)
{
    std::vector<KRPixel64> b = Gradient(kKRGradientLinear, VMPoint(5, 0), VMPoint(15, 0));
    for (int y = 0; y < kSide; y++) {
        SCOPED_TRACE(y);
        EXPECT_TRUE(Same(At(b, 2, y), KRPixel64{0, 0, 0, 0xFF00}));
        EXPECT_TRUE(Same(At(b, 18, y), KRPixel64{0xFF00, 0x8000, 0, 0xFF00}));
        for (int x = 1; x < kSide; x++)
            EXPECT_GE(At(b, x, y).r, At(b, x - 1, y).r) << x;
    }
    // Halfway the nine samples are symmetric around t = 0.5.
    EXPECT_NEAR(At(b, 10, 10).r, 0x7F80, 1);
}

TEST(KRPixel64Gradient, OpacityScalesTheEndAlpha)
{
    std::vector<KRPixel64> full = Gradient(kKRGradientLinear, VMPoint(10, 0), VMPoint(20, 0), 100, 100);
    std::vector<KRPixel64> half = Gradient(kKRGradientLinear, VMPoint(10, 0), VMPoint(20, 0), 50, 100);
    EXPECT_EQ(At(full, 0, 0).a, 0xFF00); // AA1 × 256
    EXPECT_EQ(At(half, 0, 0).a, 0x7F80); // AA1 × 128
}

TEST(KRPixel64Gradient, RadialReflectedAndDiamondAreSymmetric)
{
    const int kinds[] = {kKRGradientRadial, kKRGradientReflected, kKRGradientDiamond};
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        // Radial is centred on the start; the other two on the midpoint of (0, 10)-(20, 10).
        VMPoint start = kind == kKRGradientRadial ? VMPoint(10, 10) : VMPoint(0, 10);
        std::vector<KRPixel64> b = Gradient(kind, start, VMPoint(20, 10));
        // The centre's nine samples lie within a third of a pixel of it: close to colour 1.
        EXPECT_LT(At(b, 10, 10).r, 0x1000);
        // Mirrored pixels sum the same nine samples in another order, so they may differ in the last unit.
        for (int y = 0; y < kSide; y++) {
            for (int x = 0; x < kSide; x++) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                const KRPixel64& p = At(b, x, y);
                EXPECT_NEAR(p.r, At(b, 20 - x, y).r, 1);
                EXPECT_NEAR(p.r, At(b, x, 20 - y).r, 1);
            }
        }
        // Reflected bands run across the axis: one column is one colour. Radial and diamond shapes look the same
        // along both axes; off the axes the circle reaches farther than the diamond.
        if (kind == kKRGradientReflected) {
            EXPECT_EQ(At(b, 4, 0).r, At(b, 4, 17).r);
        } else {
            EXPECT_NEAR(At(b, 13, 10).r, At(b, 10, 13).r, 1);
        }
    }
}

// The red channel of the diamond from (0, 10) to (20, 10) worked out from its definition: nine
// samples a third of a pixel apart, t = (|across| + |along|) / 10 about the centre (10, 10),
// clamped to the two ends (red 0 and 0xFF00), averaged and truncated. The old check compared a
// pixel with itself.
TEST(KRPixel64Gradient, DiamondFollowsItsDefinition)
{
    std::vector<KRPixel64> b = Gradient(kKRGradientDiamond, VMPoint(0, 10), VMPoint(20, 10));
    const double third = 0.3333333333333333;
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            double sum = 0.0;
            for (int j = -1; j <= 1; j++) {
                for (int i = -1; i <= 1; i++) {
                    const double t = std::fabs(y + j * third - 10.0) * 0.1 + std::fabs(x + i * third - 10.0) * 0.1;
                    sum += t < 1e-6 ? 0.0 : t > 0.999999 ? 65280.0 : t * 65280.0;
                }
            }
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_NEAR(At(b, x, y).r, int(sum * 0.1111111111111111), 1);
            EXPECT_EQ(At(b, x, y).a, 0xFF00);
        }
    }
}

} // namespace
