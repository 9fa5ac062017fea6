/*
 * Checks how a mesh read from a model yields edges, normals, corner attributes, morphed and
 * skinned vertices, and how meshes, shape data and render models hold one another. The tests build
 * a small model in memory, pose it as an instance and make meshes on that instance. Transform
 * writes into the arrays the caller passes and skips null ones, applying the instance's channel
 * weights and skin matrices. Mesh data prepares arrays from a mesh, shape data gathers these for a
 * shape, and a render model adds up the totals. Edges exist only after BuildEdges, and weights or
 * matrices must be set before Transform.
 */
#include "app/render3d/KRRenderModelKRMMesh.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "RenderModelSupport.h"
#include "app/render3d/KRRenderMath.h"
#include "app/render3d/KRRenderModelObject.h"
#include "foundation/imaging/KRColorDbl.h"

namespace {

using krm::At;

// Bits of a geometry's format, telling which attributes its vertices carry. A vertex may have a
// colour set in the test and still lose it when the bit is clear.
constexpr uint32_t kColour = 2, kTexCoord = 4, kBones = 8;

std::vector<KRRenderModelMeshEdge> EdgesOf(KRRenderModelMeshObject& mesh)
{
    std::vector<KRRenderModelMeshEdge> out;
    for (int i = 0; i < mesh.GetEdgeCount(); i++)
        out.push_back(*mesh.GetEdge(i));
    return out;
}

// Three entries per triangle, each an edge number: side k belongs to triangle k / 3 and runs from
// corner k % 3 to the next, the last one back to the first.
std::vector<int> SidesOf(KRRenderModelMeshObject& mesh)
{
    std::vector<int> out;
    for (int k = 0; k < 3 * mesh.GetTriangleCount(); k++)
        out.push_back(mesh.GetSideEdge(k));
    return out;
}

void ExpectVector(const KRVector3& v, double x, double y, double z, double tolerance = 1e-6)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

using KRRenderModelMeshTest = RenderMeshTest;

// Two triangles of a quad share one side; corners repeated at the same place (within 0.0001) are
// welded into one vertex, corners 0.0001 apart are not.
TEST_F(KRRenderModelMeshTest, QuadsGiveFiveEdgesAndTheSideTable)
{
    using E = KRRenderModelMeshEdge;
    // Edges are numbered as the sides are met, and the lower vertex is listed first. Triangle 0,
    // 1, 2 gives edges 0 to 2; triangle 0, 2, 3 finds 0-2 again as edge 2 and adds 2-3 and 3-0 as
    // edges 3 and 4.
    const std::vector<E> quadEdges = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}};
    // Edges name welded vertices, numbered in order of first use. In the last row corner 3 stays
    // apart as 3, corner 4 welds to 2 and corner 5 becomes 4, so the second triangle has sides
    // 2-3, 2-4 and 3-4. In the middle row the repeated corner is off by 0.00005 and 0.00009, about
    // 0.000103 in a straight line, yet it must weld: the limit applies to each axis. 0.0001f is
    // slightly less than the double 0.0001, so the type of the limit matters for the last row.
    struct Row {
        const char* what;
        std::vector<krm::Vertex> vertices;
        std::vector<uint16_t> indices;
        std::vector<E> edges;
        std::vector<int> sides;
    } rows[] = {
        {"four corners", {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0)}, {0, 1, 2, 0, 2, 3}, quadEdges,
         {0, 1, 2, 2, 3, 4}},
        {"corners repeated",
         {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0.00005f, 0, -0.00009f), At(1, 1, 0), At(0, 1, 0)},
         {0, 1, 2, 3, 4, 5},
         quadEdges,
         {0, 1, 2, 2, 3, 4}},
        {"a corner 0.0001 away",
         {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0.0001f, 0, 0), At(1, 1, 0), At(0, 1, 0)},
         {0, 1, 2, 3, 4, 5},
         {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {2, 4}, {3, 4}},
         {0, 1, 2, 3, 4, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KRRenderModelKRMMeshObject* mesh = MeshOf(krm::OneMesh(krm::MakeGeometry(0, row.vertices, row.indices)));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetSideEdge(0), -1) << "no edges before they are built";
        ASSERT_TRUE(mesh->BuildEdges());
        EXPECT_EQ(EdgesOf(*mesh), row.edges);
        EXPECT_EQ(SidesOf(*mesh), row.sides);
        EXPECT_EQ(mesh->GetEdge(mesh->GetEdgeCount()), nullptr);
    }
}

