/*
 * Exercises a byte string that is a view, by offset and length, onto a reference-counted buffer
 * which several strings may hold. The cases run an edit and then compare the text, and often the
 * buffer pointer too, because the pointer shows whether the result was shared, copied or changed
 * in place. Strings that calls return as pointers carry a reference that the test must give up
 * with Release or Take. Many edits are repeated on a second holder of the same buffer to show that
 * the first one keeps its text.
 */
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/core/KRHeap.h"
#include "foundation/core/KRString.h"
#include "foundation/value/VMIntSeq.h"
#include "foundation/value/VMString.h"

namespace {

// Null and empty strings both come out as "", so a case that must tell them apart asks IsNull as
// well. The length is passed explicitly because a view need not end in a zero byte and may contain
// some.
std::string Text(const VMString& s)
{
    return s.GetData() ? std::string(s.GetData(), s.GetLength()) : std::string();
}

// Text of a string handed out with a reference; releases that reference.
std::string Take(VMString* s)
{
    // The text is copied before Release, which may destroy the string. After Take the pointer must
    // not be used again, so callers compare GetBuffer first.
    std::string text = Text(*s);
    s->Release();
    return text;
}

// Used instead of Text where the expected value holds zero bytes or bytes above 0x7F, which are
// easier to state as numbers.
std::vector<uint8_t> Bytes(const VMString& s)
{
    const uint8_t* p = s.GetBytes();
    return p ? std::vector<uint8_t>(p, p + s.GetLength()) : std::vector<uint8_t>();
}

// Counts the holders of the buffer, not the references to the string object itself. A null string
// has no buffer and gives 0.
int32_t RefCount(const VMString& s)
{
    return s.GetBuffer() ? s.GetBuffer()->refcount : 0;
}

} // namespace

// There are two states of length 0: null, with no buffer, and empty, after "" was assigned.
// Empty() leads back to the null state, not to the empty one.
TEST(VMStringStorageTest, NewStringIsNullAndAnEmptyAssignmentIsNot)
{
    VMString s;
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    s.Assign("");
    EXPECT_FALSE(s.IsNull());
    EXPECT_EQ(s.GetLength(), 0);
    s.Empty();
    EXPECT_TRUE(s.IsNull());
}

TEST(VMStringStorageTest, AssignSharesAndCopiesOnWrite)
{
    VMString s("abcdefg");
    VMString t;
    // Start 2 and count 3 select bytes 2 to 4 of "abcdefg". No text is copied: both strings hold
    // one buffer, hence the count of 2.
    t.Assign(&s, 2, 3);
    EXPECT_EQ(Text(t), "cde");
    EXPECT_EQ(t.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(RefCount(s), 2);
    // The index is relative to the view, so 1 means the 'd' at byte 3 of the shared buffer.
    // Writing there would change s as well, so t first moves to a buffer of its own and the count
    // of the old one falls back to 1.
    t.SetAt(1, 'X');
    EXPECT_EQ(Text(t), "cXe");
    EXPECT_EQ(Text(s), "abcdefg");
    EXPECT_NE(t.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(RefCount(s), 1);
}

// A count of -1 means up to the end, and a count that is too large is cut to what is left. A
// negative start becomes 0 without shortening the count, so (-3, 2) yields "ab".
TEST(VMStringStorageTest, AssignClampsTheRangeToTheSource)
{
    VMString s("abcdefg");
    VMString view;
    // The rows built on this view show that the limit is the end of the view and not of the
    // buffer: start 2, count 10 gives "de", although "fg" follows in memory.
    view.Assign(&s, 1, 4); // "bcde"
    struct Row {
        const VMString* src;
        int32_t start, count;
        const char* expected;
    };
    const Row rows[] = {
        {&s, 5, -1, "fg"}, {&s, 9, 2, ""},   {&s, -3, 2, "ab"}, {&s, 2, 100, "cdefg"},
        {&s, 0, -1, "abcdefg"}, {&view, 1, -1, "cde"}, {&view, 2, 10, "de"}, {&view, 4, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << ", " << row.count);
        VMString t;
        t.Assign(row.src, row.start, row.count);
        EXPECT_FALSE(t.IsNull()) << "a range outside gives an empty, not a null, string";
        EXPECT_EQ(Text(t), row.expected);
    }
    VMString t("x");
    // The cast selects the overload that takes a string. A null source turns "x" into a null
    // string, whereas a range outside a real source gives an empty one.
    t.Assign(static_cast<const VMString*>(nullptr), 0, -1);
    EXPECT_TRUE(t.IsNull());
}

TEST(VMStringStorageTest, CloneViewsAndCopies)
{
    // 14 bytes long: "hello" starts at 2, "world" at 8 and the last space is byte 13. The ranges
    // below are counted from these positions.
    VMString s("  hello world ");
    VMString* clone = s.Clone();
    EXPECT_EQ(clone->GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Text(*clone), Text(s));
    clone->Release();

    VMString* view = s.SubView(2, 5);
    // The pointers are compared before Take, since Take gives up the reference to the view.
    EXPECT_EQ(view->GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Take(view), "hello");
    // SubString gets its own buffer, unlike SubView. The count of 100 is cut to the 6 bytes from
    // index 8 to the end.
    VMString* copy = s.SubString(8, 100);
    EXPECT_NE(copy->GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Take(copy), "world ");
    EXPECT_EQ(Take(s.Left(3)), "  h");
    EXPECT_EQ(Take(s.Mid(11)), "ld ");
    EXPECT_EQ(Take(s.LeftView(1)), " ");
    EXPECT_EQ(Take(s.MidView(13)), " ");

    // A negative start is not moved to 0 here, as Assign would do, but gives an empty piece. 14 is
    // the length itself, the first start that lies outside.
    for (int32_t start : {-1, 14, 20}) {
        SCOPED_TRACE(start);
        VMString* piece = s.SubString(start, 2);
        EXPECT_EQ(piece->GetLength(), 0);
        piece->Release();
        piece = s.SubView(start, 2);
        EXPECT_EQ(piece->GetLength(), 0);
        piece->Release();
    }
    // A piece of a null string is null too, yet it is still a real object that has to be released.
    VMString null;
    VMString* none = null.SubString(0, 3);
    EXPECT_TRUE(none->IsNull());
    none->Release();
}

TEST(VMStringStorageTest, TrimmedCopiesAndViews)
{
    VMString s("  ab\t");
    // Starts at 10 to show that the number of bytes removed at the front is added to the variable
    // and not stored in it: 10 + 2 = 12, and after the second call 14. The tab removed at the end
    // is not counted.
    int32_t skipped = 10;
    VMString* trimmed = s.TrimmedCopy(nullptr, &skipped);
    EXPECT_EQ(Text(*trimmed), "ab");
    EXPECT_EQ(skipped, 12);
    EXPECT_NE(trimmed->GetBuffer(), s.GetBuffer());
    trimmed->Release();

    VMString* view = s.TrimmedView(nullptr, &skipped);
    EXPECT_EQ(view->GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Take(view), "ab");
    EXPECT_EQ(skipped, 14);

    // With no set given, carriage returns and line feeds are trimmed along with spaces and tabs.
    VMString lines("\r\n x \n");
    EXPECT_EQ(Take(lines.TrimmedCopy()), "x");
    EXPECT_EQ(Take(lines.TrimmedView()), "x");

    VMString bare("ab");
    VMString* same = bare.TrimmedCopy();
    EXPECT_EQ(same->GetBuffer(), bare.GetBuffer()) << "nothing removed: the result shares";
    same->Release();

    // Take cannot tell null from empty, so this check says only that no text is left.
    VMString blank(" \t ");
    EXPECT_EQ(Take(blank.TrimmedCopy(nullptr, nullptr)), "");

    // Set membership follows strchr: a zero byte belongs to every set.
    VMString zeros;
    // The set "x" matches neither letter, so what goes is the one zero in front and the two
    // behind, and 5 bytes become 2.
    const uint8_t bytes[] = {0, 'a', 'b', 0, 0};
    zeros.SetBuffer(bytes, 5, 0, nullptr);
    EXPECT_EQ(Take(zeros.TrimmedCopy("x", nullptr)), "ab");
}

TEST(VMStringStorageTest, TrimNeverCutsADoubleByteCharacter)
{
    // 0x83 0x5C is one character whose second byte is a backslash.
    VMString s;
    const uint8_t bytes[] = {'\\', 'a', 0x83, 0x5C};
    s.SetBuffer(bytes, 4, 0, nullptr);
    // Only the leading backslash may go. Looking at the last byte alone would find 0x5C and cut
    // the pair in half; the scan has to know that 0x83 before it claims that byte.
    s.Trim("\\");
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'a', 0x83, 0x5C}));
}

