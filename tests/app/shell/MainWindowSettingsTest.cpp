/*
 * Tests how the main window saves and loads its configuration and window placement files, byte for
 * byte. Expected files are built by hand with a small byte builder, written into a temporary
 * folder and read back through the window's own readers, so the tests pin down the layout and not
 * just the agreement of writer and reader. A reader takes fields in file order and stops at the
 * first bad one, so what came before stays set and what follows keeps its default. The last
 * fixture swaps a global flush function to look at the folder in the middle of a save, and must
 * put it back afterwards.
 */
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>

#include "ShellTestSupport.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32Replacement.h"
#include "foundation/ui/KRWin32Accelerator.h"

namespace {

// Little-endian settings bytes as the files hold them.
class Bytes {
public:
    // Takes an explicit length so that zero bytes in the text are kept. Like the other appending
    // methods it returns the object, which lets a file be written as one chain in field order.
    Bytes& Raw(const char* text, size_t n)
    {
        data.append(text, n);
        return *this;
    }
    // Appends the lowest byte first whatever the byte order of the machine: 0x11223344 becomes 44
    // 33 22 11.
    Bytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            data.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    // The cast keeps the bit pattern, so -1 is stored as four FF bytes.
    Bytes& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
    // Flags take one byte, not four, and the value is not limited to 0 and 1, so a damaged flag
    // can be written too.
    Bytes& Flag(uint8_t v)
    {
        data.push_back(static_cast<char>(v));
        return *this;
    }
    // A string is its length in bytes, then the text without a closing zero. "C:\f\" gives 05 00
    // 00 00 and five characters, and an empty string is just four zero bytes.
    Bytes& Str(const std::string& s)
    {
        I32(static_cast<int32_t>(s.size()));
        data += s;
        return *this;
    }
    // Twelve bytes: the magic, a tag and the version. Four bytes are read from the tag, so it must
    // be at least that long. The first field of a file therefore starts at offset 12.
    Bytes& Header(uint32_t version, const char* tag = "COnf") { return Raw("KRo2", 4).Raw(tag, 4).U32(version); }

    std::string data;
};

// Binary mode keeps line ends and zero bytes as they are. A file that is missing or cannot be
// opened gives an empty string, not an error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file. The stream closes at the end of the function, so the bytes can be read
// by the code under test as soon as it returns.
void WriteAll(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Looks for leftovers of a replacement, which are named after the target with ".tmp." and a
// suffix. A failed search returns INVALID_HANDLE_VALUE, not null, and such a handle must not be
// closed.
bool AnyTempFile(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*.tmp.*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return true;
}

// Points the window at a Config.dat in the temporary folder. Tests that need untouched defaults
// build a second window and give it the same configPath.
class ConfigTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The window constructor takes its memory budget from this value, so it holds for the
        // windows built inside the tests. The member main is constructed before SetUp runs and
        // does not see it. Half of 8192 is the maximum, 4096, and four fifths of that is the
        // default limit, 3276.
        physicalMB() = 8192; // memoryMaxMB 4096
        main.settingsDirectory = Folder();
        main.configPath = Folder() + "Config.dat";
    }
    // temp.Path() has no closing backslash while Folder() has one, hence the separator here and
    // none in SetUp.
    std::string Path() const { return temp.Path() + "\\Config.dat"; }

    // A version-5 file up to and including field `last` (1-based field numbers of the file layout).
    Bytes Version5(int32_t undo = 40, int32_t memory = 1000)
    {
        // Both parameters are the first two fields after the header, so a test can spoil either
        // one and see whether the many valid fields behind it are still read.
        Bytes b;
        b.Header(5).I32(undo).I32(memory).Flag(1).I32(8).I32(12).U32(0x11223344).Flag(0).Flag(1);
        b.I32(640).I32(480).U32(0xFF00FF00).Flag(0).I32(2).I32(3).I32(7).I32(9).I32(11);
        b.I32(2).Str("C:\\o1.ov2").Str("C:\\o2.ov2").I32(1).Str("C:\\s.ov2").I32(1).Str("C:\\f\\");
        b.Str("C:\\last\\").Str("D:\\work\\");
        return b;
    }

