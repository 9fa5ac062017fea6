// The tool dispatch: one press, any number of moves and one release or cancel per pointer operation.
// The press decides the tool mode, refuses what may not run, copies the tool's settings from the
// mode tool bar, the brush settings window and the colour window, and captures the pointer; the moves,
// the release and the cancel hand each sample to the mode's own step. Brush and effect strokes
// (modes 0 and 8 to 11) go through the stroke worker (DocumentWindowWorker.cpp).
#include "app/canvas/DocumentWindow.h"

#include "app/canvas/ProcessThread.h"
#include "app/document/LayerObject.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainHeap.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kFreehand = 0;
constexpr int kLine = 1;
constexpr int kFloodFill = 12;
constexpr int kGradation = 13;
constexpr int kText = 14;
constexpr int kRectangleSelect = 15;
constexpr int kLassoSelect = 16;
constexpr int kSameColorSelect = 17;
constexpr int kRectangleTransform = 18;
constexpr int kFreeTransform = 19;
constexpr int kHand = 20;
constexpr int kFreehandPath = 21;
constexpr int kLinePath = 22;
constexpr int kPathFill = 29;
constexpr int kPathGradationFill = 30;
constexpr int kFillByClick = 31;
constexpr int kPathGradationLine = 32;
constexpr int kGradationHandleDrag = 33;
constexpr int kRectPointSelect = 34;
constexpr int kLassoPointSelect = 35;
constexpr int kPointDrag = 36;
constexpr int kSelectedPointsDrag = 37;
constexpr int kExLayer = 38;
constexpr int kSourceTablet = 2;
// The sixth move turns an armed selection tool's drag into a move of the selection.
constexpr int kSelectionMoveAfter = 5;
// The path point tools treat fewer moves than this as a click.
constexpr int kPointClickMoves = 6;

bool IsStrokeMode(int mode)
{
    return mode == kFreehand || (mode >= 8 && mode <= 11);
}

bool IsShapeMode(int mode)
{
    return mode >= 2 && mode <= 7;
}

// Modes 23 to 28 are the path forms of the shape tools 2 to 7.
bool IsPathShapeMode(int mode)
{
    return mode >= 23 && mode <= 28;
}

MainWindow* Main()
{
    return GetMainWindow();
}

ModeToolBar* ToolBar()
{
    return Main() ? Main()->modeToolBar : nullptr;
}

const ToolOptions* Options()
{
    ModeToolBar* bar = ToolBar();
    return bar ? &bar->options : nullptr;
}

// The options index of a shape tool: its own number for 0..7, the drawing form for the path shapes.
int ShapeIndex(int tool)
{
    return IsPathShapeMode(tool) ? tool - 21 : tool;
}

// The option indexes of the area tools: blur by 15, 16, 17, 12; anti-alias by 16, 17, 12; tolerance,
// non-adjacent and merged test by 17, 12; -1 where the tool has none.
int BlurIndex(int tool)
{
    return tool == kFloodFill ? 3 : tool >= kRectangleSelect && tool <= kSameColorSelect ? tool - kRectangleSelect : -1;
}

int AreaAntialiasIndex(int tool)
{
    return tool == kFloodFill ? 2 : tool == kLassoSelect ? 0 : tool == kSameColorSelect ? 1 : -1;
}

int ToleranceIndex(int tool)
{
    return tool == kFloodFill ? 1 : tool == kSameColorSelect ? 0 : -1;
}

KRHeapArray<TabletStatus>* NewSampleList(const TabletStatus& first)
{
    auto* list = new KRHeapArray<TabletStatus>(Main() ? Main()->heap : nullptr);
    list->Add(first); // a list the heap cannot grow goes on without the sample
    return list;
}

} // namespace

// The shape tools' options of a mode (0 to 7 directly, 23 to 28 through their drawing form).
void DocumentWindow::CopyShapeOptions(int tool, bool outline)
{
    const ToolOptions* options = Options();
    const int index = ShapeIndex(tool);
    const bool shape = options && index >= 0 && index < 8;
    shapeFromCentre = shape ? options->centreStart[index] : 0;
    if (!outline)
        return;
    shapeBrushOutline = shape ? options->outlineWithBrush[index] : 0;
    shapeAntialias = shape ? options->outlineAntialias[index] : 0;
    shapeOutlinePosition = shape ? options->outlinePosition[index] : 0;
    BrushWindow* brushes = Main() ? Main()->brushParamWindow : nullptr;
    edgeTip = brushes ? brushes->GetEdgeTip() : nullptr;
}

