#pragma once

#include <cstddef>
#include <cstdint>

// Row routines and pixel modes of the frame buffers' raster kernels. A mode is chosen once per
// call; the kernels then apply it per pixel (operator()) or per run of a row (Row) with no
// branching on the mode inside their loops. A row routine takes the run and, as ahead, the offset
// in elements of the memory to fetch while it works: the row stride when the kernel goes on with
// the run below, 0 otherwise.

void KRFillRow32(uint32_t* row, int64_t count, uint32_t colour, ptrdiff_t ahead);
// Adds the bytes of addend to the pixel bytes, each modulo 256 with no carry into its neighbour.
void KRAddRow32(uint32_t* row, int64_t count, uint32_t addend, ptrdiff_t ahead);
void KRXorRow32(uint32_t* row, int64_t count, uint32_t mask, ptrdiff_t ahead);
void KRFillRow16(uint16_t* row, int64_t count, uint16_t colour, ptrdiff_t ahead);
// Adds the 5-5-5 fields of addend to the pixel's fields, each modulo 32; bit 15 stays.
void KRAddRow16(uint16_t* row, int64_t count, uint16_t addend, ptrdiff_t ahead);
void KRXorRow16(uint16_t* row, int64_t count, uint16_t mask, ptrdiff_t ahead);

// Moves the rectangle of pixels at (x, y) by (dx, dy) within one buffer of rows rowBytes apart,
// where source and destination may overlap. The caller keeps both inside the buffer.
void KRMovePixels(void* bits, ptrdiff_t rowBytes, int pixelBytes, int x, int y, int width, int height, int dx,
                  int dy);

// Byte-wise addition modulo 256 of four bytes at once: the low seven bits add without reaching
// the next byte, and the top bit of each byte is the XOR of the two top bits and that carry.
inline uint32_t KRAddBytes32(uint32_t pixel, uint32_t addend)
{
    return ((pixel & 0x7F7F7F7Fu) + (addend & 0x7F7F7F7Fu)) ^ ((pixel ^ addend) & 0x80808080u);
}

// Field-wise addition modulo 32 of the three 5-bit fields; bit 15 is kept.
inline uint16_t KRAddFields16(uint16_t pixel, uint16_t addend)
{
    return static_cast<uint16_t>((((pixel & 0x7C00) + (addend & 0x7C00)) & 0x7C00) |
                                 (((pixel & 0x03E0) + (addend & 0x03E0)) & 0x03E0) |
                                 (((pixel & 0x001F) + (addend & 0x001F)) & 0x001F) | (pixel & 0x8000));
}

// Set mode of the 32-bit buffer: the colour with its alpha.
struct KRRasterSet32 {
    uint32_t colour;
    void operator()(uint32_t& p) const { p = colour; }
    void Row(uint32_t* p, int64_t n, ptrdiff_t ahead) const { KRFillRow32(p, n, colour, ahead); }
};

// Add mode of the 32-bit buffer; alpha is kept (its addend byte is 0).
struct KRRasterAdd32 {
    uint32_t addend;
    KRRasterAdd32(int32_t red, int32_t green, int32_t blue)
        : addend(uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF))
    {
    }
    void operator()(uint32_t& p) const { p = KRAddBytes32(p, addend); }
    void Row(uint32_t* p, int64_t n, ptrdiff_t ahead) const { KRAddRow32(p, n, addend, ahead); }
};

// Invert mode of the 32-bit buffer: the colour bytes flip, alpha stays.
struct KRRasterInvert32 {
    void operator()(uint32_t& p) const { p ^= 0x00FFFFFFu; }
    void Row(uint32_t* p, int64_t n, ptrdiff_t ahead) const { KRXorRow32(p, n, 0x00FFFFFFu, ahead); }
};

// 0xAARRGGBB as a 16-bit pixel: the top five bits of each channel, bit 15 set, alpha dropped.
inline uint16_t KRColorTo16(uint32_t colour)
{
    return static_cast<uint16_t>(0x8000 | ((colour >> 19) & 0x1F) << 10 | ((colour >> 11) & 0x1F) << 5 |
                                 ((colour >> 3) & 0x1F));
}

// Set mode of the 16-bit buffer.
struct KRRasterSet16 {
    uint16_t colour;
    void operator()(uint16_t& p) const { p = colour; }
    void Row(uint16_t* p, int64_t n, ptrdiff_t ahead) const { KRFillRow16(p, n, colour, ahead); }
};

// Add mode of the 16-bit buffer: the 8-bit addends scaled to the 5-bit fields (addend >> 3, an
// arithmetic shift so negative addends subtract) and confined to them.
struct KRRasterAdd16 {
    uint16_t addend;
    KRRasterAdd16(int32_t red, int32_t green, int32_t blue)
        : addend(static_cast<uint16_t>(((red >> 3) & 0x1F) << 10 | ((green >> 3) & 0x1F) << 5 | ((blue >> 3) & 0x1F)))
    {
    }
    void operator()(uint16_t& p) const { p = KRAddFields16(p, addend); }
    void Row(uint16_t* p, int64_t n, ptrdiff_t ahead) const { KRAddRow16(p, n, addend, ahead); }
};

// Invert mode of the 16-bit buffer: the three fields flip, bit 15 stays.
struct KRRasterInvert16 {
    void operator()(uint16_t& p) const { p ^= 0x7FFF; }
    void Row(uint16_t* p, int64_t n, ptrdiff_t ahead) const { KRXorRow16(p, n, 0x7FFF, ahead); }
};
