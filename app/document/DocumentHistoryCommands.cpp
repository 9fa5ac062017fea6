/*
 * Replays document commands for undo and redo by switching on a stored command id and calling the
 * matching DocumentWindow method. The redo record runs the command again and the undo record runs
 * its inverse, and both read three 64-bit arguments whose meaning depends on the id and often on a
 * sign. Some ids keep a layer or text object in an argument as a plain integer, so
 * HeldLayerArgument and OwnsHeldObject must agree with how Execute reads that argument, or a
 * number would be released as an object. Positive results are shown as messages, and the record
 * still succeeds.
 */
#include "app/document/DocumentHistoryCommands.h"

#include <string>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

namespace {

// These ids share one pattern: redo inserts the held layer at index A, undo deletes the layer at
// index A. Both Execute methods test this list before their switch, so an id added here never
// reaches its case there.
bool AddsLayer(int command)
{
    switch (command) {
    case 32836:
    case 32840:
    case 32877:
    case 32895:
    case 33023:
    case 33256:
    case 33259:
    case 33260: return true;
    default: return false;
    }
}

// Takes no reference; an argument of 0 comes back as null.
LayerObject* AsLayer(int64_t value)
{
    return reinterpret_cast<LayerObject*>(static_cast<intptr_t>(value));
}

template <typename T> T* AsObject(int64_t value)
{
    return reinterpret_cast<T*>(static_cast<intptr_t>(value));
}

// For indexes and small values only: a held pointer must go through AsLayer or AsObject, since
// narrowing to int can cut off its upper half.
int I(int64_t value)
{
    return static_cast<int>(value);
}

// Decodes an index stored as a negative number, which leaves the sign free to pick a variant:
// index 0 is stored as -1 and index 2 as -3, and Not(-3) gives -1 + 3 = 2.
int Not(int64_t value)
{
    return -1 - static_cast<int>(value);
}

// Zero and negative results stay silent, so callers can pass on whatever a document method
// answered.
void Show(int result)
{
    if (result > 0 && GetMainWindow())
        GetMainWindow()->ShowError(result);
}

// A name kept without its terminator (or with it): the block's bytes up to the first zero.
KRString SavedName(const void* saved, int length)
{
    if (!saved || length <= 0)
        return KRString("");
    const char* bytes = static_cast<const char*>(saved);
    int n = 0;
    while (n < length && bytes[n])
        n++;
    // The string is built from the counted bytes because the block may lack a terminator. A block
    // of 5 bytes holding "ab", a zero and two more bytes gives n = 2 and the name "ab".
    return KRString(std::string(bytes, static_cast<size_t>(n)).c_str());
}

} // namespace

// Stores the arguments as they come, without taking a reference. A layer goes in through HoldLayer
// instead, since ReleaseHeld later gives one reference back.
CommandHistoryRecord::CommandHistoryRecord(DocumentWindow* owner, int id, int64_t argA, int64_t argB, int64_t argC)
    : DocumentHistoryProc(owner), command(id), a(argA), b(argB), c(argC)
{
}

// Frees the saved block only. Held objects must already be gone, because the choice of argument is
// a pure virtual call that no longer works at this point; the derived destructors therefore call
// ReleaseHeld.
CommandHistoryRecord::~CommandHistoryRecord()
{
    FreePixelMemory(saved);
}

bool CommandHistoryRecord::IsEffective()
{
    return savedLength <= 0 || saved;
}

bool CommandHistoryRecord::SetSavedBlock(const void* bytes, int length)
{
    return ReplaceHistoryBlock(saved, savedLength, bytes, length);
}

// For some commands the slot depends on the sign of B, so B must be final before this is called. A
// command that keeps no layer ignores the call and takes no reference.
void CommandHistoryRecord::HoldLayer(LayerObject* layer)
{
    int64_t* slot = HeldLayerArgument();
    if (!slot)
        return;
    // The new reference is taken before the old one is released, so storing the same layer again
    // cannot destroy it in between.
    if (layer)
        layer->AddRef();
    if (LayerObject* old = AsLayer(*slot))
        old->Release();
    *slot = static_cast<int64_t>(reinterpret_cast<intptr_t>(layer));
}

// The caller gets no reference of its own; the layer lives on only as long as the record or
// someone else holds it.
LayerObject* CommandHistoryRecord::GetHeldLayer()
{
    int64_t* slot = HeldLayerArgument();
    return slot ? AsLayer(*slot) : nullptr;
}

