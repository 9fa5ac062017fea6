// The document's side of the undo history: pushing, merging and removing entries, undo, redo and
// redraw with their presentation, rollback of an unfinished entry, the tool-bar states, and the
// operations that exist for the history's records.
#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"

namespace {

// Layer-window property changes within this time of the last push merge into one entry.
constexpr DWORD kMergeMilliseconds = 5000;

// For these commands the record holds the sub-layer in b and the value in c; for the others the
// value is in b.
bool IsSubLayerProperty(int command)
{
    return command == 142 || command == 143 || command == 144 || command == 157;
}

// The single command record of a list that changes this property of this layer, or null.
CommandDocumentHistoryProc* SingleProperty(const KRArray<KRHistoryProc*>& steps, int command, int layer,
                                           int subLayer)
{
    // An entry with several steps cannot be expressed by one new value, so it does not merge.
    if (steps.GetCount() != 1)
        return nullptr;
    auto* record = dynamic_cast<CommandDocumentHistoryProc*>(steps[0]);
    if (!record || record->command != command || record->a != layer)
        return nullptr;
    // subLayer is compared only where the record stores one; for layer properties b is the value
    // itself.
    if (IsSubLayerProperty(command) && record->b != subLayer)
        return nullptr;
    return record;
}

// Returns a reference so that MergePropertyChange can overwrite the value inside the stored
// record.
int64_t& PropertyValue(CommandDocumentHistoryProc& record)
{
    return IsSubLayerProperty(record.command) ? record.c : record.b;
}

} // namespace

// Sets the flag and brings the title and the save button in line with it. A document never saved
// keeps its save button even when unmodified.
void DocumentWindow::SetModified(bool on)
{
    modified = on ? 1 : 0;
    UpdateTitle();
    if (GetMainWindow())
        GetMainWindow()->EnableToolButton(kCommandSave, modified || neverSaved);
}

// position counts the undone entries, with entry 0 the newest. With three entries and position 1,
// entry 1 is the next to undo and entry 0 the next to redo.
void DocumentWindow::UpdateUndoState()
{
    if (!GetMainWindow())
        return;
    GetMainWindow()->EnableToolButton(kCommandUndo, history.position < history.GetCount());
    GetMainWindow()->EnableToolButton(kCommandRedo, history.position > 0);
    GetMainWindow()->EnableToolButton(kCommandRedraw, history.CanRedraw());
}

// Takes ownership of the entry in every case, so the caller must not use it afterwards: it is
// either kept by the history or deleted here.
void DocumentWindow::PushHistory(KRHistoryData* entry, bool marksModified)
{
    if (!entry)
        return;
    if (offscreen || (entry->undoSteps.GetCount() == 0 && entry->redoSteps.GetCount() == 0)) {
        delete entry;
        return;
    }
    entry->changesDocument = marksModified ? 1 : 0;
    // Both states are recorded before SetModified below changes the flag; StepHistory and
    // RemoveHistory restore the flag from them.
    entry->modifiedBefore = modified;
    entry->modifiedAfter = marksModified || modified ? 1 : 0;
    // An entry the list cannot take is the caller's no longer: it was handed over to be kept.
    if (!history.Add(entry)) {
        delete entry;
        UpdateUndoState();
        return;
    }
    // Starts the period in which MergePropertyChange may still fold changes into this entry.
    lastPushTime = AppGetTickCount();
    if (marksModified && !modified)
        SetModified(true);
    UpdateUndoState();
}

// The push time is not renewed, so a slow drag of a slider still ends its entry five seconds after
// it began.
bool DocumentWindow::MergePropertyChange(int command, int layer, int subLayer, int64_t value)
{
    // Only the newest entry can take the change, and only while nothing is undone.
    if (history.position != 0 || history.GetCount() == 0)
        return false;
    if (AppGetTickCount() - lastPushTime > kMergeMilliseconds)
        return false;
    KRHistoryData* newest = history.GetEntry(0);
    CommandDocumentHistoryProc* redo = SingleProperty(newest->redoSteps, command, layer, subLayer);
    if (!redo)
        return false;
    // Only the redo value moves on; the undo record keeps the value from before the first change.
    // After 100 to 80, a change to 60 leaves one entry that undoes to 100 and redoes to 60.
    PropertyValue(*redo) = value;
    CommandDocumentHistoryProc* undo = SingleProperty(newest->undoSteps, command, layer, subLayer);
    // The property is back where it began, so the entry would do nothing. The answer is still
    // true, since the change has been dealt with and needs no new entry.
    if (undo && PropertyValue(*undo) == value)
        RemoveHistory(newest);
    return true;
}

