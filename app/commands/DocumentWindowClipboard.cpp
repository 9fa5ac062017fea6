// The writers of the clipboard: the selected pixels of a layer (cut or copy), the current sub-layer of a
// path layer, a whole layer in the program's own block, and a bitmap for other programs. A block of our
// own format goes to the frame, which keeps it and promises it on the clipboard; a bitmap, or a block
// the pixel heap cannot hold, is filled in a zeroed, moveable global block left locked in the main
// window's clipboardBlock and handed over at once. Whatever happens, that field is null again when
// the writer returns.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "app/canvas/DocumentWindow.h"

#include "app/commands/ClipboardBlock.h"
#include "app/commands/SubLayerRecords.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRPixel64AlphaWeight.h"
#include "foundation/ui/KRWin32Ime.h"

namespace {

// Block kinds: 1 a rectangle of pixels, 5 a sub-layer list; the layer kinds 2 to 6 are GetKind's.
constexpr uint32_t kBlockPixels = 1;
constexpr uint32_t kBlockSubLayers = 5;
// u32 kind and u32 length ahead of the data; a pixel block's data starts with its four i32 edges.
constexpr uint64_t kBlockHeader = 8;
constexpr uint64_t kPixelBlockEdges = 16;
// Other programs read the block after we let it go, so it is moveable and shareable; zeroed so that
// the parts of a rectangle that no tile covers read as transparent.
constexpr UINT kBlockFlags = GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE;
// The initial capacity of the streams layers are written into.
constexpr int32_t kStreamCapacity = 8192;

constexpr int kToolText = 14;

// A zeroed block of bytes, locked, in the main window's clipboardBlock; null when the size does not fit
// the address space or the system refuses it.
uint8_t* AllocClipboardBlock(MainWindow* main, uint64_t bytes)
{
    if (!main || bytes == 0 || bytes > SIZE_MAX)
        return nullptr;
    HGLOBAL block = GlobalAlloc(kBlockFlags, static_cast<SIZE_T>(bytes));
    if (!block)
        return nullptr;
    auto* data = static_cast<uint8_t*>(GlobalLock(block));
    if (!data) {
        GlobalFree(block);
        return nullptr;
    }
    main->clipboardBlock = block;
    return data;
}

// A writer's block of the program's own format. It comes from the pixel heap, which counts it and
// hands it out zeroed unless the writer overwrites every byte, so that the parts of a rectangle that no
// tile covers read as transparent; the frame keeps it after the copy. When the heap refuses it, the
// copy is not given up: the block is a global one, always zeroed, that goes to the clipboard at once.
class OwnFormatBlock {
public:
    explicit OwnFormatBlock(MainWindow* main) : main(main) {}
    ~OwnFormatBlock() { FreePixelMemory(kept); }
    OwnFormatBlock(const OwnFormatBlock&) = delete;
    OwnFormatBlock& operator=(const OwnFormatBlock&) = delete;