void CommandHistoryRecord::ReleaseHeld()
{
    // Clearing the slot after the release makes a second call harmless.
    if (int64_t* slot = HeldLayerArgument()) {
        if (LayerObject* layer = AsLayer(*slot))
            layer->Release();
        *slot = 0;
    }
    // C is deleted through the function its maker supplied, because this code sees the text
    // classes only as untyped pointers.
    if (OwnsHeldObject() && c && releaseHeld)
        releaseHeld(AsObject<void>(c));
    if (OwnsHeldObject())
        c = 0;
}

// Runs here and not in the base destructor, so that the virtual calls inside ReleaseHeld still
// reach this class.
CommandDocumentHistoryProc::~CommandDocumentHistoryProc()
{
    ReleaseHeld();
    HoldMergedLayer(nullptr);
}

// Passing null just lets go of the current layer, as the destructor does. Taking the new reference
// first keeps a layer alive when it replaces itself.
void CommandDocumentHistoryProc::HoldMergedLayer(LayerObject* layer)
{
    if (layer)
        layer->AddRef();
    if (mergedLayer)
        mergedLayer->Release();
    mergedLayer = layer;
}

// Command 32872 keeps its layer in C because its B is the sub-layer index or, when negative, the
// sign for a whole layer.
int64_t* CommandDocumentHistoryProc::HeldLayerArgument()
{
    if (AddsLayer(command))
        return &b;
    return command == 32872 ? &c : nullptr;
}

bool CommandDocumentHistoryProc::OwnsHeldObject()
{
    return command == 115 || command == 116;
}

// Results are application messages shown here; a replayed command that fails does not stop the
// list, since what it reports is the document's own refusal, not a broken history.
bool CommandDocumentHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    DocumentWindow& d = *document;
    int r = 0;
    // Whatever command first made the layer, redo puts the held object back, so later records keep
    // working on the same layer object.
    if (AddsLayer(command)) {
        Show(d.InsertLayer(I(a), AsLayer(b), c == 0, true));
        return true;
    }
    switch (command) {
    case 110: r = d.MoveLayer(I(a), I(b), true); break;
    case 111: r = d.SetLayerOpacity(I(a), I(b), true); break;
    case 112: r = d.SetLayerBlendMode(I(a), I(b), true); break;
    case 113: r = d.SetLayerMaskWithBelow(I(a), I(b), true); break;
    case 114: r = d.SetLayerProtectOpacity(I(a), I(b), true); break;
    case 115: r = d.SetTextData(I(a), I(b), AsObject<TextData>(c), true); break;
    case 116: r = d.SetTextTransform(I(a), I(b), AsObject<TextTransform>(c), false, true); break;
    case 117: r = d.SetTextRasterized(I(a), I(b), true, c != 0, true); break;
    case 137: r = d.SetPathLayerRasterized(I(a), true, b != 0, true); break;
    case 141: r = d.SetLayerEditLock(I(a), I(b), true); break;
    case 142: r = d.SetSubLayerBlendMode(I(a), I(b), I(c), true); break;
    case 143: r = d.SetSubLayerOpacity(I(a), I(b), I(c), true); break;
    case 144: r = d.SetSubLayerMaskWithBelow(I(a), I(b), I(c), true); break;
    case 146: r = d.SetPathObjectRasterized(I(a), I(b), true, c != 0, true); break;
    case 157: r = d.SetSubLayerProtectOpacity(I(a), I(b), I(c), true); break;
    case 32772: r = d.RenameLayer(I(a), SavedName(saved, savedLength), true); break;
    case 32775: r = d.DeleteLayer(I(a), true, I(b), c == 0); break;
    case 32814: r = d.SelectAll(true); break;
    case 32817: r = d.Deselect(true); break;
    case 32818: r = d.InvertSelection(true); break;
    case 32819: r = d.BlurSelection(I(a), true); break;
    case 32832: r = d.CutOrCopy(I(a), I(b), true, true); break;
    case 32835: d.SelectLayer(I(a), 0, 0, 0); break;
    // A picks the variant: with A = 2 and B = 1, sub-layer 1 of layer 2 is merged down; with A =
    // -1 and B = 1, layer 1 itself is. Only the second form can use the kept merged layer.
    case 32855:
        if (a >= 0)
            r = d.MergeSubLayerDown(I(a), I(b), c, true);
        else
            r = mergedLayer ? d.RedoMergeLayerDown(I(b), c, mergedLayer) : d.MergeLayerDown(I(b), c, true);
        break;
    case 32858: r = d.SetLayerVisible(I(a), I(b), true); break;
    case 32864: r = d.SetOtherLayersVisible(I(a), values, b != 0, true); break;
    // The sign of A chooses between sub-layers and whole layers as above, but B is a flag here and
    // not an index.
    case 32867:
        if (a >= 0)
            r = d.MergeSubLayers(I(a), b != 0, c, true);
        else
            r = mergedLayer ? d.RedoMergeLayers(b != 0, c, mergedLayer) : d.MergeLayers(b != 0, c, true);
        break;
    // With A = 2 and B = -1 the held object goes back as layer 2; with A = 2 and B = 0 it becomes
    // sub-layer 0 of layer 2.
    case 32872:
        if (b < 0)
            r = d.InsertLayer(I(a), AsLayer(c), true, true);
        else
            r = d.InsertSubLayer(I(a), I(b), AsLayer(c), nullptr, true, nullptr, false);
        break;
    case 32874: r = d.SelectByLayerOpacity(I(a), I(b), I(c), true); break;
    case 32881:
        // c: 1 marks a live target as pixels first, 2 clears it whole whatever the selection.
        r = c == 2 ? d.EraseWhole(I(a), I(b)) : d.EraseSelection(I(a), I(b), c != 0, true);
        break;
    case 32899: r = d.RevertToTextLayer(I(a), I(b), true); break;
    case 32900: r = d.RevertTextTransform(I(a), I(b), true); break;
    case 32901: r = d.RevertTextPosition(I(a), I(b), true); break;
    // Takes the rasterised state from C, whereas 117 always sets it and uses C for the parameter
    // after it. 33024 and 33228 differ from 137 and 146 in the same way.
    case 32970: r = d.SetTextRasterized(I(a), I(b), c != 0, true, true); break;
    case 33000: r = d.SetLayerGroup(I(a), I(b), I(c), true); break;
    case 33012: r = d.ShrinkSelection(I(a), true); break;
    case 33014: r = d.ExpandSelection(I(a), true); break;
    case 33024: r = d.SetPathLayerRasterized(I(a), b != 0, true, true); break;
    case 33025: r = d.RevertPathLayer(I(a), true); break;
    case kCommandCanvasColor: d.SetCanvasColorFromHistory(static_cast<uint32_t>(a), b != 0); break;
    case 33214: r = d.RenameSubLayer(I(a), I(b), SavedName(saved, savedLength), true); break;
    case 33228: r = d.SetPathObjectRasterized(I(a), I(b), c != 0, true, true); break;
    case 33229: r = d.RevertPathObject(I(a), I(b), true); break;
    case 33231: r = d.MergeSubLayerDown(I(a), I(b), c, true); break;
    case 33247: r = d.DiscardSubLayers(I(a), true); break;
    // An id without a case changes nothing and counts as done.
    default: break;
    }
    Show(r);
    return true;
}

