/*
 * Drives a TraceLog through its public switches and compares the bytes that reach a file in a
 * temporary folder. The fixture makes a new folder and a new log for each test; SwitchOn then
 * chooses direct or buffered output and whether lines carry a time stamp, and Content reads the
 * file back. Buffered tests look at the log's used count as well, since nothing is in the file
 * before a flush. The last test lets four threads write at once and checks that their lines stay
 * whole.
 */
#include "foundation/core/TraceLog.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "foundation/core/KRSemaphore.h"

namespace {

// True when the text starts with "yyyy/mm/dd hh:mm:ss : ".
bool IsStamp(const std::string& s)
{
    const char* shape = "dddd/dd/dd dd:dd:dd : ";
    if (s.size() < 22)
        return false;
    // The shape is 22 characters long, the same width as the blank stamp. The cast matters because
    // isdigit is undefined for negative char values.
    for (int i = 0; i < 22; i++) {
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(s[i])) : s[i] != shape[i])
            return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // Splits only at CR LF, so a lone line feed would stay inside its line and show up in a
    // comparison. Text after the last CR LF becomes a line too: "a\r\nb" gives "a" and "b".
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size())
        lines.push_back(text.substr(from));
    return lines;
}

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // folder.
        ASSERT_TRUE(folder.IsValid());
        path = folder.File("trace.log");
        log.reset(new TraceLog());
        log->path = path.c_str();
    }

    void SwitchOn(bool buffered, bool stamped)
    {
        // Both switches are needed: WritesNothingWhileOff sets active alone and expects no output.
        log->enabled = 1;
        log->active = 1;
        log->buffered = buffered ? 1 : 0;
        log->stamped = stamped ? 1 : 0;
    }

    std::string Content() const { return TempFolder::ReadAll(path); }

    // Members are destroyed in reverse order: the log goes first and can still write its buffered
    // lines, then path, and the folder is removed last.
    TempFolder folder;
    std::string path;
    std::unique_ptr<TraceLog> log;
};

} // namespace

TEST_F(TraceLogTest, WritesNothingWhileOff)
{
    log->active = 1;
    log->Write("[Test]nothing %d\n", 1);
    log->buffered = 1;
    log->Write("[Test]nothing %d\n", 2);
    EXPECT_EQ(log->used, 0);
    // Destroying the log before looking for the file also covers the flush at destruction.
    log.reset();
    EXPECT_FALSE(TempFolder::Exists(path)) << "no file is ever created";
}

TEST_F(TraceLogTest, LinesAreStampedAndLineFeedsBecomeCrLf)
{
    SwitchOn(false, true);
    log->Write("[Test::Run]failure:%08x\nsecond\n", 0x1F);
    const std::string text = Content();
    ASSERT_TRUE(IsStamp(text)) << text;
    // One call gets one stamp: the text after the inner line feed follows without a second one.
    EXPECT_EQ(text.substr(22), "[Test::Run]failure:0000001f\r\nsecond\r\n");

    // Two lines within one second: the second stamp is blank. Retried when a second boundary
    // falls between them.
    bool checked = false;
    for (int attempt = 0; attempt < 5 && !checked; attempt++) {
        SYSTEMTIME before;
        SYSTEMTIME after;
        // Each attempt starts without a file, so exactly two lines are expected. The first line's
        // stamp is not checked, as it may share its second with an earlier write.
        DeleteFileA(path.c_str());
        GetLocalTime(&before);
        log->Write("one\n");
        log->Write("two\n");
        GetLocalTime(&after);
        if (before.wSecond != after.wSecond || before.wMinute != after.wMinute)
            continue;
        const std::vector<std::string> lines = Lines(Content());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1], std::string(22, ' ') + "two");
        checked = true;
    }
    EXPECT_TRUE(checked) << "never two lines within one second";
}

TEST_F(TraceLogTest, IndentAndTheUnstampedForm)
{
    SwitchOn(false, false);
    log->indent = 3;
    log->Write("%s=%d\n", "value", 42);
    log->indent = 99; // more than the log keeps
    log->Write("deep\n");
    // The indent of 99 is held to 31 spaces, while 3 is used as given.
    EXPECT_EQ(Content(), "   value=42\r\n" + std::string(31, ' ') + "deep\r\n");
}

TEST_F(TraceLogTest, DoubleByteTextKeepsItsTrailBytes)
{
    SwitchOn(false, false);
    log->Write("[KRDeflate]CRC書き込みエラー\n");
    EXPECT_EQ(Content(), std::string("[KRDeflate]CRC書き込みエラー") + "\r\n");
}

