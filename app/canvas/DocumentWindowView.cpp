#include "app/canvas/DocumentWindow.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app/document/LayerObject.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/TraceLog.h"
#include "foundation/imaging/KRRasterRows.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/imaging/KRWin32DIB16.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32Ime.h"
#include "foundation/value/KRClip.h"
#include "foundation/value/KRVector.h"

const int kZoomSteps[kZoomStepCount] = {10, 25, 50, 75, 100, 200, 300, 400, 500, 600, 700, 800, 1200, 1600};

namespace {

constexpr uint32_t kMarginColor = 0xFFC0C0C0;
constexpr uint32_t kCheckerLight = 0xFFFFFFFF;
constexpr uint32_t kCheckerDark = 0xFFC0C0C0;
constexpr uint32_t kOutlineColors[8] = {0xFF000000, 0xFF404040, 0xFFC0C0C0, 0xFFFFFFFF,
                                        0xFFFFFFFF, 0xFFC0C0C0, 0xFF404040, 0xFF000000};
// Window pixels of grey that can be scrolled into view before the first and after the last canvas pixel.
constexpr int kScrollMargin = 128;
// The most source rows or columns one window pixel covers: at 10 % a window pixel is 10 source
// pixels long and may start inside an eleventh.
constexpr int kMaxCover = 12;

int Min(int a, int b)
{
    return a < b ? a : b;
}

int Max(int a, int b)
{
    return a > b ? a : b;
}

// The source pixels one window pixel covers along an axis, with their overlaps in hundredths of a
// window pixel. A window pixel is 100 units long and a source pixel `zoom` units.
struct Cover {
    int first = 0;
    int count = 0;
    int parts[kMaxCover] = {};
    bool hasStart = false; // a source pixel starts inside this window pixel
    int startIndex = -1;   // that source pixel
};

void CoverOf(int windowOffset, int zoom, int length, Cover& cover)
{
    const int start = windowOffset * 100;
    const int end = start + 100;
    cover.first = start / zoom;
    cover.count = 0;
    cover.hasStart = false;
    for (int k = cover.first; k * zoom < end && k < length && cover.count < kMaxCover; k++) {
        const int lo = Max(k * zoom, start);
        const int hi = Min((k + 1) * zoom, end);
        cover.parts[cover.count++] = hi - lo;
        if (k * zoom >= start && !cover.hasStart) {
            cover.hasStart = true;
            cover.startIndex = k;
        }
    }
}

// Whether a grid line (source index divisible by step) starts inside this window pixel, so the line
// is one window pixel wide at every zoom and lies at the cell's top-left.
bool OnGridLine(const Cover& cover, int step)
{
    if (step <= 0 || !cover.hasStart)
        return false;
    for (int k = cover.startIndex; k < cover.first + cover.count; k++) {
        if (k % step == 0)
            return true;
    }
    return false;
}

inline void StorePixel(uint32_t* p, uint32_t colour)
{
    *p = colour;
}

inline void StorePixel(uint16_t* p, uint32_t colour)
{
    *p = KRColorTo16(colour);
}

// Everything one presentation pass needs, decided once per call.
struct PresentPass {
    const KRPixel64* composite;
    const uint8_t* selection;
    VMRect selectionBounds; // inclusive
    int width;
    int height;
    int zoom;
    int originX;
    int originY;
    VMRect window; // the cut window rectangle
    int viewWidth;
    int viewHeight;
    int stride;
    int lastColumn; // the canvas's last window column and row
    int lastRow;
    bool redrawPixels;
    bool fullRefresh;
    bool drawOutline;
    bool allSelected;
    int phase;
    bool gridShown;
    int gridWidth;
    int gridHeight;
    uint32_t gridColor;
    int checkerCell;
    uint8_t* previousRow; // one byte per window column of the pass
};

bool SelectedAt(const PresentPass& pass, int wx, int wy)
{
    if (wx < pass.originX || wy < pass.originY || wx > pass.lastColumn || wy > pass.lastRow)
        return false;
    if (pass.allSelected)
        return true;
    Cover columns, rows;
    CoverOf(wx - pass.originX, pass.zoom, pass.width, columns);
    CoverOf(wy - pass.originY, pass.zoom, pass.height, rows);
    const VMRect& b = pass.selectionBounds;
    for (int j = 0; j < rows.count; j++) {
        const int sy = rows.first + j;
        if (sy < b.top || sy > b.bottom)
            continue;
        const uint8_t* row = pass.selection + static_cast<ptrdiff_t>(sy) * pass.width;
        for (int i = 0; i < columns.count; i++) {
            const int sx = columns.first + i;
            if (sx >= b.left && sx <= b.right && row[sx])
                return true;
        }
    }
    return false;
}

// The box filter below 100 %: each covered source pixel rounded to 8 bits, fully transparent ones
// left out, weighted by its overlap; colour sums are not weighted by alpha. Result on the 16-bit scale.
// The weights are 1024ths of the covered area, each cut from the running total of the overlaps so
// that together they are exactly 1024: rounding each one down on its own lost up to a tenth, and an
// even white area came out grey.
KRPixel64 BoxFilter(const PresentPass& pass, const Cover& rows, const Cover& columns)
{
    uint32_t rowTotal = 0;
    uint32_t columnTotal = 0;
    for (int j = 0; j < rows.count; j++)
        rowTotal += static_cast<uint32_t>(rows.parts[j]);
    for (int i = 0; i < columns.count; i++)
        columnTotal += static_cast<uint32_t>(columns.parts[i]);
    const uint32_t area = rowTotal * columnTotal;
    if (area == 0)
        return KRPixel64{0, 0, 0, 0};
    uint32_t sum[4] = {0, 0, 0, 0};
    uint32_t covered = 0;
    uint32_t given = 0;
    for (int j = 0; j < rows.count; j++) {
        const KRPixel64* row = pass.composite + static_cast<ptrdiff_t>(rows.first + j) * pass.width;
        for (int i = 0; i < columns.count; i++) {
            covered += static_cast<uint32_t>(rows.parts[j] * columns.parts[i]);
            const uint32_t upTo = covered * 1024 / area;
            const uint32_t w = upTo - given;
            given = upTo;
            const KRPixel64& p = row[columns.first + i];
            const uint32_t a = KRPixel64To8(p.a);
            if (a == 0)
                continue;
            sum[0] += w * KRPixel64To8(p.r);
            sum[1] += w * KRPixel64To8(p.g);
            sum[2] += w * KRPixel64To8(p.b);
            sum[3] += w * a;
        }
    }
    return KRPixel64{static_cast<uint16_t>((sum[0] >> 10) << 8), static_cast<uint16_t>((sum[1] >> 10) << 8),
                     static_cast<uint16_t>((sum[2] >> 10) << 8), static_cast<uint16_t>((sum[3] >> 10) << 8)};
}

// The grid colour over the pixel with the non-premultiplied over operator on the 65280 scale.
void BlendGrid(KRPixel64& pixel, uint32_t gridColor)
{
    const KRPixel64 g = KRPixel64FromColor(gridColor);
    const double a = g.a / 65280.0;
    const double p = pixel.a / 65280.0;
    const double ra = a + p - a * p;
    if (!(ra > 0.0))
        return;
    pixel.r = KRPixel64Trunc((g.r * a + pixel.r * (1.0 - a) * p) / ra);
    pixel.g = KRPixel64Trunc((g.g * a + pixel.g * (1.0 - a) * p) / ra);
    pixel.b = KRPixel64Trunc((g.b * a + pixel.b * (1.0 - a) * p) / ra);
    pixel.a = KRPixel64Trunc(ra * 65280.0);
}

uint32_t ToFrameColor(const KRPixel64& p)
{
    const uint32_t r = KRPixel64To8(static_cast<uint32_t>(p.r) * p.a / 65280);
    const uint32_t g = KRPixel64To8(static_cast<uint32_t>(p.g) * p.a / 65280);
    const uint32_t b = KRPixel64To8(static_cast<uint32_t>(p.b) * p.a / 65280);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

template <typename Pixel>
void PresentRows(const PresentPass& pass, Pixel* bits)
{
    const VMRect& win = pass.window;
    const bool partial = !pass.fullRefresh;
    const uint32_t gridAlpha = pass.gridColor >> 24;
    auto at = [&](int x, int y) { return bits + static_cast<ptrdiff_t>(y) * pass.stride + x; };
    auto outline = [&](int index) { return kOutlineColors[index & 7]; };
    if (pass.drawOutline) {
        for (int wx = win.left; wx < win.right; wx++)
            pass.previousRow[wx - win.left] = SelectedAt(pass, wx, win.top - 1) ? 1 : 0;
    }
    Cover rows, columns;
    for (int wy = win.top; wy < win.bottom; wy++) {
        CoverOf(wy - pass.originY, pass.zoom, pass.height, rows);
        const bool gridRow = pass.gridShown && OnGridLine(rows, pass.gridHeight);
        bool left = pass.drawOutline && SelectedAt(pass, win.left - 1, wy);
        for (int wx = win.left; wx < win.right; wx++) {
            CoverOf(wx - pass.originX, pass.zoom, pass.width, columns);
            const bool selected = !pass.drawOutline || SelectedAt(pass, wx, wy);
            if (pass.redrawPixels) {
                const bool gridColumn = pass.gridShown && OnGridLine(columns, pass.gridWidth);
                if (pass.fullRefresh || selected || gridRow || gridColumn) {
                    KRPixel64 pixel;
                    if (pass.zoom >= 100)
                        pixel = pass.composite[static_cast<ptrdiff_t>(rows.first) * pass.width + columns.first];
                    else
                        pixel = BoxFilter(pass, rows, columns);
                    const bool light = ((columns.first & pass.checkerCell) != 0) == ((rows.first & pass.checkerCell) != 0);
                    pixel.BlendBehindARGB(light ? kCheckerLight : kCheckerDark);
                    if ((gridRow || gridColumn) && gridAlpha != 0)
                        BlendGrid(pixel, pass.gridColor);
                    StorePixel(at(wx, wy), ToFrameColor(pixel));
                }
            }
            if (!pass.drawOutline)
                continue;
            const bool up = pass.previousRow[wx - win.left] != 0;
            if (selected) {
                if (!up && wy > 1 && !(partial && wy == win.top))
                    StorePixel(at(wx, wy - 1), outline(wx - pass.phase - 1));
                if (!left && wx > 1 && !(partial && wx == win.left))
                    StorePixel(at(wx - 1, wy), outline(wy - pass.phase - 1));
                if (wx == pass.lastColumn && wx + 1 < pass.viewWidth)
                    StorePixel(at(wx + 1, wy), outline(wy - pass.phase + 1));
                if (wy == pass.lastRow && wy + 1 < pass.viewHeight)
                    StorePixel(at(wx, wy + 1), outline(wx - pass.phase + 1));
            } else if (left) {
                StorePixel(at(wx, wy), outline(wy - pass.phase));
            } else if (up) {
                StorePixel(at(wx, wy), outline(wx - pass.phase));
            }
            pass.previousRow[wx - win.left] = selected ? 1 : 0;
            left = selected;
        }
    }
}

} // namespace

// 0, or the memory check's 2 or 17 when compositing had to stop part-way. Layers go bottom to top.
// A layer whose upper neighbour is masked with it is a clipping base: the first base of a chain
// zeroes the clip plane and records its alpha there, and every masked layer above it while the
// chain lasts is clipped by that plane. A hidden base still zeroes the plane, so a layer masked with
// a hidden layer shows nothing.
int DocumentWindow::CompositeRect(const VMRect& rect, bool markCurrent, bool erase, bool textEditing, int listCount,
                                  const int* list, int group, bool protect, bool useCanvasColor)
{
    // Whatever this composites, the transform preview can no longer tell where its image shows.
    transformFootprint.valid = 0;
    return CompositeRectFlags(rect, markCurrent, erase, textEditing, listCount, list, group, protect, useCanvasColor,
                              0);
}

int DocumentWindow::CompositeRectFlags(const VMRect& rect, bool markCurrent, bool erase, bool textEditing,
                                       int listCount, const int* list, int group, bool protect, bool useCanvasColor,
                                       int currentFlags)
{
    if (rect.left > rect.right || rect.top > rect.bottom)
        return 0;
    const VMRect r(Max(rect.left, 0), Max(rect.top, 0), Min(rect.right, width), Min(rect.bottom, height));
    if (r.left >= r.right || r.top >= r.bottom)
        return 0;
    return CompositeParts(&r, 1, markCurrent, erase, textEditing, listCount, list, group, protect, useCanvasColor,
                          currentFlags);
}

// CompositeRect over parts already cut to the canvas, none overlapping another: each layer's memory
// check once for all of them. A composite with the stroke over the layers leaves the composite as
// only the stroke's end recomposites it again, so its parts count as reached by the stroke; they are
// also read from the stroke buffer, which a brush stroke may not have cleared there yet.
int DocumentWindow::CompositeParts(const VMRect* parts, int count, bool markCurrent, bool erase, bool textEditing,
                                   int listCount, const int* list, int group, bool protect, bool useCanvasColor,
                                   int currentFlags)
{
    if (count <= 0 || !composite || !selectionMask || layers.GetCount() == 0)
        return 0;
    const bool stroke = markCurrent && strokeRect.IsSet() && strokeBlocks.Follows(strokeRect);
    // The marked layer is the one a running tool draws on: a stroke replayed from the history keeps
    // its own layer, which need not be the current one any more.
    const int markedLayer = toolMode != -1 && strokeLayer >= 0 ? strokeLayer : currentLayer;
    for (int k = 0; k < count; k++) {
        const VMRect& r = parts[k];
        if (stroke)
            strokeBlocks.Mark(r);
        KRPixel64Fill(composite, width, height, useCanvasColor ? canvasColor : 0, r.left, r.top, r.right, r.bottom);
    }
    uint8_t* markPlane = selectionMask + maskPlaneSize;
    uint8_t* clipPlane = markPlane + maskPlaneSize;
    const bool restricted = listCount > 0 || group > 0;
    bool asked = false;
    bool planeOpen = false;
    // The stroke worker composites too: it may neither swap layers out from under the user-interface
    // thread nor show anything, so off that thread the check only compares the heap with the limit.
    MainWindow* main = GetMainWindow();
    const bool quietCheck = main && !main->IsUserInterfaceThread();
    for (int i = layers.GetCount() - 1; i >= 0; i--) {
        const int memory = quietCheck ? (IsOverMemoryLimit() ? 2 : 0) : CheckMemoryLimit(asked, -1, i + 1, -1, i);
        if (memory > 0)
            return memory;
        LayerObject* layer = layers[i];
        const bool marked = markCurrent && i == markedLayer;
        int flags = marked ? 1 | currentFlags : 0;
        const bool clipped = planeOpen && layer->maskWithBelow;
        const bool base = i > 0 && layers[i - 1]->maskWithBelow;
        if (base && !planeOpen) {
            for (int k = 0; k < count; k++) {
                const VMRect& r = parts[k];
                for (int y = r.top; y < r.bottom; y++)
                    std::memset(clipPlane + static_cast<ptrdiff_t>(y) * width + r.left, 0, r.right - r.left);
            }
            planeOpen = true;
            flags |= 2;
        }
        bool included;
        if (listCount > 0) {
            included = false;
            for (int k = 0; k < listCount && !included; k++)
                included = list[k] == i;
        } else if (group > 0) {
            included = layer->GetGroup() == group && layer->visible;
        } else {
            included = layer->visible != 0;
        }
        if (textEditing && marked && layer->IsText(false))
            flags |= 0x10000;
        if (included || (restricted && planeOpen)) {
            if (!included)
                flags |= 0x14;
            for (int k = 0; k < count; k++)
                layer->Composite(composite, width, height, parts[k], markPlane, flags, clipped ? 2 : 0,
                                 marked ? strokeBuffer : nullptr, marked && erase,
                                 marked && selectedCount > 0 ? selectionMask : nullptr,
                                 marked ? selectionBounds : VMRect(), protect);
        }
        if (!base)
            planeOpen = false;
    }
    return 0;
}

// The whole canvas with no marking and no restriction; a memory result only stops compositing.
void DocumentWindow::RecompositeAll()
{
    CompositeRect(VMRect(0, 0, width, height), false, false, false, 0, nullptr, 0, true, true);
    RefreshView();
    Invalidate(nullptr);
}

// The compositing result; a memory failure leaves the window as it was.
int DocumentWindow::UpdateCanvas(const VMRect* rect, bool relayout, bool hideOutline)
{
    const VMRect all(0, 0, width, height);
    const VMRect& area = rect ? *rect : all;
    const int result = CompositeRect(area, false, false, false, 0, nullptr, 0, true, true);
    if (result > 0)
        return result;
    if (relayout) {
        UpdateScrollBars();
        Invalidate(nullptr);
    } else {
        PresentRect(nullptr, &area, true, true, rect == nullptr, hideOutline, true);
    }
    return result;
}

// Scales a canvas rectangle of the composite into the frame buffer over the checkerboard, with the
// grid and the selection outline, and optionally invalidates the window area it wrote.
void DocumentWindow::PresentRect(VMRect* windowRect, const VMRect* canvasRect, bool invalidate, bool redrawPixels,
                                 bool fullRefresh, bool hideOutline, bool manageOverlays)
{
    VMRect local;
    VMRect& out = windowRect ? *windowRect : local;
    out = VMRect();
    if (!frameBuffer || !frameBuffer->IsCreated() || !composite)
        return;
    VMRect r = canvasRect ? *canvasRect : VMRect();
    if (hideOutline && outlineDrawn)
        AddSelectionOutlineBounds(r);
    r = VMRect(Max(r.left, 0), Max(r.top, 0), Min(r.right, width), Min(r.bottom, height));
    if (r.left >= r.right || r.top >= r.bottom)
        return;
    const int ox = canvasWindowRect.left;
    const int oy = canvasWindowRect.top;
    out = VMRect(Max(ox + r.left * zoom / 100, 0), Max(oy + r.top * zoom / 100, 0),
                 Min(ox + r.right * zoom / 100, viewWidth), Min(oy + r.bottom * zoom / 100, viewHeight));
    const VMRect source((out.left - ox) * 100 / zoom, (out.top - oy) * 100 / zoom,
                        ((out.right - ox) * 100 + zoom - 1) / zoom, ((out.bottom - oy) * 100 + zoom - 1) / zoom);
    if (source.left >= source.right || source.top >= source.bottom || out.left >= out.right ||
        out.top >= out.bottom)
        return;
    MainWindow* main = GetMainWindow();
    const bool useOwnGrid = ownGrid || !main;
    PresentPass pass;
    pass.gridShown = useOwnGrid ? gridShown != 0 : main->gridVisible != 0;
    pass.gridWidth = useOwnGrid ? gridWidth : main->gridWidth;
    pass.gridHeight = useOwnGrid ? gridHeight : main->gridHeight;
    pass.gridColor = useOwnGrid ? gridColor : main->gridColor;
    if (manageOverlays)
        EraseOverlays();
    if (fullRefresh)
        PresentMarginLines(out, source);
    // A text being edited hides the outline too: the selection is the text's own then.
    if (ime && ime->IsEditing())
        hideOutline = true;
    bool currentIsEx = currentLayer >= 0 && currentLayer < layers.GetCount() && layers[currentLayer]->IsExLayer(false);
    const bool drawOutline = !hideOutline && !IsPathLayerActive(true) && !currentIsEx && selectedCount > 0;
    outlineDrawn = drawOutline ? 1 : 0;
    pass.composite = composite;
    pass.selection = selectionMask;
    pass.selectionBounds = selectionBounds;
    pass.width = width;
    pass.height = height;
    pass.zoom = zoom;
    pass.originX = ox;
    pass.originY = oy;
    pass.window = out;
    pass.viewWidth = viewWidth;
    pass.viewHeight = viewHeight;
    pass.stride = frameBuffer->GetWidth();
    pass.lastColumn = ox + width * zoom / 100 - 1;
    pass.lastRow = oy + height * zoom / 100 - 1;
    pass.redrawPixels = redrawPixels;
    pass.fullRefresh = fullRefresh;
    pass.drawOutline = drawOutline;
    pass.allSelected = transformState != 0;
    pass.phase = outlinePhase;
    pass.checkerCell = zoom < 25 ? 4 : 8;
    pass.previousRow = workPlane;
    if (drawOutline && !workPlane)
        pass.drawOutline = false;
    if (frameBuffer->GetBitCount() == 16)
        PresentRows(pass, static_cast<uint16_t*>(frameBuffer->GetBits()));
    else
        PresentRows(pass, static_cast<uint32_t*>(frameBuffer->GetBits()));
    if (manageOverlays)
        DrawExLayerOverlays(&out);
    if (invalidate) {
        const int grow = fullRefresh ? 1 : 0;
        const RECT area = {out.left - grow, out.top - grow, out.right + grow, out.bottom + grow};
        Invalidate(&area);
    }
    if (manageOverlays)
        RedrawOverlays();
}

// The one-pixel margin line just outside each canvas edge that the presented area touches: the
// outline and the overlays may have drawn there.
void DocumentWindow::PresentMarginLines(const VMRect& out, const VMRect& source)
{
    const int ox = canvasWindowRect.left;
    const int oy = canvasWindowRect.top;
    const int right = ox + width * zoom / 100;
    const int bottom = oy + height * zoom / 100;
    if (source.top == 0 && oy > 0)
        frameBuffer->FillRect(out.left, oy - 1, out.right - out.left, 1, kMarginColor);
    if (source.bottom >= height && bottom < viewHeight)
        frameBuffer->FillRect(out.left, bottom, out.right - out.left, 1, kMarginColor);
    if (source.left == 0 && ox > 0)
        frameBuffer->FillRect(ox - 1, out.top, 1, out.bottom - out.top, kMarginColor);
    if (source.right >= width && right < viewWidth)
        frameBuffer->FillRect(right, out.top, 1, out.bottom - out.top, kMarginColor);
}

void DocumentWindow::EraseOverlays()
{
    if (brushCursorDrawn)
        DrawBrushCursor();
    if (caretDrawn)
        DrawTextCaret();
    static const int order[4] = {0, 1, 3, 2};
    for (int mode : order) {
        if (pathOverlayDrawn[mode])
            DrawPathOverlay(mode, false, false, true);
    }
}

void DocumentWindow::RedrawOverlays()
{
    static const int order[4] = {2, 3, 1, 0};
    for (int mode : order) {
        if (pathOverlayCount[mode] > 0 && !pathOverlayDrawn[mode])
            DrawPathOverlay(mode, true, true, false);
    }
    if (caretShowCount > 0 && !caretDrawn)
        DrawTextCaret();
    if (brushCursorShow > 0 && !brushCursorDrawn)
        DrawBrushCursor();
}

// Refused while an operation runs, without an image or for an index outside the table. The view
// centre stays the same canvas point.
void DocumentWindow::SetZoom(int index)
{
    if (toolMode != -1 || !composite || index < 0 || index >= kZoomStepCount)
        return;
    EndExLayerEdit(false);
    HideEditOverlays(false);
    if (brushCursorDrawn)
        DrawBrushCursor();
    zoomIndex = index;
    zoom = kZoomSteps[index];
    // The circle takes the new zoom's size before the view and its overlays are drawn again.
    FitBrushCursor(nullptr);
    UpdateScrollBars();
    Invalidate(nullptr);
    if (GetMainWindow() && IsActiveDocument())
        GetMainWindow()->SetStatusZoom(zoom);
    if (transformState != 0)
        UpdateTransformFrame(false, true);
    UpdateBrushCursor(-1);
    UpdateEditOverlays(false, -1);
    BeginExLayerEdit(false);
}

void DocumentWindow::ClampScroll(int axis, int& position) const
{
    const SCROLLINFO& info = scrollInfo[axis];
    const int high = info.nMax - static_cast<int>(info.nPage);
    if (position > high)
        position = high;
    if (position < info.nMin)
        position = info.nMin;
}

void DocumentWindow::ScrollAxisTo(int axis, int position)
{
    scrollInfo[axis].nPos = position;
    if (handle) {
        EnableScrollBar(handle, axis == 0 ? SB_HORZ : SB_VERT, ESB_ENABLE_BOTH);
        SetScrollInfo(handle, axis == 0 ? SB_HORZ : SB_VERT, &scrollInfo[axis], TRUE);
    }
}

// Each axis either scrolls (the zoomed canvas plus 128 pixels of margin on both sides is longer
// than the client) or is centred with its bar disabled.
void DocumentWindow::UpdateScrollBars()
{
    zoomedWidth = (width * zoom + 99) / 100;
    zoomedHeight = (height * zoom + 99) / 100;
    for (int axis = 0; axis < 2; axis++) {
        const int length = axis == 0 ? width : height;
        const int zoomed = axis == 0 ? zoomedWidth : zoomedHeight;
        const int client = axis == 0 ? viewWidth : viewHeight;
        SCROLLINFO& info = scrollInfo[axis];
        info.cbSize = sizeof(SCROLLINFO);
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = zoomed + 2 * kScrollMargin;
        info.nPage = static_cast<UINT>(client < 0 ? 0 : client);
        if (info.nMax > client) {
            scrollable[axis] = 1;
            int position = (zoom * viewCenter[axis] + 99) / 100 - client / 2 + kScrollMargin;
            ClampScroll(axis, position);
            ScrollAxisTo(axis, position);
            continue;
        }
        scrollable[axis] = 0;
        const int origin = (client - zoomed) / 2;
        canvasWindowRect.v[axis] = origin;
        canvasWindowRect.v[axis + 2] = origin + length * zoom / 100;
        visibleCanvasRange.v[axis] = 0;
        visibleCanvasRange.v[axis + 2] = length - 1;
        visibleWindowRange.v[axis] = origin;
        visibleWindowRange.v[axis + 2] = origin + zoomed;
        if (handle)
            EnableScrollBar(handle, axis == 0 ? SB_HORZ : SB_VERT, ESB_DISABLE_BOTH);
    }
    RefreshView();
}

// The view of a scrollable axis from its position s: the canvas starts 128 - s window pixels in.
void DocumentWindow::RefreshAxis(int axis)
{
    const int s = scrollInfo[axis].nPos;
    const int client = axis == 0 ? viewWidth : viewHeight;
    const int length = axis == 0 ? width : height;
    viewCenter[axis] = (s + client / 2 - kScrollMargin) * 100 / zoom;
    canvasWindowRect.v[axis] = kScrollMargin - s;
    canvasWindowRect.v[axis + 2] = zoom * length / 100 - s + kScrollMargin;
    const int first = Max((s - kScrollMargin) * 100 / zoom, 0);
    const int last = Min(first + (client * 100 + zoom - 1) / zoom, length - 1);
    visibleCanvasRange.v[axis] = first;
    visibleCanvasRange.v[axis + 2] = last;
    const int start = s < kScrollMargin ? kScrollMargin - s : 0;
    visibleWindowRange.v[axis] = start;
    visibleWindowRange.v[axis + 2] = Min(start + (last - first + 1) * zoom / 100, client);
}

void DocumentWindow::RefreshView()
{
    EraseOverlays();
    for (int axis = 0; axis < 2; axis++) {
        if (scrollable[axis])
            RefreshAxis(axis);
    }
    if (frameBuffer && frameBuffer->IsCreated()) {
        const VMRect& c = canvasWindowRect;
        const int rows = visibleWindowRange.bottom - visibleWindowRange.top;
        if (c.top > 0)
            frameBuffer->FillRect(0, 0, viewWidth, c.top, kMarginColor);
        if (c.bottom < viewHeight)
            frameBuffer->FillRect(0, c.bottom, viewWidth, viewHeight - c.bottom, kMarginColor);
        if (c.left > 0 && rows > 0)
            frameBuffer->FillRect(0, visibleWindowRange.top, c.left, rows, kMarginColor);
        if (c.right < viewWidth && rows > 0)
            frameBuffer->FillRect(c.right, visibleWindowRange.top, viewWidth - c.right, rows, kMarginColor);
        const VMRect all(0, 0, width, height);
        PresentRect(nullptr, &all, false, true, true, false, false);
    }
    DrawExLayerOverlays(nullptr);
    if (transformState != 0) {
        // The repaint has overwritten the frame.
        frameWindowRect = VMRect();
        UpdateTransformFrame(false, true);
    }
    RedrawOverlays();
}

LRESULT DocumentWindow::OnHScroll(HWND, WPARAM wParam, LPARAM)
{
    return OnScroll(0, wParam);
}

LRESULT DocumentWindow::OnVScroll(HWND, WPARAM wParam, LPARAM)
{
    return OnScroll(1, wParam);
}

// The scroll code in the low word, the 16-bit thumb position in the high word; always 0.
int DocumentWindow::OnScroll(int axis, WPARAM wParam)
{
    if (!strokeBuffer || toolMode != -1 || !scrollable[axis])
        return 0;
    const SCROLLINFO& info = scrollInfo[axis];
    int position = info.nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP:
        position -= static_cast<int>(info.nPage / 16);
        break;
    case SB_LINEDOWN:
        position += static_cast<int>(info.nPage / 16);
        break;
    case SB_PAGEUP:
        position -= static_cast<int>(info.nPage);
        break;
    case SB_PAGEDOWN:
        position += static_cast<int>(info.nPage);
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = HIWORD(wParam);
        break;
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        position = info.nMax;
        break;
    default:
        return 0;
    }
    ClampScroll(axis, position);
    ScrollAxisTo(axis, position);
    RefreshView();
    Invalidate(nullptr);
    return 0;
}

