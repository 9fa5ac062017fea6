/*
 * Tests the Windows path and file helpers against the real file system and the process's own
 * command line. FileSystemTest gives its tests a folder of their own, where they build files,
 * inspect the results and leave removal to RemoveTree. The path queries also run against
 * FailingQuery, whose global counters must be reset for each case. Much of the data uses
 * characters whose second byte in the narrow encoding equals a backslash, which breaks code that
 * splits paths by bytes.
 */
#include "foundation/core/KRWin32FileSystem.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

std::string Str(const KRString& s)
{
    return s.GetLength() > 0 ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

bool IsFolder(const std::string& path)
{
    // INVALID_FILE_ATTRIBUTES has its bits all set, the directory bit included, so it must be
    // ruled out first or a missing path would pass as a folder.
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Empties the folder depth first, then removes it. On a missing path the search and the removal
// just fail, which lets SetUp call it unconditionally.
void RemoveTree(const std::string& path)
{
    WIN32_FIND_DATAA e;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = e.cFileName;
            // In a do-while loop, continue jumps to the condition, so FindNextFileA still
            // advances.
            if (name == "." || name == "..")
                continue;
            const std::string full = path + "\\" + name;
            // DeleteFileA refuses read-only files, and the copy test leaves one behind.
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            // A linked folder is removed as a link. Descending into it would delete the contents
            // of the folder it points to.
            if ((e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(full);
            else if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryA(full.c_str());
            else
                DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &e));
        // The search handle keeps the folder in use, so it is closed before the folder itself is
        // removed.
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// A fresh folder under the temporary folder for each test.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        // The process id separates programs running at once, and the test name separates tests
        // within one program.
        root = std::string(temp) + "krfs" + std::to_string(GetCurrentProcessId()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an aborted run with the same process id may have left; otherwise the folder
        // could not be created.
        RemoveTree(root);
        ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
    }
    void TearDown() override { RemoveTree(root); }

    std::string At(const std::string& name) const { return root + "\\" + name; }

    std::string root;
};

// The name is the target, ".tmp." and the tick as eight hex digits. A file holds 1a2b and a folder
// holds 1a2c, so the third try, 1a2d, is the first free one.
TEST_F(FileSystemTest, TempNameTakesTheFirstFreeOfTenTicks)
{
    const std::string target = At("pic.hdi");
    EXPECT_EQ(Str(KRWin32MakeTempFileName(target.c_str(), 0x1A2B)), target + ".tmp.00001a2b");
    ASSERT_TRUE(TempFolder::WriteAll(target + ".tmp.00001a2b", "x"));
    CreateDirectoryA((target + ".tmp.00001a2c").c_str(), nullptr);
    EXPECT_EQ(Str(KRWin32MakeTempFileName(target.c_str(), 0x1A2B)), target + ".tmp.00001a2d");
    // The tick wraps like the counter it comes from.
    EXPECT_EQ(Str(KRWin32MakeTempFileName(target.c_str(), 0xFFFFFFFF)), target + ".tmp.ffffffff");

    // Takes 0x500 to 0x509, the ten names that may be tried. The result must then be empty instead
    // of going on to 0x50a.
    for (uint32_t k = 0; k < 10; k++) {
        char name[32];
        std::snprintf(name, sizeof(name), ".tmp.%08x", 0x500u + k);
        ASSERT_TRUE(TempFolder::WriteAll(target + name, "x"));
    }
    EXPECT_TRUE(KRWin32MakeTempFileName(target.c_str(), 0x500).IsEmpty());

    const std::string now = Str(KRWin32MakeTempFileName(target.c_str()));
    // 13 is the 5 characters of ".tmp." plus 8 hex digits. The tick is not known here, so the
    // shape of the name is checked rather than its value.
    ASSERT_EQ(now.size(), target.size() + 13);
    EXPECT_EQ(now.substr(0, target.size() + 5), target + ".tmp.");
    EXPECT_EQ(now.find_first_not_of("0123456789abcdef", target.size() + 5), std::string::npos);
}

TEST_F(FileSystemTest, ReplaceMovesTheTemporaryFileOverTheTarget)
{
    const std::string target = At("settings.dat");
    const std::string temp = target + ".tmp.00000001";
    ASSERT_TRUE(TempFolder::WriteAll(target, "old content"));
    ASSERT_TRUE(TempFolder::WriteAll(temp, "new content"));
    EXPECT_TRUE(KRWin32ReplaceFile(target.c_str(), temp.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(target), "new content");
    // The temporary file is moved, not copied, so nothing may remain under its name.
    EXPECT_FALSE(TempFolder::Exists(temp));

    // No target yet: the move alone.
    const std::string fresh = At("fresh.dat");
    ASSERT_TRUE(TempFolder::WriteAll(temp, "first"));
    EXPECT_TRUE(KRWin32ReplaceFile(fresh.c_str(), temp.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(fresh), "first");
}

TEST_F(FileSystemTest, ReplaceOntoAFolderKeepsBoth)
{
    const std::string folder = At("folder");
    const std::string temp = folder + ".tmp.00000001";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    ASSERT_TRUE(TempFolder::WriteAll(temp, "new"));
    // A folder in the target's place makes the call fail, and the temporary file must survive
    // because it holds the only copy of the new content.
    EXPECT_FALSE(KRWin32ReplaceFile(folder.c_str(), temp.c_str()));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_EQ(TempFolder::ReadAll(temp), "new");
}

// The target used to be deleted before the move: a move that then failed lost the user's file.
TEST_F(FileSystemTest, FailedReplaceLeavesTheOldFileByteIdentical)
{
    const std::string target = At("picture.hdi");
    const std::string temp = target + ".tmp.00000002";
    std::string old;
    // i * 7 alone would repeat every 256 bytes. Adding i >> 8 makes neighbouring blocks differ, so
    // a block out of place would be noticed.
    for (int i = 0; i < 70000; i++)
        old += static_cast<char>(i * 7 + (i >> 8));
    ASSERT_TRUE(TempFolder::WriteAll(target, old));
    ASSERT_TRUE(TempFolder::WriteAll(temp, "new picture"));

    // Another program holds the temporary file without sharing deletion: it cannot be moved.
    HANDLE holder = CreateFileA(temp.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(KRWin32ReplaceFile(target.c_str(), temp.c_str()));
    CloseHandle(holder);
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 70000 bytes.
    EXPECT_TRUE(TempFolder::ReadAll(target) == old);
    EXPECT_EQ(TempFolder::ReadAll(temp), "new picture");

    // A missing temporary file must be just as harmless to the target as one that is locked.
    EXPECT_FALSE(KRWin32ReplaceFile(target.c_str(), At("missing.tmp").c_str()));
    EXPECT_TRUE(TempFolder::ReadAll(target) == old);
    EXPECT_FALSE(KRWin32ReplaceFile(nullptr, temp.c_str()));
}

// Sorts the names because the order in which a folder is listed depends on the file system.
std::vector<std::string> Listed(const KRArray<KRString, KRString>& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); i++)
        names.push_back(Str(list[i]));
    std::sort(names.begin(), names.end());
    return names;
}

// Every name beginning with ".." was skipped, hiding folders such as "..keep".
TEST_F(FileSystemTest, EnumFilesWalksEverythingButDotAndDotDot)
{
    ASSERT_TRUE(CreateDirectoryA(At("sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(At("sub\\deeper").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(At("..keep").c_str(), nullptr));
    // A join that looked at the last byte of this name alone would take it for a closing backslash
    // and omit the separator before f.txt.
    ASSERT_TRUE(CreateDirectoryA(At("表").c_str(), nullptr));
    // Adds nothing to the expected list: files are reported with their full paths, folders are
    // not.
    ASSERT_TRUE(CreateDirectoryA(At("empty").c_str(), nullptr));
    ASSERT_TRUE(TempFolder::WriteAll(At("a.txt"), "a"));
    ASSERT_TRUE(TempFolder::WriteAll(At("sub\\b.txt"), "b"));
    ASSERT_TRUE(TempFolder::WriteAll(At("sub\\deeper\\c.txt"), "c"));
    ASSERT_TRUE(TempFolder::WriteAll(At("..keep\\d.txt"), "d"));
    ASSERT_TRUE(TempFolder::WriteAll(At("..e"), "e"));
    ASSERT_TRUE(TempFolder::WriteAll(At("表\\f.txt"), "f"));

    KRArray<KRString, KRString> list;
    ASSERT_TRUE(KRWin32EnumFiles(list, root.c_str()));
    std::vector<std::string> expected = {At("..e"),          At("..keep\\d.txt"), At("a.txt"),
                                         At("sub\\b.txt"),   At("sub\\deeper\\c.txt"), At("表\\f.txt")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listed(list), expected);

    KRArray<KRString, KRString> none;
    // A missing folder counts as success with an empty list, so the return value does not tell it
    // from an empty folder.
    EXPECT_TRUE(KRWin32EnumFiles(none, At("missing").c_str()));
    EXPECT_EQ(none.GetCount(), 0);
}

// A link back up the tree made the walk endless. The fixture folder holds f.txt and "self", a
// link to the folder itself.
TEST(EnumFiles, DoesNotEnterReparsePoints)
{
    const std::string folder = ORVIK2_TEST_DATA "/foundation/core/linkloop";
    const DWORD a = GetFileAttributesA((folder + "\\self").c_str());
    ASSERT_NE(a, INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(a & FILE_ATTRIBUTE_REPARSE_POINT) << "the fixture's link was checked out as a plain file";
    // Shows that the link really leads back to the folder. Without this, a broken link would let
    // the test pass for the wrong reason.
    ASSERT_TRUE(TempFolder::Exists(folder + "\\self\\self\\f.txt")); // the link can be walked through
    KRArray<KRString, KRString> list;
    ASSERT_TRUE(KRWin32EnumFiles(list, folder.c_str()));
    // The link is neither entered nor listed itself.
    EXPECT_EQ(Listed(list), std::vector<std::string>{folder + "\\f.txt"});
}

// Missing parents are created on the way down, while a folder that already exists, with or without
// a closing backslash, counts as success. A file standing at the last name or at a parent makes
// the call fail.
TEST_F(FileSystemTest, MakeDirectories)
{
    EXPECT_TRUE(KRWin32MakeDirectories(KRString(At("x\\y\\z").c_str())));
    EXPECT_TRUE(IsFolder(At("x\\y\\z")));
    EXPECT_TRUE(KRWin32MakeDirectories(KRString(At("x\\y\\").c_str())));
    // "表" ends in 0x5C: its parent is the folder before it, not a cut character.
    EXPECT_TRUE(KRWin32MakeDirectories(KRString(At("表\\ソ表\\深い").c_str())));
    EXPECT_TRUE(IsFolder(At("表\\ソ表\\深い")));
    ASSERT_TRUE(TempFolder::WriteAll(At("file"), "f"));
    EXPECT_FALSE(KRWin32MakeDirectories(KRString(At("file").c_str())));
    EXPECT_FALSE(KRWin32MakeDirectories(KRString(At("file\\below").c_str())));
    EXPECT_FALSE(KRWin32MakeDirectories(KRString("")));
}

// The destination is the first argument and the source the second. Windows copies the read-only
// attribute along with the content, so it has to be cleared, or the second copy onto the same
// destination would be refused.
TEST_F(FileSystemTest, CopyFileMakesTheFolderAndClearsReadOnly)
{
    const std::string source = At("source.txt");
    ASSERT_TRUE(TempFolder::WriteAll(source, "copied bytes"));
    SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string destination = At("new\\表\\copy.txt");
    ASSERT_TRUE(KRWin32CopyFile(destination.c_str(), source.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(destination), "copied bytes");
    EXPECT_FALSE(GetFileAttributesA(destination.c_str()) & FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(TempFolder::WriteAll(At("other.txt"), "other"));
    EXPECT_TRUE(KRWin32CopyFile(destination.c_str(), At("other.txt").c_str()));
    EXPECT_EQ(TempFolder::ReadAll(destination), "other");

    EXPECT_FALSE(KRWin32CopyFile(At("x\\y.txt").c_str(), At("missing.txt").c_str()));
    ASSERT_TRUE(TempFolder::WriteAll(At("blocker"), "b"));
    // The parent of the destination is a file here, so its folder cannot be made and the copy must
    // fail.
    EXPECT_FALSE(KRWin32CopyFile(At("blocker\\y.txt").c_str(), source.c_str()));
}

TEST_F(FileSystemTest, FullPath)
{
    char current[MAX_PATH];
    // GetCurrentDirectoryA fills the buffer and returns the length before the string is built from
    // the two.
    const std::string saved(current, GetCurrentDirectoryA(MAX_PATH, current));
    ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
    char here[MAX_PATH];
    // Read back instead of using root, so the comparison uses the spelling Windows reports.
    GetCurrentDirectoryA(MAX_PATH, here);
    EXPECT_EQ(Str(KRWin32GetFullPath("x.txt")), std::string(here) + "\\x.txt");
    EXPECT_EQ(Str(KRWin32GetFullPath("sub\\..\\y.txt")), std::string(here) + "\\y.txt");
    // The current folder belongs to the whole process. It must be restored before TearDown as
    // well, because Windows will not remove a folder that is current.
    SetCurrentDirectoryA(saved.c_str());
    EXPECT_EQ(Str(KRWin32GetFullPath(At("a.txt").c_str())), At("a.txt"));
}

// The query is called with just a buffer and a size, so the sizes it saw and the number of
// failures wanted are kept in globals.
std::vector<int> querySizes;
int queryFailures = 0;

bool FailingQuery(char* buffer, int32_t size)
{
    querySizes.push_back(size);
    // The current call is already recorded, so with 2 failures wanted calls 1 and 2 fail and call
    // 3 succeeds.
    if (static_cast<int>(querySizes.size()) <= queryFailures)
        return false;
    // No terminator is written, so KRWin32QueryPath has to end the string itself; a 260-byte
    // buffer must give 260 characters.
    std::memset(buffer, 'p', static_cast<size_t>(size)); // fills it to the last byte
    return true;
}

// The size starts at 260 and grows by 2 for each retry. Two failures therefore end at 264, and
// after a fourth failure, at 266, the result is an empty string.
TEST(QueryPath, RetriesWithLargerBuffers)
{
    struct Row {
        int failures;
        std::vector<int> sizes;
        size_t length;
    };
    const Row rows[] = {
        {0, {260}, 260},
        {2, {260, 262, 264}, 264},
        {4, {260, 262, 264, 266}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.failures);
        querySizes.clear();
        queryFailures = r.failures;
        EXPECT_EQ(Str(KRWin32QueryPath(FailingQuery)), std::string(r.length, 'p'));
        EXPECT_EQ(querySizes, r.sizes);
    }
}

TEST(QueryPath, ModuleAndTemporaryFolders)
{
    char module[MAX_PATH];
    ASSERT_TRUE(GetModulePath(module, MAX_PATH));
    char expected[MAX_PATH];
    GetModuleFileNameA(nullptr, expected, MAX_PATH);
    EXPECT_STREQ(module, expected);
    const int n = static_cast<int>(std::strlen(module));
    // n characters need n + 1 bytes with the terminator, so a size of n is one too small.
    EXPECT_FALSE(GetModulePath(module, n)); // a cut name is no name

    const std::string directory = Str(KRWin32QueryPath(GetModuleDirectory));
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '\\');
    // rfind with position 0 matches at the start alone, so this checks a prefix. With the next
    // check, which finds no later backslash, the folder must end exactly at the last separator.
    EXPECT_EQ(std::string(expected).rfind(directory, 0), 0u);
    EXPECT_EQ(std::string(expected).find('\\', directory.size()), std::string::npos);
    char small[8];
    EXPECT_FALSE(GetModuleDirectory(small, sizeof(small)));

    const std::string temp = Str(KRWin32QueryPath(GetTempDirectory));
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_TRUE(IsFolder(temp));
    EXPECT_FALSE(GetTempDirectory(small, sizeof(small)));
}

TEST(CommandLine, SecondArgument)
{
    struct Row {
        const char* commandLine;
        const char* file; // null: no file
    };
    // The program name is skipped first, quoted or not. An argument that opens with a quote may
    // close and reopen it, so "a""b c" gives ab c, and there \" stands for a quote. One that opens
    // without a quote runs to the next white space and keeps its quotes and backslashes as they
    // are. An empty pair of quotes is an argument that was found and is empty, unlike none at all.
    const Row rows[] = {
        {"\"C:\\Program Files\\orvik2\\orvik2x64.exe\" \"C:\\My Pictures\\a b.hdi\"", "C:\\My Pictures\\a b.hdi"},
        {"prog.exe a.hdi b.hdi", "a.hdi"},
        {"prog.exe", nullptr},
        {"prog.exe  \t ", nullptr},
        {"\"prog files\\x.exe\"", nullptr},
        {"prog \"a\"\"b c\"", "ab c"},
        {"prog \"a\"b\" c\" d", "ab c"},
        {"prog \"say \\\"hi\\\"\"", "say \"hi\""},
        {"prog \"C:\\dir\\x\"", "C:\\dir\\x"},
        {"prog a\"b\"c\\\"d", "a\"b\"c\\\"d"},
        {"prog\t\r\n file", "file"},
        {"prog \"\"", ""},
        // The second byte of "表" is a backslash: it must not escape the closing quote.
        {"prog \"C:\\表\" next", "C:\\表"},
        {"\"C:\\表\\x.exe\" 表.hdi", "表.hdi"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.commandLine);
        char buffer[kKRWin32PathSize];
        // Filled with 'z' so that a buffer the call left untouched cannot pass for an empty name.
        std::memset(buffer, 'z', sizeof(buffer));
        const bool found = GetCommandLineFileFrom(r.commandLine, buffer);
        EXPECT_EQ(found, r.file != nullptr);
        if (found && r.file) {
            EXPECT_STREQ(buffer, r.file);
        } else {
            EXPECT_EQ(buffer[0], 0) << "no file: an empty name, never a stale one";
        }
    }
}

// An argument of 260 bytes or more was cut to 259 and the cut path opened.
TEST(CommandLine, ArgumentThatDoesNotFitIsRefused)
{
    char buffer[kKRWin32PathSize];
    // 259 characters and the terminator fill 260 bytes exactly; the next check adds one character
    // and must be refused.
    const std::string fits(259, 'a');
    ASSERT_TRUE(GetCommandLineFileFrom(("prog " + fits).c_str(), buffer));
    EXPECT_EQ(std::string(buffer), fits);
    EXPECT_FALSE(GetCommandLineFileFrom(("prog " + fits + "b").c_str(), buffer));
    // The quoted form is parsed by other rules, so the limit is checked there too.
    EXPECT_FALSE(GetCommandLineFileFrom(("prog \"C:\\a b\\" + fits + "\"").c_str(), buffer));
    EXPECT_FALSE(GetCommandLineFileFrom(nullptr, buffer));
}

// Uses the C runtime's own split of the command line as the reference; run without arguments, the
// test expects that no file is found.
TEST(CommandLine, OfThisProcess)
{
    char buffer[kKRWin32PathSize];
    const bool found = GetCommandLineFile(buffer);
    ASSERT_EQ(found, __argc > 1);
    if (found) {
        EXPECT_STREQ(buffer, __argv[1]);
    }
}

} // namespace
