#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Ime.h"
#include "tests/foundation/ui/FontApiTestSupport.h"
#include "tests/foundation/ui/ImeTestSupport.h"

using Layout = ImeTest;

namespace {

int CountPixels(KRWin32DIB32& target, const VMRect& area, uint32_t colour)
{
    const auto* bits = static_cast<const uint32_t*>(target.GetBits());
    int n = 0;
    for (int y = area.top; y < area.bottom; y++) {
        for (int x = area.left; x < area.right; x++)
            n += bits[y * target.GetWidth() + x] == colour;
    }
    return n;
}

// A letter the font has a glyph for. Which face a requested name resolves to is the machine's, and a
// fallback face may lack the Latin letters (a missing glyph draws nothing).
wchar_t DrawnLetter(KRWin32FontObject* font)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->GetFont()->font);
    wchar_t found = 0;
    for (wchar_t letter : {L'M', L'W', L'\u3042', L'\u7530'}) {
        WORD glyph = 0xFFFF;
        if (GetGlyphIndicesW(dc, &letter, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF) {
            found = letter;
            break;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return found;
}

} // namespace

TEST_F(Layout, HorizontalLinesStackDownwardAndRunRightward)
{
    Start(L"ab\rcd\r");
    const KRWin32ImeData& d = *ime->GetData();
    ASSERT_EQ(d.lines.GetCount(), 3);
    EXPECT_EQ(d.lines[0].first, 0);
    EXPECT_EQ(d.lines[0].end, 3);
    EXPECT_EQ(d.lines[1].first, 3);
    EXPECT_EQ(d.lines[2].first, 6);
    EXPECT_GT(d.lines[0].height, 0);
    EXPECT_EQ(d.lines[1].rect.top, d.lines[0].rect.bottom);
    EXPECT_LT(Style(0).rect.left, Style(1).rect.left);
    EXPECT_EQ(Style(1).rect.left, Style(0).rect.right);
    EXPECT_EQ(Style(3).rect.left, Style(0).rect.left);
    EXPECT_GT(Style(3).y, Style(0).y);
    // The text rectangle covers every glyph box and lies inside the target as the bounds.
    for (int i : {0, 1, 3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_GT(Style(i).width, 0.0f);
        EXPECT_LE(d.textRect.left, static_cast<int>(Style(i).x));
        EXPECT_GE(d.textRect.bottom, static_cast<int>(Style(i).y + Style(i).height));
        // The glyph hangs inside its line.
        EXPECT_GE(Style(i).y, Style(i).rect.top - 1.0f);
        EXPECT_LE(Style(i).y + Style(i).height, Style(i).rect.bottom + 1.0f);
    }
    EXPECT_EQ(d.bounds.left, d.textRect.left < 0 ? 0 : d.textRect.left);
}

TEST_F(Layout, VerticalColumnsRunDownwardAndLeftward)
{
    ime->GetData()->SetVertical(true);
    ime->GetData()->origin = VMPoint(200, 10);
    Start(L"ab\rcd");
    const KRWin32ImeData& d = *ime->GetData();
    ASSERT_EQ(d.lines.GetCount(), 2);
    EXPECT_LT(Style(3).rect.right, Style(0).rect.right);
    EXPECT_LE(Style(3).rect.right, Style(0).rect.left);
    EXPECT_GT(Style(1).rect.top, Style(0).rect.top);
    EXPECT_EQ(Style(1).rect.top, Style(0).rect.bottom);
    EXPECT_LT(Style(3).x, Style(0).x);
    EXPECT_EQ(Style(3).rect.top, Style(0).rect.top);
    // Each glyph sits in its own cell along the column and inside the column across it.
    for (int i : {0, 1, 3, 4}) {
        SCOPED_TRACE(i);
        const KRWin32ImeStatus& s = Style(i);
        EXPECT_GE(s.y, s.rect.top - 2.0f);
        EXPECT_LT(s.y, static_cast<float>(s.rect.bottom));
        EXPECT_GE(s.x, s.rect.left - 1.0f);
        EXPECT_LE(s.x + s.width, s.rect.right + 1.0f);
    }
}

TEST_F(Layout, OriginAndCaretPlacement)
{
    ime->GetData()->origin = VMPoint(30, 40);
    ime->GetData()->viewOffset = VMPoint(10, 5);
    ime->BeginEdit();
    // An empty text puts the caret on the origin, less the view offset.
    EXPECT_EQ(owner.caretX, 20);
    EXPECT_EQ(owner.caretY, 35);
    Type(L"ab");
    EXPECT_EQ(Style(0).rect.left, 30);
    EXPECT_EQ(owner.caretX, Style(1).rect.right - 10);
    Type(L"\r");
    EXPECT_EQ(owner.caretX, 20);
    EXPECT_EQ(owner.caretY, Style(2).rect.bottom - 5);
}

TEST_F(Layout, PointsHitTheCellTheyAreIn)
{
    Start(L"abc\rdefgh\r");
    const KRWin32ImeData& d = *ime->GetData();
    ASSERT_EQ(d.lines.GetCount(), 3);
    struct Row {
        const char* name;
        int x;
        int y;
        bool extend;
        bool hit;
        int caret;
        int anchor;
    };
    const VMRect b = Style(1).rect;
    const VMRect e = Style(5).rect;
    const VMRect c = Style(2).rect;
    const VMRect last = d.lines[2].rect;
    const Row rows[] = {
        {"inside b", (b.left + b.right) / 2, (b.top + b.bottom) / 2, false, true, 1, -1},
        {"left edge of e", e.left, e.bottom - 1, false, true, 5, -1},
        {"the same unit as the caret", b.left, b.top, false, true, 1, -1},
        {"past the first line's end", c.right + 50, c.top, false, false, 3, -1},
        {"left of the second line", e.left - 50, e.top, false, false, 4, -1},
        {"on the empty last line", last.left + 30, last.top, false, false, 10, -1},
        {"above everything", b.left, b.top - 100, false, false, 0, -1},
        {"below everything", b.left, last.bottom + 100, false, false, 0, -1},
        // Extending moves the anchor; the caret stays where the press put it.
        {"extending to e", e.left, e.top, true, true, 1, 5},
        {"extending above everything", b.left, b.top - 100, true, false, 1, 0},
        {"extending back onto the caret", b.left, b.top, true, true, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime->GetData()->caret = 1;
        ime->GetData()->anchor = -1;
        ime->GetData()->rememberedColumn = 2;
        owner.Take();
        EXPECT_EQ(ime->SetCaretFromPoint(row.x, row.y, row.extend), row.hit);
        EXPECT_EQ(d.caret, row.caret);
        EXPECT_EQ(d.anchor, row.anchor);
        // Whatever moved announced the selection; the unmoved caret kept its column.
        const bool moved = d.caret != 1 || d.anchor != -1;
        EXPECT_EQ(d.rememberedColumn, moved ? -1 : 2);
        EXPECT_EQ(owner.Count(KRWin32Ime::kRequestSelection), row.extend && moved ? 1 : 0);
    }

    // A press without extending drops a selection there was.
    ime->GetData()->caret = 1;
    ime->GetData()->anchor = 3;
    owner.Take();
    EXPECT_TRUE(ime->SetCaretFromPoint(e.left, e.top, false));
    EXPECT_EQ(d.caret, 5);
    EXPECT_EQ(d.anchor, -1);
    EXPECT_EQ(owner.Count(KRWin32Ime::kRequestSelection), 1);
}

TEST_F(Layout, VerticalPointsFindTheirColumn)
{
    ime->GetData()->SetVertical(true);
    ime->GetData()->origin = VMPoint(200, 10);
    Start(L"ab\rcde");
    const KRWin32ImeData& d = *ime->GetData();
    const VMRect a = Style(0).rect;
    const VMRect d1 = Style(4).rect;
    struct Row {
        const char* name;
        int x;
        int y;
        int caret;
    };
    const Row rows[] = {
        {"on d", (d1.left + d1.right) / 2, d1.top, 4},
        {"above the second column", d1.left, d1.top - 50, 3},
        {"below the first column", a.left, Style(1).rect.bottom + 50, 2},
        {"right of every column", a.right + 20, a.top, 0},
        {"left of every column", d1.left - 200, a.top, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime->GetData()->caret = 1;
        ime->GetData()->anchor = -1;
        ime->SetCaretFromPoint(row.x, row.y, false);
        EXPECT_EQ(d.caret, row.caret);
    }
}

// Lines come from a file until the text is laid out again: one that names units the text does not
// have is no line to hit.
TEST_F(Layout, LinesThatDoNotFitTheTextAreNotHit)
{
    Start(L"abc");
    KRWin32ImeData& d = *ime->GetData();
    const VMRect b = Style(1).rect;
    d.lines[0].first = -40;
    EXPECT_FALSE(ime->SetCaretFromPoint(b.left, b.top, false));
    EXPECT_EQ(d.caret, 0);
    d.lines[0].first = 0;
    d.lines[0].end = 90;
    d.caret = 3;
    EXPECT_FALSE(ime->SetCaretFromPoint(b.left, b.top, false));
    EXPECT_EQ(d.caret, 0);
}

TEST_F(Layout, TabsEndOnTheirStops)
{
    Start(L"a\tb\t\tc");
    // A tab after a tab is one whole step; every tab ends on a multiple of it from the origin.
    const int step = Style(4).rect.right - Style(3).rect.right;
    ASSERT_GT(step, 0);
    EXPECT_EQ(Style(4).rect.left, Style(3).rect.right);
    for (int i : {1, 3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Style(i).rect.right % step, 0);
        EXPECT_GT(Style(i).rect.right, Style(i - 1).rect.right);
    }
}

TEST_F(Layout, RedrawClearsPresentsAndRefreshes)
{
    Start(L"Hello");
    const KRWin32ImeData& d = *ime->GetData();
    const uint32_t untouched = 0x12345678u;
    struct Row {
        const char* name;
        int64_t clearAnswer;
        bool answersBackground;
        uint32_t expected;
    };
    const Row rows[] = {
        {"owner gives the background", 0, true, 0xFF204060u},
        {"owner does not answer", 0, false, 0xFFFFFFFFu},
        {"owner clears itself", 1, true, untouched},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        target.Clear(untouched);
        owner.clearAnswer = row.clearAnswer;
        owner.answersBackground = row.answersBackground;
        owner.background = 0xFF204060u;
        owner.Take();
        ime->Redraw(false, 77);
        const VMRect dirty = owner.cleared;
        ASSERT_TRUE(dirty.IsSet());
        // The text rectangle clipped to the target.
        EXPECT_EQ(dirty.left, d.textRect.left < 0 ? 0 : d.textRect.left);
        EXPECT_EQ(dirty.right, d.textRect.right);
        EXPECT_EQ(owner.presented.left, dirty.left);
        EXPECT_EQ(owner.presented.bottom, dirty.bottom);
        EXPECT_EQ(owner.presentValue, 77);
        // The glyphs cover part of the area; the fill shows around them, and nothing outside.
        const int area = dirty.GetWidth() * dirty.GetHeight();
        if (row.expected != untouched) {
            EXPECT_GT(CountPixels(target, dirty, row.expected), area / 3);
        }
        EXPECT_EQ(CountPixels(target, VMRect(dirty.right, 0, target.GetWidth(), target.GetHeight()), untouched),
                  (target.GetWidth() - dirty.right) * target.GetHeight());
        std::vector<int> log = owner.Take();
        EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestBackground), row.clearAnswer == 0 ? 1 : 0);
        EXPECT_EQ(std::count(log.begin(), log.end(), KRWin32Ime::kRequestGlyph), 5);
    }
    // An owner answering 0 to request 0 gets the area refreshed.
    owner.presentAnswer = 0;
    owner.refreshed.clear();
    ime->Redraw(true, 0);
    ASSERT_EQ(owner.refreshed.size(), 1u);
    EXPECT_EQ(owner.refreshed[0].left, owner.presented.left);
    EXPECT_EQ(owner.refreshed[0].bottom, owner.presented.bottom);
    EXPECT_TRUE(owner.presentFlag);
}

TEST_F(Layout, ShorterTextClearsWhatTheLongerOneDrew)
{
    Start(L"Hello world");
    const int wide = ime->GetData()->textRect.right;
    Key(VK_HOME);
    Key(VK_END, {VK_SHIFT});
    owner.Take();
    Key(VK_DELETE);
    // The deletion's redraw still covers the old glyphs, so the owner can wipe them.
    EXPECT_GE(owner.cleared.right, wide);
    EXPECT_EQ(ime->GetData()->bounds.IsSet(), false);
}

TEST_F(Layout, EditorDrawingPaintsGlyphsAndInvertsTheSelection)
{
    ime->SetOwnerDraws(false);
    owner.colour = RGB(255, 0, 0);
    const wchar_t letter = DrawnLetter(font);
    ASSERT_NE(letter, 0) << "the test font draws none of the letters tried";
    Start(std::wstring(2, letter));
    target.Clear(0xFFFFFFFFu);
    owner.clearAnswer = 1;
    ime->Redraw(false, 0);
    const VMRect first = Style(0).rect;
    const int red = CountPixels(target, first, 0xFFFF0000u);
    EXPECT_GT(red, 0);
    EXPECT_EQ(owner.Count(KRWin32Ime::kRequestGlyph), 0);

    // Selected cells come out inverted: the white around the glyph turns black.
    ime->GetData()->anchor = 0;
    ime->GetData()->caret = 1;
    target.Clear(0xFFFFFFFFu);
    ime->Redraw(false, 0);
    EXPECT_GT(CountPixels(target, first, 0xFF000000u), first.GetWidth() * first.GetHeight() / 3);
    EXPECT_EQ(CountPixels(target, first, 0xFFFF0000u), 0);
}

// An owner that keeps the drawing gets only the changed glyphs drawn again; after every edit the
// target holds the same pixels as a whole redraw of the same text on a fresh target.
TEST_F(Layout, PartialRedrawsLeaveTheSamePixelsAsAWholeRedraw)
{
    KRWin32FontObject* plain = font;
    KRWin32FontObject* italic = MakeFont("Tahoma", 20, true);
    KRWin32DIB32 whole;
    ASSERT_TRUE(whole.Create(target.GetWidth(), target.GetHeight()));
    const size_t pixels = static_cast<size_t>(target.GetWidth()) * target.GetHeight();
    for (bool ownerDraws : {false, true}) {
        SCOPED_TRACE(ownerDraws ? "owner draws" : "editor draws");
        ime->EndEdit();
        ime->GetData()->Clear();
        ime->GetData()->caret = 0;
        ime->SetOwnerDraws(ownerDraws);
        owner.font = plain;
        owner.clearAnswer = 0;
        owner.answersBackground = true;
        owner.background = 0xFF204060u;
        owner.keepsDrawing = 1;
        target.Clear(0xFF204060u);
        int partialRedraws = 0;
        auto check = [&](const char* step) {
            SCOPED_TRACE(step);
            const KRWin32ImeData& d = *ime->GetData();
            if (owner.cleared.IsSet() && d.textRect.IsSet() && owner.cleared.GetWidth() < d.textRect.GetWidth())
                partialRedraws++;
            // A fresh editor over a fresh target draws the same data whole.
            const VMRect kept = ime->GetData()->lastDrawnArea;
            whole.Clear(0xFF204060u);
            owner.keepsDrawing = 0;
            {
                KRWin32Ime reference(&owner, &whole);
                reference.SetOwnerDraws(ownerDraws);
                reference.SetData(ime->GetData());
                reference.UpdateLayout();
                reference.Redraw(false, 0);
            }
            owner.keepsDrawing = 1;
            ime->GetData()->lastDrawnArea = kept;
            const auto* a = static_cast<const uint32_t*>(target.GetBits());
            const auto* b = static_cast<const uint32_t*>(whole.GetBits());
            size_t differ = 0;
            for (size_t i = 0; i < pixels; i++)
                differ += a[i] != b[i];
            EXPECT_EQ(differ, 0u);
        };
        ime->BeginEdit();
        Type(L"Wavy fox jumps");
        check("typed at the end");
        Type(L"\rover the dog");
        check("a second line");
        Key(VK_HOME);
        Type(L"fj");
        check("typed at a line's start");
        owner.font = italic;
        Type(L"Wf");
        check("a taller italic font");
        Key(VK_LEFT, {VK_SHIFT});
        Key(VK_LEFT, {VK_SHIFT});
        Key(VK_LEFT, {VK_SHIFT});
        check("selected");
        Key(VK_UP);
        check("selection dropped");
        Key(VK_DELETE);
        Key(VK_BACK);
        check("deleted");
        Key(VK_END, {VK_CONTROL});
        Key(VK_BACK);
        Key(VK_BACK);
        check("deleted at the end");
        SendMessageW(owner.GetHandle(), WM_SYSKEYDOWN, VK_RIGHT, 0);
        check("a character moved");
        EXPECT_GE(partialRedraws, 5);
        // An owner that follows moves gets the glyphs after an edit moved as pixels.
        owner.font = plain;
        owner.movesPixels = 1;
        Type(L"\rthree lines of words\rand a last one");
        check("more lines");
        owner.Take();
        Key(VK_UP);
        Key(VK_HOME);
        Key(VK_RIGHT);
        Key(VK_RIGHT);
        Type(L"m");
        check("typed in the middle of a line");
        Type(L"W");
        check("typed a wider letter there");
        Key(VK_BACK);
        check("deleted in the middle of a line");
        Key(VK_RIGHT);
        Key(VK_DELETE);
        check("deleted forward in the middle of a line");
        Type(L"\r");
        check("a line broken in two");
        Key(VK_BACK);
        check("two lines joined");
        Key(VK_UP);
        Type(L"f\u00e9");
        check("typed above lines that do not move");
        Key(VK_HOME);
        Key(VK_DELETE);
        Key(VK_DELETE);
        Key(VK_DELETE);
        check("deleted at a line's start");
        EXPECT_GE(owner.Count(KRWin32Ime::kRequestMove), 6);
        owner.movesPixels = 0;
        // A redraw that changes nothing clears nothing and still hands the owner its flag and value.
        owner.Take();
        ime->Redraw(true, 5);
        EXPECT_FALSE(owner.cleared.IsSet());
        EXPECT_EQ(owner.Count(KRWin32Ime::kRequestPresent), 1);
        EXPECT_TRUE(owner.presentFlag);
        EXPECT_EQ(owner.presentValue, 5);
        ime->EndEdit();
    }
    ime->GetData()->Clear();
    owner.font = plain;
    italic->Release();
}

TEST_F(Layout, MeasurementsAreReusedWithoutChangingTheLayout)
{
    // One editor lays the text out cold, another after measuring the same characters in other
    // texts and fonts; the boxes agree.
    KRWin32FontObject* italic = MakeFont("Tahoma", 20, true);
    auto layout = [&](KRWin32Ime& editor, const std::wstring& text) {
        KRWin32ImeData& d = *editor.GetData();
        d.Clear();
        d.caret = 0;
        d.text = KRWideString(text.c_str());
        for (size_t i = 0; i < text.size(); i++) {
            KRWin32ImeStatus style;
            style.SetFont(i % 2 ? italic : font);
            d.styles.Add(style);
        }
        editor.UpdateLayout();
    };
    const std::wstring text = L"Wavy fox\rjumps";
    KRWin32Ime warm(&owner, &target);
    layout(warm, L"jumps Wavy fox");
    layout(warm, text);
    layout(*ime, text);
    for (size_t i = 0; i < text.size(); i++) {
        SCOPED_TRACE(i);
        const KRWin32ImeStatus& a = (*warm.GetData()->GetStyles())[static_cast<int>(i)];
        const KRWin32ImeStatus& b = Style(static_cast<int>(i));
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.advance, b.advance);
        EXPECT_EQ(a.rect.right, b.rect.right);
    }
    // The larger italic font sets the line height.
    EXPECT_GE(ime->GetData()->lines[0].height, 20);
    warm.GetData()->Clear();
    ime->GetData()->Clear();
    italic->Release();
}

namespace {

// A font described only, made on first use; held once by the test.
KRWin32FontObject* DeferredFont(const char* face, int size)
{
    auto* font = new KRWin32Font;
    font->faceName = KRString(face);
    font->size = size;
    font->deferred = true;
    auto* object = new KRWin32FontObject(font);
    object->AddRef();
    return object;
}

// A font of the face that the system does not make, held once by the test.
KRWin32FontObject* MissingFaceFont(bool deferred)
{
    return deferred ? DeferredFont("Zz Face That Is Nowhere", 16) : MakeFont("Zz Face That Is Nowhere", 16);
}

} // namespace

// Typing used to end the program when the system could not make a GDI+ font for the face: the
// failed call's pointer was measured with.
TEST_F(Layout, AFaceThatCannotBeMadeIsLaidOutInTheDefaultFace)
{
    struct Row {
        const char* name;
        bool deferred;
        bool gdiRefuses;
    };
    const Row rows[] = {{"GDI+ refuses the face", false, false}, {"GDI refuses the font", true, true}};
    const std::wstring text = L"Wavy\rfox";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FailingFonts fonts;
        fonts.gdiplusRefused = {"Zz Face That Is Nowhere"};
        if (row.gdiRefuses)
            fonts.gdiRefused = {"Zz Face That Is Nowhere"};
        KRWin32SetDefaultFontFace("Tahoma");
        KRWin32FontObject* missing = MissingFaceFont(row.deferred);
        auto* editor = new KRWin32Ime(&owner, &target);
        owner.font = missing;
        editor->BeginEdit();
        Type(text);
        owner.Take();
        editor->Redraw(false, 0);
        const KRWin32ImeData& typed = *editor->GetData();
        EXPECT_EQ(typed.styles.GetCount(), static_cast<int>(text.size()));
        EXPECT_EQ(typed.styles[0].GetFont(), missing);

        // What the same text gives in the default face, made as the fallback is made.
        KRWin32FontObject* defaultFace = DeferredFont("Tahoma", 16);
        KRWin32Ime reference(&owner, &target);
        KRWin32ImeData& expected = *reference.GetData();
        expected.text = KRWideString(text.c_str());
        for (size_t i = 0; i < text.size(); i++) {
            KRWin32ImeStatus style;
            style.SetFont(defaultFace);
            expected.styles.Add(style);
        }
        reference.UpdateLayout();
        EXPECT_EQ(typed.lines.GetCount(), 2);
        for (size_t i = 0; i < text.size() && i < static_cast<size_t>(typed.styles.GetCount()); i++) {
            SCOPED_TRACE(i);
            const KRWin32ImeStatus& a = typed.styles[static_cast<int>(i)];
            const KRWin32ImeStatus& b = expected.styles[static_cast<int>(i)];
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.advance, b.advance);
            EXPECT_EQ(a.ascent, b.ascent);
            EXPECT_EQ(a.rect.right, b.rect.right);
            EXPECT_EQ(a.rect.bottom, b.rect.bottom);
        }
        EXPECT_GT(typed.styles[0].width, 0.0f);
        // Every glyph was drawn, in the default face.
        EXPECT_EQ(owner.Count(KRWin32Ime::kRequestGlyph), static_cast<int>(text.size()) - 1);
        editor->EndEdit();
        expected.Clear();
        editor->GetData()->Clear();
        delete editor;
        owner.font = font;
        owner.Take();
        missing->Release();
        defaultFace->Release();
        KRWin32SetDefaultFontFace(nullptr);
    }
}

