/*
 * Checks ScanPolygonCoverage, which takes a closed outline in subsamples, three to a pixel each
 * way, and writes a coverage byte per pixel and an offset to a near reference point. Small squares
 * with values worked out by hand come first, along with outlines that must leave the plane alone.
 * Random outlines are then scanned both by the document and by PlainCoverage, a slow and direct
 * form of the same steps, and the results must agree exactly. A change to the scan's rounding,
 * tie-breaking or sweep order therefore has to be made in both places.
 */
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/canvas/PathEdge.h"
#include "foundation/value/KROutline.h"

namespace {

constexpr int kWidth = 20;
constexpr int kHeight = 16;
// Marks an offset that no reference point has reached; the plain steps test only the x part for
// it.
constexpr int32_t kUnset = INT32_MIN;

using Points = std::vector<VMPoint>;

// The closed chain around a subsample square, corners once each.
Points Square(int a, int b)
{
    Points p;
    // Each side stops one short of its end, because the next side begins with that corner.
    // Square(3, 5) gives 8 points, and the last one, (3, 4), is next to the first.
    for (int x = a; x < b; x++)
        p.emplace_back(x, a);
    for (int y = a; y < b; y++)
        p.emplace_back(b, y);
    for (int x = b; x > a; x--)
        p.emplace_back(x, b);
    for (int y = b; y > a; y--)
        p.emplace_back(a, y);
    return p;
}

std::vector<int> Ints(const VMRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

class CoverageTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
    }
    void TearDown() override
    {
        delete &document;
        AppTest::TearDown();
    }
    // The coverage bytes lie in the second plane, right behind the selection mask. The accessors
    // are valid only after SetUp has given the document its image.
    uint8_t* Work() { return document.selectionMask + document.maskPlaneSize; }
    // Two integers per pixel: dx at 2 * (y * kWidth + x) and dy right after it, both in
    // subsamples.
    int32_t* Offsets() { return reinterpret_cast<int32_t*>(document.workPlane); }
    uint8_t At(int x, int y) { return Work()[y * kWidth + x]; }
    int Scan(const Points& outline, const Points& references, VMRect* out, const VMRect* extra = nullptr)
    {
        return document.ScanPolygonCoverage(int(outline.size()), outline.data(), int(references.size()),
                                            references.data(), out, extra);
    }

    DocumentWindow& document = *new DocumentWindow();
};

