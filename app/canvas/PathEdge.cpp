#include "app/canvas/PathEdge.h"

#include <algorithm>
#include <cmath>

int FindOutlineTop(const VMPoint* points, int count)
{
    int top = 0;
    for (int i = 1; i < count; i++) {
        if (points[i].y < points[top].y || (points[i].y == points[top].y && points[i].x < points[top].x))
            top = i;
    }
    return top;
}

// The cross product of the unit vectors towards the next and the previous point decides the turn at
// the top point. Where a neighbour coincides with the top point or the three are collinear, the
// previous and the next point move outward in turn until the chain bends; single precision and the
// 1e-4 threshold keep nearly straight starts undecided, like the stored outlines were built with.
int FindOutlineDirection(const VMPoint* points, int count, int top)
{
    const float threshold = 1e-4f;
    int next = (top + 1) % count;
    int prev = (top - 1 + count) % count;
    for (int attempt = 2; attempt < count; attempt++) {
        const float ax = float(points[next].x - points[top].x);
        const float ay = float(points[next].y - points[top].y);
        const float bx = float(points[prev].x - points[top].x);
        const float by = float(points[prev].y - points[top].y);
        const float la = std::sqrt(ax * ax + ay * ay);
        const float lb = std::sqrt(bx * bx + by * by);
        if (la >= threshold && lb >= threshold) {
            const float c = (ax / la) * (by / lb) - (ay / la) * (bx / lb);
            if (c >= threshold)
                return 1;
            if (c <= -threshold)
                return -1;
        }
        if (attempt & 1)
            prev = (prev - 1 + count) % count;
        else
            next = (next + 1) % count;
    }
    return 0;
}

OutlineShape MeasureOutline(const VMPoint* points, int count)
{
    OutlineShape shape;
    if (count <= 0)
        return shape;
    shape.minX = shape.maxX = points[0].x;
    shape.minY = shape.maxY = points[0].y;
    for (int i = 1; i < count; i++) {
        shape.minX = std::min(shape.minX, points[i].x), shape.maxX = std::max(shape.maxX, points[i].x);
        shape.minY = std::min(shape.minY, points[i].y), shape.maxY = std::max(shape.maxY, points[i].y);
    }
    shape.top = FindOutlineTop(points, count);
    shape.direction = FindOutlineDirection(points, count, shape.top);
    return shape;
}

bool PathEdgeIndex::Build(const VMPoint* points, int count, int start, int direction, int from, int to,
                          bool columns)
{
    first = 0;
    last = -1;
    if (count <= 0 || to < from || !firsts.SetSize(to - from + 2) || !positions.SetSize(count))
        return false;
    int* starts = firsts.GetData();
    int* list = positions.GetData();
    const int lines = to - from + 1;
    std::fill(starts, starts + lines + 1, 0);
    auto across = [&](const VMPoint& p) { return columns ? p.x : p.y; };
    // Counted per line, summed into where each line's positions start, then placed in walking order;
    // placing moves each start to the next line's, which one shift puts back.
    int at = ((start % count) + count) % count;
    const int step = direction < 0 ? count - 1 : 1;
    for (int i = 0; i < count; i++, at = (at + step) % count) {
        const int line = across(points[at]);
        if (line >= from && line <= to)
            starts[line - from + 1]++;
    }
    for (int k = 1; k <= lines; k++)
        starts[k] += starts[k - 1];
    at = ((start % count) + count) % count;
    for (int i = 0; i < count; i++, at = (at + step) % count) {
        const int line = across(points[at]);
        if (line >= from && line <= to)
            list[starts[line - from]++] = i;
    }
    for (int k = lines; k > 0; k--)
        starts[k] = starts[k - 1];
    starts[0] = 0;
    first = from;
    last = to;
    return true;
}

const int* PathEdgeIndex::Line(int line, int& count) const
{
    count = 0;
    if (line < first || line > last)
        return nullptr;
    const int* starts = firsts.GetData();
    count = starts[line - first + 1] - starts[line - first];
    return positions.GetData() + starts[line - first];
}

bool BuildPathEdges(KRArray<PathEdge>& runs, const VMPoint* points, int count, int start, int direction, int line,
                    bool columns, const PathEdgeIndex* index)
{
    runs.SetSize(0);
    if (count <= 0)
        return true;
    int listed = 0;
    const int* list = index ? index->Line(line, listed) : nullptr;
    const int visits = list ? listed : count;
    // Walk position i is chain index start + i * direction, wrapped.
    auto at = [&](int i) -> const VMPoint& {
        int index = (start + direction * (i % count)) % count;
        if (index < 0)
            index += count;
        return points[index];
    };
    auto along = [&](const VMPoint& p) { return columns ? p.y : p.x; };
    auto across = [&](const VMPoint& p) { return columns ? p.x : p.y; };
    int stretchStart = -1;
    for (int k = 0; k < visits; k++) {
        const int i = list ? list[k] : k;
        const VMPoint& p = at(i);
        if (across(p) != line)
            continue;
        if (stretchStart < 0)
            stretchStart = i;
        if (i + 1 < count && across(at(i + 1)) == line)
            continue;
        // The stretch ends here: the points walked just before and just after it (wrapping) say
        // whether the outline goes back to the side it came from.
        const int before = across(at(stretchStart + count - 1));
        const int after = across(at(i + 1));
        PathEdge run;
        const int a = along(at(stretchStart));
        const int b = along(p);
        run.first = a < b ? a : b;
        run.last = a < b ? b : a;
        run.turning = static_cast<int64_t>(line - before) * (after - line) < 0 ? 1 : 0;
        int slot = 0;
        while (slot < runs.GetCount() && runs[slot].first < run.first)
            slot++;
        if (runs.InsertAt(slot, run) < 0)
            return false;
        stretchStart = -1;
    }
    return true;
}
