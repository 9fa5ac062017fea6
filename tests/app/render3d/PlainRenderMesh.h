/*
 * Gives the renderer's tests small pieces of geometry, materials and textures made in memory,
 * without a model file. A test fills the mesh's public arrays directly, and the renderer then
 * reads them through the mesh interface. The scene wraps such meshes in a shape, builds the
 * shape's data and hands it to a model that it keeps alive by one reference. Building happens
 * while the shape is added, so the arrays have to be filled before that.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "app/render3d/KRRenderMeshTopology.h"
#include "app/render3d/KRRenderModelMaterial.h"
#include "app/render3d/KRRenderModelMesh.h"
#include "app/render3d/KRRenderModelObject.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/KRMatrix.h"

// A render mesh over plain arrays, for the renderer's tests: every corner attribute is indexed by the
// corner's vertex, and an empty array means the corners have none.
class PlainRenderMesh : public KRRenderModelMeshObject {
public:
    PlainRenderMesh() : KRRenderModelMeshObject(KRString("plain")) {}

    KRRenderModelMeshObject* Clone(bool) override { return nullptr; }
    int GetVertexCount() override { return int(positions.size()); }
    // The address of x stands for three floats in a row, so the vector type must keep x, y and z
    // adjacent. The pointer leads into the array and dies when the array grows.
    const float* GetPosition(int i) override { return &positions[size_t(i)].x; }
    int GetNormalCount() override { return int(normalList.size()); }
    const float* GetNormal(int i) override { return &normalList[size_t(i)].x; }
    int GetColourCount() override { return int(colourList.size()); }
    uint32_t GetColour(int i) override { return colourList[size_t(i)]; }
    int GetTexCoordCount() override { return int(uv.size()); }
    // The first argument, the coordinate set, is ignored: every set reads the same array.
    const float* GetTexCoord(int, int i) override { return &uv[size_t(i)].x; }
    // An incomplete last triangle is dropped: 7 indices make 2 triangles.
    int GetTriangleCount() override { return int(indices.size() / 3); }
    int GetIndex(int k) override { return indices[size_t(k)]; }
    // Answers -1 when the mesh has no normals; otherwise the position's index is reused, so the
    // list needs an entry for each vertex the corners name.
    int GetNormalIndex(int k) override { return normalList.empty() ? -1 : indices[size_t(k)]; }
    int GetColourIndex(int k) override { return colourList.empty() ? -1 : indices[size_t(k)]; }
    int GetTexCoordIndex(int, int k) override { return uv.empty() ? -1 : indices[size_t(k)]; }

    // Writes only the outputs that are asked for; the colour and texture coordinate outputs are
    // left untouched. A null matrix copies positions and normals unchanged.
    void Transform(KRVector3* outPositions, KRVector3* outNormals, uint32_t*, KRVector2* const*,
                   KRVector3* outFaceNormals, const KRMatrix4* matrix) override
    {
        const double* m = matrix ? matrix->m : nullptr;
        for (size_t i = 0; i < positions.size(); i++) {
            KRVector3 p = positions[i];
            if (m) {
                // The point is a row vector, with the translation in m[12] to m[14]: an identity
                // matrix with m[12] = 5 moves x from 1 to 6. All three sums are formed before p is
                // overwritten.
                p = {float(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12]),
                     float(p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13]),
                     float(p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14])};
            }
            if (outPositions)
                outPositions[i] = p;
        }
        for (size_t i = 0; outNormals && i < normalList.size(); i++) {
            KRVector3 n = normalList[i];
            if (m) {
                // Normals turn and scale but do not move, so the translation is left out. They are
                // not brought back to unit length: a scale of 2 doubles them.
                n = {float(n.x * m[0] + n.y * m[4] + n.z * m[8]), float(n.x * m[1] + n.y * m[5] + n.z * m[9]),
                     float(n.x * m[2] + n.y * m[6] + n.z * m[10])};
            }
            outNormals[i] = n;
        }
        // Face normals come from the positions written above, after the matrix, so they are
        // skipped when the caller wants no positions.
        for (size_t t = 0; outFaceNormals && outPositions && t < indices.size() / 3; t++)
            outFaceNormals[t] = KRRenderFaceNormal(outPositions[indices[3 * t]], outPositions[indices[3 * t + 1]],
                                                   outPositions[indices[3 * t + 2]]);
    }

    std::vector<KRVector3> positions;
    std::vector<KRVector3> normalList;
    std::vector<uint32_t> colourList;
    std::vector<KRVector2> uv;
    std::vector<int> indices;
};

// A render model the test holds: shapes of plain meshes added one by one; released at the end.
class PlainScene {
public:
    PlainScene() : model(new KRRenderModelObject(KRString("scene"))) { model->AddRef(); }
    ~PlainScene() { model->Release(); }
    // A copy would release the same model a second time for a single reference taken.
    PlainScene(const PlainScene&) = delete;
    PlainScene& operator=(const PlainScene&) = delete;

    // A shape of the meshes (taken over), its data built and added; null when that fails.
    KRRenderModelShapeData* Add(const std::vector<KRRenderModelMeshObject*>& meshes)
    {
        auto* shape = new KRRenderModelShapeObject(KRString("shape"));
        for (KRRenderModelMeshObject* mesh : meshes)
            shape->meshes.SetAtGrow(-1, mesh);
        auto* data = new KRRenderModelShapeData(shape, KRString("data"));
        data->AddRef();
        // A failed build never reaches the model. The local reference keeps the data alive through
        // both calls; after its release the caller holds none of its own and must not release the
        // result.
        const bool ok = data->Build() && model->AddShapeData(data);
        data->Release();
        return ok ? data : nullptr;
    }

    KRRenderModelObject* model;
};

// A material of plain fields, unlit unless asked, with an optional texture of the pixels.
inline KRRenderModelTextureMaterialObject* PlainMaterial(bool lit = false, uint8_t twoSided = 0)
{
    auto* material = new KRRenderModelTextureMaterialObject(KRString("material"));
    material->lit = lit ? 1 : 0;
    material->twoSided = twoSided;
    return material;
}

inline KRRenderModelBitmapTextureObject* PlainTexture(int width, int height, const std::vector<uint32_t>& pixels)
{
    auto* bitmap = new KRBitmap(width, height);
    uint32_t* p = width > 0 && height > 0 ? bitmap->GetPixels() : nullptr;
    // The count comes from the list and not from the bitmap, so pass at most width * height
    // pixels; a shorter list leaves the rest as the bitmap made them.
    for (size_t i = 0; p && i < pixels.size(); i++)
        p[i] = pixels[i];
    return new KRRenderModelBitmapTextureObject(bitmap);
}
