#include "foundation/imaging/KRWin32DIB16.h"

#include "foundation/imaging/KRBitmap.h"
#include "foundation/value/VMIntSeq.h"

// The 16-bit buffer keeps no record of what was drawn: the answer is always the unset rectangle.
void KRWin32DIB16::GetDrawnBounds(VMRect* result, int32_t, int32_t, int32_t, int32_t, bool)
{
    if (result)
        *result = VMRect(0, 0, -1, -1);
}

void KRWin32DIB16::DrawBitmap(KRBitmap* bitmap, int32_t x, int32_t y)
{
    if (!created || !bitmap)
        return;
    bitmap->DrawTo16(GetPixels(), width, height, x, y);
}

// Always a converted copy that owns its pixels (the argument does not matter: there are no 32-bit
// pixels to lend). Each 5-bit field v becomes (v << 3) | d with d = 7 unless all three fields are
// 0, so black stays black and white becomes white; alpha is opaque.
KRBitmap* KRWin32DIB16::ToBitmap(bool)
{
    KRBitmap* bitmap = new KRBitmap();
    if (!created || !bits || width < 1 || height < 1 || !bitmap->Create(width, height))
        return bitmap;
    uint32_t* out = bitmap->GetPixels();
    if (!out)
        return bitmap;
    const int32_t stride = bitmap->GetWidth();
    const uint16_t* in = GetPixels();
    for (int32_t y = 0; y < height; y++, in += width, out += stride) {
        for (int32_t x = 0; x < width; x++) {
            const uint32_t p = in[x];
            const uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
            const uint32_t d = (p & 0x7FFF) ? 7 : 0;
            out[x] = 0xFF000000u | ((r << 3) | d) << 16 | ((g << 3) | d) << 8 | ((b << 3) | d);
        }
    }
    return bitmap;
}
