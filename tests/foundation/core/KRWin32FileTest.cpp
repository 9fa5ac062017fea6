/*
 * Tests the buffered Windows file stream by what reaches the disk and by how many system calls it
 * takes. CountingFile overrides the three calls at the bottom of KRWin32File, so a test can count
 * them and make writes fail or fall short while the buffering above them stays the real one.
 * DiskFileTest supplies a temporary folder, and TempFolder reads and writes the files
 * independently of the stream under test. Content written through a stream is checked after that
 * stream has been closed or destroyed, since bytes may wait in its buffer until then.
 */
#include "foundation/core/KRWin32File.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Counts the system calls of a file stream, and can make its writes fail or fall short.
class CountingFile : public KRWin32File {
public:
    int reads = 0;
    int writes = 0;
    int pointerMoves = 0;
    int writesAllowed = -1; // writes that succeed before the rest fail; -1 no limit
    DWORD partialLimit = 0; // non-zero: each write takes at most this many bytes
    std::string writtenLog; // what reached the disk, in order

    // Tests compare this total before and after a step to show that the step stayed inside the
    // buffer.
    int Calls() const { return reads + writes + pointerMoves; }

protected:
    bool SystemRead(void* data, DWORD n, DWORD* done) override
    {
        reads++;
        return KRWin32File::SystemRead(data, n, done);
    }
    bool SystemWrite(const void* data, DWORD n, DWORD* done) override
    {
        writes++;
        // Behaves like a full disk: nothing is written, and the count says so. The write is still
        // counted, so attempts show up in writes.
        if (writesAllowed == 0) {
            *done = 0;
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        // Counts down from positive values alone, so -1 stays -1 and keeps meaning no limit.
        if (writesAllowed > 0)
            writesAllowed--;
        // Shortening n before the real call gives a write that succeeds but reports fewer bytes
        // than were asked for. The caller has to notice this from the count, not from the return
        // value.
        if (partialLimit && n > partialLimit)
            n = partialLimit;
        const bool ok = KRWin32File::SystemWrite(data, n, done);
        // Logs the count the system reported rather than the count asked for, so the log matches
        // the disk even after a short write.
        if (ok)
            writtenLog.append(static_cast<const char*>(data), *done);
        return ok;
    }
    bool SystemSetPointer(int64_t distance, DWORD method, int64_t* result) override
    {
        pointerMoves++;
        return KRWin32File::SystemSetPointer(distance, method, result);
    }
};

// i * 31 alone repeats every 256 bytes, and the buffer sizes used here are multiples of 256, so a
// buffer read from the wrong place could look right. The i / 251 term breaks this: byte 0 is 0,
// while byte 8192 is 32.
std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    return s;
}

class DiskFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(folder.IsValid()); }

    std::string Path(const char* name) const { return folder.File(name); }

    TempFolder folder;
};

} // namespace

// The write flag decides whether a missing file is created, and the append flag decides whether
// old content survives. Without write, a missing file gives null. Write alone empties the file,
// and write with append keeps it and starts at its end.
TEST_F(DiskFileTest, OpenModes)
{
    const std::string missing = Path("missing.bin");
    EXPECT_EQ(KRWin32OpenFile(missing.c_str(), KRFileModeShareRead), nullptr);
    EXPECT_EQ(KRWin32OpenFile(missing.c_str(), 0), nullptr);
    EXPECT_FALSE(TempFolder::Exists(missing)) << "reading never creates";
    EXPECT_EQ(KRWin32OpenFile(nullptr, 0), nullptr);

    const std::string path = Path("modes.bin");
    ASSERT_TRUE(TempFolder::WriteAll(path, "old content"));
    {
        // The block destroys the stream at its end, which writes out the buffer and closes the
        // file before ReadAll looks at it.
        std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeWrite));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetSize(), 0) << "mode 1 truncates";
        EXPECT_EQ(f->Tell(), 0);
        ASSERT_TRUE(f->WriteCString("new", 0));
    }
    EXPECT_EQ(TempFolder::ReadAll(path), "new");
    {
        std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeWrite | KRFileModeAppend));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Tell(), 3) << "append starts at the old size";
        EXPECT_EQ(f->GetSize(), 3);
        ASSERT_TRUE(f->WriteCString("er", 0));
        // Positions count from the start of the file, not from where appending began: 3 old bytes
        // and 2 new ones.
        EXPECT_EQ(f->Tell(), 5);
    }
    EXPECT_EQ(TempFolder::ReadAll(path), "newer");

    const std::string fresh = Path("fresh.log");
    {
        std::unique_ptr<KRWin32File> f(KRWin32OpenFile(fresh.c_str(), KRFileModeWrite | KRFileModeAppend));
        ASSERT_NE(f, nullptr) << "append creates a missing file";
        EXPECT_EQ(f->Tell(), 0);
    }
    EXPECT_TRUE(TempFolder::Exists(fresh));
}

