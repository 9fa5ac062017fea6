#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Accelerator.h"
#include "tests/foundation/core/TempFolder.h"

namespace {

std::string Str(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

KRArray<ACCEL> Table(std::initializer_list<ACCEL> records)
{
    KRArray<ACCEL> table;
    for (const ACCEL& record : records)
        table.Add(record);
    return table;
}

std::string Label(HMENU menu, int position)
{
    char text[256] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof(text), MF_BYPOSITION);
    return text;
}

constexpr int kVirt = FVIRTKEY;

// A record whose padding byte is not zero, as a table built in memory may hold.
ACCEL Acc(int flags, int key, int command)
{
    ACCEL record;
    std::memset(&record, 0xEE, sizeof(record));
    record.fVirt = static_cast<BYTE>(flags);
    record.key = static_cast<WORD>(key);
    record.cmd = static_cast<WORD>(command);
    return record;
}

} // namespace

TEST(KRWin32AcceleratorTest, FileHoldsMagicsCountAndRecords)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string path = folder.File("Accelerator.dat");

    ASSERT_TRUE(KRWin32SaveAccelerators(KRArray<ACCEL>(), path.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(path), std::string("KRalKRo2\0\0\0\0", 12));

    const KRArray<ACCEL> table =
        Table({Acc(kVirt | FCONTROL, 0x53, 0x1234), Acc(kVirt | FSHIFT | FALT, VK_F5, 0xABCD)});
    ASSERT_TRUE(KRWin32SaveAccelerators(table, path.c_str()));
    const std::string expected("KRalKRo2\x02\0\0\0"
                               "\x09\0\x53\0\x34\x12"
                               "\x15\0\x74\0\xCD\xAB",
                               24);
    // The padding byte was written as it lay in memory.
    EXPECT_EQ(TempFolder::ReadAll(path), expected);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"Accelerator.dat"});

    // More records than a reader accepts would make a file the next start throws away.
    KRArray<ACCEL> huge;
    ASSERT_TRUE(huge.SetSize(kKRAcceleratorMaxCount + 1));
    EXPECT_FALSE(KRWin32SaveAccelerators(huge, path.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(path), expected);
    huge.SetSize(kKRAcceleratorMaxCount);
    EXPECT_TRUE(KRWin32SaveAccelerators(huge, path.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(path).size(), 12u + 6u * kKRAcceleratorMaxCount);
}

TEST(KRWin32AcceleratorTest, FailedSaveKeepsTheOldFileAndNoTemporary)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const KRArray<ACCEL> table = Table({Acc(kVirt | FCONTROL, 'S', 100)});

    // The replace step fails: a folder stands where the file goes.
    const std::string blocked = folder.File("Blocked.dat");
    ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
    EXPECT_FALSE(KRWin32SaveAccelerators(table, blocked.c_str()));
    // The temporary file used to stay behind when it could not take the old one's place.
    EXPECT_TRUE(folder.List("Blocked.dat.tmp.*").empty());
    RemoveDirectoryA(blocked.c_str());

    // The temporary file cannot be created: its folder is missing.
    EXPECT_FALSE(KRWin32SaveAccelerators(table, folder.File("missing\\Accelerator.dat").c_str()));
    EXPECT_FALSE(KRWin32SaveAccelerators(table, nullptr));

    // The old file is held open without leave to replace it.
    const std::string path = folder.File("Accelerator.dat");
    ASSERT_TRUE(KRWin32SaveAccelerators(KRArray<ACCEL>(), path.c_str()));
    const std::string old = TempFolder::ReadAll(path);
    HANDLE holder = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(KRWin32SaveAccelerators(table, path.c_str()));
    CloseHandle(holder);
    EXPECT_EQ(TempFolder::ReadAll(path), old);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"Accelerator.dat"});
}

