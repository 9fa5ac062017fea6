#include "app/document/ImageBuffer.h"

#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRWin32DIB32.h"

ImageBuffer::ImageBuffer() : KRObject("") {}

ImageBuffer::~ImageBuffer()
{
    Free();
}

// Byte counts are size_t: one 8192 x 8192 plane of 64-bit pixels is 512 MiB. A size of 0 or less
// has no planes to make. Planes already held are returned first, so a second Create does not leak.
bool ImageBuffer::Create(int32_t w, int32_t h)
{
    Free();
    if (w <= 0 || h <= 0)
        return false;
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    composite = static_cast<KRPixel64*>(AllocPixelMemory(pixels * sizeof(KRPixel64)));
    if (composite)
        strokeBuffer = static_cast<KRPixel64*>(AllocPixelMemory(pixels * sizeof(KRPixel64)));
    if (strokeBuffer)
        workPlane = static_cast<uint8_t*>(AllocPixelMemory(GetWorkPlaneBytes(w, h)));
    if (workPlane)
        maskPlanes = static_cast<uint8_t*>(AllocPixelMemory(pixels * 3));
    if (!maskPlanes || !CreateFrameImage(w, h)) {
        Free();
        return false;
    }
    width = w;
    height = h;
    pixelCount = static_cast<int32_t>(pixels);
    return true;
}

bool ImageBuffer::CreateFrameImage(int32_t w, int32_t h)
{
    frameImage = new KRWin32DIB32();
    return frameImage->Create(w, h);
}

void ImageBuffer::Free()
{
    delete frameImage;
    frameImage = nullptr;
    FreePixelMemory(maskPlanes);
    maskPlanes = nullptr;
    FreePixelMemory(workPlane);
    workPlane = nullptr;
    FreePixelMemory(strokeBuffer);
    strokeBuffer = nullptr;
    FreePixelMemory(composite);
    composite = nullptr;
    width = height = pixelCount = 0;
}