// A vertex normal sums each distinct face normal around the vertex once.
TEST_F(KRRenderModelMeshTest, FaceAndVertexNormals)
{
    // Triangles 0 and 2 lie in one plane; triangle 1 stands upright on the shared side.
    KRRenderModelKRMMeshObject* mesh = MeshOf(krm::OneMesh(krm::MakeGeometry(
        0, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0), At(0, 0, 1)}, {0, 1, 2, 0, 3, 1, 1, 2, 0})));
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->ComputeVertexNormals()) << "face normals are computed on the way";
    EXPECT_EQ(mesh->normalsComputed, 1);
    ASSERT_EQ(mesh->faceNormals.GetCount(), 3);
    ExpectVector(mesh->faceNormals[0], 0, 0, 1);
    ExpectVector(mesh->faceNormals[1], 0, 1, 0);
    ExpectVector(mesh->faceNormals[2], 0, 0, 1);
    ASSERT_EQ(mesh->vertexNormals.GetCount(), 4);
    // Vertex 0 touches normals (0, 0, 1), (0, 1, 0) and (0, 0, 1) again. Counting the repeated one
    // once gives (0, 1, 1), or 0.7071 in y and z at unit length; counting it twice would give
    // about 0.447 and 0.894.
    const double half = std::sqrt(0.5);
    ExpectVector(mesh->vertexNormals[0], 0, half, half);
    ExpectVector(mesh->vertexNormals[1], 0, half, half);
    ExpectVector(mesh->vertexNormals[2], 0, 0, 1);
    ExpectVector(mesh->vertexNormals[3], 0, 1, 0);

    // A triangle without area has the zero normal.
    KRRenderModelKRMMeshObject* flat =
        MeshOf(krm::OneMesh(krm::MakeGeometry(0, {At(0, 0, 0), At(1, 0, 0), At(2, 0, 0)}, {0, 1, 2})));
    ASSERT_TRUE(flat && flat->ComputeFaceNormals());
    // Tolerance 0 asks for exact zeros. Dividing by the zero length would give NaN, which fails
    // this comparison.
    ExpectVector(flat->faceNormals[0], 0, 0, 0, 0);
}

