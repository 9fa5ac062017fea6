#pragma once

#include <cstdint>

#include "app/render3d/KRRenderModelMesh.h"
#include "app/render3d/KRRenderTransform.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRLevelIndex4.h"
#include "foundation/core/KRObject.h"
#include "foundation/core/KRPtrArray.h"
#include "foundation/value/KRClip.h"
#include "foundation/value/KRVector.h"

struct KRColorDbl;
struct KRMatrix4;

// A triangle as the renderer left it after the near plane: 0 vertices when culled or clipped away,
// else 3 or 4, each (x / w + view offset x, y / w + view offset y, z / w, 1 / w) with two texture
// layers of (u / w, v / w).
struct KRRenderHomoPolygon {
    int32_t count = 0;
    float vertex[4][4] = {};
    float texCoord[4][2][2] = {};
};

// Where a triangle of a render model lives: shape-data index, mesh-data index, triangle index, -1.
using KRRenderModelDataIndex = KRLevelIndex4;

// One triangle in the renderer's depth order.
struct KRRenderModelFaceOrder {
    KRRenderModelDataIndex index;
    double depth = 0.0;
    uint8_t frontFacing = 0;
    // The whole triangle index: level 2 of the index holds 16 bits and wraps past 32,767 triangles.
    int32_t triangle = -1;
};

// The working arrays of one render mesh inside a shape data: the mesh posed (positions, normals and,
// where they are morphed, colours and texture coordinates), its face normals, and what the renderer
// writes per draw (projected positions, polygons). Sized once by Prepare, so drawing allocates
// nothing. Holds a counted reference to the mesh; owned by its shape data.
class KRRenderModelMeshData {
public:
    explicit KRRenderModelMeshData(KRRenderModelMeshObject* renderMesh);
    ~KRRenderModelMeshData();
    KRRenderModelMeshData(const KRRenderModelMeshData&) = delete;
    KRRenderModelMeshData& operator=(const KRRenderModelMeshData&) = delete;

    // Sizes the arrays for the mesh, then Update(null). False when memory runs out.
    bool Prepare();
    // Poses the mesh into the arrays, turned by the matrix when one is given.
    void Update(const KRMatrix4* matrix);
    // The colour of corner k: white (65280, 65280, 65280, 1.0) where the corner has none.
    KRColorDbl* GetColour(KRColorDbl* out, int k);
    // The texture coordinate of corner k in a set: (0, 0) where the corner has none.
    double* GetTexCoord(double out[2], int set, int k);

    KRRenderModelMeshObject* GetMesh() const { return mesh; }

    KRArray<KRVector3> positions;
    KRArray<KRVector4> projected;
    KRArray<KRVector3> normals;
    KRArray<uint32_t> colours;
    KRArray<KRVector2> texSets[kRenderTexSets];
    KRArray<KRVector3> faceNormals;
    KRArray<KRRenderHomoPolygon> polygons;

private:
    KRRenderModelMeshObject* mesh = nullptr;
};

// A named list of render meshes. Holds one reference per mesh.
class KRRenderModelShapeObject : public KRObject {
public:
    explicit KRRenderModelShapeObject(KRString text) : KRObject(text) {}

    KRObjectArray<KRRenderModelMeshObject*> meshes;
};

// One shape placed in a render model: its transform, the box of its projected vertices that the
// renderer keeps, the totals of its meshes, and the working data of each mesh. Holds a counted
// reference to the shape and owns the mesh data.
class KRRenderModelShapeData : public KRObject {
public:
    KRRenderModelShapeData(KRRenderModelShapeObject* shapeObject, KRString text);
    ~KRRenderModelShapeData() override;

    // Makes the mesh data anew, one per mesh of the shape, each prepared, and the totals from them.
    // False when memory runs out (what was made is kept).
    bool Build();
    KRRenderModelShapeObject* GetShape() const { return shape; }
    int GetMeshDataCount() const { return meshData.GetCount(); }
    // Null outside the list.
    KRRenderModelMeshData* GetMeshData(int i) const;

    KRRenderTransform transform;
    KRBoundingBox4 box;
    int32_t vertexTotal = 0;
    int32_t normalTotal = 0;
    int32_t triangleTotal = 0;
    int32_t edgeTotal = 0;
    uint8_t visible = 1;
    uint8_t reserved = 0;

private:
    void ClearMeshData();

    KRRenderModelShapeObject* shape = nullptr;
    KRArray<KRRenderModelMeshData*> meshData;
};

// What the renderer draws in one call: shape data with the totals over them, a face-order array of
// one element per triangle for the depth sort, and the ranges of that array the renderer last wrote.
// Holds one reference per shape data.
class KRRenderModelObject : public KRObject {
public:
    explicit KRRenderModelObject(KRString text) : KRObject(text) {}
    ~KRRenderModelObject() override;

    // Releases the shape data and the face order, totals included.
    virtual void Clear();
    // Appends the shape data, adds its totals and sizes the face order for the new triangle total.
    // False when memory runs out (the model then holds what it held).
    bool AddShapeData(KRRenderModelShapeData* data);

    int32_t vertexTotal = 0;
    int32_t normalTotal = 0;
    int32_t triangleTotal = 0;
    int32_t edgeTotal = 0;
    KRArray<KRRenderModelFaceOrder> faceOrder;
    int32_t translucentFirst = 0;
    int32_t translucentLast = -1;
    int32_t opaqueFirst = 0;
    int32_t opaqueLast = -1;
    uint8_t visible = 1;
    KRObjectArray<KRRenderModelShapeData*> shapeData;
};