// The preview window's navigation: the canvas point goes to the middle of the window.
void DocumentWindow::ScrollToCenter(const VMPoint& point)
{
    bool any = false;
    for (int axis = 0; axis < 2; axis++) {
        if (!scrollable[axis])
            continue;
        const int client = axis == 0 ? viewWidth : viewHeight;
        int position = (point.v[axis] * zoom + 99) / 100 - client / 2 + kScrollMargin;
        ClampScroll(axis, position);
        ScrollAxisTo(axis, position);
        any = true;
    }
    if (any) {
        RefreshView();
        Invalidate(nullptr);
    }
}

// The hand tool: the canvas follows the pointer from where the press found it.
void DocumentWindow::ScrollByDrag(const TabletStatus& sample, bool refresh)
{
    for (int axis = 0; axis < 2; axis++) {
        if (!scrollable[axis])
            continue;
        int position = handStart[axis] + (pressSample.windowPosition.v[axis] - sample.windowPosition.v[axis]);
        ClampScroll(axis, position);
        if (position != scrollInfo[axis].nPos || refresh)
            ScrollAxisTo(axis, position);
    }
    if (refresh) {
        RefreshView();
        Invalidate(nullptr);
    }
}

// Builds or rebuilds one buffer at the client size. A missing buffer is made for the depth first.
bool DocumentWindow::BuildBuffer(KRWin32DIB*& buffer, const char* owner, int clientWidth, int clientHeight)
{
    if (buffer) {
        buffer->Destroy();
    } else {
        if (depth != 16 && depth != 32) {
            theTraceLog.Write("[%s::CreateFrameBuffer]%dbitのDIBには対応していません。\n", owner, depth);
            return false;
        }
        if (depth == 16)
            buffer = new (std::nothrow) KRWin32DIB16;
        else
            buffer = new (std::nothrow) KRWin32DIB32;
        if (!buffer) {
            theTraceLog.Write("[%s::CreateFrameBuffer]DIBの作成に失敗しました。\n", owner);
            return false;
        }
    }
    if (!buffer->Create(clientWidth, clientHeight)) {
        theTraceLog.Write("[KRWin32DIBWindow::CreateFrameBuffer]DIBの作成に失敗しました。\n");
        return false;
    }
    return true;
}

