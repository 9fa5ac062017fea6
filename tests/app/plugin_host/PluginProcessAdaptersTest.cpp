#include <cstring>
#include <memory>
#include <string>

#include "PluginRunSupport.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/plugin_host/PluginImageProcess.h"

namespace {

constexpr int kImageId = 200;
constexpr int kFilterId = 300;

// An image process or filter of a fake over a document the fake loader opened.
class PluginProcessTest : public PluginRunTest {
protected:
    // Binds the loader with the entries and opens a width x height document of the colours.
    DocumentWindow* OpenWith(const std::string& entries, std::vector<uint32_t> colours)
    {
        ScriptLoader(3, 2, colours);
        WriteIni("[File]\nFile0=fake_loader.dll;in\n" + entries);
        if (main.LoadPlugins() != 1)
            return nullptr;
        int code = -1;
        return Open("a.fk", code);
    }
    // OpenWith, then the image process and the filter of the first groups (null for none).
    void Start(const std::string& entries, std::vector<uint32_t> colours)
    {
        document = OpenWith(entries, colours);
        ASSERT_NE(document, nullptr);
        image = dynamic_cast<PluginImageProcess*>(main.FindCommand(kImageId));
        filter = dynamic_cast<PluginFilterProcess*>(main.FindCommand(kFilterId));
    }
    // A dialog that applies once and then answers as given.
    static void ApplyOnce(FakePluginControl& c, int answer)
    {
        c.prepareAnswer = 1;
        c.dialogApplies = 1;
        c.dialogAnswer = answer;
    }
    // Every phase goes on and every execute paints the canvas in the colour (16-bit channels).
    static void PaintWith(FakePluginControl& c, uint16_t r, uint16_t g, uint16_t b)
    {
        c.phaseAnswer = 1;
        c.executeAnswer = 1;
        c.executeColour[0] = r;
        c.executeColour[1] = g;
        c.executeColour[2] = b;
        c.executeColour[3] = 0xFF00;
    }

    DocumentWindow* document = nullptr;
    PluginImageProcess* image = nullptr;
    PluginFilterProcess* filter = nullptr;
};

} // namespace

// Of every step the library exports in several versions only the newest is called, and the result
// of a confirmed dialog is one undo entry that gives the image back.
TEST_F(PluginProcessTest, AnImageProcessCallsTheNewestVersionsAndLeavesOneUndoEntry)
{
    FakePluginControl& c = Fake("image");
    ASSERT_NO_FATAL_FAILURE(Start("[Image0]\nFile=fake_image.dll;new\n", {0xFF102030}));
    ASSERT_NE(image, nullptr);
    ApplyOnce(c, 1);
    PaintWith(c, 0xFF00, 0, 0);
    Forget("image");

    EXPECT_EQ(image->Execute(document), 0);
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFFFF0000u);
    EXPECT_EQ(document->history.GetCount(), 1);
    double x = 1.0, y = 1.0, sx = 1.0, sy = 1.0;
    image->AdjustLocate(0, 0, -1, &x, &y);
    image->AdjustScale(0, 0, &sx, &sy);
    EXPECT_EQ(Calls("image"), "ImagePluginPrepare2 new\nImagePluginDialog new\nImagePluginPhase2 new\n"
                              "ImagePluginExecute4 new\nImagePluginDispose new\nImagePluginAdjustLocate2 new\n"
                              "ImagePluginAdjustScale new\n");
    EXPECT_EQ(Steps("image"), "Prepare batch=null\nPhase2 0\nExecute4 0 0 -1\napply 1\nDispose handle\n");
    EXPECT_EQ(image->handle, nullptr);

    document->Undo();
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFF102030u);
}

