#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/value/VMIntSeq.h"

class KRBitmap;
class KRFile;
class KRMemoryFile;
class KeptClipboardBlock;
class MainWindow;

// The program's clipboard block: u32 kind, u32 length, then length bytes. Kind 1 holds a pixel
// rectangle, kinds 2 to 6 layer records. Any program can put a block of our format on the clipboard,
// so every field is checked against the bytes that were really copied before anything is read.
namespace ClipboardBlock {

// Bytes of the kind and length words ahead of the data, and of a pixel block's rectangle.
constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kRectSize = 16;
// The longest side of an image the program takes from the clipboard.
constexpr int32_t kMaxSide = 8192;

enum Kind : int32_t {
    kPixels = 1,
    kDrawLayer = 2,
    kTextLayer = 3,
    kPathLayer = 4,
    kSubLayerList = 5,
    kExLayer = 6,
};

// A block taken apart; the pointers lead into the caller's bytes.
struct View {
    int32_t kind = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr; // the length bytes after the header
    VMRect rect;                   // kind 1: canvas rectangle, right and bottom exclusive
    const KRPixel64* pixels = nullptr; // kind 1: rect's width x height, row by row
};

// 0 a usable block; -1 a kind this program does not write (nothing to do); 6 a block that
// contradicts itself or the size it came in: shorter than 8 + length, a pixel block whose length is
// not 16 + 8 x width x height or whose side lies outside 1 .. kMaxSide.
int Parse(const void* bytes, uint64_t size, View& view);

// The layer records of kinds 2 to 6 as a stream bounded to the block's length, read through the
// container reader (plain data passes through); null when the reader cannot be opened. The bytes
// must outlive the stream; the caller deletes it.
KRFile* OpenLayerStream(const View& view);

// What a device-independent bitmap's header says, checked against the bytes it came in.
struct DibInfo {
    int32_t width = 0;
    int32_t height = 0; // always positive; the row order is the decoder's business
    int32_t bits = 0;
};

// 0 when the header is one the bitmap reader takes and the palette or masks and every row fit in
// size bytes; 6 otherwise. A picture with a width or height of 0 is also refused here (6): the
// reader has nothing to decode.
int CheckDib(const void* bytes, uint64_t size, DibInfo& info);

// The bitmap's pixels as KRPixel64 rows (each 8-bit channel c becomes c << 8), written to out,
// which holds width x height pixels. A paletted bitmap is expanded through its palette; false when
// the bitmap holds no readable pixels.
bool ConvertBitmap(KRBitmap* bitmap, KRPixel64* out);

} // namespace ClipboardBlock

// The stream's bytes (up to its position) handed to the clipboard as a block of the program's own format under
// the kind: the frame keeps the block and promises it, or a global block goes over at once. 0, or 5 when the
// block cannot be had or the clipboard refuses it.
int HandOverClipboardStream(MainWindow* main, uint32_t kind, KRMemoryFile* stream);

// The clipboard's data in the program's own format or as a device-independent bitmap, whichever
// ranks first: the block the frame keeps while the clipboard still holds it, else a private copy.
// Either lives until this object goes, and the clipboard is closed again before Read returns.
class ClipboardCopy {
public:
    ClipboardCopy() = default;
    ~ClipboardCopy();
    ClipboardCopy(const ClipboardCopy&) = delete;
    ClipboardCopy& operator=(const ClipboardCopy&) = delete;

    // False when neither format is there, the clipboard cannot be opened or its data not copied.
    bool Read(MainWindow& main);
    // The frame's kept block that data lies in, or null for a private copy; this object's reference.
    KeptClipboardBlock* GetKept() const { return kept; }

    UINT format = 0; // the own format's id or CF_DIB
    const uint8_t* data = nullptr;
    uint64_t size = 0;

private:
    HGLOBAL block = nullptr;
    KeptClipboardBlock* kept = nullptr;
};
