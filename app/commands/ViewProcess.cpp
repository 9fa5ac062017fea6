#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/BrushWindow.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PreviewWindow.h"
#include "app/panels/TextureListDialog.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int32_t kFirstToolWindow = 32920; // 32920 + the tool window's index
constexpr int32_t kAllToolWindows = 32909;
constexpr int32_t kZoomIn = 32934;
constexpr int32_t kZoomOut = 32935;
constexpr int32_t kGrid = 32929;
constexpr int32_t kPaths = 33222;

const char* const kToolWindowNames[kToolWindowCount] = {
    "編集モード", "ブラシ設定", "カラー", "パレット", "ブラシリスト", "テクスチャリスト", "レイヤー", "プレビュー",
};

// The window of tool window index (the order of toolWindowVisible), or null while it has none. The
// panels are reached through the interfaces the documents use; their windows are found beside them.
// Stand-in: the palette window has no main-window field until its panel is built; until then index 3
// has no window.
HWND ToolWindowAt(MainWindow& main, int index)
{
    KRWin32Window* window = nullptr;
    switch (index) {
    case 0: window = dynamic_cast<KRWin32Window*>(main.modeToolBar); break;
    case 1: window = dynamic_cast<KRWin32Window*>(main.brushParamWindow); break;
    case 2: window = dynamic_cast<KRWin32Window*>(main.colorWindow); break;
    case 4: window = dynamic_cast<KRWin32Window*>(main.brushListWindow); break;
    case 5: window = dynamic_cast<KRWin32Window*>(main.textureListWindow); break;
    case 6: window = dynamic_cast<KRWin32Window*>(main.layerWindow); break;
    case 7: window = main.previewWindow; break;
    default: break;
    }
    return window ? window->GetHandle() : nullptr;
}

// The flag is what "Window.dat" keeps: the window comes back hidden or shown at the next start.
void ToggleToolWindow(MainWindow& main, int index)
{
    HWND window = ToolWindowAt(main, index);
    if (!window)
        return;
    if (main.toolWindowVisible[index]) {
        ShowWindow(window, SW_HIDE);
        main.toolWindowVisible[index] = 0;
    } else {
        ShowWindow(window, SW_SHOWNORMAL);
        main.toolWindowVisible[index] = 1;
    }
}

// Hiding leaves the flags alone, so that the next use brings back exactly the windows the user had
// open; a window the user closed through its own command stays closed.
void ToggleAllToolWindows(MainWindow& main)
{
    bool anyVisible = false;
    for (int i = 0; i < kToolWindowCount; i++) {
        HWND window = ToolWindowAt(main, i);
        if (window && IsWindowVisible(window)) {
            ShowWindow(window, SW_HIDE);
            anyVisible = true;
        }
    }
    if (!anyVisible) {
        for (int i = 0; i < kToolWindowCount; i++) {
            HWND window = ToolWindowAt(main, i);
            if (window && main.toolWindowVisible[i])
                ShowWindow(window, SW_SHOWNOACTIVATE);
        }
    }
    HWND frame = main.GetHandle();
    if (frame && GetActiveWindow() != frame)
        SetActiveWindow(frame);
}

// A document with a grid of its own keeps it apart from the program's grid and from the other documents.
void ToggleGrid(MainWindow& main, DocumentWindow* document)
{
    if (document && document->ownGrid) {
        document->gridShown = document->gridShown ? 0 : 1;
        document->UpdateCanvas(nullptr, false, false);
    } else {
        main.gridVisible = main.gridVisible ? 0 : 1;
        DocumentNotice redraw;
        main.NotifyDocuments(redraw);
    }
    main.UpdateToolBarChecks();
}

} // namespace

KRString ViewProcess::GetName()
{
    if (id >= kFirstToolWindow && id < kFirstToolWindow + kToolWindowCount)
        return KRString(kToolWindowNames[id - kFirstToolWindow]);
    switch (id) {
    case kAllToolWindows: return KRString("ツールの表示／非表示");
    case kZoomIn: return KRString("ズームイン");
    case kZoomOut: return KRString("ズームアウト");
    case kGrid: return KRString("グリッド");
    case kPaths: return KRString("パス");
    default: return KRString();
    }
}

// Every id answers -1: what changes is the view, never the document's content.
int ViewProcess::Execute(DocumentWindow* document)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    if (id >= kFirstToolWindow && id < kFirstToolWindow + kToolWindowCount) {
        ToggleToolWindow(*main, id - kFirstToolWindow);
        return kCommandNothingDone;
    }
    switch (id) {
    case kAllToolWindows: ToggleAllToolWindows(*main); break;
    case kZoomIn:
    case kZoomOut:
        // The document refuses an index outside its zoom steps.
        if (document)
            document->SetZoom(document->zoomIndex + (id == kZoomIn ? 1 : -1));
        break;
    case kGrid: ToggleGrid(*main, document); break;
    case kPaths:
        // Documents read the setting when they next draw.
        main->pathsVisible = main->pathsVisible ? 0 : 1;
        main->UpdateToolBarChecks();
        break;
    default: break;
    }
    return kCommandNothingDone;
}

KRString WindowProcess::GetName()
{
    switch (id) {
    case 32780: return KRString("全て閉じる");
    case 32783: return KRString("重ねて表示");
    case 32784: return KRString("並べて表示");
    case 32785: return KRString("アイコンを整列");
    // The frame's switch takes 33253 to the next document and 33254 to the previous one.
    case 33253: return KRString("次のウィンドウ");
    case 33254: return KRString("前のウィンドウ");
    default: return KRString();
    }
}

int WindowProcess::Execute(DocumentWindow*)
{
    switch (id) {
    case 32780:
    case 32783:
    case 32784:
    case 32785:
    case 33253:
    case 33254: return kCommandPassToFrame;
    default: return kCommandNothingDone;
    }
}
