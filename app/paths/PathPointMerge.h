#pragma once

#include "app/document/PathCP.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRHeapArray.h"

class BrushPressObject;
class DocumentWindow;
class EditPathCPDocumentHistoryProc;
class LayerObject;
class SelectedPathsEntry;
class VMRect;

// The geometry of inserting a point in the middle of a segment and of merging the segments around
// deleted points into one.

// Splits the segment from a to b at its middle. a and b are the new states of the two points, changed
// in place (a's out-handle, b's in-handle, a's profile); made receives the new point (its index is the
// caller's). aLength is the segment's cached length.
void SplitSegmentAtMiddle(PathCP& a, bool aSelected, PathCP& b, bool bSelected, double aLength,
                          PathCPDataHist& made);

// The one segment that replaces P's segment and those of the deleted run.
struct MergedSegment {
    MergedSegment() = default;
    ~MergedSegment();
    MergedSegment(const MergedSegment&) = delete;
    MergedSegment& operator=(const MergedSegment&) = delete;

    bool straight = false;
    float outX = 0.0f, outY = 0.0f; // P's new out-handle
    float inX = 0.0f, inY = 0.0f;   // N's new in-handle
    BrushPressObject* profile = nullptr; // one reference held
};

// Merges the segments around the run of count deleted points (indexes in path order) between the
// remaining points p and n. pair: the run is a hit segment's two ends, fitted through four points.
void MergeRun(const KRArray<PathCPData>& points, const int* run, int count, int p, int n, bool interior, bool pair,
              MergedSegment& merged);

// Writes the merged segment into the new states of P and N; either is null when the run has no such
// neighbour, and both name the same state when one point is left. singleLeft: a closed path keeps
// one point.
void WriteMerged(const MergedSegment& merged, bool interior, bool singleLeft, PathCP* p, PathCP* n);

// Edit operations of the control-point steps.
constexpr int kPointEditInsert = 1;
constexpr int kPointEditRemove = 2;
constexpr int kPointEditSet = 3;

// A step of the insert and delete commands with its list, which it owns; draw: rebuild and render.
EditPathCPDocumentHistoryProc* PathPointStep(DocumentWindow& document, int operation, int layer, int path,
                                             KRHeapArray<PathCPDataHist>* points,
                                             KRHeapArray<PathCPIndexHist>* indexes, bool draw, int noRefresh);
// The point as it stands at index, with its selected flag.
void EnterPoint(PathCPDataHist& entry, const PathCPData& from, int index);

// One path's steps of a selection form, undo (two, in the order they run) then redo (two): recorded in
// the entry, the redo steps run, and the entry's area widened by area (the path's bounds before) and
// the bounds after. 0, 2 when the entry refuses the steps (nothing changed), or a primitive's code.
int ApplyPathPointSteps(SelectedPathsEntry& entry, LayerObject& owner, int subLayer, VMRect area,
                        EditPathCPDocumentHistoryProc* const steps[4]);
