// KRPixel64DrawQuad: the per-pixel form, and the choice of the linear-patch kernels (SSE2 here, AVX2 in
// KRPixel64QuadResampleAVX2.cpp) that must give the same pixels faster.
#include <emmintrin.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/imaging/KRPixel64Quad.h"

using namespace KRQuad;

namespace {

// A pixel's sums as two pairs: (red, green) and (blue, alpha).
struct LanesSSE2 {
    struct Sums {
        __m128d rg, ba;
        double inside;
    };
    // Sums has no initialisers, so this must run before the first Add of a pixel.
    static void Start(Sums& s)
    {
        s.rg = _mm_setzero_pd();
        s.ba = _mm_setzero_pd();
        s.inside = 0.0;
    }
    // a × t, then (r, g, b, 1) × (a × t) added to the sums, and t to the inside weight when the tap is inside.
    static void Add(Sums& s, const KRPixel64* pixel, double t, double inside)
    {
        // The load takes eight bytes, exactly one pixel, so it cannot read past the last pixel of
        // the buffer. The four 16-bit channels are widened with zeros, which keeps values up to
        // 65535 positive for the signed conversion to double.
        const __m128i words = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)),
                                                 _mm_setzero_si128());
        const __m128d rg = _mm_cvtepi32_pd(words);
        const __m128d ba = _mm_cvtepi32_pd(_mm_srli_si128(words, 8));
        const __m128d product = _mm_mul_pd(ba, _mm_set1_pd(t));
        // The low half of the product is b × t, which is not wanted; copying the high half into
        // both lanes gives a × t for either pair.
        const __m128d at = _mm_unpackhi_pd(product, product);
        s.rg = _mm_add_pd(s.rg, _mm_mul_pd(rg, at));
        // Replacing alpha by 1 makes this pair (b × a × t, a × t), so one multiplication yields
        // both the blue and the alpha term.
        s.ba = _mm_add_pd(s.ba, _mm_mul_pd(_mm_unpacklo_pd(ba, _mm_set1_pd(1.0)), at));
        s.inside += t * inside;
    }
    static void Store(const Sums& s, KRPixel64& out, const QuadDraw& draw)
    {
        double rg[2], ba[2];
        _mm_storeu_pd(rg, s.rg);
        _mm_storeu_pd(ba, s.ba);
        StoreQuadPixel(out, ba[1], rg[0], rg[1], ba[0], s.inside, draw.rule, draw.fade);
    }
    // The baseline draws the pixels of a separable patch two at a time, and inverts a turned patch's samples
    // one pixel at a time: it draws no pixels here.
    template <bool Bilinear>
    struct SeparableRuns {
        SeparableRuns(const AxisTaps*, int, int) {}
        // The result is where drawing stopped, as in the AVX2 counterpart: 0 says that no pixel of
        // the row is done.
        int Draw(const QuadDraw&, const AxisTaps*, int, KRPixel64*) const { return 0; }
    };
    template <bool Bilinear>
    static int DrawTurnedRun(const QuadSetup&, const QuadDraw&, const SampleColumns&, const SampleOffset*, KRPixel64*,
                             int first, int)
    {
        // Returning the start of the run says that none of its pixels has been drawn.
        return first;
    }
};

} // namespace

// The shared kernel source takes its pixel arithmetic and the name of its entry function from
// these two macros, so they must be set before the include, with the lanes class already defined.
#define KR_QUAD_LANES LanesSSE2
#define KR_QUAD_ENTRY KRQuad::DrawLinearQuadSSE2
#include "foundation/imaging/KRPixel64QuadResample.inl"
#undef KR_QUAD_LANES
#undef KR_QUAD_ENTRY

namespace {

// Sums of one destination pixel's samples, in the per-pixel form.
struct Accumulator {
    double alpha = 0.0;
    // Sums of channel × alpha × weight, not plain colours; they become colours only when divided
    // by the alpha sum.
    double colour[3] = {0.0, 0.0, 0.0};
    double inside = 0.0;
};

struct QuadSampler {
    const KRPixel64* src;
    int srcWidth;
    Box sampling;
    int rule;

