/*
 * Keeps the GDI+ encoder list and looks up the encoder for each slot by MIME type.
 * KRLoadImageEncoders publishes the block only once GDI+ has filled it, so a failed load leaves
 * the list null, the count 0 and each index at -1.
 */
#include "foundation/imaging/KRGdiplusState.h"

#include <cwchar>
#include <new>

#include <objidl.h>
#include <gdiplus.h>

bool theGdiplusStarted = false;
Gdiplus::ImageCodecInfo* theImageEncoders = nullptr;
UINT theImageEncoderCount = 0;
int theEncoderIndex[kEncoderSlotCount] = {-1, -1, -1, -1, -1, -1};

// The records and the strings they point at come as one block of the size GDI+ names.
bool KRLoadImageEncoders()
{
    // Dropping an earlier load first means a repeated call neither leaks the old block nor keeps
    // stale indexes.
    KRFreeImageEncoders();
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0 ||
        size < count * sizeof(Gdiplus::ImageCodecInfo))
        return false;
    auto* block = static_cast<Gdiplus::ImageCodecInfo*>(::operator new(size, std::nothrow));
    if (!block)
        return false;
    if (Gdiplus::GetImageEncoders(count, size, block) != Gdiplus::Ok) {
        ::operator delete(block);
        return false;
    }
    theImageEncoders = block;
    theImageEncoderCount = count;

    static const wchar_t* const kMimeTypes[kEncoderSlotCount] = {L"image/bmp", L"image/jpeg", L"image/jpeg",
                                                                 L"image/gif", L"image/tiff", L"image/png"};
    for (int slot = 0; slot < kEncoderSlotCount; slot++) {
        for (UINT i = 0; i < count; i++) {
            // The first match wins, and both JPEG slots get the same index. A type without a match
            // keeps its -1.
            if (block[i].MimeType && wcscmp(block[i].MimeType, kMimeTypes[slot]) == 0) {
                theEncoderIndex[slot] = static_cast<int>(i);
                break;
            }
        }
    }
    return true;
}

void KRFreeImageEncoders()
{
    ::operator delete(theImageEncoders);
    theImageEncoders = nullptr;
    theImageEncoderCount = 0;
    for (int& index : theEncoderIndex)
        index = -1;
}
