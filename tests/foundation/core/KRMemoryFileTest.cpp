/*
 * Exercises the in-memory stream in its two forms: a block of its own that grows in whole steps,
 * and a read-only view of a caller's bytes or of a string. Content, position and block size are
 * three separate numbers, and the tests check how writes, seeks and resizes move each of them.
 * Reads and writes share one position, so a test has to seek back before it can read what it
 * wrote. The streams returned by the create and open functions belong to the caller and are held
 * in unique_ptr.
 */
#include "foundation/core/KRMemoryFile.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "TempFolder.h"

namespace {

std::string Content(KRFile* f)
{
    // Takes the bytes from the start of the block whatever the position is, and passes the length
    // so that zero bytes survive.
    return std::string(reinterpret_cast<const char*>(f->GetBuffer()), static_cast<size_t>(f->GetSize()));
}

} // namespace

TEST(MemoryFile, GrowsInWholeStepsAndKeepsEverything)
{
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(8192));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetSize(), 0);
    EXPECT_EQ(f->GetBufferSize(), 8192);
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i % 253);
    ASSERT_TRUE(f->Write(data.data(), 0, 10000));
    EXPECT_EQ(f->GetSize(), 10000);
    // 10000 bytes need two steps of 8192, hence 16384.
    EXPECT_EQ(f->GetBufferSize(), 16384);
    EXPECT_EQ(f->Tell(), 10000);
    ASSERT_TRUE(f->Seek(0, 0));
    std::string back(10000, '\0');
    EXPECT_EQ(f->Read(&back[0], 0, 10000), 10000);
    EXPECT_EQ(back, data);
    // At the end of the content a read reports 0 bytes.
    EXPECT_EQ(f->Read(&back[0], 0, 1), 0);

    // A single write far larger than one step grows once by whole steps.
    std::unique_ptr<KRMemoryFile> g(KRCreateMemoryFile(100));
    ASSERT_TRUE(g->WriteByte(1));
    std::string large(1050, 'x');
    ASSERT_TRUE(g->Write(large.data(), 0, 1050));
    // The write starts behind the first byte: 1 + 1050 = 1051 bytes, rounded up to 11 steps of
    // 100.
    EXPECT_EQ(g->GetBufferSize(), 1100);
    EXPECT_EQ(g->GetSize(), 1051);
}

// Growing by one fixed step at a time copied the whole block on every step: writing a large
// container into an 8 KB step took minutes. The block stays a whole number of steps.
TEST(MemoryFile, ManySmallWritesGrowTheBlockGeometrically)
{
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(8192));
    ASSERT_NE(f, nullptr);
    const std::string chunk(100, 'k');
    int growths = 0;
    int32_t last = f->GetBufferSize();
    for (int i = 0; i < 80000; i++) {
        ASSERT_TRUE(f->Write(chunk.data(), 0, 100));
        if (f->GetBufferSize() != last) {
            growths++;
            last = f->GetBufferSize();
            EXPECT_EQ(last % 8192, 0);
        }
    }
    EXPECT_EQ(f->GetSize(), 8000000);
    // One step at a time would need about 976 growths for 8000000 bytes; doubling needs about 10.
    // The limit of 30 also admits a smaller growth factor, and the next check bounds the unused
    // space.
    EXPECT_LE(growths, 30);
    EXPECT_LT(f->GetBufferSize(), 2 * 8000000);
}

TEST(MemoryFile, OverwritingInsideKeepsTheSize)
{
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(16));
    ASSERT_TRUE(f->WriteCString("abcdef", 0));
    ASSERT_TRUE(f->Seek(2, 0));
    // The terminator is not written: the content stays at six characters and 'e' follows directly.
    ASSERT_TRUE(f->WriteCString("XY", 0));
    EXPECT_EQ(Content(f.get()), "abXYef");
    EXPECT_EQ(f->ReadByte(0), 'e') << "reading goes on behind the write";
    ASSERT_TRUE(f->WriteByte('!'));
    EXPECT_EQ(Content(f.get()), "abXYe!");
}

