/*
 * Checks that hdi documents survive saving and loading, and that malformed streams are refused
 * without keeping pixel memory. Tests get their bytes in two ways: the fixture saves a real
 * document through HdiImageSaver, or Stream spells out a record field by field so that one value
 * can be made wrong. Either kind goes through Load, which drives HdiImageLoader in a fixed order:
 * image information, path brushes, then for each layer its information followed by its body. Small
 * fakes stand in for extension layers, for a saver that only records its arguments and for an
 * oversized body. The last tests apply extreme geometry and pseudo-random damage and compare heap
 * use before and after.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "ContainerBytes.h"
#include "DocumentTestSupport.h"
#include "PathLayerTestSupport.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/LayerObjectPath.h"
#include "app/render3d/ExLayerProcess.h"
#include "app/render3d/SceneLayerObject.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"
#include "tests/foundation/core/TempFolder.h"

namespace {

std::string Str(const KRString& s)
{
    // The length is passed along with the pointer, so bytes after an embedded zero are kept, and
    // the fallback keeps a null pointer away from the std::string constructor.
    return std::string(s.GetData() ? s.GetData() : "", s.GetLength());
}

// Little-endian bytes of a hand-built hdi stream.
class Stream {
public:
    Stream& I32(int32_t v)
    {
        // Copies the value as it lies in memory, which gives little-endian bytes because the host
        // is little-endian. Values above 0x7FFFFFFF, such as opaque colours, are cast by the
        // callers and keep their bit pattern.
        bytes.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Stream& U8(uint8_t v)
    {
        bytes += char(v);
        return *this;
    }
    Stream& Text(const std::string& text)
    {
        bytes += text;
        return *this;
    }
    // A tag takes four bytes, the last being the body's version character, so it can be written
    // like any other 32-bit field.
    Stream& Tag(char a, char b, char c, char v) { return I32(int32_t(LayerTypeTag(a, b, c, v))); }
    // Header, the grid from version 3 and an empty thumbnail from version 13.
    Stream& Start(int32_t version, int32_t width, int32_t height, int32_t layers)
    {
        // The fixed header is 24 bytes: the four letters and five 32-bit fields. With the 16-byte
        // grid and the 8-byte empty thumbnail, a version 14 start is 48 bytes long, and the brush
        // count comes next.
        Text("KRim").I32(version).I32(width).I32(height).I32(int32_t(0xFFEEDDCC)).I32(layers);
        if (version >= 3)
            I32(8).I32(12).I32(0x3F112233).I32(3);
        // Width and height of 0 mean that no thumbnail pixels follow.
        if (version >= 13)
            I32(0).I32(0);
        return *this;
    }
    // One brush record of the newest form, then the legacy fields when the version has them.
    Stream& Brush(float size, int32_t version)
    {
        // The record comes from PathBrushObject::Write itself, so hand-built streams follow the
        // brush layout without repeating it here.
        PathBrushObject brush;
        brush.size = size;
        KRMemoryFile* file = KRCreateMemoryFile(256);
        brush.Write(file, false, false);
        // Tell gives the number of bytes written, and only that many are taken from the buffer.
        // They must be copied out before the file that owns the buffer is deleted.
        const int64_t n = file->Tell();
        bytes.append(reinterpret_cast<const char*>(file->GetBuffer()), size_t(n));
        delete file;
        // These 18 bytes are the older fields; a reader that took them for a version 5 stream
        // would find every later field shifted. The leading 7 and 9 are what tests look for in
        // legacyA and legacyB.
        if (version <= 4)
            I32(7).I32(9).I32(0).I32(100).U8(0).U8(1);
        return *this;
    }
    Stream& Info(int32_t blend, int32_t opacity, int32_t flags, int32_t group, const std::string& name)
    {
        // The name is stored as a byte count and the bytes, with no terminator. An empty name
        // therefore makes the whole information block exactly 20 bytes, a size the sub-layer
        // record lengths below count on.
        return I32(blend).I32(opacity).I32(flags).I32(group).I32(int32_t(name.size())).Text(name);
    }
    // An empty raster body of tag version '2': no tiles, no pivot.
    Stream& EmptyRaster() { return I32(0).U8(0).I32(0).I32(0); }
    std::string bytes;
};

// An extension layer: a raster layer under its own type tag, whose body is the raster body.
class FakeExLayer : public LayerObjectDraw {
public:
    // The size is fixed at 6 by 4, so streams that hold this layer must declare the same canvas
    // for the size checks to pass.
    explicit FakeExLayer(DocumentWindow* owner) : LayerObjectDraw(owner, "ex", 6, 4) {}
    uint32_t GetTypeTag() override { return LayerTypeTag('C', 'a', 'm', '2'); }
    bool IsExLayer(bool) override { return true; }
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t, int version) override
    {
        // The base class gets the raster tag in place of the extension's own, so it reads the body
        // as ordinary raster data.
        return LayerObjectDraw::ReadBody(document, stream, kLayerTagDraw, version);
    }
};

class FakeExProcess : public ExLayerProcess {
public:
    // This must equal the tag FakeExLayer reports and the inner tag in the test stream, since the
    // loader picks the process that serves a record by it.
    uint32_t GetLayerTypeTag() override { return LayerTypeTag('C', 'a', 'm', '2'); }
    LayerObject* CreateLayer(DocumentWindow* document) override { return new FakeExLayer(document); }
    int GetCommandId() override { return 0; }
    void AttachLayer(DocumentWindow*, LayerObject*) override {}
    void DetachLayer() override {}
    int GetCurrentItem(DocumentWindow*, LayerObject*) override { return -1; }
    void ShowToolWindow(bool) override {}
};

// Records what a layer hands to the saver.
class RecordingSaver : public HdiImageSaver {
public:
    bool WriteLayerObject(const KRString& layerName, int32_t mode, int32_t layerOpacity, bool isVisible, bool mask,
                          bool protect, bool disabled, int32_t layerGroup, uint32_t tag, KRFile*) override
    {
        name = Str(layerName);
        // The four booleans are packed as visible 1, mask 2, protect 4 and disabled 8, so a single
        // number shows which ones were passed. A visible, masked layer would give 3.
        values = {mode, layerOpacity, (isVisible ? 1 : 0) | (mask ? 2 : 0) | (protect ? 4 : 0) | (disabled ? 8 : 0),
                  layerGroup};
        typeTag = tag;
        return true;
    }
    std::string name;
    std::vector<int32_t> values;
    uint32_t typeTag = 0;
};

// A body stream that claims 2^31 bytes without holding them.
class HugeBody : public KRFile {
public:
    // 2^31 is one more than a signed 32-bit length can hold, so it is the smallest size that must
    // be refused.
    int64_t GetSize() const override { return int64_t(1) << 31; }
    int64_t Tell() override { return 0; }
};

class HdiImageTest : public DocumentTest {
protected:
    void TearDown() override
    {
        // The write function is static and shared by all tests. Restoring it here also covers a
        // test that stops at a fatal assertion while its replacement is installed.
        NativeImageSaver::writeBytes = NativeImageSaver::WriteBytes;
        // A test registers a process that lives on its own stack. That object is gone by now, so
        // its pointer must not stay in the list.
        window.exLayerProcesses.RemoveAll();
        DocumentTest::TearDown();
    }
    // The document's save: image information, path brushes, then each layer's own record.
    bool Save(DocumentWindow& doc, const std::string& path)
    {
        HdiImageSaver saver;
        int32_t mode = 1;
        if (saver.Begin(path.c_str(), &mode, nullptr, nullptr, nullptr) <= 0)
            return false;
        // The grid and thumbnail are the same in each save and Load does not read them back into
        // the document, so two saves can be compared byte for byte.
        ImageGridBlock grid;
        grid.width = 9;
        const uint32_t thumbnail[2] = {0xFF010203, 0x80040506};
        // The order matters: brushes get their table numbers while the table is written, and the
        // path records that follow refer to brushes by those numbers. The && chain stops at the
        // first step that fails.
        bool ok = saver.SetInfo(doc.width, doc.height, doc.layers.GetCount(), doc.canvasColor, &grid, 0) &&
                  saver.SetThumbnail(2, 1, thumbnail) && saver.WritePathBrushes(&doc);
        for (int i = 0; ok && i < doc.layers.GetCount(); i++)
            ok = doc.layers[i]->WriteToSaver(&saver);
        // Finish runs after a failed step too, with false, so that the saver can drop its work
        // instead of replacing the target.
        return saver.Finish(ok) && ok;
    }
    // The document's load, applying the layer information as the document does.
    bool Load(DocumentWindow& doc, const std::string& bytes)
    {
        HdiImageLoader loader;
        // OpenMemory is given both plain streams and the compressed contents of a saved file, so
        // callers may pass either.
        if (loader.OpenMemory(bytes.data(), int32_t(bytes.size())) != 1)
            return false;
        int32_t count = 0;
        bool ok = loader.GetInfo(&doc.width, &doc.height, &count, &doc.canvasColor, nullptr, nullptr) &&
                  loader.ReadPathBrushes(&doc, nullptr);
        for (int32_t i = 0; ok && i < count; i++) {
            // Names have at most 60 bytes, so 64 leaves room for the terminator.
            char name[64];
            int32_t blend = 0, opacity = 0, visible = 0, mask = 0, protect = 0, disabled = 0, group = 0, subs = -1;
            // The information and the body of a layer lie one after the other in the stream, so
            // the two calls must alternate, with the index rising from 0.
            ok = loader.GetLayerInfo(i, name, 64, &blend, &opacity, &visible, &mask, &protect, &disabled, &group,
                                     &subs);
            // The document's own brush list serves as the table that path records number into. A
            // document passed to Load should therefore start without brushes, or the numbers would
            // point at the wrong entries.
            LayerObject* layer = ok ? loader.ReadLayerObject(name, doc.width, doc.height, doc.pathBrushes) : nullptr;
            // A body that cannot be read leaves ok true; the comparison of layer counts at the end
            // is what turns this into a failed load.
            if (!layer)
                break;
            layer->visible = uint8_t(visible);
            layer->editDisabled = uint8_t(disabled);
            // Values from the record are applied only where the layer kind accepts them; for other
            // kinds the layer keeps what it was created with.
            if (layer->CanSetBlendMode())
                layer->blendMode = blend;
            if (layer->CanSetOpacity())
                layer->opacity = opacity;
            if (layer->CanMaskWithBelow())
                layer->maskWithBelow = uint8_t(mask);
            if (layer->IsPixelEditable())
                layer->protectOpacity = uint8_t(protect);
            if (auto* draw = dynamic_cast<LayerObjectDraw*>(layer))
                draw->group = group;
            doc.layers.Add(layer);
            // The list holds plain pointers, so each entry is paired with one reference taken by
            // hand.
            layer->AddRef();
        }
        // Close comes first in the condition so that it runs even when reading failed.
        return loader.Close() && ok && doc.layers.GetCount() == count;
    }
    std::string SavedPlain(DocumentWindow& doc)
    {
        const std::string path = folder.File("doc.hdi");
        // A failed save is recorded but does not stop the test, so callers that go on to use the
        // bytes first check that they are not empty.
        EXPECT_TRUE(Save(doc, path));
        return Plain(TempFolder::ReadAll(path));
    }
    void AddLayer(DocumentWindow& doc, LayerObject* layer)
    {
        doc.layers.Add(layer);
        layer->AddRef();
    }
    // Counts leftovers of the saver, which writes under a temporary name before the target is
    // replaced.
    int TemporaryFiles() { return int(folder.List("*.tmp.*").size()); }

    TempFolder folder;
};

// The per-layer calls of the general image interface return false here although layers are
// supported, because hdi layers travel as whole records instead.
TEST_F(HdiImageTest, NamesItselfAndKeepsLayersThroughItsOwnRecords)
{
    HdiImageLoader loader;
    HdiImageSaver saver;
    EXPECT_EQ(Str(loader.GetDescription()), "ハルドイメージファイル");
    EXPECT_EQ(Str(saver.GetDescription()), "ハルドイメージファイル");
    EXPECT_EQ(Str(loader.GetExtension()), "hdi");
    EXPECT_EQ(Str(saver.GetExtension()), "hdi");
    EXPECT_TRUE(loader.HasLayerSupport());
    EXPECT_FALSE(loader.HasPathSupport());
    EXPECT_TRUE(saver.WantsThumbnail());
    EXPECT_FALSE(loader.GetLayerPixel(0, -1, nullptr));
    EXPECT_FALSE(saver.SetLayerInfo(0, "a", 0, 100, 1, 0, 0, 0, 0, 0));
}

// Raster, text and path layers (every sub-layer kind, fill modes with their data, pivots, groups,
// flags and a 60-byte name) load back equal and save again to the same plain bytes.
TEST_F(HdiImageTest, SavedDocumentLoadsBackAndSavesTheSameBytes)
{
    document.width = 12;
    document.height = 8;
    document.canvasColor = 0xFF8090A0;
    LayerObjectDraw* raster = MakePaintedLayer(document, std::string(60, 'n').c_str(), 12, 8, VMRect(2, 1, 9, 7),
                                               0xC0102030);
    raster->blendMode = 5;
    raster->opacity = 33;
    raster->SetFlagsWord(kLayerFlagVisible | kLayerFlagProtectOpacity | kLayerFlagEditDisabled);
    raster->group = 6;
    raster->pivotSet = 1;
    raster->pivotY = 4.5f;
    auto* text = new LayerObjectText(&document, "文字", 12, 8);
    text->blendMode = 1;
    text->visible = 0;
    text->group = 1;
    AddLayer(document, MakeRichPathLayer(document, 12, 8));
    AddLayer(document, text);
    AddLayer(document, raster);
    // The bytes are held in memory, so the second save at the end may overwrite the same doc.hdi.
    const std::string first = SavedPlain(document);
    ASSERT_FALSE(first.empty());

    DocumentWindow loaded;
    ASSERT_TRUE(Load(loaded, first));
    EXPECT_EQ(loaded.width, 12);
    EXPECT_EQ(loaded.canvasColor, 0xFF8090A0u);
    ASSERT_EQ(loaded.layers.GetCount(), 3);
    EXPECT_EQ(loaded.layers[1]->GetKind(), kLayerKindText);
    EXPECT_EQ(Str(loaded.layers[1]->GetName()), "文字");
    EXPECT_EQ(loaded.layers[1]->visible, 0);
    EXPECT_EQ(loaded.layers[1]->blendMode, 1);
    // Only the three brushes some path uses were written.
    EXPECT_EQ(loaded.pathBrushes.GetCount(), 3);
    auto* pathLayer = dynamic_cast<LayerObjectPath*>(loaded.layers[0]);
    ASSERT_NE(pathLayer, nullptr);
    EXPECT_EQ(pathLayer->GetSubLayerCount(), 5);
    EXPECT_EQ(pathLayer->GetSubLayer(4)->opacity, 60);
    EXPECT_EQ(pathLayer->GetCurrentSubLayer(), 1);
    EXPECT_EQ(pathLayer->blendMode, 2);
    EXPECT_EQ(pathLayer->group, 4);
    EXPECT_EQ(pathLayer->pointCount, 6);
    auto* rasterCopy = dynamic_cast<LayerObjectDraw*>(loaded.layers[2]);
    ASSERT_NE(rasterCopy, nullptr);
    EXPECT_EQ(Str(rasterCopy->GetName()), std::string(60, 'n'));
    EXPECT_EQ(rasterCopy->GetFlagsWord(), raster->GetFlagsWord());
    EXPECT_EQ(rasterCopy->opacity, 33);
    EXPECT_EQ(rasterCopy->group, 6);
    // Pixel (3, 3) lies inside the painted rectangle from (2, 1) to (9, 7), so real pixel data is
    // compared and not empty canvas.
    EXPECT_TRUE(SamePixel(*rasterCopy->GetPixel(3, 3), *raster->GetPixel(3, 3)));
    // Equal bytes cover all saved fields that have no check of their own above, such as the pivot.
    EXPECT_EQ(SavedPlain(loaded), first);
}

TEST_F(HdiImageTest, PathBrushTableByVersion)
{
    struct Row {
        int32_t version;
        bool legacy;
        int brushes;
    };
    // The rows sit on both sides of each change in the format: version 1 has no brush table,
    // version 4 has one with legacy fields, and versions 5 and 14 have one without them.
    for (const Row& row : {Row{1, false, 0}, Row{4, true, 1}, Row{5, false, 1}, Row{14, false, 1}}) {
        SCOPED_TRACE(row.version);
        Stream s;
        s.Start(row.version, 6, 4, 1);
        if (row.version >= 2)
            s.I32(1).Brush(9.0f, row.version);
        s.Info(0, 100, 1, 0, "a").Tag('L', 'n', 'm', '2').I32(13).EmptyRaster();
        DocumentWindow doc;
        ASSERT_TRUE(Load(doc, s.bytes));
        ASSERT_EQ(doc.pathBrushes.GetCount(), row.brushes);
        if (row.brushes > 0) {
            EXPECT_EQ(doc.pathBrushes[0]->size, 9.0f);
            EXPECT_EQ(doc.pathBrushes[0]->legacyA, row.legacy ? 7 : 0);
        }
    }
}

TEST_F(HdiImageTest, BrushesReadIntoADocumentThatHasThemAreShared)
{
    // Given the same size and legacy values as the two records below, so that both of them match
    // it.
    PathBrushObject* known = AddDocumentBrush(document, 9.0f);
    known->legacyA = 7;
    known->legacyB = 9;
    Stream s;
    s.Start(4, 6, 4, 1).I32(2).Brush(9.0f, 4).Brush(9.0f, 4);
    HdiImageLoader loader;
    ASSERT_EQ(loader.OpenMemory(s.bytes.data(), int32_t(s.bytes.size())), 1);
    KRArray<PathBrushObject*> table;
    ASSERT_TRUE(loader.ReadPathBrushes(&document, &table));
    // The table keeps one entry per record, even when records share a brush, because paths refer
    // to brushes by their place in it. Two records thus give two entries but add nothing to the
    // document.
    ASSERT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table[0], known);
    EXPECT_EQ(table[1], known);
    EXPECT_EQ(document.pathBrushes.GetCount(), 1);
    loader.Close();
}

TEST_F(HdiImageTest, LayerRecordsByTag)
{
    FakeExProcess process;
    window.exLayerProcesses.Add(&process);
    struct Row {
        const char* what;
        std::function<void(Stream&)> record;
        bool loads;
        int kind;
    };
    // Record lengths are sums of their parts. An empty raster body is 13 bytes; an extension
    // record adds an inner tag and length, giving 21. A path body adds 9 bytes for a flag, the
    // current index and the sub-layer count; its one sub-layer adds 8 for tag and length and 33
    // for information and body.
    const Row rows[] = {
        {"unknown tag skipped by its length",
         [](Stream& s) { s.Info(3, 50, 1 | 2, 2, "zz").Tag('Z', 'z', 'z', '2').I32(100).Text(std::string(100, 'q')); },
         true, kLayerKindDraw},
        {"raster record one byte longer than its body",
         [](Stream& s) { s.Info(0, 100, 1, 0, "r").Tag('L', 'n', 'm', '2').I32(14).EmptyRaster().U8(0); }, false, 0},
        {"raster record one byte shorter than its body",
         [](Stream& s) { s.Info(0, 100, 1, 0, "r").Tag('L', 'n', 'm', '2').I32(12).EmptyRaster(); }, false, 0},
        {"extension layer with a process",
         [](Stream& s) {
             s.Info(0, 100, 1, 0, "e").I32(int32_t(kHdiExLayerTag)).I32(21).Tag('C', 'a', 'm', '2').I32(13);
             s.EmptyRaster();
         },
         true, kLayerKindDraw},
        {"extension tag no process serves",
         [](Stream& s) {
             s.Info(0, 100, 1, 0, "e").I32(int32_t(kHdiExLayerTag)).I32(21).Tag('X', 'y', 'z', '2').I32(13);
             s.EmptyRaster();
         },
         false, 0},
        {"path layer whose current index is 1000",
         [](Stream& s) {
             s.Info(0, 100, 1, 0, "p").Tag('L', 'p', 't', '2').I32(13 + 9 + 8 + 33);
             s.EmptyRaster().U8(0).I32(1000).I32(1);
             s.Tag('L', 'n', 'm', '2').I32(33).Info(0, 100, 1, 0, "").EmptyRaster();
         },
         true, kLayerKindPathLayer},
        {"sub-layer count near 2^31",
         [](Stream& s) {
             s.Info(0, 100, 1, 0, "p").Tag('L', 'p', 't', '2').I32(13 + 9).EmptyRaster().U8(0).I32(0);
             s.I32(0x7FFFFFF0);
         },
         false, 0},
        {"tile count near 2^31",
         [](Stream& s) { s.Info(0, 100, 1, 0, "r").Tag('L', 'n', 'm', '2').I32(13).I32(0x7FFFFFF0).U8(0).I32(0); },
         false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Stream s;
        // The 0 is an empty brush table, which versions from 2 on must have before the first
        // layer.
        s.Start(14, 6, 4, 1).I32(0);
        row.record(s);
        DocumentWindow doc;
        const int64_t start = heap->GetUsed();
        ASSERT_EQ(Load(doc, Compressed(s.bytes)), row.loads);
        if (!row.loads) {
            // The document is still alive here, so the failed load itself must have given back its
            // pixel memory, not the document's destructor.
            EXPECT_EQ(heap->GetUsed(), start);
            continue;
        }
        LayerObject* layer = doc.layers[0];
        EXPECT_EQ(layer->GetKind(), row.kind);
        auto* draw = dynamic_cast<LayerObjectDraw*>(layer);
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->width, 6);
        EXPECT_EQ(draw->height, 4);
        EXPECT_EQ(draw->GetTileCount(), 0);
        // An unknown record still yields a layer: an empty raster one that keeps the name, blend
        // mode, opacity, flags and group, so the layer count and order stay intact. Flags 1 | 2
        // mean visible and masked with the layer below.
        if (std::string(row.what).find("unknown") == 0) {
            EXPECT_EQ(Str(layer->GetName()), "zz");
            EXPECT_EQ(layer->blendMode, 3);
            EXPECT_EQ(layer->opacity, 50);
            EXPECT_EQ(layer->maskWithBelow, 1);
            EXPECT_EQ(draw->group, 2);
        }
        // The stored index 1000 is out of range for one sub-layer and comes back as 0.
        if (row.kind == kLayerKindPathLayer)
            EXPECT_EQ(layer->GetCurrentSubLayer(), 0);
    }
}

TEST_F(HdiImageTest, RefusedStreams)
{
    // These two pieces together make a complete one-layer stream, which the damage rows start
    // from.
    const auto good = [](Stream& s) { s.Start(14, 6, 4, 1).I32(0).Info(0, 100, 1, 0, "a"); };
    const auto raster = [](Stream& s) { s.Tag('L', 'n', 'm', '2').I32(13).EmptyRaster(); };
    struct Row {
        const char* what;
        std::function<std::string()> bytes;
    };
    // The limits are probed one step past the last accepted value: version 15 after 14, name
    // length 61 after 60. The thumbnail row writes its header by hand because Start can only write
    // an empty thumbnail.
    const Row rows[] = {
        {"version 15", [] { return Stream().Start(15, 6, 4, 1).I32(0).bytes; }},
        {"width 8193", [] { return Stream().Start(14, 8193, 4, 1).I32(0).bytes; }},
        {"layer count 0", [] { return Stream().Start(14, 6, 4, 0).I32(0).bytes; }},
        {"thumbnail wider than 8192", [] { return Stream().Text("KRim").I32(14).I32(6).I32(4).I32(0).I32(1)
                                               .I32(8).I32(12).I32(0).I32(0).I32(8193).I32(0).bytes; }},
        {"brush count near 2^31", [] { return Stream().Start(14, 6, 4, 1).I32(0x7FFFFFFF).bytes; }},
        {"negative brush count", [] { return Stream().Start(14, 6, 4, 1).I32(-1).bytes; }},
        {"name length 61", [] { return Stream().Start(14, 6, 4, 1).I32(0).I32(0).I32(100).I32(1).I32(0).I32(61)
                                       .Text(std::string(61, 'x')).bytes; }},
        {"one flipped body byte",
         [&] {
             Stream s;
             good(s);
             raster(s);
             std::string c = Compressed(s.bytes + std::string(200, 'x'));
             // The compressed data starts after a 16-byte header, so this changes a byte halfway
             // through the data and leaves the header as it was.
             c[16 + (c.size() - 16) / 2] ^= 0x10;
             return c;
         }},
        {"plain CRC changed",
         [&] {
             Stream s;
             good(s);
             raster(s);
             std::string c = Compressed(s.bytes);
             // Offset 12 lies in the header field with the checksum of the plain bytes. The
             // compressed data is untouched, so only the comparison after unpacking can notice the
             // change.
             c[12] ^= 1;
             return c;
         }},
    };
    {
        Stream s;
        good(s);
        raster(s);
        DocumentWindow doc;
        // The undamaged stream must load first; otherwise the two damage rows could fail for some
        // other reason and prove nothing.
        ASSERT_TRUE(Load(doc, Compressed(s.bytes)));
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DocumentWindow doc;
        EXPECT_FALSE(Load(doc, row.bytes()));
    }
}

// Brushes only the list itself holds are left out; the others are numbered from 1 in list order.
TEST_F(HdiImageTest, SavedTableHoldsOnlyUsedBrushesNumberedInListOrder)
{
    PathBrushObject* unused = AddDocumentBrush(document, 1.0f);
    PathBrushObject* a = AddDocumentBrush(document, 2.0f);
    AddDocumentBrush(document, 3.0f);
    PathBrushObject* b = AddDocumentBrush(document, 4.0f);
    document.width = 6;
    document.height = 4;
    auto* layer = new LayerObjectPath(&document, "p", 6, 4);
    // The first sub-layer uses b, which comes later in the list than a. Numbering by first use
    // would give b the 1, so the expected numbers tell the two orders apart.
    layer->SetSubLayer(0, MakeStraightPath(document, "x", 6, 4, {{0, 0}, {5, 0}}, b));
    layer->SetSubLayer(1, MakeStraightPath(document, "y", 6, 4, {{0, 1}, {5, 1}}, a));
    AddLayer(document, layer);
    const std::string plain = SavedPlain(document);
    // A brush left out of the table has number 0, which is free for this because real entries
    // count from 1.
    EXPECT_EQ(unused->tableNumber, 0);
    EXPECT_EQ(a->tableNumber, 1);
    EXPECT_EQ(b->tableNumber, 2);
    // Header 24, grid 16, thumbnail 8 + 8, then the count.
    ASSERT_GT(plain.size(), 60u);
    int32_t count = 0;
    std::memcpy(&count, plain.data() + 56, 4);
    EXPECT_EQ(count, 2);
    DocumentWindow loaded;
    ASSERT_TRUE(Load(loaded, plain));
    auto* copy = dynamic_cast<PathObject*>(loaded.layers[0]->GetSubLayer(0));
    ASSERT_NE(copy, nullptr);
    // The path refers to entry 2 of the table; finding size 4 there shows that the reference was
    // resolved through the new numbers, not through the brush's old place as fourth in the list.
    EXPECT_EQ(copy->points[0].point.brush->size, 4.0f);
}

TEST_F(HdiImageTest, ExtensionRecordsCarryOnlyTheirVisibleFlag)
{
    SceneLayerObject layer(&document, "ex", nullptr);
    layer.blendMode = 4;
    layer.opacity = 20;
    layer.SetFlagsWord(kLayerFlagVisible | kLayerFlagMaskWithBelow | kLayerFlagEditDisabled);
    RecordingSaver saver;
    ASSERT_TRUE(layer.WriteToSaver(&saver));
    // Blend mode 4 and opacity 20 are written as the neutral 0 and 100. Of the flags, only visible
    // remains, so the word is 1.
    EXPECT_EQ(saver.values, std::vector<int32_t>({0, 100, 1, 0}));
    EXPECT_EQ(saver.typeTag, kHdiExLayerTag);
    EXPECT_EQ(saver.name, "ex");
}

TEST_F(HdiImageTest, BodyOf2To31BytesFails)
{
    HdiImageSaver saver;
    int32_t mode = 0;
    ASSERT_EQ(saver.Begin(folder.File("big.hdi").c_str(), &mode, nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(saver.SetInfo(6, 4, 1, 0, nullptr, 0));
    HugeBody body;
    EXPECT_FALSE(saver.WriteLayerObject(KRString("a"), 0, 100, true, false, false, false, 0, kLayerTagDraw, &body));
    EXPECT_FALSE(saver.WritePathBrushes(&document)); // the saver stays failed
    // Even a request to commit cannot succeed after an earlier failure, and no target file may
    // appear.
    EXPECT_FALSE(saver.Finish(true));
    EXPECT_EQ(GetFileAttributesA(folder.File("big.hdi").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HdiImageTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    ASSERT_TRUE(folder.IsValid());
    document.width = 6;
    document.height = 4;
    AddLayer(document, MakePaintedLayer(document, "a", 6, 4, VMRect(0, 0, 2, 2), 0xFF000000));
    const std::string target = folder.File("old.hdi");
    ASSERT_TRUE(TempFolder::WriteAll(target, "old content"));
    // Half of the data really reaches the file before the failure is reported, as on a full disk,
    // so a partly written temporary file has to be removed. The lambda captures nothing and so
    // fits a plain function pointer.
    NativeImageSaver::writeBytes = [](HANDLE file, const void* data, DWORD n, DWORD* done) {
        NativeImageSaver::WriteBytes(file, data, n / 2, done);
        return false;
    };
    EXPECT_FALSE(Save(document, target));
    // The real function is needed again for the successful save at the end of this test.
    NativeImageSaver::writeBytes = NativeImageSaver::WriteBytes;
    EXPECT_EQ(TempFolder::ReadAll(target), "old content");
    EXPECT_EQ(TemporaryFiles(), 0);
    // Without commit nothing is written either.
    HdiImageSaver saver;
    int32_t mode = 0;
    ASSERT_EQ(saver.Begin(target.c_str(), &mode, nullptr, nullptr, nullptr), 1);
    ASSERT_TRUE(saver.SetInfo(6, 4, 1, 0, nullptr, 0));
    EXPECT_FALSE(saver.Finish(false));
    EXPECT_EQ(TempFolder::ReadAll(target), "old content");
    // A good save over the same target shows that the earlier failures left nothing that blocks
    // replacing it.
    ASSERT_TRUE(Save(document, target));
    DocumentWindow loaded;
    EXPECT_TRUE(Load(loaded, TempFolder::ReadAll(target)));
}

} // namespace

namespace {

// Damages a copy of bytes in one of a few ways picked by the generator: a flipped bit, a field set
// to an extreme value, or a cut.
std::string Mutate(const std::string& bytes, uint32_t& seed)
{
    const auto next = [&seed] {
        // A linear congruential step that wraps at 2^32. The low bits of such a generator repeat
        // after a short period, so the lowest eight are dropped: seed 777 becomes 2307240148 and
        // yields 9012656. The seed is a reference, so successive calls continue one sequence.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::string out = bytes;
    // The input must not be empty, as its size is the divisor.
    const size_t at = next() % out.size();
    // Two of the four cases write an extreme value, so that happens about half the time, a flipped
    // bit and a cut about a quarter each.
    switch (next() % 4) {
    case 0:
        out[at] = char(out[at] ^ (1 << (next() % 8)));
        break;
    case 1:
    case 2: {
        // Besides the integer extremes, 61 and 8193 are the name length and the width that lie
        // just past what the loader accepts.
        const int32_t extremes[] = {0x7FFFFFFF, -1, 0, 0x40000000, 61, 8193};
        const int32_t v = extremes[next() % 6];
        // Near the end fewer than four bytes are left, so the value is cut to fit and the total
        // length stays the same: two bytes from the end, only two are replaced.
        out.replace(at, std::min<size_t>(4, out.size() - at), reinterpret_cast<const char*>(&v),
                    std::min<size_t>(4, out.size() - at));
        break;
    }
    default:
        // A cut at position 0 is possible and gives an empty stream.
        out.resize(at);
        break;
    }
    return out;
}

// A path whose curved segments run between opposite corners of the clamped range, each millions of
// pixels long: its geometry once came from the process heap, outside the memory budget, one vertex
// at a time. The load now fails cleanly within the budget, quickly, and gives every byte back.
TEST_F(HdiImageTest, HugeCurvesFailToLoadWithinTheMemoryBudget)
{
    document.width = 16;
    document.height = 16;
    auto* layer = new LayerObjectPath(&document, "paths", 16, 16);
    auto* path = new PathObject(&document, "huge", 16, 16);
    for (int i = 0; i < 24; i++) {
        PathCPData data;
        PathCP& cp = data.point;
        // Points alternate between (-500000, -500000) and (500000, 500000), and each handle gets
        // at least one coordinate of the opposite sign, so the curves sweep across the whole
        // range.
        const float side = i % 2 ? 500000.0f : -500000.0f;
        cp.x = cp.y = side;
        cp.inX = cp.outX = -side;
        cp.inY = side;
        cp.outY = -side;
        cp.handleMode = kPathHandleCorner;
        path->points.Add(data);
    }
    path->points[0].point.handleMode = kPathHandleEnd;
    path->points[23].point.handleMode = kPathHandleEnd;
    layer->InsertSubLayer(-1, path);
    AddLayer(document, layer);
    const std::string file = folder.File("huge.hdi");
    ASSERT_TRUE(Save(document, file));
    const std::string bytes = TempFolder::ReadAll(file);

    const int64_t start = heap->GetUsed();
    // The limit is set after the save, so only the load has to manage with 48 MiB more than is in
    // use now.
    LimitHeapTo(48 << 20);
    const DWORD began = GetTickCount();
    {
        DocumentWindow doc;
        EXPECT_FALSE(Load(doc, bytes));
    }
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    EXPECT_LT(GetTickCount() - began, 1000u);
    // Compared after the block has closed, so both the failed load and the document's destructor
    // have run.
    EXPECT_EQ(heap->GetUsed(), start);
}

TEST_F(HdiImageTest, DamagedStreamsAndPathRecordsFailCleanly)
{
    document.width = 12;
    document.height = 8;
    AddLayer(document, MakeRichPathLayer(document, 12, 8));
    AddLayer(document, new LayerObjectText(&document, "t", 12, 8));
    AddLayer(document, MakePaintedLayer(document, "r", 12, 8, VMRect(0, 0, 3, 3), 0xFF000000));
    const std::string plain = SavedPlain(document);
    ASSERT_FALSE(plain.empty());
    KRMemoryFile* out = KRCreateMemoryFile(256);
    ASSERT_TRUE(document.layers[0]->WriteBody(out));
    // The body of the path layer alone lets the second half of each round damage path data
    // directly, where a hit in the whole stream often lands in other records. The plain form is
    // used for both, so no checksum of the compressed form rejects the damage first.
    const std::string body(reinterpret_cast<const char*>(out->GetBuffer()), size_t(out->Tell()));
    delete out;

    const int64_t start = heap->GetUsed();
    // A fixed seed gives the same sequence of picks on each run, so a failing round can be
    // repeated by its number.
    uint32_t seed = 777;
    int loads = 0, reads = 0;
    for (int round = 0; round < 400; round++) {
        SCOPED_TRACE(round);
        {
            DocumentWindow doc;
            loads += Load(doc, Mutate(plain, seed)) ? 1 : 0;
        }
        // Checked in each round, after the inner block has destroyed the document, so that a leak
        // is tied to the round that caused it.
        ASSERT_EQ(heap->GetUsed(), start);
        {
            std::string damaged = Mutate(body, seed);
            KRMemoryFile* in = KROpenMemoryFile(damaged.data(), uint32_t(damaged.size()));
            auto* layer = new LayerObjectPath(&document, "m", 12, 8);
            if (layer->ReadBody(&document, in, 0, 14)) {
                reads++;
                // Whatever the damaged index was, an accepted body must leave it at -1 or at an
                // existing sub-layer.
                EXPECT_GE(layer->GetCurrentSubLayer(), -1);
                EXPECT_LT(layer->GetCurrentSubLayer(), layer->GetSubLayerCount());
            }
            delete in;
            // This layer never joined a document's list and took no extra reference, so it is
            // deleted directly, whether or not the read succeeded.
            delete layer;
        }
        ASSERT_EQ(heap->GetUsed(), start);
    }
    // Damage inside pixels or names still loads: the loop reaches every part of the records.
    EXPECT_GT(loads, 0);
    EXPECT_GT(reads, 0);
    // At least one round must be refused as well, or the damage would not be testing the failure
    // paths.
    EXPECT_LT(loads, 400);
}

} // namespace
