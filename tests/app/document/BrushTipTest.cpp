#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/document/BrushTipRows.h"
#include "tests/app/document/BrushTestSupport.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// An effect tool seen from the tip: it skips every third pixel, tints the others by position and
// refuses dabs whose area starts at the left edge.
class FakeEffect : public BrushTipEffectSource {
public:
    bool PrepareEffectSource(int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        prepared = VMRect(left, top, right, bottom);
        return left != 0;
    }
    bool ComputeEffectPixel(int32_t x, int32_t y, KRPixel64& source) override
    {
        if ((x + 2 * y) % 3 == 0)
            return false;
        source.r = uint16_t(x * 300);
        source.a = uint16_t(source.a / 2 + (y & 1) * 1000);
        return true;
    }
    VMRect prepared;
};

// The plain forms of the two stamps, written from their steps one sample at a time.
struct Reference {
    static void Put(KRPixel64& d, KRPixel64 s, bool over)
    {
        if (over) {
            if (s.a == 0)
                return;
            double a = s.a / 65280.0, b = d.a / 65280.0;
            double o = a + b - a * b;
            d.r = uint16_t(int32_t((s.r * a + d.r * (1 - a) * b) / o));
            d.g = uint16_t(int32_t((s.g * a + d.g * (1 - a) * b) / o));
            d.b = uint16_t(int32_t((s.b * a + d.b * (1 - a) * b) / o));
            d.a = uint16_t(int32_t(o * 65280));
        } else if (d.a < s.a) {
            d = s;
        }
    }

    static void Pixel(KRPixel64* buffer, int width, int x, int y, uint32_t colour, uint32_t alpha, bool over,
                      FakeEffect* effect)
    {
        KRPixel64 s{uint16_t(((colour >> 16) & 0xFF) << 8), uint16_t(((colour >> 8) & 0xFF) << 8),
                    uint16_t((colour & 0xFF) << 8), uint16_t(alpha)};
        if (effect && !effect->ComputeEffectPixel(x, y, s))
            return;
        Put(buffer[y * width + x], s, over);
    }

    static void Stamp(const BrushTip& tip, KRPixel64* buffer, int width, int height, int x, int y, uint32_t colour,
                      uint32_t opacity, bool over, FakeEffect* effect)
    {
        const int n = tip.maskSide;
        const int left = x - n / 2, top = y - n / 2;
        if (effect) {
            int l = std::max(left, 0), t = std::max(top, 0);
            int r = std::min(left + n, width), b = std::min(top + n, height);
            if (l >= r || t >= b || !effect->PrepareEffectSource(l, t, r - 1, b - 1))
                return;
        }
        for (int my = 0; my < n; my++)
            for (int mx = 0; mx < n; mx++) {
                const int px = left + mx, py = top + my;
                const uint32_t v = tip.mask[my * n + mx];
                if (px < 0 || py < 0 || px >= width || py >= height || v == 0)
                    continue;
                Pixel(buffer, width, px, py, colour, (v * opacity + 12700) / 65280, over, effect);
            }
    }

    static int Round(double t, int size10, int n)
    {
        double e = (t / size10 + 0.5) * n;
        return e >= n / 2 ? int(e + 0.5) : int(e - 0.5);
    }

    static int WrapInto(int64_t v, int period)
    {
        int64_t r = v % period;
        return int(r < 0 ? r + period : r);
    }

    static void StampTransformed(const BrushTip& tip, KRPixel64* buffer, int width, int height, int x10, int y10,
                                 int size10, uint32_t colour, uint32_t opacity, int angle, bool over,
                                 FakeEffect* effect)
    {
        const int n = tip.maskSide;
        int turn = angle % 360;
        double c = 1, s = 0;
        int box = size10;
        if (turn != 0) {
            double radians = turn * 0.01745329238474369;
            c = std::cos(radians);
            s = std::sin(radians);
            box = int((std::fabs(c) + std::fabs(s)) * size10 + 0.5);
        }
        KRBitmap* tex = tip.texture;
        double w = c, v = s;
        bool transformed = turn != 0;
        if (tex && tip.textureScale != 0) {
            int S = tip.textureScale;
            double k = S < 1 ? (100 - S) / 100.0 : 100.0 / (S + 100);
            w = k * c;
            v = k * s;
            transformed = true;
        }
        const int u = box / 2;
        const int left10 = x10 - u, top10 = y10 - u;
        const int c0 = left10 / 10, c1 = (left10 + box - 1) / 10, r0 = top10 / 10, r1 = (top10 + box - 1) / 10;
        if (c0 >= width || c1 < 0 || r0 >= height || r1 < 0)
            return;
        const int x0 = std::max(c0, 0), x1 = std::min(c1, width - 1), y0 = std::max(r0, 0), y1 = std::min(r1, height - 1);
        if (x0 > x1 || y0 > y1)
            return;
        if (effect && !effect->PrepareEffectSource(x0, y0, x1, y1))
            return;
        for (int i = y0; i <= y1; i++)
            for (int j = x0; j <= x1; j++) {
                uint32_t sum = 0;
                for (int k = 0; k < 10; k++)
                    for (int l = 0; l < 10; l++) {
                        int tx = 10 * j - left10 + l, ty = 10 * i - top10 + k;
                        int col, row;
                        if (turn == 0) {
                            col = int(int64_t(n) * tx / size10);
                            row = int(int64_t(n) * ty / size10);
                        } else {
                            int dx = tx - u, dy = ty - u;
                            col = Round(dx * c + dy * s, size10, n);
                            row = Round(dy * c - dx * s, size10, n);
                        }
                        if (col >= 0 && col < n && row >= 0 && row < n)
                            sum += tip.mask[row * n + col];
                    }
                uint32_t I = sum / 100;
                if (I == 0)
                    continue;
                if (tex) {
                    const int W = tex->GetWidth(), H = tex->GetHeight();
                    if (transformed) {
                        uint32_t M = 0;
                        for (int k = 0; k < 10; k++)
                            for (int l = 0; l < 10; l++) {
                                int tc = WrapInto(int64_t((j + l / 10.0) * w + (i + k / 10.0) * v), W);
                                int tr = WrapInto(int64_t((i + k / 10.0) * w - (j + l / 10.0) * v), H);
                                M += 255 - tex->ReadIndexRow(tr)[tc];
                            }
                        I = I * M / 25500;
                    } else {
                        I = (255 - tex->ReadIndexRow(i % H)[j % W]) * I / 255;
                    }
                }
                uint32_t Q = (opacity * I + 12700) / 65280;
                uint32_t A = tip.smooth ? Q : (Q ? 65280 : 0);
                Pixel(buffer, width, j, i, colour, A, over, effect);
            }
    }
};

