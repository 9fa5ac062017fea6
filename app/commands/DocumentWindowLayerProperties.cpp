// A layer's place in the stack, its name, its six properties, the visibility of the other layers and
// its group. Each change is one undo entry of command records that replay the same call with the
// from-history flag; a quick series of changes of one property of one layer folds into one entry
// through the history's merge.
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/LayerDialog.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int kCommandMoveLayer = 110;
constexpr int kCommandRenameLayer = 32772;
constexpr int kCommandOtherLayersVisible = 32864;
constexpr int kCommandLayerGroup = 33000;
// A name longer than this many bytes does not fit the stored layer header.
constexpr size_t kMaxLayerNameBytes = 60;
// Blend modes index the compositing tables; opacity is in percent.
constexpr int kLastBlendMode = 13;
constexpr int kMaxOpacity = 100;

LayerDialog* LayerWindow()
{
    MainWindow* main = GetMainWindow();
    return main ? main->layerWindow : nullptr;
}

// One of the six property setters: its history id, the layer's permission test (null: none), the
// field, whether the value is an on/off flag, the layer-window control it updates (after the row
// redraw always, else before it and only on replay, since the control itself made the change) and
// whether the canvas shows the change.
struct LayerProperty {
    int command;
    bool (LayerObject::*allowed)();
    int (*get)(const LayerObject&);
    void (*set)(LayerObject&, int);
    bool flag;
    void (LayerDialog::*update)();
    bool updateAfterRedraw;
    bool redrawsCanvas;
};

const LayerProperty kLayerProperties[] = {
    {112, &LayerObject::CanSetBlendMode, [](const LayerObject& l) { return int(l.blendMode); },
     [](LayerObject& l, int v) { l.blendMode = v; }, false, &LayerDialog::UpdateBlendMode, true, true},
    {111, &LayerObject::CanSetOpacity, [](const LayerObject& l) { return int(l.opacity); },
     [](LayerObject& l, int v) { l.opacity = v; }, false, &LayerDialog::UpdateOpacity, false, true},
    {32858, nullptr, [](const LayerObject& l) { return int(l.visible); },
     [](LayerObject& l, int v) { l.visible = uint8_t(v); }, true, nullptr, false, true},
    {141, nullptr, [](const LayerObject& l) { return int(l.editDisabled); },
     [](LayerObject& l, int v) { l.editDisabled = uint8_t(v); }, true, nullptr, false, false},
    {113, &LayerObject::CanMaskWithBelow, [](const LayerObject& l) { return int(l.maskWithBelow); },
     [](LayerObject& l, int v) { l.maskWithBelow = uint8_t(v); }, true, &LayerDialog::UpdateMaskCheck, false, true},
    {114, &LayerObject::IsPixelEditable, [](const LayerObject& l) { return int(l.protectOpacity); },
     [](LayerObject& l, int v) { l.protectOpacity = uint8_t(v); }, true, &LayerDialog::UpdateProtectOpacityCheck,
     false, true},
};

const LayerProperty* FindLayerProperty(int command)
{
    for (const LayerProperty& property : kLayerProperties) {
        if (property.command == command)
            return &property;
    }
    return nullptr;
}

KRHistoryData* NewCommandEntry(DocumentWindow* document, int command, int64_t undoA, int64_t undoB, int64_t undoC,
                               int64_t redoA, int64_t redoB, int64_t redoC)
{
    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(new CommandDocumentHistoryProc(document, command, undoA, undoB, undoC));
    entry->redoSteps.Add(new CommandDocumentHistoryProc(document, command, redoA, redoB, redoC));
    return entry;
}

} // namespace

// Moves the layer at from (negative: the current one) to the index to, counted after it has been
// taken out, and makes it current. 0, or -1 refused or nothing to move.
int DocumentWindow::MoveLayer(int to, int from, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (from < 0)
        from = currentLayer;
    const int count = layers.GetCount();
    if (to == from || to < 0 || from < 0 || to >= count || from >= count)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    LayerObject* layer = layers[from];
    layers.Remove(from);
    layers.InsertAt(to, layer); // fits the room the removal left
    currentLayer = to;
    if (!fromHistory)
        PushHistory(NewCommandEntry(this, kCommandMoveLayer, from, to, 0, to, from, 0), true);
    UpdateCanvas(nullptr, false, false);
    FullLayerWindowRefresh();
    if (LayerDialog* dialog = LayerWindow())
        dialog->SelectLayer(to);
    RefreshPreview();
    SyncCurrentPath();
    return 0;
}

