// The AVX2 build of the linear-patch kernels of KRPixel64DrawQuad, chosen at run time. Every header is included
// before the target switch so that no shared inline function is compiled for AVX2 here; the build compiles
// this file with -ffp-contract=off, since a fused multiply-add would round differently from the per-pixel form.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/imaging/KRPixel64Quad.h"

#pragma GCC target("avx2")

using namespace KRQuad;

namespace {

// The taps of four neighbouring samples along one axis, one in each lane: the position each reads (clamped or
// wrapped by the edge rule), whether it lies inside the sampling rectangle, and whether it reads at all.
struct LaneTaps {
    __m128i at, inside, reads;
};

LaneTaps ResolveLanes(__m128i t, int lo, int hi, int rule)
{
    LaneTaps taps;
    taps.inside = _mm_and_si128(_mm_cmpgt_epi32(t, _mm_set1_epi32(lo - 1)), _mm_cmpgt_epi32(_mm_set1_epi32(hi), t));
    taps.at = t;
    if (rule == kKRQuadEdgeClamp) {
        taps.at = _mm_min_epi32(_mm_max_epi32(t, _mm_set1_epi32(lo)), _mm_set1_epi32(hi - 1));
        taps.reads = _mm_set1_epi32(-1);
    } else if (rule == kKRQuadEdgeWrap) {
        if (_mm_movemask_epi8(taps.inside) != 0xFFFF) {
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), t);
            for (int32_t& lane : lanes)
                lane = lane >= lo && lane < hi ? lane : Wrap(lane, lo, hi - lo);
            taps.at = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        }
        taps.reads = _mm_set1_epi32(-1);
    } else {
        taps.reads = taps.inside;
    }
    return taps;
}

// A mask of four 32-bit lanes as four 64-bit lanes.
inline __m256i Widen(__m128i mask)
{
    return _mm256_cvtepi32_epi64(mask);
}

// Four pixels, one in each 64-bit lane, as four registers of doubles: red, green, blue and alpha of each.
inline void Channels(__m256i pixels, __m256d& red, __m256d& green, __m256d& blue, __m256d& alpha)
{
    // In each half, (r0 r1) (g0 g1) (b0 b1) (a0 a1) as double words, then the halves' words interleaved.
    const __m256i byChannel =
        _mm256_shuffle_epi8(pixels, _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                                     2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
    const __m256i grouped = _mm256_permutevar8x32_epi32(byChannel, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i redBlue = _mm256_unpacklo_epi16(grouped, _mm256_setzero_si256());
    const __m256i greenAlpha = _mm256_unpackhi_epi16(grouped, _mm256_setzero_si256());
    red = _mm256_cvtepi32_pd(_mm256_castsi256_si128(redBlue));
    blue = _mm256_cvtepi32_pd(_mm256_extracti128_si256(redBlue, 1));
    green = _mm256_cvtepi32_pd(_mm256_castsi256_si128(greenAlpha));
    alpha = _mm256_cvtepi32_pd(_mm256_extracti128_si256(greenAlpha, 1));
}

// The sums of four neighbouring pixels, one in each lane.
struct LaneSums {
    __m256d red, green, blue, alpha, inside;

    // One tap of each pixel: the pixels it reads where `reads` is set (nothing elsewhere), its weights t (zero
    // where the sample missed) and whether it lies inside.
    void Add(const KRPixel64* src, __m256i index, __m256i reads, __m256d t, __m256i within)
    {
        const __m256i pixels = _mm256_mask_i64gather_epi64(_mm256_setzero_si256(),
                                                           reinterpret_cast<const long long*>(src), index, reads, 8);
        AddPixels(pixels, t, _mm256_and_pd(t, _mm256_castsi256_pd(within)));
    }
    // The tap's pixels, one in each 64-bit lane, its weights and the part of them inside: the same products and
    // sums as LanesAVX2::Add.
    void AddPixels(__m256i pixels, __m256d t, __m256d tInside)
    {
        __m256d r, g, b, a;
        Channels(pixels, r, g, b, a);
        const __m256d at = _mm256_mul_pd(a, t);
        red = _mm256_add_pd(red, _mm256_mul_pd(r, at));
        green = _mm256_add_pd(green, _mm256_mul_pd(g, at));
        blue = _mm256_add_pd(blue, _mm256_mul_pd(b, at));
        alpha = _mm256_add_pd(alpha, at);
        inside = _mm256_add_pd(inside, tInside);
    }
};

// Where every tap of four samples lies inside, each sample's two taps of a source row are neighbours: one load
// takes both. The pairs of the four lanes at the given pixel indices, as (left taps, right taps).
inline void LoadPairs(const KRPixel64* src, __m256i index, __m256i& left, __m256i& right)
{
    alignas(32) int64_t at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    const auto pair = [src](int64_t i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)); };
    const __m256i even = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(at[0])), pair(at[2]), 1);
    const __m256i odd = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(at[1])), pair(at[3]), 1);
    left = _mm256_unpacklo_epi64(even, odd);
    right = _mm256_unpackhi_epi64(even, odd);
}

