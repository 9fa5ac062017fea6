/*
 * Tests how LayerObjectPath manages its list of sub-layers, searches its paths, copies itself and
 * stores itself in a byte stream. List tests watch reference counts and destructions, because the
 * layer shares ownership of its sub-layers and shifts its current index as entries come and go.
 * Stream tests either build records by hand with Bytes, to reach malformed or older input, or
 * write a real layer and read it back. Reading also changes the document, since brushes in the
 * stream are matched against its brush table or added to it. Objects placed on the stack are
 * therefore unhooked from the document or window before a test ends.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "PathLayerTestSupport.h"
#include "RecordBytes.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectPath.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/TextureListDialog.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmapObject.h"

namespace {

// Copies by explicit length, and puts an empty literal in place of null data so that std::string
// is not built from a null pointer.
std::string Str(const KRString& s)
{
    return std::string(s.GetData() ? s.GetData() : "", s.GetLength());
}

// A raster sub-layer that counts its destructions, to show who releases it and when.
class CountedLayer : public LayerObjectDraw {
public:
    // The counter is written from the destructor, so it has to outlive each layer that points to
    // it.
    CountedLayer(DocumentWindow* owner, int* deaths) : LayerObjectDraw(owner, "c", 10, 10), deaths(deaths) {}
    ~CountedLayer() override { ++*deaths; }
    int* deaths;
};

// Builds input streams field by field. Each call appends to data and returns the same object, so a
// chain of calls reads in stream order.
struct Bytes : RecordBytesOf<Bytes> {
    Bytes& Tag(char a, char b, char c, char v) { return I32(int32_t(LayerTypeTag(a, b, c, v))); }
    // A layer header of the newest form: blend, opacity, flags, group, name.
    Bytes& Header(const char* name) { return I32(0).I32(100).I32(1).I32(0).I32(int32_t(strlen(name))).Text(name); }
    // Takes 4 + 1 + 4 + 4 = 13 bytes, the figure RasterRecord adds for the body. Change both
    // together.
    Bytes& EmptyRaster() { return I32(0).U8(0).F32(0).F32(0); }
    // A framed raster sub-layer record whose length field is off by extra.
    Bytes& RasterRecord(const char* name, int extra)
    {
        // The length covers what follows the tag and the length field: five 4-byte header
        // integers, the name and the 13-byte raster. For "ab" that is 20 + 2 + 13 = 35.
        const int32_t length = 20 + int32_t(strlen(name)) + 13;
        return Tag('L', 'n', 'm', '2').I32(length + extra).Header(name).EmptyRaster();
    }
    // One newest brush record as BrushObject writes it, followed by the legacy fields when asked.
    Bytes& Brush(float size, int32_t version, int32_t percent = 50)
    {
        PathBrushObject brush;
        brush.size = size;
        // The brush goes through the real writer into a scratch file and its bytes are then copied
        // over, so these records follow any change to the brush format.
        KRMemoryFile* file = KRCreateMemoryFile(256);
        brush.Write(file, false, false);
        std::vector<uint8_t> bytes = WrittenBytes(file);
        delete file;
        data.insert(data.end(), bytes.begin(), bytes.end());
        // Up to version 4 a record carries four integers and two bytes more. Of these, percent is
        // the one the tests push out of range.
        if (version <= 4)
            I32(7).I32(9).I32(0).I32(percent).U8(1).U8(0);
        return *this;
    }
};

// The caller deletes the returned file.
KRMemoryFile* Open(Bytes& b)
{
    return KROpenMemoryFile(b.data.data(), uint32_t(b.data.size()));
}

// Writes the layer's body to a temporary file and returns the bytes, so that two layers can be
// compared by what they store.
std::vector<uint8_t> BodyBytes(LayerObjectPath& layer)
{
    KRMemoryFile* out = KRCreateMemoryFile(256);
    EXPECT_TRUE(layer.WriteBody(out));
    std::vector<uint8_t> bytes = WrittenBytes(out);
    delete out;
    return bytes;
}

class LayerObjectPathTest : public DocumentTest {};

TEST_F(LayerObjectPathTest, SubLayerListKeepsTheCurrentIndexAndOneReferencePerEntry)
{
    // Declared ahead of the layers so that it is destroyed after them; sub-layers still listed at
    // the end of the test add to it on their way out.
    int deaths = 0;
    LayerObjectPath layer(&document, "p", 10, 10);
    // Index -1 stands for the current sub-layer, and an empty list has none.
    EXPECT_EQ(layer.GetSubLayer(-1), nullptr);
    auto* first = new CountedLayer(&document, &deaths);
    EXPECT_EQ(layer.InsertSubLayer(-1, first), 0);
    EXPECT_EQ(layer.GetCurrentSubLayer(), 0);
    EXPECT_EQ(layer.GetSubLayer(-1), first);
    // The list holds the only reference, so removing or replacing the entry destroys the
    // sub-layer.
    EXPECT_EQ(first->refCount, 1);

    layer.InsertSubLayer(1, new CountedLayer(&document, &deaths));
    // Setting past the end grows the list: with two entries present, index 5 makes the count 6 and
    // leaves 2 to 4 null. Code that walks the list must expect null entries.
    layer.SetSubLayer(5, new CountedLayer(&document, &deaths));
    ASSERT_EQ(layer.GetSubLayerCount(), 6);
    for (int i = 2; i <= 4; i++)
        EXPECT_EQ(layer.GetSubLayer(i), nullptr) << i;
    EXPECT_NE(layer.GetSubLayer(5), nullptr);

    // Replacing an entry releases the old sub-layer; setting the same one again keeps it alive.
    layer.SetSubLayer(1, new CountedLayer(&document, &deaths));
    EXPECT_EQ(deaths, 1);
    LayerObject* same = layer.GetSubLayer(1);
    // The list has the only reference here, so releasing the old entry before taking the new one
    // would destroy the very object being set.
    layer.SetSubLayer(1, same);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(same->refCount, 1);

    // Removing entry 0 moves the later ones down by one, so the current index goes from 3 to 2 and
    // still means the same slot. That slot is null, which is allowed for the current entry.
    layer.SetCurrentSubLayer(3);
    EXPECT_TRUE(layer.RemoveSubLayer(0));
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(layer.GetCurrentSubLayer(), 2);
    // Five entries remain, so 5 is one past the last index and nothing is removed.
    EXPECT_FALSE(layer.RemoveSubLayer(5));
    EXPECT_EQ(layer.GetSubLayerCount(), 5);

    LayerObjectPath single(&document, "s", 10, 10);
    single.InsertSubLayer(-1, new CountedLayer(&document, &deaths));
    // Removing the last entry leaves -1 as the current index, and a further removal through -1
    // then fails.
    EXPECT_TRUE(single.RemoveSubLayer(-1));
    EXPECT_EQ(single.GetCurrentSubLayer(), -1);
    EXPECT_FALSE(single.RemoveSubLayer(-1));
    EXPECT_EQ(deaths, 3);
}

TEST_F(LayerObjectPathTest, InsertingAtTheCurrentIndexMakesTheNewSubLayerCurrent)
{
    LayerObjectPath layer(&document, "p", 10, 10);
    LayerObject* a = new LayerObjectDraw(&document, "a", 10, 10);
    LayerObject* b = new LayerObjectDraw(&document, "b", 10, 10);
    LayerObject* c = new LayerObjectDraw(&document, "c", 10, 10);
    layer.InsertSubLayer(-1, a);
    layer.InsertSubLayer(1, b);
    EXPECT_EQ(layer.GetCurrentSubLayer(), 0);
    // Here -1 resolves to index 0. The current index keeps its number while a and b move to 1 and
    // 2, so c becomes current. The earlier insert at 1 lay behind the current entry and did not
    // disturb it.
    EXPECT_EQ(layer.InsertSubLayer(-1, c), 0);
    EXPECT_EQ(layer.GetSubLayer(-1), c);
    EXPECT_EQ(layer.GetSubLayer(1), a);
    EXPECT_EQ(layer.GetSubLayer(2), b);
}

TEST_F(LayerObjectPathTest, CountsAndHitsSkipRasterisedPaths)
{
    PathBrushObject* brush = AddDocumentBrush(document, 2.0f);
    LayerObjectPath layer(&document, "p", 20, 20);
    PathObject* live = MakeStraightPath(document, "a", 20, 20, {{0, 0}, {10, 0}, {10, 10}}, brush);
    PathObject* flat = MakeStraightPath(document, "b", 20, 20, {{0, 5}, {10, 5}}, brush);
    // Flagged before it joins the layer, whose totals then leave out its two points: pointCount is
    // 3, not 5.
    flat->rasterised = 1;
    live->points[1].selected = 1;
    // The selected flag was written directly, so the path's own count has to be brought up to date
    // by hand.
    live->RecountSelected();
    layer.SetSubLayer(0, flat);
    layer.SetSubLayer(1, live);
    EXPECT_EQ(layer.pointCount, 3);
    EXPECT_EQ(layer.selectedCount, 1);
    // A rasterised path counts as no path here, even though the slot is filled.
    EXPECT_EQ(layer.GetPathAt(0, true), nullptr);
    EXPECT_FALSE(layer.IsCurrentSubLayerPath(0));
    EXPECT_TRUE(layer.IsCurrentSubLayerPath(1));
    EXPECT_EQ(layer.GetPathAt(-1, true), nullptr);

    PathSelectStatus status;
    // A marker value: a miss resets subLayer and part but leaves layer as the caller set it.
    status.layer = 7;
    // The point (5, 5) lies on the rasterised path's line and 5 units from both segments of the
    // live one, so only a search that wrongly included the flat path would hit.
    EXPECT_FALSE(layer.HitTestPaths(5.0f, 5.0f, 1.0, &status, false, true, false, false, -1, -1, -1, 0, true));
    EXPECT_EQ(status.subLayer, -1);
    EXPECT_EQ(status.part, kPathHitNone);
    EXPECT_EQ(status.layer, 7);
    // The point (5, 0) is the middle of the live path's first segment, and that path sits at index
    // 1.
    EXPECT_TRUE(layer.HitTestPaths(5.0f, 0.0f, 1.0, &status, false, true, false, false, -1, -1, -1, 0, true));
    EXPECT_EQ(status.subLayer, 1);
    // The excluded sub-layer with no excluded point or segment is not tested at all.
    EXPECT_FALSE(layer.HitTestPaths(5.0f, 0.0f, 1.0, &status, false, true, false, false, 1, -1, -1, 0, true));
    // Starting past the path without wrapping never reaches it.
    layer.SetSubLayer(2, new LayerObjectDraw(&document, "r", 20, 20));
    EXPECT_FALSE(layer.HitTestPaths(5.0f, 0.0f, 1.0, &status, false, true, false, false, -1, -1, -1, 2, false));
    EXPECT_TRUE(layer.HitTestPaths(5.0f, 0.0f, 1.0, &status, false, true, false, false, -1, -1, -1, 2, true));
    // A hidden layer gives no hits, even at a point that matched just before.
    layer.visible = 0;
    EXPECT_FALSE(layer.HitTestPaths(5.0f, 0.0f, 1.0, &status, false, true, false, false, -1, -1, -1, 0, true));

    layer.DeselectAllPoints();
    EXPECT_EQ(layer.selectedCount, 0);
    EXPECT_EQ(live->selectedCount, 0);
    // With the live path gone the total is 0, as the rasterised path still in the list adds
    // nothing.
    EXPECT_TRUE(layer.RemoveSubLayer(1));
    EXPECT_EQ(layer.pointCount, 0);
}

TEST_F(LayerObjectPathTest, KindNamesAndRasterisedState)
{
    LayerObjectPath layer(&document, "p", 10, 10);
    LayerObjectDraw draw(&document, "d", 10, 10);
    // Both layers get the same blend mode because the display name starts with its text, which is
    // compared below.
    layer.blendMode = draw.blendMode = 1;
    EXPECT_EQ(layer.GetKind(), kLayerKindPathLayer);
    EXPECT_EQ(layer.GetTypeTag(), kLayerTagPathLayer);
    // Cuts off the bracketed suffix: four characters at two bytes each make 8 bytes. This relies
    // on a double-byte character set for the strings; in UTF-8 the same suffix would take 12.
    const std::string mode = Str(draw.GetDisplayName()).substr(0, Str(draw.GetDisplayName()).size() - 8);
    EXPECT_EQ(Str(layer.GetDisplayName()), mode + "【パス】");
    EXPECT_TRUE(layer.HasSubLayers(false));
    EXPECT_FALSE(layer.IsPixelEditable());
    // Once rasterised, the layer presents itself as a plain raster layer; IsPathLayer(true) still
    // recognises it.
    layer.rasterised = 1;
    EXPECT_EQ(Str(layer.GetDisplayName()), mode + "【描画】");
    EXPECT_FALSE(layer.HasSubLayers(false));
    EXPECT_FALSE(layer.IsPathLayer(false));
    EXPECT_TRUE(layer.IsPathLayer(true));
    EXPECT_TRUE(layer.IsPixelEditable());

    document.layers.Add(&layer);
    EXPECT_EQ(PathLayerIndex(0, 0, 0).GetPathLayer(document.layers), nullptr);
    // The layer lives on the stack, so the document must let go of its pointer before the test
    // returns.
    document.layers.RemoveAll();
}

// Both layers used to refer to the same tiles, which the second destructor freed again.
TEST_F(LayerObjectPathTest, AssignedLayerOwnsCopiesOfTheTilesAndSharesTheSubLayers)
{
    // Allocated on the heap so that it can be destroyed while the target is still in use.
    auto* source = new LayerObjectPath(&document, "src", 12, 8);
    source->GetBlock(VMRect(0, 0, 4, 4));
    source->ClearRect(VMRect(0, 0, 4, 4), 0xFF112233);
    source->InsertSubLayer(-1, new LayerObjectDraw(&document, "a", 12, 8));
    source->rasterised = 1;
    // Set by hand although the layer has no paths. A recount would give 0, so finding 2 in the
    // target shows that the value is carried over.
    source->selectedCount = 2;
    LayerObjectPath target(&document, "dst", 3, 3);
    // Assigning a layer to itself must do no harm, and the real assignment after it must still
    // work.
    target.AssignSubLayers(&target);
    target.AssignSubLayers(source);
    EXPECT_EQ(Str(target.GetName()), "src");
    EXPECT_EQ(target.width, 12);
    ASSERT_EQ(target.GetTileCount(), 1);
    EXPECT_NE(target.GetTile(0), source->GetTile(0));
    LayerObject* shared = target.GetSubLayer(0);
    EXPECT_EQ(shared, source->GetSubLayer(0));
    // One reference for each of the two lists.
    EXPECT_EQ(shared->refCount, 2);
    EXPECT_EQ(target.rasterised, 1);
    EXPECT_EQ(target.selectedCount, 2);
    // The pixel reads that follow would touch freed memory if the target still used the source's
    // tiles.
    delete source;
    EXPECT_EQ(shared->refCount, 1);
    EXPECT_TRUE(SamePixel(*target.GetPixel(1, 1), *target.GetPixel(2, 2)));
    // The 8-bit alpha 0xFF is held in the high byte of a wider channel, hence 0xFF00.
    EXPECT_EQ(target.GetPixel(1, 1)->a, 0xFF00);
}

TEST_F(LayerObjectPathTest, SubLayerRecordsCheckTheirLength)
{
    LayerObjectPath layer(&document, "p", 10, 10);
    struct Row {
        const char* what;
        Bytes bytes;
        bool read;
        int kind;
    };
    Bytes unknown;
    // The length 12 matches the three integers, so the reader can step over the record. It hands
    // back an empty raster layer of the parent's size in its place.
    unknown.Tag('Z', 'z', 'z', '2').I32(12).I32(1).I32(2).I32(3);
    Bytes shortUnknown;
    // Claims 12 bytes but supplies only 4.
    shortUnknown.Tag('Z', 'z', 'z', '2').I32(12).I32(1);
    Bytes exact, longer, shorter;
    exact.RasterRecord("ab", 0);
    // Declares 36 bytes and supplies the extra one, so the refusal comes from the body using only
    // 35 and not from the data running out.
    longer.RasterRecord("ab", 1).U8(0);
    shorter.RasterRecord("ab", -1);
    Row rows[] = {
        {"unknown tag with its length", unknown, true, kLayerKindDraw},
        {"unknown tag past the end", shortUnknown, false, 0},
        {"raster record", exact, true, kLayerKindDraw},
        {"length one more than the body", longer, false, 0},
        {"length one less than the body", shorter, false, 0},
    };
    // Heap use must return to this figure after each row, so a refused record may not leave a
    // partly built layer behind.
    const int64_t start = heap->GetUsed();
    for (Row& row : rows) {
        SCOPED_TRACE(row.what);
        KRMemoryFile* file = Open(row.bytes);
        LayerObject* sub = layer.ReadSubLayer(&document, file, 14, nullptr, 0);
        delete file;
        EXPECT_EQ(sub != nullptr, row.read);
        if (sub) {
            EXPECT_EQ(sub->GetKind(), row.kind);
            EXPECT_EQ(static_cast<LayerObjectDraw*>(sub)->width, 10);
            EXPECT_EQ(static_cast<LayerObjectDraw*>(sub)->GetTileCount(), 0);
            delete sub;
        }
        EXPECT_EQ(heap->GetUsed(), start);
    }
}

TEST_F(LayerObjectPathTest, SubLayerListGoesInAtTheCurrentIndex)
{
    LayerObjectPath source(&document, "s", 10, 10);
    for (const char* name : {"x", "y", "z"})
        source.SetSubLayer(source.GetSubLayerCount(), new LayerObjectDraw(&document, name, 10, 10));
    KRArray<int> indexes;
    for (int i : {2, 0, 1})
        indexes.Add(i);
    KRMemoryFile* out = KRCreateMemoryFile(256);
    // The index list sets both the choice and the order of what is written: 2, 0, 1 gives z, x, y.
    ASSERT_TRUE(source.WriteSubLayers(out, &indexes));
    // Reading starts at the file position, which writing has left at the end.
    out->Seek(0, 0);

    LayerObjectPath target(&document, "t", 10, 10);
    auto* a = new LayerObjectDraw(&document, "a", 10, 10);
    auto* b = new LayerObjectDraw(&document, "b", 10, 10);
    target.SetSubLayer(0, a);
    target.SetSubLayer(1, b);
    // Makes b current, so the insertion point has a neighbour on both sides.
    target.SetCurrentSubLayer(1);
    EXPECT_EQ(target.ReadSubLayers(&document, out, 0, 14), 3);
    delete out;
    ASSERT_EQ(target.GetSubLayerCount(), 5);
    // The index stays at 1, which now means z, the first one read; b has moved to 4.
    EXPECT_EQ(target.GetCurrentSubLayer(), 1);
    const char* expected[] = {"a", "z", "x", "y", "b"};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Str(target.GetSubLayer(i)->GetName()), expected[i]) << i;

    Bytes wrongTag;
    // No brushes, version 14 and no sub-layers: a stream that is valid in itself, so the tag
    // passed to the reader is the reason for -1. A tag of 0 is accepted elsewhere in these tests.
    KRMemoryFile* file = Open(wrongTag.I32(0).I32(14).I32(0));
    EXPECT_EQ(target.ReadSubLayers(&document, file, kLayerTagDraw, 14), -1);
    delete file;
}

TEST_F(LayerObjectPathTest, BrushTablesValidateLegacyFieldsAndShareEqualBrushes)
{
    struct Row {
        const char* what;
        int32_t version;
        int32_t percent;
        bool read;
    };
    const Row rows[] = {
        {"version 4, 100", 4, 100, true},
        {"version 4, 101", 4, 101, false},
        {"version 4, -1", 4, -1, false},
        {"version 5 has no legacy fields", 5, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes b;
        // The brush count and version come first, then the records; the sub-layer count of 0 is
        // added when the file is opened. Were the older fields expected in version 5, the reader
        // would run past the end, as only those 4 bytes follow the brush.
        b.I32(1).I32(row.version).Brush(30.0f, row.version, row.percent);
        LayerObjectPath layer(&document, "p", 10, 10);
        KRMemoryFile* file = Open(b.I32(0));
        EXPECT_EQ(layer.ReadSubLayers(&document, file, 0, 14) >= 0, row.read);
        delete file;
    }

    // Two brushes equal to one the document has (legacy values included) map onto it.
    PathBrushObject* known = AddDocumentBrush(document, 5.0f);
    // These are the values Bytes::Brush writes into the older fields, so both records in the
    // stream equal this brush and the table does not grow.
    known->legacyA = 7;
    known->legacyB = 9;
    const int before = document.pathBrushes.GetCount();
    Bytes twice;
    twice.I32(2).I32(4).Brush(5.0f, 4).Brush(5.0f, 4).I32(0);
    LayerObjectPath layer(&document, "p", 10, 10);
    KRMemoryFile* file = Open(twice);
    EXPECT_EQ(layer.ReadSubLayers(&document, file, 0, 14), 0);
    delete file;
    EXPECT_EQ(document.pathBrushes.GetCount(), before);
}

// Stands in for the texture window and knows a single picture, so a test can choose whether a
// brush's picture is found.
class FakeTextures : public TextureListDialog {
public:
    KRBitmapObject* FindTextureImage(uint32_t id) override { return id == picture.id ? &picture : nullptr; }
    KRBitmapObject picture;
};

TEST_F(LayerObjectPathTest, PatternBrushWithoutItsPictureBecomesACircle)
{
    FakeTextures textures;
    textures.picture.id = 42;
    // The picture is a member and not a heap object, so its count must not fall to zero when
    // brushes release it.
    textures.picture.AddRef(); // the window's own reference
    window.textureListWindow = &textures;
    struct Row {
        const char* what;
        int32_t kind;
        uint32_t textureId;
        int32_t expectedKind;
        float expectedSize;
        bool missing;
    };
    const Row rows[] = {
        {"pattern found", kBrushPattern, 42, kBrushPattern, 30.0f, false},
        {"pattern found nowhere", kBrushPattern, 43, kBrushCircle, 16.0f, true},
        {"tile found nowhere keeps its kind", kBrushTile, 43, kBrushTile, 30.0f, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The flag belongs to the document and outlasts a row. Without the reset, the second row's
        // missing pattern would still show in the third.
        document.pathBrushPictureMissing = 0;
        PathBrushObject brush;
        brush.size = 30.0f;
        brush.minSize = 4.0f;
        brush.kind = row.kind;
        brush.textureId = row.textureId;
        KRMemoryFile* out = KRCreateMemoryFile(256);
        out->WriteInt32(1);
        out->WriteInt32(14);
        brush.Write(out, false, false);
        out->WriteInt32(0);
        out->Seek(0, 0);
        LayerObjectPath layer(&document, "p", 10, 10);
        EXPECT_EQ(layer.ReadSubLayers(&document, out, 0, 14), 0);
        delete out;
        // Once read, the rows' brushes differ in kind or size, so none is merged with an earlier
        // one and the new brush is last in the table.
        PathBrushObject* read = document.pathBrushes[document.pathBrushes.GetCount() - 1];
        EXPECT_EQ(read->kind, row.expectedKind);
        EXPECT_EQ(read->size, row.expectedSize);
        EXPECT_EQ(document.pathBrushPictureMissing != 0, row.missing);
        if (row.kind == kBrushPattern && !row.missing) {
            // The brush refers to the window's picture itself, not to a copy, which is why the
            // reference count matters below.
            EXPECT_EQ(read->picture, &textures.picture);
            EXPECT_EQ(read->patternPeak, -1);
        }
    }
    // Drops the brushes and their references while the picture still exists, leaving only the one
    // taken at the start.
    document.ClearDocument();
    EXPECT_EQ(textures.picture.refCount, 1);
    // The fake is about to go out of scope, so the window must not keep its address.
    window.textureListWindow = nullptr;
}

// The body read back writes the same bytes again; the brush only a rasterised path uses must be in
// the table, or the reader refuses that path's index.
TEST_F(LayerObjectPathTest, SelfContainedBodyReadsBackAndWritesTheSameBytes)
{
    LayerObjectPath* layer = MakeRichPathLayer(document, 12, 8);
    const std::vector<uint8_t> first = BodyBytes(*layer);
    const int brushes = document.pathBrushes.GetCount();

    // The cast only satisfies the parameter type. The bytes must stay unchanged, because they are
    // compared again at the end.
    KRMemoryFile* in = KROpenMemoryFile(const_cast<uint8_t*>(first.data()), uint32_t(first.size()));
    LayerObjectPath copy(&document, "copy", 12, 8);
    ASSERT_TRUE(copy.ReadBody(&document, in, 0, 14));
    delete in;
    EXPECT_EQ(document.pathBrushes.GetCount(), brushes); // every brush matched the document's
    EXPECT_EQ(copy.GetSubLayerCount(), 5);
    EXPECT_EQ(copy.GetSubLayer(4)->GetKind(), kLayerKindText);
    EXPECT_EQ(copy.GetCurrentSubLayer(), 1);
    EXPECT_EQ(copy.pointCount, layer->pointCount);
    EXPECT_EQ(copy.pointCount, 6);
    // This is the rasterised path. Its brush was found through an index into the stored table, and
    // size 11 shows that the index led to the right one.
    auto* flat = dynamic_cast<PathObject*>(copy.GetSubLayer(3));
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(flat->points[0].point.brush, nullptr);
    EXPECT_EQ(flat->points[0].point.brush->size, 11.0f);
    // Comparing the whole body also covers stored fields that are not checked one by one above.
    EXPECT_EQ(BodyBytes(copy), first);
    delete layer;
}

TEST_F(LayerObjectPathTest, StoredCurrentIndexIsClampedToTheList)
{
    struct Row {
        int32_t stored, expected;
    };
    // With two sub-layers, 1000 comes down to the last index, 1, and -7 goes up to -1, which means
    // no current sub-layer. The value 0 is in range and stays.
    for (const Row& row : {Row{1000, 1}, Row{-7, -1}, Row{0, 0}}) {
        SCOPED_TRACE(row.stored);
        Bytes b;
        // The index is stored ahead of the list, so the upper limit is not known until the two
        // records after it have been read. The last three integers are the brush count, the
        // version and the sub-layer count.
        b.EmptyRaster().U8(0).I32(row.stored).I32(0).I32(14).I32(2);
        b.RasterRecord("a", 0).RasterRecord("b", 0);
        KRMemoryFile* file = Open(b);
        LayerObjectPath layer(&document, "p", 10, 10);
        ASSERT_TRUE(layer.ReadBody(&document, file, 0, 14));
        delete file;
        EXPECT_EQ(layer.GetCurrentSubLayer(), row.expected);
    }
}

} // namespace
