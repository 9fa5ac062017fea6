#include <cstring>

#include <windows.h>
#include <shellapi.h>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/ProcessThread.h"
#include "app/canvas/TabletSampleDelivery.h"
#include "app/commands/CommandProcess.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/document/Ov2Image.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/BrushParamDialog.h"
#include "app/panels/ColorDialog.h"
#include "app/panels/LayerDialogWindow.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PaletteDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/panels/TextureListDialog.h"
#include "app/render3d/InternalExLayerProcess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/core/KRWin32ThreadContext.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32StatusBar.h"
#include "foundation/ui/KRWin32Tablet.h"
#include "foundation/ui/KRWin32ToolBar.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

constexpr int kRandomWarmUpSteps = 10000;
constexpr int kFrameMinWidth = 320;
constexpr int kFrameMinHeight = 128;
// From this frame height on the tool windows stand in one tall column (layout B).
constexpr LONG kTallLayoutHeight = 915;
constexpr int kToolBarBitmap = 151;
constexpr int kToolBarImageCount = 14;
constexpr int kStatusPartCount = 5;
constexpr UINT kFrameTimerInterval = 100;

// The program's cursors behind the arrow, in the order the transform tools index them.
const int kCursorResources[MainWindow::kCursorCount - 1] = {202, 205, 206, 204, 207, 203, 208, 209, 210, 211};

// The tool bar's slots; 0 is a separator.
const int kToolBarSlots[] = {32773, 32776, 32808, 32807, 0,     32832, 32833, 32834,
                             32830, 32831, 33019, 0,     32934, 32935, 32929, 33222};

const int kStatusPartEdges[kStatusPartCount] = {92, 328, 408, 458, -1};

// The default font is the first of these the system has, compared exactly.
const char* const kPreferredFonts[] = {"メイリオ", "MS UI Gothic", "ＭＳ Ｐゴシック"};

struct ToolWindowLayout {
    POINT offset; // from the frame's top right corner, measured leftward and downward
    RECT rects[kToolWindowCount];
};

const ToolWindowLayout kLayoutA = {{698, 52},
                                   {{0, 0, 192, 189},
                                    {0, 216, 192, 502},
                                    {198, 165, 390, 358},
                                    {203, 391, 385, 491},
                                    {401, 5, 689, 115},
                                    {401, 153, 689, 290},
                                    {401, 327, 689, 507},
                                    {203, 5, 385, 133}}};
const ToolWindowLayout kLayoutB = {{500, 57},
                                   {{0, 160, 192, 349},
                                    {0, 376, 192, 662},
                                    {0, 689, 192, 882},
                                    {203, 461, 491, 561},
                                    {203, 0, 491, 180},
                                    {203, 217, 491, 424},
                                    {203, 598, 491, 874},
                                    {5, 0, 187, 128}}};

} // namespace

void MainWindow::GetDefaultToolWindowRects(const RECT& frame, RECT rects[kToolWindowCount])
{
    const ToolWindowLayout& layout = frame.bottom - frame.top >= kTallLayoutHeight ? kLayoutB : kLayoutA;
    const LONG x = frame.right - layout.offset.x;
    const LONG y = frame.top + layout.offset.y;
    for (int i = 0; i < kToolWindowCount; i++) {
        const RECT& r = layout.rects[i];
        rects[i] = RECT{x + r.left, y + r.top, x + r.right, y + r.bottom};
    }
}

// The client rectangle is the work area moved in by the frame's borders, title and menu.
RECT MainWindow::GetFrameRectFillingWorkArea(const RECT& work, DWORD style, DWORD exStyle)
{
    RECT adjusted = work;
    AdjustWindowRectEx(&adjusted, style, TRUE, exStyle);
    return RECT{2 * work.left - adjusted.left, 2 * work.top - adjusted.top, 2 * work.right - adjusted.right,
                2 * work.bottom - adjusted.bottom};
}

// The frame's outer rectangle fills the work area. "Window.dat" may then replace it and the tool
// windows' places.
bool MainWindow::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (!info || !KRWin32MDIWindow::PreCreate(info))
        return false;
    RECT work = {};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        work = info->rect;
    frameRect = GetFrameRectFillingWorkArea(work, info->style, info->exStyle);
    GetDefaultToolWindowRects(frameRect, toolWindowRects);
    ReadWindowData();
    info->rect = frameRect;
    info->windowRectGiven = false;
    return true;
}

