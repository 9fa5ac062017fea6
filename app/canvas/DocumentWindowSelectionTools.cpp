// The rectangle, lasso and same-colour selection tools, and the work-mask producers they share with
// the fill tool: the scan fill of a closed pixel chain, the softening of staircase edges and the two
// colour searches. Every producer writes the work mask (the plane after the selection mask) and
// either hands it to ApplyWorkMask or, in combine mode 3, leaves it for the caller to read.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/canvas/PathEdge.h"
#include "app/canvas/SearchRuns.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/DocumentHistoryTools.h"
#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/value/KROutline.h"

namespace {

constexpr int kToolRectangle = 15;
constexpr int kToolLasso = 16;
constexpr int kToolSameColor = 17;
constexpr int kBuildOnly = 3;
constexpr int kOutOfMemory = 2;

// Shift adds, else Alt subtracts, else the new area replaces the selection.
int CombineOf(const TabletStatus& sample)
{
    return sample.shift ? 1 : sample.alt ? 2 : 0;
}

// The outline area of the current selection before any zoom widening; unset without a selection.
VMRect SelectionOutline(const DocumentWindow& d)
{
    if (d.selectedCount <= 0)
        return VMRect();
    const VMRect& b = d.selectionBounds;
    return VMRect(b.left - 1, b.top - 1, b.right + 2, b.bottom + 2);
}

void UniteInto(VMRect& area, const VMRect& other)
{
    if (!other.IsSet())
        return;
    if (!area.IsSet())
        area = other;
    else
        area = RectUnion(area, other);
}

// The history entry of a tool run, null when a redo replays it. The record carries the options the
// tool read, so a redo builds the same area whatever the tool bar shows by then; it takes over the
// lasso points, and deleting the entry frees them with it.
KRHistoryData* BeginToolEntry(DocumentWindow& d, int tool, const TabletStatus& release, KRHeapArray<POINT>* points,
                              int layer, int subLayer, bool fromHistory)
{
    if (fromHistory)
        return nullptr;
    auto* record = new SelectDocumentHistoryProc(&d, release, points);
    record->toolMode = tool;
    record->layer = layer;
    record->subLayer = subLayer;
    record->feather = d.fillBlur;
    record->antialias = tool == kToolRectangle ? 0 : d.fillAntialias;
    record->gridSnap = tool == kToolRectangle ? d.selectGridSnap : 0;
    if (tool == kToolSameColor) {
        record->nonContiguous = d.fillNonContiguous;
        record->allLayers = d.fillUseMerged;
        record->tolerance = d.fillTolerance;
    }
    auto* entry = new KRHistoryData();
    entry->redoSteps.Add(record);
    return entry;
}

// A replay finds the options where the redo record put them back.
void RestoreToolOptions(DocumentWindow& d)
{
    d.fillBlur = d.selectFeather;
    d.fillAntialias = d.selectAntialias;
    d.fillNonContiguous = d.selectNonContiguous;
    d.fillUseMerged = d.selectAllLayers;
    d.fillTolerance = d.selectTolerance;
}

// A selection change never marks the document modified: the selection is not saved in any file.
void EndToolEntry(DocumentWindow& d, KRHistoryData* entry, VMRect redraw)
{
    GrowForZoom(redraw, d.zoom);
    if (redraw.IsSet())
        d.PresentRect(nullptr, &redraw, true, true, false, false, true);
    d.UpdateEditState();
    if (entry)
        d.PushHistory(entry, false);
}

// The redraw area of the rectangle and the lasso: the new area with room for its outline, the old
// outline, and the reach of the feather.
VMRect ShapeRedraw(const DocumentWindow& d, const VMRect& area)
{
    VMRect redraw(area.left - 1, area.top - 1, area.right + 2, area.bottom + 2);
    UniteInto(redraw, SelectionOutline(d));
    if (d.fillBlur > 0) {
        const int grow = (d.fillBlur + 1) / 2;
        redraw = VMRect(redraw.left - grow, redraw.top - grow, redraw.right + grow, redraw.bottom + grow);
    }
    return redraw;
}

// One change of the C and D counts of a scan-fill row at column x.
struct RowEvent {
    int32_t x;
    int8_t crossings;
    int8_t inside;
};

// ---- Reading the searched pixels -------------------------------------------------------------------

// The similarity test of the colour searches, decided once per search. A nearly black colour that is
// not nearly transparent is compared raw on all four channels: premultiplied, every dark pixel would
// collapse towards black whatever its alpha. Every other colour is compared premultiplied on R, G
// and B, transparent only matching transparent. Both forms are KRPixel64::IsSimilar's rules, kept
// inline here because they run once per pixel.
// |value - reference| <= tolerance without a branch: the difference shifted by the tolerance lies in
// 0 .. 2 x tolerance exactly when it is within it (a negative one wraps to a large unsigned).
inline bool Within(int value, int reference, int tolerance)
{
    return unsigned(value - reference + tolerance) <= unsigned(2 * tolerance);
}

struct RawRule {
    int r, g, b, a, tolerance;
    bool Similar(const KRPixel64& p) const
    {
        return Within(p.r, r, tolerance) & Within(p.g, g, tolerance) & Within(p.b, b, tolerance) &
               Within(p.a, a, tolerance);
    }
};

struct PremultipliedRule {
    int r, g, b;
    bool transparent;
    int tolerance;
    bool Similar(const KRPixel64& p) const
    {
        const uint32_t alpha = p.a;
        return ((p.a == 0) == transparent) & Within(int(alpha * p.r / 65280u), r, tolerance) &
               Within(int(alpha * p.g / 65280u), g, tolerance) & Within(int(alpha * p.b / 65280u), b, tolerance);
    }
};

// Premultiplies one channel on the 65280 scale, kept to 16 bits.
int Premultiply(int alpha, int channel)
{
    return int((uint32_t(alpha) * uint32_t(channel) / 65280u) & 0xFFFF);
}

// The pixels a search reads, row by row without a tile lookup per pixel. The canvas is cut into
// bands of rows that the same tiles cover; each band is a list of segments that covers the full
// width, a segment lying in one tile or in a gap between tiles (transparent). The composite image is
// one band of one segment.
class SearchSource {
public:
    struct Span {
        int left;
        int right;               // exclusive
        const KRPixel64* pixels; // pixels[x - left]; null for a gap
    };

