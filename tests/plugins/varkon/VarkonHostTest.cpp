#include <string>

#include "../../app/plugin_host/PluginRunSupport.h"
#include "VarkonTestSupport.h"

namespace {

// The program's host binding the built library from a plug-in folder, as at start-up.
class VarkonHostTest : public PluginRunTest {
protected:
    void SetUp() override
    {
        PluginRunTest::SetUp();
        const std::string from = TestProgramFolder() + "..\\bin\\plugin\\varkon.dll";
        ASSERT_TRUE(CopyFileA(from.c_str(), PluginPath("varkon.dll").c_str(), FALSE)) << from;
        main.AddBuiltInFormats();
        Bind("[File]\nFile0=varkon.dll;bmp\nFile1=varkon.dll;jpeg\nFile2=varkon.dll;png\nFile3=varkon.dll;gif\n");
    }
};

} // namespace

// The four formats follow hdi and ov2 with their names and extensions, each able to read and write.
TEST_F(VarkonHostTest, TheHostListsTheFourFormatsAfterTheBuiltInOnes)
{
    struct Row {
        const char* name;
        const char* extension;
    } rows[] = {{"BMPファイル", "bmp"}, {"JPEGファイル", "jpg;jpeg"}, {"PNGファイル", "png"}, {"GIFファイル", "gif"}};
    ASSERT_EQ(main.loaders.GetCount(), 6);
    EXPECT_EQ(S(main.loaders[1]->GetExtension()), "ov2");
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(S(main.loaders[2 + i]->GetDescription()), rows[i].name) << i;
        EXPECT_EQ(S(main.loaders[2 + i]->GetExtension()), rows[i].extension) << i;
        EXPECT_GE(main.loaders[2 + i]->GetSaverIndex(), 0) << i;
    }
    EXPECT_EQ(main.FindLoader("a.JPEG", -1), main.loaders[3]);
}

// A BMP opens through the host into a one-layer document of its pixels.
TEST_F(VarkonHostTest, TheProgramOpensABmpThroughTheLibrary)
{
    VarkonImage image;
    image.width = 3;
    image.height = 2;
    image.pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF102030, 0xFFFFFFFF, 0xFF000000};
    const std::string path = temp.Path() + "\\picture.bmp";
    WriteBytes(path, Bmp24(image));
    int code = -1;
    DocumentWindow* document = main.LoadDocument(code, path.c_str(), -1, false);
    ASSERT_NE(document, nullptr) << code;
    documents.push_back(document);
    EXPECT_EQ(document->width, 3);
    EXPECT_EQ(document->height, 2);
    ASSERT_EQ(document->layers.GetCount(), 1);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(LayerPixel(document->layers[0], x, y), image.pixels[size_t(y * 3 + x)]) << x << "," << y;
    }
}

// A PNG declaring a side over 8192 is not opened: the host names the size (message 9).
TEST_F(VarkonHostTest, AnOversizedPngGivesTheSizeMessage)
{
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    const std::string path = temp.Path() + "\\big.png";
    WriteBytes(path, std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(8193) + be32(10) +
                         std::string("\x08\x06\0\0\0", 5) + be32(0));
    int code = -1;
    EXPECT_EQ(main.LoadDocument(code, path.c_str(), -1, false), nullptr);
    EXPECT_EQ(code, 9);
}
