// The text tool: typing into a text layer in place through the window's input-method editor, the
// editor's drawing requests, the commit of an edit as one undo entry, and the text layer commands
// with the replays their undo records call.
#include "app/canvas/DocumentWindow.h"

#include <cmath>

#include "app/document/DocumentHistoryCommands.h"
#include "app/document/DocumentHistoryPixels.h"
#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectText.h"
#include "app/panels/ColorWindow.h"
#include "app/panels/LayerDialog.h"
#include "app/panels/ModeToolBar.h"
#include "app/panels/PreviewWindow.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"
#include "foundation/imaging/KRPixel64Geometry.h"
#include "foundation/imaging/KRRasterRows.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32Ime.h"

namespace {

// Text is laid out flat in coordinates of its own, drawn as coloured glyphs into TextPlane(), then
// warped through the text's quad into strokeBuffer and from there pasted into the layer's tiles. A
// press lends the layer's own text record to the single editor, which calls back through
// OnImeRequest, and CommitTextEdit compares that record with the copy saved in textEditEntry
// before it pastes and pushes. The layer commands resolve a target, commit running edits, change
// the record and render again through UpdateTextLayer. Their history replays enter the same
// methods with fromHistory set, or the Set methods at the end.
constexpr int kCommandTextData = 115;
constexpr int kCommandTextRasterised = 117;
constexpr int kCommandNewTextLayer = 32895;
constexpr int kCommandRevertToText = 32899;
constexpr int kCommandResetQuad = 32900;
constexpr int kCommandResetPositions = 32901;
constexpr int kCommandRasterise = 32970;
constexpr int kTextTool = 14;
// RevertToTextLayer also returns this for a text that is still editable, as there is nothing to
// revert.
constexpr int kErrorNotText = 11;
constexpr int kErrorMemory = 2;
// Behind selected characters: a light blue that the glyphs stay readable on.
constexpr uint32_t kSelectionColour = 0xFFB0E0FFu;

// Set as releaseHeld on the kCommandTextData records, which carry their copy as a plain integer.
// The cast has to name the type that was allocated, since deleting through void* would run no
// destructor.
void DeleteTextData(void* object)
{
    delete static_cast<TextImeData*>(object);
}

// The same for kCommandResetQuad, whose undo record holds a copied quad.
void DeleteQuad(void* object)
{
    delete static_cast<TransformRegion*>(object);
}

// The same for kCommandResetPositions, whose undo record holds a copied style array.
void DeleteStyles(void* object)
{
    delete static_cast<KRArray<KRWin32ImeStatus>*>(object);
}

// History arguments are 64-bit integers, so a pointer is first turned into an integer of its own
// size and then widened. CommitTextEdit reads one back by the reverse casts.
int64_t AsArgument(const void* object)
{
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(object));
}

MainWindow* Main()
{
    return GetMainWindow();
}

// A null layer gives null as well, so the result of GetSubLayer can be passed straight in.
LayerObjectText* AsText(LayerObject* layer)
{
    return dynamic_cast<LayerObjectText*>(layer);
}

// The editable text of a layer: a text layer that is not rasterised.
LayerObjectText* EditableText(LayerObject* layer)
{
    return layer && layer->IsText(false) ? AsText(layer) : nullptr;
}

