/*
 * Opens real message boxes through ShowMessageBox and checks their answers, buttons, keyboard
 * focus and layout, and the windows disabled behind them. The call does not return while a box is
 * open, so the tests hand over steps, and a thread timer runs one step per tick from inside the
 * box's own loop. Steps post or send messages to the box and store what they see in locals of the
 * test, which are compared once the box has closed. The timer callback reaches the script through
 * one global pointer, so that pointer has to be set before the timer starts, and one script runs
 * at a time.
 */
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32MessageBox.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// The box runs its own loop: a thread timer, which that loop dispatches, plays the user. Each tick
// runs the next step on the open box; a box still open after the last step is closed, so that a
// failing test cannot hang.
struct Script {
    // One callable per tick, in order; each gets the handle of the box found at that tick.
    std::vector<std::function<void(HWND box)>> steps;
    // Index of the step to run next. RunBox compares it with the number of steps at the end to
    // notice a box that closed too early.
    size_t next = 0;
    int ticksWithoutBox = 0;
};
// A timer callback has no parameter for user data, so it finds the running script here. The
// pointer refers to a local of the function that shows the box and is null again once that box has
// gone.
Script* theScript = nullptr;

HWND FindBox()
{
    // The null title matches any caption, so the class name alone identifies the box.
    return FindWindowW(L"KRMsgBox", nullptr);
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = FindBox();
    // A tick without a box must not use up a step, or the steps would be spent before there is a
    // window to act on.
    if (!box) {
        theScript->ticksWithoutBox++;
        return;
    }
    // The index moves on before the step's body runs. A step that starts another message loop, in
    // which this timer fires again, therefore continues with the following step instead of
    // entering itself a second time.
    if (theScript->next < theScript->steps.size())
        theScript->steps[theScript->next++](box);
    else
        PostMessageW(box, WM_CLOSE, 0, 0);
}

// Shows a box while the steps run.
int RunBox(std::vector<std::function<void(HWND)>> steps, KRWin32Window* owner, bool disableOwner, const char* text,
           int count, int defaultButton = 0, const char* const* labels = nullptr, const int* ids = nullptr,
           int escapeId = 2)
{
    Script script;
    script.steps = std::move(steps);
    // Set before the timer exists, because Tick dereferences the pointer without a check.
    theScript = &script;
    // With no window the timer belongs to this thread, the id passed in is ignored, and the
    // returned id is the one KillTimer needs. Tick runs only when a loop on this thread dispatches
    // messages, which here is the loop of the box.
    const UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
    const int result =
        ShowMessageBox(owner, disableOwner, text, "Caption", count, defaultButton, labels, ids, escapeId);
    KillTimer(nullptr, timer);
    theScript = nullptr;
    // An EXPECT, since the ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(script.next, script.steps.size()) << "the box closed before every step ran";
    return result;
}

// Lists the direct children in Z order, which the tests expect to be the order from left to right.
// Every child counts as a button, so a child of another kind would turn up in the compared labels
// and ids.
std::vector<HWND> Buttons(HWND box)
{
    std::vector<HWND> buttons;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        buttons.push_back(child);
    return buttons;
}

std::string Text(HWND hwnd)
{
    // At most 255 bytes are read, and longer text is cut. GetWindowTextA converts to the ANSI code
    // page, so comparing with the Japanese literals needs that page to match their encoding.
    char text[256] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    return text;
}

std::vector<std::string> Labels(HWND box)
{
    std::vector<std::string> labels;
    for (HWND button : Buttons(box))
        labels.push_back(Text(button));
    return labels;
}

