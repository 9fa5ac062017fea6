/*
 * Checks which path commands are offered in each path edit mode, numbered -1 to 3 here. A table
 * pairs modes and ids with the one question IsPathCommandEnabled must put through AskPathTest; a
 * recording override notes that question and supplies its answer, so the table runs without a
 * document. A command the table does not list for a mode must stay off and ask nothing. Commands
 * decided from the layer's own data are off in that run, and several of them get real answers
 * later from a fixture holding a path layer and a raster layer.
 */
#include <windows.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/shell/CommandEnableTests.h"

namespace {

using T = PathEnableTest;

// Notes every path test asked with its argument and answers `answer`.
class RecordingPathTests : public CommandEnableTests {
public:
    // The document pointer is ignored, which is what lets the table test pass nullptr.
    bool AskPathTest(DocumentWindow*, PathEnableTest test, int argument) override
    {
        asked.emplace_back(test, argument);
        return answer;
    }
    // Questions in the order they came. The list grows until a test clears it, so a check for
    // exactly one question has to clear it first.
    std::vector<std::pair<PathEnableTest, int>> asked;
    bool answer = false;
};

// What decides a command in one edit mode: a path test, the layer's own data, or nothing.
enum Decision { kAsk, kAlways, kFromLayer };

// Both markers are negative so that they collide neither with the literal arguments in the table,
// which are 0 or 1, nor with an id.
constexpr int kTheId = -1000; // the argument is the command id
constexpr int kFromFirst = -2000; // the argument is the id's distance from the row's first id

// One expectation for every pairing of modes with ids: {0, 1} with {33128, 33129} stands for four
// cases. test and argument count only when decision is kAsk; the other rows leave test
// value-initialised and nothing reads it.
struct Row {
    std::vector<int> modes;
    std::vector<int> ids;
    Decision decision;
    PathEnableTest test;
    int argument;
};

// Both ends are included, so Range(33046, 33048) gives three ids. A last below first gives an
// empty list.
std::vector<int> Range(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; id++)
        ids.push_back(id);
    return ids;
}

// a is taken by value, so the shared lists passed in stay unchanged. Order and duplicates are
// kept.
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The path menu's commands, as the menu routine enables them (33224 and 33230 are decided before the
// table by the layer kind alone).
const std::vector<int> kPathMenu = Join(
    Join(Join({33040, 33112, 33250, 33028, 33127, 33132}, Range(33137, 33140)),
         Join(Join(Range(33128, 33131), Range(33197, 33203)), Join(Range(33183, 33196), Range(33046, 33048)))),
    Join(Join({33055, 33056, 33087, 33243, 33088, 33245}, Join(Range(33061, 33065), Range(33079, 33084))),
         Join({33236, 33239, 33237, 33241, 33205, 33034, 33036, 33030, 33038, 33032},
              Join(Range(33107, 33110), {33209, 33207, 33095, 33142, 33097, 33211}))));

// Twelve ids, 5 + 6 + 1, which share one question in modes 0 and 1 and another in mode 2.
const std::vector<int> kClosedShape = Join(Join(Range(33061, 33065), Range(33079, 33084)), {33034});
const std::vector<int> kFills = {33236, 33239, 33237, 33241};
// The same 21 ids that the menu list above adds as two ranges, 33183 to 33196 and 33197 to 33203.
const std::vector<int> kPressures = Range(33183, 33203);
const std::vector<int> kEdited = {0, 1};