// Takes an entry out of the history and returns the modified flag to its state before that entry.
void DocumentWindow::RemoveHistory(KRHistoryData* entry)
{
    bool found = false;
    // Compares pointers only, so an entry no longer in the list is ignored without being read.
    for (int i = 0; i < history.GetCount() && !found; i++)
        found = history.GetEntry(i) == entry;
    if (!found)
        return;
    // Reads the entry before RemoveUpTo takes it out of the list. The flags are compared as truth
    // values, and the title and button are left alone when nothing changes.
    if ((entry->modifiedBefore != 0) != (modified != 0))
        SetModified(entry->modifiedBefore != 0);
    history.RemoveUpTo(entry);
    UpdateUndoState();
}

// Ends open edits so that a history step works on settled content. The transform comes first
// because it alone can refuse, and then the other edits are still untouched.
bool DocumentWindow::CommitEditsBeforeHistory()
{
    if (!CommitTransform())
        return false;
    CommitTextEdit();
    HideEditOverlays(false);
    EndExLayerEdit(false);
    return true;
}

// Shows what a replay changed, as collected in the context: the whole canvas if asked for, else
// the changed area. False means that compositing failed; nothing to show counts as success.
bool DocumentWindow::PresentReplay(DocumentHistoryContext& context, bool preview)
{
    PreviewWindow* previewWindow = GetMainWindow() ? GetMainWindow()->previewWindow : nullptr;
    // A preview that shows another document must not be redrawn from this one.
    if (previewWindow && previewWindow->shownDocument != this)
        previewWindow = nullptr;
    if (context.wholeCanvas) {
        UpdateCanvas(nullptr, false, false);
        if (preview && previewWindow)
            previewWindow->UpdateImage(nullptr, false, true);
        return true;
    }
    VMRect area = context.area;
    if (!area.IsSet())
        return true;
    // The recorded area may reach past the canvas, so it is cut to it before compositing; an area
    // wholly outside ends up empty.
    area.left = area.left > 0 ? area.left : 0;
    area.top = area.top > 0 ? area.top : 0;
    area.right = area.right < width ? area.right : width;
    area.bottom = area.bottom < height ? area.bottom : height;
    if (area.left >= area.right || area.top >= area.bottom)
        return true;
    // A positive result is a failure, and then the area is not presented.
    if (CompositeRect(area, false, false, false, 0, nullptr, 0, true, true) > 0)
        return false;
    PresentRect(nullptr, &area, true, true, context.repaintAll != 0, context.hideOutline != 0, true);
    if (preview && previewWindow)
        previewWindow->UpdateImage(&area, false, true);
    return true;
}

void DocumentWindow::Undo()
{
    StepHistory(0);
}

void DocumentWindow::Redo(bool redraw)
{
    StepHistory(redraw ? 2 : 1);
}

// A list that fails part-way leaves the document partly changed: the history drops the entries
// that led through the broken state, and what did change is still shown. The document then
// counts as modified when the entry touched its content, since it matches no saved state.
void DocumentWindow::StepHistory(int kind)
{
    // Refuses while a tool is running. The edits are committed before the position is read, so the
    // checks below see the history as the commit left it.
    if (toolMode != -1 || !CommitEditsBeforeHistory())
        return;
    const bool undo = kind == 0;
    if (undo ? history.position >= history.GetCount() : history.position <= 0 || (kind == 2 && !history.CanRedraw())) {
        UpdateUndoState();
        return;
    }
    // With position 1, undo takes entry 1 and redo takes entry 0.
    KRHistoryData* entry = history.GetEntry(undo ? history.position : history.position - 1);
    // Read before the replay, because a failing one may drop this entry from the history.
    const bool target = (undo ? entry->modifiedBefore : entry->modifiedAfter) != 0;
    const bool touchesContent = entry->changesDocument != 0;
    MainWindow* main = GetMainWindow();
    // Raised around both the replay and its presentation, and lowered again at the end; an early
    // return added in between would leave the count too high.
    if (main)
        main->historyReplayDepth++;
    DocumentHistoryContext context;
    bool done;
    if (kind == 0)
        done = history.Undo(&context);
    else if (kind == 1)
        done = history.Redo(&context);
    else
        done = history.Redraw(context);
    PresentReplay(context, true);
    if (main)
        main->historyReplayDepth--;
    // After a failure that touched no content, the flag keeps its present value.
    const bool state = done ? target : (touchesContent || modified);
    if (state != (modified != 0))
        SetModified(state);
    UpdateUndoState();
}

