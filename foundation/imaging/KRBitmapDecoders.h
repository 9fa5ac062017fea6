#pragma once

#include <cstdint>

#include "foundation/imaging/KRBitmap.h"

// Shared decoding of device-independent bitmap rows into 32-bit ARGB pixels; one subclass per
// bit depth picks the depth it accepts.
class KRBitmapDecoder : public KRBitmap {
public:
    explicit KRBitmapDecoder(int bitCount) : bits(bitCount) {}

    bool LoadPixels(KRInflate* stream, const BITMAPINFOHEADER* header, int alphaMode, int bufferW, int bufferH,
                    int alignment, bool keyOn, uint32_t key, bool close, uint8_t extension) override;

    // 0 decodes into 32-bit ARGB, the only layout the loaders ask for; below 0 keeps the file's
    // rows (see KRBitmapFormat); above 0 turns 4-bit and 8-bit files into native paletted bitmaps.
    int32_t layoutMode = 0;
    // Bytes from the start of the header to the first row as the file header gives them, or -1
    // when the rows follow the palette or masks directly.
    int64_t pixelOffset = -1;
    // Stops once the headers are read and the rows are known to fit the stream, before any pixel
    // memory is taken; the decoding then answers whether the rows would be decoded.
    bool headersOnly = false;

    // Largest header accepted: anything longer is not a bitmap header.
    static constexpr uint32_t kMaxHeaderSize = 1024;

private:
    bool Decode(KRInflate* stream, const BITMAPINFOHEADER* header, int alphaMode, int bufferW, int bufferH,
                int alignment, bool keyOn, uint32_t key, uint8_t extension);
    bool DecodeLayout(KRInflate* stream, int32_t width, int32_t height, bool topDown, int32_t keptFormat,
                      const uint32_t* palette, int32_t count, int64_t consumed);
    int bits;
};

// What the first bytes of a BMP file say about its picture.
struct KRBitmapFileInfo {
    uint32_t headerSize = 0;  // of the picture's header: 12 for the oldest form, 16 and more for the others
    int32_t width = 0;
    int32_t height = 0;       // the number of rows, whichever their order
    uint16_t bitCount = 0;
    uint32_t compression = 0; // BI_RGB for the forms that have no such field
};

// Bytes from the start of a BMP file that hold everything KRBitmapFileInfo takes.
constexpr int32_t kKRBitmapFileInfoBytes = 34;

// Reads the file header and the start of the picture's header from the first count bytes of a
// file: false unless they begin with "BM" and hold a header of a known form with its sides.
bool KRBitmapReadFileInfo(const uint8_t* bytes, int32_t count, KRBitmapFileInfo* info);

// 4-bit rows behind a palette of up to 16 entries.
class KRBitmap04 : public KRBitmapDecoder {
public:
    KRBitmap04() : KRBitmapDecoder(4) {}
    uint32_t GetType() override { return KRBitmapTag('B', 'M', '0', '4'); }
};

// 8-bit rows behind a palette of up to 256 entries.
class KRBitmap08 : public KRBitmapDecoder {
public:
    KRBitmap08() : KRBitmapDecoder(8) {}
    uint32_t GetType() override { return KRBitmapTag('B', 'M', '0', '8'); }
};

// 16-bit rows: 5-5-5, 5-6-5, 4-4-4-4 or any bit fields.
class KRBitmap16 : public KRBitmapDecoder {
public:
    KRBitmap16() : KRBitmapDecoder(16) {}
    uint32_t GetType() override { return KRBitmapTag('B', 'M', '1', '6'); }
};

// 24-bit rows: blue, green, red, or bit fields.
class KRBitmap24 : public KRBitmapDecoder {
public:
    KRBitmap24() : KRBitmapDecoder(24) {}
    uint32_t GetType() override { return KRBitmapTag('B', 'M', '2', '4'); }
};

// 32-bit rows: blue, green, red, alpha, or bit fields.
class KRBitmap32 : public KRBitmapDecoder {
public:
    KRBitmap32() : KRBitmapDecoder(32) {}
    uint32_t GetType() override { return KRBitmapTag('B', 'M', '3', '2'); }
};
