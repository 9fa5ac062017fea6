#include <cstring>

#include "app/render3d/KRModelObject.h"
#include "foundation/core/KRFlagArray.h"

// The layout walks of KRModelObject::Load. Inside each block the fixed records of a table come
// first, then their variable parts in table order; only the bytes consumed decide where the next
// item begins. Every item must lie inside its block, and every index must address something that
// exists: the file comes from outside, and everything after the load follows these records without
// further tests.

namespace {

// Element sizes of the object types that carry data; 0 for the others.
int32_t ObjectElementSize(int32_t type)
{
    switch (type) {
    case 0:
        return 40;
    case 1:
        return 68;
    case 2:
        return 44;
    case 3:
        return 64;
    case 6:
        return 4;
    case 7:
        return 40;
    default:
        return 0;
    }
}

// Parts of a geometry normally cover its index list once; a file whose parts read it over and over
// would make every load, build and draw that much slower and larger, so beyond this many times (and
// a small allowance) it is refused.
constexpr int64_t kPartOverlapFactor = 16;
constexpr int64_t kPartIndexAllowance = int64_t(1) << 24;

// A cursor over one block.
class BlockWalk {
public:
    BlockWalk(uint8_t* block, int32_t blockSize) : base(block), size(blockSize) {}

    // Room for count items of itemSize bytes at the cursor: their offset, and the cursor moves past
    // them. False for a negative count or when they do not fit.
    bool Take(int32_t count, int64_t itemSize, uint32_t& offset)
    {
        if (count < 0)
            return false;
        if (count == 0) {
            offset = static_cast<uint32_t>(pos);
            return true;
        }
        if (itemSize < 0 || itemSize > (size - pos) / count)
            return false;
        offset = static_cast<uint32_t>(pos);
        pos += itemSize * count;
        return true;
    }

    // A name of length bytes and its terminating byte, which is made 0 so that every name is a C
    // string.
    bool TakeName(int32_t length, uint32_t& offset)
    {
        if (length < 0 || !Take(1, int64_t(length) + 1, offset))
            return false;
        base[offset + length] = 0;
        return true;
    }

    template <class T>
    T* At(uint32_t offset) const
    {
        return reinterpret_cast<T*>(base + offset);
    }

    // The i-th record of a table.
    template <class T>
    T* Record(uint32_t table, int32_t i) const
    {
        return At<T>(table + static_cast<uint32_t>(i) * sizeof(T));
    }

    // Every record of the table gets its name, in table order.
    template <class T>
    bool TakeNames(uint32_t table, int32_t count)
    {
        for (int32_t i = 0; i < count; i++) {
            T* record = Record<T>(table, i);
            uint32_t offset = 0;
            if (!TakeName(record->nameLength, offset))
                return false;
            record->nameOffset = offset;
        }
        return true;
    }

private:
    uint8_t* base;
    int64_t size;
    int64_t pos = 0;
};

int32_t ReadI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

} // namespace

int32_t KRModelTexCoordOffset(uint32_t format)
{
    return kModelVertexColourAt + ((format & kModelVertexColour) ? 4 : 0);
}

int32_t KRModelBonesOffset(uint32_t format)
{
    return KRModelTexCoordOffset(format) + ((format & kModelVertexTexCoord) ? 8 : 0);
}

int32_t KRModelVertexSize(uint32_t format)
{
    return KRModelBonesOffset(format) + ((format & kModelVertexBones) ? 24 : 0);
}

int32_t KRModelMorphRecordSize(uint32_t flags)
{
    return 4 + ((flags & kModelMorphPosition) ? 12 : 0) + ((flags & kModelMorphNormal) ? 12 : 0) +
           ((flags & kModelMorphColour) ? 16 : 0) + ((flags & kModelMorphTexCoord) ? 8 : 0);
}