// Rolls back an entry by running its undo steps directly. The history position, the modified flag
// and the buttons stay as they are, the preview is not updated and the entry is not freed. If a
// step fails, nothing is presented.
bool DocumentWindow::UndoHistoryData(KRHistoryData* entry)
{
    if (!entry)
        return false;
    DocumentHistoryContext context;
    if (!KRHistory::RunSteps(entry->undoSteps, &context))
        return false;
    return PresentReplay(context, false);
}

// Puts stored pixels back into a layer or sub-layer. Null pixels clear the rectangle, and an empty
// rectangle clears the whole layer, with or without pixels.
bool DocumentWindow::SwapLayerPixels(const KRPixel64* pixels, const VMRect& rect, int layer, int subLayer,
                                     bool refresh)
{
    // A negative layer number stands for the current layer.
    const int index = layer < 0 ? currentLayer : layer;
    if (index < 0 || index >= layers.GetCount())
        return false;
    LayerObject* owner = layers[index];
    LayerObject* target = owner;
    if (subLayer >= 0)
        target = subLayer < owner->GetSubLayerCount() ? owner->GetSubLayer(subLayer) : nullptr;
    // A sub-layer number out of range left target null; the cast keeps it null, so that case also
    // ends here.
    auto* pixelLayer = dynamic_cast<LayerObjectDraw*>(target);
    if (!pixelLayer || !pixelLayer->HasPixels())
        return false;
    const bool empty = rect.GetWidth() <= 0 || rect.GetHeight() <= 0;
    bool written = true;
    if (pixels && !empty)
        written = pixelLayer->CopyFromBuffer(pixels, rect, rect);
    else if (empty)
        pixelLayer->ClearAll();
    else
        pixelLayer->ClearRect(rect, 0);
    // The refresh runs even if the write failed; the error is reported after it.
    if (refresh) {
        if (subLayer >= 0)
            UpdatePathLayerRect(index, rect);
        LayerDialog* dialog = GetMainWindow() ? GetMainWindow()->layerWindow : nullptr;
        if (dialog && dialog->document == this) {
            dialog->RedrawLayerRows(index);
            if (subLayer >= 0 && dialog->ShowsSubLayers(index))
                dialog->SelectSubLayerRow(index, subLayer);
        }
    }
    if (!written) {
        if (GetMainWindow())
            GetMainWindow()->ShowError(2);
        return false;
    }
    return true;
}

// Puts another object into a layer's slot and refreshes the layer window if it shows this
// document. The slot holds its own reference; the caller keeps the one it had.
bool DocumentWindow::SwapLayerObject(LayerObject* object, int layer)
{
    const int index = layer < 0 ? currentLayer : layer;
    if (!object || index < 0 || index >= layers.GetCount())
        return false;
    // Taken before the old object is released: if both are the same object, its count would
    // otherwise drop first and could destroy it.
    object->AddRef();
    LayerObject* old = layers[index];
    layers[index] = object;
    if (old)
        old->Release();
    RecountPathLayerPoints(object);
    LayerDialog* dialog = GetMainWindow() ? GetMainWindow()->layerWindow : nullptr;
    if (dialog && dialog->document == this) {
        const int sub = object->GetCurrentSubLayer();
        if (sub >= 0 && dialog->ShowsSubLayers(index))
            dialog->SelectSubLayerRow(index, sub);
        dialog->UpdateBlendMode();
        dialog->UpdateOpacity();
        dialog->UpdateMaskCheck();
        dialog->UpdateProtectOpacityCheck();
        dialog->RedrawLayerRows(index);
    }
    return true;
}

void DocumentWindow::SetCanvasColorFromHistory(uint32_t colour, bool clearTop)
{
    if (!CommitEditsBeforeHistory())
        return;
    // The top byte is either cleared or forced to FF, whatever came in: 0x80336699 becomes
    // 0x00336699 or 0xFF336699.
    canvasColor = clearTop ? colour & 0x00FFFFFFu : colour | 0xFF000000u;
    // An offscreen document keeps the new colour but has no view to update.
    if (offscreen)
        return;
    UpdateCanvas(nullptr, false, false);
}
