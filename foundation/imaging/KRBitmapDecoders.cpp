#include "foundation/imaging/KRBitmapDecoders.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/core/KRFile.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Reads exactly n bytes (null buf skips them); a short read is a truncated file.
bool ReadExact(KRInflate* s, void* buf, int64_t n, int64_t* consumed)
{
    auto* out = static_cast<uint8_t*>(buf);
    while (n > 0) {
        int32_t chunk = n > 0x40000000 ? 0x40000000 : int32_t(n);
        int32_t got = s->Read(out, 0, chunk);
        if (got <= 0)
            return false;
        if (out)
            out += got;
        n -= got;
        *consumed += got;
    }
    return true;
}

// Whether the stream can still hold the rows: skip bytes up to the pixel offset, then rowBytes for
// each of rows rows. Checked before the pixels are allocated, so a header that asks for gigabytes
// in a file of a few bytes is refused without taking that memory.
bool RowsCanFollow(const KRInflate* s, int64_t pixelOffset, int64_t consumed, int64_t rowBytes, int64_t rows)
{
    int64_t gap = pixelOffset > consumed ? pixelOffset - consumed : 0;
    return rowBytes <= (INT64_MAX / 4) / (rows > 0 ? rows : 1) && gap + rowBytes * rows <= s->GetRemaining();
}

// One channel of a bit-field pixel: where it sits, how wide it is, and its scale to 8 bits.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    const uint8_t* table = nullptr; // conversion table of 2^width entries, when the data brings one

    // The channel's value is (pixel & mask) >> shift, which stays below 2^width (the size of its
    // table and the top of its scale) only when the mask's bits are contiguous: other masks are
    // refused.
    bool Set(uint32_t m)
    {
        mask = m;
        shift = 0;
        width = 0;
        if (!m)
            return true;
        while (!((m >> shift) & 1))
            shift++;
        uint32_t v = m >> shift;
        while (width < 32 && (v >> width))
            width++;
        return (v & (v + 1)) == 0;
    }
    // Scaled so that the full value of any width gives exactly 255.
    uint32_t Scale(uint32_t pixel) const
    {
        uint32_t v = (pixel & mask) >> shift;
        if (table)
            return table[v];
        if (width == 0)
            return 0;
        uint64_t m = (uint64_t(1) << width) - 1;
        return uint32_t((uint64_t(v) * 255 + m / 2) / m);
    }
    // Shifted to 8 bits, as 32-bit bit fields are.
    uint32_t Shift(uint32_t pixel) const
    {
        uint32_t v = (pixel & mask) >> shift;
        return width >= 8 ? v >> (width - 8) : v << (8 - width);
    }
};

inline uint32_t Expand5(uint32_t v) { return (v * 255 + 15) / 31; }
inline uint32_t Expand6(uint32_t v) { return (v * 255 + 31) / 63; }
inline uint32_t Expand4(uint32_t v) { return (v * 255 + 7) / 15; }

enum class Kind { Palette, Rgb555A, Rgb565, Argb4444, Fields16, Bgr24, Fields24, Bgra32, Fields32 };

// Smallest power of two not below n, or -1 when it does not fit an int.
int32_t PowerOfTwoAtLeast(int32_t n)
{
    int64_t p = 1;
    while (p < n)
        p <<= 1;
    return p > INT32_MAX ? -1 : int32_t(p);
}