// Must stay below the lists it copies: objects of one source file are initialised in the order of
// their definitions, so a table placed higher would copy vectors that are not yet constructed. The
// first id of a kFromFirst row matters too, because the arguments are counted from it.
const std::vector<Row> kRows = {
    // No path tool: only the order of paths and sub-layers.
    {{-1}, {33107}, kAsk, T::kCanMovePath, kTheId},
    {{-1, 0, 1}, {33108, 33109, 33110}, kFromLayer, {}, 0},
    // The edited path.
    {kEdited, {33040}, kAsk, T::kCanInsertPointAtHit, 0},
    {kEdited, {33112, 33250, 33028, 33130, 33131, 33032, 33209, 33207, 33095, 33211}, kAsk, T::kIsEditingPath, 0},
    {kEdited, {33127}, kAsk, T::kCanApplyBrushToPath, 0},
    {kEdited, {33132}, kAsk, T::kCanSetBrushFromPath, 0},
    {kEdited, Range(33137, 33140), kAsk, T::kCanChangePathBrushSize, kTheId},
    {kEdited, {33128, 33129}, kAsk, T::kCanApplyColorToPath, kTheId},
    {kEdited, kPressures, kAsk, T::kCanSetPathPressure, kTheId},
    {kEdited, Range(33046, 33048), kAsk, T::kCanSetPathDirectionPoint, kFromFirst},
    {kEdited, {33055, 33056}, kAsk, T::kCanSetPathSegmentKind, kFromFirst},
    {kEdited, {33087}, kAsk, T::kCanShowPathSegment, 1},
    {kEdited, {33243}, kAsk, T::kCanShowPathSegment, 0},
    {kEdited, {33088}, kAsk, T::kCanShowAllPathSegments, 1},
    {kEdited, {33245}, kAsk, T::kCanShowAllPathSegments, 0},
    {kEdited, kClosedShape, kAsk, T::kIsEditingClosedPath, 0},
    {kEdited, {33036}, kAsk, T::kIsEditingOpenPath, 0},
    {kEdited, kFills, kAsk, T::kIsEditingFilledPath, 0},
    {{0, 1, 2}, {33205}, kAlways, {}, 0},
    {kEdited, {33030}, kAsk, T::kCanSplitAtHit, 0},
    {kEdited, {33107}, kAsk, T::kCanMovePath, kTheId},
    {kEdited, {33142}, kAsk, T::kCanHideOtherPaths, 0},
    {{0, 1, 2, 3}, {33097}, kFromLayer, {}, 0},
    // The selected paths.
    {{2}, {33040}, kAsk, T::kHasSelectedNeighbourPoints, 0},
    {{2}, {33112, 33250, 33028, 33130, 33131, 33209, 33207, 33095}, kFromLayer, {}, 0},
    {{2}, {33127}, kAsk, T::kCanApplyBrushToSelected, 0},
    {{2}, {33132}, kAsk, T::kCanSetBrushFromSelected, 0},
    {{2}, Range(33137, 33140), kAsk, T::kCanChangeSelectedBrushSize, kTheId},
    {{2}, {33128, 33129}, kAsk, T::kCanApplyColorToSelected, kTheId},
    {{2}, kPressures, kAsk, T::kCanSetSelectedPressure, kTheId},
    {{2}, Range(33046, 33048), kAsk, T::kCanSetSelectedDirectionPoint, kFromFirst},
    {{2}, {33055, 33056}, kAsk, T::kCanSetSelectedSegmentKind, kFromFirst},
    {{2}, {33087}, kAsk, T::kCanShowSelectedSegments, 1},
    {{2}, {33243}, kAsk, T::kCanShowSelectedSegments, 0},
    {{2}, {33088}, kAsk, T::kCanShowAllSegmentsOfSelected, 1},
    {{2}, {33245}, kAsk, T::kCanShowAllSegmentsOfSelected, 0},
    {{2}, kClosedShape, kAsk, T::kHasSelectedClosedPath, 0},
    {{2}, kFills, kAsk, T::kHasSelectedFilledPath, 0},
    {{2}, {33036}, kAsk, T::kHasSelectedOpenPath, 0},
    {{2}, {33030}, kAsk, T::kCanSplitSelectedPaths, 0},
    {{2}, {33038}, kAsk, T::kCanJoinSelectedPaths, 0},
    {{2}, {33032}, kAsk, T::kHasSelectedPathPoints, 0},
    {{2, 3}, {33211}, kAsk, T::kHasSelectedPathPoints, 1},
    {{2}, {33107}, kAsk, T::kCanMoveSelectedPaths, kTheId},
    {{2}, {33108}, kAsk, T::kHasUnselectedPathBefore, 0},
    {{2}, {33109, 33110}, kAsk, T::kHasUnselectedPathAfter, 0},
    {{2, 3}, {33142}, kAsk, T::kCanHideUnselectedPaths, 0},
    {{3}, {33095}, kFromLayer, {}, 0},
};

