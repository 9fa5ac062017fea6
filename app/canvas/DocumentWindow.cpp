#include "app/canvas/DocumentWindow.h"

#include <cstdio>

#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObject.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRCrc32.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32Ime.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

constexpr int kToolRectTransform = 18;
constexpr int kKeyEnter = 13;
constexpr int kKeyEscape = 27;

bool IsLeadByte(uint8_t c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The index of the last backslash that is a real separator, or -1. A trail byte of a double-byte
// character may be 0x5C too (as in 表), so a candidate counts only when a walk from the start lands
// on it at a character boundary.
int LastSeparator(const KRString& path)
{
    const char* text = path.GetData();
    const int length = path.GetLength();
    for (int candidate = length - 1; candidate >= 0; candidate--) {
        if (text[candidate] != '\\')
            continue;
        int i = 0;
        while (i < candidate)
            i += IsLeadByte(static_cast<uint8_t>(text[i])) ? 2 : 1;
        if (i == candidate)
            return candidate;
    }
    return -1;
}

} // namespace

// A windowless document (no instance given) takes the program's own module.
DocumentWindow::DocumentWindow(HINSTANCE instance) : KRWin32DIBWindow(instance ? instance : GetModuleHandleW(nullptr))
{
    depth = 32;
    SetSizeLimits(128, 128, -1, -1, 0, 0);
    history.SetLimit(GetMainWindow() ? GetMainWindow()->undoLevels : 30);
}

DocumentWindow::~DocumentWindow()
{
    // A document closed during its stroke takes the worker back first: the worker draws through it.
    StopStrokeWorker();
    delete strokeSamples;
    strokeSamples = nullptr;
    delete lassoPoints;
    lassoPoints = nullptr;
    delete ime;
    ime = nullptr;
    DropTextDrawing();
    // A process run that never reached its end (a batch document) leaves its source and entries here.
    FreePixelMemory(processSource);
    processSource = nullptr;
    delete processNewDocument;
    processNewDocument = nullptr;
    delete pendingImageProcessEntry;
    pendingImageProcessEntry = nullptr;
    delete pendingLayerProcessEntry;
    pendingLayerProcessEntry = nullptr;
    ClearDocument();
    delete backBuffer;
    backBuffer = nullptr;
}

// Joins the parent's owned windows as the standard window does, then builds both buffers: a window
// that cannot have them is not created.
bool DocumentWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32StandardWindow::PostCreate(info))
        return false;
    if (!CreateFrameBuffer())
        return false;
    // The in-canvas editor; a document whose image comes later makes it at the first text press.
    EnsureTextEditor();
    return true;
}

bool DocumentWindow::PreClose()
{
    return CanClose();
}

// True lets the window close. Pending edits are committed first so that the save question sees them.
bool DocumentWindow::CanClose()
{
    if (!CommitPendingEdits())
        return false;
    if (!modified || (GetMainWindow() && GetMainWindow()->ConfirmSave(this))) {
        if (GetMainWindow())
            GetMainWindow()->RecordDocumentMaximized(IsMaximized());
        return true;
    }
    ChangeTool(-1);
    return false;
}

// The panels forget the document here whether or not another one became active before it went.
void DocumentWindow::PreDestroy()
{
    if (MainWindow* main = GetMainWindow())
        main->ForgetDocument(this);
    // The editor unhooks itself from the window, so it goes while the window is still there.
    if (ime) {
        CommitTextEdit(false);
        delete ime;
        ime = nullptr;
    }
    if (backBuffer) {
        backBuffer->Destroy();
        delete backBuffer;
        backBuffer = nullptr;
    }
    if (frameBuffer) {
        frameBuffer->Destroy();
        delete frameBuffer;
        frameBuffer = nullptr;
    }
    KRWin32StandardWindow::PreDestroy();
}

void DocumentWindow::UpdateTitle()
{
    if (!filePath.IsEmpty()) {
        const int separator = LastSeparator(filePath);
        title = separator < 0 ? filePath : KRString(filePath.GetData() + separator + 1);
    }
    if (handle)
        SetWindowTextA(handle, GetWindowTitleText().GetData());
}

