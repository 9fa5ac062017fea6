#pragma once

#include <cstdint>

class KRBitmap;
class KRFile;

// The longest side of a picture the bridge decodes: that of the largest document.
constexpr int32_t kKRGdiplusMaxSide = 8192;

// Decodes any image format the imaging platform reads from the file's current position into a
// 32-bit bitmap; null when the platform is not started or cannot decode it, and for a picture with a
// side longer than kKRGdiplusMaxSide (a BMP file is refused from its headers, before the platform
// sees it). The file stays the caller's.
KRBitmap* KRGdiplusLoadBitmap(KRFile* file);
// Encodes the bitmap with the encoder of the given slot (see KRImageEncoderSlot) and writes it at
// the file's current position. Nothing is written unless the whole image was encoded. A quality of 1
// to 100 is handed to the encoder as its quality parameter; any other value hands no parameter. A
// bit depth of 24 writes a direct bitmap without its alpha (the colours as they are); any other
// keeps the bitmap's own format (indexed, or 32-bit with alpha).
bool KRGdiplusSaveBitmap(KRBitmap* bitmap, KRFile* file, int encoderIndex, int quality = -1, int bitDepth = 32);

// The platform's encoding call (GdipSaveImageToStream: image, stream, encoder class, parameter list
// or null; a platform status, 0 done). Tests replace it to see what reaches the encoder.
extern int (*KRGdiplusEncodeImage)(void* image, void* stream, const void* encoder, const void* parameters);
