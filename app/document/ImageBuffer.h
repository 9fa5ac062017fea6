#pragma once

#include <cstdint>

#include "foundation/core/KRObject.h"
#include "foundation/imaging/KRPixel64.h"

class KRWin32DIB32;

// The canvas-sized working planes of a document, allocated in one go from the pixel heap when the
// canvas size is set: the composite image, the stroke buffer, the tools' work plane, the three mask
// planes (selection, work mask used as the compositing mark plane, clip plane) and the 32-bit frame
// image. Reference counted: the document holds one reference, undo records of size changes others.
class ImageBuffer : public KRObject {
public:
    ImageBuffer();
    ~ImageBuffer() override;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    // All planes for width x height, or none: the first failure frees what was made and gives false.
    bool Create(int32_t width, int32_t height);
    // Returns every plane and sets the size to 0.
    void Free();

    // Bytes of the work plane: one double per pixel and four i32 per column.
    static size_t GetWorkPlaneBytes(int32_t width, int32_t height)
    {
        return static_cast<size_t>(width) * static_cast<size_t>(height) * 8 + static_cast<size_t>(width) * 16;
    }

    int32_t width = 0;
    int32_t height = 0;
    KRPixel64* composite = nullptr;    // the visible layers blended over the canvas colour
    KRPixel64* strokeBuffer = nullptr; // strokes and shapes before the merge; also the loaders' 32-bit exchange
    uint8_t* workPlane = nullptr;
    int32_t pixelCount = 0;            // width x height
    uint8_t* maskPlanes = nullptr;     // selection, mark plane, clip plane, one after another
    KRWin32DIB32* frameImage = nullptr;

protected:
    // Makes the frame image of the given size; false when the system cannot.
    virtual bool CreateFrameImage(int32_t width, int32_t height);
};