void DocumentWindow::CopyGradationOptions()
{
    ModeToolBar* bar = ToolBar();
    if (!bar)
        return;
    const ToolOptions& options = bar->options;
    // The kind is kept per edit mode (drawing, path); other edit modes have kind 0.
    gradationKind = bar->editMode >= 0 && bar->editMode < 2 ? options.gradationKind[bar->editMode] : 0;
    gradationForeOpacity = options.gradationForeAlpha;
    gradationUseBack = options.gradationUseBack;
    gradationBackOpacity = options.gradationBackAlpha;
    gradationReverse = options.gradationReverse;
}

void DocumentWindow::CopyFillOptions(int tool)
{
    const ToolOptions* options = Options();
    const int blur = BlurIndex(tool);
    const int antialias = AreaAntialiasIndex(tool);
    const int area = ToleranceIndex(tool);
    fillNonContiguous = options && area >= 0 ? options->nonAdjacent[area] : 0;
    fillUseMerged = options && area >= 0 ? options->testMerged[area] : 0;
    fillTolerance = options && area >= 0 ? options->tolerance[area] : 0;
    fillAntialias = options && antialias >= 0 ? options->areaAntialias[antialias] : 0;
    fillBlur = options && blur >= 0 ? options->blurAmount[blur] : 0;
}

// The stroke set-up of the drawing modes; false without a pixel layer.
bool DocumentWindow::SetUpStroke(const TabletStatus& sample, int tool, int source, LayerObject* pixelLayer)
{
    if (!pixelLayer)
        return false;
    strokePos[0] = sample.x;
    strokePos[1] = sample.y;
    strokeCarry = 0.0;
    strokeRect = VMRect();
    // Only the stroke engine's dabs start the map again: a tool that fills the buffer itself is merged whole.
    strokeBlocks.End();

    // Each press moves the shared generator on by a number of steps it draws itself, so that strokes
    // started in quick succession do not jitter alike; the stroke keeps the result for its replay.
    MainWindow* main = Main();
    if (main)
        strokeSeed = main->DrawSeed();
    BeginStrokeRandom();

    BrushWindow* brushes = main ? main->brushParamWindow : nullptr;
    strokeTip = brushes ? brushes->GetCurrentBrush(&strokeBrush) : nullptr;
    // The brush window hands out no tip when it could not build the tip's mask: the dabbing tools
    // refuse the press with the out-of-memory message rather than draw nothing without a word.
    if (brushes && !strokeTip && (tool == kFreehand || (tool >= 8 && tool <= 11))) {
        EndStrokeRandom();
        main->ShowError(2);
        return false;
    }
    const int slot = brushes ? brushes->GetCurrentSlot() : 0;
    const bool eraserSlot = slot == 2 || slot == 3;
    strokeErase = (eraserSlot != (sample.eraser != 0)) ? 1 : 0;
    if (source == kSourceTablet) {
        bool size = true;
        bool density = true;
        if (brushes)
            brushes->GetPressureChecks(size, density);
        strokePressureSize = size ? 1 : 0;
        strokePressureDensity = density ? 1 : 0;
    } else {
        strokePressureSize = 0;
        strokePressureDensity = 0;
    }
    ColorWindow* colors = main ? main->colorWindow : nullptr;
    if (colors) {
        const int active = colors->activeIndex == 1 ? 1 : 0;
        foreColor = colors->colors[active];
        backColor = colors->colors[1 - active];
    } else {
        foreColor = 0;
        backColor = 0;
    }
    if (tool < 8 || tool > 11)
        effectUseMerged = 0;
    return true;
}