TEST_F(KRRenderModelMeshTest, CornerAttributesWithAndWithoutThem)
{
    krm::Vertex a = At(0, 0, 0), b = At(1, 0, 0), c = At(0, 1, 0);
    a.colour = 0x80302010; // red 0x10, green 0x20, blue 0x30, alpha 0x80
    a.uv[0] = 0.25f;
    a.uv[1] = 0.75f;
    // Colour components are the byte times 256, so full white is 255 * 256 = 65280, while alpha
    // runs from 0 to 1: 128 * 256 / 65280 is about 0.502. Both rows use the same vertices; with
    // the format bits clear, the corner reads as opaque white at (0, 0).
    struct Row {
        const char* what;
        uint32_t format;
        KRColorDbl colour;
        double uv[2];
    } rows[] = {
        {"colour and coordinates", kColour | kTexCoord, {0x10 * 256.0, 0x20 * 256.0, 0x30 * 256.0, 128 * 256.0 / 65280},
         {0.25, 0.75}},
        {"neither", 0, {65280.0, 65280.0, 65280.0, 1.0}, {0.0, 0.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KRRenderModelKRMMeshObject* mesh = MeshOf(krm::OneMesh(krm::MakeGeometry(row.format, {a, b, c}, {0, 1, 2})));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetColourCount(), row.format & kColour ? 3 : 0);
        EXPECT_EQ(mesh->GetNormalIndex(0), -1) << "the normal bit is clear";
        KRRenderModelMeshData data(mesh);
        ASSERT_TRUE(data.Prepare());
        KRColorDbl colour;
        data.GetColour(&colour, 0);
        EXPECT_EQ(colour.r, row.colour.r);
        EXPECT_EQ(colour.g, row.colour.g);
        EXPECT_EQ(colour.b, row.colour.b);
        EXPECT_EQ(colour.a, row.colour.a);
        // The mesh is not morphed and has no materials, so any set asked for here falls back on
        // the one pair stored in the vertex.
        for (int set : {0, 5}) {
            // The 9s show that the zeros of the second row are really written.
            double uv[2] = {9, 9};
            data.GetTexCoord(uv, set, 0);
            EXPECT_EQ(uv[0], row.uv[0]);
            EXPECT_EQ(uv[1], row.uv[1]);
        }
    }
}

// Records of 52 bytes: channel, position, normal, colour (four components), texture coordinates.
krm::MorphRecord Morph(int32_t channel, std::vector<float> values)
{
    return {channel, std::move(values)};
}

// Entry i holds the records of vertex i: the base first, then its targets. Vertices past the last
// entry are not morphed.
krm::Model MorphedModel(std::vector<std::vector<krm::MorphRecord>> entries)
{
    krm::Vertex a = At(1, 2, 3), b = At(7, 8, 9), c = At(0, 1, 0);
    b.colour = 0x11223344;
    b.uv[0] = 0.5f;
    krm::Geometry g = krm::MakeGeometry(kColour | kTexCoord, {a, b, c}, {0, 1, 2});
    g.morphFlags = 1 | 2 | 4 | 8;
    // A 4-byte channel and 12 floats: 4 + 4 * (3 + 3 + 4 + 2) = 52. The lists given to Morph must
    // therefore hold 12 values, with the normal at 3, the colour at 6 and the coordinates at 10.
    g.morphRecordSize = 52;
    g.morph = std::move(entries);
    krm::Model m = krm::OneMesh(g);
    // Two channels, so that weights 0 and 1 can be set on the instance.
    m.channelCount = 2;
    return m;
}

// Targets add their deltas times their channel's weight, divided by the number of targets.
TEST_F(KRRenderModelMeshTest, MorphTargetsBlendByChannelWeight)
{
    // The base also names channel 0, but it counts in full whatever that channel's weight; only
    // the targets are weighted.
    const std::vector<float> base = {1, 2, 3, 0, 0, 2, 200, 10, 20, 30, 0.1f, 0.2f};
    const std::vector<float> d1 = {2, 0, 0, 0, 2, 0, 10, 10, 10, 10, 0.2f, 0};
    const std::vector<float> d2 = {0, 4, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0.4f};
    KRModelInstance* pose = Pose(MorphedModel({{Morph(0, base), Morph(0, d1), Morph(1, d2)}}));
    ASSERT_TRUE(pose);
    pose->channelWeights[0] = 0.5f;
    pose->channelWeights[1] = 1.0f;
    KRRenderModelKRMMeshObject* mesh = Mesh(pose);
    EXPECT_TRUE(mesh->IsPositionMorphed() && mesh->IsNormalMorphed() && mesh->IsColourMorphed() &&
                mesh->IsTexCoordMorphed());

    KRVector3 positions[3], normals[3];
    uint32_t colours[3] = {};
    KRVector2 set0[3], set3[3];
    // Null entries are sets the caller does not want; filling sets 0 and 3 shows that a gap does
    // not end the loop over sets.
    KRVector2* sets[kRenderTexSets] = {set0, nullptr, nullptr, set3};
    mesh->Transform(positions, normals, colours, sets, nullptr, nullptr);

    // For x this is 1 + (0.5 * 2 + 0) / 2 = 1.5; the divisor 2 counts the targets and not the
    // base. The sum is made in double and rounded to float once, and the exact comparisons below
    // depend on the mesh giving the same float.
    auto morphed = [&](int c) { return float(double(base[c]) + (0.5 * d1[c] + double(d2[c])) / 2.0); };
    EXPECT_EQ(positions[0].x, morphed(0));
    EXPECT_EQ(positions[0].y, morphed(1));
    EXPECT_EQ(positions[0].z, morphed(2));
    // The normal blends to (0, 0 + 0.5 * 2 / 2, 2) = (0, 0.5, 2) and is then brought to unit
    // length, unlike a skinned normal.
    const double length = std::sqrt(0.5 * 0.5 + 2.0 * 2.0);
    ExpectVector(normals[0], 0, 0.5 / length, 2 / length);
    // 252.5, 12.5, 22.5 and 32.5 rounded half up; the first component is the alpha, the fourth red.
    EXPECT_EQ(colours[0], 253u << 24 | 33u << 16 | 13u << 8 | 23u);
    EXPECT_EQ(set0[0].x, morphed(10));
    EXPECT_EQ(set0[0].y, morphed(11));
    EXPECT_EQ(set3[0].x, set0[0].x) << "every kept set gets the one set of the model's vertices";
    EXPECT_EQ(set3[0].y, set0[0].y);

    // A vertex without a morph entry keeps its stored values.
    ExpectVector(positions[1], 7, 8, 9, 0);
    // The stored colour has red in its lowest byte and the result has blue there, so 0x11223344
    // comes out with 0x22 and 0x44 exchanged.
    EXPECT_EQ(colours[1], 0x11443322u);
    EXPECT_EQ(set0[1].x, 0.5f);
}

// A base without targets gives the base record's values; its colour components are held to 0 to 255
// before packing (they spilled into the next byte: 300 set a bit of the alpha byte).
TEST_F(KRRenderModelMeshTest, MorphColoursAreHeldToAByte)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The components are alpha, green, blue and red, while the packed value runs alpha, red,
    // green, blue. In the first row 300 becomes 0xFF, -20 and NaN become 0, and 254.4 rounds to
    // 0xFE in the red byte, giving 0xFFFE0000. In the second, 0.49 goes to 0 and 0.5 to 1.
    struct Row {
        float components[4];
        uint32_t packed;
    } rows[] = {
        {{300, -20, nan, 254.4f}, 0xFFFE0000},
        {{255.6f, 0.49f, 0.5f, -0.5f}, 0xFF000001},
        {{1e30f, -1e30f, 128, std::numeric_limits<float>::infinity()}, 0xFFFF0080},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.packed);
        const std::vector<float> base = {5, 6, 7, 0, 1, 0, row.components[0], row.components[1], row.components[2],
                                         row.components[3], 0, 0};
        KRRenderModelKRMMeshObject* mesh = Mesh(Pose(MorphedModel({{Morph(0, base)}})));
        KRVector3 positions[3];
        uint32_t colours[3] = {};
        mesh->Transform(positions, nullptr, colours, nullptr, nullptr, nullptr);
        EXPECT_EQ(colours[0], row.packed);
        // The vertex itself is stored at (1, 2, 3), so these values can only come from the base
        // record. With no targets the blend must not divide by their count.
        ExpectVector(positions[0], 5, 6, 7, 0);
    }
    EXPECT_EQ(KRRenderMorphColourByte(254.5), 255u);
    EXPECT_EQ(KRRenderMorphColourByte(-0.0), 0u);
}