    // False when the object holds no pixels or the tables cannot be made.
    bool Open(DocumentWindow& d, int layer, int subLayer, bool allLayers)
    {
        width = d.width;
        height = d.height;
        if (allLayers) {
            if (!d.composite)
                return false;
            return AddTile(d.composite, VMRect(0, 0, width, height), width) && BuildBands();
        }
        if (layer < 0 || layer >= d.layers.GetCount())
            return false;
        LayerObject* object = d.layers[layer];
        if (subLayer >= 0)
            object = object->GetSubLayer(subLayer);
        if (!object || !object->HasPixels())
            return false;
        auto* raster = dynamic_cast<LayerObjectDraw*>(object);
        if (!raster || !raster->SwapIn(false))
            return false;
        for (int i = 0; i < raster->GetTileCount(); i++) {
            const ImageBlock* tile = raster->GetTile(i);
            if (tile->HasPixels() && !AddTile(tile->pixels, tile->rect, tile->GetWidth()))
                return false;
        }
        return BuildBands();
    }

    // The segment holding column x of row y (both inside the canvas).
    Span At(int x, int y) const
    {
        const Band& band = bands[bandOfRow[y]];
        int lo = band.first, hi = band.first + band.count - 1;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (segments[mid].left <= x)
                lo = mid;
            else
                hi = mid - 1;
        }
        const Segment& s = segments[lo];
        Span span{s.left, s.right, nullptr};
        if (s.tile >= 0) {
            const Tile& t = tiles[s.tile];
            span.pixels = t.pixels + static_cast<ptrdiff_t>(y - t.top) * t.stride + (s.left - t.left);
        }
        return span;
    }

    KRPixel64 Pixel(int x, int y) const
    {
        const Span s = At(x, y);
        return s.pixels ? s.pixels[x - s.left] : KRPixel64{0, 0, 0, 0};
    }

private:
    // A tile cut to the canvas; pixels points at its (left, top).
    struct Tile {
        const KRPixel64* pixels;
        int left, top, right, bottom;
        int stride;
    };
    struct Segment {
        int left, right;
        int tile; // -1: a gap
    };
    struct Band {
        int first, count;
    };

    bool AddTile(const KRPixel64* pixels, const VMRect& rect, int stride)
    {
        const VMRect cut = RectIntersection(rect, VMRect(0, 0, width, height));
        if (cut.GetWidth() <= 0 || cut.GetHeight() <= 0)
            return true;
        const KRPixel64* origin = pixels + static_cast<ptrdiff_t>(cut.top - rect.top) * stride + (cut.left - rect.left);
        Tile t{origin, cut.left, cut.top, cut.right, cut.bottom, stride};
        return tiles.Add(t) >= 0;
    }

