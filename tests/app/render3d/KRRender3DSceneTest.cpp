/*
 * Builds meshes, materials and textures in code, draws them with KRRender3D::Render into a Frame
 * and judges the result by its colour and depth buffers alone. The cube and the skinned tube are
 * drawn with one worker, checked against pinned checksums, then drawn again with more workers and
 * compared element by element with that first picture. The random scenes have no pinned values and
 * only compare one worker with five. Each draw sets the target, the worker count and the clear
 * colour before it renders, because the renderer writes through raw pointers into vectors that the
 * Frame owns.
 */
#include "app/render3d/KRRender3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "PlainRenderMesh.h"
#include "RenderModelSupport.h"
#include "app/render3d/KRRenderMath.h"
#include "app/render3d/KRRenderTransform.h"
#include "foundation/core/KRCrc32.h"

// Whole scenes drawn at 256 x 256: the pictures are pinned by checksum, and the same for any number
// of workers.

namespace {

constexpr int kSize = 256;

// The vectors start at zero, which is a near depth, so a draw must clear first: Clear sets every
// depth to INT32_MAX, and a fragment deeper than the stored value is rejected. They must not be
// resized while a renderer holds their pointers.
struct Frame {
    std::vector<uint32_t> colour = std::vector<uint32_t>(size_t(kSize * kSize));
    std::vector<int32_t> depth = std::vector<int32_t>(size_t(kSize * kSize));

