#include "foundation/core/KRDeflate.h"

#include "foundation/core/KRCrypt.h"
#include "foundation/core/KRDeflateWorker.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"

using namespace container_test;

namespace {

Bytes Content(KRMemoryFile* file)
{
    return Bytes(file->GetBuffer(), file->GetBuffer() + file->GetSize());
}

// Writes data in the given pieces (the last with last = true when finish is set) and closes.
Bytes WriteContainer(const Bytes& data, const char* password, std::vector<size_t> pieces, bool finish)
{
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    KRDeflate writer;
    EXPECT_TRUE(writer.Open(file, password));
    size_t pos = 0;
    for (size_t i = 0; i < pieces.size(); i++) {
        bool last = finish && i + 1 == pieces.size();
        EXPECT_TRUE(writer.Write(data.data(), static_cast<int32_t>(pos), static_cast<int32_t>(pieces[i]), last));
        pos += pieces[i];
    }
    EXPECT_EQ(pos, data.size());
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(file->Tell(), 0) << "the target is rewound for its owner";
    Bytes out = Content(file);
    delete file;
    return out;
}

// A memory file whose writes fail once it holds limit bytes, like a full disk.
class FullTarget : public KRMemoryFile {
public:
    explicit FullTarget(int64_t bytes) : limit(bytes) { Create(8192, false); }
    using KRMemoryFile::Write;
    bool Write(const void* buf, int32_t offset, int32_t n) override
    {
        if (Tell() + n > limit)
            return false;
        return KRMemoryFile::Write(buf, offset, n);
    }

private:
    int64_t limit;
};

} // namespace

