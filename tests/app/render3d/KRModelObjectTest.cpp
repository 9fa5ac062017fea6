/*
 * Builds small models from krm::Sample, writes them to a file and checks what KRModelObject reads
 * back. A test edits the description before it is written, or patches the finished bytes when the
 * wrong value is one the description doesn't hold, and the file is loaded in plain or container
 * form. A refused load must leave the object empty, even if it held a model before.
 * ResolveBoneIndices and the release calls change the loaded blocks in place, so tests read the
 * file's values first or load again to get them back.
 */
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "KrmTestSupport.h"
#include "app/render3d/KRModelObject.h"

namespace {

using KrmLoadTest = KrmFileTest;

// Reads one 16-bit bone number straight from the vertex bytes, so it shows the file's number
// before ResolveBoneIndices and the resolved one after it. Nothing is range checked: geometry,
// vertex and slot must exist, and the geometry's format must carry bone numbers. With a stride of
// 64, vertex 1 slot 2 lies 64 + 4 bytes past the first vertex's bone field.
uint16_t BoneNumber(const KRModelObject& model, int geometry, int vertex, int slot)
{
    const KRModelGeometry* record = model.GetGeometry(geometry);
    uint16_t number = 0;
    // Copied byte by byte because an offset into the block promises no alignment for a uint16_t.
    std::memcpy(&number,
                model.GetGeometryData(record->vertexOffset) + vertex * record->stride +
                    KRModelBonesOffset(record->format) + 2 * slot,
                2);
    return number;
}

TEST_F(KrmLoadTest, VersionsFromTwoOnLoadAndOneIsRefused)
{
    struct Row {
        uint32_t version;
        bool loads;
    };
    // 0xFFFFFFFF must load: the version is unsigned, and a signed comparison would take it for -1
    // and refuse it as below two.
    const Row rows[] = {{0, false}, {1, false}, {2, true}, {7, true}, {0xFFFFFFFF, true}};
    for (bool container : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << "version " << row.version << (container ? " container" : " plain"));
            krm::Model description = krm::Sample();
            description.version = row.version;
            // A new object for each row, so what a refused load leaves behind can't come from an
            // earlier row.
            KRModelObject model;
            EXPECT_EQ(LoadModel(model, description, container), row.loads);
            if (row.loads)
                EXPECT_EQ(model.GetMeshCount(), 2);
            else
                ExpectEmpty(model);
        }
    }
}

TEST_F(KrmLoadTest, AModelWithoutFilesMorphDataOrAnimationsLoadsWithThoseBlocksAbsent)
{
    krm::Model description = krm::Sample();
    description.files.clear();
    description.animations.clear();
    // Only the morph lists go; vertices, indices and palettes stay, which is why both geometries
    // are still counted below.
    for (krm::Geometry& g : description.geometries)
        g.morph.clear();
    KRModelObject model;
    ASSERT_TRUE(LoadModel(model, description));
    EXPECT_EQ(model.GetMorphSize(), 0);
    EXPECT_EQ(model.GetFileBlockSize(), 0);
    // Offset 0 would be the start of the block, so null here means that there is no block at all,
    // not that the offset is out of range.
    EXPECT_EQ(model.GetMorphData(0), nullptr);
    EXPECT_EQ(model.GetAnimationCount(), 0);
    EXPECT_EQ(model.GetMorphEntries(0), nullptr);
    EXPECT_EQ(model.GetGeometryCount(), 2);

    // Nothing at all but the header.
    KRModelObject empty;
    // A header with zero counts is a valid file: the load succeeds, yet the object passes the same
    // check as after a failed one. Emptiness alone therefore doesn't tell the two apart; the
    // return value does.
    ASSERT_TRUE(LoadModel(empty, krm::Model()));
    ExpectEmpty(empty);
}

