/*
 * Tests how the main window loads its keyboard shortcuts, folds commands that share a key into one
 * table entry, and writes key names into the menus. The fixture writes an Accelerator.dat or
 * leaves it out, and ReadAccelerators fills accelerators from that file or from the built-in
 * table. BuildAcceleratorGroups then derives acceleratorTable, where a shared key carries an id
 * from 0xC000 up, and acceleratorGroups, where that id minus 0xC000 is the index of the commands
 * behind the key. Two tests call FoldAccelerators directly on tables they build, without a file or
 * menus.
 */
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "foundation/ui/KRWin32Accelerator.h"

namespace {

// A main window without a frame whose menus a test hands in.
class MenuMainWindow : public MainWindow {
public:
    void SetMenus(HMENU frame, HMENU document)
    {
        frameMenu = frame;
        documentMenu = document;
    }
};

ACCEL Key(BYTE fVirt, WORD key, WORD command)
{
    ACCEL record = {};
    record.fVirt = fVirt;
    record.key = key;
    record.cmd = command;
    return record;
}

// With FVIRTKEY the key field is a virtual-key code, so 'F' means the F key and not the character.
constexpr BYTE kVirt = FVIRTKEY | FNOINVERT;

// Copies a group into a vector so it compares with a literal list. The index must be valid, so
// callers check the group count first.
std::vector<uint16_t> Group(const MainWindow& main, int index)
{
    const KRArray<uint16_t>& group = main.acceleratorGroups[index];
    return std::vector<uint16_t>(group.GetData(), group.GetData() + group.GetCount());
}

// A popup of items with the given commands, each labelled with its id and no key.
HMENU CommandMenu(const std::vector<int>& ids)
{
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    for (int id : ids)
        AppendMenuA(popup, MF_STRING, id, std::to_string(id).c_str());
    // From here the bar owns the popup, so destroying the bar frees both.
    AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "menu");
    return bar;
}

std::string Label(HMENU menu, int id)
{
    char text[128] = {};
    // MF_BYCOMMAND also searches submenus, so passing the bar finds items inside its popup. An id
    // that is not there leaves the zeroed buffer, giving an empty string.
    GetMenuStringA(menu, id, text, sizeof(text), MF_BYCOMMAND);
    return text;
}

class MainWindowAcceleratorTest : public ShellTest {
protected:
    void TearDown() override
    {
        for (HMENU menu : menus)
            DestroyMenu(menu);
        ShellTest::TearDown();
    }
    // Writes the 8-byte magic, a 4-byte count and the raw records. The count is independent of the
    // records passed, so a file can claim more than it holds. cutBytes is taken off the end: two
    // 6-byte records make 24 bytes, and cutting 3 leaves 21, ending inside the second record.
    void WriteFile(int32_t count, const std::vector<ACCEL>& records, int cutBytes = 0)
    {
        std::string bytes = "KRalKRo2";
        bytes.append(reinterpret_cast<const char*>(&count), 4);
        bytes.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(ACCEL));
        bytes.resize(bytes.size() - static_cast<size_t>(cutBytes));
        FILE* file = std::fopen((S(Folder()) + "Accelerator.dat").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    HMENU Menu(const std::vector<int>& ids)
    {
        menus.push_back(CommandMenu(ids));
        return menus.back();
    }

    MenuMainWindow main;
    std::vector<HMENU> menus;
};

TEST_F(MainWindowAcceleratorTest, BuiltInTableFoldsInsertDeleteAndCtrlD)
{
    main.settingsDirectory = Folder();
    main.ReadAccelerators();
    ASSERT_EQ(main.accelerators.GetCount(), 99);
    main.BuildAcceleratorGroups();

    // Three keys with two commands each lose one entry apiece: 99 - 3 = 96.
    EXPECT_EQ(main.acceleratorTable.GetCount(), 96);
    ASSERT_EQ(main.acceleratorGroups.GetCount(), 3);
    EXPECT_EQ(Group(main, 0), (std::vector<uint16_t>{32882, 33040}));
    EXPECT_EQ(Group(main, 1), (std::vector<uint16_t>{32881, 33028}));
    EXPECT_EQ(Group(main, 2), (std::vector<uint16_t>{32817, 33211}));
    // The folded entries keep the place and key of their first command.
    EXPECT_EQ(main.acceleratorTable[14].key, VK_INSERT);
    EXPECT_EQ(main.acceleratorTable[14].cmd, 0xC000);
    EXPECT_EQ(main.acceleratorTable[15].cmd, 0xC001);
    EXPECT_EQ(main.acceleratorTable[30].key, 'D');
    EXPECT_EQ(main.acceleratorTable[30].cmd, 0xC002);
    EXPECT_NE(main.GetAccelerator(), nullptr);
}

TEST_F(MainWindowAcceleratorTest, FoldingComparesKeyAndTheWholeFlagByte)
{
    KRArray<ACCEL> table;
    table.Add(Key(kVirt, 'F', 500));
    table.Add(Key(kVirt | FCONTROL, 'F', 501)); // other modifiers
    table.Add(Key(kVirt, 'F', 502));
    table.Add(Key(FVIRTKEY, 'F', 503)); // FNOINVERT differs
    table.Add(Key(kVirt, 'G', 504));
    table.Add(Key(kVirt, 'F', 505));
    KRArray<KRArray<uint16_t>> groups;
    MainWindow::FoldAccelerators(table, groups);

    ASSERT_EQ(groups.GetCount(), 1);
    // First entry, then the later ones from the end backwards.
    const KRArray<uint16_t>& group = groups[0];
    ASSERT_EQ(group.GetCount(), 3);
    EXPECT_EQ(group[0], 500);
    EXPECT_EQ(group[1], 505);
    EXPECT_EQ(group[2], 502);
    // Six entries less the folded 505 and 502 leave four. The entry of 500 now carries the group
    // id, and the others keep their order and commands.
    ASSERT_EQ(table.GetCount(), 4);
    const WORD expected[] = {0xC000, 501, 503, 504};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(table[i].cmd, expected[i]) << i;
}

// A file with more than 16,384 shared keys folded the 16,385th onto id 0x10000, which a WORD holds as
// 0: the key then ran command 0, the next ones commands 1, 2 and so on.
TEST_F(MainWindowAcceleratorTest, SharedKeysPastTheLastFoldedIdKeepTheirFirstCommand)
{
    // Folded ids run from 0xC000 to 0xFFFF, which is 0x4000 groups; two more keys go past the end.
    constexpr int kGroups = 0x4000 + 2;
    KRArray<ACCEL> table;
    for (int i = 0; i < kGroups; i++) {
        // Every key-and-flag pair once as 500 + i % 20, once as 32773.
        const BYTE flags =
            static_cast<BYTE>(kVirt | (i & 1 ? FSHIFT : 0) | (i & 2 ? FCONTROL : 0) | (i & 4 ? FALT : 0));
        // The low three bits of i choose the modifiers and the rest the key, so no pair repeats: i
        // = 13 gives key 1 with Shift and Alt.
        table.Add(Key(flags, static_cast<WORD>(i >> 3), static_cast<WORD>(500 + i % 20)));
        table.Add(Key(flags, static_cast<WORD>(i >> 3), 32773));
    }
    KRArray<KRArray<uint16_t>> groups;
    MainWindow::FoldAccelerators(table, groups);

    ASSERT_EQ(groups.GetCount(), 0x4000);
    EXPECT_EQ(groups[0x3FFF][0], 500 + 0x3FFF % 20);
    EXPECT_EQ(groups[0x3FFF][1], 32773);
    // Keys past the limit still lose their second entry, so 32,772 entries shrink to 16,386. They
    // keep the first command and get no group: i = 0x4000 stays 504.
    ASSERT_EQ(table.GetCount(), kGroups) << "one entry per key";
    EXPECT_EQ(table[0x3FFF].cmd, 0xFFFF);
    for (int i = 0x4000; i < kGroups; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].cmd, 500 + i % 20);
    }
}

