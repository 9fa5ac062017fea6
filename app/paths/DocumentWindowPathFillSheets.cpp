// The "取得" and "適用" buttons of the path fill sheet and the path gradation sheet: a path's fill
// settings loaded into the sheet's options, the colour panel and the brush panel, and the sheet's
// options applied to the path as one undo entry. Both act on the current path of the current path
// layer, also while a pointer operation runs.
#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObject.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/paths/PathFillEdit.h"
#include "app/shell/MainWindow.h"

namespace {

// The panel's brush as a tile with its texture.
constexpr int kPanelTileBrush = 2;

constexpr int kKindCombo = 1356;
constexpr int kAreaCombo = 1357;
constexpr int kTypeCombo = 1240;
constexpr int kForeAlphaBar = 1230;
constexpr int kUseBackgroundCheck = 1236;
constexpr int kBackAlphaBar = 1237;
constexpr int kReverseCheck = 1235;

ModeToolBar* Bar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

// The current path of the current live path layer when it has a fill (with gradation, a gradation
// fill); sub gets its index. Null otherwise.
PathObject* SheetTarget(DocumentWindow& d, int& sub, bool gradation)
{
    const int c = d.currentLayer;
    if (c < 0 || c >= d.layers.GetCount() || !d.layers[c] || !d.layers[c]->IsPathLayer(false))
        return nullptr;
    LayerObject* layer = d.layers[c];
    sub = layer->GetCurrentSubLayer();
    LayerObject* object = sub >= 0 && sub < layer->GetSubLayerCount() ? layer->GetSubLayer(sub) : nullptr;
    // Only a path object answers IsPath, which makes the cast below sound.
    if (!object || !object->IsPath(false))
        return nullptr;
    auto* path = static_cast<PathObject*>(object);
    if (!path->HasFill() || (gradation && path->fillMode != kPathFillGradation))
        return nullptr;
    return path;
}

bool InPercent(int value)
{
    return value >= 0 && value <= 100;
}

} // namespace

void DocumentWindow::GetPathFillSettings()
{
    int sub = -1;
    PathObject* path = SheetTarget(*this, sub, false);
    ModeToolBar* bar = Bar();
    if (!path)
        return;
    const bool tile = path->fillMode == kPathFillBrush;
    if (bar) {
        bar->options.pathFillArea = path->fillArea;
        bar->ShowOption(kAreaCombo);
        bar->options.pathFillColor = tile ? 2 : 0;
        bar->ShowOption(kKindCombo);
    }
    MainWindow* main = GetMainWindow();
    if (tile && path->fillBrush && main && main->brushParamWindow)
        main->brushParamWindow->SetBrush(path->fillBrush);
    SetPanelColour(false, path->fillColor);
}

// -1 without a target, for an unknown kind or when the path already has the fill; 0; 2 when the
// tile brush cannot be listed or the new fill cannot be drawn.
int DocumentWindow::ApplyPathFillSettings()
{
    int sub = -1;
    ModeToolBar* bar = Bar();
    if (!SheetTarget(*this, sub, false) || !bar || !CommitPendingEdits())
        return -1;
    PathObject* path = SheetTarget(*this, sub, false);
    const int kind = bar->options.pathFillColor;
    const int area = bar->options.pathFillArea;
    if (!path || kind < 0 || kind > 3)
        return -1;
    PathBrushObject* tile = nullptr;
    if (FillModeOfKind(kind) == kPathFillBrush && !(tile = CreatePathBrush(kPanelTileBrush, true)))
        return 2;
    foreColor = FillColourOfKind(kind);
    auto* before = new PathFillHistoryProc(this, currentLayer, sub, path, true);
    auto* after = new PathFillHistoryProc(this, currentLayer, sub, path, true);
    after->fillMode = FillModeOfKind(kind);
    after->fillArea = area;
    after->fillColor = foreColor;
    after->SetBrush(tile);
    if (tile)
        tile->Release();
    const PathSelectStatus status = SubLayerSnapshot(currentLayer, sub);
    return RecordFillChange(*this, before, after, status, status);
}

void DocumentWindow::GetPathGradationSettings()
{
    int sub = -1;
    PathObject* path = SheetTarget(*this, sub, true);
    ModeToolBar* bar = Bar();
    if (!path)
        return;
    const int type = path->gradationType;
    if (bar && type >= 0) {
        // Each edit mode keeps its own type; the drawing mode has no contour (4), but the list shows
        // the path's entry whatever it offers.
        const int mode = bar->editMode;
        if ((mode == 0 || mode == -2) && type < 4)
            bar->options.gradationKind[0] = type;
        if ((mode == 1 || mode == -2) && type < 5)
            bar->options.gradationKind[1] = type;
        bar->ShowComboEntry(kTypeCombo, type);
        bar->EnableControl(kAreaCombo, type != kPathGradationOutline);
    }
    if (bar) {
        bar->options.pathFillArea = path->fillArea;
        bar->ShowOption(kAreaCombo);
    }
    SetPanelColour(false, path->fillColor);
    if (bar && InPercent(path->gradationAlpha)) {
        bar->options.gradationForeAlpha = path->gradationAlpha;
        bar->ShowOption(kForeAlphaBar);
    }
    const bool second = UsesSecondColour(*path);
    if (bar) {
        bar->options.gradationUseBack = second ? 1 : 0;
        bar->ShowOption(kUseBackgroundCheck);
    }
    if (second)
        SetPanelColour(true, path->gradationColor2 | 0xFF000000u);
    if (bar && InPercent(path->gradationAlpha2)) {
        bar->options.gradationBackAlpha = path->gradationAlpha2;
        bar->ShowOption(kBackAlphaBar);
    }
    if (bar) {
        bar->options.gradationReverse = path->gradationReverse ? 1 : 0;
        bar->ShowOption(kReverseCheck);
    }
}

// The fill mode, the seed and the gradation line stay; the new settings reach the path only through
// the record, so a failure leaves it as it was. -1 without a gradation target or a change; 0; 2.
int DocumentWindow::ApplyPathGradationSettings()
{
    int sub = -1;
    ModeToolBar* bar = Bar();
    if (!SheetTarget(*this, sub, true) || !bar || !CommitPendingEdits())
        return -1;
    PathObject* path = SheetTarget(*this, sub, true);
    if (!path)
        return -1;
    const ToolOptions& o = bar->options;
    foreColor = PanelColour(false);
    backColor = PanelColour(true);
    auto* before = new PathFillHistoryProc(this, currentLayer, sub, path, true);
    auto* after = new PathFillHistoryProc(this, currentLayer, sub, path, true);
    after->fillArea = o.pathFillArea;
    after->fillColor = foreColor;
    after->gradationType = GradationTypeInForce(bar);
    after->gradationAlpha = o.gradationForeAlpha;
    after->gradationColor2 = SecondGradationColour(backColor, o.gradationUseBack != 0);
    after->gradationAlpha2 = o.gradationBackAlpha;
    after->gradationReverse = o.gradationReverse;
    const PathSelectStatus status = SubLayerSnapshot(currentLayer, sub);
    return RecordFillChange(*this, before, after, status, status);
}
