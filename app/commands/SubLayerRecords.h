#pragma once

#include "app/document/LayerIndex.h"
#include "foundation/core/KRHistory.h"

class DocumentWindow;
class LayerDialog;
class LayerObject;
class LayerObjectDraw;
class VMRect;

// What the sub-layer primitives and commands share: finding a live path layer, the selection
// snapshot their records restore, and placing records in an entry.

// The live path layer at the index (negative: the current layer), with the index resolved; null
// when there is none.
LayerObject* ResolveLivePathLayer(DocumentWindow& document, int& layer);

// The path layer and sub-layer an operation names: indices resolved (a negative sub-layer is the
// current one), the sub-layer present. Null when the operation must refuse.
LayerObject* ResolveSubLayer(DocumentWindow& document, int& layer, int& subLayer);

// The main window's layer window, or null.
LayerDialog* MainLayerWindow();

// The path selection naming a whole sub-layer (no point, the pending hit part), or an unset one for a negative
// sub-layer index.
PathSelectStatus SubLayerSnapshot(int layer, int subLayer);

// Puts the undo step at the front of the undo list and the redo step at the end of the redo list
// (either may be null). A step a list cannot take is deleted rather than lost.
void AddSubLayerSteps(KRHistoryData& entry, KRHistoryProc* undo, KRHistoryProc* redo);

// A selection record of the sub-layer snapshot, appended to the undo or redo list.
void AppendSelectionStep(DocumentWindow& document, KRArray<KRHistoryProc*>& steps, int layer, int subLayer);

// Composes the sub-layers of target into its own tiles (which must already cover r), or with
// intoCompositeBuffer the document's composite buffer: all visible ones, or only those at the indices,
// or only the visible ones of group > 0. r lies within the canvas. False when the tiles refuse memory.
bool ComposeSubLayers(DocumentWindow& document, LayerObjectDraw* target, const VMRect& r, bool intoCompositeBuffer,
                      int indexCount, const int* indices, int group);
