#pragma once

class DocumentWindow;

// The path tests that decide whether a path command may run, answered by the path subsystem. Where one
// test serves several commands its argument says which: a command id, a handle kind (0 symmetric,
// 1 smooth, 2 corner), a segment kind (0 curve, 1 straight) or show (1) against hide (0).
enum class PathEnableTest : int {
    // On the edited path (path drawing and point editing).
    kIsEditingPath,
    kCanInsertPointAtHit,      // the hit is on a segment of the edited path, not after an open path's end
    kIsEditingClosedPath,
    kIsEditingOpenPath,        // with two points at least: one point has nothing to close with
    kIsEditingFilledPath,
    kCanSplitAtHit,            // the hit point or segment of the edited path can split it
    kCanHideOtherPaths,        // a path with points is edited on the current layer
    kCanMovePath,              // command id
    kCanApplyBrushToPath,
    kCanSetBrushFromPath,
    kCanChangePathBrushSize,   // command id
    kCanApplyColorToPath,      // command id
    kCanSetPathPressure,       // command id
    kCanSetPathDirectionPoint, // handle kind
    kCanSetPathSegmentKind,    // segment kind
    kCanShowPathSegment,       // show
    kCanShowAllPathSegments,   // show
    // On the selected paths (path selection and path transform).
    kHasSelectedNeighbourPoints, // two neighbouring points of one path are selected
    kHasSelectedPathPoints, // with the group's path layers when the argument is 1
    kHasSelectedClosedPath,
    kHasSelectedFilledPath,
    kHasSelectedOpenPath,
    kCanSplitSelectedPaths,
    kCanJoinSelectedPaths,
    kHasUnselectedPathBefore, // a path with selected points has one without before it
    kHasUnselectedPathAfter,
    kCanHideUnselectedPaths,
    kCanMoveSelectedPaths,          // command id
    kCanApplyBrushToSelected,
    kCanSetBrushFromSelected,
    kCanChangeSelectedBrushSize,    // command id
    kCanApplyColorToSelected,       // command id
    kCanSetSelectedPressure,        // command id
    kCanSetSelectedDirectionPoint,  // handle kind
    kCanSetSelectedSegmentKind,     // segment kind
    kCanShowSelectedSegments,       // show
    kCanShowAllSegmentsOfSelected,  // show
};

// The document tests command enabling asks of the editing commands, the transform tool and the path
// subsystem, behind one interface so that enabling does not depend on how they are computed.
class CommandEnableTests {
public:
    virtual ~CommandEnableTests() = default;
    virtual bool CanCopy(DocumentWindow* document);
    virtual bool CanPaste(DocumentWindow* document);
    virtual bool IsTransformChanged(DocumentWindow* document);
    // Whether path command id may run in the path edit mode (-1 no path tool, 0 .. 3): which path test
    // each id asks in each mode; 33224, 33230 and edit mode 4 are decided before this is asked.
    virtual bool IsPathCommandEnabled(DocumentWindow* document, int editMode, int id);
    virtual bool AskPathTest(DocumentWindow* document, PathEnableTest test, int argument);
};

// The tests in use; tests may put their own in place (null restores the default).
CommandEnableTests* GetCommandEnableTests();
void SetCommandEnableTests(CommandEnableTests* tests);
