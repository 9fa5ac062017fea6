#include <cstdint>
#include <string>
#include <vector>

#include "LayerCommandFixture.h"
#include "ScriptedImageSource.h"
#include "SubLayerTestSupport.h"
#include "app/commands/DocumentWindowImageRecords.h"
#include "app/document/BrushObject.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;

ScriptedLayer Raster(const std::string& name, const VMRect& paint = VMRect(0, 0, 4, 4), int32_t group = -1)
{
    ScriptedLayer layer;
    layer.name = name;
    layer.paint = paint;
    layer.group = group;
    return layer;
}

// A path sub-layer of one control point, drawn from its records (no pixels of its own).
ScriptedLayer PathSub(const std::string& name)
{
    ScriptedLayer sub;
    sub.name = name;
    sub.pointCount = 1;
    sub.points.push_back(ScriptedPoint(2.0f, 2.0f));
    return sub;
}

ScriptedLayer PathLayer(const std::string& name, std::vector<ScriptedLayer> subLayers)
{
    ScriptedLayer layer;
    layer.name = name;
    layer.pathLayer = true;
    layer.subLayers = std::move(subLayers);
    return layer;
}

// A document of two raster layers, "top" over "base", with "base" current.
class InsertLayersTest : public LayerDocumentTest<SubLayerDocument> {
protected:
    void SetUp() override
    {
        LayerDocumentTest::SetUp();
        Push("base", VMRect(0, 0, 2, 2), kBlue);
        Push("top");
        document.currentLayer = 1;
    }
    void TearDown() override
    {
        document.HoldEditedPath(nullptr);
        LayerDocumentTest::TearDown();
    }
    // The document and the source as SetUp leaves them, for the next row of a table.
    void Reset()
    {
        document.HoldEditedPath(nullptr);
        document.ClearDocument();
        document.calls.clear();
        document.pathBrushPictureMissing = 0;
        ASSERT_TRUE(GiveImage(document, kWidth, kHeight));
        Push("base", VMRect(0, 0, 2, 2), kBlue);
        Push("top");
        document.currentLayer = 1;
        source = ScriptedImageSource();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < document.layers.GetCount(); i++)
            out.push_back(NameAt(i));
        return out;
    }
    int Insert(const char* path = nullptr, KRHistoryData* entry = nullptr)
    {
        return document.InsertLayersFromFile(1, -1, path, &source, entry, true);
    }
    // A live path layer on top whose sub-layers carry the groups, made current.
    LayerObjectPath* PushPathLayer(std::vector<int> groups)
    {
        auto* pathLayer = new LayerObjectPath(&document, "paths", kWidth, kHeight);
        for (int group : groups) {
            auto* sub = new LayerObjectDraw(&document, "sub", kWidth, kHeight);
            sub->group = group;
            pathLayer->InsertSubLayer(pathLayer->GetSubLayerCount(), sub);
        }
        pathLayer->AddRef();
        document.layers.InsertAt(0, pathLayer);
        document.currentLayer = 0;
        return pathLayer;
    }

    ScriptedImageSource source;
};

} // namespace

