#include "app/render3d/KRRenderMeshTopology.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Welding and the distinct normals around a vertex ask, for each new point, for the first point kept
// so far that lies within the tolerance. Comparing with every kept point makes a mesh of n vertices
// cost n² comparisons; here the kept points are filed in a hash of grid cells twice the tolerance
// wide, so the points within the tolerance of a new one lie in its cell or the 26 around it, and the
// answer is the same as the full comparison's.

namespace {

// Cells of 0.0002: two values within the tolerance (less than 0.00010000001 apart) land at most one
// cell apart, whatever the rounding of the cell arithmetic.
constexpr double kCellScale = 5000.0;

bool IsFinite(const KRVector3& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The cell coordinate of a component: exact in double precision for every float, -0 made +0.
double Cell(float v)
{
    return std::floor(double(v) * kCellScale) + 0.0;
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
    return Mix(Bits(x) ^ Mix(Bits(y) ^ Mix(Bits(z))));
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
        const double cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        const int* head = heads.GetData();
        const int* link = next.GetData();
        int best = -1;
        for (int dx = -1; dx <= 1; dx++) {
            for (int dy = -1; dy <= 1; dy++) {
                for (int dz = -1; dz <= 1; dz++) {
                    for (int i = head[CellHash(cx + dx, cy + dy, cz + dz) & mask]; i >= 0; i = link[i]) {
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

// The pairs are found through an open-addressed table of edge numbers keyed by the pair itself.
bool KRBuildWeldedEdges(const KRVector3* positions, int vertexCount, const int* indices, int triangleCount,
                        KRArray<KRRenderModelMeshEdge>& edges, KRArray<int>& sideEdges)
{
    edges.RemoveAll();
    sideEdges.RemoveAll();
    if (triangleCount <= 0)
        return true;
    const int64_t sides = 3 * int64_t(triangleCount);
    if (sides > (1 << 29) || !IndicesInRange(indices, sides, vertexCount))
        return false;
    KRArray<int> welded;
    KRArray<int> table;
    const int size = TableSize(int(sides));
    if (!welded.SetSize(vertexCount) || !KRWeldPositions(positions, vertexCount, welded.GetData()) ||
        !table.SetSize(size) || !edges.SetSize(-int(sides)) || !sideEdges.SetSize(int(sides)))
    {
        edges.RemoveAll();
        sideEdges.RemoveAll();
        return false;
    }
    std::memset(table.GetData(), 0xFF, sizeof(int) * size_t(size));
    const uint64_t mask = uint64_t(size - 1);
    for (int64_t k = 0; k < sides; k++) {
        const int64_t next = (k % 3 == 2) ? k - 2 : k + 1;
        const int a = welded[indices[k]], b = welded[indices[next]];
        KRRenderModelMeshEdge edge{a < b ? a : b, a < b ? b : a};
        uint64_t slot = Mix(uint64_t(uint32_t(edge.first)) << 32 | uint32_t(edge.second)) & mask;
        int found = -1;
        for (; table[int(slot)] >= 0; slot = (slot + 1) & mask) {
            if (edges[table[int(slot)]] == edge) {
                found = table[int(slot)];
                break;
            }
        }
        if (found < 0) {
            found = edges.Add(edge);
            if (found < 0) {
                edges.RemoveAll();
                sideEdges.RemoveAll();
                return false;
            }
            table[int(slot)] = found;
        }
        sideEdges[int(k)] = found;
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
    if (!collected.SetSize(largest > 0 ? largest : 1) || !grid.Reset(largest))
        return false;
    KRVector3* distinct = collected.GetData();
    for (int v = 0; v < vertexCount; v++) {
        int count = 0;
        for (int j = first[v]; j < first[v + 1]; j++) {
            const KRVector3& n = faceNormals[around[j]];
            if (grid.FindFirst(n, distinct) >= 0)
                continue;
            distinct[count] = n;
            grid.Insert(n, count++);
        }
        KRVector3 sum;
        for (int j = 0; j < count; j++) {
            sum.x += distinct[j].x;
            sum.y += distinct[j].y;
            sum.z += distinct[j].z;
            grid.Forget(distinct[j]);
        }
        vertexNormals[v] = sum.Normalize();
    }
    return true;
}