// Start-up in the order later steps rely on: settings before the heap, the formats and commands
// before the tool windows and documents that look them up, the worker once the brush windows exist.
// A part that cannot be made is left null and start-up goes on; only the frame's own window failing
// stops it.
bool MainWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32MDIWindow::PostCreate(info))
        return false;
    frameStarted = true;
    SetSizeLimits(kFrameMinWidth, kFrameMinHeight, -1, -1, 0, 0);
    configPath = settingsDirectory + "Config.dat";
    ReadConfig();
    cursors[0] = static_cast<HCURSOR>(LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0,
                                                 LR_DEFAULTSIZE | LR_SHARED));
    for (int i = 1; i < kCursorCount; i++)
        cursors[i] = static_cast<HCURSOR>(LoadImageW(GetInstance(), MAKEINTRESOURCEW(kCursorResources[i - 1]),
                                                     IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
    clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
    if (!heap) {
        ownedHeap = new MainHeap(static_cast<int64_t>(memoryLimitMB) * kHeapBytesPerSettingMB);
        heap = ownedHeap;
    }
    KRWin32EnumFontFaces(fontFaces);
    defaultFontFace = FindDefaultFont(fontFaces);
    // A text font that cannot be made is shown in the default face.
    if (defaultFontFace >= 0 && defaultFontFace < fontFaces.GetCount())
        KRWin32SetDefaultFontFace(fontFaces[defaultFontFace].GetData());

    // The saver of each pair first, as the formats' own registration does.
    HdiImageSaver* hdiSaver = new HdiImageSaver;
    AddFormat(new HdiImageLoader, hdiSaver);
    Ov2ImageSaver* ov2Saver = new Ov2ImageSaver;
    AddFormat(new Ov2ImageLoader, ov2Saver);

    CreateCommands();
    LoadPlugins();
    OpenToolWindows();
    CreateToolBar();
    for (int i = 0; i < exLayerProcesses.GetCount(); i++) {
        // A tool window that cannot be made only leaves its process without one.
        if (auto* process = dynamic_cast<InternalExLayerProcess*>(exLayerProcesses[i]))
            process->OpenToolWindow(GetHandle());
    }
    statusBar = new KRWin32StatusBar(GetInstance());
    KRWin32WindowCreateInfo statusInfo;
    statusInfo.parent = this;
    if (statusBar->CreateAndShow(&statusInfo))
        statusBar->SetParts(kStatusPartCount, kStatusPartEdges);
    UpdateToolWindows();

    StartTablet();
    StartStrokeWorker();
    for (int i = 0; i < kRandomWarmUpSteps; i++)
        NextRandom();
    SetTimer(GetHandle(), kFrameTimer, kFrameTimerInterval, nullptr);
    ReadAccelerators();
    BuildAcceleratorGroups();
    EnableMDISysAccel(false);
    DragAcceptFiles(GetHandle(), TRUE);
    return true;
}

// Index of the first preferred face the system has; else the first face written across the line, as
// a face named with a leading '@' sets its text on end, which new text must not default to; else 0.
int MainWindow::FindDefaultFont(const KRArray<KRString, KRString>& faces)
{
    for (const char* preferred : kPreferredFonts) {
        for (int i = 0; i < faces.GetCount(); i++) {
            const char* face = faces[i].GetData();
            if (face && std::strcmp(face, preferred) == 0)
                return i;
        }
    }
    for (int i = 0; i < faces.GetCount(); i++) {
        const char* face = faces[i].GetData();
        if (face && face[0] != '@')
            return i;
    }
    return 0;
}

ProcessThread* MainWindow::MakeStrokeWorker()
{
    return new ProcessThread();
}

void MainWindow::CreateToolBar()
{
    KRWin32ToolBarCreateInfo barInfo;
    barInfo.parent = this;
    barInfo.flat = true;
    barInfo.wrapable = true;
    barInfo.bitmapId = kToolBarBitmap;
    barInfo.imageCount = kToolBarImageCount;
    int images = 0;
    for (int slot = 0; slot < static_cast<int>(sizeof(kToolBarSlots) / sizeof(kToolBarSlots[0])); slot++) {
        const int id = kToolBarSlots[slot];
        if (id == 0)
            barInfo.AddButton(0, 0, 0, TBSTATE_ENABLED, BTNS_SEP);
        else
            barInfo.AddButton(images++, id, slot, TBSTATE_ENABLED, BTNS_BUTTON);
    }
    toolBarWindow = new KRWin32ToolBar(GetInstance());
    if (toolBarWindow->CreateAndShow(&barInfo)) {
        toolBar = toolBarWindow->GetHandle();
    } else {
        delete toolBarWindow;
        toolBarWindow = nullptr;
    }
}

// Without the Wintab library there is nothing to say; a library that cannot open its tablet is told
// once, and drawing goes on with the mouse.
void MainWindow::StartTablet()
{
    tablet = new KRWin32Tablet;
    tablet->SetDelivery(DeliverTabletSample);
    if (!tablet->Load(this) && tablet->IsLibraryLoaded())
        AppShowMessageBox(this, false, "タブレットの初期化に失敗しました。\n筆圧は使用できません。", "エラー",
                          kKRMsgBoxOk, 1, nullptr, nullptr, -1);
}

// A window the frame opened: destroyed (forced, so that it writes its settings file and its place)
// and deleted; the field it served is cleared.
template <class Window, class Field>
void CloseOwnedWindow(Window*& owned, Field*& field)
{
    if (!owned)
        return;
    if (field == owned)
        field = nullptr;
    if (owned->GetHandle())
        owned->Destroy(true);
    delete owned;
    owned = nullptr;
}

// Each window reads its settings file and its tool-window rectangle; one that cannot be made leaves
// its field as it was.
// The texture list opens before the brush settings window, which takes its first picture when its
// own settings file is missing.
void MainWindow::OpenToolWindows()
{
    if (ModeToolBar* modes = ModeToolBar::Open(this)) {
        ownedModeToolBar = modes;
        modeToolBar = modes;
    }
    if (TextureListDialog* textures = TextureListDialog::Open(this)) {
        ownedTextureList = textures;
        textureListWindow = textures;
    }
    if (BrushParamDialog* brush = BrushParamDialog::Open(this)) {
        ownedBrushDialog = brush;
        brushParamWindow = brush;
    }
    if (BrushListDialog* brushes = BrushListDialog::Open(this)) {
        ownedBrushList = brushes;
        brushListWindow = brushes;
    }
    if (ColorDialog* colour = ColorDialog::Open(this)) {
        ownedColorDialog = colour;
        colorWindow = colour;
    }
    if (PaletteDialog* palette = PaletteDialog::Open(this)) {
        ownedPalette = palette;
        paletteWindow = palette;
    }
    if (LayerDialogWindow* layers = LayerDialogWindow::Open(this)) {
        ownedLayerDialog = layers;
        layerWindow = layers;
    }
    if (PreviewWindow* preview = PreviewWindow::Open(this)) {
        ownedPreview = preview;
        previewWindow = preview;
    }
    // The list a document asks when it is activated: a click that comes from one of these windows
    // reaches the canvas at once.
    toolWindows.RemoveAll();
    const KRWin32Window* opened[] = {ownedModeToolBar, ownedTextureList, ownedBrushDialog, ownedBrushList,
                                     ownedColorDialog, ownedPalette,     ownedLayerDialog, ownedPreview};
    for (const KRWin32Window* window : opened) {
        if (window && window->GetHandle())
            toolWindows.Add(window->GetHandle());
    }
}

// In the reverse order of opening: preview, layers, palette, colour, brush list, brush settings, tool
// modes, texture list.
void MainWindow::CloseToolWindows()
{
    toolWindows.RemoveAll();
    CloseOwnedWindow(ownedPreview, previewWindow);
    CloseOwnedWindow(ownedLayerDialog, layerWindow);
    CloseOwnedWindow(ownedPalette, paletteWindow);
    CloseOwnedWindow(ownedColorDialog, colorWindow);
    CloseOwnedWindow(ownedBrushList, brushListWindow);
    CloseOwnedWindow(ownedBrushDialog, brushParamWindow);
    CloseOwnedWindow(ownedModeToolBar, modeToolBar);
    CloseOwnedWindow(ownedTextureList, textureListWindow);
}

// The tool windows are owned by the frame and belong above it. A window system that lets the frame
// pass over them (Wine on a display without a window manager does, a moment after the frame is
// first shown) would leave them hidden behind it: each visible owned window found below the frame is
// put back above it, in the order they had. The frame's timer looks every tick; where the order
// holds, nothing is moved.
void MainWindow::RaiseOwnedWindows()
{
    HWND frame = GetHandle();
    if (!frame)
        return;
    KRArray<HWND> below;
    bool frameSeen = false;
    for (HWND window = GetTopWindow(nullptr); window; window = GetWindow(window, GW_HWNDNEXT)) {
        frameSeen = frameSeen || window == frame;
        if (frameSeen && GetWindow(window, GW_OWNER) == frame && IsWindowVisible(window))
            below.Add(window);
    }
    for (int i = below.GetCount() - 1; i >= 0; i--)
        SetWindowPos(below[i], HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void MainWindow::PostShow()
{
    char path[kKRWin32PathSize] = {};
    if (GetCommandLineFile(path))
        OpenFile(path);
}

// Nothing is taken down until every document agreed to close. The worker stops before anything it
// draws with (the brush windows, the heap) goes; a worker that would not stop keeps the heap alive
// for good rather than have it freed under a running thread.
bool MainWindow::PreClose()
{
    if (!KRWin32MDIWindow::PreClose())
        return false;
    WriteConfig();
    ReleaseFrameParts();
    return true;
}

// What PostCreate made, in the order that keeps each part's users alive: the worker before the
// windows and heap it draws with, the documents' heap last. Safe to run twice; the destructor runs it
// for a frame whose window went without being asked to close.
void MainWindow::ReleaseFrameParts()
{
    if (!frameStarted)
        return;
    frameStarted = false;
    if (HWND frame = GetHandle()) {
        DragAcceptFiles(frame, FALSE);
        KillTimer(frame, kFrameTimer);
    }
    // The kept clipboard block lives in the pixel heap, which goes below: a picture copied before
    // the exit is put on the clipboard now, so that it stays there after the program closes.
    RenderAllClipboardFormats(GetHandle());
    const bool workerEnded = EndStrokeWorker();
    delete tablet;
    tablet = nullptr;
    if (statusBar) {
        statusBar->Destroy(true);
        delete statusBar;
        statusBar = nullptr;
    }
    if (toolBarWindow) {
        toolBarWindow->Destroy(true);
        delete toolBarWindow;
        toolBarWindow = nullptr;
        toolBar = nullptr;
    }
    CloseToolWindows();
    for (int i = 0; i < exLayerProcesses.GetCount(); i++) {
        if (auto* process = dynamic_cast<InternalExLayerProcess*>(exLayerProcesses[i]))
            process->CloseToolWindow();
    }
    exLayerProcesses.RemoveAll();
    DeleteCommandsAndPlugins();
    ReleaseFonts();
    fontFaces.RemoveAll();
    KRWin32SetDefaultFontFace(nullptr);
    if (lastFilterParams)
        GlobalFree(lastFilterParams);
    lastFilterParams = nullptr;
    lastFilterId = 0;
    lastFilterParamLength = 0;
    if (!workerEnded) {
        ownedHeap = nullptr; // left to the running worker for good
    } else if (heap && heap == ownedHeap) {
        delete ownedHeap;
        ownedHeap = nullptr;
        heap = nullptr;
    }
}

// The placement the framework last recorded keeps the rectangle from before a minimise, when the
// client area had no height.
void MainWindow::PreDestroy()
{
    UpdatePlacement();
    if (placementRect.right > placementRect.left && placementRect.bottom > placementRect.top)
        frameRect = placementRect;
    WriteWindowData();
    KRWin32MDIWindow::PreDestroy();
}


// A path from a second start: 1 .. 259 bytes including the terminator, taken up to its first NUL.
int MainWindow::HandleCopyData(const COPYDATASTRUCT* data)
{
    if (!data || data->dwData != kHandOverTag)
        return -1;
    if (data->cbData < 1 || data->cbData >= static_cast<DWORD>(kKRWin32PathSize) || !data->lpData)
        return 0;
    char path[kKRWin32PathSize] = {};
    std::memcpy(path, data->lpData, data->cbData);
    path[data->cbData] = '\0';
    OpenFile(path);
    return 0;
}

// Return-value contract of the framework's copy-data slot: -1 also runs the default procedure.
LRESULT MainWindow::OnCopyData(HWND, WPARAM, LPARAM lParam)
{
    return HandleCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
}

void MainWindow::OpenFile(const char* path)
{
    if (!path)
        return;
    const int code = OpenDocument(path, -1);
    if (code == 0) {
        if (DocumentWindow* document = GetActiveDocument())
            document->ChangeTool(-1);
    } else if (code > 0) {
        errorPath = path;
        ShowError(code);
    }
}

