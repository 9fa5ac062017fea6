// The path tests of command enabling, answered by the document's paths.
#include "app/canvas/DocumentWindow.h"
#include "app/document/PathObject.h"
#include "app/paths/PathPointEdit.h"
#include "app/shell/CommandEnableTests.h"

bool CommandEnableTests::AskPathTest(DocumentWindow* document, PathEnableTest test, int argument)
{
    if (!document)
        return false;
    DocumentWindow& d = *document;
    switch (test) {
    case PathEnableTest::kIsEditingPath:
    case PathEnableTest::kCanHideOtherPaths:
        return d.IsEditingPath();
    case PathEnableTest::kIsEditingClosedPath:
        return d.IsEditingPath() && d.editPathObject->IsClosed();
    case PathEnableTest::kIsEditingOpenPath:
        return d.CanCloseEditedPath();
    case PathEnableTest::kCanSplitAtHit:
        return d.CanSplitPath();
    case PathEnableTest::kCanMovePath:
        return d.CanMovePath(argument);
    case PathEnableTest::kHasSelectedPathPoints:
        return d.HasSelectedPathPoints(argument == 1);
    case PathEnableTest::kHasSelectedClosedPath:
        return d.HasSelectedClosedPath();
    case PathEnableTest::kHasSelectedOpenPath:
        return d.HasSelectedOpenPath();
    case PathEnableTest::kCanSplitSelectedPaths:
        return d.CanSplitSelectedPaths();
    case PathEnableTest::kCanJoinSelectedPaths:
        return d.CanJoinSelectedPaths();
    case PathEnableTest::kHasUnselectedPathBefore:
        return d.CanMoveSelectedPaths(33108);
    case PathEnableTest::kHasUnselectedPathAfter:
        return d.CanMoveSelectedPaths(33109);
    case PathEnableTest::kCanMoveSelectedPaths:
        return d.CanMoveSelectedPaths(argument);
    case PathEnableTest::kCanHideUnselectedPaths:
        return d.CanHideUnselectedPaths();
    case PathEnableTest::kCanInsertPointAtHit:
        return CanInsertPointAtHit(d);
    case PathEnableTest::kHasSelectedNeighbourPoints:
        return HasSelectedNeighbourPoints(d);
    default:
        // Stand-in: the point attribute and fill attribute issues answer the
        // tests of their commands; until then those commands are not offered.
        return false;
    }
}

namespace {

bool InRange(int id, int first, int last)
{
    return id >= first && id <= last;
}

} // namespace

// Stand-in: the operations of these commands are still to be built (intersections, the brush, colour,
// pressure, handle and segment commands, the fill attributes and the selected paths' new layer); their
// issues take them off this list.
bool CommandEnableTests::IsPathOperationBuilt(int id, int editMode)
{
    if (id == 33112 || id == 33250 || id == 33207 || id == 33127 || id == 33132)
        return false;
    if (InRange(id, 33137, 33140) || InRange(id, 33128, 33131) || InRange(id, 33183, 33203))
        return false;
    if (InRange(id, 33046, 33048) || id == 33055 || id == 33056 || id == 33087 || id == 33243 || id == 33088 ||
        id == 33245)
        return false;
    if (InRange(id, 33061, 33065) || InRange(id, 33079, 33084) || id == 33236 || id == 33239 || id == 33237 ||
        id == 33241)
        return false;
    return !(id == 33209 && editMode == 2);
}
