#include <string>
#include <vector>

#include "PathStructureSupport.h"
#include "app/document/LayerObjectText.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001, kC = 0xFF000002, kD = 0xFF000003;

// Four paths A B C D at sub-layers 0 to 3.
class PathOrderTest : public PathStructureTest {
protected:
    void SetUp() override
    {
        PathStructureTest::SetUp();
        const uint32_t colours[] = {kA, kB, kC, kD};
        for (int i = 0; i < 4; i++) {
            const float y = 4.0f + 9.0f * float(i);
            paths[i] = AddPath(0, {{2, y}, {30, y + 4}}, colours[i]);
        }
    }
    PathObject* paths[4] = {};
};

// The selected paths move together keeping their order; one blocked at the top or bottom stays and
// blocks the ones behind it.
TEST_F(PathOrderTest, SelectedPathsMoveTogetherAndUndoRestoresTheOrder)
{
    struct Case {
        int command;
        std::vector<int> selected;
        const char* order;
        bool enabled;
    };
    const Case cases[] = {
        {33108, {1, 3}, "BADC", true}, {33107, {1, 3}, "BDAC", true},  {33109, {1, 3}, "ACBD", true},
        {33110, {1, 3}, "ACBD", true}, {33108, {0, 1}, "ABCD", false}, {33107, {0, 1}, "ABCD", false},
        {33109, {2, 3}, "ABCD", false}, {33108, {0, 2}, "ACBD", true},
    };
    CommandEnableTests tests;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.order);
        for (PathObject* path : paths)
            Select(path, {});
        for (int i : c.selected)
            Select(PathAt(i), {0});
        EXPECT_EQ(tests.IsPathCommandEnabled(&document, 2, c.command), c.enabled);
        const DocumentSnapshot before = Snapshot();
        ASSERT_EQ(document.MoveSelectedPaths(c.command), 0);
        EXPECT_EQ(Order(), c.order);
        document.Undo();
        EXPECT_EQ(Order(), "ABCD");
        EXPECT_EQ(CompareSnapshots(Snapshot(), before, kSide), "");
        document.Redo(false);
        EXPECT_EQ(Order(), c.order);
        document.Undo();
    }
}

// Without a path tool, and on the edited path, the current sub-layer moves and stays current.
TEST_F(PathOrderTest, TheCurrentPathMovesAndStaysCurrent)
{
    Edit(2);
    CommandEnableTests tests;
    EXPECT_TRUE(tests.IsPathCommandEnabled(&document, -1, 33107));
    ASSERT_EQ(document.MovePath(33107), 0);
    EXPECT_EQ(Order(), "CABD");
    EXPECT_EQ(layer->GetCurrentSubLayer(), 0);
    EXPECT_EQ(document.editPathObject, paths[2]);
    EXPECT_FALSE(tests.IsPathCommandEnabled(&document, -1, 33107));
    EXPECT_EQ(document.MovePath(33108), -1) << "at the top already";
    ASSERT_EQ(document.MovePath(33110), 0);
    EXPECT_EQ(Order(), "ABDC");
    EXPECT_EQ(layer->GetCurrentSubLayer(), 3);
    document.Undo();
    EXPECT_EQ(Order(), "CABD");
    EXPECT_EQ(layer->GetCurrentSubLayer(), 0);
    document.Undo();
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(layer->GetCurrentSubLayer(), 2);
}

// The layer window's up and down of a path sub-layer go through the same move.
TEST_F(PathOrderTest, TheLayerWindowMovesAPathTheSameWay)
{
    ASSERT_EQ(document.MoveSubLayer(0, 1, 33108), 0);
    EXPECT_EQ(Order(), "BACD");
    ASSERT_EQ(document.MoveSubLayer(0, 1, 33109), 0);
    EXPECT_EQ(Order(), "BCAD");
    document.Undo();
    document.Undo();
    EXPECT_EQ(Order(), "ABCD");
}