// The selection tools pressed on a selected pixel arm the move of the selection (sixth move).
void DocumentWindow::ArmSelectionMove(const TabletStatus& sample, int tool)
{
    selectionMoveState = 0;
    if (tool < kRectangleSelect || tool > kSameColorSelect || sample.shift || sample.alt)
        return;
    if (currentLayer >= 0 && currentLayer < layers.GetCount() && layers[currentLayer]->IsPathLayer(false))
        return;
    const int x = sample.position.x;
    const int y = sample.position.y;
    if (!selectionMask || selectedCount == 0 || x < 0 || y < 0 || x >= width || y >= height)
        return;
    if (selectionMask[ptrdiff_t(y) * width + x] == 0)
        return;
    selectionMoveState = 1;
    selectionMoveTool = ToolBar() ? ToolBar()->currentTool : tool;
}

// The transform press and the selection move save the frame they start from.
void DocumentWindow::SaveTransformDragStart()
{
    for (int i = 0; i < 8; i++)
        dragStartCorners[i] = transformCorners[i];
    dragStartBounds = transformBounds;
    dragStartPivotSet = pivotSet;
    dragStartPivot[0] = transformPivot[0];
    dragStartPivot[1] = transformPivot[1];
}

// The band of a shape mode: rectangle, polygon or ellipse; the drawing shapes (2 to 7) may be drawn
// from the centre, their path forms (23 to 28) may not.
void DocumentWindow::TrackShapeBand(int mode, TabletStatus& sample, bool erase)
{
    const bool drawing = IsShapeMode(mode);
    switch (((drawing ? mode - 2 : mode - 23)) / 2) {
    case 0:
        TrackRectangle(sample, erase, drawing);
        break;
    case 1:
        TrackPolygon(sample, erase, drawing);
        break;
    default:
        TrackEllipse(sample, erase, drawing);
        break;
    }
}