TEST_F(KrmLoadTest, TheLayoutWalkPlacesEveryRecordNameKeyAndFile)
{
    for (bool container : {true, false}) {
        SCOPED_TRACE(container ? "container" : "plain");
        KRModelObject model;
        ASSERT_TRUE(LoadModel(model, krm::Sample(), container));
        // An object constructed without a name takes the path as its name; one constructed with a
        // name keeps it through the load.
        EXPECT_STREQ(model.GetName().Terminate().GetData(), path.c_str());

        ASSERT_EQ(model.GetMaterialCount(), 2);
        const KRModelMaterial* skin = model.GetMaterial(0);
        EXPECT_STREQ(model.GetText(skin->nameOffset), "Skin");
        EXPECT_EQ(skin->colour, 0xFF0000FFu);
        EXPECT_EQ(skin->texture, 0);
        EXPECT_STREQ(model.GetText(model.GetMaterial(1)->nameOffset), "Cloth");
        // An index equal to the count gives null, so callers can test the pointer in place of the
        // range.
        EXPECT_EQ(model.GetMaterial(2), nullptr);

        ASSERT_EQ(model.GetMeshCount(), 2);
        EXPECT_EQ(model.GetRecordName(model.GetMesh(0)->nameOffset, model.GetMesh(0)->nameLength).CompareNoCase("body"),
                  0);
        EXPECT_EQ(model.GetMesh(1)->flags, 0u);
        const KRModelPart* shared = model.GetPart(0, 1);
        ASSERT_NE(shared, nullptr);
        // Part positions count vertices and indices, not bytes: this part starts at vertex 1 and
        // at the seventh index of its geometry. Its index values count from its own first vertex.
        EXPECT_EQ(shared->firstVertex, 1);
        EXPECT_EQ(shared->firstIndex, 6);
        EXPECT_EQ(shared->material, 1);
        // The sample has two materials, so 5 names none. The load keeps the number as it is, and
        // whoever looks the material up must be ready for null.
        EXPECT_EQ(model.GetPart(1, 0)->material, 5);
        EXPECT_EQ(model.GetPart(0, 2), nullptr);

        ASSERT_EQ(model.GetBoneCount(), 2);
        EXPECT_STREQ(model.GetText(model.GetBone(1)->nameOffset), "Arm");
        EXPECT_EQ(model.GetBone(1)->parent, 0);
        EXPECT_EQ(model.GetBone(1)->jointOffset[0], 1.0f);

        const KRModelAnimation* walk = model.GetAnimation(0);
        ASSERT_NE(walk, nullptr);
        EXPECT_STREQ(model.GetText(walk->nameOffset), "Walk");
        const KRModelBoneTrack* track = model.GetBoneTrack(0, 0);
        ASSERT_EQ(track->positionKeyCount, 2);
        KRModelKeyLinear3 last;
        // Key offsets count from the start of the description block, and the keys of a track
        // follow one another, so one key size further on is the second and last key.
        std::memcpy(&last, model.GetDescriptionData(track->positionKeyOffset) + sizeof(last), sizeof(last));
        EXPECT_EQ(last.time, 10);
        EXPECT_EQ(last.value[0], 10.0f);
        KRModelKeyLinear1 channelKey;
        // A channel key takes 8 bytes, so + 8 steps over the first key to the second.
        std::memcpy(&channelKey, model.GetDescriptionData(model.GetChannelTrack(0, 0)->keyOffset) + 8, 8);
        EXPECT_EQ(channelKey.time, 10);
        EXPECT_EQ(channelKey.value, 1.0f);

        // The camera element, and no data for a type that carries none.
        const KRModelSceneObject* camera = model.GetSceneObject(0);
        KRModelCameraElement element;
        std::memcpy(&element, model.GetDescriptionData(camera->dataOffset), sizeof(element));
        EXPECT_EQ(element.position[2], 5.0f);
        EXPECT_EQ(element.distance, 5.0f);
        // Offset 0 marks an object without data. It must be tested before use, as
        // GetDescriptionData(0) would point at the start of the block.
        EXPECT_EQ(model.GetSceneObject(3)->dataOffset, 0u);
        uint32_t ambient = 0;
        std::memcpy(&ambient, model.GetDescriptionData(model.GetSceneObject(2)->dataOffset), 4);
        EXPECT_EQ(ambient, 0x80FFFFFFu);

        // Geometry data and indices, the morph entries of the first geometry, the embedded files.
        const KRModelGeometry* plain = model.GetGeometry(1);
        uint16_t index[3];
        // Indices are 16 bits wide, so one triangle takes 6 bytes.
        std::memcpy(index, model.GetGeometryData(plain->indexOffset), 6);
        EXPECT_EQ(index[2], 2);
        float y = 0.0f;
        // This geometry has a stride of 24, so 2 * 24 + 4 = 52 is the y of the third vertex's
        // position.
        std::memcpy(&y, model.GetGeometryData(plain->vertexOffset) + 2 * 24 + 4, 4);
        EXPECT_EQ(y, 1.0f);
        const KRModelMorphEntry* entries = model.GetMorphEntries(0);
        ASSERT_NE(entries, nullptr);
        EXPECT_EQ(entries[0].recordCount, 2);
        EXPECT_EQ(entries[1].recordCount, 1);
        float delta = 0.0f;
        // The first entry has two records of 20 bytes, so + 20 reaches the second one and + 12 a
        // float inside it.
        std::memcpy(&delta, model.GetMorphData(entries[0].recordOffset) + 20 + 12, 4);
        EXPECT_EQ(delta, 1.0f);
        EXPECT_EQ(model.GetMorphEntries(1), nullptr);
        ASSERT_EQ(model.GetEmbeddedFileCount(), 2);
        const KRModelEmbeddedFile* second = model.GetEmbeddedFile(1);
        // The string is built from pointer and size because the file's bytes need not end in a
        // zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(model.GetFileData(second->offset)), size_t(second->size)),
                  "xyz");
    }
}

