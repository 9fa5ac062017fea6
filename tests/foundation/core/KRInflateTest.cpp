#include "foundation/core/KRInflate.h"

#include "foundation/core/KRCrypt.h"
#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRInflateFile.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32File.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "ContainerTestSupport.h"
#include "TempFolder.h"

using namespace container_test;

namespace {

Bytes Deflated(const Bytes& data, const char* password)
{
    KRMemoryFile* file = KRCreateMemoryFile(8192);
    KRDeflate writer;
    EXPECT_TRUE(writer.Open(file, password));
    EXPECT_TRUE(writer.Write(data.data(), 0, static_cast<int32_t>(data.size()), false));
    EXPECT_TRUE(writer.Close());
    Bytes out(file->GetBuffer(), file->GetBuffer() + file->GetSize());
    delete file;
    return out;
}

// The reader over a copy of bytes it owns through the memory file.
struct Reader {
    explicit Reader(const Bytes& bytes, const char* password = nullptr, uint16_t signature = 0xFA41)
        : copy(bytes), inflate(signature)
    {
        // An empty vector has no address; the memory file wants one even for no bytes.
        copy.reserve(1);
        opened = inflate.Open(KROpenMemoryFile(copy.data(), static_cast<uint32_t>(copy.size())), password, "test");
    }
    // Reads everything in pieces of step bytes; -1 aborts.
    Bytes ReadAll(int32_t step)
    {
        Bytes out;
        std::vector<uint8_t> piece(static_cast<size_t>(step));
        for (;;) {
            int32_t got = inflate.Read(piece.data(), 0, step);
            if (got < 0) {
                failed = true;
                return out;
            }
            if (got == 0)
                return out;
            out.insert(out.end(), piece.begin(), piece.begin() + got);
        }
    }
    Bytes copy;
    KRInflate inflate;
    int opened = 0;
    bool failed = false;
};

} // namespace

// Sizes around the 4096-byte input pieces, the 8192-byte skip area and the writer's 64 KB output
// buffer, with and without a password, read in pieces that do not line up with any of them.
TEST(KRInflate, RoundTripsAroundBufferBoundaries)
{
    const size_t sizes[] = {0, 1, 7, 8, 4095, 4096, 4097, 8191, 8192, 8193, 65535, 65536, 65537, 200003, 5u << 20};
    for (const char* password : {static_cast<const char*>(nullptr), "pass word"}) {
        for (size_t size : sizes) {
            Bytes data = SampleData(size, static_cast<uint32_t>(size) + 11);
            Bytes container = Deflated(data, password);
            for (int32_t step : {1000003, 4093, 1}) {
                if (step == 1 && size > 70000)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << "size " << size << " step " << step << " password " << (password ? "yes" : "no"));
                Reader r(container, password);
                ASSERT_EQ(r.opened, 1);
                EXPECT_EQ(r.inflate.GetPlainSize(), static_cast<int64_t>(size));
                Bytes back = r.ReadAll(step);
                EXPECT_FALSE(r.failed);
                EXPECT_TRUE(back == data);
                EXPECT_EQ(r.inflate.Read(back.data(), 0, 10), 0) << "nothing after the end";
                EXPECT_TRUE(r.inflate.Close());
            }
        }
    }
}