    ShellMainWindow main;
};

TEST_F(ConfigTest, EveryFieldRoundTrips)
{
    // The values differ from the defaults wherever a test here shows the default, so a field that
    // is skipped on either side cannot pass by luck.
    main.undoLevels = 77;
    main.memoryLimitMB = 1234;
    main.gridVisible = 1;
    main.gridWidth = 5;
    main.gridHeight = 8000;
    // The top bit is set, so the colour also shows that the value survives as an unsigned 32-bit
    // number.
    main.gridColor = 0x80102030;
    main.pathsVisible = 0;
    main.documentsMaximized = 1;
    main.newWidth = 1;
    main.newHeight = 8192;
    main.newCanvasColor = 0x00ABCDEF;
    main.newCanvasOption = 0;
    main.newDocumentOption = 2;
    main.fillMode = 3;
    main.selectionBlur = 20;
    main.selectionShrink = 100;
    main.selectionExpand = 42;
    // A name outside ASCII: the stored length has to count bytes, not characters, or the reading
    // of everything after it would slip.
    main.recentOpened.Add(KRString("C:\\予定表.ov2"));
    main.recentSaved.Add(KRString("C:\\a.png"));
    main.recentSaved.Add(KRString("C:\\b.png"));
    main.recentFolders.Add(KRString("E:\\pictures\\"));
    main.lastFolder = "C:\\last\\";
    main.tempDirectorySetting = "D:\\scratch\\";
    ASSERT_TRUE(main.WriteConfig());
    EXPECT_FALSE(AnyTempFile(temp.Path()));

    // A second window reads the file, since main would still hold the values even if nothing had
    // been read.
    ShellMainWindow back;
    back.configPath = main.configPath;
    ASSERT_TRUE(back.ReadConfig());
    EXPECT_EQ(back.undoLevels, 77);
    EXPECT_EQ(back.memoryLimitMB, 1234);
    EXPECT_EQ(back.gridVisible, 1);
    EXPECT_EQ(back.gridWidth, 5);
    EXPECT_EQ(back.gridHeight, 8000);
    EXPECT_EQ(back.gridColor, 0x80102030u);
    EXPECT_EQ(back.pathsVisible, 0);
    EXPECT_EQ(back.documentsMaximized, 1);
    EXPECT_EQ(back.newWidth, 1);
    EXPECT_EQ(back.newHeight, 8192);
    EXPECT_EQ(back.newCanvasColor, 0x00ABCDEFu);
    EXPECT_EQ(back.newCanvasOption, 0);
    EXPECT_EQ(back.newDocumentOption, 2);
    EXPECT_EQ(back.fillMode, 3);
    EXPECT_EQ(back.selectionBlur, 20);
    EXPECT_EQ(back.selectionShrink, 100);
    EXPECT_EQ(back.selectionExpand, 42);
    ASSERT_EQ(back.recentOpened.GetCount(), 1);
    EXPECT_EQ(S(back.recentOpened[0]), "C:\\予定表.ov2");
    ASSERT_EQ(back.recentSaved.GetCount(), 2);
    EXPECT_EQ(S(back.recentSaved[1]), "C:\\b.png");
    ASSERT_EQ(back.recentFolders.GetCount(), 1);
    EXPECT_EQ(S(back.lastFolder), "C:\\last\\");
    EXPECT_EQ(S(back.tempDirectorySetting), "D:\\scratch\\");
}