// The records keep both names in MainHeap. 0, -1 refused or a name longer than 60 bytes, 2 when the
// heap refuses a name copy (the name is then unchanged).
int DocumentWindow::RenameLayer(int index, const KRString& name, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    index = ResolveLayerIndex(index);
    const char* text = name.GetData() ? name.GetData() : "";
    const size_t length = strnlen(text, kMaxLayerNameBytes + 1);
    if (index < 0 || length > kMaxLayerNameBytes)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    LayerObject* layer = layers[index];
    if (!fromHistory) {
        const KRString oldName = layer->GetName();
        const char* oldText = oldName.GetData() ? oldName.GetData() : "";
        auto* undo = new CommandDocumentHistoryProc(this, kCommandRenameLayer, index, 0, 0);
        auto* redo = new CommandDocumentHistoryProc(this, kCommandRenameLayer, index, 0, 0);
        auto* entry = new KRHistoryData();
        entry->undoSteps.Add(undo);
        entry->redoSteps.Add(redo);
        if (!undo->SetSavedBlock(oldText, static_cast<int>(std::strlen(oldText)) + 1) ||
            !redo->SetSavedBlock(text, static_cast<int>(length) + 1)) {
            delete entry;
            return 2;
        }
        PushHistory(entry, true);
    }
    layer->SetName(text);
    if (LayerDialog* dialog = LayerWindow())
        dialog->RedrawLayerRows(index);
    return 0;
}

// value for the flags: above 0 on, 0 off, below 0 the opposite of the current state. The blend mode
// (0 to 13) and the opacity (0 to 100) are checked here, since a record replays whatever it holds
// and the compositing tables are indexed by the mode. 0, or -1 refused, not allowed, out of range or
// unchanged.
int DocumentWindow::ChangeLayerProperty(int command, int index, int value, bool fromHistory)
{
    const LayerProperty* property = FindLayerProperty(command);
    if (!property || toolMode != -1)
        return -1;
    index = ResolveLayerIndex(index);
    if (index < 0 || !layers[index])
        return -1;
    LayerObject* layer = layers[index];
    if (property->allowed && !(layer->*property->allowed)())
        return -1;
    const int old = property->get(*layer);
    int next = value;
    if (property->flag)
        next = value > 0 ? 1 : value == 0 ? 0 : (old ? 0 : 1);
    else if (value < 0 || value > (command == 112 ? kLastBlendMode : kMaxOpacity))
        return -1;
    if (next == old)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    if (!fromHistory && !MergePropertyChange(command, index, -1, next))
        PushHistory(NewCommandEntry(this, command, index, old, 0, index, next, 0), true);
    property->set(*layer, next);
    LayerDialog* dialog = LayerWindow();
    if (dialog && property->update && !property->updateAfterRedraw && fromHistory)
        (dialog->*property->update)();
    if (dialog)
        dialog->RedrawLayerRows(index);
    if (dialog && property->update && property->updateAfterRedraw)
        (dialog->*property->update)();
    if (property->redrawsCanvas) {
        UpdateCanvas(nullptr, false, false);
        RefreshPreview();
    }
    return 0;
}

int DocumentWindow::SetLayerBlendMode(int index, int mode, bool fromHistory)
{
    return ChangeLayerProperty(112, index, mode, fromHistory);
}

int DocumentWindow::SetLayerOpacity(int index, int opacity, bool fromHistory)
{
    return ChangeLayerProperty(111, index, opacity, fromHistory);
}

int DocumentWindow::SetLayerVisible(int index, int on, bool fromHistory)
{
    return ChangeLayerProperty(32858, index, on, fromHistory);
}

int DocumentWindow::SetLayerEditLock(int index, int on, bool fromHistory)
{
    return ChangeLayerProperty(141, index, on, fromHistory);
}

int DocumentWindow::SetLayerMaskWithBelow(int index, int on, bool fromHistory)
{
    return ChangeLayerProperty(113, index, on, fromHistory);
}

int DocumentWindow::SetLayerProtectOpacity(int index, int on, bool fromHistory)
{
    return ChangeLayerProperty(114, index, on, fromHistory);
}