TEST_F(TraceLogTest, BufferedLinesReachTheFileOnFlush)
{
    SwitchOn(true, false);
    log->Write("a\n");
    log->Write("b\n");
    EXPECT_FALSE(TempFolder::Exists(path)) << "still in the buffer";
    // The buffer holds the text with plain line feeds, 2 + 2 bytes; the carriage returns are added
    // on the way to the file, which ends up with 6.
    EXPECT_EQ(log->used, 4);
    ASSERT_TRUE(log->Flush());
    EXPECT_EQ(log->used, 0);
    EXPECT_EQ(Content(), "a\r\nb\r\n");
    EXPECT_TRUE(log->Flush()) << "an empty buffer flushes at once";

    log->Write("c\n");
    log.reset();
    EXPECT_EQ(Content(), "a\r\nb\r\nc\r\n") << "the last lines go out when the log is destroyed";
}

TEST_F(TraceLogTest, AFullBufferFlushesBeforeTheLineThatDoesNotFit)
{
    SwitchOn(true, false);
    const std::string text(1500, 'x');
    log->Write("%s", text.c_str());
    EXPECT_EQ(log->used, 1023) << "a line is cut to the 1024-byte format buffer";
    // Together with the line above this makes 17 lines of 1023 bytes. Sixteen of them, 16368
    // bytes, fit the buffer; the last forces the flush and stays behind alone.
    for (int i = 0; i < 16; i++)
        log->Write("%s", text.c_str());
    EXPECT_EQ(log->used, 1023) << "the sixteenth line did not fit and flushed the others";
    EXPECT_EQ(Content(), std::string(16 * 1023, 'x'));
}

TEST_F(TraceLogTest, AFailedWriteSwitchesTheOutputOff)
{
    log->path = folder.File("missing\\trace.log").c_str();
    SwitchOn(true, false);
    // Twenty lines of 1001 bytes come to 20020, more than the buffer takes, so a flush happens
    // inside the loop.
    const std::string text(1000, 'y');
    for (int i = 0; i < 20; i++)
        log->Write("%s\n", text.c_str());
    EXPECT_EQ(log->active, 0) << "the flush could not open the file";
    EXPECT_LE(log->used, TraceLog::kBufferSize);

    // Unbuffered, a file that cannot be opened loses only its line.
    log->path = folder.File("missing\\other.log").c_str();
    log->buffered = 0;
    // The failed flush cleared this switch, and it has to be set again by hand before anything
    // more is written.
    log->active = 1;
    log->Write("lost\n");
    EXPECT_EQ(log->active, 1);
    log->path = path.c_str();
    log->Write("kept\n");
    EXPECT_EQ(Content(), "kept\r\n");
    log->buffered = 0; // nothing left to flush at destruction
}

TEST_F(TraceLogTest, LinesFromSeveralThreadsNeverInterleave)
{
    for (int buffered = 0; buffered < 2; buffered++) {
        SCOPED_TRACE(buffered ? "buffered" : "direct");
        DeleteFileA(path.c_str());
        SwitchOn(buffered != 0, true);
        struct Job {
            TraceLog* log;
            int id;
        };
        // The threads read their jobs through pointers into this array, so it has to live until
        // the wait below has seen all four end.
        Job jobs[4];
        HANDLE threads[4];
        for (int t = 0; t < 4; t++) {
            jobs[t] = {log.get(), t};
            threads[t] = CreateThread(
                nullptr, 0,
                [](void* p) -> DWORD {
                    const Job* job = static_cast<const Job*>(p);
                    for (int i = 0; i < 40; i++)
                        job->log->Write("thread %d line %02d %s\n", job->id, i, "................................");
                    return 0;
                },
                &jobs[t], 0, nullptr);
            ASSERT_NE(threads[t], nullptr);
        }
        WaitForMultipleObjects(4, threads, TRUE, INFINITE);
        for (HANDLE h : threads)
            CloseHandle(h);
        if (buffered) {
            // The flush is made while holding the log's own semaphore, which is given back
            // afterwards.
            ASSERT_TRUE(log->semaphore->Wait(-1));
            EXPECT_TRUE(log->Flush());
            log->semaphore->Release(1);
        }
        std::set<std::string> seen;
        for (const std::string& line : Lines(Content())) {
            ASSERT_EQ(line.size(), 22u + 49u) << line;
            EXPECT_TRUE(IsStamp(line) || line.compare(0, 22, std::string(22, ' ')) == 0) << line;
            int id = -1;
            int n = -1;
            char rest[64] = {};
            ASSERT_EQ(std::sscanf(line.c_str() + 22, "thread %d line %d %63s", &id, &n, rest), 3) << line;
            EXPECT_EQ(std::string(rest), std::string(32, '.'));
            // Twenty characters cover the thread and line numbers, so each of the 4 * 40 lines
            // gives its own entry and a missing one lowers the count of 160.
            seen.insert(line.substr(22, 20));
        }
        EXPECT_EQ(seen.size(), 160u) << "every line arrived once and whole";
    }
}
