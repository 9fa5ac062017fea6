/*
 * Reads and sets the two colours of the colour panel, turns fill kinds into modes and colours, and
 * records a change of fill settings as one history entry. Colours are asked for by role: the
 * active slot holds the drawing colour and the other the background colour, so each access first
 * finds the active slot.
 */
#include "app/paths/PathFillEdit.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/PathObject.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainWindow.h"

namespace {

ColorWindow* Colours()
{
    MainWindow* main = GetMainWindow();
    return main ? main->colorWindow : nullptr;
}

// Any index other than 1 counts as slot 0, so that 1 - active is also a valid slot.
int ActiveSlot(const ColorWindow& colours)
{
    return colours.activeIndex == 1 ? 1 : 0;
}

} // namespace

uint32_t PanelColour(bool background)
{
    ColorWindow* colours = Colours();
    if (!colours)
        return 0;
    const int active = ActiveSlot(*colours);
    // With slot 1 active, the drawing colour comes from colors[1] and the background colour from
    // colors[0].
    return colours->colors[background ? 1 - active : active];
}

// The background slot lies under the active one, so the active swatch is drawn again over it.
void SetPanelColour(bool background, uint32_t colour)
{
    ColorWindow* colours = Colours();
    if (!colours)
        return;
    const int active = ActiveSlot(*colours);
    if (!background) {
        colours->colors[active] = colour;
        colours->DrawSwatch(active);
        colours->UpdateControls();
        return;
    }
    colours->colors[1 - active] = colour;
    colours->DrawSwatch(1 - active);
    colours->DrawSwatch(active);
}

int32_t FillModeOfKind(int kind)
{
    if (kind == 0 || kind == 1)
        return kPathFillColour;
    if (kind == 2 || kind == 3)
        return kPathFillBrush;
    return kPathFillNone;
}

uint32_t FillColourOfKind(int kind)
{
    // Without this check kind -1 would fall through to the drawing colour.
    if (kind < 0 || kind > 3)
        return 0;
    return PanelColour(kind == 1 || kind == 3);
}

uint32_t SecondGradationColour(uint32_t colour, bool used)
{
    // The top byte of the given colour is dropped: 0x12345678 becomes 0xFF345678 when used and
    // 0x00345678 when not.
    return (colour & 0x00FFFFFFu) | (used ? 0xFF000000u : 0u);
}

bool UsesSecondColour(const PathObject& path)
{
    return (path.gradationColor2 & 0xFF000000u) != 0;
}

int32_t GradationTypeInForce(const ModeToolBar* bar)
{
    // Limits the index into gradationKind to 0 and 1.
    if (!bar || (bar->editMode != 0 && bar->editMode != 1))
        return 0;
    return bar->options.gradationKind[bar->editMode];
}

float ContourScale(const KRVector2& start, const KRVector2& end)
{
    const double w = double(PathEdgeLength(start, end)) * 3.0;
    return float(w >= 1e-6 || w <= -1e-6 ? 1.0 / w : 1.0);
}

float ContourDistance(PathObject& path, const KRVector2& point)
{
    float x = 0.0f, y = 0.0f;
    return float(path.GetNearestPoint(point.x, point.y, x, y, nullptr)) * 3.0f;
}

int RecordFillChange(DocumentWindow& d, PathFillHistoryProc* before, PathFillHistoryProc* after,
                     const PathSelectStatus& beforeStatus, const PathSelectStatus& afterStatus)
{
    // Compared before the statuses are filled in, so the two passed in here have no part in the
    // decision.
    if (before->IsEqual(*after)) {
        delete before;
        delete after;
        return -1;
    }
    before->status = beforeStatus;
    after->status = afterStatus;
    if (!after->Execute(nullptr, 1)) {
        before->Execute(nullptr, 0);
        delete before;
        delete after;
        return 2;
    }
    // From here the history entry holds both snapshots; the other two ways out delete them.
    d.PushHistory(new KRHistoryData(before, after), true);
    return 0;
}
