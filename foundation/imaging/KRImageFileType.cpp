#include "foundation/imaging/KRImageFileType.h"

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
