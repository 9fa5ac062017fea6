/*
 * Turns an in-memory Model into the bytes of a krm file. Write first builds the description,
 * morph, geometry and file blocks, each in a ByteWriter of its own, because the header in front of
 * them states their sizes. It then writes the 68-byte header and appends the blocks in that order,
 * which moves their recorded field offsets to places in the whole file. Nothing is checked on the
 * way, so a test can describe a model whose counts and data disagree. Sample supplies a full model
 * to start from, and PatchI32 changes a written file afterwards.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../document/ContainerBytes.h"

// A writer of krm model files for the tests (the program has none). It lays the blocks out as the
// format says, independently of the reader's record types, and fills every offset field and every
// track's working state with junk, which the reader must ignore. It also remembers where each 4-byte
// field landed, for the mutation tests.

namespace krm {

// What every offset field and working-state field is written as.
constexpr uint32_t kJunkOffset = 0xDEADBEEF;
constexpr float kJunkTime = 123.0f;
constexpr int32_t kJunkCursor = 7;

// A key: its time, then its values as the key form stores them (3 for a linear position, 10 for a
// curve position, 4 or 12 for rotations, 1 or 3 for channels).
struct Key {
    int32_t time = 0;
    // The file stores no length for this vector: ByteWriter::Key writes as many floats as it
    // holds, and nothing compares that with the animation's form. A number of values that does not
    // fit the form shifts all the data behind the key.
    std::vector<float> values;
};

struct IntKey {
    int32_t time = 0;
    int32_t value = 0;
};

struct Material {
    std::string name;
    uint32_t colour = 0xFF808080;
    float diffuse = 0.6f, ambient = 0.3f, specular = 0.5f, specularPower = 5.0f, emissive = 0.1f;
    int32_t texture = -1;
};

// Sample fills this struct by position, as in {0, 3, 1, 1, 6, 1}: geometry 0, 3 vertices from
// vertex 1, 1 triangle from index 6, material 1. The members share one type, so reordering them
// would still compile and silently change the files. firstIndex counts indices, not triangles: the
// 2 triangles of the part before use indices 0 to 5.
struct Part {
    int32_t geometry = 0;
    int32_t vertexCount = 0;
    int32_t firstVertex = 0;
    int32_t triangleCount = 0;
    int32_t firstIndex = 0;
    int32_t material = -1;
};

struct Mesh {
    std::string name;
    uint32_t flags = 1;
    std::vector<Part> parts;
    // When set, written in place of parts.size().
    bool overridePartCount = false;
    // The parts themselves are still written in full, so the mesh record can state, say, 1000
    // parts while 2 follow.
    int32_t partCount = 0;
};

struct Bone {
    std::string name;
    int32_t parent = -1;
    float bind[3] = {};
    float joint[3] = {};
};

struct BoneTrack {
    int32_t bone = 0;
    std::vector<Key> position, rotation, scale;
};

struct VisibilityTrack {
    int32_t mesh = 0;
    std::vector<IntKey> keys;
};

struct ChannelTrack {
    int32_t channel = 0;
    std::vector<Key> keys;
};

struct Animation {
    std::string name;
    float start = 0.0f, end = 10.0f;
    int32_t positionForm = 0, rotationForm = 0, scaleForm = 0, channelForm = 0;
    std::vector<BoneTrack> bones;
    std::vector<VisibilityTrack> visibility;
    std::vector<ChannelTrack> channels;
};

struct SceneObject {
    std::string name;
    int32_t type = 4;
    // Written as given and not derived from data, which goes into the file without a size of its
    // own. Sample's "Marker" states 5 elements and has no bytes at all.
    int32_t elementCount = 0;
    std::string data; // the elements' bytes
};

// A morph record: the channel index, then the components' floats.
struct MorphRecord {
    int32_t channel = 0;
    std::vector<float> values;
};

struct Geometry {
    int32_t palette = -1;
    uint32_t format = 0;
    int32_t stride = 24;
    int32_t vertexCount = 0;
    std::string vertices; // vertexCount × stride bytes
    std::vector<uint16_t> indices; // three per triangle
    uint32_t morphFlags = 0;
    int32_t morphRecordSize = 0;
    // The outer size becomes the geometry's entry count and may be smaller than vertexCount:
    // Sample has 2 entries for 4 vertices. A record takes 4 bytes for the channel and 4 for each
    // float, so 4 floats need a morphRecordSize of 20, which the caller has to set to match.
    std::vector<std::vector<MorphRecord>> morph; // one entry per vertex, from vertex 0
};

struct Model {
    uint32_t version = 2;
    std::vector<Material> materials;
    std::vector<Mesh> meshes;
    std::vector<Bone> bones;
    std::vector<std::vector<int32_t>> palettes;
    std::vector<Animation> animations;
    int32_t channelCount = 0;
    std::vector<SceneObject> objects;
    std::vector<Geometry> geometries;
    std::vector<std::string> files;
    // Geometries kept by ReleaseGeometry; a negative retained size is replaced by the end of the last
    // retained geometry's data.
    int32_t retainedCount = 0;
    int32_t retainedSize = 0;
    // Bytes after the last block.
    std::string trailing;
};

// The written plain bytes, where every 4-byte field landed, and the header's offsets of its fields.
struct Written {
    std::string plain;
    std::vector<size_t> fields;
};

// Header field offsets.
constexpr size_t kVersionAt = 4;
// These offsets count from the start of the file, behind the 4 signature bytes. Write puts 16
// fields there, at 4 to 64, so the first block starts at 68. A field inserted in Write moves the
// constants after it.
constexpr size_t kMaterialCountAt = 8;
constexpr size_t kMeshCountAt = 12;
constexpr size_t kBoneCountAt = 16;
constexpr size_t kChannelCountAt = 28;
constexpr size_t kGeometryCountAt = 36;
constexpr size_t kRetainedCountAt = 40;
constexpr size_t kDescriptionSizeAt = 48;
constexpr size_t kGeometrySizeAt = 56;
constexpr size_t kRetainedSizeAt = 60;

// Collects bytes in the machine's own byte order, with the offset of each value that went through
// Field. U16, Bytes and Name add bytes without an offset, so the signature, names, vertices,
// indices and object data do not appear in fields, even where they hold 4-byte values.
class ByteWriter {
public:
    std::string bytes;
    std::vector<size_t> fields;

    void I32(int32_t v) { Field(&v); }
    void U32(uint32_t v) { Field(&v); }
    void F32(float v) { Field(&v); }
    void U16(uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); }
    void Bytes(const std::string& s) { bytes += s; }
    // The terminator is not part of the length that the records state: "Skin" is recorded as 4 and
    // takes 5 bytes. An empty name still takes one byte.
    void Name(const std::string& s)
    {
        bytes += s;
        bytes += '\0';
    }
    // Inside this class the plain name Key means this method, so the struct has to be written as
    // krm::Key.
    void Key(const krm::Key& key)
    {
        I32(key.time);
        for (float v : key.values)
            F32(v);
    }
    // The other writer's offsets count from its own start, so they are raised by the present size
    // before its bytes are added. With 68 bytes here, a field at 4 is recorded as 72; after the
    // append the size would already be too large.
    void Append(const ByteWriter& other)
    {
        for (size_t f : other.fields)
            fields.push_back(bytes.size() + f);
        bytes += other.bytes;
    }

private:
    void Field(const void* v)
    {
        fields.push_back(bytes.size());
        bytes.append(static_cast<const char*>(v), 4);
    }
};

// Each table is a run of fixed-size records for all items, followed by their names or sub-tables
// in the same item order. With junk in the offset fields, only the counts and this order tell
// where something lies, so swapping two loops produces a different format.
inline ByteWriter WriteDescription(const Model& model)
{
    ByteWriter w;
    for (const Material& m : model.materials) {
        w.U32(kJunkOffset);
        w.I32(int32_t(m.name.size()));
        w.U32(m.colour);
        w.F32(m.diffuse);
        w.F32(m.ambient);
        w.F32(m.specular);
        w.F32(m.specularPower);
        w.F32(m.emissive);
        w.I32(m.texture);
    }
    for (const Material& m : model.materials)
        w.Name(m.name);
    // Names are not padded, so the fields from here on may be unaligned. Sample's two material
    // records take 72 bytes and their names 5 + 6, which puts the first mesh record at byte 83 of
    // the block.
    for (const Mesh& m : model.meshes) {
        w.U32(kJunkOffset);
        w.I32(int32_t(m.name.size()));
        w.I32(m.overridePartCount ? m.partCount : int32_t(m.parts.size()));
        w.U32(kJunkOffset);
        w.U32(m.flags);
        w.I32(0);
    }
    for (const Mesh& m : model.meshes)
        w.Name(m.name);
    for (const Mesh& m : model.meshes) {
        for (const Part& p : m.parts) {
            w.I32(p.geometry);
            w.I32(p.vertexCount);
            w.I32(p.firstVertex);
            w.I32(p.triangleCount);
            w.I32(p.firstIndex);
            w.I32(0);
            w.I32(p.material);
        }
    }
    for (const Bone& b : model.bones) {
        w.U32(kJunkOffset);
        w.I32(int32_t(b.name.size()));
        w.I32(b.parent);
        for (float v : b.bind)
            w.F32(v);
        for (float v : b.joint)
            w.F32(v);
    }
    for (const Bone& b : model.bones)
        w.Name(b.name);
    for (const auto& palette : model.palettes) {
        w.I32(int32_t(palette.size()));
        w.U32(kJunkOffset);
    }
    for (const auto& palette : model.palettes) {
        for (int32_t bone : palette)
            w.I32(bone);
    }
    for (const Animation& a : model.animations) {
        w.U32(kJunkOffset);
        w.I32(int32_t(a.name.size()));
        w.F32(a.start);
        w.F32(a.end);
        w.I32(a.positionForm);
        w.I32(a.rotationForm);
        w.I32(a.scaleForm);
        w.I32(a.channelForm);
        w.I32(int32_t(a.bones.size()));
        w.U32(kJunkOffset);
        w.I32(int32_t(a.visibility.size()));
        w.U32(kJunkOffset);
        w.I32(int32_t(a.channels.size()));
        w.U32(kJunkOffset);
    }
    for (const Animation& a : model.animations)
        w.Name(a.name);
    for (const Animation& a : model.animations) {
        for (const BoneTrack& t : a.bones) {
            w.I32(t.bone);
            w.I32(int32_t(t.position.size()));
            w.U32(kJunkOffset);
            w.I32(int32_t(t.rotation.size()));
            w.U32(kJunkOffset);
            w.I32(int32_t(t.scale.size()));
            w.U32(kJunkOffset);
            w.F32(kJunkTime);
            w.I32(kJunkCursor);
            w.I32(kJunkCursor);
            w.I32(kJunkCursor);
        }
    }
    // The kind is the outermost loop, so the position keys of all animations come first, then all
    // rotation keys, then all scale keys. Sample gives 3 position keys of 16 bytes, two for bone 0
    // and one for bone 1, then one rotation key of 20 bytes and no scale keys.
    for (int kind = 0; kind < 3; kind++) {
        for (const Animation& a : model.animations) {
            for (const BoneTrack& t : a.bones) {
                for (const krm::Key& k : kind == 0 ? t.position : (kind == 1 ? t.rotation : t.scale))
                    w.Key(k);
            }
        }
    }
    for (const Animation& a : model.animations) {
        for (const VisibilityTrack& t : a.visibility) {
            w.I32(t.mesh);
            w.I32(int32_t(t.keys.size()));
            w.U32(kJunkOffset);
            w.F32(kJunkTime);
            w.I32(kJunkCursor);
        }
    }
    for (const Animation& a : model.animations) {
        for (const VisibilityTrack& t : a.visibility) {
            for (const IntKey& k : t.keys) {
                w.I32(k.time);
                w.I32(k.value);
            }
        }
    }
    for (const Animation& a : model.animations) {
        for (const ChannelTrack& t : a.channels) {
            w.I32(t.channel);
            w.I32(int32_t(t.keys.size()));
            w.U32(kJunkOffset);
            w.F32(kJunkTime);
            w.I32(kJunkCursor);
        }
    }
    for (const Animation& a : model.animations) {
        for (const ChannelTrack& t : a.channels) {
            for (const krm::Key& k : t.keys)
                w.Key(k);
        }
    }
    for (const SceneObject& o : model.objects) {
        w.U32(kJunkOffset);
        w.I32(int32_t(o.name.size()));
        w.I32(o.type);
        w.I32(o.elementCount);
        w.U32(kJunkOffset);
    }
    for (const SceneObject& o : model.objects)
        w.Name(o.name);
    for (const SceneObject& o : model.objects)
        w.Bytes(o.data);
    return w;
}

// The entry heads of all geometries come before the first record, so the records of one geometry
// do not follow its own heads directly. Sample gives 2 heads of 8 bytes and 3 records of 20, 76
// bytes in all; a model without morph entries gives an empty block.
inline ByteWriter WriteMorph(const Model& model)
{
    ByteWriter w;
    for (const Geometry& g : model.geometries) {
        for (const auto& entry : g.morph) {
            w.I32(int32_t(entry.size()));
            w.U32(kJunkOffset);
        }
    }
    for (const Geometry& g : model.geometries) {
        for (const auto& entry : g.morph) {
            for (const MorphRecord& r : entry) {
                w.I32(r.channel);
                for (float v : r.values)
                    w.F32(v);
            }
        }
    }
    return w;
}

// The geometry block, and the end of each geometry's data inside it.
inline ByteWriter WriteGeometry(const Model& model, std::vector<int32_t>& ends)
{
    ByteWriter w;
    for (const Geometry& g : model.geometries) {
        w.I32(g.palette);
        w.I32(0);
        w.U32(g.format);
        w.I32(g.stride);
        w.I32(g.vertexCount);
        w.U32(kJunkOffset);
        // The division rounds down while all indices are still written: 7 indices would be stated
        // as 2 triangles and take 14 bytes.
        w.I32(int32_t(g.indices.size() / 3));
        w.U32(kJunkOffset);
        w.U32(g.morphFlags);
        w.I32(g.morphRecordSize);
        w.I32(int32_t(g.morph.size()));
        w.U32(kJunkOffset);
    }
    for (const Geometry& g : model.geometries) {
        w.Bytes(g.vertices);
        for (uint16_t i : g.indices)
            w.U16(i);
        // The end counts from the start of the block and so includes the 48-byte heads of all
        // geometries. For Sample the heads take 96 bytes and the first geometry 4 × 64 + 9 × 2 =
        // 274, so the ends are 370 and 448.
        ends.push_back(int32_t(w.bytes.size()));
    }
    return w;
}

inline ByteWriter WriteFiles(const Model& model)
{
    ByteWriter w;
    for (const std::string& f : model.files) {
        w.I32(int32_t(f.size()));
        w.U32(kJunkOffset);
    }
    for (const std::string& f : model.files)
        w.Bytes(f);
    return w;
}

inline Written Write(const Model& model)
{
    const ByteWriter description = WriteDescription(model);
    const ByteWriter morph = WriteMorph(model);
    std::vector<int32_t> ends;
    const ByteWriter geometry = WriteGeometry(model, ends);
    const ByteWriter files = WriteFiles(model);
    int32_t retainedSize = model.retainedSize;
    // Sample's -1 with a count of 1 becomes ends[0], 370. The count must not exceed the number of
    // geometries here, as the index is not checked. A size of zero or more is written unchanged,
    // even if it fits no geometry's end.
    if (retainedSize < 0)
        retainedSize = model.retainedCount > 0 ? ends[size_t(model.retainedCount - 1)] : 0;

    ByteWriter w;
    w.Bytes("KRmd");
    w.U32(model.version);
    w.I32(int32_t(model.materials.size()));
    w.I32(int32_t(model.meshes.size()));
    w.I32(int32_t(model.bones.size()));
    w.I32(int32_t(model.palettes.size()));
    w.I32(int32_t(model.animations.size()));
    w.I32(model.channelCount);
    w.I32(int32_t(model.objects.size()));
    w.I32(int32_t(model.geometries.size()));
    w.I32(model.retainedCount);
    w.I32(int32_t(model.files.size()));
    w.I32(int32_t(description.bytes.size()));
    w.I32(int32_t(morph.bytes.size()));
    w.I32(int32_t(geometry.bytes.size()));
    w.I32(retainedSize);
    w.I32(int32_t(files.bytes.size()));
    w.Append(description);
    w.Append(morph);
    w.Append(geometry);
    w.Append(files);
    w.Bytes(model.trailing);
    return {w.bytes, w.fields};
}

// Overwrites 4 bytes in place, so the length and all recorded offsets stay valid. The range from
// at to at + 4 must lie within the string; memcpy also copes with unaligned fields.
inline void PatchI32(std::string& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// One vertex of the layout the format names: position, normal, then colour, texture coordinates and
// bone block by format, padded with 0xEE to the stride.
struct Vertex {
    float position[3] = {};
    float normal[3] = {0.0f, 0.0f, 1.0f};
    uint32_t colour = 0xFFFFFFFF;
    float uv[2] = {};
    uint16_t bones[4] = {};
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

// Position and normal take 24 bytes, and the format bits 2, 4 and 8 add 4, 8 and 24. Format 14
// therefore gives 60 bytes, and a stride of 64 adds 4 bytes of padding. A stride below the size of
// the fields does not cut them.
inline std::string VertexBytes(const Vertex& v, uint32_t format, int32_t stride)
{
    std::string out(reinterpret_cast<const char*>(v.position), 12);
    out.append(reinterpret_cast<const char*>(v.normal), 12);
    if (format & 2)
        out.append(reinterpret_cast<const char*>(&v.colour), 4);
    if (format & 4)
        out.append(reinterpret_cast<const char*>(v.uv), 8);
    if (format & 8) {
        out.append(reinterpret_cast<const char*>(v.bones), 8);
        out.append(reinterpret_cast<const char*>(v.weights), 16);
    }
    if (int32_t(out.size()) < stride)
        out.append(size_t(stride) - out.size(), '\xEE');
    return out;
}

// A model that uses every table: two materials; a mesh "Body" of two parts that share vertices of a
// skinned, morphed geometry and a hidden mesh "Hat" over a plain one; a two-bone chain with a palette
// that swaps the bone numbers; an animation with bone, visibility and channel tracks; a camera, a
// light group, an ambient colour and an object without data; two embedded files; the first geometry
// retained.
inline Model Sample()
{
    Model m;
    m.materials = {{"Skin", 0xFF0000FF, 0.6f, 0.3f, 0.5f, 5.0f, 0.1f, 0}, {"Cloth"}};
    m.meshes = {{"Body", 1, {{0, 4, 0, 2, 0, 0}, {0, 3, 1, 1, 6, 1}}}, {"Hat", 0, {{1, 3, 0, 1, 0, 5}}}};
    m.bones = {{"Root", -1, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
               {"Arm", 0, {0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}}};
    m.palettes = {{1, 0}};
    m.channelCount = 1;

    Geometry skinned;
    skinned.palette = 0;
    skinned.format = 2 | 4 | 8;
    skinned.stride = 64;
    skinned.vertexCount = 4;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        Vertex v;
        v.position[0] = corners[i][0];
        v.position[1] = corners[i][1];
        // Even corners name bone slots 0 and 1, odd corners 1 and 0, at weights 0.75 and 0.25, so
        // neighbouring vertices differ in their main bone.
        v.bones[0] = uint16_t(i % 2);
        v.bones[1] = uint16_t(1 - i % 2);
        v.weights[0] = 0.75f;
        v.weights[1] = 0.25f;
        skinned.vertices += VertexBytes(v, skinned.format, skinned.stride);
    }
    // The first 6 indices are the two triangles of the first "Body" part, the last 3 the triangle
    // of the second.
    skinned.indices = {0, 1, 2, 0, 2, 3, 0, 1, 2};
    skinned.morphFlags = 1;
    skinned.morphRecordSize = 20;
    skinned.morph = {{{0, {0.0f, 0.0f, 0.0f, 0.0f}}, {0, {0.0f, 0.0f, 1.0f, 0.0f}}}, {{0, {1.0f, 0.0f, 0.0f, 0.0f}}}};

    Geometry plain;
    plain.vertexCount = 3;
    for (int i = 0; i < 3; i++) {
        Vertex v;
        v.position[0] = corners[i][0];
        v.position[1] = corners[i][1];
        plain.vertices += VertexBytes(v, 0, 24);
    }
    plain.indices = {0, 1, 2};
    m.geometries = {skinned, plain};
    m.retainedCount = 1;
    m.retainedSize = -1;

    Animation walk;
    walk.name = "Walk";
    walk.bones = {{0, {{0, {0.0f, 0.0f, 0.0f}}, {10, {10.0f, 0.0f, 0.0f}}}, {{0, {0.0f, 0.0f, 0.0f, 1.0f}}}, {}},
                  {1, {{0, {0.0f, 0.0f, 0.0f}}}, {}, {}}};
    walk.visibility = {{1, {{0, 0}, {10, 1}}}};
    walk.channels = {{0, {{0, {0.0f}}, {10, {1.0f}}}}};
    m.animations = {walk};

    const float camera[10] = {0.0f, 0.0f, 5.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 5.0f};
    std::string lights(68, '\0');
    const int32_t one = 1;
    std::memcpy(&lights[0], &one, 4);
    const uint32_t ambient = 0x80FFFFFF;
    // The binary data is passed with an explicit length because it contains zero bytes, at which a
    // string built from a bare pointer would end.
    m.objects = {{"Camera", 0, 1, std::string(reinterpret_cast<const char*>(camera), 40)},
                 {"Sun", 1, 1, lights},
                 {"Ambient", 6, 1, std::string(reinterpret_cast<const char*>(&ambient), 4)},
                 {"Marker", 4, 5, ""}};
    m.files = {"BM-texture", "xyz"};
    return m;
}

} // namespace krm
