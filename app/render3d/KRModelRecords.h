#pragma once

#include <cstdint>

// The records of a krm model file as they lie in its blocks, little-endian. Records follow names of
// any length, so they are byte-aligned and read in place. Offset fields hold block-relative byte
// offsets that the reader computes from the layout; whatever the file stored there is ignored.
#pragma pack(push, 1)

// The first 68 bytes: magic, version and the table counts and block sizes. A block of size 0 or
// less is absent.
struct KRModelHeader {
    char magic[4]; // "KRmd"
    uint32_t version;
    int32_t materialCount;
    int32_t meshCount;
    int32_t boneCount;
    int32_t paletteCount;
    int32_t animationCount;
    int32_t channelCount;
    int32_t objectCount;
    int32_t geometryCount;
    int32_t retainedGeometryCount;
    int32_t fileCount;
    int32_t descriptionSize;
    int32_t morphSize;
    int32_t geometrySize;
    int32_t retainedGeometrySize;
    int32_t fileBlockSize;
};

struct KRModelMaterial {
    uint32_t nameOffset;
    int32_t nameLength;
    uint32_t colour; // byte 0 red, 1 green, 2 blue, 3 alpha
    float diffuse;
    float ambient;
    float specular;
    float specularPower;
    float emissive;
    int32_t texture; // embedded file index, negative for none
};

// Mesh flags.
constexpr uint32_t kModelMeshVisible = 1;

struct KRModelMesh {
    uint32_t nameOffset;
    int32_t nameLength;
    int32_t partCount;
    uint32_t partOffset;
    uint32_t flags;
    int32_t reserved;
};

// A run of triangles of one geometry. Index values are vertex numbers relative to firstVertex.
struct KRModelPart {
    int32_t geometry;
    int32_t vertexCount;
    int32_t firstVertex;
    int32_t triangleCount;
    int32_t firstIndex; // counted in indices
    int32_t reserved;
    int32_t material; // negative, or past the material table, for none
};

struct KRModelBone {
    uint32_t nameOffset;
    int32_t nameLength;
    int32_t parent; // negative for a root; always below the bone's own index
    float bindOffset[3];
    float jointOffset[3];
};

struct KRModelPalette {
    int32_t entryCount;
    uint32_t entryOffset; // entryCount i32 bone indexes
};

// Key forms of an animation.
constexpr int32_t kModelKeyCurve = 1;

struct KRModelAnimation {
    uint32_t nameOffset;
    int32_t nameLength;
    float startTime;
    float endTime;
    int32_t positionForm; // kModelKeyCurve, any other value linear
    int32_t rotationForm;
    int32_t scaleForm;
    int32_t channelForm;
    int32_t boneTrackCount;
    uint32_t boneTrackOffset;
    int32_t visibilityTrackCount;
    uint32_t visibilityTrackOffset;
    int32_t channelTrackCount;
    uint32_t channelTrackOffset;
};

// The last four fields are working state that the file shares between every pose of a model; the
// instances keep their own and leave these alone.
struct KRModelBoneTrack {
    int32_t bone;
    int32_t positionKeyCount;
    uint32_t positionKeyOffset;
    int32_t rotationKeyCount;
    uint32_t rotationKeyOffset;
    int32_t scaleKeyCount;
    uint32_t scaleKeyOffset;
    float lastTime;
    int32_t positionCursor;
    int32_t rotationCursor;
    int32_t scaleCursor;
};

// A visibility track (target: a mesh) or a channel track (target: a morph channel).
struct KRModelKeyTrack {
    int32_t target;
    int32_t keyCount;
    uint32_t keyOffset;
    float lastTime;
    int32_t cursor;
};

// Keys: times are whole time units. The tangents or control quaternions of a key belong to the
// segment that starts at it.
struct KRModelKeyCurve3 {
    int32_t time;
    float value[3];
    float tangentA[3];
    float tangentB[3];
};

struct KRModelKeyLinear3 {
    int32_t time;
    float value[3];
};

struct KRModelKeySquad {
    int32_t time;
    float q[4]; // x, y, z, w
    float a[4];
    float b[4];
};

struct KRModelKeySlerp {
    int32_t time;
    float q[4];
};

struct KRModelKeyCurve1 {
    int32_t time;
    float value;
    float tangentA;
    float tangentB;
};