RestoreCommandDocumentHistoryProc::~RestoreCommandDocumentHistoryProc()
{
    ReleaseHeld();
}

// For the two merges, C is a layer only when B is an index to put it back at. With a negative B, C
// is the index of the merged result and must not be released as an object.
int64_t* RestoreCommandDocumentHistoryProc::HeldLayerArgument()
{
    if (command == 32775)
        return &b;
    if (((command == 32855 || command == 32867) && b >= 0) || command == 33231)
        return &c;
    return nullptr;
}

// Two more ids than in the redo record: undoing 32900 or 32901 needs the object kept in C, while
// redoing them needs only the indexes.
bool RestoreCommandDocumentHistoryProc::OwnsHeldObject()
{
    return command == 115 || command == 116 || command == 32900 || command == 32901;
}

bool RestoreCommandDocumentHistoryProc::Execute(void*, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    DocumentWindow& d = *document;
    int r = 0;
    // B is a plain number here, unlike in the redo record, where the same ids keep the layer in B.
    if (AddsLayer(command)) {
        Show(d.DeleteLayer(I(a), true, I(b), true));
        return true;
    }
    switch (command) {
    case 115: r = d.SetTextData(I(a), I(b), AsObject<TextData>(c), true); break;
    case 116: r = d.SetTextTransform(I(a), I(b), AsObject<TextTransform>(c), false, true); break;
    case 32900: r = d.SetTextTransform(I(a), I(b), AsObject<TextTransform>(c), true, true); break;
    case 117: r = d.SetTextRasterized(I(a), I(b), false, c != 0, true); break;
    case 137: r = d.SetPathLayerRasterized(I(a), false, b != 0, true); break;
    case 146: r = d.SetPathObjectRasterized(I(a), I(b), false, c != 0, true); break;
    case 32775: r = d.InsertLayer(I(a), AsLayer(b), true, true); break;
    case 32855:
    case 32867:
        // Each such record does one part of undoing a merge. A B of 0 or more puts a held layer
        // back at B; a negative B deletes the merged layer at C. With B = -3 and C = 1, layer 1 is
        // deleted and Not(-3) = 2 is passed along.
        if (a < 0) {
            r = b >= 0 ? d.InsertLayer(I(b), AsLayer(c), true, true) : d.DeleteLayer(I(c), true, Not(b), true);
        } else if (b >= 0) {
            r = d.InsertSubLayer(I(a), I(b), AsLayer(c), nullptr, true, nullptr, false);
        } else {
            r = d.DeleteSubLayer(I(a), I(c), true);
            // The recorded sub-layer is selected only after a negative result; a positive one is
            // kept so that its message is shown.
            if (r < 0)
                r = d.SelectSubLayer(I(a), Not(b));
        }
        break;
    // C is a number in this direction, not a layer: it is passed to DeleteLayer for a whole layer,
    // or names the sub-layer to select once sub-layer B is gone.
    case 32872:
        if (b < 0) {
            r = d.DeleteLayer(I(a), true, I(c), true);
        } else {
            r = d.DeleteSubLayer(I(a), I(b), true);
            if (r < 0)
                r = d.SelectSubLayer(I(a), I(c));
        }
        break;
    // Shows its own messages, so r stays 0 and nothing is shown twice.
    case 32901: RestoreTextPosition(); break;
    case 33231: r = d.InsertSubLayer(I(a), I(b), AsLayer(c), nullptr, true, nullptr, false); break;
    default: break;
    }
    Show(r);
    return true;
}

