#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/EditProcessDialogs.h"
#include "app/shell/MainWindow.h"

namespace {

constexpr int32_t kUndo = 32830;
constexpr int32_t kRedo = 32831;
constexpr int32_t kRedraw = 33019;
constexpr int32_t kCut = 32832;
constexpr int32_t kCopy = 32833;
constexpr int32_t kPaste = 32834;
constexpr int32_t kErase = 32881;
constexpr int32_t kFill = 32882;
constexpr int32_t kGrid = 33089;
constexpr int32_t kCanvasColour = 33090;
// The path edit modes of the path drawing and path fill tools, which work on the current sub-layer.
constexpr int kPathDrawMode = 0;
constexpr int kPathFillMode = 1;

const CommandName kNames[] = {
    {kUndo, "元に戻す"}, {kRedo, "やり直す"}, {kRedraw, "描き直す"}, {kCut, "切り取り"},
    {kCopy, "コピー"},   {kPaste, "貼り付け"}, {kErase, "消去"},     {kGrid, "グリッドの設定"},
    {kFill, "塗りつぶし"}, {kCanvasColour, "キャンバス色の設定"},
};

// On a path layer the drawing and fill tools cut or copy the current sub-layer, the selection tools
// the paths with selected points; elsewhere the selected pixels of the current layer.
int CutOrCopy(DocumentWindow& document, bool cut)
{
    if (document.IsPathLayerActive(true)) {
        const int mode = document.GetPathEditMode(-1);
        if (mode == kPathDrawMode || mode == kPathFillMode)
            return document.CutOrCopySubLayer(cut);
        return document.CopySelectedPaths(cut);
    }
    return document.CutOrCopy(-1, -1, cut, false);
}

} // namespace

KRString EditProcess::GetName()
{
    return FindCommandName(kNames, int(sizeof(kNames) / sizeof(kNames[0])), id);
}

// Undo, redo, redraw and the grid report nothing done: the document shows what changed itself.
int EditProcess::Execute(DocumentWindow* document)
{
    if (!document)
        return kCommandNothingDone;
    switch (id) {
    case kUndo:
        document->Undo();
        return kCommandNothingDone;
    case kRedo:
        document->Redo(false);
        return kCommandNothingDone;
    case kRedraw:
        document->Redo(true);
        return kCommandNothingDone;
    case kCut:
    case kCopy:
        return CutOrCopy(*document, id == kCut);
    case kPaste:
        return document->Paste();
    case kErase:
        if (document->IsPathLayerActive(true))
            return kCommandNothingDone;
        return document->EraseSelection(-1, -1, true, false);
    case kGrid:
        EditGridDialog::Run(GetMainWindow(), document);
        return kCommandNothingDone;
    default:
        return kCommandNothingDone;
    }
}

// Interactive runs start from the main window's method and keep the choice there; a prepared batch
// uses its own method and asks nothing.
int FillEditProcess::Execute(DocumentWindow* document)
{
    if (!document)
        return kCommandNothingDone;
    int32_t method = fillMethod;
    if (!batchPrepared) {
        MainWindow* main = GetMainWindow();
        if (!main)
            return kCommandNothingDone;
        method = main->fillMode;
        if (!FillEditProcessDialog::Run(main, method))
            return kCommandNothingDone;
        main->fillMode = method;
    }
    return document->FillSelection(method);
}

// The batch keeps the method in this object; the interactive setting stays as it was.
int FillEditProcess::BatchPrepare(KRWin32Window*)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    int32_t method = main->fillMode;
    if (!FillEditProcessDialog::Run(main, method))
        return kCommandNothingDone;
    fillMethod = method;
    batchPrepared = 1;
    return 1;
}

bool FillEditProcess::BatchDispose()
{
    batchPrepared = 0;
    return true;
}

// The dialog starts from the document's canvas: opaque colour, "透明" when its alpha is 0.
int SetCanvasColorEditProcess::Execute(DocumentWindow* document)
{
    if (!document)
        return kCommandNothingDone;
    uint32_t colour = canvasColor;
    uint8_t clear = transparent;
    if (!batchPrepared) {
        colour = document->canvasColor | 0xFF000000u;
        clear = document->canvasColor < 0x01000000u ? 1 : 0;
        if (!SetCanvasColorEditProcessDialog::Run(GetMainWindow(), colour, clear))
            return kCommandNothingDone;
    }
    return document->SetCanvasColor(colour, clear != 0, false);
}

// A batch starts from the new-document canvas settings.
int SetCanvasColorEditProcess::BatchPrepare(KRWin32Window*)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return kCommandNothingDone;
    uint32_t colour = main->newCanvasColor;
    uint8_t clear = main->newCanvasOption ? 1 : 0;
    if (!SetCanvasColorEditProcessDialog::Run(main, colour, clear))
        return kCommandNothingDone;
    canvasColor = colour;
    transparent = clear;
    batchPrepared = 1;
    return 1;
}

bool SetCanvasColorEditProcess::BatchDispose()
{
    batchPrepared = 0;
    return true;
}
