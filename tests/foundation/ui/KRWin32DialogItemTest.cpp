/*
 * Checks the dialog items that wrap standard controls: edit box, radio group, check box, combo
 * box, list box, static text and the bitmap buttons. Each test hands items to a real dialog, works
 * the controls with window messages and compares the item state with the notes the dialog
 * collected as ID, code and parameter. Creation binds an item to its control; a binding failure
 * makes the dialog creation fail and traces a line. Some tests call OnInitDialog or OnDestroy by
 * hand to reach one step of that life on its own.
 */
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogTextItem.h"
#include "tests/foundation/ui/DialogTestSupport.h"
#include "tests/foundation/ui/UiTestResources.h"

namespace {

using KRWin32DialogItemTest = DialogTest;

// Looks in the inner dialog, whose handle is not that of the frame window around it.
HWND Control(KRWin32DialogWindow& dialog, int id)
{
    return GetDlgItem(dialog.GetDialogHandle(), id);
}

// BM_CLICK acts as a full press and release, so the button changes its state and notifies its
// parent before this returns.
void Click(KRWin32DialogWindow& dialog, int id)
{
    SendMessageW(Control(dialog, id), BM_CLICK, 0, 0);
}

// Asks the control itself, so a stale state kept by the item cannot hide behind it.
bool Checked(KRWin32DialogWindow& dialog, int id)
{
    return SendMessageW(Control(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Sends the dialog the notification a control sends its dialog.
void ControlNotifies(KRWin32DialogWindow& dialog, int id, int code)
{
    // Carries the notification without the change that normally causes it, so a test has to set
    // the control's state first where that matters.
    SendMessageW(dialog.GetDialogHandle(), WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(Control(dialog, id)));
}

} // namespace

// With validate a text outside the length range reads as empty; without, every text is read.
TEST_F(KRWin32DialogItemTest, EditBoxValidatesTheLengthRange)
{
    TestDialog dialog;
    // Lengths 1 to 8 are valid, both ends included.
    auto* edit = new KRWin32DialogItemEditBox(TEST_EDIT, nullptr, 1, 8);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {edit})));
    const struct {
        const char* text;
        // The rows take the lengths 0 and 9 just outside the range, 1 and 8 on its ends, and 3
        // within it.
        const char* validated;
    } rows[] = {{"", ""}, {"abcdefghi", ""}, {"abc", "abc"}, {"abcdefgh", "abcdefgh"}, {"a", "a"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        SetWindowTextA(Control(dialog, TEST_EDIT), row.text);
        KRString text;
        EXPECT_EQ(Narrow(*edit->GetText(&text, true)), row.validated);
        EXPECT_EQ(Narrow(*edit->GetText(&text, false)), row.text);
    }
    SetWindowTextA(Control(dialog, TEST_EDIT), "abcdefghi");
    KRString text;
    edit->GetText(&text, true);
    EXPECT_EQ(text.GetBuffer(), nullptr) << "an invalid text is an empty string without buffer";
    // An accepted empty text read as a refused one, so a name entry could not tell it from a cancel.
    edit->SetMinLength(0);
    SetWindowTextA(Control(dialog, TEST_EDIT), "");
    edit->GetText(&text, true);
    EXPECT_NE(text.GetBuffer(), nullptr) << "an accepted empty text keeps a buffer";
    EXPECT_EQ(text.GetLength(), 0);
}

TEST_F(KRWin32DialogItemTest, EditBoxSetsSelectsAndNotifiesChanges)
{
    TestDialog dialog;
    // The two -1 set no length limit; the last argument selects the whole text whenever it is set.
    auto* edit = new KRWin32DialogItemEditBox(TEST_EDIT, "始めの文", -1, -1, true);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {edit})));
    HWND control = Control(dialog, TEST_EDIT);
    char text[64] = {};
    GetWindowTextA(control, text, sizeof(text));
    EXPECT_STREQ(text, "始めの文");
    // Four characters of two bytes each.
    EXPECT_EQ(edit->GetLength(), 8) << "bytes of code page 932";
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    DWORD allStart = 0;
    DWORD allEnd = 0;
    // The control is told to select everything and asked again, so the expected range comes from
    // the control and does not depend on how it counts characters.
    SendMessageW(control, EM_SETSEL, 0, -1);
    SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&allStart), reinterpret_cast<LPARAM>(&allEnd));
    EXPECT_EQ(start, allStart);
    EXPECT_EQ(end, allEnd) << "select all on set covers the whole text";

    edit->SetText("abcd");
    // Cleared after SetText, so that the one note expected below belongs to ReplaceSelection.
    dialog.notes.clear();
    // Characters 1 and 2, "bc", are selected; putting "x" in their place turns "abcd" into "axd".
    edit->SetSelection(1, 3);
    edit->ReplaceSelection("x");
    KRString value;
    EXPECT_EQ(Narrow(*edit->GetText(&value)), "axd");
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{ItemNote{TEST_EDIT, 0, 0}}));
    edit->SelectEnd();
    SendMessageW(control, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // An empty selection at 3, the length of "axd".
    EXPECT_EQ(start, 3u);
    EXPECT_EQ(end, 3u);
    edit->Clear();
    EXPECT_EQ(edit->GetLength(), 0);

    // Without a control the stored text is the answer.
    KRWin32DialogItemEditBox unbound(TEST_EDIT, "残り");
    EXPECT_EQ(unbound.GetLength(), -1);
    EXPECT_EQ(Narrow(*unbound.GetText(&value, true)), "残り");
}

