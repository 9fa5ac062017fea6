#pragma once

#include <cstdint>

class KRBitmap;
class KRFile;

// A BMP write request: bit count in bits 0..15; for 16 bits the alpha threshold (0 standing for
// 127) in bits 16..23, the dither type in bits 24..27 and the layout (the bitmap format codes 6
// 5-5-5, 7 5-6-5, 8 1-5-5-5, 9 4-4-4-4; any other is 5-5-5) in bits 28..31.
constexpr uint32_t KRBmpRequest(int bitCount, int layout = 0, int ditherType = 0, int threshold = 0)
{
    return uint32_t(bitCount & 0xFFFF) | uint32_t(threshold & 0xFF) << 16 | uint32_t(ditherType & 0xF) << 24 |
           uint32_t(layout & 0xF) << 28;
}

// Writes the bitmap as a BMP file at path (created or truncated); true when every byte was written
// and the file closed.
bool SaveBmpFile(KRBitmap* bitmap, const char* path, uint32_t request);
// The whole BMP into an open file: an indexed bitmap at 4 or 8 bits, a 32-bit one at 16, 24 or 32.
bool WriteBmp(KRBitmap* bitmap, KRFile* file, uint32_t request);
// An indexed bitmap at 4 or 8 bits; its palette may hold at most 2^bitCount entries.
bool WriteIndexedBmp(KRBitmap* bitmap, KRFile* file, int bitCount);

// The pixel rows of a 16-bit file without dither, with the pattern dither, and with error diffusion (variant 0
// passes on each pixel's own error, 1 the error of its adjusted colour). The threshold decides the
// alpha bit of the 1-5-5-5 layout (alpha above it sets the bit).
bool WriteBmp16(KRBitmap* bitmap, KRFile* file, int layout, int threshold);
bool WriteBmp16Ordered(KRBitmap* bitmap, KRFile* file, int layout, int threshold);
bool WriteBmp16Diffused(KRBitmap* bitmap, KRFile* file, int layout, int variant, int threshold);

// A new indexed bitmap of at most 2^depth colours (depth 4 or 8) for a 32-bit or indexed bitmap, or
// null. Up to 2^depth distinct colours become the palette in the order they first occur, without
// dither; more go through the colour reduction with the dither type. The alpha treatment is the
// colour reduction's: 1 keeps transparency (every pixel of alpha 0 becomes transparent black), -1
// makes everything opaque. An indexed bitmap is copied, unless its palette is larger than the depth
// holds.
KRBitmap* ConvertToIndexedBitmap(KRBitmap* bitmap, int alphaTreatment, int depth, int ditherType);