TEST_F(KrmLoadTest, ObjectsAreFoundByNameIgnoringCaseAndByType)
{
    KRModelObject model("given");
    ASSERT_TRUE(LoadModel(model, krm::Sample()));
    EXPECT_STREQ(model.GetName().Terminate().GetData(), "given");
    EXPECT_EQ(model.FindObject("camera", 0), 0);
    EXPECT_EQ(model.FindObject("CAMERA", 0), 0);
    // The second argument is the index where the search starts, and the camera sits at 0, so
    // starting at 1 misses it. A negative start, as in the -3 below, searches from the beginning.
    EXPECT_EQ(model.FindObject("camera", 1), -1);
    // The whole name must match: neither a shorter nor a longer text finds the object.
    EXPECT_EQ(model.FindObject("camer", 0), -1);
    EXPECT_EQ(model.FindObject("cameras", 0), -1);
    EXPECT_EQ(model.FindObject("ambient", -3), 2);
    EXPECT_EQ(model.FindObject(nullptr, 0), -1);
    EXPECT_EQ(model.FindObjectByType(6, 0), 2);
    EXPECT_EQ(model.FindObjectByType(1, 2), -1);
    EXPECT_EQ(model.FindObjectByType(4, 0), 3);
}

TEST_F(KrmLoadTest, ReleasingGeometryKeepsTheRetainedPartOnceAndThenFreesTheBlock)
{
    KRModelObject model;
    const krm::Model description = krm::Sample();
    ASSERT_TRUE(LoadModel(model, description));
    // Read before the release, which sets both retained values to zero.
    const int32_t retained = model.GetRetainedGeometrySize();
    const KRModelGeometry* first = model.GetGeometry(0);
    // The retained part ends with the first geometry's index list: nine indices of 2 bytes make
    // 18.
    EXPECT_EQ(retained, int32_t(first->indexOffset) + 18);
    ASSERT_EQ(model.GetRetainedGeometryCount(), 1);

    model.ReleaseGeometry(false);
    ASSERT_EQ(model.GetGeometryCount(), 1);
    EXPECT_EQ(model.GetGeometrySize(), retained);
    EXPECT_EQ(model.GetGeometry(1), nullptr);
    // Fetched again because the release cuts down the geometry table, so the pointer taken before
    // it isn't relied on.
    first = model.GetGeometry(0);
    // The four vertices of 64 bytes must come through unchanged. This holds only because bone
    // numbers were not resolved first, which would have rewritten them in place.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(model.GetGeometryData(first->vertexOffset)), 4 * 64),
              description.geometries[0].vertices);
    EXPECT_EQ(model.GetRetainedGeometryCount(), 0);
    EXPECT_EQ(model.GetRetainedGeometrySize(), 0);

    // Nothing is retained any more, so the same call now frees what the first one kept.
    model.ReleaseGeometry(false);
    EXPECT_EQ(model.GetGeometryCount(), 0);
    EXPECT_EQ(model.GetGeometrySize(), 0);
    EXPECT_EQ(model.GetGeometryData(0), nullptr);

    // All at once, or without a retained size: the block goes.
    ASSERT_TRUE(LoadModel(model, description));
    // With true the retained part goes as well, in a single call.
    model.ReleaseGeometry(true);
    EXPECT_EQ(model.GetGeometryData(0), nullptr);
    EXPECT_EQ(model.GetGeometryCount(), 0);
    krm::Model unretained = description;
    unretained.retainedCount = 0;
    unretained.retainedSize = 0;
    ASSERT_TRUE(LoadModel(model, unretained));
    model.ReleaseGeometry(false);
    EXPECT_EQ(model.GetGeometryData(0), nullptr);

    // The morph data and the embedded files go on their own.
    ASSERT_TRUE(LoadModel(model, description));
    // Morph data is a block of its own: freeing it takes the morph entries away but leaves both
    // geometries usable.
    model.FreeMorphData();
    EXPECT_EQ(model.GetMorphEntries(0), nullptr);
    EXPECT_EQ(model.GetGeometryCount(), 2);
    model.FreeEmbeddedFiles();
    EXPECT_EQ(model.GetEmbeddedFileCount(), 0);
    EXPECT_EQ(model.GetEmbeddedFile(0), nullptr);
    model.Unload();
    ExpectEmpty(model);
}

