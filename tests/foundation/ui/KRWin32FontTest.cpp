/*
 * Checks how fonts are named, owned, created and looked up. A KRWin32FontObject takes over a
 * KRWin32Font record and names itself by a key built from the record's settings; a KRWin32FontList
 * is searched by such names. Where creation matters, FailingFonts notes the requests made to the
 * system and can refuse chosen faces. The last tests cover the list of installed faces, first its
 * insertion step with fixed names, then the real enumeration.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Font.h"
#include "tests/foundation/ui/FontApiTestSupport.h"

namespace {

// Copies by the stored length; a string without data becomes empty, since std::string must not be
// built from null.
std::string Str(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), static_cast<size_t>(s.GetLength())) : std::string();
}

std::vector<std::string> Faces(const KRArray<KRString, KRString>& faces)
{
    std::vector<std::string> out;
    for (int i = 0; i < faces.GetCount(); i++)
        out.push_back(Str(faces[i]));
    return out;
}

// The negative height asks for a character height, not a cell height. The caller owns the handle
// until a record takes it.
HFONT MakeGdiFont()
{
    return CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Sans");
}

} // namespace

TEST(KRWin32FontTest, KeyListsTheSetFlagsInFixedOrder)
{
    struct Row {
        const char* face;
        int size;
        bool bold, italic, anti;
        const char* key;
    };
    // In the last row the %s must come through as plain text, so the face may not serve as a
    // format string, and -3 stays as it is: the key does not limit sizes the way font creation
    // does.
    const Row rows[] = {
        {"Sans", 16, false, true, false, "Sans;16px;italic"},
        {"Arial", 12, true, false, true, "Arial;12px;bold;anti"},
        {"Serif", 9, true, true, true, "Serif;9px;bold;italic;anti"},
        {"ＭＳ ゴシック", 24, false, false, false, "ＭＳ ゴシック;24px"},
        {"100%s", -3, false, false, false, "100%s;-3px"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(Str(KRWin32FontObject::MakeName(row.face, row.size, row.bold, row.italic, row.anti)), row.key);
    }
}

TEST(KRWin32FontTest, HolderIsNamedByItsFontAndOwnsIt)
{
    auto* font = new KRWin32Font;
    font->faceName = "Sans";
    font->size = 20;
    font->bold = true;
    font->font = MakeGdiFont();
    ASSERT_NE(font->font, nullptr);
    // Kept apart because font is dangling once the holder's scope ends.
    HFONT gdi = font->font;
    {
        KRWin32FontObject holder(font);
        EXPECT_EQ(Str(holder.GetName()), "Sans;20px;bold");
        EXPECT_EQ(holder.GetFont(), font);
    }
    // The holder deleted the record, and the record its GDI font.
    EXPECT_EQ(GetObjectType(gdi), 0u);

    // With neither a GDI font nor the deferred flag set, the record counts as failed and gets a
    // fixed name instead of its key.
    auto* failed = new KRWin32Font;
    failed->faceName = "Sans";
    failed->size = 20;
    KRWin32FontObject invalid(failed);
    EXPECT_EQ(Str(invalid.GetName()), "Invalid Font");

    // Read before the holder is built, because building it uses up the number. Without a record
    // there are no settings to make a key from.
    const int next = KRObject::defaultNameCounter;
    KRWin32FontObject none(nullptr);
    EXPECT_EQ(Str(none.GetName()), "Object-" + std::to_string(next));
}

// A font read from a file is only described; its GDI font is made on first use, once.
TEST(KRWin32FontTest, DeferredFontIsMadeOnItsFirstUseOnly)
{
    struct Row {
        const char* name;
        bool refused;
    };
    const Row rows[] = {{"made", false}, {"refused by the system", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FailingFonts fonts;
        if (row.refused)
            fonts.gdiRefused = {"Sans"};
        auto* font = new KRWin32Font;
        font->faceName = "Sans";
        font->size = 14;
        font->italic = true;
        font->deferred = true;
        KRWin32FontObject holder(font);
        // Named by its key before and after: a font waiting to be made is no invalid font.
        EXPECT_EQ(Str(holder.GetName()), "Sans;14px;italic");
        EXPECT_TRUE(fonts.asked.empty());
        const HFONT first = font->GetHandle();
        EXPECT_EQ(first != nullptr, !row.refused);
        // In the refused row both calls give null and still only one request is noted: a failure
        // is remembered, not tried again.
        EXPECT_EQ(font->GetHandle(), first);
        ASSERT_EQ(fonts.asked.size(), 1u);
        EXPECT_EQ(fonts.asked[0].lfHeight, -14);
        EXPECT_EQ(fonts.asked[0].lfItalic, TRUE);
        EXPECT_EQ(fonts.asked[0].lfOutPrecision, OUT_TT_PRECIS);
        EXPECT_EQ(Str(holder.GetName()), "Sans;14px;italic");
    }
}

// Sizes come from files: none may ask the system for a font of no height or of thousands of pixels.
TEST(KRWin32FontTest, FontsAreMadeAtADrawableSize)
{
    // Pairs of requested size and expected lfHeight. The size is limited to 1 to 1000, then
    // negated: 1001 becomes 1000 and gives -1000, -12 becomes 1 and gives -1. Limiting comes
    // first, since INT32_MIN has no positive counterpart in 32 bits.
    const int sizes[][2] = {{16, -16}, {1000, -1000}, {1001, -1000}, {0, -1}, {-12, -1}, {INT32_MIN, -1},
                            {INT32_MAX, -1000}};
    FailingFonts fonts;
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        fonts.asked.clear();
        const HFONT made = KRWin32CreateFont("Sans", size[0], false, false, true);
        ASSERT_EQ(fonts.asked.size(), 1u);
        EXPECT_EQ(fonts.asked[0].lfHeight, size[1]);
        EXPECT_EQ(fonts.asked[0].lfQuality, ANTIALIASED_QUALITY);
        if (made)
            DeleteObject(made);
    }
}

TEST(KRWin32FontTest, FontListFindsByNameAndDropsWhatNoTextHolds)
{
    auto named = [](const char* name) {
        auto* font = new KRWin32FontObject(nullptr);
        font->SetName(name);
        // This reference passes to the list, as Add takes none of its own; the count of 2 checked
        // for a below depends on it.
        font->AddRef();
        return font;
    };
    KRWin32FontList list;
    KRWin32FontObject* a = named("A;12px");
    KRWin32FontObject* twin = named("A;12px");
    KRWin32FontObject* b = named("B;12px");
    for (KRWin32FontObject* font : std::vector<KRWin32FontObject*>{a, nullptr, twin, b})
        ASSERT_TRUE(list.Add(font));
    // Enough more that the index grows several times over.
    std::vector<KRWin32FontObject*> many;
    for (int i = 0; i < 2000; i++) {
        many.push_back(named(("F;" + std::to_string(i) + "px").c_str()));
        ASSERT_TRUE(list.Add(many.back()));
    }
    struct Row {
        const char* key;
        int32_t length;
        KRWin32FontObject* found;
    };
    const Row rows[] = {
        {"A;12px", 6, a},           // the first of two of one name
        {"B;12px", 6, b},           //
        {"A;12px;bold", 6, a},      // the key's length decides, not a terminator
        {"A;12px;bold", 11, nullptr},
        {"a;12px", 6, nullptr},     // names compare byte for byte
        {"", 0, nullptr},           // the empty entry is no font of an empty name
        {"F;1999px", 8, many[1999]},
        {"F;0px", 5, many[0]},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.key, static_cast<size_t>(row.length)));
        EXPECT_EQ(list.Find(row.key, row.length), row.found);
    }

    // Texts still hold a and the even fonts; the others and the empty entry go.
    a->AddRef();
    for (size_t i = 0; i < many.size(); i += 2)
        many[i]->AddRef();
    list.RemoveUnused(nullptr);
    // The 1000 even fonts and a. The list held the last reference to twin, b and the odd fonts, so
    // their pointers must not be used any more.
    EXPECT_EQ(list.GetCount(), 1001);
    EXPECT_EQ(list.Find("A;12px", 6), a);
    EXPECT_EQ(list.Find("B;12px", 6), nullptr);
    // Removal shifts the entries, so this succeeds only if the index was brought in line with the
    // shortened list.
    EXPECT_EQ(list.Find("F;1998px", 8), many[1998]);
    EXPECT_EQ(list.Find("F;1997px", 8), nullptr);
    EXPECT_EQ(a->refCount, 2);
    a->Release();
    for (size_t i = 0; i < many.size(); i += 2)
        many[i]->Release();
}

// The insertion step on its own: the installed faces differ from machine to machine.
TEST(KRWin32FontTest, FaceListIsSortedWithoutCaseDuplicates)
{
    struct Row {
        const char* name;
        std::vector<const char*> inserted;
        std::vector<std::string> list;
    };
    // In the second row 'B' (0x42) precedes 'a' (0x61), although folding alone would put a first.
    // In the third, the folded names agree as far as "arial" goes, so length decides, not the raw
    // 'A' before 'a'. The double-byte name goes last because its first byte is above 0x7F, which a
    // signed char would make negative.
    const std::vector<Row> rows = {
        {"a case twin keeps the first one enumerated", {"abc", "ABC"}, {"abc"}},
        {"raw bytes decide once the folded ones differ", {"a", "B"}, {"B", "a"}},
        {"a shorter name goes before its longer twin", {"Arial Black", "arial"}, {"arial", "Arial Black"}},
        {"a longer name goes after", {"Sans", "Sans Mono", "SANS"}, {"Sans", "Sans Mono"}},
        {"vertical faces stay", {"Mincho", "@Mincho", "Gothic"}, {"@Mincho", "Gothic", "Mincho"}},
        {"double-byte names by unsigned bytes", {"ＭＳ 明朝", "Zeta", "alpha"}, {"Zeta", "alpha", "ＭＳ 明朝"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRArray<KRString, KRString> faces;
        for (const char* name : row.inserted)
            KRWin32InsertFontFace(faces, name);
        EXPECT_EQ(Faces(faces), row.list);
    }
}

TEST(KRWin32FontTest, EnumerationReplacesTheListWithSortedUniqueFaces)
{
    KRArray<KRString, KRString> faces;
    faces.Add(KRString("\x7F not a face"));
    KRWin32EnumFontFaces(faces);
    const std::vector<std::string> list = Faces(faces);
    for (const std::string& face : list)
        EXPECT_NE(face, "\x7F not a face");
    // Names differing only in case compare as 0, so demanding a result below zero checks
    // uniqueness along with order. Lists of fewer than two faces pass.
    for (size_t i = 1; i < list.size(); i++) {
        SCOPED_TRACE(list[i]);
        EXPECT_LT(KRCompareNoCase(list[i - 1].data(), static_cast<int32_t>(list[i - 1].size()), list[i].data(),
                                  static_cast<int32_t>(list[i].size())),
                  0);
    }
}
