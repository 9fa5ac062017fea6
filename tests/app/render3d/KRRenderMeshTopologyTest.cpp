/*
 * Checks the welding of positions, the building of edges and the summing of vertex normals against
 * slow versions that compare everything with everything. MakeRandomMesh supplies positions,
 * indices and face normals crowded around the comparison tolerance, and one test runs the three
 * functions and their plain forms on the same mesh and demands equal results, down to the order of
 * the edges and the bits of the normals. The plain forms therefore define the expected numbering
 * and order of summation, and changing them changes what the tested functions must do. A second
 * test feeds indices outside the vertices.
 */
#include "app/render3d/KRRenderMeshTopology.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The plain forms the shape arithmetic must agree with: every new point compared with every point
// kept before it (KRArray::AddUnique), every vertex with every triangle.
std::vector<int> WeldByComparison(const std::vector<KRVector3>& positions)
{
    // A point gets the number of the kept point it matches, or the next new number. Only kept
    // points are compared, so order matters: x = 0, 0.00007, 0.00014 gives 0, 0, 1, since the
    // third is too far from 0 and the second was never kept.
    KRArray<KRVector3> distinct;
    std::vector<int> welded;
    for (const KRVector3& p : positions)
        welded.push_back(distinct.AddUnique(p));
    return welded;
}

// Fills edges with the distinct edges in order of first appearance, and sides with one edge number
// per entry of indices. The edges are replaced but the sides are appended, so sides has to come in
// empty.
void EdgesByComparison(const std::vector<KRVector3>& positions, const std::vector<int>& indices,
                       std::vector<KRRenderModelMeshEdge>& edges, std::vector<int>& sides)
{
    const std::vector<int> welded = WeldByComparison(positions);
    KRArray<KRRenderModelMeshEdge> list;
    for (size_t k = 0; k < indices.size(); k++) {
        // The next corner wraps within its triangle: 3 goes to 4, 4 to 5, and 5 back to 3.
        const size_t next = k % 3 == 2 ? k - 2 : k + 1;
        const int a = welded[size_t(indices[k])], b = welded[size_t(indices[next])];
        // With the smaller end first, two triangles that run along a side in opposite directions
        // share one edge: 3 to 1 and 1 to 3 both become {1, 3}. A side whose ends weld together
        // stays in the list as {a, a}.
        list.AddUnique(KRRenderModelMeshEdge{a < b ? a : b, a < b ? b : a});
    }
    // Each side was added in the first pass, so the search finds it.
    for (size_t k = 0; k < indices.size(); k++) {
        const size_t next = k % 3 == 2 ? k - 2 : k + 1;
        const int a = welded[size_t(indices[k])], b = welded[size_t(indices[next])];
        sides.push_back(list.Find(KRRenderModelMeshEdge{a < b ? a : b, a < b ? b : a}));
    }
    edges.assign(list.GetData(), list.GetData() + list.GetCount());
}

// Goes by vertex number and not by welded position: two vertices at the same place get separate
// normals.
std::vector<KRVector3> NormalsByComparison(const std::vector<int>& indices, const std::vector<KRVector3>& faces,
                                           int vertexCount)
{
    std::vector<KRVector3> out;
    for (int v = 0; v < vertexCount; v++) {
        KRArray<KRVector3> distinct;
        for (size_t t = 0; t < faces.size(); t++) {
            // A triangle that names the vertex twice still counts once, and equal face normals are
            // added once: (0, 0, 1) twice and (0, 1, 0) sum to (0, 1, 1) before normalizing.
            if (indices[3 * t] == v || indices[3 * t + 1] == v || indices[3 * t + 2] == v)
                distinct.AddUnique(faces[t]);
        }
        KRVector3 sum;
        // Float sums depend on the order of the terms, so the bitwise comparison holds only if the
        // tested function adds the normals in this order, by first triangle.
        for (int i = 0; i < distinct.GetCount(); i++) {
            sum.x += distinct[i].x;
            sum.y += distinct[i].y;
            sum.z += distinct[i].z;
        }
        out.push_back(sum.Normalize());
    }
    return out;
}

// Bit for bit, so that a not-a-number compares equal to itself.
bool SameBits(const std::vector<KRVector3>& a, const std::vector<KRVector3>& b)
{
    // The sizes are compared first, so memcmp stays within both arrays. It also tells -0 from 0.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KRVector3)) == 0;
}