bool IsDefaultLook(HWND button)
{
    // The low four bits hold the button type as a number, not as separate flags. Other types also
    // have the bit of BS_DEFPUSHBUTTON set, so the whole field is compared.
    return (GetWindowLongW(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
}

// The box's focus button, known by its default-button look, which the box gives it together with
// the keyboard focus. Keys are posted to it rather than to GetFocus(): with tests running side by
// side, the display may move the activation elsewhere for a moment.
HWND FocusButton(HWND box)
{
    for (HWND button : Buttons(box)) {
        if (IsDefaultLook(button))
            return button;
    }
    // Text turns a null handle into an empty label. A key posted to null goes to the thread's
    // queue and reaches no button; the box is then closed by the tick after the last step.
    return nullptr;
}

std::string FocusLabel(HWND box)
{
    return Text(FocusButton(box));
}

void Char(HWND target, wchar_t character)
{
    // Posted, not sent, so the box's loop fetches the key after the step has returned. The 1 is
    // the repeat count.
    PostMessageW(target, WM_CHAR, character, 1);
}

class MessageBoxTest : public WindowTest {};

} // namespace

TEST_F(MessageBoxTest, OkBoxAnswersEnterEscapeAndTheCloseBox)
{
    struct Row {
        const char* name;
        std::function<void(HWND)> act;
        int result;
    };
    const std::vector<Row> rows = {
        {"Enter", [](HWND box) { Char(FocusButton(box), VK_RETURN); }, IDOK},
        {"Escape", [](HWND box) { Char(FocusButton(box), VK_ESCAPE); }, IDCANCEL},
        {"close box", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, IDCANCEL},
        {"space clicks", [](HWND box) { SendMessageW(FocusButton(box), BM_CLICK, 0, 0); }, IDOK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> labels;
        std::string caption;
        // The first step reads while the box is still open, and the second closes it one tick
        // later. The references captured by the steps stay valid because RunBox returns only after
        // the box has ended.
        const int result = RunBox({[&](HWND box) {
                                       labels = Labels(box);
                                       caption = Text(box);
                                   },
                                   row.act},
                                  nullptr, false, "保存しました。", kKRMsgBoxOk);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(labels, std::vector<std::string>{"OK"});
        EXPECT_EQ(caption, "Caption");
        // FindWindowW also finds hidden windows, so this demands that the box is destroyed and not
        // just hidden.
        EXPECT_EQ(FindBox(), nullptr);
    }
}

TEST_F(MessageBoxTest, PresetsGiveTheirButtonsAndIds)
{
    struct Row {
        int preset;
        std::vector<std::string> labels;
        std::vector<int> ids;
    };
    // In the five-button row, 6, 7 and 2 are the values of IDYES, IDNO and IDCANCEL; 256 and 257
    // belong to the two buttons that have no standard id.
    const std::vector<Row> rows = {
        {kKRMsgBoxOkCancel, {"OK", "ｷｬﾝｾﾙ"}, {IDOK, IDCANCEL}},
        {kKRMsgBoxYesNo, {"はい", "いいえ"}, {IDYES, IDNO}},
        {kKRMsgBoxYesNoCancel, {"はい", "いいえ", "ｷｬﾝｾﾙ"}, {IDYES, IDNO, IDCANCEL}},
        {kKRMsgBoxYesAllNoAllCancel, {"はい", "すべてはい", "いいえ", "すべていいえ", "ｷｬﾝｾﾙ"}, {6, 256, 7, 257, 2}},
        {kKRMsgBoxRetryCancel, {"再試行", "ｷｬﾝｾﾙ"}, {IDRETRY, IDCANCEL}},
        {kKRMsgBoxContinueAbort, {"継続", "中止"}, {IDCONTINUE, IDABORT}},
        {kKRMsgBoxAbortRetryIgnore, {"中止", "再試行", "無視"}, {IDABORT, IDRETRY, IDIGNORE}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.preset);
        std::vector<std::string> labels;
        std::vector<int> ids;
        const int last = static_cast<int>(row.ids.size());
        // The last button is clicked: its id comes back.
        const int result = RunBox({[&](HWND box) {
                                      labels = Labels(box);
                                      for (HWND button : Buttons(box))
                                          ids.push_back(GetDlgCtrlID(button));
                                      // Labels and ids are read first, because the click ends the
                                      // box and its buttons go with it.
                                      SendMessageW(Buttons(box).back(), BM_CLICK, 0, 0);
                                  }},
                                  nullptr, false, "?", row.preset);
        EXPECT_EQ(labels, row.labels);
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(result, row.ids[last - 1]);
    }
}

TEST_F(MessageBoxTest, KeysMoveTheFocusRoundTheRow)
{
    std::vector<std::string> seen;
    bool onlyFocusLooksDefault = true;
    // Notes the focused label and counts the buttons with the default look. A move that left the
    // look on the old button would give 2, a lost look 0, and either clears the flag for good.
    auto look = [&](HWND box) {
        seen.push_back(FocusLabel(box));
        int looks = 0;
        for (HWND button : Buttons(box))
            looks += IsDefaultLook(button);
        onlyFocusLooksDefault = onlyFocusLooksDefault && looks == 1;
    };
    // WM_CHAR does not say whether Shift is down, so Shift is first put into the thread's key
    // state, where 0x80 means pressed. It must stay down after this step, since the posted Tab is
    // handled only once the step has returned.
    auto shiftTab = [](HWND box) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = 0x80;
        SetKeyboardState(keys);
        Char(FocusButton(box), VK_TAB);
    };
    // A step of its own, one tick later: releasing Shift together with the posted Tab would turn
    // it into a plain Tab.
    auto releaseShift = [](HWND) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_SHIFT] = 0;
        SetKeyboardState(keys);
    };
    // Builds a step for one key. The key code is captured by value because the step runs long
    // after this call has returned.
    auto key = [](WPARAM vk) { return [vk](HWND box) { PostMessageW(FocusButton(box), WM_KEYDOWN, vk, 1); }; };
    auto tab = [](HWND box) { Char(FocusButton(box), VK_TAB); };
    // Counting the buttons from 0, the start is 4. Left gives 3, Tab 4, Shift+Tab 3, Down 4, Right
    // wraps to 0 and Up wraps back to 4, where Enter answers IDCANCEL.
    const int result = RunBox({look, key(VK_LEFT), look, tab, look, shiftTab,
                               releaseShift, look, key(VK_DOWN), look, key(VK_RIGHT), look, key(VK_UP), look,
                               [](HWND box) { Char(FocusButton(box), VK_RETURN); }},
                              nullptr, false, "上書きしますか？", kKRMsgBoxYesAllNoAllCancel, 5);
    // Starts on the fifth; Left and Up step back, Right, Down and Tab forward, wrapping at both ends.
    EXPECT_EQ(seen, (std::vector<std::string>{"ｷｬﾝｾﾙ", "すべていいえ", "ｷｬﾝｾﾙ", "すべていいえ", "ｷｬﾝｾﾙ", "はい",
                                              "ｷｬﾝｾﾙ"}));
    EXPECT_TRUE(onlyFocusLooksDefault);
    EXPECT_EQ(result, IDCANCEL);

    // Tab from the last button wraps to the first, Shift+Tab from the first back to the last.
    seen.clear();
    // No step closes this box; the tick after the last look does, and the answer is not needed.
    RunBox({look, tab, look, shiftTab, releaseShift, look}, nullptr, false, "?",
           kKRMsgBoxYesAllNoAllCancel, 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"ｷｬﾝｾﾙ", "はい", "ｷｬﾝｾﾙ"}));
}

