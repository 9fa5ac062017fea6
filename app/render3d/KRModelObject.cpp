/*
 * Loads a model file into heap blocks and serves pointers to the records inside them, without
 * copying the records out. Load reads the blocks in file order, then the walks fill in the offsets
 * that the accessors rely on. Block pointers, counts and table offsets are shared state: an
 * accessor answers null when its block is gone or an index is outside its count. Bone numbers are
 * rewritten in place by ResolveBoneIndices, at most once per load. Unload and the partial release
 * methods delete blocks, so record pointers taken earlier from a deleted block must not be used
 * afterwards.
 */
#include "app/render3d/KRModelObject.h"

#include <cstring>
#include <new>

#include "app/render3d/KRInflateRead.h"
#include "foundation/core/KRFlagArray.h"
#include "foundation/core/KRInflate.h"

namespace {

// A block of the header's size, zero-filled, read whole. The size is held to what the file can
// still deliver before anything is allocated for it. The block is handed out before it is read so
// that the caller frees it on failure.
bool ReadBlock(KRInflate& reader, int32_t size, uint8_t*& block)
{
    // Cleared first, so a refused size leaves null in the caller's field, which delete[] accepts.
    block = nullptr;
    // An absent block counts as success with a null pointer, so callers must test the pointer and
    // not just the result.
    if (size <= 0)
        return true;
    if (size > reader.GetRemaining())
        return false;
    block = new (std::nothrow) uint8_t[size]();
    return block && KRReadExact(reader, block, size);
}

// Record i of a table of count records starting at table in a block; null outside the table.
template <class T>
const T* TableRecord(const uint8_t* block, uint32_t table, int32_t count, int i)
{
    // The count alone is not enough: a table's count can be set while its block is absent from the
    // file.
    if (!block || i < 0 || i >= count)
        return nullptr;
    // For example, record 2 of a mesh table at offset 100 lies at 100 + 2 * 24 = 148. The records
    // are packed to one byte, so such an offset needs no alignment.
    return reinterpret_cast<const T*>(block + table + static_cast<uint32_t>(i) * sizeof(T));
}

} // namespace

KRModelObject::KRModelObject(const char* name) : KRObject(name) {}

KRModelObject::~KRModelObject()
{
    // A virtual call in a destructor runs this class's version, so a derived override of Unload is
    // not reached from here.
    Unload();
}

bool KRModelObject::Load(const char* path, const char* password)
{
    // Whatever was loaded before goes first, so even a null path leaves the object empty.
    Unload();
    if (!path)
        return false;
    KRInflate reader(KRContainerSignature);
    if (reader.Open(path, password) == 0)
        return false;
    KRModelHeader header;
    // The order matters: header is uninitialised until the read succeeds, and the short circuit
    // keeps magic and version from being looked at before that.
    bool ok = KRReadExact(reader, &header, sizeof(header)) && std::memcmp(header.magic, "KRmd", 4) == 0 &&
              header.version >= 2;
    if (ok) {
        // The counts are stored as the file gives them, because the walks below work on the
        // members. They are unproven until those walks pass; on failure Unload zeroes them again.
        materialCount = header.materialCount;
        meshCount = header.meshCount;
        boneCount = header.boneCount;
        paletteCount = header.paletteCount;
        animationCount = header.animationCount;
        channelCount = header.channelCount;
        objectCount = header.objectCount;
        geometryCount = header.geometryCount;
        retainedGeometryCount = header.retainedGeometryCount;
        retainedGeometrySize = header.retainedGeometrySize;
        fileCount = header.fileCount;
        // The blocks follow one another in the stream, so this order is the file's layout and
        // cannot be changed.
        ok = ReadBlock(reader, header.descriptionSize, description) && ReadBlock(reader, header.morphSize, morph) &&
             ReadBlock(reader, header.geometrySize, geometry) && ReadBlock(reader, header.fileBlockSize, files) &&
             KRSkipRest(reader);
        // An absent block gets size 0 even if the header held a negative number.
        descriptionSize = description ? header.descriptionSize : 0;
        morphSize = morph ? header.morphSize : 0;
        geometrySize = geometry ? header.geometrySize : 0;
        fileBlockSize = files ? header.fileBlockSize : 0;
    }
    // Closing gives the container's CRC verdict: a damaged file does not load.
    ok = reader.Close() && ok;
    // Each step runs only when the one before accepted its data.
    ok = ok && WalkDescription() && WalkGeometry() && WalkMorph() && WalkFiles() && CheckReferences();
    if (!ok) {
        Unload();
        return false;
    }
    if (name.IsEmpty())
        SetName(path);
    return true;
}