// COLORREF 0x00BBGGRR to opaque ARGB.
uint32_t OpaqueFromColorRef(uint32_t c)
{
    // For example 0x00332211 becomes 0xFF112233: red and blue change places, green stays and alpha
    // is forced to full.
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Right and bottom are exclusive. On a canvas 100 wide, left -5 and right 120 become 0 and 100,
// while an area from 110 to 120 becomes 110 to 100. An area wholly outside thus comes back
// inverted, and callers must test it with IsEmptyRect or use loops that then run zero times.
VMRect CutToCanvas(const VMRect& r, int width, int height)
{
    return VMRect(r.left > 0 ? r.left : 0, r.top > 0 ? r.top : 0, r.right < width ? r.right : width,
                  r.bottom < height ? r.bottom : height);
}

// The edges are exclusive, so a right edge equal to the width still counts as inside.
bool InsideCanvas(const VMRect& r, int width, int height)
{
    return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

// Inverted rectangles count as empty too, which is how CutToCanvas reports an area outside the
// canvas.
bool IsEmptyRect(const VMRect& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// An unset rectangle adds nothing and an unset target is replaced, so the coordinates of an unset
// rectangle never stretch the result.
void Join(VMRect& into, const VMRect& other)
{
    if (!other.IsSet())
        return;
    if (into.IsSet())
        into.Union(other);
    else
        into = other;
}

// The end of a command that re-renders its text: a failure rolls the entry back and drops it, a
// success adds the redo record and pushes it. From history there is no entry and the result stands.
int FinishTextCommand(DocumentWindow& document, KRHistoryData* entry, int result, int command, int layer,
                      int subLayer)
{
    if (!entry)
        return result;
    // The entry is undone before it is deleted because its undo steps hold the saved state that
    // the rollback needs. Negative results, which mean a refusal, are treated as failures like the
    // positive error codes.
    if (result != 0) {
        document.UndoHistoryData(entry);
        delete entry;
        return result;
    }
    // The redo step is added after the render has succeeded, so a command that failed never leaves
    // one behind. The entry is handed over by PushHistory and not touched again.
    entry->redoSteps.Add(new CommandDocumentHistoryProc(&document, command, layer, subLayer, 0));
    entry->changesDocument = 1;
    document.PushHistory(entry, true);
    return 0;
}

// The layer window shows the flag in the row's name and in its controls.
void RefreshTextRows(int layer, int subLayer)
{
    MainWindow* main = GetMainWindow();
    LayerDialog* rows = main ? main->layerWindow : nullptr;
    if (!rows)
        return;
    rows->UpdatePropertyControls();
    rows->RedrawLayerRows(layer);
    if (subLayer >= 0)
        rows->SelectSubLayerRow(layer, subLayer);
}

} // namespace

// Creates the editor on first use, once the window handle and the text surface exist. Until then
// it answers false and the press does nothing.
bool DocumentWindow::EnsureTextEditor()
{
    if (ime)
        return true;
    if (!GetHandle() || !textSurface)
        return false;
    ime = new KRWin32Ime(this, static_cast<KRWin32DIB*>(textSurface));
    ime->SetOwnerDraws(true);
    ime->SetData(nullptr);
    return true;
}

// Every text the editor is given is a layer's TextImeData; null (or the editor's own record) means
// it holds none.
TextImeData* DocumentWindow::GetEditedText() const
{
    if (!ime)
        return nullptr;
    KRWin32ImeData* data = ime->GetData();
    if (!data || data == ime->GetOwnData())
        return nullptr;
    return static_cast<TextImeData*>(data);
}

// Turns a layer and sub-layer pair into a text layer. A negative layer means the current one, and
// then the passed sub-layer is replaced too; both are written back so that callers record real
// indices in history. With layer 2 and its sub-layer 1 current, -1 becomes 2 and 1. On null,
// result is -1 for a target that does not exist and kErrorNotText for one of the wrong kind.
LayerObject* DocumentWindow::ResolveTextTarget(int& layer, int& subLayer, bool evenIfRasterised, int& result)
{
    result = -1;
    if (layer < 0) {
        layer = currentLayer;
        if (layer < 0 || layer >= layers.GetCount() || !layers[layer])
            return nullptr;
        subLayer = layers[layer]->GetCurrentSubLayer();
        if (subLayer < -1)
            return nullptr;
    }
    if (layer >= layers.GetCount() || !layers[layer])
        return nullptr;
    LayerObject* target = layers[layer];
    // A sub-layer of -1 stands for the layer itself; any other index must exist.
    if (subLayer != -1) {
        if (subLayer < 0 || subLayer >= target->GetSubLayerCount())
            return nullptr;
        target = target->GetSubLayer(subLayer);
        if (!target)
            return nullptr;
    }
    if (!target->IsText(evenIfRasterised) || !AsText(target)) {
        result = kErrorNotText;
        return nullptr;
    }
    result = 0;
    return target;
}

// Finds the text under a press, makes it current and returns the record inside the layer, not a
// copy. With no text there, a running edit is committed and the press ends; otherwise an empty
// current text is reused or a new one is created at the point.
TextImeData* DocumentWindow::PickTextLayer(const VMPoint& point, int* subLayer)
{
    int sub = -1;
    int hit = -1;
    // The search goes up from index 0 and the first hit wins. The break in the inner loop leaves
    // that loop alone, so the hit < 0 test is what stops the outer one.
    for (int i = 0; i < layers.GetCount() && hit < 0; i++) {
        LayerObject* layer = layers[i];
        // A hidden or locked layer is skipped together with its sub-layers.
        if (!layer || !layer->visible || layer->editDisabled)
            continue;
        if (LayerObjectText* text = EditableText(layer); text && text->IsInside(point)) {
            hit = i;
            break;
        }
        for (int j = 0; j < layer->GetSubLayerCount(); j++) {
            LayerObjectText* text = EditableText(layer->GetSubLayer(j));
            if (text && text->visible && !text->editDisabled && text->IsInside(point)) {
                hit = i;
                sub = j;
                break;
            }
        }
    }
    if (hit >= 0) {
        // The selection commands run the prologue, which commits an edit of another text; until they
        // do, the commit is made here so that no edit is left behind the new current layer.
        TextImeData* edited = GetEditedText();
        LayerObject* owner = layers[hit];
        LayerObjectText* target = AsText(sub >= 0 ? owner->GetSubLayer(sub) : owner);
        if (edited && edited != &target->text)
            CommitTextEdit(false);
        if (currentLayer != hit) {
            SelectLayer(hit, 0, 0, 0);
            // CommitTextEdit later finds the text through currentLayer and the current sub-layer,
            // not through the record's address. If the selection command did not take effect, the
            // index is therefore set directly.
            if (currentLayer != hit)
                currentLayer = hit;
        }
        if (sub >= 0 && owner->GetCurrentSubLayer() != sub) {
            SelectSubLayer(hit, sub);
            if (owner->GetCurrentSubLayer() != sub)
                owner->SetCurrentSubLayer(sub);
        }
        if (subLayer)
            *subLayer = sub;
        return &target->text;
    }

    // A press beside the text being edited finishes that edit and starts nothing; a new text takes
    // another press.
    if (CommitTextEdit(false))
        return nullptr;
    LayerObjectText* target = nullptr;
    LayerObject* current = currentLayer >= 0 && currentLayer < layers.GetCount() ? layers[currentLayer] : nullptr;
    // An empty text that is already current is moved to the press point and used again, so
    // repeated presses on bare canvas do not pile up empty layers.
    if (LayerObjectText* text = EditableText(current); text && text->text.IsEmpty()) {
        target = text;
    } else if (current && current->GetCurrentSubLayer() >= 0) {
        LayerObjectText* text = EditableText(current->GetSubLayer(current->GetCurrentSubLayer()));
        if (text && text->text.IsEmpty()) {
            target = text;
            sub = current->GetCurrentSubLayer();
        }
    }
    // Where the current layer has sub-layers the new text becomes one of them, otherwise it
    // becomes a layer of its own.
    if (!target && current && current->HasSubLayers(false)) {
        // The sub-layer command reports its own failures and gives back only -1.
        const int index = AddTextSubLayer();
        if (index < 0)
            return nullptr;
        sub = index;
        target = AsText(current->GetSubLayer(index));
    } else if (!target) {
        const int result = AddTextLayer(currentLayer);
        if (result != 0) {
            // Positive results are error codes to show; -1 is a refusal and stays silent.
            if (result > 0 && Main())
                Main()->ShowError(result);
            return nullptr;
        }
        // The layer is looked up again because adding one may have changed currentLayer.
        target = currentLayer >= 0 && currentLayer < layers.GetCount() ? AsText(layers[currentLayer]) : nullptr;
    }
    if (!target)
        return nullptr;
    // A new text starts as a 4 x 4 source shown at the press point; the first layout stretches it.
    TransformRegion& quad = target->text.quad;
    quad.sourceRect = VMRect(0, 0, 4, 4);
    const double x = point.x;
    const double y = point.y;
    // The corners run clockwise from the top left and name the outermost pixels, hence 3 and not
    // 4: a press at (10, 20) gives (10, 20), (13, 20), (13, 23) and (10, 23).
    quad.corners[0] = KRVector2Dbl{x, y};
    quad.corners[1] = KRVector2Dbl{x + 3, y};
    quad.corners[2] = KRVector2Dbl{x + 3, y + 3};
    quad.corners[3] = KRVector2Dbl{x, y + 3};
    MainWindow* main = Main();
    target->text.SetVertical(main && main->modeToolBar && main->modeToolBar->textSheet.vertical);
    if (subLayer)
        *subLayer = sub;
    return &target->text;
}

// The first press on a text starts its edit and a later press inside it places the caret. True is
// returned for the caret alone; starting an edit returns false just as a failure does.
bool DocumentWindow::TextToolDown(const VMPoint& point)
{
    if (!EnsureTextEditor() || !strokeBuffer)
        return false;
    int sub = -1;
    TextImeData* text = PickTextLayer(point, &sub);
    if (!text)
        return false;
    // PickTextLayer returns the address of the layer's own record, so comparing pointers tells
    // whether this text is already in the editor.
    if (GetEditedText() == text) {
        if (!ime->IsEditing())
            ime->BeginEdit();
        VMPoint at;
        // The caret lives in the flat layout, so the canvas point is taken back through the quad
        // first.
        text->quad.DestToSource(at, point);
        ime->SetCaretFromPoint(at.x, at.y, false);
        return true;
    }
    if (!textEditEntry)
        textEditEntry = new KRHistoryData();
    // The copy must be made before the editor gets the text, because editing changes the layer's
    // record in place. It serves the undo and also the test at commit for whether anything
    // changed.
    auto* before = new RestoreCommandDocumentHistoryProc(this, kCommandTextData, currentLayer, sub,
                                                         AsArgument(new TextImeData(*text)));
    before->releaseHeld = DeleteTextData;
    // CommitTextEdit looks for this record at index 0 and nowhere else.
    if (textEditEntry->undoSteps.InsertAt(0, before) < 0) {
        delete before;
        return false;
    }
    KRPixel64Fill(strokeBuffer, width, height, 0, 0, 0, width, height);
    // Any edit still running is ended before the editor's record is exchanged, and editing begins
    // again on the new one.
    if (ime->IsEditing())
        ime->EndEdit();
    ime->SetData(text);
    ime->BeginEdit();
    MainWindow* main = Main();
    if (main && main->modeToolBar)
        main->modeToolBar->SetTextVertical(text->IsVertical());
    LayerObject* layer = layers[currentLayer];
    if (sub >= 0) {
        auto* pixels = dynamic_cast<LayerObjectDraw*>(layer->GetSubLayer(sub));
        VMRect old;
        if (pixels) {
            // The bounds are read before the pixels are cleared; afterwards they could no longer
            // tell which area has to be refreshed. From here on the sub-layer's text is seen
            // through strokeBuffer until the commit pastes it back.
            pixels->GetBounds(old, true, false);
            pixels->ClearAll();
        }
        UpdatePathLayerRect(currentLayer, old);
    } else {
        RefreshTextRows(currentLayer, -1);
    }
    RenderTextToBuffer(text, true, true);
    return false;
}

void DocumentWindow::TextToolMove(const VMPoint& point)
{
    TextImeData* text = GetEditedText();
    // A text from GetEditedText implies that the editor exists, so ime needs no test of its own.
    if (!text || !ime->IsEditing())
        return;
    VMPoint at;
    text->quad.DestToSource(at, point);
    ime->SetCaretFromPoint(at.x, at.y, true);
}

// Draws a whole text, edited or not, by lending it to the single editor. Whatever record the
// editor held is put back afterwards and editing resumes if it was running. With show false the
// result stays in the buffer without being presented.
void DocumentWindow::RenderTextToBuffer(TextImeData* text, bool show, bool smooth)
{
    if (!ime || !text || !strokeBuffer)
        return;
    // This is the record held right now, which may be null or a layer's text, not necessarily the
    // editor's own record.
    KRWin32ImeData* own = ime->GetData();
    const bool wasEditing = ime->IsEditing();
    if (wasEditing)
        ime->EndEdit();
    // A whole render starts from nothing in the kept drawing too.
    if (textDrawing)
        KRPixel64Fill(textDrawing, width, height, 0, 0, 0, width, height);
    KRPixel64Fill(strokeBuffer, width, height, 0, 0, 0, width, height);
    ime->SetData(text);
    // The planes have just been cleared, so the record must not claim an area as already drawn.
    // The layout has to be brought up to date before the redraw that uses it.
    text->lastDrawnArea = VMRect();
    ime->UpdateLayout();
    // Request 0 shows the text only when its first argument is 0.
    ime->Redraw(smooth, show ? 0 : 1);
    // The former record returns before editing resumes, or the editor would go on editing the lent
    // text.
    ime->SetData(own);
    if (wasEditing)
        ime->BeginEdit();
}

// Tells the editor whether its drawing survives between requests, so that it can redraw parts of a
// text. The plane is allocated at the first request of an edit, kept for the rest of it and freed
// by CommitTextEdit. False means there is no such plane, also when memory runs out.
bool DocumentWindow::KeepTextDrawing()
{
    if (!ime || !ime->IsEditing() || !strokeBuffer || width <= 0 || height <= 0)
        return false;
    if (textDrawing)
        return true;
    // The cast comes before the multiplication so that the size is not computed as an int: 50000
    // by 50000 pixels is 2,500,000,000, past what a 32-bit int holds.
    textDrawing = static_cast<KRPixel64*>(AllocPixelMemory(static_cast<size_t>(width) * height * sizeof(KRPixel64)));
    if (!textDrawing)
        return false;
    // The glyph masks start from an empty surface as the drawing does.
    auto* surface = static_cast<KRWin32DIB*>(textSurface);
    if (surface && surface->GetBits())
        surface->FillRect(0, 0, surface->GetWidth(), surface->GetHeight(), 0);
    return true;
}

void DocumentWindow::DropTextDrawing()
{
    FreePixelMemory(textDrawing);
    // KeepTextDrawing takes a non-null pointer for a live plane, so it must be reset here.
    textDrawing = nullptr;
}

// Cuts the text's bounds out of TextPlane(), warps them through the quad into strokeBuffer, and
// composites and presents what changed.
void DocumentWindow::ShowTextArea(TextImeData* text, bool smooth)
{
    if (!strokeBuffer || !workPlane || !text)
        return;
    VMRect r;
    text->GetBounds(r);
    // The cut is at most as large as the canvas: a text 1200 wide on a canvas of 800 is cut to
    // 800, counted from its own left edge.
    const int w = r.GetWidth() < width ? r.GetWidth() : width;
    const int h = r.GetHeight() < height ? r.GetHeight() : height;
    const bool hasText = w > 0 && h > 0;
    // The work plane holds far more than a canvas of pixels, so it takes the cut text as one image.
    auto* image = reinterpret_cast<KRPixel64*>(workPlane);
    if (hasText) {
        // This copy has to come before strokeBuffer is cleared below, since it is what the warp
        // reads from.
        KRPixel64Copy(image, w, h, 0, 0, TextPlane(), width, height, r.left, r.top, w, h);
        // The source rectangle is set to exactly the cut area, so the w by h image and the quad
        // agree. RevertTextTransform passes true here to reset the shape; false is for following
        // the text.
        text->quad.SetSourceRect(VMRect(r.left, r.top, r.left + w, r.top + h), false);
    }
    // An emptied text still clears what it drew last time.
    VMRect dest;
    if (text->quad.sourceRect.IsSet()) {
        text->quad.GetBounds(dest);
        KRPixel64Fill(strokeBuffer, width, height, 0, 0, 0, width, height);
        if (hasText)
            text->quad.Render(strokeBuffer, width, height, image, w, h, smooth);
    }
    // The old and new areas are joined so that a text that shrank or moved leaves nothing behind.
    VMRect changed = dest;
    Join(changed, text->lastDrawn);
    if (changed.IsSet()) {
        // When compositing reports an error nothing is presented, and lastDrawn keeps naming the
        // area shown before.
        if (CompositeRect(changed, true, false, true, 0, nullptr, 0, false, true) > 0)
            return;
        VMRect windowRect;
        PresentRect(&windowRect, &changed, true, true, false, true, true);
    }
    text->lastDrawn = dest;
}

// Answers the editor's callbacks; what a to d mean, pointers or plain numbers, depends on the
// code. Drawing and caret requests use the flat layout coordinates. The quad comes in later, in
// ShowTextArea, DrawTextCaret and the candidate request.
int64_t DocumentWindow::OnImeRequest(int code, int64_t a, int64_t b, int64_t c, int64_t d)
{
    MainWindow* main = Main();
    switch (code) {
    case KRWin32Ime::kRequestPresent:
        // The editor's own record is no layer's text, so it is passed on as null and ShowTextArea
        // then does nothing.
        if (a == 0 && ime)
            ShowTextArea(static_cast<TextImeData*>(ime->GetData() == ime->GetOwnData() ? nullptr : ime->GetData()),
                         c != 0);
        return 1;
    case KRWin32Ime::kRequestDeleted:
        // Fonts only the list still holds were used by removed characters alone.
        if (main)
            main->fonts.RemoveUnused(main);
        return 0;
    case KRWin32Ime::kRequestSelection:
        UpdateEditState();
        return 0;
    case KRWin32Ime::kRequestEndEdit:
        if (ime)
            ime->EndEdit();
        // Passing true says that the buffer already shows the finished text, so the commit draws
        // it again only if a selection highlight has to go.
        CommitTextEdit(true);
        return 0;
    case KRWin32Ime::kRequestFont:
        return AsArgument(main && main->modeToolBar ? main->modeToolBar->GetTextFont() : nullptr);
    case KRWin32Ime::kRequestColour: {
        ColorWindow* colours = main ? main->colorWindow : nullptr;
        if (!colours)
            return 0;
        // A colour choice of 1 on the text sheet takes the other of the two colours: with index 0
        // active the text gets colour 1, and the reverse.
        int index = colours->activeIndex == 1 ? 1 : 0;
        if (main->modeToolBar && main->modeToolBar->textSheet.colorChoice == 1)
            index = 1 - index;
        const uint32_t argb = colours->colors[index];
        // The editor wants a COLORREF: 0xFF112233 becomes 0x00332211, with alpha dropped.
        // OpaqueFromColorRef turns it back when a glyph is drawn.
        return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
    }
    case KRWin32Ime::kRequestKeepsDrawing:
        return KeepTextDrawing() ? 1 : 0;
    case KRWin32Ime::kRequestClear: {
        const auto* rect = reinterpret_cast<const VMRect*>(a);
        if (rect && strokeBuffer)
            KRPixel64Fill(TextPlane(), width, height, 0, rect->left, rect->top, rect->right, rect->bottom);
        // The glyphs' masks are read back from the text surface: what earlier glyphs left there goes
        // too, or it would show again in the next glyph drawn over it.
        auto* surface = static_cast<KRWin32DIB*>(textSurface);
        if (rect && surface && surface->GetBits()) {
            const VMRect r = CutToCanvas(*rect, surface->GetWidth(), surface->GetHeight());
            if (!IsEmptyRect(r))
                surface->FillRect(r.left, r.top, r.GetWidth(), r.GetHeight(), 0);
        }
        return 1;
    }
    case KRWin32Ime::kRequestMove: {
        // The coloured text moves with the masks the editor moves on the surface.
        const auto* rect = reinterpret_cast<const VMRect*>(a);
        const auto* offset = reinterpret_cast<const VMPoint*>(b);
        if (!rect || !offset || !strokeBuffer)
            return 0;
        // Pixels from past the canvas were never drawn here: those areas are drawn again instead.
        if (!InsideCanvas(*rect, width, height) ||
            !InsideCanvas(VMRect(rect->left + offset->x, rect->top + offset->y, rect->right + offset->x,
                                 rect->bottom + offset->y),
                          width, height))
            return 0;
        // Both the area and its destination lie inside the canvas here. On a canvas 100 wide,
        // columns 80 to 95 may move right by 5, but not by 10, which would end at 105.
        KRMovePixels(TextPlane(), static_cast<ptrdiff_t>(width) * sizeof(KRPixel64), sizeof(KRPixel64), rect->left,
                     rect->top, rect->GetWidth(), rect->GetHeight(), offset->x, offset->y);
        return 1;
    }
    case KRWin32Ime::kRequestGlyph: {
        const auto* rect = reinterpret_cast<const VMRect*>(a);
        auto* surface = static_cast<KRWin32DIB*>(textSurface);
        if (!rect || !strokeBuffer || !surface || !surface->GetBits())
            return 0;
        // The mask sits at the same coordinates on the text surface as in the plane, so one cut
        // serves both and they stay aligned.
        const VMRect r = CutToCanvas(*rect, width, height);
        if (IsEmptyRect(r))
            return 0;
        KRPixel64FillMask(TextPlane(), width, height, r.left, r.top, static_cast<const uint32_t*>(surface->GetBits()),
                          surface->GetWidth(), surface->GetHeight(), r.left, r.top, r.GetWidth(), r.GetHeight(),
                          OpaqueFromColorRef(static_cast<uint32_t>(b)), c != 0);
        return 0;
    }
    case KRWin32Ime::kRequestSelected: {
        const auto* rect = reinterpret_cast<const VMRect*>(a);
        if (!rect || !strokeBuffer)
            return 0;
        // No test for emptiness is needed: an area outside the canvas comes back inverted and the
        // loops do not run.
        const VMRect r = CutToCanvas(*rect, width, height);
        for (int y = r.top; y < r.bottom; y++) {
            KRPixel64* row = TextPlane() + static_cast<ptrdiff_t>(y) * width;
            for (int x = r.left; x < r.right; x++)
                row[x].BlendBehindARGB(kSelectionColour);
        }
        return 0;
    }
    case KRWin32Ime::kRequestUnderline: {
        const auto* from = reinterpret_cast<const VMPoint*>(a);
        const auto* to = reinterpret_cast<const VMPoint*>(b);
        if (!from || !to || !strokeBuffer)
            return 0;
        if (c == KRWin32Ime::kUnderlineInput) {
            KRPixel64DrawDashedLine(TextPlane(), width, height, from->x, from->y, to->x, to->y, 0.0);
            return 0;
        }
        // The solid lines stop one pixel short of the end point, so neighbouring clauses do not touch.
        const bool vertical = d != 0;
        // For a horizontal line from x 10 to x 50 the end becomes 49, and drawn from 50 to 10 it
        // becomes 11. Equal ends stay as they are.
        const int endX = vertical ? to->x : (to->x > from->x ? to->x - 1 : to->x < from->x ? to->x + 1 : to->x);
        const int endY = !vertical ? to->y : (to->y > from->y ? to->y - 1 : to->y < from->y ? to->y + 1 : to->y);
        if (c == KRWin32Ime::kUnderlineTarget) {
            // The target clause gets a second line right beside the first, one pixel above it in
            // horizontal text and one to the left in vertical text, which makes it two pixels
            // thick.
            const int dx = vertical ? -1 : 0;
            const int dy = vertical ? 0 : -1;
            KRPixel64DrawLine(TextPlane(), width, height, from->x + dx, from->y + dy, endX + dx, endY + dy);
        }
        KRPixel64DrawLine(TextPlane(), width, height, from->x, from->y, endX, endY);
        return 0;
    }
    case KRWin32Ime::kRequestCreateCaret:
        caretSize = VMPoint(static_cast<int>(a), static_cast<int>(b));
        caretPosition = VMPoint(0, 0);
        // A new caret starts hidden and appears once the count rises above 0.
        caretShowCount = 0;
        return 0;
    case KRWin32Ime::kRequestDestroyCaret:
        caretSize = VMPoint(0, 0);
        caretShowCount = 0;
        return 0;
    case KRWin32Ime::kRequestShowCaret:
        caretShowCount++;
        DrawTextCaret(true, false);
        return 0;
    case KRWin32Ime::kRequestHideCaret:
        // Shows and hides are counted: after two hides from 0 the count is -2, and it takes three
        // shows before the caret is seen again.
        caretShowCount--;
        DrawTextCaret(true, false);
        return 0;
    case KRWin32Ime::kRequestMoveCaret:
        // Nothing is redrawn here. Erasing draws again at the stored position, so the caret has to
        // be hidden before it is moved and shown afterwards.
        caretPosition = VMPoint(static_cast<int>(a), static_cast<int>(b));
        return 0;
    case KRWin32Ime::kRequestCandidate: {
        // The rectangle is read and written: it arrives as left, top, right and bottom in the
        // text's layout and leaves as the surrounding box in window coordinates.
        auto* rect = reinterpret_cast<int*>(a);
        if (!rect)
            return 0;
        TextImeData* text = GetEditedText();
        // All four corners are mapped because in a rotated or skewed quad any of them can be the
        // outermost one.
        const VMPoint corners[4] = {VMPoint(rect[0], rect[1]), VMPoint(rect[2], rect[1]), VMPoint(rect[2], rect[3]),
                                    VMPoint(rect[0], rect[3])};
        VMRect box;
        for (const VMPoint& corner : corners) {
            VMPoint mapped = corner;
            if (text)
                text->quad.SourceToDest(mapped, corner);
            const VMPoint at = CanvasPointToWindow(mapped);
            Join(box, VMRect(at.x, at.y, at.x, at.y));
        }
        rect[0] = box.left;
        rect[1] = box.top;
        rect[2] = box.right;
        rect[3] = box.bottom;
        return 0;
    }
    default:
        return 0;
    }
}

// The caret is drawn by adding -128 to each channel, so drawing it again restores the pixels.
void DocumentWindow::DrawTextCaret(bool invalidate, bool force)
{
    const bool wanted = caretShowCount > 0;
    // Drawing toggles the caret, so without force it happens only when the wanted and the drawn
    // state differ. A second hide in a row therefore does not bring the caret back.
    if (!force && wanted == (caretDrawn != 0))
        return;
    KRWin32DIB* frame = GetFrameBuffer();
    VMPoint first = caretPosition;
    // The end point is inclusive: a caret of 2 by 16 at (5, 10) runs to (6, 25).
    VMPoint last(caretPosition.x + caretSize.x - 1, caretPosition.y + caretSize.y - 1);
    if (TextImeData* text = GetEditedText()) {
        text->quad.SourceToDest(first, caretPosition);
        text->quad.SourceToDest(last, VMPoint(caretPosition.x + caretSize.x - 1, caretPosition.y + caretSize.y - 1));
    }
    first = CanvasPointToWindow(first);
    last = CanvasPointToWindow(last);
    if (frame)
        frame->AddColorLine(first.x, first.y, last.x, last.y, -128, -128, -128, true);
    caretDrawn = caretDrawn ? 0 : 1;
    if (invalidate && GetHandle()) {
        // The quad may turn the line around, so the smaller and larger ends are sorted out first.
        // A RECT excludes its right and bottom edges, hence the 1 added to each.
        const RECT area = {first.x < last.x ? first.x : last.x, first.y < last.y ? first.y : last.y,
                           (first.x > last.x ? first.x : last.x) + 1, (first.y > last.y ? first.y : last.y) + 1};
        InvalidateRect(GetHandle(), &area, FALSE);
    }
}

// Overlays erase and redraw the caret by drawing it once more.
void DocumentWindow::DrawTextCaret()
{
    DrawTextCaret(false, true);
}

// Replaces all the pixels of a layer with strokeBuffer. On false the layer still has its former
// tiles.
bool DocumentWindow::PasteTextPixels(LayerObject* target)
{
    auto* pixels = dynamic_cast<LayerObjectDraw*>(target);
    if (!pixels || !strokeBuffer || !pixels->SwapIn(false))
        return false;
    // The text goes into tiles of its own first: clearing the layer before a paste that then fails
    // would leave it blank.
    LayerObjectDraw fresh(this);
    fresh.width = pixels->width;
    fresh.height = pixels->height;
    if (!fresh.PasteImage(strokeBuffer, width, height, false, nullptr, VMRect()))
        return false;
    // The old tile pointers are noted before the exchange, so they can be put back if copying the
    // new ones fails. In that case the scratch layer still owns the new tiles.
    KRArray<ImageBlock*> old;
    if (!old.Copy(pixels->tiles))
        return false;
    if (!pixels->tiles.Copy(fresh.tiles)) {
        pixels->tiles.Copy(old);
        return false;
    }
    // The old tiles now belong to the scratch layer, which frees them.
    fresh.tiles.RemoveAll();
    // If the scratch layer cannot take the old tiles, nothing else holds them any more and they
    // are deleted here.
    if (!fresh.tiles.Copy(old)) {
        for (int i = 0; i < old.GetCount(); i++)
            delete old[i];
    }
    pixels->UpdateThumbnail(VMRect(0, 0, pixels->width, pixels->height));
    return true;
}

// Ends the running edit, pastes the text into its layer and pushes the undo entry. False means
// that no text was being edited or that its layer can no longer be found. With fromEditor set,
// strokeBuffer is taken to show the finished text already.
bool DocumentWindow::CommitTextEdit(bool fromEditor)
{
    TextImeData* text = GetEditedText();
    if (!text)
        return false;
    if (ime->IsEditing())
        ime->EndEdit();
    // The kept drawing goes once the text is written (it is memory the writing may need too).
    struct DropDrawing {
        DocumentWindow* d;
        ~DropDrawing() { d->DropTextDrawing(); }
    } drop{this};
    // With the anchor at 3 and the caret at 7 a highlight is in the drawing. It must not be pasted
    // into the layer, so the selection is dropped and the text drawn once more. Equal positions
    // select nothing.
    const bool dropped = text->anchor >= 0 && text->anchor != text->caret;
    if (dropped)
        text->anchor = -1;
    // From here on GetEditedText gives null, so a commit reached again through the calls below
    // returns at once.
    ime->SetData(nullptr);

    // The target is the current layer and its current sub-layer, which is why an edit has to be
    // committed before the selection moves elsewhere.
    const int layer = currentLayer;
    if (layer < 0 || layer >= layers.GetCount() || !layers[layer])
        return false;
    const int sub = layers[layer]->GetCurrentSubLayer();
    LayerObject* target = sub >= 0 ? layers[layer]->GetSubLayer(sub) : layers[layer];
    if (!target || !target->IsText(true))
        return false;

    TextImeData* before = nullptr;
    if (textEditEntry && textEditEntry->undoSteps.GetCount() > 0) {
        auto* record = dynamic_cast<RestoreCommandDocumentHistoryProc*>(textEditEntry->undoSteps[0]);
        // The saved copy counts only if it was taken for this same layer and sub-layer; otherwise
        // the text is treated as changed. The record keeps ownership of the copy.
        if (record && record->command == kCommandTextData && record->a == layer && record->b == sub)
            before = reinterpret_cast<TextImeData*>(static_cast<intptr_t>(record->c));
    }
    bool rendered = false;
    if (!fromEditor || dropped) {
        RenderTextToBuffer(text, true, true);
        rendered = true;
    }
    MainWindow* main = Main();
    // An unchanged text leaves no history entry: its steps are undone and it is dropped. The saved
    // copy belongs to the entry, so it must not be used after the delete.
    if (before && before->Equals(text)) {
        UndoHistoryData(textEditEntry);
        delete textEditEntry;
        textEditEntry = nullptr;
        if (!rendered)
            return true;
    } else {
        VMRect bounds;
        text->GetBounds(bounds);
        // The source rectangle is settled before the copy for the redo is made, so that a redo
        // gets the same quad as the layer.
        text->quad.SetSourceRect(bounds, false);
        if (!textEditEntry)
            textEditEntry = new KRHistoryData();
        auto* after = new CommandDocumentHistoryProc(this, kCommandTextData, layer, sub,
                                                     AsArgument(new TextImeData(*text)));
        after->releaseHeld = DeleteTextData;
        if (textEditEntry->redoSteps.Add(after) < 0)
            delete after;
        if (PasteTextPixels(target)) {
            KRHistoryData* entry = textEditEntry;
            // The member is cleared before the push, so nothing called from there finds an edit
            // entry still open.
            textEditEntry = nullptr;
            entry->changesDocument = 1;
            PushHistory(entry, true);
        } else {
            if (main)
                main->ShowError(kErrorMemory);
            if (!rendered)
                return true;
        }
    }
    if (sub >= 0) {
        VMRect area;
        layers[layer]->GetSubLayerBounds(sub, area);
        UpdatePathLayerRect(layer, area);
    } else if (main && main->layerWindow) {
        main->layerWindow->UpdatePropertyControls();
    }
    UpdateCanvas(nullptr, false, false);
    if (main && main->layerWindow) {
        main->layerWindow->RedrawLayerRows(layer);
        if (sub >= 0)
            main->layerWindow->SelectSubLayerRow(layer, sub);
    }
    if (main && main->previewWindow)
        main->previewWindow->UpdateImage(nullptr, false, true);
    return true;
}

// The prologue's commit of a running edit.
void DocumentWindow::CommitTextEdit()
{
    CommitTextEdit(false);
}

// Draws a text layer's stored text into its tiles again and refreshes the canvas, the rows and the
// preview. The commands and their replays end here after changing the record.
int DocumentWindow::UpdateTextLayer(int layer, int subLayer)
{
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, true, result);
    if (!target)
        return result;
    MainWindow* main = Main();
    LayerDialog* rows = main ? main->layerWindow : nullptr;
    LayerObjectText* text = EditableText(target);
    // A rasterised text keeps its pixels and just has its row redrawn, with success returned. A
    // caller that wants it rendered must clear the flag first.
    if (!text || !ime) {
        if (rows)
            rows->RedrawLayerRows(layer);
        return 0;
    }
    VMRect area;
    // The bounds are taken before and after the paste and joined, so the area the text has left is
    // refreshed as well.
    text->GetBounds(area, true, false);
    RenderTextToBuffer(&text->text, true, true);
    if (!PasteTextPixels(text))
        return kErrorMemory;
    VMRect now;
    text->GetBounds(now, true, false);
    Join(area, now);
    if (subLayer >= 0)
        UpdatePathLayerRect(layer, area);
    else if (area.IsSet())
        text->UpdateThumbnail(area);
    if (rows) {
        rows->RedrawLayerRows(layer);
        if (subLayer >= 0)
            rows->SelectSubLayerRow(layer, subLayer);
    }
    // The buffer served as scratch space for the paste. It is emptied before compositing so that
    // no second copy of the text is left in it.
    if (strokeBuffer)
        KRPixel64Fill(strokeBuffer, width, height, 0, 0, 0, width, height);
    if (area.IsSet() && CompositeRect(area, false, false, false, 0, nullptr, 0, false, true) == 0) {
        VMRect windowRect;
        PresentRect(&windowRect, &area, true, true, false, true, true);
        if (main && main->previewWindow)
            main->previewWindow->UpdateImage(&area, false, true);
    }
    return 0;
}

// Gives the selected characters the font and colour now set in the panels; without a selection it
// does nothing.
void DocumentWindow::ApplyTextStyle()
{
    TextImeData* text = GetEditedText();
    if (!text || text->anchor < 0 || text->anchor == text->caret)
        return;
    // The anchor may lie on either side of the caret: anchor 7 and caret 3 restyle characters 3 to
    // 6.
    const int from = text->anchor < text->caret ? text->anchor : text->caret;
    const int to = text->anchor < text->caret ? text->caret : text->anchor;
    // Asking through the editor's own request gives selected text the same colour that typed text
    // gets.
    const uint32_t colour = static_cast<uint32_t>(OnImeRequest(KRWin32Ime::kRequestColour, 0, 0, 0, 0));
    MainWindow* main = Main();
    KRWin32FontObject* font = main && main->modeToolBar ? main->modeToolBar->GetTextFont() : nullptr;
    for (int i = from; i < to && i < text->styles.GetCount(); i++) {
        text->styles[i].colour = colour;
        text->styles[i].SetFont(font);
    }
    // A new font can change the characters' sizes, so the layout comes first, then the caret that
    // depends on it, then the drawing.
    ime->UpdateLayout();
    ime->UpdateCaret();
    ime->Redraw(false, 0);
}

int DocumentWindow::AddTextLayer(int index)
{
    if (toolMode != -1 || !CommitPendingEdits())
        return -1;
    // The current index is read after the pending edits are committed.
    const int at = index < 0 ? currentLayer : index;
    const int previous = currentLayer;
    const KRString name = MakeUniqueLayerName("テキストレイヤー");
    auto* layer = new LayerObjectText(this, name.GetData(), width, height);
    // This reference keeps the layer alive until the redo record holds it, and also lets the
    // failure path drop it cleanly.
    layer->AddRef();
    const int result = InsertLayer(at < 0 ? 0 : at, layer, true, true);
    if (result != 0) {
        layer->Release();
        return result;
    }
    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(new RestoreCommandDocumentHistoryProc(this, kCommandNewTextLayer, at, previous, 0));
    auto* redo = new CommandDocumentHistoryProc(this, kCommandNewTextLayer, at, 0, 0);
    // The redo keeps the layer object itself, so the very same layer can be inserted again.
    redo->HoldLayer(layer);
    entry->redoSteps.Add(redo);
    entry->changesDocument = 1;
    layer->Release();
    PushHistory(entry, true);
    MainWindow* main = Main();
    // With edit mode 0 the text tool is switched on at once; in other modes it is just stored as
    // the drawing mode's tool.
    if (ModeToolBar* bar = main ? main->modeToolBar : nullptr; bar && bar->currentTool != kTextTool) {
        if (bar->editMode == 0)
            bar->SetToolMode(kTextTool, true, this);
        else
            bar->drawingModeTool = kTextTool;
    }
    return 0;
}

int DocumentWindow::RasterizeTextLayer(int layer, int subLayer)
{
    if (toolMode != -1)
        return -1;
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, false, result);
    if (!target)
        return result;
    // A running edit is committed before this command's entry is made, so the edit comes first in
    // the history as an entry of its own.
    if (!CommitPendingEdits())
        return -1;
    auto* entry = new KRHistoryData();
    // Undo and redo use the same command and differ in the last argument, 0 and 1. No pixels are
    // saved, because the layer's tiles already hold the drawn text and only the flag changes.
    entry->undoSteps.Add(new CommandDocumentHistoryProc(this, kCommandRasterise, layer, subLayer, 0));
    entry->redoSteps.Add(new CommandDocumentHistoryProc(this, kCommandRasterise, layer, subLayer, 1));
    entry->changesDocument = 1;
    AsText(target)->SetRasterised(true);
    RefreshTextRows(layer, subLayer);
    PushHistory(entry, true);
    return 0;
}