    // Starting from all ones and inverting the result is the usual CRC-32 convention. The sum runs
    // over the raw memory, 65536 pixels of 4 bytes, so it depends on the byte order of the machine
    // as well as on the pixels.
    uint32_t ColourCrc() const { return ~KRCrc32Update(0xFFFFFFFFu, colour.data(), colour.size() * 4); }
    uint32_t DepthCrc() const { return ~KRCrc32Update(0xFFFFFFFFu, depth.data(), depth.size() * 4); }
};

// A unit cube of six faces of four vertices, with normals, corner colours and texture coordinates
// that repeat the texture twice across a face.
PlainRenderMesh* Cube(KRRenderModelMaterialObject* material)
{
    auto* mesh = new PlainRenderMesh();
    // Each face is wound so that the cross product of its first two edges points out of the cube,
    // along the entry of normals with the same index. For face 0 the edges (2, 0, 0) and (0, 2, 0)
    // give +z. Reordering corners would turn a face round.
    const float faces[6][4][3] = {
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
        {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    };
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    const float uv[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int f = 0; f < 6; f++) {
        for (int c = 0; c < 4; c++) {
            mesh->positions.push_back({faces[f][c][0], faces[f][c][1], faces[f][c][2]});
            mesh->normalList.push_back({normals[f][0], normals[f][1], normals[f][2]});
            // Red grows with the corner (0 to 0xC0) and green with the face (0 to 0xF0), so
            // neither spills into its neighbour. Corner 3 of face 2 gets 0xFFC060C0.
            mesh->colourList.push_back(0xFF000000u | uint32_t(0x40 * c) << 16 | uint32_t(0x30 * f) << 8 | 0xC0u);
            mesh->uv.push_back({uv[c][0], uv[c][1]});
        }
        const int b = 4 * f;
        // Two triangles share the diagonal from corner 0 to corner 2; face 1 gives 4, 5, 6 and 4,
        // 6, 7. Faces share no vertices, since each needs its own normal.
        mesh->indices.insert(mesh->indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    mesh->AddMaterial(material);
    return mesh;
}

// A quad in front of the cube's corner, facing away from the eye.
PlainRenderMesh* Card(KRRenderModelMaterialObject* material)
{
    auto* mesh = new PlainRenderMesh();
    // Wound the other way from the cube's front face: the first two edges give a normal towards
    // -z. No normals are listed, and the material that DrawCube passes is unlit.
    mesh->positions = {{-1.6f, -0.6f, 1.4f}, {-1.6f, 0.9f, 1.4f}, {0.2f, 0.9f, 1.6f}, {0.2f, -0.6f, 1.6f}};
    mesh->colourList = {0x80FF0000u, 0xC000FF00u, 0xFF0000FFu, 0x60FFFFFFu};
    mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->indices = {0, 1, 2, 0, 2, 3};
    mesh->AddMaterial(material);
    return mesh;
}

// The cube (textured with a checker whose dark squares are half transparent, lit) and the two-sided
// card (a second texture, unlit), turned and moved away from the eye.
void DrawCube(KRRender3D& renderer, Frame& frame, int mode, int threads)
{
    renderer.SetTarget(kSize, kSize, frame.colour.data(), frame.depth.data());
    renderer.SetThreadCount(threads);
    renderer.Clear(0xFF203040u);
    PlainScene scene;
    auto* checker = PlainMaterial(true);
    checker->wrapU = checker->wrapV = kRenderWrapRepeat;
    std::vector<uint32_t> squares;
    // Adding the row number i / 4 shifts every other row by one, which turns stripes into a
    // checker: texel 3 is dark, texel 4 below the first is dark too, and texel 5 is light.
    for (int i = 0; i < 16; i++)
        squares.push_back(((i + i / 4) & 1) ? 0x80203080u : 0xFFF0E0C0u);
    checker->SetTexture(PlainTexture(4, 4, squares));
    auto* card = PlainMaterial(false, 1);
    card->SetTexture(PlainTexture(2, 2, {0xFFFF8000u, 0xFF0080FFu, 0xFF80FF00u, 0xFFFFFFFFu}));
    ASSERT_NE(scene.Add({Cube(checker), Card(card)}), nullptr);
    KRRenderTransform transform;
    transform.angles = {0.5, 0.7, 0.1};
    // The eye is at the origin and the scene lies towards negative z. The vertex farthest from the
    // mesh's own origin is a corner of the card, about 2.3 away, so at z = -5 no rotation can
    // bring anything behind the eye.
    transform.position = {0.2, -0.1, -5.0};
    transform.UpdateLocal();
    transform.UpdateWorld(nullptr);
    ASSERT_TRUE(renderer.Render(scene.model, &transform, mode));
}

// A tube of 8 rings of 12 vertices along y, skinned to two bones (the weight of the second grows
// ring by ring) and morphed: the middle rings have a base record and a target that swells them,
// changes their colour and slides their texture coordinates.
krm::Model Tube()
{
    constexpr int kRings = 8, kSegments = 12;
    const double pi = std::acos(-1.0);
    std::vector<krm::Vertex> vertices;
    std::vector<std::vector<krm::MorphRecord>> morph;
    for (int r = 0; r < kRings; r++) {
        for (int i = 0; i < kSegments; i++) {
            const double phi = 2.0 * pi * i / kSegments;
            krm::Vertex v = krm::At(float(0.6 * std::cos(phi)), float(-1.0 + 2.0 * r / (kRings - 1)),
                                    float(0.6 * std::sin(phi)));
            v.normal[0] = float(std::cos(phi));
            v.normal[1] = 0.0f;
            v.normal[2] = float(std::sin(phi));
            v.colour = 0xFF000000u | uint32_t(30 * r) << 16 | uint32_t(20 * i) << 8 | 0x80u;
            v.uv[0] = float(2.0 * i / kSegments);
            v.uv[1] = float(r) / (kRings - 1);
            v.bones[0] = 0;
            v.bones[1] = 1;
            // The two weights add up to 1: ring 0 follows bone 0 alone, ring 7 bone 1 alone, and
            // ring 3 takes 3/7 of bone 1.
            v.weights[1] = float(r) / (kRings - 1);
            v.weights[0] = 1.0f - v.weights[1];
            vertices.push_back(v);
            // Rings 0, 1, 6 and 7 do not morph but still add an empty entry, which keeps the morph
            // list in step with the vertex list.
            if (r < 2 || r > 5) {
                morph.emplace_back();
                continue;
            }
            // The base repeats the vertex's own values. Its four colour numbers stand in the order
            // alpha, green, blue, red, as a comparison with v.colour shows, and not in the order
            // of the packed colour.
            const std::vector<float> base = {v.position[0], v.position[1], v.position[2], v.normal[0], v.normal[1],
                                             v.normal[2], 255.0f, float(20 * i), 128.0f, float(30 * r), v.uv[0],
                                             v.uv[1]};
            const std::vector<float> swell = {0.5f * v.normal[0], 0.1f, 0.5f * v.normal[2], 0.0f, 0.3f, 0.0f,
                                              0.0f, 60.0f, -40.0f, 90.0f, 0.25f, 0.0f};
            morph.push_back({{0, base}, {0, swell}});
        }
    }
    std::vector<uint16_t> indices;
    for (int r = 0; r + 1 < kRings; r++) {
        for (int i = 0; i < kSegments; i++) {
            // The modulo closes the tube: for segment 11 of ring 0, q is vertex 0 again. The seam
            // has no second set of vertices, so u runs from 1.83 back to 0 across that last
            // segment.
            const uint16_t p = uint16_t(r * kSegments + i), q = uint16_t(r * kSegments + (i + 1) % kSegments);
            indices.insert(indices.end(), {p, q, uint16_t(p + kSegments), q, uint16_t(q + kSegments),
                                           uint16_t(p + kSegments)});
        }
    }
    krm::Geometry g = krm::MakeGeometry(2 | 4 | 8, vertices, indices);
    g.palette = 0;
    g.morphFlags = 1 | 2 | 4 | 8;
    g.morphRecordSize = 52;
    g.morph = std::move(morph);
    krm::Model m = krm::OneMesh(g);
    m.bones = {{"Root"}, {"Tip", 0}};
    m.palettes = {{0, 1}};
    m.channelCount = 1;
    return m;
}

} // namespace

// The skinned, morphed tube, bent by its second bone and half swollen, drawn with a lit checker and
// a second layer blended over it, both sides shown.
class KRRender3DSkinnedScene : public RenderMeshTest {
protected:
    void Draw(KRModelInstance* pose, KRRender3D& renderer, Frame& frame, int mode, int threads)
    {
        renderer.SetTarget(kSize, kSize, frame.colour.data(), frame.depth.data());
        renderer.SetThreadCount(threads);
        renderer.Clear(0xFF102030u);
        PlainScene scene;
        auto* checker = PlainMaterial(true, 1);
        checker->wrapU = checker->wrapV = kRenderWrapRepeat;
        std::vector<uint32_t> squares;
        for (int i = 0; i < 16; i++)
            squares.push_back(((i + i / 4) & 1) ? 0xC0402010u : 0xFFE0F0D0u);
        checker->SetTexture(PlainTexture(4, 4, squares));
        auto* glaze = PlainMaterial(false, 1);
        // The tube's u goes up to 1.83, so clamping holds the last column of this two-texel
        // texture over the part beyond 1, while the checker below it repeats.
        glaze->wrapU = kRenderWrapClamp;
        glaze->blendFunction = 0x80001154u;
        glaze->SetTexture(PlainTexture(2, 1, {0x80FF4000u, 0x400040FFu}));
        KRRenderModelKRMMeshObject* mesh = Mesh(pose);
        mesh->AddMaterial(checker);
        mesh->AddMaterial(glaze);
        ASSERT_NE(scene.Add({mesh}), nullptr);
        KRRenderTransform transform;
        transform.angles = {0.3, 0.9, 0.0};
        transform.position = {0.1, 0.0, -3.5};
        transform.UpdateLocal();
        transform.UpdateWorld(nullptr);
        ASSERT_TRUE(renderer.Render(scene.model, &transform, mode));
    }
};

TEST_F(KRRender3DSkinnedScene, TheTubeHoldsItsChecksumsInEveryModeAndOnAnyNumberOfWorkers)
{
    KRModelInstance* pose = Pose(Tube());
    ASSERT_TRUE(pose && pose->HasMatrices());
    // The pose is set by hand, with no animation run: the second bone's skin matrix is overwritten
    // and the morph channel is set to half. Both stay in the instance, so every later Draw sees
    // the same shape.
    pose->GetSkinMatrices()[1] = KRRenderProduct(KRRenderRotationZ(0.5), KRRenderTranslation(0.3, 0.1, 0.0));
    pose->channelWeights[0] = 0.5f;
    // One depth checksum serves all six modes because a mode changes the shading and not the
    // surface. That holds while no fragment ends with alpha 0, since such a fragment writes no
    // depth either.
    struct Pinned {
        uint32_t colour, depth;
    } const pinned[6] = {
        {0x1D12D103u, 0xEE37FF27u}, {0xCA7BDD87u, 0xEE37FF27u}, {0xBC01C8E3u, 0xEE37FF27u},
        {0xE88DA9A8u, 0xEE37FF27u}, {0x1D94E612u, 0xEE37FF27u}, {0x011E2B67u, 0xEE37FF27u},
    };
    int covered = 0;
    for (int mode = 0; mode <= 5; mode++) {
        SCOPED_TRACE(mode);
        KRRender3D renderer;
        Frame one;
        Draw(pose, renderer, one, mode, 1);
        // A depth still at INT32_MAX was never drawn. Each mode overwrites the count, so the
        // bounds after the loop, 8192 and 32768 pixels, test the last mode.
        covered = int(std::count_if(one.depth.begin(), one.depth.end(), [](int32_t d) { return d != INT32_MAX; }));
        EXPECT_EQ(one.ColourCrc(), pinned[mode].colour);
        EXPECT_EQ(one.DepthCrc(), pinned[mode].depth);
        for (const int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            Frame many;
            Draw(pose, renderer, many, mode, threads);
            EXPECT_TRUE(many.colour == one.colour);
            EXPECT_TRUE(many.depth == one.depth);
        }
    }
    // The tube fills a good part of the picture.
    EXPECT_GT(covered, kSize * kSize / 8);
    EXPECT_LT(covered, kSize * kSize / 2);
}

TEST(KRRender3DScene, TheCubeHoldsItsChecksumsInEveryModeAndOnAnyNumberOfWorkers)
{
    struct Pinned {
        uint32_t colour, depth;
    } const pinned[6] = {
        {0xEC380E91u, 0x51B89271u}, {0x61CF6857u, 0x51B89271u}, {0x2CCA9CB8u, 0x51B89271u},
        {0x68367718u, 0x51B89271u}, {0x27257115u, 0x51B89271u}, {0xDAD1C170u, 0x51B89271u},
    };
    for (int mode = 0; mode <= 5; mode++) {
        SCOPED_TRACE(mode);
        Frame one;
        KRRender3D renderer;
        DrawCube(renderer, one, mode, 1);
        EXPECT_EQ(one.ColourCrc(), pinned[mode].colour);
        EXPECT_EQ(one.DepthCrc(), pinned[mode].depth);
        // The renderer that drew the reference picture is used again, so this also covers changing
        // the worker count between draws. Seven does not divide the 256 rows evenly.
        for (const int threads : {2, 4, 7}) {
            SCOPED_TRACE(threads);
            Frame many;
            DrawCube(renderer, many, mode, threads);
            EXPECT_TRUE(many.colour == one.colour);
            EXPECT_TRUE(many.depth == one.depth);
        }
    }
}

TEST(KRRender3DScene, RandomScenesAreTheSameOnAnyNumberOfWorkers)
{
    // A fixed seed gives the same scenes on every run. It must not be zero, because the shifts and
    // exclusive ors would then yield zero for ever.
    uint64_t state = 0x2545F4914F6CDD1Dull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(uint32_t(state >> 32)) / 4294967296.0;
    };
    for (int scene = 0; scene < 3; scene++) {
        auto* mesh = new PlainRenderMesh();
        // The first scene has vertices and triangles enough for the first pass to take them by ranges
        // on several workers.
        const int triangles = scene == 0 ? 17000 : 300;
        for (int t = 0; t < triangles; t++) {
            const float cx = float(next() * 6 - 3), cy = float(next() * 6 - 3), cz = float(-2 - next() * 8);
            for (int c = 0; c < 3; c++) {
                // Braced lists are evaluated from left to right, so the random draws are taken in
                // a fixed order. As plain function arguments their order would be left to the
                // compiler.
                mesh->positions.push_back({cx + float(next() * 2 - 1), cy + float(next() * 2 - 1), cz + float(next() - 0.5)});
                mesh->colourList.push_back(uint32_t(next() * 4294967295.0));
                mesh->uv.push_back({float(next() * 3 - 1), float(next() * 3 - 1)});
                mesh->indices.push_back(3 * t + c);
            }
        }
        auto* material = PlainMaterial(true, 1);
        material->wrapU = kRenderWrapRepeat;
        // Partly transparent texels over random vertex alpha make the result depend on the order
        // in which overlapping triangles are blended, so workers that changed that order would
        // show up. The all-zero texel adds fragments that write nothing.
        material->SetTexture(PlainTexture(3, 2, {0xFF102030u, 0x80FFFFFFu, 0x00000000u, 0xFF0000FFu, 0xC0C0C0C0u,
                                                 0xFFFF0000u}));
        mesh->AddMaterial(material);
        PlainScene plain;
        ASSERT_NE(plain.Add({mesh}), nullptr);
        for (int mode = 0; mode <= 5; mode++) {
            SCOPED_TRACE(testing::Message() << "scene " << scene << " mode " << mode);
            Frame one, many;
            KRRender3D renderer;
            renderer.SetTarget(kSize, kSize, one.colour.data(), one.depth.data());
            renderer.SetThreadCount(1);
            renderer.Clear(0);
            ASSERT_TRUE(renderer.Render(plain.model, nullptr, mode));
            renderer.SetTarget(kSize, kSize, many.colour.data(), many.depth.data());
            renderer.SetThreadCount(5);
            renderer.Clear(0);
            ASSERT_TRUE(renderer.Render(plain.model, nullptr, mode));
            EXPECT_TRUE(many.colour == one.colour);
            EXPECT_TRUE(many.depth == one.depth);
        }
    }
}
