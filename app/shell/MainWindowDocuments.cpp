#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "app/shell/QuietFrame.h"
#include "foundation/core/KRPath.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

constexpr int kWindowMargin = 32;     // the document window's frame and scroll bars around the canvas
constexpr int kWindowMinSide = 128;
constexpr int kCascadeStep = 48;
constexpr int kCascadeLeft = 24;
constexpr int kCascadeTop = 48;
constexpr char kUntitled[] = "無題";
constexpr char kMissingTextureWarning[] =
    "パスが使用しているテクスチャがテクスチャリストあるいはブラシリストに存在しませんでした。\n"
    "該当するパスはテクスチャ無しのブラシで描画されます。\n\n"
    "テクスチャを復旧したい場合はこのファイルを閉じ、テクスチャかブラシをリストに登録してから\n"
    "ファイルを開き直してください\n";

// The full form of a path as the C library gives it; the path itself when that fails.
KRString FullPathOf(const char* path)
{
    char full[_MAX_PATH] = {};
    if (path && _fullpath(full, path, sizeof(full)))
        return KRString(full);
    return KRString(path ? path : "");
}

// Whether the folder a path names its file in is there; a bare file name lies in the current folder.
bool FolderOfPathExists(const char* path)
{
    KRString folder = KRGetDirectory(path ? path : "", false);
    if (folder.IsEmpty())
        return true;
    folder.Terminate();
    const DWORD attributes = GetFileAttributesA(folder.GetData());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

// After a load or a save the document is its file: full path, title, no unsaved changes, the saved
// point at the newest undo entry, and the save button as that leaves it (disabled).
void MainWindow::MarkStored(DocumentWindow* document, const char* path)
{
    document->filePath = FullPathOf(path);
    document->neverSaved = 0;
    document->modified = 0;
    document->UpdateTitle();
    document->history.MarkSaved();
    // The button speaks for the document on screen, which an offscreen one never is.
    if (!document->offscreen)
        EnableToolButton(kCommandSave, document->modified || document->neverSaved);
}

KRString GetPathFileName(const char* path)
{
    if (!path)
        return KRString();
    const int32_t length = static_cast<int32_t>(std::strlen(path));
    const int32_t separator = KRFindLastChar(path, length, "\\");
    return KRString(path + separator + 1);
}

bool MainWindow::HasActiveChild()
{
    if (!controlHandle)
        return false;
    HWND active = reinterpret_cast<HWND>(SendMessageW(controlHandle, WM_MDIGETACTIVE, 0, 0));
    return active && IsWindow(active);
}

DocumentWindow* MainWindow::FindOpenDocument(const char* fullPath)
{
    if (!controlHandle || !fullPath || !*fullPath)
        return nullptr;
    FindDocumentBlock block;
    block.path = fullPath;
    EnumChildWindows(controlHandle, FindDocumentProc, reinterpret_cast<LPARAM>(&block));
    return block.document;
}

// The same file opened twice only brings the open document forward; its path is compared in full
// form with letters folded, as Windows compares them.
int MainWindow::OpenDocument(const char* path, int loader)
{
    if (!ReduceMemory(true))
        return 1;
    const KRString full = KRWin32GetFullPath(path);
    if (DocumentWindow* open = FindOpenDocument(full.GetData())) {
        if (open->GetHandle())
            SetFocus(open->GetHandle());
        return -1;
    }
    const bool wasActive = HasActiveChild();
    int code = -1;
    KRWin32MDIDocumentCreateInfo* info = LoadDocumentInfo(&code, path, loader);
    if (!info)
        return code;
    return ShowDocumentWindow(info, wasActive) ? 0 : 3;
}

bool MainWindow::ShowDocumentWindow(KRWin32MDIDocumentCreateInfo* info, bool wasActive)
{
    PlaceNewDocument(info);
    KRWin32Window* window = CreateDocument(info);
    if (!window)
        return false;
    if (window->GetHandle()) {
        // The child's creation text can be lost before the object is attached to its window (its
        // first messages reach the frame), so the document gives its title once more.
        if (auto* document = dynamic_cast<DocumentWindow*>(window))
            document->UpdateTitle();
        SetFocus(window->GetHandle());
        if (documentsMaximized && !wasActive && controlHandle)
            SendMessageW(controlHandle, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(window->GetHandle()), 0);
    }
    return true;
}

DocumentWindow* MainWindow::LoadDocument(int& code, const char* path, int loader, bool offscreen)
{
    FileImageLoader* format = FindLoader(path, loader);
    if (!format) {
        code = 3;
        return nullptr;
    }
    DocumentWindow* document = nullptr;
    {
        QuietFrame quiet(*this);
        const int32_t opened = format->Open(path, offscreen ? 1 : 0);
        if (opened <= 0) {
            format->Close();
            code = opened == 0 ? 3 : -1;
            return nullptr;
        }
        document = new DocumentWindow(GetInstance());
        document->offscreen = offscreen ? 1 : 0;
        code = document->LoadImage(format);
        // A reader that finds the data damaged at its end (its check value) fails the load too.
        if (!format->Close() && code == 0)
            code = 3;
    }
    if (code > 0) {
        delete document;
        return nullptr;
    }
    MarkStored(document, path);
    if (!offscreen) {
        AddRecentFile(document->filePath, false);
        if (document->pathBrushPictureMissing)
            AppShowMessageBox(this, false, kMissingTextureWarning, "警告", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
    }
    code = 0;
    return document;
}

// The saver writes a temporary file and moves it over the target only when every step worked, so a
// failed save leaves the file on disk as it was. A folder that is not there fails the save before
// the saver or the document do any work, so the message comes at once.
int MainWindow::SaveDocument(DocumentWindow* document, const char* path, int saver)
{
    FileImageSaver* format = FindSaver(path, saver);
    if (!format || !document || !FolderOfPathExists(path))
        return 4;
    bool written = false;
    {
        QuietFrame quiet(*this);
        KRString options;
        document->ReadOptionFile(options);
        int32_t level = 1, keepAlpha = 0, threshold = 0;
        const int32_t begun = format->Begin(path, &level, &keepAlpha, &threshold, options.GetData());
        if (begun <= 0) {
            format->Finish(false);
            return begun < 0 ? -1 : 4;
        }
        const bool saved = document->SaveImage(format, level, keepAlpha != 0, threshold, -1);
        written = format->Finish(saved) && saved;
    }
    if (!written)
        return 4;
    MarkStored(document, path);
    if (!document->offscreen)
        AddRecentFile(document->filePath, true);
    return 0;
}

// Only "保存しないで閉じる" (7) discards the changes: the close box and Escape answer 2, and a box that
// could not be shown (-1) or any other answer keeps the document open rather than lose its changes.
bool MainWindow::ConfirmSave(DocumentWindow* document)
{
    if (!document)
        return true;
    static const char* const kLabels[] = {"上書き保存する", "名前を付けて保存する", "保存しないで閉じる",
                                          "閉じるのを止める"};
    static const int kIds[] = {1, 6, 7, 2};
    const KRString name = document->filePath.IsEmpty() ? KRString(kUntitled) : document->filePath;
    const KRString text = KRFormatString("内容が変更されています。\n\n%s\n", name.GetData());
    for (;;) {
        const int answer = AppShowMessageBox(this, false, text.GetData(), "保存の確認", 4, 4, kLabels, kIds, 2);
        if (answer == 7)
            return true;
        if (answer != 1 && answer != 6)
            return false;
        CommandProcess* command = FindCommand(answer == 1 ? kCommandSave : kCommandSaveAs);
        const int result = command ? command->Execute(document) : kCommandPassToFrame;
        if (result == 0)
            return true;
        if (result != kCommandStop) {
            document->ChangeTool(-1);
            if (result > 0)
                ShowError(result);
        }
    }
}

// A new document that leaves the pixel heap over the memory setting, even after the memory routine
// and the document's own layers moved out, is not kept.
static bool FitsMemoryBudget(DocumentWindow* document)
{
    bool asked = false;
    return document->CheckMemoryLimit(asked, -1, 0, -1, -1) <= 0;
}

int MainWindow::ShowNewDocument(DocumentWindow* document)
{
    if (!document)
        return 16;
    if (!FitsMemoryBudget(document)) {
        delete document;
        return 1;
    }
    const bool wasActive = HasActiveChild();
    KRWin32MDIDocumentCreateInfo* info = WrapDocumentInfo(document);
    if (!info) {
        delete document;
        return 16;
    }
    return ShowDocumentWindow(info, wasActive) ? 0 : 16;
}

// A document larger than the frame starts at the largest zoom step below 100 % at which its window
// fits; each new window steps down and right from the last until the next would leave the frame.
void MainWindow::PlaceNewDocument(KRWin32MDIDocumentCreateInfo* info)
{
    auto* document = info ? dynamic_cast<DocumentWindow*>(info->window) : nullptr;
    if (!document)
        return;
    const int w = document->width;
    const int h = document->height;
    int windowWidth = w + kWindowMargin;
    int windowHeight = h + kWindowMargin;
    while (document->zoomIndex > 0 && (windowWidth >= clientWidth || windowHeight >= clientHeight)) {
        document->zoomIndex--;
        document->zoom = kZoomSteps[document->zoomIndex];
        windowWidth = (document->zoom * w + 99) / 100 + kWindowMargin;
        windowHeight = (document->zoom * h + 99) / 100 + kWindowMargin;
    }
    info->width = windowWidth < kWindowMinSide ? kWindowMinSide : windowWidth;
    info->height = windowHeight < kWindowMinSide ? kWindowMinSide : windowHeight;
    info->x = kCascadeStep * cascadeIndex + kCascadeLeft;
    info->y = kCascadeStep * cascadeIndex + kCascadeTop;
    if (info->x + info->width + kCascadeStep < clientWidth && info->y + info->height + kCascadeStep < clientHeight) {
        cascadeIndex++;
    } else {
        info->x = kCascadeLeft;
        info->y = kCascadeTop;
        cascadeIndex = 0;
    }
}

int MainWindow::ImportLayersFromFile(DocumentWindow* document, int layer, int subLayer, const char* path, int loader)
{
    FileImageLoader* format = FindLoader(path, loader);
    if (!format || !document)
        return 3;
    const int32_t opened = format->Open(path, 0);
    if (opened <= 0) {
        format->Close();
        return opened == 0 ? 3 : -1;
    }
    const int result = document->InsertLayersFromFile(layer, subLayer, path, format, nullptr, true);
    if (result == 0) {
        const KRString full = KRWin32GetFullPath(path);
        lastFolder = KRRemoveBackslash(KRGetDirectory(full.GetData(), false));
    }
    format->Close();
    return result;
}

// Its planes are all the new document needs at first, so a failure here is a shortage of memory: the
// heap refused them or the memory setting cannot hold them.
KRWin32MDIDocumentCreateInfo* MainWindow::CreateDocumentInfo()
{
    auto* document = new DocumentWindow(GetInstance());
    if (!document->InitImage(newWidth, newHeight, newCanvasColor, newCanvasOption != 0, newDocumentOption) ||
        !FitsMemoryBudget(document)) {
        delete document;
        return nullptr;
    }
    return WrapDocumentInfo(document);
}

KRWin32MDIDocumentCreateInfo* MainWindow::PasteDocumentInfo()
{
    auto* document = new DocumentWindow(GetInstance());
    if (!document->LoadClipboardImage()) {
        delete document;
        return nullptr;
    }
    return WrapDocumentInfo(document);
}

KRWin32MDIDocumentCreateInfo* MainWindow::LoadDocumentInfo(int* error, const char* path, int loader)
{
    int code = -1;
    DocumentWindow* document = LoadDocument(code, path, loader, false);
    if (error)
        *error = code;
    if (!document)
        return nullptr;
    KRWin32MDIDocumentCreateInfo* info = WrapDocumentInfo(document);
    const KRString name = GetPathFileName(path);
    info->title = KRWideString(name.GetData(), -1);
    return info;
}
