/*
 * Implements the user's edits of a camera layer: its grid settings, guide lines, camera position
 * and mode, and its list of camera sets. An edit checks its input, packs the old and new values
 * into fixed-size command blocks, records them as undo and redo steps, and then applies the new
 * block through the layer's command handler, so that a refused step leaves the layer as it was.
 * Inserting a set runs the other way round and takes the set out again on failure. Quick repeats
 * of a grid value or mode change are folded into the newest history entry. A result of -1 means
 * that nothing was changed.
 */
#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/value/VMStringChars.h"

namespace {

constexpr int kYes = 6;
// Serves both as the number given to ShowError and as the result code of a refused edit. It must
// stay nonzero, because callers stop on any nonzero result before they apply a change.
constexpr int kMemoryMessage = 2;

// A zero-filled command block with values written at byte offsets.
struct Block {
    // The zero fill matters: Name relies on it for the terminating zero, and SetPosition compares
    // whole blocks byte by byte, unused bytes included.
    uint8_t bytes[CameraLayerObject::kBlockSize] = {};

    // Returns the block itself so that writes can be chained. A temporary Block lives until the
    // end of the full expression, so its bytes may be passed straight into a call but not kept
    // after it. The offset is not checked against kBlockSize.
    Block& Int(int offset, int32_t value)
    {
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
    Block& Double(int offset, double value)
    {
        std::memcpy(bytes + offset, &value, sizeof value);
        return *this;
    }
    // The name cut to at most 20 bytes on a character boundary, then its terminating zero.
    Block& Name(const KRString& name)
    {
        const auto* text = reinterpret_cast<const uint8_t*>(name.GetData());
        // A name without data counts as empty and leaves the block all zero.
        const int length = text ? name.GetLength() : 0;
        int kept = 0;
        while (kept < length && text[kept] != 0) {
            const int step = VMStringChars::CharLength(text, kept, length);
            // Stops before a character that would not fit whole: with 19 bytes kept and a limit of
            // 20, a two-byte character would make 21, so the name ends at 19.
            if (kept + step > CameraLayerObject::kMaxSetName)
                break;
            kept += step;
        }
        if (kept > 0)
            std::memcpy(bytes, text, static_cast<size_t>(kept));
        return *this;
    }
};

// Copies the value out, so the block needs no particular alignment.
int32_t IntAt(const void* block, int offset)
{
    int32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + offset, sizeof value);
    return value;
}

bool SameInt(const uint8_t* a, const uint8_t* b)
{
    return IntAt(a, 0) == IntAt(b, 0);
}

// Compares the axis at byte 0 and the count at byte 4.
bool SameLineCount(const uint8_t* a, const uint8_t* b)
{
    return IntAt(a, 0) == IntAt(b, 0) && IntAt(a, 4) == IntAt(b, 4);
}

bool SameSpacing(const uint8_t* a, const uint8_t* b)
{
    double x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return std::fabs(x - y) < 1e-6;
}

// Compares truth values, so 1 and 2 are equal. The old block carries the stored flag as it is,
// while the new one holds 0 or 1.
bool SameFlag(const uint8_t* a, const uint8_t* b)
{
    return (IntAt(a, 0) != 0) == (IntAt(b, 0) != 0);
}

const char kModeQuestion[] = "パースモードに戻るとカメラ情報が初期化されます。\nよろしいですか？";
const char kModeCaption[] = "変更の確認";
const char kNamePrompt[] = "名前を入力してください";

} // namespace

// Returns the code even when there is no main window to show the message, so callers can return
// this result directly.
int CameraLayerObject::MemoryRefused()
{
    if (MainWindow* main = GetMainWindow())
        main->ShowError(kMemoryMessage);
    return kMemoryMessage;
}

// A layer outside a document has no history: its edits apply without a step.
int CameraLayerObject::Record(int undoCommand, const void* undoBlock, void* undoData, int redoCommand,
                              const void* redoBlock, void* redoData, int undoIndex, int redoIndex)
{
    // Both data blocks are handed over with the call and callers do not free them afterwards, so
    // without a history to hold them they are released here.
    if (!owner) {
        FreePixelMemory(undoData);
        FreePixelMemory(redoData);
        return 0;
    }
    const int result = owner->RecordExLayerEdit(this, undoCommand, undoIndex, undoBlock, undoData, redoCommand,
                                                redoIndex, redoBlock, redoData);
    // Only the memory code counts as a failure. Any other result becomes 0, and the caller goes on
    // to apply its change.
    return result == kMemoryMessage ? MemoryRefused() : 0;
}