KRString DocumentWindow::GetWindowTitleText() const
{
    KRString text = title;
    if (modified)
        text.Append(KRString("*"));
    return text;
}

bool DocumentWindow::IsActiveDocument()
{
    return GetMainWindow() && GetMainWindow()->GetActiveDocument() == this;
}

// Every 100 ms for the active document: steps the marching outline, repeats a held keyboard move
// and renders a transform preview that a drag left pending.
void DocumentWindow::OnTimerTick()
{
    if (toolMode == -1 && selectedCount > 0) {
        outlinePhase++;
        if (outlinePhase >= 8)
            outlinePhase = 0;
        if (transformState == 0) {
            VMRect area(selectionBounds.left, selectionBounds.top, selectionBounds.right, selectionBounds.bottom);
            area.left = area.left > visibleCanvasRange.left ? area.left : visibleCanvasRange.left;
            area.top = area.top > visibleCanvasRange.top ? area.top : visibleCanvasRange.top;
            area.right = area.right < visibleCanvasRange.right ? area.right : visibleCanvasRange.right;
            area.bottom = area.bottom < visibleCanvasRange.bottom ? area.bottom : visibleCanvasRange.bottom;
            // The outline lies one window pixel outside the selected pixels; below 100 % one window
            // pixel spans several canvas pixels.
            const int extra = zoom < 100 ? 199 / zoom : 0;
            area.left -= 1 + extra;
            area.top -= 1 + extra;
            area.right += 2 + extra;
            area.bottom += 2 + extra;
            if (area.left < area.right && area.top < area.bottom)
                PresentRect(nullptr, &area, true, false, true, false, true);
        }
    }
    MoveTransformByKeys(true);
    if (previewPending) {
        ApplyTransform(false);
        previewPending = 0;
    }
}

void DocumentWindow::OnActivateDocument(bool activeNow, int64_t other, bool fromFrame)
{
    MainWindow* main = GetMainWindow();
    if (!activeNow) {
        // The edit is suspended: the editor keeps the text and resumes it on activation.
        if (ime && ime->IsEditing())
            ime->EndEdit();
        if (brushCursorShow > 0) {
            brushCursorShow--;
            DrawBrushCursor();
            brushCursorDiameter = 0;
            brushCursorShow = 0;
        }
        return;
    }
    // Only a click on this canvas that brings the document forward arms the press guard; one coming
    // from a tool window does not, so a click back from the brush or colour window paints.
    const bool fromToolWindow = main && main->IsToolWindow(reinterpret_cast<HWND>(other));
    activationTime = AppGetTickCount();
    clickActivated = IsClickOnItsWay() && !fromToolWindow ? 1 : 0;
    if (!main)
        return;
    main->EnableToolButton(kCommandSave, modified || neverSaved);
    UpdateUndoState();
    UpdateEditState();
    main->UpdateToolBarChecks();
    main->SetStatusCursor(nullptr, nullptr);
    main->SetStatusZoom(zoom);
    ShowSelectionSize(nullptr);
    if (LayerDialog* dialog = main->layerWindow; dialog && dialog->document != this) {
        dialog->document = this;
        dialog->UpdateBlendMode();
        dialog->UpdateOpacity();
        dialog->UpdateMaskCheck();
        dialog->UpdateProtectOpacityCheck();
        dialog->RebuildList();
        dialog->UpdateTitle();
    }
    if (PreviewWindow* preview = main->previewWindow; preview && preview->shownDocument != this)
        preview->ShowDocument(this);
    if (ModeToolBar* modes = main->modeToolBar) {
        if (!fromFrame) {
            ChangeTool(modes->currentTool);
        } else if (!UpdateBrushCursor(modes->currentTool) && brushCursorShow > 0) {
            brushCursorShow--;
            DrawBrushCursor();
            brushCursorDiameter = 0;
            brushCursorShow = 0;
        }
        if (modes->currentTool == 14 && ime && GetEditedText() && !ime->IsEditing())
            ime->BeginEdit();
    }
}

