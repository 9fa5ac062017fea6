#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "RecordBytes.h"
#include "app/document/LayerObjectText.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/ui/KRWin32Font.h"
#include "tests/foundation/ui/FontApiTestSupport.h"

namespace {

struct Bytes : RecordBytesOf<Bytes> {
    Bytes& F64(double v)
    {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        I32(int32_t(uint32_t(u)));
        return I32(int32_t(uint32_t(u >> 32)));
    }
    // Everything ahead of the font table: vertical, caret, selection end, third index, origin,
    // two layout rectangles, the quad (source, corners, two flags) and the last drawn rectangle.
    Bytes& Head(int32_t caret = 1, int32_t anchor = -1, double lastCornerY = 29)
    {
        U8(0).I32(caret).I32(anchor).I32(-1).I32(2).I32(3);
        I32(0).I32(0).I32(40).I32(20).I32(0).I32(0).I32(-1).I32(-1);
        I32(0).I32(0).I32(40).I32(20);
        F64(10).F64(10).F64(49).F64(10).F64(49).F64(29).F64(10).F64(lastCornerY);
        U8(1).U8(1);
        return I32(10).I32(10).I32(50).I32(30);
    }
    Bytes& Font(const char* face, int size, bool bold)
    {
        I32(int32_t(std::strlen(face))).Text(face).I32(size);
        return U8(bold ? 1 : 0).U8(0).U8(1);
    }
    Bytes& Units(const wchar_t* text)
    {
        const int n = int(std::wcslen(text));
        I32(n * 2);
        for (int i = 0; i < n; i++)
            U8(uint8_t(text[i])).U8(uint8_t(text[i] >> 8));
        return *this;
    }
    Bytes& Style(int fontIndex)
    {
        I32(0x00112233).I32(0).I32(0).I32(8).I32(16);
        F32(0).F32(0).F32(8).F32(16).F32(8).F32(16).F32(0.5f).F32(-1);
        return I32(13).I32(3).I32(fontIndex);
    }
};

// A read-only stream over bytes the caller keeps.
struct Reader {
    explicit Reader(std::vector<uint8_t>& bytes) : file(KROpenMemoryFile(bytes.data(), uint32_t(bytes.size()))) {}
    ~Reader() { delete file; }
    KRMemoryFile* file;
};

std::vector<uint8_t> Written(TextImeData& data, bool* ok)
{
    KRMemoryFile* out = KRCreateMemoryFile(256);
    *ok = data.Write(out);
    std::vector<uint8_t> bytes = WrittenBytes(out);
    delete out;
    return bytes;
}

// The record of "ab" in one font with one line; fontIndex is the second style's index.
Bytes TwoCharacters(int fontIndex)
{
    Bytes b;
    b.Head().I32(1).Font("Face", 16, true).Units(L"ab").I32(2).Style(0).Style(fontIndex);
    b.I32(1).I32(0).I32(2).I32(18).I32(14).I32(0).I32(0).I32(16).I32(18);
    return b;
}

class LayerObjectTextTest : public DocumentTest {};

TEST_F(LayerObjectTextTest, RecordRoundTripsByteForByteAndSharesTheFont)
{
    Bytes b = TwoCharacters(0);
    TextImeData data;
    {
        Reader r(b.data);
        ASSERT_TRUE(data.Read(r.file));
    }
    EXPECT_EQ(data.text.GetLength(), 2);
    EXPECT_EQ(data.text[1], L'b');
    ASSERT_EQ(data.styles.GetCount(), 2);
    KRWin32FontObject* font = data.styles[0].GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(data.styles[1].GetFont(), font);
    EXPECT_STREQ(font->GetName().GetData(), "Face;16px;bold;anti");
    EXPECT_EQ(window.FindFont("Face;16px;bold;anti"), font);
    EXPECT_EQ(data.quad.sourceRect.right, 40);
    EXPECT_DOUBLE_EQ(data.quad.corners[2].y, 29);
    EXPECT_FLOAT_EQ(data.styles[1].offsetX, 0.5f);
    ASSERT_EQ(data.lines.GetCount(), 1);
    EXPECT_EQ(data.lines[0].height, 18);

    // Two characters of one font: one font entry, both styles index 0, and the same bytes back.
    bool ok = false;
    EXPECT_EQ(Written(data, &ok), b.data);
    EXPECT_TRUE(ok);

    // A second record of the same font takes the font from the list instead of making another.
    Bytes again = TwoCharacters(0);
    TextImeData second;
    Reader r(again.data);
    ASSERT_TRUE(second.Read(r.file));
    EXPECT_EQ(second.styles[0].GetFont(), font);
    EXPECT_EQ(window.fonts.GetCount(), 1);
}

TEST_F(LayerObjectTextTest, EmptyTextWritesZeroLengths)
{
    TextImeData data;
    bool ok = false;
    std::vector<uint8_t> bytes = Written(data, &ok);
    EXPECT_TRUE(ok);
    // The fixed head is 151 bytes; then font count, text length, style count and line count, all 0.
    ASSERT_EQ(bytes.size(), 167u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 151, bytes.end()), std::vector<uint8_t>(16, 0));
}

