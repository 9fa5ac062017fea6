#pragma once

#include <cstdint>

#include "app/document/DocumentHistory.h"
#include "foundation/core/KRArray.h"

class LayerObject;

// What both command records hold: a command id, three 64-bit arguments (an index, a signed value
// whose sign picks a variant, a flag or a held object), a saved block such as a name, and the
// objects some ids keep in an argument.
class CommandHistoryRecord : public DocumentHistoryProc {
public:
    CommandHistoryRecord(DocumentWindow* document, int command, int64_t a, int64_t b, int64_t c);
    ~CommandHistoryRecord() override;
    // The saved block is present whenever its length says there is one.
    bool IsEffective() override;
    // Copies the block into MainHeap; false (the old block kept) when it refuses it.
    bool SetSavedBlock(const void* bytes, int length);
    // Puts a layer object into the argument this command keeps it in, taking one reference.
    void HoldLayer(LayerObject* layer);
    // The argument (B or C) that holds a layer object for this record's command, or null.
    virtual int64_t* HeldLayerArgument() = 0;
    // Whether C holds an object this record deletes (through releaseHeld).
    virtual bool OwnsHeldObject() = 0;
    LayerObject* GetHeldLayer();

    int32_t command = 0;
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
    int32_t savedLength = 0;
    void* saved = nullptr; // from MainHeap
    // Deletes the text data, transform or position adjustments held in C; set by their maker,
    // since their classes live with the text code.
    void (*releaseHeld)(void* object) = nullptr;

protected:
    // Called from the derived destructor, while the virtual choice of argument still holds.
    void ReleaseHeld();
};

// Runs a document command again (redo), with the from-history flag.
class CommandDocumentHistoryProc : public CommandHistoryRecord {
public:
    using CommandHistoryRecord::CommandHistoryRecord;
    ~CommandDocumentHistoryProc() override;
    bool Execute(void* context, int position) override;
    int64_t* HeldLayerArgument() override;
    bool OwnsHeldObject() override;

    // The layer a merge made (one reference): its redo puts this object back instead of merging anew,
    // so that the merge's undo, which keeps the merged layers, gives back exactly what the redo took.
    void HoldMergedLayer(LayerObject* layer);

    KRArray<int> values; // e.g. the visibility of every layer
    LayerObject* mergedLayer = nullptr;
};

// Runs the inverse of a document command (undo), with the from-history flag.
class RestoreCommandDocumentHistoryProc : public CommandHistoryRecord {
public:
    using CommandHistoryRecord::CommandHistoryRecord;
    ~RestoreCommandDocumentHistoryProc() override;
    bool Execute(void* context, int position) override;
    int64_t* HeldLayerArgument() override;
    bool OwnsHeldObject() override;

private:
    void RestoreTextPosition();
};

// The id of the canvas-colour command, which both directions run as a command record.
constexpr int kCommandCanvasColor = 33090;

// Marks a target still drawn from its vector form (a live text, path layer or path object) as turned
// into pixels before its pixels change, and returns the record that takes the mark back and draws the
// object again (command 117, 137 or 146); redo, when given, receives the record that sets the mark
// again. Null, with nothing changed, for any other target.
RestoreCommandDocumentHistoryProc* MarkRasterisedWithRecords(DocumentWindow* document, LayerObject* target, int layer,
                                                             int subLayer, CommandDocumentHistoryProc** redo);
// Sets the rasterised flag of target, the layer at index layer or its sub-layer subLayer: a path
// sub-layer's goes through its path layer, whose point totals count the live paths only.
void SetTargetRasterised(DocumentWindow* document, LayerObject* target, int layer, int subLayer, bool on);