// Records an edit whose solving also changes the grid, by adding a second undo record that holds
// the grid as it is now. It must therefore run before the edit is applied.
int CameraLayerObject::RecordSolvingEdit(int undoCommand, const void* undoBlock, void* undoData, int redoCommand,
                                         const void* redoBlock)
{
    CameraSet* set = GetCameraSet();
    void* grid = set ? set->SaveGridBlock() : nullptr;
    if (!grid) {
        // Record, which would have taken this data over, is not reached on this path.
        FreePixelMemory(undoData);
        return MemoryRefused();
    }
    // Remembered to tell afterwards whether Record really pushed an entry; index 0 is the newest.
    KRHistoryData* newestBefore = owner && owner->history.GetCount() > 0 ? owner->history.GetEntry(0) : nullptr;
    const int result = Record(undoCommand, undoBlock, undoData, redoCommand, redoBlock, nullptr, current, current);
    if (result) {
        // The undo data went to Record, so only the grid is still held here.
        FreePixelMemory(grid);
        return result;
    }
    KRHistoryData* entry = owner && owner->history.GetCount() > 0 ? owner->history.GetEntry(0) : nullptr;
    // The grid may only join the entry just pushed. Without the comparison it could end up in an
    // older, unrelated edit.
    auto* undo = entry && entry != newestBefore && entry->undoSteps.GetCount() == 1
                     ? dynamic_cast<ExLayerDocumentHistoryProc*>(entry->undoSteps[0])
                     : nullptr;
    if (!undo) {
        // Nothing was pushed (a layer outside a document, or a document without history).
        FreePixelMemory(grid);
        return 0;
    }
    auto* restore = new ExLayerDocumentHistoryProc(owner);
    restore->layer = undo->layer;
    restore->value1 = kCameraGridSnapshot;
    restore->value2 = current;
    // From here on the record holds the grid, which is why the failure path deletes the record and
    // does not free the grid itself.
    restore->AdoptSaved(grid);
    if (!restore->SetState(Block().bytes, kBlockSize)) {
        delete restore;
        // The caller will not apply the edit after a failure, so its entry must not stay in the
        // history.
        owner->RemoveHistory(entry);
        return MemoryRefused();
    }
    // The grid record goes in second; FoldableUndo expects the command at index 0 and the grid at
    // index 1.
    entry->undoSteps.Add(restore);
    return 0;
}

// The newest entry folds an edit when nothing was undone since, it was pushed within the fold time,
// and it is exactly one undo and one redo record of this command for this layer and set; line counts
// fold only for the same axis.
ExLayerDocumentHistoryProc* CameraLayerObject::FoldableUndo(int command, const uint8_t* block,
                                                            ExLayerDocumentHistoryProc** redo)
{
    if (!owner || owner->history.position != 0 || owner->history.GetCount() == 0)
        return nullptr;
    // The unsigned 32-bit difference stays right when the tick count wraps: a push at 0xFFFFFFF0
    // and a call at 0x10 are 32 ms apart.
    if (static_cast<uint32_t>(AppGetTickCount() - owner->lastPushTime) > kFoldMilliseconds)
        return nullptr;
    KRHistoryData* newest = owner->history.GetEntry(0);
    const int undoCount = newest->undoSteps.GetCount();
    if (undoCount < 1 || undoCount > 2 || newest->redoSteps.GetCount() != 1)
        return nullptr;
    auto* undoStep = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->undoSteps[0]);
    auto* redoStep = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->redoSteps[0]);
    // History records name a layer by its position in the document, so the search yields the
    // number to compare with.
    const int index = owner->layers.Find(this);
    if (!undoStep || !redoStep || index < 0)
        return nullptr;
    // A second undo record can only be the grid a solving edit keeps.
    if (undoCount == 2) {
        auto* grid = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->undoSteps[1]);
        if (!grid || grid->layer != index || grid->value1 != kCameraGridSnapshot)
            return nullptr;
    }
    for (ExLayerDocumentHistoryProc* step : {undoStep, redoStep}) {
        // The length check protects the later reads of the state, which assume a full command
        // block.
        if (step->layer != index || step->value1 != command || step->value2 != current || !step->state ||
            step->stateLength < kBlockSize)
            return nullptr;
    }
    // For this command the first integer is the axis.
    if (command == kCameraLineCount && IntAt(undoStep->state, 0) != IntAt(block, 0))
        return nullptr;
    *redo = redoStep;
    // The redo pointer is set only when an undo record is returned.
    return undoStep;
}

