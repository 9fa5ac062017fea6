#include "foundation/ui/KRWin32Ime.h"

#include <cmath>

#include <objidl.h>
#include <gdiplus.h>

#include "foundation/imaging/KRRasterRows.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32ImeDraw.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using namespace KRWin32ImeDraw;

// The string format of both measuring and drawing, so that glyphs land where they were measured.
GpStringFormat* KRWin32ImeDraw::NewStringFormat(bool vertical)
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

HFONT KRWin32ImeDraw::StockFont()
{
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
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
// The largest glyph whose pixels are looked for, and the most areas a redraw that moves pixels
// draws again; past them it draws the changed area whole.
constexpr int kLargestScannedGlyph = 256;
constexpr int kMostMoveAreas = 24;

namespace {

// The GDI+ objects a drawing made, those it could.
void DeleteDrawing(GpSolidFill* brush, GpGraphics* graphics, GpStringFormat* format)
{
    if (brush)
        GdipDeleteBrush(brush);
    if (graphics)
        GdipDeleteGraphics(graphics);
    if (format)
        GdipDeleteStringFormat(format);
}

// Finds which pixels a glyph touches: it draws the glyph as the redraw does, white on black, into
// a scratch buffer at an origin with the same fractions, and bounds what is not black.
class InkScanner {
public:
    explicit InkScanner(bool vertical) : vertical(vertical) {}
    ~InkScanner()
    {
        delete fonts;
        DeleteDrawing(brush, graphics, format);
    }
    InkScanner(const InkScanner&) = delete;
    InkScanner& operator=(const InkScanner&) = delete;

    // The touched pixels relative to the origin rounded down; false when they cannot be told.
    bool Scan(KRWin32Font* font, const wchar_t* units, int count, float originX, float originY,
              const KRWin32GlyphMeasure& glyph, RECT& out)
    {
        const int extent = CeilInt(glyph.width > glyph.height ? glyph.width : glyph.height);
        if (extent < 0 || extent > kLargestScannedGlyph || !Ready())
            return false;
        // The glyph may reach past its measured box by its offsets; the margin takes that in.
        const int pad = extent + 8;
        const int size = 2 * pad + extent;
        const float fractionX = originX - std::floor(originX);
        const float fractionY = originY - std::floor(originY);
        const float atX = static_cast<float>(pad) + fractionX;
        const float atY = static_cast<float>(pad) + fractionY;
        // An origin that cannot carry its fractions here would draw other pixels.
        if (atX - static_cast<float>(pad) != fractionX || atY - static_cast<float>(pad) != fractionY)
            return false;
        GpFont* gpFont = fonts->Select(font);
        if (!gpFont || GdipResetClip(graphics) != Ok)
            return false;
        scratch.FillRect(0, 0, size, size, 0xFF000000u);
        const RectF at(atX, atY, 0.0f, 0.0f);
        if (GdipDrawString(graphics, units, count, gpFont, &at, format, brush) != Ok)
            return false;
        GdiFlush();
        const auto* bits = static_cast<const uint32_t*>(scratch.GetBits());
        const int stride = scratch.GetWidth();
        int left = size;
        int top = size;
        int right = 0;
        int bottom = 0;
        for (int y = 0; y < size; y++) {
            const uint32_t* row = bits + static_cast<ptrdiff_t>(y) * stride;
            for (int x = 0; x < size; x++) {
                if ((row[x] & 0x00FFFFFFu) == 0)
                    continue;
                left = x < left ? x : left;
                right = x + 1 > right ? x + 1 : right;
                top = y < top ? y : top;
                bottom = y + 1;
            }
        }
        if (right == 0) {
            out = RECT{0, 0, 0, 0};
            return true;
        }
        // A glyph that reaches the edge of the scratch may go on past it.
        if (left == 0 || top == 0 || right == size || bottom == size)
            return false;
        out = RECT{left - pad, top - pad, right - pad, bottom - pad};
        return true;
    }

private:
    bool Ready()
    {
        if (fonts)
            return true;
        if (failed)
            return false;
        failed = true;
        const int side = 3 * kLargestScannedGlyph + 16;
        if (!scratch.Create(side, side) || !scratch.GetDC())
            return false;
        format = NewStringFormat(vertical);
        if (!format)
            return false;
        GpGraphics* madeGraphics = nullptr;
        if (GdipCreateFromHDC(scratch.GetDC(), &madeGraphics) != Ok)
            return false;
        graphics = madeGraphics;
        GpSolidFill* madeBrush = nullptr;
        if (GdipCreateSolidFill(0xFFFFFFFFu, &madeBrush) != Ok)
            return false;
        brush = madeBrush;
        fonts = new FontOnDC(scratch.GetDC(), graphics);
        failed = false;
        return true;
    }

    bool vertical;
    bool failed = false;
    KRWin32DIB32 scratch;
    GpStringFormat* format = nullptr;
    GpGraphics* graphics = nullptr;
    GpSolidFill* brush = nullptr;
    FontOnDC* fonts = nullptr;
};

bool SameFraction(float a, float b)
{
    return a - std::floor(a) == b - std::floor(b);
}

// The parts of a that b does not cover, as at most four rectangles.
void AddUncovered(const VMRect& a, const VMRect& b, KRArray<VMRect>& out)
{
    if (!Intersects(a, b)) {
        out.Add(a);
        return;
    }
    if (b.top > a.top)
        out.Add(VMRect(a.left, a.top, a.right, b.top));
    if (b.bottom < a.bottom)
        out.Add(VMRect(a.left, b.bottom, a.right, a.bottom));
    const int top = a.top > b.top ? a.top : b.top;
    const int bottom = a.bottom < b.bottom ? a.bottom : b.bottom;
    if (b.left > a.left)
        out.Add(VMRect(a.left, top, b.left, bottom));
    if (b.right < a.right)
        out.Add(VMRect(b.right, top, a.right, bottom));
}

// The units the two records share at their start (head) and, of the rest, at their end (tail).
template <typename Unit>
void UnchangedEnds(const KRArray<Unit>& before, const KRArray<Unit>& now, int& head, int& tail)
{
    const int oldCount = before.GetCount();
    const int newCount = now.GetCount();
    const int shorter = oldCount < newCount ? oldCount : newCount;
    head = 0;
    while (head < shorter && before[head] == now[head])
        head++;
    tail = 0;
    while (tail < shorter - head && before[oldCount - 1 - tail] == now[newCount - 1 - tail])
        tail++;
}

VMRect FromRECT(const RECT& r)
{
    return VMRect(r.left, r.top, r.right, r.bottom);
}

VMRect Moved(const VMRect& r, int dx, int dy)
{
    return VMRect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

bool Inside(const VMRect& r, const VMRect& bounds)
{
    return r.IsSet() && r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

} // namespace

bool KRWin32Ime::DrawnUnit::MovedFrom(const DrawnUnit& before, int dx, int dy) const
{
    auto rectMoved = [&](const RECT& now, const RECT& was) {
        return now.left == was.left + dx && now.top == was.top + dy && now.right == was.right + dx &&
               now.bottom == was.bottom + dy;
    };
    if (unit != before.unit || face != before.face || colour != before.colour || width != before.width ||
        height != before.height || selected != before.selected || draws != before.draws ||
        !rectMoved(cell, before.cell) || !rectMoved(ink, before.ink))
        return false;
    return !draws || (FloorInt(originX) - FloorInt(before.originX) == dx &&
                      FloorInt(originY) - FloorInt(before.originY) == dy && SameFraction(originX, before.originX) &&
                      SameFraction(originY, before.originY));
}

bool KRWin32Ime::CollectDrawn(KRArray<DrawnUnit>& out)
{
    const int length = MergedLength();
    if (!out.SetSize(length))
        return false;
    DrawnUnit* units = out.GetData();
    const VMPoint& view = data->viewOffset;
    InkScanner scanner(data->vertical);
    const KRWin32FontObject* lastObject = nullptr;
    bool haveFont = false;
    KRWin32ImeMeasureCache::Entry* entry = nullptr;
    for (int i = 0; i < length; i++) {
        const wchar_t unit = MergedUnit(i);
        const KRWin32ImeStatus& style = MergedStyle(i);
        if (!haveFont || style.GetFont() != lastObject) {
            lastObject = style.GetFont();
            haveFont = true;
            entry = measures.Find(FontOf(style), data->vertical);
            if (!entry)
                return false;
        }
        DrawnUnit& u = units[i];
        u.unit = unit;
        u.face = entry;
        u.colour = style.colour;
        u.x = style.x;
        u.y = style.y;
        u.width = style.width;
        u.height = style.height;
        u.cell = RECT{style.rect.left, style.rect.top, style.rect.right, style.rect.bottom};
        u.selected = MergedSelected(i);
        u.draws = false;
        VMRect ink = style.rect;
        if (unit != kCR && unit != kTab && (style.width > 0.0f || style.height > 0.0f)) {
            const int count = KRIsHighSurrogate(unit) && i + 1 < length ? 2 : 1;
            KRWin32GlyphMeasure* glyph = KRWin32ImeMeasureCache::GlyphOf(entry, MergedCode(i, count));
            const float drawX = glyph ? glyph->drawX : 0.0f;
            const float drawY = glyph ? glyph->drawY : 0.0f;
            // As the drawing computes it, so that the fractions are the drawn ones.
            u.originX = style.x - drawX - static_cast<float>(view.x);
            u.originY = style.y - drawY - static_cast<float>(view.y);
            u.draws = true;
            if (glyph && !glyph->inkTried && glyph->known) {
                glyph->inkTried = true;
                const wchar_t pair[2] = {unit, count == 2 ? MergedUnit(i + 1) : wchar_t(0)};
                RECT found = {};
                if (scanner.Scan(FontOf(style), pair, count, u.originX, u.originY, *glyph, found)) {
                    glyph->ink = found;
                    glyph->inkFractionX = u.originX - std::floor(u.originX);
                    glyph->inkFractionY = u.originY - std::floor(u.originY);
                    glyph->inkKnown = true;
                }
            }
            if (glyph && glyph->inkKnown && SameFraction(glyph->inkFractionX, u.originX) &&
                SameFraction(glyph->inkFractionY, u.originY)) {
                const RECT& r = glyph->ink;
                if (r.right > r.left && r.bottom > r.top) {
                    const int x = FloorInt(u.originX) + view.x;
                    const int y = FloorInt(u.originY) + view.y;
                    ink.Union(VMRect(r.left + x, r.top + y, r.right + x, r.bottom + y));
                }
            } else {
                ink.Union(VMRect(FloorInt(style.x) - kInkMargin, FloorInt(style.y) - kInkMargin,
                                 CeilInt(style.x + style.width) + kInkMargin,
                                 CeilInt(style.y + style.height) + kInkMargin));
            }
        }
        u.ink = RECT{ink.left, ink.top, ink.right, ink.bottom};
    }
    return true;
}

VMRect KRWin32Ime::ChangedArea(const KRArray<DrawnUnit>& now, const VMRect& composition) const
{
    const int oldCount = drawn.GetCount();
    const int newCount = now.GetCount();
    int head = 0;
    int tail = 0;
    UnchangedEnds(drawn, now, head, tail);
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

bool KRWin32Ime::PlanMove(const KRArray<DrawnUnit>& now, const VMRect& within, VMRect& source, VMPoint& offset,
                          KRArray<VMRect>& areas) const
{
    const int oldCount = drawn.GetCount();
    const int newCount = now.GetCount();
    int head = 0;
    int tail = 0;
    UnchangedEnds(drawn, now, head, tail);
    // The run just before the unchanged end, moved by the offset of its last unit's cell.
    const int oldEnd = oldCount - tail;
    const int newEnd = newCount - tail;
    if (oldEnd <= head || newEnd <= head)
        return false;
    const int dx = now[newEnd - 1].cell.left - drawn[oldEnd - 1].cell.left;
    const int dy = now[newEnd - 1].cell.top - drawn[oldEnd - 1].cell.top;
    if (dx == 0 && dy == 0)
        return false;
    int moved = 0;
    while (oldEnd - moved > head && newEnd - moved > head &&
           now[newEnd - 1 - moved].MovedFrom(drawn[oldEnd - 1 - moved], dx, dy))
        moved++;
    if (moved == 0)
        return false;
    const int oldMoved = oldEnd - moved;
    const int newMoved = newEnd - moved;
    const VMPoint& view = data->viewOffset;
    VMRect from;
    for (int i = oldMoved; i < oldEnd; i++)
        from.Union(FromRECT(drawn[i].ink));
    from = Offset(from, view);
    const VMRect to = Moved(from, dx, dy);
    const VMRect bounds(0, 0, target->GetWidth(), target->GetHeight());
    if (!Inside(from, bounds) || !Inside(to, bounds))
        return false;

    KRArray<VMRect> found;
    // The changed units, as they were and as they are.
    VMRect changed;
    for (int i = head; i < oldMoved; i++)
        changed.Union(FromRECT(drawn[i].ink));
    for (int i = head; i < newMoved; i++)
        changed.Union(FromRECT(now[i].ink));
    if (changed.IsSet())
        found.Add(Offset(changed, view));
    // What the run leaves behind.
    AddUncovered(from, to, found);
    // Where another unit's pixels meet the moved ones, before or after the move, the pixels that
    // arrive are not those of a whole redraw.
    for (int i = 0; i < oldCount; i++) {
        if (i >= oldMoved && i < oldEnd)
            continue;
        const VMRect r = Moved(Offset(FromRECT(drawn[i].ink), view), dx, dy);
        if (Intersects(r, to))
            found.Add(Common(r, to));
    }
    for (int i = 0; i < newCount; i++) {
        if (i >= newMoved && i < newEnd)
            continue;
        const VMRect r = Offset(FromRECT(now[i].ink), view);
        if (Intersects(r, to))
            found.Add(Common(r, to));
    }
    // Overlapping areas are drawn as one; never past what a whole redraw would clear.
    areas.RemoveAll();
    for (int n = 0; n < found.GetCount(); n++) {
        VMRect area = Common(Clip(found[n], bounds.right, bounds.bottom), within);
        if (!area.IsSet() || area.GetWidth() <= 0 || area.GetHeight() <= 0)
            continue;
        for (int k = 0; k < areas.GetCount();) {
            if (Intersects(areas[k], area)) {
                area.Union(areas[k]);
                areas.RemoveAt(k, 1);
                k = 0;
            } else {
                k++;
            }
        }
        areas.Add(area);
        if (areas.GetCount() > kMostMoveAreas)
            return false;
    }
    source = from;
    offset = VMPoint(dx, dy);
    return true;
}

void KRWin32Ime::MoveTargetPixels(const VMRect& source, const VMPoint& offset)
{
    const int pixelBytes = target->GetBitCount() / 8;
    KRMovePixels(target->GetBits(), static_cast<ptrdiff_t>(target->GetWidth()) * pixelBytes, pixelBytes, source.left,
                 source.top, source.GetWidth(), source.GetHeight(), offset.x, offset.y);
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
    // Glyphs that only moved are moved as pixels when the owner can follow; the rest is drawn
    // again, never past what a whole redraw would clear.
    KRArray<VMRect> areas;
    VMRect moveSource;
    VMPoint moveOffset;
    bool move = partial && !composing && !drawnComposition.IsSet() &&
                PlanMove(now, dirty, moveSource, moveOffset, areas);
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
        areas.RemoveAll();
        partial = false;
        move = false;
        drawnData = nullptr;
        drawn.RemoveAll();
    }
    move = move && Request(kRequestMove, reinterpret_cast<int64_t>(&moveSource),
                           reinterpret_cast<int64_t>(&moveOffset)) != 0;
    if (partial && !move) {
        areas.RemoveAll();
        areas.Add(changed);
    }
    const VMRect wholeDirty = dirty;
    if (!partial)
        areas.Add(dirty);
    if (move)
        MoveTargetPixels(moveSource, moveOffset);

    // What the owner is shown as changed: every area drawn and the pixels moved.
    VMRect shown;
    if (move) {
        shown = moveSource;
        shown.Union(VMRect(moveSource.left + moveOffset.x, moveSource.top + moveOffset.y,
                           moveSource.right + moveOffset.x, moveSource.bottom + moveOffset.y));
    }
    if (haveTarget && StylesMatch()) {
        for (int n = 0; n < areas.GetCount(); n++) {
            VMRect area = areas[n];
            if (Request(kRequestClear, reinterpret_cast<int64_t>(&area)) == 0) {
                uint32_t background = 0xFFFFFFFFu;
                Request(kRequestBackground, reinterpret_cast<int64_t>(&background));
                if (area.IsSet() && area.GetWidth() > 0 && area.GetHeight() > 0)
                    target->FillRect(area.left, area.top, area.GetWidth(), area.GetHeight(), background);
            }
            DrawGlyphs(target->GetDC(), area, clauseLines, partial);
            shown.Union(area);
        }
    } else {
        shown = dirty;
    }
    // A partial redraw presents whenever a whole one would, with the area it changed (perhaps none):
    // the flag and the value reach the owner on every redraw.
    if (wholeDirty.IsSet() && wholeDirty.GetWidth() > 0 && wholeDirty.GetHeight() > 0) {
        if (Request(kRequestPresent, value, reinterpret_cast<int64_t>(&shown), flag ? 1 : 0) == 0 && shown.IsSet() &&
            shown.GetWidth() > 0 && shown.GetHeight() > 0) {
            const RECT area = {shown.left, shown.top, shown.right, shown.bottom};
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
    DeleteDrawing(brush, graphics, format);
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