TEST_F(ConfigTest, VersionZeroReadsOnlyItsFields)
{
    Bytes b;
    // Version 0 has no paths and maximized flags, no new-document option, no shrink and expand
    // values and no two folders at the end. Reading those from this file would shift every later
    // field, so the reader has to choose fields by version.
    b.Header(0).I32(40).I32(1000).Flag(1).I32(8).I32(12).U32(0x11223344);
    b.I32(640).I32(480).U32(0xFF00FF00).Flag(0).I32(3).I32(7);
    // The middle list is empty and is stored as a bare count of 0, which does not end the reading.
    b.I32(1).Str("C:\\o.ov2").I32(0).I32(1).Str("C:\\f\\");
    WriteAll(Path(), b.data);
    main.pathsVisible = 0; // a marker the file must not touch
    // Reaching the end of the older layout counts as success, although fields of newer versions
    // were not found.
    EXPECT_TRUE(main.ReadConfig());
    EXPECT_EQ(main.undoLevels, 40);
    EXPECT_EQ(main.memoryLimitMB, 1000);
    EXPECT_EQ(main.gridHeight, 12);
    EXPECT_EQ(main.newHeight, 480);
    EXPECT_EQ(main.newCanvasOption, 0);
    EXPECT_EQ(main.fillMode, 3);
    EXPECT_EQ(main.selectionBlur, 7);
    EXPECT_EQ(main.recentOpened.GetCount(), 1);
    EXPECT_EQ(main.recentFolders.GetCount(), 1);
    EXPECT_EQ(main.pathsVisible, 0);
    EXPECT_EQ(main.documentsMaximized, 0);
    EXPECT_EQ(main.newDocumentOption, 0);
    // From here on the fields are absent from version 0, so they show the defaults.
    EXPECT_EQ(main.selectionShrink, 1);
    EXPECT_EQ(main.selectionExpand, 1);
    EXPECT_TRUE(main.lastFolder.IsEmpty());
    EXPECT_TRUE(main.tempDirectorySetting.IsEmpty());
}

TEST_F(ConfigTest, ForeignVersionOrTagReadsNothing)
{
    // The tag differs only in case, and with version 5 it is the one thing wrong. Version 6 is
    // just past the newest layout used here, and 0xFFFFFFFF would pass an upper limit if it were
    // compared as a signed -1.
    for (const char* tag : {"COnf", "CONF"}) {
        for (uint32_t version : {6u, 0xFFFFFFFFu, 5u}) {
            // This pair is the valid header, which would be read.
            if (std::strcmp(tag, "COnf") == 0 && version == 5)
                continue;
            SCOPED_TRACE(std::string(tag) + " " + std::to_string(version));
            Bytes b = Version5();
            // Offsets follow the header: the tag is at 4 and the version at 8. The fields behind
            // them stay valid, so a refusal can come only from the header.
            b.data.replace(4, 4, tag);
            b.data.replace(8, 4, Bytes().U32(version).data);
            WriteAll(Path(), b.data);
            // A new window for each pair, so nothing read for an earlier one can hide a change.
            ShellMainWindow fresh;
            fresh.configPath = main.configPath;
            EXPECT_FALSE(fresh.ReadConfig());
            EXPECT_EQ(fresh.undoLevels, 30);
        }
    }
}

TEST_F(ConfigTest, AValueOutOfRangeStopsThere)
{
    // One file with given undo and memory values, and how far the reading should get. The grid
    // stands for everything after the memory field. With undo 4 the reading stops at once, so
    // memory stays 3276; with undo 40 and memory 63 the undo value is taken and the grid is not.
    struct Row {
        int32_t undo;
        int32_t memory;
        bool undoTaken;
        int32_t memoryAfter; // memoryLimitMB afterwards
        bool gridTaken;
    };
    const Row rows[] = {
        {4, 1000, false, 3276, false},
        {101, 1000, false, 3276, false},
        {5, 1000, true, 1000, true},
        {100, 1000, true, 1000, true},
        {40, 63, true, 3276, false},
        {40, 64, true, 64, true},
        {40, 99999, true, 4096, true}, // above the maximum: stored as the maximum
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.undo) + " " + std::to_string(row.memory));
        WriteAll(Path(), Version5(row.undo, row.memory).data);
        ShellMainWindow fresh;
        fresh.configPath = main.configPath;
        // Success needs the whole file. A memory value above the maximum still succeeds because it
        // is lowered to 4096, while one below 64 is refused and ends the reading.
        EXPECT_EQ(fresh.ReadConfig(), row.undoTaken && row.gridTaken);
        EXPECT_EQ(fresh.undoLevels, row.undoTaken ? row.undo : 30);
        EXPECT_EQ(fresh.memoryLimitMB, row.memoryAfter);
        EXPECT_EQ(fresh.gridWidth, row.gridTaken ? 8 : 16);
    }
}

