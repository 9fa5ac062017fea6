/*
 * Exercises the KRFile stream interface: typed reads, lines, strings, length-prefixed data,
 * copying, buffering and closing. The StreamTest fixture runs these calls over memory files,
 * either read-only over given bytes or writable and inspected afterwards. TestDevice replaces the
 * memory file where a test needs a flush or a fill to fail, and a plain KRFile shows what happens
 * with no device at all. Many checks pair the returned value with the ok flag, because a default
 * value alone cannot tell a failed read from real data.
 */
#include "foundation/core/KRFile.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRMemoryFile.h"
#include "tests/support/ArrayRequests.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A read-only stream over a copy of the bytes; the copy lives as long as the fixture.
class StreamTest : public ::testing::Test {
protected:
    // Opening a new stream deletes the one before it, so a pointer from an earlier Over or
    // Writable call must not be used afterwards.
    KRFile* Over(const Bytes& bytes)
    {
        data = bytes;
        // An empty vector may return a null data(), so the address of dummy gives the empty stream
        // a non-null start; with size 0 it is never a data byte.
        file.reset(KROpenMemoryFile(data.empty() ? static_cast<void*>(&dummy) : data.data(),
                                    static_cast<uint32_t>(data.size())));
        return file.get();
    }
    // Built from iterators rather than c_str(), so zero bytes inside the text reach the stream.
    KRFile* Over(const std::string& text) { return Over(Bytes(text.begin(), text.end())); }

    // The argument is no upper limit: one test below writes more than 200000 bytes through this
    // stream.
    KRFile* Writable()
    {
        file.reset(KRCreateMemoryFile(64));
        return file.get();
    }

    // Takes the whole file from its start whatever the current position, and uses the explicit
    // size so that zero bytes are kept.
    std::string Written() const
    {
        return std::string(reinterpret_cast<const char*>(file->GetBuffer()), static_cast<size_t>(file->GetSize()));
    }

    // Declared before file and therefore destroyed after it, so the bytes outlive the stream
    // opened over them.
    Bytes data;
    uint8_t dummy = 0;
    std::unique_ptr<KRFile> file;
};

// Comparing bit patterns makes the check exact, so 0.0 and -0.0 count as different. The 32 bits
// are zero-extended to fit the common uint64_t result.
uint64_t Bits(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// One typed read: its name, how it is called (with a recognisable default) and the default's bits.
struct TypedRead {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each signed integer
    // result is first cast to the unsigned type of its own width, so -5 from ReadChar arrives as
    // 0xFB and not as 64 sign-extended bits.
    uint64_t (*read)(KRFile&);
    uint64_t def;
};

// The last column must match the default passed inside the lambda. For the 64-bit reads,
// ~uint64_t(8) is the bit pattern of -9.
const TypedRead kTypedReads[] = {
    {"ReadChar", [](KRFile& f) -> uint64_t { return static_cast<uint8_t>(f.ReadChar(-5)); }, 0xFB},
    {"ReadByte", [](KRFile& f) -> uint64_t { return f.ReadByte(0xAB); }, 0xAB},
    {"ReadInt16", [](KRFile& f) -> uint64_t { return static_cast<uint16_t>(f.ReadInt16(-3)); }, 0xFFFD},
    {"ReadInt16BE", [](KRFile& f) -> uint64_t { return static_cast<uint16_t>(f.ReadInt16BE(-3)); }, 0xFFFD},
    {"ReadUInt16", [](KRFile& f) -> uint64_t { return f.ReadUInt16(0xBEEF); }, 0xBEEF},
    {"ReadUInt16BE", [](KRFile& f) -> uint64_t { return f.ReadUInt16BE(0xBEEF); }, 0xBEEF},
    {"ReadWChar", [](KRFile& f) -> uint64_t { return f.ReadWChar(0x3042); }, 0x3042},
    {"ReadWCharBE", [](KRFile& f) -> uint64_t { return f.ReadWCharBE(0x3042); }, 0x3042},
    {"ReadInt32", [](KRFile& f) -> uint64_t { return static_cast<uint32_t>(f.ReadInt32(7)); }, 7},
    {"ReadInt32BE", [](KRFile& f) -> uint64_t { return static_cast<uint32_t>(f.ReadInt32BE(7)); }, 7},
    {"ReadUInt32", [](KRFile& f) -> uint64_t { return f.ReadUInt32(0xDEADBEEF); }, 0xDEADBEEF},
    {"ReadUInt32BE", [](KRFile& f) -> uint64_t { return f.ReadUInt32BE(0xDEADBEEF); }, 0xDEADBEEF},
    {"ReadInt64", [](KRFile& f) -> uint64_t { return static_cast<uint64_t>(f.ReadInt64(-9)); }, ~uint64_t(8)},
    {"ReadInt64BE", [](KRFile& f) -> uint64_t { return static_cast<uint64_t>(f.ReadInt64BE(-9)); }, ~uint64_t(8)},
    {"ReadUInt64", [](KRFile& f) -> uint64_t { return f.ReadUInt64(0x1122334455667788ULL); }, 0x1122334455667788ULL},
    {"ReadUInt64BE", [](KRFile& f) -> uint64_t { return f.ReadUInt64BE(0x1122334455667788ULL); },
     0x1122334455667788ULL},
    {"ReadFloat", [](KRFile& f) -> uint64_t { return Bits(f.ReadFloat(2.5f)); }, Bits(2.5f)},
    {"ReadFloatBE", [](KRFile& f) -> uint64_t { return Bits(f.ReadFloatBE(2.5f)); }, Bits(2.5f)},
    {"ReadDouble", [](KRFile& f) -> uint64_t { return Bits(f.ReadDouble(-0.75)); }, Bits(-0.75)},
    {"ReadDoubleBE", [](KRFile& f) -> uint64_t { return Bits(f.ReadDoubleBE(-0.75)); }, Bits(-0.75)},
};

} // namespace

