/*
 * Carries out one path editing command, chosen by its numeric id, on a document, and looks up its
 * name. Execute reads the path edit mode first, settles the two sub-layer commands itself, then
 * hands the id to RunPathOperation, for the edited path or the selected paths, or to
 * RunTransformModeOperation. Both take the value to return for an id they have no operation for.
 * The ids are data as well as labels: ranges of them are tested at once and arguments are computed
 * from them by subtraction, so their numbers and spacing have to be kept.
 */
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/LayerObject.h"
#include "app/paths/PathFillSettings.h"
#include "app/shell/MainWindow.h"
#include "app/shell/PathFillDialog.h"

namespace {

// Some of these constants are only the two ends of a range. Ids in between, such as 33047 or
// 33063, have no constant but are still dispatched by RunPathOperation's range tests and named in
// kNames.
constexpr int32_t kDeletePoint = 33028;
constexpr int32_t kSplit = 33030;
constexpr int32_t kReverse = 33032;
constexpr int32_t kOpen = 33034;
constexpr int32_t kClose = 33036;
constexpr int32_t kJoin = 33038;
constexpr int32_t kInsertPoint = 33040;
constexpr int32_t kSymmetricHandles = 33046;
constexpr int32_t kCornerHandles = 33048;
constexpr int32_t kCurveSegment = 33055;
constexpr int32_t kStraightSegment = 33056;
constexpr int32_t kNoFill = 33061;
constexpr int32_t kDrawingColourFill = 33062;
constexpr int32_t kBackgroundTileFill = 33065;
constexpr int32_t kInsideRegion = 33079;
constexpr int32_t kOutsideMaskRegion = 33084;
constexpr int32_t kShowSegment = 33087;
constexpr int32_t kShowAllSegments = 33088;
constexpr int32_t kHideSelected = 33095;
constexpr int32_t kShowHidden = 33097;
constexpr int32_t kMoveToTop = 33107;
constexpr int32_t kMoveToBottom = 33110;
constexpr int32_t kIntersectVisible = 33112;
constexpr int32_t kApplyBrush = 33127;
constexpr int32_t kApplyDrawingColour = 33128;
constexpr int32_t kApplyBackgroundColour = 33129;
constexpr int32_t kTakeDrawingColour = 33130;
constexpr int32_t kTakeBackgroundColour = 33131;
constexpr int32_t kTakeBrush = 33132;
constexpr int32_t kDoubleBrush = 33137;
constexpr int32_t kHalveBrush = 33140;
constexpr int32_t kHideOthers = 33142;
// The range holds 21 ids, which kNames shows as three runs of seven: 33183 to 33189 for the
// previous point's side, 33190 to 33196 for the next point's side, and 33197 to 33203 with no side
// named.
constexpr int32_t kFirstPressure = 33183;
constexpr int32_t kLastPressure = 33203;
constexpr int32_t kFillAll = 33205;
constexpr int32_t kSelectIntersecting = 33207;
constexpr int32_t kLayerFromPaths = 33209;
constexpr int32_t kClearSelection = 33211;
constexpr int32_t kAddDrawSubLayer = 33224;
constexpr int32_t kAddTextSubLayer = 33230;
constexpr int32_t kApplyDrawingColourToFill = 33236;
constexpr int32_t kTakeDrawingColourFromFill = 33237;
constexpr int32_t kApplyBackgroundColourToFill = 33239;
constexpr int32_t kTakeBackgroundColourFromFill = 33241;
constexpr int32_t kHideSegment = 33243;
constexpr int32_t kHideAllSegments = 33245;
constexpr int32_t kIntersectChosen = 33250;

// The path edit modes of DocumentWindow::GetPathEditMode that choose an operation.
constexpr int kDrawingMode = 0;
// Takes the same branch as drawing mode in Execute: both act on the edited path, not on the
// selection.
constexpr int kFillMode = 1;
constexpr int kSelectionMode = 2;
constexpr int kTransformMode = 3;

// Rows are grouped by subject, not sorted by id: 33236 follows 33084 and 33205 comes after 33241.
// An id inside a range needs its own row here, because the range tests serve only the dispatch.
const CommandName kNames[] = {
    {kDeletePoint, "制御点を削除"},
    {kInsertPoint, "制御点を挿入"},
    {kSplit, "パスを分割"},
    {kReverse, "方向を逆転"},
    {kOpen, "パスを開く"},
    {kClose, "パスを閉じる"},
    {kJoin, "パスを接続"},
    {33046, "方向点：対称"},
    {33047, "方向点：滑らか"},
    {33048, "方向点：尖る"},
    {kCurveSegment, "区間：曲線"},
    {kStraightSegment, "区間：直線"},
    {33061, "塗りつぶし：なし"},
    {33062, "塗りつぶし：描画色ベタ"},
    {33063, "塗りつぶし：背景色ベタ"},
    {33064, "塗りつぶし：描画色タイル"},
    {33065, "塗りつぶし：背景色タイル"},
    {33079, "塗りつぶし：パスの内側"},
    {33080, "塗りつぶし：ブラシの内側"},
    {33081, "塗りつぶし：ブラシの中間"},
    {33082, "塗りつぶし：ブラシの外側"},
    {33083, "塗りつぶし：内側をマスク"},
    {33084, "塗りつぶし：外側をマスク"},
    {kApplyDrawingColourToFill, "塗りつぶし：描画色を適用"},
    {kApplyBackgroundColourToFill, "塗りつぶし：背景色を適用"},
    {kTakeDrawingColourFromFill, "塗りつぶし：描画色に設定"},
    {kTakeBackgroundColourFromFill, "塗りつぶし：背景色に設定"},
    {kFillAll, "塗りつぶし：全領域を塗る"},
    {kShowSegment, "区間：選択を表示"},
    {kHideSegment, "区間：選択を非表示"},
    {kShowAllSegments, "区間：全体を表示"},
    {kHideAllSegments, "区間：全体を非表示"},
    {kHideSelected, "選択パスを隠す"},
    {kHideOthers, "選択パス以外を隠す"},
    {kShowHidden, "隠しているパスを表示"},
    {33107, "入れ替え：一番上に移動"},
    {33108, "入れ替え：上に移動"},
    {33109, "入れ替え：下に移動"},
    {33110, "入れ替え：一番下に移動"},
    {kIntersectVisible, "交点に制御点を挿入：表示中のパスとの交点"},
    {kIntersectChosen, "交点に制御点を挿入：対象にするパスを選択"},
    {kApplyBrush, "ブラシ：ブラシを適用"},
    {kTakeBrush, "ブラシ：ブラシに設定"},
    {33137, "ブラシ：太さを倍にする"},
    {33138, "ブラシ：太くする"},
    {33139, "ブラシ：細くする"},
    {33140, "ブラシ：太さを半分にする"},
    {kApplyDrawingColour, "色：描画色を適用"},
    {kApplyBackgroundColour, "色：背景色を適用"},
    {kTakeDrawingColour, "色：描画色に設定"},
    {kTakeBackgroundColour, "色：背景色に設定"},
    {33183, "筆圧：前の制御点側：変更しない"},
    {33184, "筆圧：前の制御点側：丸める"},
    {33185, "筆圧：前の制御点側：細める"},
    {33186, "筆圧：前の制御点側：尖らす"},
    {33187, "筆圧：前の制御点側：先端だけ"},
    {33188, "筆圧：前の制御点側：中点から"},
    {33189, "筆圧：前の制御点側：全体に"},
    {33190, "筆圧：次の制御点側：変更しない"},
    {33191, "筆圧：次の制御点側：丸める"},
    {33192, "筆圧：次の制御点側：細める"},
    {33193, "筆圧：次の制御点側：尖らす"},
    {33194, "筆圧：次の制御点側：先端だけ"},
    {33195, "筆圧：次の制御点側：中点から"},
    {33196, "筆圧：次の制御点側：全体に"},
    {33197, "筆圧：変更しない"},
    {33198, "筆圧：丸める"},
    {33199, "筆圧：細める"},
    {33200, "筆圧：尖らす"},
    {33201, "筆圧：先端だけ"},
    {33202, "筆圧：中点から"},
    {33203, "筆圧：全体に"},
    {kSelectIntersecting, "交差するパスを選択"},
    {kLayerFromPaths, "選択パスでレイヤーを作成"},
    {kClearSelection, "選択を解除"},
    {kAddDrawSubLayer, "描画レイヤーを追加"},
    {kAddTextSubLayer, "テキストレイヤーを追加"},
};

// Both ends belong to the range, so the last id's constant is passed as it is, not one past it.
bool InRange(int32_t id, int32_t first, int32_t last)
{
    return id >= first && id <= last;
}

// Asks for the fill settings and fills every closed region of the chosen paths; the engine takes a
// sample at the window's origin, since no click chose a region.
int FillAllRegions(DocumentWindow& document, int otherwise)
{
    PathFillSettings settings;
    // Cancelling returns before the document is touched, with the caller's value for nothing done.
    if (!PathFillDialog::DoModal(GetMainWindow(), &document, settings, false))
        return otherwise;
    TabletStatus sample;
    document.MouseToTabletStatus(sample, 0, MAKELPARAM(0, 0));
    return document.FillPathRegions(sample, settings, true);
}

// In drawing mode the selection is the hit the tools keep: it goes, and the layer stays current
// with no current sub-layer, so the next click starts afresh.
int ClearPathHit(DocumentWindow& document)
{
    document.pathSelectStatus = PathSelectStatus();
    return document.SelectSubLayer(document.currentLayer, -1, false, true, true, false, true);
}

// The edited path's operation (selected false) or the selected paths' one for id; otherwise for an id
// that has none in that form.
int RunPathOperation(DocumentWindow& d, int32_t id, bool selected, int otherwise)
{
    // The ranges are tested before the switch. None of them contains an id that has a case below,
    // so the order of the tests does not affect the outcome; a new id placed inside a range would
    // be caught here and never reach its case.
    if (InRange(id, kSymmetricHandles, kCornerHandles)) {
        // Gives 0 for symmetric (33046), 1 for smooth (33047) and 2 for corner (33048).
        const int kind = id - kSymmetricHandles;
        return selected ? d.SetSelectedDirectionPoint(kind) : d.SetPathDirectionPoint(kind);
    }
    if (InRange(id, kNoFill, kBackgroundTileFill)) {
        // Counted from the drawing colour, so that no fill comes out as -1: 33061 gives -1, 33062
        // gives 0, 33063 gives 1 and 33065 gives 3.
        const int colour = id - kDrawingColourFill;
        return selected ? d.SetSelectedPathsFill(colour, -1) : d.SetPathFill(colour, -1);
    }
    if (InRange(id, kInsideRegion, kOutsideMaskRegion)) {
        // Gives 0 for 33079 up to 5 for 33084. The colour argument is -2 here because -1 already
        // stands for no fill in the branch above.
        const int region = id - kInsideRegion;
        return selected ? d.SetSelectedPathsFill(-2, region) : d.SetPathFill(-2, region);
    }
    // Moving, brush size and pressure pass the id itself, so the document's methods depend on
    // these numbers too; renumbering here alone would break them.
    if (InRange(id, kMoveToTop, kMoveToBottom))
        return selected ? d.MoveSelectedPaths(id) : d.MovePath(id);
    if (InRange(id, kDoubleBrush, kHalveBrush))
        return selected ? d.ChangeSelectedBrushSize(id) : d.ChangePathBrushSize(id);
    if (InRange(id, kFirstPressure, kLastPressure))
        return selected ? d.SetSelectedPressure(id) : d.SetPathPressure(id);
    switch (id) {
    case kDeletePoint:
        return selected ? d.DeleteSelectedControlPoints() : d.DeletePathControlPoint();
    case kInsertPoint:
        return selected ? d.InsertSelectedControlPoints() : d.InsertPathControlPoint();
    case kSplit:
        return selected ? d.SplitSelectedPaths() : d.SplitPath();
    case kReverse:
        return selected ? d.ReverseSelectedPaths() : d.ReversePath();
    case kOpen:
        return selected ? d.OpenSelectedPaths() : d.OpenPath();
    case kClose:
        return selected ? d.CloseSelectedPaths() : d.ClosePath();
    case kJoin:
        // Joining needs two selected paths; the edited path alone has nothing to join to.
        return selected ? d.JoinSelectedPaths() : kCommandNothingDone;
    case kCurveSegment:
    case kStraightSegment:
        // One method serves both kinds, with true for straight and false for curved. The pairs
        // below work the same way: the flag is true for the id named in the comparison.
        return selected ? d.SetSelectedSegmentKind(id == kStraightSegment)
                        : d.SetPathSegmentKind(id == kStraightSegment);
    case kApplyDrawingColourToFill:
    // The apply and take ids interleave (33236 and 33239 apply, 33237 and 33241 take), so they are
    // matched one by one; a range test would mix the two operations.
    case kApplyBackgroundColourToFill:
        return selected ? d.ApplyColorToSelectedFill(id == kApplyDrawingColourToFill)
                        : d.ApplyColorToPathFill(id == kApplyDrawingColourToFill);
    case kTakeDrawingColourFromFill:
    case kTakeBackgroundColourFromFill:
        return selected ? d.SetColorFromSelectedFill(id == kTakeDrawingColourFromFill)
                        : d.SetColorFromPathFill(id == kTakeDrawingColourFromFill);
    case kFillAll:
        // The same call serves both forms, as selected is not passed on. It needs otherwise
        // because a cancelled dialog has no result of its own.
        return FillAllRegions(d, otherwise);
    case kShowSegment:
    case kHideSegment:
        // The show and hide ids lie far apart (33087 and 33243), so the flag comes from a
        // comparison and not from a difference.
        return selected ? d.ShowSelectedSegments(id == kShowSegment) : d.ShowPathSegment(id == kShowSegment);
    case kShowAllSegments:
    case kHideAllSegments:
        return selected ? d.ShowAllSegmentsOfSelected(id == kShowAllSegments)
                        : d.ShowAllPathSegments(id == kShowAllSegments);
    case kHideSelected:
    case kHideOthers:
        return selected ? d.HideSelectedPaths(id) : d.HidePaths(id);
    case kShowHidden:
        // Showing hidden paths makes no distinction between the edited path and the selected ones.
        return d.ShowHiddenPaths();
    case kIntersectVisible:
    case kIntersectChosen:
        return selected ? d.InsertSelectedIntersections(id == kIntersectChosen)
                        : d.InsertPathIntersections(id == kIntersectChosen);
    case kApplyBrush:
        return selected ? d.ApplyBrushToSelected() : d.ApplyBrushToPath();
    case kTakeBrush:
        return selected ? d.SetBrushFromSelected() : d.SetBrushFromPath();
    case kApplyDrawingColour:
    case kApplyBackgroundColour:
        return selected ? d.ApplyColorToSelected(id) : d.ApplyColorToPath(id);
    case kTakeDrawingColour:
    case kTakeBackgroundColour:
        return selected ? d.SetColorFromSelected(id) : d.SetColorFromPath(id);
    case kSelectIntersecting:
        return selected ? d.SelectPathsIntersectingSelection() : d.SelectIntersectingPaths();
    case kLayerFromPaths:
        return selected ? d.CreateLayerFromSelectedPaths() : d.MakeLayerFromPath();
    case kClearSelection:
        // The edited form has the tools' hit to drop instead of a path selection, hence the local
        // helper.
        return selected ? d.ClearPathSelection() : ClearPathHit(d);
    default:
        return otherwise;
    }
}

// The path transform tool moves whole paths: only their visibility and selection apply.
int RunTransformModeOperation(DocumentWindow& d, int32_t id, int otherwise)
{
    // The selected form is used throughout, since this mode has no edited-path variant. Any other
    // id, even one RunPathOperation knows, gives otherwise.
    switch (id) {
    case kHideSelected:
    case kHideOthers:
        return d.HideSelectedPaths(id);
    case kShowHidden:
        return d.ShowHiddenPaths();
    case kClearSelection:
        return d.ClearPathSelection();
    default:
        return otherwise;
    }
}

} // namespace

