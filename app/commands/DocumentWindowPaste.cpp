// Reading the clipboard into documents: a new document from the clipboard, pasting pixels, bitmaps
// and layer records, and the tests that enable cut, copy and paste. Every reader works on a private
// copy of the clipboard's bytes, which another program may have filled with anything, or on the
// block the frame keeps, which only this program wrote; a pasted pixel block floats on the kept
// bytes themselves.
#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ClipboardBlock.h"
#include "app/commands/KeptImageBlock.h"
#include "app/commands/PasteSteps.h"
#include "app/document/DocumentHistoryCommands.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/shell/CommandEnableTests.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/ui/KRWin32Ime.h"

namespace {

constexpr int kTextTool = 14;
constexpr int kRectangleTransformTool = 18;
constexpr int kCommandDeselect = 32817;
// History ids of the rasterised flags of a text, a path layer and a path object.
constexpr int kRecordTextRasterised = 117;
constexpr int kRecordPathLayerRasterised = 137;
constexpr int kRecordPathObjectRasterised = 146;
// Alpha modes of the bitmap reader: 0 opaque, 1 the fourth byte unless it is zero everywhere.
constexpr int kAlphaOpaque = 0;
constexpr int kAlphaAuto = 1;
constexpr char kFirstLayerBase[] = "描画レイヤー";

ModeToolBar* ModeBar()
{
    MainWindow* main = GetMainWindow();
    return main ? main->modeToolBar : nullptr;
}

// The in-canvas text editor takes cut, copy and paste while the text tool edits a text.
bool TextEditorActive(DocumentWindow& d)
{
    ModeToolBar* bar = ModeBar();
    return bar && bar->currentTool == kTextTool && d.ime && d.ime->IsEditing();
}

bool IsOwnFormat(const ClipboardCopy& copy)
{
    MainWindow* main = GetMainWindow();
    return main && main->clipboardFormat != 0 && copy.format == main->clipboardFormat;
}

// The clipboard's bitmap as rows of KRPixel64 in a new block of the pixel heap, which the caller
// frees. 0, 6 for a bitmap the reader cannot take or whose header promises more than the block
// holds, 9 for a side beyond the supported range, 2 when the pixel heap refuses the rows. The sides
// are checked before anything is decoded, so a huge claimed picture allocates nothing.
int ConvertClipboardDib(const ClipboardCopy& copy, int alphaMode, KRPixel64*& out, int& width, int& height)
{
    out = nullptr;
    ClipboardBlock::DibInfo info;
    if (ClipboardBlock::CheckDib(copy.data, copy.size, info) != 0)
        return 6;
    if (info.width > ClipboardBlock::kMaxSide || info.height > ClipboardBlock::kMaxSide)
        return 9;
    // The rows were found to fit, so a block beyond 2 GB still holds them in its first 2 GB.
    const uint32_t bytes = copy.size > INT32_MAX ? uint32_t(INT32_MAX) : uint32_t(copy.size);
    KRBitmap* bitmap = KRBitmap::LoadDIBFromMemory(copy.data, bytes, alphaMode);
    if (!bitmap)
        return 6;
    width = bitmap->GetWidth();
    height = bitmap->GetHeight();
    int result = 0;
    if (width < 1 || height < 1 || width > ClipboardBlock::kMaxSide || height > ClipboardBlock::kMaxSide) {
        result = 9;
    } else {
        out = static_cast<KRPixel64*>(AllocPixelMemoryUncleared(sizeof(KRPixel64) * size_t(width) * size_t(height)));
        if (!out) {
            result = 2;
        } else if (!ClipboardBlock::ConvertBitmap(bitmap, out)) {
            FreePixelMemory(out);
            out = nullptr;
            result = 6;
        }
    }
    delete bitmap;
    return result;
}

// The tight rectangle of the pixels with alpha above 0 (right and bottom exclusive); unset when
// every pixel is transparent.
VMRect OpaqueBounds(const KRPixel64* pixels, int width, int height)
{
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; y++) {
        const KRPixel64* row = pixels + int64_t(y) * width;
        int first = -1, last = -1;
        for (int x = 0; x < width; x++) {
            if (row[x].a != 0) {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
        if (first < 0)
            continue;
        left = first < left ? first : left;
        right = last > right ? last : right;
        top = y < top ? y : top;
        bottom = y;
    }
    if (right < 0)
        return VMRect();
    return VMRect(left, top, right + 1, bottom + 1);
}

void RefreshLayerRows(int layer, int subLayer)
{
    MainWindow* main = GetMainWindow();
    LayerDialog* dialog = main ? main->layerWindow : nullptr;
    if (!dialog)
        return;
    dialog->UpdatePropertyControls();
    dialog->RedrawLayerRows(layer);
    if (subLayer >= 0)
        dialog->UpdateTitle();
}

} // namespace

// The document is filled only once the whole content was read: every failure leaves it cleared,
// and the caller then destroys it. A sub-layer list (kind 5) and an extension layer (kind 6) are
// refused: the command is not offered for them, and they reach here only when the clipboard changed
// after the menu was enabled. A list is no layer of its own, and an extension layer alone makes no
// image to open.
bool DocumentWindow::LoadClipboardImage()
{
    ClearDocument();
    MainWindow* main = GetMainWindow();
    if (!main)
        return false;
    ClipboardCopy copy;
    if (!copy.Read(*main))
        return false;

    int w = 0, h = 0;
    const KRPixel64* pixels = nullptr;
    KRPixel64* converted = nullptr;
    LayerObject* object = nullptr;
    if (IsOwnFormat(copy)) {
        ClipboardBlock::View view;
        if (ClipboardBlock::Parse(copy.data, copy.size, view) != 0 || view.kind == ClipboardBlock::kSubLayerList ||
            view.kind == ClipboardBlock::kExLayer)
            return false;
        if (view.kind == ClipboardBlock::kPixels) {
            w = view.rect.GetWidth();
            h = view.rect.GetHeight();
            pixels = view.pixels;
        } else {
            if (ReadClipboardLayer(*this, view, object) != 0)
                return false;
            auto* draw = object->HasPixels() ? dynamic_cast<LayerObjectDraw*>(object) : nullptr;
            if (draw) {
                const VMRect r = GetDrawnBounds(object);
                const int64_t bw = int64_t(r.right) - r.left, bh = int64_t(r.bottom) - r.top;
                if (r.left > r.right || r.top > r.bottom || bw < 1 || bh < 1 || bw > ClipboardBlock::kMaxSide ||
                    bh > ClipboardBlock::kMaxSide) {
                    delete object;
                    ClearDocument();
                    return false;
                }
                draw->Move(-r.left, -r.top);
                draw->SetSize(int(bw), int(bh), false);
                w = int(bw);
                h = int(bh);
            }
        }
    } else if (ConvertClipboardDib(copy, kAlphaOpaque, converted, w, h) != 0) {
        return false;
    } else {
        pixels = converted;
    }

    bool ok = InitImage(w, h, main->newCanvasColor, main->newCanvasOption != 0, -1);
    LayerObject* layer = object;
    if (ok && !layer) {
        auto* draw = new LayerObjectDraw(this, MakeUniqueLayerName(kFirstLayerBase).GetData(), width, height);
        layer = draw;
        const VMRect box = OpaqueBounds(pixels, w, h);
        if (box.IsSet())
            ok = draw->CopyFromBuffer(pixels, VMRect(0, 0, w, h), box);
    }
    FreePixelMemory(converted);
    if (ok && layers.Add(layer) < 0)
        ok = false;
    if (!ok) {
        delete layer;
        ClearDocument();
        return false;
    }
    layer->AddRef();
    currentLayer = 0;
    if (pathBrushPictureMissing) {
        if (RebuildPathLayer(0, false, false) > 0) {
            ClearDocument();
            return false;
        }
        ShowMissingBrushPictureWarning();
        pathBrushPictureMissing = 0;
    }
    CompositeRect(VMRect(0, 0, width, height), false, false, false, 0, nullptr, 0, true, true);
    neverSaved = 1;
    return true;
}

// The floating image lands on the current layer (or its current sub-layer) when the transform is
// committed, so only those can be the target. The pending entry holds what the paste changes before
// the commit (the selection, a vector object's rasterised flag), so that cancelling the transform
// brings them back.
int DocumentWindow::PasteBitmap(int layer, int subLayer, const VMRect& rect, const KRPixel64* pixels)
{
    return PasteKeptBitmap(layer, subLayer, rect, pixels, nullptr);
}

int DocumentWindow::PasteKeptBitmap(int layer, int subLayer, const VMRect& rect, const KRPixel64* pixels,
                                    KeptClipboardBlock* kept)
{
    if (toolMode != -1 || !pixels || layer < 0 || layer >= layers.GetCount() || layer != currentLayer)
        return -1;
    LayerObject* parent = layers[layer];
    LayerObject* target = parent;
    if (subLayer != -1) {
        if (subLayer < 0 || subLayer >= parent->GetSubLayerCount() || subLayer != parent->GetCurrentSubLayer() ||
            !parent->GetSubLayer(subLayer))
            return -1;
        target = parent->GetSubLayer(subLayer);
    }
    // An extension layer cannot take pixels: the commit would drop them.
    if (target->IsExLayer(false))
        return -1;
    const int64_t w = int64_t(rect.right) - rect.left;
    const int64_t h = int64_t(rect.bottom) - rect.top;
    if (w <= 0 || h <= 0)
        return -1;
    if (w > ClipboardBlock::kMaxSide || h > ClipboardBlock::kMaxSide)
        return 9;

    if (!CommitPendingEdits())
        return -1;
    if (ModeToolBar* bar = ModeBar()) {
        if (bar->editMode == 0)
            bar->drawingModeTool = kRectangleTransformTool;
        else if (bar->editMode == 1)
            bar->pathModeTool = kRectangleTransformTool;
    }
    // A rectangle that misses the canvas altogether (copied from a larger document) is centred by
    // its own size, so that the user sees what was pasted.
    VMRect floating = rect;
    const bool meets = rect.left < width && rect.right > 0 && rect.top < height && rect.bottom > 0;
    if (!meets) {
        const int left = int((width - w) / 2);
        const int top = int((height - h) / 2);
        floating = VMRect(left, top, int(left + w), int(top + h));
    }
    ImageBlock* image = kept ? new KeptImageBlock(floating, kept, pixels) : new ImageBlock(floating);
    if (!image->pixels) {
        delete image;
        if (MainWindow* main = GetMainWindow())
            main->ShowError(2);
        return 0;
    }
    if (!kept)
        std::memcpy(image->pixels, pixels, sizeof(KRPixel64) * size_t(w) * size_t(h));

    auto* entry = new KRHistoryData();
    if (selectedCount > 0) {
        entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandDeselect, 0, 0, 0));
        const int recorded = RecordSelection(entry, true);
        if (recorded != 0) {
            delete entry;
            delete image;
            return recorded;
        }
    }
    int flagRecord = 0;
    int64_t flagA = layer, flagB = subLayer;
    if (target->IsText(false)) {
        flagRecord = kRecordTextRasterised;
    } else if (target->IsPathLayer(false)) {
        flagRecord = kRecordPathLayerRasterised;
        flagB = 0;
    } else if (target->IsPath(false)) {
        flagRecord = kRecordPathObjectRasterised;
    }
    if (flagRecord != 0) {
        SetTargetRasterised(this, target, layer, subLayer, true);
        entry->undoSteps.InsertAt(0, new RestoreCommandDocumentHistoryProc(this, flagRecord, flagA, flagB, 0));
        entry->redoSteps.Add(new CommandDocumentHistoryProc(this, flagRecord, flagA, flagB, 0));
    }

    VMRect outline;
    GetSelectionOutlineRect(outline);
    ClearSelectionMask(false);
    if (outline.IsSet())
        PresentRect(nullptr, &outline, true, true, false, false, true);
    if (!OpenPastedTransform(image, subLayer >= 0)) {
        UndoHistoryData(entry);
        delete entry;
        return -1;
    }
    delete transformEntry;
    transformEntry = entry;

    if (MainWindow* main = GetMainWindow()) {
        if (IsActiveDocument())
            main->SetStatusSize(int(w), int(h));
    }
    RefreshLayerRows(layer, subLayer);
    return 0;
}