// A style read without a font used to be refused by the writer, so the document could not be saved.
TEST_F(LayerObjectTextTest, StyleWithoutFontReadsAndWritesBack)
{
    Bytes b = TwoCharacters(-1);
    TextImeData data;
    {
        Reader r(b.data);
        ASSERT_TRUE(data.Read(r.file));
    }
    EXPECT_EQ(data.styles[1].GetFont(), nullptr);
    bool ok = false;
    EXPECT_EQ(Written(data, &ok), b.data);
    EXPECT_TRUE(ok);
}

TEST_F(LayerObjectTextTest, BrokenRecordsFail)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"font index equal to the count", TwoCharacters(1)});
    cases.push_back({"short record", TwoCharacters(0)});
    cases.back().bytes.data.pop_back();
    {
        Bytes b;
        b.Head().I32(0).I32(3).U8('a').U8(0).U8('b').I32(0).I32(0);
        cases.push_back({"odd text length", b});
    }
    {
        Bytes b;
        b.Head().I32(0).Units(L"ab").I32(1).Style(-1).I32(0);
        cases.push_back({"fewer styles than characters", b});
    }
    {
        // Counts this large used to size the arrays before a single entry was read.
        Bytes b;
        b.Head().I32(0).I32(0x7FFFFFF0).U8('a').U8(0);
        cases.push_back({"text longer than the record", b});
        Bytes f;
        f.Head().I32(0x7FFFFFFF).Font("Face", 16, false);
        cases.push_back({"font count larger than the record", f});
        Bytes l;
        l.Head().I32(0).Units(L"").I32(0).I32(0x40000000).I32(0);
        cases.push_back({"line count larger than the record", l});
    }
    {
        // Corners become pixel positions later on.
        const double corners[] = {std::nan(""), INFINITY, -INFINITY, 1e300};
        for (double corner : corners) {
            Bytes b = TwoCharacters(0);
            Bytes head;
            head.Head(1, -1, corner);
            std::copy(head.data.begin(), head.data.end(), b.data.begin());
            cases.push_back({"a corner that is no canvas position", b});
        }
    }
    {
        Bytes b;
        b.Head().I32(1).I32(1040);
        b.data.insert(b.data.end(), 1040, 'x');
        b.I32(16).U8(0).U8(0).U8(0).Units(L"").I32(0).I32(0);
        cases.push_back({"face name of 1040 bytes", b});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextImeData data;
        Reader r(c.bytes.data);
        EXPECT_FALSE(data.Read(r.file));
    }
}