TEST_F(MessageBoxTest, DefaultButtonNumberOutsideTheRowStartsOnTheFirst)
{
    const char* const labels[] = {"一", "二"};
    const int ids[] = {10, 20};
    struct Row {
        int defaultButton;
        const char* focus;
    };
    // The number counts from 1. With two buttons, 0 and 3 fall outside and give the first. -5 &
    // INT32_MAX drops the sign bit and leaves 2147483643, a huge positive number. In the last row
    // a flag is combined with 2, and the 2 must still be recognised.
    const Row rows[] = {
        {0, "一"}, {1, "一"}, {2, "二"}, {3, "一"}, {-5 & INT32_MAX, "一"}, {2 | kKRMsgBoxForeground, "二"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.defaultButton);
        std::string focus;
        RunBox({[&](HWND box) { focus = FocusLabel(box); }}, nullptr, false, "?", 2, row.defaultButton, labels, ids,
               -1);
        EXPECT_EQ(focus, row.focus);
    }
}

TEST_F(MessageBoxTest, CallerButtonsWithoutLabelsOrIdsAreNumbered)
{
    std::vector<std::string> labels;
    std::vector<int> ids;
    // Both arrays are null, so the box supplies labels and ids itself. The button at index i gets
    // the number i + 1 for both, and a click on index 1 answers 2.
    const int result = RunBox({[&](HWND box) {
                                  labels = Labels(box);
                                  for (HWND button : Buttons(box))
                                      ids.push_back(GetDlgCtrlID(button));
                                  SendMessageW(Buttons(box)[1], BM_CLICK, 0, 0);
                              }},
                              nullptr, false, "?", 2, 0, nullptr, nullptr, -1);
    EXPECT_EQ(labels, (std::vector<std::string>{"ボタン1", "ボタン2"}));
    EXPECT_EQ(ids, (std::vector<int>{1, 2}));
    EXPECT_EQ(result, 2);

    // An id beyond the command's 16 bits used to come back cut to its low word.
    const char* const big[] = {"大"};
    // 70000 is 65536 + 4464, so an answer taken from the low word alone would be 4464.
    const int bigIds[] = {70000};
    EXPECT_EQ(RunBox({[](HWND box) { SendMessageW(Buttons(box)[0], BM_CLICK, 0, 0); }}, nullptr, false, "?", 1, 0, big,
                     bigIds, -1),
              70000);
}