// A selection outside the group starts with no button set; a click notifies its index, a second
// click on it nothing, or -1 with the button cleared where unselecting is allowed.
TEST_F(KRWin32DialogItemTest, RadioGroupNotifiesTheClickedIndex)
{
    // Both rows click the button at index 2 twice; they differ in what the second click does.
    const struct {
        bool allowUnselect;
        std::vector<ItemNote> second;
        bool checkedAfter;
    } rows[] = {{false, {}, true}, {true, {ItemNote{TEST_RADIO_FIRST, 0, -1}}, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.allowUnselect);
        TestDialog dialog;
        // The group has four buttons, so the starting selection 5 lies outside the indexes 0 to 3.
        auto* group = new KRWin32DialogItemAutoRadioButton(TEST_RADIO_FIRST, TEST_RADIO_LAST, 5, row.allowUnselect);
        ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {group})));
        EXPECT_EQ(group->GetSelection(), -1);
        for (int id = TEST_RADIO_FIRST; id <= TEST_RADIO_LAST; id++)
            EXPECT_FALSE(Checked(dialog, id)) << id;
        // The group stands for all its buttons, so the ID of its last button must lead to it and
        // not just the first.
        EXPECT_EQ(dialog.FindItem(1203), group);

        Click(dialog, 1202);
        // The note has the group's first ID, whichever button was clicked; the parameter is the
        // index, 1202 - 1200 = 2.
        EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{ItemNote{TEST_RADIO_FIRST, 0, 2}}));
        EXPECT_EQ(group->GetSelection(), 2);
        dialog.notes.clear();
        Click(dialog, 1202);
        EXPECT_EQ(dialog.notes, row.second);
        EXPECT_EQ(Checked(dialog, 1202), row.checkedAfter);
        EXPECT_EQ(group->GetSelection(), row.checkedAfter ? 2 : -1);
    }
}