// Skinning blends the bones' transforms by weight; the blended normal keeps its length.
TEST_F(KRRenderModelMeshTest, SkinningBlendsTwoBones)
{
    krm::Vertex blended = At(1, 2, 3), light = At(1, 2, 3);
    blended.bones[0] = 0;
    blended.bones[1] = 1;
    blended.weights[0] = 0.25f;
    blended.weights[1] = 0.75f;
    light.bones[0] = 0;
    light.bones[1] = 1;
    light.weights[0] = 1.0f;
    // If it did take part, bone 1 would add 5e-7 * 4 = 2e-6 to y, more than the 1e-6 tolerance of
    // ExpectVector.
    light.weights[1] = 5e-7f; // below 1e-6: takes no part
    krm::Geometry g = krm::MakeGeometry(kBones, {blended, light, At(0, 0, 0)}, {0, 1, 2});
    g.palette = 0;
    krm::Model m = krm::OneMesh(g);
    m.bones = {{"Root"}, {"Child", 0}};
    // A vertex's bone numbers are looked up in the palette its geometry names, here mapping 0 and
    // 1 to the bones of the same number.
    m.palettes = {{0, 1}};
    KRModelInstance* pose = Pose(m);
    ASSERT_TRUE(pose);
    // The skin matrices are written directly, so the expected values rest on them and not on the
    // bones' parent link.
    pose->GetSkinMatrices()[0] = KRRenderTranslation(1, 0, 0);
    pose->GetSkinMatrices()[1] = KRRenderScaling(2, 2, 2);
    KRRenderModelKRMMeshObject* mesh = Mesh(pose);

    KRVector3 positions[3], normals[3];
    mesh->Transform(positions, normals, nullptr, nullptr, nullptr, nullptr);
    // Bone 0 moves (1, 2, 3) to (2, 2, 3) and bone 1 scales it to (2, 4, 6), so the blend is (2,
    // 3.5, 5.25).
    ExpectVector(positions[0], 0.25 * 2 + 0.75 * 2, 0.25 * 2 + 0.75 * 4, 0.25 * 3 + 0.75 * 6);
    // The translation leaves the normal alone and the scaling doubles it: 0.25 + 0.75 * 2 = 1.75,
    // not brought back to length 1.
    ExpectVector(normals[0], 0, 0, 0.25 + 0.75 * 2);
    ExpectVector(positions[1], 2, 2, 3);
    ExpectVector(normals[1], 0, 0, 1);

    KRVector3 onlyNormals[3];
    mesh->Transform(nullptr, onlyNormals, nullptr, nullptr, nullptr, nullptr);
    // Normals must be skinned even when no positions are asked for.
    ExpectVector(onlyNormals[0], 0, 0, 1.75);
}