TEST(VMStringStorageTest, KeepAndTrimInPlace)
{
    struct Row {
        const char* text;
        int32_t start, n;
        const char* expected;
    };
    // Start and count follow SubString rather than Assign: a start of -1 or one equal to the
    // length keeps nothing, and a count past the end is cut.
    const Row rows[] = {
        {"abcdef", 1, 3, "bcd"}, {"abcdef", 4, 100, "ef"}, {"abcdef", 0, 6, "abcdef"},
        {"abcdef", 6, 1, ""},    {"abcdef", -1, 2, ""},    {"abcdef", 2, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.start << ", " << row.n);
        VMString s(row.text);
        s.Keep(row.start, row.n);
        EXPECT_EQ(Text(s), row.expected);
    }

    VMString shared("abcdef");
    VMString other;
    other.Assign(&shared, 0, -1);
    // other shares its buffer with shared here, so shortening it must change only its own view or
    // its own copy.
    other.KeepFrom(3);
    EXPECT_EQ(Text(other), "def");
    EXPECT_EQ(Text(shared), "abcdef");
    other.KeepLeft(2);
    EXPECT_EQ(Text(other), "de");

    VMString t("\t hi there \r\n");
    t.Trim();
    EXPECT_EQ(Text(t), "hi there");
    // From the front 'h' and 'i' go and the space stops the scan; from the back 'e' goes and 'r'
    // stops it. That leaves " ther", with the inner 'h' and 'e' untouched.
    t.Trim("hie");
    EXPECT_EQ(Text(t), " ther");
    // Every remaining byte is in the set. Trimming in place down to nothing leaves a null string,
    // not an empty one.
    t.Trim(" ther");
    EXPECT_TRUE(t.IsNull());
}

