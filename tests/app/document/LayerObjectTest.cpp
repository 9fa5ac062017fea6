/*
 * Exercises layer objects in memory: type tags, defaults, the flags word, attribute copying,
 * creation from a stream, and the bounds of a clipping group. Fakes take the place of an extension
 * process, the layer it makes and a layer that holds sub-layers. In the creation tests the fake
 * process is added to the window's list, and a stream is filled with a tag and one header word.
 * LayerObject::Create then uses the tag to find the process and lets the new layer read the rest.
 * Counters in the fake process, the heap's use and the document's next id show what was made and
 * destroyed.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/render3d/ExLayerProcess.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// std::string may not be built from a null pointer, so null data becomes "". The length is passed
// separately, which keeps bytes behind an embedded zero.
std::string Str(const KRString& s)
{
    return std::string(s.GetData() ? s.GetData() : "", s.GetLength());
}

// An extension layer whose header read succeeds or fails as told, counting its destructions.
class FakeExLayer : public LayerObjectDraw {
public:
    FakeExLayer(DocumentWindow* owner, bool headerReads, int* deaths)
        : LayerObjectDraw(owner), headerReads(headerReads), deaths(deaths)
    {
    }
    ~FakeExLayer() override { ++*deaths; }
    bool ReadHeader(KRFile* stream, int version) override
    {
        headerVersion = version;
        // Create has already taken the tag, so this reads the stream's second word. With
        // headerReads false the && leaves that word unread.
        return headerReads && stream->ReadInt32(0) == 0x1234;
    }
    bool IsExLayer(bool) override { return true; }

    bool headerReads;
    // Points into the FakeExProcess that made the layer, so that process must outlive its layers.
    int* deaths;
    // Stays 0 until ReadHeader runs, so a 14 here can only have come from the caller.
    int headerVersion = 0;
};

// Serves a single tag. Its switches choose between a good layer, one whose header fails and no
// layer, and its counters can still be read once the layers are gone.
class FakeExProcess : public ExLayerProcess {
public:
    uint32_t GetLayerTypeTag() override { return tag; }
    int GetCommandId() override { return 33259; }
    void AttachLayer(DocumentWindow*, LayerObject*) override {}
    void DetachLayer() override {}
    int GetCurrentItem(DocumentWindow*, LayerObject*) override { return -1; }
    void ShowToolWindow(bool) override {}
    LayerObject* CreateLayer(DocumentWindow* document) override
    {
        // Counted ahead of the null case, so this tells how often the process was asked, not how
        // many layers it made.
        created++;
        return createsNothing ? nullptr : new FakeExLayer(document, headerReads, &deaths);
    }

    uint32_t tag = LayerTypeTag('C', 'a', 'm', '2');
    bool headerReads = true;
    bool createsNothing = false;
    int created = 0;
    int deaths = 0;
};

// A raster layer with a list of sub-layers, standing for a path layer.
class GroupLayer : public LayerObjectDraw {
public:
    explicit GroupLayer(DocumentWindow* owner) : LayerObjectDraw(owner) {}
    ~GroupLayer() override
    {
        // The group owns its sub-layers: they must come from new, and nobody else may delete them.
        for (LayerObject* layer : subs)
            delete layer;
    }
    int GetSubLayerCount() override { return static_cast<int>(subs.size()); }
    // There is no range check here, so GetSubLayerBounds has to turn away -1 and the count itself
    // before it asks for a sub-layer.
    LayerObject* GetSubLayer(int index) override { return subs[index]; }

    std::vector<LayerObject*> subs;
};

// A stream holding the given 32-bit values.
KRMemoryFile* StreamOf(std::initializer_list<uint32_t> values)
{
    KRMemoryFile* file = KRCreateMemoryFile(64);
    for (uint32_t v : values)
        file->WriteUInt32(v);
    // Writing leaves the position at the end; without the rewind the first read would find no tag.
    // The caller deletes the stream.
    file->Rewind();
    return file;
}

class LayerObjectTest : public DocumentTest {};

TEST(LayerTypeTag, StoredTagsAndVersionCharacters)
{
    // The first character sits in the lowest byte: 0x4C is 'L', 0x6E 'n', 0x6D 'm' and 0x32 '2',
    // so on a little-endian machine the tag reads in order in memory.
    EXPECT_EQ(kLayerTagDraw, 0x326D6E4Cu);
    const char* bytes = reinterpret_cast<const char*>(&kLayerTagDraw);
    EXPECT_EQ(std::string(bytes, 4), "Lnm2");
    uint32_t text = kLayerTagText, pathLayer = kLayerTagPathLayer, path = kLayerTagPath;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&text), 4), "Ltx2");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pathLayer), 4), "Lpt2");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&path), 4), "PtD2");

    // The first three characters must match exactly, case included. The fourth is a version and
    // may not exceed the known one: against "Lnm2", '0' to '2' pass while '3' and 'z' fail.
    struct Row {
        uint32_t tag;
        bool accepted;
    } rows[] = {
        {LayerTypeTag('L', 'n', 'm', '0'), true},  {LayerTypeTag('L', 'n', 'm', '1'), true},
        {LayerTypeTag('L', 'n', 'm', '2'), true},  {LayerTypeTag('L', 'n', 'm', '3'), false},
        {LayerTypeTag('L', 'n', 'm', 'z'), false}, {LayerTypeTag('L', 't', 'x', '2'), false},
        {LayerTypeTag('l', 'n', 'm', '2'), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(LayerObject::AcceptsTypeTag(row.tag, kLayerTagDraw), row.accepted);
    }
}

TEST_F(LayerObjectTest, DefaultsAndUniqueIdsFromTheDocument)
{
    // Each constructor takes the current number and steps the counter: a gets 7, b gets 8, and 9
    // is left for the next layer.
    document.nextLayerId = 7;
    LayerObjectDraw a(&document, "a", 10, 10);
    LayerObjectDraw b(&document);
    EXPECT_EQ(a.uniqueId, 7);
    EXPECT_EQ(b.uniqueId, 8);
    EXPECT_EQ(document.nextLayerId, 9);
    EXPECT_EQ(Str(b.GetName()), "");
    EXPECT_EQ(a.blendMode, 0);
    EXPECT_EQ(a.opacity, 100);
    EXPECT_EQ(a.GetFlagsWord(), kLayerFlagVisible);
    EXPECT_EQ(a.GetKind(), kLayerKindDraw);
    EXPECT_EQ(a.GetTypeTag(), kLayerTagDraw);
    EXPECT_FALSE(a.IsVector(true));
    EXPECT_TRUE(a.HasPixels());
}

TEST_F(LayerObjectTest, DisplayNameCarriesTheBlendModeName)
{
    LayerObjectDraw layer(&document, "x", 4, 4);
    layer.blendMode = 1;
    // The blend mode's name comes first and the kind in brackets after it; the layer's own name
    // "x" is not part of the text.
    EXPECT_EQ(Str(layer.GetDisplayName()), "乗算【描画】");
    layer.blendMode = 13;
    EXPECT_EQ(Str(layer.GetDisplayName()), "削除【描画】");
    layer.blendMode = 14; // out of range: no name, no read past the table
    EXPECT_EQ(Str(layer.GetDisplayName()), "【描画】");
}

TEST_F(LayerObjectTest, FlagsWordBits)
{
    struct Row {
        int32_t word;
        uint8_t visible, mask, protect, disabled;
    } rows[] = {
        {0x0, 0, 0, 0, 0}, {0x1, 1, 0, 0, 0}, {0x2, 0, 1, 0, 0},
        {0x4, 0, 0, 1, 0}, {0x8, 0, 0, 0, 1}, {0xF, 1, 1, 1, 1},
    };
    LayerObjectDraw layer(&document);
    // One layer serves all rows, so each call must also clear what the row before had set: 0x2
    // comes after 0x1 and has to bring visible back to 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        layer.SetFlagsWord(row.word | 0x70); // bits above 3 are ignored
        EXPECT_EQ(layer.visible, row.visible);
        EXPECT_EQ(layer.maskWithBelow, row.mask);
        EXPECT_EQ(layer.protectOpacity, row.protect);
        EXPECT_EQ(layer.editDisabled, row.disabled);
        EXPECT_EQ(layer.GetFlagsWord(), row.word);
    }
}

TEST_F(LayerObjectTest, CopyAttributesLeavesNameIdAndGroup)
{
    // A second document gives the target a different owner, so the owner check below proves that
    // the copy changed it.
    DocumentWindow other;
    LayerObjectDraw source(&document, "src", 4, 4);
    LayerObjectDraw target(&other, "dst", 4, 4);
    // 0xE is mask, protect and disabled without visible, so all four bits differ from a new
    // layer's 0x1.
    source.SetFlagsWord(0xE);
    source.blendMode = 5;
    source.opacity = 40;
    source.group = 3;
    target.group = 9;
    const int id = target.uniqueId;
    EXPECT_TRUE(source.CopyAttributes(&target));
    EXPECT_EQ(target.owner, &document);
    EXPECT_EQ(target.GetFlagsWord(), 0xE);
    EXPECT_EQ(target.blendMode, 5);
    EXPECT_EQ(target.opacity, 40);
    EXPECT_EQ(Str(target.GetName()), "dst");
    EXPECT_EQ(target.uniqueId, id);
    EXPECT_EQ(target.group, 9);
}

TEST_F(LayerObjectTest, CreateRefusesUnknownKindsAndUnservedTags)
{
    FakeExProcess process;
    window.exLayerProcesses.Add(&process);
    // Both baselines are taken after the process is registered, so they measure what the Create
    // calls leave behind.
    const int64_t used = heap->GetUsed();
    const int nextId = document.nextLayerId;

    struct Row {
        const char* what;
        int kind;
        uint32_t tag;
    } rows[] = {
        {"kind 7", 7, 0},
        {"kind 1", 1, 0},
        {"kind 6, a tag no process serves", kLayerKindEx, LayerTypeTag('X', 'y', 'z', '2')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The second word would satisfy FakeExLayer::ReadHeader, so a null result is due to the
        // kind or the tag and not to a bad header.
        KRMemoryFile* stream = StreamOf({row.tag, 0x1234});
        EXPECT_EQ(LayerObject::Create(&document, stream, row.kind), nullptr);
        delete stream;
    }
    EXPECT_EQ(process.created, 0);
    EXPECT_EQ(heap->GetUsed(), used);
    EXPECT_EQ(document.nextLayerId, nextId); // no layer was even made
}

TEST_F(LayerObjectTest, CreateExtensionLayerThroughItsProcess)
{
    FakeExProcess process;
    window.exLayerProcesses.Add(&process);

    KRMemoryFile* stream = StreamOf({process.tag, 0x1234});
    LayerObject* layer = LayerObject::Create(&document, stream, kLayerKindEx);
    delete stream;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->owner, &document);
    // The cast holds because the process serving this tag makes FakeExLayer objects.
    EXPECT_EQ(static_cast<FakeExLayer*>(layer)->headerVersion, 14);
    delete layer;

    // A failed header read deletes the half-made layer; a process that makes nothing gives null.
    process.headerReads = false;
    stream = StreamOf({process.tag, 0x1234});
    EXPECT_EQ(LayerObject::Create(&document, stream, kLayerKindEx), nullptr);
    delete stream;
    // One destruction is the delete above, the other is Create disposing of the layer whose header
    // failed.
    EXPECT_EQ(process.deaths, 2);

    process.createsNothing = true;
    stream = StreamOf({process.tag});
    EXPECT_EQ(LayerObject::Create(&document, stream, kLayerKindEx), nullptr);
    delete stream;

    // A stream too short for the tag asks no process.
    process.createsNothing = false;
    // The process has been asked three times by now, the null answer included, so the check
    // compares with this count and not with 0.
    const int created = process.created;
    KRMemoryFile* empty = StreamOf({});
    EXPECT_EQ(LayerObject::Create(&document, empty, kLayerKindEx), nullptr);
    delete empty;
    EXPECT_EQ(process.created, created);
}

TEST_F(LayerObjectTest, SubLayerBoundsTakeTheClippingGroup)
{
    // Index 0 top. 1 and 2 are masked, 3 is their base; 4 stands alone. Each sub-layer has one tile
    // in its own column so the result shows who took part.
    GroupLayer group(&document);
    const bool masked[] = {false, true, true, false, false};
    for (int i = 0; i < 5; i++) {
        auto* sub = new LayerObjectDraw(&document, "s", 100, 10);
        sub->maskWithBelow = masked[i];
        // Sub-layer i covers x from i * 10 to i * 10 + 5, so index 2 spans 20 to 25.
        ASSERT_GE(sub->GetBlock(VMRect(i * 10, 0, i * 10 + 5, 5)), 0);
        group.subs.push_back(sub);
    }
    struct Row {
        int index;
        int left, right; // the expected span; right < left: unchanged
    } rows[] = {
        {-1, 0, -1}, {5, 0, -1}, // outside 0 to count - 1
        {0, 0, 5},               // not masked, nothing masked above
        {1, 10, 35},             // masked: down to the base 3
        {2, 10, 35},             // masked, and 1 above it is masked too
        {3, 10, 35},             // the base: the masked members above
        {4, 40, 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        // A new rectangle is 0, 0, -1, -1, and an index outside the list must leave it so.
        VMRect r;
        // For index 2 the group reaches down to the base 3 and up to 1, and stops before 0, which
        // is not masked. The union runs from 10, the left of 1, to 35, the right of 3.
        group.GetSubLayerBounds(row.index, r);
        if (row.right < row.left) {
            ExpectRect(r, 0, 0, -1, -1);
        } else {
            EXPECT_EQ(r.left, row.left);
            EXPECT_EQ(r.right, row.right);
            EXPECT_EQ(r.top, 0);
            EXPECT_EQ(r.bottom, 5);
        }
    }
}

} // namespace
