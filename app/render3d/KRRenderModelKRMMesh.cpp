/*
 * Presents one part of a model mesh as a render mesh, reading straight from the model's packed
 * vertex and index blocks without copying them. The constructor looks up the mesh, part and
 * geometry records once, and the accessors compute addresses from these. Transform does the
 * per-frame work: it runs each vertex through morphing, skinning and an optional matrix into the
 * caller's arrays, then derives face normals from the positions it has just written. The reference
 * held on the instance keeps the pose available for as long as the mesh exists. Most accessors
 * test the part record alone to decide whether there is any geometry.
 */
#include "app/render3d/KRRenderModelKRMMesh.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app/render3d/KRModelInstance.h"
#include "app/render3d/KRModelObject.h"
#include "foundation/value/KRMatrix.h"

namespace {

// Weights below this take no part in skinning.
constexpr float kMinBoneWeight = 1e-6f;

// The model's vertex colour (byte 0 red, 1 green, 2 blue, 3 alpha) as ARGB.
uint32_t VertexColourToArgb(uint32_t stored)
{
    // For example 0x80332211 has red 0x11, green 0x22, blue 0x33 and alpha 0x80, and becomes
    // 0x80112233.
    const uint32_t r = stored & 0xFF, g = (stored >> 8) & 0xFF, b = (stored >> 16) & 0xFF, a = stored >> 24;
    return a << 24 | r << 16 | g << 8 | b;
}

// Copies the bytes instead of casting the pointer, so p need not be aligned for a float.
float LoadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Widens each float to double; the caller must make sure that 4 × n bytes are readable at p.
void LoadF32s(const uint8_t* p, double* out, int n)
{
    for (int i = 0; i < n; i++)
        out[i] = LoadF32(p + 4 * i);
}

int32_t LoadI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The unit vector, or zero below length 1e-6.
void Normalise(double v[3])
{
    KRVector3Dbl unit{v[0], v[1], v[2]};
    unit.Normalize();
    v[0] = unit.x;
    v[1] = unit.y;
    v[2] = unit.z;
}

// Point (with the translation row) and direction (upper 3 × 3) times a row-vector matrix.
void TransformPoint(const double* m, const double p[3], double out[3])
{
    // Treats the point's fourth coordinate as 1 and does not read the matrix's fourth column, so
    // the matrix must be affine. The arrays p and out must differ, because p is still read after
    // out[0] has been written.
    for (int c = 0; c < 3; c++)
        out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
}

// The result is not brought back to unit length: a matrix that scales by 2 doubles it. As with
// points, n and out must not be the same array.
void TransformDirection(const double* m, const double n[3], double out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = n[0] * m[c] + n[1] * m[4 + c] + n[2] * m[8 + c];
}

// Where the components a morph record holds lie in it, -1 for those its flags leave out: the channel
// index first, then position, normal, colour and texture coordinates.
struct MorphLayout {
    int position = -1;
    int normal = -1;
    int colour = -1;
    int texCoord = -1;

    explicit MorphLayout(uint32_t flags)
    {
        // The channel index takes the first 4 bytes, and each absent component moves the later
        // ones forward. With all four present the offsets are 4, 16, 28 and 44; with just position
        // and texture coordinates they are 4 and 16.
        int at = 4;
        if (flags & kModelMorphPosition) {
            position = at;
            at += 12;
        }
        if (flags & kModelMorphNormal) {
            normal = at;
            at += 12;
        }
        if (flags & kModelMorphColour) {
            colour = at;
            at += 16;
        }
        if (flags & kModelMorphTexCoord)
            texCoord = at;
    }
};

} // namespace

uint32_t KRRenderMorphColourByte(double component)
{
    // Written as a negated comparison so that NaN also gives 0 and never reaches the integer
    // conversion.
    if (!(component >= 0.0))
        return 0;
    if (component >= 255.0)
        return 255;
    // Rounds halves up, so 127.5 gives 128; the tests above keep the result between 0 and 255.
    return uint32_t(std::floor(component + 0.5));
}

KRRenderModelKRMMeshObject::KRRenderModelKRMMeshObject(KRModelInstance* newInstance, int mesh, int part,
                                                       KRString text)
    : KRRenderModelMeshObject(text), instance(newInstance), meshIndex(mesh), partIndex(part)
{
    if (!instance)
        return;
    // The records fetched below point into the model, which is reached through the instance, so
    // this reference has to last as long as the mesh.
    instance->AddRef();
    model = instance->GetModel();
    if (!model)
        return;
    meshRecord = model->GetMesh(mesh);
    partRecord = model->GetPart(mesh, part);
    geometryRecord = partRecord ? model->GetGeometry(partRecord->geometry) : nullptr;
    // A part without geometry is unusable, so it is dropped here. A part record that is not null
    // therefore implies a geometry record and a model, and the other methods rely on that.
    if (!geometryRecord)
        partRecord = nullptr;
}

