// The commands of the path menu's fill submenu, on the edited path and on every path with selected
// control points: the fill kind and area (new path objects exchanged for the old ones), the panel's
// colours applied to a fill (fill records), and a fill's colours taken into the panel.
#include <new>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/BrushObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathFillEdit.h"
#include "app/paths/PathStructure.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kPanelTileBrush = 2;
constexpr int kKeepKind = -2;
constexpr int kKeepArea = -1;

// The fill a kind gives, worked out once per command: for kinds 2 and 3 with the tile brush (one
// reference held, not listed yet) and a new seed, for -1 no fill at all.
class NewFill {
public:
    NewFill(DocumentWindow& d, int fillKind) : kind(fillKind)
    {
        if (kind < 0 && kind != -1)
            return;
        mode = FillModeOfKind(kind);
        colour = FillColourOfKind(kind);
        if (kind == -1)
            return;
        if (mode == kPathFillBrush)
            brush = d.CreatePathBrush(kPanelTileBrush, false);
        MainWindow* main = GetMainWindow();
        seed = main ? int32_t(main->DrawSeed()) : 0;
    }
    ~NewFill()
    {
        if (brush)
            brush->Release();
    }
    NewFill(const NewFill&) = delete;
    NewFill& operator=(const NewFill&) = delete;

    // A tile kind whose brush could not be made.
    bool Failed() const { return mode == kPathFillBrush && !brush; }
    // Whether the path's kind or fill differs from this one.
    bool Differs(const PathObject& path) const
    {
        return path.fillMode != mode || path.fillBrush != brush || path.fillColor != colour;
    }
    void WriteTo(PathObject& path) const
    {
        path.fillMode = mode;
        path.SetBrush(brush);
        path.fillColor = colour;
        path.fillSeed = seed;
    }

    int kind;
    int32_t mode = kPathFillNone;
    uint32_t colour = 0;
    int32_t seed = 0;
    PathBrushObject* brush = nullptr;
};

bool ValidKindAndArea(int kind, int area)
{
    return kind >= kKeepKind && kind <= 3 && area >= kKeepArea && area <= kPathFillAreaMax;
}

// A copy of the path with the new kind (unless kept) and area (unless kept), its selected points
// counted again; null when the object or its points cannot be had.
PathObject* MakeRefilled(PathObject& old, const NewFill& fill, int area, bool copyPixels)
{
    const KRString name = old.GetName();
    auto* path = new (std::nothrow) PathObject(old.owner, name.GetData() ? name.GetData() : "", old.width, old.height);
    if (!path)
        return nullptr;
    if (!old.CopyTo(path, copyPixels, false, false, 0, 0, true) ||
        path->points.GetCount() != old.points.GetCount()) {
        delete path;
        return nullptr;
    }
    if (fill.kind != kKeepKind)
        fill.WriteTo(*path);
    if (area != kKeepArea)
        path->fillArea = area;
    path->RecountSelected();
    return path;
}

// The selection form's exchange: every closed path whose fill the command changes.
class RefillExchange : public PathExchange {
public:
    RefillExchange(const NewFill& f, int a) : fill(f), area(a) {}
    bool Applies(PathObject& path) override
    {
        return path.selectedCount > 0 && path.IsClosed() &&
               ((fill.kind != kKeepKind && fill.Differs(path)) || (area != kKeepArea && area != path.fillArea));
    }
    PathObject* Make(PathObject& old) override { return MakeRefilled(old, fill, area, true); }

private:
    const NewFill& fill;
    int area;
};

// The paths the selection forms look at: visible live paths of the current path layer with selected
// points, in sub-layer order; null past the last.
PathObject* SelectedPath(LayerObjectPath* owner, int& index)
{
    for (; owner && index < owner->GetSubLayerCount(); index++) {
        PathObject* path = owner->GetPathAt(index, false);
        if (path && path->selectedCount > 0)
            return path;
    }
    return nullptr;
}