int DocumentWindow::RevertToTextLayer(int layer, int subLayer, bool fromHistory)
{
    if (!fromHistory && toolMode != -1)
        return -1;
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, true, result);
    if (!target)
        return result;
    LayerObjectText* text = AsText(target);
    if (!text->IsRasterised())
        return kErrorNotText;
    // A replay clears the flag and renders, without an entry and without committing anything.
    if (fromHistory) {
        text->SetRasterised(false);
        return UpdateTextLayer(layer, subLayer);
    }
    if (!CommitPendingEdits())
        return -1;
    VMRect bounds;
    text->GetBounds(bounds, true, false);
    // Rendering from the text overwrites whatever the tiles held while rasterised, so those pixels
    // are saved before the flag is cleared. The render would otherwise leave undo nothing to
    // restore.
    SetImageDocumentHistoryProc* pixels = SetImageDocumentHistoryProc::Create(this, bounds, layer, subLayer, false);
    if (!pixels)
        return kErrorMemory;
    auto* entry = new KRHistoryData();
    entry->undoSteps.Add(new CommandDocumentHistoryProc(this, kCommandTextRasterised, layer, subLayer, 0));
    entry->undoSteps.Add(pixels);
    text->SetRasterised(false);
    return FinishTextCommand(*this, entry, UpdateTextLayer(layer, subLayer), kCommandRevertToText, layer, subLayer);
}