KRRenderModelKRMMeshObject::~KRRenderModelKRMMeshObject()
{
    if (instance)
        instance->Release();
}

KRRenderModelMeshObject* KRRenderModelKRMMeshObject::Clone(bool deep)
{
    // The copy gets an instance of its own, so the two meshes can be posed independently.
    KRModelInstance* pose = instance ? instance->Clone() : nullptr;
    if (instance && !pose)
        return nullptr;
    auto* copy = new (std::nothrow) KRRenderModelKRMMeshObject(pose, meshIndex, partIndex, name);
    if (!copy) {
        // No mesh has taken a reference to the cloned instance yet, so it is deleted directly.
        // Once the copy exists, deleting the copy releases it.
        delete pose;
        return nullptr;
    }
    if (!CopyTo(copy, deep)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

const uint8_t* KRRenderModelKRMMeshObject::Vertex(int i) const
{
    // Vertex i counts from the part's first vertex, not the geometry's: first vertex 100, i = 5
    // and a stride of 32 give 105 × 32 = 3360 bytes past the vertex block's start. Nothing is
    // checked here, so the part record must exist and i must be in range.
    return model->GetGeometryData(geometryRecord->vertexOffset) +
           (int64_t(partRecord->firstVertex) + i) * geometryRecord->stride;
}

uint32_t KRRenderModelKRMMeshObject::MorphFlags() const
{
    return geometryRecord ? geometryRecord->morphFlags : 0;
}

int KRRenderModelKRMMeshObject::GetVertexCount()
{
    return partRecord ? partRecord->vertexCount : 0;
}

const float* KRRenderModelKRMMeshObject::GetPosition(int i)
{
    // Vertices are interleaved, so the pointer serves this vertex alone; the next position is one
    // stride away, not three floats.
    return partRecord ? reinterpret_cast<const float*>(Vertex(i)) : nullptr;
}

int KRRenderModelKRMMeshObject::GetNormalCount()
{
    return GetVertexCount();
}

const float* KRRenderModelKRMMeshObject::GetNormal(int i)
{
    return partRecord ? reinterpret_cast<const float*>(Vertex(i) + 12) : nullptr;
}

int KRRenderModelKRMMeshObject::GetColourCount()
{
    return partRecord && (geometryRecord->format & kModelVertexColour) ? partRecord->vertexCount : 0;
}

uint32_t KRRenderModelKRMMeshObject::GetColour(int i)
{
    if (!GetColourCount())
        return 0;
    uint32_t stored;
    std::memcpy(&stored, Vertex(i) + kModelVertexColourAt, 4);
    return VertexColourToArgb(stored);
}

int KRRenderModelKRMMeshObject::GetTexCoordCount()
{
    return partRecord && (geometryRecord->format & kModelVertexTexCoord) ? partRecord->vertexCount : 0;
}

// The model's vertices carry one set, which serves every layer.
const float* KRRenderModelKRMMeshObject::GetTexCoord(int, int i)
{
    if (!GetTexCoordCount())
        return nullptr;
    return reinterpret_cast<const float*>(Vertex(i) + KRModelTexCoordOffset(geometryRecord->format));
}

bool KRRenderModelKRMMeshObject::IsPositionMorphed()
{
    // Answers from the flags of the whole geometry, so it can be true even when no vertex of this
    // part has morph targets.
    return (MorphFlags() & kModelMorphPosition) != 0;
}

bool KRRenderModelKRMMeshObject::IsNormalMorphed()
{
    return (MorphFlags() & kModelMorphNormal) != 0;
}

bool KRRenderModelKRMMeshObject::IsColourMorphed()
{
    return (MorphFlags() & kModelMorphColour) != 0;
}

bool KRRenderModelKRMMeshObject::IsTexCoordMorphed()
{
    return (MorphFlags() & kModelMorphTexCoord) != 0;
}

int KRRenderModelKRMMeshObject::GetTriangleCount()
{
    return partRecord ? partRecord->triangleCount : 0;
}

int KRRenderModelKRMMeshObject::GetIndex(int k)
{
    // Returns -1 for a corner outside the part's triangles, which cannot be confused with a stored
    // 16-bit index.
    if (!partRecord || k < 0 || k >= 3 * partRecord->triangleCount)
        return -1;
    uint16_t index;
    // Indices take 2 bytes each and count from the part's first vertex, as Vertex does: first
    // index 6 and k = 4 read at byte 20 of the index block.
    std::memcpy(&index,
                model->GetGeometryData(geometryRecord->indexOffset) + 2 * (int64_t(partRecord->firstIndex) + k), 2);
    return index;
}

int KRRenderModelKRMMeshObject::GetNormalIndex(int k)
{
    // One index serves all components of a vertex, so this is the position index, or -1 when the
    // format has no normals.
    return partRecord && (geometryRecord->format & kModelVertexNormal) ? GetIndex(k) : -1;
}

int KRRenderModelKRMMeshObject::GetColourIndex(int k)
{
    return partRecord && (geometryRecord->format & kModelVertexColour) ? GetIndex(k) : -1;
}

int KRRenderModelKRMMeshObject::GetTexCoordIndex(int, int k)
{
    return partRecord && (geometryRecord->format & kModelVertexTexCoord) ? GetIndex(k) : -1;
}

// Per vertex: the stored values, then the morph targets weighted by the instance's channels, then
// the bones' skin matrices blended by weight, then the matrix. Arithmetic is in double precision and
// the results are stored as floats. The load checked every vertex, index, morph record and channel
// against its block; bone numbers are checked here against the instance's bones, since they may not
// have been resolved.
void KRRenderModelKRMMeshObject::Transform(KRVector3* positions, KRVector3* normals, uint32_t* colours,
                                           KRVector2* const* texSets, KRVector3* outFaceNormals,
                                           const KRMatrix4* matrix)
{
    if (!instance || !partRecord)
        return;
    const int count = partRecord->vertexCount;
    const uint32_t format = geometryRecord->format;
    const bool hasColour = (format & kModelVertexColour) != 0;
    const bool hasTexCoord = (format & kModelVertexTexCoord) != 0;
    const int32_t texAt = KRModelTexCoordOffset(format);
    const int32_t bonesAt = KRModelBonesOffset(format);
    // Stays null for a format without bones, which switches the skinning step off for the whole
    // part.
    const KRMatrix4* skin = (format & kModelVertexBones) ? instance->GetSkinMatrices() : nullptr;
    const int boneCount = instance->GetBoneCount();

    const uint32_t morphFlags = geometryRecord->morphFlags;
    const KRModelMorphEntry* entries = nullptr;
    if (morphFlags != 0 && geometryRecord->morphEntryCount > 0)
        entries = model->GetMorphEntries(partRecord->geometry);
    const MorphLayout layout(morphFlags);
    const int32_t recordSize = geometryRecord->morphRecordSize;
    const float* weights = instance->channelWeights.GetData();
    const int weightCount = instance->channelWeights.GetCount();

    // The model's vertices carry one set of texture coordinates, which every kept set receives.
    KRVector2* sets[kRenderTexSets] = {};
    int setCount = 0;
    // Packs the sets that are wanted to the front: (A, null, B) becomes A, B with a count of 2. A
    // null texSets ends the loop at once and leaves no set to write.
    for (int s = 0; texSets && s < kRenderTexSets; s++) {
        if (texSets[s])
            sets[setCount++] = texSets[s];
    }

    for (int i = 0; i < count; i++) {
        const uint8_t* vertex = Vertex(i);
        double p[3], n[3], uv[2] = {0.0, 0.0};
        LoadF32s(vertex, p, 3);
        LoadF32s(vertex + 12, n, 3);
        uint32_t colour = 0;
        if (hasColour) {
            uint32_t stored;
            std::memcpy(&stored, vertex + kModelVertexColourAt, 4);
            colour = VertexColourToArgb(stored);
        }
        bool writeTexCoord = hasTexCoord;
        if (hasTexCoord)
            LoadF32s(vertex + texAt, uv, 2);

        // Morph entries are numbered by vertex within the geometry, so the part's first vertex is
        // added: vertex 3 of a part starting at 100 uses entry 103.
        const int64_t g = int64_t(partRecord->firstVertex) + i;
        if (entries && g < geometryRecord->morphEntryCount && entries[g].recordCount > 0) {
            const KRModelMorphEntry& entry = entries[g];
            const uint8_t* base = model->GetMorphData(entry.recordOffset);
            double value[12] = {};
            double sum[12] = {};
            // Record 0 holds the base values, which replace the vertex's own for each morphed
            // component. The count is capped at the 12 floats of a full record; a 28-byte record
            // gives 6.
            LoadF32s(base + 4, value, (recordSize - 4) / 4 < 12 ? (recordSize - 4) / 4 : 12);
            for (int32_t t = 1; t < entry.recordCount; t++) {
                const uint8_t* target = base + int64_t(t) * recordSize;
                const int32_t channel = LoadI32(target);
                // A channel number the instance does not have counts as weight 0, so that target
                // adds nothing.
                const double w = channel >= 0 && channel < weightCount ? weights[channel] : 0.0;
                for (int c = 0; c < 12 && 4 + 4 * c + 4 <= recordSize; c++)
                    sum[c] += w * LoadF32(target + 4 + 4 * c);
            }
            // The weighted sum is divided by the number of targets, including those of weight 0.
            // With base 2 and targets 4 and 6 at weights 1 and 0.5, the sum is 7 and the result 2
            // + 7 / 2 = 5.5. A lone base record uses 1 to avoid dividing by zero.
            const double targets = entry.recordCount > 1 ? double(entry.recordCount - 1) : 1.0;
            // Turns a byte offset within the record into a float index past the channel number:
            // offset 16 gives 3.
            auto morphed = [&](int at, int c) { return value[(at - 4) / 4 + c] + sum[(at - 4) / 4 + c] / targets; };
            if (layout.position >= 0) {
                for (int c = 0; c < 3; c++)
                    p[c] = morphed(layout.position, c);
            }
            if (layout.normal >= 0) {
                for (int c = 0; c < 3; c++)
                    n[c] = morphed(layout.normal, c);
                // Adding weighted targets changes the length, so the normal is made a unit vector
                // again before skinning.
                Normalise(n);
            }
            if (layout.colour >= 0 && hasColour) {
                colour = KRRenderMorphColourByte(morphed(layout.colour, 0)) << 24 |
                         KRRenderMorphColourByte(morphed(layout.colour, 3)) << 16 |
                         KRRenderMorphColourByte(morphed(layout.colour, 1)) << 8 |
                         KRRenderMorphColourByte(morphed(layout.colour, 2));
            }
            if (layout.texCoord >= 0) {
                uv[0] = morphed(layout.texCoord, 0);
                uv[1] = morphed(layout.texCoord, 1);
                // Morph records can supply texture coordinates to a vertex whose format has none,
                // so they are written even then.
                writeTexCoord = true;
            }
        }

        if (skin) {
            uint16_t bones[4];
            std::memcpy(bones, vertex + bonesAt, sizeof(bones));
            // Sums are kept apart from p and n because every bone must start from the unskinned
            // values.
            double skinned[3] = {}, turned[3] = {};
            for (int k = 0; k < 4; k++) {
                // The four 16-bit bone numbers fill 8 bytes and the four float weights follow, so
                // weight 2 is at bonesAt + 16.
                const float w = LoadF32(vertex + bonesAt + 8 + 4 * k);
                // The negated comparison also skips a NaN weight. The weights left are not
                // rescaled to make up for a skipped bone.
                if (!(w >= kMinBoneWeight) || bones[k] >= boneCount)
                    continue;
                const double* m = skin[bones[k]].m;
                double out[3];
                if (positions) {
                    TransformPoint(m, p, out);
                    for (int c = 0; c < 3; c++)
                        skinned[c] += w * out[c];
                }
                TransformDirection(m, n, out);
                for (int c = 0; c < 3; c++)
                    turned[c] += w * out[c];
            }
            // With no position output the sum is still zero and p is cleared, which has no effect
            // because p is then never stored.
            std::memcpy(p, skinned, sizeof(p));
            std::memcpy(n, turned, sizeof(n));
        }

        if (matrix) {
            double out[3];
            TransformPoint(matrix->m, p, out);
            // The result goes through a temporary because TransformPoint still reads p while it
            // writes its output.
            std::memcpy(p, out, sizeof(p));
            TransformDirection(matrix->m, n, out);
            std::memcpy(n, out, sizeof(n));
        }

        if (positions)
            positions[i] = {float(p[0]), float(p[1]), float(p[2])};
        if (normals)
            normals[i] = {float(n[0]), float(n[1]), float(n[2])};
        if (colours && hasColour)
            colours[i] = colour;
        if (writeTexCoord) {
            for (int s = 0; s < setCount; s++)
                sets[s][i] = {float(uv[0]), float(uv[1])};
        }
    }

    // Face normals are computed from the transformed positions in the caller's array, so both
    // arrays are required.
    if (!outFaceNormals || !positions)
        return;
    const int triangles = partRecord->triangleCount;
    const uint8_t* indices = model->GetGeometryData(geometryRecord->indexOffset) + 2 * int64_t(partRecord->firstIndex);
    for (int t = 0; t < triangles; t++) {
        uint16_t c[3];
        // Three 2-byte indices make 6 bytes per triangle, so triangle 2 starts 12 bytes into the
        // part's indices.
        std::memcpy(c, indices + 6 * int64_t(t), sizeof(c));
        const KRVector3& p0 = positions[c[0]];
        const KRVector3& p1 = positions[c[1]];
        const KRVector3& p2 = positions[c[2]];
        const double a[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
        const double b[3] = {double(p2.x) - p1.x, double(p2.y) - p1.y, double(p2.z) - p1.z};
        // The cross product of two successive sides, so the corner order decides which way the
        // normal points: (0, 0, 0), (1, 0, 0), (0, 1, 0) give (0, 0, 1). A triangle with no area
        // ends up with a zero normal.
        double f[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        Normalise(f);
        outFaceNormals[t] = {float(f[0]), float(f[1]), float(f[2])};
    }
}
