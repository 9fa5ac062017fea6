#include "app/render3d/KRRenderMeshTopology.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Welding and the distinct normals around a vertex ask, for each new point, for the first point kept
// so far that lies within the tolerance. Comparing with every kept point makes a mesh of n vertices
// cost n² comparisons; here the kept points are filed in a hash of grid cells, and a new point looks
// only in the cells its tolerance box touches (one or two per axis), so the answer is the full
// comparison's at a few comparisons a point.

namespace {

// Cells of 0.0004, so that the box of ± the tolerance around a point spans at most two per axis.
constexpr double kCellScale = 2500.0;
// The tolerance of KRVector3::IsEqual (1e-4f, just above 0.0001) with a margin far above the rounding
// of the cell arithmetic for coordinates up to 1e7; beyond that floats that equal within the
// tolerance are equal, and so lie in one cell.
constexpr double kReach = 1.0001e-4;

bool IsFinite(const KRVector3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The cell coordinate of a value: exact in double precision for every float, -0 made +0.
double Cell(double v)
{
    return std::floor(v * kCellScale) + 0.0;
}

uint64_t Mix(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

uint64_t Bits(double d)
{
    uint64_t b;
    std::memcpy(&b, &d, sizeof(b));
    return b;
}

uint64_t CellHash(double x, double y, double z)
{
    return Mix(Bits(x) * 0x9E3779B97F4A7C15ull ^ Bits(y) * 0xC2B2AE3D27D4EB4Full ^ Bits(z));
}

// Smallest power of two of at least twice n (16 at least): the bucket count of a table for n keys.
int TableSize(int n)
{
    int size = 16;
    while (size < (1 << 30) && size / 2 < n)
        size <<= 1;
    return size;
}

// Points kept by their index into the caller's array, chained per bucket of their cell. Points with a
// component that is not finite equal nothing and are never filed.
class ToleranceGrid {
public:
    // Room for points numbered 0 to capacity - 1.
    bool Reset(int capacity)
    {
        const int size = TableSize(capacity);
        if (!heads.SetSize(size) || !next.SetSize(capacity > 0 ? capacity : 1))
            return false;
        std::memset(heads.GetData(), 0xFF, sizeof(int) * size_t(size));
        mask = uint64_t(size - 1);
        return true;
    }

    // The smallest index of a kept point equal to p within the tolerance, or -1.
    int FindFirst(const KRVector3& p, const KRVector3* points) const
    {
        if (!IsFinite(p))
            return -1;
        // The cells of the box: one or two per axis (the box is half a cell wide).
        double cells[3][2];
        int counts[3];
        const float c[3] = {p.x, p.y, p.z};
        for (int a = 0; a < 3; a++) {
            cells[a][0] = Cell(double(c[a]) - kReach);
            cells[a][1] = Cell(double(c[a]) + kReach);
            counts[a] = cells[a][1] != cells[a][0] ? 2 : 1;
        }
        const int* head = heads.GetData();
        const int* link = next.GetData();
        int best = -1;
        for (int x = 0; x < counts[0]; x++) {
            for (int y = 0; y < counts[1]; y++) {
                for (int z = 0; z < counts[2]; z++) {
                    for (int i = head[CellHash(cells[0][x], cells[1][y], cells[2][z]) & mask]; i >= 0; i = link[i]) {
                        if ((best < 0 || i < best) && points[i].IsEqual(p))
                            best = i;
                    }
                }
            }
        }
        return best;
    }

    void Insert(const KRVector3& p, int index)
    {
        if (!IsFinite(p))
            return;
        int& head = heads[int(Bucket(p))];
        next[index] = head;
        head = index;
    }

    // Empties the bucket of p's cell: after every point of a set is forgotten this way the grid is
    // empty again without touching the whole table.
    void Forget(const KRVector3& p)
    {
        if (IsFinite(p))
            heads[int(Bucket(p))] = -1;
    }

private:
    uint64_t Bucket(const KRVector3& p) const { return CellHash(Cell(p.x), Cell(p.y), Cell(p.z)) & mask; }

    KRArray<int> heads;
    KRArray<int> next;
    uint64_t mask = 0;
};

// Around a vertex of at most this many triangles the distinct normals are found by comparing with
// each one kept; around a busier vertex through the grid.
constexpr int kFewNormals = 16;

bool IndicesInRange(const int* indices, int64_t count, int vertexCount)
{
    for (int64_t k = 0; k < count; k++) {
        if (indices[k] < 0 || indices[k] >= vertexCount)
            return false;
    }
    return true;
}

} // namespace

KRVector3 KRRenderFaceNormal(const KRVector3& p0, const KRVector3& p1, const KRVector3& p2)
{
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p1.x, by = p2.y - p1.y, bz = p2.z - p1.z;
    KRVector3 n{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
    n.Normalize();
    return n;
}

bool KRWeldPositions(const KRVector3* positions, int count, int* welded)
{
    if (count <= 0)
        return true;
    KRArray<KRVector3> kept;
    ToleranceGrid grid;
    if (!kept.SetSize(count) || !grid.Reset(count))
        return false;
    KRVector3* distinct = kept.GetData();
    int distinctCount = 0;
    for (int i = 0; i < count; i++) {
        const int found = grid.FindFirst(positions[i], distinct);
        if (found >= 0) {
            welded[i] = found;
            continue;
        }
        distinct[distinctCount] = positions[i];
        grid.Insert(positions[i], distinctCount);
        welded[i] = distinctCount++;
    }
    return true;
}

// The sides are grouped by their smaller welded vertex (a counting sort keeps them in side order
// within a group); inside a group a mark per larger vertex finds each pair's first side. Numbering the
// first sides in side order then gives the edges in order of first use. Every step is linear in the
// sides, whatever the mesh.
bool KRBuildWeldedEdges(const KRVector3* positions, int vertexCount, const int* indices, int triangleCount,
                        KRArray<KRRenderModelMeshEdge>& edges, KRArray<int>& sideEdges)
{
    edges.RemoveAll();
    sideEdges.RemoveAll();
    if (triangleCount <= 0)
        return true;
    const int64_t sideCount = 3 * int64_t(triangleCount);
    if (sideCount > (1 << 29) || vertexCount > (1 << 29) || !IndicesInRange(indices, sideCount, vertexCount))
        return false;
    const int sides = int(sideCount);
    KRArray<int> welded, start, order, mark;
    if (!welded.SetSize(vertexCount) || !KRWeldPositions(positions, vertexCount, welded.GetData()) ||
        !start.SetSize(vertexCount + 1) || !order.SetSize(sides) || !mark.SetSize(2 * vertexCount) ||
        !sideEdges.SetSize(sides)) {
        sideEdges.RemoveAll();
        return false;
    }
    const int* w = welded.GetData();
    auto ends = [&](int k, int& a, int& b) {
        const int u = w[indices[k]], v = w[indices[k % 3 == 2 ? k - 2 : k + 1]];
        a = u < v ? u : v;
        b = u < v ? v : u;
    };

    int* first = start.GetData();
    int a, b;
    for (int k = 0; k < sides; k++) {
        ends(k, a, b);
        first[a + 1]++;
    }
    for (int v = 0; v < vertexCount; v++)
        first[v + 1] += first[v];
    for (int k = 0; k < sides; k++) {
        ends(k, a, b);
        order[first[a]++] = k;
    }
    // first[v] now ends group v, which starts where group v - 1 ends.

    // The first side of each pair, kept in sideEdges for now: mark[2b] is the group that last saw b
    // (plus one), mark[2b + 1] the first side of (group, b).
    int* seen = mark.GetData();
    int* firstSide = sideEdges.GetData();
    int from = 0;
    for (int group = 0; group < vertexCount; group++) {
        for (int j = from; j < first[group]; j++) {
            const int k = order[j];
            ends(k, a, b);
            if (seen[2 * b] != group + 1) {
                seen[2 * b] = group + 1;
                seen[2 * b + 1] = k;
            }
            firstSide[k] = seen[2 * b + 1];
        }
        from = first[group];
    }

    int pairs = 0;
    for (int k = 0; k < sides; k++)
        pairs += firstSide[k] == k ? 1 : 0;
    if (!edges.SetSize(-pairs)) {
        sideEdges.RemoveAll();
        return false;
    }
    for (int k = 0; k < sides; k++) {
        if (firstSide[k] == k) {
            ends(k, a, b);
            firstSide[k] = edges.Add(KRRenderModelMeshEdge{a, b});
        } else {
            firstSide[k] = firstSide[firstSide[k]];
        }
    }
    return true;
}

// The triangles around each vertex are listed once, in triangle order (a triangle that names a vertex
// twice counts once), so each vertex visits only its own.
bool KRSumVertexNormals(const int* indices, int triangleCount, const KRVector3* faceNormals, int vertexCount,
                        KRVector3* vertexNormals)
{
    if (vertexCount <= 0)
        return true;
    if (vertexCount == INT32_MAX)
        return false;
    const int64_t sides = triangleCount > 0 ? 3 * int64_t(triangleCount) : 0;
    if (sides > (1 << 29) || !IndicesInRange(indices, sides, vertexCount))
        return false;
    KRArray<int> start;
    KRArray<int> around;
    if (!start.SetSize(vertexCount + 1) || !around.SetSize(sides > 0 ? int(sides) : 1))
        return false;
    int* first = start.GetData();
    for (int t = 0; t < triangleCount; t++) {
        const int* c = indices + 3 * int64_t(t);
        first[c[0] + 1]++;
        if (c[1] != c[0])
            first[c[1] + 1]++;
        if (c[2] != c[0] && c[2] != c[1])
            first[c[2] + 1]++;
    }
    int largest = 0;
    for (int v = 0; v < vertexCount; v++) {
        if (first[v + 1] > largest)
            largest = first[v + 1];
        first[v + 1] += first[v];
    }
    KRArray<int> fill;
    if (!fill.Copy(start))
        return false;
    for (int t = 0; t < triangleCount; t++) {
        const int* c = indices + 3 * int64_t(t);
        around[fill[c[0]]++] = t;
        if (c[1] != c[0])
            around[fill[c[1]]++] = t;
        if (c[2] != c[0] && c[2] != c[1])
            around[fill[c[2]]++] = t;
    }

    KRArray<KRVector3> collected;
    ToleranceGrid grid;
    if (!collected.SetSize(largest > 0 ? largest : 1) || (largest > kFewNormals && !grid.Reset(largest)))
        return false;
    KRVector3* distinct = collected.GetData();
    for (int v = 0; v < vertexCount; v++) {
        const int degree = first[v + 1] - first[v];
        int count = 0;
        for (int j = first[v]; j < first[v + 1]; j++) {
            const KRVector3& n = faceNormals[around[j]];
            if (degree <= kFewNormals) {
                int i = 0;
                while (i < count && !distinct[i].IsEqual(n))
                    i++;
                if (i < count)
                    continue;
            } else if (grid.FindFirst(n, distinct) >= 0) {
                continue;
            }
            distinct[count] = n;
            if (degree > kFewNormals)
                grid.Insert(n, count);
            count++;
        }
        KRVector3 sum;
        for (int j = 0; j < count; j++) {
            sum.x += distinct[j].x;
            sum.y += distinct[j].y;
            sum.z += distinct[j].z;
            if (degree > kFewNormals)
                grid.Forget(distinct[j]);
        }
        vertexNormals[v] = sum.Normalize();
    }
    return true;
}