// Bodies written by zlib with other levels and strategies (stored blocks, fixed codes, Huffman
// only) and by hand (stored, enciphered, obfuscated with the stream cipher) read back.
TEST(KRInflate, ReadsBodiesOfOtherEncodersAndFlagForms)
{
    Bytes data = SampleData(150000, 9);
    struct Row {
        const char* name;
        int level;
        int strategy;
    } rows[] = {
        {"level 0 stored blocks", 0, Z_DEFAULT_STRATEGY},
        {"level 1", 1, Z_DEFAULT_STRATEGY},
        {"level 9 filtered", 9, Z_FILTERED},
        {"Huffman only", 6, Z_HUFFMAN_ONLY},
        {"fixed codes", 6, Z_FIXED},
        {"run-length", 6, Z_RLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r(
            Container(0, static_cast<uint32_t>(data.size()), Crc(data), RawDeflate(data, row.level, row.strategy)));
        ASSERT_EQ(r.opened, 1);
        EXPECT_TRUE(r.ReadAll(30000) == data);
        EXPECT_TRUE(r.inflate.Close());
    }

    {
        SCOPED_TRACE("short header, stored body");
        Reader r(Container(2, static_cast<uint32_t>(data.size()), Crc(data), data));
        ASSERT_EQ(r.copy.size(), data.size() + 12);
        ASSERT_EQ(r.opened, 1);
        EXPECT_TRUE(r.ReadAll(5000) == data);
        EXPECT_EQ(r.inflate.GetBodyConsumed(), static_cast<int64_t>(data.size())) << "a stored body has positions";
        EXPECT_TRUE(r.inflate.Close());
        Reader bad(Container(2, static_cast<uint32_t>(data.size()), Crc(data) ^ 1, data));
        ASSERT_EQ(bad.opened, 1);
        bad.ReadAll(5000);
        EXPECT_FALSE(bad.inflate.Close());
    }
    {
        SCOPED_TRACE("stream cipher over a DEFLATE body (flags 5)");
        Bytes body = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
        uint32_t check = Crc(body.data(), 4096);
        KRRandomCrypt cipher;
        cipher.SetKey("xor key");
        cipher.Encrypt(body.data(), 0, static_cast<int32_t>(body.size()));
        Reader r(Container(5, static_cast<uint32_t>(data.size()), Crc(data), body, check), "xor key");
        ASSERT_EQ(r.opened, 1);
        EXPECT_TRUE(r.ReadAll(7000) == data);
        EXPECT_TRUE(r.inflate.Close());
    }
    {
        SCOPED_TRACE("block cipher over a stored body (flags 3)");
        Bytes body(data.begin(), data.begin() + 10001);
        body.resize(10008, 0);
        uint32_t check = Crc(body.data(), 4096);
        KRBlowfish cipher(false, true);
        cipher.SetKey("stored");
        cipher.Encrypt(body.data(), 0, static_cast<int32_t>(body.size()));
        Bytes plain(data.begin(), data.begin() + 10001);
        Reader r(Container(3, 10001, Crc(plain), body, check), "stored");
        ASSERT_EQ(r.opened, 1);
        EXPECT_TRUE(r.ReadAll(3000) == plain) << "padding is never delivered";
        EXPECT_EQ(r.inflate.GetBodyConsumed(), 0) << "block-enciphered bodies report no position";
        EXPECT_TRUE(r.inflate.Close());
    }
}

TEST(KRInflate, PasswordRightWrongAndMissing)
{
    Bytes data = SampleData(40000, 3);
    Bytes c = Deflated(data, "Right");
    {
        Reader r(c, "Right");
        EXPECT_EQ(r.opened, 1);
        EXPECT_TRUE(r.ReadAll(4096) == data);
        EXPECT_TRUE(r.inflate.Close());
    }
    {
        LogCapture log;
        Reader r(c, "right");
        EXPECT_EQ(r.opened, 0);
        EXPECT_FALSE(r.inflate.IsPasswordRequired());
        EXPECT_TRUE(log.Contains("[KRInflate]パスワードが間違っている - test"));
        EXPECT_EQ(r.inflate.Read(r.copy.data(), 0, 10), -1);
    }
    {
        LogCapture log;
        Reader r(c, nullptr);
        EXPECT_EQ(r.opened, 0);
        EXPECT_TRUE(r.inflate.IsPasswordRequired());
        EXPECT_TRUE(log.Contains("[KRInflate]パスワードが必要 - test"));
    }
    {
        Reader r(Deflated(data, nullptr), "unneeded");
        EXPECT_EQ(r.opened, 1) << "a password for a plain container is ignored";
        EXPECT_TRUE(r.ReadAll(65536) == data);
    }
}

// Anything that is not a container of the expected signature reads back unchanged.
TEST(KRInflate, NonContainersPassThrough)
{
    Bytes full = Deflated(SampleData(100), nullptr);
    Bytes flags8 = full;
    flags8[2] = 8;
    Bytes flagsHigh = full;
    flagsHigh[3] = 0x80;
    Bytes texture = Deflated(SampleData(100), nullptr);
    texture[0] = 0x41, texture[1] = 0x74;
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"empty", {}},
        {"11 bytes of a header", Bytes(full.begin(), full.begin() + 11)},
        {"wrong signature", Bytes{0x42, 0xFA, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"flags 8", flags8},
        {"flags 0x8000", flagsHigh},
        {"texture signature", texture},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reader r(row.bytes);
        ASSERT_EQ(r.opened, -1);
        EXPECT_FALSE(r.inflate.IsContainer());
        EXPECT_EQ(r.inflate.GetPlainSize(), static_cast<int64_t>(row.bytes.size()));
        EXPECT_TRUE(r.ReadAll(5) == row.bytes);
        EXPECT_TRUE(r.inflate.Close());
    }
    Reader asTexture(texture, nullptr, 0x7441);
    EXPECT_EQ(asTexture.opened, 1) << "the texture reader accepts its own signature";
    EXPECT_TRUE(asTexture.ReadAll(64) == SampleData(100));
}