TEST_F(MainWindowAcceleratorTest, FileIsTakenWholeOrReplacedByTheBuiltInTable)
{
    const std::vector<ACCEL> two = {Key(kVirt, 'F', 500), Key(kVirt, 'G', 501)};
    struct Row {
        const char* name;
        int32_t count;
        std::vector<ACCEL> records;
        int cut;
        int expected; // entries afterwards
    };
    const Row rows[] = {
        {"two records", 2, two, 0, 2},
        {"count 0 means no shortcuts", 0, {}, 0, 0},
        {"negative count", -5, {}, 0, 0},
        {"count above the limit", 65536, two, 0, 99},
        {"records cut short", 2, two, 3, 99},
        {"count larger than the records", 3, two, 0, 99},
    };
    main.settingsDirectory = Folder();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(row.count, row.records, row.cut);
        main.ReadAccelerators();
        ASSERT_EQ(main.accelerators.GetCount(), row.expected);
        if (row.expected == 2) {
            EXPECT_EQ(main.accelerators[1].cmd, 501);
        }
        if (row.expected == 99) {
            EXPECT_EQ(main.accelerators[0].cmd, 32773); // the built-in table, never the records read so far
        }
    }

    FILE* file = std::fopen((S(Folder()) + "Accelerator.dat").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("KRalXXXX\x02\x00\x00\x00", file);
    std::fclose(file);
    main.ReadAccelerators();
    EXPECT_EQ(main.accelerators.GetCount(), 99) << "a wrong magic";
}

// 32817 and 33211 share Ctrl+D, and folding leaves neither id in acceleratorTable, yet both items
// must show the key. 33211 stands in both menus and is labelled in each.
TEST_F(MainWindowAcceleratorTest, MenuLabelsShowEveryCommandsOwnKey)
{
    HMENU frame = Menu({32817, 33211, 32773});
    HMENU document = Menu({33211, 32881});
    main.SetMenus(frame, document);
    main.settingsDirectory = Folder();
    main.ReadAccelerators();
    main.BuildAcceleratorGroups();

    EXPECT_EQ(Label(frame, 32817), "32817\tCtrl+D");
    EXPECT_EQ(Label(frame, 33211), "33211\tCtrl+D");
    EXPECT_EQ(Label(frame, 32773), "32773\tCtrl+N");
    EXPECT_EQ(Label(document, 33211), "33211\tCtrl+D");
    EXPECT_EQ(Label(document, 32881), "32881\tDelete");
}

TEST_F(MainWindowAcceleratorTest, EmptyTableInstallsNothingAndKeepsTheLabels)
{
    HMENU frame = Menu({32817});
    main.SetMenus(frame, nullptr);
    main.settingsDirectory = Folder();
    // A file with count 0 is needed here, because without a file the built-in table would be
    // loaded.
    WriteFile(0, {});
    main.ReadAccelerators();
    main.BuildAcceleratorGroups();

    EXPECT_EQ(main.acceleratorTable.GetCount(), 0);
    EXPECT_EQ(main.acceleratorGroups.GetCount(), 0);
    EXPECT_EQ(main.GetAccelerator(), nullptr);
    // A labelled item would have a tab and the key name after its text.
    EXPECT_EQ(Label(frame, 32817), "32817");
}

} // namespace
