// The four control-point primitives that every undoable change of a path's points goes through, and
// the insertion of a point where the edited path's segment is double-clicked. A primitive applies a
// list of element records to one path, keeps the layer's point totals right, marks what must be
// flattened again and draws the path when asked; the undo records replay the same lists through the
// same primitives.
#include <cmath>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/paths/PathEditTransaction.h"
#include "app/paths/PathStructure.h"
#include "foundation/value/KRBezier.h"

namespace {

// Commands a PathCPCommandHist carries out.
constexpr int kCommandApplyBrush = 33127;
constexpr int kCommandDrawingColour = 33128;
constexpr int kCommandBackgroundColour = 33129;
constexpr int kCommandBrushSizeFirst = 33137;
constexpr int kCommandBrushSizeLast = 33140;
constexpr int kCommandTaperFirst = 33183;
constexpr int kCommandTaperLast = 33203;

// Edit operations of EditPathCPDocumentHistoryProc.
constexpr int kEditInsert = 1;
constexpr int kEditRemove = 2;
constexpr int kEditSet = 3;

// A click this close to either end of a segment lands on its control point rather than inside it.
constexpr double kSplitMargin = 0.02;

// The segment that ends at index starts at the point before it (the last one for index 0, the
// closing segment); it must be flattened again too.
void MarkPrevious(KRArray<PathCPData>& points, int index)
{
    const int n = points.GetCount();
    if (n > 0)
        points[index > 0 && index <= n ? index - 1 : n - 1].dirty = 1;
}

void SetFrom(PathCPData& target, const PathCPDataHist& element)
{
    target.point.Copy(element.point, false);
    target.selected = element.selected;
    target.dirty = 1;
}

// The taper codes of one side as a command carries them: (shape << 16) | range. Codes the stored
// form cannot hold leave the side as it is.
void SetTaper(uint8_t& shape, uint8_t& range, int32_t value)
{
    const int newShape = (value >> 16) & 0xFF;
    const int newRange = value & 0xFF;
    if (newShape > kPathTaperShapeMax || newRange > kPathTaperRangeMax)
        return;
    shape = uint8_t(newShape);
    range = uint8_t(newRange);
}

void ApplyCommand(PathCP& point, const PathCPCommandHist& element)
{
    const int command = element.kind;
    if (command == kCommandApplyBrush || (command >= kCommandBrushSizeFirst && command <= kCommandBrushSizeLast)) {
        point.SetBrush(dynamic_cast<PathBrushObject*>(element.object));
    } else if (command == kCommandDrawingColour || command == kCommandBackgroundColour) {
        point.colour = uint32_t(element.value1);
    } else if (command >= kCommandTaperFirst && command <= kCommandTaperLast) {
        SetTaper(point.inTaperShape, point.inTaperRange, element.value1);
        SetTaper(point.outTaperShape, point.outTaperRange, element.value2);
    }
}

// The frame of the four primitives: the path's counts leave the layer's totals while apply changes
// its points and come back recounted; then the geometry and the pixels as asked.
template <class Apply>
int EditPoints(DocumentWindow& document, int layer, int path, bool rebuild, bool render, const VMRect* area,
               int noRefresh, bool hasList, Apply apply)
{
    LayerObjectPath* owner = nullptr;
    PathObject* object = ResolveEditablePath(document, layer, path, &owner);
    if (!object || !hasList)
        return -1;
    owner->SubtractPointCounts(path);
    apply(object->points);
    owner->AddPointCounts(path, true);
    if (rebuild)
        object->Rebuild(document.zoom / 100.0, false);
    return render ? document.RenderPath(layer, path, 0, area, noRefresh) : 0;
}

// A step of the point insertion with its list; the step owns the list.
EditPathCPDocumentHistoryProc* PointStep(DocumentWindow* document, int operation, const PathLayerIndex& at,
                                         KRHeapArray<PathCPDataHist>* points, KRHeapArray<PathCPIndexHist>* indexes,
                                         bool draw)
{
    auto* step = new EditPathCPDocumentHistoryProc(document, operation, at.layer, at.subLayer);
    step->points = points;
    step->indexes = indexes;
    step->rebuild = draw ? 1 : 0;
    step->render = draw ? 1 : 0;
    return step;
}

KRVector2Dbl Lerp(const KRVector2Dbl& a, const KRVector2Dbl& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

} // namespace

// An element whose index names no point is skipped: the lists come from the path itself, and a
// record that no longer fits must not grow the path with points of its own.
int DocumentWindow::InsertPathCP(int layer, int path, const KRArray<PathCPDataHist>* list, bool rebuild, bool render,
                                 const VMRect* area, int noRefresh)
{
    return EditPoints(*this, layer, path, rebuild, render, area, noRefresh, list != nullptr,
                      [list](KRArray<PathCPData>& points) {
                          for (int k = 0; k < list->GetCount(); k++) {
                              const PathCPDataHist& e = (*list)[k];
                              const int n = points.GetCount();
                              if (e.index < 0 || e.index > n)
                                  continue;
                              if (e.index < n ? points.InsertAt(e.index, PathCPData()) < 0 : !points.SetSize(n + 1))
                                  continue;
                              SetFrom(points[e.index], e);
                              MarkPrevious(points, e.index);
                          }
                      });
}

int DocumentWindow::RemovePathCP(int layer, int path, const KRArray<PathCPIndexHist>* list, bool rebuild, bool render,
                                 const VMRect* area, int noRefresh)
{
    return EditPoints(*this, layer, path, rebuild, render, area, noRefresh, list != nullptr,
                      [list](KRArray<PathCPData>& points) {
                          for (int k = 0; k < list->GetCount(); k++) {
                              const int n = points.GetCount();
                              const int index = (*list)[k].index < 0 ? (*list)[k].index + n : (*list)[k].index;
                              if (index < 0 || index >= n)
                                  continue;
                              points.RemoveAt(index, 1);
                              MarkPrevious(points, index);
                          }
                      });
}

int DocumentWindow::SetPathCP(int layer, int path, const KRArray<PathCPDataHist>* list, bool rebuild, bool render,
                              const VMRect* area, int noRefresh)
{
    return EditPoints(*this, layer, path, rebuild, render, area, noRefresh, list != nullptr,
                      [list](KRArray<PathCPData>& points) {
                          for (int k = 0; k < list->GetCount(); k++) {
                              const PathCPDataHist& e = (*list)[k];
                              if (e.index < 0 || e.index >= points.GetCount())
                                  continue;
                              SetFrom(points[e.index], e);
                              MarkPrevious(points, e.index);
                          }
                      });
}

// A command outside the table still marks its point: the segment is drawn again either way.
int DocumentWindow::SetPathCPCommand(int layer, int path, const KRArray<PathCPCommandHist>* list, bool rebuild,
                                     bool render, const VMRect* area, int noRefresh)
{
    return EditPoints(*this, layer, path, rebuild, render, area, noRefresh, list != nullptr,
                      [list](KRArray<PathCPData>& points) {
                          for (int k = 0; k < list->GetCount(); k++) {
                              const PathCPCommandHist& e = (*list)[k];
                              if (e.index < 0 || e.index >= points.GetCount())
                                  continue;
                              ApplyCommand(points[e.index].point, e);
                              points[e.index].dirty = 1;
                              MarkPrevious(points, e.index);
                          }
                      });
}

// The press went down on a segment of the edited path (pathSelectStatus); the release must hit the same
// segment away from its ends. The segment is split there: a straight one stays straight with the
// handles facing the new point at (0, 0), a curve is cut by de Casteljau so that its shape stays,
// and the pressure profile is cut where the new point lies along the segment's length. One undo
// entry; a failure after the first change takes it back. -1 nothing done, 0 done, 2 out of memory,
// or a primitive's failure.
int DocumentWindow::InsertPathPointAtClick(const TabletStatus& sample)
{
    if (pathSelectStatus.part != kPathHitSegment || zoom <= 0)
        return -1;
    PathObject* path = pathSelectStatus.GetPathLayer(layers) ? pathSelectStatus.GetPath(layers, false) : nullptr;
    if (!path)
        return -1;
    const int n = path->points.GetCount();
    const int d = pathSelectStatus.point;
    if (n < 2 || d < 0 || d >= n || (d == n - 1 && !path->IsClosed()))
        return -1;
    PathSelectStatus hit;
    if (!path->HitTest(sample.x, sample.y, 100.0 / zoom, &hit, false, false, false, false, -1, -1) ||
        hit.part != kPathHitSegment || hit.point != d)
        return -1;
    const double t = hit.parameter;
    if (t <= kSplitMargin || t >= 1.0 - kSplitMargin)
        return -1;
    const int e = d == n - 1 ? 0 : d + 1;
    const PathCPData& from = path->points[d];
    const PathCPData& to = path->points[e];

    KRHeapArray<PathCPDataHist>* before = NewPathPointList(2);
    KRHeapArray<PathCPDataHist>* after = NewPathPointList(2);
    KRHeapArray<PathCPIndexHist>* removal = NewPathIndexList(1);
    KRHeapArray<PathCPDataHist>* insertion = NewPathPointList(1);
    if (!before || !after || !removal || !insertion) {
        delete before;
        delete after;
        delete removal;
        delete insertion;
        return 2;
    }
    for (int k = 0; k < 2; k++) {
        const PathCPData& source = k == 0 ? from : to;
        for (KRHeapArray<PathCPDataHist>* list : {before, after}) {
            (*list)[k].point.Copy(source.point, false);
            (*list)[k].selected = source.selected;
            (*list)[k].index = k == 0 ? d : e;
        }
    }
    (*removal)[0].index = d + 1;
    PathCPDataHist& made = (*insertion)[0];
    made.index = d + 1;
    made.selected = from.selected || to.selected ? 1 : 0;
    CopySegmentLook(made.point, from.point);
    made.point.straight = from.point.straight;
    made.point.hidden = from.point.hidden;
    made.point.handleMode = kPathHandleSmooth;

    PathCP& first = (*after)[0].point;
    PathCP& last = (*after)[1].point;
    const KRVector2Dbl p0{from.point.x, from.point.y};
    const KRVector2Dbl p1{from.point.outX, from.point.outY};
    const KRVector2Dbl p2{to.point.inX, to.point.inY};
    const KRVector2Dbl p3{to.point.x, to.point.y};
    double share = t;
    if (from.point.straight) {
        const KRVector2Dbl s = Lerp(p0, p3, t);
        made.point.x = float(s.x);
        made.point.y = float(s.y);
        first.outX = first.outY = last.inX = last.inY = 0.0f;
        made.point.inX = made.point.inY = made.point.outX = made.point.outY = 0.0f;
    } else {
        const KRVector2Dbl q0 = Lerp(p0, p1, t), q1 = Lerp(p1, p2, t), q2 = Lerp(p2, p3, t);
        const KRVector2Dbl r0 = Lerp(q0, q1, t), r1 = Lerp(q1, q2, t), s = Lerp(r0, r1, t);
        first.outX = float(q0.x);
        first.outY = float(q0.y);
        last.inX = float(q2.x);
        last.inY = float(q2.y);
        made.point.inX = float(r0.x);
        made.point.inY = float(r0.y);
        made.point.x = float(s.x);
        made.point.y = float(s.y);
        made.point.outX = float(r1.x);
        made.point.outY = float(r1.y);
        if (from.length >= 1e-6) {
            KRBezierRef curve;
            curve.p[0] = &p0, curve.p[1] = &p1, curve.p[2] = &p2, curve.p[3] = &p3;
            share = KRGetBezierLength(0.0, t, curve) / from.length;
        }
    }
    if (from.point.pressure) {
        BrushPressObject* head = nullptr;
        BrushPressObject* tail = nullptr;
        from.point.pressure->Split(share, &head, &tail);
        // The lists take the only references on the parts.
        first.SetPressure(head);
        made.point.SetPressure(tail);
    }

    HideEditOverlays(false);
    const PathLayerIndex at(pathSelectStatus.layer, pathSelectStatus.subLayer, d);
    PathEditTransaction transaction(*this);
    EditPathCPDocumentHistoryProc* putBack = PointStep(this, kEditSet, at, before, nullptr, true);
    putBack->status = pathSelectStatus;
    int result = transaction.Apply(putBack, PointStep(this, kEditSet, at, after, nullptr, false));
    if (result == 0) {
        EditPathCPDocumentHistoryProc* insert = PointStep(this, kEditInsert, at, insertion, nullptr, true);
        insert->status = pathSelectStatus;
        insert->status.point = d + 1;
        insert->status.part = kPathHitPoint;
        insert->status.parameter = 0.0;
        const PathSelectStatus inserted = insert->status;
        result = transaction.Apply(PointStep(this, kEditRemove, at, nullptr, removal, false), insert);
        if (result == 0) {
            transaction.Push();
            pathSelectStatus = inserted;
        }
    } else {
        delete removal;
        delete insertion;
    }
    if (result != 0)
        result = transaction.Fail(result);
    UpdateEditOverlays(false, -1);
    return result;
}