    bool BuildBands()
    {
        KRArray<int> edges;
        if (edges.Add(0) < 0 || edges.Add(height) < 0)
            return false;
        for (int i = 0; i < tiles.GetCount(); i++) {
            if (edges.Add(tiles[i].top) < 0 || edges.Add(tiles[i].bottom) < 0)
                return false;
        }
        std::sort(edges.GetData(), edges.GetData() + edges.GetCount());
        const int edgeCount = int(std::unique(edges.GetData(), edges.GetData() + edges.GetCount()) - edges.GetData());
        if (!bandOfRow.SetSize(height))
            return false;
        KRArray<int> covering;
        for (int e = 0; e + 1 < edgeCount; e++) {
            const int top = edges[e], bottom = edges[e + 1];
            covering.SetSize(0);
            for (int i = 0; i < tiles.GetCount(); i++) {
                if (tiles[i].top <= top && tiles[i].bottom >= bottom && covering.Add(i) < 0)
                    return false;
            }
            std::sort(covering.GetData(), covering.GetData() + covering.GetCount(),
                      [&](int a, int b) { return tiles[a].left < tiles[b].left; });
            Band band{segments.GetCount(), 0};
            int x = 0;
            for (int k = 0; k < covering.GetCount(); k++) {
                const Tile& t = tiles[covering[k]];
                if (t.right <= x)
                    continue; // overlapping tiles: the first one read wins
                if (t.left > x && segments.Add(Segment{x, t.left, -1}) < 0)
                    return false;
                if (segments.Add(Segment{std::max(x, t.left), t.right, covering[k]}) < 0)
                    return false;
                x = t.right;
            }
            if (x < width && segments.Add(Segment{x, width, -1}) < 0)
                return false;
            band.count = segments.GetCount() - band.first;
            const int index = bands.Add(band);
            if (index < 0)
                return false;
            for (int y = top; y < bottom; y++)
                bandOfRow[y] = index;
        }
        return true;
    }

    int width = 0;
    int height = 0;
    KRArray<Tile> tiles;
    KRArray<Segment> segments;
    KRArray<Band> bands;
    KRArray<int> bandOfRow;
};

// The state one search shares with its row loops.
struct Search {
    DocumentWindow& d;
    SearchSource source;
    uint8_t* work = nullptr;
    const uint8_t* selection = nullptr; // set only when the search is limited to the selection
    int width = 0;
    int height = 0;

    explicit Search(DocumentWindow& document) : d(document) {}
    uint8_t* WorkRow(int y) const { return work + static_cast<size_t>(y) * width; }
    bool Selected(int x, int y) const { return !selection || selection[static_cast<size_t>(y) * width + x] != 0; }
};

// Starts a search: -1 when nothing can be searched, else 0 with the source open and the similarity
// rule of the start pixel chosen (raw set when the raw rule applies).
int OpenSearch(Search& s, int layer, int subLayer, const TabletStatus& start, bool allLayers, int combine,
               int tolerance, RawRule& raw, PremultipliedRule& premultiplied, bool& useRaw)
{
    DocumentWindow& d = s.d;
    if (!d.selectionMask || d.width <= 0 || d.height <= 0)
        return -1;
    const int x = start.position.x, y = start.position.y;
    if (x < 0 || y < 0 || x >= d.width || y >= d.height)
        return -1;
    if (!s.source.Open(d, layer, subLayer, allLayers))
        return -1;
    s.width = d.width;
    s.height = d.height;
    s.work = d.selectionMask + d.maskPlaneSize;
    if (combine == kBuildOnly && d.selectedCount > 0)
        s.selection = d.selectionMask;
    const KRPixel64 p = s.source.Pixel(x, y);
    const int r = Premultiply(p.a, p.r), g = Premultiply(p.a, p.g), b = Premultiply(p.a, p.b);
    useRaw = r < 0x200 && g < 0x200 && b < 0x200 && p.a >= 0x200;
    d.sameColorReference = useRaw ? p : KRPixel64{uint16_t(r), uint16_t(g), uint16_t(b), p.a};
    raw = RawRule{p.r, p.g, p.b, p.a, tolerance};
    premultiplied = PremultipliedRule{r, g, b, p.a == 0, tolerance};
    return 0;
}

// The rule's answer for the last pixel value it was asked about: pictures hold long runs of equal
// pixels, and an equal pixel gets the same answer. It starts from the transparent pixel of a gap.
template <class Rule>
struct RememberingRule {
    explicit RememberingRule(const Rule& r) : rule(r), raw(0), result(r.Similar(KRPixel64{0, 0, 0, 0})) {}
    bool Similar(const KRPixel64* p)
    {
        const uint64_t v = RawPixel(p);
        if (v != raw) {
            raw = v;
            result = rule.Similar(*p);
        }
        return result;
    }
    // Leading pixels of p[0 .. n) the rule takes, runs of equal pixels in whole vectors.
    int Run(const KRPixel64* p, int n)
    {
        int i = 0;
        while (i < n) {
            if (!Similar(p + i))
                return i;
            i += 1 + EqualPixelRun(p + i + 1, n - i - 1, raw);
        }
        return n;
    }
    // The same from p[0] down to p[1 - n].
    int RunBack(const KRPixel64* p, int n)
    {
        int i = 0;
        while (i < n) {
            if (!Similar(p - i))
                return i;
            i += 1 + EqualPixelRunBack(p - i - 1, n - i - 1, raw);
        }
        return n;
    }

