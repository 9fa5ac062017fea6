// The linear-patch drawing of KRPixel64DrawQuad, built once for SSE2 (KRPixel64QuadResample.cpp) and once for
// AVX2 (KRPixel64QuadResampleAVX2.cpp). The includer defines KR_QUAD_LANES, a class with
//   Sums, Start(Sums&), Add(Sums&, const KRPixel64* pixel, double t, double inside), Store(Sums&, KRPixel64&, draw)
//   DrawTurnedRun<Bilinear>(setup, draw, columns, rows, out, first, last), which draws the pixels from first
//   towards last of one row of a turned patch several at a time and gives where it stopped, and
//   SeparableRuns<Bilinear>, made from the column taps of a separable patch, whose Draw(draw, rows, n, out) does
//   the same for a row of it from the left,
// and KR_QUAD_ENTRY, the name of the entry point. Every value is computed in the order the per-pixel form
// computes it, one IEEE operation for one, so the two agree to the bit: the lanes only run a pixel's four
// channels, or neighbouring pixels, side by side, and the tables only keep what one column or one row of
// samples shares.
//
// A tap of a transparent pixel, or one the edge rule leaves out, adds a × t = 0 to every sum instead of being
// skipped: the sums stay as they were (a sum plus a zero is the sum), and the loop needs no branch.

namespace {

const KRPixel64 kNothing{0, 0, 0, 0};

ptrdiff_t ResolveTap(int t, int lo, int hi, int rule, ptrdiff_t stride, double& inside)
{
    inside = t >= lo && t < hi ? 1.0 : 0.0;
    if (inside == 0.0) {
        if (rule == kKRQuadEdgeClamp)
            t = t < lo ? lo : hi - 1;
        else if (rule == kKRQuadEdgeWrap)
            t = Wrap(t, lo, hi - lo);
        else
            return -1;
    }
    return static_cast<ptrdiff_t>(t) * stride;
}

// One coordinate of a sample's source position: the taps it reads along that axis. `scale` is the sample
// weight for columns and 1 for rows, so that a tap's weight comes out as weight × fx-factor × fy-factor.
bool FillAxis(double p, const QuadDraw& draw, double scale, int lo, int hi, ptrdiff_t stride, AxisTaps& a)
{
    int t;
    if (!draw.bilinear) {
        a.valid = TapPosition(std::floor(p), t);
        a.at[0] = a.valid ? ResolveTap(t, lo, hi, draw.rule, stride, a.inside[0]) : -1;
        a.factor[0] = scale;
        return a.valid;
    }
    const double b = std::floor(p + 0.5);
    const double f = p - b + 0.5;
    a.valid = TapPosition(b, t);
    if (!a.valid)
        return false;
    a.at[0] = ResolveTap(t - 1, lo, hi, draw.rule, stride, a.inside[0]);
    a.at[1] = ResolveTap(t, lo, hi, draw.rule, stride, a.inside[1]);
    if (scale == 1.0) {
        a.factor[0] = 1.0 - f;
        a.factor[1] = f;
    } else {
        a.factor[0] = scale * (1.0 - f);
        a.factor[1] = scale * f;
    }
    return true;
}

inline const KRPixel64* TapPixel(const KRPixel64* src, ptrdiff_t column, ptrdiff_t row)
{
    return (column | row) < 0 ? &kNothing : src + row + column;
}

// The taps of one sample, in the order (x - 1, y - 1), (x, y - 1), (x - 1, y), (x, y).
template <bool Bilinear>
inline void AddSample(typename KR_QUAD_LANES::Sums& sums, const KRPixel64* src, const AxisTaps& column,
                      const AxisTaps& row)
{
    if (!Bilinear) {
        KR_QUAD_LANES::Add(sums, TapPixel(src, column.at[0], row.at[0]), column.factor[0],
                           column.inside[0] * row.inside[0]);
        return;
    }
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 2; c++)
            KR_QUAD_LANES::Add(sums, TapPixel(src, column.at[c], row.at[r]), column.factor[c] * row.factor[r],
                               column.inside[c] * row.inside[r]);
    }
}

// The samples of one destination pixel on one row of samples, left to right.
template <bool Bilinear>
inline void AddRowOfSamples(typename KR_QUAD_LANES::Sums& sums, const KRPixel64* src, const AxisTaps* columns,
                            const AxisTaps& row, int n)
{
    for (int i = 0; i < n; i++) {
        if (columns[i].valid)
            AddSample<Bilinear>(sums, src, columns[i], row);
    }
}