// The target must still be a text; anything else means the history no longer fits the document.
void RestoreCommandDocumentHistoryProc::RestoreTextPosition()
{
    DocumentWindow& d = *document;
    int index = I(a);
    int sub = I(b);
    // A negative A means the layer that is current when the undo runs, and its current sub-layer
    // then replaces the recorded B.
    if (index < 0) {
        index = d.currentLayer;
        if (index < 0 || index >= d.layers.GetCount())
            return;
        sub = d.layers[index]->GetCurrentSubLayer();
    }
    if (index >= d.layers.GetCount())
        return;
    LayerObject* target = d.layers[index];
    // -1 stands for the layer itself and anything lower, such as -2, for its current sub-layer. An
    // index outside the list leaves no target, and the method returns without a message.
    if (sub != -1) {
        if (sub < -1)
            sub = target->GetCurrentSubLayer();
        target = sub >= 0 && sub < target->GetSubLayerCount() ? target->GetSubLayer(sub) : nullptr;
    }
    if (!target)
        return;
    if (!target->IsText(false)) {
        Show(11);
        return;
    }
    // The adjustments must be on the text before UpdateTextLayer runs, which receives the
    // sub-layer index as resolved above.
    d.SetTextAdjustments(target, AsObject<void>(c));
    Show(d.UpdateTextLayer(index, sub));
}

void SetTargetRasterised(DocumentWindow* document, LayerObject* target, int layer, int subLayer, bool on)
{
    auto* owner = subLayer >= 0 && document && layer >= 0 && layer < document->layers.GetCount()
                      ? dynamic_cast<LayerObjectPath*>(document->layers[layer])
                      : nullptr;
    // The path layer is used only if its sub-layer at that index really is the target; otherwise
    // the flag is set on the target directly, so an index that does not match never marks another
    // path.
    if (owner && owner->GetSubLayer(subLayer) == target)
        owner->SetPathRasterised(subLayer, on);
    else if (target)
        target->SetRasterised(on);
}

RestoreCommandDocumentHistoryProc* MarkRasterisedWithRecords(DocumentWindow* document, LayerObject* target, int layer,
                                                             int subLayer, CommandDocumentHistoryProc** redo)
{
    if (!target)
        return nullptr;
    // The arguments follow the layout Execute reads: 117 and 146 take the sub-layer in B and a
    // flag in C, while 137 has no sub-layer and takes its flag in B.
    int command;
    int64_t b;
    int64_t c;
    if (target->IsText(false)) {
        command = 117;
        b = subLayer;
        c = 1;
    } else if (target->IsPathLayer(false)) {
        command = 137;
        b = 1;
        c = 0;
    } else if (target->IsPath(false)) {
        command = 146;
        b = subLayer;
        c = 1;
    } else {
        return nullptr;
    }
    // The mark is set at once; the records only repeat it or take it back later.
    SetTargetRasterised(document, target, layer, subLayer, true);
    // Both records carry the same arguments, because the direction lies in the class: the redo
    // record passes true for the mark and the undo record false. The caller owns both, and redo is
    // left unwritten when null is returned.
    if (redo)
        *redo = new CommandDocumentHistoryProc(document, command, layer, b, c);
    return new RestoreCommandDocumentHistoryProc(document, command, layer, b, c);
}
