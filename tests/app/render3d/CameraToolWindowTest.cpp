#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CameraLayerTestSupport.h"
#include "app/canvas/TabletStatus.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/CameraToolWindow.h"
#include "app/shell/AppSeams.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

// The coordinate entry's script: the texts typed into X, Y and Z (null leaves a field) and the button
// pressed, run from a timer once the modal dialog is up.
const char* entryTexts[3] = {};
int entryButton = IDOK;
int entryRuns = 0;

BOOL CALLBACK FindControl(HWND child, LPARAM found)
{
    auto* wanted = reinterpret_cast<std::pair<int, HWND>*>(found);
    if (GetDlgCtrlID(child) == wanted->first) {
        wanted->second = child;
        return FALSE;
    }
    return TRUE;
}

HWND Control(HWND frame, int id)
{
    std::pair<int, HWND> wanted = {id, nullptr};
    EnumChildWindows(frame, FindControl, reinterpret_cast<LPARAM>(&wanted));
    return wanted.second;
}

void CALLBACK RunEntryScript(HWND, UINT, UINT_PTR timer, DWORD)
{
    HWND frame = FindWindowW(nullptr, L"グリッドの座標を入力");
    if (!frame)
        return;
    KillTimer(nullptr, timer);
    entryRuns++;
    for (int i = 0; i < 3; i++) {
        if (entryTexts[i])
            SetWindowTextA(Control(frame, InputGridCoordDialog::kEditIds[i]), entryTexts[i]);
    }
    HWND button = Control(frame, entryButton);
    SendMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(entryButton, BN_CLICKED), LPARAM(button));
}

// The popups the layer asked for: the ids of the menu's items, its owner.
std::vector<int> popupIds;
HWND popupOwner = nullptr;

BOOL TrackPopup(HMENU menu, UINT, int, int, HWND owner)
{
    popupOwner = owner;
    popupIds.clear();
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            for (int j = 0; j < GetMenuItemCount(sub); j++)
                popupIds.push_back(int(GetMenuItemID(sub, j)));
        } else {
            popupIds.push_back(int(GetMenuItemID(menu, i)));
        }
    }
    return TRUE;
}

