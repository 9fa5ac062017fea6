/*
 * Keeps the working arrays of a draw at three nested levels: per mesh, per placed shape and for
 * the whole model. Build makes and prepares the data of a shape's meshes and sums their sizes;
 * AddShapeData then folds those sums into the model's and sizes the face order to match. Build
 * therefore has to come first, since the model reads a shape's totals just once, when it is added.
 * Sizing and posing are separate steps, so a later Update writes a new pose into arrays that are
 * already there.
 */
#include "app/render3d/KRRenderModelObject.h"

#include <climits>
#include <cstring>
#include <new>

#include "foundation/imaging/KRColorDbl.h"

namespace {

// The 8-bit channels of an ARGB value on the renderer's scales.
KRColorDbl* UnpackArgb(KRColorDbl* out, uint32_t argb)
{
    // A full colour channel gives 255 * 256 = 65280, and alpha is divided by that same 65280 to
    // run from 0 to 1: 0x80FF0000 unpacks to r = 65280, g = b = 0 and a = 128 * 256 / 65280, about
    // 0.502.
    out->r = double((argb >> 16) & 0xFF) * 256.0;
    out->g = double((argb >> 8) & 0xFF) * 256.0;
    out->b = double(argb & 0xFF) * 256.0;
    out->a = double(argb >> 24) * 256.0 / 65280.0;
    return out;
}

template <class T>
T* DataOrNull(KRArray<T>& array)
{
    return array.GetCount() > 0 ? array.GetData() : nullptr;
}

// A total that would pass the i32 range makes the sum fail instead of wrapping.
bool AddTotal(int32_t& total, int64_t amount)
{
    // Summing in 64 bits keeps the test itself from overflowing: 2147483000 + 1000 gives
    // 2147484000, above 2147483647, so the call fails and the total stays as it was.
    const int64_t sum = int64_t(total) + amount;
    if (amount < 0 || sum > INT32_MAX)
        return false;
    total = int32_t(sum);
    return true;
}

} // namespace

// ---- KRRenderModelMeshData ----------------------------------------------------------------------

KRRenderModelMeshData::KRRenderModelMeshData(KRRenderModelMeshObject* renderMesh) : mesh(renderMesh)
{
    if (mesh)
        mesh->AddRef();
}

KRRenderModelMeshData::~KRRenderModelMeshData()
{
    if (mesh)
        mesh->Release();
}

// Colours and texture coordinates are copied only where morphing changes them; elsewhere the corners
// read the mesh's own.
bool KRRenderModelMeshData::Prepare()
{
    if (!mesh)
        return false;
    const int vertices = mesh->GetVertexCount();
    const int triangles = mesh->GetTriangleCount();
    bool ok = positions.SetSize(vertices) && projected.SetSize(vertices) && normals.SetSize(mesh->GetNormalCount()) &&
              faceNormals.SetSize(triangles) && polygons.SetSize(triangles);
    const int colourCount = mesh->IsColourMorphed() ? mesh->GetColourCount() : 0;
    ok = ok && colours.SetSize(colourCount);
    for (int i = 0; ok && i < colourCount; i++)
        colours[i] = 0xFFFFFFFFu;
    const int materialSets = mesh->GetMaterialCount() < kRenderTexSets ? mesh->GetMaterialCount() : kRenderTexSets;
    const int setSize = mesh->IsTexCoordMorphed() ? mesh->GetTexCoordCount() : 0;
    // A set at or past the material count is sized to 0, as is every set when the coordinates
    // don't morph; GetTexCoord then finds no copied element and reads the mesh.
    for (int s = 0; ok && s < kRenderTexSets; s++)
        ok = texSets[s].SetSize(s < materialSets ? setSize : 0);
    if (!ok)
        return false;
    Update(nullptr);
    return true;
}

void KRRenderModelMeshData::Update(const KRMatrix4* matrix)
{
    if (!mesh)
        return;
    KRVector2* sets[kRenderTexSets];
    for (int s = 0; s < kRenderTexSets; s++)
        sets[s] = DataOrNull(texSets[s]);
    mesh->Transform(DataOrNull(positions), DataOrNull(normals), DataOrNull(colours), sets, DataOrNull(faceNormals),
                    matrix);
}