// Bit 30 of the key message says the key was already down: the keyboard's own repeat.
LRESULT DocumentWindow::OnKeyDown(HWND, WPARAM wParam, LPARAM lParam)
{
    return OnKeyDown(static_cast<int>(wParam), (lParam & (LPARAM(1) << 30)) != 0);
}

// Arrow keys start a keyboard move of the selection or of the selected paths through the rectangle
// transform; Enter and Escape end an open transform. 0 handled, 1 lets the default procedure run.
int DocumentWindow::OnKeyDown(int key, bool repeated)
{
    const bool arrow = key >= VK_LEFT && key <= VK_DOWN;
    ModeToolBar* modes = GetMainWindow() ? GetMainWindow()->modeToolBar : nullptr;
    if (arrow && toolMode == -1 && transformState == 0) {
        const int tool = modes ? modes->currentTool : -1;
        bool mayStart = false;
        if (IsPathLayerActive(true)) {
            const int mode = GetPathEditMode(tool);
            if (mode == 0 || mode == 1) {
                LayerObject* target = GetTargetLayer();
                if (target && target->IsPath(false)) {
                    requestedSourceKind = 4;
                    mayStart = true;
                }
            } else if (mode == 2) {
                mayStart = HasSelectedPathPoints();
            }
        } else {
            mayStart = selectedCount > 0;
        }
        if (mayStart) {
            if (modes)
                modes->SetToolMode(kToolRectTransform, true, nullptr);
            returnTool = tool;
        }
    }
    if (transformState == 0)
        return 1;
    if (key == kKeyEnter || key == kKeyEscape) {
        if (key == kKeyEnter)
            CommitTransform();
        else
            CancelTransform(false);
        ChangeTool(-1);
        return 0;
    }
    if (arrow) {
        // Every press moves once, however soon after the last one it comes. A held key's own repeats
        // are left to the timer, which moves on from half a second after the last press while an
        // arrow stays down, at its own pace.
        if (!repeated || !keyMoveActive)
            MoveTransformByKeys(false);
        return 0;
    }
    return 1;
}

LRESULT DocumentWindow::OnMouseWheel(HWND, WPARAM wParam, LPARAM)
{
    return OnMouseWheel(wParam);
}

// One zoom step per message whatever the delta's size: up zooms in, down zooms out.
int DocumentWindow::OnMouseWheel(WPARAM wParam)
{
    if (!composite || toolMode != -1)
        return 0;
    const int delta = static_cast<short>(HIWORD(wParam));
    int index = zoomIndex;
    if (delta < 0 && index > 0)
        index--;
    else if (delta > 0 && index < kZoomStepCount - 1)
        index++;
    if (index != zoomIndex)
        SetZoom(index);
    return 0;
}

void DocumentWindow::OnMainWindowNotify(int code, int level)
{
    switch (code) {
    case 0:
        UpdateCanvas(nullptr, false, false);
        break;
    case 1:
        history.SetLimit(GetMainWindow() ? GetMainWindow()->undoLevels : history.limit);
        if (IsActiveDocument())
            UpdateUndoState();
        break;
    case 2:
        history.RemoveOldest();
        break;
    case 3: {
        // Level 0 moves only sub-layers out, 1 also the layers' own pixels, 2 even the layer being
        // edited in the active document.
        if (!EnsureWorkDirectory())
            break;
        const int skip = level < 2 && IsActiveDocument() ? currentLayer : -1;
        for (int i = 0; i < layers.GetCount(); i++) {
            if (i == skip)
                continue;
            if (!layers[i]->SwapOut(workDirectory, level >= 1, level >= 0))
                break;
        }
        break;
    }
    default:
        break;
    }
}