// Converts columns [x0, x1) of one file row into dst (already offset to column x0's place).
void ConvertRow(Kind kind, const uint8_t* row, int32_t x0, int32_t x1, uint32_t* dst, const uint32_t* palette,
                int bits, const Field* f, bool storedAlpha)
{
    switch (kind) {
    case Kind::Palette:
        if (bits == 4) {
            for (int32_t x = x0; x < x1; x++) {
                uint8_t b = row[x >> 1];
                *dst++ = palette[(x & 1) ? (b & 0x0F) : (b >> 4)];
            }
        } else {
            for (int32_t x = x0; x < x1; x++)
                *dst++ = palette[row[x]];
        }
        break;
    case Kind::Rgb555A:
        for (int32_t x = x0; x < x1; x++) {
            uint32_t p = row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
            uint32_t a = storedAlpha ? ((p & 0x8000) ? 0xFF000000u : 0) : 0xFF000000u;
            *dst++ = a | Expand5((p >> 10) & 31) << 16 | Expand5((p >> 5) & 31) << 8 | Expand5(p & 31);
        }
        break;
    case Kind::Rgb565:
        for (int32_t x = x0; x < x1; x++) {
            uint32_t p = row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
            *dst++ = 0xFF000000u | Expand5(p >> 11) << 16 | Expand6((p >> 5) & 63) << 8 | Expand5(p & 31);
        }
        break;
    case Kind::Argb4444:
        for (int32_t x = x0; x < x1; x++) {
            uint32_t p = row[2 * x] | uint32_t(row[2 * x + 1]) << 8;
            uint32_t a = storedAlpha ? Expand4(p >> 12) : 255;
            *dst++ = a << 24 | Expand4((p >> 8) & 15) << 16 | Expand4((p >> 4) & 15) << 8 | Expand4(p & 15);
        }
        break;
    case Kind::Fields16:
    case Kind::Fields24: {
        int step = kind == Kind::Fields16 ? 2 : 3;
        for (int32_t x = x0; x < x1; x++) {
            const uint8_t* q = row + int64_t(x) * step;
            uint32_t p = q[0] | uint32_t(q[1]) << 8 | (step == 3 ? uint32_t(q[2]) << 16 : 0);
            // A zero-width alpha field has no scale: such pixels are opaque.
            uint32_t a = storedAlpha && f[3].width ? f[3].Scale(p) : 255;
            *dst++ = a << 24 | f[0].Scale(p) << 16 | f[1].Scale(p) << 8 | f[2].Scale(p);
        }
        break;
    }
    case Kind::Bgr24:
        for (int32_t x = x0; x < x1; x++) {
            const uint8_t* q = row + int64_t(x) * 3;
            *dst++ = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        }
        break;
    case Kind::Bgra32:
        for (int32_t x = x0; x < x1; x++) {
            const uint8_t* q = row + int64_t(x) * 4;
            uint32_t a = storedAlpha ? q[3] : 255;
            *dst++ = a << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        }
        break;
    case Kind::Fields32:
        for (int32_t x = x0; x < x1; x++) {
            const uint8_t* q = row + int64_t(x) * 4;
            uint32_t p = q[0] | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
            uint32_t a = storedAlpha && f[3].width ? f[3].Shift(p) : 255;
            *dst++ = a << 24 | f[0].Shift(p) << 16 | f[1].Shift(p) << 8 | f[2].Shift(p);
        }
        break;
    }
}

} // namespace

bool KRBitmapDecoder::LoadPixels(KRInflate* stream, const BITMAPINFOHEADER* header, int alphaMode, int bufferW,
                                 int bufferH, int alignment, bool keyOn, uint32_t key, bool close,
                                 uint8_t extension)
{
    if (!stream)
        return false;
    bool ok = Decode(stream, header, alphaMode, bufferW, bufferH, alignment, keyOn, key, extension);
    if (close)
        stream->Close();
    return ok;
}

