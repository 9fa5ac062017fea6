/*
 * Runs the path functions over tables of input and expected text. The functions work on the text
 * alone, so the paths need not exist. Many rows hold a double-byte character whose second byte
 * equals a backslash, so a byte-by-byte search for separators would fail them; the source file
 * must therefore keep its encoding. The functions returning a string leave their input alone,
 * while KRAddBackslashBuffer edits the caller's buffer in place.
 */
#include "foundation/core/KRPath.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Str(const KRString& s)
{
    // The length is tested first so that GetData is not used for an empty string.
    return s.GetLength() > 0 ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

struct Row {
    const char* path;
    const char* expected;
};

// "表" is 95 5C: its second byte is a backslash and must never be taken for one.
TEST(Path, AddAndRemoveBackslash)
{
    // An empty path gains a backslash too, and one that already ends in a backslash is not given a
    // second.
    const Row add[] = {
        {"C:\\dir\\", "C:\\dir\\"}, {"C:\\dir", "C:\\dir\\"}, {"C:\\表", "C:\\表\\"},
        {"表", "表\\"},             {"", "\\"},               {"\\", "\\"},
    };
    for (const Row& r : add) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRAddBackslash(KRString(r.path))), r.expected);
    }
    // Just one backslash goes, so "a\\\\" keeps its first. A lone backslash stays, but "C:\\"
    // becomes "C:".
    const Row remove[] = {
        {"C:\\dir\\", "C:\\dir"}, {"C:\\dir", "C:\\dir"}, {"C:\\表", "C:\\表"}, {"C:\\表\\", "C:\\表"},
        {"\\", "\\"},             {"C:\\", "C:"},         {"a\\\\", "a\\"},     {"", ""},
    };
    for (const Row& r : remove) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRRemoveBackslash(KRString(r.path))), r.expected);
    }
}

TEST(Path, AddBackslashBuffer)
{
    struct BufferRow {
        const char* path;
        int size;
        bool ok;
        const char* expected;
    };
    // The size must cover the text, one backslash and the terminator: "abc" needs 3 + 2 = 5 and
    // fits, "abcd" needs 6 and is refused. An empty path is refused as well, unlike in
    // KRAddBackslash.
    const BufferRow rows[] = {
        {"C:\\a", 10, true, "C:\\a\\"},
        {"C:\\a\\", 10, true, "C:\\a\\"},
        {"C:\\表", 10, true, "C:\\表\\"},
        {"abc", 5, true, "abc\\"},
        {"abcd", 5, false, "abcd"},
        {"abc\\", 5, false, "abc\\"}, // the length is tested before anything else
        {"", 10, false, ""},
    };
    for (const BufferRow& r : rows) {
        SCOPED_TRACE(r.path);
        char buffer[16] = {};
        std::strcpy(buffer, r.path);
        EXPECT_EQ(KRAddBackslashBuffer(buffer, r.size), r.ok);
        // Also checks that a refused call leaves the text unchanged.
        EXPECT_STREQ(buffer, r.expected);
    }
}

TEST(Path, TitleExtensionAndRemovedExtension)
{
    // The title ends at the first dot of the name, so "b.tar.gz" gives "b"; KRRemoveExtension cuts
    // at the last one, turning "a.b.c" into "a.b".
    const Row titles[] = {
        {"C:\\a\\b.tar.gz", "b"}, {"b", "b"},      {"C:\\a\\", ""},
        {"C:\\表", "表"},         {"C:\\a\\表.txt", "表"}, {"C:\\a.b\\c", "c"},
    };
    for (const Row& r : titles) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRGetFileTitle(r.path)), r.expected);
    }
    const Row extensions[] = {
        {"a.txt", "txt"},           {".profile", "profile"}, {"C:\\d.x\\file", ""}, {"file", ""},
        {"C:\\a.b\\c.d", "d"},      {"file.", ""},           {"画像.ext表", "ext表"}, {"C:\\表.表", "表"},
    };
    for (const Row& r : extensions) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRGetExtension(r.path)), r.expected);
    }
    // A bare ".profile" stays whole, but behind a folder the same name is removed and leaves
    // "C:\\dir\\". Dots in folder names do not count.
    const Row removed[] = {
        {".profile", ".profile"},         {"a.txt", "a"},     {"C:\\d.x\\file", "C:\\d.x\\file"},
        {"C:\\dir\\.profile", "C:\\dir\\"}, {"file.表", "file"}, {"a.b.c", "a.b"},
        {"C:\\表.x\\表", "C:\\表.x\\表"},
    };
    for (const Row& r : removed) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRRemoveExtension(r.path)), r.expected);
    }
}

TEST(Path, DirectoryAndParent)
{
    struct DirRow {
        const char* path;
        bool slash;
        const char* expected;
    };
    // With slash set, '/' separates in place of the backslash, so "a/b\\c" gives "a/". The colon
    // ends a directory in both modes, and the separator stays in the result.
    const DirRow dirs[] = {
        {"C:\\a\\b.txt", false, "C:\\a\\"}, {"C:b.txt", false, "C:"},    {"b.txt", false, ""},
        {"a/b/c", true, "a/b/"},            {"a/b\\c", true, "a/"},      {"a/b\\c", false, "a/b\\"},
        {"C:\\表", false, "C:\\"},          {"C:\\表/x", true, "C:\\表/"}, {"x:表", true, "x:"},
    };
    for (const DirRow& r : dirs) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRGetDirectory(r.path, r.slash)), r.expected);
    }
    // Here the backslash is dropped but a colon is kept. A trailing backslash is itself the cut,
    // so "C:\\a\\" gives "C:\\a" and not "C:".
    const Row parents[] = {
        {"C:\\a\\b", "C:\\a"}, {"C:\\a\\", "C:\\a"},      {"C:b", "C:"},   {"b", ""},
        {"C:\\", "C:"},        {"C:\\a\\表", "C:\\a"},    {"C:\\表", "C:"}, {"\\\\srv\\share", "\\\\srv"},
    };
    for (const Row& r : parents) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(Str(KRGetParentPath(r.path)), r.expected);
    }
}

TEST(Path, NullPathsGiveEmptyResults)
{
    EXPECT_TRUE(KRGetFileTitle(nullptr).IsEmpty());
    EXPECT_TRUE(KRGetExtension(nullptr).IsEmpty());
    EXPECT_TRUE(KRRemoveExtension(nullptr).IsEmpty());
    EXPECT_TRUE(KRGetDirectory(nullptr, false).IsEmpty());
    EXPECT_TRUE(KRGetParentPath(nullptr).IsEmpty());
    EXPECT_FALSE(KRAddBackslashBuffer(nullptr, 10));
}

} // namespace