// Changes made by the program stay silent, so code that sets a selection while handling a
// notification does not call itself again.
TEST_F(KRWin32DialogItemTest, RadioGroupSelectionIsSetWithoutNotifying)
{
    TestDialog dialog;
    auto* group = new KRWin32DialogItemAutoRadioButton(TEST_RADIO_FIRST, TEST_RADIO_LAST, 1);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {group})));
    EXPECT_TRUE(Checked(dialog, 1201));
    EXPECT_EQ(group->GetButtonCount(), 4);
    group->SetSelection(3);
    EXPECT_FALSE(Checked(dialog, 1201));
    EXPECT_TRUE(Checked(dialog, 1203));
    // A negative index clears the group and is stored as -1, not as the value passed.
    group->SetSelection(-7);
    EXPECT_FALSE(Checked(dialog, 1203));
    EXPECT_EQ(group->GetSelection(), -1);
    EXPECT_TRUE(dialog.notes.empty());

    group->Enable(false);
    EXPECT_FALSE(IsWindowEnabled(Control(dialog, 1202)));
    EXPECT_FALSE(group->IsEnabled());
    // One button is enabled behind the item's back, which shows that IsEnabled asks the controls
    // and keeps no flag.
    EnableWindow(Control(dialog, 1203), TRUE);
    EXPECT_TRUE(group->IsEnabled()) << "any enabled button counts";
    EXPECT_TRUE(group->HasHandle(Control(dialog, 1203)));
    EXPECT_FALSE(group->HasHandle(Control(dialog, TEST_EDIT)));
}

// A group is given as a range of IDs and must hold auto radio buttons alone. The first control
// that is something else ends the binding and is named in the line.
TEST_F(KRWin32DialogItemTest, RadioGroupOverAnotherControlFails)
{
    TestDialog dialog;
    TraceCapture capture;
    EXPECT_FALSE(Create(
        dialog, DialogInfo(TEST_DIALOG_FIXED, false, {new KRWin32DialogItemAutoRadioButton(TEST_CHECK, TEST_PUSH)})));
    EXPECT_EQ(capture.Text(),
              "[KRWin32DialogItemAutoRadioButton::OnInitDialog]アイテムID1105は自動ラジオボタンではありません。\n");
}

TEST_F(KRWin32DialogItemTest, CheckBoxNotifiesOnlyAChange)
{
    TestDialog dialog;
    auto* check = new KRWin32DialogItemCheckBox(TEST_CHECK, true);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {check})));
    EXPECT_TRUE(Checked(dialog, TEST_CHECK));
    // The box starts checked, so this click clears it, note parameter 0, and the last one sets it
    // again, parameter 1.
    Click(dialog, TEST_CHECK);
    // The item compares the control's state with the one it last knew; they agree here, so no note
    // may follow.
    ControlNotifies(dialog, TEST_CHECK, BN_CLICKED); // a click report without a change
    Click(dialog, TEST_CHECK);
    const std::vector<ItemNote> expected = {ItemNote{TEST_CHECK, 0, 0}, ItemNote{TEST_CHECK, 0, 1}};
    EXPECT_EQ(dialog.notes, expected);
    EXPECT_TRUE(check->GetCheck());
}

// A subclassed control gives the focus away after a click: to its frame or to the main window.
TEST_F(KRWin32DialogItemTest, ClickReturnsTheFocus)
{
    const struct {
        int mode;
        bool toMain;
    } rows[] = {{KRWin32DialogBaseItem::kFocusToFrame, false}, {KRWin32DialogBaseItem::kFocusToMainWindow, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        TestDialog dialog;
        auto* check = new KRWin32DialogItemCheckBox(TEST_CHECK, false, row.mode);
        ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {check})));
        // The focus is handed back from within the control's window procedure, so an item with a
        // focus mode has to be subclassed.
        EXPECT_TRUE(check->IsSubclassed());
        Click(dialog, TEST_CHECK);
        // The click gives the button the focus, so finding it elsewhere proves that it was passed
        // on.
        EXPECT_EQ(GetFocus(), row.toMain ? main.GetHandle() : dialog.GetHandle());
        EXPECT_TRUE(check->GetCheck()) << "the control still works";
    }
}

