#include "foundation/core/KRWin32Replacement.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

// What the disk held each time the replacement wrote a file through: the size of the temporary file
// (open without sharing, so only its folder entry can be read) and the target's bytes.
struct FlushSeen {
    int64_t tempSize;
    std::string target;
};

int64_t SizeOnDisk(const std::string& path)
{
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return -1;
    FindClose(find);
    return (int64_t(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

class ReplacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        seen().clear();
        failFlush() = false;
        target() = folder.File("picture.dat");
        tempOfTarget().clear();
        savedFlush = KRWin32Replacement::flushToDisk;
        KRWin32Replacement::flushToDisk = RecordFlush;
        records.reset(new TempFolder);
        KRWin32SetLeftoverFolder(records->Path().c_str());
    }
    void TearDown() override
    {
        KRWin32SetLeftoverFolder(nullptr);
        KRWin32Replacement::flushToDisk = savedFlush;
        records.reset();
    }
    static std::vector<FlushSeen>& seen()
    {
        static std::vector<FlushSeen> list;
        return list;
    }
    static bool& failFlush()
    {
        static bool fail = false;
        return fail;
    }
    static std::string& target()
    {
        static std::string path;
        return path;
    }
    static std::string& tempOfTarget()
    {
        static std::string path;
        return path;
    }
    static BOOL WINAPI RecordFlush(HANDLE file)
    {
        seen().push_back({SizeOnDisk(tempOfTarget()), TempFolder::ReadAll(target())});
        return failFlush() ? FALSE : FlushFileBuffers(file);
    }
    // Writes text through a replacement of the target; the result of Commit.
    bool Replace(const std::string& text)
    {
        KRWin32File file;
        KRWin32Replacement replacement;
        if (!replacement.Open(target().c_str(), &file))
            return false;
        const KRString& temp = replacement.GetTempPath();
        tempOfTarget() = std::string(temp.GetData(), size_t(temp.GetLength()));
        recordsWhileOpen = records->List().size();
        if (!file.Write(text.data(), static_cast<int32_t>(text.size())))
            return false;
        return replacement.Commit();
    }

    TempFolder folder;
    std::unique_ptr<TempFolder> records;
    size_t recordsWhileOpen = 0;
    KRWin32Replacement::FlushFunction savedFlush = nullptr;
};

// The settings files were renamed over the old ones without being written through: after a power cut
// the new name could stand on an empty file. The write-through comes first, with every byte of the
// new content written to the temporary file and the old target still in place.
TEST_F(ReplacementTest, TheNewContentReachesTheDiskBeforeItReplacesTheTarget)
{
    ASSERT_TRUE(TempFolder::WriteAll(target(), "old"));
    ASSERT_TRUE(Replace("new content"));
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].tempSize, int64_t(std::strlen("new content"))) << "every byte written";
    EXPECT_EQ(seen()[0].target, "old");
    EXPECT_EQ(TempFolder::ReadAll(target()), "new content");
    EXPECT_EQ(folder.List(), std::vector<std::string>{"picture.dat"});
    EXPECT_EQ(recordsWhileOpen, 1u) << "the temporary file is recorded while it exists";
    EXPECT_TRUE(records->List().empty()) << "and no longer once it is the target";
}

// A write-through that fails is a failed save: the old file stays and the temporary one goes.
TEST_F(ReplacementTest, AFailedWriteThroughKeepsTheOldFile)
{
    ASSERT_TRUE(TempFolder::WriteAll(target(), "old"));
    failFlush() = true;
    EXPECT_FALSE(Replace("new content"));
    EXPECT_EQ(TempFolder::ReadAll(target()), "old");
    EXPECT_EQ(folder.List(), std::vector<std::string>{"picture.dat"});
    EXPECT_TRUE(records->List().empty());
}

// A replacement dropped without Commit (a failed writer) deletes its temporary file and its record.
TEST_F(ReplacementTest, ADiscardedReplacementLeavesNothing)
{
    ASSERT_TRUE(TempFolder::WriteAll(target(), "old"));
    {
        KRWin32File file;
        KRWin32Replacement replacement;
        ASSERT_TRUE(replacement.Open(target().c_str(), &file));
        ASSERT_TRUE(file.Write("abc", 3));
    }
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(TempFolder::ReadAll(target()), "old");
    EXPECT_EQ(folder.List(), std::vector<std::string>{"picture.dat"});
    EXPECT_TRUE(records->List().empty());
}

} // namespace