int DocumentWindow::Paste()
{
    if (toolMode != -1)
        return -1;
    if (TextEditorActive(*this)) {
        ime->Paste();
        return 0;
    }
    MainWindow* main = GetMainWindow();
    if (!main || currentLayer < 0 || currentLayer >= layers.GetCount())
        return -1;
    ClipboardCopy copy;
    if (!copy.Read(*main))
        return -1;
    LayerObject* current = layers[currentLayer];
    int g = -1;
    if (current->HasSubLayers(false)) {
        const int s = current->GetCurrentSubLayer();
        if (s >= 0 && s < current->GetSubLayerCount() && current->GetSubLayer(s))
            g = s;
    }

    if (IsOwnFormat(copy)) {
        ClipboardBlock::View view;
        const int parsed = ClipboardBlock::Parse(copy.data, copy.size, view);
        if (parsed != 0)
            return parsed;
        if (view.kind == ClipboardBlock::kPixels)
            return PasteKeptBitmap(currentLayer, g, view.rect, view.pixels, copy.GetKept());
        if (view.kind == ClipboardBlock::kSubLayerList)
            return PasteSubLayerList(*this, view);
        return PasteLayerRecord(*this, view, g);
    }
    KRPixel64* pixels = nullptr;
    int w = 0, h = 0;
    const int converted = ConvertClipboardDib(copy, kAlphaAuto, pixels, w, h);
    if (converted != 0)
        return converted;
    const int result = PasteBitmap(currentLayer, g, VMRect(0, 0, w, h), pixels);
    FreePixelMemory(pixels);
    return result;
}