// The two parts of the body share vertices 1 to 3 of the skinned geometry, whose palette swaps bone
// numbers 0 and 1: turning them twice would give the file's numbers back.
TEST_F(KrmLoadTest, BoneNumbersAreResolvedOncePerVertex)
{
    KRModelObject model;
    ASSERT_TRUE(LoadModel(model, krm::Sample()));
    for (int v = 0; v < 4; v++) {
        // In the file, slot 0 holds 0, 1, 0, 1 over the four vertices and slot 1 the opposite, so
        // a swap shows at every vertex.
        EXPECT_EQ(BoneNumber(model, 0, v, 0), v % 2);
        EXPECT_EQ(BoneNumber(model, 0, v, 1), 1 - v % 2);
    }
    // The second pass must change nothing. Vertex 1 slot 0 goes from 1 to 0 in the first; another
    // turn through the palette would bring back 1.
    for (int pass = 0; pass < 2; pass++) {
        ASSERT_TRUE(model.ResolveBoneIndices());
        for (int v = 0; v < 4; v++) {
            SCOPED_TRACE(testing::Message() << "pass " << pass << " vertex " << v);
            EXPECT_EQ(BoneNumber(model, 0, v, 0), 1 - v % 2);
            EXPECT_EQ(BoneNumber(model, 0, v, 1), v % 2);
            // Slot 2 holds 0 in the file, which the palette turns into 1.
            EXPECT_EQ(BoneNumber(model, 0, v, 2), 1);
        }
    }
    // A new load starts from the file's numbers again.
    ASSERT_TRUE(LoadModel(model, krm::Sample()));
    EXPECT_EQ(BoneNumber(model, 0, 1, 0), 1);
    // The load must also forget that numbers were already resolved. Otherwise this call would do
    // nothing and vertex 1 would keep the file's 1.
    ASSERT_TRUE(model.ResolveBoneIndices());
    EXPECT_EQ(BoneNumber(model, 0, 1, 0), 0);
}

