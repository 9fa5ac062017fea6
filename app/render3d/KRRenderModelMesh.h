#pragma once

#include <cstdint>

#include "app/render3d/KRRenderMeshTopology.h"
#include "app/render3d/KRRenderModelMaterial.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRObject.h"
#include "foundation/core/KRPtrArray.h"
#include "foundation/value/KRVector.h"

struct KRMatrix4;

// Texture-coordinate sets a render mesh's data keeps, one per texture layer.
constexpr int kRenderTexSets = 8;

// A triangle mesh as the renderer reads it: vertices with positions, normals, colours and texture
// coordinates, three indices per triangle, and a list of materials, one per texture layer. A subclass
// says where the vertices come from; the base keeps what is computed from them (face and vertex
// normals, edges) and the materials. Shared by reference count; holds one reference per material.
class KRRenderModelMeshObject : public KRObject {
public:
    explicit KRRenderModelMeshObject(KRString text) : KRObject(text) {}
    ~KRRenderModelMeshObject() override;

    virtual void ClearMaterials();
    // A new mesh over the same vertices with the computed arrays and the materials (copies when
    // deep); null when memory runs out.
    virtual KRRenderModelMeshObject* Clone(bool deep) = 0;
    virtual int GetMaterialCount();
    // Null outside the list.
    virtual KRRenderModelMaterialObject* GetMaterial(int i);
    // Replaces entry i; outside the list the list grows to hold it, a negative index appends. A null
    // material is ignored.
    virtual void SetMaterial(int i, KRRenderModelMaterialObject* material);
    // The index, or -1 for null or when memory runs out.
    virtual int AddMaterial(KRRenderModelMaterialObject* material);
    virtual bool HasTwoSidedMaterial();
    virtual bool HasTranslucentMaterial();

    virtual int GetVertexCount() = 0;
    // Three floats, not necessarily aligned: read them with memcpy.
    virtual const float* GetPosition(int i) = 0;
    virtual int GetNormalCount() = 0;
    virtual const float* GetNormal(int i) = 0;
    virtual int GetColourCount() = 0;
    // ARGB: alpha in the high byte, then red, green, blue.
    virtual uint32_t GetColour(int i) = 0;
    virtual int GetTexCoordCount() = 0;
    // u and v, not necessarily aligned.
    virtual const float* GetTexCoord(int set, int i) = 0;
    virtual bool IsPositionMorphed();
    virtual bool IsNormalMorphed();
    virtual bool IsColourMorphed();
    virtual bool IsTexCoordMorphed();
    // Poses the vertices into the outputs (each may be null; texSets holds kRenderTexSets pointers,
    // null for a set not kept), then turns them by the matrix when one is given. Face normals follow
    // from the posed positions.
    virtual void Transform(KRVector3* positions, KRVector3* normals, uint32_t* colours, KRVector2* const* texSets,
                           KRVector3* faceNormals, const KRMatrix4* matrix) = 0;
    virtual int GetTriangleCount() = 0;
    // Corner k = 3 × triangle + corner: a vertex number, or -1 where the corner has no such attribute.
    virtual int GetIndex(int k) = 0;
    virtual int GetNormalIndex(int k) = 0;
    virtual int GetColourIndex(int k) = 0;
    virtual int GetTexCoordIndex(int set, int k) = 0;
    // The edge of triangle side k, -1 without edges.
    virtual int GetSideEdge(int k);
    virtual int GetEdgeCount();
    // Null outside the list.
    virtual const KRRenderModelMeshEdge* GetEdge(int i);
    // The computations below read the vertices as they stand, not posed. False when memory runs out
    // (the arrays are then empty).
    virtual bool ComputeFaceNormals();
    virtual bool ComputeVertexNormals();
    virtual bool BuildEdges();
    // Copies the computed arrays and the materials into other: copies of the materials when deep,
    // shared ones otherwise.
    virtual bool CopyTo(KRRenderModelMeshObject* other, bool deep);

    KRArray<KRVector3> vertexNormals;
    KRArray<KRVector3> faceNormals;
    KRArray<KRRenderModelMeshEdge> edges;
    KRArray<int> sideEdges; // three per triangle
    uint8_t normalsComputed = 0;
    KRObjectArray<KRRenderModelMaterialObject*> materials;

protected:
    // The positions and the corner indices in plain arrays for the shape arithmetic.
    bool GatherPositions(KRArray<KRVector3>& out);
    bool GatherIndices(KRArray<int>& out);
};