TEST_F(StreamTest, TypedReadsTakeBothByteOrders)
{
    struct Row {
        const char* name;
        Bytes bytes;
        uint64_t (*read)(KRFile&);
        uint64_t expected;
    };
    // Every byte is different, so any wrong order shows: the first two read as 0x0201 in
    // little-endian and as 0x0102 in big-endian.
    const Bytes counting = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    // The negative rows compare with -2 inside the lambda and expect 1, which checks the sign
    // extension of the returned type as well as the byte order.
    const Row rows[] = {
        {"Int16", counting, [](KRFile& f) -> uint64_t { return static_cast<uint16_t>(f.ReadInt16(0)); }, 0x0201},
        {"Int16BE", counting, [](KRFile& f) -> uint64_t { return static_cast<uint16_t>(f.ReadInt16BE(0)); }, 0x0102},
        {"Int16 negative", {0xFE, 0xFF}, [](KRFile& f) -> uint64_t { return f.ReadInt16(0) == -2; }, 1},
        {"Int16BE negative", {0xFF, 0xFE}, [](KRFile& f) -> uint64_t { return f.ReadInt16BE(0) == -2; }, 1},
        {"UInt16BE", {0xFF, 0x01}, [](KRFile& f) -> uint64_t { return f.ReadUInt16BE(0); }, 0xFF01},
        {"WCharBE", {0x30, 0x42}, [](KRFile& f) -> uint64_t { return f.ReadWCharBE(0); }, 0x3042},
        {"WChar", {0x42, 0x30}, [](KRFile& f) -> uint64_t { return f.ReadWChar(0); }, 0x3042},
        {"Int32", counting, [](KRFile& f) -> uint64_t { return static_cast<uint32_t>(f.ReadInt32(0)); }, 0x04030201},
        {"Int32BE", counting, [](KRFile& f) -> uint64_t { return static_cast<uint32_t>(f.ReadInt32BE(0)); },
         0x01020304},
        {"Int32BE negative", {0xFF, 0xFF, 0xFF, 0xFE}, [](KRFile& f) -> uint64_t { return f.ReadInt32BE(0) == -2; },
         1},
        {"UInt32BE", {0x80, 0x00, 0x00, 0x01}, [](KRFile& f) -> uint64_t { return f.ReadUInt32BE(0); }, 0x80000001},
        {"Int64", counting, [](KRFile& f) -> uint64_t { return static_cast<uint64_t>(f.ReadInt64(0)); },
         0x0807060504030201ULL},
        {"Int64BE", counting, [](KRFile& f) -> uint64_t { return static_cast<uint64_t>(f.ReadInt64BE(0)); },
         0x0102030405060708ULL},
        {"UInt64BE", counting, [](KRFile& f) -> uint64_t { return f.ReadUInt64BE(0); }, 0x0102030405060708ULL},
        {"FloatBE", {0x3F, 0x80, 0x00, 0x00}, [](KRFile& f) -> uint64_t { return Bits(f.ReadFloatBE(0)); },
         Bits(1.0f)},
        {"Float", {0x00, 0x00, 0x20, 0xC0}, [](KRFile& f) -> uint64_t { return Bits(f.ReadFloat(0)); }, Bits(-2.5f)},
        {"DoubleBE", {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, [](KRFile& f) -> uint64_t { return Bits(f.ReadDoubleBE(0)); },
         Bits(1.5)},
        {"Double", {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, [](KRFile& f) -> uint64_t { return Bits(f.ReadDouble(0)); },
         Bits(1.5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRFile* f = Over(row.bytes);
        EXPECT_EQ(row.read(*f), row.expected);
        // Several rows hold exactly as many bytes as the value needs, so using up the last byte
        // must still count as success.
        EXPECT_EQ(f->ok, 1);
    }
}

TEST_F(StreamTest, ReadsAtTheEndReturnTheDefaultAndClearOk)
{
    for (const TypedRead& r : kTypedReads) {
        SCOPED_TRACE(r.name);
        // With no data at all, every typed read has to hand back its own default.
        KRFile* f = Over(Bytes{});
        EXPECT_EQ(r.read(*f), r.def);
        EXPECT_EQ(f->ok, 0);
    }
    // A value cut short by the end of data is no value either.
    for (const TypedRead& r : kTypedReads) {
        SCOPED_TRACE(r.name);
        KRFile* f = Over(Bytes{0x11});
        // One byte is a complete value for these two reads, so they succeed here and have no
        // default to check.
        if (std::strcmp(r.name, "ReadChar") == 0 || std::strcmp(r.name, "ReadByte") == 0)
            continue;
        EXPECT_EQ(r.read(*f), r.def);
        EXPECT_EQ(f->ok, 0);
    }
}

TEST_F(StreamTest, OkIsSetAnewByEveryRead)
{
    // The first ReadInt32 takes all four bytes, 0x2A in little-endian being 42, and the second
    // finds nothing and gives its default 7. After the rewind a good read must set ok back to 1.
    KRFile* f = Over(Bytes{0x2A, 0, 0, 0});
    EXPECT_EQ(f->ReadInt32(7), 42);
    EXPECT_EQ(f->ReadInt32(7), 7);
    EXPECT_EQ(f->ok, 0);
    ASSERT_TRUE(f->Rewind());
    EXPECT_EQ(f->ReadByte(0), 0x2A);
    EXPECT_EQ(f->ok, 1) << "the flag is not sticky";
}

TEST_F(StreamTest, ReadBoolAcceptsOnlyZeroAndOne)
{
    struct Row {
        Bytes bytes;
        bool def;
        bool expected;
        uint8_t ok;
    };
    // For the bytes 0 and 1 the default is the opposite of the expected value, so a result taken
    // from the default would fail. A byte such as 2 is treated like missing data: the default
    // comes back and ok is 0.
    const Row rows[] = {
        {{0}, true, false, 1}, {{1}, false, true, 1}, {{2}, true, true, 0},
        {{2}, false, false, 0}, {{0xFF}, true, true, 0}, {{}, true, true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "byte " << (row.bytes.empty() ? -1 : row.bytes[0]) << " default "
                                          << row.def);
        KRFile* f = Over(row.bytes);
        EXPECT_EQ(f->ReadBool(row.def), row.expected);
        EXPECT_EQ(f->ok, row.ok);
    }
}

TEST_F(StreamTest, ReadLineSplitsAtLineFeedsAndDropsTheCarriageReturn)
{
    // The results are the line length without its ending. The last line "c" has no line feed and
    // still counts as a line.
    char line[16];
    KRFile* f = Over(std::string("ab\r\nc"));
    EXPECT_EQ(f->ReadLine(line, 0, 16), 2);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(f->ReadLine(line, 0, 16), 1);
    EXPECT_STREQ(line, "c");
    // Filling the buffer first makes any stray write visible, even a lone terminator.
    std::memset(line, 'x', sizeof(line));
    EXPECT_EQ(f->ReadLine(line, 0, 16), -1);
    EXPECT_EQ(line[0], 'x') << "nothing is stored at the end of data";

    struct Row {
        std::string input;
        // The limit includes the terminator, so a limit of 3 takes two characters at a time.
        int max;
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"abcde\n", 3, {"ab", "cd", "e"}},       // a long line is taken in pieces
        {"a\rb\r\n", 16, {"a\rb"}},              // only the CR at the end goes
        {"\r\n\n", 16, {"", ""}},                // empty lines
        {std::string("ab\0cd", 5), 16, {"ab", "cd"}}, // a zero byte ends a line too
        {"x\r", 16, {"x\r"}},                    // a CR without LF at the end of data stays
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.input);
        KRFile* g = Over(row.input);
        for (const std::string& expected : row.lines) {
            // An empty line returns 0, which callers must keep apart from the -1 that marks the
            // end of data.
            EXPECT_EQ(g->ReadLine(line, 0, row.max), static_cast<int32_t>(expected.size()));
            EXPECT_EQ(std::string(line), expected);
        }
        // A line feed at the very end closes the last line and does not start another, empty one.
        EXPECT_EQ(g->ReadLine(line, 0, row.max), -1);
    }

    // The offset places the line inside the caller's buffer.
    KRFile* h = Over(std::string("hi\n"));
    std::strcpy(line, "--");
    EXPECT_EQ(h->ReadLine(line, 2, 8), 2);
    EXPECT_STREQ(line, "--hi");
}

TEST_F(StreamTest, ReadWideLineWorksOnUtf16Units)
{
    // Five UTF-16 units make ten bytes, which leaves the literal's own terminator out of the
    // stream. In bytes the text starts 0x61 0x00, so a reader looking for single zero bytes would
    // end the line after the first letter.
    const wchar_t text[] = L"ab\r\n\x3042";
    KRFile* f = Over(Bytes(reinterpret_cast<const uint8_t*>(text), reinterpret_cast<const uint8_t*>(text) + 10));
    wchar_t line[8];
    // Limit and result count wide characters, not bytes.
    EXPECT_EQ(f->ReadWideLine(line, 0, 8), 2);
    EXPECT_EQ(std::wstring(line), L"ab");
    EXPECT_EQ(f->ReadWideLine(line, 0, 8), 1);
    EXPECT_EQ(std::wstring(line), L"\x3042");
    EXPECT_EQ(f->ReadWideLine(line, 0, 8), -1);
}

TEST_F(StreamTest, ReadCStringStopsAtTheTerminatorOrTheLimit)
{
    char buf[16];
    KRFile* f = Over(std::string("abcde\0f", 7));
    // Four bytes are taken from the stream but only three are kept, so the 'd' is lost to the
    // caller. The result 4 equals the limit and is one more than the length of the stored text.
    EXPECT_EQ(f->ReadCString(buf, 0, 4), 4);
    EXPECT_STREQ(buf, "abc") << "the last stored byte gives way to the terminator";
    EXPECT_EQ(f->ReadByte(0), 'e') << "the rest stays in the stream";

    f = Over(std::string("ab\0cd", 5));
    // Here the terminator is consumed but not counted, which is why the next byte read is 'c'.
    EXPECT_EQ(f->ReadCString(buf, 0, 16), 2);
    EXPECT_STREQ(buf, "ab");
    EXPECT_EQ(f->ReadByte(0), 'c');

    f = Over(std::string("xy"));
    EXPECT_EQ(f->ReadCString(buf, 0, 16), 2) << "the end of data ends the string";
    EXPECT_STREQ(buf, "xy");
}

TEST_F(StreamTest, WriteTextTurnsLineFeedsIntoCrLfAndKeepsDoubleByteCharactersWhole)
{
    struct Row {
        const char* name;
        std::string text;
        std::string expected;
    };
    // A byte after a lead byte is copied without being examined, so 0x81 0x0A stays as it is,
    // while the LF after the pair 0x95 0x5C is expanded. An existing CR is not recognised: "\r\n"
    // comes out as "\r\r\n", so callers should pass bare line feeds. A lead byte at the end must
    // not carry the scan past the terminator.
    const Row rows[] = {
        {"line", "a\nb\n", "a\r\nb\r\n"},
        {"trail byte 0x0A", "\x81\x0A", "\x81\x0A"},
        {"trail byte 0x5C then LF", "\x95\x5C\n", "\x95\x5C\r\n"},
        {"CR LF already", "a\r\n", "a\r\r\n"},
        {"lead byte at the end", "a\x81", "a\x81"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRFile* f = Writable();
        ASSERT_TRUE(f->WriteText(row.text.c_str(), 0));
        EXPECT_EQ(Written(), row.expected);
    }
    KRFile* f = Writable();
    EXPECT_TRUE(f->WriteText("xx\n", 2));
    EXPECT_EQ(Written(), "\r\n") << "the offset skips into the text";
    EXPECT_FALSE(f->WriteText(nullptr, 0));
}

TEST_F(StreamTest, WideTextAndWideStringsAreWrittenAsUtf16)
{
    KRFile* f = Writable();
    ASSERT_TRUE(f->WriteWideText(L"a\nb", 0));
    // The LF becomes two full units, CR and LF, and no terminator is written.
    EXPECT_EQ(Written(), std::string("a\0\r\0\n\0b\0", 8));

    f = Writable();
    ASSERT_TRUE(f->WriteWideZ(L"xab", 1));
    // The offset of 1 skips one wide character, not one byte, and the terminator is a two-byte
    // zero.
    EXPECT_EQ(Written(), std::string("a\0b\0\0\0", 6));

    f = Writable();
    ASSERT_TRUE(f->WriteLWideString(KRWideString(L"hi")));
    // The prefix counts bytes, not characters: "hi" is written with 4 in front.
    EXPECT_EQ(Written(), std::string("\4\0\0\0h\0i\0", 8));
    ASSERT_TRUE(f->Rewind());
    const KRWideString back = f->ReadLWideString();
    EXPECT_EQ(f->ok, 1);
    // Reading halves the byte count again, giving two characters.
    ASSERT_EQ(back.GetLength(), 2);
    EXPECT_EQ(std::wstring(back.GetData(), 2), L"hi");
}

TEST_F(StreamTest, CountedWritesPutTheLengthFirst)
{
    struct Row {
        const char* name;
        bool (*write)(KRFile&);
        bool result;
        // Built with an explicit length where the prefix contains zero bytes. An empty text on a
        // failing row means that not even the prefix was written.
        std::string expected;
    };
    // A length of -1 asks for measuring from the offset, so "xabc" from 1 gives 3. Null is handled
    // differently by each call: WriteLCString refuses it when measuring, WriteLVMString writes a
    // zero count, WriteVMString succeeds without output, and WriteBlock writes the count 5 alone.
    const Row rows[] = {
        {"LCString measured", [](KRFile& f) { return f.WriteLCString("xabc", 1, -1); }, true,
         std::string("\3\0\0\0abc", 7)},
        {"LCString counted", [](KRFile& f) { return f.WriteLCString("abc", 0, 2); }, true,
         std::string("\2\0\0\0ab", 6)},
        {"LCString null measured", [](KRFile& f) { return f.WriteLCString(nullptr, 0, -1); }, false, ""},
        {"LVMString null", [](KRFile& f) { return f.WriteLVMString(nullptr); }, true, std::string(4, '\0')},
        {"VMString null", [](KRFile& f) { return f.WriteVMString(nullptr); }, true, ""},
        {"Block without data", [](KRFile& f) { return f.WriteBlock(nullptr, 0, 5); }, true,
         std::string("\5\0\0\0", 4)},
        {"Block negative", [](KRFile& f) { return f.WriteBlock("abc", 0, -1); }, false, ""},
        {"LString", [](KRFile& f) { return f.WriteLString(KRString("hey")); }, true, std::string("\3\0\0\0hey", 7)},
        {"LString empty", [](KRFile& f) { return f.WriteLString(KRString()); }, true, std::string(4, '\0')},
        {"CStringZ", [](KRFile& f) { return f.WriteCStringZ("-ab", 1); }, true, std::string("ab\0", 3)},
        {"WideStringZ", [](KRFile& f) { return f.WriteWideStringZ(KRWideString(L"q")); }, true,
         std::string("q\0\0\0", 4)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRFile* f = Writable();
        EXPECT_EQ(row.write(*f), row.result);
        EXPECT_EQ(Written(), row.expected);
    }
}

// The terminator was read from behind the view, so an unterminated view wrote the next byte of
// its buffer into the file.
TEST_F(StreamTest, WriteStringZEndsWithZeroEvenForAnUnterminatedView)
{
    KRString whole("abcdef");
    KRString view(whole);
    // The text behind the view goes on with 'd', so writing length + 1 bytes straight from the
    // buffer would give "abcd" instead of a terminator.
    view.Resize(3, 0, true);
    ASSERT_EQ(view.GetLength(), 3);
    KRFile* f = Writable();
    ASSERT_TRUE(f->WriteStringZ(view));
    EXPECT_EQ(Written(), std::string("abc\0", 4));
}

TEST_F(StreamTest, LengthPrefixedStringsRoundTripAndBadCountsFailCleanly)
{
    std::string big(200000, '\0');
    // The cycling letters make lost or shifted data show up in the comparison, which a constant
    // fill would hide.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>('a' + i % 26);
    KRFile* f = Writable();
    ASSERT_TRUE(f->WriteLString(KRString("short")));
    ASSERT_TRUE(f->WriteLString(KRString(big.c_str())));
    ASSERT_TRUE(f->Rewind());
    // Reading the short string first shows that a read stops exactly at its own end; otherwise the
    // prefix of the big one would be misread.
    KRString a = f->ReadLString();
    EXPECT_EQ(std::string(a.GetData(), a.GetLength()), "short");
    KRString b = f->ReadLString();
    EXPECT_EQ(f->ok, 1);
    ASSERT_EQ(b.GetLength(), static_cast<int32_t>(big.size()));
    EXPECT_EQ(std::string(b.GetData(), b.GetLength()), big);

    struct Row {
        const char* name;
        Bytes bytes;
        uint8_t ok;
    };
    // A negative count gives an empty string with ok still 1, because the count itself was read.
    // When the data runs out, in the text or in the count, ok is 0 and the partial text is
    // dropped.
    const Row rows[] = {
        {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 1},
        {"count past the data", {10, 0, 0, 0, 'a', 'b', 'c'}, 0},
        {"huge count", {0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}, 0},
        {"count cut short", {3, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRFile* g = Over(row.bytes);
        EXPECT_TRUE(g->ReadLString().IsEmpty());
        EXPECT_EQ(g->ok, row.ok);
        // Opened afresh because the read before has moved the position. The wide reader must judge
        // the same counts in the same way.
        g = Over(row.bytes);
        EXPECT_EQ(g->ReadLWideString().GetLength(), 0);
        EXPECT_EQ(g->ok, row.ok);
    }
}

// A count taken from the stream used to size the string before any byte was read.
TEST_F(StreamTest, ABadCountAllocatesNothingHuge)
{
    const Bytes counts[] = {
        {0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'}, // nearly 2 GiB
        {0x00, 0x00, 0x00, 0x08, 'a', 'b', 'c'}, // 128 MiB: would be granted, and wasted
    };
    for (const Bytes& bytes : counts) {
        // Reset on each pass, so the peak checked at the end belongs to this count alone.
        ResetLargestArrayRequest();
        KRFile* f = Over(bytes);
        EXPECT_TRUE(f->ReadLString().IsEmpty());
        EXPECT_EQ(f->ok, 0);
        f = Over(bytes);
        EXPECT_EQ(f->ReadLWideString().GetLength(), 0);
        // A count passed by the caller gets the same care: the four count bytes and three letters
        // arrive as seven characters, although nearly 2 GiB were asked for.
        EXPECT_TRUE(Over(bytes)->ReadString(0x7FFFFF00).GetLength() == 7);
        // The bound of 1 MiB leaves room for ordinary working buffers yet is far below the 128 MiB
        // of the smaller count.
        EXPECT_LT(LargestArrayRequest(), size_t(1) << 20);
    }
}

TEST_F(StreamTest, ReadStringShortensToWhatArrived)
{
    KRFile* f = Over(std::string("abcdef"));
    KRString s = f->ReadString(4);
    EXPECT_EQ(std::string(s.GetData(), s.GetLength()), "abcd");
    EXPECT_EQ(f->ok, 1);
    s = f->ReadString(10);
    // Unlike the length-prefixed reads, a short ReadString keeps what it got; only ok tells that
    // fewer than ten characters came.
    EXPECT_EQ(std::string(s.GetData(), s.GetLength()), "ef");
    EXPECT_EQ(f->ok, 0);

    f = Over(std::string("whole content"));
    ASSERT_TRUE(f->Skip(6));
    s = KRReadStringFromFile(f);
    EXPECT_EQ(std::string(s.GetData(), s.GetLength()), "content") << "from the position to the end";
    EXPECT_TRUE(KRReadStringFromFile(nullptr).IsEmpty());
}

TEST_F(StreamTest, SkipFailsAtTheEnd)
{
    KRFile* f = Over(std::string("abc"));
    EXPECT_TRUE(f->Skip(2));
    EXPECT_EQ(f->ReadByte(0), 'c');
    // The position is at the end after the 'c', so even one byte is too far, while skipping
    // nothing still succeeds.
    EXPECT_FALSE(f->Skip(1));
    EXPECT_TRUE(f->Skip(0));
}

TEST_F(StreamTest, CopyToCopiesInPiecesUpToTheCount)
{
    std::string text(3000, '\0');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<char>(i * 7);
    struct Row {
        int32_t n;
        int32_t copied;
    };
    // The counts lie below the source size, above it, at zero and at a power of two. Running out
    // of data is no error: asking for 5000 of 3000 bytes returns 3000.
    for (const Row row : {Row{2500, 2500}, Row{5000, 3000}, Row{0, 0}, Row{1024, 1024}}) {
        SCOPED_TRACE(row.n);
        KRFile* from = Over(text);
        // Created with 100, less than every non-zero count here, so the target has to grow during
        // the copy.
        std::unique_ptr<KRFile> to(KRCreateMemoryFile(100));
        EXPECT_EQ(from->CopyTo(to.get(), row.n), row.copied);
        ASSERT_EQ(to->GetSize(), row.copied);
        EXPECT_EQ(std::memcmp(to->GetBuffer(), text.data(), static_cast<size_t>(row.copied)), 0);
    }
    KRFile* from = Over(text);
    std::unique_ptr<KRFile> readOnly(KROpenMemoryFile(KRString("x")));
    // Failure is -1, which keeps it apart from 0, the valid result of copying nothing.
    EXPECT_EQ(from->CopyTo(readOnly.get(), 10), -1) << "a target that refuses the bytes";
    EXPECT_EQ(from->CopyTo(nullptr, 10), -1);
}

TEST_F(StreamTest, WriteFromTakesWhatTheSourceStillHolds)
{
    KRFile* from = Over(std::string("0123456789abcdef"));
    // The copy starts at the source's current position: 16 bytes less the 10 skipped leave six.
    ASSERT_TRUE(from->Skip(10));
    std::unique_ptr<KRFile> to(KRCreateMemoryFile(4));
    ASSERT_TRUE(to->WriteFrom(from));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(to->GetBuffer()), static_cast<size_t>(to->GetSize())), "abcdef");
    EXPECT_EQ(from->GetBufferCount(), 0) << "the source is left at its end";
}

namespace {

// A device with a small buffer whose flush and fill can be made to fail.
class TestDevice : public KRFile {
public:
    // Points the base class's buffer at the eight-byte block, so the inherited Read and Write work
    // on it. The tests pass 1 for a writable device and 0 for a read-only one.
    explicit TestDevice(uint32_t openMode)
    {
        mode = openMode;
        buffer = block;
        bufferSize = sizeof(block);
        cursor = block;
    }
    // Closing has to happen here: once the base destructor runs, virtual calls no longer reach
    // this class's Flush, and the members it uses are gone.
    ~TestDevice() override { Close(true); }

    bool Flush() override
    {
        flushes++;
        // A failure leaves the cursor where it was, so the pending bytes stay in the block for
        // another try.
        if (!flushWorks)
            return false;
        flushed.append(reinterpret_cast<char*>(block), static_cast<size_t>(cursor - block));
        cursor = block;
        return true;
    }

    // Delivers the queued fills in order: a string of bytes, or an empty one for an error.
    int32_t FillBuffer() override
    {
        // The three results are 0 for the end of data, -1 for an error and 1 when the block holds
        // new bytes.
        if (fills.empty())
            return 0;
        const std::string next = fills.front();
        fills.erase(fills.begin());
        if (next.empty())
            return -1;
        // There is no size check, so a queued string may have at most eight bytes.
        std::memcpy(block, next.data(), next.size());
        cursor = block;
        available = static_cast<int32_t>(next.size());
        return 1;
    }

    bool flushWorks = true;
    int flushes = 0;
    std::string flushed;
    // Must be queued before reading; each fill removes the front entry, and an exhausted queue
    // reads as the end of data.
    std::vector<std::string> fills;
    uint8_t block[8] = {};
};

} // namespace

TEST(StreamDevice, WriteFlushesWholeBuffersAndReportsAFailedFlush)
{
    TestDevice device(1);
    ASSERT_TRUE(device.Write("0123456789", 0, 10));
    // The first eight bytes leave as soon as the block needs emptying; "89" waits in the buffer,
    // yet the size of 10 already includes it.
    EXPECT_EQ(device.flushed, "01234567");
    EXPECT_EQ(device.GetSize(), 10);
    device.flushWorks = false;
    // Two bytes are still waiting, so six more fill the block and the failing flush stops the
    // write.
    EXPECT_FALSE(device.Write("abcdefgh", 0, 8)) << "the buffer fills and cannot be emptied";

    TestDevice readOnly(0);
    EXPECT_FALSE(readOnly.Write("a", 0, 1));
}

// Close(true) after a failed final flush used to report success although the bytes were lost.
TEST(StreamDevice, CloseReportsAFailedFinalFlushEvenWhenForced)
{
    TestDevice device(1);
    // Three bytes do not fill the block, so they are still unflushed when Close is called.
    ASSERT_TRUE(device.Write("abc", 0, 3));
    device.flushWorks = false;
    EXPECT_FALSE(device.Close(false));
    EXPECT_EQ(device.GetMode(), 1u) << "not forced: still open for a retry";
    EXPECT_EQ(device.GetSize(), 3);
    // Forcing decides whether the stream ends up closed, not what is reported: the three bytes are
    // lost and the result must say so.
    EXPECT_FALSE(device.Close(true));
    EXPECT_EQ(device.GetMode(), 0u) << "forced: closed all the same";
    EXPECT_EQ(device.GetSize(), 0);

    TestDevice healthy(1);
    ASSERT_TRUE(healthy.Write("abc", 0, 3));
    // The counterpart with a working flush: a forced close still delivers the pending bytes and
    // reports success.
    EXPECT_TRUE(healthy.ForceClose());
    EXPECT_EQ(healthy.flushed, "abc");
}

TEST(StreamDevice, AReadErrorSpoilsTheWholeRead)
{
    TestDevice device(0);
    // The first fill delivers four of the ten bytes wanted and the second is an error.
    device.fills = {"abcd", ""};
    char buf[16];
    EXPECT_EQ(device.Read(buf, 0, 10), -1) << "bytes before the error cannot be trusted";
    EXPECT_EQ(device.ok, 0);

    TestDevice ending(0);
    ending.fills = {"abcd", "ef"};
    // A clean end of data, by contrast, returns the six bytes that came. The ok flag is 0 because
    // ten were asked for, and the next read returns 0 rather than -1.
    EXPECT_EQ(ending.Read(buf, 2, 10), 6);
    EXPECT_EQ(std::string(buf + 2, 6), "abcdef");
    EXPECT_EQ(ending.ok, 0);
    EXPECT_EQ(ending.Read(buf, 0, 1), 0);
}

TEST(StreamDevice, WriteFromRefillsASourceThatHoldsNothingYet)
{
    TestDevice source(0);
    // Nothing is buffered at the start, so WriteFrom must call for a fill before its first copy
    // and go on until a fill reports the end.
    source.fills = {"abcd", "efgh", "ij"};
    std::unique_ptr<KRFile> to(KRCreateMemoryFile(16));
    ASSERT_TRUE(to->WriteFrom(&source));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(to->GetBuffer()), static_cast<size_t>(to->GetSize())),
              "abcdefghij");

    TestDevice broken(0);
    broken.fills = {"ab", ""};
    std::unique_ptr<KRFile> target(KRCreateMemoryFile(16));
    // An error part way must not pass for the end of data, even though "ab" was delivered before
    // it.
    EXPECT_FALSE(target->WriteFrom(&broken));
}

TEST(StreamBase, TheBaseHasNoDevice)
{
    // A KRFile used directly has nothing behind it, so each operation must refuse cleanly rather
    // than touch a missing buffer.
    KRFile base;
    EXPECT_FALSE(base.IsOpen());
    EXPECT_FALSE(base.Seek(0, 0));
    EXPECT_FALSE(base.Rewind());
    EXPECT_EQ(base.Tell(), 0);
    // The base reports an error, not the 0 that means end of data, which is why the Read below
    // gives -1 and not an empty result.
    EXPECT_EQ(base.FillBuffer(), -1);
    EXPECT_FALSE(base.SetSize(10));
    EXPECT_FALSE(base.SetRange(0, 1));
    EXPECT_FALSE(base.GetFileTime(nullptr, nullptr, nullptr));
    char c;
    EXPECT_EQ(base.Read(&c, 0, 1), -1);
    EXPECT_FALSE(base.Write(&c, 0, 1));
    EXPECT_TRUE(base.Close(false)) << "nothing to flush on a stream that is not writable";
}