std::vector<KRPixel64> RandomBuffer(std::mt19937& random, int count)
{
    std::vector<KRPixel64> pixels(count);
    for (KRPixel64& p : pixels) {
        uint32_t bits = random();
        p = KRPixel64{uint16_t(bits & 0xFF00), uint16_t((bits << 8) & 0xFF00), uint16_t(random() % 65281),
                      uint16_t((bits >> 16) % 3 == 0 ? 0 : random() % 65281)};
    }
    return pixels;
}

// The AVX2 kernels also need FMA; the program picks them only when both are there.
bool HasAVX2()
{
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}

// The kernel sets a stamp can run on this processor, the baseline first: each is chosen for the process
// in turn while a test stamps, and the widest is put back when the choice goes out of scope.
std::vector<KRBlendSpanSet> TipKernelSets()
{
    std::vector<KRBlendSpanSet> sets{KRBlendSpanSet::SSE2};
    if (KRHasBlendSpanSet(KRBlendSpanSet::AVX2))
        sets.push_back(KRBlendSpanSet::AVX2);
    return sets;
}

class KernelSetChoice {
public:
    explicit KernelSetChoice(KRBlendSpanSet set) : before(KRGetBlendSpanSet())
    {
        EXPECT_TRUE(KRSetBlendSpanSet(set));
    }
    ~KernelSetChoice() { KRSetBlendSpanSet(before); }
    KernelSetChoice(const KernelSetChoice&) = delete;
    KernelSetChoice& operator=(const KernelSetChoice&) = delete;

private:
    KRBlendSpanSet before;
};

bool SameBuffers(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b, int width, int* firstX, int* firstY)
{
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], sizeof(KRPixel64)) != 0) {
            *firstX = int(i % width);
            *firstY = int(i / width);
            return false;
        }
    return true;
}

} // namespace

TEST(BrushTipTest, StampsMatchThePlainReferenceBitForBit)
{
    const int width = 61, height = 47;
    std::mt19937 random(27);
    KRBitmap* tile = GreyBitmap(13, 7, [](int x, int y) { return (x * 37 + y * 91) & 0xFF; });
    KRBitmap* pattern = GreyBitmap(9, 14, [&](int, int) { return random() % 4 == 0 ? 255 : random() & 0xFF; });
    // A picture many times the dabs' size: each pixel's samples spread over many mask values.
    KRBitmap* large = GreyBitmap(83, 70, [&](int, int) { return random() % 4 == 0 ? 255 : random() & 0xFF; });
    struct Kind {
        const char* what;
        int size, blur;
        bool smooth;
        KRBitmap* picture;
        bool textured;
    } kinds[] = {
        {"smooth disc", 7, 0, true, nullptr, false},    {"soft disc", 12, 60, true, nullptr, false},
        {"hard disc", 9, -1, false, nullptr, false},    {"pattern", 0, 0, true, pattern, false},
        {"hard pattern", 0, 0, false, pattern, false},  {"large pattern", 0, 0, true, large, false},
        {"tile", 10, 30, true, nullptr, true},          {"hard tile", 5, -1, false, nullptr, true},
        {"single pixel", 1, -1, false, nullptr, false},
    };
    // Every kind on every kernel set the processor has.
    std::vector<std::pair<KRBlendSpanSet, const Kind*>> runs;
    for (KRBlendSpanSet set : TipKernelSets())
        for (const Kind& kind : kinds)
            runs.emplace_back(set, &kind);
    for (const auto& [set, kindOf] : runs) {
        const Kind& kind = *kindOf;
        const KernelSetChoice choice(set);
        SCOPED_TRACE(KRBlendSpanSetName(set));
        SCOPED_TRACE(kind.what);
        BrushTip tip;
        tip.smooth = kind.smooth;
        if (kind.picture)
            ASSERT_TRUE(tip.CreateImageMask(kind.picture));
        else
            ASSERT_TRUE(tip.CreateRoundMask(kind.size, kind.blur));
        if (kind.textured)
            tip.texture = tile;
        std::vector<KRPixel64> fast = RandomBuffer(random, width * height), plain = fast;
        for (int dab = 0; dab < 400; dab++) {
            const bool transformed = dab % 4 != 0;
            const bool over = random() % 3 != 0;
            const uint32_t colour = random();
            const uint32_t opacity = dab % 7 == 0 ? 65280 : random() % 65281;
            const bool withEffect = dab % 5 == 0;
            FakeEffect fastEffect, plainEffect;
            tip.textureScale = kind.textured && dab % 3 ? int(random() % 201) - 100 : 0;
            SCOPED_TRACE(dab);
            if (!transformed) {
                const int x = int(random() % (width + 20)) - 10, y = int(random() % (height + 20)) - 10;
                tip.Stamp(fast.data(), width, height, x, y, colour, opacity, over, nullptr, nullptr,
                          withEffect ? &fastEffect : nullptr);
                Reference::Stamp(tip, plain.data(), width, height, x, y, colour, opacity, over,
                                 withEffect ? &plainEffect : nullptr);
            } else {
                const int x10 = int(random() % ((width + 20) * 10)) - 100;
                const int y10 = int(random() % ((height + 20) * 10)) - 100;
                const int size10 = 1 + int(random() % 250);
                const int angle = dab % 3 == 0 ? 0 : int(random() % 1441) - 720;
                tip.StampTransformed(fast.data(), width, height, x10, y10, size10, colour, opacity, angle, over,
                                     nullptr, nullptr, withEffect ? &fastEffect : nullptr);
                Reference::StampTransformed(tip, plain.data(), width, height, x10, y10, size10, colour, opacity,
                                            angle, over, withEffect ? &plainEffect : nullptr);
            }
            int fx = 0, fy = 0;
            ASSERT_TRUE(SameBuffers(fast, plain, width, &fx, &fy)) << "first difference at " << fx << ", " << fy;
            if (withEffect) {
                EXPECT_EQ(fastEffect.prepared.left, plainEffect.prepared.left);
                EXPECT_EQ(fastEffect.prepared.bottom, plainEffect.prepared.bottom);
            }
        }
    }
    delete tile;
    delete pattern;
    delete large;
}