TEST(VMStringStorageTest, ReserveKeepsTheTextAndZeroesWhatItAdds)
{
    VMString s("abc");
    VMString share;
    share.Assign(&s, 1, -1);
    // Reserve sets the length as well as the room. The view "bc" becomes "b" while both strings
    // still hold the buffer, as nothing has to be written for that.
    share.Reserve(1, 0, true);
    EXPECT_EQ(share.GetBuffer(), s.GetBuffer()) << "a shared truncation only shortens the view";
    EXPECT_EQ(Text(share), "b");
    // In the shared buffer 'c' still follows the view. Growing to 4 bytes must neither bring it
    // back nor overwrite it for s, so the text moves to a new buffer and three zero bytes are
    // added.
    share.Reserve(4, 0, true);
    EXPECT_NE(share.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Bytes(share), (std::vector<uint8_t>{'b', 0, 0, 0}));
    EXPECT_EQ(Text(s), "abc");

    VMString t;
    // A null string can be grown directly: it gets a buffer of its own with 3 zero bytes.
    t.Reserve(3, 0, false);
    EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(t.IsPrivate());
    t.Reserve(2000, 0, false);
    EXPECT_EQ(t.GetLength(), 2000);
    EXPECT_GE(t.GetBuffer()->capacity, 2002);
}

// Growth before a store used to leave whatever the buffer held beyond the old end in the gap.
TEST(VMStringStorageTest, StoresBeyondTheEndZeroFillTheGap)
{
    VMString s("abcdefgh");
    s.Remove(3, 5); // private: "fgh" stays behind the end of the buffer
    ASSERT_EQ(Text(s), "abc");
    // The store at index 7 makes the length 8. Bytes 3 to 6 were set by nobody, so they must read
    // as zero and not as remains of the removed text.
    s.SetAt(7, 'x');
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0, 'x'}));

    VMString t("abcdefgh");
    t.Remove(2, 6);
    // A 4-byte store at 6 ends at length 10. Bytes 2 to 5 are the gap, and the value goes in
    // lowest byte first, so 0x04030201 appears as 1, 2, 3, 4.
    t.SetUInt32(6, 0x04030201);
    EXPECT_EQ(Bytes(t), (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 1, 2, 3, 4}));

    VMString u("abc");
    u.SetAt(5, 'x');
    EXPECT_EQ(Bytes(u), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'x'}));
}

