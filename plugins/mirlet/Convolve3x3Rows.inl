// The vector row kernels of Convolve3x3, written once and compiled once per instruction set: the
// file that includes this defines ConvolveLanes (its vector of doubles, the lane count and the few
// operations used below) and, for a wider set, switches the target first. Everything here has
// internal linkage and calls no shared inline function, so the compilations never share a function.
// Each lane does the plain form's operations in the plain form's order; the pixels past the last
// whole vector go to the plain form.

namespace {

void TermsLanes(const KRPixel64* source, int count, const double* weights, int weightCount, double* terms,
                size_t stride)
{
    using L = ConvolveLanes;
    const L::Vector full = L::Set(65280.0);
    int i = 0;
    for (; i + L::kCount <= count; i += L::kCount) {
        L::Vector red, green, blue, alpha;
        L::LoadPixels(source + i, red, green, blue, alpha);
        const L::Vector share = L::Div(alpha, full);
        for (int d = 0; d < weightCount; d++) {
            const L::Vector w = L::Mul(share, L::Set(weights[d]));
            double* t = terms + size_t(d) * 4 * stride + i;
            L::Store(t, w);
            L::Store(t + stride, L::Div(L::Mul(red, w), full));
            L::Store(t + 2 * stride, L::Div(L::Mul(green, w), full));
            L::Store(t + 3 * stride, L::Div(L::Mul(blue, w), full));
        }
    }
    Convolve3x3TermsPlain(source, i, count, weights, weightCount, terms, stride);
}

void EmitLanes(const double* const* taps, int count, KRPixel64* destination)
{
    using L = ConvolveLanes;
    const L::Vector zero = L::Set(0.0);
    const L::Vector full = L::Set(65280.0);
    auto clamp = [&](L::Vector v) { return L::Min(L::Max(v, zero), full); };
    int i = 0;
    for (; i + L::kCount <= count; i += L::kCount) {
        L::Vector sums[4] = {zero, zero, zero, zero};
        for (int t = 0; t < 9; t++)
            for (int q = 0; q < 4; q++)
                sums[q] = L::Add(sums[q], L::Load(taps[t * 4 + q] + i));
        // A pixel is written where its weight is not at most 0, as the plain form asks it.
        const L::Vector written = L::NotAtMost(sums[0], zero);
        if (L::None(written))
            continue;
        const L::Vector scale = L::Div(full, sums[0]);
        L::StorePixels(destination + i, clamp(L::Mul(scale, sums[1])), clamp(L::Mul(scale, sums[2])),
                       clamp(L::Mul(scale, sums[3])), clamp(L::Mul(sums[0], full)), written);
    }
    Convolve3x3EmitPlain(taps, i, count, destination);
}

} // namespace
