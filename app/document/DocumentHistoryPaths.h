#pragma once

#include <cstdint>

#include "app/document/DocumentHistory.h"
#include "foundation/core/KRArray.h"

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