TEST_F(KrmLoadTest, ADamagedContainerDoesNotLoad)
{
    const std::string good = Compressed(krm::Write(krm::Sample()).plain);
    KRModelObject model;
    // The object holds a model before the damaged loads start, so the first refusal also shows
    // that the old contents are dropped.
    ASSERT_TRUE(LoadBytes(model, good));
    // Each body byte flipped in turn: the decoder or the CRC must notice, unless the flip only touched
    // bits the decoder skips and every plain byte is still right.
    const std::string plain = krm::Write(krm::Sample()).plain;
    int refused = 0;
    // Starts behind the container header, so only body bytes are flipped here.
    for (size_t at = KRContainerHeaderSize; at < good.size(); at++) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 0x10);
        const bool intact = Plain(bad) == plain;
        ASSERT_TRUE(Patch(at, bad.substr(at, 1)));
        ASSERT_EQ(model.Load(path.c_str(), nullptr), intact) << "byte " << at;
        // The byte is put back before the next one is flipped; otherwise the damage would add up
        // and no longer belong to one position.
        ASSERT_TRUE(Patch(at, good.substr(at, 1)));
        if (!intact) {
            ExpectEmpty(model);
            refused++;
        }
    }
    // Guards against a loop that proves nothing: if most flips counted as intact, the checks above
    // would hold without a single refusal.
    EXPECT_GT(refused, int(good.size()) / 2);

    // Bytes after the last block are read too, so a CRC that does not match them fails the load.
    krm::Model trailing = krm::Sample();
    trailing.trailing = "after the blocks";
    std::string withTrailing = Compressed(krm::Write(trailing).plain);
    ASSERT_TRUE(LoadBytes(model, withTrailing));
    withTrailing[12] = char(withTrailing[12] ^ 1);
    EXPECT_FALSE(LoadBytes(model, withTrailing));
    ExpectEmpty(model);

    // A file that cannot be opened, and no path.
    EXPECT_FALSE(model.Load(temp.File("missing.krm").c_str(), nullptr));
    // A null path is a plain failure, not a crash.
    EXPECT_FALSE(model.Load(nullptr, nullptr));
    // A plain file that is not a model.
    EXPECT_FALSE(LoadBytes(model, std::string(200, 'x')));
    ExpectEmpty(model);
}