TEST_F(DiskFileTest, MixedRecordRoundTripsByteForByte)
{
    const std::string path = Path("record.bin");
    // Values are stored low byte first with no padding between them, 46 bytes in all. An LString
    // is a four-byte length followed by its characters without a terminator, while a CStringZ has
    // no length and ends in a zero.
    const uint8_t expected[] = {
        1,                                              // bool
        0xFE,                                           // char -2
        0xAB,                                           // byte
        0x34, 0x12,                                     // int16
        0xFF, 0xFF,                                     // uint16
        0x42, 0x30,                                     // wchar
        0x78, 0x56, 0x34, 0x12,                         // int32
        0xFE, 0xFF, 0xFF, 0xFF,                         // uint32
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81, // int64
        0x00, 0x00, 0xC0, 0x3F,                         // float 1.5
        0, 0, 0, 0, 0, 0, 0xF8, 0xBF,                   // double -1.5
        3, 0, 0, 0, 'a', 'b', 'c',                      // LString
        'z', 0,                                         // CStringZ
    };
    // The top bit is set, so an error in handling the sign or the upper half would show.
    const int64_t i64 = static_cast<int64_t>(0x8102030405060708ULL);
    {
        std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeWrite));
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->WriteBool(true));
        EXPECT_TRUE(f->WriteChar(-2));
        EXPECT_TRUE(f->WriteByte(0xAB));
        EXPECT_TRUE(f->WriteInt16(0x1234));
        EXPECT_TRUE(f->WriteUInt16(0xFFFF));
        EXPECT_TRUE(f->WriteWChar(0x3042));
        EXPECT_TRUE(f->WriteInt32(0x12345678));
        EXPECT_TRUE(f->WriteUInt32(0xFFFFFFFE));
        EXPECT_TRUE(f->WriteInt64(i64));
        EXPECT_TRUE(f->WriteFloat(1.5f));
        EXPECT_TRUE(f->WriteDouble(-1.5));
        EXPECT_TRUE(f->WriteLString(KRString("abc")));
        EXPECT_TRUE(f->WriteCStringZ("z", 0));
        EXPECT_TRUE(f->Close(false));
    }
    const std::string bytes = TempFolder::ReadAll(path);
    ASSERT_EQ(bytes.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof(expected)), 0);

    std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeShareRead));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), static_cast<int64_t>(sizeof(expected)));
    // The argument is the value returned when reading fails. It differs from the stored value here
    // and in the reads below, so a failed read cannot pass as a good one.
    EXPECT_TRUE(f->ReadBool(false));
    EXPECT_EQ(f->ReadChar(0), -2);
    EXPECT_EQ(f->ReadByte(0), 0xAB);
    EXPECT_EQ(f->ReadInt16(0), 0x1234);
    EXPECT_EQ(f->ReadUInt16(0), 0xFFFF);
    EXPECT_EQ(f->ReadWChar(0), 0x3042);
    EXPECT_EQ(f->ReadInt32(0), 0x12345678);
    EXPECT_EQ(f->ReadUInt32(0), 0xFFFFFFFEu);
    EXPECT_EQ(f->ReadInt64(0), i64);
    EXPECT_EQ(f->ReadFloat(0), 1.5f);
    EXPECT_EQ(f->ReadDouble(0), -1.5);
    KRString s = f->ReadLString();
    EXPECT_EQ(std::string(s.GetData(), s.GetLength()), "abc");
    char z[4];
    // The result is the length without the zero, although both bytes are consumed; the failing
    // read below depends on the stream standing exactly at the end.
    EXPECT_EQ(f->ReadCString(z, 0, 4), 1);
    EXPECT_STREQ(z, "z");
    EXPECT_EQ(f->ok, 1);
    // Nothing is left, so the default 9 comes back and ok drops to 0. Reading the last stored byte
    // had not changed ok; it takes a read that finds too little.
    EXPECT_EQ(f->ReadByte(9), 9);
    EXPECT_EQ(f->ok, 0);
}

