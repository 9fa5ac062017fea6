/*
 * Tests the colour palette on three levels: the text palette's parser and formatter by themselves,
 * the binary Palette.dat, and the open window driven by mouse, button and menu messages. The file
 * is read when a window opens and written back when it closes after a change or without a file, so
 * the scopes around the window pointers set the order of reading and writing. Questions to the
 * user are answered from fixture fields, which have to be set before the command that asks.
 * Entries are addressed by index first and tab second.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PictureListTestSupport.h"
#include "app/panels/PaletteDialog.h"
#include "foundation/ui/KRWin32DialogTextItem.h"

namespace {

using WindowPtr = PanelPtr<PaletteDialog>;

// The first id belongs to the menu of a tab; the two swatch ids, in this order, make up the whole
// menu of a swatch.
constexpr int kTabDelete = 32906;
constexpr int kSwatchRename = 33010;
constexpr int kSwatchDelete = 32902;

// Sixteen bytes: two four-byte tags, the version and the number of tabs. Tests compare the start
// of a written file with this.
FileBytes PaletteHeader(uint32_t version, int32_t tabs)
{
    FileBytes file;
    file.Tag("KRo2").Tag("PAle").I32(int32_t(version)).I32(tabs);
    return file;
}

// Copied into a vector so that a failed comparison prints the colours.
std::vector<uint32_t> Colors(const PaletteText& text)
{
    std::vector<uint32_t> colors;
    for (int i = 0; i < text.colors.GetCount(); i++)
        colors.push_back(text.colors[i]);
    return colors;
}

class PaletteDialogTest : public PictureListTest {
protected:
    WindowPtr OpenWindow()
    {
        WindowPtr window(PaletteDialog::Open(&main));
        EXPECT_NE(window, nullptr);
        return window;
    }

    static std::string Label(PaletteDialog& window)
    {
        char text[128] = {};
        GetWindowTextA(GetDlgItem(window.GetDialogHandle(), PaletteDialog::kLabelId), text, sizeof(text));
        return text;
    }

    // Calls the handler directly instead of moving the mouse, so the cell may also lie past the
    // last swatch.
    static void Hover(PaletteDialog& window, int cell)
    {
        window.OnItemNotify(window.GetDialogHandle(), PaletteDialog::kListId, 8, cell, 0, 0, 0);
    }

    static void Press(PaletteDialog& window, int button)
    {
        // SendMessage returns after the command has run, including its question for a name, so
        // nameAnswer must be set beforehand.
        SendMessageA(window.GetDialogHandle(), WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     LPARAM(GetDlgItem(window.GetDialogHandle(), button)));
    }
};

} // namespace

// The text palette's reader takes what it can: a "#" and six digits of either case make a colour,
// the bracketed header names the tab.
TEST(PaletteTextTest, ParsesLeniently)
{
    // The limit counts the bytes between the brackets: 20 still make a tab name, while 21 leave
    // the tab unnamed. The colour after the header is read in both cases.
    const std::string long21 = "[" + std::string(21, 'n') + "]#000001";
    const std::string long20 = "[" + std::string(20, 'n') + "]#000001";
    const std::string longRun = "[" + std::string(5000, 'n') + "]";
    // Colours come out opaque, so "#a0b1c2" gives 0xFFA0B1C2. The sixth digit completes a colour
    // and a seventh is skipped, whereas five digits give nothing. In the kana case 0x5D is the
    // code of "]" but belongs to a two-byte character, so it must not close the header.
    const struct {
        const char* name;
        std::string text;
        std::string tab;
        std::vector<uint32_t> colors;
    } cases[] = {
        {"header and both cases", "[色]\n#a0b1c2\n#A0B1C2\n", "色", {0xFFA0B1C2, 0xFFA0B1C2}},
        {"five digits", "[x]\n#a0b1c\n", "x", {}},
        {"seven digits", "[x]\n#a0b1c2d\n", "x", {0xFFA0B1C2}},
        {"no header", "#010203 #040506", "", {0xFF010203, 0xFF040506}},
        {"nested brackets", "[a[b]c]#000000", "a[b]c", {0xFF000000}},
        {"21 bytes in the header", long21, "", {0xFF000001}},
        {"20 bytes in the header", long20, std::string(20, 'n'), {0xFF000001}},
        {"a header without end", longRun, "", {}},
        {"a header alone", "[only]", "only", {}},
        {"a new # drops the open colour", "#12#345678", "", {0xFF345678}},
        {"digits without #", "123456", "", {}},
        {"a kana whose second byte is a bracket", "[\x83\x5D]#000001", "\x83\x5D", {0xFF000001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaletteText text;
        ParsePaletteText(reinterpret_cast<const uint8_t*>(c.text.data()), int64_t(c.text.size()), text);
        // Without a header the name may have no data, and a std::string must not be built from a
        // null pointer.
        EXPECT_EQ(std::string(text.name.GetData() ? text.name.GetData() : ""), c.tab);
        EXPECT_EQ(Colors(text), c.colors);
    }
}

TEST(PaletteTextTest, WritesNameAndLowercaseLines)
{
    KRArray<RegisterPalette> swatches;
    // Neither the swatch name nor the alpha reaches the text: this entry becomes just "#000000".
    swatches.Add(RegisterPalette(KRString("黒"), 0xFF000000));
    swatches.Add(RegisterPalette(KRString(""), 0xFFA0B1C2));
    const KRString text = FormatPaletteText(KRString("標準"), swatches);
    EXPECT_EQ(std::string(text.GetData(), size_t(text.GetLength())), "[標準]\n#000000\n#a0b1c2\n");
}

// Without "Palette.dat" the window starts with the 47 standard swatches and writes them at shut-down.
TEST_F(PaletteDialogTest, MissingFileGivesTheStandardPalette)
{
    {
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"標準"}));
        ASSERT_EQ(window->GetEntryCount(0), 47);
        EXPECT_EQ(window->GetEntry(0, 0)->color, 0xFF000000u);
        EXPECT_EQ(window->GetEntry(1, 0)->color, 0xFF0000FFu);
        EXPECT_EQ(window->GetEntry(2, 0)->color, 0xFFFF0000u);
        EXPECT_EQ(window->GetEntry(6, 0)->color, 0xFFFFFF00u);
        // The same yellow as entry 6: equal colours are kept as separate swatches.
        EXPECT_EQ(window->GetEntry(19, 0)->color, 0xFFFFFF00u);
        EXPECT_EQ(window->GetEntry(46, 0)->color, 0xFFCCFFCCu);
        EXPECT_TRUE(window->GetEntry(10, 0)->name.IsEmpty());
    }
    const std::vector<uint8_t> written = ReadBytes(SettingsFile("Palette.dat"));
    ASSERT_GE(written.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 16), PaletteHeader(1, 1).bytes);
    // After the header come the length of the tab name, its four bytes and the swatch count. Each
    // unnamed swatch then takes 8 bytes, a zero name length and a colour, which makes 16 + 12 +
    // 376 = 404.
    EXPECT_EQ(written.size(), 16u + 4 + 4 + 4 + 47 * 8);
}

// Version 0 swatches have no names and are written back as version 1 after a change only; a swatch
// name over 32 bytes ends the reading.
TEST_F(PaletteDialogTest, ReadsBothVersions)
{
    // A version 0 swatch is the bare colour, four bytes, with no name length before it.
    const FileBytes version0 = PaletteHeader(0, 1).Name("old").I32(2).I32(int32_t(0xFF102030)).I32(int32_t(0xFF405060));
    WriteBytes(SettingsFile("Palette.dat"), version0.bytes);
    {
        WindowPtr window = OpenWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"old"}));
        ASSERT_EQ(window->GetEntryCount(0), 2);
        EXPECT_EQ(window->GetEntry(1, 0)->color, 0xFF405060u);
    }
    // Opening and closing without a change leaves the old file byte for byte, still version 0.
    EXPECT_EQ(ReadBytes(SettingsFile("Palette.dat")), version0.bytes);
    {
        WindowPtr window = OpenWindow();
        // Adding a swatch counts as a change, so closing this window writes the file in the new
        // version.
        window->AddEntry(RegisterPalette(KRString("空"), 0xFFA0B1C2), 0);
    }
    const std::vector<uint8_t> written = ReadBytes(SettingsFile("Palette.dat"));
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 16), PaletteHeader(1, 1).bytes);

    // In version 1 the name precedes the colour. The first swatch has an empty name and
    // 0xFF000001; the second has a name of 33 bytes, one over the limit, so reading stops there
    // and one entry remains.
    const FileBytes longName = PaletteHeader(1, 1).Name("t").I32(2).I32(0).I32(int32_t(0xFF000001)).Name(
        std::string(33, 'n')).I32(0);
    WriteBytes(SettingsFile("Palette.dat"), longName.bytes);
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->GetEntryCount(0), 1);
}

// The label shows the swatch under the pointer, with its name when it has one, and empties off
// the swatches; a click makes the swatch the active colour.
TEST_F(PaletteDialogTest, HoverShowsTheSwatchAndAClickPicksIt)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    // The standard swatches fill 0 to 46, so the two added here are 47 and 48, and 49 is the first
    // empty cell.
    window->AddEntry(RegisterPalette(KRString("空"), 0xFFA0B1C2), 0);
    window->AddEntry(RegisterPalette(KRString(""), 0xFFA0B1C2), 0);
    Hover(*window, 47);
    EXPECT_EQ(Label(*window), "#A0B1C2：空");
    Hover(*window, 48);
    EXPECT_EQ(Label(*window), "#A0B1C2");
    Hover(*window, 49);
    EXPECT_EQ(Label(*window), "");

    // With index 1 active the picked colour must land in colors[1]; cell 2 is the red of the
    // standard palette.
    colorWindow.activeIndex = 1;
    MouseOnCell(*window, 2, WM_LBUTTONDOWN);
    MouseOnCell(*window, 2, WM_LBUTTONUP);
    EXPECT_EQ(colorWindow.colors[1], 0xFFFF0000u);
    EXPECT_EQ(window->GetSelectedEntry(0), 2);
}

// The two buttons add the active (1257) or the other (1256) colour under a name of up to 32 bytes;
// a cancelled name adds nothing.
TEST_F(PaletteDialogTest, AddColourButtonsAskForAName)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    colorWindow.colors[0] = 0xFF112233;
    colorWindow.colors[1] = 0xFF445566;
    colorWindow.activeIndex = 0;
    // Null stands for a cancelled question, unlike the empty string below, which is an accepted
    // answer and adds a swatch without a name.
    nameAnswer = nullptr;
    Press(*window, PaletteDialog::kAddActiveId);
    EXPECT_EQ(askedName.prompt, "名前を入力してください");
    EXPECT_EQ(askedName.minLength, -1);
    EXPECT_EQ(askedName.maxLength, 32);
    EXPECT_EQ(window->GetEntryCount(0), 47);
    nameAnswer = "a";
    Press(*window, PaletteDialog::kAddActiveId);
    nameAnswer = "";
    // Index 0 is active, so the other colour is the one at index 1.
    Press(*window, PaletteDialog::kAddOtherId);
    ASSERT_EQ(window->GetEntryCount(0), 49);
    EXPECT_EQ(window->GetEntry(47, 0)->color, 0xFF112233u);
    EXPECT_EQ(std::string(window->GetEntry(47, 0)->name.GetData()), "a");
    EXPECT_EQ(window->GetEntry(48, 0)->color, 0xFF445566u);
    // The list control's items have to keep step with the entries, or cells and swatches would no
    // longer match.
    EXPECT_EQ(window->GetList()->items.GetCount(), 49);
}

// A swatch goes without asking; a tab is deleted only after the box.
TEST_F(PaletteDialogTest, DeletingASwatchAsksNothing)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    // A second tab, so that one is left to check after the first has been deleted.
    window->InsertTab("two", -1);
    MouseOnCell(*window, 3, WM_RBUTTONDOWN);
    EXPECT_EQ(openedMenu.ids, (std::vector<int>{kSwatchRename, kSwatchDelete}));
    Choose(*window, kSwatchDelete);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window->GetEntryCount(0), 46);
    // The entries behind the deleted one move up, so index 3 now holds the green that was at index
    // 4.
    EXPECT_EQ(window->GetEntry(3, 0)->color, 0xFF00FF00u);
    RightClickTab(*window, 0);
    // 6 is IDYES, the answer that lets the deletion go ahead.
    boxAnswer = 6;
    Choose(*window, kTabDelete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "「標準」タブを削除しますか？");
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"two"}));
}

// A tab written as a text palette reads back as the same colours, after the menu's tab.
TEST_F(PaletteDialogTest, TextPaletteRoundTrip)
{
    WindowPtr window = OpenWindow();
    ASSERT_TRUE(window);
    const std::string path = SettingsFile("standard.pld");
    RightClickTab(*window, 0);
    // Stands for the file chosen in the dialog and serves both commands: 32984 writes the tab
    // there and 32983 reads the same file back.
    dialogAnswer = path;
    Choose(*window, 32984);
    EXPECT_EQ(dialogProposal, "標準.pld");
    const std::vector<uint8_t> text = ReadBytes(path);
    ASSERT_GE(text.size(), 16u);
    EXPECT_EQ(std::string(text.begin(), text.begin() + 15), "[標準]\n#000000\n");
    Choose(*window, 32983);
    EXPECT_EQ(TabNames(*window), (std::vector<std::string>{"標準", "標準"}));
    // The menu was opened on tab 0, so the new tab goes in at 1 and is the one shown.
    EXPECT_EQ(window->GetShownTab(), 1);
    ASSERT_EQ(window->GetEntryCount(1), 47);
    // Colours alone are compared, since the text format carries no swatch names.
    for (int i = 0; i < 47; i++)
        EXPECT_EQ(window->GetEntry(i, 1)->color, window->GetEntry(i, 0)->color) << i;
}