namespace {

// A stroke's dabs share a size and fall on a few offsets within a pixel, so unrotated dabs keep their
// mask sums from dab to dab: two sizes in turn, dabs reaching past every edge, and the mask rebuilt
// at the same side with another blur halfway, after which nothing of the old mask may show.
void DabsOfOneSizeInTurn()
{
    const int width = 61, height = 47;
    std::mt19937 random(31);
    BrushTip tip;
    ASSERT_TRUE(tip.CreateRoundMask(12, 60));
    std::vector<KRPixel64> fast = RandomBuffer(random, width * height), plain = fast;
    int x10 = 0, y10 = 0, size10 = 0;
    for (int dab = 0; dab < 300; dab++) {
        SCOPED_TRACE(dab);
        if (dab == 150) {
            // The same dab again, over the new mask.
            const int side = tip.maskSide;
            ASSERT_TRUE(tip.CreateRoundMask(12, 0));
            ASSERT_EQ(tip.maskSide, side);
        } else {
            size10 = dab % 2 ? 87 : 120;
            x10 = int(random() % (width * 10));
            y10 = int(random() % (height * 10));
            if (dab % 3 == 0) // reaching past an edge
                (dab % 2 ? x10 : y10) = int(random() % 200) - 100 + (dab % 4 ? 0 : 10 * (dab % 2 ? width : height));
        }
        const bool over = random() % 3 != 0;
        const uint32_t colour = random(), opacity = random() % 65281;
        tip.StampTransformed(fast.data(), width, height, x10, y10, size10, colour, opacity, 0, over, nullptr,
                             nullptr);
        Reference::StampTransformed(tip, plain.data(), width, height, x10, y10, size10, colour, opacity, 0, over,
                                    nullptr);
        int fx = 0, fy = 0;
        ASSERT_TRUE(SameBuffers(fast, plain, width, &fx, &fy)) << "first difference at " << fx << ", " << fy;
    }
}

} // namespace

