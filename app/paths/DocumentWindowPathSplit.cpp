// Splitting paths into pieces at control points or segments, and joining open paths end to end.
// As with the other structure commands the old paths stay untouched: the pieces or the joined path
// take their places, and the history exchanges them again.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathStructure.h"

namespace {

constexpr int kKeepSelection = -1;

void DeletePieces(KRArray<PathObject*>& pieces)
{
    for (int i = 0; i < pieces.GetCount(); i++)
        delete pieces[i];
    pieces.RemoveAll();
}

// Piece j holds copies of the points from cut j to cut j + 1, running on past the last point of a
// closed path; each piece is open. With firstSelected not kKeepSelection the pieces are selected and
// unselected in turn, starting with that value. False (nothing made) when memory is refused.
bool MakePieces(PathObject& old, const KRArray<int>& cuts, int firstSelected, KRArray<PathObject*>& pieces)
{
    const int n = old.points.GetCount();
    uint8_t selected = firstSelected > 0 ? 1 : 0;
    for (int j = 0; j + 1 < cuts.GetCount(); j++) {
        const int from = cuts[j] % n;
        const int to = cuts[j + 1] % n;
        const int count = to - from + 1 + (to < from ? n : 0);
        PathObject* piece = NewBarePath(old, count);
        if (!piece || pieces.Add(piece) < 0) {
            delete piece;
            DeletePieces(pieces);
            return false;
        }
        for (int k = 0; k < count; k++) {
            piece->points[k] = old.points[(from + k) % n];
            if (firstSelected != kKeepSelection)
                piece->points[k].selected = selected;
        }
        piece->points[0].point.handleMode = kPathHandleEnd;
        piece->points[count - 1].point.handleMode = kPathHandleEnd;
        piece->RecountSelected();
        selected = selected ? 0 : 1;
    }
    return true;
}

// Piece 0 takes the old path's place at s and the others go in at s in turn, so that the last piece
// ends up at s; each is drawn. A drawing error takes the pieces out again and puts the old path back.
int PlacePieces(DocumentWindow& d, LayerObjectPath& owner, int layer, int s, KRArray<PathObject*>& pieces,
                VMRect& area)
{
    PathObject* old = owner.GetPathAt(s, true);
    old->AddRef();
    owner.GetSubLayerBounds(s, area);
    owner.SetSubLayer(s, pieces[0]);
    const int m = pieces.GetCount();
    int inserted = 0;
    int result = 0;
    for (int i = 1; i < m && result == 0; i++) {
        if (owner.InsertSubLayer(s, pieces[i]) < 0) {
            // The pieces the layer never took have no holder.
            for (int k = i; k < m; k++)
                delete pieces[k];
            result = 2;
        } else {
            inserted++;
        }
    }
    for (int i = 0; i < m && result == 0; i++) {
        result = d.RenderPath(layer, s + i, 1, nullptr, 1);
        if (result < 0)
            result = 0;
        owner.GetSubLayerBounds(s + i, area);
    }
    if (result != 0) {
        for (int i = 0; i < inserted; i++)
            owner.RemoveSubLayer(s);
        owner.SetSubLayer(s, old);
        d.UpdatePathLayer(layer, &area, true, true);
    }
    old->Release();
    return result;
}

bool IsPointHit(const PathSelectStatus& hit)
{
    return hit.part >= kPathHitPoint && hit.part <= kPathHitOutHandleLine;
}

// The cuts of the edited path at the hit and the piece made current (its offset from the path's
// sub-layer); false when the hit cannot split the path.
bool FindHitCuts(DocumentWindow& d, KRArray<int>& cuts, int& offset)
{
    if (!d.editPathObject || !d.editPathIndex.IsValid() || d.editPathIndex.layer != d.currentLayer)
        return false;
    const PathSelectStatus& hit = d.pathSelectStatus;
    if (!hit.IsEqual(d.editPathIndex) || hit.GetPath(d.layers, false) != d.editPathObject)
        return false;
    PathObject& path = *d.editPathObject;
    const int n = path.points.GetCount();
    const bool closed = path.IsClosed();
    const int p = hit.point;
    if (n < (closed ? 2 : 3) || p < 0 || p >= n || !(IsPointHit(hit) || hit.part == kPathHitSegment))
        return false;
    cuts.RemoveAll();
    auto add = [&](std::initializer_list<int> list) {
        for (int c : list)
            cuts.Add(c);
    };
    if (IsPointHit(hit)) {
        if (closed || p == 0 || p == n - 1)
            return false;
        add({0, p, n - 1});
        offset = 1;
    } else if (closed) {
        add({p + 1, p, p + 1});
        offset = 0;
    } else if (p == 0) {
        add({0, 1, n - 1});
        offset = 1;
    } else if (p < n - 2) {
        add({0, p, p + 1, n - 1});
        offset = 1;
    } else if (p == n - 2) {
        add({0, n - 2, n - 1});
        offset = 0;
    } else {
        return false;
    }
    return cuts.GetCount() >= 3;
}

// Whether the selection form splits the path at all, before its cuts are sought.
bool MaySplitSelected(PathObject& path)
{
    const int n = path.points.GetCount();
    const int t = path.selectedCount;
    const bool open = !path.IsClosed();
    if (!(n - 1 > (open ? 1 : 0) && t >= (open ? 1 : 2)))
        return false;
    if (open && t == 1 && (path.points[0].selected || path.points[n - 1].selected))
        return false;
    if (open && t == 2 && path.points[0].selected && path.points[n - 1].selected)
        return false;
    return true;
}

// The cuts that make each run of selected points (with its segments) a piece of its own.
void FindSelectedCuts(PathObject& path, KRArray<int>& cuts)
{
    const int n = path.points.GetCount();
    const bool open = !path.IsClosed();
    auto selected = [&](int i) { return path.points[i % n].selected != 0; };
    cuts.RemoveAll();
    if (path.selectedCount >= n) {
        for (int i = 0; i < n; i++)
            cuts.Add(i);
        if (!open)
            cuts.Add(0);
        return;
    }
    int u = 0;
    if (!open) {
        // Point 0 counts as preceded by a point in its own state: it starts only when it is reached
        // again after an unselected point.
        bool before = selected(0);
        for (int step = 0; step <= n; step++) {
            const int i = step % n;
            if (selected(i) && !before && step > 0) {
                u = i;
                break;
            }
            before = selected(i);
        }
    }
    int cur = u;
    int remaining = open ? n - 1 : n;
    cuts.Add(u);
    while (remaining > 0) {
        if (selected(cur) && selected(cur + 1)) {
            while (remaining > 0 && selected(cur + 1)) {
                cur = (cur + 1) % n;
                remaining--;
            }
        } else {
            do {
                cur = (cur + 1) % n;
                remaining--;
            } while (!(selected(cur) && cur < n - 1) && remaining > 0);
        }
        cuts.Add(cur);
    }
}

bool FindSplitOfSelected(PathObject& path, KRArray<int>& cuts)
{
    if (!MaySplitSelected(path))
        return false;
    FindSelectedCuts(path, cuts);
    return cuts.GetCount() >= 3;
}

} // namespace

