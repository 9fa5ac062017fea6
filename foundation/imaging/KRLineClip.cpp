#include "foundation/imaging/KRLineClip.h"

#include <cmath>

namespace {

// a × b / c with the product in 128 bits: coordinate differences reach 2^32 and their products 2^63.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c)
{
    return static_cast<int64_t>(static_cast<__int128>(a) * b / c);
}

} // namespace

bool KRClipSegment(int32_t width, int32_t height, int32_t& outX1, int32_t& outY1, int32_t& outX2, int32_t& outY2,
                   double* phase1, double* phase2)
{
    int64_t x1 = outX1, y1 = outY1, x2 = outX2, y2 = outY2;
    const int64_t w = width, h = height;
    auto move = [&](double* from, const double* toward, int64_t part, int64_t whole) {
        if (from)
            *from += (*toward - *from) * (double(part) / double(whole));
    };
    if (y1 > y2) {
        int64_t t = x1;
        x1 = x2, x2 = t;
        t = y1;
        y1 = y2, y2 = t;
        if (phase1 && phase2) {
            double p = *phase1;
            *phase1 = *phase2, *phase2 = p;
        }
    }
    if (y1 >= h || y2 < 0)
        return false;
    if (y1 < 0) {
        move(phase1, phase2, -y1, y2 - y1);
        x1 -= MulDiv(y1, x2 - x1, y2 - y1);
        y1 = 0;
    }
    if (y2 >= h) {
        move(phase2, phase1, y2 - h + 1, y2 - y1);
        x2 += MulDiv(y2 - h + 1, x1 - x2, y2 - y1);
        y2 = h - 1;
    }
    if ((x1 < 0 && x2 < 0) || (x1 >= w && x2 >= w))
        return false;
    if (x1 < 0) {
        move(phase1, phase2, -x1, x2 - x1);
        y1 -= MulDiv(y2 - y1, x1, x2 - x1);
        x1 = 0;
    }
    if (x1 >= w) {
        move(phase1, phase2, x1 - w + 1, x1 - x2);
        y1 += MulDiv(x1 - w + 1, y2 - y1, x1 - x2);
        x1 = w - 1;
    }
    if (x2 < 0) {
        move(phase2, phase1, -x2, x1 - x2);
        y2 -= MulDiv(y1 - y2, x2, x1 - x2);
        x2 = 0;
    }
    if (x2 >= w) {
        move(phase2, phase1, x2 - w + 1, x2 - x1);
        y2 += MulDiv(x2 - w + 1, y1 - y2, x2 - x1);
        x2 = w - 1;
    }
    outX1 = int32_t(x1), outY1 = int32_t(y1), outX2 = int32_t(x2), outY2 = int32_t(y2);
    return true;
}

// A step of a period or more per pixel (a short pattern walked with a large phase change) would
// leave the position outside the pattern after the one correction in Advance: the step is taken
// modulo the period, which leaves every index the same and keeps them all inside.
bool KRDashCursor::Start(double first, double last, int32_t count, int64_t major)
{
    if (count <= 0 || !std::isfinite(first) || !std::isfinite(last))
        return false;
    period = int64_t(count) << 16;
    double start = std::fmod(first, double(count));
    if (start < 0.0)
        start += count;
    position = static_cast<int64_t>(start * 65536.0);
    if (position >= period)
        position -= period;
    if (position < 0)
        position = 0;
    const double perPixel = major < 1 ? 0.0 : (last - first) * 65536.0 / double(major);
    // Finite phases over at least one step give a finite step; its size is cut to under a period
    // before the conversion so that it always fits.
    step = static_cast<int64_t>(std::fmod(perPixel, double(period)));
    return true;
}
