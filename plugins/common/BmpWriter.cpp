/*
 * Turns bitmaps into BMP files and 32-bit pictures into indexed ones. SaveBmpFile checks the
 * request, opens the path and hands the file to WriteBmp, which checks again and picks a writer by
 * palette and bit count. The writers here emit the headers first and then the rows from the bottom
 * up, so the output runs strictly front to back. ConvertToIndexedBitmap stands apart: it builds a
 * new indexed bitmap, owned by the caller, that can then be written at 4 or 8 bits.
 */
#include "plugins/common/BmpWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/core/KRWin32File.h"
#include "foundation/imaging/KRBitmap.h"
#include "plugins/common/BmpWriterRows.h"
#include "plugins/common/KRIndexedBitmap.h"
#include "plugins/common/KRReducedPalette.h"
#include "plugins/common/KRReductionPixel.h"

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int32_t kBmpWriteBuffer = 256 * 1024;
constexpr int kInfoHeaderSize = 40;

inline void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

inline void Put32(uint8_t* p, uint32_t v)
{
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

} // namespace

bool KRWriteBmpHeaders(KRFile* file, int32_t width, int32_t height, int bitCount, int64_t stride, int paletteCount,
                       const uint32_t* masks)
{
    // With 256 palette entries the pixels start at 14 + 40 + 1024 = 1078, with masks and no
    // palette at 66. The sums are 64-bit, so the limit is tested before anything is narrowed to
    // the header's 32-bit fields.
    const int64_t offBits = kFileHeaderSize + kInfoHeaderSize + (masks ? 12 : 0) + 4 * int64_t(paletteCount);
    const int64_t sizeImage = stride * height;
    if (offBits + sizeImage > int64_t(UINT32_MAX))
        return false;
    uint8_t h[kFileHeaderSize + kInfoHeaderSize + 12] = {};
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, uint32_t(offBits + sizeImage));
    Put32(h + 10, uint32_t(offBits));
    uint8_t* info = h + kFileHeaderSize;
    Put32(info, kInfoHeaderSize);
    Put32(info + 4, uint32_t(width));
    Put32(info + 8, uint32_t(height));
    Put16(info + 12, 1);
    Put16(info + 14, uint32_t(bitCount));
    Put32(info + 16, masks ? BI_BITFIELDS : BI_RGB);
    Put32(info + 20, uint32_t(sizeImage));
    // In a BMP a colour count of 0 means the full 2^bitCount, so at 8 bits 256 entries are stored
    // as 0 but 200 entries as 200.
    Put32(info + 32, paletteCount > 0 && paletteCount == (1 << bitCount) ? 0u : uint32_t(paletteCount));
    if (masks) {
        for (int i = 0; i < 3; i++)
            Put32(info + kInfoHeaderSize + 4 * i, masks[i]);
    }
    // The palette is not part of this write: a caller that passed a paletteCount must write
    // exactly that many 4-byte entries next, or the pixel offset stored above is wrong.
    return file->Write(h, kFileHeaderSize + kInfoHeaderSize + (masks ? 12 : 0));
}