TEST(KRWin32AcceleratorTest, ShortcutTextFromModifiersAndKeyName)
{
    struct Row {
        ACCEL record;
        const char* text;
    };
    const Row rows[] = {
        {Acc(kVirt | FCONTROL, 0x53, 7), "Ctrl+S"},
        {Acc(kVirt | FCONTROL | FSHIFT, 0x53, 7), "Ctrl+Shift+S"},
        {Acc(kVirt, 0x2E, 7), "Delete"},
        {Acc(kVirt | FSHIFT | FALT, VK_F12, 7), "Shift+Alt+F12"},
        {Acc(kVirt | FALT | FNOINVERT, VK_LEFT, 7), "Alt+←"},
        {Acc(kVirt, VK_ADD, 7), "Num+"},
        {Acc(kVirt | FCONTROL, 220, 7), "Ctrl+\\"},
        {Acc(kVirt | FCONTROL, 223, 7), "Ctrl+_"},
        {Acc(FCONTROL, 'q', 7), "Ctrl+q"},
        {Acc(0, 0x4142, 7), "B"}, // a character keeps its low byte only
        // Keys without a name give no text at all, modifiers included.
        {Acc(kVirt | FCONTROL, 124, 7), ""},
        {Acc(kVirt | FSHIFT, 108, 7), ""},
        {Acc(kVirt, 224, 7), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Str(KRWin32GetAcceleratorText(Table({row.record}), 7)), row.text);
    }
    const KRArray<ACCEL> twice = Table({Acc(kVirt, 'A', 1), Acc(kVirt | FCONTROL, 'N', 9), Acc(kVirt, VK_F2, 9)});
    EXPECT_EQ(Str(KRWin32GetAcceleratorText(twice, 9)), "Ctrl+N");
    EXPECT_EQ(Str(KRWin32GetAcceleratorText(twice, 2)), "");
}

TEST(KRWin32AcceleratorTest, KeyNameTableCoversItsRangesAndNoMore)
{
    EXPECT_STREQ(KRWin32GetKeyName(8), "BackSpace");
    EXPECT_STREQ(KRWin32GetKeyName(36), "Home");
    EXPECT_STREQ(KRWin32GetKeyName(48), "0");
    EXPECT_STREQ(KRWin32GetKeyName(90), "Z");
    EXPECT_STREQ(KRWin32GetKeyName(105), "Num9");
    EXPECT_STREQ(KRWin32GetKeyName(111), "Num/");
    EXPECT_STREQ(KRWin32GetKeyName(123), "F12");
    EXPECT_STREQ(KRWin32GetKeyName(186), ":");
    EXPECT_STREQ(KRWin32GetKeyName(192), "@");
    EXPECT_STREQ(KRWin32GetKeyName(219), "[");
    int named = 0;
    for (int key = 0; key < 256; key++)
        named += KRWin32GetKeyName(key) != nullptr;
    EXPECT_EQ(named, 89);
    for (int key : {0, 7, 10, 31, 41, 44, 47, 58, 64, 91, 95, 108, 124, 185, 193, 218, 224, 255}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(KRWin32GetKeyName(key), nullptr);
    }
}

TEST(KRWin32AcceleratorTest, MenuLabelsGetTheCurrentShortcut)
{
    HMENU menu = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 100, "保存(&S)\tCtrl+S");
    AppendMenuA(file, MF_STRING, 101, "削除\tCtrl+D");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 102, "閉じる");
    AppendMenuA(recent, MF_STRING, 103, "開く");
    AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), "最近");
    AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "ファイル");

    const KRArray<ACCEL> table = Table({Acc(kVirt | FCONTROL | FSHIFT, 'S', 100),
                                        Acc(kVirt | FCONTROL, 124, 101),
                                        Acc(kVirt | FCONTROL, 'O', 103),
                                        Acc(kVirt, VK_F3, 103)});
    EXPECT_TRUE(KRWin32SetMenuAccelerators(table, menu));
    EXPECT_EQ(Label(file, 0), "保存(&S)\tCtrl+Shift+S");
    EXPECT_EQ(Label(file, 1), "削除"); // the key has no name: the old text goes
    EXPECT_EQ(Label(file, 3), "閉じる");
    EXPECT_EQ(Label(recent, 0), "開く\tCtrl+O");

    // Everything already current: each label is written again, the same.
    EXPECT_TRUE(KRWin32SetMenuAccelerators(table, menu));
    EXPECT_EQ(Label(file, 0), "保存(&S)\tCtrl+Shift+S");
    // Nothing to add and nothing to remove writes nothing.
    EXPECT_FALSE(KRWin32SetMenuItemAccelerator(table, file, 3, 102));
    EXPECT_FALSE(KRWin32SetMenuItemAccelerator(table, file, 1, 101));
    // A position past the end cannot be read.
    EXPECT_FALSE(KRWin32SetMenuItemAccelerator(table, file, 40, 100));
    DestroyMenu(menu);
}
