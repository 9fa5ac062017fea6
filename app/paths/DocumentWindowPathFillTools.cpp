// The fill and gradation tools on a path layer, at the release: a click of the fill tool gives the
// edited path the fill sheet's fill, a drag of the gradation tool without an edited fill adds a path
// over the whole canvas with a gradation along the drag, and one over the edited closed path gives
// it the gradation sheet's gradation along the drag; the drag of a gradation handle moves an end or
// the whole line. Every change of a fill is one pair of fill records.
#include <new>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathFillEdit.h"
#include "app/paths/PathGradationLine.h"
#include "app/shell/MainWindow.h"
#include "foundation/value/KROutline.h"

namespace {

// Fewer moves than this make the pointer operation a click.
constexpr int kClickMoves = 6;
constexpr int kPanelBrush = -1;
constexpr int kPanelTileBrush = 2;
constexpr char kGradationPathBase[] = "塗りパス";

ModeToolBar* Bar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

void DrawSeed(DocumentWindow& d)
{
    if (MainWindow* main = GetMainWindow())
        d.strokeRandom = main->DrawSeed();
}

// The drag's end from the press to the release at integer canvas points, with Ctrl at a multiple of
// 15 degrees; false when it ends where it started.
bool GradationDrag(const DocumentWindow& d, const TabletStatus& release, VMPoint& start, VMPoint& end)
{
    start = d.pressSample.position;
    end = release.position;
    if (release.ctrl)
        DocumentWindow::SnapDragTo15Degrees(start, end);
    return start.x != end.x || start.y != end.y;
}

KRVector2 Point(const VMPoint& p)
{
    return KRVector2{float(p.x), float(p.y)};
}

// The gradation sheet's settings with the panel's colours, as a new gradation takes them.
template <class Fill> void SetSheetGradation(Fill& fill, const ModeToolBar* bar, uint32_t drawing, uint32_t background)
{
    fill.fillMode = kPathFillGradation;
    fill.fillColor = drawing;
    fill.gradationType = GradationTypeInForce(bar);
    if (!bar)
        return;
    const ToolOptions& o = bar->options;
    fill.fillArea = o.pathFillArea;
    fill.gradationAlpha = o.gradationForeAlpha;
    fill.gradationColor2 = SecondGradationColour(background, o.gradationUseBack != 0);
    fill.gradationAlpha2 = o.gradationBackAlpha;
    fill.gradationReverse = o.gradationReverse;
}

bool AddCorner(PathObject& path, float x, float y, uint32_t seed, uint32_t colour, PathBrushObject* brush)
{
    PathCPData data;
    PathCP& p = data.point;
    p.x = x;
    p.y = y;
    p.handleMode = kPathHandleCorner;
    p.straight = 1;
    p.seed = int32_t(seed);
    p.colour = colour;
    p.SetBrush(brush);
    data.dirty = 1;
    return path.points.Add(data) >= 0;
}

// The canvas position of a window point, in double precision.
KRVector2Dbl CanvasOf(const DocumentWindow& d, const VMPoint& window)
{
    KRVector2Dbl p;
    d.WindowToCanvas(window.x, window.y, p.x, p.y);
    return p;
}

} // namespace

// A hit on the edited path gives it the sheet's fill; a tile brush is listed even on a miss. -1 for
// a miss or no edited path, 0 also when the path already has that fill, 2.
int DocumentWindow::FillPathByClick(const TabletStatus& sample)
{
    ModeToolBar* bar = Bar();
    const int kind = bar ? bar->options.pathFillColor : 0;
    const int area = bar ? bar->options.pathFillArea : 0;
    PathBrushObject* tile = FillModeOfKind(kind) == kPathFillBrush ? CreatePathBrush(kPanelTileBrush, true) : nullptr;
    DrawSeed(*this);
    foreColor = FillColourOfKind(kind);
    PathObject* path = editPathObject;
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    if (!path || editPathIndex.GetPath(layers, true) != path) {
        if (tile)
            tile->Release();
        return -1;
    }
    auto* before = new PathFillHistoryProc(this, layer, sub, path, true);
    auto* after = new PathFillHistoryProc(this, layer, sub, path, true);
    const bool hit = kind >= 0 && kind <= 3 && (FillModeOfKind(kind) != kPathFillBrush || tile) &&
                     path->HitTest(sample.x, sample.y, 100.0 / zoom, nullptr, true, true, false, false, -1, -1);
    if (hit) {
        after->fillMode = FillModeOfKind(kind);
        after->fillArea = area;
        after->fillSeed = int32_t(strokeRandom);
        after->fillColor = foreColor;
        after->SetBrush(tile);
    }
    if (tile)
        tile->Release();
    const PathSelectStatus status = SubLayerSnapshot(layer, sub);
    const int result = RecordFillChange(*this, before, after, status, status);
    if (result == -1)
        return hit ? 0 : -1;
    return result;
}