// A vertex shared by several parts, or seen by an earlier call, must not be turned a second time:
// its numbers would then be read as palette numbers again. So the numbers of every vertex of each
// skinned geometry that a part uses are turned once, after the load checked them all against the
// palette, and never again for this load.
bool KRModelObject::ResolveBoneIndices()
{
    // With nothing to turn this is a success, and the flag stays clear.
    if (bonesResolved || !geometry || !description)
        return true;
    KRFlagArray used;
    // The only allocation comes before any vertex is touched, so a failure leaves all numbers
    // palette-local and the call can be repeated.
    if (!used.SetSize(geometryCount))
        return false;
    // Marking first and turning afterwards makes two parts of the same geometry set one flag, so
    // its vertices are walked once.
    for (int m = 0; m < meshCount; m++) {
        const KRModelMesh* mesh = GetMesh(m);
        for (int p = 0; p < mesh->partCount; p++)
            used.Set(GetPart(m, p)->geometry, true);
    }
    for (int g = 0; g < geometryCount; g++) {
        const KRModelGeometry* record = GetGeometry(g);
        // Geometries that no part uses keep their palette-local numbers.
        if (!used.Get(g) || !(record->format & kModelVertexBones))
            continue;
        const uint8_t* entries = GetDescriptionData(GetPalette(record->palette)->entryOffset);
        uint8_t* vertex = geometry + record->vertexOffset + KRModelBonesOffset(record->format);
        for (int32_t v = 0; v < record->vertexCount; v++, vertex += record->stride) {
            for (int k = 0; k < 4; k++) {
                uint16_t number;
                // Copied bytewise because neither the vertex nor the palette entries need be
                // aligned.
                std::memcpy(&number, vertex + 2 * k, 2);
                int32_t bone;
                // With palette entries 7, 12, 30, the number 2 reads the four bytes at 8 and gives
                // bone 30, which replaces the 2 in the vertex.
                std::memcpy(&bone, entries + 4 * number, 4);
                const uint16_t low = static_cast<uint16_t>(bone);
                std::memcpy(vertex + 2 * k, &low, 2);
            }
        }
    }
    bonesResolved = true;
    return true;
}

void KRModelObject::Unload()
{
    // Each helper nulls what it deletes, so unloading twice is harmless.
    FreeEmbeddedFiles();
    ReleaseGeometry(true);
    FreeMorphData();
    delete[] description;
    description = nullptr;
    descriptionSize = 0;
    ClearTables();
}

void KRModelObject::ClearTables()
{
    materialCount = meshCount = boneCount = paletteCount = animationCount = channelCount = 0;
    objectCount = geometryCount = retainedGeometryCount = retainedGeometrySize = fileCount = 0;
    materialTable = meshTable = boneTable = paletteTable = animationTable = objectTable = 0;
    // A new load brings palette-local numbers again; a flag left set would make ResolveBoneIndices
    // skip them.
    bonesResolved = false;
}

void KRModelObject::FreeMorphData()
{
    // Geometry records keep their entry counts and offsets, which is why GetMorphEntries tests the
    // block as well.
    delete[] morph;
    morph = nullptr;
    morphSize = 0;
}

// The retained geometries' records and data come first in the block, and offsets are relative to
// it, so a shorter copy keeps them valid wherever it lands.
void KRModelObject::ReleaseGeometry(bool all)
{
    // Stays null when everything is to go, when nothing is retained and when the allocation fails;
    // all three end with no geometry.
    uint8_t* kept = nullptr;
    if (!all && geometry && retainedGeometrySize > 0)
        kept = new (std::nothrow) uint8_t[retainedGeometrySize];
    if (kept) {
        // Needs retainedGeometrySize to be no larger than the block. With 300 of 1000 bytes
        // retained, the first 300 move to a new block and the rest is dropped.
        std::memcpy(kept, geometry, static_cast<size_t>(retainedGeometrySize));
        geometrySize = retainedGeometrySize;
        geometryCount = retainedGeometryCount;
    } else {
        geometrySize = 0;
        geometryCount = 0;
    }
    delete[] geometry;
    geometry = kept;
    // Cleared only after the values were used above. With size 0, a second call takes the freeing
    // branch whatever its argument.
    retainedGeometryCount = 0;
    retainedGeometrySize = 0;
}

void KRModelObject::FreeEmbeddedFiles()
{
    delete[] files;
    files = nullptr;
    fileBlockSize = 0;
    // Materials may still name a texture by file index; with the count at 0, GetEmbeddedFile
    // answers null for it.
    fileCount = 0;
}

int KRModelObject::FindObject(const char* text, int start)
{
    if (!text)
        return -1;
    const size_t length = std::strlen(text);
    // A negative start means the beginning, and one past the end finds nothing. Passing the last
    // result plus one continues a search.
    for (int i = start < 0 ? 0 : start; i < objectCount; i++) {
        const KRModelSceneObject* object = GetSceneObject(i);
        // Lengths are compared first, so "Cam" does not match "Camera".
        if (static_cast<size_t>(object->nameLength) == length &&
            KRCompareNoCase(GetText(object->nameOffset), object->nameLength, text, object->nameLength) == 0)
            return i;
    }
    return -1;
}

