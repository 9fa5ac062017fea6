/*
 * Runs small hand-built triangle meshes through KRRender3D and checks the steps of a frame:
 * culling and near clipping, filing into the face order, depth sorting, clipping to the view and
 * filling. A test adds meshes from Triangles to a PlainScene, calls Render with a Stage's
 * renderer, and reads the result from the mesh data's polygons, the model's face order and the
 * recorded polygons or pixels. The opaque and translucent ranges of the face order have inclusive
 * ends. The target has to be set and cleared before Render, because Drawn counts the pixels that
 * differ from 0. The sort is also run alone against a literal selection sort.
 */
#include "app/render3d/KRRender3D.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PlainRenderMesh.h"
#include "app/render3d/KRRenderModelObject.h"

namespace {

constexpr uint32_t kSentinel = 0xDEADBEEFu;

// A target of sentinel pixels and depths, so that any write shows.
struct Target {
    // A 4 x 3 target holds 12 elements in each buffer. The depth -5 serves as the sentinel there,
    // as it differs from the value Clear writes.
    Target(int w, int h) : width(w), height(h), colour(size_t(w * h), kSentinel), depth(size_t(w * h), -5) {}
    bool Untouched() const
    {
        for (size_t i = 0; i < colour.size(); i++) {
            if (colour[i] != kSentinel || depth[i] != -5)
                return false;
        }
        return true;
    }
    int width, height;
    std::vector<uint32_t> colour;
    std::vector<int32_t> depth;
};

// Keeps the screen positions of every polygon handed to the mode 1 filler.
class RecordingRenderer : public KRRender3D {
public:
    bool FillPolygonMode1(int n, const KRRenderPolygon& polygon, int layers,
                          KRRenderModelMaterialObject* const* materials) override
    {
        // The corners are copied out, so the record stays valid after the caller's polygon is
        // changed or gone.
        std::vector<std::array<double, 4>> vertices;
        for (int i = 0; i < n; i++)
            vertices.push_back({polygon.screen[i][0], polygon.screen[i][1], polygon.screen[i][2], polygon.screen[i][3]});
        polygons.push_back(vertices);
        // Passing the call on keeps the picture real, so one Render can be checked both by its
        // recorded polygons and by its pixels.
        return KRRender3D::FillPolygonMode1(n, polygon, layers, materials);
    }
    std::vector<std::vector<std::array<double, 4>>> polygons;
};

// A recording renderer on a cleared 16 x 16 target.
struct Stage {
    // The renderer is given pointers into target's vectors, so a Stage must not be copied or
    // moved: the copy's renderer would still draw into the first one's buffers.
    Stage()
    {
        renderer.SetTarget(16, 16, target.colour.data(), target.depth.data());
        // Without this the sentinel pixels, which are not 0, would all count as drawn.
        renderer.Clear(0);
    }
    int Drawn() const
    {
        int drawn = 0;
        for (uint32_t c : target.colour)
            drawn += c != 0 ? 1 : 0;
        return drawn;
    }
    RecordingRenderer renderer;
    Target target{16, 16};
};

// Every three consecutive points form one triangle, and no vertex is shared: points 3, 4 and 5 are
// triangle 1. The number of points has to be a multiple of three. A null material leaves the mesh
// without one.
PlainRenderMesh* Triangles(const std::vector<KRVector3>& points, KRRenderModelMaterialObject* material = nullptr)
{
    auto* mesh = new PlainRenderMesh();
    mesh->positions = points;
    for (size_t i = 0; i < points.size(); i++)
        mesh->indices.push_back(int(i));
    if (material)
        mesh->AddMaterial(material);
    return mesh;
}

// Seen from the origin looking down -z, these corners run counter-clockwise, which makes a front
// face; kBack swaps the last two corners and so turns the same triangle round.
const std::vector<KRVector3> kFront = {{-1.0f, -1.0f, -5.0f}, {1.0f, -1.0f, -5.0f}, {0.0f, 1.0f, -5.0f}};
const std::vector<KRVector3> kBack = {{-1.0f, -1.0f, -5.0f}, {0.0f, 1.0f, -5.0f}, {1.0f, -1.0f, -5.0f}};

} // namespace

