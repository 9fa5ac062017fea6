/*
 * Blends a source colour into this one in place. Blend works out erase and normal itself; its
 * switch turns the other known modes into template arguments for BlendChannels. Apart from erase,
 * these results are divided by the combined alpha, because the channel sums are weighted by alpha.
 */
#include "foundation/imaging/KRColorDbl.h"

#include "foundation/imaging/KRBlendMode.h"

namespace {

template <int Mode>
void BlendChannels(KRColorDbl& c, const KRColorDbl& source, const KRBlendAlpha<double>& k, double scale)
{
    double* channels[3] = {&c.r, &c.g, &c.b};
    const double from[3] = {source.r, source.g, source.b};
    for (int i = 0; i < 3; i++) {
        double s = from[i] * kKRBlendUnit;
        double d = *channels[i] * kKRBlendUnit;
        *channels[i] = KRBlendChannel<Mode, double>(s, s * k.sa, d * k.da, k) * scale;
    }
}

} // namespace

void KRColorDbl::Blend(const KRColorDbl& source, int mode)
{
    // A source alpha that is zero, negative or NaN changes nothing. Past this test, with both
    // alphas within 0 ... 1, sum is at least sa, so the divisions below never divide by zero.
    if (!(source.a > 0))
        return;
    const double sa = source.a;
    const double da = a;
    const double wd = (1.0 - sa) * da;
    const double sum = (da + sa) - da * sa;
    // Erase lowers the alpha alone: sa 0.25 on da 0.8 leaves 0.6, and the colour channels stay as
    // they were.
    if (mode == kKRBlendErase) {
        a = (1.0 - sa) * da;
        return;
    }
    if (mode == kKRBlendNormal) {
        const double inv = 1.0 / sum;
        // With sa and da both 0.5, wd is 0.25 and sum is 0.75: a source red of 65280 over 0 gives
        // 32640 / 0.75 = 43520.
        r = (source.r * sa + wd * r) * inv;
        g = (source.g * sa + wd * g) * inv;
        b = (source.b * sa + wd * b) * inv;
        a = sum;
        return;
    }
    const KRBlendAlpha<double> k = KRBlendMakeAlpha<double>(sa, da);
    const double scale = 65280.0 / sum;
    switch (mode) {
    case kKRBlendMultiply:
        BlendChannels<kKRBlendMultiply>(*this, source, k, scale);
        break;
    case kKRBlendAdd:
        BlendChannels<kKRBlendAdd>(*this, source, k, scale);
        break;
    case kKRBlendSubtract:
        BlendChannels<kKRBlendSubtract>(*this, source, k, scale);
        break;
    case kKRBlendScreen:
        BlendChannels<kKRBlendScreen>(*this, source, k, scale);
        break;
    case kKRBlendOverlay:
        BlendChannels<kKRBlendOverlay>(*this, source, k, scale);
        break;
    case kKRBlendSoftLight:
        BlendChannels<kKRBlendSoftLight>(*this, source, k, scale);
        break;
    case kKRBlendHardLight:
        BlendChannels<kKRBlendHardLight>(*this, source, k, scale);
        break;
    case kKRBlendDodge:
        BlendChannels<kKRBlendDodge>(*this, source, k, scale);
        break;
    case kKRBlendBurn:
        BlendChannels<kKRBlendBurn>(*this, source, k, scale);
        break;
    case kKRBlendLighten:
        BlendChannels<kKRBlendLighten>(*this, source, k, scale);
        break;
    case kKRBlendDarken:
        BlendChannels<kKRBlendDarken>(*this, source, k, scale);
        break;
    case kKRBlendDifference:
        BlendChannels<kKRBlendDifference>(*this, source, k, scale);
        break;
    default:
        break; // any other mode number changes only the alpha
    }
    a = sum;
}
