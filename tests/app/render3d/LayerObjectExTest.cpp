/*
 * Checks the scene layer, the plainest of the extension layers, at the level of bytes and through
 * a whole document. The header tests feed ReadHeader hand-built numbers from Int32s and compare
 * what WriteHeader produces with the same helper. Later tests let the scene process create layers,
 * clone one, and send two through an hdi file and one through the layer stream, to show which
 * properties survive each path. Text turns names into std::string so that they compare by content.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "HeadlessDocument.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/render3d/SceneLayerObject.h"
#include "../../foundation/core/TempFolder.h"

namespace {

constexpr uint32_t kCameraTag = 0x5593fb48;
constexpr uint32_t kModelTag = 0x3386d84e;

// The list is int64_t so that unsigned tags and negative numbers fit side by side without
// narrowing. Each value keeps its low 32 bits: -1 becomes four 0xFF bytes, which is how the rows
// below offer a negative number to an unsigned field.
std::string Int32s(std::initializer_list<int64_t> values)
{
    std::string bytes;
    for (int64_t v : values) {
        const uint32_t u = static_cast<uint32_t>(v);
        bytes.append(reinterpret_cast<const char*>(&u), 4);
    }
    return bytes;
}

std::string Text(const KRString& s)
{
    // The data pointer is tested because a std::string must not be built from null; such a name
    // compares as empty.
    return s.GetData() ? std::string(s.GetData(), size_t(s.GetLength())) : std::string();
}

class LayerObjectExTest : public HeadlessDocumentTest {
protected:
    // Saves the document as hdi and loads it into `loaded`.
    void SaveAndLoad(DocumentWindow& source, DocumentWindow& loaded)
    {
        const std::string path = temp.File("scene.hdi");
        HdiImageSaver saver;
        int32_t mode = 1, keepAlpha = 0, threshold = 0;
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller has
        // to check the loaded document itself before it indexes the layers.
        ASSERT_GT(saver.Begin(path.c_str(), &mode, &keepAlpha, &threshold, ""), 0);
        const bool saved = source.SaveImage(&saver, mode, false, 0, -1);
        // Finish runs before the result of SaveImage is asserted, so a failed save still ends the
        // saver. It also comes before the loader opens the same path.
        ASSERT_TRUE(saver.Finish(saved));
        ASSERT_TRUE(saved);
        HdiImageLoader loader;
        ASSERT_EQ(loader.Open(path.c_str(), false), 1);
        EXPECT_EQ(loaded.LoadImage(&loader), 0);
        loader.Close();
    }
    SceneLayerObject* NewSceneLayer(DocumentWindow& d)
    {
        return static_cast<SceneLayerObject*>(sceneProcess.CreateLayer(&d));
    }
    TempFolder temp;
};

TEST_F(LayerObjectExTest, HeaderValuesOutOfRangeFailBeforeTheName)
{
    struct Row {
        const char* name;
        int64_t blend, opacity, flags, group, nameLength;
        bool accepted;
    };
    // The rows sit on both sides of each limit: blend 13 passes and 14 fails, a name of 60 bytes
    // passes and 61 fails. Each refused row has one bad value, so no other field can be the cause.
    const Row rows[] = {
        {"blend 14", 14, 100, 1, 0, 2, false},
        {"blend -1 as unsigned", -1, 100, 1, 0, 2, false},
        {"opacity 101", 0, 101, 1, 0, 2, false},
        {"opacity -1 as unsigned", 0, -1, 1, 0, 2, false},
        {"group -1", 0, 100, 1, -1, 2, false},
        {"name length 61", 0, 100, 1, 0, 61, false},
        {"name length -1 as unsigned", 0, 100, 1, 0, -1, false},
        {"blend 5, opacity 40, group 7", 5, 40, 0x0F, 7, 2, true},
        {"name length 60", 13, 0, 0, 0, 60, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SceneLayerObject layer(&document, "old", nullptr);
        layer.maskWithBelow = 0;
        layer.protectOpacity = 1;
        // The stream starts at the blend mode, without the type tag that WriteHeader puts first.
        // 60 name bytes follow in every row, so a refusal cannot come from a stream that is too
        // short.
        const std::string bytes = Int32s({row.blend, row.opacity, row.flags, row.group, row.nameLength}) +
                                  std::string(60, 'n');
        KRMemoryFile* stream = StreamOver(bytes);
        EXPECT_EQ(layer.ReadHeader(stream, 14), row.accepted);
        if (row.accepted) {
            EXPECT_EQ(Text(layer.GetName()), std::string(size_t(row.nameLength), 'n'));
            // Blend and opacity are checked for range but not taken over: the row with 5 and 40
            // leaves the layer at 0 and 100.
            EXPECT_EQ(layer.blendMode, 0);
            EXPECT_EQ(layer.opacity, 100);
        } else {
            // Five numbers of 4 bytes make 20, so this position means that all of them were read
            // and the name was not touched.
            EXPECT_EQ(stream->Tell(), 20) << "the name was read";
            EXPECT_EQ(Text(layer.GetName()), "old");
        }
        delete stream;
    }

    // Flags 0x0F: visible and edit-disabled are taken, mask and protect are not.
    SceneLayerObject layer(&document, "old", nullptr);
    // visible starts at 0 and maskWithBelow at 0 while all four low flag bits are set, so a bit
    // that is taken shows as a change to 1 and an ignored one leaves its 0.
    layer.visible = 0;
    layer.maskWithBelow = 0;
    layer.protectOpacity = 1;
    const std::string bytes = Int32s({5, 40, 0x0F, 0, 0});
    KRMemoryFile* stream = StreamOver(bytes);
    ASSERT_TRUE(layer.ReadHeader(stream, 14));
    delete stream;
    EXPECT_EQ(layer.visible, 1);
    EXPECT_EQ(layer.editDisabled, 1);
    EXPECT_EQ(layer.maskWithBelow, 0);
    EXPECT_EQ(layer.protectOpacity, 1);

    // A header cut short anywhere fails.
    const std::string whole = Int32s({0, 100, 1, 0, 3}) + "abc";
    // The whole header has 23 bytes. Cuts 0 to 19 end within the numbers and 20 to 22 within the
    // name; the full length is left out because it would succeed.
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE(cut);
        const std::string part = whole.substr(0, cut);
        KRMemoryFile* shortStream = StreamOver(part);
        EXPECT_FALSE(layer.ReadHeader(shortStream, 14));
        delete shortStream;
    }
}

TEST_F(LayerObjectExTest, HeaderWritesFixedBlendOpacityAndGroupAndATooLongNameCut)
{
    SceneLayerObject layer(&document, "s", nullptr);
    layer.blendMode = 3;
    layer.opacity = 20;
    layer.maskWithBelow = 1;
    layer.editDisabled = 1;
    // The 9 is made of the bits 1 and 8 for a visible, edit-disabled layer. maskWithBelow is set
    // too but leaves no bit, and blend 3 and opacity 20 are written as 0 and 100.
    EXPECT_EQ(WrittenBytes([&](KRFile* f) { return layer.WriteHeader(f); }),
              Int32s({SceneLayerObject::kTypeTag, 0, 100, 9, 0, 1}) + "s");

    // 59 single bytes and a double-byte character do not fit 60: the name stops before it.
    layer.SetName((std::string(59, 'x') + "\x83\x4A").c_str());
    layer.visible = 0;
    layer.editDisabled = 0;
    EXPECT_EQ(WrittenBytes([&](KRFile* f) { return layer.WriteHeader(f); }),
              Int32s({SceneLayerObject::kTypeTag, 0, 100, 0, 0, 59}) + std::string(59, 'x'));
}

TEST_F(LayerObjectExTest, SceneBodyIsEmptyAndAnswersOnlyItsOwnTag)
{
    SceneLayerObject layer(&document, "s", nullptr);
    EXPECT_EQ(WrittenBytes([&](KRFile* f) { return layer.WriteTaggedBody(f); }),
              Int32s({SceneLayerObject::kTypeTag, 0}));
    const struct {
        uint32_t tag;
        bool accepted;
    } rows[] = {{0, true}, {SceneLayerObject::kTypeTag, true}, {kCameraTag, false}, {kModelTag, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.tag);
        const std::string none;
        // The stream is empty, so an accepted tag also shows that the body needs no bytes. Tag 0
        // is accepted like the layer's own.
        KRMemoryFile* stream = StreamOver(none);
        EXPECT_EQ(layer.ReadBody(&document, stream, row.tag, 14), row.accepted);
        delete stream;
    }
}

// Records that the base's answer was given: a callback the layer must not call.
bool CountingCallback(void* user, int, double*, double*)
{
    ++*static_cast<int*>(user);
    return true;
}

TEST_F(LayerObjectExTest, TheBaseTakesNothingTheCanvasOffers)
{
    SceneLayerObject layer(&document, "s", nullptr);
    TabletStatus status;
    status.position = VMPoint(3, 4);
    EXPECT_EQ(layer.GetKind(), kLayerKindEx);
    EXPECT_FALSE(layer.OnPointerDown(status, 1, 0, false));
    // The position still being (3, 4) shows that the refused pointer press did not alter the
    // caller's status.
    EXPECT_EQ(status.position.x, 3);
    EXPECT_EQ(status.position.y, 4);
    EXPECT_EQ(layer.OnPointerUp(status), -1);
    EXPECT_EQ(layer.OnRButtonDown(status), 0);
    EXPECT_EQ(layer.GetStatusText(status).GetLength(), 0);
    EXPECT_EQ(layer.QueryByTag(0, 0), nullptr);
    const uint8_t block[128] = {};
    EXPECT_FALSE(layer.OnToolCommand(4, 0, block, 128, nullptr, 0, true));
    int calls = 0;
    EXPECT_FALSE(layer.EnumGuidePoints(CountingCallback, &calls));
    EXPECT_FALSE(layer.EnumLayerProcessGuidePoints(CountingCallback, &calls));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(layer.SolveCameras());

    // An extension layer without a process counts as one only when no process is asked for.
    EXPECT_TRUE(layer.IsExLayer(false));
    EXPECT_FALSE(layer.IsExLayer(true));
    layer.process = &sceneProcess;
    EXPECT_TRUE(layer.IsExLayer(true));

    EXPECT_FALSE(layer.HasPixels());
    EXPECT_FALSE(layer.IsVector(true));
    EXPECT_FALSE(layer.CanSetBlendMode());
    EXPECT_FALSE(layer.CanSetOpacity());
    EXPECT_FALSE(layer.IsPixelEditable());
    EXPECT_EQ(Text(layer.GetDisplayName()), "【シーン】");
}

TEST_F(LayerObjectExTest, TheSceneProcessMakesNumberedSceneLayers)
{
    ASSERT_TRUE(document.InitImage(8, 8, 0xFFFFFFFF, false, 0));
    SceneLayerObject* first = NewSceneLayer(document);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Text(first->GetName()), "シーンレイヤー1");
    EXPECT_EQ(first->process, &sceneProcess);
    EXPECT_EQ(first->owner, &document);
    // The first layer is in the document, with a reference added, before the second is made, and
    // the second gets the next number. The second is never inserted, so the test deletes it
    // itself.
    document.layers.InsertAt(0, first);
    first->AddRef();
    SceneLayerObject* second = NewSceneLayer(document);
    EXPECT_EQ(Text(second->GetName()), "シーンレイヤー2");
    delete second;

    // An id of no kind makes no layer.
    InternalExLayerProcess none(kCommandModelLayer + 1);
    EXPECT_EQ(none.CreateLayer(&document), nullptr);
}

TEST_F(LayerObjectExTest, CloneKeepsNameOwnerAndProcessButNoFlags)
{
    SceneLayerObject layer(&document, "s", &sceneProcess);
    // Both flags are set to the opposite of what the copy is expected to have, so a clone that
    // copied them would fail.
    layer.visible = 0;
    layer.editDisabled = 1;
    LayerObject* copy = layer.Clone(false, true, false, 0, 0);
    ASSERT_NE(dynamic_cast<SceneLayerObject*>(copy), nullptr);
    EXPECT_EQ(Text(copy->GetName()), "s");
    EXPECT_EQ(copy->owner, &document);
    EXPECT_EQ(static_cast<SceneLayerObject*>(copy)->process, &sceneProcess);
    EXPECT_EQ(copy->visible, 1);
    EXPECT_EQ(copy->editDisabled, 0);
    delete copy;
}

// The hdi record drops the edit-disabled flag; the layer stream of the clipboard keeps it.
TEST_F(LayerObjectExTest, HdiDropsEditDisabledWhileTheLayerStreamKeepsIt)
{
    ASSERT_TRUE(document.InitImage(8, 8, 0xFFFFFFFF, false, 0));
    SceneLayerObject* shown = NewSceneLayer(document);
    shown->SetName("shown");
    shown->editDisabled = 1;
    SceneLayerObject* hidden = NewSceneLayer(document);
    hidden->SetName("hidden");
    hidden->visible = 0;
    // Both go in at index 0, so the one inserted last ends up first: "shown" at 0 and "hidden" at
    // 1. The expected count of 3 includes one layer below them that the test did not insert.
    for (SceneLayerObject* layer : {hidden, shown}) {
        document.layers.InsertAt(0, layer);
        layer->AddRef();
    }

    DocumentWindow loaded;
    SaveAndLoad(document, loaded);
    ASSERT_EQ(loaded.layers.GetCount(), 3);
    const struct {
        const char* name;
        uint8_t visible;
    } expected[] = {{"shown", 1}, {"hidden", 0}};
    for (int i = 0; i < 2; i++) {
        auto* layer = dynamic_cast<SceneLayerObject*>(loaded.layers[i]);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(Text(layer->GetName()), expected[i].name);
        EXPECT_EQ(layer->visible, expected[i].visible);
        EXPECT_EQ(layer->editDisabled, 0);
        EXPECT_EQ(layer->process, &sceneProcess);
        EXPECT_EQ(layer->owner, &loaded);
    }
    loaded.ClearDocument();

    // The save left the source document intact, so the same layer can be written again. This path
    // uses WriteBody, without the tag of WriteTaggedBody, and ReadBody is accordingly given tag 0.
    const std::string stream =
        WrittenBytes([&](KRFile* f) { return shown->WriteHeader(f) && shown->WriteBody(f); });
    KRMemoryFile* in = StreamOver(stream);
    LayerObject* read = LayerObject::Create(&document, in, kLayerKindEx);
    ASSERT_NE(dynamic_cast<SceneLayerObject*>(read), nullptr);
    EXPECT_TRUE(read->ReadBody(&document, in, 0, 14));
    // Ending exactly at the stream's size shows that Create and ReadBody together consumed what
    // the two writers produced.
    EXPECT_EQ(in->Tell(), int64_t(stream.size()));
    EXPECT_EQ(Text(read->GetName()), "shown");
    EXPECT_EQ(read->visible, 1);
    EXPECT_EQ(read->editDisabled, 1);
    delete read;
    delete in;

    // A stream naming a kind no process serves gives no layer.
    const std::string unknown = Int32s({kCameraTag, 0, 100, 1, 0, 0});
    in = StreamOver(unknown);
    // The numbers after the tag are all within the limits tested above, so the tag alone is the
    // reason for the refusal.
    EXPECT_EQ(LayerObject::Create(&document, in, kLayerKindEx), nullptr);
    delete in;
}

} // namespace