bool KRModelObject::WalkDescription()
{
    BlockWalk walk(description, descriptionSize);

    if (!walk.Take(materialCount, sizeof(KRModelMaterial), materialTable) ||
        !walk.TakeNames<KRModelMaterial>(materialTable, materialCount))
        return false;

    if (!walk.Take(meshCount, sizeof(KRModelMesh), meshTable) || !walk.TakeNames<KRModelMesh>(meshTable, meshCount))
        return false;
    for (int32_t m = 0; m < meshCount; m++) {
        KRModelMesh* mesh = walk.Record<KRModelMesh>(meshTable, m);
        if (!walk.Take(mesh->partCount, sizeof(KRModelPart), mesh->partOffset))
            return false;
    }

    // Poses are computed in bone order, so a parent must come before its children.
    if (!walk.Take(boneCount, sizeof(KRModelBone), boneTable) || !walk.TakeNames<KRModelBone>(boneTable, boneCount))
        return false;
    for (int32_t b = 0; b < boneCount; b++) {
        if (walk.Record<KRModelBone>(boneTable, b)->parent >= b)
            return false;
    }

    if (!walk.Take(paletteCount, sizeof(KRModelPalette), paletteTable))
        return false;
    for (int32_t p = 0; p < paletteCount; p++) {
        KRModelPalette* palette = walk.Record<KRModelPalette>(paletteTable, p);
        if (!walk.Take(palette->entryCount, 4, palette->entryOffset))
            return false;
        const uint8_t* entries = walk.At<uint8_t>(palette->entryOffset);
        for (int32_t e = 0; e < palette->entryCount; e++) {
            const int32_t bone = ReadI32(entries + 4 * e);
            if (bone < 0 || bone >= boneCount)
                return false;
        }
    }

    if (!walk.Take(animationCount, sizeof(KRModelAnimation), animationTable) ||
        !walk.TakeNames<KRModelAnimation>(animationTable, animationCount))
        return false;
    for (int32_t a = 0; a < animationCount; a++) {
        KRModelAnimation* animation = walk.Record<KRModelAnimation>(animationTable, a);
        if (!walk.Take(animation->boneTrackCount, sizeof(KRModelBoneTrack), animation->boneTrackOffset))
            return false;
        for (int32_t t = 0; t < animation->boneTrackCount; t++) {
            const int32_t bone = walk.Record<KRModelBoneTrack>(animation->boneTrackOffset, t)->bone;
            if (bone < 0 || bone >= boneCount)
                return false;
        }
    }
    // Position keys of every track of every animation, then all rotation keys, then all scale keys.
    for (int kind = 0; kind < 3; kind++) {
        for (int32_t a = 0; a < animationCount; a++) {
            const KRModelAnimation* animation = walk.Record<KRModelAnimation>(animationTable, a);
            const int32_t form = kind == 0 ? animation->positionForm
                                           : (kind == 1 ? animation->rotationForm : animation->scaleForm);
            const bool curve = form == kModelKeyCurve;
            const int64_t keySize = kind == 1 ? (curve ? sizeof(KRModelKeySquad) : sizeof(KRModelKeySlerp))
                                              : (curve ? sizeof(KRModelKeyCurve3) : sizeof(KRModelKeyLinear3));
            for (int32_t t = 0; t < animation->boneTrackCount; t++) {
                KRModelBoneTrack* track = walk.Record<KRModelBoneTrack>(animation->boneTrackOffset, t);
                const bool taken = kind == 0   ? walk.Take(track->positionKeyCount, keySize, track->positionKeyOffset)
                                   : kind == 1 ? walk.Take(track->rotationKeyCount, keySize, track->rotationKeyOffset)
                                               : walk.Take(track->scaleKeyCount, keySize, track->scaleKeyOffset);
                if (!taken)
                    return false;
            }
        }
    }
    // The visibility tracks of all animations and their keys, then the channel tracks and theirs.
    for (int kind = 0; kind < 2; kind++) {
        const int32_t targets = kind == 0 ? meshCount : channelCount;
        for (int32_t a = 0; a < animationCount; a++) {
            KRModelAnimation* animation = walk.Record<KRModelAnimation>(animationTable, a);
            const bool taken = kind == 0
                ? walk.Take(animation->visibilityTrackCount, sizeof(KRModelKeyTrack), animation->visibilityTrackOffset)
                : walk.Take(animation->channelTrackCount, sizeof(KRModelKeyTrack), animation->channelTrackOffset);
            if (!taken)
                return false;
        }
        for (int32_t a = 0; a < animationCount; a++) {
            const KRModelAnimation* animation = walk.Record<KRModelAnimation>(animationTable, a);
            const int32_t count = kind == 0 ? animation->visibilityTrackCount : animation->channelTrackCount;
            const uint32_t table = kind == 0 ? animation->visibilityTrackOffset : animation->channelTrackOffset;
            const int64_t keySize = kind == 0 ? sizeof(KRModelKeyInteger)
                                              : (animation->channelForm == kModelKeyCurve ? sizeof(KRModelKeyCurve1)
                                                                                           : sizeof(KRModelKeyLinear1));
            for (int32_t t = 0; t < count; t++) {
                KRModelKeyTrack* track = walk.Record<KRModelKeyTrack>(table, t);
                if (track->target < 0 || track->target >= targets ||
                    !walk.Take(track->keyCount, keySize, track->keyOffset))
                    return false;
            }
        }
    }

    if (!walk.Take(objectCount, sizeof(KRModelSceneObject), objectTable) ||
        !walk.TakeNames<KRModelSceneObject>(objectTable, objectCount))
        return false;
    for (int32_t o = 0; o < objectCount; o++) {
        KRModelSceneObject* object = walk.Record<KRModelSceneObject>(objectTable, o);
        const int32_t elementSize = ObjectElementSize(object->type);
        if (elementSize == 0)
            object->dataOffset = 0;
        else if (!walk.Take(object->elementCount, elementSize, object->dataOffset))
            return false;
    }
    return true;
}