// Coordinates crowd the tolerance: multiples of 0.00007 and 0.0001 plus small jitter, so that many
// points lie just within or just beyond 0.0001 of each other, across cell borders, with a few far,
// negative-zero, huge and not-a-number values among them.
float Coordinate(std::mt19937& random)
{
    // Five of the 64 values lead to a special coordinate; the rest fall through to the crowded
    // grid.
    const unsigned pick = random() % 64;
    if (pick == 0)
        return std::numeric_limits<float>::quiet_NaN();
    if (pick == 1)
        return std::numeric_limits<float>::infinity();
    if (pick == 2)
        return -0.0f;
    if (pick == 3)
        return 3e38f * ((random() & 1) ? 1.0f : -1.0f);
    // Neighbouring floats near 1e9 are 64 apart, so these are four adjacent values, far beyond the
    // tolerance from each other.
    if (pick == 4)
        return 1e9f + float(random() % 4) * 64.0f;
    const float step = (random() & 1) ? 0.00007f : 0.0001f;
    // The cast to int comes before the subtraction, since an unsigned 3 - 10 would wrap round to a
    // huge number.
    const float jitter = float(int(random() % 21) - 10) * 1e-6f;
    return float(int(random() % 9) - 4) * step + jitter;
}

struct RandomMesh {
    std::vector<KRVector3> positions;
    std::vector<int> indices;
    std::vector<KRVector3> faces;
};

RandomMesh MakeRandomMesh(std::mt19937& random, int vertices, int triangles)
{
    RandomMesh m;
    for (int i = 0; i < vertices; i++)
        m.positions.push_back({Coordinate(random), Coordinate(random), Coordinate(random)});
    // There must be at least one vertex, or the remainder would divide by zero. Indices may repeat
    // within a triangle.
    for (int k = 0; k < 3 * triangles; k++)
        m.indices.push_back(int(random() % unsigned(vertices)));
    // Face normals from a few directions, nudged around the tolerance, some of them zero or broken.
    const KRVector3 directions[] = {{0, 0, 1}, {0, 1, 0}, {0.6f, 0.8f, 0}, {0, 0, 0}};
    for (int t = 0; t < triangles; t++) {
        KRVector3 n = directions[random() % 4];
        // One step of 0.00006 stays within 0.0001 and two steps, 0.00012, go beyond it.
        n.x += float(int(random() % 5) - 2) * 0.00006f;
        n.z -= float(int(random() % 5) - 2) * 0.00005f;
        if (random() % 50 == 0)
            n.y = std::numeric_limits<float>::quiet_NaN();
        m.faces.push_back(n);
    }
    return m;
}

TEST(KRRenderMeshTopology, HashedFormsEqualThePlainComparisonsOnRandomMeshes)
{
    // The fixed seed makes a failing round repeatable. The rounds share one generator, so a round
    // depends on the draws of those before it.
    std::mt19937 random(0x77656c64);
    for (int round = 0; round < 60; round++) {
        SCOPED_TRACE(round);
        const int vertices = 1 + int(random() % 300);
        const int triangles = int(random() % 400);
        const RandomMesh m = MakeRandomMesh(random, vertices, triangles);

        // The numbers are never negative, so an element left unwritten shows as -7.
        std::vector<int> welded(size_t(vertices), -7);
        ASSERT_TRUE(KRWeldPositions(m.positions.data(), vertices, welded.data()));
        ASSERT_EQ(welded, WeldByComparison(m.positions));

        KRArray<KRRenderModelMeshEdge> edges;
        KRArray<int> sides;
        ASSERT_TRUE(KRBuildWeldedEdges(m.positions.data(), vertices, m.indices.data(), triangles, edges, sides));
        std::vector<KRRenderModelMeshEdge> expectedEdges;
        std::vector<int> expectedSides;
        EdgesByComparison(m.positions, m.indices, expectedEdges, expectedSides);
        ASSERT_EQ(std::vector<KRRenderModelMeshEdge>(edges.GetData(), edges.GetData() + edges.GetCount()),
                  expectedEdges);
        ASSERT_EQ(std::vector<int>(sides.GetData(), sides.GetData() + sides.GetCount()), expectedSides);

        // Written as size_t(vertices), this line would declare a function instead of a vector.
        std::vector<KRVector3> normals(static_cast<size_t>(vertices));
        ASSERT_TRUE(KRSumVertexNormals(m.indices.data(), triangles, m.faces.data(), vertices, normals.data()));
        ASSERT_TRUE(SameBits(normals, NormalsByComparison(m.indices, m.faces, vertices)));
    }
}

// Indices come from files: one past the vertices is refused rather than read.
TEST(KRRenderMeshTopology, IndicesOutsideTheVerticesAreRefused)
{
    const std::vector<KRVector3> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<KRVector3> faces = {{0, 0, 1}};
    // 3 is the first index past the three vertices, and -1 lies below them.
    for (int bad : {3, -1}) {
        SCOPED_TRACE(bad);
        const int indices[3] = {0, 1, bad};
        KRArray<KRRenderModelMeshEdge> edges;
        KRArray<int> sides;
        EXPECT_FALSE(KRBuildWeldedEdges(positions.data(), 3, indices, 1, edges, sides));
        // The bad index comes last, after a side with two valid ends, so this also rules out a
        // partly filled result.
        EXPECT_EQ(edges.GetCount() + sides.GetCount(), 0);
        KRVector3 normals[3];
        EXPECT_FALSE(KRSumVertexNormals(indices, 1, faces.data(), 3, normals));
    }
}

} // namespace