    const Rule rule;
    uint64_t raw;
    bool result;
};

// Every byte of the area 255 or 0, runs of equal pixels answered and written at once.
template <class Rule>
void MarkRows(Search& s, const Rule& ruleIn, const VMRect& area)
{
    RememberingRule<Rule> rule(ruleIn);
    const bool gapSimilar = rule.result;
    for (int y = area.top; y < area.bottom; y++) {
        uint8_t* row = s.WorkRow(y);
        const uint8_t* limit = s.selection ? s.selection + static_cast<size_t>(y) * s.width : nullptr;
        int x = area.left;
        while (x < area.right) {
            const SearchSource::Span span = s.source.At(x, y);
            const int end = std::min(span.right, area.right);
            if (!span.pixels) {
                std::memset(row + x, gapSimilar ? 255 : 0, end - x);
            } else {
                const KRPixel64* p = span.pixels - span.left;
                for (int i = x; i < end;) {
                    const bool similar = rule.Similar(p + i);
                    const int n = 1 + EqualPixelRun(p + i + 1, end - i - 1, rule.raw);
                    std::memset(row + i, similar ? 255 : 0, n);
                    i += n;
                }
            }
            if (limit) {
                for (int i = x; i < end; i++)
                    if (!limit[i])
                        row[i] = 0;
            }
            x = end;
        }
    }
}

// The pixels the contiguous search takes in one step: its unset bytes are counted no further ahead,
// so that a colour run ending early does not pay for the whole free row beyond it.
constexpr int kRunChunk = 128;

// One entry of the contiguous search's stack: the columns left .. right of row y are filled, and row
// y + dy beside them is still to be searched.
struct PendingSpan {
    int32_t y, left, right, dy;
};

// The stack of pending spans: an array in the work plane, continued in a growable list when more
// spans are pending than the array holds.
class SpanStack {
public:
    SpanStack(PendingSpan* store, int capacity) : store(store), capacity(capacity) {}

    bool Push(const PendingSpan& span)
    {
        if (count < capacity && spill.GetCount() == 0) {
            store[count++] = span;
            return true;
        }
        return spill.Add(span) >= 0;
    }

    bool Pop(PendingSpan& span)
    {
        if (spill.GetCount() > 0) {
            span = spill[spill.GetCount() - 1];
            spill.SetSize(spill.GetCount() - 1);
            return true;
        }
        if (count == 0)
            return false;
        span = store[--count];
        return true;
    }

private:
    PendingSpan* store;
    int capacity;
    int count = 0;
    KRArray<PendingSpan> spill;
};

// The contiguous search proper: a scan-line fill that keeps a stack of filled spans whose rows above
// or below are still to be searched, filling each run of passing pixels it meets there at once.
// A pixel passes when its work-mask byte is unset, its colour is similar and, when limited, it is
// selected. Bytes outside the extent still hold whatever an earlier operation left there: the extent
// grows to each pixel before it is looked at, which clears the strip it gains, so it ends as the
// bounding box of the filled pixels and their four neighbours.
template <class Rule, bool Limited>
class Flood {
public:
    Flood(Search& s, const Rule& rule)
        : s(s), d(s.d), extent(s.d.workMaskExtent), rule(rule), gapSimilar(this->rule.result)
    {
    }

    int Run(int x, int y)
    {
        if (!PassesAt(x, y))
            return 0;
        const size_t room = ImageBuffer::GetWorkPlaneBytes(s.width, s.height) / sizeof(PendingSpan);
        const int capacity = int(std::min<int64_t>(int64_t(s.width) * 2, int64_t(room)));
        SpanStack stack(reinterpret_cast<PendingSpan*>(d.workPlane), capacity);
        if (!Push(stack, y, x, x, 1) || !Push(stack, y + 1, x, x, -1))
            return kOutOfMemory;
        PendingSpan span;
        while (stack.Pop(span)) {
            const int row = span.y + span.dy;
            const int x1 = span.left, x2 = span.right, dy = span.dy;
            if (row < extent.top || row >= extent.bottom)
                d.ExtendWorkMaskExtent(x1, row);
            int next = x1;
            const int left = FillLeft(x1, row);
            if (left <= x1) {
                if (left < x1 && !Push(stack, row, left, x1 - 1, -dy))
                    return kOutOfMemory;
                next = FillRight(x1 + 1, row);
                if (!PushFilled(stack, row, left, next, x2, dy))
                    return kOutOfMemory;
            }
            for (;;) {
                next = Skip(next + 1, x2, row);
                if (next > x2)
                    break;
                const int start = next;
                next = FillRight(start, row);
                if (!PushFilled(stack, row, start, next, x2, dy))
                    return kOutOfMemory;
            }
        }
        return 0;
    }

private:
    bool Push(SpanStack& stack, int y, int left, int right, int dy)
    {
        if (y + dy < 0 || y + dy >= s.height)
            return true;
        return stack.Push(PendingSpan{y, left, right, dy});
    }

