#include "foundation/imaging/KRImageFileType.h"

#include "foundation/core/KRContainer.h"
#include "foundation/core/KRInflate.h"
#include "foundation/core/KRMemoryFile.h"
#include "foundation/core/KRString.h"

#include <cstring>

// In code order: the position in this table is the type code.
static const char* const kImageFileExtensions[kImageTypeCount] = {"bmp", "jpg", "jpeg", "gif", "tiff", "png",
                                                                  "dds", "hdi", "ov2",  "krt", "krf"};

const char* KRGetImageFileExtension(int type)
{
    if (type < 0 || type >= kImageTypeCount)
        return nullptr;
    return kImageFileExtensions[type];
}

int KRFindImageFileExtension(const char* extension)
{
    if (!extension)
        return kImageTypeUnknown;
    const int32_t length = static_cast<int32_t>(strlen(extension));
    for (int type = 0; type < kImageTypeCount; type++) {
        const char* candidate = kImageFileExtensions[type];
        if (KRCompareNoCase(extension, length, candidate, static_cast<int32_t>(strlen(candidate))) == 0)
            return type;
    }
    return kImageTypeUnknown;
}

namespace {

// Signatures of the other containers of the system, read as little-endian u16: the layered
// texture stream, and the 0x6641 stream that has its own extension.
constexpr uint16_t kTextureStreamSignature = KRContainerTextureSignature;
constexpr uint16_t kKrfSignature = 0x6641;

// The first four plain bytes of a 0xFA41 container; false when it does not open as one (a
// password is never tried) or holds fewer bytes. Only those four bytes are decoded.
bool ReadContainerMagic(const void* data, uint32_t size, uint8_t magic[4])
{
    if (size > INT32_MAX)
        return false;
    KRMemoryFile* source = KROpenMemoryFile(const_cast<void*>(data), size);
    if (!source)
        return false;
    KRInflate reader(KRContainerSignature);
    bool read = false;
    if (reader.Open(source, nullptr, "KRGetImageFileType") == 1)
        read = reader.Read(magic, 0, 4) == 4;
    if (reader.IsOpen())
        reader.Close();
    return read;
}

} // namespace

// The tests run in a fixed order and the first match decides: the container signatures before
// the two-byte marks, so a container is never taken for a bitmap or TIFF by accident.
int KRGetImageFileType(const void* data, uint32_t size)
{
    if (!data || size < 2)
        return kImageTypeUnknown;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    const uint16_t mark = uint16_t(b[0] | (b[1] << 8));
    if (mark == kTextureStreamSignature)
        return kImageTypeKrt;
    if (mark == kKrfSignature)
        return kImageTypeKrf;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(b, kPng, 8) == 0)
        return kImageTypePng;
    if (size >= 4 && std::memcmp(b, "DDS ", 4) == 0)
        return kImageTypeDds;
    if (size >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return kImageTypeJpg;
    if (mark == KRContainerSignature) {
        uint8_t magic[4] = {};
        if (ReadContainerMagic(data, size, magic)) {
            if (std::memcmp(magic, "KRim", 4) == 0)
                return kImageTypeHdi;
            if (std::memcmp(magic, "KRo2", 4) == 0)
                return kImageTypeOv2;
        }
    }
    if (b[0] == 'B' && b[1] == 'M')
        return kImageTypeBmp;
    if (size >= 6 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0))
        return kImageTypeGif;
    if ((b[0] == 'M' && b[1] == 'M') || (b[0] == 'I' && b[1] == 'I'))
        return kImageTypeTiff;
    return kImageTypeUnknown;
}
