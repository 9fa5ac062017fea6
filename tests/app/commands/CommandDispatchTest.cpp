/*
 * Drives the main window's command dispatch and command enabling with probe commands and compares
 * the order of events. Send passes an id to OnCommand; the probes and the overrides in
 * DispatchMain write the commit, the run, the tool change and file opening into one shared log, so
 * a single comparison proves both what happened and in which order. RecordingTests stands in for
 * the path and copy enabling tests while the fixture has it installed. Other tests ask
 * IsCommandEnabled directly, read menu and toolbar states, or check the order in which a
 * document's pending edits end.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "FrameCommandProcess.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/LayerObjectPath.h"
#include "app/shell/CommandEnableTests.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

namespace {

// A command whose category and result the test sets; it notes every run in the shared log.
class ProbeCommand : public CommandClass<ProbeCommand, FrameCommandProcess, 0> {
public:
    ProbeCommand(int id, int category, int result, std::vector<std::string>* log)
        : CommandClass(id), category(category), result(result), log(log)
    {
    }
    int GetCategory() override { return category; }
    bool IsCommitRequired() override { return commit; }
    int Execute(DocumentWindow* document) override
    {
        // Logged before the document is switched, so the entry tells whether the command was
        // handed a document, not what it left behind.
        log->push_back("run " + std::to_string(id) + (document ? " doc" : " none"));
        // Changing the pointer during the run lets the dispatch find another active document when
        // Execute returns, as after a command that opens one.
        if (makeDocument)
            *makeDocument = next;
        return result;
    }
    int category;
    int result;
    // Commands ask for the commit by default; a test clears this to see a run without one.
    bool commit = true;
    std::vector<std::string>* log;
    DocumentWindow** makeDocument = nullptr;
    DocumentWindow* next = nullptr;
};

// The real dispatch over a table the test fills, with the pending-edit commit and the tool change noted.
class DispatchMain : public FakeMainWindow {
public:
    // The suffix " other" marks a document that is not the active one. The expected logs have no
    // suffix, so they also prove which document was passed.
    bool CommitDocumentEdits(DocumentWindow* document) override
    {
        log.push_back(std::string("commit") + (document == activeDocument ? "" : " other"));
        return commitAccepted;
    }
    // The comparison uses the active document at the time of the call, so after a command that
    // switched documents a plain "tool" means the new one took up the tool.
    void ResumeTool(DocumentWindow* document) override
    {
        log.push_back(std::string("tool") + (document == activeDocument ? "" : " other"));
    }
    int OpenDocument(const char* path, int loader) override
    {
        log.push_back(std::string("open ") + path + " " + std::to_string(loader));
        return openResult;
    }
    // The command writes to this window's log through a pointer and is deleted by this window's
    // destructor; the returned pointer is for adjusting it, not for deleting it.
    ProbeCommand* Add(int id, int category, int result)
    {
        auto* command = new ProbeCommand(id, category, result, &log);
        commands.Add(command);
        return command;
    }
    ~DispatchMain() override
    {
        for (int i = 0; i < commands.GetCount(); i++)
            delete commands[i];
        // The list is emptied after the deletions so that no pointer to a deleted command remains
        // for the base class destructor.
        commands.RemoveAll();
    }
    void SetDocumentMenu(HMENU menu) { documentMenu = menu; }
    std::vector<std::string> log;
    int openResult = 0;
    bool commitAccepted = true;
};

// Records which path test enabling asks, and answers with `answer`.
class RecordingTests : public CommandEnableTests {
public:
    // Notes the edit mode and the id as "mode:id", so a test can tell that the path test was
    // asked, and for which command.
    bool IsPathCommandEnabled(DocumentWindow*, int editMode, int id) override
    {
        asked.push_back(std::to_string(editMode) + ":" + std::to_string(id));
        return answer;
    }
    bool CanCopy(DocumentWindow*) override { return answer; }
    std::vector<std::string> asked;
    bool answer = false;
};

// A document that notes the steps that end its pending edits before a command runs.
class CommitOrderDocument : public DocumentWindow {
public:
    using DocumentWindow::CommitTextEdit;
    // A refusal is still logged, which shows that the commit was tried before the sequence
    // stopped.
    bool CommitTransform() override
    {
        log.push_back("transform");
        return !transformRefused;
    }
    bool CommitTextEdit(bool fromEditor) override
    {
        log.push_back(fromEditor ? "text from editor" : "text");
        return true;
    }
    void HideEditOverlays(bool redrawOutline) override
    {
        log.push_back(redrawOutline ? "overlays, outline redrawn" : "overlays");
    }
    void EndExLayerEdit(bool redrawOutline) override
    {
        log.push_back(redrawOutline ? "extension layer, outline redrawn" : "extension layer");
    }
    std::vector<std::string> log;
    bool transformRefused = false;
};

// Owns the documents made by NewDocument, and keeps a dispatching window of its own beside the
// fixture's main.
class CommandDispatchTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // The tests object is registered through a global setter but lives in the fixture, so
        // TearDown has to unregister it before the fixture is destroyed.
        SetCommandEnableTests(&tests);
    }
    void TearDown() override
    {
        SetCommandEnableTests(nullptr);
        // The dispatch window outlives TearDown as a member, so it must not keep pointing at a
        // document deleted below.
        dispatch.activeDocument = nullptr;
        for (DocumentWindow* document : documents)
            delete document;
        AppTest::TearDown();
    }
    DocumentWindow* NewDocument(int layerCount)
    {
        auto* document = new DocumentWindow();
        documents.push_back(document);
        // A fatal ASSERT cannot be used in a function that returns a value, so a failure here is
        // reported and the test goes on.
        EXPECT_TRUE(GiveImage(*document, 8, 8));
        for (int i = 0; i < layerCount; i++)
            PushLayer(*document, VMRect(0, 0, 1, 1), 0xFF000000);
        return document;
    }
    void MakePathLayerCurrent(DocumentWindow* document)
    {
        // Index 0 is the top of the layer stack; making it current is what turns the path rules
        // on.
        document->layers.InsertAt(0, new LayerObjectPath(document, "paths", 8, 8));
        document->currentLayer = 0;
    }
    void Send(int id) { dispatch.OnCommand(nullptr, static_cast<WPARAM>(id), 0); }
    // The built-in keys installed, so that the folded ids exist.
    void InstallBuiltInKeys()
    {
        // The order matters: the fold works on the copied table and fills the groups, so the table
        // must hold the keys first.
        MainWindow::GetBuiltInAccelerators(dispatch.accelerators);
        dispatch.acceleratorTable.Copy(dispatch.accelerators);
        MainWindow::FoldAccelerators(dispatch.acceleratorTable, dispatch.acceleratorGroups);
    }

    DispatchMain dispatch;
    RecordingTests tests;
    std::vector<DocumentWindow*> documents;
};

TEST_F(CommandDispatchTest, DeleteKeyPrefersThePathCommandOnAPathLayer)
{
    // Folded ids count up from 0xC000 by group, so 0xC001 stands for the second group of the
    // built-in keys, whose candidates include the two commands added here.
    InstallBuiltInKeys();
    dispatch.Add(32881, kCategoryEdit, 0);
    dispatch.Add(33028, kCategoryPath, 0);
    const int deleteKey = 0xC001;

    // A raster layer: erasing wins over the path command by priority.
    dispatch.activeDocument = NewDocument(1);
    Send(deleteKey);
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"commit", "run 32881 doc", "tool"}));

    // A path layer: the path command is chosen and, while disabled, nothing runs (no fallback).
    dispatch.log.clear();
    // The disabled path command leaves the log empty, without even a commit: enabling is decided
    // before pending edits are touched. The single entry in asked also shows that the raster case
    // never consulted the path test.
    MakePathLayerCurrent(dispatch.activeDocument);
    Send(deleteKey);
    EXPECT_TRUE(dispatch.log.empty());
    EXPECT_EQ(tests.asked, (std::vector<std::string>{"0:33028"})) << "the path test of the tool's edit mode decides";
    tests.answer = true;
    Send(deleteKey);
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"commit", "run 33028 doc", "tool"}));

    // Without a document both candidates need one: the key does nothing.
    dispatch.log.clear();
    dispatch.activeDocument = nullptr;
    Send(deleteKey);
    EXPECT_TRUE(dispatch.log.empty());
}

// The group lists 600 before 601 while the command table has them the other way round, so the run
// of 600 shows that the group's order breaks the tie. With no active document there is neither a
// commit nor a tool change.
TEST_F(CommandDispatchTest, EqualPriorityKeepsTheFirstCandidateAndUnknownFoldsPassOn)
{
    KRArray<uint16_t> group;
    group.Add(600);
    group.Add(601);
    dispatch.acceleratorGroups.Add(group);
    dispatch.Add(601, kCategoryTool, 0);
    dispatch.Add(600, kCategoryTool, 0);
    Send(0xC000);
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"run 600 none"}));
}

TEST_F(CommandDispatchTest, ResultsDecideToolMessageAndFrameHandling)
{
    struct Row {
        int result;
        std::vector<std::string> log;
        size_t messages;
    };
    // A result of -3 leaves the tool alone, and 5 shows a message but still resumes the tool. The
    // -2 row comes last because it leaves the second document active.
    const Row rows[] = {
        {0, {"commit", "run 700 doc", "tool"}, 0},
        {-1, {"commit", "run 700 doc", "tool"}, 0},
        {-3, {"commit", "run 700 doc"}, 0},
        {5, {"commit", "run 700 doc", "tool"}, 1},
        {-2, {"commit", "run 700 doc", "tool"}, 0},
    };
    ProbeCommand* command = dispatch.Add(700, kCategoryImage, 0);
    DocumentWindow* first = NewDocument(1);
    DocumentWindow* second = NewDocument(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        dispatch.log.clear();
        messageBoxes.clear();
        dispatch.activeDocument = first;
        // Other rows get a null pointer here, so setting next for them has no effect.
        command->result = row.result;
        // -2: the command made a new document, which takes up the tool.
        command->makeDocument = row.result == -2 ? &dispatch.activeDocument : nullptr;
        command->next = second;
        Send(700);
        EXPECT_EQ(dispatch.log, row.log);
        EXPECT_EQ(messageBoxes.size(), row.messages);
        if (row.result == -2) {
            EXPECT_EQ(dispatch.activeDocument, second);
        }
    }

    // No commit when the command does not ask for one; a message also without a document.
    command->commit = false;
    command->result = 5;
    dispatch.log.clear();
    messageBoxes.clear();
    // The probe still returns 5, so the tool change and the message do not depend on a commit
    // having been made.
    Send(700);
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"run 700 doc", "tool"}));
    dispatch.activeDocument = nullptr;
    Send(700);
    // One message from the run with a document and one from the run without; the list is not
    // cleared in between.
    EXPECT_EQ(messageBoxes.size(), 2u);
}

TEST_F(CommandDispatchTest, PointerOperationRefusesEveryCommand)
{
    dispatch.Add(700, kCategoryImage, 0);
    dispatch.recentOpened.Add(KRString("C:\\a.png"));
    dispatch.activeDocument = NewDocument(1);
    // With toolMode at 3 both the plain command and the recent file id are refused before any
    // commit; -1 means no pointer operation is under way.
    dispatch.activeDocument->toolMode = 3;
    Send(700);
    Send(160);
    EXPECT_TRUE(dispatch.log.empty());

    dispatch.activeDocument->toolMode = -1;
    Send(160);
    // Id 160 opens the first entry of recentOpened. It goes through the same commit and tool steps
    // as a command, although no probe is registered for it.
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"commit", "open C:\\a.png -1", "tool"}));
}

// Id 170 is the first entry of recentSaved. No document is active, so the log has the opening
// alone, and the message is checked for the path but not for its wording.
TEST_F(CommandDispatchTest, UnreadableRecentFileNamesItInTheMessage)
{
    dispatch.recentSaved.Add(KRString("C:\\gone.png"));
    dispatch.openResult = 3;
    Send(170);
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"open C:\\gone.png -1"}));
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_NE(messageBoxes[0].text.find("C:\\gone.png"), std::string::npos);
}

TEST_F(CommandDispatchTest, EnablingFollowsHistoryFileStateAndLayers)
{
    DocumentWindow* document = NewDocument(1);
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryEdit, kCommandUndo));
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryEdit, kCommandRedo));
    // A null entry is enough because enabling looks at the number of entries and the position, not
    // at the entry itself.
    document->history.entries.Add(nullptr); // one entry: undo possible
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryEdit, kCommandUndo));
    // The position counts the steps undone: at 1 of 1 nothing is left to undo and one step can be
    // redone.
    document->history.position = 1; // undone once
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryEdit, kCommandUndo));
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryEdit, kCommandRedo));
    // The null entry is taken out again so that the document is not deleted with it in its
    // history.
    document->history.entries.RemoveAll();
    document->history.position = 0;

    // Saving needs a document that was never saved or has changes; either flag is enough, and with
    // neither there is nothing to save.
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryFile, kCommandSave));
    document->neverSaved = 1;
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryFile, kCommandSave));
    document->neverSaved = 0;
    document->modified = 1;
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryFile, kCommandSave));
    EXPECT_FALSE(dispatch.IsCommandEnabled(nullptr, kCategoryFile, kCommandSave));

    // One layer cannot be deleted or moved; two can.
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryLayer, 32775));
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryLayer, 32848));
    PushLayer(*document, VMRect(0, 0, 1, 1), 0xFF000000);
    // Set explicitly so that the top layer is the current one: with two layers it can move down
    // (32848) but not up (32847).
    document->currentLayer = 0;
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryLayer, 32775));
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryLayer, 32847)) << "the top layer cannot go up";
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryLayer, 32848));
}

TEST_F(CommandDispatchTest, PathLayerDisablesRasterToolsAndFillErase)
{
    DocumentWindow* document = NewDocument(1);
    // The two arrays run in parallel, and the second loop below has their length written out as 7;
    // a new tool needs an entry in both and a new count.
    const int tools[] = {507, 508, 511, 514, 515, 517, 518};
    const bool onPath[] = {true, false, false, false, true, false, true};
    for (int id : tools)
        EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryTool, id)) << id;
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryEdit, MainWindow::kCommandFill));
    MakePathLayerCurrent(document);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(dispatch.IsCommandEnabled(document, kCategoryTool, tools[i]), onPath[i]) << tools[i];
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryEdit, MainWindow::kCommandFill));
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategoryEdit, MainWindow::kCommandErase));
    // The recorder's answer is false at this point, so the true result does not come from the
    // replaced path test.
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategoryPath, 33224)) << "a sub-layer may be added";
    // Without a document there is no path layer to forbid the tool, so it stays selectable.
    EXPECT_TRUE(dispatch.IsCommandEnabled(nullptr, kCategoryTool, 508));
}

// Windows puts the system menu of a maximised MDI child at position 0 of the bar, which moves the
// file menu from 0 to 1. The handler must recognise it by the bar having one menu more than
// kDocumentMenuCount.
TEST_F(CommandDispatchTest, FileMenuOfAMaximisedDocumentIsFoundOneFurther)
{
    HMENU bar = CreateMenu();
    HMENU system = CreatePopupMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, kCommandSave, "save");
    AppendMenuA(file, MF_STRING, MainWindow::kCommandSaveAs, "save as");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(system), "system");
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "file");
    // System, file and kDocumentMenuCount - 1 fillers make kDocumentMenuCount + 1 menus in the
    // bar.
    for (int i = 0; i < MainWindow::kDocumentMenuCount - 1; i++)
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(CreatePopupMenu()), "menu");
    dispatch.SetDocumentMenu(bar);
    dispatch.activeDocument = NewDocument(1);

    EXPECT_EQ(dispatch.OnInitMenuPopup(nullptr, reinterpret_cast<WPARAM>(file), 1), 0);
    // The new document is neither modified nor marked as never saved, so Save is grayed while Save
    // As stays available. Adding 0u makes the expected value unsigned like the menu state.
    EXPECT_EQ(GetMenuState(file, kCommandSave, MF_BYCOMMAND) & MF_GRAYED, 0u + MF_GRAYED);
    EXPECT_EQ(GetMenuState(file, MainWindow::kCommandSaveAs, MF_BYCOMMAND) & MF_GRAYED, 0u);
    dispatch.SetDocumentMenu(nullptr);
    // DestroyMenu also destroys the submenus attached to the bar, so the popups are not freed one
    // by one; the window lets go of the bar first.
    DestroyMenu(bar);
}

} // namespace

namespace {

// Works on the fixture's main window, not on dispatch, because the recorded toolbar and status
// values belong to it.
TEST_F(CommandDispatchTest, BarsWithoutDocumentsDisableDocumentButtons)
{
    const int disabled[] = {32808, 32807, 32832, 32833, 32834, 32830, 32831, 33019, 32934, 32935};
    // The grid is switched on beforehand, yet the listed buttons must all read 0 as long as there
    // is no document.
    main.gridVisible = 1;
    main.UpdateToolWindows();
    for (int command : disabled)
        EXPECT_EQ(ToolBarState(command), 0) << command;
    EXPECT_EQ(main.statusSizes.back(), std::make_pair(0, 0));
    EXPECT_EQ(main.statusZooms.back(), 0);

    main.SetMenuBar(true);
    // Showing the menu bar turns these three on although no document has been made, so their state
    // follows the bar.
    for (int command : {32807, 32934, 32935})
        EXPECT_EQ(ToolBarState(command), 1) << command;
    EXPECT_EQ(ToolBarState(32808), 0) << "saving waits for a change";
}

} // namespace

namespace {

// The transform reset (33060) is offered only once a corner has moved from where the transform
// opened; the shipped enabling asks the document's transform itself.
TEST_F(CommandDispatchTest, TransformResetFollowsTheMovedCorners)
{
    // Removes the recorder so that the shipped enabling reads the document's fields; TearDown
    // clears the setter once more, which changes nothing.
    SetCommandEnableTests(nullptr);
    DocumentWindow* document = NewDocument(1);
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategorySelect, 33060)) << "no transform open";
    document->transformState = 1;
    // Current and starting corners get the same values, 0 to 7, so that a difference can come from
    // nothing but the change below.
    for (int i = 0; i < 8; i++)
        document->transformCorners[i] = document->transformStartCorners[i] = i;
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategorySelect, 33060)) << "corners where they opened";
    // One coordinate of the eight moves from 5 to 5.5, so a shift of half a unit in a single value
    // is enough.
    document->transformCorners[5] += 0.5;
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategorySelect, 33060));
    // The transform was opened by setting a field, so it is closed the same way before the fixture
    // deletes the document.
    document->transformState = 0;
}

// The pivot reset (33058) is offered while the open transform has a pivot of its own; a pivot that was
// moved and then reset already follows the corners and has nothing left to reset.
TEST_F(CommandDispatchTest, PivotResetFollowsASetPivot)
{
    SetCommandEnableTests(nullptr);
    DocumentWindow* document = NewDocument(1);
    // Set before the transform is opened, to show that a pivot of its own does not enable the
    // reset by itself.
    document->pivotSet = 1;
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategorySelect, 33058)) << "no transform open";
    document->transformState = 1;
    EXPECT_TRUE(dispatch.IsCommandEnabled(document, kCategorySelect, 33058));
    document->pivotSet = 0;
    // A pivot that was changed but is no longer set must not count, so enabling has to follow
    // pivotSet and not pivotChanged.
    document->pivotChanged = 1;
    EXPECT_FALSE(dispatch.IsCommandEnabled(document, kCategorySelect, 33058));
    document->transformState = 0;
}

// A transform commits before the text, whose pixels it may cover; the overlays go before the
// extension layer's edit ends, each redrawing the outline.
TEST_F(CommandDispatchTest, PendingEditsEndInTheirOrder)
{
    CommitOrderDocument document;
    // The qualified call bypasses the override in DispatchMain, which would just write "commit" to
    // its log and never reach the document.
    EXPECT_TRUE(dispatch.MainWindow::CommitDocumentEdits(&document));
    // The entry "text" rather than "text from editor" shows that the text commit is called with
    // fromEditor false.
    EXPECT_EQ(document.log, (std::vector<std::string>{"transform", "text", "overlays, outline redrawn",
                                                      "extension layer, outline redrawn"}));
    // A transform whose commit is refused stays open, and nothing after it ends.
    document.log.clear();
    document.transformRefused = true;
    // The refusal is handed back as false, which is what the dispatch relies on to hold back the
    // command.
    EXPECT_FALSE(dispatch.MainWindow::CommitDocumentEdits(&document));
    EXPECT_EQ(document.log, (std::vector<std::string>{"transform"}));
}

// A command whose pending edits could not be committed does not run, and the tool is not taken up
// again over the transform still open; one that needs no commit runs as before.
TEST_F(CommandDispatchTest, ACommandDoesNotRunAfterARefusedCommit)
{
    dispatch.activeDocument = NewDocument(1);
    dispatch.Add(600, kCategoryLayer, 0);
    dispatch.Add(601, kCategoryLayer, 0)->commit = false;
    // Makes the override report a refused commit without needing a real transform.
    dispatch.commitAccepted = false;
    Send(600);
    // The commit is tried once; neither a run nor a tool change may follow it.
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"commit"}));
    dispatch.log.clear();
    Send(601);
    // Command 601 never asks for the commit, so the refusal that is still in force does not
    // concern it and the tool is resumed as usual.
    EXPECT_EQ(dispatch.log, (std::vector<std::string>{"run 601 doc", "tool"}));
}

} // namespace
