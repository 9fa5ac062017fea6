#pragma once

// What the text editor's layout and its drawing share: the GDI+ string format and font set-up both
// measure and draw with, and the rectangle arithmetic of cells, inks and dirty areas.
#include <cmath>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32FontApi.h"
#include "foundation/ui/KRWin32ImeData.h"

namespace KRWin32ImeDraw {

using Gdiplus::GpFont;
using Gdiplus::GpGraphics;
using Gdiplus::GpStringFormat;

constexpr wchar_t kCR = 13;
constexpr wchar_t kTab = 9;

GpStringFormat* NewStringFormat(bool vertical);
HFONT StockFont();

// GDI+ objects for one font on one device context, remade when the font changes. The GDI font
// behind the GDI+ font is selected into the context, so that text metrics and ABC widths read
// there describe what GDI+ measures and draws; the context's own font is put back when done.
class FontOnDC {
public:
    FontOnDC(HDC dc, GpGraphics* graphics) : dc(dc), graphics(graphics) {}
    ~FontOnDC()
    {
        DropFont();
        if (previous)
            SelectObject(dc, previous);
        if (fallback)
            DeleteObject(fallback);
    }
    FontOnDC(const FontOnDC&) = delete;
    FontOnDC& operator=(const FontOnDC&) = delete;

    // The font's own face; when GDI or GDI+ cannot make it, the default face in the same size and
    // style; then the stock GUI font. Null (and the text left unmeasured) when none can be made.
    GpFont* Select(KRWin32Font* font)
    {
        if (chosen && font == selected)
            return gpFont;
        chosen = true;
        selected = font;
        DropFont();
        if (fallback) {
            // A selected font cannot be deleted: the stock one takes its place first.
            SelectObject(dc, StockFont());
            DeleteObject(fallback);
            fallback = nullptr;
        }
        if (!font)
            return Use(StockFont(), false) ? gpFont : nullptr;
        const HFONT own = font->GetHandle();
        if (own && Use(own, font->antiAliased))
            return gpFont;
        const KRString face = KRWin32GetDefaultFontFace();
        fallback = KRWin32CreateFont(face.GetData(), font->size, font->bold, font->italic, font->antiAliased);
        if (fallback && Use(fallback, font->antiAliased))
            return gpFont;
        return Use(StockFont(), font->antiAliased) ? gpFont : nullptr;
    }

private:
    bool Use(HFONT handle, bool antiAliased)
    {
        const HGDIOBJ old = SelectObject(dc, handle);
        if (!old || old == HGDI_ERROR)
            return false;
        if (!previous)
            previous = old;
        GpFont* made = nullptr;
        if (theFontApi.createFontFromDC(dc, &made) != Gdiplus::Ok)
            return false;
        gpFont = made;
        // A hint the graphics refuses leaves its default rendering: the glyphs still land where
        // they were measured.
        Gdiplus::DllExports::GdipSetTextRenderingHint(graphics, antiAliased
                                                                   ? Gdiplus::TextRenderingHintAntiAlias
                                                                   : Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
        return true;
    }
    void DropFont()
    {
        if (gpFont)
            Gdiplus::DllExports::GdipDeleteFont(gpFont);
        gpFont = nullptr;
    }

    HDC dc;
    GpGraphics* graphics;
    HGDIOBJ previous = nullptr;
    HFONT fallback = nullptr; // the default face made for the selected font
    bool chosen = false;
    KRWin32Font* selected = nullptr;
    GpFont* gpFont = nullptr;
};

inline KRWin32Font* FontOf(const KRWin32ImeStatus& style)
{
    return style.GetFont() ? style.GetFont()->GetFont() : nullptr;
}

inline int FloorInt(float v)
{
    return static_cast<int>(std::floor(v));
}

inline int CeilInt(float v)
{
    return static_cast<int>(std::ceil(v));
}

// Grows the rectangle to the float box rounded outward.
inline void UnionBox(VMRect& rect, float x, float y, float width, float height)
{
    rect.Union(VMRect(FloorInt(x), FloorInt(y), CeilInt(x + width), CeilInt(y + height)));
}

inline VMRect Offset(const VMRect& rect, const VMPoint& by)
{
    if (!rect.IsSet())
        return rect;
    return VMRect(rect.left - by.x, rect.top - by.y, rect.right - by.x, rect.bottom - by.y);
}

inline VMRect Clip(const VMRect& rect, int width, int height)
{
    if (!rect.IsSet())
        return rect;
    VMRect r(rect.left < 0 ? 0 : rect.left, rect.top < 0 ? 0 : rect.top, rect.right > width ? width : rect.right,
             rect.bottom > height ? height : rect.bottom);
    if (r.right < r.left || r.bottom < r.top)
        return VMRect();
    return r;
}

inline bool Intersects(const VMRect& a, const VMRect& b)
{
    return a.IsSet() && b.IsSet() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The part both rectangles cover; unset when they do not meet.
inline VMRect Common(const VMRect& a, const VMRect& b)
{
    if (!a.IsSet() || !b.IsSet())
        return VMRect();
    const VMRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    return r.IsSet() ? r : VMRect();
}

inline bool SameRect(const VMRect& a, const VMRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace KRWin32ImeDraw
