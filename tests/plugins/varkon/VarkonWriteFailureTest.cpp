#include <windows.h>

#include <memory>
#include <string>

#include "foundation/core/KRWin32File.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "plugins/varkon/VarkonFormats.h"
#include "VarkonTestSupport.h"

// The library's writing side, compiled into the tests so that the platform's encoder can be made
// to fail: a save that fails while it writes keeps the old file and leaves no temporary file.
namespace {

int FailingEncoder(void*, void*, const void*, const void*)
{
    return 7; // the platform's "Win32Error"
}

int theEncodes = 0;
int (*thePlatformEncoder)(void*, void*, const void*, const void*) = nullptr;

int CountingEncoder(void* image, void* stream, const void* encoder, const void* parameters)
{
    theEncodes++;
    return thePlatformEncoder(image, stream, encoder, parameters);
}

} // namespace

TEST(VarkonWriteFailure, AFailedEncodingKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(VarkonStartImaging());
    char base[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, base);
    const std::string folder = std::string(base) + "varkon_write_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string target = folder + "\\old.png";
    const std::string old = "the old picture";
    WriteBytes(target, old);

    SaverRecord record;
    record.path = target.c_str();
    record.encoderSlot = kEncoderPng;
    record.pixelFormat = 3;
    ApplyPixelFormat(kVarkonPng, &record);
    record.image = new KRBitmap(4, 4);
    thePlatformEncoder = KRGdiplusEncodeImage;
    KRGdiplusEncodeImage = FailingEncoder;
    EXPECT_FALSE(CommitSaverRecord(kVarkonPng, &record));
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_EQ(FolderFiles(folder), std::vector<std::string>{"old.png"});

    // Without a PNG encoder the save fails before any file is made; a working encoder replaces.
    KRGdiplusEncodeImage = CountingEncoder;
    const int saved = theEncoderIndex[kEncoderPng];
    theEncoderIndex[kEncoderPng] = -1;
    EXPECT_FALSE(CommitSaverRecord(kVarkonPng, &record));
    theEncoderIndex[kEncoderPng] = saved;
    EXPECT_EQ(theEncodes, 0);
    EXPECT_EQ(ReadBytes(target), old);
    EXPECT_TRUE(CommitSaverRecord(kVarkonPng, &record));
    EXPECT_EQ(theEncodes, 1);
    KRWin32File* written = KRWin32OpenFile(target.c_str(), KRFileModeShareRead);
    ASSERT_NE(written, nullptr);
    std::unique_ptr<KRBitmap> back(KRGdiplusLoadBitmap(written));
    delete written;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetWidth(), 4);
    EXPECT_EQ(FolderFiles(folder), std::vector<std::string>{"old.png"});
    KRGdiplusEncodeImage = thePlatformEncoder;

    delete record.image;
    record.image = nullptr;
    DeleteFileA(target.c_str());
    RemoveDirectoryA(folder.c_str());
}
