// Joining open paths at their selected end points: the closest pair first, each pair into one path
// that takes the first one's place while the second one goes.
#include <cmath>
#include <cstdint>

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathStructure.h"

namespace {

// A path that may join: its sub-layer and, once paired, the end it joins at.
struct Candidate {
    int subLayer = -1;
    bool joinsAtLast = false;
};

bool IsCandidate(PathObject* path)
{
    if (!path || path->selectedCount <= 0 || path->IsClosed() || path->points.GetCount() < 2)
        return false;
    return path->points[0].selected || path->points[path->points.GetCount() - 1].selected;
}

int FindCandidates(LayerObjectPath& owner, KRArray<Candidate>& candidates)
{
    for (int i = 0; i < owner.GetSubLayerCount(); i++) {
        if (IsCandidate(owner.GetPathAt(i, false))) {
            Candidate c;
            c.subLayer = i;
            candidates.Add(c);
        }
    }
    return candidates.GetCount();
}

const PathCPData& EndOf(PathObject& path, bool last)
{
    return path.points[last ? path.points.GetCount() - 1 : 0];
}

// Pairs the candidates closest first: from c on, the pair of selected ends lying nearest moves to c
// and c + 1. A candidate left alone at the end is dropped.
void PairCandidates(LayerObjectPath& owner, KRArray<Candidate>& candidates)
{
    int c = 0;
    while (c < candidates.GetCount()) {
        if (candidates.GetCount() - c == 1) {
            candidates.RemoveAt(c, 1);
            break;
        }
        float best = 0.0f;
        int bestA = -1, bestB = -1, bestCombination = 0;
        for (int a = c; a < candidates.GetCount(); a++) {
            PathObject& pa = *owner.GetPathAt(candidates[a].subLayer, false);
            for (int b = a + 1; b < candidates.GetCount(); b++) {
                PathObject& pb = *owner.GetPathAt(candidates[b].subLayer, false);
                for (int combination = 0; combination < 4; combination++) {
                    const PathCPData& ea = EndOf(pa, combination & 2);
                    const PathCPData& eb = EndOf(pb, combination & 1);
                    if (!ea.selected || !eb.selected)
                        continue;
                    const float dx = ea.point.x - eb.point.x;
                    const float dy = ea.point.y - eb.point.y;
                    float distance = std::sqrt(dx * dx + dy * dy);
                    if (distance < 1e-4f)
                        distance = 0.0f;
                    if (bestA < 0 || distance < best) {
                        best = distance;
                        bestA = a, bestB = b, bestCombination = combination;
                    }
                }
            }
        }
        Candidate first = candidates[bestA];
        Candidate second = candidates[bestB];
        first.joinsAtLast = (bestCombination & 2) != 0;
        second.joinsAtLast = (bestCombination & 1) != 0;
        candidates.RemoveAt(bestB, 1);
        candidates.RemoveAt(bestA, 1);
        candidates.InsertAt(c, first);
        candidates.InsertAt(c + 1, second);
        c += 2;
    }
}

// A reversed copy of b's point i with the look of the segment of point k, run backwards (none for
// k below 0).
void CopyReversedStyled(PathCPData& to, PathObject& b, int i, int k)
{
    CopyPointReversed(to, b.points[i]);
    if (k >= 0)
        to.CopyStyle(b.points[k], true);
}

// A's points and B's, B turned round when both join at the same kind of end; the joined point is A's
// end, moved halfway to B's.
PathObject* MakeJoined(PathObject& a, bool aLast, PathObject& b, bool bLast)
{
    const int f = a.points.GetCount();
    const int g = b.points.GetCount() - 1;
    PathObject* path = NewBarePath(a, f + g);
    if (!path)
        return nullptr;
    const bool reversed = aLast == bLast;
    const int aStart = aLast ? 0 : g;
    const int bStart = aLast ? f : 0;
    for (int k = 0; k < f; k++)
        path->points[aStart + k] = a.points[k];
    for (int i = 0; i < g; i++) {
        PathCPData& to = path->points[bStart + i];
        if (!reversed)
            to = b.points[aLast ? i + 1 : i];
        else if (aLast)
            CopyReversedStyled(to, b, g - 1 - i, g - 2 - i);
        else
            CopyReversedStyled(to, b, g - i, g - 1 - i);
    }
    const PathCP& bEnd = b.points[bLast ? g : 0].point;
    const int joined = aLast ? f - 1 : g;
    PathCPData& point = path->points[joined];
    point.point.x = float((double(point.point.x) + bEnd.x) / 2.0);
    point.point.y = float((double(point.point.y) + bEnd.y) / 2.0);
    point.point.handleMode = kPathHandleCorner;
    const PathCP& b0 = b.points[0].point;
    const PathCP& bg = b.points[g].point;
    if (aLast) {
        point.point.outX = reversed ? bg.inX : b0.outX;
        point.point.outY = reversed ? bg.inY : b0.outY;
        point.CopyStyle(b.points[reversed ? g - 1 : 0], reversed);
    } else {
        point.point.inX = reversed ? b0.outX : bg.inX;
        point.point.inY = reversed ? b0.outY : bg.inY;
    }
    path->RecountSelected();
    return path;
}

} // namespace