// Every count and size taken from the header is bounded before it allocates or reads: a damaged
// or hostile file fails cleanly instead of overrunning a buffer.
bool KRBitmapDecoder::Decode(KRInflate* s, const BITMAPINFOHEADER* given, int alphaMode, int bufferW, int bufferH,
                             int alignment, bool keyOn, uint32_t key, uint8_t extension)
{
    int64_t consumed = 0;
    BITMAPINFOHEADER h;
    uint8_t extra[kMaxHeaderSize - 40];
    int64_t extraBytes = 0;
    if (given) {
        h = *given;
    } else {
        if (!ReadExact(s, &h, 40, &consumed))
            return false;
        // Later header versions add fields after the first 40 bytes; they are read past, keeping
        // the bit-field masks that such headers carry in place of separate mask words.
        if (h.biSize < 40 || h.biSize > kMaxHeaderSize)
            return false;
        extraBytes = int64_t(h.biSize) - 40;
        if (!ReadExact(s, extra, extraBytes, &consumed))
            return false;
    }
    if (h.biBitCount != bits)
        return false;
    if (!(h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && bits >= 16)))
        return false;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT_MIN)
        return false;
    int32_t iw = h.biWidth;
    int32_t ih = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    bool topDown = h.biHeight < 0;

    // Palette, masks and conversion tables.
    uint32_t palette[256] = {};
    Field f[4];
    std::unique_ptr<uint8_t[]> tables;
    Kind kind = Kind::Palette;
    uint32_t count = 0;
    int alphaClass = 0; // palette alphas: 0 all opaque, 1 only 0 and 255, 2 other values
    bool topBitMasks = false;
    bool storedAlpha = alphaMode != 0;
    bool autoAlpha = alphaMode > 0;
    if (bits <= 8) {
        uint32_t limit = 1u << bits;
        count = h.biClrUsed ? h.biClrUsed : limit;
        if (count > limit)
            return false;
        uint8_t raw[256 * 4];
        if (!ReadExact(s, raw, int64_t(count) * 4, &consumed))
            return false;
        bool zero = false, full = false, partial = false;
        for (uint32_t i = 0; i < count; i++) {
            uint8_t a = raw[i * 4 + 3];
            zero |= a == 0;
            full |= a == 255;
            partial |= a != 0 && a != 255;
        }
        alphaClass = partial ? 2 : zero && full ? 1 : 0;
        bool useAlpha = alphaMode < 0 || (alphaMode > 0 && (partial || (zero && full)));
        for (uint32_t i = 0; i < count; i++) {
            uint32_t a = useAlpha ? raw[i * 4 + 3] : 255;
            palette[i] = a << 24 | uint32_t(raw[i * 4 + 2]) << 16 | uint32_t(raw[i * 4 + 1]) << 8 | raw[i * 4];
            if (keyOn && palette[i] == key)
                palette[i] = 0;
        }
        paletteCount = 0; // decoded into 32-bit pixels
    } else if (h.biCompression == BI_RGB) {
        kind = bits == 16 ? Kind::Rgb555A : bits == 24 ? Kind::Bgr24 : Kind::Bgra32;
        if (bits == 24)
            autoAlpha = false;
    } else {
        uint32_t masks[4] = {};
        int words = bits == 16 ? 3 + (extension ? 1 : 0) : bits == 24 ? 4 : 3;
        if (!given && extraBytes >= 12) {
            memcpy(masks, extra, size_t(extraBytes >= 16 ? 16 : 12));
            if (bits == 32 || (bits == 16 && !extension))
                masks[3] = 0;
        } else if (!ReadExact(s, masks, int64_t(words) * 4, &consumed)) {
            return false;
        }
        if (bits == 16) {
            if ((!extension && masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F) ||
                (masks[0] == 0xFC00 && masks[1] == 0x83E0 && masks[2] == 0x801F)) {
                kind = Kind::Rgb555A;
                topBitMasks = masks[0] == 0xFC00;
            }
            else if (!extension && masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F)
                kind = Kind::Rgb565;
            else if (!extension && masks[0] == 0x0F00 && masks[1] == 0x00F0 && masks[2] == 0x000F)
                kind = Kind::Argb4444;
            else {
                kind = Kind::Fields16;
                if (!extension)
                    masks[3] = 0xFFFF & ~(masks[0] | masks[1] | masks[2]);
            }
        } else if (bits == 24) {
            kind = Kind::Fields24;
            autoAlpha = false;
        } else {
            kind = Kind::Fields32;
            masks[3] = ~(masks[0] | masks[1] | masks[2]);
        }
        // An alpha mask made of the bits the colours leave over may be split by a gap between
        // them; such a picture has no alpha rather than being refused.
        bool derivedAlpha = (bits == 16 && !extension && kind == Kind::Fields16) || bits == 32;
        if (derivedAlpha && !Field().Set(masks[3]))
            masks[3] = 0;
        for (int i = 0; i < 4; i++)
            if (!f[i].Set(masks[i]))
                return false;
        if (extension && bits <= 24) {
            // Conversion tables of 2^n bytes each; wider fields than 16 bits are not tables.
            int64_t total = 0;
            for (const Field& x : f) {
                if (x.width > 16)
                    return false;
                total += int64_t(1) << x.width;
            }
            if (total > s->GetRemaining())
                return false;
            tables.reset(new (std::nothrow) uint8_t[size_t(total)]);
            if (!tables || !ReadExact(s, tables.get(), total, &consumed))
                return false;
            int64_t at = 0;
            for (Field& x : f) {
                x.table = tables.get() + at;
                at += int64_t(1) << x.width;
            }
        }
    }
    // Ignoring stored alpha means opaque pixels for every layout.
    if (alphaMode == 0)
        storedAlpha = false;

    if (layoutMode != 0 && (layoutMode < 0 || bits <= 8)) {
        int32_t kept = -1;
        switch (kind) {
        case Kind::Palette: kept = (bits == 4 ? kKRBitmap4Bit : kKRBitmap8Bit) + alphaClass; break;
        case Kind::Rgb555A: kept = topBitMasks ? kKRBitmap1555 : kKRBitmap555; break;
        case Kind::Rgb565: kept = kKRBitmap565; break;
        case Kind::Argb4444: kept = kKRBitmap4444; break;
        case Kind::Bgr24: kept = kKRBitmap24; break;
        case Kind::Bgra32: kept = kKRBitmap32; break;
        default: break;
        }
        return DecodeLayout(s, iw, ih, topDown, kept, palette, int32_t(count), consumed);
    }

    // Buffer and placement.
    int32_t bw = bufferW == 0 ? iw : bufferW < 0 ? PowerOfTwoAtLeast(iw) : bufferW;
    int32_t bh = bufferH == 0 ? ih : bufferH < 0 ? PowerOfTwoAtLeast(ih) : bufferH;
    if (!KRBitmapSizeFits(bw, bh))
        return false;
    int64_t rowBytes = KRBitmapDibRowSize(bits, iw);
    if (rowBytes > INT32_MAX || rowBytes * ih > INT64_MAX / 2)
        return false;
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    int64_t offX = alignment % 3 == 0 ? 0 : alignment % 3 == 1 ? (int64_t(bw) - iw) / 2 : int64_t(bw) - iw;
    int64_t offY = alignment / 3 == 0 ? 0 : alignment / 3 == 1 ? (int64_t(bh) - ih) / 2 : int64_t(bh) - ih;
    int64_t cx0 = offX < 0 ? -offX : 0, cy0 = offY < 0 ? -offY : 0;
    int64_t cx1 = iw < bw - offX ? iw : bw - offX, cy1 = ih < bh - offY ? ih : bh - offY;
    if (cx1 <= cx0 || cy1 <= cy0)
        return false;
    if (!RowsCanFollow(s, pixelOffset, consumed, rowBytes, ih))
        return false;
    if (headersOnly)
        return true;

    // A borrowed block is decoded into as it is, so it must be the whole picture: nothing of it is
    // left for zeros that a fresh block would bring.
    if (borrowed) {
        if (bw != bufferWidth || bh != bufferHeight || bw != iw || bh != ih)
            return false;
    } else {
        Release();
        if (!AllocatePixels(int64_t(bw) * bh * 4))
            return false;
    }
    bufferWidth = bw;
    bufferHeight = bh;
    // Drawing reads this many columns and rows, so a cropped picture never reads past the buffer.
    imageWidth = areaWidth = iw < bw ? iw : bw;
    imageHeight = areaHeight = ih < bh ? ih : bh;
    valid = 1;

    if (pixelOffset > consumed && !ReadExact(s, nullptr, pixelOffset - consumed, &consumed))
        return false;

    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(rowBytes)]);
    if (!row)
        return false;
    auto* out = reinterpret_cast<uint32_t*>(pixels);
    bool anyAlpha = false;
    for (int32_t r = 0; r < ih; r++) {
        int64_t y = topDown ? r : ih - 1 - r;
        if (y < cy0 || y >= cy1) {
            if (!ReadExact(s, nullptr, rowBytes, &consumed))
                return false;
            continue;
        }
        if (!ReadExact(s, row.get(), rowBytes, &consumed))
            return false;
        uint32_t* dst = out + (y + offY) * bw + (cx0 + offX);
        ConvertRow(kind, row.get(), int32_t(cx0), int32_t(cx1), dst, palette, bits, f, storedAlpha);
        int64_t n = cx1 - cx0;
        if (autoAlpha && kind != Kind::Palette && !anyAlpha)
            for (int64_t i = 0; i < n && !anyAlpha; i++)
                anyAlpha = (dst[i] >> 24) != 0;
    }
    // Automatic mode: a picture whose stored alpha is zero everywhere never meant it as alpha.
    if (autoAlpha && kind != Kind::Palette && kind != Kind::Rgb565 && !anyAlpha) {
        int64_t count = int64_t(bw) * bh;
        for (int64_t i = 0; i < count; i++)
            out[i] |= 0xFF000000u;
    }
    // The key is matched against the final pixels, after alpha has been decided.
    if (keyOn && kind != Kind::Palette) {
        for (int64_t y = cy0; y < cy1; y++) {
            uint32_t* p = out + (y + offY) * bw + (cx0 + offX);
            for (int64_t i = 0; i < cx1 - cx0; i++)
                if (p[i] == key)
                    p[i] = 0;
        }
    }
    return true;
}