TEST_F(ConfigTest, BadListsStopAfterWhatCameBefore)
{
    {
        SCOPED_TRACE("count 11");
        Bytes b;
        b.Header(5).I32(40).I32(1000).Flag(1).I32(8).I32(12).U32(1).Flag(0).Flag(1);
        b.I32(640).I32(480).U32(2).Flag(0).I32(2).I32(3).I32(7).I32(9).I32(11);
        b.I32(11);
        WriteAll(Path(), b.data);
        ShellMainWindow fresh;
        fresh.configPath = main.configPath;
        EXPECT_FALSE(fresh.ReadConfig());
        // The last field before the bad count has been kept, so the failure does not undo what was
        // already read.
        EXPECT_EQ(fresh.selectionExpand, 11);
        EXPECT_EQ(fresh.recentOpened.GetCount(), 0);
    }
    {
        SCOPED_TRACE("empty entry");
        Bytes b;
        b.Header(5).I32(40).I32(1000).Flag(1).I32(8).I32(12).U32(1).Flag(0).Flag(1);
        b.I32(640).I32(480).U32(2).Flag(0).I32(2).I32(3).I32(7).I32(9).I32(11);
        // The count promises three entries but the second is empty. The first stays in the list,
        // the third is not taken, and the valid list of saved files behind it is not read either.
        b.I32(3).Str("C:\\one.ov2").Str("").Str("C:\\three.ov2").I32(1).Str("C:\\s.ov2");
        WriteAll(Path(), b.data);
        ShellMainWindow fresh;
        fresh.configPath = main.configPath;
        EXPECT_FALSE(fresh.ReadConfig());
        ASSERT_EQ(fresh.recentOpened.GetCount(), 1);
        EXPECT_EQ(S(fresh.recentOpened[0]), "C:\\one.ov2");
        EXPECT_EQ(fresh.recentSaved.GetCount(), 0);
    }
}

// An empty last folder used to end the reading, so the user's temporary folder was lost at the next
// start: an empty folder means one not set, and the reading goes on.
TEST_F(ConfigTest, AnEmptyFolderIsUnsetAndReadingGoesOn)
{
    main.lastFolder.Empty();
    main.tempDirectorySetting = "D:\\scratch\\";
    ASSERT_TRUE(main.WriteConfig());
    ShellMainWindow back;
    back.configPath = main.configPath;
    EXPECT_TRUE(back.ReadConfig());
    EXPECT_TRUE(back.lastFolder.IsEmpty());
    EXPECT_EQ(S(back.tempDirectorySetting), "D:\\scratch\\");

    // The last string says it has 8 bytes but only 5 are left. The partial text is dropped, and
    // the last folder before it stays.
    Bytes cut = Version5();
    cut.data.resize(cut.data.size() - 3); // the temporary folder's text cut short
    WriteAll(Path(), cut.data);
    ShellMainWindow damaged;
    damaged.configPath = main.configPath;
    EXPECT_FALSE(damaged.ReadConfig());
    EXPECT_EQ(S(damaged.lastFolder), "C:\\last\\");
    EXPECT_TRUE(damaged.tempDirectorySetting.IsEmpty());
}

TEST_F(ConfigTest, ADamagedFlagStopsAfterIt)
{
    Bytes b = Version5();
    // Offset 20 is the 12-byte header plus two 4-byte numbers, undo and memory.
    b.data[20] = 2; // the grid flag
    WriteAll(Path(), b.data);
    // Set to 1 first so that the 0 expected below is known to come from the reading: the bad flag
    // is stored as 0 before the reading stops, and the grid width behind it keeps its default of
    // 16.
    main.gridVisible = 1;
    EXPECT_FALSE(main.ReadConfig());
    EXPECT_EQ(main.memoryLimitMB, 1000);
    EXPECT_EQ(main.gridVisible, 0);
    EXPECT_EQ(main.gridWidth, 16);
}