TEST_F(DiskFileTest, ReadsGoThroughWholeBuffersAndShortSeeksStayInside)
{
    const std::string path = Path("buffered.bin");
    const std::string content = Pattern(20000);
    ASSERT_TRUE(TempFolder::WriteAll(path, content));
    CountingFile f;
    ASSERT_TRUE(f.Open(path.c_str(), KRFileModeShareRead, KRWin32File::kDefaultBufferSize));
    // Opening may make calls of its own, so later counts are measured from here.
    const int afterOpen = f.Calls();

    char buf[16];
    // Asks for 10 bytes, but the stream fetches a whole buffer of 8192. The 500 integers that
    // follow bring the total to 10 + 2000 = 2010 bytes.
    ASSERT_EQ(f.Read(buf, 0, 10), 10);
    EXPECT_EQ(f.reads, 1);
    for (int i = 0; i < 500; i++)
        f.ReadInt32(0);
    EXPECT_EQ(f.reads, 1) << "2010 bytes come from one 8 KB buffer";
    EXPECT_EQ(f.Calls(), afterOpen + 1);

    // 2010 - 2003 = 7, the offset checked in the content below.
    ASSERT_TRUE(f.Seek(-2003, 1));
    EXPECT_EQ(f.Calls(), afterOpen + 1) << "a seek inside the buffer makes no system call";
    ASSERT_EQ(f.Read(buf, 0, 4), 4);
    EXPECT_EQ(std::string(buf, 4), content.substr(7, 4));
    // The position is 11 after the four-byte read, and 11 + 8181 = 8192. That is the end of the
    // buffer, where nothing is left to read, and it still needs no system call.
    ASSERT_TRUE(f.Seek(8192 - 11, 1));
    EXPECT_EQ(f.Calls(), afterOpen + 1) << "up to the buffer's last byte";
    EXPECT_EQ(f.Tell(), 8192);

    ASSERT_TRUE(f.Seek(10, 1));
    ASSERT_EQ(f.Read(buf, 0, 4), 4);
    EXPECT_EQ(std::string(buf, 4), content.substr(8202, 4)) << "past the buffer the file pointer moves";

    // Reading the rest: the results add up to the file size, then the end gives 0.
    ASSERT_TRUE(f.Rewind());
    const int readsBefore = f.reads;
    int64_t total = 0;
    char chunk[3000];
    // Six reads return 3000 bytes, the seventh returns 2000 and the eighth 0. The system delivers
    // 8192, 8192 and 3616 bytes; the seventh and eighth reads each ask once more and get nothing,
    // which makes five calls.
    for (int32_t got; (got = f.Read(chunk, 0, sizeof(chunk))) > 0;)
        total += got;
    EXPECT_EQ(total, 20000);
    EXPECT_EQ(f.reads - readsBefore, 3 + 2) << "three buffers, and each read at the end asks once more";
    EXPECT_EQ(f.Read(chunk, 0, 1), 0);
}