TEST_F(KRRenderModelMeshTest, TheMatrixMovesPositionsAndTurnsNormals)
{
    krm::Vertex a = At(0, 0, 0), b = At(1, 0, 0), c = At(0, 1, 0);
    b.normal[0] = 1;
    b.normal[2] = 0;
    KRRenderModelKRMMeshObject* mesh = MeshOf(krm::OneMesh(krm::MakeGeometry(0, {a, b, c}, {0, 1, 2})));
    ASSERT_TRUE(mesh);
    // The left factor acts first: (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 3, 3). Moving
    // first would give (2, 2, 3) and then (-2, 2, 3).
    const KRMatrix4 matrix = KRRenderProduct(KRRenderRotationZ(std::acos(-1.0) / 2), KRRenderTranslation(1, 2, 3));
    KRVector3 positions[3], normals[3], faces[1];
    mesh->Transform(positions, normals, nullptr, nullptr, faces, &matrix);
    ExpectVector(positions[0], 1, 2, 3);
    ExpectVector(positions[1], 1, 3, 3);
    ExpectVector(positions[2], 0, 2, 3);
    // Normals take the rotation without the translation.
    ExpectVector(normals[1], 0, 1, 0);
    ExpectVector(normals[0], 0, 0, 1);
    ExpectVector(faces[0], 0, 0, 1);

    // Without positions there are no face normals to compute.
    faces[0] = {7, 7, 7};
    mesh->Transform(nullptr, normals, nullptr, nullptr, faces, nullptr);
    // The 7s must survive: with no positions array the face output is left as the caller had it.
    ExpectVector(faces[0], 7, 7, 7, 0);
}