    // The run left .. end - 1 of row y was filled below the span x1 .. x2 of the row it was reached
    // from: the next row on is to be searched, and so is the row back where the run overhangs.
    bool PushFilled(SpanStack& stack, int y, int left, int end, int x2, int dy)
    {
        if (!Push(stack, y, left, end - 1, dy))
            return false;
        return end <= x2 + 1 || Push(stack, y, x2 + 1, end - 1, -dy);
    }

    bool Selected(int x, int y) const { return !Limited || s.Selected(x, y); }

    // Pixel (x, y) inside the extent passes.
    bool PassesAt(int x, int y)
    {
        if (s.WorkRow(y)[x] != 0 || !Selected(x, y))
            return false;
        const SearchSource::Span span = s.source.At(x, y);
        return span.pixels ? rule.Similar(span.pixels + (x - span.left)) : gapSimilar;
    }

    // Fills from x leftward while the pixels pass; returns the leftmost one filled, x + 1 for none.
    // Inside the extent whole runs are taken at once; beyond it the extent grows a column at a time.
    int FillLeft(int x, int y)
    {
        uint8_t* row = s.WorkRow(y);
        const uint8_t* selection = Limited ? s.selection + static_cast<size_t>(y) * s.width : nullptr;
        while (x >= extent.left) {
            const SearchSource::Span span = s.source.At(x, y);
            const int start = std::max(std::max(span.left, extent.left), x + 1 - kRunChunk);
            int n = ZeroRunBack(row + x, x - start + 1);
            if (Limited)
                n = NonZeroRunBack(selection + x, n);
            const int run = span.pixels ? rule.RunBack(span.pixels + (x - span.left), n) : gapSimilar ? n : 0;
            std::memset(row + x - run + 1, 255, run);
            x -= run;
            if (x >= start)
                return x + 1;
        }
        SearchSource::Span span{0, 0, nullptr};
        for (; x >= 0; x--) {
            if (x < extent.left)
                d.ExtendWorkMaskExtent(x, y);
            if (x < span.left || x >= span.right)
                span = s.source.At(x, y);
            const bool similar = span.pixels ? rule.Similar(span.pixels + (x - span.left)) : gapSimilar;
            if (row[x] != 0 || !Selected(x, y) || !similar)
                break;
            row[x] = 255;
        }
        return x + 1;
    }

    // Passing pixels from x on up to end; inside the extent they must be unset, beyond it the bytes
    // are cleared before they are filled.
    int PassingRun(int x, int y, int end, bool inside)
    {
        const uint8_t* row = s.WorkRow(y);
        const uint8_t* selection = Limited ? s.selection + static_cast<size_t>(y) * s.width : nullptr;
        int i = x;
        while (i < end) {
            const SearchSource::Span span = s.source.At(i, y);
            const int stop = std::min(std::min(span.right, end), i + kRunChunk);
            int n = inside ? ZeroRun(row + i, stop - i) : stop - i;
            if (Limited)
                n = NonZeroRun(selection + i, n);
            const int run = span.pixels ? rule.Run(span.pixels + (i - span.left), n) : gapSimilar ? n : 0;
            i += run;
            if (i < stop)
                break;
        }
        return i - x;
    }

    // Fills from x rightward while the pixels pass; returns the first column not filled.
    int FillRight(int x, int y)
    {
        uint8_t* row = s.WorkRow(y);
        if (x < extent.right) {
            const int n = PassingRun(x, y, extent.right, true);
            std::memset(row + x, 255, n);
            x += n;
            if (x < extent.right)
                return x;
        }
        if (x >= s.width)
            return x;
        const int n = PassingRun(x, y, s.width, false);
        d.ExtendWorkMaskExtent(std::min(x + n, s.width - 1), y);
        std::memset(row + x, 255, n);
        return x + n;
    }

    // The first passing pixel of x .. x2 (inside the extent), x2 + 1 for none.
    int Skip(int x, int x2, int y)
    {
        const uint8_t* row = s.WorkRow(y);
        while (x <= x2) {
            x += NonZeroRun(row + x, x2 + 1 - x);
            if (x > x2 || PassesAt(x, y))
                break;
            x++;
        }
        return x;
    }

    Search& s;
    DocumentWindow& d;
    VMRect& extent;
    RememberingRule<Rule> rule;
    const bool gapSimilar;
};

} // namespace

