/*
 * Writes VMStrings to a KRMemoryFile and reads them back from raw bytes, with and without a
 * leading count. The counted form is a four-byte count, low byte first, then the text with no
 * final zero. A read that fails still returns a string that must be released; failure shows in the
 * file's ok flag.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/value/VMString.h"

namespace {

std::string Take(VMString* s)
{
    std::string text = s->GetData() ? std::string(s->GetData(), s->GetLength()) : std::string();
    s->Release();
    return text;
}

// Takes the bytes up to the written size, not the 64 the file was created with.
std::vector<uint8_t> Written(KRMemoryFile& file)
{
    const uint8_t* bytes = file.GetBuffer();
    return std::vector<uint8_t>(bytes, bytes + file.GetSize());
}

} // namespace

TEST(VMStringStreamTest, WritesTheViewWithAndWithoutACount)
{
    VMString whole("xxhello");
    VMString view;
    view.Assign(&whole, 2, -1);
    KRMemoryFile file;
    ASSERT_TRUE(file.Create(64, false));
    ASSERT_TRUE(file.WriteVMString(&view));
    ASSERT_TRUE(file.WriteVMString(nullptr));
    ASSERT_TRUE(file.WriteLVMString(&view));
    ASSERT_TRUE(file.WriteLVMString(nullptr));
    VMString null;
    ASSERT_TRUE(file.WriteLVMString(&null));
    // The uncounted null leaves no bytes, so the count 5 directly follows the first "hello". The
    // eight zeros are two zero counts, one for the null pointer and one for the null string.
    const std::vector<uint8_t> expected = {'h', 'e', 'l', 'l', 'o', 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o',
                                           0,   0,   0,   0,   0,   0, 0, 0};
    EXPECT_EQ(Written(file), expected);
}

TEST(VMStringStreamTest, ReadsCountedStringsAndFailsCleanly)
{
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* expected;
        uint8_t ok;
    };
    // On failure the partial text is dropped: "short" promises 5 bytes, has 2 and yields "".
    const Row rows[] = {
        {"whole", {3, 0, 0, 0, 'a', 'b', 'c', 'z'}, "abc", 1},
        {"empty", {0, 0, 0, 0}, "", 1},
        {"short", {5, 0, 0, 0, 'a', 'b'}, "", 0},
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "", 0},
        {"no count", {1, 0}, "", 0},
        // A count near 2 GB in a few bytes must fail without reserving the count up front.
        {"huge count", {0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b'}, "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KRMemoryFile file;
        ASSERT_TRUE(file.Attach(row.bytes.data(), 0, static_cast<int32_t>(row.bytes.size())));
        VMString* text = file.ReadLVMString();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(file.ok, row.ok);
        EXPECT_EQ(Take(text), row.expected);
    }
}

TEST(VMStringStreamTest, ReadOfALengthShortensOnAShortRead)
{
    const uint8_t bytes[] = {'a', 'b', 'c'};
    KRMemoryFile file;
    ASSERT_TRUE(file.Attach(bytes, 0, 3));
    VMString* two = file.ReadVMString(2);
    EXPECT_EQ(file.ok, 1);
    EXPECT_EQ(Take(two), "ab");
    // Unlike the counted form, this one keeps what it could read.
    VMString* rest = file.ReadVMString(10);
    EXPECT_EQ(file.ok, 0);
    EXPECT_EQ(Take(rest), "c");
    VMString* none = file.ReadVMString(0);
    EXPECT_FALSE(none->IsNull());
    EXPECT_EQ(Take(none), "");
}