int DocumentWindow::RevertTextTransform(int layer, int subLayer, bool fromHistory)
{
    if (!fromHistory && toolMode != -1)
        return -1;
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, true, result);
    if (!target)
        return result;
    LayerObjectText* text = AsText(target);
    KRHistoryData* entry = nullptr;
    if (!fromHistory) {
        if (!CommitPendingEdits())
            return -1;
        entry = new KRHistoryData();
        // The undo keeps the whole quad, since the reset replaces its shape.
        auto* undo = new RestoreCommandDocumentHistoryProc(this, kCommandResetQuad, layer, subLayer,
                                                           AsArgument(new TransformRegion(text->text.quad)));
        undo->releaseHeld = DeleteQuad;
        entry->undoSteps.Add(undo);
    }
    // The rectangle is copied first because it is part of the quad that SetSourceRect is about to
    // change. A rasterised text is accepted too, but its pixels then stay as they are.
    VMRect source = text->text.quad.sourceRect;
    text->text.quad.SetSourceRect(source, true);
    return FinishTextCommand(*this, entry, UpdateTextLayer(layer, subLayer), kCommandResetQuad, layer, subLayer);
}

int DocumentWindow::RevertTextPosition(int layer, int subLayer, bool fromHistory)
{
    if (!fromHistory && toolMode != -1)
        return -1;
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, false, result);
    if (!target)
        return result;
    LayerObjectText* text = AsText(target);
    KRHistoryData* entry = nullptr;
    if (!fromHistory) {
        if (!CommitPendingEdits())
            return -1;
        auto* styles = new KRArray<KRWin32ImeStatus>();
        // The styles are saved before anything changes, so running out of memory here leaves the
        // text as it was.
        if (!styles->Copy(*text->text.GetStyles())) {
            delete styles;
            return kErrorMemory;
        }
        entry = new KRHistoryData();
        auto* undo = new RestoreCommandDocumentHistoryProc(this, kCommandResetPositions, layer, subLayer,
                                                           AsArgument(styles));
        undo->releaseHeld = DeleteStyles;
        entry->undoSteps.Add(undo);
    }
    text->text.ClearCharOffsets();
    return FinishTextCommand(*this, entry, UpdateTextLayer(layer, subLayer), kCommandResetPositions, layer, subLayer);
}

