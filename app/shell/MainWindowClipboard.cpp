// The program's own clipboard format by delayed rendering. A copy claims the clipboard for the
// frame's window with the format promised and no data; the frame keeps the block and copies it out
// only when another window asks for it or the frame goes, since a block handed over at once is
// copied by the platform whether anyone reads it or not. Pastes in this program read the kept block
// directly while the clipboard still holds what the copy put there.
#include <windows.h>

#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainWindow.h"

namespace {

// The block under the format on the open clipboard, from a window answering for it; false when the
// copy cannot be made or the clipboard refuses it, with nothing placed.
bool PlaceCopy(KeptClipboardBlock* block, UINT format)
{
    HGLOBAL copy = block->Render();
    if (!copy)
        return false;
    if (!SetClipboardData(format, copy)) {
        GlobalFree(copy);
        return false;
    }
    block->rendered = true;
    return true;
}

} // namespace

bool MainWindow::KeepClipboardBlock(uint8_t* bytes, uint64_t size)
{
    if (!bytes)
        return false;
    auto* block = new KeptClipboardBlock(bytes, size);
    const HWND owner = GetHandle();
    if (clipboardFormat == 0 || !OpenClipboard(owner)) {
        block->Release();
        return false;
    }
    if (!EmptyClipboard()) {
        CloseClipboard();
        block->Release();
        return false;
    }
    // Emptying sent WM_DESTROYCLIPBOARD to the previous owner, this window among them; whatever was
    // kept is off the clipboard now in any case.
    DropKeptClipboard();
    bool placed;
    if (owner) {
        // SetClipboardData answers null for a promise whether it took it or not: the format's
        // presence on the clipboard just emptied tells.
        SetClipboardData(clipboardFormat, nullptr);
        placed = IsClipboardFormatAvailable(clipboardFormat) != FALSE;
    } else {
        placed = PlaceCopy(block, clipboardFormat);
    }
    // Read while the clipboard is still open, so that no change by another program slips in between.
    const DWORD sequence = GetClipboardSequenceNumber();
    CloseClipboard();
    if (placed && owner) {
        keptClipboard = block;
        keptClipboardSequence = sequence;
    } else {
        block->Release();
    }
    return placed;
}

// Another program may have put data under our format without emptying the clipboard, which leaves
// this window its owner: the sequence number has moved on then.
KeptClipboardBlock* MainWindow::AcquireKeptClipboard()
{
    const HWND owner = GetHandle();
    if (!keptClipboard || !owner || GetClipboardOwner() != owner ||
        GetClipboardSequenceNumber() != keptClipboardSequence)
        return nullptr;
    keptClipboard->AddRef();
    return keptClipboard;
}

// WM_RENDERFORMAT comes with the clipboard opened by the asking window: the data is set without
// opening it. WM_DESTROYCLIPBOARD means another program (or a writer of ours) emptied it.
bool MainWindow::HandleClipboardMessage(HWND hwnd, UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_RENDERFORMAT:
        if (keptClipboard && clipboardFormat != 0 && static_cast<UINT>(wParam) == clipboardFormat)
            PlaceCopy(keptClipboard, clipboardFormat);
        return true;
    case WM_RENDERALLFORMATS:
        RenderAllClipboardFormats(hwnd);
        return true;
    case WM_DESTROYCLIPBOARD:
        DropKeptClipboard();
        return true;
    default:
        return false;
    }
}

// The clipboard is opened first and the owner asked again: only then can no other program take it
// between the test and the data, which would otherwise land on that program's clipboard.
void MainWindow::RenderAllClipboardFormats(HWND hwnd)
{
    if (keptClipboard && !keptClipboard->rendered && hwnd && clipboardFormat != 0 && OpenClipboard(hwnd)) {
        if (GetClipboardOwner() == hwnd)
            PlaceCopy(keptClipboard, clipboardFormat);
        CloseClipboard();
    }
    DropKeptClipboard();
}

void MainWindow::DropKeptClipboard()
{
    if (keptClipboard)
        keptClipboard->Release();
    keptClipboard = nullptr;
    keptClipboardSequence = 0;
}

LRESULT MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HandleClipboardMessage(hwnd, message, wParam))
        return 0;
    return KRWin32MDIWindow::WindowProc(hwnd, message, wParam, lParam);
}