// Kept rows (layout below 0) or native index rows (above 0) at the picture's own size: these
// layouts are handed on as they are, so the buffer and placement arguments do not apply.
bool KRBitmapDecoder::DecodeLayout(KRInflate* s, int32_t iw, int32_t ih, bool topDown, int32_t keptFormat,
                                   const uint32_t* palette, int32_t count, int64_t consumed)
{
    bool native = layoutMode > 0;
    if (!native && keptFormat < 0)
        return false; // bit fields of no known layout have no kept form
    int64_t fileRow = KRBitmapDibRowSize(bits, iw);
    int64_t stride = native ? (iw + 3LL) & ~3LL : fileRow;
    int64_t head = native ? kKRBitmapPaletteBytes : int64_t(count) * 4;
    int64_t bytes = head + stride * ih;
    if (fileRow > INT32_MAX || bytes > INT32_MAX || !RowsCanFollow(s, pixelOffset, consumed, fileRow, ih))
        return false;
    if (headersOnly)
        return true;
    Release();
    if (!AllocatePixels(bytes))
        return false;
    bufferWidth = imageWidth = areaWidth = iw;
    bufferHeight = imageHeight = areaHeight = ih;
    format = native ? kKRBitmapNative : keptFormat;
    paletteCount = bits <= 8 ? count : 0;
    indices = native ? pixels + kKRBitmapPaletteBytes : nullptr;
    valid = 1;
    memcpy(pixels, palette, size_t(paletteCount) * 4);
    if (pixelOffset > consumed && !ReadExact(s, nullptr, pixelOffset - consumed, &consumed))
        return false;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(fileRow)]);
    if (!row)
        return false;
    for (int32_t r = 0; r < ih; r++) {
        int64_t y = topDown ? r : ih - 1 - r;
        if (!ReadExact(s, row.get(), fileRow, &consumed))
            return false;
        uint8_t* dst = pixels + head + y * stride;
        if (native && bits == 4) {
            for (int32_t x = 0; x < iw; x++)
                dst[x] = uint8_t((x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4);
        } else {
            memcpy(dst, row.get(), size_t(native ? iw : fileRow));
        }
    }
    return true;
}