// The prefix is the file name up to its first dot; names are cut to 60 bytes, never inside a
// double-byte character, and a plug-in's name that fills its buffer is read within it.
TEST_F(InsertLayersTest, NamesComeFromTheFileAndAreCutBytewise)
{
    const std::string a60(60, 'a');
    struct Row {
        const char* what;
        const char* path;
        std::vector<std::string> sourceNames;
        std::vector<std::string> expected;
    } rows[] = {
        {"prefix and name, prefix alone", "C:\\in\\photo.a.ov2", {"sky", ""}, {"photo/sky", "photo"}},
        {"no path, no name", nullptr, {""}, {"描画レイヤー1"}},
        {"70 bytes", nullptr, {std::string(70, 'a')}, {a60}},
        {"byte 60 leads a double-byte character", nullptr, {std::string(59, 'a') + "あ"}, {std::string(59, 'a')}},
        {"unterminated buffer", nullptr, {std::string(64, 'a')}, {a60}},
        {"joined name cut again", "p.ov2", {std::string(57, 'a') + "あい"}, {"p/" + std::string(57, 'a')}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        source.layers.clear();
        for (const std::string& name : row.sourceNames)
            source.layers.push_back(Raster(name));
        ASSERT_EQ(Insert(row.path), 0);
        std::vector<std::string> expected = {"top"};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        expected.push_back("base");
        EXPECT_EQ(Names(), expected);
    }
}

// Each source group gets one new number of its own; a layer that is skipped uses none up, so a later
// group does not end up sharing a number with another.
TEST_F(InsertLayersTest, GroupsAreRenumberedFreeAmongTheLayers)
{
    struct Row {
        const char* what;
        std::vector<ScriptedLayer> layers;
        std::vector<int> expected; // groups of the inserted layers, top first
    } rows[] = {
        {"5, 5, 7", {Raster("a", VMRect(0, 0, 4, 4), 5), Raster("b", VMRect(0, 0, 4, 4), 5),
                     Raster("c", VMRect(0, 0, 4, 4), 7)}, {3, 3, 4}},
        {"skipped group 5, then 7 and 5", {Raster("a", VMRect(), 5), Raster("b", VMRect(0, 0, 4, 4), 7),
                                           Raster("c", VMRect(0, 0, 4, 4), 5)}, {3, 4}},
        {"group 0 and none stay 0", {Raster("a", VMRect(0, 0, 4, 4), 0), Raster("b")}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        static_cast<LayerObjectDraw*>(document.layers[0])->group = 1;
        static_cast<LayerObjectDraw*>(document.layers[1])->group = 2;
        source.layers = row.layers;
        ASSERT_EQ(Insert(), 0);
        ASSERT_EQ(document.layers.GetCount(), 2 + static_cast<int>(row.expected.size()));
        for (size_t i = 0; i < row.expected.size(); i++)
            EXPECT_EQ(document.layers[1 + static_cast<int>(i)]->GetGroup(), row.expected[i]) << i;
    }
}

TEST_F(InsertLayersTest, SubLayerGroupsAreFreeAmongTheSubLayers)
{
    LayerObjectPath* pathLayer = PushPathLayer({1, 3});
    source.layers = {Raster("a", VMRect(0, 0, 4, 4), 5), Raster("b", VMRect(0, 0, 4, 4), 5),
                     Raster("c", VMRect(0, 0, 4, 4), 7)};
    ASSERT_EQ(document.InsertLayersFromFile(0, 0, nullptr, &source, nullptr, true), 0);
    ASSERT_EQ(pathLayer->GetSubLayerCount(), 5);
    const int expected[] = {2, 2, 4, 1, 3};
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(pathLayer->GetSubLayer(i)->GetGroup(), expected[i]) << i;
}

// Nothing changes before the source is known to be usable, and a source with nothing on the canvas
// inserts nothing; a source that claims path brushes it cannot give is a read failure, not a success.
TEST_F(InsertLayersTest, UnusableSourcesChangeNothing)
{
    struct Row {
        const char* what;
        void (*prepare)(ScriptedImageSource&);
        int expected;
    } rows[] = {
        {"width 8193", [](ScriptedImageSource& s) { s.width = 8193; }, 9},
        {"no layers", [](ScriptedImageSource& s) { s.layerCount = 0; }, 3},
        {"information refused", [](ScriptedImageSource& s) { s.failCall = "GetInfo", s.failAt = 1; }, 3},
        {"outside the canvas or transparent",
         [](ScriptedImageSource& s) {
             s.width = 64;
             s.height = 48;
             s.layers = {Raster("out", VMRect(50, 30, 60, 40)), Raster("clear", VMRect())};
         },
         14},
        {"brushes without path support",
         [](ScriptedImageSource& s) {
             s.pathSupport = false;
             s.pathBrushes = {ScriptedBrush(0, 0, 1.0f, 5.0f)};
         },
         3},
        {"a brush refused",
         [](ScriptedImageSource& s) {
             s.pathBrushes = {ScriptedBrush(0, 0, 1.0f, 5.0f), ScriptedBrush(0, 0, 2.0f, 6.0f)};
             s.failCall = "GetPathBrush", s.failAt = 2;
         },
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        source.layers = {Raster("a")};
        row.prepare(source);
        EXPECT_EQ(Insert(), row.expected);
        EXPECT_EQ(Names(), (std::vector<std::string>{"top", "base"}));
        EXPECT_EQ(document.currentLayer, 1);
        EXPECT_EQ(document.history.GetCount(), 0);
    }
}

// A failure part-way takes back the layers already inserted with the call's own entry.
TEST_F(InsertLayersTest, FailureAtTheThirdLayerLeavesDocumentAndHistoryAsBefore)
{
    ScriptedLayer hugePath = PathLayer("p", {PathSub("s")});
    hugePath.subLayers[0].pointCount = 0x7FFFFFFF;
    struct Row {
        const char* what;
        ScriptedLayer third;
        const char* failCall;
        int expected;
    } rows[] = {
        {"information", Raster("c"), "GetLayerInfo", 3},
        {"pixels", Raster("c"), "GetLayerPixel", 3},
        {"a point list that cannot be had", hugePath, "", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        source.layers = {Raster("a"), Raster("b"), row.third};
        source.failCall = row.failCall;
        source.failAt = 3;
        EXPECT_EQ(Insert(), row.expected);
        EXPECT_EQ(Names(), (std::vector<std::string>{"top", "base"}));
        EXPECT_EQ(document.currentLayer, 1);
        EXPECT_EQ(document.history.GetCount(), 0);
        EXPECT_EQ(source.Count("GetPathCp"), 0);
    }
}

// A document built in the background keeps no history, but a failure still takes back what went in.
TEST_F(InsertLayersTest, OffscreenDocumentKeepsNoHistoryAndIsStillTakenBack)
{
    document.offscreen = 1;
    source.layers = {Raster("a"), Raster("b"), Raster("c")};
    source.failCall = "GetLayerPixel";
    source.failAt = 3;
    EXPECT_EQ(Insert(), 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"top", "base"}));
    source.failCall.clear();
    EXPECT_EQ(Insert(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"top", "a", "b", "c", "base"}));
    EXPECT_EQ(document.history.GetCount(), 0);
}

TEST_F(InsertLayersTest, OneUndoTakesAllInsertedLayersOutAndRedoPutsTheSameBack)
{
    source.layers = {Raster("a"), Raster("b"), Raster("c")};
    ASSERT_EQ(Insert(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"top", "a", "b", "c", "base"}));
    EXPECT_EQ(document.currentLayer, 3);
    EXPECT_EQ(document.history.GetCount(), 1);
    LayerObject* inserted[] = {document.layers[1], document.layers[2], document.layers[3]};

    document.Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"top", "base"}));
    EXPECT_EQ(document.currentLayer, 1);
    document.Redo(false);
    ASSERT_EQ(document.layers.GetCount(), 5);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(document.layers[1 + i], inserted[i]) << i;
}

// With the caller's entry the records go there and the take-back is the caller's.
TEST_F(InsertLayersTest, CallersEntryTakesTheRecordsAndIsLeftToTheCaller)
{
    source.layers = {Raster("a"), Raster("b"), Raster("c")};
    source.failCall = "GetLayerPixel";
    source.failAt = 3;
    KRHistoryData entry;
    EXPECT_EQ(Insert(nullptr, &entry), 3);
    EXPECT_EQ(Names(), (std::vector<std::string>{"top", "a", "b", "base"}));
    EXPECT_EQ(document.history.GetCount(), 0);
    EXPECT_EQ(entry.undoSteps.GetCount(), 2);
    ASSERT_TRUE(document.UndoHistoryData(&entry));
    EXPECT_EQ(Names(), (std::vector<std::string>{"top", "base"}));
    EXPECT_EQ(document.currentLayer, 1);
}

TEST_F(InsertLayersTest, PixelsKeepTheirPlaceAndWhatLiesOffTheCanvasIsDropped)
{
    source.width = 64;
    source.height = 32;
    source.layers = {Raster("wide", VMRect(40, 20, 60, 30))};
    source.layers[0].colour = kRed;
    ASSERT_EQ(Insert(), 0);
    auto* layer = static_cast<LayerObjectDraw*>(document.layers[1]);
    EXPECT_EQ(Argb(layer, 40, 20), kRed);
    EXPECT_EQ(Argb(layer, 47, 23), kRed);
    EXPECT_EQ(Argb(layer, 39, 20), 0u);
    VMRect bounds;
    layer->GetBounds(bounds, true, false);
    EXPECT_LE(bounds.right, kWidth);
    EXPECT_LE(bounds.bottom, kHeight);
}

// A path layer cannot be a sub-layer: it goes in as a raster sub-layer of the composite of its own
// sub-layers.
TEST_F(InsertLayersTest, PathLayerBecomesARasterSubLayerWithItsPixels)
{
    LayerObjectPath* pathLayer = PushPathLayer({0});
    ScriptedLayer red = Raster("red", VMRect(0, 0, 4, 4));
    red.colour = kRed;
    ScriptedLayer blue = Raster("blue", VMRect(10, 0, 14, 4));
    blue.colour = kBlue;
    source.layers = {PathLayer("p", {red, blue})};
    ASSERT_EQ(document.InsertLayersFromFile(0, 0, "C:\\in\\photo.ov2", &source, nullptr, true), 0);
    ASSERT_EQ(pathLayer->GetSubLayerCount(), 2);
    LayerObject* inserted = pathLayer->GetSubLayer(0);
    EXPECT_FALSE(inserted->IsPathLayer(true));
    EXPECT_EQ(inserted->GetSubLayerCount(), 0);
    EXPECT_STREQ(inserted->GetName().GetData(), "photo/p");
    EXPECT_EQ(Argb(inserted, 1, 1), kRed);
    EXPECT_EQ(Argb(inserted, 11, 1), kBlue);

    document.Undo();
    EXPECT_EQ(pathLayer->GetSubLayerCount(), 1);
}

// Points and fills are read through the source's brush table, and a value out of range fails the
// whole insertion with nothing left behind.
TEST_F(InsertLayersTest, PathRecordsAreCheckedBeforeTheyAreTaken)
{
    struct Row {
        const char* what;
        void (*spoil)(ScriptedLayer&);
        int expected;
    } rows[] = {
        {"valid", [](ScriptedLayer&) {}, 0},
        {"point handle mode 4", [](ScriptedLayer& s) { s.points[0].handleMode = 4; }, 3},
        {"brush past the source's", [](ScriptedLayer& s) { s.points[0].brush = 2; }, 3},
        {"fill area 6", [](ScriptedLayer& s) { s.fill.area = 6; }, 3},
        {"negative point count", [](ScriptedLayer& s) { s.pointCount = -1; }, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Reset();
        ScriptedLayer sub = PathSub("s");
        sub.hasPixels = 1;
        sub.paint = VMRect(0, 0, 3, 3);
        sub.points[0].brush = 1;
        row.spoil(sub);
        source.pathBrushes = {ScriptedBrush(0, 0, 1.0f, 7.0f)};
        source.layers = {PathLayer("p", {sub})};
        EXPECT_EQ(Insert(), row.expected);
        if (row.expected == 0) {
            ASSERT_EQ(document.layers.GetCount(), 3);
            auto* path = dynamic_cast<PathObject*>(document.layers[1]->GetSubLayer(0));
            ASSERT_NE(path, nullptr);
            ASSERT_EQ(path->points.GetCount(), 1);
            ASSERT_EQ(document.pathBrushes.GetCount(), 1);
            EXPECT_EQ(path->points[0].point.brush, document.pathBrushes[0]);
        } else {
            EXPECT_EQ(Names(), (std::vector<std::string>{"top", "base"}));
        }
    }
}

// A brush equal to one of the document's is shared; a pattern brush whose picture is in neither
// list draws as a round brush, and the paths of the inserted layers are drawn again.
TEST_F(InsertLayersTest, BrushesAreSharedAndAMissingPictureMakesThemRound)
{
    const PluginPathBrushRecord round = ScriptedBrush(0, 0, 1.0f, 7.0f);
    auto* known = new PathBrushObject();
    PathBrushFromRecord(round, *known);
    known->AddRef();
    document.pathBrushes.Add(known);
    source.pathBrushes = {round, ScriptedBrush(1, 77, 5.0f, 30.0f)};
    ScriptedLayer sub = PathSub("s");
    sub.points.push_back(ScriptedPoint(6.0f, 6.0f));
    sub.pointCount = 2;
    sub.points[0].brush = 1;
    sub.points[1].brush = 2;
    source.layers = {PathLayer("p", {sub})};
    ASSERT_EQ(Insert(), 0);
    ASSERT_EQ(document.pathBrushes.GetCount(), 2);
    PathBrushObject* pattern = document.pathBrushes[1];
    EXPECT_EQ(pattern->kind, kBrushCircle);
    EXPECT_EQ(pattern->minSize, 0.0f);
    EXPECT_EQ(pattern->size, 16.0f);
    EXPECT_NE(document.pathBrushPictureMissing, 0);
    auto* path = dynamic_cast<PathObject*>(document.layers[1]->GetSubLayer(0));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->points[0].point.brush, known);
    EXPECT_EQ(path->points[1].point.brush, pattern);
    EXPECT_EQ(document.calls, (std::vector<std::string>{"render 0"}));
}

// The hdi reader hands out its own layer objects: a path layer keeps its sub-layers among the
// top-level layers, and goes in as a raster sub-layer of its pixels in sub-layer mode.
TEST_F(InsertLayersTest, HdiLayersGoInAsTheReaderMakesThem)
{
    main.AddFormat(new HdiImageLoader, new HdiImageSaver);
    const std::string path = temp.Path() + "\\shapes.hdi";
    {
        DocumentWindow made;
        ASSERT_TRUE(made.InitImage(kWidth, kHeight, 0xFFFFFFFF, false, 2));
        auto* sub = new LayerObjectDraw(&made, "red", kWidth, kHeight);
        sub->GetBlock(VMRect(0, 0, 4, 4));
        sub->ClearRect(VMRect(0, 0, 4, 4), kRed);
        made.layers[0]->InsertSubLayer(0, sub);
        made.UpdatePathLayer(0);
        ASSERT_EQ(main.SaveDocument(&made, path.c_str(), 0), 0);
        made.ClearDocument();
    }
    HdiImageLoader loader;
    ASSERT_EQ(loader.Open(path.c_str(), 0), 1);
    ASSERT_EQ(document.InsertLayersFromFile(1, -1, path.c_str(), &loader, nullptr, true), 0);
    loader.Close();
    ASSERT_EQ(document.layers.GetCount(), 3);
    EXPECT_EQ(NameAt(1), "shapes/パスレイヤー1");
    EXPECT_TRUE(document.layers[1]->IsPathLayer(false));
    EXPECT_EQ(document.layers[1]->GetSubLayerCount(), 1);

    LayerObjectPath* pathLayer = PushPathLayer({0});
    ASSERT_EQ(loader.Open(path.c_str(), 0), 1);
    ASSERT_EQ(document.InsertLayersFromFile(0, 0, path.c_str(), &loader, nullptr, true), 0);
    loader.Close();
    ASSERT_EQ(pathLayer->GetSubLayerCount(), 2);
    LayerObject* inserted = pathLayer->GetSubLayer(0);
    EXPECT_FALSE(inserted->IsPathLayer(true));
    EXPECT_STREQ(inserted->GetName().GetData(), "shapes/パスレイヤー1");
    EXPECT_EQ(Argb(inserted, 1, 1), kRed);

    main.DropFormats();
}