TEST(BrushTipTest, DabsOfOneSizeMatchThePlainReferenceWhileTheMaskChanges)
{
    for (KRBlendSpanSet set : TipKernelSets()) {
        const KernelSetChoice choice(set);
        SCOPED_TRACE(KRBlendSpanSetName(set));
        DabsOfOneSizeInTurn();
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

TEST(BrushTipTest, RoundAndPictureMasks)
{
    BrushTip small;
    ASSERT_TRUE(small.CreateRoundMask(1, 0));
    EXPECT_EQ(small.maskSide, 11); // the soft edge has 5 pixels of room on each side
    EXPECT_EQ(small.mask[5 * 11 + 5], 65280);
    EXPECT_EQ(small.mask[0], 0);
    EXPECT_FLOAT_EQ(small.coreFraction, 1.0f);

    // Blur 100 leaves an opaque core of a tenth of the 99-pixel diameter, radius 4.95. A pixel of the
    // row next to the centre is opaque only when all its samples (0.1 to 0.9 off the centre row,
    // 0.4 either side of its own centre) fall inside, which leaves 8 of them; blur 0 leaves 98.
    struct Core {
        int blur, opaque;
    } cores[] = {{100, 8}, {0, 98}};
    for (const Core& core : cores) {
        SCOPED_TRACE(core.blur);
        BrushTip tip;
        ASSERT_TRUE(tip.CreateRoundMask(90, core.blur));
        ASSERT_EQ(tip.maskSide, 100);
        int opaque = 0;
        for (int x = 0; x < 100; x++)
            opaque += tip.mask[49 * 100 + x] == 65280;
        EXPECT_EQ(opaque, core.opaque);
        EXPECT_NEAR(tip.coreFraction, core.blur == 100 ? 0.1f : 1.0f, 1e-6);
    }

    struct Hard {
        int size, covered;
    } hards[] = {{2, 4}, {4, 12}, {1, 1}};
    for (const Hard& hard : hards) {
        SCOPED_TRACE(hard.size);
        BrushTip tip;
        tip.smooth = 0;
        ASSERT_TRUE(tip.CreateRoundMask(hard.size, -1));
        EXPECT_EQ(tip.maskSide, hard.size);
        int covered = 0;
        for (int i = 0; i < hard.size * hard.size; i++) {
            EXPECT_TRUE(tip.mask[i] == 0 || tip.mask[i] == 65280);
            covered += tip.mask[i] != 0;
        }
        EXPECT_EQ(covered, hard.covered);
    }

    // A 3 x 2 picture is centred in a 3 x 3 mask; the third row stays 0, and a smaller rebuild
    // reuses the buffer with the old values cleared.
    KRBitmap* picture = GreyBitmap(3, 2, [](int x, int y) { return x == 0 ? 255 : x == 1 ? 0 : 100 + y; });
    BrushTip tip(8);
    ASSERT_TRUE(tip.CreateRoundMask(8, 0));
    ASSERT_TRUE(tip.CreateImageMask(picture));
    EXPECT_EQ(tip.maskSide, 3);
    EXPECT_EQ(tip.isPicture, 1);
    const uint16_t expected[9] = {0, 65280, 155 * 256, 0, 65280, 154 * 256, 0, 0, 0};
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tip.mask[i], expected[i]);
    }
    KRBitmap rgb(4, 4);
    EXPECT_FALSE(tip.CreateImageMask(&rgb)); // no 8-bit data
    EXPECT_FALSE(tip.CreateImageMask(nullptr));
    EXPECT_EQ(tip.maskSide, 3);
    EXPECT_FALSE(tip.Reserve(0));
    delete picture;
}

TEST(BrushTipTest, LazyClearingGrowsTheCleanedRectangleOnce)
{
    const int width = 24, height = 20;
    const KRPixel64 marker{0x1111, 0x2222, 0x3333, 0x4444};
    std::vector<KRPixel64> buffer(width * height, marker);
    auto at = [&](int x, int y) { return buffer[y * width + x]; };
    auto isMarker = [&](int x, int y) { return std::memcmp(&buffer[y * width + x], &marker, sizeof marker) == 0; };
    BrushTip tip;
    tip.smooth = 0;
    ASSERT_TRUE(tip.CreateRoundMask(8, -1));
    VMRect dab, stroke;

    // Opacity 0 draws nothing, so only the clearing shows.
    tip.Stamp(buffer.data(), width, height, 10, 10, 0, 0, true, &dab, &stroke);
    EXPECT_EQ(stroke.left, 6);
    EXPECT_EQ(stroke.right, 14);
    EXPECT_EQ(at(6, 6).a, 0);
    EXPECT_TRUE(isMarker(5, 5));
    buffer[12 * width + 12] = marker; // inside the overlap with the next dab
    tip.Stamp(buffer.data(), width, height, 14, 10, 0, 0, true, &dab, &stroke);
    EXPECT_TRUE(isMarker(12, 12)) << "the overlap was cleared a second time";
    EXPECT_EQ(at(17, 7).a, 0);
    EXPECT_EQ(stroke.right, 18);

    // Past the top-left corner: the left strip over the cleared rows, then the top strip over the
    // widened columns.
    tip.Stamp(buffer.data(), width, height, 4, 4, 0, 0, true, &dab, &stroke);
    EXPECT_EQ(stroke.left, 0);
    EXPECT_EQ(stroke.top, 0);
    EXPECT_EQ(stroke.right, 18);
    EXPECT_EQ(stroke.bottom, 14);
    EXPECT_EQ(at(17, 1).a, 0);
    EXPECT_EQ(at(1, 12).a, 0);
    EXPECT_TRUE(isMarker(18, 1));
    EXPECT_TRUE(isMarker(1, 14));
    EXPECT_EQ(dab.left, 0);
    EXPECT_EQ(dab.right, 18);

    // A dab wholly left of the buffer, in either form, touches nothing.
    const std::vector<KRPixel64> before = buffer;
    const VMRect dabBefore = dab, strokeBefore = stroke;
    tip.Stamp(buffer.data(), width, height, -5, 5, 0xFFFFFF, 65280, true, &dab, &stroke);
    tip.StampTransformed(buffer.data(), width, height, -45, 50, 80, 0xFFFFFF, 65280, 0, true, &dab, &stroke);
    tip.StampTransformed(buffer.data(), width, height, -60, 50, 80, 0xFFFFFF, 65280, 45, true, &dab, &stroke);
    EXPECT_EQ(std::memcmp(before.data(), buffer.data(), before.size() * sizeof(KRPixel64)), 0);
    EXPECT_EQ(dab.left, dabBefore.left);
    EXPECT_EQ(dab.right, dabBefore.right);
    EXPECT_EQ(stroke.left, strokeBefore.left);
    EXPECT_EQ(stroke.bottom, strokeBefore.bottom);
}

