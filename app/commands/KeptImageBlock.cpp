#include "app/commands/KeptImageBlock.h"

#include <cstring>

#include "app/shell/KeptClipboardBlock.h"
#include "app/shell/MainHeap.h"

// The kept bytes are const to every other reader; this tile writes none of them (see Unshare).
KeptImageBlock::KeptImageBlock(const VMRect& rect, KeptClipboardBlock* block, const KRPixel64* shared)
    : ImageBlock(rect, block && shared ? const_cast<KRPixel64*>(shared) : nullptr), kept(pixels ? block : nullptr)
{
    if (kept)
        kept->AddRef();
}

// The base destructor frees what pixels holds: the shared bytes are the kept block's to free.
KeptImageBlock::~KeptImageBlock()
{
    if (kept) {
        pixels = nullptr;
        kept->Release();
        kept = nullptr;
    }
}

// Not zeroed: the copy overwrites every byte.
bool KeptImageBlock::Unshare()
{
    if (!kept)
        return true;
    auto* own = static_cast<KRPixel64*>(AllocPixelMemoryUncleared(GetPixelBytes()));
    if (!own)
        return false;
    std::memcpy(own, pixels, GetPixelBytes());
    pixels = own;
    kept->Release();
    kept = nullptr;
    return true;
}

void KeptImageBlock::Fill(uint32_t colour)
{
    if (Unshare())
        ImageBlock::Fill(colour);
}

void KeptImageBlock::ClearRect(const VMRect& area, uint32_t colour)
{
    if (Unshare())
        ImageBlock::ClearRect(area, colour);
}

void KeptImageBlock::CopyFrom(const ImageBlock* other)
{
    if (Unshare())
        ImageBlock::CopyFrom(other);
}

void KeptImageBlock::Paste(const KRPixel64* src, int srcWidth, int srcHeight, const VMRect& area, int mode,
                           const KRPixel64* overlay, bool overlayErases, const uint8_t* limitMask,
                           const VMRect& limitRect, bool protect)
{
    if (Unshare())
        ImageBlock::Paste(src, srcWidth, srcHeight, area, mode, overlay, overlayErases, limitMask, limitRect, protect);
}

void KeptImageBlock::SetFromARGB32(const uint32_t* src, int srcWidth, int srcHeight)
{
    if (Unshare())
        ImageBlock::SetFromARGB32(src, srcWidth, srcHeight);
}

void KeptImageBlock::CopyFromBuffer(const KRPixel64* src, const VMRect& srcRect, const VMRect& area)
{
    if (Unshare())
        ImageBlock::CopyFromBuffer(src, srcRect, area);
}

void KeptImageBlock::SetChannel(int channel, const uint8_t* src, int stride, int height, const VMRect& area)
{
    if (Unshare())
        ImageBlock::SetChannel(channel, src, stride, height, area);
}

void KeptImageBlock::EraseByMask(const uint8_t* mask, int stride, int height, const VMRect& area)
{
    if (Unshare())
        ImageBlock::EraseByMask(mask, stride, height, area);
}

KRPixel64* KeptImageBlock::GetPixelPointer(const VMPoint& point)
{
    return Unshare() ? ImageBlock::GetPixelPointer(point) : nullptr;
}

bool KeptImageBlock::ReadPixels(KRFile* stream)
{
    return Unshare() && ImageBlock::ReadPixels(stream);
}

// The base reads into fresh pixels and frees the old ones only once all arrived, which must not free
// the shared bytes: the tile has its own copy before.
bool KeptImageBlock::Read(KRFile* stream)
{
    return Unshare() && ImageBlock::Read(stream);
}