TEST(KRRender3D, ClearFillsBothPlanesAndABadTargetIsNone)
{
    KRRender3D renderer;
    Target target(4, 3);
    renderer.Clear(0x11223344u);
    EXPECT_TRUE(target.Untouched());
    renderer.SetTarget(4, 3, target.colour.data(), target.depth.data());
    EXPECT_TRUE(renderer.HasTarget());
    renderer.Clear(0x11223344u);
    for (size_t i = 0; i < target.colour.size(); i++) {
        EXPECT_EQ(target.colour[i], 0x11223344u);
        // The largest int32_t, so no depth can lie beyond a cleared pixel.
        EXPECT_EQ(target.depth[i], 2147483647);
    }

    // A target without buffers or without pixels used to be taken as given; it is no target.
    struct Row {
        const char* name;
        int width, height;
        bool colour, depth;
    } rows[] = {{"width 0", 0, 3, true, true},
                {"negative height", 4, -1, true, true},
                {"no colour buffer", 4, 3, false, true},
                {"no depth buffer", 4, 3, true, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The buffers are real and hold 12 elements whatever the row claims, so a write through a
        // refused target would show up in Untouched.
        Target bad(4, 3);
        KRRender3D r;
        r.SetTarget(row.width, row.height, row.colour ? bad.colour.data() : nullptr,
                    row.depth ? bad.depth.data() : nullptr);
        EXPECT_FALSE(r.HasTarget());
        // The target is refused as a whole: the last three rows pass a width of 4 and still read 0
        // here.
        EXPECT_EQ(r.GetWidth(), 0);
        r.Clear(0);
        PlainScene scene;
        ASSERT_NE(scene.Add({Triangles(kFront)}), nullptr);
        EXPECT_TRUE(r.Render(scene.model, nullptr, 1));
        EXPECT_TRUE(bad.Untouched());
        // Without a target the face order is still computed.
        EXPECT_EQ(scene.model->opaqueFirst, 0);
        // Both ends of the range are inclusive, so first 0 and last 0 mean one face.
        EXPECT_EQ(scene.model->opaqueLast, 0);
        EXPECT_EQ(scene.model->faceOrder[0].index.levels[2], 0);
    }
}

TEST(KRRender3D, BackFacesNeedATwoSidedMaterial)
{
    struct Row {
        const char* name;
        std::vector<KRVector3> points;
        uint8_t twoSided;
        bool filed;
        uint8_t front;
    } rows[] = {
        {"front face", kFront, 0, true, 1},
        {"back face", kBack, 0, false, 0},
        {"back face, two-sided", kBack, 1, true, 0},
        // The plane holds the line of sight: normal and direction are at right angles.
        {"edge-on", {{0.0f, -1.0f, -4.0f}, {0.0f, 1.0f, -4.0f}, {0.0f, 0.0f, -6.0f}}, 0, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stage stage;
        RecordingRenderer& renderer = stage.renderer;
        PlainScene scene;
        KRRenderModelShapeData* data = scene.Add({Triangles(row.points, PlainMaterial(false, row.twoSided))});
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(renderer.Render(scene.model, nullptr, 1));
        const KRRenderHomoPolygon& polygon = data->GetMeshData(0)->polygons[0];
        if (!row.filed) {
            // A dropped triangle keeps its place in the mesh's polygons, with a count of 0.
            EXPECT_EQ(polygon.count, 0);
            // With one triangle the only slot is 0. A first index of 1 lies past it, so the opaque
            // range is empty.
            EXPECT_EQ(scene.model->opaqueFirst, 1);
            EXPECT_TRUE(renderer.polygons.empty());
            continue;
        }
        EXPECT_EQ(polygon.count, 3);
        // This has to stop the test on failure, since the next line reads the slot that the range
        // promises.
        ASSERT_EQ(scene.model->opaqueFirst, 0);
        EXPECT_EQ(scene.model->faceOrder[0].frontFacing, row.front);
        ASSERT_EQ(renderer.polygons.size(), 1u);
    }
}

TEST(KRRender3D, TrianglesAreClippedAtTheNearPlaneAndTheViewVolume)
{
    // (x, y) at z = -4 lands at X' = x / 2, Y' = y / 2 with the default camera on a square target.
    const float justInside = std::nextafter(2.0f, 0.0f);
    struct Row {
        const char* name;
        std::vector<KRVector3> points;
        int recordCount;              // of the first pass
        std::vector<int> drawnCounts; // polygons handed to the filler
        bool onRightEdge; // a vertex lies exactly on the right edge of the target
    } rows[] = {
        {"crosses the near plane", {{-1.0f, -1.0f, -5.0f}, {1.0f, -1.0f, -5.0f}, {0.0f, 0.5f, 1.0f}}, 4, {}, false},
        {"three corners of the view cut off", {{-6.0f, -2.4f, -4.0f}, {6.0f, -2.4f, -4.0f}, {0.0f, 3.6f, -4.0f}}, 3, {6},
         false},
        {"a vertex at X' = 1 stays", {{2.0f, 0.0f, -4.0f}, {0.0f, 1.0f, -4.0f}, {0.0f, -1.0f, -4.0f}}, 3, {3}, true},
        // Both intersections lie within 1e-6 of the inside vertex, which alone cannot make a polygon.
        {"intersections at the inside vertex", {{justInside, 0.0f, -4.0f}, {6.0f, -1.0f, -4.0f}, {6.0f, 1.0f, -4.0f}},
         3, {}, false},
    };
    // In the second row the corners land at (-3, -1.2), (3, -1.2) and (0, 1.8). Cutting at -1 and
    // 1 leaves (-1, -1), (1, -1), (1, 0.8), (0.8, 1), (-0.8, 1) and (-1, 0.8), hence six drawn
    // corners from a record of three.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stage stage;
        RecordingRenderer& renderer = stage.renderer;
        PlainScene scene;
        KRRenderModelShapeData* data = scene.Add({Triangles(row.points)});
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(renderer.Render(scene.model, nullptr, 1));
        EXPECT_EQ(data->GetMeshData(0)->polygons[0].count, row.recordCount);
        // An empty drawnCounts has two meanings. With a record of 4, the near-plane row, one
        // polygon is drawn whose corner count is only bounded; with a record of 3 it means that
        // nothing reaches the filler.
        if (row.drawnCounts.empty() && row.recordCount == 4) {
            ASSERT_EQ(renderer.polygons.size(), 1u);
            EXPECT_GE(renderer.polygons[0].size(), 3u);
            // Cutting a convex polygon with one plane adds at most one corner, so nine leaves room
            // for five more cuts of the four-cornered record.
            EXPECT_LE(renderer.polygons[0].size(), 9u);
        } else {
            ASSERT_EQ(renderer.polygons.size(), row.drawnCounts.size());
            for (size_t i = 0; i < row.drawnCounts.size(); i++)
                EXPECT_EQ(int(renderer.polygons[i].size()), row.drawnCounts[i]);
        }
        bool onEdge = false;
        for (const auto& polygon : renderer.polygons) {
            for (const auto& v : polygon) {
                EXPECT_GE(v[0], 0.0);
                EXPECT_LE(v[0], 16.0);
                EXPECT_GE(v[1], 0.0);
                EXPECT_LE(v[1], 16.0);
                // The depth range is half open: 0 belongs to it, with a little slack for rounding
                // at the near plane, while 1 does not.
                EXPECT_GE(v[2], -1e-9);
                EXPECT_LT(v[2], 1.0);
                // The comparison is exact on purpose: X' = 1 maps to (1 + 1) * 8 = 16, and a
                // vertex on the edge must not be moved by the clipping.
                onEdge = onEdge || v[0] == 16.0;
            }
        }
        if (row.onRightEdge) {
            EXPECT_TRUE(onEdge);
        }
    }

    // With near 1 and far 2 a vertex at z = -2 lies at z' = 1 exactly: it goes, and the two
    // intersections beside it take its place.
    Stage stage;
    RecordingRenderer& renderer = stage.renderer;
    // Starting from a copy of the default camera changes the two planes and nothing else.
    KRRenderCamera camera = renderer.GetCamera();
    camera.nearPlane = 1.0;
    camera.farPlane = 2.0;
    renderer.SetCamera(&camera);
    PlainScene scene;
    ASSERT_NE(scene.Add({Triangles({{-0.3f, -0.3f, -1.5f}, {0.3f, -0.3f, -1.5f}, {0.0f, 0.3f, -2.0f}})}), nullptr);
    ASSERT_TRUE(renderer.Render(scene.model, nullptr, 1));
    ASSERT_EQ(renderer.polygons.size(), 1u);
    // Three corners, less the one at the far plane, plus two intersections.
    EXPECT_EQ(renderer.polygons[0].size(), 4u);
}

TEST(KRRender3D, FaceOrderSortsAsTheSelectionSort)
{
    // Equal keys do not keep their order: 2, 2, 1 become 1, the second 2, the first 2.
    KRRenderModelFaceOrder three[3];
    const double keys[3] = {2.0, 2.0, 1.0};
    for (int i = 0; i < 3; i++) {
        // The third argument comes back as levels[2], which lets the checks tell where each
        // element started.
        three[i].index.Set(0, 0, i, -1);
        three[i].depth = keys[i];
    }
    // The last index is inclusive. The first pass swaps elements 0 and 2, giving 2, 1, 0; the
    // second finds two equal keys and leaves them.
    EXPECT_TRUE(KRSortFaceOrder(three, 0, 2));
    EXPECT_EQ(three[0].index.levels[2], 2);
    EXPECT_EQ(three[1].index.levels[2], 1);
    EXPECT_EQ(three[2].index.levels[2], 0);

    // On many ties the permutation is the literal sort's, for ranges that start anywhere.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // A xorshift generator with a fixed start gives the same keys on every run. The state must not
    // be 0, or it would stay 0 for good.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 20);
    };
    for (const int count : {2000, 17, 2}) {
        SCOPED_TRACE(count);
        // The sorted range is 2 to count, so two elements before it and two after it must stay as
        // they are. With a count of 2 the range is the single element 2.
        std::vector<KRRenderModelFaceOrder> fast(size_t(count) + 3), literal;
        for (int i = 0; i < count + 3; i++) {
            fast[size_t(i)].index.Set(0, i % 5, i, -1);
            // Only 23 different keys exist, so the 1,999 elements sorted in the longest run are
            // full of ties.
            fast[size_t(i)].depth = double(next() % 23) / 7.0;
            fast[size_t(i)].frontFacing = uint8_t(i & 1);
        }
        literal = fast;
        const int first = 2, last = count;
        for (int i = first; i < last; i++) {
            int best = i;
            for (int j = i + 1; j <= last; j++) {
                // The strict comparison picks the first of several equal keys. With <= the last
                // would be taken and the permutation of ties would differ.
                if (literal[size_t(j)].depth < literal[size_t(best)].depth)
                    best = j;
            }
            std::swap(literal[size_t(i)], literal[size_t(best)]);
        }
        ASSERT_TRUE(KRSortFaceOrder(fast.data(), first, last));
        // The loop covers the whole vector, so a change outside the sorted range fails as well.
        for (size_t i = 0; i < fast.size(); i++) {
            ASSERT_EQ(fast[i].index.levels[2], literal[i].index.levels[2]) << i;
            ASSERT_EQ(fast[i].frontFacing, literal[i].frontFacing);
        }
    }
}

