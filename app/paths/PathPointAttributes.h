#pragma once

#include <cstdint>
#include <vector>

class DocumentWindow;
class PathCP;
class PathCPCommandHist;
class PathCPDataHist;
class PathBrushObject;
class PathObject;

// What the point attribute commands share: which points of a path a command looks at, and the one
// way each form records its change (the point-edit form on the edited path and its hit, the selection
// form on every visible path of the current layer with selected points).

// The points a command looks at. Brush: the start of each segment (a point's brush is its outgoing
// segment's). Colour: the points themselves. Handle: points that have two sides. Segment: the start
// of a hit segment, or of each segment whose two ends are selected. All segments: every segment.
enum class PointTargets { kBrush, kColour, kHandle, kSegment, kAllSegments };

// One command's change. Kind 4 commands give each point an element pair (the command id, and the old
// and new brush or values); kind 3 commands change full copies of the points.
class PointEdit {
public:
    virtual ~PointEdit() = default;
    virtual bool IsSetPoint() const { return false; }
    // Whether the command would change target k of the path.
    virtual bool Changes(PathObject& path, int k) = 0;
    // Kind 4: the element of point k as it is (after false) or as the command leaves it (after true);
    // the index is set by the caller.
    virtual void Fill(PathObject& path, int k, bool after, PathCPCommandHist& element);
    // Kind 3: the points target k writes, in order (each list holds a point once).
    virtual void Touch(PathObject& path, int k, std::vector<int>& points);
    // Kind 3: changes the copies for target k; copies[i] is the copy of point i or null.
    virtual void Edit(PathObject& path, int k, PathCPDataHist* const* copies);
    // Runs once after the prologue, before any list is made (a brush gets registered).
    virtual void Prepare(DocumentWindow&) {}
};

// The targets of the point-edit form on the edited path that the edit changes; empty when no path is
// edited.
std::vector<int> EditedTargets(DocumentWindow& d, PointTargets which, PointEdit& edit);
// The targets on one path of the selection form that the edit changes.
std::vector<int> SelectedTargets(PathObject& path, PointTargets which, PointEdit& edit);
bool AnySelectedTarget(DocumentWindow& d, PointTargets which, PointEdit& edit);

// The two forms of a changing command: -1 nothing to change, 0 done, 2 out of memory, or a drawing
// failure (the change then stands recorded in the point-edit form; the selection form takes every
// path back).
int RunOnEditedPath(DocumentWindow& d, PointTargets which, PointEdit& edit);
int RunOnSelectedPaths(DocumentWindow& d, PointTargets which, PointEdit& edit);

// Whether scaling the brush's sizes by factor changes them, as DocumentWindow::GetScaledPathBrush
// scales them.
bool IsPathBrushScaled(const PathBrushObject& brush, double factor);

// Taper sides packed as the kind-4 elements carry them: shape in the high half, range in the low.
inline int32_t PackTaper(uint8_t shape, uint8_t range)
{
    return int32_t(shape) << 16 | int32_t(range);
}
