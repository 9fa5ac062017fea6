#pragma once

#include <cstdint>

#include <windows.h>

#include "app/canvas/StrokeBlockMap.h"
#include "app/canvas/TabletStatus.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/document/DocumentHistory.h"
#include "app/document/LayerIndex.h"
#include "app/document/PathCP.h"
#include "app/render3d/KRRender3D.h"
#include "foundation/core/KRArray.h"
#include "foundation/core/KRHeapArray.h"
#include "foundation/core/KRHistory.h"
#include "foundation/core/KRSemaphore.h"
#include "foundation/core/KRString.h"
#include "foundation/core/KRWin32Leftovers.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/ui/KRWin32DIBWindow.h"
#include "foundation/value/VMIntSeq.h"

class BrushTip;
class ExLayerProcess;
class LayerObjectEx;
class FileImageLoader;
class ImageAccess;
class ImageBlock;
struct KRRenderCamera;
struct KRVector4Dbl;
class ImageBuffer;
class ImageProcess;
class LayerProcess;
class ImageAccess;
class KRBitmap;
class KRWin32DIB;
class KRWin32Ime;
class LayerObject;
class PathBrushObject;
class PathObject;
class PathCPCommandHist;
class PathCPDataHist;
class PathCPIndexHist;
struct PathFillSettings;
class PathObject;
class PathSelectStatus;
class TextImeData;
class TransformRegion;
struct KRMatrix3Int;
struct KRMatrix4;
// The history's records hold text data and quads under these names.
using TextData = TextImeData;
using TextTransform = TransformRegion;

// A gradation's line as a transform saves it: start, end, offset and scale (canvas pixels).
struct GradationCP {
    float startX = 0.0f, startY = 0.0f;
    float endX = 0.0f, endY = 0.0f;
    float offset = 0.0f;
    float scale = 0.0f;
};

// The transform frame's corners arranged for hit tests: up to four canvas points running clockwise on
// screen with their unit source coordinates and edge directions, the window corners and the edge lines
// of the drawn frame. Kind 0 convex, 1 and 2 crossed, 3 concave.
struct TransformHull {
    KRVector2Dbl points[4];
    KRVector2Dbl units[4];
    KRVector2Dbl directions[4];
    KRVector2Dbl windowCorners[4];
    KRLine2Dbl edges[4];
    uint8_t edgeValid[4] = {};
    int32_t count = 0;
    int32_t kind = 0;
    uint8_t valid = 0;
};

// Zoom steps in percent; a new document shows index 4 (100 %).
constexpr int kZoomStepCount = 14;
extern const int kZoomSteps[kZoomStepCount];

// One open document together with its canvas window, an MDI child of the main frame. It owns the
// layer stack, the working planes, the undo history, the file path, the view, the running tool's
// state and the selection; document commands, path operations and drawing tools are its methods.
// A document also works without a window: every window call is skipped until one exists, and the
// frame buffers exist only once a window or AttachFrameBuffer gives them a client size.
class DocumentWindow : public KRWin32DIBWindow, public BrushTipEffectSource {
public:
    explicit DocumentWindow(HINSTANCE instance = nullptr);
    ~DocumentWindow() override;
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    // Window operations.
    bool OnTablet(int event, const TabletStatus& sample) override;