struct KRModelKeyLinear1 {
    int32_t time;
    float value;
};

struct KRModelKeyInteger {
    int32_t time;
    int32_t value;
};

// Object types that carry data, and the size of one element of each.
enum KRModelObjectType : int32_t {
    kModelObjectCamera = 0,
    kModelObjectDirLights = 1,
    kModelObjectAmbient = 6,
};

struct KRModelSceneObject {
    uint32_t nameOffset;
    int32_t nameLength;
    int32_t type;
    int32_t elementCount;
    uint32_t dataOffset; // 0 for a type without data
};

struct KRModelCameraElement {
    float position[3];
    float direction[3];
    float up[3];
    float distance;
};

// Colours: alpha (intensity) in bits 24 to 31, red 16 to 23, green 8 to 15, blue 0 to 7.
struct KRModelDirLightsElement {
    int32_t count; // at most 4 are used
    float direction[4][3];
    uint32_t colour[4];
};

// Vertex format bits.
constexpr uint32_t kModelVertexNormal = 1;
constexpr uint32_t kModelVertexColour = 2;
constexpr uint32_t kModelVertexTexCoord = 4;
constexpr uint32_t kModelVertexBones = 8;

// Morph flag bits; a record holds position, normal, colour, then texture coordinates.
constexpr uint32_t kModelMorphPosition = 1;
constexpr uint32_t kModelMorphNormal = 2;
constexpr uint32_t kModelMorphTexCoord = 4;
constexpr uint32_t kModelMorphColour = 8;

struct KRModelGeometry {
    int32_t palette;
    int32_t reserved;
    uint32_t format;
    int32_t stride;
    int32_t vertexCount;
    uint32_t vertexOffset;
    int32_t triangleCount;
    uint32_t indexOffset; // three u16 per triangle
    uint32_t morphFlags;
    int32_t morphRecordSize;
    int32_t morphEntryCount; // entry i belongs to vertex i
    uint32_t morphEntryOffset; // inside the morph block; 0 without entries
};

// The morph records of one vertex: the base, then the targets, each led by an i32 channel index. An
// entry without records leaves its vertex as it is.
struct KRModelMorphEntry {
    int32_t recordCount;
    uint32_t recordOffset;
};

struct KRModelEmbeddedFile {
    int32_t size;
    uint32_t offset;
};

#pragma pack(pop)

static_assert(sizeof(KRModelHeader) == 68);
static_assert(sizeof(KRModelMaterial) == 36);
static_assert(sizeof(KRModelMesh) == 24);
static_assert(sizeof(KRModelPart) == 28);
static_assert(sizeof(KRModelBone) == 36);
static_assert(sizeof(KRModelPalette) == 8);
static_assert(sizeof(KRModelAnimation) == 56);
static_assert(sizeof(KRModelBoneTrack) == 44);
static_assert(sizeof(KRModelKeyTrack) == 20);
static_assert(sizeof(KRModelKeyCurve3) == 40);
static_assert(sizeof(KRModelKeyLinear3) == 16);
static_assert(sizeof(KRModelKeySquad) == 52);
static_assert(sizeof(KRModelKeySlerp) == 20);
static_assert(sizeof(KRModelKeyCurve1) == 16);
static_assert(sizeof(KRModelKeyLinear1) == 8);
static_assert(sizeof(KRModelKeyInteger) == 8);
static_assert(sizeof(KRModelSceneObject) == 20);
static_assert(sizeof(KRModelCameraElement) == 40);
static_assert(sizeof(KRModelDirLightsElement) == 68);
static_assert(sizeof(KRModelGeometry) == 48);
static_assert(sizeof(KRModelMorphEntry) == 8);
static_assert(sizeof(KRModelEmbeddedFile) == 8);

// Where the parts of a vertex lie inside its stride: position and normal always, then colour,
// texture coordinates and the bone block (four u16 bone numbers, four f32 weights) by format.
constexpr int32_t kModelVertexColourAt = 24;
int32_t KRModelTexCoordOffset(uint32_t format);
int32_t KRModelBonesOffset(uint32_t format);
// The bytes a vertex of the format needs at least.
int32_t KRModelVertexSize(uint32_t format);
// The bytes a morph record of the flags needs at least, channel index included.
int32_t KRModelMorphRecordSize(uint32_t flags);
