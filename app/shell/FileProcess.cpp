#include <cstring>

#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/AppSeams.h"
#include "app/shell/EnvironmentDialog.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"
#include "foundation/imaging/KRBitmap.h"

namespace {

constexpr int kNew = 32773;
constexpr int kOpen = 32776;
constexpr int kSave = 32808;
constexpr int kSaveAs = 32807;
constexpr int kOpenClipboard = 32884;
constexpr int kSaveClipboard = 32886;
constexpr int kClose = 32778;
constexpr int kEnvironment = 32931;
constexpr int kExit = 105;
constexpr int kTextTool = 14;

const CommandName kNames[] = {
    {kNew, "新規"},       {kOpen, "開く"}, {kSave, "保存"}, {kSaveAs, "名前をつけて保存"}, {kOpenClipboard, "クリップボードから開く"},
    {kSaveClipboard, "クリップボードに保存"}, {kClose, "閉じる"}, {kEnvironment, "環境設定"}, {kExit, "終了"},
};

int NewDocument(MainWindow& main)
{
    if (!AppRunFileCreateDialog(&main))
        return kCommandNothingDone;
    if (!main.ReduceMemory(true))
        return 1;
    // A document that does not fit is the ordinary shortage (1), after which the program goes on as
    // before; the fatal message (2) would silence every later one.
    const bool wasActive = main.HasActiveChild();
    KRWin32MDIDocumentCreateInfo* info = main.CreateDocumentInfo();
    if (!info)
        return 1;
    if (!main.ShowDocumentWindow(info, wasActive))
        return 2;
    DocumentWindow* active = main.GetActiveDocument();
    if (!active)
        return 0;
    if (active->GetHandle())
        SetFocus(active->GetHandle());
    if (main.newDocumentOption == 1 && main.modeToolBar)
        main.modeToolBar->SetToolMode(kTextTool, true, active);
    return kCommandRereadActive;
}

int OpenFile(MainWindow& main)
{
    char path[MAX_PATH] = {};
    int loader = -1;
    if (!main.OpenFileDialog(path, loader, nullptr, nullptr))
        return kCommandNothingDone;
    const int result = main.OpenDocument(path, loader);
    if (result == 0)
        return kCommandRereadActive;
    if (result == 3)
        main.errorPath = path;
    return result;
}

// The dialog starts in the document's folder with its file name; the saver follows the name's
// extension. An untitled document starts with the first saver.
int SaveAs(MainWindow& main, DocumentWindow* document)
{
    char path[MAX_PATH] = {};
    KRString folder;
    int saver = 0;
    if (!document->filePath.IsEmpty()) {
        const KRString name = GetPathFileName(document->filePath.GetData());
        if (name.GetLength() < MAX_PATH - 1)
            std::memcpy(path, name.GetData(), static_cast<size_t>(name.GetLength()));
        folder = KRGetDirectory(document->filePath.GetData(), false);
        saver = -1;
    }
    if (!AppSaveFileDialog(&main, document, path, saver, folder.IsEmpty() ? nullptr : folder.GetData(), nullptr))
        return kCommandNothingDone;
    const int result = main.SaveDocument(document, path, saver);
    if (result == 4)
        main.errorPath = path;
    return result;
}

// The new document takes the clipboard's picture or layer; 5 when nothing there can be read.
int OpenClipboard(MainWindow& main)
{
    if (!main.ReduceMemory(true))
        return 1;
    const bool wasActive = main.HasActiveChild();
    KRWin32MDIDocumentCreateInfo* info = main.PasteDocumentInfo();
    if (!info || !main.ShowDocumentWindow(info, wasActive))
        return 5;
    return kCommandRereadActive;
}

// The composite with its alpha as a device-independent bitmap. The work plane holds a canvas of
// 32-bit pixels, so the composite is built there and copied into the bitmap.
int SaveClipboard(DocumentWindow* document)
{
    if (!document || document->toolMode != -1 || !document->CommitPendingEdits())
        return kCommandNothingDone;
    const int width = document->width;
    const int height = document->height;
    if (width <= 0 || height <= 0)
        return kCommandNothingDone;
    uint32_t* work = document->GetWorkBuffer32();
    if (!work)
        return 2;
    document->GetImage32(work, true, 0);
    auto* bitmap = new KRBitmap;
    if (!bitmap->Create(width, height)) {
        delete bitmap;
        return 2;
    }
    std::memcpy(bitmap->GetPixels(), work, size_t(width) * size_t(height) * sizeof(uint32_t));
    return CopyBitmapToClipboard(bitmap);
}

} // namespace

KRString FileProcess::GetName()
{
    return FindCommandName(kNames, int(sizeof(kNames) / sizeof(kNames[0])), id);
}

int FileProcess::Execute(DocumentWindow* document)
{
    // Exit is the frame's own close, which asks every document first.
    if (id == kExit)
        return kCommandPassToFrame;
    if (id == kSaveClipboard)
        return SaveClipboard(document);
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    switch (id) {
    case kNew:
        return NewDocument(*main);
    case kOpen:
        return OpenFile(*main);
    case kSave:
        if (!document)
            return kCommandNothingDone;
        if (document->saverIndex >= 0) {
            const KRString path = document->filePath;
            const int result = main->SaveDocument(document, path.GetData(), document->saverIndex);
            if (result == 4)
                main->errorPath = path;
            return result;
        }
        return SaveAs(*main, document);
    case kSaveAs:
        return document ? SaveAs(*main, document) : kCommandNothingDone;
    case kOpenClipboard:
        return OpenClipboard(*main);
    case kEnvironment:
        EnvironmentDialog::Run(main);
        return kCommandNothingDone;
    case kClose:
        if (!document)
            return kCommandNothingDone;
        document->Close();
        return kCommandStop;
    default:
        return kCommandNothingDone;
    }
}