// QuadChannel in the lanes: the slack added, then the value held to 0 ... 65535 and cut to an integer.
inline __m128i LaneChannels(__m256d v)
{
    v = _mm256_add_pd(v, _mm256_set1_pd(kQuadSumSlack));
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(65535.0)));
}

// StoreQuadPixel for the four pixels of the lanes' sums, with its divisions and tests in the lanes; a pixel
// that takes nothing keeps its value.
inline void StoreLanes(const LaneSums& sums, KRPixel64* out, const QuadDraw& draw)
{
    __m256d write = _mm256_cmp_pd(sums.alpha, _mm256_setzero_pd(), _CMP_GT_OQ);
    if (draw.rule != 0)
        write = _mm256_and_pd(write, _mm256_cmp_pd(sums.inside, _mm256_setzero_pd(), _CMP_GT_OQ));
    if (_mm256_movemask_pd(write) == 0)
        return;
    __m256d alpha = sums.alpha;
    if (draw.fade && draw.rule != 0) {
        const __m256d faded = _mm256_div_pd(_mm256_mul_pd(alpha, sums.inside), _mm256_set1_pd(0.85));
        alpha = _mm256_blendv_pd(alpha, faded, _mm256_cmp_pd(sums.inside, _mm256_set1_pd(0.85), _CMP_LT_OQ));
    }
    const __m128i rg = _mm_packus_epi32(LaneChannels(_mm256_div_pd(sums.red, sums.alpha)),
                                        LaneChannels(_mm256_div_pd(sums.green, sums.alpha)));
    const __m128i ba = _mm_packus_epi32(LaneChannels(_mm256_div_pd(sums.blue, sums.alpha)), LaneChannels(alpha));
    // (r0 .. r3 g0 .. g3) and (b0 .. b3 a0 .. a3) to (r0 g0 b0 a0) .. (r3 g3 b3 a3).
    const __m128i redGreen = _mm_unpacklo_epi16(rg, _mm_srli_si128(rg, 8));
    const __m128i blueAlpha = _mm_unpacklo_epi16(ba, _mm_srli_si128(ba, 8));
    const __m256i pixels =
        _mm256_set_m128i(_mm_unpackhi_epi32(redGreen, blueAlpha), _mm_unpacklo_epi32(redGreen, blueAlpha));
    __m256i* at = reinterpret_cast<__m256i*>(out);
    const __m256d kept = _mm256_castsi256_pd(_mm256_loadu_si256(at));
    _mm256_storeu_si256(at, _mm256_castpd_si256(_mm256_blendv_pd(kept, _mm256_castsi256_pd(pixels), write)));
}

// One coordinate of QuadSetup::SourceOf for the four lanes' patch parameters: (s00 + du u + dv v + duv u v) ×
// (end - start) + start, in that order.
struct SourceAxisLanes {
    __m256d s00, du, dv, duv, size, start;

    SourceAxisLanes(double s00, double du, double dv, double duv, int start, int end)
        : s00(_mm256_set1_pd(s00)), du(_mm256_set1_pd(du)), dv(_mm256_set1_pd(dv)), duv(_mm256_set1_pd(duv)),
          size(_mm256_set1_pd(end - start)), start(_mm256_set1_pd(start))
    {
    }
    __m256d At(__m256d u, __m256d v) const
    {
        const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(s00, _mm256_mul_pd(du, u)), _mm256_mul_pd(dv, v)),
                                          _mm256_mul_pd(_mm256_mul_pd(duv, u), v));
        return _mm256_add_pd(_mm256_mul_pd(sum, size), start);
    }
};