TEST(MemoryFile, SeekingPastTheEnd)
{
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(64));
    ASSERT_TRUE(f->WriteCString("0123456789", 0));
    // Origin 2 counts from the end: 10 + 100 = 110. On a writable stream such a seek extends the
    // content, and the new bytes 10 to 109 must read as zero.
    ASSERT_TRUE(f->Seek(100, 2));
    EXPECT_EQ(f->GetSize(), 110);
    EXPECT_EQ(f->Tell(), 110);
    EXPECT_GE(f->GetBufferSize(), 110);
    ASSERT_TRUE(f->Seek(10, 0));
    std::string gap(100, 'x');
    EXPECT_EQ(f->Read(&gap[0], 0, 100), 100);
    EXPECT_EQ(gap, std::string(100, '\0'));

    struct Row {
        int64_t offset;
        int32_t origin;
        int64_t tell;
    };
    std::unique_ptr<KRMemoryFile> r(KROpenMemoryFile(KRString("0123456789")));
    // The rows share one stream, so their order matters: origin 1 counts from where the previous
    // row stopped, as in 4 + 3 = 7. Targets outside 0 to 10 are pulled to the nearer end, and Seek
    // still returns true.
    for (const Row row : {Row{100, 0, 10}, Row{-5, 0, 0}, Row{4, 0, 4}, Row{3, 1, 7}, Row{-20, 1, 0},
                          Row{-2, 2, 8}, Row{5, 2, 10}, Row{1, 9, 10}}) {
        SCOPED_TRACE(::testing::Message() << row.offset << " from " << row.origin);
        EXPECT_TRUE(r->Seek(row.offset, row.origin));
        EXPECT_EQ(r->Tell(), row.tell);
        EXPECT_EQ(r->GetSize(), 10) << "a read-only file never grows";
    }
}

// After a shrink the block still held the old bytes, which a later seek past the end showed
// again instead of zeros.
TEST(MemoryFile, BytesUncoveredAfterAShrinkReadAsZero)
{
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(64));
    ASSERT_TRUE(f->WriteCString("secret data", 0));
    ASSERT_TRUE(f->SetSize(3));
    EXPECT_EQ(f->GetSize(), 3);
    EXPECT_EQ(f->Tell(), 3) << "the position is pulled back to the new end";
    ASSERT_TRUE(f->Seek(11, 0));
    // The explicit length 11 is needed because a plain literal would end at the first zero: 3 kept
    // bytes and 8 zeros.
    EXPECT_EQ(Content(f.get()), std::string("sec\0\0\0\0\0\0\0\0", 11));
}

TEST(MemoryFile, SetSize)
{
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(8));
    ASSERT_TRUE(f->WriteCString("abcdef", 0));
    ASSERT_TRUE(f->Seek(2, 0));
    ASSERT_TRUE(f->SetSize(20));
    EXPECT_EQ(f->GetSize(), 20);
    EXPECT_EQ(f->Tell(), 2) << "the position stays where it was";
    // 20 bytes take three steps of 8.
    EXPECT_EQ(f->GetBufferSize(), 24);
    EXPECT_FALSE(f->SetSize(-1));

    std::unique_ptr<KRMemoryFile> r(KROpenMemoryFile(KRString("abcdef")));
    EXPECT_FALSE(r->SetSize(7)) << "bytes past a foreign block must stay unreachable";
    EXPECT_EQ(r->GetSize(), 6);
    // Shrinking a view is allowed, as it uncovers no foreign bytes; the read below asks for 8 and
    // gets the 4 that are left.
    ASSERT_TRUE(r->SetSize(4));
    char buf[8];
    EXPECT_EQ(r->Read(buf, 0, 8), 4);
}