bool DocumentWindow::CanSplitPath()
{
    KRArray<int> cuts;
    int offset = 0;
    return toolMode == -1 && FindHitCuts(*this, cuts, offset);
}

int DocumentWindow::SplitPath()
{
    KRArray<int> cuts;
    int offset = 0;
    if (toolMode != -1 || !FindHitCuts(*this, cuts, offset))
        return -1;
    if (!CommitPendingEdits())
        return -1;
    const int layer = editPathIndex.layer;
    const int s = editPathIndex.subLayer;
    auto* owner = dynamic_cast<LayerObjectPath*>(layers[layer]);
    PathObject* old = editPathObject;
    if (!owner || owner->GetSubLayer(s) != old)
        return -1;
    KRArray<PathObject*> pieces;
    if (!MakePieces(*old, cuts, kKeepSelection, pieces))
        return 2;
    const PathSelectStatus hit = pathSelectStatus;
    old->AddRef();
    VMRect area;
    const int result = PlacePieces(*this, *owner, layer, s, pieces, area);
    if (result != 0) {
        old->Release();
        return result;
    }
    if (area.IsSet() && area.GetWidth() > 0 && area.GetHeight() > 0)
        UpdatePathLayer(layer, &area, true, true);
    const int m = pieces.GetCount();
    const int current = s + offset;
    auto* entry = new KRHistoryData();
    for (int i = 1; i < m; i++)
        entry->undoSteps.Add(RemoveStep(*this, layer, s));
    auto* restore = static_cast<EditSubLayerDocumentHistoryProc*>(ReplaceStep(*this, layer, s, old));
    restore->refresh = 1;
    restore->area = area;
    restore->status = hit;
    entry->undoSteps.Add(restore);
    entry->redoSteps.Add(ReplaceStep(*this, layer, s, pieces[0]));
    for (int i = 1; i < m; i++)
        entry->redoSteps.Add(InsertStep(*this, layer, s, pieces[i]));
    auto* last = static_cast<EditSubLayerDocumentHistoryProc*>(entry->redoSteps[m - 1]);
    last->refresh = 1;
    last->area = area;
    last->status = SubLayerSnapshot(layer, current);
    old->Release();
    PushHistory(entry, true);
    SelectSubLayer(layer, current, false, true, true, false, true);
    pathSelectStatus = SubLayerSnapshot(layer, current);
    return 0;
}

