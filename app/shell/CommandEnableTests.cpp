/*
 * Decides whether copy, paste, transform and path commands may run, given the document and, for
 * path commands, the edit mode and command id. The first three questions go straight to the
 * document, and a null document answers false. IsPathCommandEnabled settles some ids from the
 * current layer itself, and for most others picks a PathEnableTest with its argument and hands it
 * to the virtual AskPathTest. The choice of test per mode thus stays here, while a derived class
 * can replace the answers. Callers fetch the object in use with GetCommandEnableTests, and
 * SetCommandEnableTests swaps it.
 */
#include "app/shell/CommandEnableTests.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectPath.h"

bool CommandEnableTests::CanCopy(DocumentWindow* document)
{
    return document && document->CanCopy();
}

bool CommandEnableTests::CanPaste(DocumentWindow* document)
{
    return document && document->CanPaste();
}

bool CommandEnableTests::IsTransformChanged(DocumentWindow* document)
{
    return document && document->IsTransformChanged();
}

namespace {

using Test = PathEnableTest;

constexpr int kMoveToTop = 33107;
constexpr int kMoveUp = 33108;
constexpr int kMoveDown = 33109;
constexpr int kMoveToBottom = 33110;
constexpr int kShowHidden = 33097;
constexpr int kHideOthers = 33142;

bool InRange(int id, int first, int last)
{
    // Both ends belong to the range.
    return id >= first && id <= last;
}

LayerObject* CurrentLayer(DocumentWindow* document)
{
    // The index is checked at both ends before the list is read, so no document and no valid
    // current layer both give null, which the callers here test for.
    if (!document || document->currentLayer < 0 || document->currentLayer >= document->layers.GetCount())
        return nullptr;
    return document->layers[document->currentLayer];
}

// Moving the current sub-layer up or down the path layer's list: read from the layer itself.
bool CanMoveSubLayer(DocumentWindow* document, bool up)
{
    LayerObject* layer = CurrentLayer(document);
    if (!layer)
        return false;
    const int count = layer->GetSubLayerCount();
    const int index = layer->GetCurrentSubLayer();
    // No sub-layers, a current index outside the list and an empty entry all mean there is nothing
    // to move.
    if (count < 1 || index < 0 || index >= count || !layer->GetSubLayer(index))
        return false;
    // Of three sub-layers, index 0 can go down but not up, index 2 up but not down, and index 1
    // both ways; a single sub-layer can go neither way.
    return up ? index > 0 : index < count - 1;
}

bool HasHiddenSubLayer(DocumentWindow* document)
{
    LayerObject* layer = CurrentLayer(document);
    // Sub-layers of a layer that is not a path layer are not looked at, even if some are hidden.
    if (!layer || !layer->IsPathLayer(false))
        return false;
    for (int i = 0; i < layer->GetSubLayerCount(); i++) {
        LayerObject* sub = layer->GetSubLayer(i);
        if (sub && !sub->visible)
            return true;
    }
    return false;
}

bool LayerHasSelectedPoints(DocumentWindow* document)
{
    LayerObject* layer = CurrentLayer(document);
    // The layer's own answer is asked before the cast, and the cast gives null for another class,
    // so selectedCount is read from a real LayerObjectPath.
    auto* paths = layer && layer->IsPathLayer(false) ? dynamic_cast<LayerObjectPath*>(layer) : nullptr;
    return paths && paths->selectedCount > 0;
}

// The commands that act on the closed paths' shape, and on their fills.
bool IsClosedPathCommand(int id)
{
    return InRange(id, 33061, 33065) || InRange(id, 33079, 33084) || id == 33034;
}

bool IsFillCommand(int id)
{
    // The ids are listed singly because 33238 and 33240, which lie between them, are not fill
    // commands.
    return id == 33236 || id == 33239 || id == 33237 || id == 33241;
}

bool IsPressureCommand(int id)
{
    return InRange(id, 33183, 33203);
}

// The tests of the edited path or of the selected paths that take the same argument in both modes.
struct ArgumentTests {
    // Each field names the test to ask for one group of commands, so a single id lookup serves
    // both tables.
    Test applyBrush, setBrushFrom, changeBrushSize, applyColor, pressure, directionPoint, segmentKind, showSegment,
        showAll;
};
// The values are matched to the fields by position, and all have the same type, so a swapped pair
// would still compile. A new field needs its value at the same place in both tables.
constexpr ArgumentTests kEditedTests = {
    Test::kCanApplyBrushToPath,   Test::kCanSetBrushFromPath,       Test::kCanChangePathBrushSize,
    Test::kCanApplyColorToPath,   Test::kCanSetPathPressure,        Test::kCanSetPathDirectionPoint,
    Test::kCanSetPathSegmentKind, Test::kCanShowPathSegment,        Test::kCanShowAllPathSegments,
};
constexpr ArgumentTests kSelectedTests = {
    Test::kCanApplyBrushToSelected,   Test::kCanSetBrushFromSelected, Test::kCanChangeSelectedBrushSize,
    Test::kCanApplyColorToSelected,   Test::kCanSetSelectedPressure,  Test::kCanSetSelectedDirectionPoint,
    Test::kCanSetSelectedSegmentKind, Test::kCanShowSelectedSegments, Test::kCanShowAllSegmentsOfSelected,
};

// The test and its argument for the commands whose test only differs by mode; false for other ids.
bool FindArgumentTest(const ArgumentTests& tests, int id, Test& test, int& argument)
{
    // Starts at 0 for the two brush tests that set no argument of their own. On false, test is
    // left untouched, so callers may read it only after true.
    argument = 0;
    // Ranges that start at a kind are turned into its number: 33047 gives handle kind 1 and 33056
    // segment kind 1. The show and hide pairs become 1 and 0, as with 33087 and 33243, while size,
    // colour and pressure commands pass the id itself. The ids do not overlap, so the order of the
    // branches does not matter.
    if (id == 33127)
        test = tests.applyBrush;
    else if (id == 33132)
        test = tests.setBrushFrom;
    else if (InRange(id, 33137, 33140))
        test = tests.changeBrushSize, argument = id;
    else if (id == 33128 || id == 33129)
        test = tests.applyColor, argument = id;
    else if (IsPressureCommand(id))
        test = tests.pressure, argument = id;
    else if (InRange(id, 33046, 33048))
        test = tests.directionPoint, argument = id - 33046;
    else if (id == 33055 || id == 33056)
        test = tests.segmentKind, argument = id - 33055;
    else if (id == 33087 || id == 33243)
        test = tests.showSegment, argument = id == 33087 ? 1 : 0;
    else if (id == 33088 || id == 33245)
        test = tests.showAll, argument = id == 33088 ? 1 : 0;
    else
        return false;
    return true;
}

} // namespace