// The new path lies half a pixel outside the canvas on every side, so that its fill covers every
// pixel; its strokes take the panel's brush and the background colour.
int DocumentWindow::CreateGradationPath(const TabletStatus& sample)
{
    VMPoint start, end;
    if (moveCount < kClickMoves || !GradationDrag(*this, sample, start, end))
        return -1;
    auto* path = new (std::nothrow) PathObject(this, MakeUniqueLayerName(kGradationPathBase).GetData(), width, height);
    if (!path)
        return 2;
    path->AddRef();
    PathBrushObject* brush = CreatePathBrush(kPanelBrush, true);
    if (!brush) {
        path->Release();
        return 2;
    }
    DrawSeed(*this);
    foreColor = PanelColour(false);
    backColor = PanelColour(true);
    const float right = float(width) + 0.5f;
    const float bottom = float(height) + 0.5f;
    bool made = true;
    for (const KRVector2& corner : {KRVector2{-0.5f, -0.5f}, KRVector2{-0.5f, bottom}, KRVector2{right, bottom},
                                    KRVector2{right, -0.5f}})
        made = made && AddCorner(*path, corner.x, corner.y, strokeRandom, backColor, brush);
    SetSheetGradation(*path, Bar(), foreColor, backColor);
    path->fillSeed = int32_t(strokeRandom);
    path->gradationStart = Point(start);
    path->gradationEnd = Point(end);
    // The outline is not built yet, so the contour starts at its outline.
    if (path->gradationType == kPathGradationOutline) {
        path->contourOffset = 0.0f;
        path->contourScale = ContourScale(path->gradationStart, path->gradationEnd);
    }
    brush->Release();
    snapEndIndex.Reset();
    const int result = made ? AddNewPath(strokeLayer, path, false, false, false, false) : 2;
    path->Release();
    return result;
}

// The settings reach the path only through its fill record, so a failure leaves the fill as it was.
// A click keeps the line (a new gradation has none to keep); a contour line starts at the end nearer
// the outline. -1 without an edited closed path or for a click off it (a click on another path names
// it for the release to select); 0; 2.
int DocumentWindow::SetPathGradation(const TabletStatus& sample)
{
    PathObject* path = editPathIndex.GetPath(layers, false);
    if (!path || !path->IsClosed())
        return -1;
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    bool lineChanged = path->fillMode != kPathFillGradation;
    VMPoint start, end;
    const bool dragged = GradationDrag(*this, sample, start, end);
    if (moveCount < kClickMoves) {
        PathSelectStatus hit;
        HitTestPaths(hit, -1, sample.x, sample.y, true, true, false, false, -1, -1, -1, false);
        if (!hit.IsValid())
            return -1;
        if (hit.layer != layer || hit.subLayer != sub) {
            pathSelectStatus.layer = hit.layer;
            pathSelectStatus.subLayer = hit.subLayer;
            pathSelectStatus.point = -1;
            pathSelectStatus.part = kPathHitPending;
            return -1;
        }
    } else {
        lineChanged = dragged;
    }
    auto* before = new PathFillHistoryProc(this, layer, sub, path, true);
    PathBrushObject* brush = CreatePathBrush(kPanelBrush, true);
    DrawSeed(*this);
    foreColor = PanelColour(false);
    backColor = PanelColour(true);
    auto* after = new PathFillHistoryProc(this, layer, sub, path, true);
    SetSheetGradation(*after, Bar(), foreColor, backColor);
    after->fillSeed = int32_t(strokeRandom);
    if (lineChanged) {
        after->gradationStart = Point(start);
        after->gradationEnd = Point(end);
        if (after->gradationType == kPathGradationOutline) {
            const float d0 = ContourDistance(*path, after->gradationStart);
            const float d1 = ContourDistance(*path, after->gradationEnd);
            after->contourScale = ContourScale(after->gradationStart, after->gradationEnd);
            if (d0 > d1) {
                after->gradationStart = Point(end);
                after->gradationEnd = Point(start);
            }
            after->contourOffset = d0 > d1 ? d1 : d0;
        }
    }
    if (brush)
        brush->Release();
    const PathSelectStatus status = SubLayerSnapshot(layer, sub);
    const int result = RecordFillChange(*this, before, after, status, status);
    return result == -1 ? 0 : result;
}

