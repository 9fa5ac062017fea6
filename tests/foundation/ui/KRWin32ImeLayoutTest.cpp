#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32Ime.h"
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
    Start(L"abc\rdefgh");
    const KRWin32ImeData& d = *ime->GetData();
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
    const Row rows[] = {
        {"inside b", (b.left + b.right) / 2, (b.top + b.bottom) / 2, false, true, 1, -1},
        {"left edge of e", e.left, e.bottom - 1, false, true, 5, -1},
        {"extending to e", e.left, e.top, true, true, 5, 1},
        {"past the first line's end", c.right + 50, c.top, false, false, 3, -1},
        {"above everything", b.left, b.top - 100, false, false, 1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ime->GetData()->caret = 1;
        ime->GetData()->anchor = -1;
        EXPECT_EQ(ime->SetCaretFromPoint(row.x, row.y, row.extend), row.hit);
        EXPECT_EQ(d.caret, row.caret);
        EXPECT_EQ(d.anchor, row.anchor);
    }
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
