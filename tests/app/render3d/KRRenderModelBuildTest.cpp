#include "app/render3d/KRRenderModelBuilder.h"

#include <climits>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../foundation/imaging/GdiplusTestSupport.h"
#include "AllocationCounter.h"
#include "KrmTestSupport.h"
#include "KrtFixture.h"
#include "RenderModelSupport.h"
#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderLightSet.h"
#include "app/render3d/KRRenderMath.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRColorDbl.h"
#include "foundation/imaging/KRGdiplusBitmap.h"

namespace {

using krm::At;

// The embedded files: a PNG of four pixels, one of them half transparent (from the platform's
// encoder); a layered texture stream of two opaque pixels; a DDS header.
const std::vector<uint32_t> kPngPixels = {0xFFFF0000, 0xFF00FF00, 0x800000FF, 0xFFFFFFFF};
const std::vector<uint32_t> kKrtPixels = {0xFF102030, 0xFF405060};

std::string PngFile()
{
    KRBitmap bitmap(2, 2);
    std::memcpy(bitmap.GetPixels(), kPngPixels.data(), 16);
    std::unique_ptr<KRMemoryFile> out(new KRMemoryFile());
    if (!out->Create(4096, false) || !KRGdiplusSaveBitmap(&bitmap, out.get(), kEncoderPng))
        return std::string();
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), size_t(out->GetSize()));
}

std::string KrtFile()
{
    krt::Stream s;
    s.width = 2;
    s.height = 1;
    s.layers = {krt::Picture("texture", 0, 0, 2, 1, krt::Argb32(2, 1, kKrtPixels))};
    return krt::Container(krt::Write(s).bytes);
}

std::string DdsFile()
{
    std::string dds = "DDS ";
    const uint32_t size = 124;
    dds.append(reinterpret_cast<const char*>(&size), 4);
    dds.append(120, '\0');
    return dds;
}

