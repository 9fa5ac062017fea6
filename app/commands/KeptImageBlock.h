#pragma once

#include "app/document/ImageBlock.h"

class KeptClipboardBlock;

// A floating picture pasted from the block the frame keeps for the clipboard: its pixels are the kept
// block's own bytes, read in place, so that pasting a picture of a hundred megabytes copies nothing.
// The tile holds a reference of the block: the clipboard emptied or given another copy while the
// picture floats leaves its pixels alive, and the kept block is counted by the pixel heap once whoever
// holds it. Those bytes are still what the clipboard offers, for the next paste and for other programs,
// so every operation that writes pixels first takes a copy of its own (from the pixel heap) and writes
// that; when the heap refuses the copy the write does nothing, as on a tile without pixels. The pixels
// field must not be written directly while IsShared is true.
class KeptImageBlock final : public ImageBlock {
public:
    // Shares pixels, rect's width x height of them lying within the block's bytes, and takes a
    // reference of block; rect may be anywhere on the canvas.
    KeptImageBlock(const VMRect& rect, KeptClipboardBlock* block, const KRPixel64* pixels);
    ~KeptImageBlock() override;

    // True while the pixels are still the kept block's.
    bool IsShared() const { return kept != nullptr; }
    // Takes the copy of its own now; false, still shared, when the pixel heap refuses it.
    bool Unshare();

    void Fill(uint32_t colour) override;
    void ClearRect(const VMRect& area, uint32_t colour) override;
    void CopyFrom(const ImageBlock* other) override;
    void Paste(const KRPixel64* src, int srcWidth, int srcHeight, const VMRect& area, int mode,
               const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask, const VMRect& limitRect,
               bool protect) override;
    void SetFromARGB32(const uint32_t* src, int srcWidth, int srcHeight) override;
    void CopyFromBuffer(const KRPixel64* src, const VMRect& srcRect, const VMRect& area) override;
    void SetChannel(int channel, const uint8_t* src, int stride, int height, const VMRect& area) override;
    void EraseByMask(const uint8_t* mask, int stride, int height, const VMRect& area) override;
    // The pointer is one to write through: the tile copies first; null when the copy was refused.
    KRPixel64* GetPixelPointer(const VMPoint& point) override;
    bool ReadPixels(KRFile* stream) override;
    bool Read(KRFile* stream) override;

private:
    KeptClipboardBlock* kept = nullptr;
};
