#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"

class KRBitmap;

// The four formats the library serves, told apart by the selector.
enum VarkonFormat : int32_t { kVarkonBmp = 0, kVarkonJpeg = 1, kVarkonPng = 2, kVarkonGif = 3 };

struct VarkonFormatRow {
    const char* selector;
    const char* name;
    const char* extension;
    int32_t encoderSlot; // KRImageEncoderSlot; the BMP row's is never used for writing
    const char* registryKey;
};

extern const VarkonFormatRow theVarkonFormats[4];

// The row of a selector (ASCII case ignored, whole text), or -1 for null or an unknown one.
int32_t FindFormat(const char* selector);

// What a loader handle holds: the decoded image; or the path of a plain BMP file whose headers
// were checked, its rows decoded straight into the pixels the host asks for; or only the sides of
// a picture too large to decode.
struct LoaderRecord {
    KRBitmap* image = nullptr;
    KRString path;
    int32_t width = 0;
    int32_t height = 0;
};

// The settings of one save, and of a whole batch.
struct SaverRecord {
    uint32_t encoderSlot = 0;
    KRString path;
    KRBitmap* image = nullptr; // owned; never shared with a batch record
    uint32_t pixelFormat = 0;
    uint32_t bitDepth = 32;
    bool transparent = false;
    bool hasAlpha = false;
    uint32_t alphaThreshold = 50;
    int32_t quality = -1;
    uint32_t ditherType = 3;
    bool nonZeroBlack = false;
    // One save's sides; the temporary file its pixels were written to when they came, which the
    // commit puts in place of the target; and whether that writing failed.
    int32_t width = 0;
    int32_t height = 0;
    KRString temp;
    bool writeFailed = false;
};

void DeleteSaverRecord(SaverRecord* record);

// The longest side the library decodes; a larger picture reports its sides and holds no pixels.
constexpr int32_t kVarkonMaxSide = 8192;

// Starts the imaging platform on first need (never from the library's entry point) and fills the
// encoder table; false when it cannot be started.
bool VarkonStartImaging();

// The format's stored settings from HKEY_CURRENT_USER into the record, with the first-use defaults
// for missing or out-of-range values; and the record's settings back.
void ReadSaverSettings(int32_t format, SaverRecord* record);
void WriteSaverSettings(int32_t format, const SaverRecord* record);
// Sets the bit depth and the two alpha flags from the record's pixel-format index.
void ApplyPixelFormat(int32_t format, SaverRecord* record);

// Writes an image at the record's settings to a new temporary file beside the record's target,
// kept in the record (one written before is deleted first); false, with no file left, when the
// target is a folder or read-only or the writing fails.
bool WriteSaverTemp(int32_t format, SaverRecord* record, KRBitmap* image);
// Deletes the record's temporary file, if it has one.
void DiscardSaverTemp(SaverRecord* record);
// Puts the record's temporary file in place of its target in one step, the image the record holds
// (or a blank one of its sides) written first when no pixels were written yet; on every failure the
// target is untouched and no temporary file is left.
bool CommitSaverRecord(int32_t format, SaverRecord* record);
// Writes an image at the record's settings to a new file at path.
bool WriteSaverImage(int32_t format, SaverRecord* record, KRBitmap* image, const char* path);