namespace {

// What the writer accepts: an indexed bitmap at 4 or 8 bits with a palette the depth holds, a
// 32-bit one at 16 (dither 0 to 3), 24 or 32 bits, never past 4 GB.
bool IsWritable(KRBitmap* bitmap, uint32_t request)
{
    if (!bitmap || bitmap->GetFormat() >= 0 || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return false;
    const int bitCount = int(request & 0xFFFF);
    if (bitmap->IsPaletted()) {
        if ((bitCount != 4 && bitCount != 8) || bitmap->GetPaletteCount() > (1 << bitCount))
            return false;
    } else if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return false;
    } else if (bitCount == 16 && ((request >> 24) & 0xF) > 3) {
        return false;
    }
    // The 12 mask bytes are counted even where none are written, so the estimate is never below
    // the size that the 24-bit, 32-bit and indexed writers pass to KRWriteBmpHeaders.
    const int64_t headers = 14 + 40 + 12 + 4 * int64_t(bitmap->IsPaletted() ? bitmap->GetPaletteCount() : 0);
    return headers + KRBitmapDibRowSize(bitCount, bitmap->GetWidth()) * bitmap->GetHeight() <= int64_t(UINT32_MAX);
}

bool WriteBmp32(KRBitmap* bitmap, KRFile* file)
{
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels || !KRWriteBmpHeaders(file, width, height, 32, KRBitmapDibRowSize(32, width), 0, nullptr))
        return false;
    // Pixels are 0xAARRGGBB words, which little-endian memory already holds in the blue, green,
    // red, alpha order of a 32-bit BMP. Four bytes a pixel need no padding, so each row goes out
    // straight from the bitmap.
    for (int32_t y = height - 1; y >= 0; y--)
        if (!file->Write(pixels + int64_t(y) * width, width * 4))
            return false;
    return true;
}

bool WriteBmp24(KRBitmap* bitmap, KRFile* file)
{
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const int64_t stride = KRBitmapDibRowSize(24, width);
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels || !KRWriteBmpHeaders(file, width, height, 24, stride, 0, nullptr))
        return false;
    // The lambda sets only 3 * width bytes and the row buffer keeps the rest zero: a width of 5
    // gives 15 pixel bytes and 1 of padding. Alpha is dropped.
    return KRWriteBmpRows(file, height, stride, [&](int32_t y, uint8_t* out) {
        const uint32_t* p = pixels + int64_t(y) * width;
        for (int32_t x = 0; x < width; x++, out += 3) {
            out[0] = uint8_t(p[x]);
            out[1] = uint8_t(p[x] >> 8);
            out[2] = uint8_t(p[x] >> 16);
        }
    });
}

} // namespace

bool WriteIndexedBmp(KRBitmap* bitmap, KRFile* file, int bitCount)
{
    if (!bitmap || !file || (bitCount != 4 && bitCount != 8) || !bitmap->IsPaletted() ||
        bitmap->GetPaletteCount() > (1 << bitCount) || bitmap->GetWidth() < 1 || bitmap->GetHeight() < 1)
        return false;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const int count = bitmap->GetPaletteCount();
    const int64_t stride = KRBitmapDibRowSize(bitCount, width);
    const uint32_t* palette = bitmap->ReadPalette();
    if (!palette || !KRWriteBmpHeaders(file, width, height, bitCount, stride, count, nullptr) ||
        !file->Write(palette, count * 4))
        return false;
    if (bitCount == 8) {
        static const uint8_t zeros[4] = {};
        for (int32_t y = height - 1; y >= 0; y--) {
            // Rows are padded to a multiple of four bytes, so at most 3 zeros are missing and the
            // small array suffices.
            if (!file->Write(bitmap->ReadIndexRow(y), width) ||
                (stride > width && !file->Write(zeros, int32_t(stride - width))))
                return false;
        }
        return true;
    }
    // Two pixels a byte, the first in the high nibble. Indices above 15 cannot be held; their low
    // nibble is kept so that they never spill into the neighbouring pixel.
    return KRWriteBmpRows(file, height, stride, [&](int32_t y, uint8_t* out) {
        const uint8_t* in = bitmap->ReadIndexRow(y);
        for (int32_t x = 0; x < width; x += 2) {
            // With an odd width the last byte has no second pixel and its low nibble is 0: indices
            // 1, 2, 3 become 0x12 0x30.
            const uint8_t second = x + 1 < width ? uint8_t(in[x + 1] & 0x0F) : 0;
            out[x / 2] = uint8_t(in[x] << 4) | second;
        }
    });
}

bool WriteBmp(KRBitmap* bitmap, KRFile* file, uint32_t request)
{
    if (!file || !IsWritable(bitmap, request))
        return false;
    const int bitCount = int(request & 0xFFFF);
    if (bitmap->IsPaletted())
        return WriteIndexedBmp(bitmap, file, bitCount);
    switch (bitCount) {
    case 16: return KRWriteBmp16File(bitmap, file, request);
    case 24: return WriteBmp24(bitmap, file);
    case 32: return WriteBmp32(bitmap, file);
    default: return false;
    }
}