TEST_F(ConfigTest, MissingFileKeepsDefaults)
{
    EXPECT_FALSE(main.ReadConfig());
    EXPECT_EQ(main.undoLevels, 30);
}

class WindowDataTest : public ShellTest {
protected:
    // Only the folder is set, so Window.dat is expected in it under its standard name.
    void SetUp() override
    {
        ShellTest::SetUp();
        main.settingsDirectory = Folder();
    }
    std::string Path() const { return temp.Path() + "\\Window.dat"; }

    ShellMainWindow main;
};

TEST_F(WindowDataTest, RoundTripsIn164Bytes)
{
    // Every tool window gets a different rectangle and the flags alternate, so entries stored in
    // the wrong order would show.
    main.frameRect = RECT{10, 20, 810, 620};
    for (int i = 0; i < kToolWindowCount; i++) {
        main.toolWindowRects[i] = RECT{i, 2 * i, 100 + i, 200 + i};
        main.toolWindowVisible[i] = static_cast<uint8_t>(i % 2);
    }
    ASSERT_TRUE(main.WriteWindowData());
    const std::string bytes = ReadAll(Path());
    // 12 bytes of header, 16 for the frame rectangle, then 17 for each of 8 tool windows, a
    // rectangle and a flag: 12 + 16 + 136 = 164.
    ASSERT_EQ(bytes.size(), 164u);
    // The length is passed because the version's zero bytes would otherwise end the string after
    // eight characters.
    EXPECT_EQ(bytes.substr(0, 12), std::string("KRo2COnf\0\0\0\0", 12));
    EXPECT_FALSE(AnyTempFile(temp.Path()));

    ShellMainWindow back;
    back.settingsDirectory = Folder();
    EXPECT_TRUE(back.ReadWindowData());
    EXPECT_EQ(back.frameRect.right, 810);
    EXPECT_EQ(back.toolWindowRects[7].bottom, 207);
    EXPECT_EQ(back.toolWindowVisible[6], 0);
    EXPECT_EQ(back.toolWindowVisible[7], 1);
}

TEST_F(WindowDataTest, InsideOutRectKeepsDefaultButTakesFlag)
{
    Bytes b;
    b.Header(0).I32(0).I32(0).I32(640).I32(480);
    for (int i = 0; i < kToolWindowCount; i++) {
        if (i == 1)
            b.I32(300).I32(0).I32(200).I32(100); // right < left
        else
            b.I32(i).I32(i).I32(50 + i).I32(50 + i);
        b.Flag(0);
    }
    WriteAll(Path(), b.data);
    // An inside-out rectangle is skipped, not treated as the end of the file, so the call
    // succeeds. Window 1 keeps its default of left 1 and right -1 but still takes its flag, and
    // window 2 is read from the right place.
    EXPECT_TRUE(main.ReadWindowData());
    EXPECT_EQ(main.toolWindowRects[1].left, 1);
    EXPECT_EQ(main.toolWindowRects[1].right, -1);
    EXPECT_EQ(main.toolWindowVisible[1], 0);
    EXPECT_EQ(main.toolWindowRects[2].right, 52);
}

TEST_F(WindowDataTest, CutFileSetsTheWindowsBeforeTheCut)
{
    Bytes b;
    b.Header(0).I32(0).I32(0).I32(640).I32(480);
    for (int i = 0; i < 3; i++)
        b.I32(i).I32(i).I32(50 + i).I32(50 + i).Flag(0);
    // Eight of the sixteen bytes of a rectangle. Window 3 must not get half a rectangle, so it
    // keeps its default like the ones after it.
    b.I32(9).I32(9); // half of window 3's rectangle
    WriteAll(Path(), b.data);
    EXPECT_FALSE(main.ReadWindowData());
    for (int i = 0; i < kToolWindowCount; i++) {
        SCOPED_TRACE(i);
        // A visible flag of 1 and a right edge of -1 are the defaults, and the file holds 0 and 50
        // + i, so each window shows whether it was set.
        EXPECT_EQ(main.toolWindowVisible[i], i < 3 ? 0 : 1);
        EXPECT_EQ(main.toolWindowRects[i].right, i < 3 ? 50 + i : -1);
    }
    EXPECT_EQ(main.frameRect.right, 640);
}

