#include <string>
#include <vector>

#include "PathStructureSupport.h"
#include "app/paths/PathLasso.h"
#include "app/shell/MainHeap.h"
#include "../CanvasSample.h"

namespace {

constexpr uint32_t kA = 0xFF000000, kB = 0xFF000001, kC = 0xFF000002;

// Control points picked by the selection tools: two open paths across the canvas, A along y = 6 and
// B along y = 30, each with points at x = 4, 20 and 34, in a path layer shown with the selection
// overlay of the rectangle tool.
class PathSelectTest : public PathStructureTest {
protected:
    void SetUp() override
    {
        PathStructureTest::SetUp();
        a = AddPath(0, {{4, 6}, {20, 6}, {34, 6}}, kA);
        b = AddPath(0, {{4, 30}, {20, 30}, {34, 30}}, kB);
        ShowOverlay();
    }
    void ShowOverlay()
    {
        modeToolBar.currentTool = 15;
        document.UpdateEditOverlays(false, 15);
        ASSERT_EQ(document.pathOverlayShown[2], 1);
    }
    // A sample at the canvas point with the keys: 1 Shift, 2 Ctrl, 4 Alt.
    TabletStatus At(float x, float y, int keys = 0) { return CanvasSample(document, x, y, uint32_t(keys)); }
    // The selected flags of the path as "0" and "1" in point order.
    static std::string Flags(PathObject* path)
    {
        std::string out;
        for (int i = 0; i < path->points.GetCount(); i++)
            out += path->points[i].selected ? '1' : '0';
        return out;
    }
    // Sets the flags from "0" and "1" and counts the layer again.
    void SetFlags(PathObject* path, const char* flags)
    {
        std::vector<int> on;
        for (int i = 0; flags[i]; i++) {
            if (flags[i] == '1')
                on.push_back(i);
        }
        Select(path, on);
    }
    // The counts agree with the flags: each path's, and the layer's over its live paths.
    void ExpectCountsMatchFlags()
    {
        int total = 0;
        for (int s = 0; s < layer->GetSubLayerCount(); s++) {
            PathObject* path = PathAt(s);
            if (!path)
                continue;
            int count = 0;
            for (int i = 0; i < path->points.GetCount(); i++)
                count += path->points[i].selected ? 1 : 0;
            EXPECT_EQ(path->selectedCount, count) << "path " << s;
            total += count;
        }
        EXPECT_EQ(layer->selectedCount, total);
    }
    // The press and release of a rectangle drag.
    int Rectangle(const TabletStatus& press, const TabletStatus& release)
    {
        document.pressSample = press;
        return document.RectSelectPathPoints(release);
    }
    // A lasso through the canvas points, released at the last one.
    int Lasso(const std::vector<std::pair<float, float>>& outline, int keys = 0)
    {
        delete document.strokeSamples;
        document.strokeSamples = new KRHeapArray<TabletStatus>(heap);
        for (const auto& p : outline)
            document.strokeSamples->Add(At(p.first, p.second, keys));
        const int result = document.LassoSelectPathPoints(At(outline.back().first, outline.back().second, keys));
        delete document.strokeSamples;
        document.strokeSamples = nullptr;
        return result;
    }