// A request the writer refuses leaves the path alone, so an existing file is never truncated for
// nothing; a file whose writing fails part-way is no BMP and is removed again.
bool SaveBmpFile(KRBitmap* bitmap, const char* path, uint32_t request)
{
    if (!path || !IsWritable(bitmap, request))
        return false;
    // Written through a large buffer, so that a large picture goes to the disk in a few hundred
    // writes rather than thousands.
    KRWin32File* file = KRWin32OpenFile(path, KRFileModeWrite, kBmpWriteBuffer);
    if (!file)
        return false;
    bool ok = WriteBmp(bitmap, file, request);
    if (ok)
        ok = file->Close(false);
    // The object goes before DeleteFileA, because Windows normally refuses to delete a file that
    // is still held open.
    delete file;
    if (!ok)
        DeleteFileA(path);
    return ok;
}

// Up to 2^depth distinct keys become the palette in the order they first occur, each pixel's index
// written as the scan goes; the first key beyond them hands the picture to the colour reduction.
KRBitmap* ConvertToIndexedBitmap(KRBitmap* bitmap, int alphaTreatment, int depth, int ditherType)
{
    if (!bitmap || bitmap->GetFormat() >= 0 || (depth != 4 && depth != 8) || ditherType < 0 ||
        ditherType >= kKRDitherTypeCount)
        return nullptr;
    const int limit = 1 << depth;
    if (bitmap->IsPaletted())
        return bitmap->GetPaletteCount() <= limit ? KRDuplicateBitmap(bitmap) : nullptr;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const uint32_t* pixels = width > 0 && height > 0 ? bitmap->ReadPixels() : nullptr;
    if (!pixels)
        return nullptr;
    auto* result = new KRIndexedBitmap();
    if (!result->CreateIndexed(width, height, limit)) {
        delete result;
        return nullptr;
    }
    uint32_t* palette = result->GetPalette();
    const int found = KRWithAlphaTreatment(alphaTreatment, [&](auto t) {
        // An open-addressed hash table from key to palette index. A slot of -1 marks a free place,
        // so keys is read only where it has been set. At most 256 of the 1024 places are taken,
        // which is why the probe below must end at a match or a free place.
        constexpr int kSlots = 1024;
        uint32_t keys[kSlots];
        int16_t slot[kSlots];
        std::fill(slot, slot + kSlots, int16_t(-1));
        int n = 0;
        for (int32_t y = 0; y < height; y++) {
            const uint32_t* row = pixels + int64_t(y) * width;
            uint8_t* out = result->GetIndexRow(y);
            for (int32_t x = 0; x < width; x++) {
                const uint32_t key = KRReadReductionPixel<decltype(t)::value>(row[x]);
                // The top 10 bits of the 32-bit product give a start from 0 to 1023, matching
                // kSlots; the shift and the table size must change together.
                uint32_t h = (key * 0x9E3779B1u) >> 22;
                while (slot[h] >= 0 && keys[h] != key)
                    h = (h + 1) & (kSlots - 1);
                if (slot[h] < 0) {
                    // Only a new key gets here, so at depth 4 the 17th distinct key ends the scan,
                    // however many pixels repeat the first 16.
                    if (n == limit)
                        return -1;
                    keys[h] = key;
                    slot[h] = int16_t(n);
                    palette[n++] = key;
                }
                out[x] = uint8_t(slot[h]);
            }
        }
        return n;
    });
    if (found < 0) {
        delete result;
        return KRReduceColors(bitmap, alphaTreatment, depth, ditherType);
    }
    // At least one pixel was scanned, so found is 1 or more and SetPaletteCount accepts it.
    result->SetPaletteCount(found);
    return result;
}