// A first run of the record that failed used to keep its change and report 2 whatever the code; now
// the change is taken back and the replay's own code returned, with nothing recorded.
TEST_F(PathOrderTest, AFailedFirstRunIsTakenBack)
{
    Select(paths[3], {0});
    document.moveFailure = 5;
    EXPECT_EQ(document.MoveSelectedPaths(33107), 5);
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(Entries(), 0);
    Edit(2);
    EXPECT_EQ(document.MovePath(33108), 5);
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(layer->GetCurrentSubLayer(), 2);
    EXPECT_EQ(Entries(), 0);
    document.moveFailure = 0;
    EXPECT_EQ(document.MoveSelectedPaths(33107), 0);
    EXPECT_EQ(Order(), "DABC");
}

// Hiding the edited path leaves no path edited; showing it fetches it again, and shows hidden raster
// and text sub-layers as well.
TEST_F(PathOrderTest, HidingTheEditedPathDropsItAndShowingFetchesItAgain)
{
    auto* text = new LayerObjectText(&document, "text", kSide, kSide);
    layer->InsertSubLayer(4, text);
    text->visible = 0;
    auto* raster = new LayerObjectDraw(&document, "raster", kSide, kSide);
    layer->InsertSubLayer(5, raster);
    raster->visible = 0;
    Edit(1);
    ASSERT_EQ(document.editPathObject, paths[1]);
    const DocumentSnapshot before = Snapshot();
    ASSERT_EQ(document.HidePaths(33095), 0);
    EXPECT_EQ(paths[1]->visible, 0);
    EXPECT_EQ(document.editPathObject, nullptr);
    ExpectUndoAndRedo(before);

    CommandEnableTests tests;
    EXPECT_TRUE(tests.IsPathCommandEnabled(&document, 0, 33097));
    ASSERT_EQ(document.ShowHiddenPaths(), 0);
    EXPECT_EQ(paths[1]->visible, 1);
    EXPECT_EQ(text->visible, 1);
    EXPECT_EQ(raster->visible, 1);
    EXPECT_EQ(document.editPathObject, paths[1]);
    EXPECT_FALSE(tests.IsPathCommandEnabled(&document, 0, 33097));
    EXPECT_EQ(document.ShowHiddenPaths(), -1);
}

// The point-edit form hides every other visible path; the selection form lists hidden paths too, so
// undoing shows them as well.
TEST_F(PathOrderTest, HidingTheOthers)
{
    paths[3]->visible = 0;
    Edit(0);
    ASSERT_EQ(document.HidePaths(33142), 0);
    EXPECT_EQ(paths[0]->visible, 1);
    EXPECT_EQ(paths[1]->visible + paths[2]->visible, 0);
    document.Undo();
    EXPECT_EQ(paths[1]->visible + paths[2]->visible, 2);
    EXPECT_EQ(paths[3]->visible, 0) << "a path hidden before is not listed";

    Select(paths[0], {0});
    ASSERT_EQ(document.HideSelectedPaths(33142), 0);
    EXPECT_EQ(paths[1]->visible + paths[2]->visible + paths[3]->visible, 0);
    document.Undo();
    EXPECT_EQ(paths[1]->visible + paths[2]->visible + paths[3]->visible, 3);
}

// Clearing the selection drops it from the path layers of the current layer's group, and with no
// group from the current layer only; nothing is recorded.
TEST_F(PathOrderTest, ClearingTheSelectionReachesTheGroup)
{
    auto* other = new LayerObjectPath(&document, "other", kSide, kSide);
    other->AddRef();
    document.layers.InsertAt(1, other);
    auto* path = new PathObject(&document, "path", kSide, kSide);
    PathCPData point;
    point.selected = 1;
    path->points.Add(point);
    path->RecountSelected();
    other->InsertSubLayer(0, path);
    Select(paths[0], {0});
    CommandEnableTests tests;
    for (int group : {0, 3}) {
        SCOPED_TRACE(group);
        layer->group = group;
        other->group = 3;
        path->points[0].selected = 1;
        path->RecountSelected();
        other->RecountPoints();
        Select(paths[0], {});
        EXPECT_EQ(tests.IsPathCommandEnabled(&document, 2, 33211), group == 3) << "the group's selection counts";
        Select(paths[0], {0});
        ASSERT_EQ(document.ClearPathSelection(), 0);
        EXPECT_EQ(layer->selectedCount, 0);
        EXPECT_EQ(other->selectedCount, group == 3 ? 0 : 1);
    }
    EXPECT_EQ(Entries(), 0);
}

} // namespace
