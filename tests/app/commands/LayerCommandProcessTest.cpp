/*
 * Checks the layer commands by building a LayerCommandProcess from a numeric id and executing it
 * on a document. Most ids are tested for routing alone: the document overrides its operations to
 * log a line of text, and the logged line is compared with a table. A few commands run against a
 * real DocumentWindow, where the layers, names and history are inspected afterwards. Commands that
 * ask the user something reach scripted answers through the global hooks AppRunFileDialog and
 * AppRunNameEntry, which must be put back once a test ends. The scripted answers are static, so
 * they outlive a test and have to be set or cleared before a command runs.
 */
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "LayerCommandFixture.h"
#include "SubLayerTestSupport.h"
#include "app/commands/CommandClasses.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/Ov2Image.h"
#include "app/shell/AppSeams.h"

namespace {

constexpr int kImport = 32872;
constexpr int kExport = 32889;

// Notes the layer and sub-layer operation a command hands its work to, with its arguments, and
// does nothing else.
class RecordingDocument : public DocumentWindow {
public:
    int AddDrawLayer() override { return Note("AddDrawLayer"); }
    // Logs whether a history entry was passed in: a null entry gives "own", so "AddPathLayer -1
    // own" is index -1 with no entry from the caller.
    int AddPathLayer(int index, KRHistoryData* entry) override
    {
        return Note("AddPathLayer " + std::to_string(index) + (entry ? " entry" : " own"));
    }
    int DuplicateLayer(int index) override { return Note("DuplicateLayer " + std::to_string(index)); }
    int DuplicateSubLayer(int layer, int sub) override { return Note("DuplicateSubLayer " + Pair(layer, sub)); }
    int DeleteLayer(int index, bool fromHistory, int select, bool keep) override
    {
        return Note("DeleteLayer " + std::to_string(index) + Flag(fromHistory) + " " + std::to_string(select) +
                    Flag(keep));
    }
    int DeleteSubLayer(int layer, int sub, bool fromHistory) override
    {
        return Note("DeleteSubLayer " + Pair(layer, sub) + Flag(fromHistory));
    }
    // The destination is logged before the source, so "MoveLayer 0 1" takes layer 1 to index 0.
    // The trailing bool is left out of the note, as in the other overrides that leave it unnamed,
    // and a change to it goes unnoticed here.
    int MoveLayer(int to, int from, bool) override { return Note("MoveLayer " + Pair(to, from)); }
    int MoveSubLayer(int layer, int sub, int command) override
    {
        return Note("MoveSubLayer " + Pair(layer, sub) + " " + std::to_string(command));
    }
    int SetLayerVisible(int index, int on, bool) override { return Note("SetLayerVisible " + Pair(index, on)); }
    int ToggleSubLayerVisible(int layer, int sub) override { return Note("ToggleSubLayerVisible " + Pair(layer, sub)); }
    // Only the number of states is logged, not their values; an empty array shows as 0, as in
    // "SetOtherLayersVisible 1 0 false".
    int SetOtherLayersVisible(int index, const KRArray<int>& states, bool show, bool) override
    {
        return Note("SetOtherLayersVisible " + Pair(index, states.GetCount()) + Flag(show));
    }
    int ToggleOtherSubLayersVisible(int layer, int sub) override
    {
        return Note("ToggleOtherSubLayersVisible " + Pair(layer, sub));
    }
    // The upper index is narrowed to int only so that Pair can print it; the indexes in these
    // tests are tiny, so nothing is lost.
    int MergeLayerDown(int index, int64_t upper, bool) override
    {
        return Note("MergeLayerDown " + Pair(index, static_cast<int>(upper)));
    }
    int MergeSubLayerDown(int layer, int lower, int64_t upper, bool) override
    {
        return Note("MergeSubLayerDown " + Pair(layer, lower) + " " + std::to_string(upper));
    }
    int MergeLayers(bool visibleOnly, int64_t group, bool) override
    {
        return Note("MergeLayers" + Flag(visibleOnly) + " " + std::to_string(group));
    }
    int MergeSubLayers(int layer, bool visibleOnly, int64_t group, bool) override
    {
        return Note("MergeSubLayers " + std::to_string(layer) + Flag(visibleOnly) + " " + std::to_string(group));
    }
    int CopyLayerToClipboard(int index, int sub) override { return Note("CopyLayerToClipboard " + Pair(index, sub)); }
    int CopyLayerImageToClipboard(int index, int sub) override
    {
        return Note("CopyLayerImageToClipboard " + Pair(index, sub));
    }