    // Null when the size does not fit the address space or neither road has the memory.
    uint8_t* Alloc(uint64_t bytes, bool cleared = true)
    {
        if (!main || bytes == 0 || bytes > SIZE_MAX)
            return nullptr;
        const auto count = static_cast<size_t>(bytes);
        kept = static_cast<uint8_t*>(cleared ? AllocPixelMemory(count) : AllocPixelMemoryUncleared(count));
        if (!kept)
            return AllocClipboardBlock(main, bytes);
        size = bytes;
        return kept;
    }
    // False when the clipboard could not be claimed; the block is gone either way.
    bool HandOver()
    {
        if (!kept)
            return main && main->WriteClipboard(-1);
        uint8_t* bytes = kept;
        kept = nullptr;
        return main->KeepClipboardBlock(bytes, size);
    }

private:
    MainWindow* main;
    uint8_t* kept = nullptr;
    uint64_t size = 0;
};

void PutUInt32(uint8_t* at, uint32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

void PutInt32(uint8_t* at, int32_t value)
{
    std::memcpy(at, &value, sizeof(value));
}

// The target's pixels in rect, row by row into pixels, each alpha weighted by the selection byte under it
// (A x m / 255, truncated). The selection plane covers the canvas only: pixels outside it keep their
// alpha. A raster layer weights each row on its way out of its tiles; any other object is copied first.
void CopyWeighted(LayerObject* target, LayerObjectDraw* draw, KRPixel64* pixels, const VMRect& rect,
                  const uint8_t* mask, int maskWidth, int maskHeight)
{
    if (draw) {
        draw->CopyPixelsWeighted(pixels, rect, rect, mask, maskWidth, maskHeight);
        return;
    }
    target->CopyPixels(pixels, rect, rect);
    const VMRect inside = RectIntersection(rect, VMRect(0, 0, maskWidth, maskHeight));
    for (int y = inside.top; y < inside.bottom && inside.GetWidth() > 0; y++) {
        KRPixel64* row = pixels + (y - rect.top) * static_cast<ptrdiff_t>(rect.GetWidth()) + (inside.left - rect.left);
        KRPixel64WeightAlpha(row, row, mask + static_cast<ptrdiff_t>(y) * maskWidth + inside.left, inside.GetWidth());
    }
}

// The layer window after a cut: the four property controls and the layer's rows, and for a sub-layer
// the title, which names it.
void RefreshAfterCut(DocumentWindow* document, int layer, int subLayer)
{
    LayerDialog* dialog = MainLayerWindow();
    if (!dialog || dialog->document != document)
        return;
    dialog->UpdatePropertyControls();
    dialog->RedrawLayerRows(layer);
    if (subLayer >= 0)
        dialog->UpdateTitle();
}

// The object the layer commands copy: the layer at index, or its sub-layer (-1: the layer itself); null
// while a pointer operation runs or when the indices name nothing.
LayerObject* ChooseCopiedObject(DocumentWindow& document, int index, int subLayer)
{
    if (document.toolMode != -1 || index < 0 || index >= document.layers.GetCount())
        return nullptr;
    LayerObject* layer = document.layers[index];
    if (!layer || subLayer == -1)
        return layer;
    if (subLayer < -1 || subLayer >= layer->GetSubLayerCount())
        return nullptr;
    return layer->GetSubLayer(subLayer);
}

// The layer (negative: the current one with its current sub-layer) and the sub-layer (-1 the layer itself,
// below -1 the layer's current one) are resolved to the indices the cut's redo record replays; null when
// they name nothing.
LayerObject* ResolveCutTarget(DocumentWindow& document, int& layer, int& subLayer)
{
    if (layer < 0) {
        layer = document.currentLayer;
        subLayer = -2;
    }
    if (layer < 0 || layer >= document.layers.GetCount() || !document.layers[layer])
        return nullptr;
    LayerObject* object = document.layers[layer];
    if (subLayer < -1)
        subLayer = object->GetEditedSubLayer();
    if (subLayer < -1 || subLayer >= object->GetSubLayerCount())
        return nullptr;
    return subLayer >= 0 ? object->GetSubLayer(subLayer) : object;
}

} // namespace

int HandOverClipboardStream(MainWindow* main, uint32_t kind, KRMemoryFile* stream)
{
    const int64_t length = stream->Tell();
    if (length < 0 || length > UINT32_MAX)
        return 5;
    OwnFormatBlock block(main);
    uint8_t* data = block.Alloc(kBlockHeader + static_cast<uint64_t>(length));
    if (!data)
        return 5;
    PutUInt32(data, kind);
    PutUInt32(data + 4, static_cast<uint32_t>(length));
    if (length > 0)
        std::memcpy(data + kBlockHeader, stream->GetBuffer(), static_cast<size_t>(length));
    return block.HandOver() ? 0 : 5;
}

// 0 done, -1 nothing done, 10 nothing to copy, 5 the block or the clipboard failed, 2 no memory for the
// cut's undo record. The copy is made before anything is cut, so a cut that cannot reach the clipboard
// leaves the layer as it was.
int DocumentWindow::CutOrCopy(int layer, int subLayer, bool cut, bool fromHistory)
{
    if (toolMode != -1)
        return -1;
    MainWindow* main = GetMainWindow();
    ModeToolBar* modes = main ? main->modeToolBar : nullptr;
    if (!fromHistory && modes && modes->currentTool == kToolText && ime && ime->IsEditing()) {
        ime->Copy(cut);
        return 0;
    }
    const int askedLayer = layer;
    const int askedSubLayer = subLayer;
    LayerObject* target = ResolveCutTarget(*this, layer, subLayer);
    if (!target || !target->HasPixels())
        return -1;
    if (!CommitPendingEdits())
        return -1;
    // A commit may have changed the stack; the target is looked up again the same way.
    layer = askedLayer;
    subLayer = askedSubLayer;
    target = ResolveCutTarget(*this, layer, subLayer);
    if (!target || !target->HasPixels())
        return -1;

    VMRect rect;
    target->GetBounds(rect, false, false);
    const bool masked = selectedCount > 0 && selectionMask;
    if (masked)
        rect = RectIntersection(rect, VMRect(selectionBounds.left, selectionBounds.top, selectionBounds.right + 1,
                                             selectionBounds.bottom + 1));
    if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0)
        return 10;