// The phases run in order, each followed by one run per layer from the top; a library without its
// own scale answer leaves both factors at 1.
TEST_F(PluginProcessTest, EachPhaseIsFollowedByARunPerLayer)
{
    FakePluginControl& c = Fake("image_old");
    c.phaseCount = 3;
    ASSERT_NO_FATAL_FAILURE(Start("[Image0]\nFile=fake_image_old.dll;old\n", {0xFF102030, 0xFF405060}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPhaseCount(), 3);
    ApplyOnce(c, 1);
    PaintWith(c, 0, 0xFF00, 0);
    Forget("image_old");

    EXPECT_EQ(image->Execute(document), 0);
    EXPECT_EQ(Steps("image_old"), "Prepare batch=null\n"
                                  "Phase 0\nExecute2 0 0\nExecute2 0 1\n"
                                  "Phase 1\nExecute2 1 0\nExecute2 1 1\n"
                                  "Phase 2\nExecute2 2 0\nExecute2 2 1\n"
                                  "apply 1\nDispose handle\n");
    double sx = 1.0, sy = 1.0;
    image->AdjustScale(0, 0, &sx, &sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    EXPECT_EQ(CountOf(Calls("image_old"), "ImagePluginAdjustScale"), 0u);
}

// A library whose newest execute is the second knows no sub-layers: at a path layer's first
// sub-layer the run fails without a call to the library, and the sub-layer keeps its pixels, put
// back as they were, while the layers themselves take the output.
TEST_F(PluginProcessTest, AnExecuteWithoutSubLayerIndexFailsAtTheFirstSubLayer)
{
    FakePluginControl& c = Fake("image_old");
    ASSERT_NO_FATAL_FAILURE(Start("[Image0]\nFile=fake_image_old.dll;old\n", {0xFF102030}));
    ASSERT_NE(document, nullptr);
    auto* pathLayer = new LayerObjectPath(document, "path", 3, 2);
    auto* path = new PathObject(document, "p", 3, 2);
    KRPixel64 red[6];
    KRPixel64Fill(red, 3, 2, 0xFFFF0000, 0, 0, 3, 2);
    ASSERT_TRUE(path->PastePixels(red, 3, 2, VMRect(0, 0, 3, 2), false, nullptr, VMRect(), false));
    pathLayer->InsertSubLayer(-1, path);
    ASSERT_TRUE(pathLayer->PastePixels(red, 3, 2, VMRect(0, 0, 3, 2), false, nullptr, VMRect(), false));
    pathLayer->AddRef();
    document->layers.Add(pathLayer);
    ASSERT_NE(image, nullptr);
    ApplyOnce(c, 1);
    PaintWith(c, 0, 0xFF00, 0);
    Forget("image_old");

    EXPECT_EQ(image->Execute(document), 0);
    EXPECT_EQ(Steps("image_old"), "Prepare batch=null\nPhase 0\nExecute2 0 0\nExecute2 0 1\napply 1\nDispose handle\n");
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFF00FF00u);
    ASSERT_EQ(document->layers[1]->GetSubLayerCount(), 1);
    EXPECT_EQ(LayerPixel(document->layers[1]->GetSubLayer(0), 1, 1), 0xFFFF0000u) << "put back";
    EXPECT_FALSE(image->Run(0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr));
    EXPECT_EQ(CountOf(Calls("image_old"), "ImagePluginExecute2"), 2u);
}

// The runner's answers: nothing without a document, Dispose alone after a refused prepare, the
// application's error after a dialog that gave up, nothing shown and nothing kept after a cancel.
TEST_F(PluginProcessTest, TheRunnerAnswersForEachWayARunEnds)
{
    FakePluginControl& c = Fake("image");
    ASSERT_NO_FATAL_FAILURE(Start("[Image0]\nFile=fake_image.dll;new\n", {0xFF102030}));
    ASSERT_NE(image, nullptr);
    PaintWith(c, 0xFF00, 0, 0);

    Forget("image");
    EXPECT_EQ(image->Execute(nullptr), -1);
    EXPECT_EQ(Calls("image"), "");

    const struct {
        const char* name;
        int prepare;
        int action; // the library's layer action; 9 is none
        int dialog;
        int result;
        const char* steps;
    } rows[] = {
        {"prepare cancelled", -1, 0, 1, -1, "Prepare batch=null\nDispose null\n"},
        {"prepare failed", 0, 0, 1, -1, "Prepare batch=null\nDispose null\n"},
        {"apply failed", 1, 9, 0, 15, "Prepare batch=null\nPhase2 0\nExecute4 0 0 -1\napply 0\nDispose handle\n"},
        {"cancelled", 1, 0, -1, -1, "Prepare batch=null\nPhase2 0\nExecute4 0 0 -1\napply 1\nDispose handle\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Forget("image");
        ApplyOnce(c, row.dialog);
        c.prepareAnswer = row.prepare;
        c.executeAction = row.action;
        EXPECT_EQ(image->Execute(document), row.result);
        EXPECT_EQ(Steps("image"), row.steps);
        EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFF102030u);
        EXPECT_EQ(document->history.GetCount(), 0);
    }
    EXPECT_TRUE(boxes().empty());
}

// An image process on a batch document: a clone carries the batch handle to its prepares, the answer
// is false only when Prepare or Dialog failed, and nothing goes into the history.
TEST_F(PluginProcessTest, AnImageProcessBatchRunAnswersForFailuresOnly)
{
    FakePluginControl& c = Fake("image");
    c.batchEnable = 1;
    ASSERT_NO_FATAL_FAILURE(Start("[Image0]\nFile=fake_image.dll;new\n", {0xFF102030}));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->IsBatchEnabled());
    std::unique_ptr<CommandProcess> clone(image->Clone());
    auto* batch = dynamic_cast<PluginImageProcess*>(clone.get());
    ASSERT_NE(batch, nullptr);
    c.prepareAnswer = 1;
    ASSERT_EQ(batch->BatchPrepare(nullptr), 1);
    ApplyOnce(c, 1);
    PaintWith(c, 0xFF00, 0, 0);
    const struct {
        int prepare;
        int dialog;
        bool result;
    } rows[] = {{-1, 1, true}, {0, 1, false}, {1, 0, false}, {1, -1, true}, {1, 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.prepare << " " << row.dialog);
        Forget("image");
        c.prepareAnswer = row.prepare;
        c.dialogAnswer = row.dialog;
        EXPECT_EQ(batch->ExecuteBatch(document), row.result);
        EXPECT_EQ(Steps("image").find("Prepare batch=handle\n"), 0u) << Steps("image");
        EXPECT_EQ(document->history.GetCount(), 0);
        EXPECT_EQ(main.runningImageProcess, nullptr);
    }
    EXPECT_TRUE(batch->ExecuteBatch(nullptr));
    EXPECT_TRUE(batch->BatchDispose());
    EXPECT_EQ(image->batchHandle, nullptr);
}

