#include <memory>
#include <new>

#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"
#include "plugins/common/BmpWriter.h"
#include "plugins/varkon/VarkonFormats.h"

namespace {

bool SaveGdiplusFile(KRBitmap* bitmap, const char* path, int32_t encoderSlot, int32_t quality, int32_t bitDepth)
{
    // No file is made for a format the platform has no encoder for.
    if (!VarkonStartImaging() || encoderSlot < 0 || encoderSlot >= kEncoderSlotCount ||
        theEncoderIndex[encoderSlot] < 0)
        return false;
    KRWin32File* file = KRWin32OpenFile(path, KRFileModeWrite);
    if (!file)
        return false;
    bool written = KRGdiplusSaveBitmap(bitmap, file, encoderSlot, quality, bitDepth);
    bool closed = file->Close(false);
    delete file;
    return written && closed;
}

// An indexed copy of the image at the record's bit depth, its alpha kept when the pixel format
// carries any.
KRBitmap* IndexedImage(SaverRecord* record, KRBitmap* image)
{
    return ConvertToIndexedBitmap(image, record->hasAlpha ? 1 : -1, int(record->bitDepth), int(record->ditherType));
}

// A folder or a read-only file at the target is refused, before anything is written and again
// before the replacing (some file systems would let the move replace a read-only file).
bool IsRefusedTarget(const char* target)
{
    if (!target || !*target)
        return true;
    DWORD attributes = GetFileAttributesA(target);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

} // namespace

bool WriteSaverImage(int32_t format, SaverRecord* record, KRBitmap* image, const char* path)
{
    if (!image)
        return false;
    if (format == kVarkonBmp) {
        if (record->bitDepth == 4 || record->bitDepth == 8) {
            std::unique_ptr<KRBitmap> indexed(IndexedImage(record, image));
            return indexed && SaveBmpFile(indexed.get(), path, KRBmpRequest(int(record->bitDepth)));
        }
        if (record->bitDepth == 16) {
            int layout = record->pixelFormat >= 6 && record->pixelFormat <= 9 ? int(record->pixelFormat) : 6;
            return SaveBmpFile(image, path, KRBmpRequest(16, layout, int(record->ditherType)));
        }
        return SaveBmpFile(image, path, KRBmpRequest(int(record->bitDepth)));
    }
    // Nothing is created when the platform has no encoder for the format.
    if (!VarkonStartImaging())
        return false;
    if ((format == kVarkonPng || format == kVarkonGif) && record->bitDepth == 8) {
        std::unique_ptr<KRBitmap> indexed(IndexedImage(record, image));
        if (!indexed)
            return false;
        if (record->nonZeroBlack) {
            uint32_t* palette = indexed->GetPalette();
            for (int32_t i = 0; palette && i < indexed->GetPaletteCount(); i++) {
                if ((palette[i] & 0xFFFFFF) == 0 && (palette[i] >> 24) != 0)
                    palette[i] = 0xFF010101;
            }
        }
        return SaveGdiplusFile(indexed.get(), path, int32_t(record->encoderSlot), -1, 8);
    }
    // Full colour PNG without alpha is written at 24 bits; JPEG and PNG with alpha from the 32-bit image.
    return SaveGdiplusFile(image, path, int32_t(record->encoderSlot), format == kVarkonJpeg ? record->quality : -1,
                           format == kVarkonPng ? int32_t(record->bitDepth) : 32);
}

void DiscardSaverTemp(SaverRecord* record)
{
    if (!record->temp.IsEmpty())
        DeleteFileA(record->temp.GetData());
    record->temp.Empty();
}

bool WriteSaverTemp(int32_t format, SaverRecord* record, KRBitmap* image)
{
    DiscardSaverTemp(record);
    const char* target = record->path.GetData();
    if (!image || IsRefusedTarget(target))
        return false;
    KRString temp = KRWin32MakeTempFileName(target);
    if (!temp.GetData() || !*temp.GetData())
        return false;
    if (!WriteSaverImage(format, record, image, temp.GetData())) {
        DeleteFileA(temp.GetData());
        return false;
    }
    record->temp = temp;
    return true;
}

bool CommitSaverRecord(int32_t format, SaverRecord* record)
{
    if (record->writeFailed)
        return false;
    if (record->temp.IsEmpty()) {
        // No pixels came: the image the record holds, else the blank picture of the sides given.
        std::unique_ptr<KRBitmap> blank;
        KRBitmap* image = record->image;
        if (!image && KRBitmapSizeFits(record->width, record->height)) {
            blank.reset(new (std::nothrow) KRBitmap(record->width, record->height));
            image = blank && blank->HasPixels() ? blank.get() : nullptr;
        }
        if (!WriteSaverTemp(format, record, image))
            return false;
    }
    const char* target = record->path.GetData();
    if (IsRefusedTarget(target) || !KRWin32ReplaceFile(target, record->temp.GetData())) {
        DiscardSaverTemp(record);
        return false;
    }
    record->temp.Empty();
    return true;
}
