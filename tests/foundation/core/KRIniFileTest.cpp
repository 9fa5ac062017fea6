#include "foundation/core/KRIniFile.h"

#include <cstring>
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/core/KRMemoryFile.h"

namespace {

class IniTest : public ::testing::Test {
protected:
    bool Load(const std::string& text)
    {
        content = text;
        return ini.Load(KROpenMemoryFile(content.data(), static_cast<uint32_t>(content.size())));
    }

    // Every section with its keys in chain order: "name{key=value;...}" for each section, section 0
    // first (it shows as "{...}").
    std::string Dump()
    {
        std::string out;
        for (uint32_t s = 0; s < ini.sectionCount; s++) {
            out += ini.sections[s].name;
            out += "{";
            for (int32_t k = ini.sections[s].firstKey; k >= 0; k = ini.keys[k].nextKey)
                out += std::string(ini.keys[k].name) + "=" + ini.keys[k].value + ";";
            out += "}";
        }
        return out;
    }

    std::string content;
    KRIniFile ini;
};

TEST_F(IniTest, LinesAndSections)
{
    struct Row {
        const char* text;
        const char* dump;
    };
    const Row rows[] = {
        {"key = value  ", "{key=value  ;}"},
        {"  # note\n// note\na#b=1\n", "{a#b=1;}"},
        {"/x=1\n", "{/x=1;}"},
        {"=5\n", "{5=;}"},
        {"=\n", "{}"},
        {"key", "{key=;}"},
        {"key=value", "{key=value;}"},
        {"a\tb \v= \tx y \r\nc=1\rd=2\fe=3\n\n\n", "{a\tb=x y ;c=1;d=2;e=3;}"},
        {"top=1\n[S]k=v\nk2 = w\n", "{top=1;}S{k=v;k2=w;}"},
        {"[Image10]\na=1\n[Image1]\nb=2\n[image1]\nc=3\n[IMAGE10]\nd=4\n", "{}Image10{a=1;d=4;}Image1{b=2;c=3;}"},
        {"[[Help]]\n  first\n#second\n\nx=1\n", "{}Help{_CharBlock_=  first;_CharBlock_=#second;x=1;}"},
        // Text after the header on its own line: the block needs two empty lines to end.
        {"[[H]]one\n\ntwo\n\nx=1\n", "{}H{_CharBlock_=one;_CharBlock_=two;x=1;}"},
        {"[[H]]\r\n  a = b\r\n\r\n[T]\r\nk=v\r\n", "{}H{_CharBlock_=  a = b;}T{k=v;}"},
        {"[[H]]\nlast line", "{}H{_CharBlock_=last line;}"},
        // The second byte of "ゾ" is ']' (0x5D): the header name must not end inside it.
        {"[ゾーン]\nk=1\n", "{}ゾーン{k=1;}"},
        {"[A\nB]\nk=1\n", "{}A\nB{k=1;}"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_TRUE(Load(r.text));
        EXPECT_EQ(Dump(), r.dump);
    }
}

TEST_F(IniTest, BrokenHeadersFailTheWholeLoad)
{
    const char* rows[] = {"k=1\n[]\n", "k=1\n[abc\nx=1\n", "[[abc]\n", "[[abc]x]]\n", "[[]]\n", "[ゾ"};
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Load(text));
        EXPECT_EQ(Dump(), "{}");
        EXPECT_EQ(ini.keyCount, 0u);
    }
}

