#include <cmath>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/render3d/CameraLayerBlock.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/value/VMStringChars.h"

namespace {

constexpr int kYes = 6;
constexpr int kMemoryMessage = 2;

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

bool SameFlag(const uint8_t* a, const uint8_t* b)
{
    return (IntAt(a, 0) != 0) == (IntAt(b, 0) != 0);
}

const char kModeQuestion[] = "パースモードに戻るとカメラ情報が初期化されます。\nよろしいですか？";
const char kModeCaption[] = "変更の確認";
const char kNamePrompt[] = "名前を入力してください";

} // namespace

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
    if (!owner) {
        FreePixelMemory(undoData);
        FreePixelMemory(redoData);
        return 0;
    }
    const int result = owner->RecordExLayerEdit(this, undoCommand, undoIndex, undoBlock, undoData, redoCommand,
                                                redoIndex, redoBlock, redoData);
    return result == kMemoryMessage ? MemoryRefused() : 0;
}

// The newest entry folds an edit when nothing was undone since, it was pushed within the fold time,
// and it is exactly one undo and one redo record of this command for this layer and set; line counts
// fold only for the same axis.
ExLayerDocumentHistoryProc* CameraLayerObject::FoldableUndo(int command, const uint8_t* block,
                                                            ExLayerDocumentHistoryProc** redo)
{
    if (!owner || owner->history.position != 0 || owner->history.GetCount() == 0)
        return nullptr;
    if (static_cast<uint32_t>(AppGetTickCount() - owner->lastPushTime) > kFoldMilliseconds)
        return nullptr;
    KRHistoryData* newest = owner->history.GetEntry(0);
    if (newest->undoSteps.GetCount() != 1 || newest->redoSteps.GetCount() != 1)
        return nullptr;
    auto* undoStep = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->undoSteps[0]);
    auto* redoStep = dynamic_cast<ExLayerDocumentHistoryProc*>(newest->redoSteps[0]);
    const int index = owner->layers.Find(this);
    if (!undoStep || !redoStep || index < 0)
        return nullptr;
    for (ExLayerDocumentHistoryProc* step : {undoStep, redoStep}) {
        if (step->layer != index || step->value1 != command || step->value2 != current || !step->state ||
            step->stateLength < kBlockSize)
            return nullptr;
    }
    if (command == kCameraLineCount && IntAt(undoStep->state, 0) != IntAt(block, 0))
        return nullptr;
    // A guide-point drag folds only into the drag of the same point moving the same ends, a grid
    // drag only into one that moved the same origins.
    if (command == kCameraGuidePoints && std::memcmp(undoStep->state, block, 12) != 0)
        return nullptr;
    if (command == kCameraGridOrigin && IntAt(undoStep->state, 0) != IntAt(block, 0))
        return nullptr;
    *redo = redoStep;
    return undoStep;
}