    // The length field is 32 bits: a rectangle whose pixels do not fit it cannot be written.
    const uint64_t w = static_cast<uint64_t>(rect.GetWidth());
    const uint64_t h = static_cast<uint64_t>(rect.GetHeight());
    const uint64_t length = kPixelBlockEdges + w * h * sizeof(KRPixel64);
    if (length > UINT32_MAX)
        return 5;
    // One tile holding the whole rectangle writes every pixel of the block: clearing it first would be a
    // second pass over what may be hundreds of megabytes.
    auto* draw = dynamic_cast<LayerObjectDraw*>(target);
    OwnFormatBlock block(main);
    uint8_t* data = block.Alloc(kBlockHeader + length, !(draw && draw->HoldsWhole(rect)));
    if (!data)
        return 5;
    PutUInt32(data, kBlockPixels);
    PutUInt32(data + 4, static_cast<uint32_t>(length));
    PutInt32(data + 8, rect.left);
    PutInt32(data + 12, rect.top);
    PutInt32(data + 16, rect.right);
    PutInt32(data + 20, rect.bottom);
    auto* pixels = reinterpret_cast<KRPixel64*>(data + kBlockHeader + kPixelBlockEdges);
    if (masked)
        CopyWeighted(target, draw, pixels, rect, selectionMask, width, height);
    else
        target->CopyPixels(pixels, rect, rect);
    if (!block.HandOver())
        return 5;
    main->EnableToolButton(kCommandPaste, true);
    if (!cut)
        return 0;

    KRHistoryData* entry = nullptr;
    if (!fromHistory) {
        // A cut without a selection clears the layer whole, colour under alpha 0 included: the record
        // keeps all of it, not only the copied rectangle.
        VMRect saveRect = rect;
        if (draw && !masked)
            draw->AddStoredBounds(saveRect);
        SetImageDocumentHistoryProc* saved =
            SetImageDocumentHistoryProc::Create(this, saveRect, layer, subLayer, target->IsPathLayer(true));
        if (!saved)
            return 2;
        entry = new KRHistoryData();
        AddSubLayerSteps(*entry, saved, new CommandDocumentHistoryProc(this, kCommandCut, layer, subLayer, 0));
    }
    // A text or path still drawn from its vector form would draw the cut pixels again: it keeps its
    // pixels from now on. The undo record takes that back; a redo of the cut marks it again itself.
    RestoreCommandDocumentHistoryProc* unmark = MarkRasterisedWithRecords(this, target, layer, subLayer, nullptr);
    if (unmark && (!entry || entry->undoSteps.Add(unmark) < 0))
        delete unmark;
    if (draw) {
        if (masked)
            draw->EraseByMask(selectionMask, width, height, rect);
        else
            draw->ClearAll();
    }
    if (subLayer >= 0)
        UpdatePathLayer(layer, nullptr, false, false);
    RefreshAfterCut(this, layer, subLayer);
    if (entry) {
        if (offscreen)
            delete entry;
        else
            PushHistory(entry, true);
    }
    UpdateCanvas(nullptr, false, false);
    RefreshPreview();
    return 0;
}

// The current sub-layer of the current live path layer as a one-entry sub-layer list (kind 5). 0, -1
// nothing done, 2 no memory for the list, 5 the block or the clipboard failed, or the recomposition's
// message after a cut, which is then taken back.
int DocumentWindow::CutOrCopySubLayer(bool cut)
{
    if (toolMode != -1)
        return -1;
    int layer = -1;
    int subLayer = -1;
    if (!ResolveSubLayer(*this, layer, subLayer))
        return -1;
    if (!CommitPendingEdits())
        return -1;
    layer = -1;
    subLayer = -1;
    LayerObject* parent = ResolveSubLayer(*this, layer, subLayer);
    if (!parent)
        return -1;
    KRMemoryFile* stream = KRCreateMemoryFile(kStreamCapacity);
    if (!stream)
        return 2;
    KRArray<int> list;
    int result = 2;
    if (list.Add(subLayer) >= 0 && parent->WriteSubLayers(stream, &list))
        result = HandOverClipboardStream(GetMainWindow(), kBlockSubLayers, stream);
    delete stream;
    if (result != 0 || !cut)
        return result;

    // The undo record holds the sub-layer itself, so the same object comes back.
    auto* entry = new KRHistoryData();
    result = RemoveSubLayer(layer, subLayer, entry, true, nullptr, true);
    if (result != 0) {
        // The sub-layer is out of the layer already: the entry puts it back rather than dropping it
        // with the only reference left.
        UndoHistoryData(entry);
        delete entry;
        return result;
    }
    if (offscreen)
        delete entry;
    else
        PushHistory(entry, true);
    return 0;
}

