#include "app/document/DocumentHistory.h"

#include "app/document/DocumentHistoryTools.h"

void DocumentHistoryContext::AddArea(const VMRect& rect)
{
    if (!area.IsSet() || area.GetWidth() <= 0 || area.GetHeight() <= 0)
        area = rect;
    else
        area.Union(rect);
}

bool DocumentHistoryProc::IsEffective()
{
    return true;
}

bool HoldsDrawBrushRecord(const KRArray<KRHistoryProc*>& steps)
{
    for (int i = 0; i < steps.GetCount(); i++) {
        if (dynamic_cast<DrawBrushDocumentHistoryProc*>(steps[i]))
            return true;
    }
    return false;
}

bool DocumentHistory::CanRedraw() const
{
    return position > 0 && position <= entries.GetCount() && HoldsDrawBrushRecord(entries[position - 1]->redoSteps);
}

// The redrawn stroke changes the pixels that every newer undone entry was recorded against. A newer
// stroke can still be drawn again on top, so its entry stays with its undo steps dropped and its
// records told to record fresh ones when they are next redone; anything else could only restore
// the state it was recorded over, so it and every newer entry go.
bool DocumentHistory::Redraw(DocumentHistoryContext& context)
{
    if (!CanRedraw())
        return true;
    KRHistoryData* entry = entries[position - 1];
    context.entry = entry;
    entry->ClearUndoSteps();
    if (!RunSteps(entry->redoSteps, &context)) {
        DeleteRange(0, position);
        position = 0;
        return false;
    }
    position--;
    for (int i = position - 1; i >= 0; i--) {
        KRHistoryData* newer = entries[i];
        if (!HoldsDrawBrushRecord(newer->redoSteps)) {
            DeleteRange(0, i + 1);
            position -= i + 1;
            break;
        }
        newer->ClearUndoSteps();
        for (int k = 0; k < newer->redoSteps.GetCount(); k++) {
            if (auto* brush = dynamic_cast<DrawBrushDocumentHistoryProc*>(newer->redoSteps[k]))
                brush->entry = newer;
        }
    }
    return true;
}