TEST(KRRender3D, RangesAreFiledByTranslucencyAndSortedByDepth)
{
    Stage stage;
    RecordingRenderer& renderer = stage.renderer;
    PlainScene scene;
    auto* glass = PlainMaterial();
    glass->alpha = 0.5;
    glass->translucent = 1;
    const std::vector<KRVector3> nearest = kFront;
    std::vector<KRVector3> middle = kFront, farthest = kFront;
    for (auto& p : middle)
        p.z = -8.0f;
    for (auto& p : farthest)
        p.z = -9.0f;
    // The triangles go in as middle, nearest, farthest, so neither the order of filing nor its
    // reverse would pass for a sorted result.
    std::vector<KRVector3> opaque = middle;
    opaque.insert(opaque.end(), nearest.begin(), nearest.end());
    opaque.insert(opaque.end(), farthest.begin(), farthest.end());
    ASSERT_NE(scene.Add({Triangles(opaque), Triangles(middle, glass)}), nullptr);
    ASSERT_TRUE(renderer.Render(scene.model, nullptr, 1));
    const KRRenderModelObject& m = *scene.model;
    // Four triangles fill four slots: the translucent one takes slot 0 although its mesh was added
    // second, and the opaque ones take slots 1 to 3.
    EXPECT_EQ(m.translucentFirst, 0);
    EXPECT_EQ(m.translucentLast, 0);
    EXPECT_EQ(m.opaqueFirst, 1);
    EXPECT_EQ(m.opaqueLast, 3);
    EXPECT_EQ(m.faceOrder[0].index.levels[1], 1);
    // Nearest first: the second triangle (z -5), the first (z -8), the third (z -9).
    EXPECT_EQ(m.faceOrder[1].index.levels[2], 1);
    EXPECT_EQ(m.faceOrder[2].index.levels[2], 0);
    EXPECT_EQ(m.faceOrder[3].index.levels[2], 2);
    EXPECT_LT(m.faceOrder[1].depth, m.faceOrder[2].depth);
}