// The bases' own answers where a process does not give its own.
TEST_F(PluginProcessTest, TheBasesDefaults)
{
    ImageProcess wholeImage(1);
    LayerProcess oneLayer(2);
    FilterProcess plainFilter(3);
    EXPECT_EQ(wholeImage.GetCategory(), kCategoryImage);
    EXPECT_EQ(oneLayer.GetCategory(), kCategoryLayer);
    EXPECT_EQ(plainFilter.GetCategory(), kCategoryFilter);
    for (CommandProcess* process : {static_cast<CommandProcess*>(&wholeImage), static_cast<CommandProcess*>(&oneLayer),
                                    static_cast<CommandProcess*>(&plainFilter)}) {
        EXPECT_FALSE(process->IsBatchEnabled());
        EXPECT_EQ(process->BatchPrepare(nullptr), 0);
        EXPECT_FALSE(process->BatchDispose());
        EXPECT_TRUE(process->IsCommitRequired());
    }
    EXPECT_EQ(wholeImage.Prepare(30, 20, 4, 1, -1, 0, 0, 1), 1);
    EXPECT_EQ(wholeImage.width, 30);
    EXPECT_EQ(wholeImage.height, 20);
    EXPECT_EQ(wholeImage.layerCount, 4);
    EXPECT_EQ(wholeImage.interactive, 1);
    EXPECT_EQ(oneLayer.Prepare(30, 20, 4, -1, nullptr), 1);
    EXPECT_EQ(oneLayer.layerCount, 4);
    const char block[3] = {'a', 'b', 'c'};
    EXPECT_EQ(plainFilter.Prepare(30, 20, 4, 3, block), 1);
    EXPECT_EQ(plainFilter.width, 30);
    EXPECT_EQ(plainFilter.parameterLength, 3);
    EXPECT_EQ(plainFilter.parameters, block);
    double sx = 1.0, sy = 1.0;
    plainFilter.AdjustScale(&sx, &sy);
    EXPECT_EQ(sx, 1.0);
}