TEST_F(IniTest, LimitsOf1023Bytes)
{
    const std::string n1023(1023, 'n'), n1024(1024, 'n'), v1023(1023, 'v'), v1024(1024, 'v');

    ASSERT_TRUE(Load(n1023 + "=" + v1023 + "\nnext=1\n"));
    ASSERT_EQ(ini.keyCount, 2u);
    EXPECT_EQ(ini.keys[0].name, n1023);
    EXPECT_EQ(ini.keys[0].value, v1023);

    // An over-long name drops only itself: what follows its '=' is read as a line of its own.
    ASSERT_TRUE(Load(n1024 + "=tail\nnext=1\n"));
    EXPECT_EQ(Dump(), "{tail=;next=1;}");
    // An over-long value drops the whole line.
    ASSERT_TRUE(Load("long=" + v1024 + "\nnext=1\n"));
    EXPECT_EQ(Dump(), "{next=1;}");
    // Trailing blanks count before they are cut.
    ASSERT_TRUE(Load(std::string(1020, 'n') + "    =x\n"));
    EXPECT_EQ(Dump(), "{x=;}");

    ASSERT_TRUE(Load("[" + n1023 + "]\nk=1\n"));
    EXPECT_EQ(std::strlen(ini.sections[1].name), 1023u);
    EXPECT_FALSE(Load("[" + n1024 + "]\nk=1\n"));

    ASSERT_TRUE(Load("[[B]]\n" + v1023 + "\n" + v1024 + "\nshort\n"));
    EXPECT_EQ(Dump(), "{}B{_CharBlock_=" + v1023 + ";_CharBlock_=short;}");
}

TEST_F(IniTest, FindSectionMatchesWholeNames)
{
    ASSERT_TRUE(Load("free=0\n[Image10]\nFile1=ten.dll\n[Image1]\nFile1=one.dll\nfile1=shadow\n[ゾーン]\nk=z\n"));
    struct Row {
        const char* section;
        const char* value; // of File1 (or k), null when the section is not found
    };
    const Row rows[] = {
        {"Image1", "one.dll"}, {"image1", "one.dll"}, {"IMAGE10", "ten.dll"}, {"Image", nullptr},
        {"Image100", nullptr}, {"", nullptr},         {"ゾーン", "z"},
        // '?' stands for any one byte, and the match stays whole.
        {"Im?ge1", "one.dll"}, {"Image?", "one.dll"}, {"im?ge1?", "ten.dll"}, {"Image??1", nullptr},
        {"?", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.section);
        const KRIniSection* s = ini.FindSection(r.section);
        if (!r.value) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        const KRIniKey* k = ini.FindKey(s, s->name[0] == 'I' ? "FILE1" : "k");
        ASSERT_NE(k, nullptr);
        EXPECT_STREQ(k->value, r.value);
    }
    EXPECT_EQ(ini.FindKey(ini.FindSection("Image1"), "free"), nullptr);
    EXPECT_EQ(ini.FindKey(nullptr, "free"), nullptr);
    EXPECT_EQ(ini.FindSection(nullptr), nullptr);
    EXPECT_STREQ(ini.GetKey(0)->name, "free");
    EXPECT_EQ(ini.GetKey(-1), nullptr);
    EXPECT_EQ(ini.GetKey(static_cast<int32_t>(ini.keyCount)), nullptr);
}

// Items that straddle the 2048-byte read window: a '//' whose second slash is the next window's
// first byte, and a CR LF inside a text block split across two windows (read as two line ends it
// would end the block early).
TEST_F(IniTest, LinesAcrossTheReadWindow)
{
    std::string text = "a=" + std::string(1021, 'x') + "\n" + "b=" + std::string(1020, 'y') + "\n";
    ASSERT_EQ(text.size(), 2047u);
    text += "//c\n[[T]]\n";
    text += std::string(1000, '1') + "\r\n" + std::string(500, '2') + "\r\n";
    const size_t fill = 4093 - text.size(); // the CR is byte 4093, its LF byte 4094
    text += std::string(fill, '3');
    text += "\r\nfour\r\n\r\nx=1\n";
    for (int i = 0; i < 400; i++)
        text += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
    ASSERT_TRUE(Load(text));
    std::string dump = Dump();
    const std::string block = "T{_CharBlock_=" + std::string(1000, '1') + ";_CharBlock_=" + std::string(500, '2') +
                              ";_CharBlock_=" + std::string(fill, '3') + ";_CharBlock_=four;x=1;key0=value0;";
    EXPECT_NE(dump.find(block), std::string::npos);
    EXPECT_EQ(dump.find("//c"), std::string::npos);
    ASSERT_EQ(ini.keyCount, 2u + 5u + 400u);
    EXPECT_STREQ(ini.keys[ini.keyCount - 1].value, "value399");
}