TEST_F(CoverageTest, SubsampleSquares)
{
    struct Row {
        const char* name;
        int a, b;
        std::vector<int> cleared;
        std::vector<std::vector<int>> pixels; // x, y, coverage; every other pixel of the area is 0
        bool othersZero;
    };
    // Rows and columns are scanned separately, each leaving out the far end of a run, and nine
    // hits already make 255. For the square from 3 to 6, pixel (2, 1) is hit only by column 6,
    // three times: 3 * 510 / 18 = 85. For 1 to 9, pixel (0, 0) gets 4 + 4 = 8 hits and 226, and
    // (3, 0) gets 2 and 56. The cleared area's right and bottom round up, so 5 / 3 gives 2.
    const Row rows[] = {
        {"the nine subsamples of one pixel", 3, 5, {1, 1, 2, 2}, {{1, 1, 255}}, true},
        {"the last covered line's pixels", 3, 6, {1, 1, 2, 2}, {{1, 1, 255}, {2, 1, 85}, {1, 2, 85}}, true},
        {"partly covered pixels",
         1,
         9,
         {0, 0, 3, 3},
         {{0, 0, 226}, {1, 0, 255}, {0, 1, 255}, {1, 1, 255}, {3, 1, 85}, {3, 0, 56}},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The 7 is a marker: pixels outside the cleared area must still hold it after the scan.
        std::memset(Work(), 7, kWidth * kHeight);
        VMRect out;
        EXPECT_EQ(Scan(Square(row.a, row.b), {}, &out), 0);
        EXPECT_EQ(Ints(out), row.cleared);
        // -1 means no stated value. Outside the area such a pixel must keep the marker; inside it,
        // which happens only when othersZero is false, it is not checked.
        std::vector<int> expected(kWidth * kHeight, -1);
        for (int y = out.top; y <= out.bottom; y++)
            for (int x = out.left; x <= out.right; x++)
                expected[y * kWidth + x] = row.othersZero ? 0 : -1;
        for (const auto& p : row.pixels)
            expected[p[1] * kWidth + p[0]] = p[2];
        for (int y = 0; y < kHeight; y++) {
            for (int x = 0; x < kWidth; x++) {
                const int want = expected[y * kWidth + x];
                const bool inArea = x >= out.left && x <= out.right && y >= out.top && y <= out.bottom;
                if (want >= 0)
                    EXPECT_EQ(At(x, y), want) << x << ", " << y;
                else if (!inArea)
                    EXPECT_EQ(At(x, y), 7) << x << ", " << y;
            }
        }
        // No reference points: every offset of the cleared area stays unset.
        for (int y = out.top; y <= out.bottom; y++)
            for (int x = out.left; x <= out.right; x++)
                EXPECT_EQ(Offsets()[2 * (y * kWidth + x)], kUnset);
    }
}

TEST_F(CoverageTest, OutlinesThatClearNothing)
{
    Points line;
    for (int i = 0; i < 10; i++)
        line.emplace_back(4 + i, 5 + i);
    // Given although nothing is to be scanned: the extra area must not be cleared either when the
    // outline itself is rejected.
    const VMRect extra(0, 0, 5, 5);
    struct Row {
        const char* name;
        Points outline;
    };
    const Row rows[] = {
        {"points on one line", line},
        {"outside the canvas", Square(3 * kWidth + 3, 3 * kWidth + 9)},
        {"two points", Points{VMPoint(3, 3), VMPoint(4, 4)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::memset(Work(), 7, kWidth * kHeight);
        // Preset to a rectangle that is not empty, to show that the scan overwrites it with the
        // empty one, whose right and bottom are -1.
        VMRect out(1, 2, 3, 4);
        EXPECT_EQ(Scan(row.outline, {}, &out, &extra), 0);
        EXPECT_EQ(Ints(out), (std::vector<int>{0, 0, -1, -1}));
        EXPECT_EQ(std::vector<uint8_t>(Work(), Work() + kWidth * kHeight), std::vector<uint8_t>(kWidth * kHeight, 7));
    }
}

TEST_F(CoverageTest, ExtraAreaIsClearedToo)
{
    std::memset(Work(), 7, kWidth * kHeight);
    // In pixels, not subsamples. The cleared area is the one rectangle around this and the
    // square's own 1 to 2, with the bottom cut from 30 to the last row.
    const VMRect extra(10, 8, 12, 30);
    VMRect out;
    Scan(Square(3, 5), {}, &out, &extra);
    EXPECT_EQ(Ints(out), (std::vector<int>{1, 1, 12, kHeight - 1}));
    EXPECT_EQ(At(11, kHeight - 1), 0);
    EXPECT_EQ(At(13, 3), 7);
}

// A plain reading of the coverage steps: runs of each line, the parity rule per subsample, the
// nearest reference point searched for every inside subsample, the smoothing sweeps and the table.
struct Run {
    int first, last;
    // True when the outline comes to the line and leaves it on the same side, so it touches the
    // line without crossing it.
    bool turning;
};

std::vector<Run> PlainRuns(const Points& p, int start, int direction, int line, bool columns)
{
    // The walk starts at `start` and does not join its end to its beginning, so `start` must be
    // the first point of its run. Otherwise that run would come out as two.
    const int n = int(p.size());
    auto walk = [&](int i) { return p[((start + direction * i) % n + n) % n]; };
    auto across = [&](const VMPoint& q) { return columns ? q.x : q.y; };
    auto along = [&](const VMPoint& q) { return columns ? q.y : q.x; };
    std::vector<Run> runs;
    for (int i = 0; i < n; i++) {
        if (across(walk(i)) != line || (i > 0 && across(walk(i - 1)) == line))
            continue;
        int j = i;
        while (j + 1 < n && across(walk(j + 1)) == line)
            j++;
        const int before = across(walk(i - 1 + n)), after = across(walk(j + 1));
        const int a = along(walk(i)), b = along(walk(j));
        // A run goes in front of the first one whose first position is not smaller.
        const Run run{std::min(a, b), std::max(a, b), (line - before) * (after - line) < 0};
        auto slot = std::find_if(runs.begin(), runs.end(), [&](const Run& r) { return r.first >= run.first; });
        runs.insert(slot, run);
    }
    return runs;
}

struct Plain {
    // Holds hits per pixel during the passes and coverage from 0 to 255 once PlainCoverage
    // returns.
    std::vector<int> counts;
    std::vector<int32_t> offsets;
};

// The size parameters hide the constants of the same names, so the wide canvas can use these steps
// too.
Plain PlainCoverage(const Points& p, const Points& refs, int kWidth, int kHeight)
{
    Plain out{std::vector<int>(kWidth * kHeight, 0), std::vector<int32_t>(2 * kWidth * kHeight, kUnset)};
    const int n = int(p.size());
    // Start and direction come from the application's own functions, so the comparison is not
    // independent of those two.
    const int top = FindOutlineTop(p.data(), n);
    const int dir = FindOutlineDirection(p.data(), n, top);
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (const VMPoint& q : p)
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x), minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    // Only the scanned positions are clipped to the canvas. The runs are built from the whole
    // outline, so the parity is right for one that begins outside.
    const int c0 = std::max(0, minX), c1 = std::min(maxX, 3 * kWidth - 1);
    const int r0 = std::max(0, minY), r1 = std::min(maxY, 3 * kHeight - 1);
    auto record = [&](int x, int y, int ex, int ey) {
        const int pixel = (y / 3) * kWidth + x / 3;
        out.counts[pixel]++;
        if (refs.empty())
            return;
        // The reference is chosen by its distance to the edge position, not to the subsample,
        // though the stored offset starts at the subsample. On a tie the earlier reference stays.
        size_t best = 0;
        long long bestD = LLONG_MAX;
        for (size_t i = 0; i < refs.size(); i++) {
            const long long d = 1LL * (refs[i].x - ex) * (refs[i].x - ex) + 1LL * (refs[i].y - ey) * (refs[i].y - ey);
            if (d < bestD)
                bestD = d, best = i;
        }
        const int32_t dx = refs[best].x - x, dy = refs[best].y - y;
        int32_t* o = &out.offsets[2 * pixel];
        // Each pixel keeps the shortest offset of its subsamples, the first one on a tie. The
        // unset mark is tested first because the sum of its squares, 2^63, does not fit a long
        // long.
        if (o[0] == kUnset || 1LL * dx * dx + 1LL * dy * dy < 1LL * o[0] * o[0] + 1LL * o[1] * o[1])
            o[0] = dx, o[1] = dy;
    };
    // Returns the nearest edge position for an inside position, INT_MIN outside.
    auto edgeOf = [](const std::vector<Run>& runs, int at) {
        // A crossing run opens the inside at its first position and the next one closes it at its
        // last, so crossings at 3 and 5 hold 3 and 4. A turning run counts only by itself, from
        // its first position up to but not including its last.
        bool odd = false;
        int opening = -1;
        for (size_t i = 0; i < runs.size(); i++) {
            const Run& r = runs[i];
            if (r.turning) {
                if (!odd && r.first <= at && at < r.last)
                    odd = true, opening = int(i);
            } else if (!odd) {
                if (at >= r.first)
                    odd = true, opening = int(i);
            } else if (at >= r.last) {
                odd = false;
            }
        }
        if (!odd)
            return INT_MIN;
        // The candidates are the end of the opening run and the start of the run after it; on a
        // tie the opening run stays.
        int edge = runs[opening].last;
        if (opening + 1 < int(runs.size()) && std::abs(runs[opening + 1].first - at) < std::abs(edge - at))
            edge = runs[opening + 1].first;
        return edge;
    };
    for (int y = r0; y <= r1; y++) {
        const std::vector<Run> runs = PlainRuns(p, top, dir, y, false);
        for (int x = c0; x <= c1; x++) {
            const int edge = edgeOf(runs, x);
            if (edge != INT_MIN)
                record(x, y, edge, y);
        }
    }
    // Columns need a start that begins a run of equal x, so this steps back while the previous
    // point has the same x. It ends only for an outline with more than one x value.
    int start = top;
    while (p[((start - dir) % n + n) % n].x == p[start].x)
        start = ((start - dir) % n + n) % n;
    for (int x = c0; x <= c1; x++) {
        const std::vector<Run> runs = PlainRuns(p, start, dir, x, true);
        for (int y = r0; y <= r1; y++) {
            const int edge = edgeOf(runs, y);
            if (edge != INT_MIN)
                record(x, y, x, edge);
        }
    }
    const int px0 = c0 / 3, px1 = c1 / 3, py0 = r0 / 3, py1 = r1 / 3;
    if (!refs.empty()) {
        // The sweeps change the offsets in place and each one builds on those before it, so the
        // order of the directions is part of the result.
        const int dirs[8][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        for (const auto& d : dirs) {
            std::vector<int> ys, xs;
            for (int y = py0; y <= py1; y++)
                if (y + d[1] >= py0 && y + d[1] <= py1)
                    ys.push_back(y);
            for (int x = px0; x <= px1; x++)
                if (x + d[0] >= px0 && x + d[0] <= px1)
                    xs.push_back(x);
            // The neighbour must be visited before the pixel that reads it, so an offset can
            // travel across the whole area in one sweep.
            if (d[1] == 1)
                std::reverse(ys.begin(), ys.end());
            if (d[0] == 1)
                std::reverse(xs.begin(), xs.end());
            for (int y : ys) {
                for (int x : xs) {
                    int32_t* o = &out.offsets[2 * (y * kWidth + x)];
                    const int32_t* q = &out.offsets[2 * ((y + d[1]) * kWidth + x + d[0])];
                    if (o[0] == kUnset || q[0] == kUnset)
                        continue;
                    // The neighbour's offset is restated from this pixel, three subsamples away. A
                    // left neighbour's (2, 0) becomes (-1, 0) here. Pixels without an offset
                    // neither give nor take one.
                    const long long nx = q[0] + 3 * d[0], ny = q[1] + 3 * d[1];
                    if (nx * nx + ny * ny < 1LL * o[0] * o[0] + 1LL * o[1] * o[1])
                        o[0] = int32_t(nx), o[1] = int32_t(ny);
                }
            }
        }
    }
    for (int y = py0; y <= py1; y++)
        for (int x = px0; x <= px1; x++)
            out.counts[y * kWidth + x] = std::min(out.counts[y * kWidth + x], 9) * 510 / 18;
    return out;
}

// Random star-shaped outlines around a centre that may lie near or past the canvas edge, with up to
// maxRefs reference points, scanned by the document and by the plain steps.
void ExpectRandomOutlinesMatch(DocumentWindow& document, int kWidth, int kHeight, uint32_t seed, int trials,
                               int maxRadius, int maxRefs)
{
    // The seed is fixed, so a failing trial number leads to the same outline on the next run.
    std::mt19937 random(seed);
    // Taken once for all trials, which relies on the planes staying in place between scans.
    const uint8_t* work = document.selectionMask + document.maskPlaneSize;
    const auto* offsets = reinterpret_cast<const int32_t*>(document.workPlane);
    for (int trial = 0; trial < trials; trial++) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int cx = int(random() % (3 * kWidth + 20)) - 10, cy = int(random() % (3 * kHeight + 20)) - 10;
        const int corners = 3 + int(random() % 6);
        std::vector<double> angles;
        for (int i = 0; i < corners; i++)
            angles.push_back((random() % 6283) / 1000.0);
        // Sorted angles make the corners go round the centre in one direction.
        std::sort(angles.begin(), angles.end());
        VMClassArray<VMPoint> chain;
        std::vector<VMPoint> vertices;
        for (double a : angles) {
            const double r = 2 + random() % (maxRadius - 1);
            vertices.emplace_back(cx + int(r * std::cos(a)), cy + int(r * std::sin(a)));
        }
        for (int i = 0; i < corners; i++) {
            const VMPoint& a = vertices[i];
            const VMPoint& b = vertices[(i + 1) % corners];
            KRAddLinePoints(&chain, a.x, a.y, b.x, b.y, i == 0);
        }
        Points outline(chain.GetData(), chain.GetData() + chain.count);
        // The chain may come back to its first point, which must be listed once only, as in
        // Square.
        if (outline.size() > 1 && outline.back().x == outline.front().x && outline.back().y == outline.front().y)
            outline.pop_back();
        // Outlines too small or without a direction are skipped, so `trials` is an upper limit on
        // the scans compared.
        if (outline.size() < 3 || FindOutlineDirection(outline.data(), int(outline.size()),
                                                       FindOutlineTop(outline.data(), int(outline.size()))) == 0)
            continue;
        Points refs;
        // Every fourth trial has no reference points, and all offsets must then stay unset.
        if (trial % 4 != 0) {
            for (int i = 0, m = 1 + int(random() % maxRefs); i < m; i++)
                refs.emplace_back(int(random() % (3 * kWidth)), int(random() % (3 * kHeight)));
        }
        const Plain plain = PlainCoverage(outline, refs, kWidth, kHeight);
        VMRect out;
        document.ScanPolygonCoverage(int(outline.size()), outline.data(), int(refs.size()), refs.data(), &out,
                                     nullptr);
        for (int y = out.top; y <= out.bottom; y++) {
            for (int x = out.left; x <= out.right; x++) {
                const int k = y * kWidth + x;
                ASSERT_EQ(work[k], plain.counts[k]) << x << ", " << y;
                ASSERT_EQ(offsets[2 * k], plain.offsets[2 * k]) << x << ", " << y;
                ASSERT_EQ(offsets[2 * k + 1], plain.offsets[2 * k + 1]) << x << ", " << y;
            }
        }
    }
}

TEST_F(CoverageTest, RandomOutlinesMatchThePlainSteps)
{
    ExpectRandomOutlinesMatch(document, kWidth, kHeight, 124, 40, 26, 6);
}

// Outlines wide and tall enough to cross the column pass's strips and the reference points' cells,
// with many reference points to choose among.
class WideCoverageTest : public AppTest {
protected:
    static constexpr int kWide = 230, kTall = 120;
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kWide, kTall));
    }
    void TearDown() override
    {
        // The document is a member here and is destroyed only after this method, so it is cleared
        // while the base fixture is still up.
        document.ClearDocument();
        AppTest::TearDown();
    }
    DocumentWindow document;
};

TEST_F(WideCoverageTest, RandomOutlinesMatchThePlainSteps)
{
    // A radius of up to 400 subsamples exceeds the canvas height of 360, so outlines can run past
    // both edges.
    ExpectRandomOutlinesMatch(document, kWide, kTall, 77, 12, 400, 90);
}

} // namespace