// The taps of every column of samples of a separable patch, laid out for four neighbouring pixels at once:
// sample column i of pixel x at i × width + x. The masks are -1 or 0; `paired` marks a sample whose two taps
// are neighbouring columns both read as they are, so that one load takes both.
struct ColumnLanes {
    std::vector<int32_t> at[2], inside[2], valid, paired;
    std::vector<double> factor[2];
};

// The separable drawing (DrawSeparable) four pixels at a time, each in a lane: each lane's sums take its pixel's
// taps in the order of the per-pixel form, with the same products.
template <bool Bilinear>
struct SeparableLanes {
    ColumnLanes lanes;
    int width;

    SeparableLanes(const AxisTaps* columns, int width, int n) : width(width)
    {
        const size_t size = static_cast<size_t>(width) * n;
        for (int c = 0; c < 2; c++) {
            lanes.at[c].assign(size, -1);
            lanes.inside[c].assign(size, 0);
            lanes.factor[c].assign(size, 0.0);
        }
        lanes.valid.assign(size, 0);
        lanes.paired.assign(size, 0);
        for (int x = 0; x < width; x++) {
            for (int i = 0; i < n; i++) {
                const AxisTaps& a = columns[static_cast<size_t>(x) * n + i];
                const size_t k = static_cast<size_t>(i) * width + x;
                if (!a.valid)
                    continue;
                lanes.valid[k] = -1;
                for (int c = 0; c < (Bilinear ? 2 : 1); c++) {
                    lanes.at[c][k] = static_cast<int32_t>(a.at[c]);
                    lanes.inside[c][k] = a.inside[c] != 0.0 ? -1 : 0;
                    lanes.factor[c][k] = a.factor[c];
                }
                lanes.paired[k] = Bilinear && a.at[0] >= 0 && a.at[1] == a.at[0] + 1 ? -1 : 0;
            }
        }
    }

    // The pixels of one row from the left, four at a time; gives where it stopped.
    int Draw(const QuadDraw& draw, const AxisTaps* rows, int n, KRPixel64* out) const
    {
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            LaneSums sums{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                          _mm256_setzero_pd()};
            for (int j = 0; j < n; j++) {
                const AxisTaps& row = rows[j];
                if (!row.valid)
                    continue;
                for (int i = 0; i < n; i++) {
                    const size_t k = static_cast<size_t>(i) * width + x;
                    const __m256i valid = Widen(Load(lanes.valid, k));
                    if (_mm256_testz_si256(valid, valid))
                        continue;
                    AddSample(sums, draw.src, row, k, valid);
                }
            }
            StoreLanes(sums, out + x, draw);
        }
        return x;
    }

    static __m128i Load(const std::vector<int32_t>& values, size_t k)
    {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&values[k]));
    }

    // The taps of one sample of the four pixels on one row of samples, in AddSample's order. A tap row that reads
    // nothing adds nothing: its pixels are transparent and none of its weight lies inside.
    void AddSample(LaneSums& sums, const KRPixel64* src, const AxisTaps& row, size_t k, __m256i valid) const
    {
        const __m256d validMask = _mm256_castsi256_pd(valid);
        if (!Bilinear) {
            if (row.at[0] < 0)
                return;
            const __m128i at = Load(lanes.at[0], k);
            const __m256i index = _mm256_add_epi64(_mm256_set1_epi64x(row.at[0]), _mm256_cvtepi32_epi64(at));
            const __m256i reads = _mm256_and_si256(valid, Widen(_mm_cmpgt_epi32(at, _mm_set1_epi32(-1))));
            const __m256d t = _mm256_and_pd(_mm256_loadu_pd(&lanes.factor[0][k]), validMask);
            const __m256i within = row.inside[0] != 0.0 ? Widen(Load(lanes.inside[0], k)) : _mm256_setzero_si256();
            sums.Add(src, index, reads, t, within);
            return;
        }
        const __m256d factor[2] = {_mm256_and_pd(_mm256_loadu_pd(&lanes.factor[0][k]), validMask),
                                   _mm256_and_pd(_mm256_loadu_pd(&lanes.factor[1][k]), validMask)};
        const __m128i at[2] = {Load(lanes.at[0], k), Load(lanes.at[1], k)};
        const __m256i inside[2] = {Widen(Load(lanes.inside[0], k)), Widen(Load(lanes.inside[1], k))};
        const __m128i paired = Load(lanes.paired, k);
        const bool allPaired = _mm_movemask_epi8(paired) == 0xFFFF;
        for (int r = 0; r < 2; r++) {
            if (row.at[r] < 0)
                continue;
            const __m256d rowFactor = _mm256_set1_pd(row.factor[r]);
            const __m256i rowInside = row.inside[r] != 0.0 ? _mm256_set1_epi64x(-1) : _mm256_setzero_si256();
            const __m256i rowAt = _mm256_set1_epi64x(row.at[r]);
            const __m256d t[2] = {_mm256_mul_pd(factor[0], rowFactor), _mm256_mul_pd(factor[1], rowFactor)};
            const __m256d tInside[2] = {
                _mm256_and_pd(t[0], _mm256_castsi256_pd(_mm256_and_si256(inside[0], rowInside))),
                _mm256_and_pd(t[1], _mm256_castsi256_pd(_mm256_and_si256(inside[1], rowInside)))};
            if (allPaired) {
                __m256i left, right;
                LoadPairs(src, _mm256_add_epi64(rowAt, _mm256_cvtepi32_epi64(at[0])), left, right);
                sums.AddPixels(left, t[0], tInside[0]);
                sums.AddPixels(right, t[1], tInside[1]);
                continue;
            }
            for (int c = 0; c < 2; c++) {
                const __m256i index = _mm256_add_epi64(rowAt, _mm256_cvtepi32_epi64(at[c]));
                const __m256i reads = _mm256_and_si256(valid, Widen(_mm_cmpgt_epi32(at[c], _mm_set1_epi32(-1))));
                const __m256i pixels = _mm256_mask_i64gather_epi64(
                    _mm256_setzero_si256(), reinterpret_cast<const long long*>(src), index, reads, 8);
                sums.AddPixels(pixels, t[c], tInside[c]);
            }
        }
    }
};

} // namespace

