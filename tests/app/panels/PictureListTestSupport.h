#pragma once

#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/document/BrushObject.h"
#include "app/panels/PictureListPanel.h"
#include "app/shell/AppSeams.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/ui/KRWin32MessageBox.h"
#include "foundation/ui/KRWin32PictureList.h"
#include "foundation/ui/KRWin32TabBar.h"

// The tabbed list windows' tests: file bytes, the seams of menus, name entry, message boxes and file
// dialogs answered and recorded, and the user's clicks on the tab bar and the grid.

// Little-endian bytes of a settings or tab file.
struct FileBytes {
    std::vector<uint8_t> bytes;

    FileBytes& Tag(const char* four)
    {
        bytes.insert(bytes.end(), four, four + 4);
        return *this;
    }
    FileBytes& I32(int32_t value)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        return *this;
    }
    FileBytes& Name(const std::string& name)
    {
        I32(int32_t(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        return *this;
    }
    FileBytes& Brush(const BrushObject& brush)
    {
        KRMemoryFile* file = KRCreateMemoryFile(256);
        EXPECT_TRUE(brush.Write(file, true, true));
        std::vector<uint8_t> record(size_t(file->GetSize()));
        file->Rewind();
        file->Read(record.data(), int32_t(record.size()));
        delete file;
        bytes.insert(bytes.end(), record.begin(), record.end());
        return *this;
    }
    // A brush record whose density (1 .. 100) is 0.
    FileBytes& BadBrush()
    {
        BrushObject brush;
        const size_t start = bytes.size();
        Brush(brush);
        const size_t density = start + 4 + 4 + 4 + 4 + 4;
        std::memset(&bytes[density], 0, 4);
        return *this;
    }
};

// A grey picture of the side, every index the value.
inline KRBitmapObject* GreyPicture(int width, int height, uint8_t value, int id)
{
    auto* bitmap = new KRBitmap();
    EXPECT_TRUE(bitmap->CreatePalette(width, height));
    uint32_t* palette = bitmap->GetPixels();
    for (uint32_t i = 0; i < 256; i++)
        palette[i] = 0xFF000000u | i * 0x010101u;
    for (int y = 0; y < height; y++)
        std::memset(bitmap->GetIndexRow(y), value, size_t(width));
    auto* object = new KRBitmapObject(bitmap, "p");
    object->id = id;
    return object;
}

// The context menu the window opened, as its owner prepared it; the test then chooses an item.
struct OpenedMenu {
    std::vector<int> ids;
    std::vector<bool> enabled;
    int count = 0;
};
inline OpenedMenu openedMenu;

inline BOOL RecordMenu(HMENU menu, UINT, int, int, HWND owner)
{
    SendMessageA(owner, WM_INITMENUPOPUP, WPARAM(menu), 0);
    openedMenu.ids.clear();
    openedMenu.enabled.clear();
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        const UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == UINT(-1))
            continue;
        openedMenu.ids.push_back(int(id));
        openedMenu.enabled.push_back(!(GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)));
    }
    openedMenu.count++;
    return TRUE;
}

// The name entry: what it was asked, and the answer (null cancels).
struct AskedName {
    std::string initial;
    std::string prompt;
    int minLength = 0;
    int maxLength = 0;
    int count = 0;
};
inline AskedName askedName;
inline const char* nameAnswer = nullptr;

inline KRString AnswerName(KRWin32Window*, KRWin32DialogWindow*, const char* initial, const char* prompt,
                           int minLength, int maxLength)
{
    askedName = {initial ? initial : "", prompt ? prompt : "", minLength, maxLength, askedName.count + 1};
    return nameAnswer ? KRString(nameAnswer) : KRString();
}

// The Yes/No boxes answer boxAnswer; every box is recorded with its buttons and default.
struct AskedBox {
    std::string text;
    std::string caption;
    int buttons;
    int defaultButton;
};
inline std::vector<AskedBox> boxes;
inline int boxAnswer = 7;

inline int AnswerBox(KRWin32Window*, bool, const char* text, const char* caption, int count, int defaultButton,
                     const char* const*, const int*, int)
{
    boxes.push_back({text ? text : "", caption ? caption : "", count, defaultButton});
    return count == kKRMsgBoxYesNo ? boxAnswer : 1;
}

// The file dialogs: the path the user picks (empty cancels) and the dialog's own proposal.
inline std::string dialogAnswer;
inline std::string dialogProposal;
inline bool dialogWasSave = false;