TEST(VMStringStorageTest, LittleEndianStoresAndLoads)
{
    VMString zeros;
    const uint8_t five[] = {9, 0, 0, 0, 0, 0};
    // Starting one byte in skips the 9 and leaves five zero bytes. The store at index 1 then ends
    // at 1 + 4 = 5, exactly the length, so nothing grows.
    zeros.SetBuffer(five + 1, 5, 0, nullptr);
    zeros.SetUInt32(1, 0x04030201);
    EXPECT_EQ(Bytes(zeros), (std::vector<uint8_t>{0, 1, 2, 3, 4}));

    // The same on a view with a non-zero offset, shared and then private.
    VMString whole;
    whole.SetBuffer(five, 6, 0, nullptr);
    VMString view;
    view.Assign(&whole, 1, 5);
    // Index 1 of the view is byte 2 of the buffer. As whole holds that buffer too, the store goes
    // into a copy and the 9 and the zeros of whole remain.
    view.SetUInt32(1, 0x04030201);
    EXPECT_EQ(Bytes(view), (std::vector<uint8_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Bytes(whole), (std::vector<uint8_t>{9, 0, 0, 0, 0, 0}));
    whole.Empty();
    VMString other;
    other.SetBuffer(five, 6, 0, nullptr);
    VMString privateView;
    privateView.Assign(&other, 1, 5);
    other.Empty(); // privateView now holds the buffer alone, at offset 1
    ASSERT_EQ(privateView.GetOffset(), 1);
    // With a single holder the write may happen in place, and the offset has to be added:
    // forgetting it would put the value one byte too early, over the first byte of the view.
    privateView.SetUInt32(1, 0x04030201);
    EXPECT_EQ(Bytes(privateView), (std::vector<uint8_t>{0, 1, 2, 3, 4}));

    VMString s;
    // Stores also grow a null string: 2 bytes at index 0, then 4 bytes at index 2, for a length of
    // 6.
    s.SetUInt16(0, 0xBEEF);
    s.SetInt32(2, -2);
    EXPECT_EQ(s.GetLength(), 6);
    EXPECT_EQ(s.GetUInt16(0), 0xBEEF);
    EXPECT_EQ(s.GetInt32(2), -2);
    EXPECT_EQ(s.GetUInt32(2), 0xFFFFFFFEu);
    // A load must fit completely. Four bytes from index 3 would need a length of 7, so the result
    // is 0 and not a value made of the three bytes that exist.
    EXPECT_EQ(s.GetUInt32(3), 0u) << "past the end";
    EXPECT_EQ(s.GetUInt16(5), 0u);
    EXPECT_EQ(s.GetAt(6), 0);
    EXPECT_EQ(s.GetAt(-1), 0);
    // Only stores at or beyond the end grow the string. One at a negative index is ignored.
    s.SetAt(-1, 'x');
    EXPECT_EQ(s.GetLength(), 6);

    VMString lower("aZ");
    EXPECT_EQ(lower.GetUpperAt(0), 'A');
    EXPECT_EQ(lower.GetUpperAt(1), 'Z');
    EXPECT_EQ(lower.GetByte(1), 'Z');
}

TEST(VMStringStorageTest, CopyToNeverSplitsADoubleByteCharacter)
{
    // Bytes 2 and 3 form one character (0x82 0xA0).
    VMString s;
    const uint8_t bytes[] = {'a', 'b', 0x82, 0xA0, 'c'};
    s.SetBuffer(bytes, 5, 0, nullptr);
    struct Row {
        int32_t size;
        std::vector<uint8_t> expected;
    };
    // The size counts the closing zero. With 4 there is room for three bytes of text, but the
    // third would be 0x82 without its partner, so the copy stops after "ab". With 5 the pair fits,
    // and with 1 only the zero does.
    const Row rows[] = {
        {4, {'a', 'b', 0}},
        {5, {'a', 'b', 0x82, 0xA0, 0}},
        {6, {'a', 'b', 0x82, 0xA0, 'c', 0}},
        {9, {'a', 'b', 0x82, 0xA0, 'c', 0}},
        {1, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        char out[10];
        // The filler makes a stray write visible: the byte right after the expected zero must
        // still be 0x7F.
        std::memset(out, 0x7F, sizeof(out));
        s.CopyTo(out, row.size);
        EXPECT_EQ(std::vector<uint8_t>(out, out + row.expected.size()), row.expected);
        EXPECT_EQ(static_cast<uint8_t>(out[row.expected.size()]), 0x7F) << "nothing written after the zero";
    }

    // A trail byte in the lead range is still a trail byte: 0x81 0x81 then 'x'.
    VMString t;
    const uint8_t pair[] = {0x81, 0x81, 'x'};
    t.SetBuffer(pair, 3, 0, nullptr);
    char out[3];
    // Two bytes of text fit, and both are 0x81. A test of the last byte alone would take it for
    // the first half of a pair and drop it; pairing from the start of the text shows that it is
    // the second half.
    t.CopyTo(out, 3);
    EXPECT_EQ(static_cast<uint8_t>(out[0]), 0x81);
    EXPECT_EQ(static_cast<uint8_t>(out[1]), 0x81);
    EXPECT_EQ(out[2], 0);
}

TEST(VMStringStorageTest, TerminateCopiesOnlyWhenNoZeroFollowsTheView)
{
    VMString s("abcdef");
    VMString view;
    view.Assign(&s, 0, 3);
    // The byte after the view is 'd'. A zero written there would cut s short, so the view moves to
    // its own buffer before it is ended.
    const char* text = view.GetCString();
    EXPECT_STREQ(text, "abc");
    EXPECT_NE(view.GetBuffer(), s.GetBuffer());

    VMString tail;
    tail.Assign(&s, 3, -1);
    EXPECT_STREQ(tail.GetCString(), "def");
    EXPECT_EQ(tail.GetBuffer(), s.GetBuffer()) << "the buffer's own terminator follows the view";

    VMString null;
    // Even a null string yields a valid pointer to an empty text, so callers need no null check.
    EXPECT_STREQ(null.GetCString(), "");
}

TEST(VMStringStorageTest, HeapBinding)
{
    // Declared before the strings so that it is destroyed after them; they still give their blocks
    // back to it when they end.
    KRHeap heap;
    VMString s;
    // The binding works on a null string, before there is any text, and later growth takes its
    // memory from this heap.
    s.SetHeap(&heap);
    EXPECT_TRUE(s.UsesHeap(&heap));
    // With a null argument the answer tells whether the string is bound to a heap at all: true
    // here, false once SetHeap(nullptr) has run below.
    EXPECT_TRUE(s.UsesHeap(nullptr));
    EXPECT_EQ(s.GetHeap(), &heap);
    s.Append("abc");
    EXPECT_EQ(s.GetHeap(), &heap) << "growth keeps the heap";
    EXPECT_GE(s.GetAllocatedSize(), 16);
    VMString* piece = s.SubString(1, 1);
    EXPECT_EQ(piece->GetHeap(), &heap);
    piece->Release();
    // Leaving the heap keeps the text, and GetAllocatedSize reads 0 from then on.
    s.SetHeap(nullptr);
    EXPECT_FALSE(s.UsesHeap(nullptr));
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(s.GetAllocatedSize(), 0);

    VMString t;
    // A null text with a heap binds the string without giving it content. Allocate then adds 5
    // zero bytes from the same heap.
    t.Assign(nullptr, 0, &heap);
    EXPECT_EQ(t.GetHeap(), &heap);
    t.Allocate(5, 0, &heap);
    EXPECT_EQ(Bytes(t), (std::vector<uint8_t>(5, 0)));
    EXPECT_EQ(t.GetHeap(), &heap);
}

// Every holder lets go of its share exactly once: after all strings are gone the heap has every
// block back, whichever path (in place, new record, shared view) an edit took.
TEST(VMStringStorageTest, EditsLeaveNoBlockBehind)
{
    using Edit = void (*)(VMString&, VMString&);
    // The first argument is the string to edit and the second a source some edits use. Lambdas
    // without captures convert to plain function pointers, which lets them sit in one table.
    const Edit edits[] = {
        [](VMString& s, VMString&) { s.Insert(2, "inserted"); },
        [](VMString& s, VMString& o) { s.Insert(1, &o); },
        [](VMString& s, VMString&) { s.InsertFill(40, '-', 3); },
        [](VMString& s, VMString&) { s.Remove(1, 3); },
        [](VMString& s, VMString&) { s.Keep(2, 2); },
        [](VMString& s, VMString&) { s.Trim("a"); },
        [](VMString& s, VMString& o) { s.ReplaceCharsWith("b", &o); },
        [](VMString& s, VMString& o) { s.AssignConcat(&s, &o); },
        [](VMString& s, VMString&) { s.SetUInt32(30, 1); },
        [](VMString& s, VMString&) { s.Append(&s); },
        [](VMString& s, VMString&) { s.Unescape(); },
        [](VMString& s, VMString&) { s.Terminate(); },
        [](VMString& s, VMString&) { s.SetHeap(nullptr); },
        [](VMString& s, VMString&) { s.ReplaceLine(1, "x\n"); },
        [](VMString& s, VMString&) { s.Reserve(2000, 0, false); },
    };
    KRHeap heap;
    for (size_t i = 0; i < std::size(edits); i++) {
        SCOPED_TRACE(i);
        {
            VMString s;
            // Binds the string to the heap before any text exists, so the buffer that Append fills
            // is counted by GetUsed.
            s.Allocate(0, 0, &heap);
            s.Append("ab\\c\nd\n");
            VMString other;
            // s, other and view now hold one buffer, as the text is 7 bytes long and both ranges
            // lie inside it.
            other.Assign(&s, 1, 4);
            VMString* view = s.SubView(2, 3);
            edits[i](s, other);
            // The first call edited s while three strings shared the buffer. other still shares it
            // with view in this second call, so the edit meets a shared buffer again, with
            // different text.
            edits[i](other, *view);
            view->Release();
        }
        // Read only after the inner block has ended, when s and other have been destroyed. Inside
        // it their buffers would still count as used.
        EXPECT_EQ(heap.GetUsed(), 0);
    }
}

TEST(VMStringStorageTest, AdoptAndAttach)
{
    uint8_t* block = new uint8_t[16];
    std::memcpy(block, "xxhello", 7);
    VMString s;
    // The string takes over the block, so the test never deletes it. The view starts at byte 2 and
    // ends at byte 7 of 16; memcpy wrote no zero there, so GetCString has to supply one.
    s.AdoptBuffer(block, 2, 5, 16, nullptr);
    EXPECT_EQ(Text(s), "hello");
    EXPECT_STREQ(s.GetCString(), "hello");

    static const uint8_t foreign[] = {'f', 'o', 'o'};
    VMString f;
    // With -1 in the third place, where other cases pass 0, the string is not private. The store
    // at index 0 therefore goes to a new buffer and not to the array, which is static and outlives
    // the string.
    f.SetBuffer(foreign, 3, -1, nullptr);
    EXPECT_EQ(Text(f), "foo");
    EXPECT_FALSE(f.IsPrivate());
    f.SetAt(0, 'g');
    EXPECT_EQ(Text(f), "goo");
    EXPECT_EQ(foreign[0], 'f') << "foreign bytes are never written";

    VMString a;
    // The argument is the buffer, which knows nothing of the offset 2 in s. Hence a starts at byte
    // 0 and shows the two leading bytes too.
    a.AttachBuffer(s.GetBuffer());
    EXPECT_EQ(Text(a), "xxhello") << "attaching views the whole buffer";
    EXPECT_EQ(RefCount(s), 2);
}

TEST(VMStringEditTest, AppendForms)
{
    VMString s;
    s.Append("ab");
    s.AppendByte('c');
    s.AppendFill('-', 2);
    s.AppendFill('!', 0);
    // The lowest byte comes first: 0x4544 adds 'D' (0x44) and then 'E' (0x45), and 0x49484746 adds
    // "FGHI".
    s.AppendUInt16(0x4544);
    s.AppendInt32(0x49484746);
    EXPECT_EQ(Text(s), "abc--DEFGHI");

    VMString other("0123456789");
    // Only two bytes are left from index 8, so a count of 5 adds "89". The starts 10 and -1 below
    // lie outside and add nothing.
    s.Append(&other, 8, 5);
    EXPECT_EQ(Text(s), "abc--DEFGHI89");
    s.Append(&other, 10, 1);
    s.Append(&other, -1, 1);
    EXPECT_EQ(Text(s), "abc--DEFGHI89");

    VMString null;
    null.Append(&other);
    EXPECT_EQ(null.GetBuffer(), other.GetBuffer()) << "a null string shares what it is given";
    VMString nullPiece;
    nullPiece.Append(&other, 2, 3);
    EXPECT_EQ(nullPiece.GetBuffer(), other.GetBuffer());
    EXPECT_EQ(Text(nullPiece), "234");

    VMString shared;
    shared.Assign(&other, 0, 3);
    // In the buffer '3' follows the view "012". Appending in place would overwrite it for other,
    // so shared gets a copy first.
    shared.Append("x");
    EXPECT_EQ(Text(shared), "012x");
    EXPECT_EQ(Text(other), "0123456789");

    VMString nothing;
    nothing.Append(static_cast<const char*>(nullptr));
    EXPECT_FALSE(nothing.IsNull()) << "a null text still makes the view private";
}

TEST(VMStringEditTest, AppendingAStringToItselfDoublesIt)
{
    VMString s("abc");
    // Source and target are the same buffer, which may move when it grows. The copy must still
    // read the three old bytes.
    s.Append(&s);
    EXPECT_EQ(Text(s), "abcabc");
    // Passes a raw pointer into the string's own buffer, so the source has to survive the growth
    // here as well. Six doublings take 6 bytes to 384, and the last nine start at 384 - 9 = 375.
    for (int i = 0; i < 6; i++)
        s.Append(s.GetBytes(), s.GetLength(), 0);
    EXPECT_EQ(s.GetLength(), 6 * 64);
    EXPECT_EQ(Text(s).substr(375), "abcabcabc");
}

TEST(VMStringEditTest, AppendIndentedPutsTabsBeforeNonEmptyLines)
{
    struct Row {
        int32_t tabs;
        const char* text;
        const char* expected;
    };
    // Tabs go in front of each line that has text, the first included; a blank line gets none, so
    // "a\n\nb" gains only two tabs with tabs = 1.
    const Row rows[] = {
        {1, "a\n\nb", "\ta\n\n\tb"},
        {2, "x\n", "\t\tx\n"},
        {1, "\n", "\n"},
        {0, "a\nb", "a\nb"},
        {3, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // The string is not empty beforehand, which shows that the tabs start where the new text
        // starts, even in the middle of a line.
        VMString s(">");
        s.AppendIndented(row.tabs, row.text);
        EXPECT_EQ(Text(s), std::string(">") + row.expected);
    }
}

// The grown size was a 32-bit sum: a large count wrapped it negative, Reserve clamped that to
// nothing and the copy ran far past a 16-byte block. Each edit now refuses and leaves the text.
TEST(VMStringEditTest, GrowthPastTheLimitIsRefusedAndChangesNothing)
{
    // Only 4 bytes exist although the calls claim nearly INT32_MAX. The size must be refused
    // before a byte of the source is read.
    static const uint8_t small[4] = {'w', 'x', 'y', 'z'};
    struct Row {
        const char* what;
        bool (*edit)(VMString&); // false when the edit reported a failure
    };
    // Each row pushes the total over INT32_MAX. For the three lines, 3 * 0x40000000 tabs make
    // 0xC0000000; for the single line, INT32_MAX - 2 tabs and 3 letters are already one too many.
    const Row rows[] = {
        {"AppendFill", [](VMString& s) { return s.AppendFill('x', INT32_MAX); }},
        {"AppendIndented", [](VMString& s) { return s.AppendIndented(0x40000000, "a\nb\nc"); }},
        {"AppendIndented of one line", [](VMString& s) { return s.AppendIndented(INT32_MAX - 2, "abc"); }},
        {"Append of bytes", [](VMString& s) { return s.Append(small, INT32_MAX, 0); }},
        {"AssignConcat", [](VMString& s) {
             // 4 + (INT32_MAX - 3) is one more than INT32_MAX. The lambda always returns true, as
             // this row is judged by the unchanged text alone.
             s.AssignConcat(small, 4, small, INT32_MAX - 3, 0, 0);
             return true;
         }},
        {"InsertFill", [](VMString& s) {
             s.InsertFill(1, 'x', INT32_MAX);
             return true;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VMString s("a");
        const bool reported = row.edit(s);
        EXPECT_EQ(Text(s), "a");
        // The names decide here: rows that begin with "Append" pass on the result of the edit, the
        // others a fixed true that says nothing.
        if (std::strncmp(row.what, "Append", 6) == 0)
            EXPECT_FALSE(reported);
    }
    VMString fits("a");
    EXPECT_TRUE(fits.AppendFill('x', 3));
    EXPECT_TRUE(fits.AppendIndented(2, "b\nc"));
    EXPECT_EQ(Text(fits), "axxx\t\tb\n\t\tc");
}

TEST(VMStringEditTest, AssignWithByteAndConcat)
{
    VMString s("abc");
    VMString t;
    t.AssignWithByte(&s, '/');
    EXPECT_EQ(Text(t), "abc/");
    t.AssignWithByte("", 'z');
    EXPECT_EQ(Text(t), "z");
    t.AssignConcat("ab", "cd");
    EXPECT_EQ(Text(t), "abcd");
    t.AssignConcat(&s, "de");
    EXPECT_EQ(Text(t), "abcde");
    t.AssignConcat("xy", &s);
    EXPECT_EQ(Text(t), "xyabc");
    t.AssignConcat(&s, &s);
    EXPECT_EQ(Text(t), "abcabc");
    // The target is also the left source, so its old text must be read before it is replaced.
    t.AssignConcat(&t, "!");
    EXPECT_EQ(Text(t), "abcabc!");
}

// With one side missing the result used to take the other string's whole buffer: a view "cde" of
// "abcdefg" came back as "abcdefg".
TEST(VMStringEditTest, ConcatWithOneSideMissingKeepsTheOtherView)
{
    VMString whole("abcdefg");
    VMString view;
    // The view covers bytes 2 to 4 of a 7-byte buffer, so a result that lost the offset or the
    // length would show at once.
    view.Assign(&whole, 2, 3);
    VMString null;
    VMString t;
    t.AssignConcat(&view, static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(t), "cde");
    // With nothing to join, the remaining side is shared and not copied.
    EXPECT_EQ(t.GetBuffer(), whole.GetBuffer());
    t.AssignConcat(static_cast<const char*>(nullptr), &view);
    EXPECT_EQ(Text(t), "cde");
    t.AssignConcat(&null, &view);
    EXPECT_EQ(Text(t), "cde");
    t.AssignConcat(&view, &null);
    EXPECT_EQ(Text(t), "cde");
    t.AssignConcat(&null, "xy");
    EXPECT_EQ(Text(t), "xy");
    t.AssignConcat(&null, &null);
    EXPECT_TRUE(t.IsNull());
}

TEST(VMStringEditTest, InsertForms)
{
    struct Row {
        const char* text;
        int32_t pos;
        const char* inserted;
        std::vector<uint8_t> expected;
    };
    // A position past the end fills the gap with zero bytes: at 5 in "abc", bytes 3 and 4 become
    // 0. A negative position or an empty text changes nothing.
    const Row rows[] = {
        {"abc", 0, "xy", {'x', 'y', 'a', 'b', 'c'}},
        {"abc", 1, "xy", {'a', 'x', 'y', 'b', 'c'}},
        {"abc", 3, "xy", {'a', 'b', 'c', 'x', 'y'}},
        {"abc", 5, "xy", {'a', 'b', 'c', 0, 0, 'x', 'y'}},
        {"abc", -1, "xy", {'a', 'b', 'c'}},
        {"abc", 1, "", {'a', 'b', 'c'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.text << " at " << row.pos);
        VMString s(row.text);
        s.Insert(row.pos, row.inserted);
        EXPECT_EQ(Bytes(s), row.expected);
        // The same edit on a shared string leaves the other holder alone.
        VMString shared(row.text);
        VMString other;
        other.Assign(&shared, 0, -1);
        other.Insert(row.pos, row.inserted);
        EXPECT_EQ(Bytes(other), row.expected);
        EXPECT_EQ(Text(shared), row.text);
    }

    VMString fill("abc");
    fill.InsertFill(5, '-', 2);
    EXPECT_EQ(Bytes(fill), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, '-', '-'}));
    EXPECT_EQ(fill.GetLength(), 7);

    VMString numbers("[]");
    // Inserts 'A' and 'B' between the brackets, lowest byte first. The 4-byte value then goes in
    // at 3, just before the "]", and '<' is put in front of it all.
    numbers.InsertUInt16(1, 0x4241);
    numbers.InsertInt32(3, 0x46454443);
    numbers.InsertByte(0, '<');
    EXPECT_EQ(Text(numbers), "<[ABCDEF]");

    VMString self("abc");
    // Opening the gap at 1 moves "bc", which is part of the source, to the back. The inserted text
    // must still be the old "abc": 'a' + "abc" + "bc".
    self.Insert(1, &self);
    EXPECT_EQ(Text(self), "aabcbc");

    VMString source("shared");
    VMString null;
    null.Insert(0, &source);
    EXPECT_EQ(null.GetBuffer(), source.GetBuffer());
}

TEST(VMStringEditTest, RemoveAndOverwrite)
{
    struct Row {
        int32_t pos, n;
        const char* expected;
    };
    // A count past the end is cut, so (1, 100) leaves "a". A position equal to the length, a
    // negative one or a count of 0 removes nothing.
    const Row rows[] = {
        {1, 100, "a"}, {0, 2, "cdef"}, {2, 2, "abef"}, {5, 1, "abcde"}, {6, 1, "abcdef"},
        {-1, 2, "abcdef"}, {1, 0, "abcdef"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pos << ", " << row.n);
        VMString s("abcdef");
        s.Remove(row.pos, row.n);
        EXPECT_EQ(Text(s), row.expected);
    }

    VMString s("abcdef");
    VMString other;
    other.Assign(&s, 0, -1);
    // From index 4 of 6 only two bytes fit, so 'Z' is dropped.
    other.Overwrite(4, "XYZ");
    EXPECT_EQ(Text(other), "abcdXY") << "the length never changes";
    EXPECT_EQ(Text(s), "abcdef");
    other.Overwrite(6, "Q");
    other.Overwrite(-1, "Q");
    EXPECT_EQ(Text(other), "abcdXY");
    // Source and target overlap by one byte. Copied upward byte by byte, the first 'a' would
    // spread over the whole string; the old text must arrive intact, minus its last byte.
    other.Overwrite(1, &other);
    EXPECT_EQ(Text(other), "aabcdX");
}

TEST(VMStringEditTest, LineOperations)
{
    VMString s("one\r\ntwo\nthree\rfour");
    int32_t pos = 0;
    EXPECT_EQ(s.FindLine(&pos, 1), 5);
    EXPECT_EQ(pos, 0);
    pos = 0;
    EXPECT_EQ(s.FindLine(&pos, 3), 15);
    EXPECT_EQ(pos, 9);
    pos = 0;
    EXPECT_EQ(s.FindLine(&pos, 4), -1) << "the last line has no break";
    pos = 5;
    EXPECT_EQ(s.FindLine(&pos, 1), 9) << "counting starts at *pos";

    VMString ab("a\nb");
    pos = 0;
    EXPECT_EQ(ab.FindLine(&pos, 1), 2);
    pos = 0;
    EXPECT_EQ(ab.FindLine(&pos, 2), -1);

    VMString t("one\ntwo\nthree\n");
    t.InsertLine(2, "new\n");
    EXPECT_EQ(Text(t), "one\nnew\ntwo\nthree\n");
    // The old break goes with the line, so the new text has to bring its own.
    t.ReplaceLine(3, "2\r\n");
    EXPECT_EQ(Text(t), "one\nnew\n2\r\nthree\n");
    // An empty replacement removes the whole line, break included.
    t.ReplaceLine(1, "");
    EXPECT_EQ(Text(t), "new\n2\r\nthree\n");
    // There are three lines, and a position behind the last break is no fourth one, so nothing is
    // added. Line numbers start at 1, which rules out 0 as well.
    t.InsertLine(4, "never");
    t.ReplaceLine(0, "never");
    EXPECT_EQ(Text(t), "new\n2\r\nthree\n");

    VMString empty("");
    empty.InsertLine(1, "x");
    EXPECT_EQ(Text(empty), "");
}

TEST(VMStringEditTest, ReplaceCharacters)
{
    VMString s("a,b;c");
    VMString other;
    other.Assign(&s, 0, -1);
    other.ReplaceChars(",;", ' ');
    EXPECT_EQ(Text(other), "a b c");
    EXPECT_EQ(Text(s), "a,b;c");

    // The second byte of 0x83 0x5C is a backslash: it is not a character of its own.
    VMString dbcs;
    const uint8_t bytes[] = {0x83, 0x5C, '\\', 0};
    dbcs.SetBuffer(bytes, 4, 0, nullptr);
    dbcs.ReplaceChars("\\", '/');
    EXPECT_EQ(Bytes(dbcs), (std::vector<uint8_t>{0x83, 0x5C, '/', '/'})) << "a zero byte is in every set";

    VMString with("::");
    VMString path("a/b/c");
    path.ReplaceCharsWith("/", &with);
    EXPECT_EQ(Text(path), "a::b::c");
    VMString empty("");
    // An empty replacement does not delete the matches; the call leaves the text alone.
    path.ReplaceCharsWith(":", &empty);
    EXPECT_EQ(Text(path), "a::b::c");
    // The string is its own replacement: "a::" + "a::b::c" + "::c". The inserted 'b' is not
    // replaced again, so the edit ends.
    path.ReplaceCharsWith("b", &path);
    EXPECT_EQ(Text(path), "a::a::b::c::c");
}

TEST(VMStringEditTest, UnescapeExamples)
{
    struct Row {
        std::string text;
        std::string expected;
    };
    // An unknown escape and a backslash at the very end stay as they are. In "\\\\n" the first
    // backslash uses up the second, so the 'n' after them is plain text. 0x83 claims the backslash
    // behind it, so no escape starts there.
    const Row rows[] = {
        {"a\\tb", "a\tb"},
        {"a\\xb", "a\\xb"},
        {"\\\\n", "\\n"},
        {"\\\"\\'\\0\\b\\f\\n\\r\\v", std::string("\"'\0\b\f\n\r\v", 8)},
        {"end\\", "end\\"},
        {"\x83\\n", "\x83\\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        VMString s;
        s.SetBuffer(reinterpret_cast<const uint8_t*>(row.text.data()), static_cast<int32_t>(row.text.size()), 0,
                    nullptr);
        VMString other;
        other.Assign(&s, 0, -1);
        other.Unescape();
        EXPECT_EQ(Text(other), row.expected);
        EXPECT_EQ(Text(s), row.text);
    }

    VMString quotes("say \\\"hi\\' \\n");
    // Only the backslashes before quotes go; the one before 'n' and the 'n' stay as two
    // characters.
    quotes.UnescapeQuotes();
    EXPECT_EQ(Text(quotes), "say \"hi' \\n");
}

TEST(VMStringEditTest, CaseChangesSkipSecondBytes)
{
    VMString s;
    const uint8_t bytes[] = {'a', 'B', 0x82, 'a', 'z'};
    s.SetBuffer(bytes, 5, 0, nullptr);
    // 0x82 makes the 'a' after it a second byte, which keeps its value, while the 'z' behind the
    // pair is a letter again and changes.
    s.ToUpper();
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'A', 'B', 0x82, 'a', 'Z'}));
    s.ToLower();
    EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{'a', 'b', 0x82, 'a', 'z'}));

    VMString shared("Mixed");
    VMString other;
    other.Assign(&shared, 0, -1);
    other.ToUpper();
    EXPECT_EQ(Text(other), "MIXED");
    EXPECT_EQ(Text(shared), "Mixed");
}