// A patch whose source column depends on the destination column only and whose source row on the destination
// row only (scales and flips along the axes): the taps of every column of samples are worked out once per
// call and those of a row of samples once per row.
template <bool Bilinear>
void DrawSeparable(const QuadSetup& setup, const QuadDraw& draw)
{
    const int n = 2 * draw.quality + 1;
    const int width = setup.right - setup.left;
    const Box& box = setup.sampling;
    // Any point of the patch's middle line stands for its row (column); the sample's other coordinate is
    // the one being tabled.
    const double middleX = setup.patch.origin.x + setup.patch.e1.x * 0.5;
    const double middleY = setup.patch.origin.y + setup.patch.e3.y * 0.5;
    std::vector<AxisTaps> columns(static_cast<size_t>(width) * n);
    for (int x = 0; x < width; x++) {
        for (int i = 0; i < n; i++) {
            AxisTaps& a = columns[static_cast<size_t>(x) * n + i];
            double px, py;
            a.valid = setup.SourceAt(setup.left + x + double(i - draw.quality) / n, middleY, px, py) &&
                      FillAxis(px, draw, draw.weight, box.left, box.right, 1, a);
        }
    }
    const typename KR_QUAD_LANES::template SeparableRuns<Bilinear> runs(columns.data(), width, n);
    std::vector<AxisTaps> rows(n);
    for (int y = setup.top; y < setup.bottom; y++) {
        bool any = false;
        for (int j = 0; j < n; j++) {
            double px, py;
            rows[j].valid = setup.SourceAt(middleX, y + double(j - draw.quality) / n, px, py) &&
                            FillAxis(py, draw, 1.0, box.top, box.bottom, draw.srcWidth, rows[j]);
            any = any || rows[j].valid;
        }
        if (!any)
            continue;
        KRPixel64* out = draw.dst + Offset(setup.left, y, draw.dstWidth);
        // The lanes' pixels first, then two pixels at a time: their sums are independent, so the additions of
        // one wait less on the other's.
        int x = runs.Draw(draw, rows.data(), n, out);
        for (; x + 1 < width; x += 2) {
            const AxisTaps* first = &columns[static_cast<size_t>(x) * n];
            typename KR_QUAD_LANES::Sums a, b;
            KR_QUAD_LANES::Start(a);
            KR_QUAD_LANES::Start(b);
            for (int j = 0; j < n; j++) {
                if (rows[j].valid) {
                    AddRowOfSamples<Bilinear>(a, draw.src, first, rows[j], n);
                    AddRowOfSamples<Bilinear>(b, draw.src, first + n, rows[j], n);
                }
            }
            KR_QUAD_LANES::Store(a, out[x], draw);
            KR_QUAD_LANES::Store(b, out[x + 1], draw);
        }
        if (x < width) {
            typename KR_QUAD_LANES::Sums sums;
            KR_QUAD_LANES::Start(sums);
            for (int j = 0; j < n; j++) {
                if (rows[j].valid)
                    AddRowOfSamples<Bilinear>(sums, draw.src, &columns[static_cast<size_t>(x) * n], rows[j], n);
            }
            KR_QUAD_LANES::Store(sums, out[x], draw);
        }
    }
}

// Any other linear patch (turns, shears, trapezoids): each sample is inverted on its own, from the products of
// its column and its row, then tapped as above. The lanes may take a row's pixels several at a time first
// (DrawTurnedRun gives where it stopped); the rest go one by one.
template <bool Bilinear>
void DrawLinear(const QuadSetup& setup, const QuadDraw& draw)
{
    const int n = 2 * draw.quality + 1;
    const int width = setup.right - setup.left;
    const Box& box = setup.sampling;
    const Patch& patch = setup.patch;
    SampleColumns columns;
    columns.width = width;
    columns.at.resize(static_cast<size_t>(width) * n);
    columns.byK.resize(columns.at.size());
    columns.byE3.resize(columns.at.size());
    for (int i = 0; i < n; i++) {
        for (int x = 0; x < width; x++) {
            const size_t k = static_cast<size_t>(i) * width + x;
            const double at = (setup.left + x + double(i - draw.quality) / n) - patch.origin.x;
            columns.at[k] = at;
            columns.byK[k] = at * patch.k.y;
            columns.byE3[k] = at * patch.e3.y;
        }
    }
    // A turned row reads a slanted line of the source: the rows are drawn in columns of kChunk pixels, top
    // to bottom, so that the source lines one row reads are still in the cache for the next.
    constexpr int kChunk = 256;
    std::vector<SampleOffset> rows(n);
    for (int chunk = 0; chunk < width; chunk += kChunk) {
        const int last = width - chunk < kChunk ? width : chunk + kChunk;
        for (int y = setup.top; y < setup.bottom; y++) {
            for (int j = 0; j < n; j++) {
                SampleOffset& r = rows[j];
                r.at = (y + double(j - draw.quality) / n) - patch.origin.y;
                r.byK = r.at * patch.k.x;
                r.byE3 = r.at * patch.e3.x;
            }
            KRPixel64* out = draw.dst + Offset(setup.left, y, draw.dstWidth);
            for (int x = KR_QUAD_LANES::template DrawTurnedRun<Bilinear>(setup, draw, columns, rows.data(), out,
                                                                         chunk, last);
                 x < last; x++) {
                typename KR_QUAD_LANES::Sums sums;
                KR_QUAD_LANES::Start(sums);
                for (int j = 0; j < n; j++) {
                    const SampleOffset& r = rows[j];
                    for (int i = 0; i < n; i++) {
                        const size_t k = static_cast<size_t>(i) * width + x;
                        const double at = columns.at[k];
                        double u, v, px, py;
                        if (!patch.InvertLinear(at, r.at, r.byK, columns.byK[k], r.byE3, columns.byE3[k], u, v))
                            continue;
                        setup.SourceOf(u, v, px, py);
                        AxisTaps along, across;
                        if (FillAxis(px, draw, draw.weight, box.left, box.right, 1, along) &&
                            FillAxis(py, draw, 1.0, box.top, box.bottom, draw.srcWidth, across))
                            AddSample<Bilinear>(sums, draw.src, along, across);
                    }
                }
                KR_QUAD_LANES::Store(sums, out[x], draw);
            }
        }
    }
}

} // namespace

void KR_QUAD_ENTRY(const QuadSetup& setup, const QuadDraw& draw)
{
    const Patch& patch = setup.patch;
    const bool separable = patch.k.x == 0.0 && patch.k.y == 0.0 && patch.e1.y == 0.0 && patch.e3.x == 0.0 &&
                           setup.du.y == 0.0 && setup.dv.x == 0.0 && setup.duv.x == 0.0 && setup.duv.y == 0.0;
    if (separable && draw.bilinear)
        DrawSeparable<true>(setup, draw);
    else if (separable)
        DrawSeparable<false>(setup, draw);
    else if (draw.bilinear)
        DrawLinear<true>(setup, draw);
    else
        DrawLinear<false>(setup, draw);
}
