#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "app/shell/NameEditDialog.h"
#include "../DialogScript.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

constexpr int kEdit = NameEditDialog::kEditId;

class NameEditDialogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        theMainWindow = &main;
    }

    // Runs the entry with the prompt "名札"; the script types each text in turn and presses "決定", and
    // notes after each whether the dialog is still up. cancelLast presses "中止" once the texts are typed.
    KRString Enter(int minLength, int maxLength, const std::vector<std::string>& texts, bool cancelLast = false)
    {
        stillOpen.clear();
        DialogScript script(L"名札", [&](HWND frame, HWND dialog) {
            for (const std::string& text : texts) {
                SetDlgItemTextA(dialog, kEdit, text.c_str());
                DialogScript::Click(dialog, IDOK);
                stillOpen.push_back(IsWindow(frame) != FALSE);
                if (!IsWindow(frame))
                    return;
            }
            if (cancelLast)
                DialogScript::Click(dialog, IDCANCEL);
        });
        KRString name = NameEditDialog::DoModal(&main, nullptr, nullptr, "名札", minLength, maxLength);
        EXPECT_TRUE(script.Ran());
        EXPECT_FALSE(script.TimedOut()) << "the dialog did not end";
        return name;
    }

    ShellMainWindow main;
    std::vector<bool> stillOpen;
};

// A name outside the limits shows the limits in full-width characters, the minimum rounded up and the
// maximum down, and the dialog waits for another try; one within them ends it.
TEST_F(NameEditDialogTest, RefusedNamesKeepTheDialogOpenWithTheLimitMessage)
{
    const std::string a33(33, 'a');
    const std::string a32(32, 'a');
    struct Row {
        const char* name;
        int minLength;
        int maxLength;
        std::vector<std::string> texts;
        const char* message; // null: accepted without a message
        std::string accepted;
    };
    const Row rows[] = {
        {"both limits, empty", 1, 60, {"", "layer"}, "名前を全角1～30文字以内で入力してください。", "layer"},
        {"both limits, too long", 1, 7, {"abcdefgh", "abcdefg"}, "名前を全角1～3文字以内で入力してください。", "abcdefg"},
        {"maximum only", -1, 32, {a33, a32}, "名前を全角16文字以下で入力してください。", a32},
        {"minimum only", 3, -1, {"ab", "abc"}, "名前を全角2文字以上で入力してください。", "abc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes().clear();
        KRString name = Enter(row.minLength, row.maxLength, row.texts);
        EXPECT_EQ(stillOpen, (std::vector<bool>{true, false}));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, row.message);
        EXPECT_EQ(boxes()[0].caption, "エラー");
        EXPECT_EQ(boxes()[0].count, -999) << "one OK button";
        EXPECT_EQ(S(name), row.accepted);
    }
}

// A cancel and an accepted empty name are both empty: the caller tells them apart by the buffer.
TEST_F(NameEditDialogTest, AnEmptyNameIsAcceptedWithABufferAndACancelHasNone)
{
    const struct {
        const char* name;
        int minLength;
        int maxLength;
    } accepting[] = {{"no limits", -1, -1}, {"maximum only", -1, 32}, {"minimum 0", 0, 8}};
    for (const auto& row : accepting) {
        SCOPED_TRACE(row.name);
        boxes().clear();
        KRString name = Enter(row.minLength, row.maxLength, {""});
        EXPECT_EQ(stillOpen, std::vector<bool>{false});
        EXPECT_NE(name.GetBuffer(), nullptr);
        EXPECT_EQ(name.GetLength(), 0);
        EXPECT_TRUE(boxes().empty());
    }

    KRString cancelled = Enter(1, 60, {"", ""}, true);
    EXPECT_EQ(cancelled.GetBuffer(), nullptr) << "a refused name is not returned when the user cancels";
    EXPECT_EQ(boxes().size(), 2u);
}

// The edit starts with the initial text; the title is the given one or asks for a name.
TEST_F(NameEditDialogTest, ShowsTheInitialTextUnderTheGivenOrTheDefaultTitle)
{
    const struct {
        const char* title;
        const wchar_t* shown;
    } rows[] = {{"名札", L"名札"}, {nullptr, L"名前を入力してくたさい"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title ? "given" : "default");
        std::string text;
        DialogScript script(row.shown, [&](HWND, HWND dialog) {
            text = DialogScript::Text(dialog, kEdit);
            DialogScript::Click(dialog, IDOK);
        });
        KRString name = NameEditDialog::DoModal(&main, nullptr, "layer 1", row.title, 1, 60);
        EXPECT_TRUE(script.Ran());
        EXPECT_EQ(text, "layer 1");
        EXPECT_EQ(S(name), "layer 1");
    }
}

// Without an input context on the main window (no input method here) the entry remembers the input
// method as closed, whatever it remembered before.
TEST_F(NameEditDialogTest, RemembersTheInputMethodClosedWithoutAContext)
{
    NameEditDialog::imeWasOpen = true;
    Enter(-1, -1, {"x"});
    EXPECT_FALSE(NameEditDialog::imeWasOpen);
}

// The entry opens centred over the window that asks, as over the layer window for a layer's new
// name; over a window at a screen edge it would have reached past the edge. It lies wholly on the
// monitor wherever that window stands.
TEST_F(NameEditDialogTest, OpensWhollyOnTheMonitorOverAWindowAtAScreenEdge)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    const struct {
        const char* name;
        RECT place;
    } rows[] = {
        {"left edge", {-120, 300, 40, 400}},
        {"right edge", {width - 40, 300, width + 120, 400}},
        {"top edge", {400, -60, 560, 40}},
        {"bottom edge", {400, height - 40, 560, height + 60}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        KRWin32DialogWindow asking(GetModuleHandleW(nullptr));
        KRWin32DialogWindowCreateInfo info(NameEditDialog::kDialogId, false, 0, nullptr);
        info.parent = &main; // a window without a parent would end the loop when it goes
        info.rect = row.place;
        info.windowRectGiven = true;
        info.showCommand = SW_SHOWNOACTIVATE;
        ASSERT_TRUE(asking.CreateAndShow(&info));
        RECT shown = {};
        DialogScript script(L"名札", [&](HWND frame, HWND dialog) {
            GetWindowRect(frame, &shown);
            DialogScript::Click(dialog, IDCANCEL);
        });
        NameEditDialog::DoModal(&main, &asking, nullptr, "名札", 1, 60);
        EXPECT_TRUE(script.Ran());
        ExpectOnScreen(shown);
        asking.Destroy(true);
    }
}

// The program's name entry is this dialog.
TEST_F(NameEditDialogTest, TheNameEntrySeamRunsTheDialog)
{
    KRString name;
    DialogScript script(L"名札", [](HWND, HWND dialog) {
        SetDlgItemTextA(dialog, kEdit, "tab");
        DialogScript::Click(dialog, IDOK);
    });
    name = AppRunNameEntry(&main, nullptr, nullptr, "名札", 1, 60);
    EXPECT_EQ(S(name), "tab");
}

} // namespace
