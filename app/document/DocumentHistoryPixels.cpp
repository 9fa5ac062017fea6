/*
 * Puts saved document state back when a history step runs: a rectangle of layer pixels, a whole
 * layer object, the image buffer or the selection. A record keeps its data, an owned memory block
 * or a counted reference, until its destructor gives it up. Execute hands that data to the
 * document and, for pixels, layers and selections, tells an optional replay context what to
 * redraw. Without a document there is nothing to write to, which counts as success unless a
 * selection record is itself empty.
 */
#include "app/document/DocumentHistoryPixels.h"

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"

void GrowForZoom(VMRect& area, int zoom)
{
    if (zoom <= 0 || zoom >= 100)
        return;
    // Integer division, rounded generously: 2 pixels at 99 %, 3 at 50 % and 7 at 25 %. The guard
    // above also keeps a zoom of 0 out of the divisor.
    const int extra = 199 / zoom;
    area.left -= extra;
    area.top -= extra;
    area.right += extra;
    area.bottom += extra;
}

SetImageDocumentHistoryProc* SetImageDocumentHistoryProc::Create(DocumentWindow* document, const VMRect& rect,
                                                                 int layer, int subLayer, bool hideOutline)
{
    auto* record = new SetImageDocumentHistoryProc(document);
    record->layer = layer;
    record->subLayer = subLayer;
    record->rect = rect;
    record->hideOutline = hideOutline ? 1 : 0;
    record->refresh = 1;
    const int w = rect.GetWidth() > 0 ? rect.GetWidth() : 0;
    const int h = rect.GetHeight() > 0 ? rect.GetHeight() : 0;
    // An empty rectangle still gives a record, with null pixels, so a null return keeps its one
    // meaning of refused memory.
    if (w == 0 || h == 0)
        return record;
    LayerObject* target = nullptr;
    if (document) {
        const int index = layer < 0 ? document->currentLayer : layer;
        if (index >= 0 && index < document->layers.GetCount()) {
            target = document->layers[index];
            if (subLayer >= 0)
                target = subLayer < target->GetSubLayerCount() ? target->GetSubLayer(subLayer) : nullptr;
        }
    }
    if (target && !target->HasPixels())
        target = nullptr;
    // A target that is missing or has no pixels gets a zero-filled block here, which is why the
    // copy below can be skipped for it.
    record->pixels = AllocSavedPixels(target, rect);
    if (!record->pixels) {
        delete record;
        return nullptr;
    }
    if (target)
        target->CopyPixels(record->pixels, rect, rect);
    return record;
}

// A stroke's record covers its whole box, so clearing a block that the copy then overwrites would be
// a second pass over the box.
KRPixel64* AllocSavedPixels(LayerObject* target, const VMRect& rect)
{
    // Both sides are widened before multiplying, since 50000 by 50000 pixels would already
    // overflow an int. Width and height must be positive; Create returns before this call
    // otherwise.
    const size_t bytes = static_cast<size_t>(rect.GetWidth()) * static_cast<size_t>(rect.GetHeight()) *
                         sizeof(KRPixel64);
    auto* draw = target && target->HasPixels() ? dynamic_cast<LayerObjectDraw*>(target) : nullptr;
    if (draw && draw->HoldsWhole(rect))
        return static_cast<KRPixel64*>(AllocPixelMemoryUncleared(bytes));
    return static_cast<KRPixel64*>(AllocPixelMemory(bytes));
}

SetImageDocumentHistoryProc::~SetImageDocumentHistoryProc()
{
    FreePixelMemory(pixels);
}

bool SetImageDocumentHistoryProc::Execute(void* context, int)
{
    if (!document)
        return true;
    if (!document->SwapLayerPixels(pixels, rect, layer, subLayer, refresh != 0))
        return false;
    // An empty rectangle stands for the whole canvas when the redraw area is worked out.
    VMRect area = rect.GetWidth() > 0 && rect.GetHeight() > 0 ? rect : VMRect(0, 0, document->width, document->height);
    GrowForZoom(area, document->zoom);
    if (auto* replay = static_cast<DocumentHistoryContext*>(context)) {
        replay->AddArea(area);
        replay->hideOutline = hideOutline;
    }
    return true;
}

SetLayerDocumentHistoryProc::SetLayerDocumentHistoryProc(DocumentWindow* owner, int index, LayerObject* layerObject)
    : DocumentHistoryProc(owner), layer(index), object(layerObject)
{
    if (object)
        object->AddRef();
}

SetLayerDocumentHistoryProc::~SetLayerDocumentHistoryProc()
{
    if (object)
        object->Release();
}

bool SetLayerDocumentHistoryProc::Execute(void* context, int)
{
    if (!document)
        return true;
    // A missing object or a refused swap fails the record before the context is touched, so no
    // redraw is requested for it.
    if (!object || !document->SwapLayerObject(object, layer))
        return false;
    if (auto* replay = static_cast<DocumentHistoryContext*>(context))
        replay->wholeCanvas = 1;
    return true;
}

SetBufferDocumentHistoryProc::SetBufferDocumentHistoryProc(DocumentWindow* owner, ImageBuffer* imageBuffer)
    : DocumentHistoryProc(owner), buffer(imageBuffer)
{
    if (buffer)
        buffer->AddRef();
}

SetBufferDocumentHistoryProc::~SetBufferDocumentHistoryProc()
{
    if (buffer)
        buffer->Release();
}

bool SetBufferDocumentHistoryProc::Execute(void*, int)
{
    if (document)
        document->SetImageBuffer(buffer, true);
    return true;
}

RestoreSelectDocumentHistoryProc::~RestoreSelectDocumentHistoryProc()
{
    FreePixelMemory(mask);
}

bool RestoreSelectDocumentHistoryProc::IsEffective()
{
    return clear || mask;
}

// The outline lies around the selected pixels, one window pixel left and above and up to two right
// and below of the covered range.
static VMRect OutlineArea(const VMRect& r)
{
    return VMRect(r.left - 1, r.top - 1, r.right + 2, r.bottom + 2);
}

bool RestoreSelectDocumentHistoryProc::Execute(void* context, int)
{
    if (!IsEffective())
        return false;
    if (!document)
        return true;
    DocumentWindow& d = *document;
    // The area is worked out before the mask changes, because the old outline must be erased as
    // well and its bounds are gone afterwards. A rectangle from 10,10 to 20,20 gives 9,9 to 22,22,
    // and 6,6 to 25,25 at 50 % zoom.
    VMRect area = OutlineArea(rect);
    if (d.selectedCount > 0)
        area.Union(OutlineArea(d.selectionBounds));
    GrowForZoom(area, d.zoom);
    // The clear flag wins over a mask if a record carries both.
    if (clear)
        d.ClearSelectionMask(true);
    else
        d.SetSelectionMask(mask, rect, true);
    if (auto* replay = static_cast<DocumentHistoryContext*>(context)) {
        replay->AddArea(area);
        replay->repaintAll = 1;
    }
    d.UpdateEditState();
    return true;
}
