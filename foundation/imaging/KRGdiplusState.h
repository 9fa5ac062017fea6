#pragma once

#include <windows.h>

namespace Gdiplus {
struct ImageCodecInfo;
}

// GDI+ state the application's start-up sets and the image bridge reads.

// Set when GDI+ started, cleared when it is shut down; while false the bridge does nothing.
extern bool theGdiplusStarted;
// The encoder records as GDI+ returns them (one block), kept for the whole run; null when none.
extern Gdiplus::ImageCodecInfo* theImageEncoders;
extern UINT theImageEncoderCount;

// Positions in theImageEncoders of the encoders for these MIME types, -1 where GDI+ has none.
enum KRImageEncoderSlot {
    kEncoderBmp = 0,  // "image/bmp"
    kEncoderJpg = 1,  // "image/jpeg"
    kEncoderJpeg = 2, // "image/jpeg"
    kEncoderGif = 3,  // "image/gif"
    kEncoderTiff = 4, // "image/tiff"
    kEncoderPng = 5,  // "image/png"
    kEncoderSlotCount = 6
};
extern int theEncoderIndex[kEncoderSlotCount];

// Fills the encoder records and theEncoderIndex from a started GDI+; false when it has no encoders.
bool KRLoadImageEncoders();
// Frees the records and sets every index to -1.
void KRFreeImageEncoders();