KRString PathCommandProcess::GetName()
{
    // The row count comes from the array's size, so a row added to kNames is found without further
    // change; kNames must stay an array, as a pointer would give a wrong count.
    return FindCommandName(kNames, int(sizeof(kNames) / sizeof(kNames[0])), id);
}

// The operation's result; -1 without a document or for an id the edit mode has no operation for.
// Adding a sub-layer is the one command that does not depend on the tool: it acts on any live path
// layer, and its result stands whatever the mode.
int PathCommandProcess::Execute(DocumentWindow* document)
{
    if (!document)
        return kCommandNothingDone;
    // Stays at nothing done unless a sub-layer is added, so it also serves as the otherwise value
    // for the dispatch below.
    int result = kCommandNothingDone;
    // The mode is read before a sub-layer is added: the new raster or text sub-layer becoming current
    // may change it.
    const int mode = document->GetPathEditMode(-1);
    const int current = document->currentLayer;
    // The index is checked against both ends before the list is read, and the entry against null
    // before its type is asked, so having no current layer simply makes this false.
    const bool livePathLayer = current >= 0 && current < document->layers.GetCount() &&
                               document->layers[current] && document->layers[current]->IsPathLayer(false);
    if (livePathLayer && id == kAddDrawSubLayer)
        result = document->AddDrawSubLayer(-1, -1);
    else if (livePathLayer && id == kAddTextSubLayer)
        result = document->AddTextSubLayer(-1, -1);
    // Also reached when the current layer is not a live path layer; the result is then still -1
    // and the mode is not consulted.
    if (id == kAddDrawSubLayer || id == kAddTextSubLayer)
        return result;

    // Without a path edit mode only the four move ids (33107 to 33110) do anything, and they use
    // the edited-path form.
    if (mode < 0)
        return InRange(id, kMoveToTop, kMoveToBottom) ? document->MovePath(id) : result;
    if (mode == kDrawingMode || mode == kFillMode)
        return RunPathOperation(*document, id, false, result);
    if (mode == kSelectionMode)
        return RunPathOperation(*document, id, true, result);
    if (mode == kTransformMode)
        return RunTransformModeOperation(*document, id, result);
    // A mode above kTransformMode has no operations and does nothing.
    return result;
}