// A change back to the step's starting value takes the step away; any other value becomes the step's
// new redo value.
int CameraLayerObject::SetGridValue(int command, const uint8_t* oldBlock, const uint8_t* newBlock,
                                    bool (*equal)(const uint8_t*, const uint8_t*))
{
    // Example: the planes value goes from 1 to 3 and soon after to 7. The first change records
    // undo 1 and redo 3, the second only replaces the redo value with 7, and one undo leads back
    // to 1. A quick return to 1 removes the entry instead.
    ExLayerDocumentHistoryProc* redo = nullptr;
    if (ExLayerDocumentHistoryProc* undo = FoldableUndo(command, newBlock, &redo)) {
        if (equal(static_cast<const uint8_t*>(undo->state), newBlock)) {
            // Returns without ApplyCommand, so putting the starting value back is left to this
            // cancel.
            owner->CancelLastExLayerEdit(this);
            return 0;
        }
        if (!redo->SetState(newBlock, kBlockSize))
            return MemoryRefused();
    } else if (const int result = Record(command, oldBlock, nullptr, command, newBlock, nullptr, current, current)) {
        return result;
    }
    ApplyCommand(command, current, newBlock, nullptr, 0, false);
    return 0;
}

// Accepts a three-bit value, 0 to 7. An unchanged value gives -1 and leaves no step.
int CameraLayerObject::SetGridPlanes(int bits)
{
    CameraSet* set = GetCameraSet();
    if (!set || bits < 0 || bits > 7 || bits == set->gridPlanes)
        return -1;
    return SetGridValue(kCameraGridPlanes, Block().Int(0, set->gridPlanes).bytes, Block().Int(0, bits).bytes,
                        SameInt);
}

int CameraLayerObject::SetGridLinked(bool linked)
{
    CameraSet* set = GetCameraSet();
    if (!set || (set->gridLinked != 0) == linked)
        return -1;
    return SetGridValue(kCameraGridLinked, Block().Int(0, set->gridLinked).bytes, Block().Int(0, linked).bytes,
                        SameFlag);
}

// The axis travels in both blocks beside the count, so that undo and redo know which count to set
// and folding can tell the axes apart.
int CameraLayerObject::SetGridLineCount(int axis, int count)
{
    CameraSet* set = GetCameraSet();
    if (!set || axis < 0 || axis > 2 || count < CameraSet::kMinLineCount || count > CameraSet::kMaxLineCount ||
        count == set->gridLineCounts[axis])
        return -1;
    return SetGridValue(kCameraLineCount, Block().Int(0, axis).Int(4, set->gridLineCounts[axis]).bytes,
                        Block().Int(0, axis).Int(4, count).bytes, SameLineCount);
}

int CameraLayerObject::SetGridSpacing(double spacing)
{
    CameraSet* set = GetCameraSet();
    // Written as a negated range test so that NaN is refused too, since its comparisons are false.
    // A difference below 1e-6 counts as no change, the same tolerance SameSpacing uses.
    if (!set || !(spacing >= CameraSet::kMinSpacing && spacing <= CameraSet::kMaxSpacing) ||
        std::fabs(spacing - set->gridSpacing) < 1e-6)
        return -1;
    return SetGridValue(kCameraSpacing, Block().Double(0, set->gridSpacing).bytes, Block().Double(0, spacing).bytes,
                        SameSpacing);
}

int CameraLayerObject::SetCurrentSetName()
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    // The name is passed on as a plain character pointer without a length, so it has to end in a
    // zero.
    set->name.Terminate();
    const KRString entered = AppRunNameEntry(GetMainWindow(), nullptr, set->name.GetData(), kNamePrompt, 1,
                                             kMaxSetName);
    // A result without data leaves the name alone. An empty text that does have data goes on and
    // can clear the name.
    if (!entered.GetData())
        return -1;
    // Lengths are compared first, so memcmp stays inside both names and is skipped for empty ones.
    if (entered.GetLength() == set->name.GetLength() &&
        (entered.GetLength() == 0 ||
         std::memcmp(entered.GetData(), set->name.GetData(), static_cast<size_t>(entered.GetLength())) == 0))
        return -1;
    const Block before = Block().Name(set->name);
    const Block after = Block().Name(entered);
    if (const int result = Record(kCameraSetName, before.bytes, nullptr, kCameraSetName, after.bytes, nullptr,
                                  current, current))
        return result;
    ApplyCommand(kCameraSetName, current, after.bytes, nullptr, 0, false);
    return 0;
}

