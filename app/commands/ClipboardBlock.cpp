#include "app/commands/ClipboardBlock.h"

#include <cstring>

#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRContainer.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRInflateFile.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/imaging/KRBitmap.h"

namespace ClipboardBlock {

namespace {

// The words are read bytewise: a block from another program need not be aligned in our copy.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t I32(const uint8_t* p)
{
    return static_cast<int32_t>(U32(p));
}

// The longest bitmap header the reader accepts; anything longer is not a bitmap header.
constexpr uint32_t kMaxDibHeader = 1024;
constexpr uint32_t kMinDibHeader = 40;

} // namespace

// Every size is worked out in 64 bits: 8 x width x height of two sides near 2^31 must not wrap into
// a small length that a short block then seems to satisfy.
int Parse(const void* bytes, uint64_t size, View& view)
{
    view = View();
    if (!bytes || size < kHeaderSize)
        return 6;
    const auto* p = static_cast<const uint8_t*>(bytes);
    const int32_t kind = I32(p);
    const uint32_t length = U32(p + 4);
    if (kind < kPixels || kind > kExLayer)
        return -1;
    if (uint64_t(kHeaderSize) + length > size)
        return 6;
    View read;
    read.kind = kind;
    read.length = length;
    read.data = p + kHeaderSize;
    if (kind == kPixels) {
        if (length < kRectSize)
            return 6;
        const int64_t left = I32(read.data), top = I32(read.data + 4);
        const int64_t right = I32(read.data + 8), bottom = I32(read.data + 12);
        const int64_t w = right - left, h = bottom - top;
        if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
            return 6;
        if (uint64_t(length) != kRectSize + uint64_t(sizeof(KRPixel64)) * uint64_t(w) * uint64_t(h))
            return 6;
        read.rect = VMRect(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
        read.pixels = reinterpret_cast<const KRPixel64*>(read.data + kRectSize);
    }
    view = read;
    return 0;
}

// The memory file covers the data bytes only, so a record that claims more than the block holds
// meets the end of its stream instead of reading the bytes beyond.
KRFile* OpenLayerStream(const View& view)
{
    if (!view.data || view.kind < kDrawLayer || view.kind > kExLayer || view.length > INT32_MAX)
        return nullptr;
    KRMemoryFile* source = KROpenMemoryFile(const_cast<uint8_t*>(view.data), view.length);
    if (!source)
        return nullptr;
    auto* reader = new KRInflate(KRContainerSignature);
    if (reader->Open(source, nullptr, "clipboard") == 0) {
        delete reader;
        return nullptr;
    }
    auto* stream = new KRInflateFile();
    if (!stream->Attach(reader, true)) {
        delete stream;
        delete reader;
        return nullptr;
    }
    return stream;
}

// The layouts are the ones the bitmap reader decodes: BI_RGB at 4, 8, 16, 24 or 32 bits and bit
// fields at 16 bits and above, the palette or masks right after the header, then the rows.
int CheckDib(const void* bytes, uint64_t size, DibInfo& info)
{
    info = DibInfo();
    if (!bytes || size < kMinDibHeader)
        return 6;
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    if (h.biSize < kMinDibHeader || h.biSize > kMaxDibHeader)
        return 6;
    const int bits = h.biBitCount;
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 6;
    if (!(h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && bits >= 16)))
        return 6;
    const int64_t width = h.biWidth;
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (width < 1 || height < 1)
        return 6;
    uint64_t need = h.biSize;
    if (bits <= 8) {
        const uint64_t limit = uint64_t(1) << bits;
        const uint64_t count = h.biClrUsed ? h.biClrUsed : limit;
        if (count > limit)
            return 6;
        need += count * 4;
    } else if (h.biCompression == BI_BITFIELDS && h.biSize < 52) {
        need += bits == 24 ? 16 : 12;
    }
    // Width and height fit 32 bits, the row size therefore 36: the product stays far below 2^63.
    need += uint64_t(KRBitmapDibRowSize(bits, int32_t(width))) * uint64_t(height);
    if (need > size)
        return 6;
    info.width = int32_t(width);
    info.height = int32_t(height);
    info.bits = bits;
    return 0;
}

// The bitmap reader may keep a 4- or 8-bit picture as indices behind a palette: its 32-bit view is
// then the palette alone, so such a picture is looked up index by index.
bool ConvertBitmap(KRBitmap* bitmap, KRPixel64* out)
{
    if (!bitmap || !out || !bitmap->IsValid())
        return false;
    const int32_t w = bitmap->GetWidth();
    const int32_t h = bitmap->GetHeight();
    if (w < 1 || h < 1)
        return false;
    if (bitmap->IsPaletted()) {
        const uint32_t* palette = bitmap->ReadPalette();
        const int32_t count = bitmap->GetPaletteCount();
        if (!palette)
            return false;
        for (int32_t y = 0; y < h; y++) {
            const uint8_t* row = bitmap->ReadIndexRow(y);
            if (!row)
                return false;
            KRPixel64* dst = out + int64_t(y) * w;
            for (int32_t x = 0; x < w; x++)
                dst[x] = row[x] < count ? KRPixel64FromColor(palette[row[x]]) : KRPixel64{0, 0, 0, 0};
        }
        return true;
    }
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels)
        return false;
    KRPixel64FromARGB32(out, w, h, pixels, w, h, 0, 0, w, h);
    return true;
}

} // namespace ClipboardBlock

ClipboardCopy::~ClipboardCopy()
{
    if (kept)
        kept->Release();
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

// The kept block is read in place: copying it through the clipboard would cost the platform's copy
// and ours of the whole block. Otherwise the clipboard is held open only while its bytes are
// copied: the rest of the work, which may show messages or run for long, reads the copy.
bool ClipboardCopy::Read(MainWindow& main)
{
    if ((kept = main.AcquireKeptClipboard()) != nullptr) {
        data = kept->GetBytes();
        size = kept->GetSize();
        format = main.clipboardFormat;
        return true;
    }
    const UINT ownFormat = main.clipboardFormat;
    UINT formats[2] = {ownFormat, CF_DIB};
    const int first = GetPriorityClipboardFormat(ownFormat ? formats : formats + 1, ownFormat ? 2 : 1);
    if (first <= 0 || !OpenClipboard(main.GetHandle()))
        return false;
    bool copied = false;
    HANDLE source = GetClipboardData(static_cast<UINT>(first));
    const SIZE_T bytes = source ? GlobalSize(source) : 0;
    const void* from = bytes > 0 ? GlobalLock(source) : nullptr;
    if (from) {
        // Not zeroed: the copy overwrites every byte.
        block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        void* to = block ? GlobalLock(block) : nullptr;
        if (to) {
            std::memcpy(to, from, bytes);
            data = static_cast<const uint8_t*>(to);
            size = bytes;
            format = static_cast<UINT>(first);
            copied = true;
        } else if (block) {
            GlobalFree(block);
            block = nullptr;
        }
        GlobalUnlock(source);
    }
    CloseClipboard();
    return copied;
}
