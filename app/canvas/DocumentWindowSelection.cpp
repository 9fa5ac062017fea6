// The selection mask, the one operation that combines a work mask into it, its undo record and the
// commands of the Select menu. Compositing, merges and the transform trust selectedCount and
// selectionBounds, so every path here leaves them exact; passes stay inside the bounds where they can.
#include <algorithm>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/LayerObject.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

namespace {

// These ids name the commands in the redo steps that BeginSelectionCommand creates. Such a step
// holds an id and up to three arguments instead of pixels, so two commands must not share a
// number.
constexpr int kCommandSelectAll = 32814;
constexpr int kCommandDeselect = 32817;
constexpr int kCommandInvertSelection = 32818;
constexpr int kCommandBlurSelection = 32819;
constexpr int kCommandSelectByOpacity = 32874;
constexpr int kCommandShrinkSelection = 33012;
constexpr int kCommandExpandSelection = 33014;

// Cuts a right-and-bottom-exclusive rectangle to the canvas.
VMRect ClipToCanvas(const VMRect& r, int width, int height)
{
    // A rectangle wholly off the canvas comes out inverted: left 120, right 150 on a width of 100
    // gives 120 to 100. Loops over it do not run, but its negative width must not reach memset or
    // memcpy, where it would turn into a huge size.
    return VMRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height));
}

// The outline area of inclusive bounds, read as right and bottom exclusive.
VMRect OutlineOf(const VMRect& bounds)
{
    // Inclusive bounds 10 to 19 become 9 to 21 exclusive, that is pixels 9 to 20: the selection
    // and one pixel on either side for the outline.
    return VMRect(bounds.left - 1, bounds.top - 1, bounds.right + 2, bounds.bottom + 2);
}

void Widen(VMRect& bounds, int left, int top, int right, int bottom)
{
    // An inverted rectangle counts as empty and is replaced, not widened; otherwise its own
    // corners would end up in the result.
    if (bounds.right < bounds.left || bounds.bottom < bounds.top) {
        bounds = VMRect(left, top, right, bottom);
        return;
    }
    bounds.left = std::min(bounds.left, left);
    bounds.top = std::min(bounds.top, top);
    bounds.right = std::max(bounds.right, right);
    bounds.bottom = std::max(bounds.bottom, bottom);
}

// The soft disc of a feather: one weight per offset of the (2r + 1)² square, row by row; -1 marks an
// offset outside the disc, 255 a full sample, anything else a ring sample of weight (outer - d).
struct FeatherDisc {
    int radius = 0;
    int ring = 1;
    uint64_t weightSum = 0;
    KRArray<int> fullOrRing; // per offset: -1 outside, 0 full, else outer - d
};

void BuildFeatherDisc(FeatherDisc& disc, int feather)
{
    disc.radius = (feather + 1) / 2;
    // The square needs whole pixels while the disc keeps the half. Feather 2 gives offsets of -1
    // to 1 but a disc radius of 1.5, so inner is 2, outer is 6 and all nine offsets count in full.
    const double radius = (feather + 1) * 0.5;
    const int inner = static_cast<int>(radius * radius);
    const int outer = static_cast<int>((radius + 1.0) * (radius + 1.0));
    disc.ring = std::max(outer - inner, 1);
    const int r = disc.radius;
    for (int dy = -r; dy <= r; dy++) {
        for (int dx = -r; dx <= r; dx++) {
            const int d = dx * dx + dy * dy;
            if (d >= outer) {
                disc.fullOrRing.Add(-1);
            } else if (d <= inner) {
                // A ring weight is at least 1, because d is below outer here, so 0 is free to mark
                // a full sample.
                disc.fullOrRing.Add(0);
                disc.weightSum += 255;
            } else {
                disc.fullOrRing.Add(outer - d);
                // Divided and truncated just as ApplyWorkMask does for a sample of 255, so a fully
                // covered disc sums to exactly weightSum and yields 255. Feather 1 has ring 3:
                // five full offsets and four corners of 2 * 255 / 3 = 170 make 1955.
                disc.weightSum += static_cast<uint64_t>(outer - d) * 255 / disc.ring;
            }
        }
    }
}

} // namespace

