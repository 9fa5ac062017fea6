#pragma once

#include <cstdint>

#include "app/render3d/CameraSet.h"
#include "app/render3d/LayerObjectEx.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRPtrArray.h"

class CameraToolWindow;
class ExLayerDocumentHistoryProc;

// The commands of the camera layer: its tool window, its context menu and its undo records all
// change it through OnToolCommand with one of these and a 128-byte parameter block.
enum CameraLayerCommand : int32_t {
    kCameraInsertSet = 0,
    kCameraSetName = 1,
    kCameraDeleteSet = 2,
    kCameraMoveSet = 3,
    kCameraReplaceSet = 4,
    kCameraMode = 5,
    kCameraGridPlanes = 6,
    kCameraGridLinked = 7,
    kCameraLineCount = 8,
    kCameraSpacing = 9,
    kCameraGridOrigin = 10,
    kCameraResetGrid = 11,
    kCameraGridSnapshot = 12,
    kCameraGuidePoints = 13,
    kCameraResetGuideLines = 14,
    kCameraGuideSnapshot = 15,
    kCameraPosition = 16,
    kCameraCamera = 17,
};

// The extension layer that holds perspective camera presets: a list of camera sets of which one is
// current, drawn over the canvas as its grid and guide handles. Every change goes through a command;
// the edit operations record each as one undo step, folding quick repeats of the same setting.
class CameraLayerObject : public LayerObjectEx {
public:
    // A layer with one new set named "カメラ1" (or the next free number).
    CameraLayerObject(DocumentWindow* owner, const char* name, ExLayerProcess* process);
    ~CameraLayerObject() override;

    void Clear() override;
    uint32_t GetTypeTag() override;
    KRString GetDisplayName() override;
    // A new camera layer of the same owner, name and process holding copies of the sets; the content
    // flag is the sub-layer flag, as for the other extension layers.
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteBody(KRFile* stream) override;
    // Query 0 with argument 0: the current set; anything else: null.
    void* QueryByTag(int query, intptr_t argument) override;
    void DrawOverlay(int mode, const VMRect* clip) override;
    bool OnToolCommand(int64_t command, int64_t index, const void* block, int blockLength, const void* data,
                       int dataLength, bool fromHistory) override;
    bool EnumGuidePoints(ExLayerPointCallback callback, void* user) override;
    bool EnumLayerProcessGuidePoints(ExLayerPointCallback callback, void* user) override;
    bool SolveCameras() override;

    // The set at `current`, or null.
    CameraSet* GetCameraSet() const;
    // Copies the attributes and, with copyContent, the sets; perspective sets are solved again for a
    // width x height that differs from the owner's canvas.
    bool CopyTo(CameraLayerObject* target, bool copyContent, int width, int height);
    // "カメラ" followed by one more than the largest number following it at the start of a set's name.
    KRString MakeUniqueName() const;
    // The hit radius of the handles and the grid: 6 window pixels in canvas pixels at the owner's zoom.
    double GetHitRadius() const;

    // Edit operations on the current set (CameraLayerEdits.cpp), each one undo step. Results: 0 done
    // (SetCurrentMode: 1), -1 nothing done, 2 memory refused (the message shown, nothing changed).
    int SetCurrentSetName();
    int SetCurrentMode(int newMode);
    int SetGridPlanes(int bits);
    int SetGridLinked(bool linked);
    int SetGridLineCount(int axis, int count);
    int SetGridSpacing(double spacing);
    int ResetGridCommand(int plane);
    int ResetGuideLinesCommand(int handle, bool pair);
    int SetPosition(const KRVector3Dbl& position, const KRVector3Dbl (&origins)[3]);
    // The tool window's list operations: a new default set or a copy of the current one after it, the
    // current set removed (not the last one), the current set moved one place up or down.
    int AddSet();
    int DuplicateSet();
    int DeleteSet();
    int MoveSet(bool up);

    static constexpr uint32_t kTypeTag = 0x5593fb48;
    static constexpr int kBlockSize = 128;
    static constexpr int kMaxSetName = 20;
    // Edits of one setting within this time of the previous one fold into its undo step.
    static constexpr uint32_t kFoldMilliseconds = 5000;

    int32_t current = -1;
    KRObjectArray<CameraSet*> sets;
    KRArray<KRVector3Dbl> gridLines[12]; // scratch of DrawGrid

private:
    void DrawPerspectiveHandles(CameraSet& set, const VMRect* clip);
    void DrawFreeHandles(CameraSet& set, const VMRect* clip);
    // After a command: the canvas redrawn (view), or the tool window refreshed when this layer is the
    // one being edited (list rebuilds the set list too), else the canvas redrawn.
    void RefreshView();
    void RefreshToolWindow(bool list);
    bool IsBeingEdited() const;
    CameraToolWindow* GetToolWindow() const;
    bool InsertSet(int index, CameraSet* set);
    bool ApplyCommand(int command, int index, const void* block, const void* data, int dataLength, bool fromHistory);
    // Records one undo step for the current set; the data blocks are handed over. 0 or 2.
    int Record(int undoCommand, const void* undoBlock, void* undoData, int redoCommand, const void* redoBlock,
               void* redoData, int undoIndex, int redoIndex);
    // Records an edit of the current set whose replay solves it (the position, a guide-line reset,
    // a return to the perspective mode): a solve puts the grid back to its defaults, so the undo step
    // ends by restoring the grid as it was. The undo data block is handed over. 0 or 2.
    int RecordSolvingEdit(int undoCommand, const void* undoBlock, void* undoData, int redoCommand,
                          const void* redoBlock);
    // The newest history entry when an edit of the command on the current set may fold into it.
    ExLayerDocumentHistoryProc* FoldableUndo(int command, const uint8_t* block, ExLayerDocumentHistoryProc** redo);
    // Sets one of the four grid settings (commands 6 to 9), folding as the rule says; equal tells
    // whether two blocks hold the same value.
    int SetGridValue(int command, const uint8_t* oldBlock, const uint8_t* newBlock,
                     bool (*equal)(const uint8_t*, const uint8_t*));
    // Inserts the set of a record (a MainHeap block, handed over) after the current one, recorded.
    int InsertRecordedSet(void* record);
    // A refused edit: the memory message, result 2.
    static int MemoryRefused();
};