// The colours a colour command puts into a fill: the chosen one first, the other one second.
struct FillColours {
    explicit FillColours(bool drawing) : first(PanelColour(!drawing)), second(PanelColour(drawing)) {}
    // The path's fill colour, and for a gradation using its second colour that colour's RGB.
    bool Changes(const PathObject& path) const
    {
        if (path.fillColor != first)
            return true;
        return path.fillMode == kPathFillGradation && UsesSecondColour(path) &&
               (path.gradationColor2 & 0x00FFFFFFu) != (second & 0x00FFFFFFu);
    }
    void WriteTo(const PathObject& path, PathFillHistoryProc& after) const
    {
        after.fillColor = first;
        if (path.fillMode == kPathFillGradation && UsesSecondColour(path))
            after.gradationColor2 = SecondGradationColour(second, true);
    }
    uint32_t first;
    uint32_t second;
};

// The fill's colours into the panel: the fill colour into the chosen slot, a used second gradation
// colour into the other one.
void TakeFillColours(const PathObject& path, bool drawing)
{
    SetPanelColour(!drawing, path.fillColor);
    if (path.fillMode == kPathFillGradation && UsesSecondColour(path))
        SetPanelColour(drawing, path.gradationColor2 | 0xFF000000u);
}

// The status an undo of the edited path gives back: the hit when it lies on the path, else the path.
PathSelectStatus EditedUndoStatus(DocumentWindow& d)
{
    const int layer = d.editPathIndex.layer;
    const int sub = d.editPathIndex.subLayer;
    return d.pathSelectStatus.IsSamePath(d.editPathIndex) ? d.pathSelectStatus : SubLayerSnapshot(layer, sub);
}

} // namespace

bool DocumentWindow::HasSelectedFilledPath()
{
    LayerObjectPath* owner = SelectedPathLayer(*this);
    int index = 0;
    for (PathObject* path = SelectedPath(owner, index); path; path = SelectedPath(owner, ++index)) {
        if (path->HasFill())
            return true;
    }
    return false;
}

// The edited path is exchanged for a copy with the new fill. Once the exchange is made it is
// recorded, even when the drawing of the new object fails, whose code is then returned.
int DocumentWindow::SetPathFill(int kind, int area)
{
    if (!ValidKindAndArea(kind, area) || toolMode != -1 || !IsEditingPath() || !editPathObject->IsClosed())
        return -1;
    NewFill fill(*this, kind);
    if (fill.Failed())
        return 2;
    PathObject* old = editPathObject;
    if (fill.mode == kPathFillBrush && fill.brush != old->fillBrush && !AddPathBrush(fill.brush))
        return 2;
    const bool kindSame = kind == -1 ? old->fillMode == kPathFillNone : !fill.Differs(*old);
    if (kind == kKeepKind || kindSame)
        fill.kind = kKeepKind;
    if (area == old->fillArea)
        area = kKeepArea;
    if (fill.kind == kKeepKind && area == kKeepArea)
        return -1;
    if (!CommitPendingEdits() || !IsEditingPath() || editPathObject != old)
        return -1;
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    auto* owner = dynamic_cast<LayerObjectPath*>(layers[layer]);
    if (!owner || owner->GetSubLayer(sub) != old)
        return -1;
    PathObject* made = MakeRefilled(*old, fill, area, false);
    if (!made)
        return 2;

    auto* undo = static_cast<EditSubLayerDocumentHistoryProc*>(ReplaceStep(*this, layer, sub, old));
    auto* redo = static_cast<EditSubLayerDocumentHistoryProc*>(ReplaceStep(*this, layer, sub, made));
    undo->refresh = 1;
    undo->status = EditedUndoStatus(*this);
    redo->refresh = 1;
    redo->status = SubLayerSnapshot(layer, sub);
    VMRect oldBounds;
    owner->GetSubLayerBounds(sub, oldBounds);
    owner->SetSubLayer(sub, made);
    int result = RenderPath(layer, sub, 1, &oldBounds, 0);
    if (result < 0)
        result = 0;
    SelectSubLayer(layer, sub, false, true, true, false, true);
    PushHistory(new KRHistoryData(undo, redo), true);
    pathSelectStatus = SubLayerSnapshot(layer, sub);
    return result;
}