KRColorDbl* KRRenderModelMeshData::GetColour(KRColorDbl* out, int k)
{
    const int c = mesh ? mesh->GetColourIndex(k) : -1;
    if (c < 0) {
        out->r = out->g = out->b = 65280.0;
        out->a = 1.0;
        return out;
    }
    // Without colour morphing the array is empty, so no index is below its count and the mesh's
    // own colour is taken.
    return UnpackArgb(out, c < colours.GetCount() ? colours[c] : mesh->GetColour(c));
}

double* KRRenderModelMeshData::GetTexCoord(double out[2], int set, int k)
{
    out[0] = out[1] = 0.0;
    const int c = mesh ? mesh->GetTexCoordIndex(set, k) : -1;
    if (c < 0)
        return out;
    if (set >= 0 && set < kRenderTexSets && c < texSets[set].GetCount()) {
        out[0] = texSets[set][c].x;
        out[1] = texSets[set][c].y;
        return out;
    }
    const float* stored = mesh->GetTexCoord(set, c);
    if (stored) {
        float uv[2];
        std::memcpy(uv, stored, sizeof(uv));
        out[0] = uv[0];
        out[1] = uv[1];
    }
    return out;
}

// ---- KRRenderModelShapeData ---------------------------------------------------------------------

KRRenderModelShapeData::KRRenderModelShapeData(KRRenderModelShapeObject* shapeObject, KRString text)
    : KRObject(text), shape(shapeObject)
{
    if (shape)
        shape->AddRef();
}

KRRenderModelShapeData::~KRRenderModelShapeData()
{
    ClearMeshData();
    if (shape)
        shape->Release();
}

void KRRenderModelShapeData::ClearMeshData()
{
    for (int i = 0; i < meshData.GetCount(); i++)
        delete meshData[i];
    meshData.RemoveAll();
    vertexTotal = normalTotal = triangleTotal = edgeTotal = 0;
}

bool KRRenderModelShapeData::Build()
{
    ClearMeshData();
    if (!shape)
        return true;
    const int count = shape->meshes.GetCount();
    if (!meshData.SetSize(-count))
        return false;
    for (int i = 0; i < count; i++) {
        KRRenderModelMeshObject* mesh = shape->meshes[i];
        // A null entry is skipped without leaving a gap, so mesh-data indices can run behind the
        // shape's: with meshes A, null, B, the data of B is number 1.
        if (!mesh)
            continue;
        auto* data = new (std::nothrow) KRRenderModelMeshData(mesh);
        // The list takes ownership before Prepare runs, so data that fails to prepare is still
        // freed by ClearMeshData; only data that never got into the list is deleted here.
        if (!data || meshData.Add(data) < 0) {
            delete data;
            return false;
        }
        if (!data->Prepare() || !AddTotal(vertexTotal, mesh->GetVertexCount()) ||
            !AddTotal(normalTotal, mesh->GetNormalCount()) || !AddTotal(triangleTotal, mesh->GetTriangleCount()) ||
            !AddTotal(edgeTotal, mesh->GetEdgeCount()))
            return false;
    }
    return true;
}

KRRenderModelMeshData* KRRenderModelShapeData::GetMeshData(int i) const
{
    return i >= 0 && i < meshData.GetCount() ? meshData[i] : nullptr;
}

// ---- KRRenderModelObject ------------------------------------------------------------------------

KRRenderModelObject::~KRRenderModelObject()
{
    shapeData.RemoveAll();
}

void KRRenderModelObject::Clear()
{
    shapeData.RemoveAll();
    faceOrder.RemoveAll();
    vertexTotal = normalTotal = triangleTotal = edgeTotal = 0;
}

bool KRRenderModelObject::AddShapeData(KRRenderModelShapeData* data)
{
    if (!data)
        return false;
    // The sums are made in copies and stored after the last step that can fail, so a refused shape
    // leaves the model's totals unchanged.
    int32_t vertices = vertexTotal, normals = normalTotal, triangles = triangleTotal, edgeCount = edgeTotal;
    if (!AddTotal(vertices, data->vertexTotal) || !AddTotal(normals, data->normalTotal) ||
        !AddTotal(triangles, data->triangleTotal) || !AddTotal(edgeCount, data->edgeTotal) ||
        !faceOrder.SetSize(triangles))
        return false;
    // The face order has already grown for the new shape, so a failed append sets it back to the
    // old triangle total.
    if (!shapeData.SetAtGrow(-1, data)) {
        faceOrder.SetSize(triangleTotal);
        return false;
    }
    vertexTotal = vertices;
    normalTotal = normals;
    triangleTotal = triangles;
    edgeTotal = edgeCount;
    return true;
}