void DocumentWindow::ToolDown(const TabletStatus& pressed, int source, int tool, bool doubleClick)
{
    if (toolMode != -1)
        return;
    TabletStatus sample = pressed;
    MainWindow* main = Main();
    ModeToolBar* bar = ToolBar();
    LayerObject* current = currentLayer >= 0 && currentLayer < layers.GetCount() ? layers[currentLayer] : nullptr;
    LayerObject* pixelLayer = current && current->HasPixels() ? current : nullptr;

    // Only the hand asked for by the caller (middle button, pen with Ctrl) works on a locked layer.
    if (tool != kHand && pixelLayer && pixelLayer->editDisabled)
        return;
    if (tool < 0)
        tool = bar ? bar->currentTool : kFreehand;
    // The hand scrolls any layer; every other tool on a path layer is a path tool.
    if (tool != kHand && IsPathLayerActive(true)) {
        tool = BeginPathTool(sample, source, tool);
        if (tool < 0)
            return;
    } else if (current && current->IsExLayer(false)) {
        if (!ExLayerPointerDown(sample, source, exLayerItem, doubleClick))
            return;
        tool = kExLayer;
    }
    if (doubleClick && tool <= kLassoPointSelect) {
        // The path press has taken the overlays off (they come back at the release, which does
        // not follow) and may have offset the pen.
        if (tool >= kFreehandPath) {
            tabletOffset = VMPoint(0, 0);
            UpdateEditOverlays(false, -1);
        }
        return;
    }
    ArmSelectionMove(sample, tool);
    if (tool > kExLayer)
        return;

    int subLayer = -1;
    bool stroke = false;
    bool claimed = false;
    switch (tool) {
    case kFreehand:
    case 8:
    case 9:
    case 10:
    case 11:
        if (tool != kFreehand) {
            const ToolOptions* options = Options();
            effectStrength = options ? options->effectStrength[tool - 8] : 100;
            effectUseMerged = options ? options->effectUseMerged[tool - 8] : 0;
        }
        if (pixelLayer && main && main->strokeWorker) {
            if (!main->strokeWorker->Claim(this))
                return;
            claimed = true;
        }
        delete strokeSamples;
        strokeReadIndex = 0;
        strokeStopping = 0;
        strokeSamples = NewSampleList(sample);
        stroke = true;
        break;
    case kLine:
        trackStart = sample.position;
        stroke = true;
        break;
    case 2:
    case 6:
        CopyShapeOptions(tool, false);
        stroke = true;
        break;
    case 3:
    case 7:
        CopyShapeOptions(tool, true);
        stroke = true;
        break;
    case 4:
    case 5: {
        CopyShapeOptions(tool, tool == 5);
        const ToolOptions* options = Options();
        polygonSides = options ? options->polygonSides[tool - 4] : 0;
        stroke = true;
        break;
    }
    case kFloodFill:
        CopyFillOptions(tool);
        stroke = true;
        break;
    case kGradation:
    case kPathGradationFill:
    case kPathGradationLine:
        trackStart = sample.position;
        CopyGradationOptions();
        stroke = true;
        break;
    case kText:
        if (!pixelLayer || !TextToolPress(sample))
            return;
        break;
    case kRectangleSelect: {
        shapeFromCentre = 0;
        const ToolOptions* options = Options();
        fillBlur = options ? options->blurAmount[BlurIndex(tool)] : 0;
        VMPoint snapped;
        if (GridSnapOption() && SnapToGrid(snapped, sample.position) &&
            (snapped.x != sample.position.x || snapped.y != sample.position.y)) {
            sample.position = snapped;
            sample.x = float(snapped.x) + 0.5f;
            sample.y = float(snapped.y) + 0.5f;
            sample.windowPosition = CanvasToWindow(sample.x, sample.y);
            AppSystemCursor(kAppCursorMove, GetHandle(), POINT{sample.windowPosition.x, sample.windowPosition.y});
        }
        break;
    }
    case kLassoSelect: {
        const ToolOptions* options = Options();
        fillAntialias = options ? options->areaAntialias[AreaAntialiasIndex(tool)] : 0;
        fillBlur = options ? options->blurAmount[BlurIndex(tool)] : 0;
        delete lassoPoints;
        lassoPoints = new KRHeapArray<POINT>(main ? main->heap : nullptr);
        const POINT first = {sample.position.x, sample.position.y};
        lassoPoints->Add(first);
        break;
    }
    case kSameColorSelect:
        if (!pixelLayer)
            return;
        subLayer = pixelLayer->GetEditedSubLayer();
        CopyFillOptions(tool);
        break;
    case kRectangleTransform:
    case kFreeTransform: {
        const int handle = HitTestTransform(sample.windowPosition, sample.alt != 0);
        if (handle < 2 || !LiftTransformSource(true))
            return;
        SaveTransformDragStart();
        transformState = handle;
        BeginTransformDrag(sample);
        break;
    }
    case kHand:
        if (!IsScrollable(0) && !IsScrollable(1))
            return;
        handStart[0] = scrollInfo[0].nPos;
        handStart[1] = scrollInfo[1].nPos;
        break;
    case kFreehandPath:
        if (source == kSourceTablet)
            AppSystemCursor(kAppCursorHide, GetHandle(), POINT{});
        delete strokeSamples;
        strokeReadIndex = 0;
        strokeStopping = 0;
        strokeSamples = NewSampleList(sample);
        stroke = true;
        break;
    case kLinePath:
        trackStart = sample.position;
        stroke = true;
        break;
    case 23:
    case 24:
    case 27:
    case 28:
        CopyShapeOptions(tool, false);
        stroke = true;
        break;
    case 25:
    case 26: {
        CopyShapeOptions(tool, false);
        const ToolOptions* options = Options();
        polygonSides = options ? options->polygonSides[tool - 25] : 0;
        stroke = true;
        break;
    }
    case kRectPointSelect:
        shapeFromCentre = 0;
        break;
    case kLassoPointSelect:
        delete strokeSamples;
        strokeReadIndex = 0;
        strokeStopping = 0;
        strokeSamples = NewSampleList(sample);
        break;
    default: // 29, 31, 33, 36, 37, 38: no set-up
        break;
    }

    if (stroke) {
        if (!SetUpStroke(sample, tool, source, pixelLayer)) {
            if (claimed)
                main->strokeWorker->document = nullptr;
            delete strokeSamples;
            strokeSamples = nullptr;
            if (tool == kFreehandPath && source == kSourceTablet)
                AppSystemCursor(kAppCursorShow, GetHandle(), POINT{});
            tabletOffset = VMPoint(0, 0);
            return;
        }
        subLayer = pixelLayer->GetEditedSubLayer();
    }

    if (tool != kLine)
        lineContinues = 0;
    pressSample = sample;
    lastSample = sample;
    olderSample = sample;
    strokeLayer = currentLayer;
    strokeSubLayer = subLayer;
    if (GetHandle())
        SetCapture(GetHandle());
    toolMode = tool;
    inputSource = source;
    pressDoubleClick = doubleClick ? 1 : 0;
    moveCount = 0;
    brushCursorHidden = 0;
    if (brushCursorShow >= 1) {
        brushCursorShow--;
        brushCursorHidden = 1;
        DrawBrushCursor();
    }
}