// The camera process's tool window under Xvfb, open and attached to the document's camera layer. Wine
// gives the dialog another font: the tests look at items, values and enabling, not at geometry.
class CameraToolWindowTest : public CameraDocumentTest {
protected:
    void SetUp() override
    {
        CameraDocumentTest::SetUp();
        MakeDocument(400, 300);
        layer = AddLayerOf<CameraLayerObject>(cameraProcess);
        ASSERT_NE(layer, nullptr);
        tool = cameraProcess.GetCameraToolWindow();
        ASSERT_NE(tool, nullptr);
        ASSERT_TRUE(tool->Open(&window));
        tool->AttachLayer(&document, layer);
    }
    void TearDown() override
    {
        if (tool && tool->GetHandle())
            tool->Destroy(false);
        CameraDocumentTest::TearDown();
    }
    HWND Item(int id) { return GetDlgItem(tool->GetDialogHandle(), id); }
    std::vector<std::string> Entries()
    {
        std::vector<std::string> out;
        const int count = int(SendMessageA(Item(CameraToolWindow::kListId), LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; i++) {
            char text[256] = {};
            SendMessageA(Item(CameraToolWindow::kListId), LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    int Selection() { return int(SendMessageA(Item(CameraToolWindow::kListId), LB_GETCURSEL, 0, 0)); }
    // A click as the control reports it; check boxes and radio buttons take their new state first.
    void Click(int id, int check = -1)
    {
        if (check >= 0)
            SendMessageA(Item(id), BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageA(tool->GetDialogHandle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(Item(id)));
    }
    void Command(int id) { SendMessageA(tool->GetHandle(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    void SelectEntry(int index)
    {
        SendMessageA(Item(CameraToolWindow::kListId), LB_SETCURSEL, WPARAM(index), 0);
        SendMessageA(tool->GetDialogHandle(), WM_COMMAND, MAKEWPARAM(CameraToolWindow::kListId, LBN_SELCHANGE),
                     LPARAM(Item(CameraToolWindow::kListId)));
    }
    std::string Text(int id)
    {
        char text[64] = {};
        GetWindowTextA(Item(id), text, sizeof text);
        return text;
    }
    bool Checked(int id) { return SendMessageA(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    std::string Body() { return BodyOf(layer); }
    CameraSet& Current() { return *layer->GetCameraSet(); }

    CameraLayerObject* layer = nullptr;
    CameraToolWindow* tool = nullptr;
};

TEST_F(CameraToolWindowTest, TheWindowHoldsItsItemsAndKeepsItsPlacementUnderItsKey)
{
    EXPECT_EQ(Entries(), std::vector<std::string>{"カメラ1"});
    EXPECT_EQ(Selection(), 0);
    EXPECT_EQ(Text(CameraToolWindow::kPerspectiveId), "パース");
    EXPECT_EQ(Text(CameraToolWindow::kFreeId), "自由");
    EXPECT_TRUE(Checked(CameraToolWindow::kPerspectiveId));
    EXPECT_FALSE(Checked(CameraToolWindow::kFreeId));
    EXPECT_TRUE(Checked(CameraToolWindow::kPlaneIds[0]));
    EXPECT_FALSE(Checked(CameraToolWindow::kPlaneIds[1])); // a new set shows the XZ plane only
    EXPECT_TRUE(Checked(CameraToolWindow::kLinkedId));
    EXPECT_EQ(Text(CameraToolWindow::kLinkedId), "追従移動");
    for (int i = 0; i < 3; i++) {
        auto* spin = tool->FindItemAs<KRWin32DialogItemSpin>(CameraToolWindow::kLineCountIds[i]);
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->GetMinimum(), 1);
        EXPECT_EQ(spin->GetMaximum(), 100);
        EXPECT_EQ(spin->GetValue(), 5);
        EXPECT_NE(tool->FindItemAs<KRWin32DialogItemBitmapCheckBox>(CameraToolWindow::kPlaneIds[i]), nullptr);
    }
    auto* spacing = tool->FindItemAs<KRWin32DialogItemDecimalSpin>(CameraToolWindow::kSpacingId);
    ASSERT_NE(spacing, nullptr);
    EXPECT_EQ(spacing->GetPrecision(), 4);
    EXPECT_DOUBLE_EQ(spacing->GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(spacing->SetValue(1000.0), 100.0);
    EXPECT_DOUBLE_EQ(spacing->SetValue(0.0), 0.0001);
    EXPECT_EQ(Text(CameraToolWindow::kUpId), "▲");
    KRString key = tool->GetRegistryKey();
    EXPECT_EQ(std::string(key.Terminate().GetData()), std::string(window.GetRegistryKey().GetData(),
                                                                   size_t(window.GetRegistryKey().GetLength())) +
                                                          "\\CameraToolWindow");
}

// Add, delete and move are one step each; what cannot happen records nothing.
TEST_F(CameraToolWindowTest, ListButtonsEditTheSetsAndRecordOnlyWhatHappens)
{
    const int entries = document.history.GetCount();
    Click(CameraToolWindow::kDeleteId); // the only set stays
    Click(CameraToolWindow::kUpId);
    Click(CameraToolWindow::kDownId);
    EXPECT_EQ(document.history.GetCount(), entries);

    Click(CameraToolWindow::kAddId);
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"カメラ1", "カメラ2"}));
    EXPECT_EQ(layer->current, 1);
    Click(CameraToolWindow::kDownId); // the last one
    EXPECT_EQ(document.history.GetCount(), entries + 1);
    document.Undo();
    EXPECT_EQ(layer->sets.GetCount(), 1);

    Click(CameraToolWindow::kAddId);
    Click(CameraToolWindow::kAddId);
    ASSERT_EQ(layer->sets.GetCount(), 3);
    SelectEntry(1);
    EXPECT_EQ(layer->current, 1);
    nameAnswer = "正面";
    Click(CameraToolWindow::kRenameId);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"カメラ1", "正面", "カメラ3"}));
    EXPECT_EQ(Selection(), 1);
    SelectEntry(2);
    SelectEntry(1);
    EXPECT_EQ(layer->current, 1);
    EXPECT_EQ(std::string(Current().name.Terminate().GetData()), "正面");
    const int before = document.history.GetCount();
    Click(CameraToolWindow::kUpId);
    EXPECT_EQ(document.history.GetCount(), before + 1);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"正面", "カメラ1", "カメラ3"}));
    Click(CameraToolWindow::kUpId); // already first
    EXPECT_EQ(document.history.GetCount(), before + 1);
    Click(CameraToolWindow::kDeleteId);
    EXPECT_EQ(document.history.GetCount(), before + 2);
    EXPECT_EQ(layer->sets.GetCount(), 2);
}

// The controls call the layer's edits; a declined switch back to perspective shows free again, and
// what the window sets itself is not taken for the user's change.
TEST_F(CameraToolWindowTest, ControlsEditTheCurrentSet)
{
    Click(CameraToolWindow::kPlaneIds[1], 1);
    EXPECT_EQ(Current().gridPlanes, 1 | 2);
    Click(CameraToolWindow::kPlaneIds[0], 0);
    EXPECT_EQ(Current().gridPlanes, 2);
    Click(CameraToolWindow::kLinkedId, 0);
    EXPECT_EQ(Current().gridLinked, 0);

    SendMessageA(Item(CameraToolWindow::kPerspectiveId), BM_SETCHECK, BST_UNCHECKED, 0);
    Click(CameraToolWindow::kFreeId, 1);
    EXPECT_EQ(Current().mode, kCameraSetFree);
    Current().freeEdited = 1;
    boxAnswer = 7; // no
    SendMessageA(Item(CameraToolWindow::kFreeId), BM_SETCHECK, BST_UNCHECKED, 0);
    Click(CameraToolWindow::kPerspectiveId, 1);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Current().mode, kCameraSetFree);
    EXPECT_TRUE(Checked(CameraToolWindow::kFreeId));
    EXPECT_FALSE(Checked(CameraToolWindow::kPerspectiveId));