// Count and bounds are replaced by what this area holds, not added to. The area therefore has to
// cover every selected pixel, or those outside it drop out of both while their bytes stay set.
void DocumentWindow::RecountSelectionArea(const VMRect& area)
{
    const VMRect a = ClipToCanvas(area, width, height);
    int count = 0;
    VMRect bounds;
    for (int y = a.top; y < a.bottom; y++) {
        const uint8_t* row = selectionMask + static_cast<size_t>(y) * width;
        int first = -1, last = -1;
        for (int x = a.left; x < a.right; x++) {
            if (!row[x])
                continue;
            // Any nonzero byte counts as one pixel, however soft, so the count is an area and not
            // a sum of coverage.
            count++;
            if (first < 0)
                first = x;
            last = x;
        }
        if (first >= 0)
            Widen(bounds, first, y, last, y);
    }
    selectedCount = count;
    selectionBounds = count > 0 ? bounds : VMRect();
}

// Within the bounds, unless a change already took the count to 0: a selection with nothing selected
// has no bounds, whatever rectangle the bytes it lost once covered.
void DocumentWindow::RecountSelection(bool wholeCanvas)
{
    if (!selectionMask)
        return;
    if (wholeCanvas)
        RecountSelectionArea(VMRect(0, 0, width, height));
    else if (selectedCount > 0)
        RecountSelectionArea(VMRect(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1,
                                    selectionBounds.bottom + 1));
    else
        selectionBounds = VMRect();
}

void DocumentWindow::ClearSelectionMask(bool showSize)
{
    if (!selectionMask)
        return;
    // Only the bounds are zeroed, which is enough because no selected byte lies outside them. With
    // a count of 0 the mask already holds nothing but zeros.
    if (selectedCount > 0) {
        const VMRect b = ClipToCanvas(VMRect(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1,
                                             selectionBounds.bottom + 1), width, height);
        for (int y = b.top; y < b.bottom; y++)
            std::memset(selectionMask + static_cast<size_t>(y) * width + b.left, 0, b.right - b.left);
    }
    selectedCount = 0;
    selectionBounds = VMRect();
    if (!showSize || !IsActiveDocument())
        return;
    if (transformState != 0)
        GetMainWindow()->SetStatusSize(transformBounds.right - transformBounds.left,
                                     transformBounds.bottom - transformBounds.top);
    else
        GetMainWindow()->SetStatusSize(width, height);
}

// The saved rows keep the uncut rectangle's width; a rectangle reaching past the canvas (the transform
// restores such ones) is read from the offset of the part that remains, so the rows stay aligned.
void DocumentWindow::SetSelectionMask(const uint8_t* mask, const VMRect& rect, bool showSize)
{
    if (!selectionMask)
        return;
    // The old selection goes first, so a null mask or a rectangle off the canvas leaves nothing
    // selected.
    ClearSelectionMask(false);
    if (!mask || rect.GetWidth() < 0 || rect.GetHeight() < 0)
        return;
    const VMRect cut = ClipToCanvas(rect, width, height);
    if (cut.GetWidth() < 0 || cut.GetHeight() < 0)
        return;
    // For a rectangle 10 wide starting at (-3, -2), canvas pixel (0, 0) is read from saved offset
    // 2 * 10 + 3 = 23.
    const size_t stride = static_cast<size_t>(rect.GetWidth());
    for (int y = cut.top; y < cut.bottom; y++)
        std::memcpy(selectionMask + static_cast<size_t>(y) * width + cut.left,
                    mask + static_cast<size_t>(y - rect.top) * stride + (cut.left - rect.left), cut.GetWidth());
    // The whole canvas has to be scanned: the clear above set the count to 0, and a recount within
    // the bounds would then only reset them.
    RecountSelection(true);
    if (showSize)
        ShowSelectionSize(nullptr);
}

