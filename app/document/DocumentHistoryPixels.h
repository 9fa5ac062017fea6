#pragma once

#include <cstdint>

#include "app/document/DocumentHistory.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

class ImageBuffer;
class LayerObject;

// Saved pixels of a rectangle of a layer or sub-layer, written back on execution.
class SetImageDocumentHistoryProc : public DocumentHistoryProc {
public:
    using DocumentHistoryProc::DocumentHistoryProc;
    // Copies the target's pixels inside the rectangle; null when MainHeap refuses the block. A
    // target without pixels leaves the copy transparent.
    static SetImageDocumentHistoryProc* Create(DocumentWindow* document, const VMRect& rect, int layer, int subLayer,
                                               bool hideOutline);
    ~SetImageDocumentHistoryProc() override;
    bool Execute(void* context, int position) override;

    int32_t layer = 0;
    int32_t subLayer = -1; // -1: the layer itself
    VMRect rect;
    KRPixel64* pixels = nullptr; // rows of the rectangle's width, from MainHeap
    uint8_t refresh = 1;
    uint8_t hideOutline = 0;
};

// A whole layer object put back at its index; one reference held.
class SetLayerDocumentHistoryProc : public DocumentHistoryProc {
public:
    // Takes a reference on the object.
    SetLayerDocumentHistoryProc(DocumentWindow* document, int layer, LayerObject* object);
    ~SetLayerDocumentHistoryProc() override;
    bool Execute(void* context, int position) override;

    int32_t layer = 0;
    LayerObject* object = nullptr;
};

// The document's planes re-attached from a buffer; one reference held.
class SetBufferDocumentHistoryProc : public DocumentHistoryProc {
public:
    // Takes a reference on the buffer (null: the document loses its planes).
    SetBufferDocumentHistoryProc(DocumentWindow* document, ImageBuffer* buffer);
    ~SetBufferDocumentHistoryProc() override;
    bool Execute(void* context, int position) override;

    ImageBuffer* buffer = nullptr;
};

// A saved selection: its mask bytes over a rectangle, or the fact that nothing was selected.
class RestoreSelectDocumentHistoryProc : public DocumentHistoryProc {
public:
    using DocumentHistoryProc::DocumentHistoryProc;
    ~RestoreSelectDocumentHistoryProc() override;
    bool IsEffective() override;
    bool Execute(void* context, int position) override;

    uint8_t clear = 0;
    VMRect rect;
    uint8_t* mask = nullptr; // one byte per pixel of the rectangle, from MainHeap
};

// Grows a redraw area below 100 % zoom, where one window pixel covers several canvas pixels.
void GrowForZoom(VMRect& area, int zoom);

// Pixel memory for a copy of the target's (null: none) pixels in rect, of rect's size, null when the
// heap refuses it: zero-filled, unless one of the target's tiles holds all of rect and the copy will
// write every pixel anyway.
KRPixel64* AllocSavedPixels(LayerObject* target, const VMRect& rect);