TEST_F(DiskFileTest, SeekRelativeAfterTenBytesGoesBackInsideTheBuffer)
{
    const std::string path = Path("seek.bin");
    const std::string content = Pattern(100);
    ASSERT_TRUE(TempFolder::WriteAll(path, content));
    std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), 0));
    ASSERT_NE(f, nullptr);
    char buf[10];
    ASSERT_EQ(f->Read(buf, 0, 10), 10);
    ASSERT_TRUE(f->Seek(-3, 1));
    EXPECT_EQ(f->Tell(), 7);
    EXPECT_EQ(f->ReadByte(0), static_cast<uint8_t>(content[7]));

    struct Row {
        int64_t offset;
        int32_t origin;
        bool result;
        int64_t tell;
    };
    // The rows depend on their order, as each starts where the previous one ended. Origin 0 is the
    // start, 1 the current position and 2 the end of the 100 bytes. From 5, moving back 10 would
    // land at -5, so it is refused, and a refused seek leaves the position at 5.
    const Row rows[] = {
        {0, 2, true, 100}, {-1, 2, true, 99}, {5, 0, true, 5}, {-1, 0, false, 5}, {0, 7, false, 5}, {-10, 1, false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.offset << " from " << row.origin);
        EXPECT_EQ(f->Seek(row.offset, row.origin), row.result);
        EXPECT_EQ(f->Tell(), row.tell);
    }
}

TEST_F(DiskFileTest, WritesGoOutInWholeBuffersAndSeekFlushesFirst)
{
    const std::string path = Path("written.bin");
    const std::string content = Pattern(20000);
    CountingFile f;
    ASSERT_TRUE(f.Open(path.c_str(), KRFileModeWrite, 4096));
    // 20 writes of 1000 bytes make 20000. Four buffers of 4096 are 16384, so 3616 bytes are still
    // held when the loop ends.
    for (size_t i = 0; i < content.size(); i += 1000)
        ASSERT_TRUE(f.Write(content.data(), static_cast<int32_t>(i), 1000));
    EXPECT_EQ(f.writes, 4) << "four full buffers so far; the rest waits";
    EXPECT_EQ(f.Tell(), 20000);
    // The held bytes belong at the old position, so they must go out before the file pointer
    // moves; that is the fifth write.
    ASSERT_TRUE(f.Seek(2, 0));
    EXPECT_EQ(f.writes, 5);
    ASSERT_TRUE(f.WriteByte('!'));
    // Seeking to the end writes out the '!' held for offset 2. Tell and GetSize stay at 20000
    // because a byte was replaced and none was added.
    ASSERT_TRUE(f.Seek(0, 2));
    EXPECT_EQ(f.Tell(), 20000);
    EXPECT_EQ(f.GetSize(), 20000);
    ASSERT_TRUE(f.Close(false));
    std::string expected = content;
    expected[2] = '!';
    EXPECT_EQ(TempFolder::ReadAll(path), expected);
}

// Close(true) used to report success after its final flush failed and the bytes were lost.
TEST_F(DiskFileTest, AFailedFinalFlushIsReportedAndCanBeRetried)
{
    const std::string path = Path("flush.bin");
    CountingFile f;
    // The 64-byte buffer holds the 8 characters completely, so the first system write happens
    // during Close.
    ASSERT_TRUE(f.Open(path.c_str(), KRFileModeWrite, 64));
    ASSERT_TRUE(f.WriteCString("precious", 0));
    f.writesAllowed = 0;
    EXPECT_FALSE(f.Close(false));
    EXPECT_TRUE(f.IsOpen()) << "not forced: the bytes are still held";
    f.writesAllowed = -1;
    EXPECT_TRUE(f.Close(false)) << "the retry writes them";
    EXPECT_EQ(TempFolder::ReadAll(path), "precious");

    CountingFile g;
    ASSERT_TRUE(g.Open(path.c_str(), KRFileModeWrite, 64));
    ASSERT_TRUE(g.WriteCString("lost", 0));
    g.writesAllowed = 0;
    // A forced close gives up the handle even when the last bytes cannot be written, but it still
    // has to return false so the caller learns of the loss.
    EXPECT_FALSE(g.Close(true));
    EXPECT_FALSE(g.IsOpen());
    EXPECT_EQ(g.GetHandle(), INVALID_HANDLE_VALUE);
}