void DocumentWindow::InvertSelectionMask(const VMRect* rect)
{
    if (!selectionMask)
        return;
    const VMRect a = ClipToCanvas(rect ? *rect : VMRect(0, 0, width, height), width, height);
    // The result lies within the old bounds joined with the pixels that were 0 before. Pixels
    // going from 255 to 0 may shrink that area, which the recount at the end settles.
    VMRect bounds = selectedCount > 0 ? selectionBounds : VMRect();
    for (int y = a.top; y < a.bottom; y++) {
        uint8_t* row = selectionMask + static_cast<size_t>(y) * width;
        int first = -1, last = -1;
        for (int x = a.left; x < a.right; x++) {
            if (!row[x]) {
                if (first < 0)
                    first = x;
                last = x;
            }
            // Soft bytes stay selected with their coverage mirrored, 100 becoming 155; only 255
            // turns into 0.
            row[x] = static_cast<uint8_t>(255 - row[x]);
        }
        if (first >= 0)
            Widen(bounds, first, y, last, y);
    }
    // The recount must scan the widened bounds even when the count was 0 before.
    if (bounds.IsSet())
        RecountSelectionArea(VMRect(bounds.left, bounds.top, bounds.right + 1, bounds.bottom + 1));
    else
        RecountSelectionArea(VMRect());
}

// Must run before the mask changes. Returns 0 when done or when there is no entry, as in a replay,
// and 2 when the pixels cannot be allocated. The record is already in the entry by then, so the
// commands below delete the whole entry on an error.
int DocumentWindow::RecordSelection(KRHistoryData* entry, bool append)
{
    if (!selectionMask || !entry)
        return 0;
    auto* record = new RestoreSelectDocumentHistoryProc(this);
    if (append)
        entry->undoSteps.Add(record);
    else
        entry->undoSteps.InsertAt(0, record);
    // An empty selection needs no pixels: the clear flag alone stands for it.
    if (selectedCount <= 0) {
        record->clear = 1;
        record->rect = VMRect(0, 0, width, height);
        return 0;
    }
    const VMRect& b = selectionBounds;
    record->rect = VMRect(b.left, b.top, b.right + 1, b.bottom + 1);
    // Rows are packed at the rectangle's own width, the layout SetSelectionMask expects.
    const int w = record->rect.GetWidth();
    const int h = record->rect.GetHeight();
    record->mask = static_cast<uint8_t*>(AllocPixelMemory(static_cast<size_t>(w) * h));
    if (!record->mask)
        return 2;
    for (int y = 0; y < h; y++)
        std::memcpy(record->mask + static_cast<size_t>(y) * w,
                    selectionMask + static_cast<size_t>(b.top + y) * width + b.left, w);
    return 0;
}

