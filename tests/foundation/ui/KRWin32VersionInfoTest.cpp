/*
 * Checks how KRWin32VersionInfo loads a version block, formats its translation and answers value
 * lookups. One test reads the running test program and then frees the block, one tries inputs that
 * give no block, and one calls the static formatter on hand-made arrays, so it needs no file.
 * Lookups depend on a loaded block, which is why values are also requested after Free and after
 * failed loads.
 */
#include <windows.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/ui/KRWin32VersionInfo.h"
#include "tests/foundation/ui/WindowTestSupport.h"

// The test program carries a version block with one translation, Japanese in UTF-16 (0x0411,
// 0x04B0); values come back as code page 932 text.
TEST(KRWin32VersionInfoTest, ReadsTheProgramsFirstTranslation)
{
    KRWin32VersionInfo version;
    ASSERT_TRUE(version.Load());
    EXPECT_TRUE(version.IsLoaded());
    EXPECT_STREQ(version.GetTranslation(), "041104b0");
    ASSERT_NE(version.GetFixedInfo(), nullptr);
    EXPECT_EQ(version.GetFixedInfo()->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(version.GetFixedInfo()->dwFileVersionLS, 0x00030004u);

    EXPECT_EQ(Narrow(version.GetValue("FileDescription")), "ウィンドウ試験");
    EXPECT_EQ(Narrow(version.GetValue("FileVersion")), "1.2.3.4") << "the terminator came back as part of the value";
    EXPECT_EQ(Narrow(version.GetValue("LegalCopyright")), "Test notice 2026");
    EXPECT_TRUE(version.GetValue("InternalName").IsEmpty());

    version.Free();
    EXPECT_FALSE(version.IsLoaded());
    EXPECT_STREQ(version.GetTranslation(), "");
    EXPECT_EQ(version.GetFixedInfo(), nullptr);
    EXPECT_TRUE(version.GetValue("FileVersion").IsEmpty());
}

TEST(KRWin32VersionInfoTest, FileWithoutVersionBlockDoesNotLoad)
{
    const KRString folder = KRWin32QueryPath(GetTempDirectory);
    const std::string path = Narrow(folder) + "orvik2-no-version.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("no resources here", f);
    std::fclose(f);

    KRWin32VersionInfo version;
    EXPECT_FALSE(version.Load(path.c_str()));
    EXPECT_FALSE(version.IsLoaded());
    EXPECT_FALSE(version.Load((path + ".missing").c_str()));
    EXPECT_FALSE(version.Load(""));
    EXPECT_TRUE(version.GetValue("FileVersion").IsEmpty());
    DeleteFileA(path.c_str());
}

// An empty translation array has no first entry to read: the translation stays empty, so every
// value is empty instead of being looked up under bytes past the array.
TEST(KRWin32VersionInfoTest, TranslationComesFromTheFirstEntryOnly)
{
    // An entry keeps the language in its low word and the code page in its high word, so
    // 0x04B00411 is printed as 041104b0. The size counts bytes, 4 for one entry; 2 bytes hold no
    // complete entry.
    struct Row {
        const char* name;
        DWORD entries[2];
        UINT bytes;
        bool found;
        const char* text;
    };
    const Row rows[] = {
        {"Japanese, UTF-16", {0x04B00411, 0}, 4, true, "041104b0"},
        {"first of two", {0x04E40409, 0x04B00411}, 8, true, "040904e4"},
        {"empty array", {0x04B00411, 0}, 0, false, ""},
        {"shorter than one entry", {0x04B00411, 0}, 2, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Filled beforehand so that the rows expecting an empty text prove that a failed call
        // clears the buffer.
        char text[16] = "garbage";
        EXPECT_EQ(KRWin32VersionInfo::FormatTranslation(row.entries, row.bytes, text), row.found);
        EXPECT_STREQ(text, row.text);
    }
    char text[16] = "garbage";
    EXPECT_FALSE(KRWin32VersionInfo::FormatTranslation(nullptr, 4, text));
    EXPECT_STREQ(text, "");
}