std::string Describe(int mode, int id)
{
    return "mode " + std::to_string(mode) + " id " + std::to_string(id);
}

// Each command asks exactly its one test, with its argument, and its answer is the command's state;
// every command of the menu a mode does not name stays disabled there without asking anything.
TEST(PathCommandEnableTest, EachCommandAsksItsTestInEachEditMode)
{
    RecordingPathTests tests;
    // Collects the pairs the table covers, so that the second loop can visit exactly the rest of
    // the menu.
    std::set<std::pair<int, int>> named;
    for (const Row& row : kRows) {
        for (int mode : row.modes) {
            for (int id : row.ids) {
                SCOPED_TRACE(Describe(mode, id));
                named.insert({mode, id});
                // Both answers are tried, because a state that ignored the answer would still
                // match one of them.
                for (bool answer : {false, true}) {
                    tests.asked.clear();
                    tests.answer = answer;
                    const bool enabled = tests.IsPathCommandEnabled(nullptr, mode, id);
                    if (row.decision == kAlways) {
                        EXPECT_TRUE(enabled);
                        EXPECT_TRUE(tests.asked.empty());
                    } else if (row.decision == kFromLayer) {
                        // These rows read the current layer, so with a null document they must
                        // come out disabled, and still without a question.
                        EXPECT_FALSE(enabled) << "no document: nothing to read";
                        EXPECT_TRUE(tests.asked.empty());
                    } else {
                        int argument = row.argument;
                        // Resolves the markers for this id: 33129 under kTheId expects 33129,
                        // while 33048 in the row starting at 33046 expects 33048 - 33046 = 2.
                        if (argument == kTheId)
                            argument = id;
                        else if (argument == kFromFirst)
                            argument = id - row.ids.front();
                        // Fatal on purpose: the lines below index the first entry, which does not
                        // exist if nothing was asked.
                        ASSERT_EQ(tests.asked.size(), 1u);
                        EXPECT_EQ(static_cast<int>(tests.asked[0].first), static_cast<int>(row.test));
                        EXPECT_EQ(tests.asked[0].second, argument);
                        EXPECT_EQ(enabled, answer);
                    }
                }
            }
        }
    }
    for (int mode = -1; mode <= 3; mode++) {
        for (int id : kPathMenu) {
            if (named.count({mode, id}))
                continue;
            SCOPED_TRACE(Describe(mode, id));
            tests.asked.clear();
            // With a yes waiting, a command that wrongly asked a question would also come out
            // enabled, so both expectations below would catch it.
            tests.answer = true;
            EXPECT_FALSE(tests.IsPathCommandEnabled(nullptr, mode, id));
            EXPECT_TRUE(tests.asked.empty());
        }
    }
    // Guards the nested joins above: an id dropped from the list would otherwise just go
    // unchecked.
    EXPECT_EQ(kPathMenu.size(), 75u);
}

// Without a document every path test answers no, so nothing that needs one is offered.
TEST(PathCommandEnableTest, WithoutADocumentOnlyUnconditionalCommandsAreEnabled)
{
    CommandEnableTests tests;
    for (int mode = -1; mode <= 3; mode++) {
        for (int id : kPathMenu) {
            SCOPED_TRACE(Describe(mode, id));
            // 33205 is the one kAlways row, and its modes are 0 to 2; in modes -1 and 3 it is off
            // like the others.
            EXPECT_EQ(tests.IsPathCommandEnabled(nullptr, mode, id), id == 33205 && mode >= 0 && mode <= 2);
        }
    }
}