bool DocumentWindow::CanJoinSelectedPaths()
{
    LayerObjectPath* owner = SelectedPathLayer(*this);
    KRArray<Candidate> candidates;
    return owner && FindCandidates(*owner, candidates) >= 2;
}

// Each pair is its own block of the entry; a pair that fails takes itself back, and the entry the
// pairs before it.
int DocumentWindow::JoinSelectedPaths()
{
    if (toolMode != -1)
        return -1;
    LayerObjectPath* owner = SelectedPathLayer(*this);
    KRArray<Candidate> candidates;
    if (!owner || FindCandidates(*owner, candidates) < 2)
        return -1;
    PairCandidates(*owner, candidates);
    if (!CommitPendingEdits())
        return -1;
    const int layer = currentLayer;
    SelectedPathsEntry entry(*this, layer);
    int result = 0;
    for (int c = 0; c + 1 < candidates.GetCount() && result == 0; c += 2) {
        const int j = candidates[c].subLayer;
        const int l = candidates[c + 1].subLayer;
        PathObject* a = owner->GetPathAt(j, false);
        PathObject* b = owner->GetPathAt(l, false);
        if (!a || !b)
            continue;
        PathObject* joined = MakeJoined(*a, candidates[c].joinsAtLast, *b, candidates[c + 1].joinsAtLast);
        if (!joined) {
            result = 2;
            break;
        }
        a->AddRef();
        b->AddRef();
        VMRect area;
        owner->GetSubLayerBounds(l, area);
        owner->GetSubLayerBounds(j, area);
        owner->SetSubLayer(j, joined);
        owner->RemoveSubLayer(l);
        const int at = l < j ? j - 1 : j;
        result = RenderPath(layer, at, 1, &area, 1);
        if (result < 0)
            result = 0;
        owner->GetSubLayerBounds(at, area);
        KRHistoryProc* undo[] = {InsertStep(*this, layer, l, b), ReplaceStep(*this, layer, j, a)};
        KRHistoryProc* redo[] = {ReplaceStep(*this, layer, j, joined), RemoveStep(*this, layer, l)};
        if (result != 0 || !entry.AddPath(undo, 2, redo, 2)) {
            if (result != 0) {
                for (KRHistoryProc* step : undo)
                    delete step;
                for (KRHistoryProc* step : redo)
                    delete step;
            } else {
                result = 2;
            }
            owner->InsertSubLayer(l, b);
            owner->SetSubLayer(j, a);
            UpdatePathLayer(layer, &area, true, true);
        } else {
            entry.AddArea(area);
            for (int k = c + 2; k < candidates.GetCount(); k++) {
                if (candidates[k].subLayer > l)
                    candidates[k].subLayer--;
            }
        }
        a->Release();
        b->Release();
    }
    return entry.Finish(result);
}