namespace {

// A combo box with five-character entries in a dialog of the wanted kind.
class ComboTest : public KRWin32DialogItemTest {
protected:
    // Entry 1, "bravo", is selected at the start. A failed ASSERT leaves just this helper, not the
    // test that called it.
    void Open(bool modal, int closeUpFocusMode = KRWin32DialogBaseItem::kFocusStays)
    {
        const char* strings[] = {"alpha", "bravo", "delta"};
        combo = new KRWin32DialogItemComboBox(TEST_COMBO, 3, strings, 1, closeUpFocusMode);
        ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, modal, {combo}, &main)));
    }
    TestDialog dialog;
    KRWin32DialogItemComboBox* combo = nullptr;
};

} // namespace

// In a modeless tool window Enter in the edit field is notification 1 and nothing else; in a modal
// dialog the dialog routing takes it first and presses the default button.
TEST_F(ComboTest, EnterInTheEditFieldOfAModelessWindowOnlyNotifies)
{
    // The rows tell the two routes apart: notification 1 with no command, or the command IDOK with
    // no notification.
    const struct {
        bool modal;
        std::vector<ItemNote> notes;
        std::vector<int> commands;
        int code;
    } rows[] = {{false, {ItemNote{TEST_COMBO, 1, 0}}, {}, 77}, {true, {}, {IDOK}, IDOK}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.modal);
        TestDialog window;
        const char* strings[] = {"alpha"};
        auto* item = new KRWin32DialogItemComboBox(TEST_COMBO, 1, strings, 0);
        ASSERT_TRUE(Create(window, DialogInfo(TEST_DIALOG_FIXED, row.modal, {item}, &main)));
        // The edit field of a combo box is a child window with its own handle, and the keys have
        // to go there to take the real path.
        HWND edit = item->GetEditHandle();
        ASSERT_NE(edit, nullptr);
        ASSERT_NE(edit, item->GetControlHandle());
        // The keys are posted, not sent, so that they pass through the message loop, where the
        // dialog routing can take them before the edit field does.
        const int code = RunNested([&] {
            SetFocus(edit);
            PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 1);
            PostMessageW(edit, WM_CHAR, VK_RETURN, 1);
            PostMessageW(edit, WM_KEYUP, VK_RETURN, 0xC0000001);
            // Nothing ends the loop in a modeless window, so the test asks for it. The modal
            // dialog ends by itself with IDOK.
            if (!row.modal)
                PostQuitMessage(77); // taken once the queue has no other message
        });
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(window.notes, row.notes);
        EXPECT_EQ(window.commands, row.commands);
        if (!row.modal) {
            char text[16] = {};
            GetWindowTextA(edit, text, sizeof(text));
            // A changed text would mean that the key had also reached the field as a character.
            EXPECT_STREQ(text, "alpha") << "the edit field saw no Enter";
        }
    }
}

TEST_F(ComboTest, ItemTextIsCopiedOnlyWhenItFits)
{
    Open(false);
    char buffer[8] = "xyz";
    // Five characters need six bytes with the terminator. When they do not fit, the result is the
    // length negated and the buffer stays as it was.
    EXPECT_EQ(combo->GetItemText(0, buffer, 4), -5);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(combo->GetItemText(0, buffer, 6), 5);
    EXPECT_STREQ(buffer, "alpha");
    // An index past the list gives length 0, not a negative number, so it cannot be taken for a
    // buffer that is too small.
    EXPECT_EQ(combo->GetItemText(9, buffer, 8), 0);
    KRString text;
    EXPECT_EQ(Narrow(*combo->GetItemText(&text, 2)), "delta");
    EXPECT_EQ(Narrow(*combo->GetItemText(&text, 9)), "");
}