// Wide strips are cleared past the cache, two pixels per store: rows of an odd-width buffer start on
// either half of a 16-byte boundary, and each strip must be cleared to its last pixel and no further.
TEST(BrushTipTest, WideStripsClearExactlyTheNewRectangle)
{
    const int width = 601, height = 12;
    const KRPixel64 marker{0x1111, 0x2222, 0x3333, 0x4444};
    std::vector<KRPixel64> buffer(width * height, marker);
    BrushTip tip;
    tip.smooth = 0;
    ASSERT_TRUE(tip.CreateRoundMask(4, -1));
    VMRect dab, stroke;
    tip.Stamp(buffer.data(), width, height, 3, 3, 0, 0, true, &dab, &stroke);
    // Right strip [5, 599) x [1, 5), then bottom strip [1, 599) x [5, 8).
    tip.Stamp(buffer.data(), width, height, 597, 6, 0, 0, true, &dab, &stroke);
    EXPECT_EQ(stroke.right, 599);
    EXPECT_EQ(stroke.bottom, 8);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const bool cleared = x >= 1 && x < 599 && y >= 1 && y < 8;
            const KRPixel64 expected = cleared ? KRPixel64{} : marker;
            ASSERT_EQ(std::memcmp(&buffer[y * width + x], &expected, sizeof expected), 0) << x << ", " << y;
        }
}

TEST(BrushTipTest, OverOffKeepsTheStrongerDabAndHardPicturesIgnoreOpacity)
{
    const int width = 16, height = 16;
    std::vector<KRPixel64> buffer(width * height, KRPixel64{0, 0, 0, 0});
    BrushTip tip;
    ASSERT_TRUE(tip.CreateRoundMask(6, 0));
    tip.Stamp(buffer.data(), width, height, 8, 8, 0xFF0000, 40000, false, nullptr, nullptr);
    const std::vector<KRPixel64> first = buffer;
    tip.Stamp(buffer.data(), width, height, 8, 8, 0x00FF00, 20000, false, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(first.data(), buffer.data(), first.size() * sizeof(KRPixel64)), 0);
    tip.Stamp(buffer.data(), width, height, 8, 8, 0x00FF00, 65280, false, nullptr, nullptr);
    EXPECT_EQ(buffer[8 * width + 8].g, 0xFF00);

    KRBitmap* picture = GreyBitmap(8, 8, [](int x, int y) { return x < 4 ? 250 : (y * 30) & 0xFF; });
    BrushTip hard;
    hard.smooth = 0;
    ASSERT_TRUE(hard.CreateImageMask(picture));
    std::vector<KRPixel64> dab(width * height, KRPixel64{0, 0, 0, 0});
    hard.StampTransformed(dab.data(), width, height, 80, 80, 80, 0, 6528, 0, true, nullptr, nullptr);
    int opaque = 0;
    for (const KRPixel64& p : dab) {
        EXPECT_TRUE(p.a == 0 || p.a == 65280);
        opaque += p.a == 65280;
    }
    EXPECT_GT(opaque, 20);
    delete picture;
}

TEST(BrushTipTest, TileRepeatsOverTheCanvasFromPaddedRows)
{
    // 30 pixels wide: the rows are 32 bytes apart in the picture.
    KRBitmap* tile = GreyBitmap(30, 3, [](int x, int y) { return x + 40 * y; });
    ASSERT_EQ(tile->GetIndexStride(), 32);
    KRBitmap* black = GreyBitmap(80, 80, [](int, int) { return 0; });
    BrushTip tip;
    ASSERT_TRUE(tip.CreateImageMask(black));
    tip.texture = tile;
    const int width = 80, height = 80;
    std::vector<KRPixel64> buffer(width * height, KRPixel64{0, 0, 0, 0});
    tip.StampTransformed(buffer.data(), width, height, 400, 400, 800, 0, 65280, 0, false, nullptr, nullptr);
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; x++) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            ASSERT_EQ(buffer[y * width + x].a, (255 - (x % 30 + 40 * (y % 3))) * 256);
        }
    delete tile;
    delete black;
}

TEST(BrushTipTest, PreviewsDrawTheMaskInBlack)
{
    BrushTip tip;
    ASSERT_TRUE(tip.CreateRoundMask(6, 40));
    const int width = 30, height = 24;
    std::vector<uint32_t> plain(width * height, 0x80FF8040u), fine = plain;
    tip.DrawPreview(plain.data(), width, height, 12, 11);
    // The same mask sampled at ten tenths per mask pixel lands on the same pixels.
    tip.DrawPreviewFine(fine.data(), width, height, 120, 110, 10 * tip.maskSide);
    EXPECT_EQ(plain, fine);
    EXPECT_EQ(plain[11 * width + 12], 0xFF000000u);
    EXPECT_EQ(plain[0], 0x80FF8040u);

    // A white tile leaves no ink; a hard tip inks fully or not at all.
    KRBitmap* white = GreyBitmap(5, 5, [](int, int) { return 255; });
    std::vector<uint32_t> blank(width * height, 0);
    tip.texture = white;
    tip.DrawPreviewFine(blank.data(), width, height, 150, 120, 200);
    EXPECT_EQ(blank, std::vector<uint32_t>(width * height, 0));
    tip.texture = nullptr;
    tip.smooth = 0;
    tip.DrawPreviewFine(blank.data(), width, height, 150, 120, 130);
    for (uint32_t p : blank)
        EXPECT_TRUE(p == 0 || p == 0xFF000000u);
    delete white;
}