// The user command (not from history, the list unused) shows every other layer when none of them is
// visible and hides the visible ones otherwise, recording exactly the layers it changed; a replay
// sets the recorded layers to show. 0, -1 refused or nothing to change, 2 no memory for the record.
int DocumentWindow::SetOtherLayersVisible(int index, const KRArray<int>& recorded, bool show, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    index = ResolveLayerIndex(index);
    if (index < 0)
        return -1;
    if (!BeginLayerCommand())
        return -1;
    KRArray<int> changed;
    const KRArray<int>* list = &recorded;
    if (!fromHistory) {
        int target = 1;
        for (int j = 0; j < layers.GetCount(); j++) {
            if (j != index && layers[j]->visible)
                target = 0;
        }
        for (int j = 0; j < layers.GetCount(); j++) {
            if (j != index && int(layers[j]->visible != 0) != target && changed.Add(j) < 0)
                return 2;
        }
        if (changed.GetCount() == 0)
            return -1;
        KRHistoryData* entry = NewCommandEntry(this, kCommandOtherLayersVisible, index, 1 - target, 0, index, target, 0);
        if (!static_cast<CommandDocumentHistoryProc*>(entry->undoSteps[0])->values.Copy(changed) ||
            !static_cast<CommandDocumentHistoryProc*>(entry->redoSteps[0])->values.Copy(changed)) {
            delete entry;
            return 2;
        }
        PushHistory(entry, true);
        show = target != 0;
        list = &changed;
    }
    for (int k = 0; k < list->GetCount(); k++) {
        const int j = (*list)[k];
        if (j >= 0 && j < layers.GetCount())
            layers[j]->visible = show ? 1 : 0;
    }
    RefreshLayerList();
    const VMRect canvas(0, 0, width, height);
    if (CompositeRect(canvas, false, false, false, 0, nullptr, 0, true, true) == 0)
        PresentRect(nullptr, &canvas, true, true, true, false, true);
    RefreshPreview();
    return 0;
}

// subLayer -1 groups the layer at index with the current layer; otherwise the sub-layer of the
// layer at index with the current layer's current sub-layer. A group below 0 decides: a layer
// already in the reference's group leaves it, else it joins the reference's group, else both get a
// new group (two entries, one per layer changed). 0, or -1 refused or nothing to group with.
int DocumentWindow::SetLayerGroup(int index, int subLayer, int group, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (index < 0) {
        index = currentLayer < 0 ? -1 : currentLayer;
        subLayer = -2;
    }
    if (index < 0 || index >= layers.GetCount() || !layers[index] || !layers[index]->HasPixels())
        return -1;
    LayerObject* owner = layers[index];
    LayerObject* target = owner;
    LayerObject* reference = ResolveLayerIndex(-1) >= 0 ? layers[currentLayer] : nullptr;
    if (subLayer != -1) {
        if (subLayer < -1)
            subLayer = owner->GetCurrentSubLayer();
        if (subLayer < 0 || subLayer >= owner->GetSubLayerCount())
            return -1;
        target = owner->GetSubLayer(subLayer);
        if (!target || !target->HasPixels())
            return -1;
        reference = reference ? reference->GetSubLayer(reference->GetCurrentSubLayer()) : nullptr;
    }
    if (!reference || !reference->HasPixels())
        return -1;
    if (!BeginLayerCommand())
        return -1;
    const int targetGroup = target->GetGroup();
    const int referenceGroup = reference->GetGroup();
    int second = -1;
    if (group < 0) {
        if (targetGroup != 0 && targetGroup == referenceGroup) {
            group = 0;
        } else if (target == reference) {
            return -1;
        } else if (referenceGroup > 0) {
            group = referenceGroup;
        } else if (subLayer >= 0) {
            group = GetFreeSubLayerGroup(currentLayer);
            second = layers[currentLayer]->GetCurrentSubLayer();
        } else {
            group = GetFreeLayerGroup();
            second = currentLayer;
        }
    }
    if (!fromHistory) {
        PushHistory(NewCommandEntry(this, kCommandLayerGroup, index, subLayer, targetGroup, index, subLayer, group),
                    true);
        if (second >= 0 && subLayer >= 0)
            PushHistory(NewCommandEntry(this, kCommandLayerGroup, index, second, referenceGroup, index, second, group),
                        true);
        else if (second >= 0)
            PushHistory(NewCommandEntry(this, kCommandLayerGroup, second, -1, referenceGroup, second, -1, group), true);
    }
    static_cast<LayerObjectDraw*>(target)->group = group;
    if (second >= 0)
        static_cast<LayerObjectDraw*>(reference)->group = group;
    RefreshLayerList();
    return 0;
}
