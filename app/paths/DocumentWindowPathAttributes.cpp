// The brush, colour and pressure taper commands of control points, on the edited path and on the
// selected points. Each test asks the same targets its command changes.
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/panels/BrushWindow.h"
#include "app/paths/PathFillEdit.h"
#include "app/paths/PathPointAttributes.h"
#include "app/paths/PathStructure.h"
#include "app/shell/MainWindow.h"

namespace {

// The ids serve twice: they select what an edit does, and Fill stores them as the kind of the
// history element.
constexpr int kApplyBrush = 33127;
constexpr int kDrawingColour = 33128;
constexpr int kBackgroundColour = 33129;
constexpr int kTakeDrawingColour = 33130;
constexpr int kTakeBackgroundColour = 33131;

// The brush panel's brush as a path brush; the reference is the edit's.
class ApplyBrush : public PointEdit {
public:
    // The brush is made once per edit, so all points of a run get the same object. When none can
    // be made, Changes is false for every point and the edit finds no targets.
    explicit ApplyBrush(DocumentWindow& d) : document(d), brush(d.CreatePathBrush(-1, false)) {}
    ~ApplyBrush() override
    {
        if (brush)
            brush->Release();
    }
    // Brushes are compared by pointer, not by their settings.
    bool Changes(PathObject& path, int k) override { return brush && path.points[k].point.brush != brush; }
    // Describes one state of the point: the new brush when after is true, otherwise the brush the
    // point holds at the time of the call. For that reason the earlier state has to be filled
    // before the point is changed.
    void Fill(PathObject& path, int k, bool after, PathCPCommandHist& element) override
    {
        element.kind = kApplyBrush;
        element.SetObject(after ? brush : path.points[k].point.brush);
    }
    void Prepare(DocumentWindow&) override { document.AddPathBrush(brush); }

private:
    DocumentWindow& document;
    PathBrushObject* brush;
};

// The brush sizes times the command's factor.
class ScaleBrush : public PointEdit {
public:
    ScaleBrush(DocumentWindow& d, int id) : document(d), command(id) {}
    // Factor answers 0.5 for any id it does not list, so this test has to come before its result
    // is used.
    bool Valid() const { return command >= 33137 && command <= 33140; }
    double Factor() const
    {
        switch (command) {
        case 33137: return 2.0;
        case 33138: return 1.5;
        case 33139: return 0.75;
        default: return 0.5;
        }
    }
    // Points without a brush are passed over. The factor asked about here is the one Fill scales
    // by, which keeps the test and the edit in agreement.
    bool Changes(PathObject& path, int k) override
    {
        const PathBrushObject* brush = path.points[k].point.brush;
        return Valid() && brush && IsPathBrushScaled(*brush, Factor());
    }
    void Fill(PathObject& path, int k, bool after, PathCPCommandHist& element) override
    {
        PathBrushObject* old = path.points[k].point.brush;
        // A scaled brush is requested only for the later state. If none is returned, the old brush
        // is recorded there as well and the point keeps it.
        PathBrushObject* scaled = after ? document.GetScaledPathBrush(old, 0.0, Factor()) : nullptr;
        element.kind = command;
        element.SetObject(scaled ? scaled : old);
    }

private:
    DocumentWindow& document;
    int command;
};

// Serves only as a filter for finding points that have a brush. It has no Fill, so it goes to the
// target searches and not to RunOnEditedPath or RunOnSelectedPaths.
class HasBrush : public PointEdit {
public:
    bool Changes(PathObject& path, int k) override { return path.points[k].point.brush != nullptr; }
};

// 33130 makes the colour the active one; 33131 puts it in the other slot and leaves the active one.
void TakeColour(int command, uint32_t colour)
{
    // Any other command id leaves the panel's colours alone.
    if (command == kTakeDrawingColour || command == kTakeBackgroundColour)
        SetPanelColour(command == kTakeBackgroundColour, colour);
}

class ApplyColour : public PointEdit {
public:
    // The panel colour is read once here, so a run gives one colour to all its points. An unknown
    // id still reads the active colour, but valid then keeps every point from changing.
    explicit ApplyColour(int id)
        : command(id), valid(id == kDrawingColour || id == kBackgroundColour),
          colour(PanelColour(id == kBackgroundColour))
    {
    }
    bool Changes(PathObject& path, int k) override { return valid && path.points[k].point.colour != colour; }
    void Fill(PathObject& path, int k, bool after, PathCPCommandHist& element) override
    {
        element.kind = command;
        // The cast carries the 32 bits of the colour into the signed history field; it is not a
        // numeric value there.
        element.value1 = int32_t(after ? colour : path.points[k].point.colour);
    }

private:
    int command;
    bool valid;
    uint32_t colour;
};

// The pressure taper ids: 33183-33189 the previous side, 33190-33196 the next side, 33197-33203 both;
// in each group four shapes, then three ranges.
class SetTaper : public PointEdit {
public:
    explicit SetTaper(int id) : command(id)
    {
        // The offset from 33183 splits into a group of seven and an item. 33195 has offset 12, so
        // group 1 and item 5: the next side, a range, value 1. 33200 has offset 17, so group 2 and
        // item 3: both sides, shape 3.
        valid = id >= 33183 && id <= 33203;
        const int group = valid ? (id - 33183) / 7 : 0;
        const int item = valid ? (id - 33183) % 7 : 0;
        previousSide = group != 1;
        nextSide = group != 0;
        isShape = item < 4;
        value = uint8_t(isShape ? item : item - 4);
    }
    // One differing side is enough. A side that the command does not address, or that the point
    // lacks, is not counted.
    bool Changes(PathObject& path, int k) override
    {
        if (!valid)
            return false;
        const PathCP& p = path.points[k].point;
        return (HasPrevious(path, k) && SideChanges(p.inTaperShape, p.inTaperRange)) ||
               (HasNext(path, k) && SideChanges(p.outTaperShape, p.outTaperRange));
    }
    void Fill(PathObject& path, int k, bool after, PathCPCommandHist& element) override
    {
        const PathCP& p = path.points[k].point;
        // Work on copies, as the point itself is not written here. Both sides are packed below
        // even if only one is changed, so the element holds the point's full taper.
        uint8_t inShape = p.inTaperShape, inRange = p.inTaperRange;
        uint8_t outShape = p.outTaperShape, outRange = p.outTaperRange;
        // Each side is tested again because Changes may have been true for the other one alone.
        // With a range command, an incoming shape of 0 and an outgoing shape of 2, only the
        // outgoing range can change.
        if (after && HasPrevious(path, k) && SideChanges(inShape, inRange))
            Change(inShape, inRange);
        if (after && HasNext(path, k) && SideChanges(outShape, outRange))
            Change(outShape, outRange);
        element.kind = command;
        element.value1 = PackTaper(inShape, inRange);
        element.value2 = PackTaper(outShape, outRange);
    }

private:
    // The first point of an open path has no previous side; on a closed path the last point
    // precedes it.
    bool HasPrevious(PathObject& path, int k) const { return previousSide && (k > 0 || path.IsClosed()); }
    bool HasNext(PathObject& path, int k) const
    {
        return nextSide && (k < path.points.GetCount() - 1 || path.IsClosed());
    }
    // A range means nothing on a side without a shape, so it is not stored there.
    bool SideChanges(uint8_t shape, uint8_t range) const
    {
        // Shape 0 stands for no shape. A shape command can set a side back to 0, and the side's
        // range value then stays stored.
        return isShape ? shape != value : shape != 0 && range != value;
    }
    // The conditional yields a reference to one of the two arguments, so the assignment changes
    // the caller's variable and leaves the other as it was.
    void Change(uint8_t& shape, uint8_t& range) const { (isShape ? shape : range) = value; }