// Gives the commands a real document for the decisions read from the layer, while the path tests
// are still recorded, so a test can show that none was asked.
class PathLayerEnableTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        document = new DocumentWindow();
        ASSERT_TRUE(GiveImage(*document, 8, 8));
        PushLayer(*document, VMRect(0, 0, 1, 1), 0xFF000000);
        paths = new LayerObjectPath(document, "paths", 8, 8);
        // Inserting at 0 moves the raster layer to index 1, where the last test makes it current.
        document->layers.InsertAt(0, paths);
        document->currentLayer = 0;
        for (int i = 0; i < 3; i++) {
            paths->InsertSubLayer(i, new PathObject(document, "path", 8, 8));
        }
    }
    void TearDown() override
    {
        // The document goes before the base fixture is taken down. The paths pointer is not
        // released separately here.
        delete document;
        AppTest::TearDown();
    }
    bool Enabled(int mode, int id) { return tests.IsPathCommandEnabled(document, mode, id); }

    RecordingPathTests tests;
    DocumentWindow* document = nullptr;
    LayerObjectPath* paths = nullptr;
};

// Up and down move the current sub-layer within the path layer's list.
TEST_F(PathLayerEnableTest, SubLayerOrderFollowsTheCurrentSubLayer)
{
    struct Case {
        int current;
        bool up;
        bool down;
    };
    // With three sub-layers, up needs a current index above 0 and down one from 0 to 1. Index -1
    // means no current sub-layer, and then neither direction is offered.
    const Case cases[] = {{0, false, true}, {1, true, true}, {2, true, false}, {-1, false, false}};
    for (const Case& c : cases) {
        paths->SetCurrentSubLayer(c.current);
        for (int mode : {-1, 0, 1}) {
            SCOPED_TRACE("current " + std::to_string(c.current) + " mode " + std::to_string(mode));
            EXPECT_EQ(Enabled(mode, 33108), c.up);
            EXPECT_EQ(Enabled(mode, 33109), c.down);
            EXPECT_EQ(Enabled(mode, 33110), c.down);
        }
    }
    EXPECT_TRUE(tests.asked.empty());
}

TEST_F(PathLayerEnableTest, ShowHiddenNeedsAHiddenSubLayerAndSelectionCommandsASelectedPoint)
{
    for (int mode : {0, 1, 2, 3})
        EXPECT_FALSE(Enabled(mode, 33097)) << mode;
    // One hidden sub-layer is enough, and it need not be the current one, as none has been made
    // current here.
    paths->GetSubLayer(1)->visible = 0;
    for (int mode : {0, 1, 2, 3})
        EXPECT_TRUE(Enabled(mode, 33097)) << mode;
    EXPECT_FALSE(Enabled(-1, 33097)) << "without a path tool it is not offered";

    EXPECT_FALSE(Enabled(2, 33112));
    EXPECT_FALSE(Enabled(3, 33095));
    // The only change between the refusals above and the acceptances below, so it is this count on
    // the path layer that decides them.
    paths->selectedCount = 2;
    EXPECT_TRUE(Enabled(2, 33112));
    EXPECT_TRUE(Enabled(2, 33095));
    EXPECT_TRUE(Enabled(3, 33095));

    // A raster layer current: none of it applies.
    document->currentLayer = 1;
    // Layer 0 still has its hidden sub-layer and its selected count, so these refusals show that
    // the current layer is the one consulted.
    EXPECT_FALSE(Enabled(2, 33112));
    EXPECT_FALSE(Enabled(0, 33097));
    EXPECT_TRUE(tests.asked.empty());
}

} // namespace