TEST(BrushTipTest, RowKernelsMatchTheScalarBlend)
{
    // Every 16-bit alpha, past full too: a pixel's is read as it is.
    const double* scale = BrushTipAlphaScale();
    for (int x = 0; x <= 65535; x++)
        ASSERT_EQ(scale[x], x / 65280.0) << x;
    if (HasAVX2()) {
        // The vector kernels work the quotients out instead of looking them up: every one must match.
        // Whole vectors only, so that no value goes to the table.
        std::vector<int32_t> values(65536);
        for (int x = 0; x <= 65535; x++)
            values[x] = x;
        std::vector<double> worked(values.size());
        BrushTipAlphaScaleAVX2(values.data(), int32_t(values.size()), worked.data());
        for (size_t i = 0; i < values.size(); i++)
            ASSERT_EQ(worked[i], values[i] / 65280.0) << values[i];
    }

    std::mt19937 random(11);
    const int count = 4099;
    std::vector<KRPixel64> start = RandomBuffer(random, count);
    std::vector<int32_t> alpha(count);
    for (int32_t& a : alpha)
        a = random() % 4 == 0 ? 0 : random() % 3 == 0 ? 65280 : int32_t(random() % 65281);
    const uint32_t red = 0x1200, green = 0xFF00, blue = 0x7700;
    // Over off: the stronger alpha wins, skipped pixels (0 or less) never do.
    alpha[7] = -1;
    alpha[8] = -65280;
    std::vector<KRPixel64> scalar = start, scalarMax = start;
    for (int j = 0; j < count; j++) {
        if (alpha[j] > 0)
            BrushTipBlendOver(scalar[j], red, green, blue, uint32_t(alpha[j]));
        if (alpha[j] > int32_t(scalarMax[j].a))
            scalarMax[j] = KRPixel64{uint16_t(red), uint16_t(green), uint16_t(blue), uint16_t(alpha[j])};
    }
    struct Kernel {
        const char* what;
        BrushTipOverRowFn fn;
        BrushTipMaxRowFn max;
        bool available;
    } kernels[] = {{"SSE2", BrushTipOverRowSSE2, BrushTipMaxRowScalar, true},
                   {"AVX2", BrushTipOverRowAVX2, BrushTipMaxRowAVX2, HasAVX2()}};
    for (const Kernel& kernel : kernels) {
        SCOPED_TRACE(kernel.what);
        if (!kernel.available)
            continue;
        std::vector<KRPixel64> rows = start, maxRows = start;
        kernel.fn(rows.data(), alpha.data(), count, red, green, blue);
        kernel.max(maxRows.data(), alpha.data(), count, red, green, blue);
        int fx = 0, fy = 0;
        EXPECT_TRUE(SameBuffers(rows, scalar, count, &fx, &fy)) << "first difference at " << fx;
        EXPECT_TRUE(SameBuffers(maxRows, scalarMax, count, &fx, &fy)) << "over off: first difference at " << fx;
    }
}

// A stroke buffer holds one ink: each pixel untouched or at the ink's value or one below it in every
// channel, which the AVX2 kernels lay over without dividing. Both row kernels against the scalar blend
// for every alpha, over such pixels (alphas past full among them, and a few pixels of any colour that
// send their four the long way), for inks with channels at 0, at powers of two, at odd and at the
// largest values. Then runs of equal pixels at equal alphas, as a dab's inside gives them, broken by
// one pixel or one alpha differing a little: the kernels may not lay the run's last result there.
TEST(BrushTipTest, OverKernelsMatchTheScalarBlendOverOneInk)
{
    struct Kernel {
        const char* what;
        BrushTipOverRowFn over;
        BrushTipSmoothOverRowFn smooth;
        bool available;
    } kernels[] = {{"SSE2", BrushTipOverRowSSE2, BrushTipSmoothOverRowSSE2, true},
                   {"AVX2", BrushTipOverRowAVX2, BrushTipSmoothOverRowAVX2, HasAVX2()}};
    struct Ink {
        uint32_t red, green, blue;
    } inks[] = {{0x2000, 0x4000, 0x8000}, {0, 0xFF00, 0x7700}, {0xFFFF, 1, 0x1234}, {0x0100, 0x8001, 0}};
    std::mt19937 random(53);
    auto channel = [&](uint32_t ink) { return uint16_t(ink > 0 && random() % 2 ? ink - 1 : ink); };
    auto inkPixel = [&](const Ink& ink, uint16_t alpha) {
        return KRPixel64{channel(ink.red), channel(ink.green), channel(ink.blue), alpha};
    };
    auto someAlpha = [&]() {
        const uint32_t pick = random() % 8;
        return uint16_t(pick == 0 ? 65281 + random() % 255 : pick == 1 ? 65280 : 1 + random() % 65280);
    };
    // Both kernels over start with the given alphas (the smooth one from sums that give them at full
    // opacity), against the scalar blend.
    auto check = [&](const Ink& ink, const std::vector<KRPixel64>& start, const std::vector<int32_t>& alpha) {
        const int count = int(start.size());
        std::vector<KRPixel64> expected = start;
        std::vector<int32_t> cover(alpha.size());
        for (int j = 0; j < count; j++) {
            if (alpha[j] > 0)
                BrushTipBlendOver(expected[j], ink.red, ink.green, ink.blue, uint32_t(alpha[j]));
            cover[j] = 100 * alpha[j];
            ASSERT_EQ(BrushTipSmoothAlpha(cover[j], kBrushTipFull), alpha[j] > 0 ? alpha[j] : -1);
        }
        for (const Kernel& kernel : kernels) {
            SCOPED_TRACE(kernel.what);
            if (!kernel.available)
                continue;
            std::vector<KRPixel64> over = start, smooth = start;
            kernel.over(over.data(), alpha.data(), count, ink.red, ink.green, ink.blue);
            kernel.smooth(smooth.data(), cover.data(), count, kBrushTipFull, ink.red, ink.green, ink.blue);
            int fx = 0, fy = 0;
            ASSERT_TRUE(SameBuffers(over, expected, count, &fx, &fy)) << "over: first difference at " << fx;
            ASSERT_TRUE(SameBuffers(smooth, expected, count, &fx, &fy)) << "smooth: first difference at " << fx;
        }
    };

    for (const Ink& ink : inks) {
        SCOPED_TRACE(::testing::Message() << std::hex << ink.red << " " << ink.green << " " << ink.blue);
        const int count = int(kBrushTipFull) + 4;
        std::vector<KRPixel64> start(count);
        std::vector<int32_t> alpha(count);
        for (int j = 0; j < count; j++) {
            alpha[j] = j <= int(kBrushTipFull) ? j : int32_t(random() % 65281);
            const uint32_t kind = random() % 16;
            if (kind < 4) {
                const uint32_t bits = random();
                start[j] = KRPixel64{uint16_t(bits), uint16_t(bits >> 16), uint16_t(random()), 0};
            } else if (kind == 4) {
                start[j] = RandomBuffer(random, 1)[0];
            } else {
                start[j] = inkPixel(ink, someAlpha());
            }
        }
        check(ink, start, alpha);

        std::vector<KRPixel64> runs;
        std::vector<int32_t> runAlpha;
        while (runs.size() < 20000) {
            const KRPixel64 pixel = random() % 5 == 0 ? KRPixel64{} : inkPixel(ink, someAlpha());
            const int32_t a = int32_t(random() % 65281);
            for (uint32_t n = 1 + random() % 40; n > 0; n--) {
                runs.push_back(pixel);
                runAlpha.push_back(a);
                const uint32_t odd = random() % 24;
                if (odd == 0)
                    runs.back().a ^= 1;
                else if (odd == 1)
                    runs.back().g = channel(ink.green);
                else if (odd == 2)
                    runAlpha.back() = a > 0 ? a - 1 : 1;
            }
        }
        check(ink, runs, runAlpha);
    }
}