// The current text is cut to the buffer, never inside a double-byte character.
TEST_F(ComboTest, TextIsCutToTheBuffer)
{
    Open(false);
    // The size counts the terminator. Size 3 leaves two bytes, "br". Size 4 leaves three, room for
    // one double-byte character and half of another, so the half is dropped; size 5 holds two
    // whole characters.
    const struct {
        const char* text;
        int size;
        const char* expected;
    } rows[] = {{"", 8, ""}, {"bravo", 8, "bravo"}, {"bravo", 3, "br"}, {"あいう", 4, "あ"}, {"あいう", 5, "あい"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        combo->SetText(row.text);
        char buffer[16];
        // Filled beforehand so that a missing terminator shows as stray marks in the comparison.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_STREQ(combo->GetText(buffer, row.size), row.expected);
    }
    char untouched[4] = "abc";
    // With size 0 there is no room even for the terminator, so nothing may be written.
    combo->GetText(untouched, 0);
    EXPECT_STREQ(untouched, "abc");
}

TEST_F(ComboTest, ListIsFilledAndEdited)
{
    Open(false);
    EXPECT_EQ(combo->GetCount(), 3);
    EXPECT_EQ(combo->GetSelection(), 1);
    KRString text;
    EXPECT_EQ(Narrow(*combo->GetText(&text)), "bravo");

    // Inserted before "delta", which moves to index 3. An index of -1 appends, so "echo" lands at
    // 4.
    EXPECT_EQ(combo->AddString("charlie", 2), 2);
    EXPECT_EQ(combo->AddString("echo", -1), 4);
    combo->ReplaceString(0, "ALPHA");
    // Three letters are enough: the search matches the start of an entry and returns its index, or
    // -1 when none fits.
    EXPECT_EQ(combo->FindString("cha", -1), 2);
    EXPECT_EQ(combo->FindString("zulu", -1), -1);
    // Entries 1 and 2, "bravo" and "charlie", go; the ones after them move up.
    combo->DeleteStrings(1, 2);
    std::vector<std::string> left;
    for (int i = 0; i < combo->GetCount(); i++)
        left.push_back(Narrow(*combo->GetItemText(&text, i)));
    EXPECT_EQ(left, (std::vector<std::string>{"ALPHA", "delta", "echo"}));
    combo->SetSelection(2);
    EXPECT_EQ(combo->GetSelection(), 2);
    combo->ResetContent();
    EXPECT_EQ(combo->GetCount(), 0);
}

TEST_F(ComboTest, ControlNotificationsBecomeItemNotifications)
{
    Open(false, KRWin32DialogBaseItem::kFocusToFrame);
    // Set first, because the selection note reports the index the control holds at that moment.
    combo->SetSelection(2);
    const struct {
        int code;
        std::vector<ItemNote> notes;
    } rows[] = {{CBN_SELCHANGE, {ItemNote{TEST_COMBO, 0, 2}}},
                {CBN_EDITCHANGE, {ItemNote{TEST_COMBO, 2, 0}}},
                {CBN_DROPDOWN, {ItemNote{TEST_COMBO, 3, 0}}},
                {CBN_CLOSEUP, {}},
                {CBN_SETFOCUS, {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        dialog.notes.clear();
        ControlNotifies(dialog, TEST_COMBO, row.code);
        EXPECT_EQ(dialog.notes, row.notes);
    }
    // The focus is put into the edit field first, so that its return to the frame can be seen.
    SetFocus(combo->GetEditHandle());
    ControlNotifies(dialog, TEST_COMBO, CBN_CLOSEUP);
    EXPECT_EQ(GetFocus(), dialog.GetHandle()) << "the close-up focus mode";
}

// A drop-down list has no edit field of its own.
TEST_F(KRWin32DialogItemTest, DropDownListHasNoEditField)
{
    TestDialog dialog;
    auto* combo = new KRWin32DialogItemComboBox(TEST_DROPLIST, nullptr, -1);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {combo})));
    EXPECT_EQ(combo->GetEditHandle(), nullptr);
    EXPECT_EQ(combo->GetSelection(), -1);
}