TEST_F(KRRenderModelMeshTest, MaterialsListAndClones)
{
    KRRenderModelKRMMeshObject* mesh =
        MeshOf(krm::OneMesh(krm::MakeGeometry(0, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 1, 2})));
    ASSERT_TRUE(mesh);
    auto* plain = Hold(new KRRenderModelTextureMaterialObject(KRString("plain")));
    auto* twoSided = Hold(new KRRenderModelTextureMaterialObject(KRString("two-sided")));
    twoSided->twoSided = 1;
    auto* glass = Hold(new KRRenderModelTextureMaterialObject(KRString("glass")));
    glass->alpha = 0.5;
    // Decides translucency from the alpha just written; without this call the material would not
    // count as translucent below.
    glass->SetTexture(nullptr);

    EXPECT_EQ(mesh->AddMaterial(nullptr), -1);
    EXPECT_EQ(mesh->AddMaterial(plain), 0);
    EXPECT_FALSE(mesh->HasTwoSidedMaterial() || mesh->HasTranslucentMaterial());
    // The list held one entry, so index 3 makes it four long with null at 1 and 2. The checks for
    // two-sided and translucent materials must then pass over those gaps.
    mesh->SetMaterial(3, twoSided);
    EXPECT_EQ(mesh->GetMaterialCount(), 4) << "the list grows to hold the index";
    EXPECT_EQ(mesh->GetMaterial(1), nullptr);
    mesh->SetMaterial(-1, glass);
    EXPECT_EQ(mesh->GetMaterial(4), glass) << "a negative index appends";
    mesh->SetMaterial(0, nullptr);
    EXPECT_EQ(mesh->GetMaterial(0), plain) << "a null material is ignored";
    EXPECT_EQ(mesh->GetMaterial(-1), nullptr);
    EXPECT_EQ(mesh->GetMaterial(5), nullptr);
    EXPECT_TRUE(mesh->HasTwoSidedMaterial());
    EXPECT_TRUE(mesh->HasTranslucentMaterial());
    EXPECT_EQ(plain->refCount, 2);
    ASSERT_TRUE(mesh->BuildEdges());

    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "shallow");
        // Clone returns the base mesh type, and the instance is reached through the derived one.
        // Hold keeps both copies alive past the loop, which the reference count after it relies
        // on.
        auto* copy = static_cast<KRRenderModelKRMMeshObject*>(Hold(mesh->Clone(deep)));
        ASSERT_TRUE(copy);
        EXPECT_NE(copy->GetInstance(), mesh->GetInstance()) << "the copy poses on its own";
        EXPECT_EQ(copy->GetInstance()->GetModel(), mesh->GetInstance()->GetModel());
        EXPECT_EQ(copy->GetName().GetLength(), mesh->GetName().GetLength());
        // The built edges and side table come along with the copy, which does not need BuildEdges
        // of its own.
        EXPECT_EQ(EdgesOf(*copy), EdgesOf(*mesh));
        EXPECT_EQ(SidesOf(*copy), SidesOf(*mesh));
        ASSERT_EQ(copy->GetMaterialCount(), 5);
        EXPECT_EQ(copy->GetMaterial(1), nullptr);
        // A shallow copy shares the materials and adds a reference to each; a deep one gets
        // materials of its own, so plain is not counted for it.
        EXPECT_EQ(copy->GetMaterial(0) == plain, !deep);
        EXPECT_TRUE(copy->HasTwoSidedMaterial());
        EXPECT_EQ(copy->GetVertexCount(), 3);
    }
    EXPECT_EQ(plain->refCount, 3) << "the mesh, the test and the shallow copy";
    mesh->ClearMaterials();
    EXPECT_EQ(mesh->GetMaterialCount(), 0);
    EXPECT_EQ(plain->refCount, 2);
}