// The sixth move of an armed selection tool moves the selection with the rectangle transform;
// false when the move ends there (the selection could not be lifted).
bool DocumentWindow::StartSelectionMove()
{
    if (toolMode == kLassoSelect) {
        delete lassoPoints;
        lassoPoints = nullptr;
    }
    ModeToolBar* bar = ToolBar();
    if (bar)
        bar->SetToolMode(kRectangleTransform, true, nullptr);
    returnTool = selectionMoveTool;
    selectionMoveState = 0;
    if (!LiftTransformSource(true)) {
        if (bar)
            bar->SetToolMode(selectionMoveTool, true, nullptr);
        selectionMoveState = -1;
        return false;
    }
    SaveTransformDragStart();
    transformState = 2;
    BeginTransformDrag(pressSample);
    toolMode = kRectangleTransform;
    return true;
}

void DocumentWindow::ToolMove(const TabletStatus& moved)
{
    if (toolMode < 0)
        return;
    TabletStatus sample = moved;
    moveCount++;
    if (selectionMoveState == 1 && moveCount > kSelectionMoveAfter && !StartSelectionMove())
        return;
    const int mode = toolMode;
    if (mode == kLinePath || IsPathShapeMode(mode) || mode == kPathGradationFill || mode == kPathGradationLine)
        SnapToPath(sample, sample.shift != 0, -1, true);
    if (IsStrokeMode(mode)) {
        QueueStrokeSample(sample);
        return;
    }
    if (IsShapeMode(mode) || IsPathShapeMode(mode)) {
        TrackShapeBand(mode, sample, false);
        return;
    }
    switch (mode) {
    case kLine:
    case kGradation:
    case kLinePath:
    case kPathGradationFill:
    case kPathGradationLine:
        TrackLine(sample, false);
        break;
    case kText:
        DragTextCaret(sample);
        break;
    case kRectangleSelect:
        if (selectionMoveState == 0)
            TrackRectangle(sample, false, false);
        break;
    case kLassoSelect:
        if (selectionMoveState == 0)
            TrackLasso(sample, false);
        break;
    case kRectangleTransform:
    case kFreeTransform:
        DragTransform(sample, false);
        break;
    case kHand:
        ScrollByDrag(sample, false);
        break;
    case kFreehandPath:
    case kLassoPointSelect:
        TracePathStroke(sample, false, false);
        break;
    case kGradationHandleDrag:
        DragPathGradation(sample, false, false);
        break;
    case kRectPointSelect:
        if (moveCount >= kPointClickMoves)
            TrackRectangle(sample, false, false);
        break;
    case kPointDrag:
        if (!pressDoubleClick)
            DragPathPoint(sample, false, false);
        break;
    case kSelectedPointsDrag:
        if (!pressDoubleClick)
            DragSelectedPathPoints(sample, false, false);
        break;
    case kExLayer:
        ExLayerPointerMove(sample);
        break;
    default:
        break;
    }
}

