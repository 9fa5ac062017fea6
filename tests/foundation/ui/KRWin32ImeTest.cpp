/*
 * Drives a text editor hooked into a window with key, character and input method messages and
 * compares the text, caret, selection, style records and owner requests that result. Tests fill
 * the editor through Start or Type, act on it through Key or SendMessageW, and read back through
 * Text and Style, which count in the same UTF-16 units as the caret. The owner logs the requests
 * it gets, so a test empties that log with Take before the step it wants to measure. The fake
 * input method is loaded with strings first, and the message that makes the editor fetch them
 * follows. The clipboard reader is checked apart from the fixture, on memory blocks alone.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Ime.h"
#include "tests/foundation/ui/ImeTestSupport.h"

using Editing = ImeTest;

TEST_F(Editing, WithoutOwnerWindowTheEditorIsInert)
{
    // Stands before the two editors because the trace line is written while they are being
    // constructed.
    TraceCapture capture;
    KRWin32Window unborn(GetModuleHandleW(nullptr));
    KRWin32Ime inert(&unborn, &target);
    KRWin32Ime none(nullptr, nullptr);
    EXPECT_NE(capture.Text().find("[KRWin32Ime::Initialize]"), std::string::npos);
    // The window object exists but its window was not created, so the editor must not have put a
    // hook into its list.
    EXPECT_EQ(unborn.GetWindowProcs().GetCount(), 0);
    inert.BeginEdit();
    EXPECT_FALSE(inert.IsEditing());
    // HookProc answers -1 for a message it leaves alone; the tests below get 0 for one it has
    // dealt with.
    EXPECT_EQ(inert.HookProc(nullptr, WM_CHAR, 'a', 0), -1);
}

TEST_F(Editing, HookComesAndGoesWithTheEditorAndAsksTheEditorColour)
{
    // The owner's colour has alpha on top and red above blue, while a COLORREF keeps red in the
    // low byte. So 0xFF112233 must come back as RGB(0x11, 0x22, 0x33), which is 0x00332211;
    // passing the value on unchanged would swap red and blue.
    owner.editorColour = 0xFF112233u;
    // The fixture's editor works on the same window, so the hooks are counted relative to this
    // value and not from zero.
    const int before = owner.GetWindowProcs().GetCount();
    // Made with new so that the test chooses when it is destroyed and can count the hooks again
    // while the window is still there.
    auto* second = new KRWin32Ime(&owner, &target);
    EXPECT_EQ(owner.GetWindowProcs().GetCount(), before + 1);
    EXPECT_EQ(second->GetEditorColour(), RGB(0x11, 0x22, 0x33));
    delete second;
    EXPECT_EQ(owner.GetWindowProcs().GetCount(), before);
}

TEST_F(Editing, MessagesPassWhileNotEditing)
{
    // HookProc is called directly here: SendMessageW would give back the window's result and hide
    // the -1.
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_CHAR, 'a', 0), -1);
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_KEYDOWN, VK_LEFT, 0), -1);
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_IME_STARTCOMPOSITION, 0, 0), -1);
    EXPECT_TRUE(Text().empty());
    // Nor without data, editing or not.
    ime->BeginEdit();
    // The editor is still in edit mode at this point, so the hook has to test the data pointer as
    // well as the editing state.
    ime->SetData(nullptr);
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_CHAR, 'a', 0), -1);
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_KEYDOWN, VK_BACK, 0), -1);
    // Put back before EndEdit, so that ending works on real data again.
    ime->SetData(ime->GetOwnData());
    ime->EndEdit();
}

// Another text handed in: edited in place, with the owner's choice of writing direction.
TEST_F(Editing, EditsTheDataTheOwnerHandsIn)
{
    KRWin32ImeData other;
    other.text = KRWideString(L"xy");
    // The styles array runs parallel to the text with one record per UTF-16 unit. A text assigned
    // by hand therefore needs its array sized by hand: 2 for xy, and 3 once z has been typed.
    other.styles.SetSize(2);
    other.caret = 9; // out of range: the layout puts it back on the text
    ime->SetData(&other);
    ime->UpdateLayout();
    EXPECT_EQ(other.caret, 2);
    ime->BeginEdit();
    Type(L"z");
    ime->EndEdit();
    // The editor works on the caller's object itself, not on a copy, so it must be pointed away
    // from this local before the test returns.
    ime->SetData(ime->GetOwnData());
    EXPECT_STREQ(other.text.GetData(), L"xyz");
    EXPECT_EQ(other.styles.GetCount(), 3);
    EXPECT_EQ(other.lines.GetCount(), 1);
    // The editor's own text must not have received the z.
    EXPECT_TRUE(Text().empty());
}

TEST_F(Editing, TypedTextTakesTheOwnersStyleAtTheEndAndTheNeighboursInside)
{
    ime->BeginEdit();
    // Beginning the edit sends requests too; dropping them leaves the two typed characters as the
    // sole source of the counts below, two of each kind.
    owner.Take();
    Type(L"ab");
    std::vector<int> log = owner.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestFont), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestColour), 2);
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestInserted), 2);
    EXPECT_EQ(Style(0).GetFont(), font);
    EXPECT_EQ(Style(1).colour, RGB(10, 20, 30));
    // Both records hold a reference to the one shared font, and one more is held outside the text:
    // 2 + 1 = 3.
    EXPECT_EQ(font->refCount, 3);

    // Inside the text the unit before the caret gives the style; the owner is not asked.
    Style(0).colour = RGB(200, 0, 0);
    // The caret goes from 2 to 1, between a and b. The unit before it is a, just coloured red, so
    // x must come out red as well, while b moves to index 2.
    Key(VK_LEFT);
    owner.Take();
    Type(L"x");
    log = owner.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestFont), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestColour), 0);
    EXPECT_EQ(Text(), L"axb");
    EXPECT_EQ(Style(1).colour, RGB(200, 0, 0));
    EXPECT_EQ(ime->GetData()->caret, 2);
    EXPECT_EQ(ime->GetData()->styles.GetCount(), 3);
}

TEST_F(Editing, RequestsFollowInsertionsDeletionsAndSelectionChanges)
{
    Start(L"abc");
    // Only the text and selection notices, in order.
    auto notices = [&] {
        std::vector<int> order;
        // Take empties the log, so one call of notices reports what happened since the call before
        // it.
        for (int code : owner.Take()) {
            if (code == KRWin32Ime::kRequestInserted || code == KRWin32Ime::kRequestDeleted ||
                code == KRWin32Ime::kRequestSelection)
                order.push_back(code);
        }
        return order;
    };
    // Selects the c: the anchor is set at 3 and the caret goes back to 2.
    Key(VK_LEFT, {VK_SHIFT});
    EXPECT_EQ(notices(), std::vector<int>{KRWin32Ime::kRequestSelection});
    // Typing over the selection: deleted, the mark removed, then inserted.
    Type(L"z");
    EXPECT_EQ(notices(), (std::vector<int>{KRWin32Ime::kRequestDeleted, KRWin32Ime::kRequestSelection,
                                           KRWin32Ime::kRequestInserted}));
    EXPECT_EQ(Text(), L"abz");
    Key(VK_BACK);
    EXPECT_EQ(notices(), std::vector<int>{KRWin32Ime::kRequestDeleted});
    // Plain caret moves without a selection send nothing about the selection.
    Key(VK_LEFT);
    EXPECT_EQ(owner.Count(KRWin32Ime::kRequestSelection), 0);
}

TEST_F(Editing, SurrogatePairsAreOneCharacterWithTwoRecords)
{
    // A wchar_t has 16 bits on Windows, so the character after ab fills two units. Text length and
    // style count are both 4 although three characters are shown.
    Start(std::wstring(L"ab") + L"\xD83D\xDE00");
    ASSERT_EQ(ime->GetData()->styles.GetCount(), 4);
    EXPECT_EQ(ime->GetData()->text.GetLength(), 4);
    // The caret counts units but moves by characters: from 4 it goes to 2, since 3 would lie
    // between the two halves of the pair.
    Key(VK_LEFT);
    EXPECT_EQ(ime->GetData()->caret, 2);
    Key(VK_RIGHT);
    EXPECT_EQ(ime->GetData()->caret, 4);
    // One Backspace must take both halves and both of their records, or the styles would no longer
    // line up with the text.
    Key(VK_BACK);
    EXPECT_EQ(Text(), L"ab");
    EXPECT_EQ(ime->GetData()->styles.GetCount(), 2);
    EXPECT_EQ(ime->GetData()->caret, 2);
    // The literal is split because c is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    Type(L"\xD83D\xDE00" L"c");
    Key(VK_HOME);
    Key(VK_RIGHT);
    Key(VK_RIGHT);
    // Home and two Rights bring the caret to 2, in front of the pair. Delete then removes units 2
    // and 3 of the five and leaves abc.
    Key(VK_DELETE);
    EXPECT_EQ(Text(), L"abc");
    EXPECT_EQ(ime->GetData()->styles.GetCount(), 3);
}

TEST_F(Editing, ShiftArrowsExtendFromTheFirstCaret)
{
    Start(L"abcdefg");
    // The first Shift+Right sets the anchor at 3, where the caret stood; the second leaves it
    // there while the caret goes on from 4 to 5.
    ime->GetData()->caret = 3;
    Key(VK_RIGHT, {VK_SHIFT});
    Key(VK_RIGHT, {VK_SHIFT});
    EXPECT_EQ(ime->GetData()->anchor, 3);
    EXPECT_EQ(ime->GetData()->caret, 5);
    // An arrow without Shift removes the selection and moves from the caret.
    owner.Take();
    Key(VK_RIGHT);
    // An anchor of -1 means that there is no selection.
    EXPECT_EQ(ime->GetData()->anchor, -1);
    EXPECT_EQ(ime->GetData()->caret, 6);
    EXPECT_EQ(owner.Count(KRWin32Ime::kRequestSelection), 1);
}

TEST_F(Editing, NavigationKeys)
{
    // Lines: "abcdefgh" (0-7), CR 8, "ab" (9-10), CR 11, "abcdefgh" (12-19).
    const std::wstring text = L"abcdefgh\rab\rabcdefgh";
    struct Row {
        const char* name;
        int caret;
        std::vector<WPARAM> keys;
        bool ctrl;
        int expected;
    };
    // Caret 8 is the end of the first line, column 8. Down stops at 11, the end of ab, but the
    // column is remembered, so the next Down reaches 12 + 8 = 20. With End pressed in between, the
    // column is taken afresh as 11 - 9 = 2, and Down gives 12 + 2 = 14.
    const Row rows[] = {
        {"down through a short line keeps the column", 8, {VK_DOWN, VK_DOWN}, false, 20},
        {"down onto a short line stops at its end", 8, {VK_DOWN}, false, 11},
        {"up back through the short line", 20, {VK_UP, VK_UP}, false, 8},
        {"a key between forgets the column", 8, {VK_DOWN, VK_END, VK_DOWN}, false, 14},
        {"up on the first line stays", 3, {VK_UP}, false, 3},
        {"down on the last line stays", 15, {VK_DOWN}, false, 15},
        {"ctrl+home goes to the start", 15, {VK_HOME}, true, 0},
        {"ctrl+end goes to the end", 2, {VK_END}, true, 20},
        {"home in the third line", 15, {VK_HOME}, false, 12},
        {"end stops before the CR", 9, {VK_END}, false, 11},
        {"home in the first line", 5, {VK_HOME}, false, 0},
        {"left at the start stays", 0, {VK_LEFT}, false, 0},
        {"right over a CR", 8, {VK_RIGHT}, false, 9},
    };
    Start(text);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime->GetData()->caret = row.caret;
        // The rows share one editor, so a column remembered from the row before has to be cleared
        // together with the caret; -1 stands for none.
        ime->GetData()->rememberedColumn = -1;
        for (WPARAM key : row.keys)
            EXPECT_EQ(Key(key, row.ctrl ? std::initializer_list<int>{VK_CONTROL} : std::initializer_list<int>{}), 0);
        EXPECT_EQ(ime->GetData()->caret, row.expected);
    }
    // A key without an editing function must go on to the window.
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_KEYDOWN, VK_F5, 0), -1);
}

TEST_F(Editing, VerticalWritingTurnsTheArrows)
{
    ime->GetData()->SetVertical(true);
    // Units 0 to 2 are abc, 3 is the CR and 4 to 6 are def.
    Start(L"abc\rdef");
    struct Row {
        int caret;
        WPARAM key;
        int expected;
    };
    // Lines run downwards and follow each other from right to left. Down and Up therefore step
    // through the units, while Left goes to the next line: column 1 of abc becomes 4 + 1 = 5, and
    // Right leads back to 1.
    const Row rows[] = {{1, VK_DOWN, 2}, {2, VK_UP, 1}, {1, VK_LEFT, 5}, {5, VK_RIGHT, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        ime->GetData()->caret = row.caret;
        ime->GetData()->rememberedColumn = -1;
        Key(row.key);
        EXPECT_EQ(ime->GetData()->caret, row.expected);
    }
}

TEST_F(Editing, ControlCharactersAndCtrlA)
{
    Start(L"a\tb\rc");
    EXPECT_EQ(Text(), L"a\tb\rc");
    // Ctrl with a letter arrives as a character code from 1 to 26, so 2 is Ctrl+B, and 10 is a
    // line feed. Neither may enter the text, although tab and CR, also control characters, do.
    Type(std::wstring(1, wchar_t(2)));
    Type(std::wstring(1, wchar_t(10)));
    EXPECT_EQ(Text(), L"a\tb\rc");
    // Code 1 is Ctrl+A. It selects from 0 to 5, the length of the text with its tab and CR counted
    // as one unit each.
    Type(std::wstring(1, wchar_t(1)));
    EXPECT_EQ(ime->GetData()->anchor, 0);
    EXPECT_EQ(ime->GetData()->caret, 5);
    Key(VK_DELETE);
    EXPECT_TRUE(Text().empty());
    EXPECT_EQ(ime->GetData()->anchor, -1);
    EXPECT_EQ(ime->GetData()->styles.GetCount(), 0);
}

TEST_F(Editing, EscapeAsksToEndUnlessTheFocusDecides)
{
    Start(L"ab");
    Key(VK_LEFT, {VK_SHIFT});
    owner.Take();
    // 27 is Escape. The 0 shows that the editor dealt with it, and the requests show what it did:
    // the selection is dropped with one notice, and the owner is asked once to end the edit.
    EXPECT_EQ(SendMessageW(owner.GetHandle(), WM_CHAR, 27, 0), 0);
    std::vector<int> log = owner.Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestEndEdit), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestSelection), 1);
    EXPECT_EQ(ime->GetData()->anchor, -1);
    EXPECT_TRUE(owner.presentFlag);

    // When the focus decides about editing, Escape is still swallowed, but it neither asks for the
    // end nor leaves a character in the text.
    ime->SetFollowFocus(true);
    EXPECT_EQ(SendMessageW(owner.GetHandle(), WM_CHAR, 27, 0), 0);
    EXPECT_EQ(owner.Count(KRWin32Ime::kRequestEndEdit), 0);
    EXPECT_EQ(Text(), L"ab");
}

TEST_F(Editing, FollowingTheFocusBeginsAndEnds)
{
    ime->SetFollowFocus(true);
    // No BeginEdit is called here: the focus messages reach the editor through its hook, and they
    // alone switch editing on and off.
    SendMessageW(owner.GetHandle(), WM_SETFOCUS, 0, 0);
    EXPECT_TRUE(ime->IsEditing());
    SendMessageW(owner.GetHandle(), WM_KILLFOCUS, 0, 0);
    EXPECT_FALSE(ime->IsEditing());
}

TEST_F(Editing, AltArrowsMoveTheSelectedCharactersOnly)
{
    Start(L"abcdef");
    // Anchor 2 and caret 4 select units 2 and 3; the unit at the higher end is not part of the
    // selection.
    ime->GetData()->anchor = 2;
    ime->GetData()->caret = 4;
    // Unit 4 is the first one behind the selection, so its place before the moves shows how far
    // the rest of the line is pushed.
    const int nextLeft = Style(4).rect.left;
    const float nextY = Style(4).y;
    const float movedY = Style(2).y;
    // With Alt held, Windows sends the arrows as WM_SYSKEYDOWN instead of WM_KEYDOWN.
    EXPECT_EQ(SendMessageW(owner.GetHandle(), WM_SYSKEYDOWN, VK_RIGHT, 0), 0);
    EXPECT_EQ(SendMessageW(owner.GetHandle(), WM_SYSKEYDOWN, VK_DOWN, 0), 0);
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const bool moved = i == 2 || i == 3;
        EXPECT_EQ(Style(i).offsetX, moved ? 1.0f : 0.0f);
        EXPECT_EQ(Style(i).offsetY, moved ? 1.0f : 0.0f);
    }
    // The x offset shifts the rest of the line; the y offset only the character.
    // Two moved characters push the rest of the line two pixels on.
    EXPECT_EQ(Style(4).rect.left, nextLeft + 2);
    EXPECT_EQ(Style(4).y, nextY);
    EXPECT_EQ(Style(2).y, movedY + 1.0f);

    // Without a selection the character at the caret moves; at the end nothing does.
    ime->GetData()->anchor = -1;
    ime->GetData()->caret = 0;
    SendMessageW(owner.GetHandle(), WM_SYSKEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Style(0).offsetX, -1.0f);
    EXPECT_EQ(Style(1).offsetX, 0.0f);
    // Position 6 is behind the last unit, so there is nothing at the caret to move, and unit 5
    // must not be taken in its place.
    ime->GetData()->caret = 6;
    SendMessageW(owner.GetHandle(), WM_SYSKEYDOWN, VK_UP, 0);
    EXPECT_EQ(Style(5).offsetY, 0.0f);
    // Alt+F4 has to pass on, because the default window procedure turns it into the command that
    // closes the window.
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_SYSKEYDOWN, VK_F4, 0), -1);
}

TEST_F(Editing, BeginAndEndSwitchTheMainWindowsAcceleratorsAndTheInputMethod)
{
    KRWin32Window main(GetModuleHandleW(nullptr));
    // The editor finds the window whose accelerators it switches through this global, not through
    // its owner, which is a different object here.
    theMainWindow = &main;
    ime->BeginEdit();
    EXPECT_FALSE(main.IsAcceleratorEnabled());
    EXPECT_EQ(fake.cancels.size(), 1u);
    // The user opens the input method while editing; ending saves that and closes it.
    fake.open = TRUE;
    ime->EndEdit();
    EXPECT_TRUE(main.IsAcceleratorEnabled());
    EXPECT_FALSE(fake.open);
    ime->BeginEdit();
    // The open state saved when the last edit ended is brought back.
    EXPECT_TRUE(fake.open);
    ime->EndEdit();

    // Accelerators that were off stay off.
    main.EnableAccelerator(false);
    ime->BeginEdit();
    ime->EndEdit();
    EXPECT_FALSE(main.IsAcceleratorEnabled());
    // An input context that is fetched must be released again, so the two counts have to agree
    // after these three edits.
    EXPECT_EQ(fake.contextsTaken, fake.contextsReleased);
}

TEST_F(Editing, CaretRequestsOrSystemCaret)
{
    owner.Take();
    ime->BeginEdit();
    std::vector<int> log = owner.Take();
    ASSERT_FALSE(log.empty());
    // Other requests may come in between, so just the two ends are checked: the caret must be
    // created before it can be placed or shown. Ending goes the other way round, hide and then
    // destroy.
    EXPECT_EQ(log.front(), KRWin32Ime::kRequestCreateCaret);
    EXPECT_EQ(log.back(), KRWin32Ime::kRequestShowCaret);
    ime->EndEdit();
    log = owner.Take();
    EXPECT_EQ(log, (std::vector<int>{KRWin32Ime::kRequestHideCaret, KRWin32Ime::kRequestDestroyCaret}));

    // When the owner does not draw, the editor uses the system caret, which is why GetCaretPos can
    // be asked for the place. After ab it stands at the right edge of unit 1.
    ime->SetOwnerDraws(false);
    ime->BeginEdit();
    Type(L"ab");
    POINT position = {};
    EXPECT_TRUE(GetCaretPos(&position));
    EXPECT_EQ(position.x, ime->GetData()->styles[1].rect.right);
    // The codes from kRequestGlyph to kRequestCandidate are treated as one block, and none of them
    // may be sent in this mode. A new code placed between these two would fall under the check
    // too.
    for (int code : owner.Take())
        EXPECT_TRUE(code < KRWin32Ime::kRequestGlyph || code > KRWin32Ime::kRequestCandidate) << code;
    ime->EndEdit();
}

// Input method: the composition is shown inside the text and only its result is inserted.
TEST_F(Editing, CompositionResultIsInsertedOnce)
{
    Start(L"ab");
    Key(VK_LEFT);
    const HWND hwnd = owner.GetHandle();
    EXPECT_EQ(SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0), 0);
    EXPECT_TRUE(ime->IsComposing());
    fake.composition = L"\x304B\x3093";
    fake.cursor = 2;
    // The flags in lParam say what has changed; the strings themselves are fetched from the input
    // method, so the fake is filled before the message is sent.
    SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    EXPECT_EQ(ime->GetComposition().GetLength(), 2);
    EXPECT_EQ(ime->GetCompositionCursor(), 2);
    EXPECT_EQ(Text(), L"ab");
    // The composition sits between a and b in the layout.
    EXPECT_GT(Style(1).rect.left, Style(0).rect.right);

    // Characters arriving during a composition are dropped.
    Type(L"x");
    EXPECT_EQ(Text(), L"ab");

    fake.result = L"\x6F22\x5B57";
    fake.composition.clear();
    owner.Take();
    SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    // The result was inserted by the message before, so the end message must not insert it again.
    // Both characters together give a single notice, and the caret goes from 1 to 3.
    SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(Text(), L"a\x6F22\x5B57" L"b");
    EXPECT_EQ(ime->GetData()->caret, 3);
    EXPECT_EQ(ime->GetData()->styles.GetCount(), 4);
    EXPECT_EQ(owner.Count(KRWin32Ime::kRequestInserted), 1);
    EXPECT_FALSE(ime->IsComposing());
    EXPECT_EQ(ime->GetComposition().GetLength(), 0);
}

TEST_F(Editing, EndEditCancelsARunningComposition)
{
    Start(L"ab");
    const HWND hwnd = owner.GetHandle();
    SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    fake.composition = L"\x304B";
    SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    // Beginning an edit adds an entry to this list as well, so the test compares with the count at
    // this moment.
    const size_t cancelsBefore = fake.cancels.size();
    ime->EndEdit();
    ASSERT_EQ(fake.cancels.size(), cancelsBefore + 1);
    EXPECT_EQ(fake.cancels.back(), static_cast<DWORD>(NI_COMPOSITIONSTR));
    EXPECT_FALSE(ime->IsComposing());
    EXPECT_EQ(ime->GetComposition().GetLength(), 0);
    EXPECT_EQ(Text(), L"ab");
    // The text is laid out again without the dropped units.
    EXPECT_EQ(ime->GetData()->lines[0].end, 2);
}

// The input method ending a composition without a result: the layout still held its units, so the
// caret stayed behind them until the next key.
TEST_F(Editing, CompositionEndedWithoutResultLeavesTheLayout)
{
    Start(L"ab");
    const HWND hwnd = owner.GetHandle();
    // The place last given to the owner for its caret. It moves right while two characters are
    // being composed and must return to exactly this value.
    const int caretX = owner.caretX;
    SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    fake.composition = L"\x304B\x304B";
    fake.cursor = 2;
    SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS);
    EXPECT_GT(owner.caretX, caretX);
    // No message with GCS_RESULTSTR came before this one, so there is nothing to insert and the
    // composed units have to vanish from the layout.
    SendMessageW(hwnd, WM_IME_ENDCOMPOSITION, 0, 0);
    EXPECT_EQ(Text(), L"ab");
    EXPECT_EQ(ime->GetData()->lines[0].end, 2);
    EXPECT_EQ(owner.caretX, caretX);
}

TEST_F(Editing, CompositionClausesGetUnderlinesByAttribute)
{
    Start(L"a");
    const HWND hwnd = owner.GetHandle();
    SendMessageW(hwnd, WM_IME_STARTCOMPOSITION, 0, 0);
    fake.composition = L"\x304B\x3093\x3058";
    fake.attributes = {ATTR_TARGET_CONVERTED, ATTR_CONVERTED, ATTR_CONVERTED};
    // The entries are clause boundaries, with the total length as the last one. Three entries thus
    // make two clauses, unit 0 and units 1 to 2, and two underlines; the attribute of its units
    // gives each clause its kind.
    fake.clauses = {0, 1, 3};
    owner.underlineKinds.clear();
    SendMessageW(hwnd, WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE);
    EXPECT_EQ(ime->GetClauses().GetCount(), 3);
    EXPECT_EQ(owner.underlineKinds,
              (std::vector<int>{KRWin32Ime::kUnderlineTarget, KRWin32Ime::kUnderlineConverted}));
    ASSERT_EQ(owner.underlineStarts.size(), 2u);
    EXPECT_LT(owner.underlineStarts[0].x, owner.underlineStarts[1].x);
    EXPECT_LT(owner.underlineEnds[0].x, owner.underlineEnds[1].x);
    EXPECT_EQ(owner.underlineStarts[0].y, owner.underlineEnds[0].y);
    EXPECT_TRUE(ime->GetTargetClauseArea().IsSet());

    // The candidate window avoids the clause being converted.
    owner.candidateAsked = false;
    // The bits of lParam name the candidate lists; 1 is the first list.
    SendMessageW(hwnd, WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    EXPECT_TRUE(owner.candidateAsked);
    ASSERT_EQ(fake.candidatePlacements, 1);
    // CFS_EXCLUDE tells the input method to keep its window out of rcArea, so that area has to be
    // the target clause.
    EXPECT_EQ(fake.candidate.dwStyle, static_cast<DWORD>(CFS_EXCLUDE));
    EXPECT_EQ(fake.candidate.rcArea.left, ime->GetTargetClauseArea().left);
    EXPECT_EQ(fake.candidate.rcArea.bottom, ime->GetTargetClauseArea().bottom);
}

// Paste read the block up to a 0 wherever it was, past the block's end when there was none.
TEST(KRWin32ClipboardText, ReadsNoFurtherThanTheBlockAndTheFirstTerminator)
{
    struct Row {
        const char* name;
        std::vector<wchar_t> units;
        size_t bytes; // the block is cut back to this size after the units are written
        const wchar_t* expected;
    };
    // A CR LF pair is read as a single CR. In the first row four units fit, so q and w lie behind
    // the end and must not appear. In the last row five bytes hold two whole units and half of y,
    // and the half is dropped.
    const Row rows[] = {
        {"no terminator", {L'x', L'\r', L'\n', L'z', L'q', L'w'}, 4 * sizeof(wchar_t), L"x\rz"},
        {"terminator inside", {L'x', L'\r', L'\n', L'z', 0, L'w'}, 6 * sizeof(wchar_t), L"x\rz"},
        {"odd byte size", {L'x', L'\r', L'y', L'z'}, 2 * sizeof(wchar_t) + 1, L"x\r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t full = row.units.size() * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, full);
        ASSERT_NE(block, nullptr);
        std::memcpy(GlobalLock(block), row.units.data(), full);
        GlobalUnlock(block);
        if (row.bytes != full) {
            // Shrinking may move the block, so the new handle replaces the old one.
            HGLOBAL smaller = GlobalReAlloc(block, row.bytes, GMEM_MOVEABLE);
            ASSERT_NE(smaller, nullptr);
            block = smaller;
        }
        // GlobalSize may report more than was asked for, and the row would then not test the size
        // it names.
        ASSERT_EQ(GlobalSize(block), row.bytes);
        EXPECT_EQ(Wide(KRWin32ReadClipboardText(block)), std::wstring(row.expected));
        GlobalFree(block);
    }
    EXPECT_EQ(KRWin32ReadClipboardText(nullptr).GetLength(), 0);
}

TEST_F(Editing, NoInputContextLeavesCompositionMessagesToTheOwner)
{
    Start(L"a");
    // Without a context there is nowhere to fetch strings from, so the editor answers -1 and the
    // waiting z stays out of the text.
    fake.hasContext = false;
    SendMessageW(owner.GetHandle(), WM_IME_STARTCOMPOSITION, 0, 0);
    fake.result = L"z";
    EXPECT_EQ(ime->HookProc(owner.GetHandle(), WM_IME_COMPOSITION, 0, GCS_RESULTSTR), -1);
    EXPECT_EQ(Text(), L"a");
}

// The one test that touches the clipboard: the ui tests run one at a time, so nothing else uses
// it meanwhile.
TEST_F(Editing, ClipboardKeepsCRLFOutsideAndCRInside)
{
    ASSERT_TRUE(OpenClipboard(owner.GetHandle()));
    EmptyClipboard();
    CloseClipboard();

    Start(L"a\rb");
    Type(std::wstring(1, wchar_t(1)));
    Type(std::wstring(1, wchar_t(3)));
    ASSERT_TRUE(OpenClipboard(owner.GetHandle()));
    // The handle still belongs to the clipboard: it is locked for reading and unlocked, but must
    // not be freed.
    HANDLE held = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(static_cast<const wchar_t*>(GlobalLock(held)), L"a\r\nb");
    GlobalUnlock(held);
    // Has to be closed before the paste below, since the clipboard can be opened by one window at
    // a time.
    CloseClipboard();

    // Drops the selection made by Ctrl+A, or the paste would replace it. The caret stays at 3, so
    // three units are added behind the text and it ends at 6.
    ime->GetData()->anchor = -1;
    // Code 22 is Ctrl+V; 3 above is Ctrl+C and 24 below is Ctrl+X.
    Type(std::wstring(1, wchar_t(22)));
    EXPECT_EQ(Text(), L"a\rba\rb");
    EXPECT_EQ(ime->GetData()->caret, 6);
    EXPECT_EQ(ime->GetData()->styles.GetCount(), 6);

    // Cut: the selection goes to the clipboard and out of the text.
    ime->GetData()->anchor = 3;
    Type(std::wstring(1, wchar_t(24)));
    EXPECT_EQ(Text(), L"a\rb");
    EXPECT_EQ(ime->GetData()->anchor, -1);

    ASSERT_TRUE(OpenClipboard(owner.GetHandle()));
    EmptyClipboard();
    CloseClipboard();
}