namespace {

KRBitmapDecoder* DecoderForBits(int bitCount)
{
    switch (bitCount) {
    case 4: return new KRBitmap04();
    case 8: return new KRBitmap08();
    case 16: return new KRBitmap16();
    case 24: return new KRBitmap24();
    case 32: return new KRBitmap32();
    default: return nullptr;
    }
}

KRBitmapDecoder* DecoderFor(uint32_t compression, int bitCount)
{
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && bitCount >= 16))
        return nullptr;
    return DecoderForBits(bitCount);
}

constexpr uint32_t kNoKey = 0xFFFF00FF;

// Runs the decoder over the file through the container reader (plain files pass unchanged), which
// owns the file from here on. A BMP file's 14-byte header is checked and its pixel offset kept.
KRBitmap* RunDecoder(KRBitmapDecoder* decoder, KRFile* file, int alphaMode, bool fileHeader)
{
    KRInflate inflate;
    if (inflate.Open(file, nullptr, "bitmap") == 0) {
        delete decoder;
        return nullptr;
    }
    if (fileHeader) {
        uint8_t head[14];
        int64_t consumed = 0;
        if (!ReadExact(&inflate, head, 14, &consumed) || head[0] != 'B' || head[1] != 'M') {
            inflate.Close();
            delete decoder;
            return nullptr;
        }
        uint32_t offset = uint32_t(head[10] | head[11] << 8 | head[12] << 16 | uint32_t(head[13]) << 24);
        decoder->pixelOffset = offset > 14 ? int64_t(offset) - 14 : -1;
    }
    if (!decoder->LoadPixels(&inflate, nullptr, alphaMode, 0, 0, 0, false, kNoKey, true, 0)) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

} // namespace

