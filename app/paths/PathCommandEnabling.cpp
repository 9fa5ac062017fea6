// The path tests of command enabling, answered by the document's paths.
#include "app/canvas/DocumentWindow.h"
#include "app/document/PathObject.h"
#include "app/paths/PathPointEdit.h"
#include "app/shell/CommandEnableTests.h"

// Answers one enabling question about paths by mapping the test value to a query on the document
// or to one of the path point helpers. A missing document and a test value without a case both
// give false. What argument means depends on the test: some queries take it as it stands, some
// reduce it to a flag, and other tests ignore it. The function keeps no state, so each call asks
// the document afresh.
bool CommandEnableTests::AskPathTest(DocumentWindow* document, PathEnableTest test, int argument)
{
    // Has to come before the reference below is formed, since a null pointer must not be
    // dereferenced.
    if (!document)
        return false;
    DocumentWindow& d = *document;
    switch (test) {
    // Two tests with one answer: both hold exactly while a path is being edited.
    case PathEnableTest::kIsEditingPath:
    case PathEnableTest::kCanHideOtherPaths:
        return d.IsEditingPath();
    case PathEnableTest::kIsEditingClosedPath:
        // The order matters: editPathObject is read only after IsEditingPath has said yes.
        return d.IsEditingPath() && d.editPathObject->IsClosed();
    case PathEnableTest::kIsEditingOpenPath:
        return d.CanCloseEditedPath();
    case PathEnableTest::kCanSplitAtHit:
        return d.CanSplitPath();
    case PathEnableTest::kCanMovePath:
        return d.CanMovePath(argument);
    case PathEnableTest::kHasSelectedPathPoints:
        // Only the value 1 gives true here; 2 or -1 count as false, unlike the tests further down
        // that accept anything but 0.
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
        // This test and the next put a fixed number to the same query that kCanMoveSelectedPaths
        // asks with the caller's argument, so a change to that query reaches all three.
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
    case PathEnableTest::kCanApplyBrushToPath:
        return d.CanApplyBrushToPath();
    case PathEnableTest::kCanSetBrushFromPath:
        return d.CanSetBrushFromPath();
    case PathEnableTest::kCanChangePathBrushSize:
        return d.CanChangePathBrushSize(argument);
    case PathEnableTest::kCanApplyColorToPath:
        return d.CanApplyColorToPath(argument);
    case PathEnableTest::kCanSetPathPressure:
        return d.CanSetPathPressure(argument);
    case PathEnableTest::kCanSetPathDirectionPoint:
        return d.CanSetPathDirectionPoint(argument);
    case PathEnableTest::kCanSetPathSegmentKind:
        // Any value but 0 turns the flag on, so -1 and 2 act like 1.
        return d.CanSetPathSegmentKind(argument != 0);
    case PathEnableTest::kCanShowPathSegment:
        return d.CanShowPathSegment(argument != 0);
    case PathEnableTest::kCanShowAllPathSegments:
        return d.CanShowAllPathSegments(argument != 0);
    case PathEnableTest::kCanApplyBrushToSelected:
        return d.CanApplyBrushToSelected();
    case PathEnableTest::kCanSetBrushFromSelected:
        return d.CanSetBrushFromSelected();
    case PathEnableTest::kCanChangeSelectedBrushSize:
        return d.CanChangeSelectedBrushSize(argument);
    case PathEnableTest::kCanApplyColorToSelected:
        return d.CanApplyColorToSelected(argument);
    case PathEnableTest::kCanSetSelectedPressure:
        return d.CanSetSelectedPressure(argument);
    case PathEnableTest::kCanSetSelectedDirectionPoint:
        return d.CanSetSelectedDirectionPoint(argument);
    case PathEnableTest::kCanSetSelectedSegmentKind:
        return d.CanSetSelectedSegmentKind(argument != 0);
    case PathEnableTest::kCanShowSelectedSegments:
        return d.CanShowSelectedSegments(argument != 0);
    case PathEnableTest::kCanShowAllSegmentsOfSelected:
        return d.CanShowAllSegmentsOfSelected(argument != 0);
    case PathEnableTest::kIsEditingFilledPath:
        // Guarded like the closed path test: without an edited path the object is not looked at.
        return d.IsEditingPath() && d.editPathObject->HasFill();
    case PathEnableTest::kHasSelectedFilledPath:
        return d.HasSelectedFilledPath();
    default:
        // A test value added to the enum without a case here leaves its command disabled.
        return false;
    }
}