bool KRModelObject::WalkGeometry()
{
    BlockWalk walk(geometry, geometrySize);
    uint32_t table = 0;
    if (!walk.Take(geometryCount, sizeof(KRModelGeometry), table))
        return false;
    for (int32_t g = 0; g < geometryCount; g++) {
        KRModelGeometry* record = walk.Record<KRModelGeometry>(table, g);
        if (record->vertexCount > 0 && record->stride < KRModelVertexSize(record->format))
            return false;
        if (!walk.Take(record->vertexCount, record->stride, record->vertexOffset) ||
            !walk.Take(record->triangleCount, 6, record->indexOffset))
            return false;
    }
    return true;
}

// Entry tables of the geometries with entries first, then the records of every entry. A record of
// a target names the channel whose weight scales it.
bool KRModelObject::WalkMorph()
{
    BlockWalk walk(morph, morphSize);
    for (int32_t g = 0; g < geometryCount; g++) {
        auto* record = reinterpret_cast<KRModelGeometry*>(geometry + g * sizeof(KRModelGeometry));
        if (record->morphEntryCount < 0 || record->morphEntryCount > record->vertexCount)
            return false;
        if (record->morphEntryCount == 0) {
            record->morphEntryOffset = 0;
            continue;
        }
        if (record->morphRecordSize < KRModelMorphRecordSize(record->morphFlags) ||
            !walk.Take(record->morphEntryCount, sizeof(KRModelMorphEntry), record->morphEntryOffset))
            return false;
    }
    for (int32_t g = 0; g < geometryCount; g++) {
        const KRModelGeometry* record = GetGeometry(g);
        for (int32_t e = 0; e < record->morphEntryCount; e++) {
            KRModelMorphEntry* entry = walk.Record<KRModelMorphEntry>(record->morphEntryOffset, e);
            if (!walk.Take(entry->recordCount, record->morphRecordSize, entry->recordOffset))
                return false;
            const uint8_t* records = walk.At<uint8_t>(entry->recordOffset);
            for (int32_t r = 1; r < entry->recordCount; r++) {
                const int32_t channel = ReadI32(records + int64_t(r) * record->morphRecordSize);
                if (channel < 0 || channel >= channelCount)
                    return false;
            }
        }
    }
    return true;
}