// Each row spoils one thing of the sample that addresses, or sizes, something else.
TEST_F(KrmLoadTest, IndexesAndSizesThatPointOutsideTheirTablesAreRefused)
{
    using Edit = std::function<void(krm::Model&)>;
    // The edit runs on a fresh sample before it is written. A row shows only that the load is
    // refused, not by which check, so it should leave everything else consistent.
    struct Row {
        const char* name;
        Edit edit;
    };
    const Row rows[] = {
        {"track bone at the bone count", [](krm::Model& m) { m.animations[0].bones[1].bone = 2; }},
        {"negative track bone", [](krm::Model& m) { m.animations[0].bones[0].bone = -1; }},
        {"visibility track mesh past the meshes", [](krm::Model& m) { m.animations[0].visibility[0].mesh = 2; }},
        {"channel track past the channels", [](krm::Model& m) { m.animations[0].channels[0].channel = 1; }},
        {"negative channel track", [](krm::Model& m) { m.animations[0].channels[0].channel = -1; }},
        {"morph target channel past the channels", [](krm::Model& m) { m.geometries[0].morph[0][1].channel = 1; }},
        {"palette entry at the bone count", [](krm::Model& m) { m.palettes[0][1] = 2; }},
        {"negative palette entry", [](krm::Model& m) { m.palettes[0][0] = -1; }},
        {"part geometry past the geometries", [](krm::Model& m) { m.meshes[1].parts[0].geometry = 2; }},
        {"negative part geometry", [](krm::Model& m) { m.meshes[1].parts[0].geometry = -1; }},
        {"parent at its own index", [](krm::Model& m) { m.bones[1].parent = 1; }},
        {"parent after the bone", [](krm::Model& m) { m.bones[0].parent = 1; }},
        {"part vertices past the geometry", [](krm::Model& m) { m.meshes[0].parts[1].firstVertex = 2; }},
        {"negative first vertex", [](krm::Model& m) { m.meshes[0].parts[1].firstVertex = -1; }},
        {"triangle index at the part's vertex count", [](krm::Model& m) { m.geometries[0].indices[8] = 3; }},
        {"index range past the list", [](krm::Model& m) { m.meshes[0].parts[1].firstIndex = 7; }},
        {"negative first index", [](krm::Model& m) { m.meshes[0].parts[1].firstIndex = -3; }},
        {"stride below the layout",
         [](krm::Model& m) {
             // The vertex bytes shrink along with the stride, so the sizes still add up and only
             // the stride, 56 where the layout needs 64, is wrong.
             m.geometries[0].stride = 56;
             m.geometries[0].vertices.resize(4 * 56);
         }},
        {"morph records below their components", [](krm::Model& m) { m.geometries[0].morphRecordSize = 12; }},
        {"morph entries above the vertex count",
         [](krm::Model& m) {
             // Four entries for a geometry of three vertices. The record size is set too, so that
             // the entry count is what fails.
             m.geometries[1].morphRecordSize = 4;
             m.geometries[1].morph = {{{0, {}}}, {{0, {}}}, {{0, {}}}, {{0, {}}}};
         }},
        {"negative part count",
         [](krm::Model& m) {
             // Writes partCount as given in place of the real number of parts.
             m.meshes[1].overridePartCount = true;
             m.meshes[1].partCount = -1;
         }},
        {"part count past the block",
         [](krm::Model& m) {
             m.meshes[1].overridePartCount = true;
             m.meshes[1].partCount = 100000;
         }},
        {"negative element count", [](krm::Model& m) { m.objects[0].elementCount = -1; }},
        {"object data past the block", [](krm::Model& m) { m.objects[2].elementCount = 1 << 20; }},
        {"bone number outside the palette",
         [](krm::Model& m) {
             // Replaces vertex 1, the 64 bytes from offset 64. Its last slot names palette entry 2
             // while the palette has entries 0 and 1, so all four slots have to be checked.
             krm::Vertex v;
             v.bones[3] = 2;
             m.geometries[0].vertices.replace(64, 64, krm::VertexBytes(v, m.geometries[0].format, 64));
         }},
        {"skinned geometry without a palette", [](krm::Model& m) { m.geometries[0].palette = 1; }},
        {"retained count past the geometries", [](krm::Model& m) { m.retainedCount = 3; }},
        {"negative retained count", [](krm::Model& m) { m.retainedCount = -1; }},
        {"retained size past the block", [](krm::Model& m) { m.retainedSize = 100000; }},
        {"retained geometries past the retained size",
         [](krm::Model& m) {
             // The first geometry needs 4 * 64 + 18 = 274 bytes and the second one's vertices
             // another 3 * 24 = 72. So 300 lies within the block but is too small for two
             // geometries.
             m.retainedCount = 2;
             m.retainedSize = 300;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        krm::Model description = krm::Sample();
        row.edit(description);
        KRModelObject model;
        EXPECT_FALSE(LoadModel(model, description));
        ExpectEmpty(model);
    }

    // Counts and sizes of the header itself.
    struct Patch {
        // Inside this test the struct hides the fixture's Patch method, so bytes are changed with
        // krm::PatchI32 from here on.
        const char* name;
        size_t at;
        int32_t value;
    };
    // These values are changed in the written bytes. The two name rows address the second 4-byte
    // field of the first record behind the header.
    const Patch patches[] = {
        {"negative material count", krm::kMaterialCountAt, -1},
        {"more materials than the block holds", krm::kMaterialCountAt, 1000},
        {"negative mesh count", krm::kMeshCountAt, -2},
        {"negative channel count", krm::kChannelCountAt, -1},
        {"more channels than the file could name", krm::kChannelCountAt, 1 << 24},
        {"more geometries than the block holds", krm::kGeometryCountAt, 10},
        {"negative name length", sizeof(KRModelHeader) + 4, -1},
        {"name past the block", sizeof(KRModelHeader) + 4, 1 << 20},
        {"description size past the file", krm::kDescriptionSizeAt, 1 << 30},
        {"geometry block absent", krm::kGeometrySizeAt, 0},
    };
    const std::string plain = krm::Write(krm::Sample()).plain;
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        std::string bytes = plain;
        krm::PatchI32(bytes, patch.at, patch.value);
        KRModelObject model;
        // Compressed after the patch, so the container and its CRC are right and the refusal must
        // come from the checks on the model's own values.
        EXPECT_FALSE(LoadBytes(model, Compressed(bytes)));
        ExpectEmpty(model);
    }
}

// What the checks must let through: a material or texture index outside its table means none, and
// an object of a type without data may claim any count.
TEST_F(KrmLoadTest, IndexesThatMeanNoneStillLoad)
{
    krm::Model description = krm::Sample();
    description.meshes[0].parts[0].material = -1;
    description.meshes[0].parts[1].material = 99;
    description.materials[1].texture = 42;
    // This object's type carries no data, so its count sizes nothing; a negative count on the
    // camera is refused.
    description.objects[3].elementCount = -7;
    // The second geometry has no bone numbers, so its palette index is never used. On the skinned
    // geometry a palette that doesn't exist fails the load.
    description.geometries[1].palette = -5;
    KRModelObject model;
    ASSERT_TRUE(LoadModel(model, description));
    // The number is kept as stored, not turned into -1.
    EXPECT_EQ(model.GetPart(0, 1)->material, 99);
}

// Parts may share triangles, but a file whose parts read one index list over and over, far beyond
// any sharing, would make the load (and every later build and draw) that much slower: 110 parts over
// all 65536 triangles of one geometry are refused, 16 of them load.
TEST_F(KrmLoadTest, PartsReadingTheIndexListOverAndOverAreRefused)
{
    krm::Model description;
    krm::Geometry geometry;
    geometry.vertexCount = 3;
    for (int i = 0; i < 3; i++)
        geometry.vertices += krm::VertexBytes(krm::Vertex(), 0, 24);
    // Makes 196608 indices, all between 0 and 2, so each triangle is valid by itself and only the
    // repeated reading can be refused.
    for (int t = 0; t < 65536; t++)
        geometry.indices.insert(geometry.indices.end(), {0, 1, 2});
    description.geometries = {geometry};
    // 16 parts read 1048576 triangles in all and 110 read 7208960. The limit lies somewhere
    // between, and the test doesn't pin it down.
    for (int parts : {16, 110}) {
        SCOPED_TRACE(testing::Message() << parts << " parts");
        description.meshes = {{"Many", 1, std::vector<krm::Part>(size_t(parts), krm::Part{0, 3, 0, 65536, 0, -1})}};
        KRModelObject model;
        EXPECT_EQ(LoadModel(model, description, false), parts == 16);
    }
}

} // namespace
