#pragma once

#include <cstdint>

#include <windows.h>

#include "app/canvas/TabletStatus.h"
#include "app/document/BrushObject.h"
#include "app/document/DocumentHistory.h"
#include "foundation/core/KRHeapArray.h"
#include "foundation/value/VMIntSeq.h"

// One brush, shape, fill or gradation operation (tool modes 0 to 13), replayed by the tool's own
// drawing. It runs in redo lists; the saved pixels of the same entry undo it.
class DrawBrushDocumentHistoryProc : public DocumentHistoryProc {
public:
    // Snapshots the document's operation; takes over its stroke sample list.
    DrawBrushDocumentHistoryProc(DocumentWindow* document, const TabletStatus& release);
    ~DrawBrushDocumentHistoryProc() override;
    // Always true: a failed drawing is shown as a message and the list goes on.
    bool Execute(void* context, int position) override;

    int32_t toolMode = -1;
    int32_t layer = 0;
    int32_t subLayer = 0;
    uint32_t seed = 0;
    // A copy of the stroke's brush (its pictures shared), so a redo draws as recorded however the
    // brush window has changed since; a redraw replaces it with the window's current brush.
    BrushObject brush;
    uint8_t erase = 0;
    uint8_t pressureSize = 0;
    uint8_t pressureDensity = 0;
    uint32_t foreColor = 0;
    uint32_t backColor = 0;
    TabletStatus pressSample;
    TabletStatus releaseSample;
    uint8_t lineContinues = 0;
    VMPoint lineStart;
    VMPoint lineEnd;
    double lineCarry = 0.0;
    uint8_t effectUseMerged = 0;
    uint8_t shapeFromCentre = 0;
    uint8_t shapeAntialias = 0;
    uint8_t shapeBrushOutline = 0;
    int32_t shapeOutlinePosition = 0;
    int32_t polygonSides = 0;
    KRHeapArray<TabletStatus>* samples = nullptr; // owned; modes 0 and 8 to 11
    int32_t effectStrength = 0;
    uint8_t fillNonContiguous = 0;
    uint8_t fillUseMerged = 0;
    int32_t fillTolerance = 0;
    uint8_t fillAntialias = 0;
    int32_t fillBlur = 0;
    int32_t gradationKind = 0;
    int32_t gradationForeOpacity = 0;
    uint8_t gradationUseBack = 0;
    int32_t gradationBackOpacity = 0;
    uint8_t gradationReverse = 0;
    // Set while a redraw re-renders: the entry the drawing records its fresh undo steps into.
    KRHistoryData* entry = nullptr;
};

// One selection-tool operation: rectangle (15), lasso (16) or same colour (17).
class SelectDocumentHistoryProc : public DocumentHistoryProc {
public:
    // Takes over the lasso points (null for the other tools).
    SelectDocumentHistoryProc(DocumentWindow* document, const TabletStatus& release, KRHeapArray<POINT>* points);
    ~SelectDocumentHistoryProc() override;
    bool IsEffective() override;
    bool Execute(void* context, int position) override;

    int32_t layer = 0;
    int32_t subLayer = 0;
    int32_t toolMode = -1;
    TabletStatus pressSample;
    TabletStatus releaseSample;
    KRHeapArray<POINT>* points = nullptr; // owned
    int32_t feather = 0;
    uint8_t antialias = 0;
    uint8_t nonContiguous = 0;
    uint8_t allLayers = 0;
    int32_t tolerance = 0;
    uint8_t gridSnap = 0; // the rectangle's corners were snapped to the grid
};

// The transform tool's pivot of a layer or sub-layer.
class SetPivotDocumentHistoryProc : public DocumentHistoryProc {
public:
    using DocumentHistoryProc::DocumentHistoryProc;
    bool Execute(void* context, int position) override;

    int32_t layer = 0;
    int32_t subLayer = -1;
    uint8_t hasPivot = 0;
    float pivotX = 0.0f;
    float pivotY = 0.0f;
};

// A saved state handed back to an extension layer.
class ExLayerDocumentHistoryProc : public DocumentHistoryProc {
public:
    using DocumentHistoryProc::DocumentHistoryProc;
    ~ExLayerDocumentHistoryProc() override;
    // Always true; a layer that refuses the state shows message 16.
    bool Execute(void* context, int position) override;
    // Copies the blocks from MainHeap; false (nothing kept) when it refuses them.
    bool SetBlocks(const void* stateBytes, int stateBytesLength, const void* savedBytes, int savedBytesLength);
    // Copies the state block alone; false (the old one kept) when MainHeap refuses it.
    bool SetState(const void* stateBytes, int stateBytesLength);
    // Takes over a block of AllocPixelMemory as the saved block (null: none), freeing the old one.
    void AdoptSaved(void* block);

    int32_t layer = -1; // negative: the current layer
    int64_t value1 = 0;
    int64_t value2 = 0;
    void* state = nullptr; // from MainHeap
    int32_t stateLength = 0;
    void* saved = nullptr; // from MainHeap
    int32_t savedLength = 0;
};

// Copies a block into MainHeap; null for a zero length (nothing to keep) or a refusal, which
// `refused` tells apart.
void* CopyHistoryBlock(const void* bytes, int length, bool& refused);
// Replaces a record's saved block with a copy of the bytes; false (the old block kept) when
// MainHeap refuses the copy.
bool ReplaceHistoryBlock(void*& block, int32_t& blockLength, const void* bytes, int length);