template <class T>
std::string Bytes(const T& value)
{
    return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// A camera element: position, direction, up and distance.
std::string CameraData(float x, float y, float z, float distance)
{
    const float element[10] = {x, y, z, 0, 0, -1, 0, 1, 0, distance};
    return Bytes(element);
}

// A light group element: the count, four directions, four colours.
std::string LightsData(int32_t count, std::vector<uint32_t> colours)
{
    struct {
        int32_t count;
        float direction[4][3];
        uint32_t colour[4];
    } element = {};
    element.count = count;
    for (int i = 0; i < 4; i++) {
        element.direction[i][0] = float(i + 1);
        element.direction[i][1] = -2.0f;
        element.direction[i][2] = 0.5f;
        element.colour[i] = i < int(colours.size()) ? colours[size_t(i)] : 0;
    }
    return Bytes(element);
}

krm::Geometry Triangles(int count)
{
    std::vector<krm::Vertex> vertices;
    std::vector<uint16_t> indices;
    for (int t = 0; t < count; t++) {
        vertices.push_back(At(float(t), 0, 0));
        vertices.push_back(At(float(t) + 1, 0, 0));
        vertices.push_back(At(float(t), 1, 0));
        for (int c = 0; c < 3; c++)
            indices.push_back(uint16_t(3 * t + c));
    }
    return krm::MakeGeometry(4, vertices, indices);
}

// Two meshes: "Body" of three parts (material 0, none, past the list) and the hidden "Hat" of three
// parts (materials 1, 2 and 3); four materials over the three embedded files and one past them; a
// camera among objects of its name that do not count; lights.
krm::Model Scene()
{
    krm::Model m;
    m.materials = {{"Skin", 0xFE0080FF, 0.25f, 0.125f, 0.75f, 9.0f, 0.0625f, 0},
                   {"Cloth", 0xFFFFFFFF, 0.6f, 0.3f, 0.5f, 5.0f, 0.1f, 1},
                   {"Paint", 0xFFFFFFFF, 0.6f, 0.3f, 0.5f, 5.0f, 0.1f, 2},
                   {"Bare", 0xFFFFFFFF, 0.6f, 0.3f, 0.5f, 5.0f, 0.1f, 7}};
    m.meshes = {{"Body", 1, {{0, 3, 0, 1, 0, 0}, {0, 3, 3, 1, 3, -1}, {0, 3, 6, 1, 6, 9}}},
                {"Hat", 0, {{0, 3, 0, 1, 0, 1}, {0, 3, 0, 1, 0, 2}, {0, 3, 0, 1, 0, 3}}}};
    m.geometries = {Triangles(3)};
    // Part vertex numbers are relative to the part's first vertex.
    m.geometries[0].indices = {0, 1, 2, 0, 1, 2, 0, 1, 2};
    m.files = {PngFile(), KrtFile(), DdsFile()};
    m.objects = {{"camera", 4, 1, ""},
                 {"CAMERA", 0, 0, ""},
                 {"Camera", 0, 1, CameraData(1, 2, 3, 4)},
                 {"Camera", 0, 1, CameraData(9, 9, 9, 1)},
                 {"Sun", 1, 1, LightsData(2, {0x80FF0000, 0xFF00FF00})},
                 {"Fill", 6, 1, Bytes(uint32_t(0xFF404040))}};
    return m;
}

class BuildRenderModelTest : public GdiplusSuite {
protected:
    void SetUp() override
    {
        GdiplusSuite::SetUp();
        ASSERT_TRUE(temp.IsValid());
        path = temp.File("scene.krm");
    }

    // Writes the model (in the container) and builds from it.
    bool Build(const krm::Model& model)
    {
        return ChangeFile(path, 0, Compressed(krm::Write(model).plain), true) &&
               BuildRenderModel(list, camera, lights, path.c_str());
    }

    KRRenderModelMeshObject* MeshAt(int model, int mesh)
    {
        return list[model]->shapeData[0]->GetShape()->meshes[mesh];
    }

    TempFolder temp;
    std::string path;
    KRObjectArray<KRRenderModelObject*> list;
    KRRenderCamera camera;
    KRRenderLightSet lights;
};

std::string NameOf(KRObject* object)
{
    KRString name = object->GetName();
    return std::string(name.GetData(), size_t(name.GetLength()));
}

TEST_F(BuildRenderModelTest, OneRenderModelPerMeshWithAShapeOfItsParts)
{
    ASSERT_TRUE(Build(Scene()));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(NameOf(list[0]), "Body");
    EXPECT_EQ(list[0]->visible, 1);
    EXPECT_EQ(NameOf(list[1]), "Hat");
    EXPECT_EQ(list[1]->visible, 0) << "visible as the mesh starts a pose";
    ASSERT_EQ(list[0]->shapeData.GetCount(), 1);
    KRRenderModelShapeData* data = list[0]->shapeData[0];
    EXPECT_EQ(NameOf(data), "Body");
    EXPECT_EQ(NameOf(data->GetShape()), "Body");
    ASSERT_EQ(data->GetShape()->meshes.GetCount(), 3);
    for (int j = 0; j < 3; j++)
        EXPECT_EQ(NameOf(MeshAt(0, j)), "Body Mesh" + std::to_string(j));
    EXPECT_EQ(data->GetMeshDataCount(), 3);
    EXPECT_EQ(list[0]->triangleTotal, 3);
    EXPECT_EQ(list[0]->vertexTotal, 9);
    EXPECT_EQ(list[0]->faceOrder.GetCount(), 3);
    // The third part of the body starts at the geometry's seventh vertex.
    const KRVector3& first = data->GetMeshData(2)->positions[0];
    EXPECT_EQ(first.x, 2.0f);

    // The embedded files are no longer needed once the textures exist.
    auto* mesh = static_cast<KRRenderModelKRMMeshObject*>(MeshAt(0, 0));
    EXPECT_EQ(mesh->GetInstance()->GetModel()->GetEmbeddedFileCount(), 0);
    EXPECT_EQ(mesh->GetInstance()->GetModel()->GetMeshCount(), 2);
}

TEST_F(BuildRenderModelTest, MaterialsAndTextures)
{
    ASSERT_TRUE(Build(Scene()));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(MeshAt(0, 1)->GetMaterialCount(), 0) << "material -1";
    EXPECT_EQ(MeshAt(0, 2)->GetMaterialCount(), 0) << "material past the list";

    ASSERT_EQ(MeshAt(0, 0)->GetMaterialCount(), 1);
    KRRenderModelMaterialObject* skin = MeshAt(0, 0)->GetMaterial(0);
    EXPECT_EQ(NameOf(skin), "Skin");
    double colour[4];
    skin->GetColour(colour);
    EXPECT_EQ(colour[0], 1.0);
    EXPECT_EQ(colour[1], 128.0 / 255.0);
    EXPECT_EQ(colour[2], 0.0);
    EXPECT_EQ(colour[3], 254.0 / 255.0);
    EXPECT_TRUE(skin->IsTranslucent()) << "alpha byte 254";
    EXPECT_EQ(skin->GetDiffuse(), 0.25);
    EXPECT_EQ(skin->GetAmbient(), 0.125);
    EXPECT_EQ(skin->GetSpecular(), 0.75);
    EXPECT_EQ(skin->GetSpecularPower(), 9.0);
    EXPECT_EQ(skin->GetEmissive(), 0.0625);
    EXPECT_EQ(skin->GetBlendFunction(), 0x80001054u);
    EXPECT_EQ(skin->GetWrapU(), 2);
    EXPECT_EQ(skin->GetWrapV(), 2);
    EXPECT_FALSE(skin->IsTwoSided());
    EXPECT_TRUE(skin->IsLit());

    // The PNG, decoded by the platform.
    KRRenderModelTextureObject* png = skin->GetTexture();
    ASSERT_TRUE(png);
    ASSERT_EQ(png->GetWidth(0), 2);
    ASSERT_EQ(png->GetHeight(0), 2);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(png->GetTexel(i % 2, i / 2, 0), kPngPixels[size_t(i)]) << "texel " << i;
    EXPECT_TRUE(png->HasTranslucency());

    // The layered texture stream; the DDS file and a texture index past the files give no texture.
    KRRenderModelMaterialObject* cloth = MeshAt(1, 0)->GetMaterial(0);
    ASSERT_TRUE(cloth && cloth->GetTexture());
    EXPECT_EQ(cloth->GetTexture()->GetTexel(0, 0, 0), kKrtPixels[0]);
    EXPECT_EQ(cloth->GetTexture()->GetTexel(1, 0, 0), kKrtPixels[1]);
    EXPECT_FALSE(cloth->IsTranslucent()) << "alpha 255 and an opaque texture";
    KRRenderModelMaterialObject* paint = MeshAt(1, 1)->GetMaterial(0);
    ASSERT_TRUE(paint);
    EXPECT_EQ(NameOf(paint), "Paint");
    EXPECT_EQ(paint->GetTexture(), nullptr);
    ASSERT_TRUE(MeshAt(1, 2)->GetMaterial(0));
    EXPECT_EQ(MeshAt(1, 2)->GetMaterial(0)->GetTexture(), nullptr);
}

TEST_F(BuildRenderModelTest, CameraAndLightsFromTheFile)
{
    ASSERT_TRUE(Build(Scene()));
    // The first "Camera" of the camera type with an element; a camera at (1, 2, 3) looking down -z
    // at distance 4.
    EXPECT_EQ(camera.mode, kCameraLookFrom);
    EXPECT_EQ(camera.eye.x, 1.0);
    EXPECT_EQ(camera.eye.y, 2.0);
    EXPECT_EQ(camera.eye.z, 3.0);
    EXPECT_EQ(camera.target.z, -1.0);
    EXPECT_NEAR(camera.roll, 0.0, 1e-12);

    ASSERT_EQ(lights.dirLights.GetCount(), 2);
    EXPECT_EQ(lights.dirLights[0].direction.x, -1.0) << "the stored direction is negated";
    EXPECT_EQ(lights.dirLights[0].direction.y, 2.0);
    EXPECT_EQ(lights.dirLights[0].direction.z, -0.5);
    EXPECT_EQ(lights.dirLights[0].red, 255.0 * 128.0 / 65025.0);
    EXPECT_NEAR(lights.dirLights[0].red, 0.50196, 1e-5);
    EXPECT_EQ(lights.dirLights[0].green, 0.0);
    EXPECT_EQ(lights.dirLights[1].green, 1.0);
    ASSERT_EQ(lights.ambLights.GetCount(), 1);
    EXPECT_EQ(lights.ambLights[0].red, 64.0 * 255.0 / 65025.0);
    EXPECT_EQ(lights.pointLights.GetCount() + lights.lineLights.GetCount(), 0);
}

// Which objects set the lights and the camera.
TEST_F(BuildRenderModelTest, LightAndCameraObjectRules)
{
    const std::string sun = LightsData(1, {0xFFFF0000});
    const std::string ambient = Bytes(uint32_t(0xFF808080));
    struct Row {
        const char* what;
        std::vector<krm::SceneObject> objects;
        int dirLights;
        double firstRed; // of the first directional light
        int ambLights;
        double eyeX;
    } rows[] = {
        {"no objects: the default lights and camera", {}, 1, 1.0, 1, 0.0},
        {"a light group without an ambient colour", {{"Sun", 1, 1, sun}}, 1, 1.0, 0, 0.0},
        {"an ambient colour alone keeps the default light", {{"Fill", 6, 1, ambient}}, 1, 1.0, 1, 0.0},
        {"a light group without elements is passed over",
         {{"Empty", 1, 0, ""}, {"Sun", 1, 1, LightsData(1, {0x80FF0000})}}, 1, 255.0 * 128 / 65025, 0, 0.0},
        {"at most four lights of a group", {{"Many", 1, 1, LightsData(9, {})}}, 4, 0.0, 0, 0.0},
        {"no lights from a negative count", {{"None", 1, 1, LightsData(-3, {})}}, 0, 0.0, 0, 0.0},
        {"a camera named in other letter case", {{"cAmErA", 0, 1, CameraData(5, 0, 0, 1)}}, 1, 1.0, 1, 5.0},
        {"a camera of another name", {{"Eye", 0, 1, CameraData(5, 0, 0, 1)}}, 1, 1.0, 1, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        krm::Model m = krm::OneMesh(Triangles(1));
        m.objects = row.objects;
        ASSERT_TRUE(Build(m));
        ASSERT_EQ(lights.dirLights.GetCount(), row.dirLights);
        if (row.dirLights > 0) {
            EXPECT_EQ(lights.dirLights[0].red, row.firstRed);
        }
        EXPECT_EQ(lights.ambLights.GetCount(), row.ambLights);
        EXPECT_EQ(camera.eye.x, row.eyeX);
    }
    // The defaults themselves.
    ASSERT_TRUE(Build(krm::OneMesh(Triangles(1))));
    EXPECT_EQ(lights.dirLights[0].direction.x, -0.4082);
    EXPECT_EQ(lights.ambLights[0].red, 0.25);
    EXPECT_EQ(camera.target.z, -1.0);
}

// A file that does not load leaves nothing of an earlier build: an empty list, the camera and
// lights at their defaults. A file without meshes loads and gives an empty list.
TEST_F(BuildRenderModelTest, UnloadableAndEmptyFiles)
{
    ASSERT_TRUE(Build(Scene()));
    ASSERT_EQ(list.GetCount(), 2);
    ASSERT_TRUE(ChangeFile(path, 0, "not a model", true));
    EXPECT_FALSE(BuildRenderModel(list, camera, lights, path.c_str()));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(camera.eye.x, 0.0);
    EXPECT_EQ(camera.target.z, -1.0);
    ASSERT_EQ(lights.dirLights.GetCount(), 1);
    EXPECT_EQ(lights.dirLights[0].red, 1.0);
    ASSERT_EQ(lights.ambLights.GetCount(), 1);
    EXPECT_FALSE(BuildRenderModel(list, camera, lights, temp.File("missing.krm").c_str()));

    krm::Model empty = Scene();
    empty.meshes.clear();
    EXPECT_TRUE(Build(empty));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(lights.dirLights[0].red, 1.0) << "nothing of the file is taken";
}

// The pose is the first animation's at its first keys: a bone whose first position key is 5 along
// x carries the vertices there.
TEST_F(BuildRenderModelTest, PosedAtTheFirstKeys)
{
    krm::Geometry g = krm::MakeGeometry(8, {At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)}, {0, 1, 2});
    g.palette = 0;
    krm::Model m = krm::OneMesh(g);
    m.bones = {{"Root"}};
    m.palettes = {{0}};
    krm::Animation a;
    a.start = 0.0f;
    a.end = 20.0f;
    a.bones = {{0, {{0, {5.0f, 0.0f, 0.0f}}, {10, {10.0f, 0.0f, 0.0f}}}, {}, {}}};
    m.animations = {a};
    ASSERT_TRUE(Build(m));
    ASSERT_EQ(list.GetCount(), 1);
    KRRenderModelMeshData* data = list[0]->shapeData[0]->GetMeshData(0);
    EXPECT_EQ(data->positions[0].x, 5.0f);
    EXPECT_EQ(data->positions[1].x, 6.0f);
    EXPECT_EQ(data->positions[2].y, 1.0f);
}

// The render models hold everything they use: releasing the list frees the meshes, their instance,
// the model, the materials and the textures.
TEST_F(BuildRenderModelTest, ReleasingTheListFreesEverything)
{
    const std::string file = Compressed(krm::Write(Scene()).plain);
    ASSERT_TRUE(ChangeFile(path, 0, file, true));
    const int64_t before = LiveAllocations();
    {
        KRObjectArray<KRRenderModelObject*> built;
        KRRenderCamera view;
        KRRenderLightSet set;
        ASSERT_TRUE(BuildRenderModel(built, view, set, path.c_str()));
        ASSERT_EQ(built.GetCount(), 2);
        auto* mesh = static_cast<KRRenderModelKRMMeshObject*>(built[0]->shapeData[0]->GetShape()->meshes[0]);
        EXPECT_EQ(mesh->GetInstance()->refCount, 6) << "one per render mesh of both models";
        EXPECT_EQ(mesh->GetInstance()->GetModel()->refCount, 1);
        EXPECT_EQ(mesh->GetMaterial(0)->refCount, 1);
        EXPECT_EQ(mesh->GetMaterial(0)->GetTexture()->refCount, 1);
        EXPECT_EQ(built[0]->refCount, 1);
        EXPECT_EQ(built[0]->shapeData[0]->refCount, 1);
        built.RemoveAll();
    }
    EXPECT_EQ(LiveAllocations(), before);
}

// Whatever a damaged file that still loads holds, building and using its render models neither
// crashes nor leaves anything behind: the model of every table (skinned and morphed geometry, an
// animation, objects) with the three embedded files, each 4-byte field set to edge and random values.
TEST_F(BuildRenderModelTest, DamagedFilesBuildOrFailCleanly)
{
    krm::Model model = krm::Sample();
    model.files = {PngFile(), KrtFile(), DdsFile()};
    model.materials[1].texture = 1;
    const krm::Written written = krm::Write(model);
    std::mt19937 random(0x6275696c);
    const KRMatrix4 turn = KRRenderProduct(KRRenderRotationY(0.5), KRRenderTranslation(1, 2, 3));
    int built = 0, refused = 0;
    for (size_t at : written.fields) {
        int32_t original = 0;
        std::memcpy(&original, &written.plain[at], 4);
        for (int32_t value : {0, 1, -1, INT_MAX, INT_MIN, original + 1, original - 1, int32_t(random())}) {
            std::string bytes = written.plain;
            std::memcpy(&bytes[at], &value, 4);
            ASSERT_TRUE(ChangeFile(path, 0, bytes, true));
            const int64_t before = LiveAllocations();
            {
                KRObjectArray<KRRenderModelObject*> models;
                KRRenderCamera view;
                KRRenderLightSet set;
                (BuildRenderModel(models, view, set, path.c_str()) ? built : refused)++;
                for (int m = 0; m < models.GetCount(); m++) {
                    KRRenderModelShapeData* data = models[m]->shapeData.GetCount() ? models[m]->shapeData[0] : nullptr;
                    for (int d = 0; data && d < data->GetMeshDataCount(); d++) {
                        KRRenderModelMeshData* meshData = data->GetMeshData(d);
                        meshData->Update(&turn);
                        KRColorDbl colour;
                        double uv[2];
                        for (int k = 0; k < 3 * meshData->GetMesh()->GetTriangleCount(); k++) {
                            meshData->GetColour(&colour, k);
                            meshData->GetTexCoord(uv, 1, k);
                        }
                        KRRenderModelMeshObject* mesh = meshData->GetMesh();
                        mesh->ComputeVertexNormals();
                        mesh->BuildEdges();
                        KRRenderModelMeshObject* copy = mesh->Clone(true);
                        delete copy;
                    }
                }
            }
            EXPECT_EQ(LiveAllocations(), before);
            if (HasFailure()) {
                ADD_FAILURE() << "field at " << at << " set to " << value;
                return;
            }
        }
    }
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