// Every id not named for a mode stays disabled in it (the join, 33038, has no meaning for the edited
// path; most commands none without a path tool).
bool CommandEnableTests::IsPathCommandEnabled(DocumentWindow* document, int editMode, int id)
{
    // Without a path tool and on the edited path, up and down move the current sub-layer.
    const bool subLayerOrder = editMode >= -1 && editMode <= 1;
    // This comes before the switch, so in modes -1 to 1 moving up does not reach a path test; in
    // mode 2 it falls through to the selection's test.
    if (subLayerOrder && id == kMoveUp)
        return CanMoveSubLayer(document, true);
    // Moving to the bottom needs the same as moving down: a sub-layer after the current one.
    // Moving to the top is left to the switch, where a path test decides it.
    if (subLayerOrder && (id == kMoveDown || id == kMoveToBottom))
        return CanMoveSubLayer(document, false);
    // One answer for modes 0 to 3, taken from the layer; in mode -1 the id falls through and ends
    // up disabled.
    if (id == kShowHidden && editMode >= 0 && editMode <= 3)
        return HasHiddenSubLayer(document);

    Test test;
    int argument = 0;
    switch (editMode) {
    case -1:
        if (id == kMoveToTop)
            return AskPathTest(document, Test::kCanMovePath, id);
        return false;
    case 0:
    case 1:
        // The table is asked first; ids it does not know go on to the tests particular to these
        // modes.
        if (FindArgumentTest(kEditedTests, id, test, argument))
            return AskPathTest(document, test, argument);
        switch (id) {
        case 33040:
            return AskPathTest(document, Test::kCanInsertPointAtHit, 0);
        case 33112:
        case 33250:
        case 33028:
        case 33130:
        case 33131:
        case 33032:
        case 33209:
        case 33207:
        case 33095:
        case 33211:
            return AskPathTest(document, Test::kIsEditingPath, 0);
        case 33036:
            return AskPathTest(document, Test::kIsEditingOpenPath, 0);
        // Enabled without asking anything, so even a null document gets true.
        case 33205:
            return true;
        case 33030:
            return AskPathTest(document, Test::kCanSplitAtHit, 0);
        case kMoveToTop:
            return AskPathTest(document, Test::kCanMovePath, id);
        case kHideOthers:
            return AskPathTest(document, Test::kCanHideOtherPaths, 0);
        default:
            break;
        }
        // Ids not settled by the switch are tried as groups here, since ranges would need a case
        // label for each id.
        if (IsClosedPathCommand(id))
            return AskPathTest(document, Test::kIsEditingClosedPath, 0);
        if (IsFillCommand(id))
            return AskPathTest(document, Test::kIsEditingFilledPath, 0);
        return false;
    case 2:
        if (FindArgumentTest(kSelectedTests, id, test, argument))
            return AskPathTest(document, test, argument);
        switch (id) {
        // The same id asks about the hit in modes 0 and 1, but about neighbouring selected points
        // here.
        case 33040:
            return AskPathTest(document, Test::kHasSelectedNeighbourPoints, 0);
        case 33112:
        case 33250:
        case 33028:
        case 33130:
        case 33131:
        case 33209:
        case 33207:
        case 33095:
            // Read from the current layer's own count, so replacing AskPathTest alone does not
            // change this answer.
            return LayerHasSelectedPoints(document);
        case 33205:
            return true;
        case 33036:
            return AskPathTest(document, Test::kHasSelectedOpenPath, 0);
        case 33030:
            return AskPathTest(document, Test::kCanSplitSelectedPaths, 0);
        case 33038:
            return AskPathTest(document, Test::kCanJoinSelectedPaths, 0);
        case 33032:
            return AskPathTest(document, Test::kHasSelectedPathPoints, 0);
        // Asks the same test as 33032, but with argument 1, which takes in the group's path layers
        // too.
        case 33211:
            return AskPathTest(document, Test::kHasSelectedPathPoints, 1);
        case kMoveToTop:
            return AskPathTest(document, Test::kCanMoveSelectedPaths, id);
        // Up and down arrive here because the sub-layer checks above stop at mode 1; in this mode
        // they depend on unselected paths before or after the selected ones.
        case kMoveUp:
            return AskPathTest(document, Test::kHasUnselectedPathBefore, 0);
        case kMoveDown:
        case kMoveToBottom:
            return AskPathTest(document, Test::kHasUnselectedPathAfter, 0);
        case kHideOthers:
            return AskPathTest(document, Test::kCanHideUnselectedPaths, 0);
        default:
            break;
        }
        if (IsClosedPathCommand(id))
            return AskPathTest(document, Test::kHasSelectedClosedPath, 0);
        if (IsFillCommand(id))
            return AskPathTest(document, Test::kHasSelectedFilledPath, 0);
        return false;
    // Neither the argument table nor the closed-path and fill groups are consulted in this mode,
    // so those commands stay disabled.
    case 3:
        switch (id) {
        case 33095:
            return LayerHasSelectedPoints(document);
        case kHideOthers:
            return AskPathTest(document, Test::kCanHideUnselectedPaths, 0);
        case 33211:
            return AskPathTest(document, Test::kHasSelectedPathPoints, 1);
        default:
            return false;
        }
    default:
        return false;
    }
}

namespace {
CommandEnableTests defaultTests;
// Not owned: it refers to the static default or to an object that whoever installed it must keep
// alive while it is in use.
CommandEnableTests* currentTests = &defaultTests;
} // namespace

CommandEnableTests* GetCommandEnableTests()
{
    return currentTests;
}

void SetCommandEnableTests(CommandEnableTests* tests)
{
    // Null falls back to the default object, so the getter does not return null.
    currentTests = tests ? tests : &defaultTests;
}
