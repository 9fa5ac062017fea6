#pragma once

#include <cstdint>

#include "foundation/core/KRHistory.h"
#include "foundation/value/VMIntSeq.h"

class DocumentWindow;

// What the records of one undo, redo, redraw or rollback ask of the presentation that follows
// them. One lives on the stack of each of those operations and is handed to every record.
struct DocumentHistoryContext {
    VMRect area;                    // canvas area to recomposite and show; records grow it by union
    uint8_t repaintAll = 0;         // show every pixel of the area, not only the selected ones
    uint8_t hideOutline = 0;        // leave the selection outline off in this pass
    uint8_t wholeCanvas = 0;        // a layer object was replaced: recomposite everything
    KRHistoryData* entry = nullptr; // redraw only: the entry the re-rendered stroke records into

    // Joins a canvas area into the one to present.
    void AddArea(const VMRect& rect);
};

// Base of the document's undo records. A record holds its document (null: it does nothing and
// succeeds, unless its class says otherwise) and gives back what it holds when it is deleted.
class DocumentHistoryProc : public KRHistoryProc {
public:
    explicit DocumentHistoryProc(DocumentWindow* owner) : document(owner) {}
    // A record that cannot do its step any more (missing points, a block it needs) is not effective;
    // its Execute then fails so that the list stops there.
    virtual bool IsEffective();

    DocumentWindow* document; // not owned
};

// The document's undo history: the generic stack with the redraw of the most recently undone brush
// stroke, which re-renders it with the brush and colours that are current now.
class DocumentHistory : public KRHistory {
public:
    // True when the most recently undone entry's redo list holds a brush record.
    bool CanRedraw() const;
    // False when a record of the redrawn entry failed: that entry and the newer undone ones are
    // then deleted, as a failed redo deletes them, since they only led on from a broken state.
    bool Redraw(DocumentHistoryContext& context);
};

// True when the list holds a brush record (by the record's run-time class).
bool HoldsDrawBrushRecord(const KRArray<KRHistoryProc*>& steps);