// The mesh data keeps colours and texture coordinates only where morphing changes them, and as many
// sets as the mesh has materials (eight at most).
TEST_F(KRRenderModelMeshTest, MeshDataArraysAndCorners)
{
    const std::vector<float> base = {1, 2, 3, 0, 0, 1, 255, 1, 2, 3, 0.125f, 0.625f};
    KRModelInstance* pose = Pose(MorphedModel({{Morph(0, base)}}));
    ASSERT_TRUE(pose);
    KRRenderModelKRMMeshObject* mesh = Mesh(pose);
    for (int i = 0; i < 3; i++)
        mesh->AddMaterial(Hold(new KRRenderModelTextureMaterialObject(KRString("m"))));
    KRRenderModelMeshData data(mesh);
    ASSERT_TRUE(data.Prepare());
    EXPECT_EQ(data.positions.GetCount(), 3);
    EXPECT_EQ(data.projected.GetCount(), 3);
    EXPECT_EQ(data.normals.GetCount(), 3);
    EXPECT_EQ(data.faceNormals.GetCount(), 1);
    EXPECT_EQ(data.polygons.GetCount(), 1);
    EXPECT_EQ(data.colours.GetCount(), 3);
    // Three materials keep sets 0 to 2, with one entry per vertex, and leave the later sets empty.
    for (int s = 0; s < kRenderTexSets; s++)
        EXPECT_EQ(data.texSets[s].GetCount(), s < 3 ? 3 : 0) << "set " << s;
    ExpectVector(data.positions[0], 1, 2, 3, 0);

    KRColorDbl colour;
    data.GetColour(&colour, 0);
    EXPECT_EQ(colour.a, 1.0);
    // The base colour is 255, 1, 2, 3 in the order alpha, green, blue, red, so red reads 3 * 256.
    EXPECT_EQ(colour.r, 3 * 256.0);
    EXPECT_EQ(colour.g, 1 * 256.0);
    EXPECT_EQ(colour.b, 2 * 256.0);
    // Every kept set reads the morphed coordinates (the later sets used to read zeros).
    for (int set : {0, 2}) {
        double uv[2];
        data.GetTexCoord(uv, set, 0);
        EXPECT_EQ(uv[0], 0.125) << "set " << set;
        EXPECT_EQ(uv[1], 0.625) << "set " << set;
    }

    // Without morphing nothing of colour or coordinates is copied.
    KRRenderModelKRMMeshObject* still =
        MeshOf(krm::OneMesh(krm::MakeGeometry(kColour | kTexCoord, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 1, 2})));
    // The vertices do carry colours and coordinates here and there is a material, so the empty
    // arrays below are due to the missing morph alone.
    still->AddMaterial(Hold(new KRRenderModelTextureMaterialObject(KRString("m"))));
    KRRenderModelMeshData stillData(still);
    ASSERT_TRUE(stillData.Prepare());
    EXPECT_EQ(stillData.colours.GetCount(), 0);
    EXPECT_EQ(stillData.texSets[0].GetCount(), 0);
}