TEST_F(KRWin32DialogItemTest, ListBoxIsFilledAndNotifiesTheSelection)
{
    TestDialog dialog;
    KRArray<KRString> strings;
    strings.Add(KRString("一"));
    strings.Add(KRString("二"));
    strings.Add(KRString("三"));
    // The strings are passed as an array and entry 2 is selected from the start.
    auto* list = new KRWin32DialogItemListBox(TEST_LIST, &strings, 2);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {list})));
    HWND control = Control(dialog, TEST_LIST);
    EXPECT_EQ(SendMessageW(control, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageW(control, LB_GETCURSEL, 0, 0), 2);
    char text[16] = {};
    SendMessageA(control, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "二");

    // LB_SETCURSEL does not send LBN_SELCHANGE itself, so the notification has to follow by hand.
    SendMessageW(control, LB_SETCURSEL, 0, 0);
    ControlNotifies(dialog, TEST_LIST, LBN_SELCHANGE);
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{ItemNote{TEST_LIST, 0, 0}}));
    EXPECT_EQ(list->GetSelection(), 0);
}

// A static text keeps the template's text unless it is given one; a link is underlined, reports
// clicks, and hands the control its own font back when it goes.
TEST_F(KRWin32DialogItemTest, StaticTextAndLink)
{
    TestDialog dialog;
    // Without a text argument the item leaves the control's text alone.
    auto* kept = new KRWin32DialogItemStaticText(TEST_STATIC);
    auto* link = new KRWin32DialogItemStaticText(TEST_LINK, "説明へ", true);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {kept, link})));
    char text[32] = {};
    GetWindowTextA(Control(dialog, TEST_STATIC), text, sizeof(text));
    EXPECT_STREQ(text, "テンプレート");
    GetWindowTextA(Control(dialog, TEST_LINK), text, sizeof(text));
    EXPECT_STREQ(text, "説明へ");

    HWND linkControl = Control(dialog, TEST_LINK);
    // A static control reports clicks to its parent only with this style, so the link needs it and
    // the plain text goes without.
    EXPECT_TRUE(GetWindowLongPtrW(linkControl, GWL_STYLE) & SS_NOTIFY);
    EXPECT_FALSE(GetWindowLongPtrW(Control(dialog, TEST_STATIC), GWL_STYLE) & SS_NOTIFY);
    // Taken from the plain text, which still has the dialog's font, to compare with the link's
    // font after it is given back.
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(Control(dialog, TEST_STATIC), WM_GETFONT, 0, 0));
    HFONT linkFont = reinterpret_cast<HFONT>(SendMessageW(linkControl, WM_GETFONT, 0, 0));
    LOGFONTW font = {};
    ASSERT_EQ(GetObjectW(linkFont, sizeof(font), &font), static_cast<int>(sizeof(font)));
    EXPECT_TRUE(font.lfUnderline);

    ControlNotifies(dialog, TEST_LINK, STN_CLICKED);
    EXPECT_EQ(dialog.notes, (std::vector<ItemNote>{ItemNote{TEST_LINK, 0, 0}}));

    // Called directly while the dialog is still open, because the control must exist to be asked
    // for its font afterwards.
    link->OnDestroy();
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(linkControl, WM_GETFONT, 0, 0)), dialogFont);
    // The control has to get its own font back before the copy is deleted, or it would draw with a
    // dead handle. GetObjectW returns 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectW(linkFont, sizeof(font), &font), 0) << "the underlined copy is deleted";
}

// The flag takes effect on binding; the item and the control itself are both asked.
TEST_F(KRWin32DialogItemTest, StartDisabledFlagDisablesTheControl)
{
    TestDialog dialog;
    auto* edit = new KRWin32DialogItemEditBox(TEST_EDIT, nullptr, -1, -1, false, KRWin32DialogItem::kStartDisabled);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {edit})));
    EXPECT_FALSE(edit->IsEnabled());
    EXPECT_FALSE(IsWindowEnabled(Control(dialog, TEST_EDIT)));
}

