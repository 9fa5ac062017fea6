#include "app/document/NativeImage.h"

#include <cstring>

#include <windows.h>

#include "foundation/core/KRDeflate.h"
#include "foundation/core/KRWin32File.h"

namespace {

bool IsDirectory(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void PutInt32(uint8_t* p, int32_t value)
{
    std::memcpy(p, &value, sizeof value);
}

// The compressor hands over 64 KB at a time; a 1 MB buffer gathers sixteen of those per system call.
constexpr int32_t kFileBufferSize = 1 << 20;

// The temporary file, whose writes go through the saver's replaceable write.
class TemporaryFile : public KRWin32File {
protected:
    bool SystemWrite(const void* data, DWORD n, DWORD* done) override
    {
        return NativeImageSaver::writeBytes(handle, data, n, done);
    }
};

} // namespace

NativeImageSaver::WriteBytesFunction NativeImageSaver::writeBytes = NativeImageSaver::WriteBytes;

bool NativeImageSaver::WriteBytes(HANDLE target, const void* data, DWORD n, DWORD* done)
{
    return WriteFile(target, data, n, done, nullptr) != 0;
}

NativeImageSaver::~NativeImageSaver()
{
    Release();
}

bool NativeImageSaver::HasLayerSupport()
{
    return true;
}

bool NativeImageSaver::IsBatchEnabled()
{
    return true;
}

int32_t NativeImageSaver::BatchPrepare(KRWin32Window*)
{
    return 1;
}

bool NativeImageSaver::BatchDispose()
{
    return true;
}

// The document hands over its layers with their sub-layers (mode -1); the alpha values and the
// option text mean nothing to a layered format. A directory cannot become the file, so it is refused
// here, before the document renders and compresses anything.
int32_t NativeImageSaver::Begin(const char* target, int32_t* mode, int32_t*, int32_t*, const char*)
{
    Release();
    if (!target || !*target || IsDirectory(target))
        return 0;
    path = target;
    path.Terminate();
    if (mode)
        *mode = -1;
    valid = true;
    return 1;
}

bool NativeImageSaver::Put(const void* data, int32_t n)
{
    if (!valid || !writer)
        return false;
    if (!writer->Write(data, 0, n, false))
        valid = false;
    return valid;
}

// Sizes a reader would refuse are refused here too: a file that cannot be opened again is lost work.
bool NativeImageSaver::SetInfo(int32_t newWidth, int32_t newHeight, int32_t layerCount, uint32_t canvasColour,
                            const ImageGridBlock* grid, int32_t)
{
    if (!valid || writer)
        return valid = false;
    if (newWidth <= 0 || newHeight <= 0 || newWidth > kImageMaxSide || newHeight > kImageMaxSide || layerCount <= 0)
        return valid = false;
    // The compressor runs on every core and its output goes to the disk as each piece is done, so
    // that writing costs no time of its own after the last piece. The file is claimed only here,
    // once the document is known to be savable.
    file = new TemporaryFile();
    if (!replacement.Open(path.GetData(), file, kFileBufferSize))
        return valid = false;
    writer = new KRDeflate();
    if (!writer->Open(file, nullptr))
        return valid = false;
    uint8_t header[kNativeImageHeaderSize + 16];
    PutInt32(header, static_cast<int32_t>(magic));
    PutInt32(header + 4, kNativeImageVersion);
    PutInt32(header + 8, newWidth);
    PutInt32(header + 12, newHeight);
    PutInt32(header + 16, static_cast<int32_t>(canvasColour));
    PutInt32(header + 20, layerCount);
    const ImageGridBlock block = grid ? *grid : ImageGridBlock();
    PutInt32(header + 24, block.width);
    PutInt32(header + 28, block.height);
    PutInt32(header + 32, static_cast<int32_t>(block.colour));
    PutInt32(header + 36, block.flags);
    width = newWidth;
    height = newHeight;
    return Put(header, sizeof header);
}

bool NativeImageSaver::WantsThumbnail()
{
    return true;
}

bool NativeImageSaver::SetThumbnail(int32_t thumbnailWidth, int32_t thumbnailHeight, const uint32_t* pixels)
{
    if (!valid)
        return false;
    if (thumbnailWidth < 0 || thumbnailWidth > kImageMaxSide || thumbnailHeight < 0 ||
        thumbnailHeight > kImageMaxSide || (!pixels && thumbnailWidth > 0 && thumbnailHeight > 0))
        return valid = false;
    uint8_t size[8];
    PutInt32(size, thumbnailWidth);
    PutInt32(size + 4, thumbnailHeight);
    if (!Put(size, sizeof size))
        return false;
    for (int32_t y = 0; y < thumbnailHeight && thumbnailWidth > 0; y++)
        if (!Put(pixels + int64_t(y) * thumbnailWidth, thumbnailWidth * 4))
            return false;
    return true;
}

// Values a reader refuses are refused here, so that a saved file always opens again. A longer name
// is cut to 60 bytes on a character boundary.
bool NativeImageSaver::WriteRecord(const char* name, int32_t blendMode, int32_t opacity, int32_t visible,
                                int32_t maskWithBelow, int32_t protectOpacity, int32_t editDisabled, int32_t group,
                                bool withSubLayers, int32_t subLayerCount)
{
    if (!valid || !writer)
        return false;
    if (blendMode < 0 || blendMode > 13 || opacity < 0 || opacity > 100 || group < 0 || subLayerCount < -1)
        return valid = false;
    const int32_t nameLength = ImageLayerNameLength(name, kImageLayerNameMax + 1);
    const int32_t flags = (visible ? 0x01 : 0) | (maskWithBelow ? 0x02 : 0) | (protectOpacity ? 0x04 : 0) |
                          (editDisabled ? 0x08 : 0);
    uint8_t record[24 + kImageLayerNameMax];
    PutInt32(record, blendMode);
    PutInt32(record + 4, opacity);
    PutInt32(record + 8, flags);
    PutInt32(record + (groupBeforeName ? 16 : 12), nameLength);
    PutInt32(record + (groupBeforeName ? 12 : 16), group);
    int32_t size = 20;
    if (withSubLayers) {
        PutInt32(record + 20, subLayerCount);
        size = 24;
    }
    if (nameLength > 0)
        std::memcpy(record + size, name, static_cast<size_t>(nameLength));
    return Put(record, size + nameLength);
}

// The container is finished (its header filled in), then the temporary file is written through to the
// disk and replaces the target in one step: the old file stays whole until the new one is complete. A
// temporary file that did not become the target is deleted.
bool NativeImageSaver::Commit()
{
    if (!valid || !writer || !file)
        return false;
    if (!writer->Close()) {
        replacement.Discard();
        return false;
    }
    return replacement.Commit();
}

bool NativeImageSaver::Finish(bool commit)
{
    const bool result = commit && Commit();
    Release();
    return result;
}

// The file is closed before the compressor goes, so that an unfinished container is dropped rather
// than finished into a file that is deleted anyway.
void NativeImageSaver::Release()
{
    replacement.Discard();
    delete writer;
    writer = nullptr;
    delete file;
    file = nullptr;
    path = KRString();
    width = 0;
    height = 0;
    valid = false;
}
