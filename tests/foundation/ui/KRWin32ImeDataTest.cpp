/*
 * Checks the data behind an edited text: a string and a parallel list of style records, one per
 * unit, each holding a counted reference to its font. The tests cover when two such data count as
 * equal, how small offsets are treated, and what copying, replacing and clearing do to the shared
 * text and the font counts. Those counts are exact, so an extra or missing reference anywhere
 * shows up.
 */
#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32ImeData.h"
#include "tests/foundation/ui/ImeTestSupport.h"

namespace {

// A text of the given units, each with the font and colour given.
void Fill(KRWin32ImeData& data, const wchar_t* text, KRWin32FontObject* font, COLORREF colour = 0)
{
    data.text = KRWideString(text);
    data.styles.RemoveAll();
    for (int i = 0; i < data.text.GetLength(); i++) {
        // Declared inside the loop so that its own font reference ends with each pass. What
        // remains is one reference per unit, which the counts in the later tests rely on.
        KRWin32ImeStatus style;
        style.colour = colour;
        style.SetFont(font);
        data.styles.Add(style);
    }
}

} // namespace

TEST(KRWin32ImeData, EmptyOnlyWithoutUnits)
{
    KRWin32ImeData data;
    EXPECT_TRUE(data.IsEmpty());
    // A lone line break is a unit too. No style record goes with it, so the text alone decides.
    data.text = KRWideString(L"\r");
    EXPECT_FALSE(data.IsEmpty());
    data.Clear();
    EXPECT_TRUE(data.IsEmpty());
    EXPECT_EQ(data.styles.GetCount(), 0);
    EXPECT_EQ(data.anchor, -1);
    EXPECT_FALSE(data.textRect.IsSet());
}