TEST_F(DiskFileTest, APartialWriteNeitherLosesNorRepeatsBytes)
{
    const std::string path = Path("partial.bin");
    CountingFile f;
    ASSERT_TRUE(f.Open(path.c_str(), KRFileModeWrite, 16));
    // At most 5 bytes per call means the 19 characters need at least four calls. They arrive
    // intact only if each call continues where the one before it stopped.
    f.partialLimit = 5;
    ASSERT_TRUE(f.WriteCString("0123456789abcdefXYZ", 0));
    ASSERT_TRUE(f.Close(false));
    EXPECT_EQ(TempFolder::ReadAll(path), "0123456789abcdefXYZ");

    // A flush that stops part-way keeps only the bytes still owed for the retry.
    CountingFile g;
    ASSERT_TRUE(g.Open(path.c_str(), KRFileModeWrite, 16));
    ASSERT_TRUE(g.WriteCString("abcdefgh", 0));
    g.partialLimit = 3;
    // One write of 3 bytes succeeds and the next one fails, so Flush stops with "abc" on disk and
    // five bytes still owed.
    g.writesAllowed = 1;
    EXPECT_FALSE(g.Flush());
    EXPECT_EQ(g.writtenLog, "abc");
    // The position counts the 3 bytes written and the 5 still held, so a failed flush does not
    // move it.
    EXPECT_EQ(g.Tell(), 8);
    g.partialLimit = 0;
    g.writesAllowed = -1;
    EXPECT_TRUE(g.Flush());
    // If the retry had sent the whole buffer again, the log would read "abcabcdefgh".
    EXPECT_EQ(g.writtenLog, "abcdefgh");
    ASSERT_TRUE(g.Close(false));
    EXPECT_EQ(TempFolder::ReadAll(path), "abcdefgh");
}

TEST_F(DiskFileTest, ARangeLimitsReadingAndShiftsPositions)
{
    const std::string path = Path("range.bin");
    const std::string content = Pattern(30000);
    ASSERT_TRUE(TempFolder::WriteAll(path, content));
    std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeShareRead));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Skip(100));
    // The offset counts from the current position, so the range starts at 100 + 900 = 1000 and
    // covers 10000 bytes. From here on Tell, Seek and GetSize are relative to that start.
    ASSERT_TRUE(f->SetRange(900, 10000));
    EXPECT_EQ(f->GetSize(), 10000);
    EXPECT_EQ(f->Tell(), 0);
    EXPECT_EQ(f->ReadByte(0), static_cast<uint8_t>(content[1000]));
    // Two bytes before the end of the range. They lie at 1000 + 9998 = 10998 in the file, which
    // has plenty of data beyond them that must not be returned.
    ASSERT_TRUE(f->Seek(9998, 0));
    EXPECT_EQ(f->Tell(), 9998);
    char buf[8];
    EXPECT_EQ(f->Read(buf, 0, 8), 2) << "reading ends at the range end";
    EXPECT_EQ(std::string(buf, 2), content.substr(10998, 2));
    // 10000, the end itself, would be a valid position; 10001 is past it.
    EXPECT_FALSE(f->Seek(10001, 0));
    EXPECT_FALSE(f->Seek(-1, 0));
    ASSERT_TRUE(f->Seek(-4, 2));
    EXPECT_EQ(f->Tell(), 9996);
    EXPECT_EQ(f->Read(buf, 0, 8), 4);

    // A short range inside bytes that are already buffered.
    std::unique_ptr<KRWin32File> g(KRWin32OpenFile(path.c_str(), KRFileModeShareRead));
    ASSERT_NE(g, nullptr);
    ASSERT_TRUE(g->Skip(10));
    ASSERT_TRUE(g->SetRange(0, 3));
    // The range covers file bytes 10 to 12. Data after them may already be in memory, so the limit
    // has to apply to the buffer as well as to system reads.
    EXPECT_EQ(g->Read(buf, 0, 8), 3);
    EXPECT_EQ(std::string(buf, 3), content.substr(10, 3));

    std::unique_ptr<KRWin32File> w(KRWin32OpenFile(Path("w.bin").c_str(), KRFileModeWrite));
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->SetRange(0, 1)) << "no range on a file being written";
}