// The folder is "%08x%02x": the CRC-32 of the local time's text and a counter. Each candidate is
// made with CreateDirectory itself, so a folder that another document or program makes between a
// test and the creation is never shared: "already exists" moves on to the next counter.
bool DocumentWindow::EnsureWorkDirectory()
{
    if (!workDirectory.IsEmpty())
        return true;
    KRString base = GetMainWindow() ? GetMainWindow()->GetTempDirectory() : KRString();
    // A configured folder may be stored without its final separator; appending the name directly
    // would make a sibling folder next to it.
    if (!base.IsEmpty() && LastSeparator(base) != base.GetLength() - 1 && base[base.GetLength() - 1] != '/')
        base.Append(KRString("\\"));
    SYSTEMTIME now = {};
    AppGetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%04d/%02d/%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    const uint32_t crc = KRCrc32(KRString(stamp));
    bool parentsMade = false;
    for (int i = 0; i < 256 && !base.IsEmpty(); i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "%08x%02x", crc, i);
        KRString candidate = base;
        candidate.Append(KRString(name));
        if (CreateDirectoryA(candidate.GetData(), nullptr)) {
            workDirectory = candidate;
            workDirectoryRecord.Record(KRWin32LeftoverSwapFolder, candidate.GetData(), nullptr);
            return true;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_ALREADY_EXISTS)
            continue;
        if (error == ERROR_PATH_NOT_FOUND && !parentsMade) {
            parentsMade = true;
            if (KRWin32MakeDirectories(base)) {
                i--;
                continue;
            }
        }
        break;
    }
    AppShowMessageBox(GetMainWindow(), true, "作業用のパスが確保できません。",
                      "エラー", kKRMsgBoxOk, 0, nullptr, nullptr, -1);
    workDirectory.Empty();
    return false;
}

int64_t DocumentWindow::MemoryLimitBytes() const
{
    return GetMainWindow() ? static_cast<int64_t>(GetMainWindow()->memoryLimitMB) << 20 : 0;
}

// 0 when the pixel heap is (or gets) within the memory setting, 2 when moving layers out was not
// enough, 17 when there is no work folder to move them to. Sub-layers of every other layer go
// first, then the own pixels of `count` layers from `first`; `skip` (the layer about to be used)
// stays. `asked` makes the main window's memory routine run once per caller's operation.
int DocumentWindow::CheckMemoryLimit(bool& asked, int count, int first, int others, int skip)
{
    MainWindow* main = GetMainWindow();
    MainHeap* heap = main ? main->heap : nullptr;
    if (!heap)
        return 0;
    const int64_t limit = MemoryLimitBytes();
    if (heap->GetUsed() <= limit)
        return 0;
    if (!asked) {
        asked = true;
        if (main->ReduceMemory(true))
            return 0;
    }
    if (!EnsureWorkDirectory())
        return 17;
    const int layerCount = layers.GetCount();
    if (first < 0)
        first = 0;
    if (count < 0)
        count = layerCount - first;
    if (others < 0 || others > layerCount)
        others = layerCount;
    for (int i = 0; i < others; i++) {
        if (i == skip)
            continue;
        if (!layers[i]->SwapOut(workDirectory, false, true))
            return 0;
        if (heap->GetUsed() <= limit)
            return 0;
    }
    for (int i = first; i < first + count && i < layerCount; i++) {
        if (i == skip)
            continue;
        if (!layers[i]->SwapOut(workDirectory, true, false))
            return 0;
        if (heap->GetUsed() <= limit)
            return 0;
    }
    return 2;
}

LayerObject* DocumentWindow::GetTargetLayer(int* subLayer)
{
    if (subLayer)
        *subLayer = -1;
    if (currentLayer < 0 || currentLayer >= layers.GetCount())
        return nullptr;
    LayerObject* layer = layers[currentLayer];
    if (layer->HasSubLayers(false)) {
        const int index = layer->GetCurrentSubLayer();
        if (LayerObject* sub = layer->GetSubLayer(index)) {
            if (subLayer)
                *subLayer = index;
            return sub;
        }
    }
    return layer;
}

void DocumentWindow::ShowSelectionSize(const VMRect* rect)
{
    if (!IsActiveDocument())
        return;
    if (rect)
        GetMainWindow()->SetStatusSize(rect->right - rect->left, rect->bottom - rect->top);
    else if (transformState != 0)
        GetMainWindow()->SetStatusSize(transformBounds.right - transformBounds.left,
                                     transformBounds.bottom - transformBounds.top);
    else if (selectedCount > 0)
        GetMainWindow()->SetStatusSize(selectionBounds.right - selectionBounds.left + 1,
                                     selectionBounds.bottom - selectionBounds.top + 1);
    else
        GetMainWindow()->SetStatusSize(width, height);
}

