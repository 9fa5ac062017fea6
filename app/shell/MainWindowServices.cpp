#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/PreviewWindow.h"
#include "app/plugin_host/BatchDialog.h"
#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/ui/KRWin32StatusBar.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"
#include "foundation/value/VMIntSeq.h"

namespace {
// A block of the program's format starts with its kind and its length, two u32.
constexpr SIZE_T kClipboardHeaderSize = 8;
} // namespace

// The program's own format wins over a bitmap placed beside it.
int MainWindow::GetClipboardKind()
{
    UINT formats[2] = {clipboardFormat, CF_DIB};
    const int format = GetPriorityClipboardFormat(formats, 2);
    if (format == CF_DIB)
        return 7;
    if (format <= 0 || static_cast<UINT>(format) != clipboardFormat || clipboardFormat == 0)
        return 0;
    // A block the frame still keeps answers from here: asking the clipboard would have the whole
    // block copied out for the sake of its first word.
    if (KeptClipboardBlock* kept = AcquireKeptClipboard()) {
        uint32_t kind = 0;
        if (kept->GetSize() >= kClipboardHeaderSize)
            std::memcpy(&kind, kept->GetBytes(), sizeof kind);
        kept->Release();
        return static_cast<int>(kind);
    }
    if (!OpenClipboard(GetHandle()))
        return 0;
    int kind = 0;
    HANDLE data = GetClipboardData(clipboardFormat);
    if (data && GlobalSize(data) >= kClipboardHeaderSize) {
        if (const void* block = GlobalLock(data)) {
            kind = static_cast<int>(*static_cast<const uint32_t*>(block));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return kind;
}

// The block was left locked by the command that filled it. Once SetClipboardData took it the
// clipboard owns it, so the field is cleared either way and the block never freed twice.
bool MainWindow::WriteClipboard(int format)
{
    HGLOBAL block = clipboardBlock;
    if (!block)
        return false;
    clipboardBlock = nullptr;
    GlobalUnlock(block);
    const bool opened = OpenClipboard(GetHandle()) != FALSE;
    if (!opened || !EmptyClipboard()) {
        if (opened)
            CloseClipboard();
        GlobalFree(block);
        return false;
    }
    DropKeptClipboard();
    const UINT target = format < 0 ? clipboardFormat : static_cast<UINT>(format);
    const bool placed = SetClipboardData(target, block) != nullptr;
    CloseClipboard();
    if (!placed)
        GlobalFree(block);
    return placed;
}

// The 100 ms tick; a modal dialog disables the frame, and the documents then wait. Pixel memory
// the heap kept for reuse and nobody took goes back to the system meanwhile.
LRESULT MainWindow::OnTimer(HWND hwnd, WPARAM, LPARAM)
{
    if (heap)
        heap->ReleaseIdleSpares(GetTickCount());
    RaiseOwnedWindows();
    if (!IsWindowEnabled(hwnd))
        return 0;
    if (DocumentWindow* document = GetActiveDocument())
        document->OnTimerTick();
    return 0;
}

void MainWindow::RefreshActiveDocument(int request, bool flag)
{
    DocumentWindow* document = GetActiveDocument();
    if (!document)
        return;
    switch (request) {
    case 0:
        document->EndExLayerEdit(true);
        document->BeginExLayerEdit(true);
        break;
    case 1:
        document->UpdateCanvas(nullptr, false, false);
        break;
    case 2:
        if (flag)
            document->RefreshView();
        if (document->GetHandle())
            InvalidateRect(document->GetHandle(), nullptr, FALSE);
        break;
    default:
        break;
    }
}

KRString MainWindow::FormatStatusSize(int width, int height)
{
    KRString text = width > 0 ? KRFormatString("%4d x ", width) : KRString("---- x ");
    return text + (height > 0 ? KRFormatString("%4d", height) : KRString("----"));
}

KRString MainWindow::FormatStatusZoom(int percent)
{
    return percent > 0 ? KRFormatString("%4d%%", percent) : KRString("----%");
}

KRString MainWindow::FormatStatusPosition(const VMPoint* point)
{
    return point ? KRFormatString("X:%4d Y:%4d", point->x, point->y) : KRString("X:---- Y:----");
}

KRString MainWindow::FormatStatusColour(const KRPixel64* pixel)
{
    if (!pixel)
        return KRString("R:--- G:--- B:--- H:--- S:--- V:---");
    // Each channel over black, reduced from the 0xFF00 full scale to 8 bits.
    auto reduce = [pixel](uint32_t channel) {
        return static_cast<int>(((channel * pixel->a / 0xFF00u) + 0x7Fu) >> 8);
    };
    const int r = reduce(pixel->r);
    const int g = reduce(pixel->g);
    const int b = reduce(pixel->b);
    const uint32_t hsv = KRRGBToHSV(0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b));
    return KRFormatString("R:%3d G:%3d B:%3d H:%3d S:%3d V:%3d", r, g, b, static_cast<int>(hsv & 0x1FF),
                          static_cast<int>((hsv >> 9) & 0xFF), static_cast<int>((hsv >> 17) & 0xFF));
}

void MainWindow::SetStatusText(int part, const KRString& text)
{
    if (statusBar && statusBar->GetHandle())
        statusBar->SetText(text.GetData() ? text.GetData() : "", part, 0);
}

void MainWindow::SetStatusSize(int width, int height)
{
    SetStatusText(2, FormatStatusSize(width, height));
}

void MainWindow::SetStatusZoom(int percent)
{
    SetStatusText(3, FormatStatusZoom(percent));
}

void MainWindow::SetStatusCursor(const VMPoint* point, const KRPixel64* pixel)
{
    SetStatusText(0, FormatStatusPosition(point));
    SetStatusText(1, FormatStatusColour(pixel));
}

void MainWindow::SetStatusFreeText(const KRString& text)
{
    SetStatusText(4, text);
}

LRESULT MainWindow::OnMouseMove(HWND, WPARAM, LPARAM)
{
    ::SetCursor(cursors[0]);
    return 0;
}

// The dropped path at index into buffer (MAX_PATH bytes). The length is asked first: a longer path
// would be cut off and name another file, so it is left out and logged.
static bool GetDroppedPath(HDROP drop, UINT index, char* buffer)
{
    const UINT length = DragQueryFileA(drop, index, nullptr, 0);
    if (length == 0 || length >= MAX_PATH) {
        theTraceLog.Write("[MainWindow::OnDropFiles]落とされたパスが長すぎます。(%u)\n", length);
        return false;
    }
    return DragQueryFileA(drop, index, buffer, MAX_PATH) == length;
}

void MainWindow::AddReadableFiles(const char* folder, KRArray<KRString>& batch)
{
    KRArray<KRString, KRString> files;
    KRWin32EnumFiles(files, folder);
    for (int i = 0; i < files.GetCount(); i++) {
        if (FindLoader(files[i].GetData(), -1))
            batch.Add(files[i]);
    }
}

// One file opens as a document; a folder, or several items, go to the batch conversion as every
// readable image among them. Items that no longer exist are passed over.
LRESULT MainWindow::OnDropFiles(HWND hwnd, WPARAM wParam, LPARAM)
{
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    if (hwnd)
        SetForegroundWindow(hwnd);
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    KRArray<KRString> batch;
    char path[MAX_PATH];
    for (UINT i = 0; i < count; i++) {
        if (!GetDroppedPath(drop, i, path))
            continue;
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            continue;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            AddReadableFiles(path, batch);
        else if (count == 1)
            OpenFile(path);
        else if (FindLoader(path, -1))
            batch.Add(KRString(path));
    }
    DragFinish(drop);
    if (batch.GetCount() > 0)
        RunBatch(batch);
    return 0;
}

void MainWindow::RunBatch(const KRArray<KRString>& paths)
{
    BatchDialog::DoModal(this, paths);
}

// The tool bar and status bar without an active document, and the panels let go of the last one.
void MainWindow::UpdateToolWindows()
{
    const int disabled[] = {kCommandSave, kCommandSaveAs, kCommandCut, kCommandCopy, kCommandPaste,
                            kCommandUndo, kCommandRedo, kCommandRedraw, kCommandZoomIn, kCommandZoomOut};
    for (int command : disabled)
        EnableToolButton(command, false);
    SetToolButtonChecked(kCommandGrid, gridVisible != 0);
    SetToolButtonChecked(kCommandPaths, pathsVisible != 0);
    SetStatusCursor(nullptr, nullptr);
    SetStatusSize(0, 0);
    SetStatusZoom(0);
    SetStatusText(4, KRString(""));
    ForgetDocument(nullptr);
}

// A panel that kept a document after it closed would read it freed: the layer window and the
// preview show no document from now on when they show this one (null: whichever they show).
void MainWindow::ForgetDocument(DocumentWindow* document)
{
    if (layerWindow && layerWindow->document && (!document || layerWindow->document == document)) {
        layerWindow->document = nullptr;
        layerWindow->UpdatePropertyControls();
        layerWindow->RebuildList();
        layerWindow->UpdateTitle();
    }
    if (previewWindow && previewWindow->shownDocument && (!document || previewWindow->shownDocument == document))
        previewWindow->ShowDocument(nullptr);
}

// The first document enables what works on any document; the last one closing resets the bars.
void MainWindow::SetMenuBar(bool document)
{
    KRWin32MDIWindow::SetMenuBar(document);
    if (!document) {
        UpdateToolWindows();
        return;
    }
    EnableToolButton(kCommandSaveAs, true);
    EnableToolButton(kCommandZoomIn, true);
    EnableToolButton(kCommandZoomOut, true);
    SetToolButtonChecked(kCommandPaths, pathsVisible != 0);
}

void MainWindow::SetToolButtonChecked(int command, bool checked)
{
    if (toolBar)
        SendMessageA(toolBar, TB_CHECKBUTTON, static_cast<WPARAM>(command), MAKELPARAM(checked ? TRUE : FALSE, 0));
}

// The create info of an existing document: an untitled window with scroll bars where the MDI client
// chooses. Null for no document.
KRWin32MDIDocumentCreateInfo* MainWindow::WrapDocumentInfo(DocumentWindow* document)
{
    if (!document)
        return nullptr;
    auto* info = new KRWin32MDIDocumentCreateInfo;
    info->window = document;
    info->title = KRWideString(L"無題");
    info->style = WS_HSCROLL | WS_VSCROLL;
    return info;
}