// Merges the work mask into the selection: combine 0 replaces, 1 adds, 2 subtracts. Only work
// bytes inside source are read, so callers need not clear the rest of the plane. Source must not
// refer to selectionBounds itself, which the replace case resets before source is used.
int DocumentWindow::ApplyWorkMask(const VMRect& source, int feather, int combine, KRHistoryData* entry)
{
    if (!selectionMask)
        return 0;
    if (entry) {
        // Recorded before the clear below, and before any byte changes, so an error leaves the
        // selection as it was.
        const int error = RecordSelection(entry, true);
        if (error)
            return error;
    }
    if (combine == 0)
        ClearSelectionMask(false);
    const uint8_t* work = selectionMask + maskPlaneSize;
    const VMRect s = ClipToCanvas(source, width, height);
    FeatherDisc disc;
    if ((feather + 1) / 2 > 0)
        BuildFeatherDisc(disc, feather);
    const int r = disc.radius;
    // The feather spreads up to r pixels past the source, so pixels around it get values too.
    const VMRect target = ClipToCanvas(VMRect(s.left - r, s.top - r, s.right + r, s.bottom + r), width, height);
    const int span = 2 * r + 1;
    for (int y = target.top; y < target.bottom; y++) {
        uint8_t* row = selectionMask + static_cast<size_t>(y) * width;
        int first = -1, last = -1;
        for (int x = target.left; x < target.right; x++) {
            unsigned g;
            if (r <= 0) {
                g = work[static_cast<size_t>(y) * width + x];
            } else {
                uint64_t value = 0;
                // Only offsets whose sample lies inside the source rectangle add to the value; the
                // weight sum covers the whole disc and so is the same for every pixel.
                const int dyFrom = std::max(-r, s.top - y), dyTo = std::min(r, s.bottom - 1 - y);
                const int dxFrom = std::max(-r, s.left - x), dxTo = std::min(r, s.right - 1 - x);
                for (int dy = dyFrom; dy <= dyTo; dy++) {
                    const uint8_t* in = work + static_cast<size_t>(y + dy) * width + x;
                    // Points at the middle of the disc's row, so that dx can index it directly
                    // from -r to r.
                    const int* weights = &disc.fullOrRing[(dy + r) * span + r];
                    for (int dx = dxFrom; dx <= dxTo; dx++) {
                        const int weight = weights[dx];
                        if (weight == 0)
                            value += in[dx];
                        else if (weight > 0)
                            value += static_cast<uint64_t>(in[dx]) * weight / disc.ring;
                    }
                }
                // Samples missing past the source's edge act as zeros and soften it. At feather 1
                // along a straight edge, the last pixel inside sums to 4 * 255 + 2 * 170 = 1360,
                // giving 177, and the first one outside to 595, giving 77. The same happens where
                // the source ends at the canvas edge.
                g = disc.weightSum ? static_cast<unsigned>((value * 255 + 127) / disc.weightSum) : 0;
            }
            // Zero changes nothing in any mode; for a replace the byte was already cleared.
            if (g == 0)
                continue;
            uint8_t& sel = row[x];
            if (combine == 0 || combine == 1) {
                if (sel == 255)
                    continue;
                // Counted only on leaving 0, so adding to a pixel that is already selected does
                // not count it twice.
                if (sel == 0)
                    selectedCount++;
                sel = static_cast<uint8_t>(combine == 0 ? std::min(g, 255u) : std::min(sel + g, 255u));
                if (first < 0)
                    first = x;
                last = x;
            } else if (combine == 2 && sel != 0) {
                // Held at 0, since 50 - 80 would wrap round to 226 in a byte.
                sel = static_cast<uint8_t>(sel > g ? sel - g : 0);
                if (sel == 0)
                    selectedCount--;
            }
        }
        if (first >= 0)
            Widen(selectionBounds, first, y, last, y);
    }
    // Subtracting keeps the count exact but not the bounds. They can only shrink, so scanning the
    // old ones is enough.
    if (combine == 2)
        RecountSelection(false);
    ShowSelectionSize(nullptr);
    return 0;
}

// A null rectangle means the whole canvas. The rectangle is filled with 255 in the work plane and
// then combined like any other shape, so feather, combine and undo work the same way.
int DocumentWindow::FillWorkRect(const VMRect* rect, int feather, int combine, KRHistoryData* entry)
{
    if (!selectionMask)
        return 0;
    const VMRect a = ClipToCanvas(rect ? *rect : VMRect(0, 0, width, height), width, height);
    uint8_t* work = selectionMask + maskPlaneSize;
    for (int y = a.top; y < a.bottom; y++)
        std::memset(work + static_cast<size_t>(y) * width + a.left, 255, std::max(a.GetWidth(), 0));
    return ApplyWorkMask(a, feather, combine, entry);
}

void DocumentWindow::GetSelectionOutlineRect(VMRect& rect)
{
    if (selectedCount <= 0) {
        rect = VMRect();
        return;
    }
    rect = OutlineOf(selectionBounds);
    GrowForZoom(rect, zoom);
}

void DocumentWindow::AddSelectionOutlineBounds(VMRect& rect)
{
    // Leaves the caller's rectangle untouched when there is no outline to add.
    if (selectedCount <= 0)
        return;
    VMRect outline;
    GetSelectionOutlineRect(outline);
    rect.Union(outline);
}

void DocumentWindow::DrawSelectionOutline()
{
    if (selectedCount <= 0)
        return;
    VMRect area;
    GetSelectionOutlineRect(area);
    PresentRect(nullptr, &area, true, true, false, false, true);
}