// A notification goes to the notify target alone; without one to the frame and then up its
// parents until one answers true.
TEST_F(KRWin32DialogItemTest, NotificationsTravelUpTheOwners)
{
    struct Row {
        const char* name;
        bool target;
        bool frameAnswer;
        bool parentAnswer;
        bool result;
        size_t targetNotes, frameNotes, parentNotes;
    };
    // In the first row frame and parent would both answer true, yet the result is the target's
    // false and neither is asked. In the third the frame is asked first and declines, so both get
    // one note.
    const Row rows[] = {
        {"target", true, true, true, false, 1, 0, 0},
        {"frame", false, true, true, true, 0, 1, 0},
        {"parent", false, false, true, true, 0, 1, 1},
        {"nobody", false, false, false, false, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the dialog, so it is destroyed after it and outlives the window it owns.
        NotifyWindow parent;
        ASSERT_TRUE(CreateTestWindow(parent));
        parent.answer = row.parentAnswer;
        // Needs no window of its own, since it just receives the notes.
        NotifyWindow target;
        target.answer = false;
        TestDialog dialog;
        dialog.answer = row.frameAnswer;
        auto* item = new KRWin32DialogItem(TEST_PUSH);
        ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_FIXED, false, {item}, &parent)));
        if (row.target) {
            // The item is bound a second time by hand to hand over the notify target.
            ASSERT_TRUE(item->OnInitDialog(&dialog, dialog.GetDialogHandle(), &target));
        }
        // Code 4 and parameter 9 are arbitrary and must arrive unchanged.
        EXPECT_EQ(item->Notify(4, 9), row.result);
        EXPECT_EQ(target.notes.size(), row.targetNotes);
        EXPECT_EQ(dialog.notes.size(), row.frameNotes);
        EXPECT_EQ(parent.notes.size(), row.parentNotes);
        if (!dialog.notes.empty()) {
            EXPECT_EQ(dialog.notes[0], (ItemNote{TEST_PUSH, 4, 9}));
        }

        // Returning true keeps a caller from taking silence for a notification that nobody
        // handled. The frame's count must not grow.
        item->EnableNotify(false);
        EXPECT_TRUE(item->Notify(4, 9)) << "a silenced item reports success";
        EXPECT_EQ(dialog.notes.size(), row.frameNotes);
    }

    // Without a target or a frame there is nobody to ask, so the answer is false.
    KRWin32DialogItem unbound(TEST_PUSH);
    EXPECT_FALSE(unbound.Notify(0));
}

// A handle and a dialog object are both missing here; the binding must fail with a line and not
// touch a control.
TEST_F(KRWin32DialogItemTest, BindingWithoutDialogFails)
{
    KRWin32DialogItem item(TEST_PUSH);
    TraceCapture capture;
    EXPECT_FALSE(item.OnInitDialog(nullptr, nullptr, nullptr));
    EXPECT_EQ(capture.Text(), "[KRWin32DialogBaseItem::OnInitDialog]ダイアログが生成されていません。\n");
}