TEST_F(DiskFileTest, RawHandleModeOnlyServesTheFileTimes)
{
    const std::string path = Path("raw.bin");
    ASSERT_TRUE(TempFolder::WriteAll(path, "abc"));
    // The raw handle flag outweighs the write flag: the file is not emptied, as the final check of
    // "abc" shows, and reading, writing and seeking are all refused.
    std::unique_ptr<KRWin32File> f(KRWin32OpenFile(path.c_str(), KRFileModeRawHandle | KRFileModeWrite));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(f->Tell(), 0);
    EXPECT_FALSE(f->Seek(0, 0));
    EXPECT_EQ(f->ReadByte(5), 5);
    EXPECT_FALSE(f->WriteByte(1));
    FILETIME written = {};
    ASSERT_TRUE(f->GetFileTime(nullptr, nullptr, &written));
    FILETIME older = written;
    // One unit of the high half is 2^32 steps of 100 ns, about 429 seconds, so 100 units are
    // nearly 12 hours. A difference that large cannot come from the file system rounding its
    // times.
    older.dwHighDateTime -= 100;
    ASSERT_TRUE(f->SetFileTime(nullptr, nullptr, &older));
    FILETIME again = {};
    ASSERT_TRUE(f->GetFileTime(nullptr, nullptr, &again));
    EXPECT_EQ(again.dwHighDateTime, older.dwHighDateTime);
    EXPECT_TRUE(f->Close(false));
    EXPECT_EQ(TempFolder::ReadAll(path), "abc");

    char folder[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    ASSERT_GT(n, 1u);
    // GetTempPathA returns the length without the terminator and ends the path with a backslash,
    // which therefore sits at n - 1.
    folder[n - 1] = 0; // without the trailing backslash
    std::unique_ptr<KRWin32File> dir(KRWin32OpenFile(folder, KRFileModeRawHandle));
    ASSERT_NE(dir, nullptr) << "a folder opens for its times";
    EXPECT_TRUE(dir->GetFileTime(&written, nullptr, nullptr));
}

TEST_F(DiskFileTest, WidePathsOpenToo)
{
    const std::string narrow = Path("wide.bin");
    // Widening byte by byte gives the right path as long as the folder name is plain ASCII.
    std::wstring wide(narrow.begin(), narrow.end());
    // "wide.bin" is the last 8 characters, so this replaces "wide" with two Japanese characters
    // and leaves ".bin" in place.
    wide.replace(wide.size() - 8, 4, L"\x8868\x793A");
    KRWin32File f;
    ASSERT_TRUE(f.Open(wide.c_str(), KRFileModeWrite, 512));
    ASSERT_TRUE(f.WriteInt32(99));
    ASSERT_TRUE(f.Close(false));
    KRWin32File g;
    ASSERT_TRUE(g.Open(wide.c_str(), 0, 512));
    EXPECT_EQ(g.ReadInt32(0), 99);
    // Closed before the deletion below, since an open handle can keep Windows from deleting the
    // file.
    g.Close(true);
    EXPECT_TRUE(DeleteFileW(wide.c_str()));
}

// A source file just opened holds nothing in its buffer; it used to be copied as empty.
TEST_F(DiskFileTest, WriteFromCopiesAWholeFileJustOpened)
{
    const std::string path = Path("source.bin");
    const std::string content = Pattern(20000);
    ASSERT_TRUE(TempFolder::WriteAll(path, content));
    std::unique_ptr<KRWin32File> from(KRWin32OpenFile(path.c_str(), 0));
    std::unique_ptr<KRMemoryFile> to(KRCreateMemoryFile(4096));
    // Nothing has been read from the source yet, so the copy has to fetch the bytes itself. At
    // 20000 bytes the file is also larger than the default 8 KB buffer, so a single refill would
    // not be enough.
    ASSERT_TRUE(to->WriteFrom(from.get()));
    ASSERT_EQ(to->GetSize(), 20000);
    EXPECT_EQ(std::memcmp(to->GetBuffer(), content.data(), content.size()), 0);
}