// False when the pending edits could not be committed: the command does not run. A replay gets no
// entry of its own.
bool DocumentWindow::BeginSelectionCommand(KRHistoryData*& entry, int command, int64_t a, int64_t b, int64_t c,
                                           bool fromHistory)
{
    entry = nullptr;
    // Committed before the entry is created, so a refusal leaves nothing to free. From here on the
    // caller owns the entry until EndSelectionCommand hands it to PushHistory, and deletes it on
    // an error in between.
    if (!CommitPendingEdits())
        return false;
    if (fromHistory)
        return true;
    entry = new KRHistoryData();
    entry->redoSteps.Add(new CommandDocumentHistoryProc(this, command, a, b, c));
    return true;
}

// A selection change never marks the document modified: the selection is not saved in any file.
void DocumentWindow::EndSelectionCommand(KRHistoryData* entry, const VMRect& redraw)
{
    if (redraw.IsSet())
        PresentRect(nullptr, &redraw, true, true, false, false, true);
    UpdateEditState();
    PushHistory(entry, false);
}

int DocumentWindow::SelectAll(bool fromHistory)
{
    // The Select commands share their results: -1 when refused, 0 when done or when there is
    // nothing to do, otherwise the error from recording.
    if (toolMode != -1)
        return -1;
    if (!selectionMask)
        return 0;
    KRHistoryData* entry = nullptr;
    if (!BeginSelectionCommand(entry, kCommandSelectAll, 0, 0, 0, fromHistory))
        return -1;
    const VMRect all(0, 0, width, height);
    const int error = FillWorkRect(&all, 0, 0, entry);
    if (error) {
        delete entry;
        return error;
    }
    EndSelectionCommand(entry, all);
    return 0;
}

int DocumentWindow::InvertSelection(bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    // With nothing selected the command does nothing, rather than selecting the whole canvas.
    if (!selectionMask || selectedCount <= 0)
        return 0;
    KRHistoryData* entry = nullptr;
    if (!BeginSelectionCommand(entry, kCommandInvertSelection, 0, 0, 0, fromHistory))
        return -1;
    const int error = RecordSelection(entry, true);
    if (error) {
        delete entry;
        return error;
    }
    InvertSelectionMask(nullptr);
    EndSelectionCommand(entry, VMRect(0, 0, width, height));
    return 0;
}

int DocumentWindow::BlurSelection(int amount, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (!selectionMask)
        return 0;
    KRHistoryData* entry = nullptr;
    if (!BeginSelectionCommand(entry, kCommandBlurSelection, amount, 0, 0, fromHistory))
        return -1;
    int error = 0;
    if (selectedCount > 0) {
        const VMRect& b = selectionBounds;
        // A copy, because ApplyWorkMask resets selectionBounds before it reads its source.
        const VMRect source(b.left, b.top, b.right + 1, b.bottom + 1);
        uint8_t* work = selectionMask + maskPlaneSize;
        for (int y = source.top; y < source.bottom; y++) {
            const size_t at = static_cast<size_t>(y) * width + source.left;
            // The selection becomes its own source: it is copied to the work plane, the mask is
            // cleared, and the feathered copy replaces it.
            std::memcpy(work + at, selectionMask + at, source.GetWidth());
        }
        error = RecordSelection(entry, true);
        // No entry is passed, as the undo record was made just above and a second one would be
        // redundant.
        if (!error)
            ApplyWorkMask(source, amount, 0, nullptr);
    } else {
        error = RecordSelection(entry, true);
    }
    if (error) {
        delete entry;
        return error;
    }
    VMRect redraw;
    GetSelectionOutlineRect(redraw);
    EndSelectionCommand(entry, redraw);
    return 0;
}

int DocumentWindow::Deselect(bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (!selectionMask || selectedCount <= 0)
        return 0;
    KRHistoryData* entry = nullptr;
    if (!BeginSelectionCommand(entry, kCommandDeselect, 0, 0, 0, fromHistory))
        return -1;
    const int error = RecordSelection(entry, true);
    if (error) {
        delete entry;
        return error;
    }
    VMRect redraw;
    // Taken before the clear, which resets the bounds that tell where the old outline has to be
    // erased.
    GetSelectionOutlineRect(redraw);
    ClearSelectionMask(true);
    EndSelectionCommand(entry, redraw);
    return 0;
}