TEST_F(WindowDataTest, ForeignHeaderKeepsDefaults)
{
    Bytes b;
    // The magic and tag are right and the version alone is foreign; the frame rectangle behind it
    // must not be used.
    b.Header(1).I32(0).I32(0).I32(640).I32(480);
    WriteAll(Path(), b.data);
    EXPECT_FALSE(main.ReadWindowData());
    EXPECT_EQ(main.frameRect.right, -1);
}

// A writable stream on which exactly one write, the `failAt`-th (from 0), fails.
class OneFailureFile : public KRFile {
public:
    // The mode is set by hand because no file is opened. With -1 no call number matches, so each
    // write succeeds.
    explicit OneFailureFile(int failAt) : failAt(failAt) { mode = KRFileModeWrite; }
    bool Write(const void*, int32_t, int32_t n) override
    {
        // The failed call is counted too. Writes after it succeed again, so a writer that looks
        // only at its last result would report success.
        if (calls++ == failAt)
            return false;
        written += n;
        return true;
    }
    int failAt;
    int calls = 0;
    int written = 0;
};

// The header's writes were not counted, so a file without its header could replace a good one.
TEST_F(WindowDataTest, EveryWriteCounts)
{
    // magic, tag, version, the frame, then a rectangle and a flag per tool window: 20 writes.
    for (int failAt : {0, 1, 2, 3, 4, 5, 19}) {
        SCOPED_TRACE(failAt);
        // Numbers 0 to 2 hit the header, 3 the frame, 4 and 5 the first tool window's rectangle
        // and flag, and 19 the very last flag.
        OneFailureFile file(failAt);
        EXPECT_FALSE(main.WriteWindowDataTo(file));
    }
    OneFailureFile whole(-1);
    EXPECT_TRUE(main.WriteWindowDataTo(whole));
    EXPECT_EQ(whole.written, 164);
    EXPECT_EQ(whole.calls, 20);
}

