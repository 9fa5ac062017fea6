#include <climits>

#include "foundation/core/KRFile.h"
#include "foundation/imaging/KRBitmap.h"

namespace {

constexpr uint32_t kChunkTag = KRBitmapTag('K', 'R', 'c', 'b');
constexpr int64_t kMaxExpansion = 1032;

bool WriteInfoHeader(KRFile* stream, int32_t width, int32_t height, int bits, uint32_t compression,
                     uint32_t imageSize, uint32_t coloursUsed)
{
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    h.biCompression = compression;
    h.biSizeImage = imageSize;
    h.biClrUsed = coloursUsed;
    return stream->Write(&h, 0, int32_t(sizeof(h)));
}

// Reads length bytes into a new block that grows as the bytes arrive (null when the stream ends
// first): a length the stream cannot back is found short before a block of that size is taken.
void* ReadPacked(KRFile* stream, int32_t length)
{
    constexpr int32_t kFirstPiece = 1 << 16;
    int32_t capacity = length < kFirstPiece ? length : kFirstPiece;
    void* block = GlobalAlloc(GMEM_FIXED, SIZE_T(capacity));
    int32_t have = 0;
    while (block && have < length) {
        if (have == capacity) {
            capacity = capacity > length / 2 ? length : capacity * 2;
            void* grown = GlobalReAlloc(block, SIZE_T(capacity), GMEM_MOVEABLE);
            if (!grown)
                break;
            block = grown;
        }
        int32_t got = stream->Read(block, have, capacity - have);
        if (got <= 0)
            break;
        have += got;
    }
    if (block && have < length) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
}

} // namespace

// A packed DIB: the 40-byte header, the palette or masks, then the rows from the bottom row up.
bool KRBitmap::WriteDIB(KRFile* stream)
{
    if (!stream || bufferWidth <= 0 || bufferHeight <= 0)
        return false;
    if (IsKept()) {
        int bits = KRBitmapKeptBitCount(format);
        if (!bits || !pixels)
            return false;
        int64_t row = KRBitmapDibRowSize(bits, bufferWidth);
        int64_t imageSize = row * bufferHeight;
        int32_t palette = bits <= 8 ? (paletteCount < 0 ? 0 : paletteCount > 256 ? 256 : paletteCount) : 0;
        if (imageSize > INT32_MAX)
            return false;
        bool masks = format == kKRBitmap565 || format == kKRBitmap4444;
        uint32_t used = (bits == 4 && palette == 16) || (bits == 8 && palette == 256) ? 0 : uint32_t(palette);
        if (!WriteInfoHeader(stream, bufferWidth, bufferHeight, bits, masks ? BI_BITFIELDS : BI_RGB,
                             uint32_t(imageSize), used))
            return false;
        if (masks) {
            const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F}, m4444[3] = {0x0F00, 0x00F0, 0x000F};
            if (!stream->Write(format == kKRBitmap565 ? m565 : m4444, 0, 12))
                return false;
        }
        if (palette && !stream->Write(pixels, 0, palette * 4))
            return false;
        const uint8_t* rows = pixels + palette * 4;
        for (int32_t y = bufferHeight - 1; y >= 0; y--)
            if (!stream->Write(rows, int32_t(row * y), int32_t(row)))
                return false;
        return true;
    }
    if (paletteCount > 0)
        return false;
    const uint32_t* p = ReadPixels();
    int64_t imageSize = int64_t(bufferWidth) * bufferHeight * 4;
    if (!p || imageSize > INT32_MAX)
        return false;
    if (!WriteInfoHeader(stream, bufferWidth, bufferHeight, 32, BI_RGB, uint32_t(imageSize), 0))
        return false;
    for (int32_t y = bufferHeight - 1; y >= 0; y--)
        if (!stream->Write(p + int64_t(y) * bufferWidth, 0, bufferWidth * 4))
            return false;
    return true;
}

// Leaves the bitmap compressed. A bitmap whose pixels could not be compressed writes nothing rather
// than a chunk without its picture.
bool KRBitmap::WriteChunk(KRFile* stream)
{
    if (!stream || bufferWidth < 1 || bufferHeight < 1 || paletteCount < 0 || paletteCount > 256 || IsKept())
        return false;
    Compress();
    if (pixels && !packed)
        return false;
    if (!stream->WriteUInt32(kChunkTag) || !stream->WriteInt32(bufferWidth) || !stream->WriteInt32(bufferHeight) ||
        !stream->WriteInt32(paletteCount) || !stream->WriteInt32(int32_t(packedLength)))
        return false;
    if (packedLength > 0)
        return stream->Write(packed, 0, int32_t(packedLength));
    return true;
}

// The pixels stay deflated until first use; a palette of more than 256 entries cannot fit the
// palette area and is refused here, before any size is taken over.
bool KRBitmap::ReadChunk(KRFile* stream)
{
    return ReadChunk(stream, KRBitmapChunkLimits());
}

bool KRBitmap::ReadChunk(KRFile* stream, const KRBitmapChunkLimits& limits)
{
    if (!stream)
        return false;
    uint32_t tag = stream->ReadUInt32(0);
    if (!stream->ok || tag != kChunkTag)
        return false;
    int32_t width = stream->ReadInt32(0);
    int32_t height = stream->ReadInt32(0);
    int32_t count = stream->ReadInt32(-1);
    int32_t length = stream->ReadInt32(-1);
    if (!stream->ok || width < 1 || height < 1 || count < 0 || count > 256 || length < 0)
        return false;
    if (width < limits.minWidth || width > limits.maxWidth || height < limits.minHeight ||
        height > limits.maxHeight || (limits.paletted && count == 0) || length > limits.maxPackedLength)
        return false;
    int64_t bytes = count > 0 ? ((width + 3LL) & ~3LL) * height + kKRBitmapPaletteBytes : int64_t(width) * height * 4;
    if (bytes > INT32_MAX)
        return false;
    // DEFLATE turns each compressed byte into at most 1032 plain ones: pixels that the packed
    // length cannot produce mean a damaged chunk, refused before they are ever expanded.
    if (length > 0 && bytes > (int64_t(length) + 1) * kMaxExpansion)
        return false;
    void* block = nullptr;
    if (length > 0 && !(block = ReadPacked(stream, length)))
        return false;
    Release();
    bufferWidth = imageWidth = areaWidth = width;
    bufferHeight = imageHeight = areaHeight = height;
    paletteCount = count;
    packed = block;
    packedLength = uint32_t(length);
    valid = 1;
    return true;
}