int DocumentWindow::SetSelectedPathsFill(int kind, int area)
{
    if (!ValidKindAndArea(kind, area) || toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (!owner)
        return -1;
    NewFill fill(*this, kind);
    if (fill.Failed())
        return 2;
    if (fill.mode == kPathFillBrush) {
        bool listed = false;
        int index = 0;
        for (PathObject* path = SelectedPath(owner, index); path; path = SelectedPath(owner, ++index)) {
            if (path->IsClosed() && path->fillBrush != fill.brush)
                listed = true;
        }
        if (listed && !AddPathBrush(fill.brush))
            return 2;
    }
    RefillExchange exchange(fill, area);
    return ExchangeSelectedPathObjects(*this, exchange);
}

int DocumentWindow::ApplyColorToPathFill(bool drawing)
{
    if (toolMode != -1 || !IsEditingPath() || !editPathObject->HasFill())
        return -1;
    const FillColours colours(drawing);
    if (!colours.Changes(*editPathObject) || !CommitPendingEdits() || !IsEditingPath() ||
        !editPathObject->HasFill())
        return -1;
    const int layer = editPathIndex.layer;
    const int sub = editPathIndex.subLayer;
    PathObject* path = editPathObject;
    auto* before = new PathFillHistoryProc(this, layer, sub, path, true);
    auto* after = new PathFillHistoryProc(this, layer, sub, path, true);
    colours.WriteTo(*path, *after);
    const int result = RecordFillChange(*this, before, after, EditedUndoStatus(*this), SubLayerSnapshot(layer, sub));
    return result == 2 ? 2 : (result == 0 ? 0 : -1);
}

// Path after path, each drawn without a refresh; the layer is recomposed once over the union, and
// the last record of each list refreshes that union when the entry is replayed.
int DocumentWindow::ApplyColorToSelectedFill(bool drawing)
{
    if (toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    const FillColours colours(drawing);
    bool any = false;
    int index = 0;
    for (PathObject* path = SelectedPath(owner, index); path && !any; path = SelectedPath(owner, ++index))
        any = path->HasFill() && colours.Changes(*path);
    if (!any || !CommitPendingEdits() || !(owner = SelectedPathLayer(*this)))
        return -1;
    const int layer = currentLayer;
    SelectedPathsEntry entry(*this, layer);
    int result = 0;
    index = 0;
    for (PathObject* path = SelectedPath(owner, index); path && result == 0; path = SelectedPath(owner, ++index)) {
        if (!path->HasFill() || !colours.Changes(*path))
            continue;
        auto* before = new PathFillHistoryProc(this, layer, index, path, true);
        auto* after = new PathFillHistoryProc(this, layer, index, path, true);
        before->renderOption = 1;
        after->renderOption = 1;
        colours.WriteTo(*path, *after);
        VMRect area;
        owner->GetSubLayerBounds(index, area);
        if (!after->Execute(nullptr, 1)) {
            // The settings were written before the drawing failed: they go back with the others.
            before->Execute(nullptr, 0);
            delete before;
            delete after;
            result = 2;
            break;
        }
        VMRect now;
        owner->GetSubLayerBounds(index, now);
        area.Union(now);
        KRHistoryProc* undo = before;
        KRHistoryProc* redo = after;
        if (!entry.AddPath(&undo, 1, &redo, 1, true)) {
            result = 2;
            break;
        }
        if (area.IsSet())
            entry.AddArea(area);
    }
    return entry.Finish(result);
}

int DocumentWindow::SetColorFromPathFill(bool drawing)
{
    if (toolMode != -1 || !IsEditingPath() || !editPathObject->HasFill())
        return -1;
    TakeFillColours(*editPathObject, drawing);
    return 0;
}

int DocumentWindow::SetColorFromSelectedFill(bool drawing)
{
    if (toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    int index = 0;
    for (PathObject* path = SelectedPath(owner, index); path; path = SelectedPath(owner, ++index)) {
        if (path->HasFill()) {
            TakeFillColours(*path, drawing);
            return 0;
        }
    }
    return -1;
}