namespace {

// A pixel's sums in one register: red, green, blue, alpha.
struct LanesAVX2 {
    struct Sums {
        __m256d rgba;
        double inside;
    };
    static void Start(Sums& s)
    {
        s.rgba = _mm256_setzero_pd();
        s.inside = 0.0;
    }
    // a × t, then (r, g, b, 1) × (a × t) added to the sums, and t to the inside weight when the tap is inside.
    static void Add(Sums& s, const KRPixel64* pixel, double t, double inside)
    {
        const __m256d rgba =
            _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel))));
        const __m256d at = _mm256_permute4x64_pd(_mm256_mul_pd(rgba, _mm256_set1_pd(t)), 0xFF);
        s.rgba = _mm256_add_pd(s.rgba, _mm256_mul_pd(_mm256_blend_pd(rgba, _mm256_set1_pd(1.0), 8), at));
        s.inside += t * inside;
    }
    static void Store(const Sums& s, KRPixel64& out, const QuadDraw& draw)
    {
        double rgba[4];
        _mm256_storeu_pd(rgba, s.rgba);
        StoreQuadPixel(out, rgba[3], rgba[0], rgba[1], rgba[2], s.inside, draw.rule, draw.fade);
    }
    template <bool Bilinear>
    using SeparableRuns = SeparableLanes<Bilinear>;
    template <bool Bilinear>
    static int DrawTurnedRun(const QuadSetup& setup, const QuadDraw& draw, const SampleColumns& columns,
                             const SampleOffset* rows, KRPixel64* out, int first, int last);
};

} // namespace

#define KR_QUAD_LANES LanesAVX2
#define KR_QUAD_ENTRY KRQuad::DrawLinearQuadAVX2
#include "foundation/imaging/KRPixel64QuadResample.inl"

