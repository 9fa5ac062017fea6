#include "foundation/core/KRWin32Leftovers.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// A run's leftovers in `place`, its records in `records`. A record left (its object destroyed without
// Remove) is what a killed run leaves; one still held is a run that goes on.
class LeftoversTest : public ::testing::Test {
protected:
    void SetUp() override { KRWin32SetLeftoverFolder(records.Path().c_str()); }
    void TearDown() override { KRWin32SetLeftoverFolder(nullptr); }

    std::string Make(const char* name, const std::string& bytes = "x")
    {
        const std::string path = place.File(name);
        EXPECT_TRUE(TempFolder::WriteAll(path, bytes));
        return path;
    }
    std::string MakeFolder(const char* name, const std::vector<const char*>& files)
    {
        const std::string path = place.File(name);
        EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
        for (const char* file : files)
            EXPECT_TRUE(TempFolder::WriteAll(path + "\\" + file, "pixels"));
        return path;
    }
    // Records what is at path and lets the record go as a killed run would.
    void RecordAndDie(KRWin32LeftoverKind kind, const std::string& path)
    {
        KRWin32LeftoverRecord record;
        ASSERT_TRUE(record.Record(kind, path.c_str(), nullptr));
    }

    TempFolder place;
    TempFolder records;
};

// A killed run's save temporary and swap folder go at the next start; what a running owner still holds
// stays, and so does everything in a swap folder that is not a swap file.
TEST_F(LeftoversTest, WhatEndedRunsLeftGoesAndNothingElse)
{
    const std::string killedSave = Make("picture.hdi.tmp.0001a2b3");
    const std::string runningSave = Make("other.ov2.tmp.0000ffff");
    const std::string swap = MakeFolder("00c0ffee01", {"0000002a.dat", "0000002b.dat"});
    const std::string shared = MakeFolder("00c0ffee02", {"00000001.dat", "notes.txt", "0000000.dat"});
    Make("picture.hdi", "the user's picture");
    RecordAndDie(KRWin32LeftoverTempFile, killedSave);
    RecordAndDie(KRWin32LeftoverSwapFolder, swap);
    RecordAndDie(KRWin32LeftoverSwapFolder, shared);
    KRWin32LeftoverRecord running;
    ASSERT_TRUE(running.Record(KRWin32LeftoverTempFile, runningSave.c_str(), nullptr));
    ASSERT_EQ(records.List().size(), 4u);

    EXPECT_EQ(KRWin32RemoveLeftovers(records.Path().c_str()), 2);
    EXPECT_EQ(Sorted(place.List()),
              (std::vector<std::string>{"00c0ffee02", "other.ov2.tmp.0000ffff", "picture.hdi"}));
    EXPECT_EQ(Sorted(place.List("00c0ffee02\\*")), (std::vector<std::string>{"0000000.dat", "notes.txt"}));
    EXPECT_EQ(TempFolder::ReadAll(place.File("picture.hdi")), "the user's picture");
    EXPECT_EQ(records.List().size(), 1u) << "only the running owner's record stays";

    running.Remove();
    EXPECT_TRUE(records.List().empty());
    EXPECT_EQ(KRWin32RemoveLeftovers(records.Path().c_str()), 0);
    EXPECT_TRUE(TempFolder::Exists(runningSave)) << "an owner that removed its record keeps its file";
}

// A file put in the place of the recorded one after the run ended is not the program's: it stays, and
// so does a file a record names when the name is not the program's form.
TEST_F(LeftoversTest, OnlyTheRecordedFileUnderTheProgramsNameIsRemoved)
{
    const std::string save = Make("picture.hdi.tmp.00000010");
    RecordAndDie(KRWin32LeftoverTempFile, save);
    // Made while the first exists, so that it is certainly another file, then moved into its place.
    const std::string other = Make("user.txt", "the user's own");
    ASSERT_TRUE(DeleteFileA(save.c_str()));
    ASSERT_TRUE(MoveFileA(other.c_str(), save.c_str()));

    // A record that names a file of any name, as a damaged or foreign record could.
    const std::string photo = Make("photo.png", "a photo");
    KRWin32LeftoverRecord record;
    EXPECT_FALSE(record.Record(KRWin32LeftoverTempFile, photo.c_str(), nullptr));
    EXPECT_FALSE(record.Record(KRWin32LeftoverSwapFolder, place.Path().c_str(), nullptr));
    std::string forged(32, '\0');
    std::memcpy(&forged[0], "KRo2LEft", 8);
    forged[12] = 1;
    const uint32_t length = static_cast<uint32_t>(photo.size());
    std::memcpy(&forged[28], &length, 4);
    forged += photo;
    ASSERT_TRUE(TempFolder::WriteAll(records.File("00000001-00000001.rec"), forged));
    ASSERT_TRUE(TempFolder::WriteAll(records.File("00000001-00000002.rec"), "damaged"));

    EXPECT_EQ(KRWin32RemoveLeftovers(records.Path().c_str()), 0);
    EXPECT_EQ(TempFolder::ReadAll(save), "the user's own");
    EXPECT_EQ(TempFolder::ReadAll(photo), "a photo");
    EXPECT_TRUE(records.List().empty()) << "records that have done all they may go";
}

// Without a records folder nothing is recorded; a record that is removed leaves nothing behind.
TEST_F(LeftoversTest, RecordsNeedTheirFolder)
{
    const std::string save = Make("a.dat.tmp.00000001");
    KRWin32SetLeftoverFolder(nullptr);
    KRWin32LeftoverRecord record;
    EXPECT_FALSE(record.Record(KRWin32LeftoverTempFile, save.c_str(), nullptr));
    EXPECT_FALSE(record.IsHeld());
    KRWin32SetLeftoverFolder(records.Path().c_str());
    ASSERT_TRUE(record.Record(KRWin32LeftoverTempFile, save.c_str(), nullptr));
    EXPECT_TRUE(record.IsHeld());
    EXPECT_EQ(records.List().size(), 1u);
    record.Remove();
    EXPECT_TRUE(records.List().empty());
    EXPECT_TRUE(TempFolder::Exists(save));

    // A file its writer holds without sharing is recorded by its path all the same.
    const HANDLE writer = CreateFileA(save.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(record.Record(KRWin32LeftoverTempFile, save.c_str(), nullptr));
    record.Remove();
    CloseHandle(writer);
}

} // namespace
