// Freehand path fitting: fits of 1,000, 10,000 and 50,000-sample traces, a smooth spiral and a noisy
// zigzag, printing the milliseconds of the whole fit, of the curvature pass and of the corner
// weights over the same trace (best of the rounds). Goal: the corner weights cost at most three
// curvature passes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/canvas/TabletStatus.h"
#include "app/document/PathCP.h"
#include "app/paths/PathFit.h"

#include "BenchClock.h"

namespace {

constexpr int kRounds = 5;
constexpr double kPi = 3.14159265358979323846;

uint64_t state = 0x510E527FADE682D1ull;

double Noise()
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return double(state >> 11) / double(1ull << 53) - 0.5;
}

TabletStatus At(double x, double y, double pressure)
{
    TabletStatus s;
    s.x = float(x);
    s.y = float(y);
    s.position = VMPoint(int32_t(x), int32_t(y));
    s.pressure = float(pressure);
    return s;
}

std::vector<TabletStatus> Spiral(int count)
{
    std::vector<TabletStatus> out;
    for (int i = 0; i < count; i++) {
        const double t = double(i) / count;
        const double a = t * 12.0 * kPi;
        const double r = 20.0 + 900.0 * t;
        out.push_back(At(1000.0 + r * std::cos(a), 1000.0 + r * std::sin(a), 0.5 + 0.5 * std::sin(a * 3.0)));
    }
    return out;
}

std::vector<TabletStatus> Zigzag(int count)
{
    std::vector<TabletStatus> out;
    for (int i = 0; i < count; i++)
        out.push_back(At(i * 0.8 + Noise(), (i / 7 % 2 ? 40.0 : 0.0) + (i % 7) * 2.0 + 3.0 * Noise(), 0.7 + Noise() * 0.4));
    return out;
}

std::vector<KRVector2Dbl> WorkPoints(const std::vector<TabletStatus>& s)
{
    const size_t m = s.size();
    std::vector<KRVector2Dbl> p(m + 1);
    p[0] = {s[0].x, s[0].y};
    for (size_t k = 1; k < m; k++)
        p[k] = {(double(s[k - 1].x) + s[k].x) / 2.0, (double(s[k - 1].y) + s[k].y) / 2.0};
    p[m] = {s[m - 1].x, s[m - 1].y};
    return p;
}

void Measure(const char* name, const std::vector<TabletStatus>& samples)
{
    const std::vector<KRVector2Dbl> p = WorkPoints(samples);
    double fit = 1e30, curvature = 1e30, weights = 1e30;
    int points = 0;
    int corners = 0;
    for (int round = 0; round < kRounds; round++) {
        KRArray<PathCPData> out;
        double t0 = BenchSeconds();
        FitFreehandTrace(samples.data(), int(samples.size()), out);
        fit = std::min(fit, BenchSeconds() - t0);
        points = out.GetCount();

        KRArray<double> c;
        ComputeTraceCurvature(p.data(), int(p.size()), c);
        t0 = BenchSeconds();
        ComputeTraceCurvature(p.data(), int(p.size()), c);
        curvature = std::min(curvature, BenchSeconds() - t0);
        BenchKeep(c.GetData());

        // Both passes run once untimed first, so that neither pays for fresh pages the other reuses:
        // the curvature list, the corner records and the corner search's scratch are all kept.
        KRArray<KRBezierCreateSegmentDbl> found;
        KRArray<int> scratch;
        FindCurvatureCorners(c.GetData(), c.GetCount(), found, scratch);
        found.SetSize(0);
        t0 = BenchSeconds();
        FindCurvatureCorners(c.GetData(), c.GetCount(), found, scratch);
        weights = std::min(weights, BenchSeconds() - t0);
        BenchKeep(found.GetData());
        corners = found.GetCount();
    }
    std::printf("%-8s %6zu samples: fit %9.3f ms (%d points), curvature %7.3f ms, corner weights %7.3f ms (%.2f x, %d corners)\n",
                name, samples.size(), fit * 1000.0, points, curvature * 1000.0, weights * 1000.0,
                curvature > 0.0 ? weights / curvature : 0.0, corners);
}

} // namespace

int main()
{
    for (const int count : {1000, 10000, 50000}) {
        Measure("spiral", Spiral(count));
        Measure("zigzag", Zigzag(count));
    }
    return 0;
}