TEST_F(IniTest, TablesGrowPastTheirEstimate)
{
    // Far more sections and keys than one per 128 and one per 32 bytes.
    std::string text;
    for (int i = 0; i < 300; i++)
        text += "[s" + std::to_string(i) + "]k\n";
    ASSERT_TRUE(Load(text));
    EXPECT_EQ(ini.sectionCount, 301u);
    EXPECT_EQ(ini.keyCount, 300u);
    const KRIniSection* last = ini.FindSection("s299");
    ASSERT_NE(last, nullptr);
    EXPECT_NE(ini.FindKey(last, "k"), nullptr);
    EXPECT_EQ(ini.FindKey(last, "k")->prevKey, -1);
}

// The key table grew by 16 entries of over 2 KB each, copying the whole table every time: a 16 KB
// file of short lines took close to a minute to load.
TEST_F(IniTest, ManyShortLinesLoadQuickly)
{
    std::string text;
    for (int i = 0; text.size() < 16384; i++)
        text += i % 512 == 0 ? "[s" + std::to_string(i / 512) + "]\n" : "k\n";
    // A first small file pays the one-time costs (code page tables) outside the measurement.
    ASSERT_TRUE(Load("[w]\nk=v\n"));
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    ASSERT_TRUE(Load(text));
    QueryPerformanceCounter(&end);
    EXPECT_LT(double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart), 1.0);
    EXPECT_GT(ini.keyCount, 7000u);
    const KRIniSection* last = ini.FindSection("s15");
    ASSERT_NE(last, nullptr);
    const KRIniKey* key = ini.FindKey(last, "k");
    ASSERT_NE(key, nullptr);
    int chained = 0;
    for (int32_t k = last->firstKey; k >= 0; k = ini.keys[k].nextKey)
        chained++;
    EXPECT_EQ(chained, ini.keyCount - 15 * 511);
}

// A stream that delivers some bytes and then an error.
class FailingFile : public KRFile {
public:
    FailingFile(std::string text, int32_t good) : text(std::move(text)), good(good) {}
    int64_t GetSize() const override { return static_cast<int64_t>(text.size()); }
    int32_t Read(void* buf, int32_t offset, int32_t n) override
    {
        const int32_t left = good - done;
        if (left <= 0)
            return -1;
        const int32_t k = n < left ? n : left;
        std::memcpy(static_cast<char*>(buf) + offset, text.data() + done, static_cast<size_t>(k));
        done += k;
        return k;
    }

private:
    std::string text;
    int32_t good;
    int32_t done = 0;
};

TEST_F(IniTest, FailuresLeaveOnlySectionZero)
{
    std::string text = "[A]\n";
    for (int i = 0; i < 300; i++)
        text += "k" + std::to_string(i) + "=v\n";
    EXPECT_FALSE(ini.Load(new FailingFile(text, 2500)));
    EXPECT_EQ(Dump(), "{}");
    EXPECT_EQ(ini.keyCount, 0u);

    EXPECT_FALSE(ini.Load(nullptr));
    EXPECT_EQ(Dump(), "{}");

    // A second load starts afresh, also after Clear.
    ASSERT_TRUE(Load("[A]\nk=1\n"));
    ASSERT_TRUE(Load("[B]\nj=2\n"));
    EXPECT_EQ(Dump(), "{}B{j=2;}");
    ini.Clear();
    EXPECT_EQ(ini.sectionCount, 0u);
    EXPECT_EQ(ini.FindSection("B"), nullptr);
    ASSERT_TRUE(Load("[C]\nk=3\n"));
    EXPECT_EQ(Dump(), "{}C{k=3;}");
}

} // namespace
