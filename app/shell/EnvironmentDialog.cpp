/*
 * Edits the main window's settings on a heap-allocated dialog object that holds copies of them.
 * Run fills the copies and builds the items from them, AcceptValues reads the items back while
 * they still exist, and Apply compares the copies with the main window and passes on the
 * differences. The colour and browse buttons change only their item on the screen, so cancelling
 * drops those choices as well. Messages, the folder dialog and the colour dialog run nested inside
 * the modal dialog.
 */
#include "app/shell/EnvironmentDialog.h"

#include <cstring>

#include "app/shell/AppSeams.h"
#include "app/shell/DialogColour.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogTextItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

constexpr int kMinUndoLevels = 5;
constexpr int kMaxUndoLevels = 100;
constexpr int kMinMemoryMB = 64;
constexpr int kMinGridSide = 4;
constexpr int kMaxGridSide = 8192;
constexpr int kUndoLevelsChanged = 1;
constexpr int kRecompositeAll = 0;

const char kFolderMissing[] =
    "存在するパスを指定してください。\nシステムの一時ディレクトリを使用する場合は空白にしてください。";

KRString SystemTempDirectory()
{
    return KRWin32QueryPath(::GetTempDirectory);
}

bool IsExistingDirectory(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // before the bit is tested. A plain file fails the second test.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The longest start of text within limit bytes that does not end inside a double-byte character.
int CutWithoutSplitting(const char* text, int length, int limit)
{
    int end = 0;
    while (end < length) {
        // A lead byte that is the last byte of the text counts as one byte, so the step never
        // passes the end. With three double-byte characters and a limit of 5, end goes 0, 2, 4 and
        // stops there, because 4 + 2 exceeds 5.
        const int step = KRIsLeadByte(static_cast<uint8_t>(text[end])) && end + 1 < length ? 2 : 1;
        if (end + step > limit)
            break;
        end += step;
    }
    return end;
}

} // namespace

// The items are gone once the window is, so the values are read into the dialog on "設定" and
// applied after the run.
bool EnvironmentDialog::Run(MainWindow* main)
{
    if (!main)
        return false;
    auto* dialog = new EnvironmentDialog(main->GetInstance());
    dialog->undoLevels = main->undoLevels;
    dialog->memoryLimitMB = main->memoryLimitMB;
    dialog->gridWidth = main->gridWidth;
    dialog->gridHeight = main->gridHeight;
    dialog->gridColor = main->gridColor | 0xFF000000u;
    // With no folder set, the box shows the system's folder instead of staying blank; Apply turns
    // that same path back into no setting.
    dialog->tempDirectory = main->tempDirectorySetting.IsEmpty() ? SystemTempDirectory() : main->tempDirectorySetting;
    // Keeps the spin's range from turning upside down: a memoryMaxMB of 32 gives the range 64 to
    // 64.
    const int memoryMax = main->memoryMaxMB > kMinMemoryMB ? main->memoryMaxMB : kMinMemoryMB;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemSpin(kUndoLevelsSpinId, dialog->undoLevels, kMinUndoLevels, kMaxUndoLevels,
                                  kUndoLevelsId),
        new KRWin32DialogItemSpin(kMemorySpinId, dialog->memoryLimitMB, kMinMemoryMB, memoryMax, kMemoryId),
        new KRWin32DialogItemSpin(kGridWidthSpinId, dialog->gridWidth, kMinGridSide, kMaxGridSide, kGridWidthId),
        new KRWin32DialogItemSpin(kGridHeightSpinId, dialog->gridHeight, kMinGridSide, kMaxGridSide, kGridHeightId),
        new KRWin32DialogItemColorButton(kGridColourId, dialog->gridColor),
        new KRWin32DialogItemEditBox(kFolderId, dialog->tempDirectory.GetData(), 0, kFolderMaxLength),
    };
    const bool accepted =
        dialog->RunModal(main, kDialogId, L"環境設定", items, int(sizeof(items) / sizeof(items[0]))) == kResultOk;
    // Apply reads the dialog object's own fields, not its items, so it works after the window has
    // closed but must come before the delete.
    if (accepted)
        dialog->Apply(*main);
    delete dialog;
    return accepted;
}