TEST(KRRender3D, AModeOutsideTheTableDrawsNothing)
{
    // Mode 1 is the control: the same scene does draw with it, so an empty picture for -1 and 6 is
    // due to the mode. The clipped record and the face order are expected in all three cases.
    for (const int mode : {-1, 6, 1}) {
        SCOPED_TRACE(mode);
        Stage stage;
        RecordingRenderer& renderer = stage.renderer;
        PlainScene scene;
        KRRenderModelShapeData* data = scene.Add({Triangles(kFront)});
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(renderer.Render(scene.model, nullptr, mode));
        EXPECT_EQ(data->GetMeshData(0)->polygons[0].count, 3);
        EXPECT_EQ(scene.model->opaqueFirst, 0);
        EXPECT_EQ(stage.Drawn() > 0, mode == 1);
    }
}

TEST(KRRender3D, ATriangleWithANonFiniteCoordinateIsDropped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 3e38 is itself a finite float, a little below the largest of about 3.4e38, yet a triangle
    // with it is expected to be dropped like the others.
    for (const float bad : {inf, -inf, nan, 3e38f}) {
        SCOPED_TRACE(bad);
        Stage stage;
        RecordingRenderer& renderer = stage.renderer;
        std::vector<KRVector3> points = kFront;
        points.push_back({bad, 0.0f, -5.0f});
        points.push_back({0.5f, bad, -5.0f});
        points.push_back({0.0f, 0.5f, -5.0f});
        PlainScene scene;
        ASSERT_NE(scene.Add({Triangles(points)}), nullptr);
        // Of two triangles one is filed, and it takes the last slot, so the opaque range starts at
        // 2 - 1 = 1.
        ASSERT_TRUE(renderer.Render(scene.model, nullptr, 1));
        // Only the finite triangle is filed and drawn; the bounds it drew within are the target's.
        EXPECT_EQ(scene.model->opaqueFirst, 1);
        ASSERT_EQ(renderer.polygons.size(), 1u);
        EXPECT_GT(stage.Drawn(), 0);
    }
}