// Every move starts again from the line saved at the press. The ends snap as the line tool's do; with
// Ctrl a dragged end turns about the other one to a multiple of 15 degrees. The release records the
// line with its contour values; a failure puts the saved line back.
int DocumentWindow::DragPathGradation(const TabletStatus& sample, bool end, bool cancel)
{
    PathObject* path = editPathObject;
    if (!path || savedGradations.GetCount() < 1)
        return -1;
    if (cancel) {
        HideEditOverlays(false);
        RestorePathGradation();
        UpdateEditOverlays(false, -1);
        return -1;
    }
    if (moveCount < kClickMoves)
        return -1;
    HideEditOverlays(false);
    const GradationCP& saved = savedGradations[0];
    const KRVector2Dbl s = CanvasOf(*this, pressSample.windowPosition);
    TabletStatus snappedSample = sample;
    const bool snapped = gradationDragPart != 2 && SnapToPath(snappedSample, sample.shift != 0, -1, true);
    const KRVector2Dbl p = CanvasOf(*this, snappedSample.windowPosition);
    const float dx = float(p.x - s.x);
    const float dy = float(p.y - s.y);
    float from[2] = {saved.startX + dx, saved.startY + dy};
    float to[2] = {saved.endX + dx, saved.endY + dy};
    if (gradationDragPart == 2) {
        SetGradationLine(*path, GradationCP{from[0], from[1], to[0], to[1], saved.offset, saved.scale});
    } else {
        const bool moveStart = gradationDragPart == 0;
        float fixed[2] = {moveStart ? saved.endX : saved.startX, moveStart ? saved.endY : saved.startY};
        float moved[2] = {moveStart ? from[0] : to[0], moveStart ? from[1] : to[1]};
        if (snapped) {
            moved[0] = snappedSample.x;
            moved[1] = snappedSample.y;
        }
        if (sample.ctrl) {
            VMRect ignored;
            KRGetDragRect(&ignored, fixed, moved, true);
        }
        GradationCP line = saved;
        (moveStart ? line.startX : line.endX) = moved[0];
        (moveStart ? line.startY : line.endY) = moved[1];
        SetGradationLine(*path, line);
    }
    if (!end) {
        UpdateEditOverlays(false, -1);
        return 0;
    }

    if (path->gradationType == kPathGradationOutline) {
        path->contourOffset = ContourDistance(*path, path->gradationStart);
        path->contourScale = ContourScale(path->gradationStart, path->gradationEnd);
    }
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    auto* before = new PathFillHistoryProc(this, layer, sub, path, true);
    auto* after = new PathFillHistoryProc(this, layer, sub, path, true);
    before->gradationStart = KRVector2{saved.startX, saved.startY};
    before->gradationEnd = KRVector2{saved.endX, saved.endY};
    before->contourOffset = saved.offset;
    before->contourScale = saved.scale;
    const PathSelectStatus status = SubLayerSnapshot(layer, sub);
    const int result = RecordFillChange(*this, before, after, status, status);
    if (result != 0)
        RestorePathGradation();
    UpdateEditOverlays(false, -1);
    return result == -1 ? 0 : result;
}