// The weighted row sums behind every unrotated dab: the vector kernel must give the plain sums for
// any run count and for row lengths that end inside a vector.
TEST(BrushTipTest, RowSumKernelsMatchThePlainSums)
{
    std::mt19937 random(29);
    struct Kernel {
        const char* what;
        BrushTipRowSumFn fn;
        bool available;
    } kernels[] = {{"SSE2", BrushTipRowSumSSE2, true},
                   {"AVX2", BrushTipRowSumAVX2, HasAVX2()}};
    for (int32_t columns : {1, 7, 8, 9, 23, 138}) {
        for (int32_t count : {0, 1, 2, 3, 10}) {
            const std::vector<int32_t> blank(static_cast<size_t>(columns));
            std::vector<std::vector<int32_t>> values(static_cast<size_t>(count), blank);
            std::vector<const int32_t*> rows;
            std::vector<int32_t> weights;
            for (auto& row : values) {
                for (int32_t& v : row)
                    v = int32_t(random() % (10 * 65280 + 1));
                rows.push_back(row.data());
                weights.push_back(int32_t(1 + random() % 10));
            }
            std::vector<int32_t> expected(size_t(columns), 0);
            for (int32_t e = 0; e < count; e++)
                for (int32_t j = 0; j < columns; j++)
                    expected[j] += values[e][j] * weights[e];
            for (const Kernel& kernel : kernels) {
                SCOPED_TRACE(::testing::Message() << kernel.what << " columns " << columns << " runs " << count);
                if (!kernel.available)
                    continue;
                std::vector<int32_t> out(size_t(columns), -1);
                kernel.fn(rows.data(), weights.data(), count, columns, out.data());
                EXPECT_EQ(out, expected);
            }
        }
    }
}

// The column sums of whole mask rows through blocks of up to eight columns against the per-column
// sums, on run tables sampled as a dab samples its mask: shrinking and enlarging, boxes reaching past
// either side of the mask (windows pulled back from the row's end), a mask exactly eight wide, and a
// dab so much smaller than its mask that blocks would not pay.
TEST(BrushTipTest, BlockSumsMatchTheColumnSums)
{
    if (!HasAVX2())
        GTEST_SKIP() << "no AVX2";
    struct Case {
        int32_t n, size10, origin10, columns; // origin10: the box's left edge in tenths from the first column
        bool blocked;
    } cases[] = {
        {138, 1280, 0, 128, true},   {138, 1280, -7, 129, true}, {17, 250, 3, 26, true},   {40, 97, -35, 14, true},
        {8, 80, 0, 8, true},         {8, 33, -12, 5, true},      {300, 1000, 4, 100, true}, {23, 60, 15, 9, true},
        {64, 1280, -640, 130, true}, {7, 70, 0, 7, false},       {200, 100, 0, 10, false},
    };
    std::mt19937 random(31);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mask " << c.n << ", box " << c.size10 << " from " << c.origin10);
        // Run-major tables: the mask columns that each pixel column's ten samples fall on, with counts.
        std::vector<std::vector<std::pair<int32_t, int32_t>>> runsOf(size_t(c.columns));
        int32_t runs = 1;
        for (int32_t j = 0; j < c.columns; j++) {
            for (int32_t l = 0; l < 10; l++) {
                const int64_t t = int64_t(j) * 10 + l - c.origin10;
                const int64_t m = int64_t(c.n) * t / c.size10;
                if (m < 0 || m >= c.n)
                    continue;
                if (runsOf[j].empty() || runsOf[j].back().first != m)
                    runsOf[j].push_back({int32_t(m), 0});
                runsOf[j].back().second++;
            }
            runs = std::max(runs, int32_t(runsOf[j].size()));
        }
        std::vector<int32_t> index(size_t(runs) * c.columns), weight(index.size());
        for (int32_t e = 0; e < runs; e++)
            for (int32_t j = 0; j < c.columns; j++)
                if (e < int32_t(runsOf[j].size())) {
                    index[size_t(e) * c.columns + j] = runsOf[j][e].first;
                    weight[size_t(e) * c.columns + j] = runsOf[j][e].second;
                }
        std::vector<uint16_t> mask(size_t(c.n) * c.n);
        for (uint16_t& v : mask)
            v = random() % 4 == 0 ? 0 : uint16_t(random() % 65281);
        std::vector<int32_t> blocks(size_t(c.columns / 3) * BrushTipSumBlockValues(runs));
        const int32_t count = BrushTipSumBlocks(index.data(), weight.data(), runs, c.columns, c.n, blocks.data());
        ASSERT_EQ(count > 0, c.blocked);
        if (!count)
            continue;
        const int32_t stride = c.columns + 7;
        std::vector<int32_t> out(size_t(c.n) * stride, -1);
        BrushTipBlockSumAVX2(mask.data(), c.n, c.n, blocks.data(), count, runs, out.data(), stride);
        std::vector<int32_t> expected(size_t(c.columns));
        for (int32_t r = 0; r < c.n; r++) {
            BrushTipMaskSum(mask.data() + size_t(r) * c.n, index.data(), weight.data(), runs, c.columns,
                            expected.data());
            const auto row = out.begin() + ptrdiff_t(r) * stride;
            ASSERT_EQ(std::vector<int32_t>(row, row + c.columns), expected) << "mask row " << r;
        }
    }
}