// Asking for the clipboard's kind opens the clipboard; the plain availability test does not, which
// matters because this runs at every change of selection, tool or layer.
bool DocumentWindow::CanPaste()
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return false;
    if (IsPathLayerActive(true)) {
        const int kind = main->GetClipboardKind();
        return kind >= 1 && kind <= 7;
    }
    if (TextEditorActive(*this))
        return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
    return (main->clipboardFormat != 0 && IsClipboardFormatAvailable(main->clipboardFormat)) ||
           IsClipboardFormatAvailable(CF_DIB);
}

// Path edit modes: 0 and 1 copy the edited path, 2 and 3 the selected control points, 4 (paths
// hidden or the layer locked) nothing.
bool DocumentWindow::CanCopy()
{
    if (currentLayer >= 0 && currentLayer < layers.GetCount() && layers[currentLayer]->IsExLayer(false))
        return false;
    const int mode = GetPathEditMode(-1);
    if (mode < 0) {
        if (TextEditorActive(*this)) {
            const KRWin32ImeData* text = ime->GetData();
            return text && text->anchor >= 0 && text->anchor != text->caret;
        }
        return selectedCount > 0;
    }
    if (mode <= 1)
        return GetCommandEnableTests()->AskPathTest(this, PathEnableTest::kIsEditingPath, 0);
    if (mode <= 3) {
        LayerObject* layer = layers[currentLayer];
        return layer->IsPathLayer(false) && static_cast<LayerObjectPath*>(layer)->selectedCount > 0;
    }
    return false;
}

void DocumentWindow::UpdateEditState()
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return;
    const bool copy = CanCopy();
    main->EnableToolButton(kCommandCut, copy);
    main->EnableToolButton(kCommandCopy, copy);
    main->EnableToolButton(kCommandPaste, CanPaste());
}