// Bitmaps come from the dialog window's module and go back to the control's previous images.
TEST_F(KRWin32DialogItemTest, BitmapItemsShowTheirBitmaps)
{
    TestDialog dialog;
    auto* button = new KRWin32DialogItemBitmapButton(TEST_BITMAP_BUTTON, TEST_TOOL_STRIP);
    auto* check = new KRWin32DialogItemBitmapCheckBox(TEST_BITMAP_CHECK, TEST_TOOL_STRIP, true);
    const int bitmaps[] = {TEST_TOOL_STRIP, TEST_TOOL_STRIP, TEST_TOOL_STRIP};
    // Takes one bitmap for each of the three buttons, in ID order, and starts with the first one
    // selected.
    auto* radio =
        new KRWin32DialogItemBitmapAutoRadioButton(TEST_BITMAP_RADIO_FIRST, TEST_BITMAP_RADIO_LAST, 3, bitmaps, 0);
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_BITMAPS, false, {button, check, radio})));
    const int ids[] = {TEST_BITMAP_BUTTON, TEST_BITMAP_CHECK, 1502, 1503, 1504};
    std::vector<HBITMAP> shown;
    for (int id : ids) {
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageW(Control(dialog, id), BM_GETIMAGE, IMAGE_BITMAP, 0));
        EXPECT_NE(bitmap, nullptr) << id;
        BITMAP info = {};
        // A result of the full structure size shows that the handle names a living bitmap.
        EXPECT_EQ(GetObjectW(bitmap, sizeof(info), &info), static_cast<int>(sizeof(info))) << id;
        EXPECT_EQ(info.bmWidth, 320) << id;
        shown.push_back(bitmap);
    }
    EXPECT_TRUE(Checked(dialog, TEST_BITMAP_CHECK));
    EXPECT_TRUE(Checked(dialog, 1502));
    EXPECT_TRUE(radio->IsSubclassed()) << "the bitmap radio group gives the focus back";

    // Run by hand while the dialog is open, so that the controls can still be asked for their
    // images. They had none before, so each must be back to 0.
    button->OnDestroy();
    radio->OnDestroy();
    EXPECT_EQ(SendMessageW(Control(dialog, TEST_BITMAP_BUTTON), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    EXPECT_EQ(SendMessageW(Control(dialog, 1503), BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    BITMAP info = {};
    // Taking the image off the control does not free it; the item owns what it loaded and has to
    // delete it as well.
    EXPECT_EQ(GetObjectW(shown[0], sizeof(info), &info), 0) << "the bitmap is deleted";
}

// A bitmap that cannot be loaded, or a count that does not match the buttons, makes the whole
// dialog creation fail with one line naming the number.
TEST_F(KRWin32DialogItemTest, BitmapItemFailuresAreLogged)
{
    const int twoBitmaps[] = {TEST_TOOL_STRIP, TEST_TOOL_STRIP};
    // The bad ID stands in the middle, so one bitmap has already been loaded when the failure
    // comes.
    const int badBitmaps[] = {TEST_TOOL_STRIP, 4242, TEST_TOOL_STRIP};
    struct Row {
        const char* name;
        KRWin32DialogItem* item;
        const char* line;
    };
    const Row rows[] = {
        {"button", new KRWin32DialogItemBitmapButton(TEST_BITMAP_BUTTON, 4242),
         "[KRWin32DialogItemBitmapButton::OnInitDialog]ビットマップリソース4242が読み込めません。\n"},
        {"check box", new KRWin32DialogItemBitmapCheckBox(TEST_BITMAP_CHECK, 4243),
         "[KRWin32DialogItemBitmapCheckBox::OnInitDialog]ビットマップリソース4243が読み込めません。\n"},
        {"radio count",
         new KRWin32DialogItemBitmapAutoRadioButton(TEST_BITMAP_RADIO_FIRST, TEST_BITMAP_RADIO_LAST, 2, twoBitmaps),
         "[KRWin32DialogItemBitmapAutoRadioButton::OnInitDialog]ボタン数3と画像数2が一致しません。\n"},
        {"radio bitmap",
         new KRWin32DialogItemBitmapAutoRadioButton(TEST_BITMAP_RADIO_FIRST, TEST_BITMAP_RADIO_LAST, 3, badBitmaps),
         "[KRWin32DialogItemBitmapAutoRadioButton::OnInitDialog]ビットマップリソース4242が読み込めません。\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own dialog and capture, so a failure leaves nothing behind for the
        // next one.
        TestDialog dialog;
        TraceCapture capture;
        EXPECT_FALSE(Create(dialog, DialogInfo(TEST_DIALOG_BITMAPS, false, {row.item})));
        EXPECT_EQ(capture.Text(), row.line);
    }

    TestDialog dialog;
    ASSERT_TRUE(Create(dialog, DialogInfo(TEST_DIALOG_BITMAPS, false)));
    // The control and the dialog handle are real, but no dialog window object is given, and the
    // bitmap's module comes from that object.
    KRWin32DialogItemBitmapButton ownerless(TEST_BITMAP_BUTTON, TEST_TOOL_STRIP);
    TraceCapture capture;
    EXPECT_FALSE(ownerless.OnInitDialog(nullptr, dialog.GetDialogHandle(), nullptr));
    EXPECT_EQ(capture.Text(), "[KRWin32DialogItemBitmapButton::OnInitDialog]ダイアログウィンドウが必要です。\n");
}