// The end step of the running mode: 0 done, -1 nothing done, above 0 an application error.
int DocumentWindow::EndToolStep(TabletStatus& sample)
{
    const int mode = toolMode;
    if (IsStrokeMode(mode))
        return FinishStroke(sample);
    if (IsShapeMode(mode) || IsPathShapeMode(mode))
        TrackShapeBand(mode, sample, true);
    // The shape, fill and gradation tools draw to the release (as the band's grid snap left it).
    toolRelease = sample;
    toolReplay = 0;
    switch (mode) {
    case kLine:
        TrackLine(sample, true);
        return DrawLine(nullptr);
    case 2:
    case 3:
        return mode == 2 ? DrawRectangle(nullptr) : DrawFilledRectangle(nullptr);
    case 4:
    case 5:
        return mode == 4 ? DrawPolygon(nullptr) : DrawFilledPolygon(nullptr);
    case 6:
    case 7:
        return mode == 6 ? DrawEllipse(nullptr) : DrawFilledEllipse(nullptr);
    case kFloodFill:
        return FloodFill(nullptr);
    case kGradation:
        TrackLine(sample, true);
        return DrawGradation(nullptr);
    case kText:
        DragTextCaret(sample);
        return -1;
    case kRectangleSelect:
        if (selectionMoveState == 0)
            TrackRectangle(sample, true, false);
        return SelectRectangle(sample, false);
    case kLassoSelect: {
        if (selectionMoveState == 0)
            TrackLasso(sample, true);
        const int result = SelectLasso(sample, lassoPoints, false);
        // A lasso the selection did not take is freed here; a taken one belongs to its record.
        if (result != 0)
            delete lassoPoints;
        lassoPoints = nullptr;
        return result;
    }
    case kSameColorSelect:
        return SelectSameColor(strokeLayer, strokeSubLayer, sample, false);
    case kRectangleTransform:
    case kFreeTransform:
        DragTransform(sample, true);
        transformState = 1;
        return -1;
    case kHand:
        ScrollByDrag(sample, true);
        return -1;
    case kFreehandPath: {
        TracePathStroke(sample, true, false);
        const bool pathSnap = (ToolBar() && ToolBar()->options.snapToPath) != (sample.alt != 0);
        const int result = CreateFreehandPath(strokeLayer, pathSnap, sample.shift != 0, GridSnapOption());
        return result;
    }
    case kLinePath:
        TrackLine(sample, true);
        return CreateLinePath(sample);
    case 23:
    case 24:
        return CreateRectanglePath(sample, mode == 24);
    case 25:
    case 26:
        return CreatePolygonPath(sample, mode == 26);
    case 27:
    case 28:
        return CreateEllipsePath(sample, mode == 28);
    case kPathFill:
        return FillPathRegions(sample);
    case kPathGradationFill:
        TrackLine(sample, true);
        return CreateGradationPath(sample);
    case kFillByClick:
        HideEditOverlays(false);
        return FillPathByClick(sample);
    case kPathGradationLine:
        TrackLine(sample, true);
        return SetPathGradation(sample);
    case kGradationHandleDrag:
        return DragPathGradation(sample, true, false);
    case kRectPointSelect:
        if (moveCount < kPointClickMoves)
            return ClickSelectPathPoint(sample);
        TrackRectangle(sample, true, false);
        return RectSelectPathPoints(sample);
    case kLassoPointSelect:
        TracePathStroke(sample, true, false);
        return moveCount < kPointClickMoves ? ClickSelectPathPoint(sample) : LassoSelectPathPoints(sample);
    case kPointDrag:
        return pressDoubleClick ? InsertPathPointAtClick(sample) : DragPathPoint(sample, true, false);
    case kSelectedPointsDrag:
        return pressDoubleClick ? ClickSelectPathPoint(sample) : DragSelectedPathPoints(sample, true, false);
    case kExLayer:
        return IsCurrentExLayer() ? ExLayerPointerUp(sample) : -1;
    default:
        return -1;
    }
}

void DocumentWindow::ToolUp(const TabletStatus& released)
{
    if (toolMode < 0)
        return;
    TabletStatus sample = released;
    const int mode = toolMode;
    const int result = EndToolStep(sample);

    // A path the path tools made or picked becomes current.
    const bool pathMade = (mode >= kFreehandPath && mode <= 28) || mode == kPathGradationFill;
    const bool pathPicked = mode == kPathFill || mode == kFillByClick || mode == kPathGradationLine;
    if ((pathMade && result <= 0) || (pathPicked && result == -1))
        SelectPathHitLayer();
    if ((mode >= kFreehandPath && mode <= 28) || (mode >= kPathGradationFill && mode <= kPathGradationLine))
        UpdateEditOverlays(false, -1);

    if (mode == kFreehandPath) {
        delete strokeSamples;
        strokeSamples = nullptr;
        if (inputSource == kSourceTablet)
            AppSystemCursor(kAppCursorShow, GetHandle(), POINT{});
    } else if (mode == kLassoPointSelect) {
        delete strokeSamples;
        strokeSamples = nullptr;
    } else if (mode == kPointDrag) {
        if (result == -1)
            HideEditOverlays(false);
        EndPathPointDrag(result);
        UpdateEditOverlays(false, -1);
    }
    EndToolOperation(result, released.windowPosition);
}