inline bool AnswerFileDialog(OPENFILENAMEA* dialog, bool save)
{
    dialogWasSave = save;
    dialogProposal = dialog->lpstrFile ? dialog->lpstrFile : "";
    if (dialogAnswer.empty())
        return false;
    std::strcpy(dialog->lpstrFile, dialogAnswer.c_str());
    return true;
}

// A file's last write time; zero when it is missing.
inline FILETIME LastWrite(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

// Panel tests with every seam of the tabbed lists answered by the recorders above.
class PictureListTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        AppTrackPopupMenu = RecordMenu;
        AppRunNameEntry = AnswerName;
        AppShowMessageBox = AnswerBox;
        AppRunFileDialog = AnswerFileDialog;
        openedMenu = OpenedMenu();
        askedName = AskedName();
        nameAnswer = nullptr;
        boxes.clear();
        boxAnswer = 7;
        dialogAnswer.clear();
    }
    void TearDown() override
    {
        AppTrackPopupMenu = savedTrack;
        AppRunNameEntry = savedName;
        AppShowMessageBox = savedBox;
        AppRunFileDialog = savedDialog;
        PanelTest::TearDown();
    }

    static std::vector<std::string> TabNames(PictureListPanel& window)
    {
        std::vector<std::string> names;
        HWND bar = window.GetTabBar()->GetHandle();
        const int count = int(SendMessageA(bar, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; i++) {
            char text[64] = {};
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = text;
            item.cchTextMax = sizeof(text);
            SendMessageA(bar, TCM_GETITEMA, WPARAM(i), LPARAM(&item));
            names.push_back(text);
            EXPECT_EQ(window.GetTabName(i).GetData() ? std::string(window.GetTabName(i).GetData()) : "", text)
                << "tab " << i << " of the bar is record " << i;
        }
        EXPECT_EQ(count, window.GetTabCount());
        return names;
    }

    // A right click on a tab of the bar, with the mouse over it.
    static void RightClickTab(PictureListPanel& window, int tab)
    {
        HWND bar = window.GetTabBar()->GetHandle();
        RECT rect = {};
        ASSERT_TRUE(SendMessageA(bar, TCM_GETITEMRECT, WPARAM(tab), LPARAM(&rect)));
        POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ClientToScreen(bar, &centre);
        SetCursorPos(centre.x, centre.y);
        NMHDR header = {bar, UINT_PTR(GetDlgCtrlID(bar)), UINT(NM_RCLICK)};
        SendMessageA(window.GetHandle(), WM_NOTIFY, header.idFrom, LPARAM(&header));
    }

    // The user switching tabs by the bar.
    static void ClickTab(PictureListPanel& window, int tab)
    {
        HWND bar = window.GetTabBar()->GetHandle();
        SendMessageA(bar, TCM_SETCURSEL, WPARAM(tab), 0);
        NMHDR header = {bar, UINT_PTR(GetDlgCtrlID(bar)), UINT(TCN_SELCHANGE)};
        SendMessageA(window.GetHandle(), WM_NOTIFY, header.idFrom, LPARAM(&header));
    }

    // A mouse message on a cell of the grid, as the control receives it.
    static void MouseOnCell(PictureListPanel& window, int cell, UINT message)
    {
        KRWin32DialogItemPictureList* list = window.GetList();
        list->EnsureVisible(cell, -1, true, false);
        const POINT origin = list->GetCellOrigin(cell);
        SendMessageA(GetDlgItem(window.GetDialogHandle(), window.GetWords().listId), message,
                     message == WM_LBUTTONDOWN ? MK_LBUTTON : 0,
                     MAKELPARAM(origin.x + list->cellWidth / 2, origin.y + list->cellHeight / 2));
    }

    static void Choose(PictureListPanel& window, int id)
    {
        SendMessageA(window.GetHandle(), WM_COMMAND, WPARAM(id), 0);
    }

private:
    BOOL (*savedTrack)(HMENU, UINT, int, int, HWND) = AppTrackPopupMenu;
    KRString (*savedName)(KRWin32Window*, KRWin32DialogWindow*, const char*, const char*, int, int) = AppRunNameEntry;
    int (*savedBox)(KRWin32Window*, bool, const char*, const char*, int, int, const char* const*, const int*,
                    int) = AppShowMessageBox;
    bool (*savedDialog)(OPENFILENAMEA*, bool) = AppRunFileDialog;
};