// 0, -1 nothing done, 2 no memory for the stream, 5 the block or the clipboard failed, 7 a layer of pixels
// without a single tile (tested before the pending edits are committed).
int DocumentWindow::CopyLayerToClipboard(int index, int subLayer)
{
    LayerObject* object = ChooseCopiedObject(*this, index, subLayer);
    if (!object)
        return -1;
    // Tile rectangles only: the emptiness test reads no pixels and brings nothing back from a swap file.
    if (object->HasPixels() && !object->IsPath(false)) {
        VMRect tiles;
        object->GetBounds(tiles, true, false);
        if (!tiles.IsSet())
            return 7;
    }
    if (!BeginLayerCommand())
        return -1;
    object = ChooseCopiedObject(*this, index, subLayer);
    if (!object)
        return -1;
    KRMemoryFile* stream = KRCreateMemoryFile(kStreamCapacity);
    if (!stream)
        return 2;
    // Kind 5 is always a sub-layer list: a path object, rasterised or not, goes out in one, never as a
    // bare path record that a reader would take for a list.
    uint32_t kind;
    bool written;
    KRArray<int> list;
    if (subLayer >= 0 && object->IsPath(true)) {
        kind = kBlockSubLayers;
        written = list.Add(subLayer) >= 0 && layers[index]->WriteSubLayers(stream, &list);
    } else {
        kind = static_cast<uint32_t>(object->GetKind());
        written = object->WriteHeader(stream) && object->WriteBody(stream);
    }
    const int result = written ? HandOverClipboardStream(GetMainWindow(), kind, stream) : 2;
    delete stream;
    if (result == 0)
        GetMainWindow()->EnableToolButton(kCommandPaste, true);
    return result;
}

// -1 nothing done (a transparent object included, with the clipboard untouched), 2 no memory for the
// bitmap, else CopyBitmapToClipboard's result.
int DocumentWindow::CopyLayerImageToClipboard(int index, int subLayer)
{
    if (!ChooseCopiedObject(*this, index, subLayer) || !BeginLayerCommand())
        return -1;
    LayerObject* object = ChooseCopiedObject(*this, index, subLayer);
    if (!object)
        return -1;
    VMRect bounds;
    object->GetBounds(bounds, false, false);
    if (bounds.GetWidth() <= 0 || bounds.GetHeight() <= 0)
        return -1;
    auto* bitmap = new KRBitmap(bounds.GetWidth(), bounds.GetHeight());
    uint32_t* pixels = bitmap->HasPixels() ? bitmap->GetPixels() : nullptr;
    if (!pixels) {
        delete bitmap;
        return 2;
    }
    // White at alpha 0 under the object, so what it leaves uncovered stays transparent.
    bitmap->Fill(bounds.GetWidth(), bounds.GetHeight(), 0x00FFFFFF);
    object->RenderARGB32(pixels, bounds, bounds, true);
    return CopyBitmapToClipboard(bitmap);
}

// 0, 2 when the bitmap cannot be written out, 5 when the block or the clipboard failed. The bitmap is
// the caller's no longer, whatever the result.
int CopyBitmapToClipboard(KRBitmap* bitmap)
{
    MainWindow* main = GetMainWindow();
    KRMemoryFile* stream = bitmap ? KRCreateMemoryFile(kStreamCapacity) : nullptr;
    int result = 2;
    if (stream && bitmap->WriteDIB(stream)) {
        const int64_t length = stream->Tell();
        uint8_t* data = length > 0 ? AllocClipboardBlock(main, static_cast<uint64_t>(length)) : nullptr;
        result = 5;
        if (data) {
            std::memcpy(data, stream->GetBuffer(), static_cast<size_t>(length));
            result = main->WriteClipboard(CF_DIB) ? 0 : 5;
        }
    }
    delete stream;
    delete bitmap;
    return result;
}