TEST_F(MessageBoxTest, NegativeEscapeIdLeavesEscapeToTheButton)
{
    const char* const labels[] = {"続ける"};
    const int ids[] = {5};
    // Stays false if Escape closes the box, because the second step then never runs; RunBox
    // reports the missing step as well.
    bool openAfterEscape = false;
    const int result = RunBox({[](HWND box) { Char(FocusButton(box), VK_ESCAPE); },
                               [&](HWND box) {
                                   openAfterEscape = IsWindow(box) != FALSE;
                                   PostMessageW(box, WM_CLOSE, 0, 0);
                               }},
                              nullptr, false, "?", 1, 0, labels, ids, -1);
    EXPECT_TRUE(openAfterEscape);
    // WM_CLOSE still closes the box, and the answer is the escape id itself, -1, not the button's
    // id 5.
    EXPECT_EQ(result, -1);
}

TEST_F(MessageBoxTest, UnknownPresetsAndASecondBoxShowNothing)
{
    ProbeWindow main;
    ASSERT_TRUE(CreateTestWindow(main));
    theMainWindow = &main;
    // No script is needed, as a refused count returns without opening a box. The unchanged enable
    // count shows that the main window was not disabled on the way. INT32_MIN has no positive
    // counterpart in an int, so it cannot simply be negated for a lookup.
    for (int count : {-1000, -991, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(ShowMessageBox(nullptr, false, "?", "?", count, 0, nullptr, nullptr, 2), -1);
        EXPECT_EQ(FindBox(), nullptr);
        EXPECT_EQ(main.GetEnableCount(), 1);
    }

    int nested = 0;
    // The second call comes from inside the loop of the first box. It must return -1 at once and
    // leave the first box working, which the Enter in the next step proves.
    const int result = RunBox({[&](HWND) { nested = ShowMessageBox(nullptr, false, "二つ目", "?", kKRMsgBoxOk, 0,
                                                                   nullptr, nullptr, 2); },
                               [](HWND box) { Char(FocusButton(box), VK_RETURN); }},
                              nullptr, false, "一つ目", kKRMsgBoxOk);
    EXPECT_EQ(nested, -1);
    EXPECT_EQ(result, IDOK);
}

TEST_F(MessageBoxTest, MainWindowOrOwnerIsDisabledWhileOpen)
{
    ProbeWindow main;
    ASSERT_TRUE(CreateTestWindow(main));
    ProbeWindow owner;
    ASSERT_TRUE(CreateTestWindow(owner));
    theMainWindow = &main;

    struct Row {
        const char* name;
        bool disableOwner;
        KRWin32Window* disabled;
        KRWin32Window* untouched;
    };
    // The same owner is passed in both rows. Only disableOwner decides whether the main window or
    // the owner is disabled, and the other one must stay usable.
    const Row rows[] = {
        {"main window", false, &main, &owner},
        {"owner", true, &owner, &main},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool disabledWhileOpen = false;
        bool otherEnabledWhileOpen = false;
        HWND parent = nullptr;
        RunBox({[&](HWND box) {
                   disabledWhileOpen = !IsWindowEnabled(row.disabled->GetHandle());
                   otherEnabledWhileOpen = IsWindowEnabled(row.untouched->GetHandle()) != FALSE;
                   // GW_OWNER gives the owner of a top-level window. It is the passed owner in
                   // both rows, even when the main window is the one disabled.
                   parent = GetWindow(box, GW_OWNER);
                   Char(FocusButton(box), VK_ESCAPE);
               }},
               &owner, row.disableOwner, "?", kKRMsgBoxOk);
        EXPECT_TRUE(disabledWhileOpen);
        EXPECT_TRUE(otherEnabledWhileOpen);
        EXPECT_EQ(parent, owner.GetHandle());
        EXPECT_TRUE(IsWindowEnabled(row.disabled->GetHandle()));
        EXPECT_EQ(row.disabled->GetEnableCount(), 1);
    }

    // A window disabled before the box stays disabled after it.
    main.Enable(false);
    // The enable count is 0 before the box and must be 0 after it. The box has to give back just
    // what it took; simply enabling the window would lose the earlier disable.
    RunBox({[](HWND box) { Char(FocusButton(box), VK_RETURN); }}, nullptr, false, "?", kKRMsgBoxOk);
    EXPECT_FALSE(IsWindowEnabled(main.GetHandle()));
    EXPECT_EQ(main.GetEnableCount(), 0);
    main.Enable(true);
}

// Layout rules only: the box font is substituted under Wine, so pixel sizes of text vary.
TEST_F(MessageBoxTest, ButtonsSitInACentredRowBelowTheText)
{
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Sizes are given in points, 72 to the inch, and rounded by MulDiv. At 96 dpi the margin is 12
    // pixels, the button height 21 and the least width 85. The margin follows the vertical
    // resolution, also where it is used horizontally.
    const int m = MulDiv(9, dpiY, 72);
    const int buttonHeight = MulDiv(16, dpiY, 72);
    const int minWidth = MulDiv(64, dpiX, 72);

    struct Row {
        const char* name;
        const char* text;
        int count;
    };
    const Row rows[] = {
        {"text wider than the row", "この画像は保存されていません。\t閉じる前に保存しますか？\n二行目", kKRMsgBoxOk},
        {"row wider than the text", "?", kKRMsgBoxYesAllNoAllCancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RECT client = {};
        std::vector<RECT> buttons;
        RunBox({[&](HWND box) {
                   GetClientRect(box, &client);
                   for (HWND button : Buttons(box)) {
                       RECT r;
                       GetWindowRect(button, &r);
                       // A RECT is two POINTs in a row, so a count of 2 converts both corners from
                       // screen to client coordinates.
                       MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&r), 2);
                       buttons.push_back(r);
                   }
               }},
               nullptr, false, row.text, row.count);
        ASSERT_FALSE(buttons.empty());
        // Starts with one margin, and each button adds its width and another, so n buttons have n
        // + 1 margins. One button of 85 with a margin of 12 makes 109.
        int rowWidth = m;
        for (size_t i = 0; i < buttons.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(buttons[i].bottom - buttons[i].top, buttonHeight);
            EXPECT_GE(buttons[i].right - buttons[i].left, minWidth);
            EXPECT_EQ(buttons[i].bottom, client.bottom - m); // a margin under the row
            if (i > 0)
                EXPECT_EQ(buttons[i].left - buttons[i - 1].right, m);
            rowWidth += buttons[i].right - buttons[i].left + m;
        }
        EXPECT_GE(client.right, rowWidth);
        // The row width includes its own left margin, hence the m in front. A client width of 300
        // and a row of 109 put the first button at 12 + (191 >> 1) = 107.
        EXPECT_EQ(buttons[0].left, m + ((client.right - rowWidth) >> 1));
        // The text block above the row is the text plus a margin all round.
        EXPECT_GE(buttons[0].top, 2 * m);
    }
}

