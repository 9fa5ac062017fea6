#include "foundation/core/KRContainer.h"

#include <windows.h>

bool KRContainerWork::Allocate(size_t bytes, size_t reserved)
{
    Free();
    base = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, bytes));
    if (!base)
        return false;
    size = bytes;
    used = (reserved + 15) & ~static_cast<size_t>(15);
    return true;
}

void KRContainerWork::Free()
{
    if (base)
        GlobalFree(base);
    base = nullptr;
    size = used = 0;
}

void KRContainerWork::Attach(z_stream& stream)
{
    stream.zalloc = ZAlloc;
    stream.zfree = ZFree;
    stream.opaque = this;
}

// zlib allocates a handful of blocks once per stream and frees them all at the end, so a bump
// pointer suffices; the block is released as a whole by Free.
voidpf KRContainerWork::ZAlloc(voidpf opaque, uInt items, uInt itemSize)
{
    KRContainerWork* work = static_cast<KRContainerWork*>(opaque);
    size_t bytes = (static_cast<size_t>(items) * itemSize + 15) & ~static_cast<size_t>(15);
    if (work->base && bytes <= work->size - work->used) {
        void* p = work->base + work->used;
        work->used += bytes;
        return p;
    }
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

void KRContainerWork::ZFree(voidpf opaque, voidpf address)
{
    KRContainerWork* work = static_cast<KRContainerWork*>(opaque);
    uint8_t* p = static_cast<uint8_t*>(address);
    if (work->base && p >= work->base && p < work->base + work->size)
        return;
    HeapFree(GetProcessHeap(), 0, address);
}