// The repeat hands the filter the block it stored last; the re-use and the menu hand it none, even
// with a block stored. A second store in one dialog replaces the first.
TEST_F(PluginProcessTest, TheRepeatCommandsHandTheFilterItsStoredBlock)
{
    FakePluginControl& c = Fake("filter");
    ASSERT_NO_FATAL_FAILURE(Start("[Filter0]\nFile=fake_filter.dll;blur\n", {0xFF102030}));
    ASSERT_NE(filter, nullptr);
    RepeatFilterProcess again(32942);
    RepeatFilterProcess afresh(33016);
    EXPECT_FALSE(again.IsBatchEnabled());
    c.prepareAnswer = 1;
    c.dialogAnswer = 1;
    c.storeCount = 1;
    c.storeLength = 12;
    std::memcpy(c.storeBytes, "abcdefghijkl", 12);

    EXPECT_EQ(filter->Execute(document), 0);
    EXPECT_EQ(c.parameterLength, -1);
    EXPECT_TRUE(c.blockNull);
    EXPECT_EQ(main.lastFilterId, kFilterId);

    c.storeCount = 0;
    EXPECT_EQ(again.Execute(document), 0);
    EXPECT_EQ(c.parameterLength, 12);
    EXPECT_FALSE(c.blockNull);
    EXPECT_EQ(std::string(c.parameterBytes, 12), "abcdefghijkl");

    for (CommandProcess* fresh : {static_cast<CommandProcess*>(&afresh), static_cast<CommandProcess*>(filter)}) {
        EXPECT_EQ(fresh->Execute(document), 0);
        EXPECT_EQ(c.parameterLength, -1);
        EXPECT_TRUE(c.blockNull);
    }

    c.storeCount = 2;
    Forget("filter");
    EXPECT_EQ(filter->Execute(document), 0);
    EXPECT_EQ(Steps("filter"), "Prepare length=-1 batch=null\nstore 1\nstore 1\nDispose handle\n");
    c.storeCount = 0;
    EXPECT_EQ(again.Execute(document), 0);
    EXPECT_EQ(std::string(c.parameterBytes, 12), "bbcdefghijkl");
    main.commands.RemoveAll(); // the repeat finds no filter any more
    EXPECT_EQ(again.Execute(document), -1);
    if (main.lastFilterParams)
        GlobalFree(main.lastFilterParams);
    main.lastFilterParams = nullptr;
    delete filter;
}

// In a batch the store is refused and the stored block stays; the batch answer is false only when
// Prepare or Dialog failed, and no history entry is made.
TEST_F(PluginProcessTest, ABatchRunKeepsTheStoredBlockAndAnswersForFailuresOnly)
{
    FakePluginControl& c = Fake("filter");
    ASSERT_NO_FATAL_FAILURE(Start("[Filter0]\nFile=fake_filter.dll;blur\n", {0xFF102030}));
    ASSERT_NE(filter, nullptr);
    c.prepareAnswer = 1;
    c.dialogAnswer = 1;
    c.storeCount = 1;
    c.storeLength = 3;
    std::memcpy(c.storeBytes, "abc", 3);
    ASSERT_EQ(filter->Execute(document), 0);
    const int entries = document->history.GetCount();

    c.storeBytes[0] = 'x';
    Forget("filter");
    EXPECT_TRUE(filter->ExecuteBatch(document));
    EXPECT_EQ(Steps("filter"), "Prepare length=-1 batch=null\nstore 0\nDispose handle\n");
    ASSERT_NE(main.lastFilterParams, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(main.lastFilterParams)), 3), "abc");
    GlobalUnlock(main.lastFilterParams);
    EXPECT_EQ(main.lastFilterId, kFilterId);

    c.storeCount = 0;
    c.dialogApplies = 1;
    PaintWith(c, 0xFF00, 0, 0);
    const struct {
        int prepare;
        int dialog;
        bool result;
    } rows[] = {{-1, 1, true}, {0, 1, false}, {1, 0, false}, {1, -1, true}, {1, 1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.prepare << " " << row.dialog);
        c.prepareAnswer = row.prepare;
        c.dialogAnswer = row.dialog;
        EXPECT_EQ(filter->ExecuteBatch(document), row.result);
        EXPECT_EQ(document->history.GetCount(), entries);
        EXPECT_EQ(main.runningFilter, nullptr);
    }
    EXPECT_EQ(filter->ExecuteBatch(nullptr), true);
    if (main.lastFilterParams)
        GlobalFree(main.lastFilterParams);
    main.lastFilterParams = nullptr;
}