    // Adds one source pixel with its weight. The inside test uses the position before clamping or
    // wrapping, so a redirected tap gives colour but no inside weight.
    void Tap(Accumulator& acc, int tx, int ty, double weight) const
    {
        if (sampling.Contains(tx, ty)) {
            // Counted before the alpha test below, so a transparent pixel inside the rectangle
            // still counts as inside for the fading.
            acc.inside += weight;
        } else if (rule == kKRQuadEdgeClamp) {
            // Right and bottom are exclusive: with columns 10 to 20, a tap at 25 reads column 19.
            tx = tx < sampling.left ? sampling.left : tx >= sampling.right ? sampling.right - 1 : tx;
            ty = ty < sampling.top ? sampling.top : ty >= sampling.bottom ? sampling.bottom - 1 : ty;
        } else if (rule == kKRQuadEdgeWrap) {
            // With columns 10 to 20, a tap at 9 has offset -1, which wraps to 9 and reads column
            // 19. Wrap takes a remainder by the size, so the rectangle must not be empty.
            tx = Wrap(tx, sampling.left, sampling.right - sampling.left);
            ty = Wrap(ty, sampling.top, sampling.bottom - sampling.top);
        } else {
            return;
        }
        const KRPixel64& p = src[Offset(tx, ty, srcWidth)];
        if (p.a == 0)
            return;
        const double covered = p.a * weight;
        acc.alpha += covered;
        acc.colour[0] += p.r * covered;
        acc.colour[1] += p.g * covered;
        acc.colour[2] += p.b * covered;
    }
};

// Every sample of every pixel inverted and tapped on its own: the form the kernels must match.
void DrawQuadPlain(const QuadSetup& setup, const QuadDraw& draw)
{
    const int q = draw.quality;
    const int n = 2 * q + 1;
    const QuadSampler sampler{draw.src, draw.srcWidth, setup.sampling, draw.rule};
    for (int y = setup.top; y < setup.bottom; y++) {
        KRPixel64* row = draw.dst + Offset(0, y, draw.dstWidth);
        for (int x = setup.left; x < setup.right; x++) {
            Accumulator acc;
            for (int j = -q; j <= q; j++) {
                // Samples lie symmetrically about the whole coordinate: quality 1 gives offsets
                // -1/3, 0 and 1/3, and quality 0 just the coordinate itself.
                const double sy = y + double(j) / n;
                for (int i = -q; i <= q; i++) {
                    double px, py;
                    // A missed sample adds nothing and the other weights are not raised to make up
                    // for it. If 3 of 9 samples read opaque pixels, alpha comes out as 65535 × 3 /
                    // 9 = 21845.
                    if (!setup.SourceAt(x + double(i) / n, sy, px, py))
                        continue;
                    int tx, ty;
                    if (!draw.bilinear) {
                        // Floor comes before the cut to int, because truncation alone would turn
                        // -0.5 into column 0 and make an outside tap look inside.
                        if (TapPosition(std::floor(px), tx) && TapPosition(std::floor(py), ty))
                            sampler.Tap(acc, tx, ty, draw.weight);
                        continue;
                    }
                    // Pixel centres lie at halves. For px = 5.25, bx is 5 and fx is 0.75, so
                    // column 4 gets a quarter of the weight and column 5 three quarters.
                    const double bx = std::floor(px + 0.5), by = std::floor(py + 0.5);
                    const double fx = px - bx + 0.5, fy = py - by + 0.5;
                    if (!TapPosition(bx, tx) || !TapPosition(by, ty))
                        continue;
                    // The order of the four taps and of the factors (weight, column, row) is part
                    // of the result: another grouping rounds differently and breaks the
                    // bit-for-bit match with the kernels.
                    sampler.Tap(acc, tx - 1, ty - 1, draw.weight * (1.0 - fx) * (1.0 - fy));
                    sampler.Tap(acc, tx, ty - 1, draw.weight * fx * (1.0 - fy));
                    sampler.Tap(acc, tx - 1, ty, draw.weight * (1.0 - fx) * fy);
                    sampler.Tap(acc, tx, ty, draw.weight * fx * fy);
                }
            }
            // This replaces the destination pixel instead of blending with it; a pixel whose
            // samples all missed has zero alpha and is left alone.
            StoreQuadPixel(row[x], acc.alpha, acc.colour[0], acc.colour[1], acc.colour[2], acc.inside, draw.rule,
                           draw.fade);
        }
    }
}

// Decided on first use; the processor does not change while the program runs.
bool QuadHasAVX2()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

enum class QuadKernels { best, sse2, plain };

// Common body of the three public drawings: it checks and sets up the quad, normalises the options
// and picks the drawing routine.
void DrawQuadWith(QuadKernels kernels, KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src,
                  int srcWidth, int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                  int cornerOrder, uint8_t quality, bool bilinear, const VMRect* samplingRect, int edgeRule,
                  bool fadeEdges, const VMRect* mappingRect)
{
    QuadSetup setup;
    if (!dst || !src ||
        !SetUpQuad(setup, dstWidth, dstHeight, srcWidth, srcHeight, dstQuad, srcQuad, cornerOrder, samplingRect,
                   mappingRect))
        return;
    QuadDraw draw;
    draw.dst = dst;
    draw.dstWidth = dstWidth;
    draw.src = src;
    draw.srcWidth = srcWidth;
    // A request of 200 becomes 8, so n is 17 and each of the 289 samples weighs 1/289.
    draw.quality = quality < kKRQuadMaxQuality ? quality : kKRQuadMaxQuality;
    const int n = 2 * draw.quality + 1;
    draw.weight = 1.0 / (double(n) * n);
    draw.bilinear = bilinear;
    // An unknown rule value is treated as transparent.
    draw.rule = edgeRule >= kKRQuadEdgeTransparent && edgeRule <= kKRQuadEdgeWrap ? edgeRule : kKRQuadEdgeTransparent;
    draw.fade = fadeEdges;
    // The kernels add a transparent tap's zero products instead of skipping it, which only gives the same sums
    // while every weight is a finite number: a source quad far out of range is drawn the plain way.
    bool finite = true;
    // A NaN coordinate fails both comparisons and so also selects the plain form, where
    // TapPosition drops samples with a NaN position.
    for (int i = 0; i < 4; i++)
        finite = finite && std::fabs(srcQuad[i].x) < 1e6 && std::fabs(srcQuad[i].y) < 1e6;
    // The kernels handle only patches with a linear inversion, so a quadratic one goes the plain
    // way whichever kernels were asked for.
    if (kernels == QuadKernels::plain || setup.patch.quadratic || !finite)
        DrawQuadPlain(setup, draw);
    else if (kernels == QuadKernels::best && QuadHasAVX2())
        DrawLinearQuadAVX2(setup, draw);
    else
        DrawLinearQuadSSE2(setup, draw);
}

} // namespace

