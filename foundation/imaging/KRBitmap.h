#pragma once

#include <climits>
#include <cstdint>

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/value/VMClassArray.h"
#include "foundation/value/VMIntSeq.h"

class KRFile;
class KRInflate;

// What a compressed chunk may hold for a reader that knows its pictures: sides, an 8-bit grey
// palette, and a packed length the stream can still back. Checked from the chunk's header, before
// any pixel memory is taken.
struct KRBitmapChunkLimits {
    int32_t minWidth = 1;
    int32_t maxWidth = INT32_MAX;
    int32_t minHeight = 1;
    int32_t maxHeight = INT32_MAX;
    bool paletted = false; // only chunks of 8-bit indices behind a palette
    int64_t maxPackedLength = INT64_MAX;
};

// Format codes of a bitmap: native pixels, or the rows of a BMP file kept as they were read.
enum KRBitmapFormat : int32_t {
    kKRBitmapNative = -1,  // 32-bit ARGB, or 8-bit indices behind a 256-entry palette
    kKRBitmap4Bit = 0,     // 4-bit rows; 0, 1, 2 by palette alphas (all opaque, only 0 and 255, others)
    kKRBitmap8Bit = 3,     // 8-bit rows; 3, 4, 5 likewise
    kKRBitmap555 = 6,      // 16-bit rows 5-5-5
    kKRBitmap565 = 7,      // 16-bit rows 5-6-5
    kKRBitmap1555 = 8,     // 16-bit rows 5-5-5, top bit alpha
    kKRBitmap4444 = 9,     // 16-bit rows 4-4-4-4
    kKRBitmap24 = 10,      // 24-bit rows
    kKRBitmap32 = 11,      // 32-bit rows
    kKRBitmapFormatEnd = 14
};

// Bytes of the palette area ahead of the index rows of a paletted bitmap.
constexpr int32_t kKRBitmapPaletteBytes = 1024;

// The program's 8-bit-per-channel raster: 32-bit ARGB pixels, or indices behind a palette, held
// deflated in memory while idle and inflated again on first use.
class KRBitmap {
public:
    KRBitmap();
    KRBitmap(int32_t width, int32_t height);
    virtual ~KRBitmap();
    KRBitmap(const KRBitmap&) = delete;
    KRBitmap& operator=(const KRBitmap&) = delete;

    // "BM32" for a valid bitmap, 0 otherwise; each decoder answers its own tag.
    virtual uint32_t GetType();
    // Decodes pixel data from the stream (see the decoders); the base decodes nothing.
    virtual bool LoadPixels(KRInflate* stream, const BITMAPINFOHEADER* header, int alphaMode, int bufferW,
                            int bufferH, int alignment, bool keyOn, uint32_t key, bool close, uint8_t extension);

    bool Create(int32_t width, int32_t height);
    bool CreatePalette(int32_t width, int32_t height);

    void Compress();
    void Expand();
    uint32_t GetCRC();

    void Fill(int32_t width, int32_t height, uint32_t colour);
    void CopyTo(KRBitmap* target);
    void DrawTo16(uint16_t* buffer, int32_t bw, int32_t bh, int32_t x, int32_t y);
    void DrawTo(uint32_t* buffer, int32_t bw, int32_t bh, int32_t x, int32_t y, const VMRect* clip);
    void DrawTiled(uint32_t* buffer, int32_t bw, int32_t bh, int32_t width, int32_t height, int32_t offsetX,
                   int32_t offsetY);
    void DrawFitted(uint32_t* buffer, int32_t bw, int32_t bh, int32_t boxW, int32_t boxH);
    void Composite(uint32_t* buffer, int32_t bw, int32_t bh, int32_t x, int32_t y, int mode, int opacity,
                   uint8_t* record, bool storeAlpha, bool multiplyAlpha);
    KRBitmap* CreateGrayscale();
    bool WriteDIB(KRFile* stream);

    bool WriteChunk(KRFile* stream);
    bool ReadChunk(KRFile* stream);
    bool ReadChunk(KRFile* stream, const KRBitmapChunkLimits& limits);