// A clone prepared for a batch keeps its batch handle to itself: the command in the table runs with
// none.
TEST_F(PluginProcessTest, ACloneKeepsItsBatchHandle)
{
    FakePluginControl& c = Fake("filter");
    ASSERT_NO_FATAL_FAILURE(Start("[Filter0]\nFile=fake_filter.dll;blur\n", {0xFF102030}));
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->IsBatchEnabled());
    c.prepareAnswer = 1;
    std::unique_ptr<CommandProcess> clone(filter->Clone());
    auto* batch = dynamic_cast<PluginFilterProcess*>(clone.get());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->plugin, filter->plugin);
    EXPECT_EQ(batch->id, kFilterId);
    EXPECT_EQ(batch->BatchPrepare(nullptr), 1);
    EXPECT_NE(batch->batchHandle, nullptr);
    EXPECT_EQ(filter->batchHandle, nullptr);
    std::unique_ptr<CommandProcess> again(batch->Clone());
    EXPECT_EQ(dynamic_cast<PluginFilterProcess*>(again.get())->batchHandle, nullptr) << "a clone starts without one";

    Forget("filter");
    c.dialogAnswer = -1;
    EXPECT_TRUE(batch->ExecuteBatch(document));
    EXPECT_EQ(filter->Execute(document), -1);
    EXPECT_EQ(Steps("filter"),
              "Prepare length=-1 batch=handle\nDispose handle\nPrepare length=-1 batch=null\nDispose handle\n");
    EXPECT_TRUE(batch->BatchDispose());
    EXPECT_EQ(batch->batchHandle, nullptr);
}

// A filter that hands its image back through its readers: above 0 its layers go in above the
// insert position (one undo takes them out again), below 0 they become a new document, which the
// main window shows (without a frame here: 16). Without readers the same answer fails the
// application.
TEST_F(PluginProcessTest, AFilterHandsItsLayersBackThroughItsReaders)
{
    FakePluginControl& c = Fake("filter");
    FakePluginControl& bare = Fake("filter_bare");
    ASSERT_NO_FATAL_FAILURE(Start("[Filter0]\nFile=fake_filter.dll;blur\n[Filter1]\nFile=fake_filter_bare.dll;bare\n", {0xFF102030}));
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->CanRead());
    EXPECT_FALSE(filter->HasLayerSupport());
    LayerObject* original = document->layers[0];
    ApplyOnce(c, 1);
    c.executeAnswer = 1;
    c.newLayer = 1;
    c.imageSource = 1;
    c.imageWidth = 3;
    c.imageHeight = 2;
    c.imageLayers = 2;
    c.layerColours[0] = 0xFF00FF00;
    c.layerColours[1] = 0xFF0000FF;

    EXPECT_EQ(filter->Execute(document), 0);
    EXPECT_EQ(CountOf(Calls("filter"), "FilterPluginExecute blur\n"), 0u) << "the second version only";
    ASSERT_EQ(document->layers.GetCount(), 3);
    EXPECT_EQ(S(document->layers[0]->GetName()), "layer0");
    EXPECT_EQ(S(document->layers[1]->GetName()), "layer1");
    EXPECT_EQ(LayerPixel(document->layers[1], 2, 1), 0xFF0000FFu);
    EXPECT_EQ(document->layers[2], original);
    EXPECT_EQ(document->history.GetCount(), 1);
    document->Undo();
    ASSERT_EQ(document->layers.GetCount(), 1);
    EXPECT_EQ(document->layers[0], original);

    c.imageSource = -1;
    Forget("filter");
    EXPECT_EQ(filter->Execute(document), 16);
    EXPECT_NE(Calls("filter").find("LoaderPluginGetLayerPixel blur\n"), std::string::npos) << Calls("filter");
    ASSERT_EQ(document->layers.GetCount(), 1);
    EXPECT_EQ(document->layers[0], original);

    auto* without = dynamic_cast<PluginFilterProcess*>(main.FindCommand(kFilterId + 10));
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(without->CanRead());
    bare.prepareAnswer = 1;
    bare.dialogApplies = 1;
    bare.dialogAnswer = 0;
    bare.executeAnswer = 1;
    bare.imageSource = 1;
    EXPECT_EQ(without->Execute(document), 15);
    EXPECT_EQ(document->layers.GetCount(), 1);
    EXPECT_TRUE(boxes().empty());
}

