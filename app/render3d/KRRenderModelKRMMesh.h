#pragma once

#include "app/render3d/KRModelRecords.h"
#include "app/render3d/KRRenderModelMesh.h"

class KRModelInstance;
class KRModelObject;

// A render mesh over one part of one mesh of a loaded model file, posed by a model instance. The
// vertices are read in place from the model's geometry block; Transform applies the instance's morph
// weights and bone matrices. Holds a counted reference to the instance, which holds the model.
class KRRenderModelKRMMeshObject : public KRRenderModelMeshObject {
public:
    // Looks the model, mesh, part and geometry records up once; a mesh or part that does not exist
    // gives a mesh without vertices or triangles.
    KRRenderModelKRMMeshObject(KRModelInstance* instance, int mesh, int part, KRString text);
    ~KRRenderModelKRMMeshObject() override;

    // A new mesh over a copy of the instance in its pose, with the computed arrays and materials.
    KRRenderModelMeshObject* Clone(bool deep) override;
    int GetVertexCount() override;
    const float* GetPosition(int i) override;
    int GetNormalCount() override;
    const float* GetNormal(int i) override;
    int GetColourCount() override;
    uint32_t GetColour(int i) override;
    int GetTexCoordCount() override;
    const float* GetTexCoord(int set, int i) override;
    bool IsPositionMorphed() override;
    bool IsNormalMorphed() override;
    bool IsColourMorphed() override;
    bool IsTexCoordMorphed() override;
    void Transform(KRVector3* positions, KRVector3* normals, uint32_t* colours, KRVector2* const* texSets,
                   KRVector3* faceNormals, const KRMatrix4* matrix) override;
    int GetTriangleCount() override;
    int GetIndex(int k) override;
    int GetNormalIndex(int k) override;
    int GetColourIndex(int k) override;
    int GetTexCoordIndex(int set, int k) override;

    KRModelInstance* GetInstance() const { return instance; }
    int GetMeshIndex() const { return meshIndex; }
    int GetPartIndex() const { return partIndex; }

private:
    // The bytes of the part's vertex i.
    const uint8_t* Vertex(int i) const;
    uint32_t MorphFlags() const;

    KRModelInstance* instance = nullptr;
    int meshIndex = -1;
    int partIndex = -1;
    KRModelObject* model = nullptr;
    const KRModelMesh* meshRecord = nullptr;
    const KRModelPart* partRecord = nullptr;
    const KRModelGeometry* geometryRecord = nullptr;
};

// A morph colour component as a byte: held to 0 to 255 (not a number gives 0), then rounded half up.
uint32_t KRRenderMorphColourByte(double component);