// A container read to its end is checked, whether its bytes were read or skipped; damage must
// come out as a failed Read or a failed Close, never as success.
TEST(KRInflate, CorruptionIsNeverAcceptedSilently)
{
    Bytes data = SampleData(300000, 21);
    struct Row {
        const char* name;
        const char* password;
        size_t flipAt; // byte index from the start of the container
        uint8_t mask;
    };
    Bytes plain = Deflated(data, nullptr), keyed = Deflated(data, "k");
    std::vector<Row> rows = {
        {"plain CRC", nullptr, 12, 0x01},
        {"plain CRC top byte", nullptr, 15, 0x80},
        {"plain size", nullptr, 4, 0x01},
        {"body start", nullptr, 16, 0x20},
        {"body middle", nullptr, plain.size() / 2, 0x04},
        {"body near the end", nullptr, plain.size() - 40, 0x10},
        {"enciphered plain CRC", "k", 13, 0x40},
        {"enciphered body after the checked part", "k", 20 + 4096 + 800, 0x01},
        {"enciphered body middle", "k", keyed.size() / 2, 0x08},
    };
    for (const Row& row : rows) {
        for (bool skip : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.name << (skip ? ", middle skipped" : ""));
            Bytes c = row.password ? keyed : plain;
            c[row.flipAt] ^= row.mask;
            Reader r(c, row.password);
            ASSERT_EQ(r.opened, 1);
            std::vector<uint8_t> buf(data.size() + 100);
            int32_t total = 0, got = 0;
            if (skip) {
                got = r.inflate.Read(buf.data(), 0, 1000);
                if (got > 0)
                    total += got, got = r.inflate.Read(nullptr, 0, 200000);
                if (got > 0)
                    total += got;
            }
            while (got >= 0 && (got = r.inflate.Read(buf.data(), total, 65536)) > 0)
                total += got;
            bool closed = r.inflate.Close();
            EXPECT_TRUE(got < 0 || !closed) << "read " << total << " bytes and closed with success";
        }
    }
}