void EnvironmentDialog::Apply(MainWindow& main) const
{
    if (undoLevels != main.undoLevels) {
        // Stored before the notice goes out, so that a document looking at the main window while
        // handling it finds the new number.
        main.undoLevels = undoLevels;
        DocumentNotice notice;
        notice.code = kUndoLevelsChanged;
        notice.argument = undoLevels;
        main.NotifyDocuments(notice);
    }
    // The heap's hard limit follows the setting at once, as it would after a restart: the soft budget
    // alone let a lowered setting be passed by every later allocation. Lowered below what is in use, it
    // refuses requests until the memory routine or closed documents bring the use back under it.
    if (memoryLimitMB != main.memoryLimitMB) {
        main.memoryLimitMB = memoryLimitMB;
        // The setting is widened to 64 bits before the multiplication, so that a large one cannot
        // overflow a 32-bit product. The heap has its new limit before ReduceMemory runs below.
        if (main.heap)
            main.heap->SetLimit(static_cast<int64_t>(memoryLimitMB) * kHeapBytesPerSettingMB);
        main.ReduceMemory(true);
    }
    // The button shows the colour opaque; the setting's top byte is the grid line's own opacity.
    const uint32_t colour = (main.gridColor & 0xFF000000u) | (gridColor & 0x00FFFFFFu);
    // The merged colour is compared, not the button's. A setting of 0x80FF0000 shows as 0xFFFF0000
    // on the button and, left alone, merges back to 0x80FF0000, which counts as no change.
    if (gridWidth != main.gridWidth || gridHeight != main.gridHeight || colour != main.gridColor) {
        main.gridWidth = gridWidth;
        main.gridHeight = gridHeight;
        main.gridColor = colour;
        if (main.gridVisible) {
            DocumentNotice notice;
            notice.code = kRecompositeAll;
            main.NotifyDocuments(notice);
        }
    }
    // Storing the system's folder as empty lets the setting follow the system if that folder
    // changes later. The comparison ignores case, as Windows paths do.
    if (tempDirectory.IsEmpty() || KREqualNoCase(tempDirectory, SystemTempDirectory()))
        main.tempDirectorySetting = KRString();
    else
        main.tempDirectorySetting = tempDirectory;
}

LRESULT EnvironmentDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == kBrowseId && HIWORD(wParam) == BN_CLICKED) {
        BrowseFolder();
        return HandledResult();
    }
    return ValueDialog::OnCommand(hwnd, wParam, lParam);
}

bool EnvironmentDialog::OnItemNotify(HWND, int itemId, int, int64_t, int64_t, int64_t, int64_t)
{
    if (itemId != kGridColourId)
        return false;
    // The choice stays in the button until AcceptValues reads it. The notice counts as handled
    // even when the colour dialog is cancelled.
    ChooseButtonColour(*this, kGridColourId);
    return true;
}

// The folder is checked before any field is written, so a refused folder leaves all the copies as
// they were. An empty box skips the check and is accepted.
bool EnvironmentDialog::AcceptValues()
{
    KRString folder;
    if (auto* box = FindItemAs<KRWin32DialogItemEditBox>(kFolderId))
        box->GetText(&folder, true);
    if (!folder.IsEmpty()) {
        if (!IsExistingDirectory(folder.GetData())) {
            AppShowMessageBox(this, true, kFolderMissing, "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
            return false;
        }
        // A relative path is made full here, since its meaning would change with the process's
        // current directory.
        folder = KRAddBackslash(KRWin32GetFullPath(folder.GetData()));
    }
    // Here and below, an item that is not found leaves its field at the value Run copied in.
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kUndoLevelsSpinId))
        undoLevels = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kMemorySpinId))
        memoryLimitMB = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kGridWidthSpinId))
        gridWidth = spin->GetValue();
    if (auto* spin = FindItemAs<KRWin32DialogItemSpin>(kGridHeightSpinId))
        gridHeight = spin->GetValue();
    if (auto* button = FindItemAs<KRWin32DialogItemColorButton>(kGridColourId))
        gridColor = button->color;
    tempDirectory = folder;
    return true;
}

// The folder dialog takes at most MAX_PATH - 1 bytes to start from.
void EnvironmentDialog::BrowseFolder()
{
    auto* box = FindItemAs<KRWin32DialogItemEditBox>(kFolderId);
    if (!box)
        return;
    KRString text;
    box->GetText(&text, false);
    char initial[MAX_PATH] = {};
    // At most 259 bytes are copied into the zeroed 260-byte buffer, so a terminating zero is left
    // after them without being written.
    const int length = CutWithoutSplitting(text.GetData(), text.GetLength(), MAX_PATH - 1);
    if (length > 0)
        memcpy(initial, text.GetData(), size_t(length));
    char chosen[MAX_PATH] = {};
    // Only the box gets the chosen folder; it is checked and taken over with the other values in
    // AcceptValues.
    if (AppBrowseForFolder(GetDialogHandle(), initial, chosen))
        box->SetText(chosen);
}
