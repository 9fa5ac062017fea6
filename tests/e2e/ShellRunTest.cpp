#include <windows.h>
#include <commctrl.h>

#include <cstring>
#include <string>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandUndo = 32830;
constexpr int kCommandRedo = 32831;

class ShellRunTest : public ProgramDriverTest {
protected:
    HWND ActiveDocument()
    {
        DWORD_PTR active = 0;
        SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active);
        return reinterpret_cast<HWND>(active);
    }

    // A dot painted with the pen in the middle of the canvas: the title gains its mark of a modified
    // document. A press the document is not ready for yet is tried again.
    bool ModifyDocument()
    {
        HWND document = ActiveDocument();
        if (!document || !BringToFront(frame))
            return false;
        return WaitFor("the painted dot", [&] {
            ClickWindow(document);
            Sleep(300);
            const std::wstring title = WindowText(document);
            return !title.empty() && title.back() == L'*';
        });
    }

    // A new document with a dot painted on it.
    bool StartWithAModifiedDocument() { return StartProgram() && NewDocument() && ModifyDocument(); }

    // File > 終了, and the save question answered by the button with the label.
    bool ExitAnswering(const char* what, const wchar_t* answer)
    {
        if (!ChooseMenuItem(kCommandExit))
            return false;
        HWND box = WaitForBox(what, L"保存の確認");
        return box && AnswerBox(box, answer);
    }

    // The program's end within a few seconds, as a person waiting for it would allow.
    bool EndsWithin(DWORD milliseconds)
    {
        const DWORD start = GetTickCount();
        while (!program.HasEnded() && GetTickCount() - start < milliseconds)
            Sleep(kPollInterval);
        return program.HasEnded();
    }

    bool ToolButtonEnabled(int command)
    {
        HWND bar = FindWindowExW(frame, nullptr, TOOLBARCLASSNAMEW, nullptr);
        DWORD_PTR enabled = 0;
        return bar && SendMessageTimeoutW(bar, TB_ISBUTTONENABLED, command, 0, SMTO_ABORTIFHUNG, 1000, &enabled) &&
               enabled != 0;
    }
};

} // namespace

// Exit with a modified document asks once; leaving the changes unsaved ends the whole program.
TEST_F(ShellRunTest, ExitWithoutSavingEndsTheProgram)
{
    ASSERT_TRUE(StartWithAModifiedDocument());
    ASSERT_TRUE(ExitAnswering("the save question", L"保存しないで閉じる"));
    ASSERT_TRUE(EndsWithin(5000));
    EXPECT_EQ(program.ExitCode(), 0u);
}

// Saving from the exit question writes the file and then ends the program.
TEST_F(ShellRunTest, ExitSavingFirstWritesTheFileAndEndsTheProgram)
{
    ASSERT_TRUE(StartWithAModifiedDocument());
    ASSERT_TRUE(ExitAnswering("the save question", L"上書き保存する"));
    ASSERT_TRUE(AnswerSaveDialog(savedPath));
    ASSERT_TRUE(EndsWithin(5000));
    EXPECT_EQ(program.ExitCode(), 0u);
    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    EXPECT_EQ(picture.width, 64);
}

// Refusing the question keeps the document and the program, whose menus still work.
TEST_F(ShellRunTest, RefusedExitKeepsTheProgramWorking)
{
    ASSERT_TRUE(StartWithAModifiedDocument());
    ASSERT_TRUE(ExitAnswering("the save question", L"閉じるのを止める"));
    EXPECT_FALSE(EndsWithin(1000));
    ASSERT_TRUE(WaitForActive("the kept document", L"無題*"));

    ASSERT_TRUE(ChooseMenuItem(kCommandNew));
    HWND dialog = WaitForDialog("the new-document dialog from the menu", L"新規作成");
    ASSERT_TRUE(dialog);
    Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForGone("the new-document dialog closes", dialog));

    ASSERT_TRUE(ExitAnswering("the second save question", L"保存しないで閉じる"));
    ASSERT_TRUE(EndsWithin(5000));
    EXPECT_EQ(program.ExitCode(), 0u);
}