// The face order's index keeps a triangle number in 16 bits; the triangles past 32,767 of a mesh were
// skipped (or another triangle drawn in their place). The whole number now travels with the element.
TEST(KRRender3D, TrianglesPast32767AreDrawn)
{
    // 32768 is the first number that a signed 16-bit field cannot hold. 65541 cut to 16 bits
    // becomes 5, the number of another triangle of the mesh, which would go unnoticed without the
    // back faces in front of the one to draw.
    for (const int before : {32768, 65536 + 5}) {
        SCOPED_TRACE(before);
        Stage stage;
        std::vector<KRVector3> points;
        for (int t = 0; t < before; t++)
            points.insert(points.end(), kBack.begin(), kBack.end());
        points.insert(points.end(), kFront.begin(), kFront.end());
        PlainScene scene;
        ASSERT_NE(scene.Add({Triangles(points)}), nullptr);
        ASSERT_TRUE(stage.renderer.Render(scene.model, nullptr, 1));
        ASSERT_EQ(stage.renderer.polygons.size(), 1u) << "only the one front triangle";
        EXPECT_GT(stage.Drawn(), 0);
        // The whole number is read from the triangle field, not from levels[2]. The back faces are
        // not filed, so opaqueFirst is the slot of the only face.
        EXPECT_EQ(scene.model->faceOrder[scene.model->opaqueFirst].triangle, before);
    }
}