TEST_F(KRRenderModelMeshTest, ShapeDataAndRenderModelTotals)
{
    krm::Geometry g = krm::MakeGeometry(0, {At(0, 0, 0), At(1, 0, 0), At(1, 1, 0), At(0, 1, 0)}, {0, 1, 2, 0, 2, 3});
    krm::Model m = krm::OneMesh(g);
    // The first part gives 4 vertices and 2 triangles, the second 3 vertices and 1 triangle
    // beginning at vertex 1 of the same geometry. Mesh takes the mesh number and then the part
    // number.
    m.meshes[0].parts = {{0, 4, 0, 2, 0, -1}, {0, 3, 1, 1, 3, -1}};
    m.geometries[0].indices = {0, 1, 2, 0, 1, 2};
    KRModelInstance* pose = Pose(m);
    ASSERT_TRUE(pose);
    auto* shape = Hold(new KRRenderModelShapeObject(KRString("shape")));
    KRRenderModelKRMMeshObject* first = Mesh(pose, 0, 0);
    KRRenderModelKRMMeshObject* second = Mesh(pose, 0, 1);
    ASSERT_TRUE(second->BuildEdges());
    // Index -1 appends.
    shape->meshes.SetAtGrow(-1, first);
    shape->meshes.SetAtGrow(-1, second);
    auto* data = Hold(new KRRenderModelShapeData(shape, KRString("data")));
    ASSERT_TRUE(data->Build());
    EXPECT_EQ(data->GetMeshDataCount(), 2);
    EXPECT_EQ(data->vertexTotal, 7);
    EXPECT_EQ(data->normalTotal, 7);
    EXPECT_EQ(data->triangleTotal, 3);
    // Only the second mesh had its edges built, and its one triangle has three. Build does not
    // make the first mesh's edges.
    EXPECT_EQ(data->edgeTotal, 3);
    EXPECT_EQ(data->visible, 1);
    EXPECT_FALSE(data->box.IsValid());
    EXPECT_EQ(data->GetMeshData(1)->GetMesh(), second);
    // Position 0 of the second mesh is vertex 1 of the geometry, (1, 0, 0), because its part
    // starts there.
    ExpectVector(data->GetMeshData(1)->positions[0], 1, 0, 0, 0);
    EXPECT_EQ(data->GetMeshData(2), nullptr);
    ASSERT_TRUE(data->Build()) << "a second build starts over";
    EXPECT_EQ(data->triangleTotal, 3);

    auto* model = Hold(new KRRenderModelObject(KRString("model")));
    ASSERT_TRUE(model->AddShapeData(data));
    // Adding the same data twice is allowed: each time adds its 3 triangles, 7 vertices and 3
    // edges to the totals and takes one more reference, so Clear must give back two.
    ASSERT_TRUE(model->AddShapeData(data));
    EXPECT_EQ(model->triangleTotal, 6);
    EXPECT_EQ(model->vertexTotal, 14);
    EXPECT_EQ(model->edgeTotal, 6);
    // One slot per triangle over all shape data added, 2 * 3.
    EXPECT_EQ(model->faceOrder.GetCount(), 6);
    EXPECT_EQ(model->faceOrder[5].index.levels[0], -1);
    EXPECT_EQ(data->refCount, 3);
    model->Clear();
    EXPECT_EQ(model->shapeData.GetCount(), 0);
    EXPECT_EQ(model->faceOrder.GetCount(), 0);
    EXPECT_EQ(model->triangleTotal, 0);
    EXPECT_EQ(data->refCount, 1);
}

// A mesh holds its instance, the instance its model: the last reference frees them all.
TEST_F(KRRenderModelMeshTest, ReferencesHoldInstanceAndModel)
{
    KRModelInstance* pose =
        Pose(krm::OneMesh(krm::MakeGeometry(0, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 1, 2})));
    ASSERT_TRUE(pose);
    KRModelObject* model = pose->GetModel();
    EXPECT_EQ(model->refCount, 1);
    // Made without Hold, so that the Release below is the last one and the mesh gives up its
    // reference to the instance during the test.
    auto* mesh = new KRRenderModelKRMMeshObject(pose, 0, 0, KRString("mesh"));
    mesh->AddRef();
    EXPECT_EQ(pose->refCount, 2);
    // The copy gets an instance of its own, which is why the model's count rises and falls with
    // the copy.
    KRRenderModelMeshObject* copy = mesh->Clone(false);
    copy->AddRef();
    EXPECT_EQ(model->refCount, 2) << "the copy's instance holds the model too";
    copy->Release();
    EXPECT_EQ(model->refCount, 1);
    mesh->Release();
    EXPECT_EQ(pose->refCount, 1);

    // Out of range: a mesh without vertices.
    KRRenderModelKRMMeshObject* missing = Mesh(pose, 0, 1);
    EXPECT_EQ(missing->GetVertexCount(), 0);
    EXPECT_EQ(missing->GetTriangleCount(), 0);
    EXPECT_EQ(missing->GetIndex(0), -1);
    // With no vertices and no arrays there is nothing to write, and the call must simply return.
    missing->Transform(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace
