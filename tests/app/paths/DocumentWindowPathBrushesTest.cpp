#include <vector>

#include "PathRenderTestSupport.h"
#include "app/commands/ProcessResultSteps.h"
#include "canvas/TransformTestSupport.h"
#include "tests/support/ArrayRequests.h"

namespace {

using PathBrushTest = PathRenderTest;

// Fills the list up to its capacity with brushes of their own sizes, so that the next entry has to grow it.
void FillToCapacity(DocumentWindow& document, std::vector<PathBrushObject*>& held)
{
    do {
        auto* brush = new PathBrushObject();
        brush->size = 30.0f + float(held.size());
        brush->AddRef(); // held by the test, so that no registration drops it
        held.push_back(brush);
        ASSERT_TRUE(document.AddPathBrush(brush));
    } while (document.pathBrushes.GetCount() < document.pathBrushes.GetCapacity());
}

void ReleaseAll(std::vector<PathBrushObject*>& held)
{
    for (PathBrushObject* brush : held)
        brush->Release();
    held.clear();
}

std::vector<int> Counts(const DocumentWindow& document)
{
    std::vector<int> counts;
    for (int i = 0; i < document.pathBrushes.GetCount(); i++)
        counts.push_back(document.pathBrushes[i]->refCount);
    return counts;
}

TEST_F(PathBrushTest, PathsDrawnWithTheSamePanelSettingsShareOneListedBrush)
{
    tips.current.size = 9.0f;
    tips.current.density = 70;
    PathBrushObject* first = document.CreatePathBrush(-1, true);
    const uint32_t firstSeed = document.strokeRandom;
    PathBrushObject* second = document.CreatePathBrush(-1, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    ASSERT_EQ(document.pathBrushes.GetCount(), 1);
    EXPECT_EQ(document.pathBrushes[0], first);
    EXPECT_EQ(first->refCount, 3) << "the list's and the two callers'";
    EXPECT_FLOAT_EQ(first->size, 9.0f);
    EXPECT_NE(document.strokeRandom, firstSeed) << "every creation draws a seed of its own";
    EXPECT_NE(document.strokeTip, nullptr);
    first->Release();
    second->Release();

    // Unregistered, the brush is the caller's alone.
    tips.current.size = 11.0f;
    PathBrushObject* loose = document.CreatePathBrush(-1, false);
    EXPECT_EQ(loose->refCount, 1);
    EXPECT_EQ(document.pathBrushes.GetCount(), 1);
    loose->Release();
}

// The kind picks the brush, the panel's slot and check boxes the erase and pressure options.
TEST_F(PathBrushTest, TheKindAndThePanelSetTheBrushAndTheStrokeOptions)
{
    struct Row {
        const char* name;
        int kind;
        int slot;
        bool checks; // the panel shows its pressure check boxes (a tablet)
        int brushKind;
        float size;
        uint8_t erase;
        uint8_t pressureSize, pressureDensity;
    };
    const Row rows[] = {
        {"panel brush", -1, 0, false, kBrushCircle, 9.0f, 0, 1, 1},
        {"eraser slot, tablet checks", -1, 2, true, kBrushCircle, 9.0f, 1, 1, 0},
        {"tile of the panel", 2, 3, false, kBrushTile, 9.0f, 1, 1, 1},
        {"default path brush", -2, 3, false, kBrushCircle, 1.0f, 0, 1, 1},
    };
    main.defaultPathBrush.size = 1.0f;
    tips.current.size = 9.0f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tips.slot = row.slot;
        tips.hasChecks = row.checks;
        tips.sizeCheck = true;
        tips.densityCheck = false;
        PathBrushObject* brush = document.CreatePathBrush(row.kind, true);
        ASSERT_NE(brush, nullptr);
        EXPECT_EQ(brush->kind, row.brushKind);
        EXPECT_FLOAT_EQ(brush->size, row.size);
        EXPECT_EQ(document.strokeErase, row.erase);
        EXPECT_EQ(document.strokePressureSize, row.pressureSize);
        EXPECT_EQ(document.strokePressureDensity, row.pressureDensity);
        EXPECT_EQ(brush->pressureSize, row.pressureSize);
        EXPECT_EQ(brush->pressureDensity, row.pressureDensity);
        EXPECT_EQ(brush->legacyA, 0);
        EXPECT_EQ(brush->tableNumber, 0);
        brush->Release();
    }
    EXPECT_EQ(tips.kinds, std::vector<int>{kBrushTile});
}

// An entry nothing but the list holds leaves it at the next registration; one a control point holds
// stays; a brush already listed is not listed again.
TEST_F(PathBrushTest, RegistrationDropsTheEntriesNothingElseHolds)
{
    PathBrushObject* kept = Brush(4.0f);
    AddPath({{1, 1}, {9, 9}}, kept, false);
    PathBrushObject* dropped = Brush(5.0f);
    PathObject* goner = AddPath({{1, 1}, {9, 9}}, dropped, false);
    ASSERT_EQ(kept->refCount, 3) << "the list's and the two points'";
    layer->RemoveSubLayer(IndexOf(goner));
    ASSERT_EQ(dropped->refCount, 1) << "only the list's is left";

    PathBrushObject* fresh = Brush(6.0f);
    AddPath({{1, 1}, {9, 9}}, fresh, false);
    ASSERT_EQ(document.pathBrushes.GetCount(), 2);
    EXPECT_EQ(document.pathBrushes[0], kept);
    EXPECT_EQ(document.pathBrushes[1], fresh);
    EXPECT_EQ(kept->refCount, 3);

    EXPECT_TRUE(document.AddPathBrush(kept));
    EXPECT_TRUE(document.AddPathBrush(fresh));
    EXPECT_EQ(document.pathBrushes.GetCount(), 2);
    EXPECT_EQ(kept->refCount, 3);
    EXPECT_EQ(fresh->refCount, 3);
    EXPECT_TRUE(document.AddPathBrush(nullptr));
    EXPECT_EQ(document.pathBrushes.GetCount(), 2);
}

TEST_F(PathBrushTest, ScalingClampsAndReusesTheListsBrushes)
{
    struct Row {
        const char* name;
        int kind;
        float minSize, size;
        double add, factor;
        float expectedMin, expectedSize;
    };
    const Row rows[] = {
        {"disc doubled past the largest", kBrushCircle, 10.0f, 60.0f, 0.0, 2.0, 20.0f, 100.0f},
        {"pattern halved to its least", kBrushPattern, 0.0f, 1.5f, 0.0, 0.5, 0.0f, 1.0f},
        {"pattern doubled", kBrushPattern, 10.0f, 150.0f, 0.0, 2.0, 20.0f, 200.0f},
        {"disc shrunk to a fifth of a pixel", kBrushCircle, 1.0f, 0.3f, -1.0, 1.0, 0.0f, 0.2f},
        {"added then scaled", kBrushCircle, 2.0f, 4.0f, 1.0, 3.0, 9.0f, 15.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PathBrushObject* brush = Brush(row.size);
        brush->kind = row.kind;
        brush->minSize = row.minSize;
        brush->legacyA = 7;
        brush->legacyB = 9;
        const int count = document.pathBrushes.GetCount();
        PathBrushObject* scaled = document.GetScaledPathBrush(brush, row.add, row.factor);
        ASSERT_NE(scaled, nullptr);
        ASSERT_NE(scaled, brush);
        EXPECT_FLOAT_EQ(scaled->minSize, row.expectedMin);
        EXPECT_FLOAT_EQ(scaled->size, row.expectedSize);
        EXPECT_EQ(scaled->kind, row.kind);
        EXPECT_EQ(scaled->legacyA, 7);
        EXPECT_EQ(scaled->legacyB, 9);
        EXPECT_EQ(scaled->refCount, 1) << "only the list holds it";
        EXPECT_EQ(document.pathBrushes.GetCount(), count + 1);
        EXPECT_FLOAT_EQ(brush->size, row.size) << "the given brush keeps its sizes";
        // The same scaling again finds the new entry.
        EXPECT_EQ(document.GetScaledPathBrush(brush, row.add, row.factor), scaled);
        EXPECT_EQ(document.pathBrushes.GetCount(), count + 1);
    }

    PathBrushObject* brush = Brush(20.0f);
    brush->AddRef(); // as a path would, so that the next registration keeps it
    EXPECT_EQ(document.GetScaledPathBrush(brush, 0.00004, 1.0), brush) << "a change below 0.0001";
    EXPECT_EQ(document.GetScaledPathBrush(brush, 0.0, 1.000002), brush);
    EXPECT_EQ(brush->refCount, 2) << "no reference for the caller";
    PathBrushObject* twice = Brush(40.0f);
    const int listed = document.pathBrushes.GetCount();
    EXPECT_EQ(document.GetScaledPathBrush(brush, 0.0, 2.0), twice) << "an equal entry stands for it";
    EXPECT_EQ(twice->refCount, 1);
    EXPECT_EQ(document.pathBrushes.GetCount(), listed);
    EXPECT_EQ(document.GetScaledPathBrush(nullptr, 0.0, 2.0), nullptr);
    brush->Release();
}

// A list that cannot grow used to have the brush counted as listed all the same: the caller's brush
// leaked and the table written with the document missed it. Now nothing is counted and the caller
// hears of it.
TEST_F(PathBrushTest, AListThatCannotGrowLeavesEveryCountAsItWas)
{
    std::vector<PathBrushObject*> held;
    FillToCapacity(document, held);
    const int listed = document.pathBrushes.GetCount();
    const std::vector<int> before = Counts(document);

    auto* extra = new PathBrushObject();
    extra->size = 3.0f;
    extra->AddRef();
    tips.current.size = 12.0f;
    RefuseArrayRequestsAfter(0);
    const bool added = document.AddPathBrush(extra);
    PathBrushObject* created = document.CreatePathBrush(-1, true);
    PathBrushObject* scaled = document.GetScaledPathBrush(held[0], 0.0, 0.5);
    StopRefusingArrayRequests();

    EXPECT_FALSE(added);
    EXPECT_EQ(extra->refCount, 1) << "still only the caller's";
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(scaled, nullptr);
    EXPECT_EQ(document.pathBrushes.GetCount(), listed);
    EXPECT_EQ(Counts(document), before);
    extra->Release();
    ReleaseAll(held);
}

// A process that scales its paths cannot have its brush listed: the path stays exactly as it was and
// the caller learns that memory ran out.
TEST_F(PathBrushTest, AProcessWhoseBrushCannotBeListedLeavesThePathAlone)
{
    struct Identity : ProcessPointMap {
        bool Locate(double* x, double* y) override
        {
            *x *= 2.0;
            *y *= 2.0;
            return true;
        }
    } map;
    PathBrushObject* brush = Brush(5.0f);
    PathObject* path = AddPath({{2, 2}, {10, 4}}, brush, false);
    std::vector<PathBrushObject*> held;
    FillToCapacity(document, held);
    RefuseArrayRequestsAfter(0);
    bool outOfMemory = false;
    const bool mapped = MapPathPoints(document, path, map, 2.0, true, true, nullptr, &outOfMemory);
    StopRefusingArrayRequests();
    EXPECT_FALSE(mapped);
    EXPECT_TRUE(outOfMemory);
    EXPECT_EQ(path->points[1].point.x, 10.0f);
    EXPECT_EQ(path->points[0].point.brush, brush);
    EXPECT_EQ(brush->refCount, 3);

    // With room the points move and take the doubled brush, held by the list and by them.
    ASSERT_TRUE(MapPathPoints(document, path, map, 2.0, true, true, nullptr, &outOfMemory));
    EXPECT_FALSE(outOfMemory);
    EXPECT_EQ(path->points[1].point.x, 20.0f);
    PathBrushObject* doubled = path->points[0].point.brush;
    ASSERT_NE(doubled, brush);
    EXPECT_FLOAT_EQ(doubled->size, 10.0f);
    EXPECT_EQ(doubled->refCount, 3);
    EXPECT_EQ(brush->refCount, 1);
    ReleaseAll(held);
}

// The control-point record a transform's undo replays, as the primitive writes it.
class ReplayingDocument : public DocumentWindow {
public:
    int SetPathCP(int layerIndex, int pathIndex, const KRArray<PathCPDataHist>* list, bool, bool, const VMRect*,
                  int) override
    {
        auto* owner = layerIndex >= 0 && layerIndex < layers.GetCount()
                          ? dynamic_cast<LayerObjectPath*>(layers[layerIndex])
                          : nullptr;
        PathObject* path = owner ? owner->GetPathAt(pathIndex, true) : nullptr;
        if (!path || !list)
            return -1;
        for (int i = 0; i < list->GetCount(); i++) {
            const PathCPDataHist& entry = (*list)[i];
            path->points[entry.index].point.Copy(entry.point, false);
            path->points[entry.index].dirty = 1;
        }
        return 0;
    }
};

class PathBrushTransformTest : public AppTest {
protected:
    static constexpr int kSide = 48;
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        ASSERT_TRUE(ShowTransformDocument(main, document, 80));
    }
    void TearDown() override
    {
        main.activeDocument = nullptr;
        document.ClearDocument();
        AppTest::TearDown();
    }
    ReplayingDocument document;
};

// "ブラシサイズ" gives a doubled path the doubled brush, which the list holds with the redo record and
// the points; undo gives the old brush back, and once the history lets its records go every brush is
// held exactly as before, the doubled one by the list alone.
TEST_F(PathBrushTransformTest, ScalingThenUndoLeavesEveryBrushCountAsBefore)
{
    modeToolBar.options.transformBrushSize = 1;
    PathObject* path = nullptr;
    PushTransformPath(document, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}, kSide, &path);
    auto* brush = new PathBrushObject();
    brush->size = 6.0f;
    ASSERT_TRUE(document.AddPathBrush(brush));
    for (int i = 0; i < path->points.GetCount(); i++)
        path->points[i].point.SetBrush(brush);
    ASSERT_EQ(brush->refCount, 5);

    ASSERT_TRUE(document.BeginTransform());
    ASSERT_TRUE(document.LiftTransformSource(false));
    const VMRect b = document.transformBounds;
    const double w = b.right - 1 - b.left, h = b.bottom - 1 - b.top;
    const double corners[8] = {double(b.left), double(b.top), b.left + 2 * w, double(b.top),
                               b.left + 2 * w, b.top + 2 * h, double(b.left), b.top + 2 * h};
    for (int i = 0; i < 8; i++)
        document.transformCorners[i] = corners[i];
    document.CalcTransformBounds();
    document.ApplyTransform(false);
    ASSERT_TRUE(document.CommitTransform());

    PathBrushObject* doubled = path->points[0].point.brush;
    ASSERT_NE(doubled, brush);
    EXPECT_FLOAT_EQ(doubled->size, 12.0f);
    ASSERT_EQ(document.pathBrushes.GetCount(), 2);
    EXPECT_EQ(doubled->refCount, 9) << "the list, the redo record's four points and the path's four";

    document.Undo();
    EXPECT_EQ(path->points[0].point.brush, brush);
    document.history.Clear();
    EXPECT_EQ(brush->refCount, 5);
    EXPECT_EQ(doubled->refCount, 1);
}

} // namespace
