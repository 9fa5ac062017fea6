#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/value/KRMatrix.h"
#include "foundation/value/KRVector.h"
#include "foundation/value/VMIntSeq.h"

namespace {

bool Same(const KRPixel64& a, const KRPixel64& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Pixel i is {i, 2i, 3i, 0xFF00}: each pixel names its source position.
std::vector<KRPixel64> Numbered(int n)
{
    std::vector<KRPixel64> v(n);
    for (int i = 0; i < n; i++)
        v[i] = KRPixel64{uint16_t(i), uint16_t(2 * i), uint16_t(3 * i), 0xFF00};
    return v;
}

const KRPixel64 kBlank{1, 1, 1, 1};

KRMatrix3Int Matrix(int m0, int m1, int m3, int m4, int m6, int m7)
{
    KRMatrix3Int m;
    m.m[0] = m0, m.m[1] = m1, m.m[3] = m3, m.m[4] = m4, m.m[6] = m6, m.m[7] = m7, m.m[8] = 1;
    return m;
}

// ---------------------------------------------------------------------------------------------------------

TEST(KRPixel64CopyTransformed, MapsEveryDestinationPixelThroughTheMatrix)
{
    const int w = 5, h = 3;
    const std::vector<KRPixel64> src = Numbered(w * h);
    struct Row {
        const char* what;
        KRMatrix3Int m;
        int (*sx)(int x, int y);
        int (*sy)(int x, int y);
    };
    const Row rows[] = {
        {"identity", Matrix(1, 0, 0, 1, 0, 0), [](int x, int) { return x; }, [](int, int y) { return y; }},
        {"horizontal mirror", Matrix(-1, 0, 0, 1, w - 1, 0), [](int x, int) { return w - 1 - x; },
         [](int, int y) { return y; }},
        {"vertical mirror", Matrix(1, 0, 0, -1, 0, h - 1), [](int x, int) { return x; },
         [](int, int y) { return h - 1 - y; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<KRPixel64> dst(w * h, kBlank);
        KRPixel64CopyTransformed(dst.data(), w, h, 0, 0, src.data(), w, h, row.m, w, h, nullptr);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                EXPECT_TRUE(Same(dst[y * w + x], src[row.sy(x, y) * w + row.sx(x, y)])) << x << "," << y;
    }
}

TEST(KRPixel64CopyTransformed, QuarterTurnAndClip)
{
    // A 3 x 2 source turned into a 2 x 3 destination: destination (x, y) reads source (y, 1 - x).
    const std::vector<KRPixel64> src = Numbered(6);
    std::vector<KRPixel64> dst(6, kBlank);
    KRPixel64CopyTransformed(dst.data(), 2, 3, 0, 0, src.data(), 3, 2, Matrix(0, -1, 1, 0, 0, 1), 2, 3, nullptr);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 2; x++)
            EXPECT_TRUE(Same(dst[y * 2 + x], src[(1 - x) * 3 + y])) << x << "," << y;

    // Only the sources inside the clip (column 0) are copied; the rest stays.
    std::vector<KRPixel64> clipped(6, kBlank);
    VMRect clip(0, 0, 1, 2);
    KRPixel64CopyTransformed(clipped.data(), 3, 2, 0, 0, src.data(), 3, 2, Matrix(1, 0, 0, 1, 0, 0), 3, 2, &clip);
    for (int i = 0; i < 6; i++)
        EXPECT_TRUE(Same(clipped[i], i % 3 == 0 ? src[i] : kBlank)) << i;
}

// A clip reaching past the source once read beyond the buffer; a negative x once wrote before the row.
TEST(KRPixel64CopyTransformed, StaysInsideBothBuffers)
{
    // The 2 x 1 source is the first row of a block whose second row is marked.
    std::vector<KRPixel64> block = Numbered(4);
    block[2] = block[3] = KRPixel64{0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    std::vector<KRPixel64> dst(6, kBlank); // 3 x 2
    VMRect clip(-10, -10, 10, 10);
    KRPixel64CopyTransformed(dst.data(), 3, 2, -1, 0, block.data(), 2, 1, Matrix(1, 0, 0, 1, 0, 0), 10, 10, &clip);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        EXPECT_NE(dst[i].r, 0xDEAD);
    }
    EXPECT_TRUE(Same(dst[0], block[0]));
    EXPECT_TRUE(Same(dst[1], block[1]));
    EXPECT_TRUE(Same(dst[2], kBlank));
    EXPECT_TRUE(Same(dst[3], kBlank)); // source row 1 is outside the 2 x 1 source
    KRPixel64CopyTransformed(nullptr, 3, 2, 0, 0, block.data(), 2, 1, Matrix(1, 0, 0, 1, 0, 0), 3, 2, nullptr);
}

// ---------------------------------------------------------------------------------------------------------

struct Quad {
    KRVector2Dbl p[4];
};

Quad Rect(double x0, double y0, double x1, double y1)
{
    return Quad{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
}

const Quad kIdentitySource = Rect(0, 0, 1, 1);

// Pixel i is {256i, 512i, 768i, 0xFF00}: one unit of difference cannot make a pixel look like its neighbour.
std::vector<KRPixel64> Spaced(int n)
{
    std::vector<KRPixel64> v(n);
    for (int i = 0; i < n; i++)
        v[i] = KRPixel64{uint16_t(256 * i), uint16_t(512 * i), uint16_t(768 * i), 0xFF00};
    return v;
}

// Every destination pixel is its own source pixel; the colour may lose one unit of the 0xFF00 scale to the
// normalisation (trunc((65280 / Σ) × Σc/65280) lands just below an integer for some values).
void ExpectSamePlace(const std::vector<KRPixel64>& got, const std::vector<KRPixel64>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
        SCOPED_TRACE(testing::Message() << "pixel " << i);
        EXPECT_NEAR(got[i].r, want[i].r, 1);
        EXPECT_NEAR(got[i].g, want[i].g, 1);
        EXPECT_NEAR(got[i].b, want[i].b, 1);
        EXPECT_NEAR(got[i].a, want[i].a, 1);
    }
}

// The patch widens each edge by one pixel, so the quad through the centres of the corner pixels,
// (0, 0)-(w - 1, h - 1), lays a w x h source exactly onto w x h pixels.
TEST(KRPixel64DrawQuad, IdentityQuadsReproduceTheSource)
{
    const int w = 7, h = 5;
    std::vector<KRPixel64> src = Spaced(w * h);
    src[3].a = 0x8000; // a half-transparent pixel keeps its colour and alpha
    const Quad dstQuad = Rect(0, 0, w - 1, h - 1);
    for (bool bilinear : {false, true}) {
        for (int rule : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "bilinear " << bilinear << " rule " << rule);
            std::vector<KRPixel64> dst(w * h, kBlank);
            KRPixel64DrawQuad(dst.data(), w, h, src.data(), w, h, dstQuad.p, kIdentitySource.p, 0, 0, bilinear, nullptr,
                              rule, false, nullptr);
            ExpectSamePlace(dst, src);
        }
    }
}

TEST(KRPixel64DrawQuad, CornerOrdersJoinDifferentCorners)
{
    const int w = 4, h = 4;
    const std::vector<KRPixel64> src = Spaced(w * h);
    // The same rectangle with its corners listed so that each order joins them into the plain rectangle.
    const Quad quads[3] = {
        {{{0, 0}, {3, 0}, {3, 3}, {0, 3}}},
        {{{0, 0}, {3, 0}, {0, 3}, {3, 3}}},
        {{{3, 0}, {0, 3}, {3, 3}, {0, 0}}},
    };
    const Quad sources[3] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {{{1, 0}, {0, 1}, {1, 1}, {0, 0}}},
    };
    for (int order = 0; order < 3; order++) {
        SCOPED_TRACE(order);
        std::vector<KRPixel64> dst(w * h, kBlank);
        KRPixel64DrawQuad(dst.data(), w, h, src.data(), w, h, quads[order].p, sources[order].p, order, 0, false,
                          nullptr, 0, false, nullptr);
        ExpectSamePlace(dst, src);
    }
    std::vector<KRPixel64> dst(w * h, kBlank);
    KRPixel64DrawQuad(dst.data(), w, h, src.data(), w, h, quads[0].p, sources[0].p, 3, 0, false, nullptr, 0, false,
                      nullptr);
    EXPECT_TRUE(Same(dst[5], kBlank));
}

TEST(KRPixel64DrawQuad, MirroredSourceQuadFlipsTheImage)
{
    const int w = 6, h = 3;
    const std::vector<KRPixel64> src = Spaced(w * h);
    const Quad mirrored{{{1, 0}, {0, 0}, {0, 1}, {1, 1}}};
    std::vector<KRPixel64> dst(w * h, kBlank), want(w * h);
    KRPixel64DrawQuad(dst.data(), w, h, src.data(), w, h, Rect(0, 0, w - 1, h - 1).p, mirrored.p, 0, 0, false, nullptr,
                      0, false, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            want[y * w + x] = src[y * w + (w - 1 - x)];
    ExpectSamePlace(dst, want);
}

// A 4 x 2 source shown at twice its width: destination pixel 3 samples source x 1.75, whose bilinear taps are
// columns 1 (weight 0.75) and 2 (weight 0.25). With a sampling rectangle of columns 0 and 1 the second tap lies
// outside: rule 0 drops it, rule 1 reads column 1 again, rule 2 reads column 0 (the rectangle repeats).
TEST(KRPixel64DrawQuad, EdgeRulesForTapsOutsideTheSamplingRectangle)
{
    const KRPixel64 c0{0xFF00, 0, 0, 0xFF00}, c1{0, 0xFF00, 0, 0xFF00}, c2{0, 0, 0xFF00, 0xFF00};
    std::vector<KRPixel64> src = {c0, c1, c2, c2, c0, c1, c2, c2};
    const Quad dstQuad = Rect(0, 0, 7, 1);
    VMRect sampling(0, 0, 2, 2);
    struct Row {
        int rule;
        KRPixel64 expected;
    };
    const Row rows[] = {
        {0, KRPixel64{0, 0xFF00, 0, uint16_t(0.75 * 65280)}},
        {1, c1},
        {2, KRPixel64{uint16_t(65280.0 / 1.0 * (0xFF00 * (0.25 * 0xFF00 / 65280.0 / 65280.0))),
                      uint16_t(65280.0 / 1.0 * (0xFF00 * (0.75 * 0xFF00 / 65280.0 / 65280.0))), 0, 0xFF00}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        std::vector<KRPixel64> dst(16, kBlank);
        KRPixel64DrawQuad(dst.data(), 8, 2, src.data(), 4, 2, dstQuad.p, kIdentitySource.p, 0, 0, true, &sampling,
                          row.rule, false, nullptr);
        const KRPixel64& p = dst[3];
        EXPECT_NEAR(p.r, row.expected.r, 1);
        EXPECT_NEAR(p.g, row.expected.g, 1);
        EXPECT_EQ(p.b, row.expected.b);
        EXPECT_NEAR(p.a, row.expected.a, 1);
        // Pixel 7 samples x 3.75: every tap lies outside, so only rule 0 could draw it, and its taps are empty.
        EXPECT_TRUE(Same(dst[7], kBlank));
    }
}

TEST(KRPixel64DrawQuad, FadingLowersAlphaNearTheEdges)
{
    // Source x 1.75 of a sampling rectangle (0, 0)-(2, 2): the inside weight is 0.75, below 0.85.
    std::vector<KRPixel64> src(8, KRPixel64{0x4000, 0x4000, 0x4000, 0xFF00});
    const Quad dstQuad = Rect(0, 0, 7, 1);
    VMRect sampling(0, 0, 2, 2);
    std::vector<KRPixel64> faded(16, kBlank), plain(16, kBlank);
    KRPixel64DrawQuad(faded.data(), 8, 2, src.data(), 4, 2, dstQuad.p, kIdentitySource.p, 0, 0, true, &sampling, 1,
                      true, nullptr);
    KRPixel64DrawQuad(plain.data(), 8, 2, src.data(), 4, 2, dstQuad.p, kIdentitySource.p, 0, 0, true, &sampling, 1,
                      false, nullptr);
    EXPECT_EQ(plain[3].a, 0xFF00);
    EXPECT_NEAR(faded[3].a, 65280.0 * 0.75 / 0.85, 1);
    EXPECT_EQ(faded[1].a, 0xFF00); // both taps inside
}

TEST(KRPixel64DrawQuad, QualityAveragesSamples)
{
    // A 2 x 1 checker squeezed onto one pixel: more samples bring it towards the mean.
    std::vector<KRPixel64> src = {{0, 0, 0, 0xFF00}, {0xFF00, 0xFF00, 0xFF00, 0xFF00}};
    const Quad dstQuad{{{0, 0}, {0.2, 0}, {0.2, 0.2}, {0, 0.2}}};
    for (uint8_t quality : {uint8_t(0), uint8_t(4), uint8_t(255)}) {
        SCOPED_TRACE(int(quality));
        KRPixel64 dst = kBlank;
        KRPixel64DrawQuad(&dst, 1, 1, src.data(), 2, 1, dstQuad.p, kIdentitySource.p, 0, quality, false, nullptr, 0,
                          false, nullptr);
        if (quality == 0)
            EXPECT_TRUE(dst.r == 0 || dst.r == 0xFF00);
        else
            EXPECT_TRUE(dst.r > 0x1000 && dst.r < 0xEF00) << dst.r;
    }
}

TEST(KRPixel64DrawQuad, DegenerateOrEmptyInputDrawsNothing)
{
    const std::vector<KRPixel64> src = Numbered(16);
    const Quad point{{{2, 2}, {2, 2}, {2, 2}, {2, 2}}};
    VMRect empty(0, 0, 0, 4);
    struct Row {
        const char* what;
        Quad quad;
        int srcWidth;
        const VMRect* sampling;
        const VMRect* mapping;
    };
    const Row rows[] = {
        {"all corners equal", point, 4, nullptr, nullptr},
        {"empty source", Rect(0, 0, 3, 3), 0, nullptr, nullptr},
        {"empty sampling rectangle", Rect(0, 0, 3, 3), 4, &empty, nullptr},
        {"empty mapping rectangle", Rect(0, 0, 3, 3), 4, nullptr, &empty},
        {"quad left of the destination", Rect(-9, 0, -5, 3), 4, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<KRPixel64> dst(16, kBlank);
        KRPixel64DrawQuad(dst.data(), 4, 4, src.data(), row.srcWidth, 4, row.quad.p, kIdentitySource.p, 0, 0, true,
                          row.sampling, 1, false, row.mapping);
        for (const KRPixel64& p : dst)
            EXPECT_TRUE(Same(p, kBlank));
    }
}

// ---------------------------------------------------------------------------------------------------------

std::vector<int> Drawn(const std::vector<KRPixel64>& buffer)
{
    std::vector<int> v;
    for (int i = 0; i < int(buffer.size()); i++)
        if (!Same(buffer[i], kBlank))
            v.push_back(i);
    return v;
}

TEST(KRPixel64DrawLine, ClipsAndSteps)
{
    // A 6 x 4 buffer; the expected pixels by index y * 6 + x.
    struct Row {
        const char* what;
        int x1, y1, x2, y2;
        std::vector<int> pixels;
    };
    const Row rows[] = {
        {"a point is one pixel", 5, 3, 5, 3, {23}},
        {"horizontal", 1, 1, 4, 1, {7, 8, 9, 10}},
        {"vertical, ends swapped", 2, 3, 2, 0, {2, 8, 14, 20}},
        {"diagonal", 0, 0, 3, 3, {0, 7, 14, 21}},
        {"shallow: x major, y steps at the midpoint", 0, 0, 5, 1, {0, 1, 2, 9, 10, 11}},
        {"wholly left of the buffer", -5, 0, -1, 3, {}},
        {"wholly below", 0, 4, 5, 9, {}},
        {"clipped at both sides", -2, 1, 8, 1, {6, 7, 8, 9, 10, 11}},
        {"clipped at top and bottom", 1, -3, 1, 9, {1, 7, 13, 19}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<KRPixel64> buffer(24, kBlank);
        KRPixel64DrawLine(buffer.data(), 6, 4, row.x1, row.y1, row.x2, row.y2);
        EXPECT_EQ(Drawn(buffer), row.pixels);
        for (int i : Drawn(buffer))
            EXPECT_TRUE(Same(buffer[i], KRPixel64{0, 0, 0, 0xFF00}));
    }
    KRPixel64DrawLine(nullptr, 6, 4, 0, 0, 5, 3);
}

TEST(KRPixel64DrawLine, FarEndPointsStayInside)
{
    std::vector<KRPixel64> buffer(100, kBlank);
    KRPixel64DrawLine(buffer.data(), 10, 10, -2000000000, -2000000000, 2000000000, 2000000000);
    EXPECT_EQ(Drawn(buffer), (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 99}));
    KRPixel64DrawLine(buffer.data(), 10, 10, 2147483647, 5, -2147483647 - 1, 5);
    EXPECT_EQ(Drawn(buffer).size(), 19u);
}

// The dash colour of a pixel, as the index of its entry (0 ... 7) in the cycle.
int DashEntry(const KRPixel64& p)
{
    static const uint16_t greys[4] = {0x0000, 0x4000, 0xC000, 0xFF00};
    for (int k = 0; k < 4; k++)
        if (p.r == greys[k])
            return k; // entries k and 7 - k share a colour
    return -1;
}

TEST(KRPixel64DrawDashedLine, CyclesEveryEightPixels)
{
    std::vector<KRPixel64> buffer(20, kBlank);
    double end = KRPixel64DrawDashedLine(buffer.data(), 20, 1, 0, 0, 19, 0, 0.0);
    EXPECT_DOUBLE_EQ(end, 19.0);
    const int expected[8] = {0, 1, 2, 3, 3, 2, 1, 0};
    for (int x = 0; x < 20; x++)
        EXPECT_EQ(DashEntry(buffer[x]), expected[x % 8]) << x;
}

TEST(KRPixel64DrawDashedLine, ChainedSegmentsContinueThePattern)
{
    std::vector<KRPixel64> whole(30, kBlank), chained(30, kBlank);
    KRPixel64DrawDashedLine(whole.data(), 30, 1, 0, 0, 29, 0, 0.0);
    double phase = KRPixel64DrawDashedLine(chained.data(), 30, 1, 0, 0, 11, 0, 0.0);
    phase = KRPixel64DrawDashedLine(chained.data(), 30, 1, 11, 0, 20, 0, phase);
    phase = KRPixel64DrawDashedLine(chained.data(), 30, 1, 20, 0, 29, 0, phase);
    EXPECT_DOUBLE_EQ(phase, 29.0);
    for (int x = 0; x < 30; x++)
        EXPECT_TRUE(Same(chained[x], whole[x])) << x;
}

TEST(KRPixel64DrawDashedLine, PhaseFollowsSwappedAndClippedEnds)
{
    // Drawn bottom-up, the line is ordered by y: the far end (y 0) carries phase + length.
    std::vector<KRPixel64> up(10, kBlank), down(10, kBlank);
    KRPixel64DrawDashedLine(up.data(), 1, 10, 0, 9, 0, 0, 0.0);
    KRPixel64DrawDashedLine(down.data(), 1, 10, 0, 0, 0, 9, 0.0);
    for (int y = 0; y < 10; y++)
        EXPECT_TRUE(Same(up[y], down[9 - y])) << y;

    // Clipping four pixels at the left and three at the right moves both phases: the visible pixels match the
    // unclipped line.
    std::vector<KRPixel64> wide(17, kBlank), clipped(10, kBlank);
    double whole = KRPixel64DrawDashedLine(wide.data(), 17, 1, 0, 0, 16, 0, 1.0);
    double cut = KRPixel64DrawDashedLine(clipped.data(), 10, 1, -4, 0, 12, 0, 1.0);
    EXPECT_DOUBLE_EQ(cut, whole);
    for (int x = 0; x < 10; x++)
        EXPECT_TRUE(Same(clipped[x], wide[x + 4])) << x;
}

// A negative phase once indexed before the colour table; it is now taken modulo the period.
TEST(KRPixel64DrawDashedLine, NegativePhaseWrapsIntoThePeriod)
{
    std::vector<KRPixel64> negative(8, kBlank), positive(8, kBlank);
    EXPECT_DOUBLE_EQ(KRPixel64DrawDashedLine(negative.data(), 8, 1, 0, 0, 7, 0, -3.0), 4.0);
    KRPixel64DrawDashedLine(positive.data(), 8, 1, 0, 0, 7, 0, 5.0);
    for (int x = 0; x < 8; x++)
        EXPECT_TRUE(Same(negative[x], positive[x])) << x;
}

TEST(KRPixel64DrawDashedLine, ReturnsPhasePlusLengthWhateverIsDrawn)
{
    std::vector<KRPixel64> buffer(4, kBlank);
    EXPECT_DOUBLE_EQ(KRPixel64DrawDashedLine(buffer.data(), 2, 2, 10, 10, 13, 14, 2.5), 7.5);
    EXPECT_DOUBLE_EQ(KRPixel64DrawDashedLine(nullptr, 2, 2, 0, 0, 0, 0, 1.0), 1.0);
    EXPECT_TRUE(Drawn(buffer).empty());
    // A NaN phase draws nothing rather than indexing with garbage.
    KRPixel64DrawDashedLine(buffer.data(), 2, 2, 0, 0, 1, 1, std::nan(""));
    EXPECT_TRUE(Drawn(buffer).empty());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

namespace {

// The per-pixel form the row copy replaces: every destination pixel asks the matrix for its source.
void PlainCopyTransformed(std::vector<KRPixel64>& dst, int dw, int dh, int x, int y, const std::vector<KRPixel64>& src,
                          int sw, int sh, const KRMatrix3Int& m, int w, int h, const VMRect& clip)
{
    const int left = std::max({clip.left, 0}), top = std::max({clip.top, 0});
    const int right = std::min(clip.right, sw), bottom = std::min(clip.bottom, sh);
    for (int dy = std::max(y, 0); dy < std::min(y + h, dh); dy++) {
        for (int dx = std::max(x, 0); dx < std::min(x + w, dw); dx++) {
            const long long sx = (long long)dx * m.m[0] + (long long)dy * m.m[3] + m.m[6];
            const long long sy = (long long)dx * m.m[1] + (long long)dy * m.m[4] + m.m[7];
            if (sx >= left && sx < right && sy >= top && sy < bottom)
                dst[size_t(dy) * dw + dx] = src[size_t(sy) * sw + sx];
        }
    }
}

} // namespace

// The row copy finds each row's run inside the clip by solving the matrix; a run computed one pixel too
// long would read outside the clip, one too short would leave a pixel behind.
TEST(KRPixel64CopyTransformed, RowRunsMatchThePerPixelForm)
{
    const int sw = 13, sh = 9, dw = 17, dh = 15;
    const std::vector<KRPixel64> src = Numbered(sw * sh);
    // The eight orientations of a block, each placed so that part of it falls outside the clip or the buffer.
    const int turns[8][4] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {1, 0, 0, -1}, {-1, 0, 0, -1},
                             {0, 1, 1, 0},  {0, -1, 1, 0}, {0, 1, -1, 0}, {0, -1, -1, 0}};
    uint32_t seed = 7;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    // The copy of a source sw x sh into a destination dw x dh against the per-pixel form.
    const auto same = [](const std::vector<KRPixel64>& source, int sw, int sh, int dw, int dh, const KRMatrix3Int& m,
                         const VMRect& clip, int x, int y, int w, int h) {
        std::vector<KRPixel64> fast(size_t(dw) * dh, kBlank), plain(size_t(dw) * dh, kBlank);
        KRPixel64CopyTransformed(fast.data(), dw, dh, x, y, source.data(), sw, sh, m, w, h, &clip);
        PlainCopyTransformed(plain, dw, dh, x, y, source, sw, sh, m, w, h, clip);
        return std::memcmp(fast.data(), plain.data(), fast.size() * sizeof(KRPixel64)) == 0;
    };
    for (int trial = 0; trial < 200; trial++) {
        const int* t = turns[trial % 8];
        const KRMatrix3Int m = Matrix(t[0], t[1], t[2], t[3], next(31) - 15, next(31) - 15);
        const VMRect clip(next(6) - 2, next(5) - 2, 6 + next(10), 4 + next(8));
        const int x = next(9) - 3, y = next(9) - 3, w = next(20), h = next(20);
        ASSERT_TRUE(same(src, sw, sh, dw, dh, m, clip, x, y, w, h)) << "trial " << trial;
    }
    // Turned rows are copied in bands of rows and runs of columns: these runs cross both.
    const int bw = 150, bh = 110;
    const std::vector<KRPixel64> large = Numbered(bw * bh);
    for (int trial = 0; trial < 64; trial++) {
        const int* t = turns[trial % 8];
        const KRMatrix3Int m = Matrix(t[0], t[1], t[2], t[3], next(301) - 150, next(301) - 150);
        const VMRect clip(next(40) - 20, next(40) - 20, 75 + next(150), 55 + next(110));
        const int x = next(60) - 20, y = next(60) - 20, w = next(190), h = next(180);
        ASSERT_TRUE(same(large, bw, bh, 170, 160, m, clip, x, y, w, h)) << "large trial " << trial;
    }
}

// The nearest form must land every pixel where the general drawing's single nearest sample lands, copy the
// colour unchanged (the general drawing may lose one unit to its normalisation) and leave every pixel the
// patch misses as it was.
TEST(KRPixel64DrawQuadNearest, MatchesTheGeneralDrawingWithOneNearestSample)
{
    const int sw = 12, sh = 9, dw = 40, dh = 40;
    const std::vector<KRPixel64> src = Spaced(sw * sh);
    const VMRect clip(1, 0, 11, 9);
    const Quad quads[] = {
        Quad{{{20.0, 5.0}, {30.39, 11.0}, {25.89, 18.79}, {15.5, 12.79}}}, // turned by 30 degrees
        Quad{{{3.0, 4.0}, {30.0, 2.5}, {33.0, 25.0}, {6.0, 30.0}}},         // a general quad, enlarged
        Quad{{{30.0, 30.0}, {22.0, 31.0}, {21.0, 36.0}, {31.0, 37.0}}},     // mirrored
        Quad{{{5.0, 5.0}, {25.0, 5.0}, {8.0, 15.0}, {22.0, 15.0}}},         // crossed
    };
    for (int order = 0; order < 3; order++) {
        for (size_t q = 0; q < sizeof(quads) / sizeof(quads[0]); q++) {
            SCOPED_TRACE(testing::Message() << "quad " << q << ", order " << order);
            std::vector<KRPixel64> nearest(size_t(dw) * dh, kBlank), general(size_t(dw) * dh, kBlank);
            KRPixel64DrawQuadNearest(nearest.data(), dw, dh, src.data(), sw, sh, quads[q].p, kIdentitySource.p, order,
                                     &clip, &clip);
            KRPixel64DrawQuad(general.data(), dw, dh, src.data(), sw, sh, quads[q].p, kIdentitySource.p, order, 0, false,
                              &clip, kKRQuadEdgeClamp, false, &clip);
            int written = 0;
            for (size_t i = 0; i < nearest.size(); i++) {
                SCOPED_TRACE(testing::Message() << "pixel " << i % dw << ", " << i / dw);
                if (Same(general[i], kBlank)) {
                    ASSERT_TRUE(Same(nearest[i], kBlank));
                    continue;
                }
                written++;
                // Spaced pixels differ by 256 a step, so the nearest source pixel is the one within 1.
                ASSERT_NEAR(nearest[i].r, general[i].r, 1);
                ASSERT_NEAR(nearest[i].g, general[i].g, 1);
                ASSERT_EQ(nearest[i].r % 256, 0);
                ASSERT_EQ(nearest[i].a, 0xFF00);
            }
            EXPECT_GT(written, 20);
        }
    }
}

// The fixed-point walk of a parallelogram must choose every source pixel the doubles choose. Seeded
// parallelograms: turned, mirrored and scaled ones, and the hard ones whose source positions fall on pixel
// edges (quarter turns and whole scales at whole or half-pixel places, tiny turns, eighth turns), under
// sampling and mapping rectangles that cut them; destination pixels the patch misses keep their value.
TEST(KRPixel64DrawQuadNearest, TheWalkMatchesThePlainFormBitForBit)
{
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    auto real = [&next](double lo, double hi) { return lo + (hi - lo) * double(next() >> 11) * 0x1p-53; };
    const double pi = 3.14159265358979323846;
    const KRVector2Dbl whole[4] = {{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}};
    const KRVector2Dbl inner[4] = {{0.25, 0.125}, {0.875, 0.125}, {0.875, 1.0}, {0.25, 1.0}};
    // Enough trials for the rare run whose first or last pixel lies on a sampling edge by the doubles' last bit.
    for (int trial = 0; trial < 20000; trial++) {
        const int sw = 1 + int(next() % 40), sh = 1 + int(next() % 40), dw = 1 + int(next() % 90),
                  dh = 1 + int(next() % 90);
        std::vector<KRPixel64> src = Numbered(sw * sh);
        for (int i = 0; i < sw * sh; i += 5)
            src[i].a = 0; // transparent pixels leave the destination as it was
        double ox = real(-20, dw + 20), oy = real(-20, dh + 20);
        double angle = real(0, 2 * pi), scale = std::exp(real(-2, 2)), scale2 = scale;
        switch (trial % 5) {
        case 0: // quarter turns at whole scales, on whole or half pixels
            angle = double(next() % 4) * pi / 2;
            scale = scale2 = double(1 + next() % 3);
            ox = std::floor(ox) + (next() % 2 ? 0.5 : 0.0);
            oy = std::floor(oy) + (next() % 2 ? 0.5 : 0.0);
            break;
        case 1: // eighth turns at half scales, on quarter pixels
            angle = double(next() % 8) * pi / 4;
            scale = scale2 = double(1 + next() % 3) * 0.5;
            ox = std::floor(ox) + 0.25 * double(next() % 4);
            oy = std::floor(oy) + 0.25 * double(next() % 4);
            break;
        case 2: // a hair off a quarter turn
            angle = double(next() % 4) * pi / 2 + real(-1e-9, 1e-9);
            break;
        case 3: // unequal scales
            scale2 = scale * std::exp(real(-1, 1));
            break;
        default:
            break;
        }
        const double ex = std::cos(angle) * scale * sw, ey = std::sin(angle) * scale * sw;
        double fx = -std::sin(angle) * scale2 * sh, fy = std::cos(angle) * scale2 * sh;
        if (next() % 4 == 0) { // mirrored
            fx = -fx;
            fy = -fy;
        }
        const KRVector2Dbl quad[4] = {{ox, oy}, {ox + ex, oy + ey}, {ox + ex + fx, oy + ey + fy}, {ox + fx, oy + fy}};
        const KRVector2Dbl* source = next() % 3 == 0 ? inner : whole;
        const VMRect clip(int(next() % 3), int(next() % 3), sw - int(next() % 3), sh - int(next() % 3));
        const VMRect* sampling = next() % 2 ? &clip : nullptr;
        const VMRect* mapping = next() % 2 ? &clip : nullptr;
        const int order = int(next() % 3);
        std::vector<KRPixel64> walked(size_t(dw) * dh, kBlank), plain(size_t(dw) * dh, kBlank);
        KRPixel64DrawQuadNearest(walked.data(), dw, dh, src.data(), sw, sh, quad, source, order, sampling, mapping);
        KRPixel64DrawQuadNearestPlain(plain.data(), dw, dh, src.data(), sw, sh, quad, source, order, sampling, mapping);
        for (size_t i = 0; i < walked.size(); i++)
            ASSERT_TRUE(Same(walked[i], plain[i])) << "trial " << trial << ", pixel " << i % dw << ", " << i / dw;
    }
}