int DocumentWindow::SetTextData(int layer, int subLayer, TextData* data, bool)
{
    if (!ime || !data)
        return 0;
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, true, result);
    if (!target)
        return result;
    // The record is copied into the layer, so the caller's one stays intact and can serve another
    // undo or redo.
    AsText(target)->text = *data;
    return UpdateTextLayer(layer, subLayer);
}

int DocumentWindow::SetTextTransform(int layer, int subLayer, TextTransform* quad, bool render, bool)
{
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, true, result);
    if (!target)
        return result;
    // A null quad leaves the shape alone, and render false leaves the pixels alone.
    if (quad)
        AsText(target)->text.quad = *quad;
    return render ? UpdateTextLayer(layer, subLayer) : 0;
}

int DocumentWindow::SetTextRasterized(int layer, int subLayer, bool rasterised, bool render, bool)
{
    int result = 0;
    LayerObject* target = ResolveTextTarget(layer, subLayer, true, result);
    if (!target)
        return result;
    AsText(target)->SetRasterised(rasterised);
    // Rendering has an effect on the pixels only when the flag has just been cleared, as
    // UpdateTextLayer leaves a rasterised text's tiles untouched.
    if (render)
        return UpdateTextLayer(layer, subLayer);
    RefreshTextRows(layer, subLayer);
    return 0;
}

// The undo of resetting the characters' positions: the saved styles, offsets included.
void DocumentWindow::SetTextAdjustments(LayerObject* layer, void* adjustments)
{
    LayerObjectText* text = AsText(layer);
    if (!text || !adjustments)
        return;
    const auto* styles = static_cast<const KRArray<KRWin32ImeStatus>*>(adjustments);
    // There is one style for each character, so a saved array of another length does not fit the
    // present text and is ignored. Nothing is drawn here.
    if (styles->GetCount() == text->text.styles.GetCount())
        text->text.SetStyles(*styles);
}

// The dispatch's text press: the pointer keeps the tool only for a caret drag in the edited text.
bool DocumentWindow::TextToolPress(const TabletStatus& sample)
{
    return TextToolDown(sample.position);
}

void DocumentWindow::DragTextCaret(const TabletStatus& sample)
{
    TextToolMove(sample.position);
}