// The back buffer, then the frame buffer, both at the client size: the window's, or the one given
// to AttachFrameBuffer while there is no window.
bool DocumentWindow::CreateFrameBuffer()
{
    int clientWidth = viewWidth;
    int clientHeight = viewHeight;
    if (handle) {
        RECT client = {};
        GetClientRect(handle, &client);
        clientWidth = client.right - client.left;
        clientHeight = client.bottom - client.top;
    }
    if (!BuildBuffer(backBuffer, "DocumentWindow", clientWidth, clientHeight))
        return false;
    if (!BuildBuffer(frameBuffer, "KRWin32DIBWindow", clientWidth, clientHeight))
        return false;
    viewWidth = clientWidth;
    viewHeight = clientHeight;
    OnFrameBufferCreated();
    return true;
}

void DocumentWindow::OnFrameBufferCreated()
{
    UpdateScrollBars();
}

bool DocumentWindow::AttachFrameBuffer(int clientWidth, int clientHeight)
{
    if (!handle) {
        viewWidth = clientWidth;
        viewHeight = clientHeight;
    }
    return CreateFrameBuffer();
}

VMPoint DocumentWindow::CanvasPointToWindow(const VMPoint& point) const
{
    const int ox = canvasWindowRect.left;
    const int oy = canvasWindowRect.top;
    if (zoom == 100)
        return VMPoint(point.x + ox, point.y + oy);
    return VMPoint(point.x * zoom / 100 + ox, point.y * zoom / 100 + oy);
}