// Four pixels at a time, each in a lane: every sample is inverted, mapped and split into its taps for the four
// at once, with the per-pixel form's operations in its order, and each lane's sums take its pixel's taps in the
// order the per-pixel form adds them. A sample that misses adds nothing, as there.
template <bool Bilinear>
int LanesAVX2::DrawTurnedRun(const QuadSetup& setup, const QuadDraw& draw, const SampleColumns& columns,
                             const SampleOffset* rows, KRPixel64* out, int first, int last)
{
    const int n = 2 * draw.quality + 1;
    const int width = columns.width;
    const Patch& patch = setup.patch;
    const Box& box = setup.sampling;
    const __m256d sign = _mm256_set1_pd(-0.0), tiny = _mm256_set1_pd(1e-6);
    const __m256d low = _mm256_set1_pd(-1e-6), high = _mm256_set1_pd(1.000001);
    const __m256d kx = _mm256_set1_pd(patch.k.x), ky = _mm256_set1_pd(patch.k.y);
    const __m256d e1x = _mm256_set1_pd(patch.e1.x), e1y = _mm256_set1_pd(patch.e1.y);
    const __m256d e3x = _mm256_set1_pd(patch.e3.x), e3y = _mm256_set1_pd(patch.e3.y);
    const __m256d cross13 = _mm256_set1_pd(patch.cross13);
    const SourceAxisLanes sourceX(setup.s00.x, setup.du.x, setup.dv.x, setup.duv.x, setup.mapping.left,
                                  setup.mapping.right);
    const SourceAxisLanes sourceY(setup.s00.y, setup.du.y, setup.dv.y, setup.duv.y, setup.mapping.top,
                                  setup.mapping.bottom);
    const __m256d half = _mm256_set1_pd(0.5), one = _mm256_set1_pd(1.0), weight = _mm256_set1_pd(draw.weight);
    const __m256d farLow = _mm256_set1_pd(-1e9), farHigh = _mm256_set1_pd(1e9);
    const __m256i srcWidth = _mm256_set1_epi64x(draw.srcWidth);
    int x = first;
    for (; x + 4 <= last; x += 4) {
        LaneSums sums{_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                      _mm256_setzero_pd()};
        for (int j = 0; j < n; j++) {
            const __m256d rowAt = _mm256_set1_pd(rows[j].at);
            const __m256d rowK = _mm256_set1_pd(rows[j].byK), rowE3 = _mm256_set1_pd(rows[j].byE3);
            for (int i = 0; i < n; i++) {
                const size_t k = static_cast<size_t>(i) * width + x;
                const __m256d at = _mm256_loadu_pd(&columns.at[k]);
                // Patch::InvertLinear: u from the linear equation, v from the better conditioned coordinate.
                const __m256d b = _mm256_add_pd(_mm256_sub_pd(rowK, _mm256_loadu_pd(&columns.byK[k])), cross13);
                const __m256d c = _mm256_sub_pd(rowE3, _mm256_loadu_pd(&columns.byE3[k]));
                __m256d valid = _mm256_cmp_pd(_mm256_andnot_pd(sign, b), tiny, _CMP_NLT_UQ);
                const __m256d u = _mm256_div_pd(_mm256_xor_pd(c, sign), b);
                const __m256d dx = _mm256_add_pd(_mm256_mul_pd(kx, u), e3x);
                const __m256d dy = _mm256_add_pd(_mm256_mul_pd(ky, u), e3y);
                const __m256d useX = _mm256_cmp_pd(_mm256_andnot_pd(sign, dx), _mm256_andnot_pd(sign, dy), _CMP_GE_OQ);
                const __m256d den = _mm256_blendv_pd(dy, dx, useX);
                valid = _mm256_and_pd(valid, _mm256_cmp_pd(_mm256_andnot_pd(sign, den), tiny, _CMP_NLT_UQ));
                const __m256d v = _mm256_div_pd(_mm256_sub_pd(_mm256_blendv_pd(rowAt, at, useX),
                                                              _mm256_mul_pd(_mm256_blendv_pd(e1y, e1x, useX), u)),
                                                den);
                valid = _mm256_and_pd(
                    valid, _mm256_and_pd(
                               _mm256_and_pd(_mm256_cmp_pd(u, low, _CMP_GT_OQ), _mm256_cmp_pd(u, high, _CMP_LT_OQ)),
                               _mm256_and_pd(_mm256_cmp_pd(v, low, _CMP_GT_OQ), _mm256_cmp_pd(v, high, _CMP_LT_OQ))));
                if (_mm256_movemask_pd(valid) == 0)
                    continue;
                // QuadSetup::SourceOf.
                const __m256d px = sourceX.At(u, v), py = sourceY.At(u, v);
                // FillAxis: the taps' positions, and their fractions when bilinear.
                const __m256d bx = _mm256_floor_pd(Bilinear ? _mm256_add_pd(px, half) : px);
                const __m256d by = _mm256_floor_pd(Bilinear ? _mm256_add_pd(py, half) : py);
                valid = _mm256_and_pd(
                    valid, _mm256_and_pd(_mm256_cmp_pd(bx, bx, _CMP_ORD_Q), _mm256_cmp_pd(by, by, _CMP_ORD_Q)));
                const __m256i readable = _mm256_castpd_si256(valid);
                const __m128i tx = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(bx, farLow), farHigh));
                const __m128i ty = _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(by, farLow), farHigh));
                if (!Bilinear) {
                    const LaneTaps column = ResolveLanes(tx, box.left, box.right, draw.rule);
                    const LaneTaps row = ResolveLanes(ty, box.top, box.bottom, draw.rule);
                    const __m256i index = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(row.at), srcWidth),
                                                           _mm256_cvtepi32_epi64(column.at));
                    sums.Add(draw.src, index, _mm256_and_si256(readable, Widen(_mm_and_si128(column.reads, row.reads))),
                             _mm256_and_pd(weight, valid), Widen(_mm_and_si128(column.inside, row.inside)));
                    continue;
                }
                const __m256d fx = _mm256_add_pd(_mm256_sub_pd(px, bx), half);
                const __m256d fy = _mm256_add_pd(_mm256_sub_pd(py, by), half);
                const __m128i minusOne = _mm_set1_epi32(-1);
                const LaneTaps columnTaps[2] = {
                    ResolveLanes(_mm_add_epi32(tx, minusOne), box.left, box.right, draw.rule),
                    ResolveLanes(tx, box.left, box.right, draw.rule)};
                const LaneTaps rowTaps[2] = {ResolveLanes(_mm_add_epi32(ty, minusOne), box.top, box.bottom, draw.rule),
                                             ResolveLanes(ty, box.top, box.bottom, draw.rule)};
                const __m256d columnFactor[2] = {_mm256_mul_pd(weight, _mm256_sub_pd(one, fx)),
                                                 _mm256_mul_pd(weight, fx)};
                const __m256d rowFactor[2] = {_mm256_sub_pd(one, fy), fy};
                const __m128i allInside = _mm_and_si128(_mm_and_si128(columnTaps[0].inside, columnTaps[1].inside),
                                                        _mm_and_si128(rowTaps[0].inside, rowTaps[1].inside));
                if (_mm256_movemask_pd(valid) == 0xF && _mm_movemask_epi8(allInside) == 0xFFFF) {
                    for (int r = 0; r < 2; r++) {
                        const __m256i rowOffset = _mm256_mul_epi32(_mm256_cvtepi32_epi64(rowTaps[r].at), srcWidth);
                        __m256i left, right;
                        LoadPairs(draw.src, _mm256_add_epi64(rowOffset, _mm256_cvtepi32_epi64(columnTaps[0].at)), left,
                                  right);
                        const __m256d t0 = _mm256_mul_pd(columnFactor[0], rowFactor[r]);
                        sums.AddPixels(left, t0, t0);
                        const __m256d t1 = _mm256_mul_pd(columnFactor[1], rowFactor[r]);
                        sums.AddPixels(right, t1, t1);
                    }
                    continue;
                }
                for (int r = 0; r < 2; r++) {
                    const __m256i rowOffset = _mm256_mul_epi32(_mm256_cvtepi32_epi64(rowTaps[r].at), srcWidth);
                    for (int cc = 0; cc < 2; cc++) {
                        const __m256i index = _mm256_add_epi64(rowOffset, _mm256_cvtepi32_epi64(columnTaps[cc].at));
                        const __m256i reads =
                            _mm256_and_si256(readable, Widen(_mm_and_si128(columnTaps[cc].reads, rowTaps[r].reads)));
                        const __m256d t = _mm256_and_pd(_mm256_mul_pd(columnFactor[cc], rowFactor[r]), valid);
                        sums.Add(draw.src, index, reads, t,
                                 Widen(_mm_and_si128(columnTaps[cc].inside, rowTaps[r].inside)));
                    }
                }
            }
        }
        StoreLanes(sums, out + x, draw);
    }
    return x;
}
