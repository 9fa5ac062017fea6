#pragma once

#include <cstdint>

#include "app/document/DocumentHistory.h"
#include "foundation/core/KRArray.h"
#include "foundation/value/VMIntSeq.h"

class LayerObject;

// A sub-layer inserted (operation 0), removed (1) or replaced (3) again.
// Stand-in: the path issue adds the PathSelectStatus this record carries and the path selection
// step that follows the edit.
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
    KRArray<int> paths; // sub-layer indexes
    uint8_t flag = 0;
    int32_t value = 0;
    int32_t savedLength = 0;
    void* saved = nullptr; // from MainHeap; only the effectiveness test reads it
};