    PathObject* a = nullptr;
    PathObject* b = nullptr;
};

// A click takes the point it hits, a segment's two ends, or the whole path when those are selected
// already; Shift adds, Alt (with or without Shift) takes away, and a click on nothing changes nothing.
TEST_F(PathSelectTest, AClickSelectsByWhatItHitsAndItsKeys)
{
    struct Case {
        const char* name;
        const char* aBefore;
        const char* bBefore;
        float x, y;
        int keys;
        int result;
        const char* aAfter;
        const char* bAfter;
    };
    const Case cases[] = {
        {"a point drops the rest", "001", "100", 20, 6, 0, 0, "010", "000"},
        {"Shift adds the point", "001", "100", 20, 6, 1, 0, "011", "100"},
        {"a segment takes its ends", "000", "100", 12, 6, 0, 0, "110", "000"},
        {"a selected segment takes its path", "110", "100", 12, 6, 0, 0, "111", "000"},
        {"Alt drops only the point", "111", "010", 20, 6, 4, 0, "101", "010"},
        {"Alt with Shift drops only the point", "111", "010", 20, 6, 5, 0, "101", "010"},
        {"nothing hit", "001", "100", 20, 18, 0, -1, "001", "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFlags(a, c.aBefore);
        SetFlags(b, c.bBefore);
        ShowOverlay();
        EXPECT_EQ(document.ClickSelectPathPoint(At(c.x, c.y, c.keys)), c.result);
        EXPECT_EQ(Flags(a), c.aAfter);
        EXPECT_EQ(Flags(b), c.bAfter);
        ExpectCountsMatchFlags();
    }
    EXPECT_EQ(Entries(), 0) << "selection records nothing";
}

// The selections work only while the selection overlay is up: the path tools' presses reach them
// only then, and they change nothing otherwise.
TEST_F(PathSelectTest, WithoutTheSelectionOverlayNothingIsSelected)
{
    SetFlags(a, "001");
    document.HideEditOverlays(false);
    EXPECT_EQ(document.ClickSelectPathPoint(At(20, 6)), -1);
    EXPECT_EQ(Rectangle(At(0, 0), At(39, 39)), -1);
    EXPECT_EQ(Lasso({{1, 1}, {38, 1}, {38, 20}, {38, 38}, {20, 38}, {1, 38}}), -1);
    EXPECT_EQ(Flags(a), "001");
    EXPECT_EQ(Flags(b), "000");
}

// The rectangle covers whole pixels and reaches six window pixels further: a zero-size rectangle still
// takes the points around its pixel, 12 canvas pixels at 50 % and 0.375 at 1600 %.
TEST_F(PathSelectTest, TheRectangleReachesSixWindowPixelsBeyondItsPixels)
{
    PathObject* row = AddPath(0, {{0, 10}, {0, 10}, {0, 10}, {0, 10}}, kC);
    struct Case {
        int zoom;
        float inside[2];  // the first and last x still taken
        float outside[2]; // just beyond them
    };
    // Pressed and released on pixel (10, 10): x from 10 - m - 0.0001 to 10 + m + 1.0001.
    const Case cases[] = {
        {100, {4.0f, 17.0f}, {3.999f, 17.001f}},
        {50, {-2.0f, 23.0f}, {-2.001f, 23.001f}},
        {1600, {9.625f, 11.375f}, {9.624f, 11.376f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const float xs[4] = {c.outside[0], c.inside[0], c.inside[1], c.outside[1]};
        for (int i = 0; i < 4; i++)
            row->points[i].point.x = xs[i];
        document.zoom = c.zoom;
        ShowOverlay();
        EXPECT_EQ(Rectangle(At(10.5f, 10.5f), At(10.5f, 10.5f)), 0);
        EXPECT_EQ(Flags(row), "0110");
        ExpectCountsMatchFlags();
    }
}

// With Ctrl the rectangle is the square on the larger side that keeps the press corner: dragged up
// and to the left, the press is its lower-right corner.
TEST_F(PathSelectTest, CtrlMakesASquareFromThePressCorner)
{
    document.zoom = 1600; // a margin of 0.375
    PathObject* probes = AddPath(0, {{22, 21}, {22, 32}, {33, 22}, {22, 26}}, kC);
    ShowOverlay();
    ASSERT_EQ(Rectangle(At(30, 30), At(20, 25, 2)), 0);
    EXPECT_EQ(Flags(probes), "1001") << "the square runs from (20, 20) to (30, 30)";
    ShowOverlay();
    ASSERT_EQ(Rectangle(At(30, 30), At(20, 25)), 0);
    EXPECT_EQ(Flags(probes), "0001") << "without Ctrl the rectangle stops at y 25";
}

// With "カレントパスだけ表示" a rectangle over both paths changes only the current one: the other keeps
// its selection, which still counts in the layer's total. A hidden path is never touched.
TEST_F(PathSelectTest, TheCurrentPathOptionAndHiddenPathsKeepTheOtherFlags)
{
    PathObject* hidden = AddPath(0, {{8, 18}, {30, 18}}, kC);
    SetFlags(a, "100");
    SetFlags(b, "001");
    SetFlags(hidden, "10");
    hidden->visible = 0;
    layer->SetCurrentSubLayer(1);
    modeToolBar.options.pathShowCurrentOnly = 1;
    ShowOverlay();
    ASSERT_EQ(Rectangle(At(12, 0), At(26, 39)), 0);
    EXPECT_EQ(Flags(b), "010");
    EXPECT_EQ(Flags(a), "100") << "out of scope";
    EXPECT_EQ(Flags(hidden), "10");
    EXPECT_EQ(layer->selectedCount, 3);
    ExpectCountsMatchFlags();

    modeToolBar.options.pathShowCurrentOnly = 0;
    ShowOverlay();
    ASSERT_EQ(Rectangle(At(12, 0), At(26, 39)), 0);
    EXPECT_EQ(Flags(a), "010");
    EXPECT_EQ(Flags(b), "010");
    EXPECT_EQ(Flags(hidden), "10");
    ExpectCountsMatchFlags();
}

// A figure-eight lasso takes the points inside either lobe and those on its outline, but not those
// in the notches beside its crossing; Shift adds to the selection and Alt takes away.
TEST_F(PathSelectTest, AFigureEightLassoSelectsInsideBothLobes)
{
    // Lobes above and below the crossing at (20, 20).
    const std::vector<std::pair<float, float>> eight = {{4, 4},   {36, 4},  {36, 8}, {4, 32}, {4, 36},
                                                        {36, 36}, {36, 32}, {4, 8},  {4, 4}};
    PathObject* probes = AddPath(0, {{20, 6}, {20, 34}, {6, 20}, {34, 20}, {20, 4}, {30, 34}}, kC);
    struct Case {
        const char* name;
        int keys;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"select", 0, "001000", "110011"},
        {"add", 1, "001000", "111011"},
        {"take away", 4, "111111", "001100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFlags(probes, c.before);
        SetFlags(a, "000");
        ShowOverlay();
        ASSERT_EQ(Lasso(eight, c.keys), 0);
        EXPECT_EQ(Flags(probes), c.after);
        ExpectCountsMatchFlags();
    }
}

// A lasso of fewer than six samples, or of fewer than three distinct corners, changes nothing; one
// that encloses nothing deselects.
TEST_F(PathSelectTest, ALassoTooSmallChangesNothing)
{
    SetFlags(a, "111");
    EXPECT_EQ(Lasso({{1, 1}, {30, 1}, {30, 30}, {1, 30}, {1, 2}}), -1) << "five samples";
    ShowOverlay();
    EXPECT_EQ(Lasso({{1, 1}, {1, 1}, {30, 30}, {30, 30}, {30, 30}, {1, 1}}), -1) << "two corners";
    EXPECT_EQ(Flags(a), "111");
    ShowOverlay();
    EXPECT_EQ(Lasso({{20, 14}, {21, 14}, {22, 14}, {23, 14}, {24, 14}, {25, 14}}), 0) << "a straight stroke";
    EXPECT_EQ(Flags(a), "000");
    ExpectCountsMatchFlags();
}

// The convex pieces keep the lasso's notches out: a U keeps the points in its arms and bottom and
// leaves the one in its gap.
TEST(PathLassoTest, AConcaveOutlineLeavesItsNotchOut)
{
    const std::vector<KRVector2Dbl> u = {{4, 4}, {12, 4}, {12, 28}, {28, 28}, {28, 4}, {36, 4}, {36, 36}, {4, 36}};
    std::vector<LassoPiece> pieces;
    ASSERT_TRUE(BuildLassoPieces(u, 0.0, pieces));
    auto inside = [&](double x, double y) {
        for (const LassoPiece& piece : pieces) {
            if (piece.Contains(x, y))
                return true;
        }
        return false;
    };
    struct Probe {
        double x, y;
        bool inside;
    };
    const Probe probes[] = {{8, 20, true},  {32, 20, true}, {20, 32, true}, {20, 12, false},
                            {12, 4, true},  {40, 20, false}, {20, 27, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(inside(p.x, p.y), p.inside) << p.x << "," << p.y;
    // The same outline run the other way round is the same area.
    const std::vector<KRVector2Dbl> reversed(u.rbegin(), u.rend());
    ASSERT_TRUE(BuildLassoPieces(reversed, 0.0, pieces));
    for (const Probe& p : probes)
        EXPECT_EQ(inside(p.x, p.y), p.inside) << "reversed " << p.x << "," << p.y;
}

// The layer window's Ctrl-click: Ctrl selects exactly the row's points, Ctrl+Shift adds them,
// Ctrl+Alt takes them away; a layer row stands for every path. Refused during a pointer operation
// and for a row that is no path.
TEST_F(PathSelectTest, TheLayerWindowSelectsARowsPoints)
{
    struct Case {
        const char* name;
        int path;
        int combine;
        int result;
        const char* a;
        const char* b;
    };
    const Case cases[] = {
        {"select path A", 0, 0, 0, "111", "000"},
        {"add path A", 0, 1, 0, "111", "010"},
        {"drop path B", 1, 2, 0, "100", "000"},
        {"select the layer", -1, 0, 0, "111", "111"},
        {"drop the layer", -1, 2, 0, "000", "000"},
        {"no such path", 5, 0, -1, "100", "010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFlags(a, "100");
        SetFlags(b, "010");
        EXPECT_EQ(document.SelectPathControlPoints(-1, c.path, c.combine), c.result);
        EXPECT_EQ(Flags(a), c.a);
        EXPECT_EQ(Flags(b), c.b);
        ExpectCountsMatchFlags();
    }
    document.toolMode = 37;
    EXPECT_EQ(document.SelectPathControlPoints(0, 0, 0), -1);
    document.toolMode = -1;
    EXPECT_EQ(Flags(a), "100");
    EXPECT_EQ(Entries(), 0);
}

} // namespace