TEST(VMStringValueTest, CompareAndCopy)
{
    struct Row {
        const char* a;
        const char* b;
        int expected;
    };
    // The size of the result is the position of the first difference, counted from 1: "abc" and
    // "abd" differ in byte 3, so -3. A missing byte counts as lower. Bytes compare unsigned, or
    // 0x81 would sort below 'a'.
    const Row rows[] = {
        {"abc", "abd", -3}, {"abc", "ab", 3}, {"ab", "abc", -3}, {"abc", "abc", 0},
        {"", "", 0},        {"b", "a", 1},    {"\x81", "a", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.a << " vs " << row.b);
        VMString a(row.a), b(row.b);
        EXPECT_EQ(a.Compare(&b), row.expected);
        EXPECT_EQ(a.Compare(static_cast<const VMBase*>(&b)), row.expected);
        EXPECT_EQ(a.Compare(row.b), row.expected);
    }
    // Null and empty compare as equal in both directions, although IsNull tells them apart.
    VMString null, empty(""), text("x");
    EXPECT_EQ(null.Compare(&null), 0);
    EXPECT_EQ(null.Compare(&empty), 0);
    EXPECT_EQ(null.Compare(&text), -1);
    EXPECT_EQ(text.Compare(&null), 1);
    EXPECT_EQ(empty.Compare(&null), 0);
    VMRect rect(1, 2, 3, 4);
    EXPECT_EQ(text.Compare(static_cast<const VMBase*>(&rect)), 1) << "a value of another class counts as null";
    EXPECT_EQ(empty.Compare(static_cast<const VMBase*>(&rect)), 0);

    VMString copy;
    // Copy shares the buffer. Even so Equals is false, because it asks for the same object;
    // Compare is the test for equal text.
    EXPECT_TRUE(copy.Copy(&text));
    EXPECT_EQ(copy.GetBuffer(), text.GetBuffer());
    EXPECT_FALSE(copy.Equals(&text)) << "strings are equal only to themselves";
    copy.SetFromString(&empty);
    EXPECT_EQ(copy.GetBuffer(), empty.GetBuffer());

    VMString upper("LAYER"), lower("layer");
    // The hash ignores case and matches VMClassIdOf, so the hash of a class name can be compared
    // with a class id directly, as the last check does.
    EXPECT_EQ(upper.GetTextHash(), lower.GetTextHash());
    EXPECT_EQ(upper.GetTextHash(), VMClassIdOf("layer"));
    EXPECT_EQ(null.GetTextHash(), 0u);
    EXPECT_EQ(VMString("VMRect").GetTextHash(), VMClassId::kRect);
}