void KRPixel64DrawQuad(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth, int srcHeight,
                       const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4], int cornerOrder, uint8_t quality,
                       bool bilinear, const VMRect* samplingRect, int edgeRule, bool fadeEdges,
                       const VMRect* mappingRect)
{
    DrawQuadWith(QuadKernels::best, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, dstQuad, srcQuad, cornerOrder,
                 quality, bilinear, samplingRect, edgeRule, fadeEdges, mappingRect);
}

void KRPixel64DrawQuadSSE2(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                           int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                           int cornerOrder, uint8_t quality, bool bilinear, const VMRect* samplingRect, int edgeRule,
                           bool fadeEdges, const VMRect* mappingRect)
{
    DrawQuadWith(QuadKernels::sse2, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, dstQuad, srcQuad, cornerOrder,
                 quality, bilinear, samplingRect, edgeRule, fadeEdges, mappingRect);
}

void KRPixel64DrawQuadPlain(KRPixel64* dst, int dstWidth, int dstHeight, const KRPixel64* src, int srcWidth,
                            int srcHeight, const KRVector2Dbl dstQuad[4], const KRVector2Dbl srcQuad[4],
                            int cornerOrder, uint8_t quality, bool bilinear, const VMRect* samplingRect, int edgeRule,
                            bool fadeEdges, const VMRect* mappingRect)
{
    DrawQuadWith(QuadKernels::plain, dst, dstWidth, dstHeight, src, srcWidth, srcHeight, dstQuad, srcQuad,
                 cornerOrder, quality, bilinear, samplingRect, edgeRule, fadeEdges, mappingRect);
}
