// Handle modes, curve or line, and hidden segments of control points, on the edited path and on the
// selected points. These commands record full copies of the points they change.
#include "app/canvas/DocumentWindow.h"
#include "app/document/PathObject.h"
#include "app/paths/PathPointAttributes.h"

namespace {

// The handles of a new curve lie on the line, at a third from either end.
constexpr float kCurveThird = 0.333333f;

// The index before k, wrapping round the list: in a path of four points, 0 gives 3. A path of one
// point gives that point itself. The path must have at least one point, since an empty list would
// give -1.
int Previous(PathObject& path, int k)
{
    return k == 0 ? path.points.GetCount() - 1 : k - 1;
}

// The index after k, wrapping to 0 past the last point, whether or not the path is closed; callers
// index with the result unchecked.
int Next(PathObject& path, int k)
{
    return k + 1 >= path.points.GetCount() ? 0 : k + 1;
}

class SetHandle : public PointEdit {
public:
    explicit SetHandle(int kind) : mode(kind) {}
    bool IsSetPoint() const override { return true; }
    // A kind below 0 or above kPathHandleCorner changes no point, so this test also guards the
    // narrowing to uint8_t in Edit. A point already in the mode is no change either.
    bool Changes(PathObject& path, int k) override
    {
        return mode >= 0 && mode <= kPathHandleCorner && path.points[k].point.handleMode != mode;
    }
    // The neighbours are the path's points as they stand, not the other copy of the list.
    void Edit(PathObject& path, int k, PathCPDataHist* const* copies) override
    {
        copies[k]->point.SetHandleMode(uint8_t(mode), &path.points[Previous(path, k)].point,
                                       &path.points[Next(path, k)].point);
    }

private:
    int mode;
};

// A segment belongs to the point it starts from: that point's straight flag decides whether the
// stretch to the next point is a line or a curve.
class SetSegmentKind : public PointEdit {
public:
    explicit SetSegmentKind(bool line) : straight(line ? 1 : 0) {}
    bool IsSetPoint() const override { return true; }
    // A segment already of the wanted kind is no change, which matters for curves: Edit would
    // replace their handles with fresh ones.
    bool Changes(PathObject& path, int k) override { return path.points[k].point.straight != straight; }
    void Touch(PathObject& path, int k, std::vector<int>& points) override
    {
        PointEdit::Touch(path, k, points);
        // A new curve also writes the incoming handle of the segment's end, so that point has to
        // be touched as well; Edit reaches it through copies. A line changes the start point
        // alone.
        if (!straight)
            PointEdit::Touch(path, Next(path, k), points);
    }
    void Edit(PathObject& path, int k, PathCPDataHist* const* copies) override
    {
        PathCP& start = copies[k]->point;
        start.straight = straight;
        // Turning to a line leaves the handle coordinates as they are. Turning back to a curve
        // doesn't bring the old shape back, as the handles are then computed anew.
        if (straight)
            return;
        // Both ends come from copies, indexed by the point's place in the path. From (0, 0) to
        // (30, 60) the out handle lands at about (10, 20) and the in handle at about (20, 40). In
        // a path of one point both ends are the same copy and the handles fall on it.
        PathCP& end = copies[Next(path, k)]->point;
        const float dx = end.x - start.x;
        const float dy = end.y - start.y;
        start.outX = start.x + dx * kCurveThird;
        start.outY = start.y + dy * kCurveThird;
        end.inX = end.x - dx * kCurveThird;
        end.inY = end.y - dy * kCurveThird;
    }

private:
    uint8_t straight;
};

// Show picks hidden segments, hide visible ones; the flag turns over.
class ShowSegment : public PointEdit {
public:
    explicit ShowSegment(bool show) : hiddenBefore(show ? 1 : 0) {}
    bool IsSetPoint() const override { return true; }
    bool Changes(PathObject& path, int k) override { return path.points[k].point.hidden == hiddenBefore; }
    void Edit(PathObject&, int k, PathCPDataHist* const* copies) override
    {
        // Show holds 1 and writes 0, hide holds 0 and writes 1.
        copies[k]->point.hidden = uint8_t(1 - hiddenBefore);
    }

private:
    uint8_t hiddenBefore;
};

} // namespace

bool DocumentWindow::CanSetPathDirectionPoint(int kind)
{
    SetHandle edit(kind);
    // The query builds the same edit with the same target kind as SetPathDirectionPoint; change
    // the two together, or the answer no longer fits the command.
    return !EditedTargets(*this, PointTargets::kHandle, edit).empty();
}

bool DocumentWindow::CanSetSelectedDirectionPoint(int kind)
{
    SetHandle edit(kind);
    return AnySelectedTarget(*this, PointTargets::kHandle, edit);
}

int DocumentWindow::SetPathDirectionPoint(int kind)
{
    SetHandle edit(kind);
    return RunOnEditedPath(*this, PointTargets::kHandle, edit);
}

int DocumentWindow::SetSelectedDirectionPoint(int kind)
{
    SetHandle edit(kind);
    return RunOnSelectedPaths(*this, PointTargets::kHandle, edit);
}

bool DocumentWindow::CanSetPathSegmentKind(bool straight)
{
    SetSegmentKind edit(straight);
    return !EditedTargets(*this, PointTargets::kSegment, edit).empty();
}

bool DocumentWindow::CanSetSelectedSegmentKind(bool straight)
{
    SetSegmentKind edit(straight);
    return AnySelectedTarget(*this, PointTargets::kSegment, edit);
}

int DocumentWindow::SetPathSegmentKind(bool straight)
{
    SetSegmentKind edit(straight);
    return RunOnEditedPath(*this, PointTargets::kSegment, edit);
}

int DocumentWindow::SetSelectedSegmentKind(bool straight)
{
    SetSegmentKind edit(straight);
    return RunOnSelectedPaths(*this, PointTargets::kSegment, edit);
}

bool DocumentWindow::CanShowPathSegment(bool show)
{
    ShowSegment edit(show);
    return !EditedTargets(*this, PointTargets::kSegment, edit).empty();
}

bool DocumentWindow::CanShowSelectedSegments(bool show)
{
    ShowSegment edit(show);
    return AnySelectedTarget(*this, PointTargets::kSegment, edit);
}

int DocumentWindow::ShowPathSegment(bool show)
{
    ShowSegment edit(show);
    return RunOnEditedPath(*this, PointTargets::kSegment, edit);
}

int DocumentWindow::ShowSelectedSegments(bool show)
{
    ShowSegment edit(show);
    return RunOnSelectedPaths(*this, PointTargets::kSegment, edit);
}

bool DocumentWindow::CanShowAllPathSegments(bool show)
{
    ShowSegment edit(show);
    // The same edit as for a single segment; only the target kind widens it to all segments.
    return !EditedTargets(*this, PointTargets::kAllSegments, edit).empty();
}

bool DocumentWindow::CanShowAllSegmentsOfSelected(bool show)
{
    ShowSegment edit(show);
    return AnySelectedTarget(*this, PointTargets::kAllSegments, edit);
}

int DocumentWindow::ShowAllPathSegments(bool show)
{
    // Outside toolMode -1 the command ends here with -1, before the edit is built.
    if (toolMode != -1)
        return -1;
    ShowSegment edit(show);
    return RunOnEditedPath(*this, PointTargets::kAllSegments, edit);
}

int DocumentWindow::ShowAllSegmentsOfSelected(bool show)
{
    ShowSegment edit(show);
    return RunOnSelectedPaths(*this, PointTargets::kAllSegments, edit);
}