TEST_F(Layout, TextThatCannotBeMeasuredKeepsItsLayout)
{
    Start(L"ab");
    const KRWin32ImeData& d = *ime->GetData();
    const VMRect first = Style(0).rect;
    const VMRect second = Style(1).rect;
    const VMRect textRect = d.textRect;
    {
        FailingFonts fonts;
        fonts.gdiplusRefused = {"*"};
        Type(L"c");
        EXPECT_EQ(Text(), L"abc");
        ASSERT_EQ(d.lines.GetCount(), 1);
        EXPECT_EQ(d.lines[0].end, 2);
        EXPECT_EQ(Style(0).rect.right, first.right);
        EXPECT_EQ(Style(1).rect.right, second.right);
        EXPECT_EQ(d.textRect.right, textRect.right);
        EXPECT_EQ(d.caret, 3);
    }
    // With fonts again the next character lays out the whole text, the one typed meanwhile included.
    Type(L"d");
    ASSERT_EQ(d.lines.GetCount(), 1);
    EXPECT_EQ(d.lines[0].end, 4);
    EXPECT_EQ(Style(2).rect.left, second.right);
    EXPECT_GT(Style(2).width, 0.0f);
    EXPECT_GT(d.textRect.right, textRect.right);
}

// Fonts read from files wait for their first text: laying a text out makes the GDI fonts its
// characters use, each once, and no other.
TEST_F(Layout, FontsAreMadeWhenATextUsingThemIsLaidOut)
{
    FailingFonts fonts;
    KRWin32FontObject* used[2] = {DeferredFont("Tahoma", 12), DeferredFont("Tahoma", 20)};
    KRWin32FontObject* unused = DeferredFont("Tahoma", 30);
    KRWin32ImeData& d = *ime->GetData();
    d.text = KRWideString(L"xyzw");
    for (int i = 0; i < 4; i++) {
        KRWin32ImeStatus style;
        style.SetFont(used[i % 2]);
        d.styles.Add(style);
    }
    ime->UpdateLayout();
    ime->Redraw(false, 0);
    ime->UpdateLayout();
    EXPECT_EQ(fonts.gdiMade, 2);
    EXPECT_NE(used[0]->GetFont()->font, nullptr);
    EXPECT_NE(used[1]->GetFont()->font, nullptr);
    EXPECT_EQ(unused->GetFont()->font, nullptr);
    d.Clear();
    for (KRWin32FontObject* font : {used[0], used[1], unused})
        font->Release();
}