int KRModelObject::FindObjectByType(int type, int start)
{
    for (int i = start < 0 ? 0 : start; i < objectCount; i++) {
        if (GetSceneObject(i)->type == type)
            return i;
    }
    return -1;
}

const KRModelMaterial* KRModelObject::GetMaterial(int i) const
{
    return TableRecord<KRModelMaterial>(description, materialTable, materialCount, i);
}

const KRModelMesh* KRModelObject::GetMesh(int i) const
{
    return TableRecord<KRModelMesh>(description, meshTable, meshCount, i);
}

const KRModelPart* KRModelObject::GetPart(int mesh, int part) const
{
    const KRModelMesh* record = GetMesh(mesh);
    // The part table belongs to its mesh, so a bad mesh index and a bad part index both give null.
    return record ? TableRecord<KRModelPart>(description, record->partOffset, record->partCount, part) : nullptr;
}

const KRModelBone* KRModelObject::GetBone(int i) const
{
    return TableRecord<KRModelBone>(description, boneTable, boneCount, i);
}

const KRModelPalette* KRModelObject::GetPalette(int i) const
{
    return TableRecord<KRModelPalette>(description, paletteTable, paletteCount, i);
}

const KRModelAnimation* KRModelObject::GetAnimation(int i) const
{
    return TableRecord<KRModelAnimation>(description, animationTable, animationCount, i);
}

const KRModelBoneTrack* KRModelObject::GetBoneTrack(int animation, int track) const
{
    const KRModelAnimation* record = GetAnimation(animation);
    return record ? TableRecord<KRModelBoneTrack>(description, record->boneTrackOffset, record->boneTrackCount, track)
                  : nullptr;
}

const KRModelKeyTrack* KRModelObject::GetVisibilityTrack(int animation, int track) const
{
    const KRModelAnimation* record = GetAnimation(animation);
    return record ? TableRecord<KRModelKeyTrack>(description, record->visibilityTrackOffset,
                                                 record->visibilityTrackCount, track)
                  : nullptr;
}

const KRModelKeyTrack* KRModelObject::GetChannelTrack(int animation, int track) const
{
    const KRModelAnimation* record = GetAnimation(animation);
    return record ? TableRecord<KRModelKeyTrack>(description, record->channelTrackOffset, record->channelTrackCount,
                                                 track)
                  : nullptr;
}

const KRModelSceneObject* KRModelObject::GetSceneObject(int i) const
{
    return TableRecord<KRModelSceneObject>(description, objectTable, objectCount, i);
}

const KRModelGeometry* KRModelObject::GetGeometry(int i) const
{
    // Geometry records open their block, hence table offset 0.
    return TableRecord<KRModelGeometry>(geometry, 0, geometryCount, i);
}

const KRModelEmbeddedFile* KRModelObject::GetEmbeddedFile(int i) const
{
    return TableRecord<KRModelEmbeddedFile>(files, 0, fileCount, i);
}

const char* KRModelObject::GetText(uint32_t nameOffset) const
{
    // The offset is not tested, so it must come from a record's nameOffset.
    return description ? reinterpret_cast<const char*>(description + nameOffset) : nullptr;
}

KRString KRModelObject::GetRecordName(uint32_t nameOffset, int32_t nameLength) const
{
    KRString text;
    if (!description || nameLength < 0)
        return text;
    text.Resize(nameLength);
    // The copy is made only if the string really got the requested length.
    if (text.GetData() && text.GetLength() == nameLength)
        std::memcpy(text.GetData(), description + nameOffset, static_cast<size_t>(nameLength));
    return text;
}

const uint8_t* KRModelObject::GetDescriptionData(uint32_t offset) const
{
    return description ? description + offset : nullptr;
}

uint8_t* KRModelObject::GetGeometryData(uint32_t offset) const
{
    // Writable, and not bounds-tested. The pointer dies when ReleaseGeometry replaces the block,
    // even for retained geometries.
    return geometry ? geometry + offset : nullptr;
}

const uint8_t* KRModelObject::GetMorphData(uint32_t offset) const
{
    return morph ? morph + offset : nullptr;
}

const uint8_t* KRModelObject::GetFileData(uint32_t offset) const
{
    return files ? files + offset : nullptr;
}

const KRModelMorphEntry* KRModelObject::GetMorphEntries(int g) const
{
    const KRModelGeometry* record = GetGeometry(g);
    // The count decides, not the offset, which is 0 for a geometry without entries and would point
    // at the start of the block.
    if (!record || !morph || record->morphEntryCount <= 0)
        return nullptr;
    return reinterpret_cast<const KRModelMorphEntry*>(morph + record->morphEntryOffset);
}
