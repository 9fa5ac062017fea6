#pragma once

#include <cstdint>

#include "app/document/LayerObject.h"
#include "foundation/core/KRArray.h"

class ImageBlock;
class KRBitmap;

// The raster layer: a list of non-overlapping ImageBlock tiles on a canvas of the layer's size, a
// 56 x 40 thumbnail for the layer window, a group number and the transform tool's pivot. Canvas
// areas without a tile are transparent. It is also the base of the text layer, the path layer and
// the path object, so every operation here serves those kinds too. Each operation that touches
// pixels first brings them back from the swap file and does nothing (or fails) when it cannot.
class LayerObjectDraw : public LayerObject {
public:
    // An empty layer of no size (the readers set it later).
    explicit LayerObjectDraw(DocumentWindow* owner);
    LayerObjectDraw(DocumentWindow* owner, const char* name, int width, int height);
    ~LayerObjectDraw() override;

    void Clear() override;
    uint32_t GetTypeTag() override;
    int GetKind() override;
    KRString GetDisplayName() override;
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    bool HasPixels() override;
    bool SwapOut(const KRString& directory, bool ownPixels, bool subLayers) override;
    bool SwapIn(bool subLayers) override;
    bool ReadHeader(KRFile* stream, int documentVersion) override;
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteHeader(KRFile* stream) override;
    bool WriteBody(KRFile* stream) override;
    bool WriteToSaver(HdiImageSaver* saver) override;
    void GetBounds(VMRect& rect, bool fromTileRects, bool inclusive) override;
    // Joins into rect (right and bottom exclusive) the bounds of every pixel the tiles hold anything
    // in, colour under alpha 0 included: what clearing the layer whole takes away.
    void AddStoredBounds(VMRect& rect);
    bool CanSetBlendMode() override;
    bool CanSetOpacity() override;
    bool CanMaskWithBelow() override;
    bool IsPixelEditable() override;
    int GetGroup() override;
    void RenderARGB32(uint32_t* dst, const VMRect& dstRect, const VMRect& clip, bool over) override;
    // Flags: the low byte goes to the pixel routine (bit 0 clears the mark plane where tiles lie, bit 1
    // writes alpha to the clip plane after it); 0x10000 composites only the overlay, 0x20000 uses
    // opacity 100, 0x40000 leaves the mark beyond the clip as it was.
    void Composite(KRPixel64* dst, int width, int height, const VMRect& clip, uint8_t* mask, int flags,
                   uint8_t maskFlags, const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                   const VMRect& limitRect, bool protect) override;
    void CopyPixels(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip) override;
    bool PastePixels(const KRPixel64* src, int width, int height, const VMRect& rect, bool erase,
                     const uint8_t* limitMask, const VMRect& limitRect, bool protect) override;
    void GetChannel(int channel, uint8_t* dst, int stride, int height, const VMRect& rect) override;

    virtual void SetSize(int width, int height, bool render);
    virtual void Fill(uint32_t colour);
    virtual void ClearRect(const VMRect& rect, uint32_t colour);
    virtual void Move(int dx, int dy);
    // The index of a tile that contains rect, made (and merged from the tiles it overlaps) when
    // none does; -1 for an empty rect, a union wider or taller than a tile can be, or no memory.
    virtual int GetBlock(const VMRect& rect);
    // True when the pixels are in memory and one tile holds all of rect, so that CopyPixels of rect
    // writes every pixel of its destination.
    bool HoldsWhole(const VMRect& rect);
    // As CopyPixels, with each alpha weighted by the byte under it in a canvas-sized mask of maskWidth x
    // maskHeight (A x m / 255, truncated); pixels beyond the mask keep their alpha.
    void CopyPixelsWeighted(KRPixel64* dst, const VMRect& dstRect, const VMRect& clip, const uint8_t* mask,
                            int maskWidth, int maskHeight);
    virtual bool Crop(const VMRect& rect, bool subLayers);
    virtual void CopyToBlock(ImageBlock* target, const VMRect& clip);
    virtual bool CompositeToLayer(LayerObjectDraw* target, const VMRect& rect, bool ownBlendMode, uint8_t* mask,
                                  uint8_t flags, uint8_t maskFlags);
    // PastePixels of rect whose pixel work covers only the parts: disjoint rectangles inside rect
    // outside which the source holds alpha 0, so that skipping the rest changes nothing.
    bool PastePixelParts(const KRPixel64* src, int width, int height, const VMRect& rect, const VMRect* parts,
                         int count, bool erase, const uint8_t* limitMask, const VMRect& limitRect, bool protect);
    virtual bool PasteImage(const KRPixel64* src, int width, int height, bool erase, const uint8_t* limitMask,
                            const VMRect& limitRect);
    virtual void CompositeWithMask(KRPixel64* dst, int width, int height, const VMRect& clip, uint8_t* mask,
                                   const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                                   const VMRect& limitRect);
    virtual bool SetFromARGB32(const uint32_t* src, int width, int height, const VMRect& rect);
    virtual bool CopyFromBuffer(const KRPixel64* src, const VMRect& srcRect, const VMRect& rect);
    // Writes alpha whatever channel is asked.
    virtual bool SetChannel(int channel, const uint8_t* src, int stride, int height, const VMRect& rect);
    virtual void EraseByMask(const uint8_t* mask, int stride, int height, const VMRect& rect);
    virtual void ClearAll();
    virtual const KRPixel64* GetPixel(int x, int y);
    // Read-only: a point without a tile gives a shared transparent pixel. Writers use GetBlock.
    virtual const KRPixel64* GetPixelPointer(const VMPoint& point);
    virtual void FreeBlocks();
    virtual void DrawThumbnailBackground(const VMRect& rect);
    virtual void UpdateThumbnail(const VMRect& rect);
    virtual bool CopyTo(LayerObjectDraw* target, bool copyPixels, bool copySubLayers, bool copySubLayerPixels,
                        int width, int height);

    int GetTileCount() const { return tiles.GetCount(); }
    ImageBlock* GetTile(int index) const { return tiles[index]; }
    // The thumbnail's size in pixels.
    static constexpr int kThumbnailWidth = 56;
    static constexpr int kThumbnailHeight = 40;

    int32_t width = 0;            // canvas size; 0 until a reader knows it
    int32_t height = 0;
    KRBitmap* thumbnail = nullptr; // owned; null while the width is 0
    VMRect imageArea;             // the part of the thumbnail that shows the layer
    int32_t group = 0;            // 0 for none
    uint8_t pivotSet = 0;         // the transform tool's pivot is stored here
    float pivotX = 0.0f;
    float pivotY = 0.0f;
    KRArray<ImageBlock*> tiles;   // owned; no two overlap

private:
    bool WriteSwapFile(const KRString& path);
    bool ReadSwapFile(int& loaded);
    // Frees the pixels of the first count tiles, leaving their rectangles.
    void DropTilePixels(int count);
};
