#include "plugins/varkon/VarkonFormats.h"

#include <windows.h>

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>

#include "foundation/imaging/KRBitmap.h"
#include "foundation/imaging/KRGdiplusState.h"

const VarkonFormatRow theVarkonFormats[4] = {
    {"bmp", "BMPファイル", "bmp", kEncoderBmp, "bmp"},
    {"jpeg", "JPEGファイル", "jpg;jpeg", kEncoderJpeg, "jpeg"},
    {"png", "PNGファイル", "png", kEncoderPng, "png"},
    {"gif", "GIFファイル", "gif", kEncoderGif, "gif"},
};

int32_t FindFormat(const char* selector)
{
    if (!selector)
        return -1;
    size_t length = strlen(selector);
    for (int32_t i = 0; i < 4; i++) {
        const char* name = theVarkonFormats[i].selector;
        if (strlen(name) == length && _strnicmp(name, selector, length) == 0)
            return i;
    }
    return -1;
}

void DeleteSaverRecord(SaverRecord* record)
{
    if (!record)
        return;
    DiscardSaverTemp(record);
    delete record->image;
    delete record;
}

namespace {

ULONG_PTR imagingToken = 0;
bool imagingTried = false;

} // namespace

bool VarkonStartImaging()
{
    // Started once on the first load or save that needs it, outside the loader lock; the platform
    // stays up until the process ends, as the host keeps the library loaded until then.
    if (!imagingTried) {
        imagingTried = true;
        Gdiplus::GdiplusStartupInput input;
        if (Gdiplus::GdiplusStartup(&imagingToken, &input, nullptr) == Gdiplus::Ok) {
            KRLoadImageEncoders();
            theGdiplusStarted = true;
        }
    }
    return theGdiplusStarted;
}