bool DocumentWindow::CanSplitSelectedPaths()
{
    LayerObjectPath* owner = SelectedPathLayer(*this);
    for (int i = 0; owner && i < owner->GetSubLayerCount(); i++) {
        PathObject* path = owner->GetPathAt(i, false);
        if (path && path->selectedCount > 0 && MaySplitSelected(*path))
            return true;
    }
    return false;
}

// From the highest sub-layer down, so that the pieces put in never move a path still to be split.
int DocumentWindow::SplitSelectedPaths()
{
    if (toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    if (!owner || !CommitPendingEdits())
        return -1;
    const int layer = currentLayer;
    SelectedPathsEntry entry(*this, layer);
    int result = 0;
    KRArray<int> cuts;
    for (int s = owner->GetSubLayerCount() - 1; s >= 0 && result == 0; s--) {
        PathObject* old = owner->GetPathAt(s, false);
        if (!old || old->selectedCount <= 0 || !FindSplitOfSelected(*old, cuts))
            continue;
        const bool all = old->selectedCount >= old->points.GetCount();
        const int first = all ? kKeepSelection : (old->IsClosed() ? 1 : old->points[0].selected);
        KRArray<PathObject*> pieces;
        if (!MakePieces(*old, cuts, first, pieces)) {
            result = 2;
            break;
        }
        old->AddRef();
        VMRect area;
        result = PlacePieces(*this, *owner, layer, s, pieces, area);
        const int m = pieces.GetCount();
        KRArray<KRHistoryProc*> undo;
        KRArray<KRHistoryProc*> redo;
        if (result == 0) {
            for (int i = 1; i < m; i++)
                undo.Add(RemoveStep(*this, layer, s));
            undo.Add(ReplaceStep(*this, layer, s, old));
            redo.Add(ReplaceStep(*this, layer, s, pieces[0]));
            for (int i = 1; i < m; i++)
                redo.Add(InsertStep(*this, layer, s, pieces[i]));
            if (undo.GetCount() != m || redo.GetCount() != m ||
                !entry.AddPath(&undo[0], undo.GetCount(), &redo[0], redo.GetCount())) {
                if (undo.GetCount() != m || redo.GetCount() != m) {
                    for (int i = 0; i < undo.GetCount(); i++)
                        delete undo[i];
                    for (int i = 0; i < redo.GetCount(); i++)
                        delete redo[i];
                }
                for (int i = 1; i < m; i++)
                    owner->RemoveSubLayer(s);
                owner->SetSubLayer(s, old);
                UpdatePathLayer(layer, &area, true, true);
                result = 2;
            } else {
                entry.AddArea(area);
            }
        }
        old->Release();
    }
    return entry.Finish(result);
}