int DocumentWindow::SelectRectangle(const TabletStatus& sample, bool fromHistory)
{
    if (fromHistory)
        RestoreToolOptions(*this);
    TabletStatus release = sample;
    // With the grid option the corners are grid lines, so the release moves to its grid point. A redo
    // gets the release as the live run snapped it, and the option the live run had, whatever the tool
    // bar and the grid show by then.
    if (!fromHistory)
        selectGridSnap = GridSnapOption() ? 1 : 0;
    const bool grid = selectGridSnap != 0;
    VMPoint snapped;
    if (grid && !fromHistory && SnapToGrid(snapped, release.position)) {
        release.position = snapped;
        release.x = snapped.x + 0.5f;
        release.y = snapped.y + 0.5f;
        release.windowPosition = CanvasToWindow(release.x, release.y);
    }
    const int ax = pressSample.position.x, ay = pressSample.position.y;
    const int px = release.position.x, py = release.position.y;
    int left, top, right, bottom;
    if (release.ctrl) {
        const int side = std::max(std::abs(px - ax), std::abs(py - ay));
        left = px < ax ? ax - side : ax;
        right = px < ax ? ax : ax + side;
        top = py < ay ? ay - side : ay;
        bottom = py < ay ? ay : ay + side;
    } else {
        left = std::min(ax, px);
        right = std::max(ax, px);
        top = std::min(ay, py);
        bottom = std::max(ay, py);
    }
    // Without the grid the pixel under the pointer belongs to the rectangle.
    if (!grid) {
        right++;
        bottom++;
    }
    if (left == right && top == bottom)
        return 0;
    const VMRect area = RectIntersection(VMRect(left, top, right, bottom), VMRect(0, 0, width, height));
    VMRect redraw = ShapeRedraw(*this, area);
    KRHistoryData* entry =
        BeginToolEntry(*this, kToolRectangle, release, nullptr, currentLayer, strokeSubLayer, fromHistory);
    const int error = FillWorkRect(&area, fillBlur, CombineOf(release), entry);
    if (error) {
        delete entry;
        return error;
    }
    EndToolEntry(*this, entry, redraw);
    return 0;
}

// The points join into a closed pixel chain: the closing segment first, then each segment in order,
// none repeating the pixel the chain already ends with; the chain then ends where it started, and
// that repeated pixel goes. Once the record is made it owns the points (a redo replays them), so the
// caller frees them only after a result of -1.
int DocumentWindow::SelectLasso(const TabletStatus& release, KRHeapArray<POINT>* points, bool fromHistory)
{
    if (fromHistory)
        RestoreToolOptions(*this);
    if (!points || points->GetCount() < 2)
        return -1;
    const int n = points->GetCount();
    const POINT* p = points->GetData();
    VMClassArray<VMPoint> chain;
    KRAddLinePoints(&chain, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y, true);
    for (int i = 0; i + 1 < n; i++)
        KRAddLinePoints(&chain, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, false);
    if (chain.count > 0)
        chain.SetCount(chain.count - 1);
    const int count = chain.count;
    if (count <= 2)
        return -1;
    const VMPoint* c = chain.GetData();
    VMRect box(c[0].x, c[0].y, c[0].x + 1, c[0].y + 1);
    for (int i = 1; i < count; i++)
        box = RectUnion(box, VMRect(c[i].x, c[i].y, c[i].x + 1, c[i].y + 1));
    const VMRect area = RectIntersection(box, VMRect(0, 0, width, height));
    VMRect redraw = ShapeRedraw(*this, area);
    KRHistoryData* entry = BeginToolEntry(*this, kToolLasso, release, fromHistory ? nullptr : points, currentLayer,
                                          strokeSubLayer, fromHistory);
    const int error = FillWorkPolygon(count, c, fillAntialias != 0, fillBlur, CombineOf(release), entry);
    if (error) {
        delete entry;
        return error;
    }
    EndToolEntry(*this, entry, redraw);
    return 0;
}

// A search that finds nothing to search (-1) ends the tool quietly with nothing recorded.
int DocumentWindow::SelectSameColor(int layer, int subLayer, const TabletStatus& release, bool fromHistory)
{
    if (fromHistory)
        RestoreToolOptions(*this);
    const int tolerance = fillTolerance * 65280 / 100;
    const int combine = CombineOf(release);
    VMRect redraw = SelectionOutline(*this);
    KRHistoryData* entry = BeginToolEntry(*this, kToolSameColor, release, nullptr, layer, subLayer, fromHistory);
    const int result =
        fillNonContiguous
            ? MarkSimilarColor(layer, subLayer, release, nullptr, tolerance, fillAntialias != 0, fillUseMerged != 0,
                               fillBlur, combine, entry)
            : FloodSimilarColor(layer, subLayer, release, tolerance, fillAntialias != 0, fillUseMerged != 0, fillBlur,
                                combine, entry);
    if (result != 0) {
        delete entry;
        return result == -1 ? 0 : result;
    }
    UniteInto(redraw, SelectionOutline(*this));
    EndToolEntry(*this, entry, redraw);
    return 0;
}