// A change back to the step's starting value takes the step away; any other value becomes the step's
// new redo value.
int CameraLayerObject::SetGridValue(int command, const uint8_t* oldBlock, const uint8_t* newBlock,
                                    bool (*equal)(const uint8_t*, const uint8_t*))
{
    ExLayerDocumentHistoryProc* redo = nullptr;
    if (ExLayerDocumentHistoryProc* undo = FoldableUndo(command, newBlock, &redo)) {
        if (equal(static_cast<const uint8_t*>(undo->state), newBlock)) {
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

int CameraLayerObject::SetGridPlanes(int bits)
{
    CameraSet* set = GetCameraSet();
    if (!set || bits < 0 || bits > 7 || bits == set->gridPlanes)
        return -1;
    return SetGridValue(kCameraGridPlanes, CameraBlock().Int(0, set->gridPlanes).bytes, CameraBlock().Int(0, bits).bytes,
                        SameInt);
}

int CameraLayerObject::SetGridLinked(bool linked)
{
    CameraSet* set = GetCameraSet();
    if (!set || (set->gridLinked != 0) == linked)
        return -1;
    return SetGridValue(kCameraGridLinked, CameraBlock().Int(0, set->gridLinked).bytes, CameraBlock().Int(0, linked).bytes,
                        SameFlag);
}

int CameraLayerObject::SetGridLineCount(int axis, int count)
{
    CameraSet* set = GetCameraSet();
    if (!set || axis < 0 || axis > 2 || count < CameraSet::kMinLineCount || count > CameraSet::kMaxLineCount ||
        count == set->gridLineCounts[axis])
        return -1;
    return SetGridValue(kCameraLineCount, CameraBlock().Int(0, axis).Int(4, set->gridLineCounts[axis]).bytes,
                        CameraBlock().Int(0, axis).Int(4, count).bytes, SameLineCount);
}

int CameraLayerObject::SetGridSpacing(double spacing)
{
    CameraSet* set = GetCameraSet();
    if (!set || !(spacing >= CameraSet::kMinSpacing && spacing <= CameraSet::kMaxSpacing) ||
        std::fabs(spacing - set->gridSpacing) < 1e-6)
        return -1;
    return SetGridValue(kCameraSpacing, CameraBlock().Double(0, set->gridSpacing).bytes, CameraBlock().Double(0, spacing).bytes,
                        SameSpacing);
}

int CameraLayerObject::SetCurrentSetName()
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    set->name.Terminate();
    const KRString entered = AppRunNameEntry(GetMainWindow(), nullptr, set->name.GetData(), kNamePrompt, 1,
                                             kMaxSetName);
    if (!entered.GetData())
        return -1;
    if (entered.GetLength() == set->name.GetLength() &&
        (entered.GetLength() == 0 ||
         std::memcmp(entered.GetData(), set->name.GetData(), static_cast<size_t>(entered.GetLength())) == 0))
        return -1;
    const CameraBlock before = CameraBlock().Name(set->name);
    const CameraBlock after = CameraBlock().Name(entered);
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
    const bool asked = set->mode == kCameraSetFree && newMode == kCameraSetPerspective && set->freeEdited;
    if (asked && AppShowMessageBox(GetMainWindow(), true, kModeQuestion, kModeCaption, kKRMsgBoxYesNo, 2, nullptr,
                                   nullptr, -1) != kYes)
        return -1;
    // The undo gives back the camera it asked about and the grid a solve may reset.
    void* camera = asked ? set->SaveCameraAndGridBlock() : set->SaveGridBlock();
    if (!camera)
        return MemoryRefused();
    const CameraBlock before = CameraBlock().Int(0, set->mode).Int(4, asked ? 1 : -1);
    const CameraBlock after = CameraBlock().Int(0, newMode).Int(4, asked ? 0 : -1);
    ExLayerDocumentHistoryProc* redo = nullptr;
    ExLayerDocumentHistoryProc* undo = FoldableUndo(kCameraMode, after.bytes, &redo);
    if (undo && IntAt(undo->state, 4) != 1 && IntAt(undo->state, 0) == newMode) {
        FreePixelMemory(camera);
        owner->CancelLastExLayerEdit(this);
        return 1;
    }
    if (const int result = Record(kCameraMode, before.bytes, camera, kCameraMode, after.bytes, nullptr, current,
                                  current))
        return result;
    ApplyCommand(kCameraMode, current, after.bytes, nullptr, 0, false);
    return 1;
}

int CameraLayerObject::ResetGridCommand(int plane)
{
    CameraSet* set = GetCameraSet();
    if (!set || plane < -1 || plane > 2)
        return -1;
    void* snapshot = set->SaveGridBlock();
    if (!snapshot)
        return MemoryRefused();
    const CameraBlock after = CameraBlock().Int(0, plane);
    if (const int result =
            Record(kCameraGridSnapshot, nullptr, snapshot, kCameraResetGrid, after.bytes, nullptr, current, current))
        return result;
    ApplyCommand(kCameraResetGrid, current, after.bytes, nullptr, 0, false);
    return 0;
}

int CameraLayerObject::ResetGuideLinesCommand(int handle, bool pair)
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    void* snapshot = set->SaveGuideAndGridBlock();
    if (!snapshot)
        return MemoryRefused();
    const CameraBlock after = CameraBlock().Int(0, handle).Int(4, pair ? 1 : 0);
    if (const int result = Record(kCameraGuideSnapshot, nullptr, snapshot, kCameraResetGuideLines, after.bytes,
                                  nullptr, current, current))
        return result;
    ApplyCommand(kCameraResetGuideLines, current, after.bytes, nullptr, 0, false);
    return 0;
}

int CameraLayerObject::SetPosition(const KRVector3Dbl& position, const KRVector3Dbl (&origins)[3], bool recordUnchanged)
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    const auto fill = [](const KRVector3Dbl& p, const KRVector3Dbl (&o)[3]) {
        CameraBlock block;
        const KRVector3Dbl* points[4] = {&p, &o[0], &o[1], &o[2]};
        for (int i = 0; i < 4; i++)
            block.Double(24 * i, points[i]->x).Double(24 * i + 8, points[i]->y).Double(24 * i + 16, points[i]->z);
        return block;
    };
    const CameraBlock before = fill(set->position, set->gridOrigins);
    const CameraBlock after = fill(position, origins);
    if (!recordUnchanged && std::memcmp(before.bytes, after.bytes, sizeof before.bytes) == 0)
        return -1;
    void* grid = set->SaveGridBlock();
    if (!grid)
        return MemoryRefused();
    if (const int result = Record(kCameraPosition, before.bytes, grid, kCameraPosition, after.bytes, nullptr,
                                  current, current))
        return result;
    ApplyCommand(kCameraPosition, current, after.bytes, nullptr, 0, false);
    return 0;
}

int CameraLayerObject::AddSet()
{
    CameraSet* set = GetCameraSet();
    if (!set)
        return -1;
    auto* made = new CameraSet(owner, MakeUniqueName().GetData());
    made->AddRef();
    void* record = made->SaveToBlock();
    made->Release();
    return InsertRecordedSet(record);
}

int CameraLayerObject::DuplicateSet()
{
    CameraSet* set = GetCameraSet();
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
    OnToolCommand(kCameraInsertSet, index, nullptr, 0, record, PixelMemorySize(record), false);
    if (sets.GetCount() <= index || current != index) {
        FreePixelMemory(record);
        return -1;
    }
    const CameraBlock none;
    if (const int result = Record(kCameraDeleteSet, none.bytes, nullptr, kCameraInsertSet, none.bytes, record, index,
                                  index)) {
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
    if (!set || sets.GetCount() < 2)
        return -1;
    void* record = set->SaveToBlock();
    if (!record)
        return MemoryRefused();
    const CameraBlock none;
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
    int to = up ? current - 1 : current + 1;
    if (to < 0)
        to = 0;
    if (to > sets.GetCount() - 1)
        to = sets.GetCount() - 1;
    if (to == current)
        return -1;
    const int from = current;
    if (const int result = Record(kCameraMoveSet, CameraBlock().Int(0, from).bytes, nullptr, kCameraMoveSet,
                                  CameraBlock().Int(0, to).bytes, nullptr, to, from))
        return result;
    ApplyCommand(kCameraMoveSet, from, CameraBlock().Int(0, to).bytes, nullptr, 0, false);
    return 0;
}