TEST(MemoryFile, ReadOnlyViews)
{
    char block[] = "..payload..";
    std::unique_ptr<KRMemoryFile> f(new KRMemoryFile());
    // Offset 2 and length 7 select "payload" and leave out the dots on both sides.
    ASSERT_TRUE(f->Attach(block, 2, 7));
    EXPECT_EQ(f->GetSize(), 7);
    EXPECT_EQ(f->Tell(), 0);
    EXPECT_EQ(f->GetBufferSize(), 0) << "the block is not the stream's";
    char buf[16];
    EXPECT_EQ(f->Read(buf, 0, 16), 7);
    EXPECT_EQ(std::string(buf, 7), "payload");
    EXPECT_FALSE(f->WriteByte(1));
    // The stream is destroyed here so that the next check sees the block after closing.
    f.reset();
    EXPECT_STREQ(block, "..payload..") << "closing leaves the caller's block alone";

    KRString text("shared text");
    std::unique_ptr<KRMemoryFile> s(KROpenMemoryFile(text));
    ASSERT_NE(s, nullptr);
    text = "replaced";
    EXPECT_EQ(s->GetSize(), 11);
    EXPECT_EQ(s->Read(buf, 0, 11), 11);
    EXPECT_EQ(std::string(buf, 11), "shared text") << "the stream keeps its share of the string";

    // Missing data gives no stream at all, but a valid pointer with length 0 opens an empty one.
    EXPECT_EQ(KROpenMemoryFile(nullptr, 4), nullptr);
    EXPECT_EQ(KROpenMemoryFile(KRString()), nullptr);
    std::unique_ptr<KRMemoryFile> empty(KROpenMemoryFile(block, 0));
    ASSERT_NE(empty, nullptr);
    // The argument is the value returned when there is nothing left to read.
    EXPECT_EQ(empty->ReadByte(3), 3);
}

TEST(MemoryFile, CreateCountedMakesTheBlockContent)
{
    KRMemoryFile f;
    // With true the whole block counts as content at once, unlike KRCreateMemoryFile, whose
    // streams start at size 0.
    ASSERT_TRUE(f.Create(16, true));
    EXPECT_EQ(f.GetSize(), 16);
    EXPECT_EQ(f.GetBufferCount(), 0) << "nothing is available before the cursor is placed";
    ASSERT_TRUE(f.Seek(4, 0));
    EXPECT_EQ(f.GetBufferCount(), 12);
    // Getting 0 and not the fallback 7 proves that four bytes were really read.
    EXPECT_EQ(f.ReadInt32(7), 0) << "the zeroed block reads as content";
    EXPECT_EQ(f.ok, 1);
    EXPECT_FALSE(f.Create(8, false)) << "already open";
    EXPECT_TRUE(f.Close(false));
    EXPECT_FALSE(f.IsOpen());

    std::unique_ptr<KRMemoryFile> zero(KRCreateMemoryFile(0));
    ASSERT_NE(zero, nullptr);
    std::string data(5000, 'z');
    ASSERT_TRUE(zero->Write(data.data(), 0, 5000)) << "a zero size still grows";
    EXPECT_EQ(zero->GetSize(), 5000);
    EXPECT_EQ(KRCreateMemoryFile(-1), nullptr);
}

TEST(MemoryFile, SaveToFileWritesTheWholeContent)
{
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    std::unique_ptr<KRMemoryFile> f(KRCreateMemoryFile(4));
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>(i * 13);
    ASSERT_TRUE(f->Write(data.data(), 0, 10000));
    // A save that began at the position would lose the first five bytes.
    ASSERT_TRUE(f->Seek(5, 0));
    const std::string path = folder.File("saved.bin");
    ASSERT_TRUE(f->SaveToFile(path.c_str()));
    EXPECT_EQ(TempFolder::ReadAll(path), data) << "the whole content, wherever the position is";
    EXPECT_FALSE(f->SaveToFile(folder.File("no\\such\\folder.bin").c_str()));
}