VMPoint DocumentWindow::CanvasToWindow(double x, double y) const
{
    const int ox = canvasWindowRect.left;
    const int oy = canvasWindowRect.top;
    if (zoom == 100)
        return VMPoint(static_cast<int32_t>(ox + x), static_cast<int32_t>(oy + y));
    const double scale = zoom / 100.0;
    return VMPoint(static_cast<int32_t>(x * scale + ox), static_cast<int32_t>(y * scale + oy));
}

void DocumentWindow::WindowToCanvas(double x, double y, double& canvasX, double& canvasY) const
{
    const int ox = canvasWindowRect.left;
    const int oy = canvasWindowRect.top;
    if (zoom == 100) {
        canvasX = x - ox;
        canvasY = y - oy;
        return;
    }
    const double scale = 100.0 / zoom;
    canvasX = (x - ox) * scale;
    canvasY = (y - oy) * scale;
}

// The infinite canvas line a x + b y + c = 0 across the window, from edge to edge of the client
// area; false for a degenerate line or one that misses the window.
bool DocumentWindow::ClipLineToView(double a, double b, double c, VMPoint& first, VMPoint& last) const
{
    if (std::fabs(a) < 1e-6 && std::fabs(b) < 1e-6)
        return false;
    const double d = c * (zoom / 100.0) - (canvasWindowRect.top * b + canvasWindowRect.left * a);
    KRVector2Dbl p0, p1;
    if (std::fabs(a) >= std::fabs(b)) {
        p0.y = 0.0;
        p1.y = viewHeight;
        p0.x = -(b * p0.y + d) / a;
        p1.x = -(b * p1.y + d) / a;
    } else {
        p0.x = 0.0;
        p1.x = viewWidth;
        p0.y = -(a * p0.x + d) / b;
        p1.y = -(a * p1.x + d) / b;
    }
    const double client[4] = {0.0, 0.0, static_cast<double>(viewWidth), static_cast<double>(viewHeight)};
    if (!KRClipLineToRect(client, &p0, &p1))
        return false;
    first = VMPoint(static_cast<int32_t>(std::floor(p0.x + 5e-7)), static_cast<int32_t>(std::floor(p0.y + 5e-7)));
    last = VMPoint(static_cast<int32_t>(std::floor(p1.x + 5e-7)), static_cast<int32_t>(std::floor(p1.y + 5e-7)));
    return true;
}
