/*
 * Runs the program twice in one temporary folder and checks the files it leaves behind at exit.
 * The bytes and write times taken after the first run are the reference for the second. Files are
 * read after Exit() has returned, because by then the process has ended. The brush list goes
 * through the program's own brush reader, while the palette and texture files are checked as raw
 * bytes.
 */
#include <string>
#include <vector>

#include "ProgramDriver.h"
#include "app/document/BrushObject.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

using namespace e2e;

class PanelFilesRunTest : public ProgramDriverTest {};

FILETIME LastWrite(const std::string& path)
{
    // Zeroed first, so a file that cannot be queried gives the zero time.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

struct ReadTab {
    std::string name;
    std::vector<std::string> brushes;
};

// The tabs of a brush list file after its header, as the brush reader takes them.
std::vector<ReadTab> ReadTabs(std::string bytes, int count)
{
    std::vector<ReadTab> tabs;
    KRMemoryFile* file = KROpenMemoryFile(bytes.data(), uint32_t(bytes.size()));
    // The 16 header bytes are an eight-character tag and two 32-bit numbers; the test compares
    // them separately.
    file->Skip(16);
    for (int t = 0; t < count; t++) {
        ReadTab tab;
        const int32_t length = file->ReadInt32(-1);
        // A name length outside 1 to 20 ends the reading, so fewer tabs come back and the caller's
        // size check shows it.
        if (length < 1 || length > 20)
            break;
        tab.name = file->ReadString(length).GetData();
        const int32_t brushes = file->ReadInt32(-1);
        for (int32_t i = 0; i < brushes && file->ok; i++) {
            BrushObject brush;
            // A brush that fails to read ends this tab only; the tab is still added with the
            // brushes read so far.
            if (!brush.Read(file, kBrushRecordVersion))
                break;
            tab.brushes.push_back(brush.GetName().GetData());
        }
        tabs.push_back(tab);
    }
    delete file;
    return tabs;
}

} // namespace

// A first run in an empty folder writes "BrushList.dat" with the two default tabs of twelve brushes
// "Palette.dat" with the 47 standard swatches and "Texture.dat" with one empty tab; a second run that
// changes nothing leaves the files' bytes and times alone.
TEST_F(PanelFilesRunTest, FirstRunWritesTheDefaultsAndAnIdleRunLeavesThem)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(WaitFor("the brush list",
                        [&] { return FindProcessWindow(program.Id(), nullptr, L"ブラシリスト") != nullptr; }));
    ASSERT_TRUE(Exit());
    const std::string written = TempFolder::ReadAll(File("BrushList.dat"));
    ASSERT_GE(written.size(), 16u);
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    EXPECT_EQ(written.substr(0, 16), std::string("KRo2BRls\x0e\0\0\0\x02\0\0\0", 16));
    const std::vector<ReadTab> tabs = ReadTabs(written, 2);
    ASSERT_EQ(tabs.size(), 2u);
    EXPECT_EQ(tabs[0].name, "円形");
    EXPECT_EQ(tabs[1].name, "ぼかし");
    ASSERT_EQ(tabs[0].brushes.size(), 12u);
    ASSERT_EQ(tabs[1].brushes.size(), 12u);
    EXPECT_EQ(tabs[0].brushes.front(), "円形1.0");
    EXPECT_EQ(tabs[1].brushes.back(), "ぼかし100.0");
    EXPECT_FALSE(TempFolder::Exists(File("BrushList.dat.bak")));
    const FILETIME firstWrite = LastWrite(File("BrushList.dat"));
    const std::string palette = TempFolder::ReadAll(File("Palette.dat"));
    ASSERT_EQ(palette.size(), 16u + 4 + 4 + 4 + 47 * 8);
    EXPECT_EQ(palette.substr(0, 16), std::string("KRo2PAle\x01\0\0\0\x01\0\0\0", 16));
    const FILETIME paletteWrite = LastWrite(File("Palette.dat"));
    const std::string textures = TempFolder::ReadAll(File("Texture.dat"));
    // 28 bytes: the header's 16, a name length of 4, two characters of two bytes each, and a zero
    // count.
    EXPECT_EQ(textures, std::string("KRo2TXls\x01\0\0\0\x01\0\0\0\x04\0\0\0標準\0\0\0\0", 28));
    const FILETIME textureWrite = LastWrite(File("Texture.dat"));

    // Lets the clock move on, so a rewrite would show in the file time.
    Sleep(50);
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(Exit());
    EXPECT_EQ(TempFolder::ReadAll(File("BrushList.dat")), written);
    const FILETIME secondWrite = LastWrite(File("BrushList.dat"));
    EXPECT_EQ(CompareFileTime(&firstWrite, &secondWrite), 0);
    EXPECT_EQ(TempFolder::ReadAll(File("Palette.dat")), palette);
    const FILETIME secondPaletteWrite = LastWrite(File("Palette.dat"));
    EXPECT_EQ(CompareFileTime(&paletteWrite, &secondPaletteWrite), 0);
    EXPECT_EQ(TempFolder::ReadAll(File("Texture.dat")), textures);
    const FILETIME secondTextureWrite = LastWrite(File("Texture.dat"));
    EXPECT_EQ(CompareFileTime(&textureWrite, &secondTextureWrite), 0);
}
