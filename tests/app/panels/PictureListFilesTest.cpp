/*
 * Checks that the tabbed list windows carry tab names with zero bytes through a read, a write and
 * a second read. For each pair of settings file and name, the test builds the file by hand, opens
 * the window on it, compares its tabs and written bytes, adds a tab and opens the window again.
 * The fixture takes names by their length, since a C string would stop at the first zero.
 */
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureListTestSupport.h"
#include "app/document/BrushObject.h"
#include "app/panels/BrushListDialog.h"
#include "app/panels/PaletteDialog.h"
#include "app/panels/TextureListDialog.h"

namespace {

using PanelWindowPtr = PanelPtr<PictureListPanel>;

struct ListFile {
    const char* settingsName;
    const char* tag;
    uint32_t version;
    std::function<PictureListPanel*(MainWindow*)> open;
};

class PictureListFilesTest : public PictureListTest {
protected:
    static std::string Bytes(const KRString& name)
    {
        return name.GetLength() > 0 ? std::string(name.GetData(), size_t(name.GetLength())) : std::string();
    }

    static std::vector<std::string> TabBytes(PictureListPanel& window)
    {
        std::vector<std::string> names;
        for (int i = 0; i < window.GetTabCount(); i++)
            names.push_back(Bytes(window.GetTabName(i)));
        return names;
    }
};

} // namespace

// A tab name may hold zero bytes (a damaged or foreign file): the tab keeps the bytes it was read
// with and is written back with them, so the next start reads the same tabs, the ones after it
// included, and the file needs no copy kept aside.
TEST_F(PictureListFilesTest, TabNamesWithZeroBytesAreWrittenBackAsRead)
{
    const ListFile files[] = {
        {"BrushList.dat", "BRls", uint32_t(kBrushRecordVersion),
         [](MainWindow* main) -> PictureListPanel* { return BrushListDialog::Open(main); }},
        {"Palette.dat", "PAle", 1, [](MainWindow* main) -> PictureListPanel* { return PaletteDialog::Open(main); }},
        {"Texture.dat", "TXls", 1,
         [](MainWindow* main) -> PictureListPanel* { return TextureListDialog::Open(main); }},
    };
    // The lengths are explicit because a std::string made from the literal alone would end at its
    // first zero.
    const struct {
        const char* name;
        std::string tab;
    } names[] = {
        {"a zero alone", std::string(1, '\0')},
        {"a zero at the start", std::string("\0ab", 3)},
        {"a zero inside", std::string("a\0b", 3)},
        {"a zero at the end", std::string("ab\0", 3)},
        {"twenty zeros", std::string(20, '\0')},
    };
    for (const auto& list : files) {
        for (const auto& c : names) {
            SCOPED_TRACE(std::string(list.settingsName) + ": " + c.name);
            const std::string path = SettingsFile(list.settingsName);
            // A copy left by an earlier row would fail the check further down.
            DeleteFileA((path + ".bak").c_str());
            FileBytes file;
            // Two tabs, each a length-prefixed name and a 32-bit zero. The name with a zero inside
            // becomes 3, 0, 0, 0, a, 0, b, so "after" is found only by honouring the length.
            file.Tag("KRo2").Tag(list.tag).I32(int32_t(list.version)).I32(2).Name(c.tab).I32(0).Name("after").I32(0);
            WriteBytes(path, file.bytes);
            {
                PanelWindowPtr window(list.open(&main));
                ASSERT_TRUE(window);
                EXPECT_EQ(TabBytes(*window), (std::vector<std::string>{c.tab, "after"}));
                // Called for its own checks, which compare the bar's text with the records up to
                // the first zero.
                TabNames(*window);
                EXPECT_EQ(Written([&](KRFile& out) { return window->WriteSettingsTo(out); }), file.bytes);
                // Seen after the reopening only if the changed list reached the file; PanelCloser
                // destroys this window when the block ends.
                window->InsertTab("new", -1);
            }
            EXPECT_FALSE(TempFolder::Exists(path + ".bak")) << "the file was read whole";
            PanelWindowPtr window(list.open(&main));
            ASSERT_TRUE(window);
            EXPECT_EQ(TabBytes(*window), (std::vector<std::string>{c.tab, "after", "new"}));
        }
    }
}