// Leaving an edited free camera for the perspective one loses it, so the user is asked first; the
// camera then goes into the undo step, which also marks the set as edited again.
int CameraLayerObject::SetCurrentMode(int newMode)
{
    CameraSet* set = GetCameraSet();
    if (!set || newMode < kCameraSetPerspective || newMode > kCameraSetFree || set->mode == newMode)
        return -1;
    void* camera = nullptr;
    // Other mode changes, and leaving a free camera that was not edited, go ahead without a
    // question.
    const bool asked = set->mode == kCameraSetFree && newMode == kCameraSetPerspective && set->freeEdited;
    if (asked) {
        if (AppShowMessageBox(GetMainWindow(), true, kModeQuestion, kModeCaption, kKRMsgBoxYesNo, 2, nullptr,
                              nullptr, -1) != kYes)
            return -1;
        // Saved before anything is recorded, so running out of memory here leaves both mode and
        // history unchanged.
        camera = CameraSet::SaveCameraBlock(set->camera);
        if (!camera)
            return MemoryRefused();
    }
    // Byte 0 holds the mode and byte 4 the edited mark: 1 for undo and 0 for redo when the
    // question was asked, -1 in both when it was not.
    const Block before = Block().Int(0, set->mode).Int(4, asked ? 1 : -1);
    const Block after = Block().Int(0, newMode).Int(4, asked ? 0 : -1);
    ExLayerDocumentHistoryProc* redo = nullptr;
    ExLayerDocumentHistoryProc* undo = FoldableUndo(kCameraMode, after.bytes, &redo);
    // True for a quick switch there and back: the newest step started from the mode now wanted. A
    // step that keeps a saved camera is not taken back this way.
    if (undo && !undo->saved && IntAt(undo->state, 0) == newMode) {
        // The step is taken back whole, with the grid a return to perspective kept in it.
        FreePixelMemory(camera);
        KRHistoryData* newest = owner->history.GetEntry(0);
        // The entry has to be undone while it is still in the history; removing it first would
        // lose the records that restore the mode.
        owner->UndoHistoryData(newest);
        owner->RemoveHistory(newest);
        return 1;
    }
    // A set going back to perspective is solved, which puts its grid back to the defaults.
    const int result = newMode == kCameraSetPerspective
                           ? RecordSolvingEdit(kCameraMode, before.bytes, camera, kCameraMode, after.bytes)
                           : Record(kCameraMode, before.bytes, camera, kCameraMode, after.bytes, nullptr, current,
                                    current);
    if (result)
        return result;
    ApplyCommand(kCameraMode, current, after.bytes, nullptr, 0, false);
    return 1;
}

// Undo and redo use different commands: undo puts back a snapshot of the whole grid, while redo
// carries just the plane number, -1 to 2, and resets again.
int CameraLayerObject::ResetGridCommand(int plane)
{
    CameraSet* set = GetCameraSet();
    if (!set || plane < -1 || plane > 2)
        return -1;
    void* snapshot = set->SaveGridBlock();
    if (!snapshot)
        return MemoryRefused();
    const Block after = Block().Int(0, plane);
    if (const int result =
            Record(kCameraGridSnapshot, nullptr, snapshot, kCameraResetGrid, after.bytes, nullptr, current, current))
        return result;
    ApplyCommand(kCameraResetGrid, current, after.bytes, nullptr, 0, false);
    return 0;
}

// Undo needs two snapshots, the guide lines saved here and the grid that RecordSolvingEdit adds.
int CameraLayerObject::ResetGuideLinesCommand(int handle, bool pair)
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    void* snapshot = set->SaveGuideBlock();
    if (!snapshot)
        return MemoryRefused();
    const Block after = Block().Int(0, handle).Int(4, pair ? 1 : 0);
    if (const int result = RecordSolvingEdit(kCameraGuideSnapshot, nullptr, snapshot, kCameraResetGuideLines,
                                             after.bytes))
        return result;
    ApplyCommand(kCameraResetGuideLines, current, after.bytes, nullptr, 0, false);
    return 0;
}