TEST_F(MessageBoxTest, BoxIsCentredOnItsOwner)
{
    ProbeWindow owner;
    KRWin32WindowCreateInfo info = TestInfo();
    info.rect = RECT{200, 150, 800, 550};
    ASSERT_TRUE(CreateTestWindow(owner, info));
    RECT ownerRect = {};
    // The real rectangle is read back instead of trusting the requested one, which the system may
    // adjust.
    GetWindowRect(owner.GetHandle(), &ownerRect);
    RECT boxRect = {};
    RunBox({[&](HWND box) { GetWindowRect(box, &boxRect); }}, &owner, false, "?", kKRMsgBoxOkCancel);
    const int ownerCentreX = (ownerRect.left + ownerRect.right) / 2;
    const int ownerCentreY = (ownerRect.top + ownerRect.bottom) / 2;
    // Integer halving of odd sizes can shift a centre by one pixel, so a difference of 1 is
    // allowed.
    EXPECT_LE(std::abs((boxRect.left + boxRect.right) / 2 - ownerCentreX), 1);
    EXPECT_LE(std::abs((boxRect.top + boxRect.bottom) / 2 - ownerCentreY), 1);
}

// A quit meant for the program's main loop used to end the box's loop and leave the box open
// with its record gone and the main window disabled.
TEST_F(MessageBoxTest, ForeignQuitClosesTheBoxAndIsPassedOn)
{
    ProbeWindow main;
    ASSERT_TRUE(CreateTestWindow(main));
    theMainWindow = &main;
    Script script;
    // The quit reaches whichever loop on this thread next asks for a message, which is the box's.
    // It must close the box, answer -1, enable the main window and leave the quit with its code 7
    // for the loop outside.
    script.steps.push_back([](HWND) { PostQuitMessage(7); });
    theScript = &script;
    const UINT_PTR timer = SetTimer(nullptr, 0, 15, Tick);
    const int result = ShowMessageBox(nullptr, false, "?", "?", kKRMsgBoxOk, 0, nullptr, nullptr, 2);
    KillTimer(nullptr, timer);
    theScript = nullptr;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(FindBox(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(main.GetHandle()));
    MSG msg = {};
    bool quitPassedOn = false;
    // Messages ahead of the quit are dropped undispatched. Taking the quit out of the queue also
    // keeps it from ending the box opened below.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            quitPassedOn = msg.wParam == 7;
            break;
        }
    }
    EXPECT_TRUE(quitPassedOn);
    // The class went with the box: another one opens.
    EXPECT_EQ(RunBox({[](HWND box) { Char(FocusButton(box), VK_RETURN); }}, nullptr, false, "?", kKRMsgBoxOk), IDOK);
}