    int command;
    bool valid = false;
    bool previousSide = false;
    bool nextSide = false;
    bool isShape = false;
    uint8_t value = 0;
};

} // namespace

// Builds the same edit as ApplyBrushToPath, so a brush is created and released for each query.
// False also when all points already hold that brush.
bool DocumentWindow::CanApplyBrushToPath()
{
    ApplyBrush edit(*this);
    return !EditedTargets(*this, PointTargets::kBrush, edit).empty();
}

bool DocumentWindow::CanApplyBrushToSelected()
{
    ApplyBrush edit(*this);
    return AnySelectedTarget(*this, PointTargets::kBrush, edit);
}

int DocumentWindow::ApplyBrushToPath()
{
    ApplyBrush edit(*this);
    return RunOnEditedPath(*this, PointTargets::kBrush, edit);
}

int DocumentWindow::ApplyBrushToSelected()
{
    ApplyBrush edit(*this);
    return RunOnSelectedPaths(*this, PointTargets::kBrush, edit);
}

bool DocumentWindow::CanSetBrushFromPath()
{
    HasBrush edit;
    return !EditedTargets(*this, PointTargets::kBrush, edit).empty();
}

bool DocumentWindow::CanSetBrushFromSelected()
{
    HasBrush edit;
    return AnySelectedTarget(*this, PointTargets::kBrush, edit);
}

int DocumentWindow::SetBrushFromPath()
{
    HasBrush edit;
    if (toolMode != -1)
        return -1;
    const std::vector<int> targets = EditedTargets(*this, PointTargets::kBrush, edit);
    // IsEditingPath is asked after the commit because editPathObject is used below.
    if (targets.empty() || !CommitPendingEdits() || !IsEditingPath())
        return -1;
    MainWindow* main = GetMainWindow();
    // Only the first target's brush is handed over. Without a brush window nothing is set and the
    // result is still 0.
    if (main && main->brushParamWindow)
        main->brushParamWindow->SetBrush(editPathObject->points[targets[0]].point.brush);
    return 0;
}