TEST(KRInflate, CheckOnlyAfterTheEnd)
{
    Bytes data = SampleData(50000, 2);
    Bytes c = Deflated(data, nullptr);
    PutU32(c, 12, Crc(data) ^ 0x100);
    {
        // A reader that stops early has not seen all the data; nothing can be judged.
        Reader r(c);
        std::vector<uint8_t> buf(100);
        EXPECT_EQ(r.inflate.Read(buf.data(), 0, 100), 100);
        EXPECT_TRUE(r.inflate.Close());
    }
    {
        LogCapture log;
        Reader r(c);
        std::vector<uint8_t> buf(data.size() + 10);
        EXPECT_EQ(r.inflate.Read(buf.data(), 0, static_cast<int32_t>(buf.size())), 50000)
            << "a read past the end returns only the plain bytes";
        EXPECT_FALSE(r.inflate.Close());
        EXPECT_TRUE(log.Contains("[KRInflate]CRCエラー - test"));
    }
    {
        // Header promising more than the stream holds: the data ends early.
        Bytes longer = Deflated(data, nullptr);
        PutU32(longer, 4, 50001);
        Reader r(longer);
        Bytes back = r.ReadAll(100000);
        EXPECT_EQ(back.size(), 50000u);
        EXPECT_FALSE(r.inflate.Close());
    }
    {
        // Skipped bytes count towards the check like read ones: intact data still passes.
        Reader r(Deflated(data, "p"), "p");
        std::vector<uint8_t> buf(data.size());
        EXPECT_EQ(r.inflate.Read(buf.data(), 0, 10), 10);
        EXPECT_EQ(r.inflate.Read(nullptr, 0, 30000), 30000);
        EXPECT_EQ(r.inflate.Read(buf.data(), 0, 50000), 19990);
        EXPECT_EQ(0, memcmp(buf.data(), data.data() + 30010, 19990));
        EXPECT_TRUE(r.inflate.Close());
    }
    {
        SCOPED_TRACE("closing twice");
        Reader r(Deflated(data, nullptr));
        r.ReadAll(100000);
        EXPECT_TRUE(r.inflate.Close());
        EXPECT_FALSE(r.inflate.Close()) << "no source any more";
        EXPECT_EQ(r.inflate.Read(r.copy.data(), 0, 1), -1);
    }
}