// The editor's keys and clipboard used to index the text by a caret and an anchor taken from the
// file as they stood.
TEST_F(LayerObjectTextTest, CaretAndAnchorAreHeldInsideTheText)
{
    struct Case {
        int32_t caret, anchor;
        int32_t expectedCaret, expectedAnchor;
    };
    const Case cases[] = {{1, -1, 1, -1}, {2, 0, 2, 0}, {99, 50, 2, 2}, {-7, -3, 0, -1}, {INT32_MIN, INT32_MAX, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.caret) + "," + std::to_string(c.anchor));
        Bytes b;
        b.Head(c.caret, c.anchor).I32(1).Font("Face", 16, true).Units(L"ab").I32(2).Style(0).Style(0).I32(0);
        TextImeData data;
        Reader r(b.data);
        ASSERT_TRUE(data.Read(r.file));
        EXPECT_EQ(data.caret, c.expectedCaret);
        EXPECT_EQ(data.anchor, c.expectedAnchor);
    }
}

// Reading used to make a GDI font for every entry: a font the system refused was read as an invalid
// font, which the writer then refused, so the document could not be saved.
TEST_F(LayerObjectTextTest, FontsAreOnlyDescribedWhenRead)
{
    FailingFonts fonts;
    fonts.gdiRefused = {"*"};
    Bytes b = TwoCharacters(0);
    TextImeData data;
    {
        Reader r(b.data);
        ASSERT_TRUE(data.Read(r.file));
    }
    EXPECT_TRUE(fonts.asked.empty());
    KRWin32FontObject* font = data.styles[0].GetFont();
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->GetName().GetData(), "Face;16px;bold;anti");
    // Drawn, it is refused; it still has its settings, and they save.
    EXPECT_EQ(font->GetFont()->GetHandle(), nullptr);
    EXPECT_EQ(fonts.asked.size(), 1u);
    bool ok = false;
    EXPECT_EQ(Written(data, &ok), b.data);
    EXPECT_TRUE(ok);
}