    // Calls in the order they arrived. A test compares the whole vector, so an extra call fails it
    // as surely as a missing one.
    std::vector<std::string> calls;

private:
    // Returns 0 for every operation, the result that Run expects from Execute.
    int Note(const std::string& call)
    {
        calls.push_back(call);
        return 0;
    }
    static std::string Pair(int a, int b) { return std::to_string(a) + " " + std::to_string(b); }
    // Brings its own leading space, unlike Pair, so callers append it directly: Pair(1, 1) +
    // Flag(false) reads "1 1 false".
    static std::string Flag(bool on) { return on ? " true" : " false"; }
};

// "top", a live path layer of three raster sub-layers (group 6 in the middle) and "base"; the path
// layer, in group 4, is current.
class LayerCommandTargetTest : public LayerDocumentTest<RecordingDocument> {
protected:
    // Each layer goes in at index 0 and pushes the earlier ones down, so the order of insertion is
    // bottom to top. The result is "top" at 0, the path layer at 1 and "base" at 2, which leaves
    // the current layer a neighbour on both sides for the move and merge commands.
    void SetUp() override
    {
        LayerDocumentTest::SetUp();
        Push("base");
        pathLayer = new LayerObjectPath(&document, "paths", kWidth, kHeight);
        pathLayer->group = 4;
        // Appends at the end, so sub-layers 0, 1 and 2 get groups 0, 6 and 0. Group 6 differs from
        // the path layer's own 4, which lets a group merge show whose group it used.
        for (int group : {0, 6, 0}) {
            auto* sub = new LayerObjectDraw(&document, "sub", kWidth, kHeight);
            sub->group = group;
            pathLayer->InsertSubLayer(pathLayer->GetSubLayerCount(), sub);
        }
        // The reference for the document's list is taken by hand before the insertion, whereas the
        // sub-layers are handed to InsertSubLayer without one.
        pathLayer->AddRef();
        document.layers.InsertAt(0, pathLayer);
        Push("top");
        document.currentLayer = 1;
    }
    // Executes one command and returns what it logged. A currentSubLayer of -1 means that no
    // sub-layer is current, so the path layer itself is the target.
    std::vector<std::string> Run(int id, int currentSubLayer)
    {
        pathLayer->SetCurrentSubLayer(currentSubLayer);
        // Cleared after the selection and just before the command, so the result holds nothing
        // from the set-up or an earlier run.
        document.calls.clear();
        LayerCommandProcess command(id);
        EXPECT_EQ(command.Execute(&document), 0);
        return document.calls;
    }

