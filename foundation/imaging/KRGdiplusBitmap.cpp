#include "foundation/imaging/KRGdiplusBitmap.h"

#include <cstring>
#include <memory>
#include <new>

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapDecoders.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "foundation/imaging/KRWin32FileStream.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;
using IO::KRIOStream::KRWin32FileStream;

namespace {

// Owner of one platform bitmap.
struct GpBitmapOwner {
    GpBitmap* bitmap = nullptr;
    ~GpBitmapOwner()
    {
        if (bitmap)
            GdipDisposeImage(bitmap);
    }
};

// Owner of one stream reference.
struct StreamOwner {
    KRWin32FileStream* stream;
    ~StreamOwner()
    {
        if (stream)
            stream->Release();
    }
};

bool SizeAllowed(int64_t width, int64_t height)
{
    return KRBitmapSizeFits(width, height) && width <= kKRGdiplusMaxSide && height <= kKRGdiplusMaxSide;
}

// The platform's decoders take the memory a BMP header claims, and a run-length file of a few
// bytes may claim gigabytes, so the headers are read here first. The file is put back where it
// was; one that cannot be is refused. Files of other formats are the platform's to judge.
bool BmpHeadersAllowed(KRFile* file)
{
    const int64_t at = file->Tell();
    uint8_t head[kKRBitmapFileInfoBytes] = {};
    const int32_t got = file->Read(head, 0, int32_t(sizeof(head)));
    if (!file->Seek(at, 0))
        return false;
    if (got < 2 || head[0] != 'B' || head[1] != 'M')
        return true;
    KRBitmapFileInfo info;
    return KRBitmapReadFileInfo(head, got, &info) && SizeAllowed(info.width, info.height);
}

// Reads the pixels straight from a lock in 32-bit ARGB, the platform converting as it locks. Used
// where the platform cannot convert the bitmap in place.
KRBitmap* CopyLockedPixels(GpBitmap* bitmap, UINT width, UINT height)
{
    if (!SizeAllowed(width, height))
        return nullptr;
    std::unique_ptr<KRBitmap> out(new KRBitmap());
    if (!out->Create(int32_t(width), int32_t(height)))
        return nullptr;
    GpRect rect(0, 0, INT(width), INT(height));
    BitmapData data = {};
    if (GdipBitmapLockBits(bitmap, &rect, ImageLockModeRead, PixelFormat32bppARGB, &data) != Ok)
        return nullptr;
    uint32_t* dst = out->GetPixels();
    for (UINT y = 0; y < height; y++)
        memcpy(dst + size_t(y) * width, static_cast<const uint8_t*>(data.Scan0) + INT_PTR(y) * data.Stride,
               size_t(width) * 4);
    GdipBitmapUnlockBits(bitmap, &data);
    return out.release();
}

} // namespace

// The decoded image goes through an in-memory BMP so that the one BMP decoder decides alpha for
// every format: a picture without alpha comes out opaque.
KRBitmap* KRGdiplusLoadBitmap(KRFile* file)
{
    if (!file || !theGdiplusStarted || !theImageEncoders || theEncoderIndex[kEncoderBmp] < 0)
        return nullptr;
    if (!BmpHeadersAllowed(file))
        return nullptr;
    StreamOwner in{new (std::nothrow) KRWin32FileStream(file, false)};
    if (!in.stream)
        return nullptr;
    GpBitmapOwner image;
    if (GdipCreateBitmapFromStream(in.stream, &image.bitmap) != Ok || !image.bitmap)
        return nullptr;
    // A picture larger than any document is refused before either road allocates for it.
    UINT width = 0, height = 0;
    if (GdipGetImageWidth(image.bitmap, &width) != Ok || GdipGetImageHeight(image.bitmap, &height) != Ok ||
        !SizeAllowed(width, height))
        return nullptr;
    GpStatus converted =
        GdipBitmapConvertFormat(image.bitmap, PixelFormat32bppARGB, DitherTypeNone, PaletteTypeCustom, nullptr, 0);
    if (converted == NotImplemented)
        return CopyLockedPixels(image.bitmap, width, height);
    if (converted != Ok)
        return nullptr;

    int64_t initial = ((int64_t(width) * 3 + 3) & ~3LL) * height + 8246;
    if (initial > 0x7FFFFFFF)
        return nullptr;
    auto* memory = new (std::nothrow) KRMemoryFile();
    if (!memory || !memory->Create(int32_t(initial), false)) {
        delete memory;
        return nullptr;
    }
    {
        StreamOwner out{new (std::nothrow) KRWin32FileStream(memory, false)};
        const CLSID& bmp = theImageEncoders[theEncoderIndex[kEncoderBmp]].Clsid;
        bool saved = out.stream && GdipSaveImageToStream(image.bitmap, out.stream, &bmp, nullptr) == Ok;
        GdipDisposeImage(image.bitmap);
        image.bitmap = nullptr;
        if (!saved) {
            delete memory;
            return nullptr;
        }
    }
    memory->Rewind();
    return KRBitmap::Load(memory);
}