// The common end of a release or cancel: the pointer is let go and the document is idle again; a
// positive result is shown (none after a cancel). The brush cursor comes back where the operation
// ended, which is off the window when the pointer was let go outside it.
void DocumentWindow::EndToolOperation(int result, const VMPoint& pointer)
{
    if (GetHandle() && GetCapture() == GetHandle())
        ReleaseCapture();
    toolMode = -1;
    inputSource = 0;
    tabletOffset = VMPoint(0, 0);
    if (brushCursorHidden) {
        brushCursorHidden = 0;
        MoveBrushCursor(&pointer);
        brushCursorShow++;
        DrawBrushCursor();
    }
    if (result > 0 && Main())
        Main()->ShowError(result);
}

void DocumentWindow::ToolCancel(const TabletStatus& cancelled)
{
    if (toolMode < 0)
        return;
    TabletStatus sample = cancelled;
    if (IsStrokeMode(toolMode))
        CancelStroke();
    else if (IsShapeMode(toolMode) || IsPathShapeMode(toolMode))
        TrackShapeBand(toolMode, sample, true);
    // Only the path rectangle bands (23, 24) refresh the edit overlays, as the line path does.
    if (toolMode == 23 || toolMode == 24)
        UpdateEditOverlays(false, -1);
    switch (toolMode) {
    case kLine:
    case kGradation:
    case kPathGradationFill:
    case kPathGradationLine:
        TrackLine(sample, true);
        break;
    case kRectangleSelect:
        if (selectionMoveState == 0)
            TrackRectangle(sample, true, false);
        break;
    case kLassoSelect:
        if (selectionMoveState == 0)
            TrackLasso(sample, true);
        delete lassoPoints;
        lassoPoints = nullptr;
        break;
    case kRectangleTransform:
    case kFreeTransform:
        for (int i = 0; i < 8; i++)
            transformCorners[i] = dragStartCorners[i];
        pivotSet = dragStartPivotSet;
        CalcTransformBounds();
        ApplyTransform(false);
        transformState = 1;
        break;
    case kHand:
        ScrollByDrag(pressSample, true);
        break;
    case kFreehandPath:
        TracePathStroke(sample, true, true);
        delete strokeSamples;
        strokeSamples = nullptr;
        UpdateEditOverlays(false, -1);
        if (inputSource == kSourceTablet)
            AppSystemCursor(kAppCursorShow, GetHandle(), POINT{});
        break;
    case kLinePath:
        TrackLine(sample, true);
        UpdateEditOverlays(false, -1);
        break;
    case kGradationHandleDrag:
        HideEditOverlays(false);
        RestorePathGradation();
        UpdateEditOverlays(false, -1);
        break;
    case kRectPointSelect:
        if (moveCount >= kPointClickMoves)
            TrackRectangle(sample, true, false);
        break;
    case kLassoPointSelect:
        TracePathStroke(sample, true, true);
        delete strokeSamples;
        strokeSamples = nullptr;
        break;
    case kPointDrag:
        if (!pressDoubleClick)
            DragPathPoint(sample, false, true);
        break;
    case kSelectedPointsDrag:
        if (!pressDoubleClick)
            DragSelectedPathPoints(sample, false, true);
        break;
    case kExLayer:
        ExLayerEndEdit(sample);
        break;
    default: // 12, 14, 17, 29, 31: nothing to undo
        break;
    }
    EndToolOperation(0, cancelled.windowPosition);
}

bool DocumentWindow::GridSnapOption() const
{
    ModeToolBar* bar = ToolBar();
    return bar && bar->options.snapToGrid;
}
