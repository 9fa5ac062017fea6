#pragma once

#include <cstdint>

#include "app/document/DocumentHistory.h"
#include "app/document/LayerIndex.h"
#include "app/document/PathCP.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRArrayObject.h"
#include "foundation/core/KRHeapArray.h"
#include "foundation/value/VMIntSeq.h"

class LayerObject;
class PathBrushObject;
class PathObject;

// A sub-layer inserted (operation 0), removed (1) or replaced (3) again, then its path and point
// made the edited ones when the status names one.
class EditSubLayerDocumentHistoryProc : public DocumentHistoryProc {
public:
    // Takes a reference on the object (null for a removal).
    EditSubLayerDocumentHistoryProc(DocumentWindow* document, int operation, int layer, int subLayer,
                                    LayerObject* object);
    ~EditSubLayerDocumentHistoryProc() override;
    bool IsEffective() override;
    // A refused edit fails the record, so the history's failure rule applies.
    bool Execute(void* context, int position) override;

    int32_t operation = -1;
    int32_t layer = 0;
    int32_t subLayer = 0;
    LayerObject* object = nullptr;
    uint8_t refresh = 1;
    VMRect area;
    PathSelectStatus status;
};

// Control points of one path inserted (operation 1), removed (2), overwritten (3) or re-styled (4)
// again, then its path and point made the edited ones when the status names one.
class EditPathCPDocumentHistoryProc : public DocumentHistoryProc {
public:
    EditPathCPDocumentHistoryProc(DocumentWindow* document, int operation, int layer, int path);
    ~EditPathCPDocumentHistoryProc() override;
    bool IsEffective() override;
    // Runs the step's list through its document's primitive: 0, or the primitive's code (-1 when the
    // path is not there).
    int Apply();
    // A step the document refuses fails the record, so the history's failure rule applies.
    bool Execute(void* context, int position) override;

    int32_t operation = -1;
    int32_t layer = 0;
    int32_t path = 0;
    KRHeapArray<PathCPIndexHist>* indexes = nullptr;    // owned; operation 2
    KRHeapArray<PathCPCommandHist>* commands = nullptr; // owned; operation 4
    KRHeapArray<PathCPDataHist>* points = nullptr;      // owned; operations 1 and 3
    uint8_t rebuild = 1;
    uint8_t render = 1;
    VMRect area;
    int32_t value = 0;
    PathSelectStatus status;
};

// The edited path and point of the path tools set back.
class PathSelectStatusHistoryProc : public DocumentHistoryProc {
public:
    using DocumentHistoryProc::DocumentHistoryProc;
    bool IsEffective() override;
    bool Execute(void* context, int position) override;

    PathSelectStatus status;
    uint8_t render = 0;
};

// A path's fill settings written back, the path drawn again when asked.
class PathFillHistoryProc : public DocumentHistoryProc {
public:
    // Copies the path's fill settings and takes a reference on its fill brush; without a path the
    // settings keep their starting values.
    PathFillHistoryProc(DocumentWindow* document, int layer, int subLayer, PathObject* path, bool render);
    ~PathFillHistoryProc() override;
    // Needs a document, unlike the other records: the settings have nowhere else to go.
    bool Execute(void* context, int position) override;
    // The same fill as the user sees it. The seed only varies the scatter of a brush fill and the
    // gradation offset and scale follow from the coordinates, so neither is compared.
    bool IsEqual(const PathFillHistoryProc& other) const;
    PathBrushObject* GetBrush() const { return brush; }
    // Takes a reference on the new brush before giving back the old one.
    void SetBrush(PathBrushObject* value);

    int32_t layer = 0;
    int32_t subLayer = 0;
    int32_t fillMode = 0;
    int32_t fillArea = 2;
    int32_t fillSeed = 0;
    uint32_t fillColor = 0;
    int32_t gradationType = 0;
    KRVector2 gradationStart; // canvas pixels
    KRVector2 gradationEnd;
    float contourOffset = 0.0f; // the contour gradation's distance offset and scale (thirds of a pixel)
    float contourScale = 0.0f;
    int32_t gradationAlpha = 100; // percent
    uint32_t gradationColor2 = 0;
    int32_t gradationAlpha2 = 100;
    uint8_t gradationReverse = 0;
    uint8_t render = 0;
    int32_t renderOption = 0;
    VMRect area;
    PathSelectStatus status;

private:
    PathBrushObject* brush = nullptr; // referenced
};

// A path order or visibility command run again on a list of path objects of one layer.
class PathCommandHistoryProc : public DocumentHistoryProc {
public:
    using DocumentHistoryProc::DocumentHistoryProc;
    ~PathCommandHistoryProc() override;
    // A layer, at least one path, and the saved block whenever its length says there is one.
    bool IsEffective() override;
    // A refused command fails the record, so the history's failure rule applies; with a context it
    // is also shown as a message.
    bool Execute(void* context, int position) override;
    // Copies the block into MainHeap; false (the old block kept) when it refuses it.
    bool SetSavedBlock(const void* bytes, int length);

    int32_t command = 0;
    int32_t layer = -1;
    KRArrayObject<int> paths; // sub-layer indexes, shared by the undo and the redo step of a command
    uint8_t flag = 0;
    int32_t value = 0;
    int32_t savedLength = 0;
    void* saved = nullptr; // from MainHeap; only the effectiveness test reads it
};