namespace {

// The main window as a bare MDI frame, binding the fakes of the test's plug-in folder: a made
// document is shown there as a window of its own.
class PluginFrameTest : public PluginRunTest {
protected:
    void SetUp() override
    {
        PluginRunTest::SetUp();
        ASSERT_TRUE(ShowDialogFrame(frame, info));
        frame.heap = &heap;
        frame.programDirectory = Folder();
        theMainWindow = &frame;
    }
    void TearDown() override
    {
        for (DocumentWindow* document : documents)
            delete document;
        documents.clear();
        if (frame.GetHandle() && IsWindow(frame.GetHandle()))
            DestroyWindow(frame.GetHandle());
        PumpMessages();
        frame.DeleteCommandsAndPlugins();
        frame.heap = nullptr;
        PluginRunTest::TearDown();
    }

    DialogFrame frame;
    KRWin32MDIWindowCreateInfo info;
};

int CountDocuments(HWND client)
{
    int count = 0;
    for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        count++;
    return count;
}

} // namespace

// A filter that answers its image source below 0 gives a new document of the layers its readers
// describe, which the main window shows; the document it ran on stays as it was.
TEST_F(PluginFrameTest, AFilterImageBelowZeroBecomesANewDocument)
{
    ScriptLoader(3, 2, {0xFF102030});
    FakePluginControl& c = Fake("filter");
    c.prepareAnswer = 1;
    c.dialogApplies = 1;
    c.dialogAnswer = 1;
    c.executeAnswer = 1;
    c.imageSource = -1;
    c.imageWidth = 5;
    c.imageHeight = 4;
    c.imageLayers = 2;
    c.layerColours[0] = 0xFF00FF00;
    c.layerColours[1] = 0xFF0000FF;
    WriteIni("[File]\nFile0=fake_loader.dll;in\n[Filter0]\nFile=fake_filter.dll;blur\n");
    ASSERT_EQ(frame.LoadPlugins(), 1);
    int code = -1;
    DocumentWindow* document = frame.LoadDocument(code, File("a.fk").c_str(), -1, false);
    ASSERT_NE(document, nullptr) << code;
    documents.push_back(document);
    CommandProcess* filter = frame.FindCommand(300);
    ASSERT_NE(filter, nullptr);
    HWND client = FindWindowExW(frame.GetHandle(), nullptr, L"MDIClient", nullptr);
    ASSERT_NE(client, nullptr);
    const int before = CountDocuments(client);

    EXPECT_EQ(filter->Execute(document), 0);
    ASSERT_EQ(CountDocuments(client), before + 1);
    auto* made = dynamic_cast<DocumentWindow*>(frame.GetActiveDocument());
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made, document);
    EXPECT_EQ(made->width, 5);
    EXPECT_EQ(made->height, 4);
    ASSERT_EQ(made->layers.GetCount(), 2);
    EXPECT_EQ(LayerPixel(made->layers[1], 4, 3), 0xFF0000FFu);
    ASSERT_EQ(document->layers.GetCount(), 1);
    EXPECT_EQ(LayerPixel(document->layers[0], 1, 1), 0xFF102030u);
    EXPECT_EQ(document->history.GetCount(), 0);
}