// 500 fonts once took 4 s to load: each was looked up by building a string per comparison and got
// a GDI font of its own for the program's life.
TEST_F(LayerObjectTextTest, ManyFontEntriesLoadQuicklyAndOnlyTheUsedOnesBecomeFonts)
{
    constexpr int kEntries = 100000;
    struct Case {
        const char* name;
        int characters;
        int (*entryOf)(int character);
        int distinct;
    };
    const Case cases[] = {
        {"three characters in two fonts", 3, [](int i) { return i % 2 ? kEntries - 1 : 0; }, 2},
        {"every character its own font", 20000, [](int i) { return i * 5; }, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b;
        b.Head().I32(kEntries);
        for (int i = 0; i < kEntries; i++)
            b.Font(i % 2 ? "Face" : "Other", 8 + i, false);
        std::wstring text(static_cast<size_t>(c.characters), L'x');
        b.Units(text.c_str()).I32(c.characters);
        for (int i = 0; i < c.characters; i++)
            b.Style(c.entryOf(i));
        b.I32(0);
        FailingFonts fonts;
        TextImeData data;
        Reader r(b.data);
        const ULONGLONG start = GetTickCount64();
        ASSERT_TRUE(data.Read(r.file));
        EXPECT_LT(GetTickCount64() - start, 1000u);
        EXPECT_EQ(window.fonts.GetCount(), c.distinct);
        EXPECT_EQ(fonts.gdiMade, 0);
        EXPECT_EQ(data.styles[1].GetFont()->GetFont()->size, 8 + c.entryOf(1));
        data.Clear();
        window.fonts.RemoveUnused(nullptr);
    }
}

TEST_F(LayerObjectTextTest, UnknownFaceReadsAsTheDefaultFace)
{
    window.fontFaces.Add(KRString("Alpha"));
    window.fontFaces.Add(KRString("Beta"));
    window.defaultFontFace = 1;
    struct Case {
        const char* face;
        const char* key;
    };
    const Case cases[] = {{"Alpha", "Alpha;12px;anti"}, {"Gamma", "Beta;12px;anti"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        Bytes b;
        b.Head().I32(1).Font(c.face, 12, false).Units(L"a").I32(1).Style(0).I32(0);
        TextImeData data;
        Reader r(b.data);
        ASSERT_TRUE(data.Read(r.file));
        ASSERT_NE(data.styles[0].GetFont(), nullptr);
        EXPECT_STREQ(data.styles[0].GetFont()->GetName().GetData(), c.key);
    }
}

TEST_F(LayerObjectTextTest, QuadHitTestAndMove)
{
    LayerObjectText layer(&document, "t", 100, 100);
    EXPECT_FALSE(layer.IsInside(VMPoint(0, 0)));

    TransformRegion& quad = layer.text.quad;
    quad.sourceRect = VMRect(0, 0, 20, 10);
    const double corners[4][2] = {{10, 10}, {29, 10}, {29, 19}, {10, 19}};
    for (int i = 0; i < 4; i++) {
        quad.corners[i].x = corners[i][0];
        quad.corners[i].y = corners[i][1];
    }
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{15, 15, true}, {10, 10, true}, {29, 19, true}, {9, 15, false}, {30, 15, false},
                          {15, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(layer.IsInside(VMPoint(c.x, c.y)), c.inside);
    }

    layer.Move(5, -3);
    EXPECT_DOUBLE_EQ(quad.corners[0].x, 15);
    EXPECT_DOUBLE_EQ(quad.corners[0].y, 7);
    EXPECT_DOUBLE_EQ(quad.corners[2].x, 34);
    EXPECT_DOUBLE_EQ(quad.corners[2].y, 16);
    ExpectRect(quad.sourceRect, 0, 0, 20, 10);
    EXPECT_TRUE(layer.IsInside(VMPoint(33, 8)));
}

TEST_F(LayerObjectTextTest, RasterisedFlagDecidesKindAndName)
{
    LayerObjectText layer(&document, "t", 10, 10);
    EXPECT_EQ(layer.GetKind(), kLayerKindText);
    EXPECT_EQ(layer.GetTypeTag(), 0x3278744Cu);
    EXPECT_TRUE(layer.IsText(false));
    EXPECT_FALSE(layer.IsPixelEditable());
    const std::string editable = layer.GetDisplayName().GetData();
    EXPECT_NE(editable.find("【テキスト】"), std::string::npos);

    layer.SetRasterised(true);
    EXPECT_FALSE(layer.IsText(false));
    EXPECT_TRUE(layer.IsText(true));
    EXPECT_TRUE(layer.IsPixelEditable());
    const std::string plain = layer.GetDisplayName().GetData();
    EXPECT_NE(plain.find("【描画】"), std::string::npos);
}

TEST_F(LayerObjectTextTest, CloneAndBodyCarryTheText)
{
    Bytes record = TwoCharacters(0);
    LayerObjectText layer(&document, "t", 64, 64);
    {
        Reader r(record.data);
        ASSERT_TRUE(layer.text.Read(r.file));
    }
    layer.SetRasterised(true);

    LayerObject* copy = layer.Clone(true, false, false, 0, 0);
    ASSERT_NE(copy, nullptr);
    auto* text = dynamic_cast<LayerObjectText*>(copy);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsRasterised());
    EXPECT_TRUE(text->text.Equals(&layer.text));
    EXPECT_EQ(text->width, 64);
    delete copy;

    // The body: raster body, flag, text record; read back through the kind's constructor.
    KRMemoryFile* out = KRCreateMemoryFile(512);
    ASSERT_TRUE(layer.WriteBody(out));
    std::vector<uint8_t> body = WrittenBytes(out);
    delete out;
    Reader r(body);
    LayerObjectText back(&document);
    ASSERT_TRUE(back.ReadBody(&document, r.file, 0, 14));
    EXPECT_TRUE(back.IsRasterised());
    EXPECT_TRUE(back.text.Equals(&layer.text));

    // A later class version is refused.
    Reader again(body);
    LayerObjectText later(&document);
    EXPECT_FALSE(later.ReadBody(&document, again.file, LayerTypeTag('L', 't', 'x', '3'), 14));
}

} // namespace