    // The effect tools' source pixels for the brush tip (bounds inclusive).
    bool PrepareEffectSource(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool ComputeEffectPixel(int32_t x, int32_t y, KRPixel64& source) override;
    void OnActivateDocument(bool active, int64_t other, bool fromFrame) override;
    LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMouseWheel(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnHScroll(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    bool PreClose() override;
    void PreDestroy() override;
    bool CreateFrameBuffer() override;
    void OnFrameBufferCreated() override;

    // Life cycle, title and the main window's calls (DocumentWindow.cpp).
    bool CanClose();
    void UpdateTitle();
    // The window text: the title, with "*" while modified.
    KRString GetWindowTitleText() const;
    void OnTimerTick();
    // Codes: 0 recomposite all, 1 undo levels changed, 2 drop the oldest undo entry, 3 swap layers out
    // at the level given.
    void OnMainWindowNotify(int code, int level);
    // Virtual key, and whether the key was already down (the keyboard's repeat): 0 handled, 1 pass on.
    int OnKeyDown(int virtualKey, bool repeated = false);
    // The message's wParam; always 0.
    int OnMouseWheel(WPARAM wParam);
    bool EnsureWorkDirectory();
    // 0 within the limit, 2 when the layers cannot be moved out far enough, 17 without a work folder.
    int CheckMemoryLimit(bool& asked, int count, int first, int others, int skip);
    LayerObject* GetTargetLayer(int* subLayer = nullptr);
    void ShowSelectionSize(const VMRect* rect);
    bool IsActiveDocument();
    // Takes the planes of the buffer (null: none, canvas 0 x 0), holding one reference on it.
    void SetImageBuffer(ImageBuffer* buffer, bool refresh);
    // Releases the content: swap files and the work folder, history, planes, layers.
    void ClearDocument();

    // Compositing, presentation and the view (DocumentWindowView.cpp).
    int CompositeRect(const VMRect& rect, bool markCurrent, bool erase, bool textEditing, int listCount,
                      const int* list, int group, bool protect, bool useCanvasColor);
    void RecompositeAll();
    int UpdateCanvas(const VMRect* rect, bool relayout, bool hideOutline);
    void PresentRect(VMRect* windowRect, const VMRect* canvasRect, bool invalidate, bool redrawPixels,
                     bool fullRefresh, bool hideOutline, bool manageOverlays);
    void SetZoom(int index);
    void UpdateScrollBars();
    void RefreshView();
    void ScrollToCenter(const VMPoint& point);
    void ScrollByDrag(const TabletStatus& sample, bool refresh);
    // Builds the buffers at the given client size when there is no window to take it from.
    bool AttachFrameBuffer(int clientWidth, int clientHeight);
    void SetFrameBufferDepth(int bits) { depth = bits; }
    KRWin32DIB* GetBackBuffer() const { return backBuffer; }
    void EraseOverlays();
    void RedrawOverlays();
    VMPoint CanvasPointToWindow(const VMPoint& point) const;
    VMPoint CanvasToWindow(double x, double y) const;
    void WindowToCanvas(double x, double y, double& canvasX, double& canvasY) const;
    bool ClipLineToView(double a, double b, double c, VMPoint& first, VMPoint& last) const;
    int GetClientWidthOfView() const { return viewWidth; }
    int GetClientHeightOfView() const { return viewHeight; }
    bool IsScrollable(int axis) const { return scrollable[axis] != 0; }

    // The history (DocumentWindowHistory.cpp). Pushing hands the entry over: it is kept or deleted.
    void PushHistory(KRHistoryData* entry, bool marksModified);
    // Merges a layer-window property change into the newest entry; true when it did, and the caller
    // then pushes nothing. Sub-layer commands (142, 143, 144, 157) match the sub-layer too.
    bool MergePropertyChange(int command, int layer, int subLayer, int64_t value);
    // Takes out a pushed entry with every newer one, restoring the modified flag it found.
    void RemoveHistory(KRHistoryData* entry);
    // Rolls back an entry that was never pushed; the caller deletes it afterwards.
    bool UndoHistoryData(KRHistoryData* entry);
    void Undo();
    void Redo(bool redraw);
    // The saved pixels (null: clear) written into a layer or sub-layer; false when the target is gone,
    // has no pixels, or memory runs out (message 2 shown).
    bool SwapLayerPixels(const KRPixel64* pixels, const VMRect& rect, int layer, int subLayer, bool refresh);
    // Puts the object at the index (negative: the current layer), taking a reference on it and giving
    // back the one on the object it replaces.
    bool SwapLayerObject(LayerObject* object, int layer);
    // The pending edits committed before the history replays anything: transform, text, path
    // overlays, extension-layer editing. False when the transform could not be applied (its message
    // shown): it stays open and nothing may be replayed.
    bool CommitEditsBeforeHistory();
    // The canvas colour of command 33090: the top byte cleared when clearTop, else set to 0xFF.
    void SetCanvasColorFromHistory(uint32_t colour, bool clearTop);
    // Sets the modified flag with the title's "*" and the save button.
    void SetModified(bool on);

    // Methods the history replays with their from-history flag; each returns 0, a positive message
    // number, or -1 when nothing was done.
    virtual int MoveLayer(int index, int target, bool fromHistory);
    virtual int SetLayerOpacity(int index, int opacity, bool fromHistory);
    virtual int SetLayerBlendMode(int index, int mode, bool fromHistory);
    virtual int SetLayerMaskWithBelow(int index, int on, bool fromHistory);
    virtual int SetLayerProtectOpacity(int index, int on, bool fromHistory);
    virtual int SetLayerEditLock(int index, int on, bool fromHistory);
    virtual int SetLayerVisible(int index, int on, bool fromHistory);
    virtual int SetOtherLayersVisible(int index, const KRArray<int>& states, bool show, bool fromHistory);
    virtual int SetLayerGroup(int index, int group, int mode, bool fromHistory);
    virtual int SetSubLayerBlendMode(int index, int subLayer, int mode, bool fromHistory);
    virtual int SetSubLayerOpacity(int index, int subLayer, int opacity, bool fromHistory);
    virtual int SetSubLayerMaskWithBelow(int index, int subLayer, int on, bool fromHistory);
    virtual int SetSubLayerProtectOpacity(int index, int subLayer, int on, bool fromHistory);
    virtual int RenameLayer(int index, const KRString& name, bool fromHistory);
    virtual int RenameSubLayer(int index, int subLayer, const KRString& name, bool fromHistory);
    virtual int InsertLayer(int index, LayerObject* layer, bool select, bool fromHistory);
    virtual int DeleteLayer(int index, bool fromHistory, int select, bool keepObject);
    virtual int InsertSubLayer(int index, int subLayer, LayerObject* layer, KRHistoryData* entry, bool refresh, const VMRect* area, bool select);
    virtual int DeleteSubLayer(int index, int subLayer, bool fromHistory);
    virtual int SelectSubLayer(int index, int subLayer);
    virtual int SelectLayer(int index, int a, int b, int c);
    virtual int MergeLayerDown(int index, int64_t held, bool fromHistory);
    virtual int MergeSubLayerDown(int index, int subLayer, int64_t held, bool fromHistory);
    virtual int MergeLayers(bool visibleOnly, int64_t held, bool fromHistory);
    virtual int MergeSubLayers(int index, bool visibleOnly, int64_t held, bool fromHistory);
    virtual int DiscardSubLayers(int index, bool fromHistory);
    virtual int SetTextData(int index, int subLayer, TextData* data, bool fromHistory);
    virtual int SetTextTransform(int index, int subLayer, TextTransform* transform, bool render, bool fromHistory);
    virtual int SetTextRasterized(int index, int subLayer, bool rasterized, bool flag, bool fromHistory);
    virtual int RevertToTextLayer(int index, int subLayer, bool fromHistory);
    virtual int RevertTextTransform(int index, int subLayer, bool fromHistory);
    virtual int RevertTextPosition(int index, int subLayer, bool fromHistory);
    virtual int SetPathLayerRasterized(int index, bool rasterized, bool flag, bool fromHistory);
    virtual int SetPathObjectRasterized(int index, int subLayer, bool rasterized, bool flag, bool fromHistory);
    virtual int RevertPathLayer(int index, bool fromHistory);
    virtual int RevertPathObject(int index, int subLayer, bool fromHistory);
    virtual int SelectAll(bool fromHistory);
    virtual int Deselect(bool fromHistory);
    virtual int InvertSelection(bool fromHistory);
    virtual int BlurSelection(int amount, bool fromHistory);
    virtual int ShrinkSelection(int amount, bool fromHistory);
    virtual int ExpandSelection(int amount, bool fromHistory);
    virtual int SelectByLayerOpacity(int index, int subLayer, int combine, bool fromHistory);
    virtual int CutOrCopy(int index, int subLayer, bool cut, bool fromHistory);
    virtual int EraseSelection(int index, int subLayer, bool flag, bool fromHistory);
    // The replay of a clear of the whole layer or sub-layer made while a selection stood (a transform
    // lifting paths and the pixels beside them): as EraseSelection from history, the selection aside.
    int EraseWhole(int index, int subLayer);
    virtual int DrawLine(KRHistoryData* entry);
    virtual int DrawRectangle(KRHistoryData* entry);
    virtual int DrawFilledRectangle(KRHistoryData* entry);
    virtual int DrawPolygon(KRHistoryData* entry);
    virtual int DrawFilledPolygon(KRHistoryData* entry);
    virtual int DrawEllipse(KRHistoryData* entry);
    virtual int DrawFilledEllipse(KRHistoryData* entry);
    virtual int FloodFill(KRHistoryData* entry);
    virtual int DrawGradation(KRHistoryData* entry);
    virtual int ReplayStroke(KRHeapArray<TabletStatus>* samples, KRHistoryData* entry);
    virtual int SelectRectangle(const TabletStatus& release, bool fromHistory);
    virtual int SelectLasso(const TabletStatus& release, KRHeapArray<POINT>* points, bool fromHistory);
    virtual int SelectSameColor(int layer, int subLayer, const TabletStatus& release, bool fromHistory);
    virtual int SetPivot(int layer, int subLayer, bool hasPivot, float x, float y, bool fromHistory,
                         KRHistoryData* entry, bool commitPending);
    // False when the extension layer refuses the state.
    virtual bool SendExLayerState(LayerObject* layer, int64_t value1, int64_t value2, const void* state,
                                  int stateLength, const void* saved, int savedLength);
    virtual void ClearSelectionMask(bool showSize);
    virtual void SetSelectionMask(const uint8_t* mask, const VMRect& rect, bool showSize);
    virtual void SetTextAdjustments(LayerObject* text, void* adjustments);
    virtual int UpdateTextLayer(int layer, int subLayer);
    virtual void CommitTextEdit();
    virtual void UpdatePathLayerRect(int layer, const VMRect& rect);
    virtual int RemoveSubLayer(int layer, int subLayer, KRHistoryData* entry, bool refresh, const VMRect* area);
    virtual int ReplaceSubLayer(int layer, int subLayer, LayerObject* object, KRHistoryData* entry, bool refresh,
                                const VMRect* area);
    virtual int MovePathObjects(int layer, const KRArrayBase<int>& paths, int command, bool flag, int value);
    virtual int SetPathObjectsVisible(int layer, const KRArrayBase<int>& paths, bool flag);
    // The control-point primitives (app/paths/DocumentWindowPathPoints.cpp): the list applied to path
    // `path` (negative: the current sub-layer) of live path layer `layer` (negative: the current one),
    // then the path flattened again and drawn as flagged, the area (or null) drawn too, value the
    // drawing's no-refresh flag. -1 when the path is not there or the list is null, else 0 or the
    // drawing's result.
    virtual int InsertPathCP(int layer, int path, const KRArray<PathCPDataHist>* points, bool rebuild, bool render,
                             const VMRect* area, int value);
    virtual int RemovePathCP(int layer, int path, const KRArray<PathCPIndexHist>* indexes, bool rebuild, bool render,
                             const VMRect* area, int value);
    virtual int SetPathCP(int layer, int path, const KRArray<PathCPDataHist>* points, bool rebuild, bool render,
                          const VMRect* area, int value);
    virtual int SetPathCPCommand(int layer, int path, const KRArray<PathCPCommandHist>* commands, bool rebuild,
                                 bool render, const VMRect* area, int value);
    // Draws a path into its pixels again (app/paths/DocumentWindowPathRender.cpp): layer -1 the
    // current one, subLayer -1 its current sub-layer; rebuild flattens the changed segments first,
    // area (null or unset: none) joins the redrawn rectangle, noRefresh leaves the view as it is.
    // 0, -1 for no unrasterised path there, a positive message number.
    virtual int RenderPath(int layer, int subLayer, int rebuild, const VMRect* area, int noRefresh);
    // Makes the path and point the status names the edited ones.
    virtual int SetPathSelectStatus(const PathSelectStatus& status, bool render);

    // The clipboard: writers in DocumentWindowClipboard.cpp, readers in DocumentWindowPaste.cpp and
    // DocumentWindowPasteLayers.cpp. Results are 0 done, -1 nothing done, else an application message
    // number.
    bool LoadClipboardImage();
    virtual int CutOrCopySubLayer(bool cut);
    virtual int PasteBitmap(int layer, int subLayer, const VMRect& rect, const KRPixel64* pixels);
    virtual int Paste();
    virtual bool CanPaste();
    virtual bool CanCopy();
    virtual int CopyLayerToClipboard(int index, int subLayer);
    virtual int CopyLayerImageToClipboard(int index, int subLayer);

    // Operations of the pending edits, the tools, the selection and the paths, which the core calls.
    void ChangeTool(int tool);
    bool UpdateBrushCursor(int tool);
    void DrawBrushCursor();
    void DrawTextCaret();
    // The path edit overlay of edit mode 0 (point editing), 1 (fill and gradation), 2 (selection) or
    // 3 (outlines), drawn (show) or erased; see DrawPathEditOverlay (app/paths/).
    void DrawPathOverlay(int mode, bool show, bool invalidate, bool force);
    void DrawPathEditOverlay(bool show, bool invalidate, bool force);
    void DrawPathFillOverlay(bool show, bool invalidate, bool force);
    void DrawPathSelectOverlay(bool show, bool invalidate, bool force);
    void DrawPathOutlineOverlay(bool show, bool invalidate, bool force);
    void UpdateUndoState();
    void UpdateEditState();
    bool IsPathLayerActive(bool evenIfRasterised);
    int GetPathEditMode(int tool);
    // Whether the current path layer has selected control points (the arrow keys' move).
    bool HasSelectedPathPoints();
    // The command prologue. False when the floating transform could not be applied (its message
    // shown): it stays open, and the command that asked must not run.
    bool CommitPendingEdits();
    virtual bool CommitTransform();
    void CancelTransform(bool keepTool);
    void MoveTransformByKeys(bool repeat);
    bool ApplyTransform(bool commit);
    void UpdateTransformFrame(bool erase, bool draw);
    virtual void EndExLayerEdit(bool redrawOutline);
    bool BeginExLayerEdit(bool redrawOutline);
    virtual void HideEditOverlays(bool redrawOutline);
    bool UpdateEditOverlays(bool redrawOutline, int tool);
    void DrawExLayerOverlays(const VMRect* windowRect);
    void AddSelectionOutlineBounds(VMRect& rect);

    // Frame buffers and work directory.
    KRWin32DIB* backBuffer = nullptr; // owned; keeps the pixels under an extension layer's overlay
    KRString workDirectory;           // the folder of the layers' swap files, made on first need
    KRWin32LeftoverRecord workDirectoryRecord; // held while the folder exists, for a start-up after a kill

    // Pointer operation.
    uint32_t activationTime = 0; // tick of the last activation by a click; presses within 200 ms are ignored
    uint8_t clickActivated = 0;  // the last activation came from a click on this canvas (not from a tool window)
    uint32_t mouseActivateTick = 0; // tick of the last press announced to this window (WM_MOUSEACTIVATE)
    uint8_t mouseActivatePending = 0; // that press has not reached a button handler yet
    int32_t toolMode = -1;       // tool of the operation in progress; -1 idle
    int32_t inputSource = 0;
    uint8_t pressDoubleClick = 0;
    int32_t moveCount = 0;
    int32_t selectionMoveState = 0;
    int32_t selectionMoveTool = 0;
    TabletStatus pressSample;

    // Stroke.
    double strokeCarry = 0.0;
    double strokePos[2] = {0.0, 0.0};
    TabletStatus lastSample;
    TabletStatus olderSample;
    int32_t strokeReadIndex = 0;
    uint8_t strokeStopping = 0;
    KRHeapArray<TabletStatus>* strokeSamples = nullptr;
    VMRect strokeRect;
    uint8_t strokeErase = 0;
    int32_t strokeLayer = 0;
    int32_t strokeSubLayer = 0;
    uint32_t strokeSeed = 0;
    BrushObject strokeBrush; // the document's copy of the current brush for this stroke
    BrushTip* strokeTip = nullptr;
    uint32_t foreColor = 0;
    uint32_t backColor = 0;
    uint8_t strokePressureSize = 0;
    uint8_t strokePressureDensity = 0;

    // Shape settings.
    uint8_t shapeAntialias = 0;
    BrushTip* edgeTip = nullptr;
    uint8_t shapeFromCentre = 0;
    uint8_t shapeBrushOutline = 0;
    int32_t shapeOutlinePosition = 0;
    int32_t polygonSides = 0;

    // Image planes, all from imageBuffer.
    ImageBuffer* imageBuffer = nullptr; // one reference held
    KRPixel64* composite = nullptr;
    KRPixel64* strokeBuffer = nullptr;
    uint8_t* workPlane = nullptr;
    // The 3D renderer, targeted at strokeBuffer as width × height colours then width × height depths.
    KRRender3D render3D;

    // View.
    int32_t zoomIndex = 4;
    int32_t zoom = 100;
    int32_t zoomedWidth = 0;
    int32_t zoomedHeight = 0;
    SCROLLINFO scrollInfo[2] = {}; // horizontal, vertical
    int32_t viewCenter[2] = {0, 0};
    int32_t handStart[2] = {0, 0};
    VMRect canvasWindowRect;   // left and top are the view origin
    VMRect visibleCanvasRange; // inclusive
    VMRect visibleWindowRange;

    // Effect, gradation and fill settings.
    int32_t effectStrength = 0;
    uint8_t effectUseMerged = 0;
    int32_t smudgeFrom[2] = {0, 0};
    int32_t smudgeTo[2] = {0, 0};
    int32_t gradationKind = 0;
    int32_t gradationForeOpacity = 0;
    uint8_t gradationUseBack = 0;
    int32_t gradationBackOpacity = 0;
    uint8_t gradationReverse = 0;
    uint8_t fillAntialias = 0;
    int32_t fillBlur = 0;
    uint8_t fillNonContiguous = 0;
    uint8_t fillUseMerged = 0;
    int32_t fillTolerance = 0;

    // Selection.
    int32_t maskPlaneSize = 0;
    uint8_t* selectionMask = nullptr; // the first of the three mask planes
    int32_t selectedCount = 0;
    VMRect selectionBounds; // right and bottom inclusive
    int32_t outlinePhase = 0;
    KRHeapArray<POINT>* lassoPoints = nullptr;
    uint8_t outlineDrawn = 0;
    KRPixel64 sameColorReference = {0, 0, 0, 0};
    // The selection tools' options that their history records carry.
    int32_t selectFeather = 0;
    uint8_t selectAntialias = 0;
    uint8_t selectNonContiguous = 0;
    uint8_t selectAllLayers = 0;
    int32_t selectTolerance = 0;
    // Whether the rectangle's corners were grid points: a redo replays the snapped release as it is.
    uint8_t selectGridSnap = 0;
    VMRect workMaskExtent;

    // Line tool.
    VMPoint trackStart;
    uint8_t lineContinues = 0;
    VMPoint lineStart;
    VMPoint lineEnd;
    double lineCarry = 0.0;

    // Transform.
    int32_t transformSourceKind = 0;
    int32_t transformState = 0; // 0 none open
    int32_t snapCorner = -1;
    double snapAdjust[2] = {0.0, 0.0};
    uint8_t transformForceApply = 0;
    ImageBlock* floatingImage = nullptr; // owned
    VMRect transformSourceRect;
    KRHistoryData* transformEntry = nullptr;
    double transformCorners[8] = {};
    double transformStartCorners[8] = {};
    VMRect transformBounds;
    double dragStartCorners[8] = {};
    VMRect dragStartBounds;
    uint8_t dragStartPivotSet = 0;
    double dragStartPivot[2] = {0.0, 0.0};
    uint8_t previewPending = 0;
    uint8_t transformHasPaths = 0;
    uint8_t transformHasPixels = 0;
    int32_t savedPointCount = 0;
    VMRect transformPathBounds;
    int32_t transformLayerGroup = 0;
    int32_t transformSubLayerGroup = 0;
    VMPoint frameCorners[4];
    uint8_t frameEdgeShown[4] = {};
    int32_t frameHandleSize[4] = {}; // 1 large, -1 small, 0 hidden
    VMRect frameWindowRect;
    VMRect transformShownArea;
    TransformHull transformHull;
    uint8_t keyMoveActive = 0;
    uint32_t keyMoveTick = 0;
    int32_t returnTool = -1;
    int32_t requestedSourceKind = 0; // 4: the path objects
    uint8_t pivotSet = 0;
    uint8_t pivotChanged = 0;
    uint8_t pivotShown = 0;
    double transformPivot[2] = {0.0, 0.0};
    VMPoint pivotWindowPoint;
    uint8_t pivotStorable = 0;

    // Process results.
    KRHistoryData* pendingImageProcessEntry = nullptr; // owned; the application not yet pushed
    KRHistoryData* pendingLayerProcessEntry = nullptr; // owned
    DocumentWindow* processDocument = nullptr;

    // Document status.
    uint8_t neverSaved = 0;
    uint8_t modified = 0;
    int32_t saverIndex = -1;
    void* textSurface = nullptr;
    KRWin32Ime* ime = nullptr;
    // While a text is edited: the editor's own drawing of it, a canvas of pixels kept from one redraw
    // to the next so that a key redraws only the glyphs it changed; ShowTextArea shows it through the
    // text's quad. Null otherwise, the editor then drawing into the stroke buffer.
    KRPixel64* textDrawing = nullptr;

    // Brush cursor.
    VMPoint brushCursorCentre;
    int32_t brushCursorDiameter = 0;
    int32_t brushCursorShow = 0;
    uint8_t brushCursorDrawn = 0;
    uint8_t pointerLeaveTracked = 0; // the system reports the pointer leaving the window (TrackMouseEvent)

    // Text caret.
    VMPoint caretPosition;
    VMPoint caretSize;
    int32_t caretShowCount = 0;
    uint8_t caretDrawn = 0;

    // Path editing: the four edit overlays by edit mode (0 the edited path, 1 its fill, 2 the selected
    // points, 3 the outlines), each shown, with a show counter, and drawn.
    uint8_t pathOverlayShown[4] = {};
    int32_t pathOverlayCount[4] = {};
    uint8_t pathOverlayDrawn[4] = {};
    PathLayerIndex editPathIndex;         // layer and sub-layer of the path being edited
    PathObject* editPathObject = nullptr; // the path at editPathIndex, one reference held
    // The edited control point, and during a path tool the hit the tool works on.
    PathSelectStatus pathSelectStatus;
    // What the edit overlay last drew: its status, drag mode and grab position (canvas pixels); the
    // path filter of the last selection overlay (a sub-layer, -1 all paths).
    PathSelectStatus drawnSelectStatus;
    int32_t drawnDragToolMode = -1;
    double drawnDragPosition[2] = {0.0, 0.0};
    int32_t drawnSelectionPath = -1;
    // The press on the edited path: the creation mode whose shape the drag keeps (23 to 28, -1 none)
    // with the range of saved points, the grabbed point's position at the press, the centroid and the
    // last pointer position (canvas pixels); whether the hit was already the edited one.
    int32_t dragToolMode = -1;
    int32_t dragFirstPoint = -1;
    int32_t dragLastPoint = -1;
    double dragAnchor[2] = {0.0, 0.0};
    double dragCentre[2] = {0.0, 0.0};
    double dragLastPosition[2] = {0.0, 0.0};
    uint8_t dragHitWasSelected = 0;
    // What the last move of a point drag arranged for the release: the grabbed open end laid onto
    // the other end (the path closes), or the path's point dragJoinPoint laid onto the open end
    // dragJoinTarget of another path of the layer (the two paths join); -1 and unset for none.
    uint8_t dragClosesPath = 0;
    int32_t dragJoinPoint = -1;
    PathLayerIndex dragJoinTarget;
    // The open end a creation tool's press snapped onto, for the new path to join.
    PathLayerIndex snapEndIndex;
    // The entry of savedPoints that holds the grabbed point of a drag of the selected points.
    int32_t savedGrabbedIndex = 0;
    // Added to the window point of every pen sample until the release, so that a freehand path whose
    // press snapped goes on from the snapped start.
    VMPoint tabletOffset;
    // The gradation handle dragged: 0 start, 1 end, 2 the line, -1 none; kept between presses.
    int32_t gradationDragPart = -1;
    int32_t savedGradationCount = 0;
    uint8_t layersHavePaths = 0;

    // 3D view mapping: half width, half height, half width, minus half height, 1 / width, 1 / height.
    double viewMapping[6] = {};

    // Extension-layer editing.
    int32_t exLayerItem = -1;
    VMRect exLayerOverlayArea;
    ExLayerProcess* exLayerProcess = nullptr; // the attached process; not owned

    // Text editing.
    KRHistoryData* textEditEntry = nullptr;

    // Layer process bounds.
    VMRect layerProcessBounds;

    // History and layers.
    DocumentHistory history;
    uint32_t lastPushTime = 0;
    int32_t nextLayerId = 1; // each new layer takes it and increments it; names its swap file
    int32_t width = 0;
    int32_t height = 0;
    uint32_t canvasColor = 0x00FFFFFF; // ARGB, alpha included in the fill
    KRString filePath;
    KRString title;
    KRArray<LayerObject*> layers; // index 0 is the top layer; one reference each
    int32_t currentLayer = 0;
    KRArray<PathBrushObject*> pathBrushes;

    // Grid.
    uint8_t ownGrid = 0;
    uint8_t gridShown = 0;
    int32_t gridWidth = 16;
    int32_t gridHeight = 16;
    uint32_t gridColor = 0x3FFF0000;

    // Pointer input (DocumentWindowInput.cpp): the mouse handlers turn each message into one sample.
    LRESULT OnMouseMove(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnLButtonDblClk(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnRButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnRButtonUp(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnMButtonDown(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // Notes a press on its way, so that the activation it causes is known to come from a click.
    LRESULT OnMouseActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // The pointer left the window: the brush cursor is taken off the canvas.
    LRESULT OnMouseLeave(HWND hwnd, WPARAM wParam, LPARAM lParam) override;
    // The sample of a mouse message: key flags from wParam, the client position from lParam.
    void MouseToTabletStatus(TabletStatus& sample, WPARAM keys, LPARAM position);
    // The canvas pixel under a client point (integer arithmetic, truncated toward zero).
    VMPoint WindowPointToCanvas(const VMPoint& point) const;
    // False within 200 ms of an activation that a click on this canvas caused, which swallows that
    // click; every other press passes.
    bool PressGuardPassed() const;
    // Whether a press announced to this window is still on its way (it causes any activation now).
    bool IsClickOnItsWay() const;
    bool SnapToGrid(VMPoint& out, const VMPoint& in);
    bool SnapToGridDbl(double out[2], const double in[2]);
    void UpdateCursorShape();
    void SetBrushCursorSize(int diameter);
    // point null: the pointer's current position. A point outside the client area takes the circle
    // off the window.
    void MoveBrushCursor(const VMPoint* point);
    // Gives a circle that exists the size of the next dab at the current zoom, keeping its show
    // level, and moves it to the point (null: the pointer).
    void FitBrushCursor(const VMPoint* point);
    void DrawBrushCursor(bool invalidate, bool force, VMRect* rect);
    // The tool dispatch's four steps; source 1 mouse, 2 pen; tool -1 the option bar's.
    void ToolDown(const TabletStatus& sample, int source, int tool, bool doubleClick);
    void ToolMove(const TabletStatus& sample);
    void ToolUp(const TabletStatus& sample);
    void ToolCancel(const TabletStatus& sample);
    // The current extension layer's pointer calls: right press (above 0 starts a drag, below 0 ends
    // the handling, 0 lets the colour pick run), right release and the status text.
    int ExLayerRButtonDown(const TabletStatus& sample);
    void ExLayerRButtonUp(const TabletStatus& sample);
    KRString GetExLayerStatusText(const TabletStatus& sample);
    // The brush size in canvas pixels from the brush settings, 0 when there is none.
    int GetBrushSize();
    // The circle's diameter at the current zoom for that size.
    int GetBrushCursorSize();
    bool IsCurrentExLayer();
    // The current layer as an extension layer, or null.
    LayerObjectEx* CurrentExLayer();

    // Rubber bands (DocumentWindowBands.cpp), drawn so that drawing them again erases them.
    void TrackLine(const TabletStatus& sample, bool erase);
    void TrackRectangle(TabletStatus& sample, bool erase, bool centreAllowed);
    void TrackEllipse(const TabletStatus& sample, bool erase, bool centreAllowed);
    void TrackPolygon(const TabletStatus& sample, bool erase, bool centreAllowed);
    void TrackLasso(const TabletStatus& sample, bool erase);
    // Pending edits and edit overlays (DocumentWindowEdits.cpp).
    // Shows (counter up, draw) or hides (counter down, erase, flags cleared) one path edit overlay.
    bool ShowPathOverlay(int mode);
    void HidePathOverlay(int mode);
    // Copies a frame-buffer area between the frame and the back buffer, which keeps the pixels under
    // the current extension layer's overlay.
    void CopyFrameArea(const VMRect& area, bool toBackBuffer);
    // Undoes and drops the newest entry when it is exactly one extension-layer state change of the
    // layer (one undo and one redo record); false, with nothing changed, otherwise.
    bool CancelLastExLayerEdit(LayerObject* layer);
    // Opens the transform tool's pending transform (DocumentWindowTransform.cpp).
    bool BeginTransform();
    // The view's "パス" display (33222) and whether the overlay of an edit mode has something to show
    // (app/paths/).
    bool IsPathDisplayOn();
    bool PathOverlayConditionsHold(int mode);

    // Path hit test and extension-layer editing (DocumentWindowEdits.cpp, DocumentWindowExLayers.cpp).
    // The first path hit at the canvas point, within one window pixel: the layer (-1: the current one)
    // first, then every other path layer from the top; status comes back unset when nothing is hit.
    PathSelectStatus& HitTestPaths(PathSelectStatus& status, int layer, float x, float y, bool closedOnly,
                                   bool allowPathHit, bool testPoints, bool skipSelected, int excludedSubLayer,
                                   int excludedPoint, int excludedSegment, bool includeLocked);
    // The process whose layers carry the layer's type tag, or null.
    ExLayerProcess* FindExLayerProcessOf(LayerObject* layer);
    // A new layer of the process at the current index with one undo entry: 0, -1 while an operation
    // runs, 2 when the process cannot make it, or the insertion's message number.
    int AddExLayer(ExLayerProcess* process);
    // One undo entry for an interactive edit of an extension layer. The state blocks (128 bytes or
    // null) are copied; the data blocks must come from AllocPixelMemory and are handed over: a record
    // keeps each, or this call frees it, whatever the result. 0, -1 when the layer is not in the
    // document, 2 when memory is refused.
    int RecordExLayerEdit(LayerObject* layer, int64_t kindBefore, int64_t valueBefore, const void* stateBefore,
                          void* dataBefore, int64_t kindAfter, int64_t valueAfter, const void* stateAfter,
                          void* dataAfter);
    // Moves the homogeneous points to canvas coordinates; false when the segment lies behind the
    // camera or, with clip, outside the view volume.
    bool ProjectSegment3D(const KRRenderCamera& camera, KRVector4Dbl& p, KRVector4Dbl& q, bool clip);
    // Option 0 draws the visible part of the segment in the colour, 1 inverts it; with a clip (window
    // pixels) only its pixels inside the clip.
    void DrawSegment3D(const KRRenderCamera& camera, const KRVector4Dbl& p, const KRVector4Dbl& q,
                       uint32_t colour, int option, const VMRect* clip = nullptr);

    // The selection mask (DocumentWindowSelection.cpp). Combine modes: 0 replace, 1 add, 2 subtract.
    // Every change keeps selectedCount equal to the non-zero mask bytes and selectionBounds their tight
    // inclusive rectangle, (0, 0, -1, -1) when there are none. Source rectangles are right and bottom
    // exclusive; the work mask is only read inside them. 0, or 2 when the old selection cannot be saved.
    int ApplyWorkMask(const VMRect& source, int feather, int combine, KRHistoryData* entry);
    // Sets the work mask to 255 over the rectangle (null: the canvas), cut to the canvas, and applies it.
    int FillWorkRect(const VMRect* rect, int feather, int combine, KRHistoryData* entry);
    // Puts the undo record of the current selection into the entry's undo list (end or front); 2 when
    // MainHeap refuses the saved bytes (the record stays, without them).
    int RecordSelection(KRHistoryData* entry, bool append);
    void RecountSelection(bool wholeCanvas);
    // 255 - v over the rectangle (null: the canvas), cut to the canvas.
    void InvertSelectionMask(const VMRect* rect);
    // The outline area of the selection, widened below 100 % zoom; unset without a selection.
    void GetSelectionOutlineRect(VMRect& rect);
    void DrawSelectionOutline();
    // Moves the soft border inward or outward by amount pixels (DocumentWindowSelectionResize.cpp).
    int ShrinkSelectionMask(int amount);
    int ExpandSelectionMask(int amount);

    // Brush stroke engine (DocumentWindowStroke.cpp) and stroke-buffer merge.
    // Draws the dabs between strokePos and the sample (or its midpoint with lastSample when average)
    // into the stroke buffer; direction, when given, is the unit vector the tip follows.
    void DrawStrokeSegment(const TabletStatus& sample, BrushTip* tip, uint32_t color, bool average, bool usePressure,
                           bool singleDab, VMRect* outRect, const double* direction, bool pathMode);
    // The stroke's own generator: started at strokeSeed, stepped by each jitter draw, handed back to
    // the main window's shared generator when the stroke ends (on the user-interface thread).
    void BeginStrokeRandom();
    uint32_t NextStrokeRandom();
    void EndStrokeRandom();
    // Merges the stroke buffer into the layer (or sub-layer) for rect; 0, 2 for refused memory or the
    // memory check's error.
    int CommitStrokeBuffer(const VMRect& rect, bool erase, int layer, KRHistoryData* entry, bool extendRecord,
                           bool markRasterised, bool useSelection, bool honourProtect, const VMRect* mergeRect,
                           int subLayer, bool recordFlag, bool skipRefresh);
    uint32_t strokeRandom = 0;

    // Path brushes and path rendering (app/paths/DocumentWindowPathBrushes.cpp,
    // DocumentWindowPathRender.cpp, DocumentWindowPathFill.cpp). Rendering borrows the stroke state
    // (strokeLayer, the samples, strokeTip, foreColor, strokeErase, the pressure options, strokeRandom)
    // and leaves it as the last segment or fill set it; it never runs while a pointer stroke draws.
    // A path brush from the brush panel: kind -1 its current brush, 2 that brush as a tile with the
    // panel's texture, -2 the main window's default path brush. An equal brush of pathBrushes is
    // shared; otherwise the new one, listed first with registerBrush. One reference for the caller;
    // null when the list cannot grow. Also draws strokeRandom and sets the tip, erase and pressure
    // options the creation tools draw with.
    PathBrushObject* CreatePathBrush(int kind, bool registerBrush);
    // Lists the brush once with one reference for the list, dropping the entries nothing else holds;
    // false, every count as it was, when the list cannot grow. A null brush does nothing.
    bool AddPathBrush(PathBrushObject* brush);
    // The brush with both sizes (size + add) * factor, clamped: the brush itself when that changes
    // nothing, else an equal entry of the list or a new entry that only the list holds. No reference
    // for the caller; null for a null brush, or when the new entry cannot be listed.
    virtual PathBrushObject* GetScaledPathBrush(PathBrushObject* brush, double add, double factor);
    // RenderPath's body for a resolved layer and sub-layer: strokes and fills the path into the stroke
    // buffer and merges it into the path's pixels. 0, -1 when the sub-layer is no path, or the merge's
    // message number.
    int DrawPathObject(int layer, int subLayer, bool rebuild, const VMRect* area, bool noRefresh);
    // The segments into the stroke buffer; the largest density (65280 scale) of the brushes met.
    int StrokePathObject(int layer, PathObject* path);
    // The fill into the stroke buffer, behind the strokes; -1 when the path has no fill, else 0.
    int FillPathObject(PathObject* path, int density);
    // Pressure and colour of the segment being stroked at t (0 to 1 along it): the start point's
    // profile and the tapers of both ends, and the two points' colours blended.
    float GetPathPressure(double t);
    uint32_t GetPathColor(double t);
    // The two control points of the segment being stroked; null outside a path stroke.
    const PathCPData* strokeStartPoint = nullptr;
    const PathCPData* strokeEndPoint = nullptr;

    // Tool dispatch (DocumentWindowTools.cpp) and the stroke worker's queue (DocumentWindowWorker.cpp).
    // The worker posts this to the window when it has composited an area for the window to show.
    static constexpr UINT kStrokeProgressMessage = WM_APP + 1;
    LRESULT OnAppMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    void CopyShapeOptions(int tool, bool outline);
    void CopyGradationOptions();
    void CopyFillOptions(int tool);
    // The drawing modes' set-up at the press; false without a pixel layer.
    bool SetUpStroke(const TabletStatus& sample, int tool, int source, LayerObject* pixelLayer);
    void ArmSelectionMove(const TabletStatus& sample, int tool);
    void SaveTransformDragStart();
    bool StartSelectionMove();
    int EndToolStep(TabletStatus& sample);
    void TrackShapeBand(int mode, TabletStatus& sample, bool erase);
    void EndToolOperation(int result, const VMPoint& pointer);
    // A move of a brush or effect stroke: queued for the worker, or drawn here when there is none.
    void QueueStrokeSample(const TabletStatus& sample);
    // Draws the queued samples from strokeReadIndex up to end, growing grow when given.
    void DrawStrokeSamples(int end, VMRect* grow);
    void StopStrokeWorker();
    // The release: 0 done or nothing drawn, above 0 an application error.
    int FinishStroke(const TabletStatus& release);
    void CancelStroke();
    // On the worker: composite the area with the stroke and ask the window to show it.
    void ShowStrokeProgress(const VMRect& area);
    // Whether the pixel heap holds more than the memory setting; asks and changes nothing.
    bool IsOverMemoryLimit() const;
    void PresentStrokeProgress();
    // Guards strokePresentRect and the progress compositing against the presentation reading it.
    KRWin32Semaphore strokePresentLock{1, 1};
    VMRect strokePresentRect;
    uint8_t brushCursorHidden = 0;
    // The steps of the transform and text tools.
    int HitTestTransform(const VMPoint& windowPoint, bool alt);
    bool LiftTransformSource(bool redraw);
    void BeginTransformDrag(const TabletStatus& sample);
    void DragTransform(const TabletStatus& sample, bool end);
    // The bounds of the four corners (pixel indices, right and bottom exclusive); the new left edge.
    int CalcTransformBounds();
    bool TextToolPress(const TabletStatus& sample);
    void DragTextCaret(const TabletStatus& sample);
    // The path tools (app/paths/): the press's mode on a path layer (21 to 37, the transform tools
    // unchanged, -1 ignored), which may snap the sample; the grabs of a point, handle or segment of
    // the edited path (36), of the selected points (37) and of a gradation handle (33), each -1 when
    // nothing is grabbed; the snapping of the moves; the freehand trace over the frame.
    int BeginPathTool(TabletStatus& sample, int source, int tool);
    int BeginPathPointDrag(const TabletStatus& sample, int mode);
    int BeginSelectedPointsDrag(const TabletStatus& sample);
    int BeginGradationDrag(const TabletStatus& sample);
    bool SnapToPath(TabletStatus& sample, bool pointsOnly, int startSubLayer, bool grid);
    void TracePathStroke(const TabletStatus& sample, bool erase, bool keepList);
    int CreateFreehandPath(int layer, bool pathSnap, bool shift, bool gridSnap);
    int CreateLinePath(const TabletStatus& sample);
    int CreateRectanglePath(const TabletStatus& sample, bool filled);
    int CreatePolygonPath(const TabletStatus& sample, bool filled);
    int CreateEllipsePath(const TabletStatus& sample, bool filled);
    // The commit of a new path (app/paths/DocumentWindowPathCommit.cpp) and the steps that finish a
    // drawn path (app/paths/DocumentWindowPathFinish.cpp): snapping an end, joining two open paths,
    // closing one, smoothing its corners. Each returns 0, -1 or a message number.
    int AddNewPath(int layer, PathObject* path, bool endSnap, bool pointsOnly, bool grid, bool smooth);
    int SnapPathPoint(int layer, int path, int point, bool toPaths, bool pointsOnly, bool toGrid);
    int JoinPaths(int layer, int pathA, int pointA, int pathC, int pointC, KRHistoryData* entry, bool render,
                  bool select, PathLayerIndex* joined);
    int ClosePathEnds(int layer, int path, bool keepFirstPosition, KRHistoryData* entry);
    int SmoothPathCorners(int layer, int path);
    int FillPathRegions(const TabletStatus& sample);
    int CreateGradationPath(const TabletStatus& sample);
    int FillPathByClick(const TabletStatus& sample);
    int SetPathGradation(const TabletStatus& sample);
    int DragPathGradation(const TabletStatus& sample, bool end, bool cancel);
    void RestorePathGradation();
    int ClickSelectPathPoint(const TabletStatus& sample);
    int RectSelectPathPoints(const TabletStatus& sample);
    int LassoSelectPathPoints(const TabletStatus& sample);
    int DragPathPoint(const TabletStatus& sample, bool end, bool cancel);
    int InsertPathPointAtClick(const TabletStatus& sample);
    int DragSelectedPathPoints(const TabletStatus& sample, bool end, bool cancel);
    // A click of a path tool on a path (part 7 in pathSelectStatus) makes that path current.
    void SelectPathHitLayer();
    // The end of a point drag that changed nothing (-1): a press on the hit that was already the edited
    // one lets go of the point (part 7), and the shape-keeping drag mode ends.
    void EndPathPointDrag(int result);
    // The current extension layer's drag (DocumentWindowExLayers.cpp): the press, which the layer may
    // snap, its moves, the commit (0, -1 or a message number) and the abandon.
    bool ExLayerPointerDown(TabletStatus& sample, int source, int item, bool doubleClick);
    void ExLayerPointerMove(const TabletStatus& sample);
    int ExLayerPointerUp(const TabletStatus& sample);
    void ExLayerEndEdit(const TabletStatus& sample);

    // The drawing tools' commit around the merge (DocumentWindowStrokeMerge.cpp): the undo entry with
    // the tool's redo record (replay: the given entry, or none), the merge, the presentation and the
    // push; the gradation tool always paints. 0, or the merge's error for the caller to show.
    int CommitToolStroke(const TabletStatus& release, KRHistoryData* replayEntry, bool replay, bool gradation);
    // Set by CommitStrokeBuffer once the target's pixels have changed, so that a later failure keeps
    // the undo entry of that change.
    uint8_t strokeMergeChanged = 0;
    // Path-brush pictures: set by a path-brush table reader that found no picture for a brush; the
    // loader then re-renders every path layer after the load or paste.
    uint8_t pathBrushPictureMissing = 0;

    // The text tool (DocumentWindowText.cpp). The editor's requests, codes 0 to 18 (KRWin32Ime).
    int64_t OnImeRequest(int code, int64_t a, int64_t b, int64_t c, int64_t d) override;
    // Makes the in-canvas editor once the window and the text surface exist; false without them.
    bool EnsureTextEditor();
    // The text the editor holds, or null.
    TextImeData* GetEditedText() const;
    // The press of the text tool at a canvas point: true when a caret drag starts (the press landed
    // in the text being edited), false when it began an edit, ended one or was refused.
    bool TextToolDown(const VMPoint& point);
    // The caret drag: extends the selection to the point mapped into the text.
    void TextToolMove(const VMPoint& point);
    // The press target: the text under the point (made current), else a new or empty text; null
    // when the press only ended an edit or nothing could be made. subLayer gets the sub-layer index.
    TextImeData* PickTextLayer(const VMPoint& point, int* subLayer);
    // Ends the edit and writes the text into its layer as one undo entry; true when a text was held.
    virtual bool CommitTextEdit(bool fromEditor);
    // Renders a text through the editor into the stroke buffer; show makes request 0 present it.
    void RenderTextToBuffer(TextImeData* text, bool show, bool smooth);
    void ApplyTextStyle();
    void DrawTextCaret(bool invalidate, bool force);
    // Commands: 0, -1 nothing done, 11 not a suitable text layer, 2 memory.
    int AddTextLayer(int index);
    int RasterizeTextLayer(int layer, int subLayer);
    // Declared for the layer commands, which build them: a new empty text sub-layer of the current
    // path layer (its index, -1 on failure), and "%s%d" with one more than the highest number in use.
    int AddTextSubLayer();
    KRString MakeUniqueLayerName(const char* base);
    // A layer index below 0 means the current layer with its current sub-layer; the target, or null
    // with result -1 (no such layer) or 11 (not a text layer; evenIfRasterised widens the kind).
    LayerObject* ResolveTextTarget(int& layer, int& subLayer, bool evenIfRasterised, int& result);
    // Request 0: the laid-out text in the stroke buffer warped through its quad and shown.
    void ShowTextArea(TextImeData* text, bool smooth);
    // Where the editor's requests draw: the kept drawing while there is one, else the stroke buffer.
    KRPixel64* TextPlane() const { return textDrawing ? textDrawing : strokeBuffer; }
    // Request 19: makes the kept drawing while a text is edited; true when there is one.
    bool KeepTextDrawing();
    void DropTextDrawing();
    // Replaces the target's pixels by the stroke buffer; false, with the old pixels kept, when the
    // memory for the new ones is refused.
    bool PasteTextPixels(LayerObject* target);

    // Selection tools and the work-mask producers they share with the fill tool and the path fill
    // (DocumentWindowSelectionTools.cpp, DocumentWindowCoverage.cpp). Combine mode 3 builds the work
    // mask only, limited to the selection when one exists, and leaves the selection alone.
    // A chain of canvas pixels, closed and 8-connected, filled into the work mask with its outline;
    // 0 in mode 3 or when nothing encloses, else ApplyWorkMask's result.
    int FillWorkPolygon(int count, const VMPoint* points, bool antialias, int feather, int combine,
                        KRHistoryData* entry);
    // Gives the unset work-mask bytes beside staircase steps a partial value (rect right and bottom exclusive).
    void SmoothWorkMaskEdges(const VMRect& rect);
    // Every pixel of the area (null: the canvas) similar to the start pixel; -1 when nothing can be
    // searched, 0 in mode 3, else ApplyWorkMask's result. The tolerance is in 16-bit channel units.
    int MarkSimilarColor(int layer, int subLayer, const TabletStatus& start, const VMRect* area, int tolerance,
                         bool antialias, bool allLayers, int feather, int combine, KRHistoryData* entry);
    // The connected region of pixels similar to the start pixel, results as MarkSimilarColor; 2 when
    // the seed queue cannot grow past its ring in the work plane.
    int FloodSimilarColor(int layer, int subLayer, const TabletStatus& start, int tolerance, bool antialias,
                          bool allLayers, int feather, int combine, KRHistoryData* entry);
    // Grows workMaskExtent to take in the pixel, clearing the work mask over what it adds.
    void ExtendWorkMaskExtent(int x, int y);
    // Zeroes the work mask over the rectangle (right and bottom exclusive) after cutting it to the canvas.
    void ClearWorkMask(int left, int top, int right, int bottom);
    // The anti-aliased coverage of an outline given in thirds of a pixel, into the work mask, with
    // each covered pixel's offset to the nearest reference point in the work plane; always 0.
    int ScanPolygonCoverage(int count, const VMPoint* points, int referenceCount, const VMPoint* references,
                            VMRect* outRect, const VMRect* extraArea);

    // The fill renderer and the shape, fill, gradation and effect tools (DocumentWindowFill.cpp,
    // DocumentWindowShapes.cpp, DocumentWindowEffects.cpp). RenderFill paints the stroke buffer only;
    // rect is cut to the canvas in place. spans: canvas points whose smallest and largest x on a row
    // bound that row's area (count 0: none). coverageRect (right and bottom exclusive) takes the
    // coverage from the work mask; edgeWidth >= 1 then softens it over a disc.
    void RenderFill(VMRect& rect, uint32_t color, int alpha, const VMRect* clipRect, int spanCount,
                    const VMPoint* spans, bool onlyIfMoreOpaque, BrushTip* textureTip, const VMRect* coverageRect,
                    int edgeWidth, bool behind, bool colorFromWorkPlane);
    // The release the shape, fill and gradation tools draw to, and whether a redo replays them (then
    // they make no entry of their own and record into the one they are given, if any).
    TabletStatus toolRelease;
    uint8_t toolReplay = 0;
    // Moves end so that the drag from start runs at a multiple of 15 degrees (the line and gradation).
    static void SnapDragTo15Degrees(const VMPoint& start, VMPoint& end);
    // Whether any work-mask byte in the area (right and bottom exclusive) is non-zero.
    bool HasWorkMaskCoverage(const VMRect& area) const;
    // Traces the points through the stroke engine; closed starts at the last point. directions, when
    // given, holds one unit vector per point for the segment that ends there.
    void TraceShapeOutline(int count, const double* xy, BrushTip* tip, uint32_t color, bool closed,
                           const double* directions);
    // The filled shapes' commit: the fill, then, with the brush outline, the outline built by outline()
    // into the same entry. 0 or the merge's error.
    int CommitFilledShape(KRHistoryData* replayEntry, void (*outline)(DocumentWindow&, const void*),
                          const void* shape);
    // Layer names, groups, selection and insertion, and the frame every layer command follows
    // (app/commands/DocumentWindowLayerFrame.cpp).
    static bool IsDefaultLayerName(const KRString& name);
    bool IsGroupShared(int group);
    int GetFreeLayerGroup();
    // The smallest group number from 1 that none of the layer's sub-layers carries (1 without any).
    int GetFreeSubLayerGroup(int layer);
    // False, with nothing run, while a pointer operation holds the document; else the pending edits
    // are committed and the command may go on.
    bool BeginLayerCommand();
    void FullLayerWindowRefresh();
    // The layer window's row of the layer (and of the sub-layer, made the selected row, with the title),
    // with the property controls when asked; nothing unless the window shows this document.
    void RefreshLayerRow(int layer, int subLayer, bool controls);
    void RefreshLayerList();
    void RefreshPreview();
    void SyncCurrentPath();
    // Sub-layer commands the layer window runs (stand-ins in DocumentWindowLayerFrame.cpp until the
    // sub-layer commands are built); 0, -1 nothing done, or a message number.
    virtual int ToggleSubLayerVisible(int layer, int subLayer);
    virtual int MoveSubLayer(int layer, int subLayer, int command);
    // The layer window's Ctrl-click on a path layer or path row (app/paths/DocumentWindowPathSelect.cpp):
    // combine 0 selects exactly its control points, 1 adds them, 2 deselects them; -1 refused.
    virtual int SelectPathControlPoints(int layer, int subLayer, int combine);
    // The transform tool: its opening, lifting the source out of the layers, the frame with its
    // handles and the hit test (DocumentWindowTransform.cpp, DocumentWindowTransformLift.cpp,
    // DocumentWindowTransformFrame.cpp).
    // One object taking part in a transform: layer index, sub-layer index (-1 the layer itself).
    struct TransformPart {
        int32_t layer = 0;
        int32_t subLayer = -1;
        LayerObject* object = nullptr;
    };
    bool IsTransformChanged();
    int GetTransformCursor(const VMPoint& windowPoint, int code);
    void DrawTransformFrame();
    void UpdateTransformHull();
    void SaveTransformPathPoints();
    void RestoreTransformPathPoints(bool rebuild);
    // Opens a transform over pasted pixels (handed over): kind 7 onto the sub-layer or 8, rendered at once.
    bool OpenPastedTransform(ImageBlock* image, bool subLayer);
    // The objects of the walk in walk order: paths (with their point filter applied by the caller),
    // non-path sub-layers and non-path layers that take part.
    void CollectTransformWalk(KRArray<TransformPart>& parts);
    // The objects whose pixels a transform without paths takes, in layer order.
    void CollectTransformPixelSources(KRArray<TransformPart>& parts);
    KRArray<PathCPData> savedPoints;
    KRArray<GradationCP> savedGradations;
    // The sub-layer the lifted pixels came from (-1: the layer itself).
    int32_t transformSourceSubLayer = -1;

    // The transform drag and keyboard moves (DocumentWindowTransformDrag.cpp). Erases the frame, with
    // recomposite composites and presents the transform area (with showFloating the current layer
    // with the stroke buffer), redraws the frame and invalidates what changed; extraRect (or null)
    // widens the composited canvas area.
    void RedrawTransform(bool recomposite, bool showFloating, const VMRect* extraRect);
    // The rectangle-mode drag of corner k: the two edges meeting there move across themselves; keepRatio
    // keeps the ratio of their lengths.
    void DragRectangleCorner(int k, const TabletStatus& sample, bool keepRatio);
    // The layer window's menus: the path-layer commands they run (app/paths/DocumentWindowPathRaster.cpp).
    // 0, -1 nothing done, or a message number.
    virtual int RasterizePathLayer(int layer);
    virtual int RasterizePathObject(int layer, int index);

    // Adding, deleting, duplicating, moving, renaming, grouping and merging layers, selection to layer
    // and tiling (app/commands/DocumentWindowLayerStack.cpp, DocumentWindowLayerProperties.cpp,
    // DocumentWindowMerge.cpp). Each returns 0, -1 when nothing was done, or a message number; an
    // index below 0 means the current layer.
    virtual int AddDrawLayer();
    virtual int DuplicateLayer(int index);
    int SelectionToLayer(int index);
    int TileSelection(int index);
    // The redo of a merge: the same layers leave the stack and the very object the merge made takes
    // their place, so that the merge's undo hands back the layers this removes (DocumentWindowMerge.cpp).
    int RedoMergeLayerDown(int index, int64_t upper, LayerObject* merged);
    int RedoMergeLayers(bool visibleOnly, int64_t group, LayerObject* merged);
    // Two path layers, or a set of path layers, merged with their paths kept
    // (app/paths/DocumentWindowPathLayers.cpp): the upper layer into the one at index, or count layers
    // into the topmost of them, target.
    virtual int MergePathLayerDown(int index, int upper);
    virtual int MergePathLayers(bool visibleOnly, int group, int target, int count);
    // The layer index a command works on: a negative one resolved to the current layer; -1 when it
    // is outside the stack.
    int ResolveLayerIndex(int index) const;
    // The body of the six property setters, picked by their history id.
    int ChangeLayerProperty(int command, int index, int value, bool fromHistory);

    // New, load and save of the document's content through ImageAccess, and the 32-bit conversions
    // of the composite (app/commands/DocumentWindowImage.cpp, DocumentWindowImageRecords.cpp).
    // First-layer kinds of InitImage: 0 raster, 1 text, 2 path layer, negative none.
    bool InitImage(int width, int height, uint32_t colour, bool transparent, int firstLayerKind);
    // 0, or a message number: 3 unreadable, 9 too large, 2 memory, 15 pixels or paths refused; a load
    // that fails after the source was accepted leaves the document empty.
    int LoadImage(ImageAccess* source);
    // Level above 0 one flat image, 0 raster layers, below 0 with sub-layers and paths; layer -1 the
    // whole document (which then takes the sink's saver index).
    bool SaveImage(ImageAccess* sink, int level, bool keepAlpha, int alphaThreshold, int layer);
    // The text of "<path without extension>.ini" beside the document file, empty when there is none,
    // it is larger than kOptionFileMax or it does not read.
    KRString& ReadOptionFile(KRString& text);
    static constexpr int64_t kOptionFileMax = 0x10000;
    // Blocks of fx x fy composite pixels averaged into 0xAARRGGBB, centred on the canvas.
    void MakeReducedImage(int& outWidth, int& outHeight, uint32_t* pixels, int fx, int fy);
    // The composite as 0xAARRGGBB over the canvas colour (see the definition for the alpha rules).
    void GetImage32(uint32_t* pixels, bool keepAlpha, int alphaThreshold);
    void FlattenARGB32(uint32_t* pixels, bool keepAlpha, int alphaThreshold);
    // A path layer's pixels drawn again from its sub-layers: fully (paths redrawn first) or only the
    // composite of the sub-layers; 0 or a message number.
    virtual int RebuildPathLayer(int layer);
    virtual int UpdatePathLayer(int layer);
    // The 32-bit exchange plane of the image roads (the stroke buffer's bytes), null without buffers.
    uint32_t* GetWorkBuffer32() const { return reinterpret_cast<uint32_t*>(strokeBuffer); }
    // Inserts the layers of an opened file above the layer (or into the path layer at the sub-layer);
    // 0, -1 nothing done, or a message number. The entry (null: its own) takes the undo records.
    // The loader's form of the ImageAccess overload (app/commands/DocumentWindowInsertLayers.cpp).
    virtual int InsertLayersFromFile(int layer, int subLayer, const char* path, FileImageLoader* loader,
                                     KRHistoryData* entry, bool select);
    // The document is built in the background, for a batch, a process, a texture or a layer import,
    // and never shown: its edits make no undo entries, refresh no window and never reach the recent
    // lists.
    uint8_t offscreen = 0;

    // Sub-layers of path layers: the editing primitives with their undo records, the recomposition of
    // a path layer's pixels from its sub-layers (app/commands/DocumentWindowSubLayers.cpp) and the
    // sub-layer commands (app/commands/DocumentWindowSubLayerCommands.cpp). A layer index below 0 is
    // the current layer, a sub-layer index below 0 the layer's current sub-layer. Results: 0 done,
    // -1 nothing done, a positive message number (2 out of pixel memory). The primitives put their
    // undo record at the front of the entry's undo list and their redo record at its end, so that an
    // entry of several primitives undoes them in reverse.
    int SelectSubLayer(int layer, int subLayer, bool updateOverlays, bool noCommit, bool refreshLayerWindow,
                       bool keepCurrentIfNone, bool holdPath);
    int RemoveSubLayer(int layer, int subLayer, KRHistoryData* entry, bool redraw, const VMRect* area,
                       bool recordSelection);
    int ReplaceSubLayer(int layer, int subLayer, LayerObject* object, KRHistoryData* entry, bool redraw,
                        const VMRect* area, bool recordRedraw);
    // The record that gives the sub-layer its present name back (command 33214), or null.
    class CommandDocumentHistoryProc* CreateRenameSubLayerRecord(int layer, int subLayer);
    // Recomposes the rectangle (null: the union of the layer's and every sub-layer's bounds) of a
    // path layer, or with intoCompositeBuffer composes the chosen sub-layers (the indices, else the
    // visible ones of group > 0) into the composite buffer; -1 when there is nothing to compose.
    int UpdatePathLayerRect(int layer, const VMRect* rect, bool whole, bool present, bool refreshLayerWindow,
                            bool intoCompositeBuffer, int indexCount, const int* indices, int group);
    int UpdatePathLayer(int layer, const VMRect* rect, bool present, bool refreshLayerWindow);
    // Draws the live text and path sub-layers again, then recomposes the layer.
    int RebuildPathLayer(int layer, bool rebuildGeometry, bool present);
    virtual int AddDrawSubLayer(int layer, int subLayer);
    virtual int AddTextSubLayer(int layer, int subLayer);
    virtual int DuplicateSubLayer(int layer, int subLayer);
    int SelectionToSubLayer(int layer, int subLayer);
    int TileSelectionInSubLayer(int layer, int subLayer);
    virtual int ToggleOtherSubLayersVisible(int layer, int subLayer);
    // The edited path moves into a new path layer put above its own.
    int MakeLayerFromPath();
    // A new empty path layer at the index (negative: the current layer's) with its undo steps in the
    // entry, or in an entry of its own when there is none (app/paths/DocumentWindowPathLayers.cpp).
    virtual int AddPathLayer(int index, KRHistoryData* entry);
    // Makes the path object (or null) the edited one, holding one reference; the old one has its
    // control points reset as it is let go.
    void HoldEditedPath(PathObject* path);

    // The transform's rendering, commit and cancel (DocumentWindowTransformApply.cpp, the paths in
    // DocumentWindowTransformPaths.cpp) and its tool-bar operations and pivot
    // (DocumentWindowTransformTools.cpp). Corners are four (x, y) pairs in transformCorners' order.
    // The exact form: the corners are an unscaled quarter-turn or flip of the source rectangle. intMatrix
    // then takes a canvas pixel to its pixel of the image (KRPixel64CopyTransformed), pointMatrix a
    // source point to the canvas (row vector).
    bool GetExactTransform(KRMatrix3Int& intMatrix, KRMatrix4& pointMatrix, const VMRect& image, const VMRect& source,
                           const VMRect& bounds, const double* corners);
    // A source point through the four corners by the general form; unchanged where it has no image.
    void MapTransformPoint(double out[2], const double point[2]);
    // One object of a multi-object commit rendered from its lifted pixels and merged; areaOut grows by
    // what it touched. group 0 takes every object.
    bool TransformLayerImage(VMRect& areaOut, int layer, int subLayer, int group, const KRMatrix3Int& intMatrix,
                             const KRMatrix4& pointMatrix, const VMRect& sourceClip, bool exact, bool pathLayerFlag);
    bool TransformPaths(bool commit);
    // Draws image (pixels of imageRect) through the corners into the stroke buffer: exact copies pixels,
    // else the quad is resampled over the hull, with the tool's resampling options when quality is set.
    void RenderTransformImage(const KRPixel64* image, const VMRect& imageRect, const VMRect& sourceClip, bool exact,
                              const KRMatrix3Int& intMatrix, bool quality);
    // The objects a transform's pivot is stored in when it ends.
    void CollectPivotHolders(KRArray<TransformPart>& holders);
    // Stores the transform's pivot in every holder with records into entry; false when none changed.
    bool StoreTransformPivot(KRHistoryData* entry);
    void FlipTransform(bool vertical);
    void RotateTransform90(bool right);
    void RotateTransform(double degrees);
    // The transform page's buttons: "左右" 1224, "上下" 1225, "右回転" 1226, "左回転" 1227 and "回転" 1217 (by
    // degrees), then the tool state applied again; false for another id.
    bool PressTransformButton(int id, double degrees);
    // "ピボットを初期化(&P)" and "変形領域を初期化(&E)" on the open transform; 0 done, -1 nothing done.
    int ResetTransformPivot();
    int ResetTransformRegion();
    // Set while the commit renders, so that a pivot record replayed by a rollback does not commit again.
    uint8_t transformCommitting = 0;

    // Applying image-process, layer-process and filter results: each application first undoes the
    // previous one and is held as the pending entry until the dialog ends; a background document
    // (offscreen) is changed directly (app/commands/DocumentWindowImageProcess.cpp,
    // DocumentWindowLayerProcess.cpp). Results: 0 applied or nothing to apply, -1 the process failed,
    // else a message number; an error is rolled back before the return.
    int ApplyImageProcess(ImageProcess* process);
    // A result of 1 or more pushes the pending application as one entry, else it is rolled back.
    void EndImageProcess(int dialogResult);
    // Keeps the target's pixels as the source every application of the dialog reads; 0, or 2 when
    // the source plane cannot be had.
    int BeginLayerProcess();
    int ApplyLayerProcess(LayerProcess* process);
    void EndLayerProcess(int dialogResult);
    // Hands over the document the last application made, or null.
    DocumentWindow* TakeProcessNewDocument();
    DocumentWindow* processNewDocument = nullptr; // owned until the runner takes it
    // The layer process's source: the target's pixels, canvas-sized from the pixel heap, apart from
    // the planes the text renderer and the sub-layer runs use as scratch; null outside a dialog.
    KRPixel64* processSource = nullptr;
    VMRect processSourceRect{0, 0, -1, -1}; // the non-transparent content in processSource; unset: none
    // The plane a process writes its output into (the work plane, which holds a canvas of pixels).
    KRPixel64* GetProcessPlane() const { return reinterpret_cast<KRPixel64*>(workPlane); }
    // Inserts the layers a source (a file or a process) supplies at index, or as sub-layers of layer
    // index at subLayer (-1: top-level layers), with their records in entry (null: an entry of its
    // own, taken back on failure); path names the layers after its file
    // (app/commands/DocumentWindowInsertLayers.cpp).
    virtual int InsertLayersFromFile(int index, int subLayer, const char* path, ImageAccess* source,
                                     KRHistoryData* entry, bool refresh);
    // The guide points of an extension layer through the callback (false when the layer has none or a
    // call refused), and its cameras solved again from them (false when it has none)
    // (DocumentWindowExLayers.cpp).
    virtual bool EnumGuidePoints(LayerObject* layer, bool (*callback)(void*, int, double*, double*), void* context);
    virtual bool SolveCameras(LayerObject* layer);

    // The path menu's operations on the edited path (the path drawing, fill and gradation tools) and
    // on the paths with selected control points (the path selection tool). Results: 0 done, -1
    // nothing done, a positive message number. Where one operation serves several commands it takes
    // the command id or the value the id stands for. The bodies are in app/paths/.
    virtual int DeletePathControlPoint();
    virtual int DeleteSelectedControlPoints();
    virtual int InsertPathControlPoint();
    virtual int InsertSelectedControlPoints();
    virtual int SplitPath();
    virtual int SplitSelectedPaths();
    virtual int ReversePath();
    virtual int ReverseSelectedPaths();
    virtual int OpenPath();
    virtual int OpenSelectedPaths();
    virtual int ClosePath();
    virtual int CloseSelectedPaths();
    virtual int JoinSelectedPaths();
    // Handle kind: 0 symmetric, 1 smooth, 2 corner.
    virtual int SetPathDirectionPoint(int kind);
    virtual int SetSelectedDirectionPoint(int kind);
    virtual int SetPathSegmentKind(bool straight);
    virtual int SetSelectedSegmentKind(bool straight);
    // Fill colour -2 unchanged, -1 none, 0 drawing colour, 1 background colour, 2 and 3 their tiles;
    // region -1 unchanged, else 0 to 5 as in PathFillSettings::Region.
    virtual int SetPathFill(int fillColor, int region);
    virtual int SetSelectedPathsFill(int fillColor, int region);
    virtual int ApplyColorToPathFill(bool drawingColor);
    virtual int ApplyColorToSelectedFill(bool drawingColor);
    virtual int SetColorFromPathFill(bool toDrawingColor);
    virtual int SetColorFromSelectedFill(bool toDrawingColor);
    virtual int ShowPathSegment(bool show);
    virtual int ShowSelectedSegments(bool show);
    virtual int ShowAllPathSegments(bool show);
    virtual int ShowAllSegmentsOfSelected(bool show);
    // 33095 hides the selected paths, 33142 the others.
    virtual int HidePaths(int command);
    virtual int HideSelectedPaths(int command);
    virtual int ShowHiddenPaths();
    // 33107 to the top, 33108 up, 33109 down, 33110 to the bottom.
    virtual int MovePath(int command);
    virtual int MoveSelectedPaths(int command);
    // With chooseTargets the paths to cross with are asked for through the intersect form of the
    // path-fill dialog.
    virtual int InsertPathIntersections(bool chooseTargets);
    virtual int InsertSelectedIntersections(bool chooseTargets);
    virtual int ApplyBrushToPath();
    virtual int ApplyBrushToSelected();
    virtual int SetBrushFromPath();
    virtual int SetBrushFromSelected();
    // 33137 double, 33138 thicker, 33139 thinner, 33140 half.
    virtual int ChangePathBrushSize(int command);
    virtual int ChangeSelectedBrushSize(int command);
    // 33128 the drawing colour, 33129 the background colour; from the path 33130 and 33131.
    virtual int ApplyColorToPath(int command);
    virtual int ApplyColorToSelected(int command);
    virtual int SetColorFromPath(int command);
    virtual int SetColorFromSelected(int command);
    // 33183 to 33203: seven ramps for the side towards the previous point, seven for the next side,
    // seven for both.
    virtual int SetPathPressure(int command);
    virtual int SetSelectedPressure(int command);
    virtual int SelectIntersectingPaths();
    virtual int SelectPathsIntersectingSelection();
    virtual int CreateLayerFromSelectedPaths();
    // Deselects every control point of the current path layer and of the path layers of its group.
    virtual int ClearPathSelection();
    // The tests that enable the structure, order and visibility commands above (app/paths/).
    bool IsEditingPath();
    bool CanCloseEditedPath();
    bool CanSplitPath();
    bool HasSelectedClosedPath();
    // Whether a visible path of the current path layer with selected points has a fill.
    bool HasSelectedFilledPath();
    bool HasSelectedOpenPath();
    bool CanSplitSelectedPaths();
    bool CanJoinSelectedPaths();
    bool CanMovePath(int command);
    bool CanMoveSelectedPaths(int command);
    bool CanHideUnselectedPaths();
    // With includeGroup the path layers of the current layer's group count too.
    bool HasSelectedPathPoints(bool includeGroup);
    // The tests of the point attribute commands above, each sharing its targets with its command.
    bool CanApplyBrushToPath();
    bool CanApplyBrushToSelected();
    bool CanSetBrushFromPath();
    bool CanSetBrushFromSelected();
    bool CanChangePathBrushSize(int command);
    bool CanChangeSelectedBrushSize(int command);
    bool CanApplyColorToPath(int command);
    bool CanApplyColorToSelected(int command);
    bool CanSetPathPressure(int command);
    bool CanSetSelectedPressure(int command);
    bool CanSetPathDirectionPoint(int kind);
    bool CanSetSelectedDirectionPoint(int kind);
    bool CanSetPathSegmentKind(bool straight);
    bool CanSetSelectedSegmentKind(bool straight);
    bool CanShowPathSegment(bool show);
    bool CanShowSelectedSegments(bool show);
    bool CanShowAllPathSegments(bool show);
    bool CanShowAllSegmentsOfSelected(bool show);
    // The path fill engine: with fillAll every closed region of the target paths becomes a fill path,
    // in one undo step.
    virtual int FillPathRegions(const TabletStatus& sample, const PathFillSettings& settings, bool fillAll);
    // The crossings of the listed paths of a path layer (-1: the current one) with the visible paths of the target
    // (0 every path layer, 1 the current layer's group, 2 the current layer): each listed path that is cut somewhere
    // new is put back as a new object with control points there, its steps in the entry. Selecting takes every point
    // of the listed paths and of the layer's visible paths that cross or touch them, with no undo step
    // (app/paths/DocumentWindowPathCrossings.cpp).
    int InsertCrossingPoints(int layer, const KRArray<int32_t>& listed, int target, KRHistoryData* entry);
    int SelectCrossingPaths(int layer, const KRArray<int32_t>& listed);
    // The tool-mode bar's options as the tools read them (DocumentWindowTools.cpp): the grid snap
    // ("グリッド") of rectangles, selections and transform moves; off without a bar.
    bool GridSnapOption() const;
    // The path fill and gradation sheets' "取得" and "適用" buttons of the tool-mode bar
    // (app/paths/DocumentWindowPathFillSheets.cpp). Results: 0 done, -1 nothing done, a positive
    // message number.
    virtual void GetPathFillSettings();
    virtual int ApplyPathFillSettings();
    virtual void GetPathGradationSettings();
    virtual int ApplyPathGradationSettings();
    // Fill, erase and canvas colour with their undo records (app/commands/DocumentWindowFillErase.cpp;
    // EraseSelection above). 0 done, -1 nothing done, else an application message number.
    // Methods: 0 active colour, 1 other colour, 2 and 3 the same as texture tiles.
    int FillSelection(int method);
    // The colour's alpha becomes 0x00 when transparent, else 0xFF; always 0.
    int SetCanvasColor(uint32_t color, bool transparent, bool fromHistory);
    // The visible paths with selected control points of the current path layer on the clipboard as a
    // sub-layer list; cut also removes them, in one undo entry (app/paths/DocumentWindowPathSelectedMove.cpp).
    virtual int CopySelectedPaths(bool cut);

    // The blocks a brush stroke reached (app/canvas/StrokeBlockMap.h): the stroke engine marks its
    // dabs, a composite with the stroke marks its parts, and the merge that ends the stroke merges and
    // recomposites only those (DocumentWindowStrokeMerge.cpp).
    StrokeBlockMap strokeBlocks;
    // CompositeRect over count disjoint parts already cut to the canvas, currentFlags added to the current
    // layer's Composite flags (DocumentWindowView.cpp).
    int CompositeParts(const VMRect* parts, int count, bool markCurrent, bool erase, bool textEditing, int listCount,
                       const int* list, int group, bool protect, bool useCanvasColor, int currentFlags = 0);
    // The transform preview's compositing in strips (DocumentWindowTransformPreview.cpp). A quad of canvas
    // points; valid 0 while it is not known.
    struct TransformFootprint {
        KRVector2Dbl points[4];
        uint8_t valid = 0;
    };
    // The quad the last preview composited: elsewhere the composite shows no floating image. Any other
    // compositing forgets it, and so do the transform's opening, lift, commit and cancel.
    TransformFootprint transformFootprint;
    // The quad the preview just drawn into the stroke buffer covers, until it is composited.
    TransformFootprint transformPreviewDrawn;
    // CompositeRect with flags added to the current layer's Composite flags; transformFootprint stays.
    int CompositeRectFlags(const VMRect& rect, bool markCurrent, bool erase, bool textEditing, int listCount,
                           const int* list, int group, bool protect, bool useCanvasColor, int currentFlags);
    // Composites area as CompositeRect(area, true, false, true, ...) does, but only in strips of rows
    // over both footprints widened by margin: outside them nothing has changed. 0, or the memory result.
    int CompositeTransformPreview(const VMRect& area, int margin);
    // Pasting pixels the frame keeps for the clipboard (DocumentWindowPaste.cpp): PasteBitmap, whose
    // floating image shares the kept block's pixels and holds a reference of it; a null block copies.
    int PasteKeptBitmap(int layer, int subLayer, const VMRect& rect, const KRPixel64* pixels,
                        class KeptClipboardBlock* kept);

private:
    // The merges' one body: made, when given, is the result of the merge's first run, put back as it is.
    int MergeDown(int index, int64_t upperIndex, bool fromHistory, LayerObject* made);
    int MergeSet(bool visibleOnly, int64_t groupNumber, bool fromHistory, LayerObject* made);
    // The selection commands' common steps: the entry with the redo record (null from history), and
    // the present, edit-state and push that end them.
    bool BeginSelectionCommand(KRHistoryData*& entry, int command, int64_t a, int64_t b, int64_t c, bool fromHistory);
    void EndSelectionCommand(KRHistoryData* entry, const VMRect& redraw);
    void RecountSelectionArea(const VMRect& area);
    // The erase's one body: with useSelection off the target is cleared whole even beside a selection.
    int EraseTarget(int layer, int subLayer, bool rasterise, bool fromHistory, bool useSelection);
    // The client size the buffers were built at.
    int32_t viewWidth = 0;
    int32_t viewHeight = 0;
    uint8_t scrollable[2] = {};
    // The memory check's limit in bytes.
    int64_t MemoryLimitBytes() const;
    bool BuildBuffer(KRWin32DIB*& buffer, const char* method, int clientWidth, int clientHeight);
    int OnScroll(int axis, WPARAM wParam);
    void ScrollAxisTo(int axis, int position);
    void ClampScroll(int axis, int& position) const;
    void RefreshAxis(int axis);
    void PresentMarginLines(const VMRect& windowRect, const VMRect& canvasRect);
    // Undo 0, redo 1, redraw 2.
    void StepHistory(int kind);
    // Recomposites and shows what a replay asked for; false on a memory error.
    bool PresentReplay(DocumentHistoryContext& context, bool preview);
};

// Puts the bitmap on the clipboard as a device-independent bitmap and deletes it in every case; 0, or
// an application message number.
int CopyBitmapToClipboard(KRBitmap* bitmap);
