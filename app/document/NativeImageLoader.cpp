#include "app/document/NativeImage.h"

#include <cstring>

#include "foundation/core/KRContainer.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// Versions that added a part of the stream.
constexpr int32_t kVersionGrid = 3;
constexpr int32_t kVersionThumbnail = 13;

constexpr uint32_t kMaxBlendMode = 13;
constexpr uint32_t kMaxOpacity = 100;

// The file is read in pieces of this size: a small buffer costs a system read and a decoder call
// for every few kilobytes of a document that runs to tens of megabytes.
constexpr int32_t kFileBufferSize = 256 << 10;

int32_t GetInt32(const uint8_t* p)
{
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void SetOut(int32_t* out, int32_t value)
{
    if (out)
        *out = value;
}

} // namespace

NativeImageLoader::~NativeImageLoader()
{
    Release();
}

bool NativeImageLoader::HasLayerSupport()
{
    return true;
}

bool NativeImageLoader::CanOpenMemory()
{
    return true;
}

int32_t NativeImageLoader::Open(const char* path, int32_t)
{
    Release();
    if (!path || !*path)
        return 0;
    reader = new KRInflate(KRContainerSignature);
    return OpenReader(reader->Open(path, nullptr, kFileBufferSize));
}

int32_t NativeImageLoader::OpenMemory(const void* data, int32_t length)
{
    Release();
    if (!data || length < 0)
        return 0;
    KRMemoryFile* source = KROpenMemoryFile(const_cast<void*>(data), static_cast<uint32_t>(length));
    if (!source)
        return 0;
    reader = new KRInflate(KRContainerSignature);
    return OpenReader(reader->Open(source, nullptr, nullptr));
}

// A stream without the container signature is read as it stands (-1 from the reader).
int32_t NativeImageLoader::OpenReader(int32_t opened)
{
    if (opened == 0 || !ReadHeader() || !OnOpened()) {
        Release();
        return 0;
    }
    valid = true;
    return 1;
}

bool NativeImageLoader::ReadExact(void* buffer, int64_t n)
{
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const int32_t piece = n > 0x100000 ? 0x100000 : static_cast<int32_t>(n);
        const int32_t got = reader->Read(out, 0, piece);
        if (got <= 0)
            return false;
        n -= got;
        if (out)
            out += got;
    }
    return true;
}

// Sizes are refused here, before anyone allocates a canvas for them: sides of 0 or less would give
// a positive buffer size from two negative factors.
bool NativeImageLoader::ReadHeader()
{
    uint8_t header[kNativeImageHeaderSize];
    if (!ReadExact(header, sizeof header))
        return false;
    uint32_t magic;
    std::memcpy(&magic, header, sizeof magic);
    version = GetInt32(header + 4);
    width = GetInt32(header + 8);
    height = GetInt32(header + 12);
    std::memcpy(&canvasColour, header + 16, sizeof canvasColour);
    layerCount = GetInt32(header + 20);
    if (magic != this->magic || static_cast<uint32_t>(version) > static_cast<uint32_t>(kNativeImageVersion))
        return false;
    if (width <= 0 || height <= 0 || width > kImageMaxSide || height > kImageMaxSide || layerCount <= 0)
        return false;
    grid = ImageGridBlock();
    if (version >= kVersionGrid) {
        uint8_t block[16];
        if (!ReadExact(block, sizeof block))
            return false;
        grid.width = GetInt32(block);
        grid.height = GetInt32(block + 4);
        std::memcpy(&grid.colour, block + 8, sizeof grid.colour);
        grid.flags = GetInt32(block + 12);
    }
    if (version >= kVersionThumbnail) {
        // Nothing reads the thumbnail, but its size decides how far to skip: a size out of range is a
        // damaged stream, not a reason to decode gigabytes.
        uint8_t size[8];
        if (!ReadExact(size, sizeof size))
            return false;
        const int32_t thumbnailWidth = GetInt32(size);
        const int32_t thumbnailHeight = GetInt32(size + 4);
        if (thumbnailWidth < 0 || thumbnailWidth > kImageMaxSide || thumbnailHeight < 0 ||
            thumbnailHeight > kImageMaxSide)
            return false;
        if (!ReadExact(nullptr, int64_t(thumbnailWidth) * thumbnailHeight * 4))
            return false;
    }
    return true;
}

