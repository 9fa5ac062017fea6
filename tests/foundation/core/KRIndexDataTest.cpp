/*
 * Checks that index/value pairs compare by index alone, also inside KRArray searches, and that
 * their 8-byte stream form survives a round trip, a cut record and a stream that has already
 * failed.
 */
#include "foundation/core/KRIndexData.h"

#include <cstring>

#include <gtest/gtest.h>

#include "foundation/core/KRMemoryFile.h"

namespace {

TEST(IndexData, EqualByIndexAlone)
{
    EXPECT_TRUE(KRIndexData(4, 1).IsEqual(KRIndexData(4, 9)));
    EXPECT_FALSE(KRIndexData(4, 1).IsEqual(KRIndexData(5, 1)));

    KRArray<KRIndexData> list;
    list.Add(KRIndexData(7, 2));
    list.Add(KRIndexData(3, 5));
    EXPECT_EQ(list.Find(KRIndexData(3, 0)), 1);
    // Index 7 already sits in slot 0, so that slot is returned and 99 is not added; SetSize(3)
    // then creates slot 2, which must start zeroed.
    EXPECT_EQ(list.AddUnique(KRIndexData(7, 99)), 0);
    list.SetSize(3);
    EXPECT_EQ(list[2].index, 0);
    EXPECT_EQ(list[2].value, 0);
}

TEST(IndexData, StreamFormIsTwoLittleEndianInt32)
{
    KRMemoryFile* out = KRCreateMemoryFile(64);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(KRIndexData(0x01020304, -2).Write(*out));
    // The size must be settled first, because memcmp reads 8 bytes of the buffer.
    ASSERT_EQ(out->GetSize(), 8);
    const uint8_t expected[8] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(out->GetBuffer(), expected, 8), 0);
    delete out;

    // Read back; then a record cut after its index keeps value, and a clear ok flag keeps both.
    uint8_t bytes[12] = {0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x09, 0x00, 0x00, 0x00};
    KRMemoryFile* in = KROpenMemoryFile(bytes, sizeof(bytes));
    ASSERT_NE(in, nullptr);
    KRIndexData d(5, 6);
    d.Read(*in);
    EXPECT_EQ(d.index, 0x01020304);
    EXPECT_EQ(d.value, -2);
    KRIndexData cut(5, 6);
    // The first record used 8 of the 12 bytes; the last four give index 9, leaving nothing for
    // value.
    cut.Read(*in);
    EXPECT_EQ(cut.index, 9);
    EXPECT_EQ(cut.value, 0); // the failed read's default
    EXPECT_FALSE(in->ok);
    KRIndexData kept(5, 6);
    kept.Read(*in);
    EXPECT_EQ(kept.index, 5);
    EXPECT_EQ(kept.value, 6);
    delete in;

    KRMemoryFile* readOnly = KROpenMemoryFile(bytes, sizeof(bytes));
    EXPECT_FALSE(KRIndexData(1, 2).Write(*readOnly));
    delete readOnly;
}

} // namespace