// The smooth dab's one-pass kernels against alpha then blend (or, over off, the stronger alpha),
// pixel by pixel: every coverage sum a dab can give at full and at an odd opacity, then every opacity
// over a few sums, on random pixels and a colour that is mostly the pixels' own, where the quotients
// fall nearest whole numbers. Rows end inside a vector.
TEST(BrushTipTest, SmoothRowKernelsMatchAlphaThenBlend)
{
    struct Kernel {
        const char* what;
        BrushTipSmoothOverRowFn fn;
        BrushTipSmoothMaxRowFn max;
        bool available;
    } kernels[] = {{"SSE2", BrushTipSmoothOverRowSSE2, BrushTipSmoothMaxRowSSE2, true},
                   {"AVX2", BrushTipSmoothOverRowAVX2, BrushTipSmoothMaxRowAVX2, HasAVX2()}};
    std::mt19937 random(43);
    const uint32_t red = 0x2000, green = 0x4000, blue = 0x8000;
    // Rows of `row` sums each, row k stamped at opacity(k).
    auto check = [&](const std::vector<int32_t>& cover, int32_t row, auto opacity) {
        const int32_t count = int32_t(cover.size());
        std::vector<KRPixel64> start = RandomBuffer(random, count);
        for (int32_t j = 0; j < count; j += 2)
            start[j] = KRPixel64{uint16_t(red - (j & 2) * 128), uint16_t(green), uint16_t(blue), start[j].a};
        std::vector<KRPixel64> expected = start, expectedMax = start;
        for (int32_t j = 0; j < count; j++) {
            const int32_t alpha = BrushTipSmoothAlpha(cover[j], opacity(j / row));
            if (alpha > 0)
                BrushTipBlendOver(expected[j], red, green, blue, uint32_t(alpha));
            if (alpha > int32_t(expectedMax[j].a))
                expectedMax[j] = KRPixel64{uint16_t(red), uint16_t(green), uint16_t(blue), uint16_t(alpha)};
        }
        for (const Kernel& kernel : kernels) {
            SCOPED_TRACE(kernel.what);
            if (!kernel.available)
                continue;
            std::vector<KRPixel64> rows = start, maxRows = start;
            for (int32_t at = 0; at < count; at += row) {
                const int32_t n = std::min(row, count - at);
                kernel.fn(rows.data() + at, cover.data() + at, n, opacity(at / row), red, green, blue);
                kernel.max(maxRows.data() + at, cover.data() + at, n, opacity(at / row), red, green, blue);
            }
            int fx = 0, fy = 0;
            ASSERT_TRUE(SameBuffers(rows, expected, count, &fx, &fy))
                << "over: first difference at sum " << cover[fx] << ", opacity " << opacity(fx / row);
            ASSERT_TRUE(SameBuffers(maxRows, expectedMax, count, &fx, &fy))
                << "over off: first difference at sum " << cover[fx] << ", opacity " << opacity(fx / row);
        }
    };

    const int32_t largest = 100 * int32_t(kBrushTipFull);
    std::vector<int32_t> every(size_t(largest) + 1);
    for (int32_t c = 0; c <= largest; c++)
        every[c] = c;
    for (uint32_t opacity : {kBrushTipFull, 40961u}) {
        SCOPED_TRACE(::testing::Message() << "opacity " << opacity);
        check(every, 4099, [=](int32_t) { return opacity; });
    }
    const int32_t sums[] = {100, 199, 4242424, largest, 6500, 99, 3264000, 1000000, 777};
    std::vector<int32_t> repeated;
    for (uint32_t o = 0; o <= kBrushTipFull; o++)
        repeated.insert(repeated.end(), std::begin(sums), std::end(sums));
    check(repeated, int32_t(std::size(sums)), [](int32_t k) { return uint32_t(k); });
}