    // Loaders of BMP data; each takes the file over (deleted on failure).
    static KRBitmap* Load(KRFile* file);
    // Load's judgement of a BMP file without decoding it: true when its headers are accepted and
    // the file is long enough for its rows. Nothing is allocated for the pixels.
    static bool CheckLoad(KRFile* file);
    // Load's decoding into a block of width x height pixels the caller owns, which must be the
    // sides the file's headers give: false when they differ or the decoding fails, the block then
    // holding no whole picture. Nothing is allocated for the pixels.
    static bool LoadInto(KRFile* file, uint32_t* block, int32_t width, int32_t height);
    static KRBitmap* LoadDIB(KRFile* file, int alphaMode);
    static KRBitmap* LoadDIBFromMemory(const void* data, uint32_t size, int alphaMode);
    static KRBitmap* CreateFromStream(KRInflate* stream, const BITMAPINFOHEADER* header, uint8_t extension);

    int32_t GetWidth() const { return bufferWidth; }
    int32_t GetHeight() const { return bufferHeight; }
    int32_t GetImageWidth() const { return imageWidth; }
    int32_t GetImageHeight() const { return imageHeight; }
    int32_t GetFormat() const { return format; }
    int32_t GetPaletteCount() const { return paletteCount; }
    bool IsValid() const { return valid != 0; }
    bool IsPaletted() const { return paletteCount > 0 && format < 0; }
    bool IsCompressed() const { return packed != nullptr; }
    bool HasPixels() const { return pixels != nullptr; }
    uint32_t GetPackedLength() const { return packedLength; }
    const void* GetPacked() const { return packed; }

    // Write access: inflates when needed and drops the compressed block, which no longer matches.
    uint32_t* GetPixels();
    uint32_t* GetPalette();
    uint8_t* GetIndexRow(int32_t y);
    // Read access: inflates when needed and keeps the compressed block.
    const uint32_t* ReadPixels();
    const uint32_t* ReadPalette();
    const uint8_t* ReadIndexRow(int32_t y);
    // Row length of the index rows in bytes.
    int32_t GetIndexStride() const { return (bufferWidth + 3) & ~3; }

    // Hands over a block the caller keeps owning; it is never freed, compressed or expanded.
    void Borrow(uint32_t* block, int32_t width, int32_t height);

protected:
    void Release();
    void DropPacked();
    // Byte count of the pixel block for the current sizes, or -1 when it does not fit 32 bits.
    int64_t PixelBlockSize() const;
    bool AllocatePixels(int64_t bytes);
    bool IsKept() const { return format >= 0; }
    bool CanDraw();
    template <class Body>
    void WithSource(Body&& body);

    int32_t bufferWidth = 0;
    int32_t bufferHeight = 0;
    uint8_t* pixels = nullptr; // GlobalAlloc block
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t areaWidth = 0;
    int32_t areaHeight = 0;
    int32_t format = kKRBitmapNative;
    uint8_t valid = 0;
    uint8_t borrowed = 0;
    int32_t paletteCount = 0;
    uint8_t* indices = nullptr;
    void* packed = nullptr; // one whole compressed container in a GlobalAlloc block
    uint32_t packedLength = 0;
    VMClassArray<VMSize> sizes;
    KRArray<int> ints;
};

// Bytes of one DIB row of the given width and bit count (4, 8, 16, 24 or 32), rows padded to 4 bytes.
int64_t KRBitmapDibRowSize(int bits, int32_t width);

// Whether a picture of these sides can be held as 32-bit pixels: both at least 1, and the pixel
// block within the 32-bit sizes a bitmap addresses. A size taken from a file is checked with it
// before anything is allocated for it.
bool KRBitmapSizeFits(int64_t width, int64_t height);

// Bits per pixel of a kept BMP layout, or 0 for a code that has none.
int KRBitmapKeptBitCount(int32_t format);

// Four-character tag as the little-endian u32 the bitmaps answer.
constexpr uint32_t KRBitmapTag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