    // Also held in document.layers, which TearDown empties, so this fixture never deletes it and
    // it must not be used after that.
    LayerObjectPath* pathLayer = nullptr;
};

// A file dialog that answers for a person: the buffer's bytes and the filter index to leave, with
// what the program asked for noted.
struct ScriptedFileDialog {
    // Stands in for AppRunFileDialog. The request is noted before the answer is looked at, so a
    // cancelled dialog can be checked too; an empty answer is the cancel and returns false with
    // the buffer untouched.
    static bool Run(OPENFILENAMEA* dialog, bool save)
    {
        askedSave = save;
        askedFilterIndex = dialog->nFilterIndex;
        askedFolder = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : "(null)";
        if (answer.empty())
            return false;
        // Copied by size because the answer has null characters inside it; a plain string copy
        // would stop after the folder of a multiple selection.
        std::memcpy(dialog->lpstrFile, answer.data(), answer.size());
        // Zero keeps the index the program put in the dialog.
        if (filterIndex > 0)
            dialog->nFilterIndex = static_cast<DWORD>(filterIndex);
        return true;
    }
    static std::string answer; // with its terminators
    static int filterIndex;
    static bool askedSave;
    static DWORD askedFilterIndex;
    static std::string askedFolder;
};
// LayerFileCommandTest::SetUp resets the answer and the filter index only; the asked values keep
// what the last dialog left until another one opens.
std::string ScriptedFileDialog::answer;
int ScriptedFileDialog::filterIndex = 0;
bool ScriptedFileDialog::askedSave = false;
DWORD ScriptedFileDialog::askedFilterIndex = 0;
std::string ScriptedFileDialog::askedFolder;

// The name entry answered for a person, with what the program asked noted.
struct ScriptedNameEntry {
    static KRString Run(KRWin32Window*, KRWin32DialogWindow*, const char* initial, const char* prompt, int low,
                        int high)
    {
        // Joins the request into one string to compare at once, for example "base|prompt|1|60" for
        // initial name, prompt, low and high. A null text becomes an empty part.
        asked = std::string(initial ? initial : "") + "|" + (prompt ? prompt : "") + "|" + std::to_string(low) + "|" +
                std::to_string(high);
        return answer;
    }
    // An empty KRString plays the cancelled entry, for which the rename command returns -1.
    static KRString answer;
    static std::string asked;
};
KRString ScriptedNameEntry::answer;
std::string ScriptedNameEntry::asked;

// A saver whose start answers as the test sets, noting how it is finished.
class ScriptedSaver : public FileImageSaver {
public:
    KRString GetDescription() override { return KRString("scripted"); }
    KRString GetExtension() override { return KRString("sc"); }
    int32_t Begin(const char*, int32_t*, int32_t*, int32_t*, const char*) override { return beginResult; }
    // Answers with the flag it was given, so a rolled-back save reports false, and records it for
    // the export test.
    bool Finish(bool commit) override
    {
        finished.push_back(commit);
        return commit;
    }
    // Above 0 the save starts, 0 refuses it and -1 is the saver's own dialog cancelled.
    int32_t beginResult = 1;
    std::vector<bool> finished;
};

// The layer files and the dialogs, with the ov2 format behind a scripted saver at index 0.
class LayerFileCommandTest : public LayerCommandTest {
protected:
    // The order of the formats fixes the filter numbers the export test uses. Dialog filters count
    // from 1, so 1 picks the scripted saver and 2 the real ov2 saver. The loader registered with
    // the first format is what lets the import test read ov2 files.
    void SetUp() override
    {
        LayerCommandTest::SetUp();
        main.AddFormat(new Ov2ImageLoader, scripted = new ScriptedSaver);
        main.AddFormat(nullptr, new Ov2ImageSaver);
        AppRunFileDialog = ScriptedFileDialog::Run;
        // Without this a test would inherit the previous test's answer; ImportCancelledDoesNothing
        // relies on the empty one.
        ScriptedFileDialog::answer.clear();
        ScriptedFileDialog::filterIndex = 0;
    }
    // The hook is global, so it goes back first for the tests that follow, and the formats are
    // dropped while the base fixture is still up.
    void TearDown() override
    {
        AppRunFileDialog = savedDialog;
        main.DropFormats();
        LayerCommandTest::TearDown();
    }
    std::string PathOf(const char* name) const { return temp.Path() + "\\" + name; }
    // An ov2 file of 48 x 24 with one opaque layer of the name and colour.
    void WriteOv2(const std::string& path, const char* name, uint32_t colour)
    {
        DocumentWindow source;
        ASSERT_TRUE(source.InitImage(kWidth, kHeight, 0xFFFFFFFF, false, 0));
        source.layers[0]->SetName(name);
        static_cast<LayerObjectDraw*>(source.layers[0])->GetBlock(VMRect(0, 0, kWidth, kHeight));
        static_cast<LayerObjectDraw*>(source.layers[0])->ClearRect(VMRect(0, 0, kWidth, kHeight), colour);
        Ov2ImageSaver saver;
        int32_t level = 0, keepAlpha = 0, threshold = 0;
        ASSERT_GT(saver.Begin(path.c_str(), &level, &keepAlpha, &threshold, ""), 0);
        const bool saved = source.SaveImage(&saver, level, false, 0, -1);
        // Finish is called whether or not the image was saved, and its flag carries the outcome,
        // so a failed save is not committed.
        EXPECT_TRUE(saver.Finish(saved));
        // This document is a local one that the fixture's TearDown does not know, so it is emptied
        // here.
        source.ClearDocument();
    }