TEST(KRWin32ImeData, EqualityComparesTextStylesOffsetsAndDirection)
{
    KRWin32FontObject* tahoma = MakeFont("Tahoma", 16);
    KRWin32FontObject* sameSettings = MakeFont("Tahoma", 16);
    KRWin32FontObject* bold = MakeFont("Tahoma", 16, false, true);
    struct Row {
        const char* name;
        // A plain function pointer, which only lambdas without captures convert to; the fonts are
        // therefore passed in as arguments.
        void (*change)(KRWin32ImeData& other, KRWin32FontObject* sameSettings, KRWin32FontObject* bold);
        bool equal;
    };
    const Row rows[] = {
        {"identical", [](KRWin32ImeData&, KRWin32FontObject*, KRWin32FontObject*) {}, true},
        {"offset 0.5 apart",
         [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.styles[1].offsetX = 0.5f; }, false},
        {"offset 1e-7 apart",
         [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.styles[1].offsetY = 1e-7f; }, true},
        {"another font object with the same settings",
         [](KRWin32ImeData& o, KRWin32FontObject* same, KRWin32FontObject*) { o.styles[0].SetFont(same); }, true},
        {"bold font", [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject* b) { o.styles[0].SetFont(b); },
         false},
        {"no font on one side",
         [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.styles[2].SetFont(nullptr); }, false},
        {"colour", [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.styles[2].colour = 1; }, false},
        {"one unit of text",
         [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.text = KRWideString(L"abd"); }, false},
        {"writing direction", [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.SetVertical(true); },
         false},
        {"one style record fewer",
         [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) { o.styles.RemoveAt(2, 1); }, false},
        {"caret and layout differ",
         [](KRWin32ImeData& o, KRWin32FontObject*, KRWin32FontObject*) {
             // Caret and glyph positions are editing and layout state, not content, so they take
             // no part in equality.
             o.caret = 2;
             o.styles[0].x = 40.0f;
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRWin32ImeData a;
        KRWin32ImeData b;
        Fill(a, L"abc", tahoma);
        Fill(b, L"abc", tahoma);
        row.change(b, sameSettings, bold);
        EXPECT_EQ(a.Equals(&b), row.equal);
        // Asked both ways round, because a missing font or style record may be on either side of
        // the comparison.
        EXPECT_EQ(b.Equals(&a), row.equal);
    }
    KRWin32ImeData a;
    EXPECT_FALSE(a.Equals(nullptr));
    for (KRWin32FontObject* f : {tahoma, sameSettings, bold})
        f->Release();
}

TEST(KRWin32ImeData, OffsetsAboveTheToleranceCountAndClear)
{
    KRWin32ImeData data;
    Fill(data, L"ab", nullptr);
    data.styles[1].offsetY = 1e-7f;
    EXPECT_FALSE(data.HasCharOffsets());
    // The size of the offset counts, not its sign: -0.25 is below zero but well outside the
    // tolerance.
    data.styles[1].offsetY = -0.25f;
    EXPECT_TRUE(data.HasCharOffsets());
    data.ClearCharOffsets();
    EXPECT_FALSE(data.HasCharOffsets());
    // Compared exactly, since HasCharOffsets would also be false for a tiny value left behind.
    EXPECT_EQ(data.styles[1].offsetY, 0.0f);
}

TEST(KRWin32ImeData, CopySharesTheTextAndCountsFontReferences)
{
    KRWin32FontObject* font = MakeFont("Tahoma", 12);
    {
        KRWin32ImeData data;
        Fill(data, L"xyz", font, RGB(1, 2, 3));
        data.caret = 2;
        data.anchor = 0;
        data.origin = VMPoint(5, 6);
        data.bounds = VMRect(1, 2, 3, 4);
        // One reference is the test's own and three belong to the records of "xyz".
        EXPECT_EQ(font->refCount, 4);
        {
            KRWin32ImeData copy(data);
            EXPECT_EQ(copy.text.GetBuffer(), data.text.GetBuffer());
            // The copy's three records add their own references, 4 + 3 = 7, although the text
            // buffer is shared and not duplicated.
            EXPECT_EQ(font->refCount, 7);
            EXPECT_TRUE(copy.Equals(&data));
            EXPECT_EQ(copy.caret, 2);
            EXPECT_EQ(copy.anchor, 0);
            EXPECT_EQ(copy.origin.y, 6);
            VMRect bounds;
            copy.GetBounds(bounds);
            EXPECT_EQ(bounds.right, 3);
        }
        EXPECT_EQ(font->refCount, 4);
        // The shared buffer must outlive the copy that has just been destroyed.
        EXPECT_STREQ(data.text.GetData(), L"xyz");

        // Assigning a record moves its reference; the same font again keeps the count.
        KRWin32ImeStatus other;
        other = data.styles[0];
        EXPECT_EQ(font->refCount, 5);
        // Both records hold the same font, so the reference given up and the one taken cancel out.
        other = data.styles[1];
        EXPECT_EQ(font->refCount, 5);
        other.SetFont(nullptr);
        EXPECT_EQ(font->refCount, 4);
    }
    EXPECT_EQ(font->refCount, 1);
    font->Release();
}

TEST(KRWin32ImeData, SetStylesReplacesTheListByACopy)
{
    KRWin32FontObject* font = MakeFont("Tahoma", 12);
    KRWin32ImeData data;
    Fill(data, L"ab", nullptr);
    KRArray<KRWin32ImeStatus> styles;
    KRWin32ImeStatus style;
    style.colour = 7;
    style.SetFont(font);
    styles.Add(style);
    styles.Add(style);
    ASSERT_TRUE(data.SetStyles(styles));
    EXPECT_EQ(data.GetStyles()->GetCount(), 2);
    EXPECT_EQ((*data.GetStyles())[1].colour, 7u);
    EXPECT_EQ((*data.GetStyles())[1].GetFont(), font);
    // Emptying the source list and the loose record leaves only the data's own two references and
    // the test's one, 3 in all. A list that was shared instead of copied would lose its records
    // here.
    styles.RemoveAll();
    style.SetFont(nullptr);
    EXPECT_EQ(font->refCount, 3);
    data.Clear();
    EXPECT_EQ(font->refCount, 1);
    font->Release();
}
