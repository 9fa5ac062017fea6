#include <cstring>
#include <string>

#include "PluginRunSupport.h"
#include "app/plugin_host/PluginImageLoader.h"

namespace {

class PluginFormatTest : public PluginRunTest {
protected:
    PluginImageLoader* Loader()
    {
        return main.loaders.GetCount() ? dynamic_cast<PluginImageLoader*>(main.loaders[0]) : nullptr;
    }
    // The saver of the library named in the entry, "fake_<variant>.dll;out".
    PluginImageSaver* Saver()
    {
        for (int i = 0; i < main.savers.GetCount(); i++) {
            if (S(main.savers[i]->GetDescription()) == "out")
                return dynamic_cast<PluginImageSaver*>(main.savers[i]);
        }
        return nullptr;
    }
    int SaverIndex() { return Saver() ? Saver()->GetOwnSaverIndex() : -1; }
};

} // namespace

// A library of reader level 1 opens its image through the read side, and its dispose ends the read
// with the file's handle.
TEST_F(PluginFormatTest, ALevelOneLoaderOpensItsImage)
{
    ScriptLoader(3, 2, {0xFF102030});
    Bind("[File]\nFile0=fake_loader.dll;in\n");
    PluginImageLoader* loader = Loader();
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->HasLayerSupport());
    EXPECT_FALSE(loader->HasPathSupport());
    EXPECT_FALSE(loader->CanOpenMemory());

    int code = -1;
    DocumentWindow* document = Open("a.fk", code);
    ASSERT_NE(document, nullptr) << code;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(document->width, 3);
    EXPECT_EQ(document->height, 2);
    ASSERT_EQ(document->layers.GetCount(), 1);
    EXPECT_EQ(S(document->layers[0]->GetName()), "layer0");
    EXPECT_EQ(LayerPixel(document->layers[0], 2, 1), 0xFF102030u);
    EXPECT_EQ(Steps("loader"), "LoaderDispose handle\n");
    EXPECT_EQ(loader->handle, nullptr);
    EXPECT_TRUE(boxes().empty()) << "the adapter shows nothing";
}

