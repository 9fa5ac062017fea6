#pragma once

#include <cstdint>

// Image type codes: what the recogniser answers for a file's first bytes, and the index of the
// extension a frame buffer saves by.
enum KRImageFileType {
    kImageTypeUnknown = -1,
    kImageTypeBmp = 0,
    kImageTypeJpg = 1,
    kImageTypeJpeg = 2, // never recognised from data: JPEG data answers kImageTypeJpg
    kImageTypeGif = 3,
    kImageTypeTiff = 4,
    kImageTypePng = 5,
    kImageTypeDds = 6,
    kImageTypeHdi = 7,
    kImageTypeOv2 = 8,
    kImageTypeKrt = 9,
    kImageTypeKrf = 10,
    kImageTypeCount = 11
};

// The extension of a type code without its dot ("bmp", "jpg", ...); null for a code outside the table.
const char* KRGetImageFileExtension(int type);
// The type code of an extension (no dot), ASCII case ignored; -1 when the table does not hold it.
int KRFindImageFileExtension(const char* extension);
// The type code of image data recognised from its first bytes, or -1. A compressed container is
// looked into (without a password) for the native formats' magics; one that needs a password is -1.
int KRGetImageFileType(const void* data, uint32_t size);
