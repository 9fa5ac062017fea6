#include "foundation/ui/KRWin32Ime.h"

#include <cmath>

#include <objidl.h>
#include <gdiplus.h>

#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32FontApi.h"
#include "foundation/ui/KRWin32ImeDraw.h"
#include "foundation/ui/KRWin32ImmApi.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

using namespace KRWin32ImeDraw;

namespace {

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