namespace {

bool FillPaletted(KRBitmap* bitmap, GpBitmap* image, int32_t width, int32_t height)
{
    GpRect rect(0, 0, width, height);
    BitmapData data = {};
    if (GdipBitmapLockBits(image, &rect, ImageLockModeRead | ImageLockModeWrite, PixelFormat8bppIndexed, &data) !=
        Ok)
        return false;
    for (int32_t y = 0; y < height; y++) {
        uint8_t* dst = static_cast<uint8_t*>(data.Scan0) + INT_PTR(y) * data.Stride;
        const uint8_t* src = bitmap->ReadIndexRow(y);
        memcpy(dst, src, size_t(width));
        int32_t rest = (data.Stride < 0 ? -data.Stride : data.Stride) - width;
        if (rest > 0)
            memset(dst + width, 0, size_t(rest));
    }
    GdipBitmapUnlockBits(image, &data);
    int32_t count = bitmap->GetPaletteCount() > 256 ? 256 : bitmap->GetPaletteCount();
    size_t bytes = sizeof(ColorPalette) + sizeof(ARGB) * 256;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[bytes]);
    if (!block)
        return false;
    auto* palette = reinterpret_cast<ColorPalette*>(block.get());
    palette->Flags = PaletteFlagsHasAlpha;
    palette->Count = UINT(count);
    memcpy(palette->Entries, bitmap->ReadPalette(), size_t(count) * 4);
    return GdipSetImagePalette(image, palette) == Ok;
}

// The colours without their alpha, as they are: the caller flattened the picture already.
bool FillRgb(KRBitmap* bitmap, GpBitmap* image, int32_t width, int32_t height)
{
    GpRect rect(0, 0, width, height);
    BitmapData data = {};
    if (GdipBitmapLockBits(image, &rect, ImageLockModeWrite, PixelFormat24bppRGB, &data) != Ok)
        return false;
    const uint32_t* src = bitmap->ReadPixels();
    for (int32_t y = 0; y < height; y++) {
        uint8_t* dst = static_cast<uint8_t*>(data.Scan0) + INT_PTR(y) * data.Stride;
        const uint32_t* row = src + size_t(y) * width;
        for (int32_t x = 0; x < width; x++) {
            dst[x * 3] = uint8_t(row[x]);
            dst[x * 3 + 1] = uint8_t(row[x] >> 8);
            dst[x * 3 + 2] = uint8_t(row[x] >> 16);
        }
    }
    return GdipBitmapUnlockBits(image, &data) == Ok;
}

int EncodeWithPlatform(void* image, void* stream, const void* encoder, const void* parameters)
{
    return GdipSaveImageToStream(static_cast<GpImage*>(image), static_cast<IStream*>(stream),
                                 static_cast<const CLSID*>(encoder), static_cast<const EncoderParameters*>(parameters));
}

bool FillArgb(KRBitmap* bitmap, GpBitmap* image, int32_t width, int32_t height)
{
    GpRect rect(0, 0, width, height);
    BitmapData data = {};
    if (GdipBitmapLockBits(image, &rect, ImageLockModeWrite, PixelFormat32bppARGB, &data) != Ok)
        return false;
    const uint32_t* src = bitmap->ReadPixels();
    for (int32_t y = 0; y < height; y++)
        memcpy(static_cast<uint8_t*>(data.Scan0) + INT_PTR(y) * data.Stride, src + size_t(y) * width,
               size_t(width) * 4);
    GdipBitmapUnlockBits(image, &data);
    return true;
}

} // namespace

// The image is encoded into memory first and copied to the file only when the encoder finished,
// so a failing encoder never leaves a half-written file behind.
int (*KRGdiplusEncodeImage)(void* image, void* stream, const void* encoder, const void* parameters) = EncodeWithPlatform;

bool KRGdiplusSaveBitmap(KRBitmap* bitmap, KRFile* file, int encoderIndex, int quality, int bitDepth)
{
    if (!bitmap || !file || !theGdiplusStarted || !theImageEncoders || encoderIndex < 0 ||
        encoderIndex >= kEncoderSlotCount || theEncoderIndex[encoderIndex] < 0)
        return false;
    int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    if (width <= 0 || height <= 0 || bitmap->GetFormat() >= 0 || !bitmap->ReadPixels())
        return false;
    bool paletted = bitmap->GetPaletteCount() > 0;
    // A 24-bit picture is made in that format directly rather than converted afterwards: the
    // platform's conversion is not everywhere, and the result is the same colours.
    bool rgb = !paletted && bitDepth == 24;
    PixelFormat format = paletted ? PixelFormat8bppIndexed : rgb ? PixelFormat24bppRGB : PixelFormat32bppARGB;
    GpBitmapOwner image;
    if (GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &image.bitmap) != Ok)
        return false;
    bool filled = paletted ? FillPaletted(bitmap, image.bitmap, width, height)
                  : rgb    ? FillRgb(bitmap, image.bitmap, width, height)
                           : FillArgb(bitmap, image.bitmap, width, height);
    if (!filled)
        return false;

    // Room for the uncompressed pixels, which bounds what the encoders write, so that a large image
    // is not copied over and over as the block grows.
    int64_t room = int64_t(width) * height * 4 + 0x10000;
    std::unique_ptr<KRMemoryFile> memory(new (std::nothrow) KRMemoryFile());
    if (!memory || !memory->Create(int32_t(room < 0x7FFF0000 ? room : 0x7FFF0000), false))
        return false;
    StreamOwner out{new (std::nothrow) KRWin32FileStream(memory.get(), false)};
    if (!out.stream)
        return false;
    const CLSID& clsid = theImageEncoders[theEncoderIndex[encoderIndex]].Clsid;
    ULONG qualityValue = ULONG(quality);
    EncoderParameters parameters = {};
    parameters.Count = 1;
    parameters.Parameter[0].Guid = EncoderQuality;
    parameters.Parameter[0].Type = EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Value = &qualityValue;
    const bool hasQuality = quality >= 1 && quality <= 100;
    if (KRGdiplusEncodeImage(image.bitmap, static_cast<IStream*>(out.stream), &clsid,
                             hasQuality ? &parameters : nullptr) != Ok)
        return false;
    // The encoder may have sought back to fill in its header: the content ends at the furthest byte.
    int64_t size = memory->GetSize();
    if (size <= 0 || size > 0x7FFFFFFF)
        return false;
    return file->Write(memory->GetBuffer(), 0, int32_t(size));
}