// A failed replacement (the target held open by someone else) leaves the old file as it was and no
// temporary file behind.
TEST_F(WindowDataTest, FailedWriteKeepsTheOldFile)
{
    // 8 characters, 4 zero bytes and 13 characters make 25; without the length the string would
    // stop at the first zero.
    const std::string old("KRo2COnf\0\0\0\0old placement", 25);
    WriteAll(Path(), old);
    // A share mode of 0 keeps others from opening, replacing or deleting the file while this
    // handle is open.
    HANDLE held = CreateFileA(Path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    main.frameRect = RECT{1, 2, 3, 4};
    EXPECT_FALSE(main.WriteWindowData());
    // The handle has to be closed before the check, since ReadAll could not open the file either.
    CloseHandle(held);
    EXPECT_EQ(ReadAll(Path()), old);
    EXPECT_FALSE(AnyTempFile(temp.Path()));

    main.windowDataPath = Folder() + "missing\\Window.dat"; // the temporary file cannot be made
    EXPECT_FALSE(main.WriteWindowData());
}

// Every settings file was renamed over the old one without being written through to the disk: a power
// cut could leave the name on an empty file. The seam sees the disk at the moment of the write-through:
// the new file complete under its temporary name, the old one still in place.
class SettingsWriteThroughTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        folder() = temp.Path();
        seen().clear();
        // The flush function is global to the process, so the old one is kept for TearDown;
        // otherwise later tests would go on calling SeeTheDisk.
        savedFlush = KRWin32Replacement::flushToDisk;
        KRWin32Replacement::flushToDisk = SeeTheDisk;
        main.settingsDirectory = Folder();
        main.configPath = Folder() + "Config.dat";
        main.windowDataPath = Folder() + "Window.dat";
    }
    void TearDown() override
    {
        KRWin32Replacement::flushToDisk = savedFlush;
        ShellTest::TearDown();
    }
    // The one file "*.tmp.*" (open without sharing, so only its folder entry can be read) and the
    // target's bytes.
    struct Seen {
        std::string temporary;
        int64_t size = -1;
        std::string target;
    };
    // The flush hook is a plain function pointer and cannot reach the fixture object, so what it
    // needs and records lives in function statics. They outlast a test, which is why SetUp sets
    // the folder and clears the list.
    static std::string& folder()
    {
        static std::string path;
        return path;
    }
    static std::vector<Seen>& seen()
    {
        static std::vector<Seen> list;
        return list;
    }
    // Has to name the file being saved before the save starts, because the hook reads that target.
    static std::string& currentTarget()
    {
        static std::string name;
        return name;
    }
    // Runs in place of the real flush, in the middle of a save. It records the folder and then
    // does the real flush and returns its result, so the save carries on as usual.
    static BOOL WINAPI SeeTheDisk(HANDLE file)
    {
        Seen now;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA((folder() + "\\*.tmp.*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            now.temporary = found.cFileName;
            // The folder entry splits the size into two 32-bit halves; the high one is widened
            // before the shift, or its bits would be lost. If no temporary file is found the size
            // stays -1, which no real file can match.
            now.size = (int64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
            FindClose(find);
        }
        now.target = ReadAll(folder() + "\\" + currentTarget());
        seen().push_back(now);
        return FlushFileBuffers(file);
    }

    ShellMainWindow main;
    KRWin32Replacement::FlushFunction savedFlush = nullptr;
};

TEST_F(SettingsWriteThroughTest, EachFileIsWrittenThroughBeforeItReplacesTheOldOne)
{
    // Fills the table that the accelerator row below saves.
    main.GetBuiltInAccelerators(main.accelerators);
    const std::string accelerators = temp.Path() + "\\Accelerator.dat";
    struct Row {
        const char* file;
        std::function<bool()> write;
    };
    const Row rows[] = {
        {"Config.dat", [&] { return main.WriteConfig(); }},
        {"Window.dat", [&] { return main.WriteWindowData(); }},
        {"Accelerator.dat", [&] { return KRWin32SaveAccelerators(main.accelerators, accelerators.c_str()); }},
        // The tool windows' files (Layer.dat, BrushParam.dat, Color.dat, Option.dat and the picture
        // lists) share one writer.
        {"Layer.dat",
         [&] {
             // A header alone is enough here: the test compares the file with the old text and
             // with its own final size, not with a layout.
             return ReplaceSettingsFile(Folder() + "Layer.dat",
                                        [](KRFile& out) { return WriteSettingsHeader(out, "LAyr", 0); });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        currentTarget() = row.file;
        const std::string path = temp.Path() + "\\" + row.file;
        // Old contents must exist beforehand, so that the hook can tell a target not yet replaced
        // from one that is missing or already new.
        WriteAll(path, "the old settings");
        seen().clear();
        ASSERT_TRUE(row.write());
        // Exactly one flush for each save; the entry read below would not exist without it.
        ASSERT_EQ(seen().size(), 1u);
        // rfind with position 0 looks only at the start of the name, so this is a test for the
        // prefix.
        EXPECT_EQ(seen()[0].temporary.rfind(std::string(row.file) + ".tmp.", 0), 0u) << seen()[0].temporary;
        EXPECT_EQ(seen()[0].target, "the old settings");
        // The size seen at the flush equals that of the finished file, so nothing was added after
        // the write-through.
        EXPECT_EQ(seen()[0].size, int64_t(ReadAll(path).size())) << "the whole new file was there";
        EXPECT_NE(ReadAll(path), "the old settings");
        EXPECT_FALSE(AnyTempFile(temp.Path()));
    }
}

} // namespace