int DocumentWindow::ShrinkSelection(int amount, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (!selectionMask)
        return 0;
    KRHistoryData* entry = nullptr;
    if (!BeginSelectionCommand(entry, kCommandShrinkSelection, amount, 0, 0, fromHistory))
        return -1;
    const int error = RecordSelection(entry, true);
    if (error) {
        delete entry;
        return error;
    }
    // OutlineOf is used instead of GetSelectionOutlineRect because the zoom growth is applied
    // once, after the old and new areas are joined. The old area must be read before the mask
    // changes.
    VMRect redraw = selectedCount > 0 ? OutlineOf(selectionBounds) : VMRect();
    // An amount below 1 leaves the mask alone, yet the command still enters the history.
    ShrinkSelectionMask(amount);
    if (selectedCount > 0)
        redraw.Union(OutlineOf(selectionBounds));
    GrowForZoom(redraw, zoom);
    EndSelectionCommand(entry, redraw);
    return 0;
}

int DocumentWindow::ExpandSelection(int amount, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (!selectionMask)
        return 0;
    KRHistoryData* entry = nullptr;
    if (!BeginSelectionCommand(entry, kCommandExpandSelection, amount, 0, 0, fromHistory))
        return -1;
    const int error = RecordSelection(entry, true);
    if (error) {
        delete entry;
        return error;
    }
    VMRect redraw = selectedCount > 0 ? OutlineOf(selectionBounds) : VMRect();
    ExpandSelectionMask(amount);
    // Joined with the old area, so the redraw covers both the outline that goes and the one that
    // comes.
    if (selectedCount > 0)
        redraw.Union(OutlineOf(selectionBounds));
    GrowForZoom(redraw, zoom);
    EndSelectionCommand(entry, redraw);
    return 0;
}

int DocumentWindow::SelectByLayerOpacity(int index, int subLayer, int combine, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    if (index < 0) {
        index = currentLayer;
        // Any value below -1 asks for the layer's edited sub-layer; -1 itself means the layer as a
        // whole.
        subLayer = -2;
    }
    if (index >= layers.GetCount() || index < 0)
        return -1;
    LayerObject* layer = layers[index];
    if (subLayer < -1) {
        subLayer = layer->GetEditedSubLayer();
        if (subLayer < -1)
            return -1;
    }
    if (subLayer >= layer->GetSubLayerCount())
        return -1;
    LayerObject* object = subLayer == -1 ? layer : layer->GetSubLayer(subLayer);
    if (!object)
        return -1;
    if (!selectionMask)
        return 0;
    VMRect rect;
    object->GetBounds(rect, true, false);
    rect = ClipToCanvas(rect, width, height);
    // An object with no area on the canvas turns the command into Deselect. No entry exists yet,
    // so anything put into the history is Deselect's own.
    if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0)
        return Deselect(fromHistory);
    KRHistoryData* entry = nullptr;
    // The resolved index and sub-layer are stored, not the negative placeholders, so a redo does
    // not depend on which layer is current by then.
    if (!BeginSelectionCommand(entry, kCommandSelectByOpacity, index, subLayer, combine, fromHistory))
        return -1;
    // With no feather the result cannot reach past this rectangle and the old bounds, so the
    // redraw area can be settled before the mask changes.
    VMRect redraw = OutlineOf(rect);
    if (selectedCount > 0)
        redraw.Union(OutlineOf(selectionBounds));
    uint8_t* work = selectionMask + maskPlaneSize;
    // Earlier commands leave their bytes in the work plane, and ApplyWorkMask reads every byte of
    // this rectangle; one that GetChannel did not write would otherwise bring in old coverage.
    for (int y = rect.top; y < rect.bottom; y++)
        std::memset(work + static_cast<size_t>(y) * width + rect.left, 0, rect.GetWidth());
    object->GetChannel(3, work, width, height, rect);
    const int error = ApplyWorkMask(rect, 0, combine, entry);
    if (error) {
        delete entry;
        return error;
    }
    GrowForZoom(redraw, zoom);
    EndSelectionCommand(entry, redraw);
    return 0;
}
