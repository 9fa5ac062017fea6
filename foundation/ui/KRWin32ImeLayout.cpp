#include "foundation/ui/KRWin32Ime.h"

#include <cmath>

#include <objidl.h>
#include <gdiplus.h>

#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32FontApi.h"
#include "foundation/ui/KRWin32ImmApi.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr wchar_t kCR = 13;
constexpr wchar_t kTab = 9;

// The string format of both measuring and drawing, so that glyphs land where they were measured.
GpStringFormat* NewStringFormat(bool vertical)
{
    GpStringFormat* format = nullptr;
    if (GdipCreateStringFormat(0, LANG_NEUTRAL, &format) != Ok)
        return nullptr;
    INT flags = StringFormatFlagsNoClip | StringFormatFlagsMeasureTrailingSpaces;
    if (vertical)
        flags |= StringFormatFlagsDirectionVertical;
    if (GdipSetStringFormatFlags(format, flags) != Ok) {
        GdipDeleteStringFormat(format);
        return nullptr;
    }
    return format;
}

HFONT StockFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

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
        if (theFontApi.createFontFromDC(dc, &made) != Ok)
            return false;
        gpFont = made;
        // A hint the graphics refuses leaves its default rendering: the glyphs still land where
        // they were measured.
        GdipSetTextRenderingHint(graphics, antiAliased ? TextRenderingHintAntiAlias
                                                       : TextRenderingHintSingleBitPerPixelGridFit);
        return true;
    }
    void DropFont()
    {
        if (gpFont)
            GdipDeleteFont(gpFont);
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

// The device context and GDI+ graphics of the owner window, made on the first measurement the
// cache does not have. A measurement that fails reports it and leaves its record unknown.
class Measurer {
public:
    Measurer(HWND window, bool vertical) : window(window), vertical(vertical) {}
    ~Measurer()
    {
        delete fontOnDc;
        if (format)
            GdipDeleteStringFormat(format);
        if (graphics)
            GdipDeleteGraphics(graphics);
        if (dc)
            ReleaseDC(window, dc);
    }
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    bool Ready()
    {
        if (fontOnDc)
            return true;
        if (failed)
            return false;
        failed = true;
        dc = GetDC(window);
        if (!dc)
            return false;
        GpGraphics* made = nullptr;
        if (GdipCreateFromHDC(dc, &made) != Ok)
            return false;
        graphics = made;
        format = NewStringFormat(vertical);
        if (!format)
            return false;
        fontOnDc = new FontOnDC(dc, graphics);
        failed = false;
        return true;
    }

    bool MeasureFont(KRWin32Font* font, KRWin32FontMeasure& out)
    {
        if (!Ready() || !fontOnDc->Select(font))
            return false;
        TEXTMETRICW metrics = {};
        if (!GetTextMetricsW(dc, &metrics))
            return false;
        out.ascent = metrics.tmAscent;
        out.descent = metrics.tmDescent;
        out.lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
        out.averageWidth = metrics.tmAveCharWidth;
        out.known = true;
        return true;
    }

    bool MeasureGlyph(KRWin32Font* font, const KRWin32FontMeasure& fontMeasure, const wchar_t* units, int count,
                      KRWin32GlyphMeasure& out)
    {
        if (!Ready())
            return false;
        GpFont* gpFont = fontOnDc->Select(font);
        if (!gpFont)
            return false;
        const RectF origin(0.0f, 0.0f, 0.0f, 0.0f);
        RectF box;
        INT fitted = 0;
        INT lines = 0;
        if (GdipMeasureString(graphics, units, count, gpFont, &origin, format, &box, &fitted, &lines) != Ok)
            return false;
        CharacterRange range(0, count);
        if (GdipSetStringFormatMeasurableCharacterRanges(format, 1, &range) != Ok)
            return false;
        RectF rangeBox(0.0f, 0.0f, 0.0f, 0.0f);
        GpRegion* region = nullptr;
        if (GdipCreateRegion(&region) != Ok)
            return false;
        const bool ranged =
            GdipMeasureCharacterRanges(graphics, units, count, gpFont, origin, format, 1, &region) == Ok &&
            GdipGetRegionBounds(region, graphics, &rangeBox) == Ok;
        GdipDeleteRegion(region);
        if (!ranged)
            return false;
        float width = box.Width;
        if (font && font->italic && count == 1) {
            // An italic glyph leans past its advance: a negative C width is that overhang.
            ABC abc = {};
            if (GetCharABCWidthsW(dc, units[0], units[0], &abc) && abc.abcC < 0)
                width += static_cast<float>(-abc.abcC);
        }
        // The box is kept relative to the character range's origin, which is where the pen
        // stands; drawing puts the string's origin back by the box's own offset.
        out.x = box.X - rangeBox.X;
        // Lines hang from their baseline, so a horizontal box goes up by the ascent; a column
        // runs from the pen down and takes no such shift.
        out.y = box.Y - rangeBox.Y - (vertical ? 0.0f : static_cast<float>(fontMeasure.ascent));
        out.width = width;
        out.height = box.Height;
        out.drawX = box.X;
        out.drawY = box.Y;
        out.advance = vertical ? rangeBox.Height : rangeBox.Width;
        out.extent = vertical ? rangeBox.Width : rangeBox.Height;
        out.known = true;
        return true;
    }

private:
    HWND window;
    bool vertical;
    bool failed = false;
    HDC dc = nullptr;
    GpGraphics* graphics = nullptr;
    GpStringFormat* format = nullptr;
    FontOnDC* fontOnDc = nullptr;
};

KRWin32Font* FontOf(const KRWin32ImeStatus& style)
{
    return style.GetFont() ? style.GetFont()->GetFont() : nullptr;
}

int FloorInt(float v)
{
    return static_cast<int>(std::floor(v));
}

int CeilInt(float v)
{
    return static_cast<int>(std::ceil(v));
}

// Grows the rectangle to the float box rounded outward.
void UnionBox(VMRect& rect, float x, float y, float width, float height)
{
    rect.Union(VMRect(FloorInt(x), FloorInt(y), CeilInt(x + width), CeilInt(y + height)));
}

VMRect Offset(const VMRect& rect, const VMPoint& by)
{
    if (!rect.IsSet())
        return rect;
    return VMRect(rect.left - by.x, rect.top - by.y, rect.right - by.x, rect.bottom - by.y);
}

VMRect Clip(const VMRect& rect, int width, int height)
{
    if (!rect.IsSet())
        return rect;
    VMRect r(rect.left < 0 ? 0 : rect.left, rect.top < 0 ? 0 : rect.top, rect.right > width ? width : rect.right,
             rect.bottom > height ? height : rect.bottom);
    if (r.right < r.left || r.bottom < r.top)
        return VMRect();
    return r;
}

bool Intersects(const VMRect& a, const VMRect& b)
{
    return a.IsSet() && b.IsSet() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The part both rectangles cover; unset when they do not meet.
VMRect Common(const VMRect& a, const VMRect& b)
{
    if (!a.IsSet() || !b.IsSet())
        return VMRect();
    const VMRect r(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    return r.IsSet() ? r : VMRect();
}

bool SameRect(const VMRect& a, const VMRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

int KRWin32Ime::MergedLength() const
{
    return data->text.GetLength() + composition.GetLength();
}

wchar_t KRWin32Ime::MergedUnit(int i) const
{
    const int caret = data->caret;
    const int k = composition.GetLength();
    if (i < caret)
        return data->text[i];
    if (i < caret + k)
        return composition[i - caret];
    return data->text[i - k];
}

KRWin32ImeStatus& KRWin32Ime::MergedStyle(int i)
{
    const int caret = data->caret;
    const int k = composition.GetLength();
    if (i < caret)
        return data->styles[i];
    if (i < caret + k)
        return compositionStyles[i - caret];
    return data->styles[i - k];
}

uint32_t KRWin32Ime::MergedCode(int i, int count) const
{
    const wchar_t unit = MergedUnit(i);
    if (count < 2)
        return unit;
    return 0x10000u + ((unit - 0xD800u) << 10) + (MergedUnit(i + 1) - 0xDC00u);
}

bool KRWin32Ime::MergedSelected(int i) const
{
    if (data->anchor < 0 || data->anchor == data->caret)
        return false;
    const int caret = data->caret;
    const int k = composition.GetLength();
    if (i >= caret && i < caret + k)
        return false;
    const int t = i < caret ? i : i - k;
    const int lo = data->anchor < caret ? data->anchor : caret;
    const int hi = data->anchor < caret ? caret : data->anchor;
    return t >= lo && t < hi;
}

// Measures every font and character of the merged stream the cache does not know yet; false when
// one cannot be measured (the records measured so far are kept for the next try).
bool KRWin32Ime::MeasureMerged()
{
    const bool vertical = data->vertical;
    const int length = MergedLength();
    Measurer measurer(OwnerHandle(), vertical);
    const KRWin32FontObject* lastObject = nullptr;
    bool haveFont = false;
    KRWin32ImeMeasureCache::Entry* entry = nullptr;
    for (int i = 0; i < length;) {
        const wchar_t unit = MergedUnit(i);
        const int count = KRIsHighSurrogate(unit) && i + 1 < length ? 2 : 1;
        const KRWin32ImeStatus& style = MergedStyle(i);
        KRWin32Font* font = FontOf(style);
        if (!haveFont || style.GetFont() != lastObject) {
            lastObject = style.GetFont();
            haveFont = true;
            entry = measures.Find(font, vertical);
            if (!entry)
                return false;
            KRWin32FontMeasure& fm = KRWin32ImeMeasureCache::FontOf(entry);
            if (!fm.known && !measurer.MeasureFont(font, fm))
                return false;
        }
        if (unit != kCR && unit != kTab) {
            KRWin32GlyphMeasure* glyph = KRWin32ImeMeasureCache::GlyphOf(entry, MergedCode(i, count));
            if (!glyph)
                return false;
            if (!glyph->known) {
                const wchar_t units[2] = {unit, count == 2 ? MergedUnit(i + 1) : wchar_t(0)};
                if (!measurer.MeasureGlyph(font, KRWin32ImeMeasureCache::FontOf(entry), units, count, *glyph))
                    return false;
            }
        }
        i += count;
    }
    return true;
}

// Lays the merged stream out: measures every character (through the cache), breaks lines at CR,
// then places the characters line by line from the origin. Vertical writing is the same with the
// axes exchanged, each column left of the one before. A text that cannot be measured keeps the
// layout it had: boxes of nothing would put the caret and the glyphs in the wrong places.
void KRWin32Ime::UpdateLayout()
{
    if (!owner || !data)
        return;
    KRWin32ImeData& d = *data;
    const int textLength = d.text.GetLength();
    d.caret = d.caret < 0 ? 0 : (d.caret > textLength ? textLength : d.caret);
    if (d.anchor > textLength)
        d.anchor = textLength;
    if (!StylesMatch() || !MeasureMerged())
        return;
    const bool vertical = d.vertical;
    const int length = MergedLength();
    d.lines.RemoveAll();

    // Pass 1: the measures placed on the styles, and the line records.
    KRWin32ImeLineInfo line;
    line.first = 0;
    const KRWin32FontObject* lastObject = nullptr;
    bool haveFont = false;
    KRWin32ImeMeasureCache::Entry* entry = nullptr;
    KRWin32FontMeasure fm;
    for (int i = 0; i < length;) {
        const wchar_t unit = MergedUnit(i);
        const int count = KRIsHighSurrogate(unit) && i + 1 < length ? 2 : 1;
        KRWin32ImeStatus& style = MergedStyle(i);
        if (!haveFont || style.GetFont() != lastObject) {
            lastObject = style.GetFont();
            haveFont = true;
            entry = measures.Find(FontOf(style), vertical);
            fm = entry ? KRWin32ImeMeasureCache::FontOf(entry) : KRWin32FontMeasure();
        }
        style.ascent = fm.ascent;
        style.descent = fm.descent;
        if (unit == kCR || unit == kTab) {
            const float across = static_cast<float>(fm.lineHeight);
            const float along = unit == kCR ? 1.0f : 4.0f * static_cast<float>(fm.averageWidth);
            style.x = 0.0f;
            style.y = vertical ? 0.0f : static_cast<float>(-fm.ascent);
            style.width = vertical ? across : along;
            style.height = vertical ? along : across;
            style.advance = along;
            style.lineExtent = across;
        } else {
            const KRWin32GlyphMeasure* glyph =
                entry ? KRWin32ImeMeasureCache::GlyphOf(entry, MergedCode(i, count)) : nullptr;
            const KRWin32GlyphMeasure g = glyph ? *glyph : KRWin32GlyphMeasure();
            style.x = g.x;
            style.y = g.y;
            style.width = g.width;
            style.height = g.height;
            style.advance = g.advance;
            style.lineExtent = g.extent;
        }
        for (int k = 1; k < count; k++) {
            KRWin32ImeStatus& second = MergedStyle(i + k);
            second.ascent = style.ascent;
            second.descent = style.descent;
            second.x = style.x;
            second.y = style.y;
            second.width = 0.0f;
            second.height = 0.0f;
            second.advance = 0.0f;
            second.lineExtent = style.lineExtent;
        }
        if (fm.lineHeight > line.height) {
            line.height = fm.lineHeight;
            line.ascent = fm.ascent;
        }
        i += count;
        if (unit == kCR) {
            line.end = i;
            d.lines.Add(line);
            const int height = line.height;
            const int ascent = line.ascent;
            line = KRWin32ImeLineInfo();
            // An empty line after a CR keeps the height of the one before, so the caret has room.
            line.first = i;
            line.height = height;
            line.ascent = ascent;
            line.rect = VMRect();
        }
    }
    line.end = length;
    d.lines.Add(line);

    // Pass 2: placement.
    VMRect textRect;
    float lineTop = static_cast<float>(vertical ? d.origin.x : d.origin.y);
    const float penStart = static_cast<float>(vertical ? d.origin.y : d.origin.x);
    for (int n = 0; n < d.lines.GetCount(); n++) {
        KRWin32ImeLineInfo& info = d.lines[n];
        float pen = penStart;
        int cellStart = FloorInt(penStart);
        const float lineHeight = static_cast<float>(info.height);
        // In vertical writing lineTop is the column's right edge.
        const int cellTop = vertical ? CeilInt(lineTop - lineHeight) : FloorInt(lineTop);
        const int cellBottom = vertical ? CeilInt(lineTop) : FloorInt(lineTop + lineHeight);
        info.rect = VMRect();
        for (int i = info.first; i < info.end;) {
            const wchar_t unit = MergedUnit(i);
            const int count = KRIsHighSurrogate(unit) && i + 1 < info.end ? 2 : 1;
            KRWin32ImeStatus& style = MergedStyle(i);
            const float along = vertical ? style.offsetY : style.offsetX;
            if (vertical) {
                // The glyph is centred across its column.
                const float across = lineTop - lineHeight + (lineHeight - style.lineExtent) / 2.0f;
                style.x += across + style.offsetX;
                style.y += pen + along;
            } else {
                style.x += pen + along;
                style.y += lineTop + static_cast<float>(info.ascent) + style.offsetY;
            }
            pen += along;
            if (unit == kTab && style.advance > 0.0f) {
                // A tab ends at the next multiple of its own width.
                const float step = style.advance;
                const float end = (std::floor((pen + 0.5f) / step) + 1.0f) * step;
                style.advance = end - pen;
                (vertical ? style.height : style.width) = style.advance;
            }
            pen += style.advance;
            const int cellEnd = CeilInt(pen) > cellStart ? CeilInt(pen) : cellStart;
            VMRect cell = vertical ? VMRect(cellTop, cellStart, cellBottom, cellEnd)
                                   : VMRect(cellStart, cellTop, cellEnd, cellBottom);
            for (int k = 0; k < count; k++) {
                KRWin32ImeStatus& s = MergedStyle(i + k);
                s.rect = cell;
                if (k > 0) {
                    s.x = style.x;
                    s.y = style.y;
                }
            }
            cellStart = cellEnd;
            info.rect.Union(cell);
            if (style.width > 0.0f || style.height > 0.0f)
                UnionBox(textRect, style.x, style.y, style.width, style.height);
            i += count;
        }
        if (info.first == info.end) {
            // An empty line has no cells; its band still takes a click, at the pen's start.
            info.rect = vertical ? VMRect(cellTop, cellStart, cellBottom, cellStart)
                                 : VMRect(cellStart, cellTop, cellStart, cellBottom);
        }
        lineTop += vertical ? -lineHeight : lineHeight;
    }
    d.textRect = textRect;
    d.bounds = target && target->IsCreated() ? Clip(textRect, target->GetWidth(), target->GetHeight()) : textRect;
}

namespace {

void CollectClauseLines(const KRArray<KRWin32ImeStatus>& styles, const KRArray<unsigned long>& clauses,
                        const KRArray<unsigned char>& attributes, bool vertical,
                        KRArray<KRWin32ImeClauseLine>& out)
{
    const int length = styles.GetCount();
    int n = 0;
    int first = 0;
    while (first < length) {
        // Clause offsets run 0, c1, ..., length; without them the whole composition is one clause.
        int end = length;
        while (n < clauses.GetCount()) {
            const int next = static_cast<int>(clauses[n]);
            n++;
            if (next > first) {
                end = next < length ? next : length;
                break;
            }
        }
        KRWin32ImeClauseLine line;
        const int attribute = first < attributes.GetCount() ? attributes[first] : ATTR_INPUT;
        line.kind = attribute == ATTR_INPUT ? KRWin32Ime::kUnderlineInput
                    : attribute == ATTR_TARGET_CONVERTED ? KRWin32Ime::kUnderlineTarget
                                                         : KRWin32Ime::kUnderlineConverted;
        VMRect area;
        float edge = -1e30f;
        for (int i = first; i < end; i++) {
            const KRWin32ImeStatus& s = styles[i];
            UnionBox(area, s.x, s.y, s.width, s.height);
            const float e = vertical ? s.x + s.width : s.y + s.height;
            if (e > edge)
                edge = e;
        }
        const int at = FloorInt(edge);
        if (vertical) {
            line.start = VMPoint(at, styles[first].rect.top);
            line.end = VMPoint(at, styles[end - 1].rect.bottom);
        } else {
            line.start = VMPoint(FloorInt(styles[first].x), at);
            line.end = VMPoint(CeilInt(styles[end - 1].x + styles[end - 1].width), at);
        }
        area.Union(VMRect(line.start.x, line.start.y, line.end.x + 2, line.end.y + 2));
        line.area = area;
        out.Add(line);
        first = end;
    }
}

} // namespace

// Room kept around a measured glyph box for the edge pixels the rasteriser may put past it.
constexpr int kInkMargin = 2;

bool KRWin32Ime::CollectDrawn(KRArray<DrawnUnit>& out)
{
    const int length = MergedLength();
    if (!out.SetSize(length))
        return false;
    DrawnUnit* units = out.GetData();
    const KRWin32FontObject* lastObject = nullptr;
    bool haveFont = false;
    const void* face = nullptr;
    for (int i = 0; i < length; i++) {
        const wchar_t unit = MergedUnit(i);
        const KRWin32ImeStatus& style = MergedStyle(i);
        if (!haveFont || style.GetFont() != lastObject) {
            lastObject = style.GetFont();
            haveFont = true;
            face = measures.Find(FontOf(style), data->vertical);
            if (!face)
                return false;
        }
        DrawnUnit& u = units[i];
        u.unit = unit;
        u.face = face;
        u.colour = style.colour;
        u.x = style.x;
        u.y = style.y;
        u.width = style.width;
        u.height = style.height;
        u.cell = RECT{style.rect.left, style.rect.top, style.rect.right, style.rect.bottom};
        u.selected = MergedSelected(i);
        VMRect ink = style.rect;
        if (unit != kCR && unit != kTab && (style.width > 0.0f || style.height > 0.0f)) {
            ink.Union(VMRect(FloorInt(style.x) - kInkMargin, FloorInt(style.y) - kInkMargin,
                             CeilInt(style.x + style.width) + kInkMargin, CeilInt(style.y + style.height) + kInkMargin));
        }
        u.ink = RECT{ink.left, ink.top, ink.right, ink.bottom};
    }
    return true;
}

VMRect KRWin32Ime::ChangedArea(const KRArray<DrawnUnit>& now, const VMRect& composition) const
{
    const int oldCount = drawn.GetCount();
    const int newCount = now.GetCount();
    const int shorter = oldCount < newCount ? oldCount : newCount;
    int head = 0;
    while (head < shorter && drawn[head] == now[head])
        head++;
    int tail = 0;
    while (tail < shorter - head && drawn[oldCount - 1 - tail] == now[newCount - 1 - tail])
        tail++;
    VMRect area;
    auto join = [&](const RECT& r) {
        if (r.right >= r.left && r.bottom >= r.top)
            area.Union(VMRect(r.left, r.top, r.right, r.bottom));
    };
    for (int i = head; i < oldCount - tail; i++)
        join(drawn[i].ink);
    for (int i = head; i < newCount - tail; i++)
        join(now[i].ink);
    area = Offset(area, data->viewOffset);
    area.Union(drawnComposition);
    area.Union(composition);
    return area;
}

void KRWin32Ime::Redraw(bool flag, int64_t value)
{
    if (!owner || !data)
        return;
    KRWin32ImeData& d = *data;
    KRArray<KRWin32ImeClauseLine> clauseLines;
    compositionArea = VMRect();
    targetClauseArea = VMRect();
    if (composing && composition.GetLength() > 0) {
        CollectClauseLines(compositionStyles, clauses, attributes, d.vertical, clauseLines);
        for (int i = 0; i < clauseLines.GetCount(); i++) {
            compositionArea.Union(clauseLines[i].area);
            if (clauseLines[i].kind == kUnderlineTarget)
                targetClauseArea.Union(clauseLines[i].area);
        }
    }
    const bool haveTarget = target && target->IsCreated();
    VMRect drawnNow = Offset(d.textRect, d.viewOffset);
    const VMRect compositionNow = Offset(compositionArea, d.viewOffset);
    drawnNow.Union(compositionNow);
    if (haveTarget)
        drawnNow = Clip(drawnNow, target->GetWidth(), target->GetHeight());
    // What the previous redraw drew is cleared too: glyphs that are gone leave no trace.
    VMRect dirty = drawnNow;
    dirty.Union(d.lastDrawnArea);
    // An owner that keeps the drawing gets only the changed glyphs cleared and drawn again, when the
    // last redraw was of this data, at this offset and direction, and nothing reset its area since.
    KRArray<DrawnUnit> now;
    const bool keeps = haveTarget && StylesMatch() && Request(kRequestKeepsDrawing) != 0 && CollectDrawn(now);
    bool partial = keeps && drawnData == data && SameRect(drawnArea, d.lastDrawnArea) &&
                   drawnView.x == d.viewOffset.x && drawnView.y == d.viewOffset.y && drawnVertical == d.vertical &&
                   drawnByOwner == ownerDraws;
    // Never past what a whole redraw would clear.
    const VMRect changed =
        partial ? Common(Clip(ChangedArea(now, compositionNow), target->GetWidth(), target->GetHeight()), dirty)
                : VMRect();
    d.lastDrawnArea = drawnNow;
    // The drawing below reads the inks of what it draws from the record.
    if (keeps && drawn.Copy(now)) {
        drawnData = data;
        drawnArea = d.lastDrawnArea;
        drawnComposition = compositionNow;
        drawnView = d.viewOffset;
        drawnVertical = d.vertical;
        drawnByOwner = ownerDraws;
    } else {
        partial = false;
        drawnData = nullptr;
        drawn.RemoveAll();
    }
    const VMRect wholeDirty = dirty;
    if (partial)
        dirty = changed;

    if (haveTarget && StylesMatch()) {
        if (Request(kRequestClear, reinterpret_cast<int64_t>(&dirty)) == 0) {
            uint32_t background = 0xFFFFFFFFu;
            Request(kRequestBackground, reinterpret_cast<int64_t>(&background));
            if (dirty.IsSet() && dirty.GetWidth() > 0 && dirty.GetHeight() > 0)
                target->FillRect(dirty.left, dirty.top, dirty.GetWidth(), dirty.GetHeight(), background);
        }
        DrawGlyphs(target->GetDC(), dirty, clauseLines, partial);
    }
    // A partial redraw presents whenever a whole one would, with the area it changed (perhaps none):
    // the flag and the value reach the owner on every redraw.
    if (wholeDirty.IsSet() && wholeDirty.GetWidth() > 0 && wholeDirty.GetHeight() > 0) {
        if (Request(kRequestPresent, value, reinterpret_cast<int64_t>(&dirty), flag ? 1 : 0) == 0 && dirty.IsSet() &&
            dirty.GetWidth() > 0 && dirty.GetHeight() > 0) {
            const RECT area = {dirty.left, dirty.top, dirty.right, dirty.bottom};
            owner->Refresh(&area);
        }
    }
}

// Draws the glyphs of the merged stream that meet the dirty area (window coordinates) into the
// target, then the selection and the composition underlines. A partial redraw picks the glyphs by
// their inks and keeps every pixel it puts inside the dirty area, which holds the same pixels as after
// a whole redraw.
void KRWin32Ime::DrawGlyphs(HDC dc, const VMRect& dirty, const KRArray<KRWin32ImeClauseLine>& clauseLines,
                            bool partial)
{
    if (!dc || (partial && !dirty.IsSet()))
        return;
    KRWin32ImeData& d = *data;
    const int length = MergedLength();
    const VMPoint& view = d.viewOffset;
    // In a partial redraw a cell is cut to the dirty area, and a glyph is drawn when its ink meets it.
    auto cut = [&](const VMRect& cell) { return partial ? Common(cell, dirty) : cell; };
    auto meets = [&](int i, const VMRect& cell) {
        if (!partial)
            return Intersects(cell, dirty);
        const RECT& ink = drawn[i].ink;
        return Intersects(Offset(VMRect(ink.left, ink.top, ink.right, ink.bottom), view), dirty);
    };
    if (ownerDraws) {
        for (int i = 0; i < length; i++) {
            if (MergedSelected(i)) {
                VMRect cell = cut(Offset(MergedStyle(i).rect, view));
                if (cell.IsSet())
                    Request(kRequestSelected, reinterpret_cast<int64_t>(&cell));
            }
        }
    }
    GpGraphics* graphics = nullptr;
    GpStringFormat* format = NewStringFormat(d.vertical);
    GpSolidFill* brush = nullptr;
    // A failed call may leave anything behind in its out argument: only Ok makes the object ours.
    if (format) {
        GpGraphics* madeGraphics = nullptr;
        if (GdipCreateFromHDC(dc, &madeGraphics) == Ok)
            graphics = madeGraphics;
    }
    if (graphics && partial &&
        GdipSetClipRectI(graphics, dirty.left, dirty.top, dirty.GetWidth(), dirty.GetHeight(), CombineModeReplace) !=
            Ok) {
        GdipDeleteGraphics(graphics);
        graphics = nullptr;
    }
    if (graphics) {
        GpSolidFill* madeBrush = nullptr;
        if (GdipCreateSolidFill(0xFFFFFFFFu, &madeBrush) == Ok)
            brush = madeBrush;
    }
    if (brush) {
        FontOnDC fonts(dc, graphics);
        KRWin32ImeMeasureCache::Entry* entry = nullptr;
        const KRWin32FontObject* lastObject = nullptr;
        bool haveFont = false;
        for (int i = 0; i < length;) {
            const wchar_t unit = MergedUnit(i);
            const int count = KRIsHighSurrogate(unit) && i + 1 < length ? 2 : 1;
            KRWin32ImeStatus& style = MergedStyle(i);
            VMRect cell = Offset(style.rect, view);
            const int index = i;
            i += count;
            if (unit == kCR || unit == kTab || !meets(index, cell))
                continue;
            if (!haveFont || style.GetFont() != lastObject) {
                lastObject = style.GetFont();
                haveFont = true;
                entry = measures.Find(FontOf(style), d.vertical);
            }
            const uint32_t code = MergedCode(index, count);
            const KRWin32GlyphMeasure* glyph = entry ? KRWin32ImeMeasureCache::GlyphOf(entry, code) : nullptr;
            const float drawX = glyph ? glyph->drawX : 0.0f;
            const float drawY = glyph ? glyph->drawY : 0.0f;
            GpFont* font = fonts.Select(FontOf(style));
            if (!font)
                continue;
            const COLORREF c = style.colour;
            const ARGB colour = ownerDraws ? 0xFFFFFFFFu
                                           : 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            wchar_t units[2] = {unit, count == 2 ? MergedUnit(index + 1) : wchar_t(0)};
            // The stored box is the glyph's; the string's origin lies back by the box's own offset.
            const RectF at(style.x - drawX - static_cast<float>(view.x), style.y - drawY - static_cast<float>(view.y),
                           0.0f, 0.0f);
            if (GdipSetSolidFillColor(brush, colour) != Ok ||
                GdipDrawString(graphics, units, count, font, &at, format, brush) != Ok)
                continue;
            if (ownerDraws) {
                const KRWin32Font* f = FontOf(style);
                cell = cut(cell);
                if (!cell.IsSet())
                    continue;
                Request(kRequestGlyph, reinterpret_cast<int64_t>(&cell), static_cast<int64_t>(c),
                        f && f->antiAliased ? 1 : 0);
            }
        }
    }
    if (brush)
        GdipDeleteBrush(brush);
    if (graphics)
        GdipDeleteGraphics(graphics);
    if (format)
        GdipDeleteStringFormat(format);
    if (!ownerDraws && target) {
        for (int i = 0; i < length; i++) {
            if (!MergedSelected(i))
                continue;
            const VMRect cell = cut(Clip(Offset(MergedStyle(i).rect, view), target->GetWidth(), target->GetHeight()));
            if (cell.IsSet() && cell.GetWidth() > 0 && cell.GetHeight() > 0)
                target->InvertRect(cell.left, cell.top, cell.GetWidth(), cell.GetHeight());
        }
    }
    for (int n = 0; n < clauseLines.GetCount(); n++) {
        const KRWin32ImeClauseLine& line = clauseLines[n];
        VMPoint start(line.start.x - view.x, line.start.y - view.y);
        VMPoint end(line.end.x - view.x, line.end.y - view.y);
        if (ownerDraws) {
            Request(kRequestUnderline, reinterpret_cast<int64_t>(&start), reinterpret_cast<int64_t>(&end), line.kind,
                    d.vertical ? 1 : 0);
            continue;
        }
        const HPEN pen = line.kind == kUnderlineInput ? dottedPen : line.kind == kUnderlineTarget ? thickPen : thinPen;
        const HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, start.x, start.y, nullptr);
        LineTo(dc, end.x, end.y);
        SelectObject(dc, old);
    }
}

void KRWin32Ime::UpdateCaret()
{
    if (!owner || !data)
        return;
    KRWin32ImeData& d = *data;
    CaretCall(kRequestHideCaret);
    const int length = MergedLength();
    int index = d.caret + compositionCursor;
    if (index > length)
        index = length;
    int before = index - 1;
    if (before >= 1 && KRIsHighSurrogate(MergedUnit(before - 1)))
        before--;
    int x = d.origin.x;
    int y = d.origin.y;
    if (before >= 0 && StylesMatch()) {
        const KRWin32ImeStatus& s = MergedStyle(before);
        const bool afterCR = MergedUnit(before) == kCR;
        if (!d.vertical) {
            x = afterCR ? d.origin.x : s.rect.right;
            y = afterCR ? s.rect.bottom : FloorInt(s.y + s.height - static_cast<float>(s.descent)) - kCaretLength;
        } else {
            x = afterCR ? s.rect.left - kCaretLength : FloorInt(s.x + s.width - static_cast<float>(s.ascent));
            y = afterCR ? d.origin.y : s.rect.bottom + 1;
        }
    }
    CaretCall(kRequestMoveCaret, x - d.viewOffset.x, y - d.viewOffset.y);
    CaretCall(kRequestShowCaret);
}

// Hit test in layout coordinates, line by line in writing order (in vertical writing a column's band
// runs across x and its characters down y). The line is the first whose band holds the point; a
// line the point lies past hands on to the next, so a point between two lines takes the later one.
// A point before the first line or past the last finds none and goes to position 0. Within the line
// the cell holding the point gives its unit (a hit); a point before every cell gives the line's
// first unit, one past every cell its end (before the CR that closes it, so the caret stays on the
// line); one that falls between cells changes nothing. With extend the anchor goes to the position
// and the caret stays: a drag from a press selects from the press to the pointer.
bool KRWin32Ime::SetCaretFromPoint(int x, int y, bool extend)
{
    if (!owner || !data || !StylesMatch())
        return false;
    KRWin32ImeData& d = *data;
    const bool vertical = d.vertical;
    const int k = composition.GetLength();
    const int length = MergedLength();
    const int along = vertical ? y : x;
    auto inBand = [&](const VMRect& r) { return vertical ? x >= r.left && x < r.right : y >= r.top && y < r.bottom; };
    auto pastBand = [&](const VMRect& r) { return vertical ? x < r.left : y >= r.bottom; };

    const KRWin32ImeLineInfo* line = nullptr;
    for (int n = 0; n < d.lines.GetCount(); n++) {
        const KRWin32ImeLineInfo& candidate = d.lines[n];
        // Lines come from a file until the text is laid out: one that does not fit the text ends the search.
        if (candidate.first < 0 || candidate.first > candidate.end || candidate.end > length ||
            !candidate.rect.IsSet())
            break;
        if (inBand(candidate.rect)) {
            line = &candidate;
            break;
        }
        if (pastBand(candidate.rect))
            continue;
        line = n > 0 ? &candidate : nullptr;
        break;
    }

    int position = 0;
    bool hit = false;
    if (line) {
        bool before = true;
        bool after = true;
        for (int i = line->first; i < line->end && !hit; i++) {
            const VMRect& cell = MergedStyle(i).rect;
            const int start = vertical ? cell.top : cell.left;
            const int end = vertical ? cell.bottom : cell.right;
            if (along >= start && along < end) {
                position = i;
                hit = true;
            }
            before = before && along < start;
            after = after && along >= end;
        }
        if (!hit) {
            if (before)
                position = line->first;
            else if (after)
                position = line->end > line->first && MergedUnit(line->end - 1) == kCR ? line->end - 1 : line->end;
            else
                return false;
        }
    }
    if (position > d.caret && position < d.caret + k)
        return false; // inside the composition: the input method owns that part
    const int index = position <= d.caret ? position : position - k;

    if (extend) {
        if (index == d.anchor)
            return hit;
        d.anchor = index;
    } else {
        if (index == d.caret)
            return hit;
        d.caret = index;
        if (d.anchor < 0) {
            d.rememberedColumn = -1;
            UpdateCaret();
            return hit;
        }
        d.anchor = -1;
    }
    Request(kRequestSelection);
    d.rememberedColumn = -1;
    UpdateCaret();
    Redraw(false, 0);
    return hit;
}

void KRWin32Ime::PlaceCandidateWindow()
{
    if (!owner || !data)
        return;
    KRWin32ImmContext context(OwnerHandle());
    if (!context)
        return;
    const VMRect& area = targetClauseArea.IsSet() ? targetClauseArea
                         : compositionArea.IsSet() ? compositionArea
                                                   : data->bounds;
    const VMRect onWindow = Offset(area, data->viewOffset);
    int exclusion[4] = {onWindow.left, onWindow.top, onWindow.right, onWindow.bottom};
    if (ownerDraws)
        Request(kRequestCandidate, reinterpret_cast<int64_t>(exclusion));
    CANDIDATEFORM form = {};
    form.dwIndex = 0;
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos = POINT{0, 0};
    form.rcArea = RECT{exclusion[0], exclusion[1], exclusion[2], exclusion[3]};
    theImmApi.setCandidateWindow(context.Get(), &form);
}
