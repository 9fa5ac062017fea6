#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Font.h"

namespace {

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
    HFONT gdi = font->font;
    {
        KRWin32FontObject holder(font);
        EXPECT_EQ(Str(holder.GetName()), "Sans;20px;bold");
        EXPECT_EQ(holder.GetFont(), font);
    }
    // The holder deleted the record, and the record its GDI font.
    EXPECT_EQ(GetObjectType(gdi), 0u);

    auto* failed = new KRWin32Font;
    failed->faceName = "Sans";
    failed->size = 20;
    KRWin32FontObject invalid(failed);
    EXPECT_EQ(Str(invalid.GetName()), "Invalid Font");

    const int next = KRObject::defaultNameCounter;
    KRWin32FontObject none(nullptr);
    EXPECT_EQ(Str(none.GetName()), "Object-" + std::to_string(next));
}

// The insertion step on its own: the installed faces differ from machine to machine.
TEST(KRWin32FontTest, FaceListIsSortedWithoutCaseDuplicates)
{
    struct Row {
        const char* name;
        std::vector<const char*> inserted;
        std::vector<std::string> list;
    };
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
    for (size_t i = 1; i < list.size(); i++) {
        SCOPED_TRACE(list[i]);
        EXPECT_LT(KRCompareNoCase(list[i - 1].data(), static_cast<int32_t>(list[i - 1].size()), list[i].data(),
                                  static_cast<int32_t>(list[i].size())),
                  0);
    }
}