// Once the last document is closed the layer window names no layer and the bar offers neither save
// nor undo.
TEST_F(ShellRunTest, ClosingTheLastDocumentEmptiesTheLayerWindowAndTheBar)
{
    ASSERT_TRUE(StartWithAModifiedDocument());
    HWND layers = FindProcessWindow(program.Id(), nullptr, L"レイヤー*");
    ASSERT_TRUE(layers);
    ASSERT_TRUE(WaitFor("the painted layer", [&] { return WindowText(layers) == L"レイヤー：描画レイヤー1"; }));
    ASSERT_TRUE(WaitFor("save and undo offered",
                        [&] { return ToolButtonEnabled(kCommandSave) && ToolButtonEnabled(kCommandUndo); }));

    // The dot is taken back so that the document closes without a question.
    PressKey('Z', {VK_CONTROL});
    ASSERT_TRUE(WaitForActive("the undone dot", L"無題"));
    PressKey('W', {VK_CONTROL});
    ASSERT_TRUE(WaitForNoDocument("closing the document"));
    EXPECT_TRUE(WaitFor("the layer window without a document", [&] { return WindowText(layers) == L"レイヤー"; }));
    for (int command : {kCommandSave, kCommandSaveAs, kCommandUndo, kCommandRedo})
        EXPECT_FALSE(ToolButtonEnabled(command)) << command;
    ASSERT_TRUE(Exit());
}

// A save into a folder that is not there is told at once; the document keeps its changes and saves
// where the folder exists.
TEST_F(ShellRunTest, SaveIntoAMissingFolderIsToldAtOnceAndTheDocumentStays)
{
    ASSERT_TRUE(StartWithAModifiedDocument());
    ASSERT_TRUE(ChooseMenuItem(kCommandSaveAs));
    ASSERT_TRUE(AnswerSaveDialog(File("missing") + "\\out.ov2"));
    const DWORD closed = GetTickCount();
    HWND box = WaitForBox("the failure", L"エラー");
    ASSERT_TRUE(box);
    EXPECT_LT(GetTickCount() - closed, 2000u);
    ASSERT_TRUE(AnswerBox(box, L"OK"));
    EXPECT_EQ(ActiveTitle(), L"無題*");
    EXPECT_FALSE(TempFolder::Exists(File("missing")));

    ASSERT_TRUE(SaveAs());
    ASSERT_TRUE(Exit());
    SavedPicture picture;
    EXPECT_TRUE(ReadSavedPicture(savedPath, picture));
}

namespace {

constexpr int kPaletteAddActive = 1257;
constexpr int kTextureFromFile = 1205;
constexpr int kNameEdit = 1202;

// The count of entries in the first tab of a panel's settings file: the 16-byte header, the tab's
// name, then the count.
int32_t FirstTabCount(const std::string& bytes)
{
    if (bytes.size() < 20)
        return -1;
    int32_t nameLength = 0;
    std::memcpy(&nameLength, bytes.data() + 16, 4);
    if (nameLength < 0 || bytes.size() < 24 + size_t(nameLength))
        return -1;
    int32_t count = 0;
    std::memcpy(&count, bytes.data() + 20 + nameLength, 4);
    return count;
}

} // namespace

// At their default sizes the palette's add-colour button asks for a name and adds the swatch, and the
// texture list's register-from-file button opens the file dialog and registers the picture; both
// lists keep what was added.
TEST_F(ShellRunTest, PanelButtonsAddASwatchAndATextureAtTheirDefaultSizes)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());
    ASSERT_TRUE(SaveAs());

    auto clickButton = [&](const wchar_t* title, int id) {
        HWND window = FindProcessWindow(program.Id(), nullptr, title);
        HWND button = window ? FindControl(window, id, nullptr) : nullptr;
        if (!button || !BringToFront(window))
            return false;
        ClickWindow(button);
        return true;
    };
    auto answerName = [&](const wchar_t* prompt, const std::wstring& name) {
        HWND entry = WaitForDialog("the name entry", prompt);
        if (!entry)
            return false;
        EXPECT_TRUE(SetText(FindControl(entry, kNameEdit, nullptr), name));
        Press(entry, IDOK);
        return WaitForGone("the name entry closes", entry);
    };

    ASSERT_TRUE(clickButton(L"パレット", kPaletteAddActive));
    ASSERT_TRUE(answerName(L"名前を入力してください", L"墨"));

    ASSERT_TRUE(clickButton(L"テクスチャリスト", kTextureFromFile));
    ASSERT_TRUE(AnswerOpenDialog(savedPath));
    ASSERT_TRUE(answerName(L"テクスチャの名前を入力してください", L"紙"));
    ASSERT_TRUE(Exit());

    EXPECT_EQ(FirstTabCount(TempFolder::ReadAll(File("Palette.dat"))), 48);
    EXPECT_EQ(FirstTabCount(TempFolder::ReadAll(File("Texture.dat"))), 1);
}