    // Borrowed from the format list so a test can set the start result and read how the save
    // ended; nothing in this fixture deletes it.
    ScriptedSaver* scripted = nullptr;
    // Initialised when the fixture is constructed, before SetUp swaps the hook, so it holds the
    // original function.
    bool (*savedDialog)(OPENFILENAMEA*, bool) = AppRunFileDialog;
};

} // namespace

// Needs no fixture, since the names, flags and cloning work without a document. The last row is an
// id beyond the twenty: it has an empty name but still belongs to the layer category.
TEST(LayerCommandProcessNames, TwentyIdsCarryTheirNamesInTheLayerCategory)
{
    const struct {
        int id;
        const char* name;
    } rows[] = {
        {32836, "描画レイヤーを追加"},
        {32895, "テキストレイヤーを追加"},
        {33023, "パスレイヤーを追加"},
        {32840, "選択レイヤーを複製"},
        {32775, "選択レイヤーを削除"},
        {32772, "レイヤー名を変更"},
        {32846, "レイヤーを入れ替え：一番上に移動"},
        {32847, "レイヤーを入れ替え：上に移動"},
        {32848, "レイヤーを入れ替え：下に移動"},
        {32849, "レイヤーを入れ替え：一番下に移動"},
        {32858, "選択レイヤーを表示／非表示"},
        {32864, "選択レイヤー以外を表示／非表示"},
        {32855, "下のレイヤーと結合"},
        {33002, "同じグループのレイヤーと結合"},
        {32866, "表示されているレイヤーを結合"},
        {32867, "全てのレイヤーを結合"},
        {32872, "レイヤーにファイルを読み込む"},
        {32889, "レイヤーをファイルに保存"},
        {32892, "レイヤーをクリップボードに保存"},
        {32893, "レイヤーの画像をクリップボードに保存"},
        {32999, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        LayerCommandProcess command(row.id);
        const KRString name = command.GetName();
        // Built from the stored length rather than up to the terminator, so a length shorter than
        // the text fails as well.
        EXPECT_EQ(std::string(name.GetData() ? name.GetData() : "", static_cast<size_t>(name.GetLength())), row.name);
        EXPECT_EQ(command.GetCategory(), kCategoryLayer);
        EXPECT_FALSE(command.IsBatchEnabled());
        EXPECT_TRUE(command.IsCommitRequired());
        // A null document is turned down with -1 for every id in the table, before any dialog is
        // needed.
        EXPECT_EQ(command.Execute(nullptr), -1);
        // The caller owns the clone. The cast below proves that it is a full LayerCommandProcess
        // and not just some command with the same id.
        CommandProcess* copy = command.Clone();
        EXPECT_EQ(copy->id, row.id);
        EXPECT_NE(dynamic_cast<LayerCommandProcess*>(copy), nullptr);
        delete copy;
    }
}

// Without a current sub-layer the live path layer itself is the target; with one, the sub-layer.
TEST_F(LayerCommandTargetTest, EachCommandActsOnTheLayerOrItsCurrentSubLayer)
{
    const struct {
        int id;
        // Expected call with no current sub-layer. The target sits at 1 of three layers, so both
        // upward moves go to 0 and both downward moves to 2. "MergeLayerDown 2 1" names the lower
        // layer first, and the group merge passes the path layer's group 4, while the two wider
        // merges pass 0.
        const char* layer;
        // Expected call with sub-layer 1 current. Moves pass a command number from 33107 to 33110
        // in place of a destination, and the group merge now carries the sub-layer's group 6.
        // Adding a layer ignores the sub-layer, so those rows repeat the first column.
        const char* subLayer;
    } rows[] = {
        {32836, "AddDrawLayer", "AddDrawLayer"},
        {33023, "AddPathLayer -1 own", "AddPathLayer -1 own"},
        {32840, "DuplicateLayer 1", "DuplicateSubLayer 1 1"},
        {32775, "DeleteLayer 1 false -1 true", "DeleteSubLayer 1 1 false"},
        {32846, "MoveLayer 0 1", "MoveSubLayer 1 1 33107"},
        {32847, "MoveLayer 0 1", "MoveSubLayer 1 1 33108"},
        {32848, "MoveLayer 2 1", "MoveSubLayer 1 1 33109"},
        {32849, "MoveLayer 2 1", "MoveSubLayer 1 1 33110"},
        {32858, "SetLayerVisible 1 -1", "ToggleSubLayerVisible 1 1"},
        {32864, "SetOtherLayersVisible 1 0 false", "ToggleOtherSubLayersVisible 1 1"},
        {32855, "MergeLayerDown 2 1", "MergeSubLayerDown 1 2 1"},
        {33002, "MergeLayers false 4", "MergeSubLayers 1 false 6"},
        {32866, "MergeLayers true 0", "MergeSubLayers 1 true 0"},
        {32867, "MergeLayers false 0", "MergeSubLayers 1 false 0"},
        {32892, "CopyLayerToClipboard 1 -1", "CopyLayerToClipboard 1 1"},
        {32893, "CopyLayerImageToClipboard 1 -1", "CopyLayerImageToClipboard 1 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Comparing with a one-element vector demands exactly one operation per command.
        EXPECT_EQ(Run(row.id, -1), std::vector<std::string>{row.layer});
        EXPECT_EQ(Run(row.id, 1), std::vector<std::string>{row.subLayer});
    }
}

TEST_F(LayerCommandTargetTest, GroupMergeOfAnUngroupedTargetDoesNothing)
{
    // Group 0 means ungrouped. SetUp gave the path layer 4, so it is cleared for the first case;
    // sub-layer 0 already has 0 and serves the second.
    pathLayer->group = 0;
    LayerCommandProcess command(33002);
    pathLayer->SetCurrentSubLayer(-1);
    EXPECT_EQ(command.Execute(&document), -1);
    pathLayer->SetCurrentSubLayer(0);
    EXPECT_EQ(command.Execute(&document), -1);
    EXPECT_TRUE(document.calls.empty());
}

// The real sub-layer operations behind two of the commands, and the text layer, which has no
// recording form.
TEST_F(LayerCommandTest, SubLayerDuplicateAndMergeAndTextLayerChangeTheDocument)
{
    Push("base");
    auto* pathLayer = new LayerObjectPath(&document, "paths", kWidth, kHeight);
    for (const char* name : {"a", "b", "c"}) {
        auto* sub = new LayerObjectDraw(&document, name, kWidth, kHeight);
        pathLayer->InsertSubLayer(pathLayer->GetSubLayerCount(), sub);
    }
    pathLayer->AddRef();
    document.layers.InsertAt(0, pathLayer);
    document.currentLayer = 0;
    pathLayer->SetCurrentSubLayer(1);

    // Duplicates "b", the current sub-layer, which takes the count from three to four.
    EXPECT_EQ(LayerCommandProcess(32840).Execute(&document), 0);
    ASSERT_EQ(pathLayer->GetSubLayerCount(), 4);
    // Selected again so that the merge does not depend on which sub-layer the duplication left
    // current. Index 1 has others below it to merge with.
    pathLayer->SetCurrentSubLayer(1);
    EXPECT_EQ(LayerCommandProcess(32855).Execute(&document), 0);
    EXPECT_EQ(pathLayer->GetSubLayerCount(), 3);
    // One history entry for each of the two commands.
    EXPECT_EQ(document.history.GetCount(), 2);

    // Moves the target from the path layer to "base", so the text layer is added with a raster
    // layer current. The new layer must then be the current one.
    document.currentLayer = 1;
    EXPECT_EQ(LayerCommandProcess(32895).Execute(&document), 0);
    ASSERT_EQ(document.layers.GetCount(), 3);
    EXPECT_TRUE(document.layers[document.currentLayer]->IsText(true));
    // Leaves the document holding no edited path by the time TearDown empties it.
    document.HoldEditedPath(nullptr);
}

TEST_F(LayerCommandTest, RenameAsksForTheTargetsNewNameWithinItsLimits)
{
    // The hook is global and is restored by hand at the end. Only EXPECT checks are used in
    // between, because a failing ASSERT would return early and leave the scripted entry installed.
    KRString (*saved)(KRWin32Window*, KRWin32DialogWindow*, const char*, const char*, int, int) = AppRunNameEntry;
    AppRunNameEntry = ScriptedNameEntry::Run;
    Push("base");
    auto* pathLayer = new LayerObjectPath(&document, "paths", kWidth, kHeight);
    pathLayer->InsertSubLayer(0, new LayerObjectDraw(&document, "sub", kWidth, kHeight));
    pathLayer->AddRef();
    document.layers.InsertAt(0, pathLayer);
    // The rows depend on their order: the cancelled one expects to be offered the name that the
    // first row set, and to leave it in place.
    const struct {
        const char* what;
        int layer;
        int subLayer;
        const char* answer;
        int expected;
        const char* askedName;
        const char* name; // the target's name afterwards
    } rows[] = {
        {"layer", 1, -1, "新しい名前", 0, "base", "新しい名前"},
        {"cancelled", 1, -1, nullptr, -1, "新しい名前", "新しい名前"},
        {"sub-layer", 0, 0, "下", 0, "sub", "下"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        document.currentLayer = row.layer;
        pathLayer->SetCurrentSubLayer(row.subLayer);
        ScriptedNameEntry::answer = row.answer ? KRString(row.answer) : KRString();
        EXPECT_EQ(LayerCommandProcess(32772).Execute(&document), row.expected);
        EXPECT_EQ(ScriptedNameEntry::asked,
                  std::string(row.askedName) + "|変更するレイヤーの名前を入力してください|1|60");
        // Picks the target as the command should: the sub-layer when one is current, otherwise the
        // layer at the row's index.
        LayerObject* target = row.subLayer >= 0 ? pathLayer->GetSubLayer(row.subLayer) : document.layers[row.layer];
        EXPECT_STREQ(target->GetName().GetData(), row.name);
    }
    AppRunNameEntry = saved;
    document.HoldEditedPath(nullptr);
}

// Three files, the second unreadable: the first is in, the import stops there and names the second
// in the read-failure message, and the third is never read.
TEST_F(LayerFileCommandTest, ImportStopsAtTheFirstFileThatFails)
{
    Push("base");
    WriteOv2(PathOf("first.ov2"), "one", 0xFFFF0000);
    // A good file, so its absence afterwards can only come from the import having stopped.
    WriteOv2(PathOf("third.ov2"), "three", 0xFF00FF00);
    ASSERT_TRUE(TempFolder::WriteAll(PathOf("second.ov2"), "not an image"));
    // The dialog is expected to open in this folder, which askedFolder confirms below.
    main.lastFolder = KRString(temp.Path().c_str());
    const char zero = '\0';
    // The form Windows gives a multiple selection: the folder, then bare file names, each ended by
    // a null, with one more null to close the list. The command has to join folder and name
    // itself.
    ScriptedFileDialog::answer =
        temp.Path() + zero + "first.ov2" + zero + "second.ov2" + zero + "third.ov2" + zero + zero;

    // 3 is the read failure, the same code that is passed to ShowError below.
    EXPECT_EQ(LayerCommandProcess(kImport).Execute(&document), 3);
    EXPECT_FALSE(ScriptedFileDialog::askedSave);
    EXPECT_EQ(ScriptedFileDialog::askedFolder, temp.Path());
    ASSERT_EQ(document.layers.GetCount(), 2);
    // An imported layer is named after the file without its extension, a slash and its own name:
    // "first.ov2" holding "one" gives "first/one".
    EXPECT_EQ(NameAt(0), "first/one");
    EXPECT_EQ(NameAt(1), "base");
    const std::string second = PathOf("second.ov2");
    EXPECT_STREQ(main.errorPath.GetData(), second.c_str());
    // Raised here by hand to check that the message picks up the path the command left in
    // errorPath.
    main.ShowError(3);
    ASSERT_FALSE(messageBoxes.empty());
    EXPECT_EQ(messageBoxes.back().text, "ファイルが正しく読み込めませんでした。\n\n" + second + "\n");
}

TEST_F(LayerFileCommandTest, ImportCancelledDoesNothing)
{
    Push("base");
    // SetUp left the answer empty, so the dialog returns false and the command gives -1 without
    // adding a layer.
    EXPECT_EQ(LayerCommandProcess(kImport).Execute(&document), -1);
    EXPECT_EQ(document.layers.GetCount(), 1);
}

// The dialog starts on the first saver; a saver's own dialog cancelled (-1) writes and reports
// nothing, a refused start reports the save failure with the path, and a written file holds the
// current layer alone.
TEST_F(LayerFileCommandTest, ExportWritesTheCurrentLayerAlone)
{
    Push("base", VMRect(0, 0, kWidth, kHeight), 0xFF0000FF);
    Push("top", VMRect(0, 0, 4, 4), 0xFFFF0000);
    document.currentLayer = 1;
    const std::string path = PathOf("layer.ov2");
    // The row that writes has to come last: all three share one path, and the first two check that
    // no file exists there.
    const struct {
        const char* what;
        int filterIndex;
        int beginResult;
        int expected;
        bool written;
    } rows[] = {
        {"options cancelled", 1, -1, -1, false},
        {"start refused", 1, 0, 4, false},
        {"ov2", 2, 1, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Emptied for each row, so a path found after the refused start was put there by that run.
        main.errorPath.Empty();
        scripted->beginResult = row.beginResult;
        scripted->finished.clear();
        // A single file is the full path with its terminator, which must be added explicitly
        // because the dialog copies exactly the answer's size.
        ScriptedFileDialog::answer = path + std::string(1, '\0');
        ScriptedFileDialog::filterIndex = row.filterIndex;
        messageBoxes.clear();
        EXPECT_EQ(LayerCommandProcess(kExport).Execute(&document), row.expected);
        EXPECT_TRUE(ScriptedFileDialog::askedSave);
        EXPECT_EQ(ScriptedFileDialog::askedFilterIndex, 1u);
        // Execute shows no message itself, even for the refused start; it hands back 4 and leaves
        // the path in errorPath.
        EXPECT_TRUE(messageBoxes.empty());
        EXPECT_EQ(TempFolder::Exists(path), row.written);
        if (row.expected == 4) {
            EXPECT_STREQ(main.errorPath.GetData(), path.c_str());
        }
        // Both rows on the scripted saver fail in Begin, yet Finish is still called, once and with
        // false.
        if (row.filterIndex == 1) {
            EXPECT_EQ(scripted->finished, std::vector<bool>{false});
        }
    }
    // Reads back the file from the last row.
    Ov2ImageLoader loader;
    ASSERT_EQ(loader.Open(path.c_str(), 0), 1);
    int32_t width = 0, height = 0, count = 0;
    ASSERT_TRUE(loader.GetInfo(&width, &height, &count, nullptr, nullptr, nullptr));
    EXPECT_EQ(count, 1);
    char name[64] = {};
    EXPECT_TRUE(loader.GetLayerInfo(0, name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr));
    EXPECT_STREQ(name, "base");
    // The layer above the current one is not flattened into it.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    ASSERT_TRUE(loader.GetLayerPixel(0, -1, pixels.data()));
    // Index width + 1 is pixel (1, 1), or 49 at a width of 48. It lies inside the red 4 x 4 corner
    // of "top", so blue here shows that only "base" was written.
    EXPECT_EQ(pixels[static_cast<size_t>(width) + 1], 0xFF0000FFu);
    loader.Close();
}