// Decoding errors are reported with the reader's own messages and stop the reader.
TEST(KRInflate, DecodingErrorsAreReportedAndFinal)
{
    Bytes data = SampleData(2000, 4);
    // A stored block whose length complement is wrong: header bits 000, then LEN 0x0005, NLEN 0x1234.
    Bytes badStored = {0x00, 0x05, 0x00, 0x34, 0x12, 1, 2, 3, 4, 5};
    Bytes badType = {0x07, 0x00, 0x00}; // final block of type 3
    Bytes truncated = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    truncated.resize(truncated.size() / 2);
    struct Row {
        Bytes body;
        const char* message;
    } rows[] = {
        {badStored, "[KRInflate]ブロックサイズが異常(len:0x0005, xlen:0x1234) - test"},
        {badType, "[KRInflate]不正なブロックタイプ - test"},
        {truncated, "[KRInflate]データが足りない - test"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        LogCapture log;
        Reader r(Container(0, static_cast<uint32_t>(data.size()), Crc(data), row.body));
        ASSERT_EQ(r.opened, 1);
        r.ReadAll(1000);
        EXPECT_TRUE(r.failed);
        EXPECT_TRUE(log.Contains(row.message)) << log.Text();
        EXPECT_EQ(r.inflate.Read(r.copy.data(), 0, 1), -1) << "a failed reader stays failed";
        EXPECT_FALSE(r.inflate.Close());
    }
}

// The header's sizes are not trusted beyond what the body could hold.
TEST(KRInflate, ImpossiblePlainSizeIsRejected)
{
    Bytes tiny = Deflated(SampleData(10), nullptr);
    PutU32(tiny, 4, 0xFFFFFFF0u);
    {
        LogCapture log;
        Reader r(tiny);
        EXPECT_EQ(r.opened, 0);
        EXPECT_TRUE(log.Contains("[KRInflate]ファイルが破損している - test"));
    }
    int32_t size = 12345;
    EXPECT_EQ(KRInflateMemory(tiny.data(), static_cast<int32_t>(tiny.size()), &size), nullptr);
    EXPECT_EQ(size, -1);

    Bytes stored = Container(2, 101, 0, Bytes(100, 7));
    Reader r(stored);
    EXPECT_EQ(r.opened, 0) << "a stored body cannot hold more than its own length";
}

TEST(KRInflate, MemoryOneShot)
{
    Bytes data = SampleData(70000, 8);
    int32_t length = 0;
    void* packed = KRDeflateMemory(&length, data.data(), static_cast<int32_t>(data.size()));
    ASSERT_NE(packed, nullptr);
    int32_t size = 0;
    uint8_t* back = static_cast<uint8_t*>(KRInflateMemory(packed, length, &size));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(0, memcmp(back, data.data(), data.size()));
    GlobalFree(back);

    // The CRC verdict decides: a damaged plain CRC gives no block.
    static_cast<uint8_t*>(packed)[12] ^= 1;
    EXPECT_EQ(KRInflateMemory(packed, length, &size), nullptr);
    EXPECT_EQ(size, 70000);
    GlobalFree(packed);

    const char text[] = "not a container";
    uint8_t* same = static_cast<uint8_t*>(KRInflateMemory(text, sizeof(text), &size));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(size, static_cast<int32_t>(sizeof(text)));
    EXPECT_STREQ(reinterpret_cast<char*>(same), text);
    GlobalFree(same);
}

TEST(KRInflateFile, TypedReadsOverTheReader)
{
    KRMemoryFile* plainFile = KRCreateMemoryFile(64);
    plainFile->WriteInt32(-5);
    plainFile->WriteUInt16(0xBEEF);
    plainFile->WriteDouble(2.5);
    Bytes values(plainFile->GetBuffer(), plainFile->GetBuffer() + plainFile->GetSize());
    delete plainFile;
    values.resize(values.size() + 9000, 0x5A);

    Bytes c = Deflated(values, nullptr);
    KRInflate* inflate = new KRInflate();
    ASSERT_EQ(inflate->Open(KROpenMemoryFile(c.data(), static_cast<uint32_t>(c.size())), nullptr, nullptr), 1);
    KRInflateFile file;
    ASSERT_TRUE(file.Attach(inflate, true));
    EXPECT_FALSE(file.Attach(inflate, false));
    EXPECT_EQ(file.GetSize(), static_cast<int64_t>(values.size()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetBufferCount(), 0);
    EXPECT_EQ(file.ReadInt32(0), -5);
    EXPECT_EQ(file.ReadUInt16(0), 0xBEEF);
    EXPECT_EQ(file.ReadDouble(0), 2.5);
    EXPECT_TRUE(file.Skip(8999));
    EXPECT_EQ(file.Tell(), 0) << "a DEFLATE body has no position to report";
    EXPECT_FALSE(file.Seek(0, 0));
    EXPECT_EQ(file.ReadByte(1), 0x5A);
    EXPECT_EQ(file.ReadInt32(77), 77) << "past the end: the default";
    EXPECT_EQ(file.ok, 0);
    EXPECT_TRUE(file.Close(false));
    EXPECT_EQ(file.Read(values.data(), 0, 1), -1);

    // Pass-through reports its position in the data.
    Bytes raw = SampleData(50);
    KRInflate* through = new KRInflate();
    ASSERT_EQ(through->Open(KROpenMemoryFile(raw.data(), 50), nullptr, nullptr), -1);
    KRInflateFile view;
    ASSERT_TRUE(view.Attach(through, true));
    EXPECT_TRUE(view.Skip(20));
    EXPECT_EQ(view.Tell(), 20);
    EXPECT_EQ(view.ReadByte(0), raw[20]);
}

// A container stored inside another is read through the outer one's file view, which has no
// buffer to lend and cannot seek.
TEST(KRInflate, ReadsContainerInsideContainer)
{
    Bytes data = SampleData(120000, 12);
    for (const char* password : {static_cast<const char*>(nullptr), "inner"}) {
        SCOPED_TRACE(password ? "enciphered inner" : "plain inner");
        Bytes outer = Deflated(Deflated(data, password), nullptr);
        KRInflate* outerReader = new KRInflate();
        ASSERT_EQ(
            outerReader->Open(KROpenMemoryFile(outer.data(), static_cast<uint32_t>(outer.size())), nullptr, nullptr),
            1);
        KRInflateFile* view = new KRInflateFile();
        ASSERT_TRUE(view->Attach(outerReader, true));
        KRInflate inner;
        ASSERT_EQ(inner.Open(view, password, "inner"), 1);
        Bytes back(data.size());
        EXPECT_EQ(inner.Read(back.data(), 0, 50000), 50000);
        EXPECT_EQ(inner.Read(back.data(), 50000, 100000), 70000);
        EXPECT_TRUE(back == data);
        EXPECT_TRUE(inner.Close());
    }
}

// Written straight to a disk file (the header is filled in after 8 KB buffers went out) and read
// back by path.
TEST(KRInflate, DiskFileRoundTripByPath)
{
    Bytes data = SampleData(100000, 6);
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "krc", 0, path);
    KRWin32File* target = KRWin32OpenFile(path, KRFileModeWrite);
    ASSERT_NE(target, nullptr);
    KRDeflate writer;
    ASSERT_TRUE(writer.Open(target, "disk"));
    ASSERT_TRUE(writer.Write(data.data(), 0, static_cast<int32_t>(data.size()), false));
    ASSERT_TRUE(writer.Close());
    delete target;

    KRInflate reader;
    ASSERT_EQ(reader.Open(path, "disk"), 1);
    EXPECT_EQ(reader.Open(path, "disk"), 0) << "already open";
    Bytes back(data.size());
    EXPECT_EQ(reader.Read(back.data(), 0, 30000), 30000);
    EXPECT_EQ(reader.Read(back.data(), 30000, 80000), 70000);
    EXPECT_TRUE(back == data);
    EXPECT_TRUE(reader.Close());
    DeleteFileA(path);

    LogCapture log;
    EXPECT_EQ(reader.Open(path, nullptr), 0);
    EXPECT_TRUE(log.Contains("[KRInflate]ファイルが開けない - "));
}

namespace {

// A source that hands its bytes over in pieces of a fixed size through its own small buffer, as a
// stream over a pipe or another reader would.
class PieceSource : public KRFile {
public:
    PieceSource(const Bytes& bytes, int32_t piece) : bytes(bytes), slot(static_cast<size_t>(piece))
    {
        buffer = slot.data();
        bufferSize = piece;
        cursor = buffer;
        size = static_cast<int64_t>(bytes.size());
    }
    int32_t FillBuffer() override
    {
        const size_t k = std::min(slot.size(), bytes.size() - next);
        std::memcpy(slot.data(), bytes.data() + next, k);
        next += k;
        cursor = buffer;
        available = static_cast<int32_t>(k);
        return k > 0 ? 1 : 0;
    }

private:
    Bytes bytes;
    std::vector<uint8_t> slot;
    size_t next = 0;
};

// Reads the whole container in pieces of step bytes: true when every read worked and Close agreed.
bool Verdict(KRFile* source, const char* password, int32_t step, size_t plainSize)
{
    KRInflate reader;
    if (reader.Open(source, password, "verdict") != 1)
        return false;
    std::vector<uint8_t> piece(static_cast<size_t>(step));
    size_t total = 0;
    bool readsWorked = true;
    for (;;) {
        const int32_t got = reader.Read(piece.data(), 0, step);
        if (got < 0)
            readsWorked = false;
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    const bool closed = reader.Close();
    return readsWorked && closed && total == plainSize;
}

// The same body in a plain container and enciphered with either cipher. The body is a whole number
// of cipher blocks, so all three decipher to the very same bytes.
struct ContainerForm {
    const char* name;
    uint16_t flags;
    const char* password;
};

Bytes InForm(const ContainerForm& form, const Bytes& data, const Bytes& body)
{
    if (!(form.flags & 1))
        return Container(form.flags, static_cast<uint32_t>(data.size()), Crc(data), body);
    Bytes enciphered = body;
    const uint32_t check = Crc(body.data(), std::min<size_t>(body.size(), 4096));
    if (form.flags & 4) {
        KRRandomCrypt cipher;
        cipher.SetKey(form.password);
        cipher.Encrypt(enciphered.data(), 0, static_cast<int32_t>(enciphered.size()));
    } else {
        KRBlowfish cipher(false, true);
        cipher.SetKey(form.password);
        cipher.Encrypt(enciphered.data(), 0, static_cast<int32_t>(enciphered.size()));
    }
    return Container(form.flags, static_cast<uint32_t>(data.size()), Crc(data), enciphered, check);
}

} // namespace

// All the data was intact, but something followed it in the body: a damaged block, more data, or
// the start of more data whose last bits end the body (the decoder has taken in a literal or a copy
// and only waits for room to write it). The verdict is the same from memory, where the decoder sees
// the whole body at once, from a disk file and from a source that lends its bytes in pieces, and
// the same for a plain container and its enciphered twins.
TEST(KRInflate, DamageBehindTheDataIsFoundFromEverySource)
{
    const Bytes data = SampleData(20000, 31);
    const Bytes head = RawDeflate(data, 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH); // no final block
    // Empty stored blocks between the data and the tail bring the body to a whole number of cipher
    // blocks without changing what it decodes to.
    auto with = [&head](std::initializer_list<uint8_t> tail) {
        Bytes b = head;
        while ((b.size() + tail.size()) % 8 != 0)
            b.insert(b.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
        b.insert(b.end(), tail);
        return b;
    };
    // Bytes after a final block are never read.
    auto padded = [](Bytes b) {
        b.resize((b.size() + 7) & ~size_t(7), 0);
        return b;
    };
    Bytes extra = head;
    {
        const Bytes more = RawDeflate(Bytes(100, 9), 6, Z_DEFAULT_STRATEGY);
        extra.insert(extra.end(), more.begin(), more.end());
    }
    struct Row {
        const char* what;
        Bytes body;
        bool good;
    };
    const Row rows[] = {
        {"intact", padded(RawDeflate(data, 6, Z_DEFAULT_STRATEGY)), true},
        {"no final block", with({}), true},
        {"then an empty final block", with({0x03, 0x00}), true},
        {"then a block of type 3", with({0x07, 0x00}), false},
        {"then a stored block with a bad length complement", with({0x00, 0x05, 0x00, 0x34, 0x12, 1, 2, 3, 4, 5}),
         false},
        {"then more data than the header's size", padded(extra), false},
        // A fixed-code block holding the literal 'A', whose code ends in the body's last byte.
        {"then a literal that ends the body", with({0x72, 0x02}), false},
        // A fixed-code block holding a copy of 3 bytes from 1 back, ending in the body's last byte.
        {"then a copy that ends the body", with({0x02, 0x02}), false},
    };
    const ContainerForm forms[] = {
        {"plain", 0, nullptr},
        {"block cipher", 1, "twin"},
        {"stream cipher", 5, "twin"},
    };
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    for (const Row& row : rows) {
        ASSERT_EQ(row.body.size() % 8, 0u) << row.what;
        for (const ContainerForm& form : forms) {
            const Bytes container = InForm(form, data, row.body);
            const std::string path = folder.File("c.bin");
            ASSERT_TRUE(TempFolder::WriteAll(path, std::string(container.begin(), container.end())));
            for (int32_t step : {1, 7, 64, 4096, 1 << 20}) {
                SCOPED_TRACE(testing::Message() << row.what << ", " << form.name << ", reads of " << step);
                Bytes copy = container;
                EXPECT_EQ(Verdict(KROpenMemoryFile(copy.data(), static_cast<uint32_t>(copy.size())), form.password,
                                  step, data.size()),
                          row.good)
                    << "memory";
                for (int32_t buffer : {16, 1 << 20}) {
                    auto* disk = new KRWin32File();
                    ASSERT_TRUE(disk->Open(path.c_str(), KRFileModeShareRead, buffer));
                    EXPECT_EQ(Verdict(disk, form.password, step, data.size()), row.good) << "disk, buffer " << buffer;
                }
                for (int32_t piece : {1, 5, 64}) {
                    EXPECT_EQ(Verdict(new PieceSource(container, piece), form.password, step, data.size()), row.good)
                        << "pieces of " << piece;
                }
            }
        }
    }
}