int CameraLayerObject::SetPosition(const KRVector3Dbl& position, const KRVector3Dbl (&origins)[3])
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    const auto fill = [](const KRVector3Dbl& p, const KRVector3Dbl (&o)[3]) {
        Block block;
        const KRVector3Dbl* points[4] = {&p, &o[0], &o[1], &o[2]};
        // Each point takes three doubles, 24 bytes: the position starts at 0 and the origins at
        // 24, 48 and 72. For i = 2, y lies at 24 * 2 + 8 = 56. The block must hold at least 96
        // bytes.
        for (int i = 0; i < 4; i++)
            block.Double(24 * i, points[i]->x).Double(24 * i + 8, points[i]->y).Double(24 * i + 16, points[i]->z);
        return block;
    };
    const Block before = fill(set->position, set->gridOrigins);
    const Block after = fill(position, origins);
    // An exact byte comparison without tolerance, so even a tiny move counts as an edit.
    if (std::memcmp(before.bytes, after.bytes, sizeof before.bytes) == 0)
        return -1;
    if (const int result = RecordSolvingEdit(kCameraPosition, before.bytes, nullptr, kCameraPosition, after.bytes))
        return result;
    ApplyCommand(kCameraPosition, current, after.bytes, nullptr, 0, false);
    return 0;
}

int CameraLayerObject::AddSet()
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    // This set exists only to be written into a record; the one that stays in the layer is built
    // from that record.
    auto* made = new CameraSet(owner, MakeUniqueName().GetData());
    made->AddRef();
    void* record = made->SaveToBlock();
    made->Release();
    return InsertRecordedSet(record);
}

int CameraLayerObject::DuplicateSet()
{
    CameraSet* set = GetCameraSet();
    // A failed save gives a null record, which InsertRecordedSet reports.
    return set ? InsertRecordedSet(set->SaveToBlock()) : -1;
}

// The new set is inserted from its record, as the redo inserts it, so that both give the same bytes.
// A refused step takes the set out again.
int CameraLayerObject::InsertRecordedSet(void* record)
{
    if (!record)
        return MemoryRefused();
    const int index = current + 1;
    const int before = current;
    // The record is still needed after this call, as the redo data below.
    OnToolCommand(kCameraInsertSet, index, nullptr, 0, record, PixelMemorySize(record), false);
    // Confirms that the insertion took place: the list must reach the new index and the current
    // set must have moved to it. Otherwise nothing is recorded.
    if (sets.GetCount() <= index || current != index) {
        FreePixelMemory(record);
        return -1;
    }
    const Block none;
    // Both steps carry the index of the new set: with set 0 current, undo deletes set 1 and redo
    // inserts it there again from the record.
    if (const int result = Record(kCameraDeleteSet, none.bytes, nullptr, kCameraInsertSet, none.bytes, record, index,
                                  index)) {
        // The set is already in the list at this point, so the list and the current index are put
        // back by hand.
        sets.RemoveAt(index, 1);
        current = before;
        RefreshToolWindow(true);
        return result;
    }
    return 0;
}

int CameraLayerObject::DeleteSet()
{
    CameraSet* set = GetCameraSet();
    // The last remaining set cannot be deleted.
    if (!set || sets.GetCount() < 2)
        return -1;
    // The whole set is saved before it goes, because undo inserts it again from this record.
    void* record = set->SaveToBlock();
    if (!record)
        return MemoryRefused();
    const Block none;
    if (const int result =
            Record(kCameraInsertSet, none.bytes, record, kCameraDeleteSet, none.bytes, nullptr, current, current))
        return result;
    ApplyCommand(kCameraDeleteSet, current, none.bytes, nullptr, 0, false);
    return 0;
}

int CameraLayerObject::MoveSet(bool up)
{
    if (!GetCameraSet())
        return -1;
    // The target is clamped to the list, so a move past either end becomes no move: with three
    // sets and set 2 current, down gives 3, clamped to 2, and the result is -1.
    int to = up ? current - 1 : current + 1;
    if (to < 0)
        to = 0;
    if (to > sets.GetCount() - 1)
        to = sets.GetCount() - 1;
    if (to == current)
        return -1;
    const int from = current;
    // A step's index says where the set is when the step runs, and its block where it goes. Moving
    // from 2 to 1 records undo at index 1 with target 2, and redo at index 2 with target 1.
    if (const int result = Record(kCameraMoveSet, Block().Int(0, from).bytes, nullptr, kCameraMoveSet,
                                  Block().Int(0, to).bytes, nullptr, to, from))
        return result;
    ApplyCommand(kCameraMoveSet, from, Block().Int(0, to).bytes, nullptr, 0, false);
    return 0;
}
