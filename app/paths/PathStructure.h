#pragma once

#include "foundation/core/KRHistory.h"
#include "foundation/value/VMIntSeq.h"

class DocumentWindow;
class KRHistoryProc;
class LayerObject;
class LayerObjectPath;
class PathCP;
class PathCPData;
class PathObject;

// What the path structure commands share: new path objects made from the points of an old one, and
// the one history entry of the commands that act on every path with selected points.

// A new path with the old one's owner, name, size and settings and count default points; null when
// memory is refused. The caller writes the points and then recounts the selection.
PathObject* NewBarePath(PathObject& old, int count);

// A copy of the point for a path that runs the other way: handles and taper sides exchanged, working
// data as a plain copy has it, and no segment style (the caller takes it from the right point).
void CopyPointReversed(PathCPData& to, const PathCPData& from);

// The look of a segment as another one gives it: seed, colour, brush and the four taper bytes (the
// straight and hidden flags and the profile stay).
void CopySegmentLook(PathCP& to, const PathCP& from);

// The steps that exchange sub-layers, as the structure commands record them.
KRHistoryProc* InsertStep(DocumentWindow& document, int layer, int subLayer, LayerObject* object);
KRHistoryProc* RemoveStep(DocumentWindow& document, int layer, int subLayer);
KRHistoryProc* ReplaceStep(DocumentWindow& document, int layer, int subLayer, LayerObject* object);

// Puts the undo steps at the front of the entry's undo list in the order they run and appends the redo steps. False
// when a list refuses one: the lists are as before and the steps are still the caller's.
bool AddStepBlock(KRHistoryData& entry, KRHistoryProc* const* undo, int undoCount, KRHistoryProc* const* redo,
                  int redoCount);

// The live path layer the commands on selected points work on: the current layer when it is a path
// layer that is not rasterised and has selected points, else null.
LayerObjectPath* SelectedPathLayer(DocumentWindow& document);

// What the selection form of a command that exchanges path objects does to one path: whether it
// changes it, and the new object that takes its place (null when memory is refused).
class PathExchange {
public:
    virtual ~PathExchange() = default;
    virtual bool Applies(PathObject& path) = 0;
    virtual PathObject* Make(PathObject& path) = 0;
};

// The selection form's exchange: every visible live path of the current layer that the exchange
// applies to, in sub-layer order, is replaced by its new object and drawn, all in one entry. A path
// whose drawing fails puts its old object back itself, and the entry takes back the paths before it.
// -1 refused (a pointer operation runs, no live path layer with selected points, the pending edits
// could not be ended); 0 done or nothing to change; 2 out of memory; or the drawing's code.
int ExchangeSelectedPathObjects(DocumentWindow& document, PathExchange& exchange);

// The entry of a command on the selected paths: each path's undo steps go to the front as one block
// and its redo steps to the end, so that undo takes the paths back last first; the areas of all paths
// are refreshed once, by the last step of each list. An entry neither pushed nor rolled back is
// deleted with its steps.
class SelectedPathsEntry {
public:
    SelectedPathsEntry(DocumentWindow& document, int layer);
    ~SelectedPathsEntry();
    SelectedPathsEntry(const SelectedPathsEntry&) = delete;
    SelectedPathsEntry& operator=(const SelectedPathsEntry&) = delete;

    // Takes the steps of one path (undo in the order they run). False when the lists refuse them: the
    // steps are deleted, and the caller takes that path back itself, unless runUndo asks that its undo
    // steps run first.
    bool AddPath(KRHistoryProc* const* undo, int undoCount, KRHistoryProc* const* redo, int redoCount,
                 bool runUndo = false);
    // Removes the path at the sub-layer with its steps in the entry; RemoveSubLayer's code.
    int RemovePath(int subLayer);
    void AddArea(const VMRect& area);
    // With code 0 the layer is recomposed over the areas and the entry pushed (nothing when it is
    // empty); any other code takes back the paths recorded so far. Returns code.
    int Finish(int code);

private:
    DocumentWindow& document;
    int layer;
    KRHistoryData* entry;
    VMRect area;
};
