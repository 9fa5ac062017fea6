#pragma once

#include <cstdint>

#include "app/render3d/KRModelRecords.h"
#include "foundation/core/KRObject.h"

// A krm model file loaded whole: four owned blocks (description, morph, geometry, embedded files)
// whose records are used in place. Load checks every record, name, key, vertex, index and file to
// lie inside its block and every index to address something that exists, so the accessors below
// hand out records that can be followed without further bounds tests. Shared by reference count.
class KRModelObject : public KRObject {
public:
    explicit KRModelObject(const char* name = "");
    ~KRModelObject() override;

    // Reads the file (a 0xFA41 container, or the same bytes plain). False, and the object empty, for
    // a file that cannot be read, fails its CRC, or is not a well-formed model. The object takes the
    // path as its name when it has none.
    virtual bool Load(const char* path, const char* password);
    // Turns the palette-local bone numbers of every skinned part's vertices into bone indexes. Each
    // vertex is turned once, however often this runs and however many parts share it. False only
    // when memory runs out (nothing is then changed).
    virtual bool ResolveBoneIndices();
    // Frees every block and forgets every table.
    virtual void Unload();
    virtual void FreeMorphData();
    // With all false and a retained size in the file, keeps only the retained geometries (their
    // records and data lie at the start of the block); otherwise frees the geometry block. Either
    // way a second call frees it.
    virtual void ReleaseGeometry(bool all);
    virtual void FreeEmbeddedFiles();
    // The first object at or after start whose name equals name ignoring ASCII case, or -1.
    virtual int FindObject(const char* name, int start);
    // The first object at or after start of the type, or -1.
    virtual int FindObjectByType(int type, int start);

    int GetMaterialCount() const { return materialCount; }
    int GetMeshCount() const { return meshCount; }
    int GetBoneCount() const { return boneCount; }
    int GetPaletteCount() const { return paletteCount; }
    int GetAnimationCount() const { return animationCount; }
    int GetChannelCount() const { return channelCount; }
    int GetObjectCount() const { return objectCount; }
    int GetGeometryCount() const { return geometryCount; }
    int GetEmbeddedFileCount() const { return fileCount; }
    int GetRetainedGeometryCount() const { return retainedGeometryCount; }
    int32_t GetRetainedGeometrySize() const { return retainedGeometrySize; }

    // Records by index; null outside their table.
    const KRModelMaterial* GetMaterial(int i) const;
    const KRModelMesh* GetMesh(int i) const;
    const KRModelPart* GetPart(int mesh, int part) const;
    const KRModelBone* GetBone(int i) const;
    const KRModelPalette* GetPalette(int i) const;
    const KRModelAnimation* GetAnimation(int i) const;
    const KRModelBoneTrack* GetBoneTrack(int animation, int track) const;
    const KRModelKeyTrack* GetVisibilityTrack(int animation, int track) const;
    const KRModelKeyTrack* GetChannelTrack(int animation, int track) const;
    const KRModelSceneObject* GetSceneObject(int i) const;
    const KRModelGeometry* GetGeometry(int i) const;
    const KRModelEmbeddedFile* GetEmbeddedFile(int i) const;

    // A name's bytes (zero-terminated) in the description block, null without the block.
    const char* GetText(uint32_t nameOffset) const;
    // The name of a record as a string.
    KRString GetRecordName(uint32_t nameOffset, int32_t nameLength) const;
    // Bytes at a block-relative offset: keys, palette entries and object data in the description,
    // vertices and indices in the geometry block, entries and records in the morph block, and the
    // embedded files' bytes. Null without the block.
    const uint8_t* GetDescriptionData(uint32_t offset) const;
    uint8_t* GetGeometryData(uint32_t offset) const;
    const uint8_t* GetMorphData(uint32_t offset) const;
    const uint8_t* GetFileData(uint32_t offset) const;
    // The morph entries of a geometry, null when it has none or the morph data was freed.
    const KRModelMorphEntry* GetMorphEntries(int geometry) const;

    int32_t GetDescriptionSize() const { return descriptionSize; }
    int32_t GetMorphSize() const { return morphSize; }
    int32_t GetGeometrySize() const { return geometrySize; }
    int32_t GetFileBlockSize() const { return fileBlockSize; }

private:
    // The layout walks of Load (KRModelLayout.cpp): each computes the offset fields of one block and
    // refuses what does not fit in it or addresses what does not exist.
    bool WalkDescription();
    bool WalkGeometry();
    bool WalkMorph();
    bool WalkFiles();
    bool CheckReferences();
    bool CheckParts();
    bool CheckRetained();

    void ClearTables();

    uint8_t* description = nullptr;
    uint8_t* morph = nullptr;
    uint8_t* geometry = nullptr;
    uint8_t* files = nullptr;
    int32_t descriptionSize = 0;
    int32_t morphSize = 0;
    int32_t geometrySize = 0;
    int32_t fileBlockSize = 0;

    int32_t materialCount = 0;
    int32_t meshCount = 0;
    int32_t boneCount = 0;
    int32_t paletteCount = 0;
    int32_t animationCount = 0;
    int32_t channelCount = 0;
    int32_t objectCount = 0;
    int32_t geometryCount = 0;
    int32_t retainedGeometryCount = 0;
    int32_t retainedGeometrySize = 0;
    int32_t fileCount = 0;

    // Where each description table starts.
    uint32_t materialTable = 0;
    uint32_t meshTable = 0;
    uint32_t boneTable = 0;
    uint32_t paletteTable = 0;
    uint32_t animationTable = 0;
    uint32_t objectTable = 0;

    // Set once ResolveBoneIndices has turned the bone numbers of this load.
    bool bonesResolved = false;
};
