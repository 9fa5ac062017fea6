#pragma once

#include <cstdint>

#include "foundation/value/VMIntSeq.h"

class DocumentWindow;
class KRHistoryData;
class LayerObject;
class LayerObjectText;
class PathObject;
struct KRPixel64;

// Message numbers the process results return.
constexpr int kProcessErrorMemory = 2;
constexpr int kProcessErrorSize = 9;
constexpr int kProcessErrorInvalid = 15;
// The largest canvas side a process may ask for.
constexpr int kProcessMaxSide = 8192;
// The name a new raster layer of a process result is numbered from.
extern const char* const kProcessLayerBase;

// Maps one canvas point of a process; false refuses it. Implemented by each kind of process run.
class ProcessPointMap {
public:
    virtual ~ProcessPointMap() = default;
    virtual bool Locate(double* x, double* y) = 0;
};

// Copies a layer's pixels into a canvas-sized plane, cleared under the layer's tiles first; rect
// becomes their non-transparent content, unset when there is none.
void CopyLayerSource(LayerObject* layer, KRPixel64* plane, int width, int height, VMRect& rect);
// The output rectangle cut to the canvas; unset when nothing is left.
VMRect ClipToCanvas(const VMRect& rect, int width, int height);
// Cuts a process's name to 60 bytes, one less where the 60th byte would begin a double-byte character,
// and measures it within its 64-byte buffer; the length kept.
int CutProcessName(char* name);
// The four corners of a text's box through the map, in order; false at the first refusal, with
// corners left as they were. changed tells whether any moved.
bool MapTextCorners(LayerObjectText* text, ProcessPointMap& map, bool store, bool* changed);
// The gradation points (gradation fill) and every control point's position and handles through the
// map. All mapped: stored when store is set, points marked changed, the outline gradation's offset and
// scale scaled by q when scaled, and the brushes replaced by the document's brushes scaled by q.
// False at the first refusal, with the path as it was. changed tells whether any value moved;
// outOfMemory whether the refusal was the document's brush list that could not grow.
bool MapPathPoints(DocumentWindow& document, PathObject* path, ProcessPointMap& map, double q, bool scaled, bool store,
                   bool* changed, bool* outOfMemory = nullptr);
// The scale factor of a process's (sx, sy): the square root of |sx sy|, 1 when vanishing.
double ProcessScaleFactor(double sx, double sy, bool* scaled);

// The undo and redo records of one layer change (null entry: none). Replace puts the new object at
// index in place of the old; insert adds one at index, current being the current index before;
// remove takes the layer at index out, current being the current index for the redo.
void RecordLayerReplace(DocumentWindow& document, KRHistoryData* entry, int index, LayerObject* old,
                        LayerObject* fresh);
void RecordLayerInsert(DocumentWindow& document, KRHistoryData* entry, int index, int current, LayerObject* fresh);
void RecordLayerRemove(DocumentWindow& document, KRHistoryData* entry, int index, LayerObject* removed, int current);

// The end of one application: kept pending with the document redrawn, or rolled back when there was
// an error or nothing was recorded. The result, or the compositing error of a background document.
int FinishProcessApplication(DocumentWindow& document, KRHistoryData*& pending, int result, bool sizeChanged);
// The end of a dialog: a result of 1 or more pushes the pending entry, else it is rolled back.
void EndProcessApplication(DocumentWindow& document, KRHistoryData*& pending, int dialogResult);
// Runs an entry's undo list (the previous application) and deletes it; the field is cleared.
void RollBackPending(DocumentWindow& document, KRHistoryData*& pending);
