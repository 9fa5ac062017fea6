#include <climits>
#include <cstring>
#include <new>

#include <windows.h>

#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRBitmapDecoders.h"
#include "foundation/imaging/KRGdiplusBitmap.h"
#include "plugins/common/PluginInterface.h"
#include "plugins/varkon/ImageSides.h"
#include "plugins/varkon/SaveOptionDialogs.h"
#include "plugins/varkon/VarkonFormats.h"

namespace {

HINSTANCE theVarkonInstance = nullptr;

// The BMP kinds the library reads: uncompressed at 4, 8, 16, 24 and 32 bits, bit fields at 16, 24
// and 32. Anything else is refused before a decoder is made.
bool IsAcceptedBmp(const KRBitmapFileInfo& info)
{
    if (info.compression == BI_RGB)
        return info.bitCount == 4 || info.bitCount == 8 || info.bitCount == 16 || info.bitCount == 24 ||
               info.bitCount == 32;
    if (info.compression == BI_BITFIELDS)
        return info.bitCount == 16 || info.bitCount == 24 || info.bitCount == 32;
    return false;
}

bool IsOversized(int64_t width, int64_t height)
{
    return width > kVarkonMaxSide || height > kVarkonMaxSide;
}

// The record for a BMP whose headers were read: the sides alone for a picture too large to decode,
// else the decoded image from the stream the loader opens (taken over by the decoder).
LoaderRecord* LoadBmp(const KRBitmapFileInfo& info, KRFile* stream)
{
    if (!IsAcceptedBmp(info) || info.width < 1 || info.height < 1) {
        delete stream;
        return nullptr;
    }
    auto* record = new (std::nothrow) LoaderRecord;
    if (!record) {
        delete stream;
        return nullptr;
    }
    if (IsOversized(info.width, info.height)) {
        delete stream;
        record->width = info.width;
        record->height = info.height;
        return record;
    }
    record->image = KRBitmap::Load(stream);
    if (!record->image) {
        delete record;
        return nullptr;
    }
    record->width = record->image->GetWidth();
    record->height = record->image->GetHeight();
    return record;
}

// The record for a plain BMP file at path whose headers were read: the sides alone for a picture
// too large to decode, else the path of a file that would decode, its rows left for the host's
// pixels.
LoaderRecord* CheckBmp(const KRBitmapFileInfo& info, const char* path)
{
    if (!IsAcceptedBmp(info) || info.width < 1 || info.height < 1)
        return nullptr;
    const bool oversized = IsOversized(info.width, info.height);
    if (!oversized && !KRBitmap::CheckLoad(KRWin32OpenFile(path, KRFileModeShareRead)))
        return nullptr;
    auto* record = new (std::nothrow) LoaderRecord;
    if (!record)
        return nullptr;
    if (!oversized)
        record->path = path;
    record->width = info.width;
    record->height = info.height;
    return record;
}

// A picture too large to decode, from the sides its headers declare: the record of its sides alone.
LoaderRecord* OversizedRecord(KRFile* file)
{
    int64_t width = 0, height = 0;
    if (!ReadImageSides(file, &width, &height) || !IsOversized(width, height))
        return nullptr;
    auto* record = new (std::nothrow) LoaderRecord;
    if (record) {
        record->width = int32_t(width < INT32_MAX ? width : INT32_MAX);
        record->height = int32_t(height < INT32_MAX ? height : INT32_MAX);
    }
    return record;
}

LoaderRecord* LoadOther(KRFile* file)
{
    if (LoaderRecord* oversized = OversizedRecord(file)) {
        delete file;
        return oversized;
    }
    KRBitmap* image = VarkonStartImaging() && GifColourTablesPresent(file) ? KRGdiplusLoadBitmap(file) : nullptr;
    delete file;
    if (!image)
        return nullptr;
    auto* record = new (std::nothrow) LoaderRecord;
    if (!record) {
        delete image;
        return nullptr;
    }
    record->image = image;
    record->width = image->GetWidth();
    record->height = image->GetHeight();
    return record;
}

// The BMP headers of a file, read through the container reader so that a BMP stored in the
// compressed container is seen as the plain file; *container tells which it was.
bool ReadBmpHeaders(const char* path, KRBitmapFileInfo* info, bool* container)
{
    KRWin32File* file = KRWin32OpenFile(path, KRFileModeShareRead);
    if (!file)
        return false;
    KRInflate inflate;
    if (inflate.Open(file, nullptr, path) == 0)
        return false;
    *container = inflate.IsContainer();
    uint8_t head[kKRBitmapFileInfoBytes] = {};
    int32_t got = inflate.Read(head, 0, int32_t(sizeof(head)));
    inflate.Close();
    return KRBitmapReadFileInfo(head, got, info);
}

// Bytes read from the disk at a time while a plain BMP file's rows are decoded.
constexpr int32_t kBmpReadBuffer = 256 * 1024;

// A new record of the format's stored settings, its target path given or empty; null without memory.
SaverRecord* NewSaverRecord(int32_t format, const char* path)
{
    auto* record = new (std::nothrow) SaverRecord;
    if (!record)
        return nullptr;
    record->encoderSlot = uint32_t(theVarkonFormats[format].encoderSlot);
    if (path)
        record->path = path;
    ReadSaverSettings(format, record);
    return record;
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // Nothing is started here: the imaging platform starts on first need, outside the loader lock.
    if (reason == DLL_PROCESS_ATTACH)
        theVarkonInstance = instance;
    else if (reason == DLL_PROCESS_DETACH)
        theVarkonInstance = nullptr;
    return TRUE;
}

const char* PluginGetName(const char* selector)
{
    int32_t format = FindFormat(selector);
    return format < 0 ? nullptr : theVarkonFormats[format].name;
}

const char* FilePluginGetExt(const char* selector)
{
    int32_t format = FindFormat(selector);
    return format < 0 ? nullptr : theVarkonFormats[format].extension;
}

void* LoaderPluginPrepare(const char* selector, const char* path, HWND, int32_t*, PluginBool)
{
    int32_t format = FindFormat(selector);
    if (format < 0 || !path)
        return nullptr;
    if (format == kVarkonBmp) {
        // A plain file is only judged here and decoded into the host's pixels; a container, whose
        // body is checked only once it is read to its end, is decoded now.
        KRBitmapFileInfo info;
        bool container = false;
        if (!ReadBmpHeaders(path, &info, &container))
            return nullptr;
        return container ? LoadBmp(info, KRWin32OpenFile(path, KRFileModeShareRead)) : CheckBmp(info, path);
    }
    KRWin32File* file = KRWin32OpenFile(path, KRFileModeShareRead);
    return file ? LoadOther(file) : nullptr;
}

void* LoaderPluginPrepareMemory(const char* selector, const void* data, int32_t size, HWND, int32_t*, PluginBool)
{
    int32_t format = FindFormat(selector);
    if (format < 0 || !data || size <= 0)
        return nullptr;
    if (format == kVarkonBmp) {
        // From memory only a plain BMP is read.
        KRBitmapFileInfo info;
        if (!KRBitmapReadFileInfo(static_cast<const uint8_t*>(data), size, &info))
            return nullptr;
        return LoadBmp(info, KROpenMemoryFile(const_cast<void*>(data), uint32_t(size)));
    }
    KRMemoryFile* file = KROpenMemoryFile(const_cast<void*>(data), uint32_t(size));
    return file ? LoadOther(file) : nullptr;
}

PluginBool LoaderPluginGetInfo(const char* selector, void* handle, int32_t* width, int32_t* height,
                               int32_t* layerCount, uint32_t*, void*, int32_t*)
{
    auto* record = static_cast<LoaderRecord*>(handle);
    if (FindFormat(selector) < 0 || !record || record->width < 1)
        return 0;
    // A picture too large to decode still reports its sides, so that the host can say why.
    if (width)
        *width = record->width;
    if (height)
        *height = record->height;
    if (layerCount)
        *layerCount = 1;
    return 1;
}

PluginBool LoaderPluginGetLayerInfo(const char* selector)
{
    return FindFormat(selector) >= 0;
}

PluginBool LoaderPluginGetLayerPixel(const char* selector, void* handle, int32_t, uint32_t* pixels)
{
    auto* record = static_cast<LoaderRecord*>(handle);
    if (FindFormat(selector) < 0 || !record || !pixels)
        return 0;
    if (!record->image) {
        return !record->path.IsEmpty() &&
               KRBitmap::LoadInto(KRWin32OpenFile(record->path.GetData(), KRFileModeShareRead, kBmpReadBuffer),
                                  pixels, record->width, record->height);
    }
    const uint32_t* from = record->image->ReadPixels();
    if (!from)
        return 0;
    memcpy(pixels, from, size_t(record->image->GetWidth()) * size_t(record->image->GetHeight()) * 4);
    return 1;
}

PluginBool LoaderPluginDispose(const char* selector, void* handle)
{
    if (FindFormat(selector) < 0)
        return 0;
    auto* record = static_cast<LoaderRecord*>(handle);
    if (record) {
        delete record->image;
        delete record;
    }
    return 1;
}

// The batch record holds the settings of the format's options dialog, asked once for the batch.
void* SaverPluginBatchPrepare(const char* selector, HWND owner, int32_t* cancelled)
{
    int32_t format = FindFormat(selector);
    if (format < 0)
        return nullptr;
    SaverRecord* record = NewSaverRecord(format, nullptr);
    if (!record)
        return nullptr;
    if (!RunSaveOptionsDialog(format, owner, record)) {
        if (cancelled)
            *cancelled = 1;
        DeleteSaverRecord(record);
        return nullptr;
    }
    return record;
}

PluginBool SaverPluginBatchDispose(const char*, void* batch)
{
    DeleteSaverRecord(static_cast<SaverRecord*>(batch));
    return 1;
}

void* SaverPluginPrepare(const char* selector, const char* path, int32_t* layerMode, int32_t* keepAlpha,
                         int32_t* alphaThreshold, HWND owner, int32_t* cancelled, void* batch)
{
    int32_t format = FindFormat(selector);
    if (format < 0)
        return nullptr;
    SaverRecord* record = nullptr;
    if (batch) {
        // Every setting of the batch, never its image: each save owns the image it receives.
        record = new (std::nothrow) SaverRecord(*static_cast<const SaverRecord*>(batch));
        if (record) {
            record->image = nullptr;
            record->temp.Empty();
            if (path)
                record->path = path;
        }
    } else {
        record = NewSaverRecord(format, path);
        if (record && !RunSaveOptionsDialog(format, owner, record)) {
            if (cancelled)
                *cancelled = 1;
            DeleteSaverRecord(record);
            return nullptr;
        }
    }
    if (!record)
        return nullptr;
    if (layerMode)
        *layerMode = 1;
    if (format == kVarkonBmp || format == kVarkonPng) {
        if (record->hasAlpha && record->transparent && alphaThreshold)
            *alphaThreshold = int32_t(record->alphaThreshold);
        else if (record->hasAlpha && !record->transparent && keepAlpha)
            *keepAlpha = 1;
    } else if (format == kVarkonGif && record->transparent && alphaThreshold) {
        *alphaThreshold = int32_t(record->alphaThreshold);
    }
    return record;
}

PluginBool SaverPluginSetInfo(const char* selector, void* handle, int32_t width, int32_t height, int32_t, uint32_t,
                              int32_t)
{
    auto* record = static_cast<SaverRecord*>(handle);
    if (FindFormat(selector) < 0 || !record)
        return 0;
    // A second call replaces the first picture. Nothing is allocated for the pixels: they are
    // written from the host's own when they come.
    delete record->image;
    record->image = nullptr;
    DiscardSaverTemp(record);
    record->writeFailed = false;
    record->width = record->height = 0;
    if (!KRBitmapSizeFits(width, height))
        return 0;
    record->width = width;
    record->height = height;
    return 1;
}

PluginBool SaverPluginSetLayerPixel(const char* selector, void* handle, int32_t, const uint32_t* pixels)
{
    auto* record = static_cast<SaverRecord*>(handle);
    int32_t format = FindFormat(selector);
    if (format < 0 || !record || record->width < 1 || !pixels)
        return 0;
    // The file is written from the host's pixels at once, without a copy of them, to the temporary
    // file that the commit puts in place; a failure is reported by the commit, as it always was.
    KRBitmap image;
    image.Borrow(const_cast<uint32_t*>(pixels), record->width, record->height);
    record->writeFailed = !WriteSaverTemp(format, record, &image);
    return 1;
}

PluginBool SaverPluginDispose(const char* selector, void* handle, PluginBool commit)
{
    int32_t format = FindFormat(selector);
    if (format < 0)
        return 0;
    auto* record = static_cast<SaverRecord*>(handle);
    if (!record)
        return 1;
    bool result = commit ? CommitSaverRecord(format, record) : true;
    DeleteSaverRecord(record);
    return result;
}

} // extern "C"