// Pixel x of a row is set when the runs covering it (D) or the crossing runs wholly to its left (C)
// are odd, tested bitwise as (C | D) & 1: outline pixels are thus always selected, and a pixel on a
// crossing run's last column counts once from either side.
int DocumentWindow::FillWorkPolygon(int count, const VMPoint* points, bool antialias, int feather, int combine,
                                    KRHistoryData* entry)
{
    if (!selectionMask || count <= 2 || !points)
        return 0;
    const OutlineShape shape = MeasureOutline(points, count);
    const int top = shape.top, direction = shape.direction;
    if (direction == 0)
        return 0;
    const int x0 = std::max(0, shape.minX), x1 = std::min(shape.maxX, width - 1);
    const int y0 = std::max(0, shape.minY), y1 = std::min(shape.maxY, height - 1);
    uint8_t* work = selectionMask + maskPlaneSize;
    if (x0 <= x1 && y0 <= y1)
        ClearWorkMask(x0, y0, x1 + 1, y1 + 1);
    KRArray<PathEdge> runs;
    KRArray<RowEvent> events;
    // Without the index (no memory for it) each row walks the whole chain, more slowly.
    PathEdgeIndex index;
    if (x0 <= x1)
        index.Build(points, count, top, direction, y0, y1, false);
    for (int k = y0; k <= y1 && x0 <= x1; k++) {
        if (!BuildPathEdges(runs, points, count, top, direction, k, false, &index))
            return kOutOfMemory;
        events.SetSize(0);
        for (int i = 0; i < runs.GetCount(); i++) {
            const PathEdge& run = runs[i];
            if (events.Add(RowEvent{run.first, 0, 1}) < 0 ||
                events.Add(RowEvent{run.last + 1, int8_t(run.turning ? 0 : 1), -1}) < 0)
                return kOutOfMemory;
        }
        std::stable_sort(events.GetData(), events.GetData() + events.GetCount(),
                         [](const RowEvent& a, const RowEvent& b) { return a.x < b.x; });
        uint8_t* row = work + static_cast<size_t>(k) * width;
        int crossings = 0, inside = 0, e = 0;
        int x = x0;
        while (x <= x1) {
            while (e < events.GetCount() && events[e].x <= x) {
                crossings += events[e].crossings;
                inside += events[e].inside;
                e++;
            }
            const int end = e < events.GetCount() ? std::min(events[e].x, x1 + 1) : x1 + 1;
            if ((crossings | inside) & 1)
                std::memset(row + x, 255, end - x);
            x = end;
        }
    }
    const VMRect filled(x0, y0, x1 + 1, y1 + 1);
    if (antialias)
        SmoothWorkMaskEdges(filled);
    if (combine == kBuildOnly)
        return 0;
    return ApplyWorkMask(filled, feather, combine, entry);
}

// For each corner pair of directions (a, b) the contribution of the unset byte comes from the full
// neighbours around it; a step of one pixel gives 50 (127), the first and second pixel beside a step
// of two give 75 and 25 (191 and 63). Bytes this pass writes are never 255, so the pass may run in
// place in any order.
void DocumentWindow::SmoothWorkMaskEdges(const VMRect& rect)
{
    if (!selectionMask)
        return;
    const VMRect r = RectIntersection(rect, VMRect(0, 0, width, height));
    uint8_t* work = selectionMask + maskPlaneSize;
    auto full = [&](int x, int y) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom &&
               work[static_cast<size_t>(y) * width + x] == 255;
    };
    // Left, up, right, down; the pairs (a, b) are (left, up), (down, left), (right, down), (up, right).
    static const int kDx[4] = {-1, 0, 1, 0};
    static const int kDy[4] = {0, -1, 0, 1};
    static const int kPairs[4][2] = {{0, 1}, {3, 0}, {2, 3}, {1, 2}};
    for (int y = r.top; y < r.bottom; y++) {
        uint8_t* row = work + static_cast<size_t>(y) * width;
        for (int x = r.left; x < r.right; x++) {
            if (row[x] == 255)
                continue;
            if (!full(x - 1, y) && !full(x + 1, y) && !full(x, y - 1) && !full(x, y + 1))
                continue;
            auto at = [&](int dx, int dy) { return full(x + dx, y + dy); };
            int best = 0;
            for (const auto& pair : kPairs) {
                const int ax = kDx[pair[0]], ay = kDy[pair[0]], bx = kDx[pair[1]], by = kDy[pair[1]];
                const bool a1 = at(ax, ay), b1 = at(bx, by);
                int c = 0;
                if (a1 && b1) {
                    const bool first = at(ax - bx, ay - by) && !at(-2 * bx, -2 * by);
                    const bool second = at(bx - ax, by - ay) && !at(-2 * ax, -2 * ay);
                    c = first || second ? 75 : 50;
                } else if (a1) {
                    if (at(ax + bx, ay + by) && at(2 * bx, 2 * by))
                        c = at(-bx, -by) ? 50 : 25;
                } else if (b1 && at(ax + bx, ay + by) && at(2 * ax, 2 * ay)) {
                    c = at(-ax, -ay) ? 50 : 25;
                }
                best = std::max(best, c);
            }
            if (best > 0)
                row[x] = static_cast<uint8_t>(best * 255 / 100);
        }
    }
}

