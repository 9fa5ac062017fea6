#include "app/shell/KeptClipboardBlock.h"

#include <cstring>

#include "app/shell/MainHeap.h"

KeptClipboardBlock::KeptClipboardBlock(uint8_t* bytes, uint64_t size) : bytes(bytes), size(size) {}

KeptClipboardBlock::~KeptClipboardBlock()
{
    FreePixelMemory(bytes);
}

void KeptClipboardBlock::Release()
{
    if (--references == 0)
        delete this;
}

// The copy is not zeroed first: every byte of it is written before anyone can read it.
HGLOBAL KeptClipboardBlock::Render() const
{
    if (!bytes || size == 0 || size > SIZE_MAX)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    if (!copy)
        return nullptr;
    void* to = GlobalLock(copy);
    if (!to) {
        GlobalFree(copy);
        return nullptr;
    }
    std::memcpy(to, bytes, static_cast<size_t>(size));
    GlobalUnlock(copy);
    return copy;
}