// Open reports 1, 0 or -1 as the library's handle and cancelled flag say; the load turns them into
// message 3 or nothing, and the dispose runs every time. A path brush, which a level-1 reader cannot
// describe, fails the load.
TEST_F(PluginFormatTest, AFailedOrCancelledOpenAndAPathBrushEndTheLoad)
{
    ScriptLoader(3, 2, {0xFF102030});
    Bind("[File]\nFile0=fake_loader.dll;in\n");
    FakePluginControl& c = Fake("loader");
    const struct {
        const char* name;
        int prepare;
        int brushes;
        int code;
    } rows[] = {{"cancelled", -1, 0, -1}, {"failed", 0, 0, 3}, {"path brush", 1, 1, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Forget("loader");
        c.prepareAnswer = row.prepare;
        c.pathBrushes = row.brushes;
        int code = 0;
        EXPECT_EQ(Open("a.fk", code), nullptr);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(Steps("loader"), row.prepare > 0 ? "LoaderDispose handle\n" : "LoaderDispose null\n");
    }
    EXPECT_TRUE(boxes().empty());
}

// Without the memory reader OpenMemory calls nothing; Close without an open file still hands the
// library its null handle.
TEST_F(PluginFormatTest, OpenMemoryWithoutTheMemoryReaderAndCloseWithoutAFile)
{
    Fake("loader");
    Bind("[File]\nFile0=fake_loader.dll;in\n");
    PluginImageLoader* loader = Loader();
    ASSERT_NE(loader, nullptr);
    Forget("loader");
    const char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(loader->OpenMemory(data, 4), 0);
    EXPECT_EQ(Calls("loader"), "");
    EXPECT_TRUE(loader->Close());
    EXPECT_EQ(Calls("loader"), "LoaderPluginDispose in\n");
    EXPECT_EQ(Steps("loader"), "LoaderDispose null\n");

    PluginImageLoader orphan(nullptr);
    EXPECT_EQ(orphan.Open("a.fk", 0), 0);
    EXPECT_FALSE(orphan.Close());
    EXPECT_FALSE(orphan.GetLayerPixel(0, -1, nullptr));
    EXPECT_EQ(orphan.GetDescription().GetLength(), 0);
}

// A library that leaves the layer mode at 1 gets the image flattened into layer 0 as the layer
// itself, then the dispose with commit; outside a batch its batch handle is null.
TEST_F(PluginFormatTest, ASaverLeavingLayerModeOneGetsOneFlattenedLayer)
{
    ScriptLoader(3, 2, {0xFF102030, 0xFF405060});
    Fake("file2").prepareAnswer = 1;
    Bind("[File]\nFile0=fake_loader.dll;in\nFile1=fake_file2.dll;out\n");
    int code = -1;
    DocumentWindow* document = Open("a.fk", code);
    ASSERT_NE(document, nullptr) << code;
    ASSERT_EQ(document->layers.GetCount(), 2);

    EXPECT_EQ(main.SaveDocument(document, File("b.fk").c_str(), SaverIndex()), 0);
    EXPECT_EQ(Steps("file2"), "SaverPrepare batch=null\nSetLayerPixel2 0 -1 ff102030\nSaverDispose handle commit=1\n");
    EXPECT_EQ(CountOf(Calls("file2"), "SaverPluginPrepare out\n"), 1u);
    EXPECT_EQ(Saver()->handle, nullptr);
    EXPECT_FALSE(Saver()->layeredRequest);
}

// Asking for the layers and sub-layers needs writer level 2: without it Begin fails before anything
// is written, the dispose still runs (without commit) and the save reports message 4. A cancelled
// prepare reports nothing.
TEST_F(PluginFormatTest, LayersAskedForWithoutWriterLevelTwoFailTheSave)
{
    ScriptLoader(3, 2, {0xFF102030});
    FakePluginControl& saver = Fake("saver");
    saver.prepareAnswer = 1;
    saver.setLayerMode = 1;
    saver.layerMode = -1;
    Bind("[File]\nFile0=fake_loader.dll;in\nFile1=fake_saver.dll;out\n");
    int code = -1;
    DocumentWindow* document = Open("a.fk", code);
    ASSERT_NE(document, nullptr) << code;

    EXPECT_EQ(main.SaveDocument(document, File("b.fk").c_str(), SaverIndex()), 4);
    EXPECT_EQ(Steps("saver"), "SaverPrepare batch=null\nSaverDispose handle commit=0\n");
    EXPECT_TRUE(Saver()->layeredRequest);

    Forget("saver");
    saver.prepareAnswer = -1;
    EXPECT_EQ(main.SaveDocument(document, File("b.fk").c_str(), SaverIndex()), -1);
    EXPECT_EQ(Steps("saver"), "SaverPrepare batch=null\nSaverDispose null commit=0\n");
    EXPECT_TRUE(boxes().empty());
}

// The second prepare receives the text of the document's side-car ".ini" file; a library with the
// first only is called without it.
TEST_F(PluginFormatTest, OnlyTheSecondPrepareGetsTheOptionText)
{
    ScriptLoader(3, 2, {0xFF102030});
    Fake("file3").prepareAnswer = 1;
    Bind("[File]\nFile0=fake_loader.dll;in\nFile1=fake_file3.dll;out\n");
    int code = -1;
    DocumentWindow* document = Open("doc.fk", code);
    ASSERT_NE(document, nullptr) << code;
    File("doc.ini", "quality=80\r\n");

    EXPECT_EQ(main.SaveDocument(document, File("b.fk").c_str(), SaverIndex()), 0);
    EXPECT_STREQ(Fake("file3").optionText, "quality=80\r\n");
    EXPECT_EQ(CountOf(Calls("file3"), "SaverPluginPrepare2 out\n"), 1u);
    EXPECT_EQ(CountOf(Calls("file3"), "SaverPluginPrepare out\n"), 0u);
}

// Each write step calls the newest version the library exports and no other; the first pixel
// version, which has no sub-layer index, takes only a layer itself.
TEST_F(PluginFormatTest, WriteStepsCallTheNewestExportedVersionOnly)
{
    const struct {
        const char* variant;
        const char* calls;
    } rows[] = {
        {"saver", "SaverPluginSetInfo out\nSaverPluginSetLayerInfo out\nSaverPluginSetLayerPixel out\n"},
        {"file3", "SaverPluginSetInfo2 out\nSaverPluginSetPathBrush out\nSaverPluginSetLayerInfo2 out\n"
                  "SaverPluginSetSubLayerInfo3 out\nSaverPluginSetLayerPixel2 out\nSaverPluginSetLayerPixel2 out\n"
                  "SaverPluginSetPathCp out\nSaverPluginSetPathFill out\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.variant);
        main.DeleteCommandsAndPlugins();
        Fake(row.variant);
        Bind(std::string("[File]\nFile0=fake_") + row.variant + ".dll;out\n");
        PluginImageSaver* saver = Saver();
        ASSERT_NE(saver, nullptr);
        Forget(row.variant);
        const uint32_t pixels[1] = {0xFF000000};
        PluginPathBrushRecord brush = {};
        PluginPathCpRecord point = {};
        PluginPathFillRecord fill = {};
        int32_t wants = 0;
        saver->SetInfo(1, 1, 1, 0xFFFFFFFF, nullptr, 0);
        saver->SetPathBrush(0, &brush);
        saver->SetLayerInfo(0, "a", 0, 100, 1, 0, 0, 0, 0, 1);
        saver->SetSubLayerInfo(0, 0, "b", 0, 100, 1, 0, 0, 0, 0, 0, &wants);
        saver->SetLayerPixel(0, -1, pixels);
        EXPECT_EQ(saver->SetLayerPixel(0, 0, pixels), std::string(row.variant) == "file3");
        saver->SetPathCp(0, 0, 0, &point);
        saver->SetPathFill(0, 0, &fill);
        EXPECT_EQ(Calls(row.variant), row.calls);
    }
}

// The batch handle lives from BatchPrepare to BatchDispose and reaches every prepare between them.
TEST_F(PluginFormatTest, TheBatchHandleReachesThePreparesOfTheBatch)
{
    FakePluginControl& c = Fake("file3");
    Bind("[File]\nFile0=fake_file3.dll;out\n");
    PluginImageSaver* saver = Saver();
    ASSERT_NE(saver, nullptr);
    EXPECT_TRUE(saver->IsBatchEnabled());
    c.prepareAnswer = -1;
    EXPECT_EQ(saver->BatchPrepare(nullptr), -1);
    c.prepareAnswer = 0;
    EXPECT_EQ(saver->BatchPrepare(nullptr), 0);
    c.prepareAnswer = 1;
    EXPECT_EQ(saver->BatchPrepare(nullptr), 1);
    Forget("file3");
    int32_t mode = 1, keep = 0, threshold = 0;
    EXPECT_EQ(saver->Begin(File("b.fk").c_str(), &mode, &keep, &threshold, ""), 1);
    EXPECT_TRUE(saver->Finish(false));
    EXPECT_TRUE(saver->BatchDispose());
    EXPECT_EQ(saver->batchHandle, nullptr);
    EXPECT_EQ(Steps("file3"), "SaverPrepare batch=handle\nSaverDispose handle commit=0\n");
}
