/*
 * Tests that run LoadPlugins over small ini files and check what reaches the document menu:
 * captions, submenus, command ids, and the plug-in tables behind them. The fixture reads both
 * menus before loading, so a test can look only at the entries that came after. Ids tie the parts
 * together: the same number is expected on the menu item, in FindCommand and in the command list.
 * The later tests send the menu-opening message by hand to check enabling, and load a real filter
 * library in place of the fakes.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "PluginTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"

namespace {

class PluginMenuTest : public PluginFolderTest {
protected:
    void SetUp() override
    {
        PluginFolderTest::SetUp();
        CopyFake("image");
        CopyFake("filter");
        // Both baselines must be read before LoadPlugins runs, because Added tells old entries
        // from new ones by count alone.
        imageBefore = ReadMenu(ImageMenu());
        filterBefore = ReadMenu(FilterMenu());
    }
    // What LoadPlugins appended to a menu read before.
    static std::vector<MenuEntry> Added(HMENU menu, const std::vector<MenuEntry>& before)
    {
        std::vector<MenuEntry> now = ReadMenu(menu);
        // This relies on loading only appending: the menu must hold at least as many entries as
        // the baseline, since the first before.size() are skipped without being compared.
        return std::vector<MenuEntry>(now.begin() + static_cast<long>(before.size()), now.end());
    }

    std::vector<MenuEntry> imageBefore;
    std::vector<MenuEntry> filterBefore;
};

} // namespace

// A folder section becomes one submenu captioned with its value and group number, holding one item
// per library that bound, each captioned with its name and key number and carrying id 200 + 10 g + i.
TEST_F(PluginMenuTest, FolderSectionsBecomeOneSubmenuAtTheEndOfTheImageMenu)
{
    // Keys 0 and 4 name the same library, which shows that it can bind twice in one folder; key 2
    // names a file the set-up never copied. With g = 3 the ids are 200 + 30 + 0 = 230 and 200 + 30
    // + 4 = 234.
    WriteIni("[Image3]\nFolder=F\nFile0=fake_image.dll;zero\nFile2=missing.dll;two\nFile4=fake_image.dll;four\n");
    ASSERT_EQ(main.LoadPlugins(), 1);

    const std::vector<MenuEntry> added = Added(ImageMenu(), imageBefore);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(added[0].popup);
    EXPECT_EQ(added[0].text, L"F(&3)");
    // The new submenu is the last entry, so its position is the item count less one.
    HMENU folder = GetSubMenu(ImageMenu(), GetMenuItemCount(ImageMenu()) - 1);
    const std::vector<MenuEntry> items = ReadMenu(folder);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, L"zero(&0)");
    EXPECT_EQ(items[0].id, 230);
    EXPECT_EQ(items[1].text, L"four(&4)");
    EXPECT_EQ(items[1].id, 234);
    ASSERT_NE(main.FindCommand(230), nullptr);
    EXPECT_EQ(main.FindCommand(230)->GetCategory(), kCategoryImage);
    // Id 232 belongs to the failed key 2; the gap stays, and key 4 does not move up to fill it.
    EXPECT_EQ(main.FindCommand(232), nullptr);

    // The group keeps every key of the folder, the failed ones without a plug-in.
    ASSERT_EQ(main.imagePlugins.GetCount(), 10);
    const PluginData* group = main.imagePlugins[3];
    ASSERT_NE(group->children, nullptr);
    ASSERT_EQ(group->children->GetCount(), 10);
    EXPECT_NE((*group->children)[0]->plugin, nullptr);
    EXPECT_EQ(S((*group->children)[2]->library), "missing.dll");
    EXPECT_EQ((*group->children)[2]->plugin, nullptr);
    EXPECT_EQ((*group->children)[1]->plugin, nullptr);
}

TEST_F(PluginMenuTest, SectionsGiveTheirCommandsInTheirForm)
{
    struct Row {
        const char* what;
        const char* ini;
        std::vector<std::wstring> imageItems; // appended to the image menu, "+" marking a submenu
        std::vector<int> ids;
    };
    // Each row pairs an ini with the image menu entries and command ids it must give. In the last
    // row group 5 is written before group 0, yet 200 precedes 250: order follows the group number,
    // not the file.
    const Row rows[] = {
        {"one library", "[Image2]\nFile=fake_image.dll;two\n", {L"two(&2)"}, {220}},
        {"a folder beside a file: the folder only",
         "[Image1]\nFolder=G\nFile0=fake_image.dll;a\nFile=fake_image.dll;b\n",
         {L"+G(&1)"},
         {210}},
        {"ten failing keys: no submenu",
         "[Image0]\nFolder=H\nFile0=missing.dll\nFile1=;x\nFile2=..\\fake_image.dll\nFile9=fake_filter.dll;f\n",
         {},
         {}},
        {"only group 10: nothing", "[Image10]\nFile=fake_image.dll;ten\n", {}, {}},
        {"groups in order", "[Image5]\nFile=fake_image.dll;five\n[Image0]\nFile=fake_image.dll;zero\n",
         {L"zero(&0)", L"five(&5)"},
         {200, 250}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from no commands and a freshly loaded menu, so the baseline from the
        // set-up still fits and nothing from the previous row is counted.
        main.DeleteCommandsAndPlugins();
        main.UseDocumentMenu(LoadBuiltDocumentMenu());
        WriteIni(row.ini);
        // Loading answers 1 even for the rows in which no library binds.
        ASSERT_EQ(main.LoadPlugins(), 1);

        std::vector<std::wstring> texts;
        for (const MenuEntry& entry : Added(ImageMenu(), imageBefore))
            texts.push_back((entry.popup ? L"+" : L"") + entry.text);
        EXPECT_EQ(texts, row.imageItems);
        std::vector<int> ids;
        // The whole command list is compared, so a filter library named in an image section must
        // not leave a command of any kind.
        for (int i = 0; i < main.commands.GetCount(); i++)
            ids.push_back(main.commands[i]->id);
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(main.imagePlugins.GetCount(), 10);
    }
}

// Filters go behind the repeat commands and the separator that ends the filter menu.
TEST_F(PluginMenuTest, FiltersFollowTheRepeatCommands)
{
    WriteIni("[Filter0]\nFile=fake_filter.dll;blur\n[Filter4]\nFolder=More\nFile1=fake_filter.dll;sharp\n");
    ASSERT_EQ(main.LoadPlugins(), 1);

    const std::vector<MenuEntry> menu = ReadMenu(FilterMenu());
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].id, 32942);
    EXPECT_EQ(menu[1].id, 33016);
    EXPECT_TRUE(menu[2].separator);
    EXPECT_EQ(menu[3].text, L"blur(&0)");
    EXPECT_EQ(menu[3].id, 300);
    EXPECT_TRUE(menu[4].popup);
    EXPECT_EQ(menu[4].text, L"More(&4)");
    // The folder sits at position 4, and its item has id 300 + 10 * 4 + 1 = 341.
    const std::vector<MenuEntry> folder = ReadMenu(GetSubMenu(FilterMenu(), 4));
    ASSERT_EQ(folder.size(), 1u);
    EXPECT_EQ(folder[0].text, L"sharp(&1)");
    EXPECT_EQ(folder[0].id, 341);
    EXPECT_EQ(main.FindCommand(341)->GetCategory(), kCategoryFilter);
}

// Opening the image or filter menu with a document enables every plug-in command of the groups; the
// repeat commands still wait for a stored filter.
TEST_F(PluginMenuTest, OpeningTheMenusEnablesThePluginCommands)
{
    WriteIni("[Image1]\nFile=fake_image.dll;a\n[Image3]\nFolder=F\nFile4=fake_image.dll;b\n"
             "[Filter2]\nFile=fake_filter.dll;c\n");
    ASSERT_EQ(main.LoadPlugins(), 1);
    DocumentWindow document(GetModuleHandleW(nullptr));
    main.active = &document;
    HMENU folder = GetSubMenu(ImageMenu(), GetMenuItemCount(ImageMenu()) - 1);
    // Graying first makes the later checks meaningful: an enabled item can only come from
    // OnInitMenuPopup. MF_BYCOMMAND also searches submenus, so 234 is reached inside its folder.
    for (int id : {210, 234, 320, 32942})
        EnableMenuItem(main.GetDocumentMenu(), static_cast<UINT>(id), MF_BYCOMMAND | MF_GRAYED);

    // Only the two top menus are opened, never the folder, so item 234 must be enabled through its
    // parent. The zero high word says that this is not the window menu.
    main.OnInitMenuPopup(nullptr, reinterpret_cast<WPARAM>(ImageMenu()), MAKELPARAM(2, 0));
    main.OnInitMenuPopup(nullptr, reinterpret_cast<WPARAM>(FilterMenu()), MAKELPARAM(5, 0));
    // GetMenuState gives -1 for an unknown id, which has the grayed bit set, so a missing item
    // reads as grayed here.
    auto grayed = [](HMENU menu, int id) { return (GetMenuState(menu, static_cast<UINT>(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };
    EXPECT_FALSE(grayed(ImageMenu(), 210));
    EXPECT_FALSE(grayed(folder, 234));
    EXPECT_FALSE(grayed(FilterMenu(), 320));
    EXPECT_TRUE(grayed(FilterMenu(), 32942)) << "no filter stored its parameters yet";
    // The document is a local, so the pointer to it is cleared before it goes out of scope.
    main.active = nullptr;
}

// The shipped filter library, with the filter lines of the shipped "plugin_x64.ini", fills the
// filter menu with its seven names in table order.
TEST_F(PluginMenuTest, TheFilterLibraryListsItsSevenFilters)
{
    const std::string from = std::string(ORVIK2_PLUGIN_DIR) + "/mirlet.dll";
    ASSERT_TRUE(CopyFileA(from.c_str(), PluginPath("mirlet.dll").c_str(), FALSE)) << from;
    const char* selectors[] = {"blur", "sharp", "noise", "scroll", "mosaic", "chan_swap", "pal_make"};
    std::string ini;
    for (int i = 0; i < 7; i++)
        ini += "[Filter" + std::to_string(i) + "]\nFile=mirlet.dll;" + selectors[i] + "\n";
    WriteIni(ini);
    ASSERT_EQ(main.LoadPlugins(), 1);

    const std::vector<MenuEntry> menu = Added(FilterMenu(), filterBefore);
    // The captions differ from the ini selectors: "blur" selects the filter, while the text shown
    // comes from the library.
    const wchar_t* names[] = {L"ぼかし(&0)", L"シャープ(&1)", L"ノイズ(&2)", L"スクロール(&3)",
                              L"モザイク(&4)", L"チャンネル入れ替え(&5)", L"パレット作成(&6)"};
    ASSERT_EQ(menu.size(), 7u);
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(menu[i].text, names[i]);
        // Each filter has a section of its own with a plain File key, so ids step by ten, from 300
        // to 360.
        EXPECT_EQ(menu[i].id, 300 + 10 * i);
    }
}