bool KRModelObject::WalkFiles()
{
    BlockWalk walk(files, fileBlockSize);
    uint32_t table = 0;
    if (!walk.Take(fileCount, sizeof(KRModelEmbeddedFile), table))
        return false;
    for (int32_t f = 0; f < fileCount; f++) {
        KRModelEmbeddedFile* file = walk.Record<KRModelEmbeddedFile>(table, f);
        if (!walk.Take(file->size, 1, file->offset))
            return false;
    }
    return true;
}

// Nothing sizes the channel count but the weights an instance keeps for it. A channel exists to be
// named by a channel track or a morph target, four bytes at least, so a count no part of the file
// could name is refused before it makes every pose allocate for it.
bool KRModelObject::CheckReferences()
{
    const bool channelsNamable = channelCount >= 0 && 4 * int64_t(channelCount) <= int64_t(descriptionSize) + morphSize;
    return channelsNamable && CheckParts() && CheckRetained();
}

// Each part's vertex and index ranges lie inside its geometry and its triangles name only its own
// vertices. A skinned geometry that a part uses has a palette, and every bone number of its vertices
// lies inside that palette.
bool KRModelObject::CheckParts()
{
    int64_t indexSlots = 0;
    for (int32_t g = 0; g < geometryCount; g++)
        indexSlots += 3 * int64_t(GetGeometry(g)->triangleCount);
    const int64_t budget = kPartOverlapFactor * indexSlots + kPartIndexAllowance;
    int64_t spent = 0;
    KRFlagArray skinned;
    if (!skinned.SetSize(geometryCount))
        return false;
    for (int32_t m = 0; m < meshCount; m++) {
        const KRModelMesh* mesh = GetMesh(m);
        for (int32_t p = 0; p < mesh->partCount; p++) {
            const KRModelPart* part = GetPart(m, p);
            const KRModelGeometry* record = GetGeometry(part->geometry);
            if (!record || part->vertexCount < 0 || part->firstVertex < 0 || part->triangleCount < 0 ||
                part->firstIndex < 0)
                return false;
            if (int64_t(part->firstVertex) + part->vertexCount > record->vertexCount ||
                int64_t(part->firstIndex) + 3 * int64_t(part->triangleCount) > 3 * int64_t(record->triangleCount))
                return false;
            spent += 3 * int64_t(part->triangleCount);
            if (spent > budget)
                return false;
            const uint8_t* indices = geometry + record->indexOffset + 2 * int64_t(part->firstIndex);
            for (int64_t k = 0; k < 3 * int64_t(part->triangleCount); k++) {
                if (ReadU16(indices + 2 * k) >= part->vertexCount)
                    return false;
            }
            if (record->format & kModelVertexBones)
                skinned.Set(part->geometry, true);
        }
    }
    for (int32_t g = 0; g < geometryCount; g++) {
        if (!skinned.Get(g))
            continue;
        const KRModelGeometry* record = GetGeometry(g);
        const KRModelPalette* palette = GetPalette(record->palette);
        if (!palette)
            return false;
        const uint8_t* vertex = geometry + record->vertexOffset + KRModelBonesOffset(record->format);
        for (int32_t v = 0; v < record->vertexCount; v++, vertex += record->stride) {
            for (int k = 0; k < 4; k++) {
                if (ReadU16(vertex + 2 * k) >= palette->entryCount)
                    return false;
            }
        }
    }
    return true;
}

// The geometries kept by ReleaseGeometry must be whole inside the retained bytes, and those inside
// the block.
bool KRModelObject::CheckRetained()
{
    if (retainedGeometryCount < 0 || retainedGeometryCount > geometryCount || retainedGeometrySize > geometrySize)
        return false;
    if (retainedGeometrySize <= 0 || retainedGeometryCount == 0)
        return true;
    const KRModelGeometry* last = GetGeometry(retainedGeometryCount - 1);
    return int64_t(last->indexOffset) + 6 * int64_t(last->triangleCount) <= retainedGeometrySize;
}
