// Selection shrink, expand and blur on a 2000 x 2000 canvas holding a soft ellipse of about 1500 x 1200
// with a 6-pixel soft border. Shrink and expand by 1, 5, 16 and 20 run through DocumentWindow; a
// straightforward version written here (the nearest border pixel searched anew for every pixel, the
// offset loop over the row, every window sample visited with its weight worked out on the spot) checks
// that they give the same bytes. The ceiling, measured in the same round, is a pass that reads and
// writes the whole mask once per pixel of the amount (a three-pixel minimum along the rows), the work
// of a separable filter. Cases are interleaved over several rounds; the ratios are the operation's
// time over the ceiling's for the same amount, best (smallest) and median. Goal: shrink and expand by
// 16 within 2x the ceiling. Blur 20 is timed alone.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBuffer.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

#include "BenchDocument.h"

namespace {

constexpr int kSide = 2000;
constexpr int kRounds = 3;
// Sizes kAmounts and every per-amount array in main, so it must change together with the list.
constexpr int kAmountCount = 4;
// The amount 16 has to stay in the list, because the goal is judged on that row alone.
const int kAmounts[kAmountCount] = {1, 5, 16, 20};
// The result lines spell this limit out as "goal <= 2", so a new value needs new text there too.
constexpr double kGoal = 2.0;

using Mask = std::vector<uint8_t>;

// Bytes are 255 inside, 0 outside, with a ramp where the scaled radius e runs from 0.99 to 1. At x
// = 1000, y = 403, e is 597 / 600 = 0.995, inside is 0.5 and the byte is 127. The ramp is 6 pixels
// deep at the top and bottom but 7.5 at the left and right, since it follows the scaled radius.
Mask SoftEllipse()
{
    Mask m(size_t(kSide) * kSide, 0);
    const double cx = 1000, cy = 1000, rx = 750, ry = 600, soft = 6;
    for (int y = 0; y < kSide; y++) {
        for (int x = 0; x < kSide; x++) {
            const double e = std::sqrt(((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry));
            const double inside = (1.0 - e) * ry / soft; // about 6 pixels from 0 to 255 across the edge
            m[size_t(y) * kSide + x] = uint8_t(inside >= 1 ? 255 : inside <= 0 ? 0 : int(inside * 255));
        }
    }
    return m;
}

// The straightforward version; returns the new selection bytes.
Mask Straightforward(const Mask& m, int a, bool expand)
{
    // Works in three stages: mark border pixels in D, turn D into distances from that border, then
    // average the original bytes over a window chosen by those distances. An empty mask leaves R
    // and B at -1, so the loops over the area do not run and the result is all zero.
    const int w = kSide, h = kSide;
    int L = w, T = h, R = -1, B = -1;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (m[size_t(y) * w + x])
                L = std::min(L, x), R = std::max(R, x), T = std::min(T, y), B = std::max(B, y);
    // AL and AT are inclusive, AR and AB exclusive, unlike the inclusive L, T, R, B. Expanding can
    // reach a pixels beyond the selection, clipped to the canvas; shrinking never leaves the
    // bounding box.
    int AL = L, AT = T, AR = R + 1, AB = B + 1;
    if (expand)
        AL = std::max(L - a, 0), AT = std::max(T - a, 0), AR = std::min(R + 1 + a, w), AB = std::min(B + 1 + a, h);
    // About 23170, more than the canvas diagonal of about 2828, so it cannot be mistaken for a
    // real distance.
    const double farAway = std::sqrt(536870912.0);
    // The level given to border pixels in D. Deeper pixels get g plus their distance, and outside
    // pixels reached by an expansion get g minus theirs.
    const double g = expand ? a + 1 : a - 1;
    std::vector<double> D(size_t(w) * h, -farAway);
    auto at = [&](int x, int y) -> double& { return D[size_t(y) * w + x]; };
    auto sel = [&](int x, int y) { return m[size_t(y) * w + x] != 0; };
    // A selected pixel is border (g) when it lies on the bounding box or one of its four
    // neighbours is unselected; otherwise it is interior (farAway). The box tests come first so
    // that sel is not asked for a pixel off the canvas.
    for (int y = AT; y < AB; y++)
        for (int x = AL; x < AR; x++)
            if (sel(x, y) && x >= L && x <= R && y >= T && y <= B)
                at(x, y) = (x > L && x < R && y > T && y < B && sel(x - 1, y) && sel(x + 1, y) && sel(x, y - 1) &&
                            sel(x, y + 1))
                               ? farAway
                               : g;
    // Four distances per column for the current row: left, up, right, down to the nearest border
    // pixel. A zero marks a pixel that is not interior.
    std::vector<int> runs(size_t(w) * 4, 0);
    for (int y = AT; y < AB; y++) {
        for (int x = AL; x < AR; x++) {
            int* r = &runs[size_t(x) * 4];
            if (at(x, y) <= g) {
                r[0] = r[1] = r[2] = r[3] = 0;
                // Each border pixel stamps falling values on the outside pixels around it, and the
                // largest wins. With a = 5, g is 6, and a pixel 3 across and 4 down gets 6 - 5 =
                // 1. Stamped values stay below g, so later rows still see these pixels as outside.
                if (expand && at(x, y) == g) {
                    for (int qy = std::max(y - a, AT); qy <= std::min(y + a, AB - 1); qy++)
                        for (int qx = std::max(x - a, AL); qx <= std::min(x + a, AR - 1); qx++) {
                            const int F = (qx - x) * (qx - x) + (qy - y) * (qy - y);
                            if (F < (a + 1) * (a + 1) && at(qx, qy) < g)
                                at(qx, qy) = std::max(at(qx, qy), g - std::sqrt(double(F)));
                        }
                }
                continue;
            }
            // The searches compare with g exactly. This holds while D is being rewritten, because
            // interior pixels end above g and stamped ones below it.
            int bx = x - 1;
            while (bx >= AL && at(bx, y) != g)
                bx--;
            r[0] = x - bx;
            bx = x + 1;
            while (bx < AR && at(bx, y) != g)
                bx++;
            r[2] = bx - x;
            int by = y - 1;
            while (by >= AT && at(x, by) != g)
                by--;
            r[1] = y - by;
            by = y + 1;
            while (by < AB && at(x, by) != g)
                by++;
            r[3] = by - y;
        }
        // Needs the finished runs of the whole row, since each pixel also reads the columns beside
        // it.
        for (int x = AL; x < AR; x++) {
            const int* r = &runs[size_t(x) * 4];
            if (r[0] == 0)
                continue;
            const int s = std::min(std::min(r[0], r[2]), std::min(r[1], r[3]));
            long long best = (long long)s * s;
            // A nearer border pixel can only lie in a column less than s away, and those columns
            // are all interior in this row. With s = 5, a column 3 away whose border is 3 up gives
            // 9 + 9 = 18, which beats 25.
            for (int l = 1 - s; l < s; l++) {
                const int* o = &runs[size_t(x + l) * 4];
                const long long v = std::min(o[1], o[3]);
                best = std::min(best, (long long)l * l + v * v);
            }
            at(x, y) = std::min(at(x, y), g + std::sqrt(double(best)));
        }
    }
    Mask out(size_t(w) * h, 0);
    for (int py = AT; py < AB; py++) {
        for (int px = AL; px < AR; px++) {
            const double V = at(px, py);
            // Drops pixels an expansion does not reach, which also keeps V from being a zero
            // divisor below. For a shrink it drops the outside and the border itself.
            if (expand ? V < 1e-6 : V <= g)
                continue;
            double value = 0, weight = 0;
            for (int qy = std::max(py - a, AT); qy <= std::min(py + a, AB - 1); qy++) {
                for (int qx = std::max(px - a, AL); qx <= std::min(px + a, AR - 1); qx++) {
                    const int I = (qx - px) * (qx - px) + (qy - py) * (qy - py);
                    if (I >= (a + 1) * (a + 1))
                        continue;
                    // Full weight up to radius a, then falling with the squared distance to
                    // nothing at a + 1. With a = 5, I = 26 gives 10 / 11.
                    const double ring =
                        I <= a * a ? 1.0 : double((a + 1) * (a + 1) - I) / double((a + 1) * (a + 1) - a * a);
                    const double J = at(qx, qy);
                    double here;
                    if (expand) {
                        // Only originally selected pixels count. With a = 5 and V = 3, samples at
                        // J = 6, 7 and 8 weigh 1/9, 4/9 and 1, and J = 9 is left out.
                        if (J < g || J >= V + a + 1)
                            continue;
                        const double k = J >= V + a ? 1.0 : ((J - a) / V) * ((J - a) / V);
                        here = k * ring;
                    } else {
                        // Takes samples about a pixels nearer the border than this one, which
                        // moves the soft edge inwards. With a = 5, a pixel at distance 7 has V =
                        // 11 and accepts J from 5.5 to below 7, such as distance 2 (J = 6).
                        if (J < V - a - 0.5 || J >= V - a + 1)
                            continue;
                        here = ring;
                    }
                    value += m[size_t(qy) * w + qx] * here;
                    weight += here;
                }
            }
            // Pixels without a matching sample stay 0; this is what clears the band removed by a
            // shrink. The small addition stops an average a hair under a whole number from being
            // truncated to the one below.
            if (weight > 1e-6)
                out[size_t(py) * w + px] = uint8_t(std::min(value / weight + 1e-7, 255.0));
        }
    }
    return out;
}

// The ceiling: the mask read and written a times, a three-pixel minimum along the rows each time.
double Passes(const Mask& m, int a, Mask& scratch)
{
    // The copy and the resize happen before the clock starts, so only the passes are timed.
    Mask current = m;
    scratch.resize(m.size());
    const double start = BenchSeconds();
    for (int pass = 0; pass < a; pass++) {
        for (int y = 0; y < kSide; y++) {
            const uint8_t* in = current.data() + size_t(y) * kSide;
            uint8_t* out = scratch.data() + size_t(y) * kSide;
            out[0] = std::min(in[0], in[1]);
            for (int x = 1; x < kSide - 1; x++)
                out[x] = std::min(std::min(in[x - 1], in[x]), in[x + 1]);
            out[kSide - 1] = std::min(in[kSide - 2], in[kSide - 1]);
        }
        // Makes this pass's output the next pass's input without copying.
        current.swap(scratch);
        BenchKeep(current.data());
    }
    return BenchSeconds() - start;
}

} // namespace

int main()
{
    BenchMainWindow bench;
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "selection"))
            return 1;
        const Mask original = SoftEllipse();
        const VMRect canvas(0, 0, kSide, kSide);
        // Every case starts from the same ellipse; otherwise each shrink or expand would work on
        // the previous result. It is called before the clock is read.
        auto restore = [&] { document.SetSelectionMask(original.data(), canvas, false); };
        // [shrink, expand][amount]
        BenchRounds ratios[2][kAmountCount];
        double bestFast[2][kAmountCount], bestPass[2][kAmountCount], bestBlur = 1e9;
        for (auto& row : bestFast)
            std::fill(row, row + kAmountCount, 1e9);
        for (auto& row : bestPass)
            std::fill(row, row + kAmountCount, 1e9);
        bool same = true;
        Mask scratch;
        for (int round = 0; round < kRounds; round++) {
            for (int op = 0; op < 2; op++) {
                for (int i = 0; i < kAmountCount; i++) {
                    const int a = kAmounts[i];
                    restore();
                    double t0 = BenchSeconds();
                    if (op == 0)
                        document.ShrinkSelectionMask(a);
                    else
                        document.ExpandSelectionMask(a);
                    const double fast = BenchSeconds() - t0;
                    BenchKeep(document.selectionMask);
                    // Each operation and amount is compared once, over all 4,000,000 bytes,
                    // outside the timed span.
                    if (round == 0) {
                        const Mask plain = Straightforward(original, a, op == 1);
                        if (std::memcmp(plain.data(), document.selectionMask, plain.size()) != 0)
                            same = false;
                    }
                    const double pass = Passes(original, a, scratch);
                    bestFast[op][i] = std::min(bestFast[op][i], fast);
                    bestPass[op][i] = std::min(bestPass[op][i], pass);
                    // Pairs two times taken back to back, so a slow spell of the machine tends to
                    // affect both.
                    ratios[op][i].Add(fast / pass);
                }
            }
            restore();
            const double t0 = BenchSeconds();
            document.BlurSelection(20, true);
            bestBlur = std::min(bestBlur, BenchSeconds() - t0);
        }
        std::printf("selection: %d x %d, soft ellipse 1500 x 1200 with a 6-pixel border, %d rounds\n", kSide, kSide,
                    kRounds);
        std::printf("same bytes as the straightforward version: %s\n", same ? "yes" : "NO");
        const char* names[2] = {"shrink", "expand"};
        for (int op = 0; op < 2; op++) {
            for (int i = 0; i < kAmountCount; i++) {
                // BenchRounds keeps the largest as best; the smallest ratio is the best here.
                const auto& v = ratios[op][i].values;
                const double best = *std::min_element(v.begin(), v.end());
                // The goal is judged on the median ratio, not the best. A miss, like differing
                // bytes, appears only in the text; the exit code stays 0.
                std::printf("%s %2d: %8.1f ms, %2d passes %7.1f ms, ratio best %.2f median %.2f%s\n", names[op],
                            kAmounts[i], bestFast[op][i] * 1e3, kAmounts[i], bestPass[op][i] * 1e3, best,
                            ratios[op][i].Median(),
                            kAmounts[i] == 16 ? (ratios[op][i].Median() <= kGoal ? "  (goal <= 2 met)"
                                                                                  : "  (goal <= 2 MISSED)")
                                              : "");
            }
        }
        std::printf("blur 20: %.1f ms\n", bestBlur * 1e3);
        document.ClearDocument();
    }
    return 0;
}
