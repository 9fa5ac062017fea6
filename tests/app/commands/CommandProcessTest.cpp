/*
 * Checks the command objects on their own, mostly without a document: the category names, how
 * results map to batch success, what the base class refuses, and what cloning keeps. A small probe
 * class feeds chosen categories and results into the shared base code, while real process classes
 * are built from numeric ids and queried directly. Executing with a null document is part of the
 * contract tested here, so commands must check for one before using it.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "FrameCommandProcess.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/ImageProcesses.h"
#include "app/render3d/InternalExLayerProcess.h"

namespace {

// Null data is replaced by an empty literal because constructing a std::string from a null pointer
// is undefined. The explicit length keeps zero bytes inside the text, so they would show up in a
// comparison.
std::string S(const KRString& text)
{
    return std::string(text.GetData() ? text.GetData() : "", static_cast<size_t>(text.GetLength()));
}

// A command whose category and result the test sets.
class ProbeCommand : public CommandClass<ProbeCommand, FrameCommandProcess, 0> {
public:
    using CommandClass::CommandClass;
    int GetCategory() override { return category; }
    int Execute(DocumentWindow*) override { return result; }
    int category = 0;
    int result = 0;
};

} // namespace

TEST(CommandProcessTest, CategoryNamesCoverElevenCategoriesAndNothingElse)
{
    struct Row {
        int category;
        const char* name;
    };
    // Ids 0 to 10 have names. 11 lies just past the end, and -1 and the largest int catch a lookup
    // that checks only one bound. These must give an empty text, not a failure.
    const Row rows[] = {
        {0, "ファイル"}, {1, "編集"}, {2, "イメージ"}, {3, "レイヤー"}, {4, "選択"},  {5, "フィルタ"},
        {6, "パス"},     {7, "表示"}, {8, "ウィンドウ"}, {9, "ヘルプ"}, {10, "ツール"}, {11, ""},
        {-1, ""},        {0x7FFFFFFF, ""},
    };
    // One object serves every row, so the name has to be worked out from GetCategory on each call.
    // A name remembered from the first call would fail at the second row.
    ProbeCommand command(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        command.category = row.category;
        EXPECT_EQ(S(command.GetCategoryName()), row.name);
    }
    HelpProcess help(104);
    ToolProcess tool(500);
    EXPECT_EQ(S(help.GetCategoryName()), "ヘルプ");
    EXPECT_EQ(S(tool.GetCategoryName()), "ツール");
}

// Only a message number fails a batch; the control codes and "nothing done" count as success.
TEST(CommandProcessTest, BatchSucceedsUnlessExecuteReportsAMessage)
{
    struct Row {
        int result;
        bool success;
    };
    // The rule is result <= 0: the negative codes -1 to -4 pass just like 0, while 1 and 17 fail.
    // Testing for "not zero" instead would turn the control codes into batch failures.
    const Row rows[] = {{0, true}, {-1, true}, {-2, true}, {-3, true}, {-4, true}, {1, false}, {17, false}};
    ProbeCommand command(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        command.result = row.result;
        EXPECT_EQ(command.ExecuteBatch(nullptr), row.success);
    }
}

TEST(CommandProcessTest, BaseRefusesEveryImageAccessCallAndBatchPreparation)
{
    ViewProcess command(32920);
    // The calls go through the ImageAccess reference, so they also prove that a command converts
    // to that interface and answers by virtual dispatch.
    ImageAccess& access = command;
    int32_t width = 5, height = 5, layers = 5, brushes = 5;
    uint32_t colour = 5;
    ImageGridBlock grid;
    uint32_t pixel = 0;
    EXPECT_FALSE(access.CanRead());
    EXPECT_FALSE(access.CanWrite());
    EXPECT_FALSE(access.HasLayerSupport());
    EXPECT_FALSE(access.GetInfo(&width, &height, &layers, &colour, &grid, &brushes));
    EXPECT_FALSE(access.GetLayerPixel(0, -1, &pixel));
    EXPECT_FALSE(access.SetInfo(1, 1, 1, 0, &grid, 0));
    EXPECT_FALSE(access.SetLayerPixel(0, -1, &pixel));
    EXPECT_EQ(access.GetSaverIndex(), -1);
    EXPECT_EQ(access.GetOwnSaverIndex(), -1);

    // Commit is the default and batch support is not. A class that wants batches has to opt in, as
    // FillEditProcess does in the clone test below.
    EXPECT_TRUE(command.IsCommitRequired());
    EXPECT_FALSE(command.IsBatchEnabled());
    EXPECT_EQ(command.BatchPrepare(nullptr), 0);
    EXPECT_FALSE(command.BatchDispose());
}

// The menu commands hand their ids to the frame; without a document the image and layer processes
// and the extension-layer commands run nothing.
TEST(CommandProcessTest, FrameCommandsPassToTheFrameAndProcessesWithoutADocumentDoNothing)
{
    FileProcess exit(105);
    WindowProcess cascade(32783);
    HelpProcess about(104);
    RotateImageProcess rotate(32959, 1);
    FlipLayerProcess flip(32967, 0);
    InternalExLayerProcess camera(kCommandCameraLayer);
    // Two different refusals are told apart: kCommandPassToFrame leaves the work to the frame and
    // needs no document, while kCommandNothingDone means the process itself found nothing to work
    // on.
    EXPECT_EQ(exit.Execute(nullptr), kCommandPassToFrame);
    EXPECT_EQ(cascade.Execute(nullptr), kCommandPassToFrame);
    EXPECT_EQ(about.Execute(nullptr), kCommandPassToFrame);
    EXPECT_EQ(rotate.Execute(nullptr), kCommandNothingDone);
    EXPECT_EQ(flip.Execute(nullptr), kCommandNothingDone);
    EXPECT_EQ(camera.Execute(nullptr), kCommandNothingDone);
    EXPECT_EQ(rotate.GetCategory(), kCategoryImage);
    EXPECT_EQ(flip.GetCategory(), kCategoryLayer);
    EXPECT_EQ(camera.GetCategory(), kCategoryLayer);
}

// Clones three kinds of process and checks the dynamic type, the id and the settings. Each clone
// belongs to the caller, which deletes it through the CommandProcess pointer.
TEST(CommandProcessTest, CloneKeepsClassIdBatchFlagAndSettings)
{
    SetCanvasColorEditProcess canvas(33090);
    EXPECT_EQ(canvas.canvasColor, 0xFFFFFFFFu);
    EXPECT_EQ(canvas.transparent, 1);
    canvas.batchPrepared = 1;
    // Values that differ from the defaults checked above are set before cloning. A clone that was
    // merely constructed afresh with the same id would otherwise pass.
    canvas.canvasColor = 0x80123456;
    canvas.transparent = 0;
    CommandProcess* copy = canvas.Clone();
    // The cast checks the clone's real type, and the fatal assertion stops the test before a null
    // result is dereferenced.
    auto* canvasCopy = dynamic_cast<SetCanvasColorEditProcess*>(copy);
    ASSERT_NE(canvasCopy, nullptr);
    EXPECT_NE(copy, &canvas);
    EXPECT_EQ(canvasCopy->id, 33090);
    EXPECT_EQ(canvasCopy->batchPrepared, 1);
    EXPECT_EQ(canvasCopy->canvasColor, 0x80123456u);
    EXPECT_EQ(canvasCopy->transparent, 0);
    // The clone's batch ends on its own; the table's object keeps its flag.
    EXPECT_TRUE(canvasCopy->BatchDispose());
    EXPECT_EQ(canvasCopy->batchPrepared, 0);
    EXPECT_EQ(canvas.batchPrepared, 1);
    delete copy;

    FillEditProcess fill(32882);
    EXPECT_EQ(fill.fillMethod, 0);
    fill.fillMethod = 3;
    CommandProcess* fillCopy = fill.Clone();
    ASSERT_NE(dynamic_cast<FillEditProcess*>(fillCopy), nullptr);
    EXPECT_EQ(static_cast<FillEditProcess*>(fillCopy)->fillMethod, 3);
    EXPECT_TRUE(fillCopy->IsBatchEnabled());
    delete fillCopy;

    // A class derived from another clones as itself, not as its base.
    KeyAssignFileProcess keys(32974);
    CommandProcess* keysCopy = keys.Clone();
    EXPECT_NE(dynamic_cast<KeyAssignFileProcess*>(keysCopy), nullptr);
    delete keysCopy;
    RotateLayerProcess rotate(32965, 3);
    CommandProcess* rotateCopy = rotate.Clone();
    ASSERT_NE(dynamic_cast<RotateLayerProcess*>(rotateCopy), nullptr);
    EXPECT_EQ(static_cast<RotateLayerProcess*>(rotateCopy)->kind, 3);
    EXPECT_EQ(rotateCopy->id, 32965);
    delete rotateCopy;
}

// Resetting a transform's pivot or region must leave the running transform open.
TEST(CommandProcessTest, SelectCommandsCommitExceptTheTwoTransformResets)
{
    // The first two ids are the transform resets and must not commit. The other two show that
    // SelectProcess otherwise keeps the default of committing.
    const struct {
        int32_t id;
        bool commit;
    } rows[] = {{33058, false}, {33060, false}, {32814, true}, {33021, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SelectProcess command(row.id);
        EXPECT_EQ(command.IsCommitRequired(), row.commit);
    }
}

// Maps three command ids to their layer type tags. The fourth row shows that an id without a tag
// gives 0, and that the tool window calls still succeed for it with a null argument.
TEST(CommandProcessTest, ExtensionLayerCommandsNameTheirTypeTags)
{
    const struct {
        int32_t id;
        uint32_t tag;
    } rows[] = {{33256, 0x3d6a454d}, {33259, 0x5593fb48}, {33260, 0x3386d84e}, {32836, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        InternalExLayerProcess process(row.id);
        EXPECT_EQ(process.GetTypeTag(), row.tag);
        EXPECT_EQ(process.GetLayerTypeTag(), row.tag);
        EXPECT_TRUE(process.OpenToolWindow(nullptr));
        process.CloseToolWindow();
    }
}