// The panel ends with the brush of the last path that has one.
int DocumentWindow::SetBrushFromSelected()
{
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (toolMode != -1 || !owner || !CommitPendingEdits())
        return -1;
    MainWindow* main = GetMainWindow();
    HasBrush edit;
    for (int j = 0; j < owner->GetSubLayerCount(); j++) {
        // An entry of the layer may have no path object; it is skipped and the search goes on.
        PathObject* path = owner->GetPathAt(j, false);
        if (!path)
            continue;
        const std::vector<int> targets = SelectedTargets(*path, PointTargets::kBrush, edit);
        if (!targets.empty() && main && main->brushParamWindow)
            main->brushParamWindow->SetBrush(path->points[targets[0]].point.brush);
    }
    return 0;
}

// A command outside 33137 to 33140 finds no targets and gives false.
bool DocumentWindow::CanChangePathBrushSize(int command)
{
    ScaleBrush edit(*this, command);
    return !EditedTargets(*this, PointTargets::kBrush, edit).empty();
}

bool DocumentWindow::CanChangeSelectedBrushSize(int command)
{
    ScaleBrush edit(*this, command);
    return AnySelectedTarget(*this, PointTargets::kBrush, edit);
}

int DocumentWindow::ChangePathBrushSize(int command)
{
    ScaleBrush edit(*this, command);
    return RunOnEditedPath(*this, PointTargets::kBrush, edit);
}

int DocumentWindow::ChangeSelectedBrushSize(int command)
{
    ScaleBrush edit(*this, command);
    return RunOnSelectedPaths(*this, PointTargets::kBrush, edit);
}

// False for an id other than the two colour commands, and when every target already has the
// panel's colour.
bool DocumentWindow::CanApplyColorToPath(int command)
{
    ApplyColour edit(command);
    return !EditedTargets(*this, PointTargets::kColour, edit).empty();
}

bool DocumentWindow::CanApplyColorToSelected(int command)
{
    ApplyColour edit(command);
    return AnySelectedTarget(*this, PointTargets::kColour, edit);
}

int DocumentWindow::ApplyColorToPath(int command)
{
    ApplyColour edit(command);
    return RunOnEditedPath(*this, PointTargets::kColour, edit);
}

int DocumentWindow::ApplyColorToSelected(int command)
{
    ApplyColour edit(command);
    return RunOnSelectedPaths(*this, PointTargets::kColour, edit);
}

int DocumentWindow::SetColorFromPath(int command)
{
    // The first test keeps a call without an edited path from committing anything; the second is
    // needed because editPathObject is used after the commit.
    if (toolMode != -1 || !IsEditingPath() || !CommitPendingEdits() || !IsEditingPath())
        return -1;
    const int n = editPathObject->points.GetCount();
    // The selected point counts only if it lies on the edited path and within its points;
    // otherwise point 0 supplies the colour. With 4 points, a stored index of 4 falls back to
    // point 0.
    const bool onPath = pathSelectStatus.IsSamePath(editPathIndex) && pathSelectStatus.point >= 0 &&
                        pathSelectStatus.point < n;
    TakeColour(command, editPathObject->points[onPath ? pathSelectStatus.point : 0].point.colour);
    return 0;
}

// The colour of the last path's first selected point remains.
int DocumentWindow::SetColorFromSelected(int command)
{
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (toolMode != -1 || !owner || !CommitPendingEdits())
        return -1;
    for (int j = 0; j < owner->GetSubLayerCount(); j++) {
        PathObject* path = owner->GetPathAt(j, false);
        // The loop condition also skips null paths and paths without selected points. The break
        // ends the search within one path only, so a later path overwrites the colour.
        for (int k = 0; path && path->selectedCount > 0 && k < path->points.GetCount(); k++) {
            if (path->points[k].selected) {
                TakeColour(command, path->points[k].point.colour);
                break;
            }
        }
    }
    return 0;
}

// The taper commands use the colour commands' choice of points, not the brush commands'. The query
// and SetPathPressure must name the same one, or a command could be offered that changes nothing.
bool DocumentWindow::CanSetPathPressure(int command)
{
    SetTaper edit(command);
    return !EditedTargets(*this, PointTargets::kColour, edit).empty();
}

bool DocumentWindow::CanSetSelectedPressure(int command)
{
    SetTaper edit(command);
    return AnySelectedTarget(*this, PointTargets::kColour, edit);
}

int DocumentWindow::SetPathPressure(int command)
{
    SetTaper edit(command);
    return RunOnEditedPath(*this, PointTargets::kColour, edit);
}

// Each point is judged by its own sides, so one run may change both sides of a middle point but
// only the next side of an open path's first point.
int DocumentWindow::SetSelectedPressure(int command)
{
    SetTaper edit(command);
    return RunOnSelectedPaths(*this, PointTargets::kColour, edit);
}
