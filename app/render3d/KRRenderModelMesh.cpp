/*
 * Keeps what a mesh derives from its vertices (face normals, vertex normals, edges) together with
 * its material list. Each computation first gathers positions or corner indices through the
 * subclass's virtual getters into plain arrays, then works on those. Vertex normals are summed
 * from face normals, so these come first. The results are not refreshed when the vertices change;
 * the caller has to run the computations again.
 */
#include "app/render3d/KRRenderModelMesh.h"

#include <cstring>

KRRenderModelMeshObject::~KRRenderModelMeshObject()
{
    ClearMaterials();
}

void KRRenderModelMeshObject::ClearMaterials()
{
    materials.RemoveAll();
}

int KRRenderModelMeshObject::GetMaterialCount()
{
    return materials.GetCount();
}

KRRenderModelMaterialObject* KRRenderModelMeshObject::GetMaterial(int i)
{
    return i >= 0 && i < materials.GetCount() ? materials[i] : nullptr;
}

void KRRenderModelMeshObject::SetMaterial(int i, KRRenderModelMaterialObject* material)
{
    if (material)
        materials.SetAtGrow(i, material);
}

int KRRenderModelMeshObject::AddMaterial(KRRenderModelMaterialObject* material)
{
    if (!material)
        return -1;
    const int index = materials.GetCount();
    return materials.SetAtGrow(index, material) ? index : -1;
}

bool KRRenderModelMeshObject::HasTwoSidedMaterial()
{
    for (int i = 0; i < materials.GetCount(); i++) {
        // An entry can be null, so each one is tested before it is asked.
        if (materials[i] && materials[i]->IsTwoSided())
            return true;
    }
    return false;
}

bool KRRenderModelMeshObject::HasTranslucentMaterial()
{
    for (int i = 0; i < materials.GetCount(); i++) {
        if (materials[i] && materials[i]->IsTranslucent())
            return true;
    }
    return false;
}

bool KRRenderModelMeshObject::IsPositionMorphed()
{
    return false;
}

bool KRRenderModelMeshObject::IsNormalMorphed()
{
    return false;
}

bool KRRenderModelMeshObject::IsColourMorphed()
{
    return false;
}

bool KRRenderModelMeshObject::IsTexCoordMorphed()
{
    return false;
}

int KRRenderModelMeshObject::GetSideEdge(int k)
{
    // Also gives -1 for every side while sideEdges is empty, as before BuildEdges has run.
    return k >= 0 && k < sideEdges.GetCount() ? sideEdges[k] : -1;
}

int KRRenderModelMeshObject::GetEdgeCount()
{
    return edges.GetCount();
}

const KRRenderModelMeshEdge* KRRenderModelMeshObject::GetEdge(int i)
{
    return i >= 0 && i < edges.GetCount() ? &edges[i] : nullptr;
}

bool KRRenderModelMeshObject::GatherPositions(KRArray<KRVector3>& out)
{
    const int count = GetVertexCount();
    if (!out.SetSize(count))
        return false;
    // Copied as bytes because the floats may lie unaligned in the source, where reading them
    // through the pointer could fault.
    for (int i = 0; i < count; i++)
        std::memcpy(&out[i], GetPosition(i), sizeof(KRVector3));
    return true;
}

bool KRRenderModelMeshObject::GatherIndices(KRArray<int>& out)
{
    // Counted in 64 bits: 715827883 triangles give 2147483649 corners, just over INT32_MAX, and
    // are refused before the cast to int could wrap.
    const int64_t count = 3 * int64_t(GetTriangleCount());
    if (count > INT32_MAX || !out.SetSize(int(count)))
        return false;
    for (int k = 0; k < int(count); k++)
        out[k] = GetIndex(k);
    return true;
}

bool KRRenderModelMeshObject::ComputeFaceNormals()
{
    KRArray<KRVector3> positions;
    KRArray<int> indices;
    const int triangles = GetTriangleCount();
    if (!GatherPositions(positions) || !GatherIndices(indices) || !faceNormals.SetSize(triangles)) {
        faceNormals.RemoveAll();
        return false;
    }
    const int count = positions.GetCount();
    for (int t = 0; t < triangles; t++) {
        const int a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        // A corner of -1 or past the last vertex must not index positions. The triangle still gets
        // a default vector, so that faceNormals keeps one entry per triangle and stays in step
        // with the triangle numbers.
        if (a < 0 || b < 0 || c < 0 || a >= count || b >= count || c >= count)
            faceNormals[t] = KRVector3();
        else
            faceNormals[t] = KRRenderFaceNormal(positions[a], positions[b], positions[c]);
    }
    return true;
}

// Face normals are computed first when they are missing.
bool KRRenderModelMeshObject::ComputeVertexNormals()
{
    // Only the count tells whether face normals are present. After vertices move with the triangle
    // count unchanged, ComputeFaceNormals has to be called first, or the old normals are summed.
    if (faceNormals.GetCount() != GetTriangleCount() && !ComputeFaceNormals())
        return false;
    KRArray<int> indices;
    const int count = GetVertexCount();
    // The order matters: vertexNormals has its full size before GetData hands its storage to the
    // summing.
    if (!GatherIndices(indices) || !vertexNormals.SetSize(count) ||
        !KRSumVertexNormals(indices.GetData(), GetTriangleCount(), faceNormals.GetData(), count,
                            vertexNormals.GetData())) {
        vertexNormals.RemoveAll();
        normalsComputed = 0;
        return false;
    }
    normalsComputed = 1;
    return true;
}

bool KRRenderModelMeshObject::BuildEdges()
{
    KRArray<KRVector3> positions;
    KRArray<int> indices;
    if (!GatherPositions(positions) || !GatherIndices(indices)) {
        edges.RemoveAll();
        sideEdges.RemoveAll();
        return false;
    }
    return KRBuildWeldedEdges(positions.GetData(), positions.GetCount(), indices.GetData(), GetTriangleCount(), edges,
                              sideEdges);
}

bool KRRenderModelMeshObject::CopyTo(KRRenderModelMeshObject* other, bool deep)
{
    // Copying onto itself succeeds without doing anything; going on would clear the very materials
    // that are to be copied.
    if (!other || other == this)
        return other != nullptr;
    // Emptied first so that no old entry outlives the copy: a list of 3 receiving 1 material would
    // otherwise keep its last 2.
    other->ClearMaterials();
    if (!other->vertexNormals.Copy(vertexNormals) || !other->faceNormals.Copy(faceNormals) ||
        !other->edges.Copy(edges) || !other->sideEdges.Copy(sideEdges))
        return false;
    other->normalsComputed = normalsComputed;
    for (int i = 0; i < materials.GetCount(); i++) {
        KRRenderModelMaterialObject* material = materials[i];
        if (deep && material) {
            KRRenderModelMaterialObject* copy = material->Clone();
            if (!copy)
                return false;
            // Holds the new material while the list takes its own reference. The Release then
            // leaves the list as owner, or disposes of the copy when it could not be added.
            copy->AddRef();
            const bool added = other->materials.SetAtGrow(i, copy);
            copy->Release();
            if (!added)
                return false;
        } else if (!other->materials.SetAtGrow(i, material)) {
            return false;
        }
    }
    return true;
}