    // Showing another layer's values notifies nobody.
    const int entries = document.history.GetCount();
    Current().gridSpacing = 2.5;
    Current().gridLineCounts[2] = 9;
    tool->Update(layer, true, true);
    EXPECT_EQ(document.history.GetCount(), entries);
    EXPECT_EQ(tool->FindItemAs<KRWin32DialogItemSpin>(CameraToolWindow::kLineCountIds[2])->GetValue(), 9);
}

// Menu 228 holds the resets and the coordinate entry; in perspective mode the line resets need a
// handle under the pointer, in free mode nothing is greyed. Each command is one step.
TEST_F(CameraToolWindowTest, TheContextMenuGreysLineResetsWithoutAHandleAndEachCommandIsOneStep)
{
    HMENU menu = LoadMenuA(GetModuleHandleW(nullptr), MAKEINTRESOURCEA(CameraToolWindow::kMenuId));
    ASSERT_NE(menu, nullptr);
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    const int ids[] = {33262, 33266, 33267, 33274, 33277, 33278, 33272, 33280};
    for (int id : ids)
        EXPECT_NE(GetMenuState(popup, UINT(id), MF_BYCOMMAND), UINT(-1)) << id;
    const auto greyed = [&](int id) { return (GetMenuState(popup, UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };

    tool->SetMenuContext(-1, -1, KRVector3Dbl());
    tool->InitMenu(popup);
    EXPECT_TRUE(greyed(33262));
    EXPECT_TRUE(greyed(33266));
    EXPECT_FALSE(greyed(33267));
    EXPECT_FALSE(greyed(33272));
    tool->SetMenuContext(12, -1, KRVector3Dbl());
    tool->InitMenu(popup);
    EXPECT_FALSE(greyed(33262));
    Current().mode = kCameraSetFree;
    tool->SetMenuContext(-1, -1, KRVector3Dbl());
    tool->InitMenu(popup);
    for (int id : ids)
        EXPECT_FALSE(greyed(id)) << id;
    DestroyMenu(menu);

    Current().mode = kCameraSetPerspective;
    tool->SetMenuContext(14, -1, KRVector3Dbl());
    for (int id : {33262, 33266, 33267, 33274, 33277, 33278, 33272}) {
        SCOPED_TRACE(id);
        testTick += 10000;
        const int entries = document.history.GetCount();
        Command(id);
        EXPECT_EQ(document.history.GetCount(), entries + 1);
    }
}

// The entry gives the picked grid point new coordinates: the camera position becomes the eye plus the
// difference and every origin moves by it, one step even when nothing changes; Cancel records nothing.
TEST_F(CameraToolWindowTest, TheCoordinateEntryMovesThePositionAndEveryOriginAsOneStep)
{
    CameraSet& set = Current();
    set.mode = kCameraSetFree;
    set.camera.eye = {0.5, 0.25, 0.0};
    for (KRVector3Dbl& origin : set.gridOrigins)
        origin = {0.0, -1.0, -5.0};
    tool->SetMenuContext(-1, 9, {1.0, 2.0, 3.0});
    const struct {
        const char* name;
        const char* texts[3];
        int button;
        int steps;
        KRVector3Dbl d;
    } rows[] = {
        {"moved", {"2", nullptr, "1"}, IDOK, 1, {1.0, 0.0, -2.0}},
        {"unchanged", {nullptr, nullptr, nullptr}, IDOK, 1, {0.0, 0.0, 0.0}},
        {"cancelled", {"7", "7", "7"}, IDCANCEL, 0, {0.0, 0.0, 0.0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testTick += 10000;
        const std::string before = Body();
        const int done = document.history.GetCount() - document.history.position;
        for (int i = 0; i < 3; i++)
            entryTexts[i] = row.texts[i];
        entryButton = row.button;
        entryRuns = 0;
        SetTimer(nullptr, 0, 20, RunEntryScript);
        Command(CameraToolWindow::kEnterCoordinates);
        EXPECT_EQ(entryRuns, 1);
        ASSERT_EQ(document.history.GetCount() - document.history.position, done + row.steps);
        const KRVector3Dbl& p = set.position;
        EXPECT_DOUBLE_EQ(p.x, row.steps ? 0.5 + row.d.x : 0.0);
        EXPECT_DOUBLE_EQ(p.z, row.steps ? row.d.z : 0.0);
        EXPECT_DOUBLE_EQ(set.gridOrigins[2].x, row.d.x);
        EXPECT_DOUBLE_EQ(set.gridOrigins[1].z, -5.0 + row.d.z);
        if (row.steps) {
            document.Undo();
            EXPECT_EQ(Body(), before);
        }
    }
}

// The right button belongs to the layer; its release hands the tool window what lies under the pointer
// and shows the window's menu, owned by it.
TEST_F(CameraToolWindowTest, ARightClickOpensTheMenuWithTheHandleUnderThePointer)
{
    const auto savedTrack = AppTrackPopupMenu;
    AppTrackPopupMenu = TrackPopup;
    TabletStatus status;
    const KRVector2Dbl at = Current().guidePoints[3];
    status.x = float(at.x);
    status.y = float(at.y);
    EXPECT_EQ(layer->OnRButtonDown(status), 1);
    layer->OnRButtonUp(status);
    AppTrackPopupMenu = savedTrack;
    EXPECT_EQ(tool->menuHandle, Current().HitGuideHandle(at, layer->GetHitRadius()));
    EXPECT_GE(tool->menuHandle, 12);
    EXPECT_EQ(popupOwner, tool->GetHandle());
    EXPECT_EQ(popupIds, (std::vector<int>{33262, 33266, 33267, 33274, 33277, 33278, 33272, 33280}));
}

} // namespace