void DocumentWindow::SetImageBuffer(ImageBuffer* buffer, bool refresh)
{
    ImageBuffer* old = imageBuffer;
    // The kept text drawing has the old canvas's size.
    DropTextDrawing();
    if (buffer)
        buffer->AddRef();
    imageBuffer = buffer;
    composite = buffer ? buffer->composite : nullptr;
    strokeBuffer = buffer ? buffer->strokeBuffer : nullptr;
    workPlane = buffer ? buffer->workPlane : nullptr;
    selectionMask = buffer ? buffer->maskPlanes : nullptr;
    maskPlaneSize = buffer ? buffer->pixelCount : 0;
    textSurface = buffer ? buffer->frameImage : nullptr;
    width = buffer ? buffer->width : 0;
    height = buffer ? buffer->height : 0;
    // Each stroke-buffer pixel is eight bytes: the renderer's colour and depth planes fit it exactly.
    static_assert(sizeof(KRPixel64) == sizeof(uint32_t) + sizeof(int32_t));
    if (strokeBuffer && width > 0 && height > 0) {
        auto* colours = reinterpret_cast<uint32_t*>(strokeBuffer);
        render3D.SetTarget(width, height, colours, reinterpret_cast<int32_t*>(colours + int64_t(width) * height));
    } else {
        render3D.SetTarget(0, 0, nullptr, nullptr);
    }
    selectedCount = 0;
    selectionBounds = VMRect(); // a new buffer's mask planes start zeroed
    viewMapping[0] = width / 2.0;
    viewMapping[1] = height / 2.0;
    viewMapping[2] = width / 2.0;
    viewMapping[3] = -height / 2.0;
    viewMapping[4] = width < 1 ? 1.0 : 1.0 / width;
    viewMapping[5] = height < 1 ? 1.0 : 1.0 / height;
    viewCenter[0] = width / 2;
    viewCenter[1] = height / 2;
    if (old)
        old->Release();
    if (!refresh)
        return;
    UpdateScrollBars();
    Invalidate(nullptr);
    if (GetMainWindow() && GetMainWindow()->previewWindow && GetMainWindow()->previewWindow->shownDocument == this) {
        GetMainWindow()->previewWindow->UpdateLayout();
        GetMainWindow()->previewWindow->UpdateImage(nullptr, false, true);
    }
    ShowSelectionSize(nullptr);
}

// Layers delete their own swap files when they go; the folder is removed once it is empty.
void DocumentWindow::ClearDocument()
{
    // A text being edited belongs to a layer that goes now: the editor lets go of it unwritten.
    if (ime) {
        if (ime->IsEditing())
            ime->EndEdit();
        ime->SetData(nullptr);
    }
    delete textEditEntry;
    textEditEntry = nullptr;
    // A transform still open when the document goes keeps its lifted pixels and records only here.
    delete transformEntry;
    transformEntry = nullptr;
    delete floatingImage;
    floatingImage = nullptr;
    transformState = 0;
    history.Clear();
    for (int i = 0; i < layers.GetCount(); i++) {
        layers[i]->DeleteSwapFile(true);
        layers[i]->Release();
    }
    layers.RemoveAll();
    currentLayer = 0;
    // After the layers: their paths hold references to these brushes too.
    for (int i = 0; i < pathBrushes.GetCount(); i++) {
        if (pathBrushes[i])
            pathBrushes[i]->Release();
    }
    pathBrushes.RemoveAll();
    if (!workDirectory.IsEmpty()) {
        // A folder that cannot go now stays recorded: the next start-up removes it.
        if (RemoveDirectoryA(workDirectory.GetData()))
            workDirectoryRecord.Remove();
        else
            workDirectoryRecord.Leave();
        workDirectory.Empty();
    }
    SetImageBuffer(nullptr, false);
}