bool NativeImageLoader::Invalidate()
{
    valid = false;
    return false;
}

bool NativeImageLoader::GetInfo(int32_t* outWidth, int32_t* outHeight, int32_t* outLayerCount, uint32_t* outColour,
                             ImageGridBlock* outGrid, int32_t*)
{
    if (!valid)
        return false;
    SetOut(outWidth, width);
    SetOut(outHeight, height);
    SetOut(outLayerCount, layerCount);
    if (outColour)
        *outColour = canvasColour;
    if (outGrid)
        *outGrid = grid;
    return true;
}

// Every field that fails clears the valid flag, the group and the sub-layer count included: a load
// that went on past a bad record would read pixels from the wrong place and still close as good.
bool NativeImageLoader::ReadRecord(bool grouped, bool withSubLayers, char* name, int32_t nameSize,
                                   int32_t* blendMode, int32_t* opacity, int32_t* visible, int32_t* maskWithBelow,
                                   int32_t* protectOpacity, int32_t* editDisabled, int32_t* group,
                                   int32_t* subLayerCount)
{
    if (!valid)
        return false;
    uint8_t record[24];
    const int32_t size = grouped ? (withSubLayers ? 24 : 20) : 16;
    if (!ReadExact(record, size))
        return Invalidate();
    const int32_t blend = GetInt32(record);
    const int32_t percent = GetInt32(record + 4);
    const int32_t flags = GetInt32(record + 8);
    const int32_t nameLength = GetInt32(record + (groupBeforeName ? 16 : 12));
    const int32_t groupValue = grouped ? GetInt32(record + (groupBeforeName ? 12 : 16)) : 0;
    const int32_t count = grouped && withSubLayers ? GetInt32(record + 20) : -1;
    if (static_cast<uint32_t>(blend) > kMaxBlendMode || static_cast<uint32_t>(percent) > kMaxOpacity ||
        static_cast<uint32_t>(nameLength) > static_cast<uint32_t>(kImageLayerNameMax) || groupValue < 0 ||
        count < -1)
        return Invalidate();
    char text[kImageLayerNameMax];
    if (!ReadExact(text, nameLength))
        return Invalidate();
    if (name && nameSize > 0) {
        const int32_t kept = nameLength < nameSize ? nameLength : nameSize - 1;
        std::memcpy(name, text, static_cast<size_t>(kept));
        name[kept] = 0;
    }
    SetOut(blendMode, blend);
    SetOut(opacity, percent);
    SetOut(visible, (flags & 0x01) != 0);
    SetOut(maskWithBelow, (flags & 0x02) != 0);
    SetOut(protectOpacity, (flags & 0x04) != 0);
    SetOut(editDisabled, (flags & 0x08) != 0);
    SetOut(group, groupValue);
    if (withSubLayers)
        SetOut(subLayerCount, count);
    return true;
}

// The rest of the stream is read before the reader closes, so that the container's CRC is always
// checked: a damaged body past the last layer, or one whose damage the decoder could not see, fails
// the load instead of being only logged.
bool NativeImageLoader::Close()
{
    bool result = valid;
    if (reader) {
        if (result) {
            int32_t got;
            while ((got = reader->Read(nullptr, 0, 0x100000)) > 0) {
            }
            if (got < 0)
                result = false;
        }
        if (!reader->Close())
            result = false;
    }
    Release();
    return result;
}

void NativeImageLoader::Release()
{
    OnRelease();
    delete reader;
    reader = nullptr;
    valid = false;
}