int DocumentWindow::MarkSimilarColor(int layer, int subLayer, const TabletStatus& start, const VMRect* area,
                                     int tolerance, bool antialias, bool allLayers, int feather, int combine,
                                     KRHistoryData* entry)
{
    Search s(*this);
    RawRule raw;
    PremultipliedRule premultiplied;
    bool useRaw = false;
    if (OpenSearch(s, layer, subLayer, start, allLayers, combine, tolerance, raw, premultiplied, useRaw) != 0)
        return -1;
    if (!s.Selected(start.position.x, start.position.y))
        return -1;
    const VMRect canvas(0, 0, width, height);
    const VMRect a = area ? RectIntersection(*area, canvas) : canvas;
    // MarkRows writes every byte of the area, 0 or 255, which clears it in the same pass.
    workMaskExtent = a;
    if (a.GetWidth() > 0 && a.GetHeight() > 0) {
        if (useRaw)
            MarkRows(s, raw, a);
        else
            MarkRows(s, premultiplied, a);
    }
    if (antialias)
        SmoothWorkMaskEdges(a);
    if (combine == kBuildOnly)
        return 0;
    return ApplyWorkMask(a, feather, combine, entry);
}

// A scan-line seed fill that clears the work mask lazily: only the rectangle around the pixels it
// visits (workMaskExtent) is ever cleared, which the fill tool then reads. The pending spans live in the work
// plane; a start pixel outside the selection in mode 3 simply marks nothing.
int DocumentWindow::FloodSimilarColor(int layer, int subLayer, const TabletStatus& start, int tolerance,
                                      bool antialias, bool allLayers, int feather, int combine, KRHistoryData* entry)
{
    Search s(*this);
    RawRule raw;
    PremultipliedRule premultiplied;
    bool useRaw = false;
    if (!workPlane ||
        OpenSearch(s, layer, subLayer, start, allLayers, combine, tolerance, raw, premultiplied, useRaw) != 0)
        return -1;
    const int x = start.position.x, y = start.position.y;
    workMaskExtent = VMRect(x, y, x + 1, y + 1);
    s.WorkRow(y)[x] = 0;
    int error;
    if (s.selection) {
        error = useRaw ? Flood<RawRule, true>(s, raw).Run(x, y)
                       : Flood<PremultipliedRule, true>(s, premultiplied).Run(x, y);
    } else {
        error = useRaw ? Flood<RawRule, false>(s, raw).Run(x, y)
                       : Flood<PremultipliedRule, false>(s, premultiplied).Run(x, y);
    }
    if (error)
        return error;
    if (antialias)
        SmoothWorkMaskEdges(workMaskExtent);
    if (combine == kBuildOnly)
        return 0;
    return ApplyWorkMask(workMaskExtent, feather, combine, entry);
}

// The strips are cleared before the extent takes them in, columns first so that the rows added next
// span the new width.
void DocumentWindow::ExtendWorkMaskExtent(int x, int y)
{
    x = std::max(0, std::min(x, width - 1));
    y = std::max(0, std::min(y, height - 1));
    VMRect& e = workMaskExtent;
    if (x < e.left) {
        ClearWorkMask(x, e.top, e.left, e.bottom);
        e.left = x;
    } else if (x >= e.right) {
        ClearWorkMask(e.right, e.top, x + 1, e.bottom);
        e.right = x + 1;
    }
    if (y < e.top) {
        ClearWorkMask(e.left, y, e.right, e.top);
        e.top = y;
    } else if (y >= e.bottom) {
        ClearWorkMask(e.left, e.bottom, e.right, y + 1);
        e.bottom = y + 1;
    }
}

void DocumentWindow::ClearWorkMask(int left, int top, int right, int bottom)
{
    if (!selectionMask)
        return;
    if (right < 0 || right > width)
        right = width;
    if (bottom < 0 || bottom > height)
        bottom = height;
    left = std::max(left, 0);
    top = std::max(top, 0);
    if (left >= right || top >= bottom)
        return;
    uint8_t* work = selectionMask + maskPlaneSize;
    for (int y = top; y < bottom; y++)
        std::memset(work + static_cast<size_t>(y) * width + left, 0, right - left);
}