// The oldest header form keeps 16-bit sides and no compression; every later form keeps 32-bit
// sides at the same place, and a compression field from 20 bytes on. A negative height only orders
// the rows.
bool KRBitmapReadFileInfo(const uint8_t* bytes, int32_t count, KRBitmapFileInfo* info)
{
    auto u16 = [bytes](int at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [bytes, u16](int at) { return u16(at) | u16(at + 2) << 16; };
    if (!bytes || !info || count < 18 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    KRBitmapFileInfo read;
    read.headerSize = u32(14);
    if (read.headerSize == 12) {
        if (count < 26)
            return false;
        read.width = int32_t(u16(18));
        read.height = int32_t(u16(20));
        read.bitCount = uint16_t(u16(24));
        read.compression = BI_RGB;
    } else if (read.headerSize >= 16 && read.headerSize <= KRBitmapDecoder::kMaxHeaderSize) {
        if (count < (read.headerSize >= 20 ? 34 : 30))
            return false;
        const int32_t height = int32_t(u32(22));
        if (height == INT_MIN)
            return false;
        read.width = int32_t(u32(18));
        read.height = height < 0 ? -height : height;
        read.bitCount = uint16_t(u16(28));
        read.compression = read.headerSize >= 20 ? u32(30) : BI_RGB;
    } else {
        return false;
    }
    *info = read;
    return true;
}

namespace {

// The decoder a BMP file's headers call for, the file rewound; null (the file deleted) for none.
KRBitmapDecoder* FileDecoder(KRFile* file)
{
    if (!file)
        return nullptr;
    uint8_t head[kKRBitmapFileInfoBytes] = {};
    file->Rewind();
    int32_t got = file->Read(head, 0, int32_t(sizeof(head)));
    file->Rewind();
    KRBitmapDecoder* decoder = nullptr;
    KRBitmapFileInfo info;
    if (KRBitmapReadFileInfo(head, got, &info))
        decoder = DecoderFor(info.compression, info.bitCount);
    if (!decoder)
        delete file;
    return decoder;
}

} // namespace

// The file header's pixel offset is honoured: writers that leave a gap between the palette or
// masks and the rows are read right.
KRBitmap* KRBitmap::Load(KRFile* file)
{
    KRBitmapDecoder* decoder = FileDecoder(file);
    return decoder ? RunDecoder(decoder, file, 1, true) : nullptr;
}

bool KRBitmap::CheckLoad(KRFile* file)
{
    KRBitmapDecoder* decoder = FileDecoder(file);
    if (!decoder)
        return false;
    decoder->headersOnly = true;
    std::unique_ptr<KRBitmap> checked(RunDecoder(decoder, file, 1, true));
    return checked != nullptr;
}

bool KRBitmap::LoadInto(KRFile* file, uint32_t* block, int32_t width, int32_t height)
{
    if (!block || width < 1 || height < 1) {
        delete file;
        return false;
    }
    KRBitmapDecoder* decoder = FileDecoder(file);
    if (!decoder)
        return false;
    decoder->Borrow(block, width, height);
    std::unique_ptr<KRBitmap> decoded(RunDecoder(decoder, file, 1, true));
    return decoded && decoded->pixels == reinterpret_cast<uint8_t*>(block);
}

KRBitmap* KRBitmap::LoadDIB(KRFile* file, int alphaMode)
{
    if (!file)
        return nullptr;
    BITMAPINFOHEADER h = {};
    int32_t got = file->Read(&h, 0, 40);
    file->Rewind();
    KRBitmapDecoder* decoder = got > 0 ? DecoderForBits(h.biBitCount) : nullptr;
    if (!decoder) {
        delete file;
        return nullptr;
    }
    return RunDecoder(decoder, file, alphaMode, false);
}

KRBitmap* KRBitmap::LoadDIBFromMemory(const void* data, uint32_t size, int alphaMode)
{
    if (!data || size == 0 || size > INT32_MAX)
        return nullptr;
    KRMemoryFile* file = KROpenMemoryFile(const_cast<void*>(data), size);
    return file ? LoadDIB(file, alphaMode) : nullptr;
}

KRBitmap* KRBitmap::CreateFromStream(KRInflate* stream, const BITMAPINFOHEADER* header, uint8_t extension)
{
    if (!stream || !header)
        return nullptr;
    KRBitmapDecoder* decoder = DecoderFor(header->biCompression, header->biBitCount);
    if (!decoder)
        return nullptr;
    if (!decoder->LoadPixels(stream, header, -1, 0, 0, 0, false, kNoKey, false, extension)) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}