TEST(KRDeflate, EmptyContainerIsByteExact)
{
    int32_t length = -1;
    uint8_t* block = static_cast<uint8_t*>(KRDeflateMemory(&length, nullptr, 0));
    ASSERT_NE(block, nullptr);
    Bytes got(block, block + length);
    GlobalFree(block);

    // Final fixed-code block holding only its end code (03 00), then the empty stored block.
    const Bytes body = {0x03, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    Bytes expected = {0x41, 0xFA, 0x00, 0x00, 0, 0, 0, 0};
    AppendU32(expected, Crc(body));
    AppendU32(expected, 0);
    expected.insert(expected.end(), body.begin(), body.end());
    EXPECT_EQ(got, expected);
}

// Header fields must describe the data however the writes were cut, and the body must be a raw
// DEFLATE stream any decoder reads, followed by the closing stored block.
TEST(KRDeflate, HeaderDescribesDataAndBody)
{
    struct Row {
        size_t size;
        std::vector<size_t> pieces;
        bool finish;
    } rows[] = {
        {1, {1}, true},
        {5000, {5000}, false},
        {200000, {1, 99999, 100000}, true},
        {200000, {70000, 0, 130000}, false},
        {3 << 20, {3 << 20}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        Bytes data = SampleData(row.size, static_cast<uint32_t>(row.size));
        Bytes c = WriteContainer(data, nullptr, row.pieces, row.finish);
        ASSERT_GT(c.size(), 16u + 5u);
        EXPECT_EQ(U32At(c, 0), 0x0000FA41u) << "signature and flags 0";
        EXPECT_EQ(U32At(c, 4), row.size);
        EXPECT_EQ(U32At(c, 8), Crc(c.data() + 16, c.size() - 16));
        EXPECT_EQ(U32At(c, 12), Crc(data));
        const uint8_t closing[5] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
        EXPECT_EQ(0, memcmp(c.data() + c.size() - 5, closing, 5));
        EXPECT_EQ(RawInflate(c.data() + 16, c.size() - 16, data.size()), data);
    }
}

// With a password: flags 1, a 20-byte header, a body of whole cipher blocks whose plain form is
// the DEFLATE stream, and a check word over its first 4096 bytes (padding counts when shorter).
TEST(KRDeflate, PasswordBodyIsWholeBlocksWithCheckWord)
{
    for (size_t size : {0u, 10u, 3000u, 100000u}) {
        SCOPED_TRACE(size);
        Bytes data = SampleData(size, 5);
        Bytes c = WriteContainer(data, "hunter2", {size}, false);
        ASSERT_GE(c.size(), 20u);
        EXPECT_EQ(U32At(c, 0), 0x0001FA41u);
        EXPECT_EQ(U32At(c, 4), size);
        EXPECT_EQ(U32At(c, 8), Crc(c.data() + 20, c.size() - 20));
        EXPECT_EQ(U32At(c, 12), Crc(data));
        size_t bodySize = c.size() - 20;
        EXPECT_EQ(bodySize % 8, 0u);

        Bytes body(c.begin() + 20, c.end());
        KRBlowfish cipher(false, true);
        cipher.SetKey("hunter2");
        cipher.Decrypt(body.data(), 0, static_cast<int32_t>(body.size()));
        EXPECT_EQ(U32At(c, 16), Crc(body.data(), body.size() < 4096 ? body.size() : 4096));
        EXPECT_EQ(RawInflate(body.data(), body.size(), data.size()), data);
    }
}

TEST(KRDeflate, SecondOpenIsRefusedAndFirstStreamSurvives)
{
    Bytes data = SampleData(50000);
    KRDeflate writer;
    KRMemoryFile* first = writer.OpenMemory();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(writer.Write(data.data(), 0, 20000, false));
    KRMemoryFile* second = KRCreateMemoryFile(8192);
    {
        LogCapture log;
        EXPECT_FALSE(writer.Open(second, nullptr));
        EXPECT_TRUE(log.Contains("[KRDeflate]他のファイルを操作中 - 0x"));
    }
    EXPECT_EQ(writer.OpenMemory(), nullptr);
    EXPECT_EQ(second->GetSize(), 0);
    ASSERT_TRUE(writer.Write(data.data(), 20000, 30000, true));
    ASSERT_TRUE(writer.Close());
    Bytes c = Content(first);
    EXPECT_EQ(RawInflate(c.data() + 16, c.size() - 16, data.size()), data);
    EXPECT_EQ(U32At(c, 12), Crc(data));
    // A closed writer opens again.
    EXPECT_TRUE(writer.Open(second, nullptr));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(second->GetSize(), 16 + 7);
    delete first;
    delete second;
}

// A lost target or a failed write must never be reported as a finished container.
TEST(KRDeflate, FailuresReachClose)
{
    Bytes data = SampleData(300000);
    {
        SCOPED_TRACE("target closed before the stream was finished");
        KRDeflate writer;
        KRMemoryFile* file = writer.OpenMemory();
        ASSERT_TRUE(writer.Write(data.data(), 0, 1000, false));
        file->Close(true);
        EXPECT_FALSE(writer.Close());
        EXPECT_FALSE(writer.IsOpen());
        delete file;
    }
    for (int64_t limit : {10, 100, 40000}) {
        SCOPED_TRACE(limit);
        FullTarget target(limit);
        KRDeflate writer;
        LogCapture log;
        bool opened = writer.Open(&target, "pw");
        if (limit < 20) {
            EXPECT_FALSE(opened) << "the header does not fit";
            EXPECT_TRUE(log.Contains("[KRDeflate]ファイル書き込みエラー"));
            continue;
        }
        ASSERT_TRUE(opened);
        // Either the data write or the close runs into the full target; both must tell.
        bool written = writer.Write(data.data(), 0, static_cast<int32_t>(data.size()), false);
        EXPECT_FALSE(written && writer.Close());
        EXPECT_FALSE(writer.Write(data.data(), 0, 10, false)) << "a writer past a failure accepts nothing";
        writer.Close();
    }
    {
        SCOPED_TRACE("write after the final block");
        KRDeflate writer;
        KRMemoryFile* file = writer.OpenMemory();
        ASSERT_TRUE(writer.Write(data.data(), 0, 100, true));
        EXPECT_FALSE(writer.Write(data.data(), 100, 100, false));
        EXPECT_TRUE(writer.Close());
        EXPECT_EQ(U32At(Content(file), 4), 100u);
        delete file;
    }
}

TEST(KRDeflate, CloseWithoutOpenAndDestructorFinish)
{
    KRDeflate idle;
    EXPECT_TRUE(idle.Close());

    Bytes data = SampleData(1234);
    KRMemoryFile* file = nullptr;
    {
        KRDeflate writer;
        file = writer.OpenMemory();
        ASSERT_TRUE(writer.Write(data.data(), 0, 1234, false));
    }
    Bytes c = Content(file);
    EXPECT_EQ(U32At(c, 4), 1234u);
    EXPECT_EQ(U32At(c, 12), Crc(data));
    EXPECT_EQ(RawInflate(c.data() + 16, c.size() - 16, data.size()), data);
    delete file;
}

namespace {

// The data written with the given thread count in two calls cut at an odd place, as the raw container bytes.
Bytes WriteWithThreads(const Bytes& data, const char* password, int threads)
{
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    KRDeflate writer;
    EXPECT_TRUE(writer.SetThreads(threads));
    EXPECT_TRUE(writer.Open(file, password));
    EXPECT_FALSE(writer.SetThreads(2)) << "the count is fixed while a stream is open";
    int32_t cut = static_cast<int32_t>(data.size() / 3);
    EXPECT_TRUE(writer.Write(data.data(), 0, cut, false));
    EXPECT_TRUE(writer.Write(data.data(), cut, static_cast<int32_t>(data.size()) - cut, false));
    EXPECT_TRUE(writer.Close());
    Bytes out = Content(file);
    delete file;
    return out;
}

Bytes ReadWithInflate(Bytes& container, const char* password, size_t expected)
{
    KRInflate reader;
    Bytes out(expected + 1);
    if (reader.Open(KROpenMemoryFile(container.data(), static_cast<uint32_t>(container.size())), password, nullptr) != 1)
        return {};
    int32_t got = reader.Read(out.data(), 0, static_cast<int32_t>(out.size()));
    if (!reader.Close() || got < 0)
        return {};
    out.resize(static_cast<size_t>(got));
    return out;
}

} // namespace

// Pieces deflated side by side must join into one ordinary raw DEFLATE stream: our reader and zlib's both
// decode it unchanged, with the header the single stream would have. Sizes around the piece boundaries: a
// body that ends exactly on one leaves an empty last piece.
TEST(KRDeflate, PiecesOnFourThreadsJoinIntoOneStream)
{
    const size_t piece = KRDeflatePiece::kPlainSize;
    const size_t sizes[] = {0, 7, piece - 1, piece, piece + 1, 2 * piece, 5 * piece + 12345};
    for (const char* password : {static_cast<const char*>(nullptr), "hunter2"}) {
        for (size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "size " << size << (password ? " with password" : ""));
            Bytes data = SampleData(size, static_cast<uint32_t>(size) + 3);
            Bytes c = WriteWithThreads(data, password, 4);
            size_t header = password ? 20 : 16;
            ASSERT_GT(c.size(), header);
            EXPECT_EQ(U32At(c, 0), password ? 0x0001FA41u : 0x0000FA41u);
            EXPECT_EQ(U32At(c, 4), size);
            EXPECT_EQ(U32At(c, 8), Crc(c.data() + header, c.size() - header));
            EXPECT_EQ(U32At(c, 12), Crc(data));
            EXPECT_EQ(ReadWithInflate(c, password, size), data);

            Bytes body(c.begin() + static_cast<ptrdiff_t>(header), c.end());
            if (password) {
                ASSERT_EQ(body.size() % 8, 0u);
                KRBlowfish cipher(false, true);
                cipher.SetKey(password);
                cipher.Decrypt(body.data(), 0, static_cast<int32_t>(body.size()));
                EXPECT_EQ(U32At(c, 16), Crc(body.data(), body.size() < 4096 ? body.size() : 4096));
            }
            EXPECT_EQ(RawInflate(body.data(), body.size(), size), data);
        }
    }
}

// One thread is the single stream exactly as zlib makes it at the container's settings, closing block
// included; pieces cost little in size.
TEST(KRDeflate, OneThreadKeepsTheSingleStream)
{
    Bytes data = SampleData(3 * KRDeflatePiece::kPlainSize + 999, 11);
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    KRDeflate writer;
    ASSERT_TRUE(writer.SetThreads(1));
    ASSERT_TRUE(writer.Open(file, nullptr));
    ASSERT_TRUE(writer.Write(data.data(), 0, static_cast<int32_t>(data.size()), false));
    ASSERT_TRUE(writer.Close());
    Bytes single = Content(file);
    delete file;

    Bytes body = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    const uint8_t closing[5] = {0x00, 0x00, 0x00, 0xFF, 0xFF};
    body.insert(body.end(), closing, closing + 5);
    EXPECT_EQ(Bytes(single.begin() + 16, single.end()), body);

    Bytes pieces = WriteWithThreads(data, nullptr, 4);
    EXPECT_NE(pieces, single) << "four threads did not split the body";
    EXPECT_LT(double(pieces.size()), double(single.size()) * 1.01);
}
