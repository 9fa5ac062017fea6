/*
 * Keeps a saver's settings per image format in the current user's registry and turns a
 * pixel-format index into bit depth and alpha flags. ReadSaverSettings starts from defaults,
 * replaces those with a stored value that passes its checks, and ends in ApplyPixelFormat, which
 * derives the depth and flags. WriteSaverSettings stores the settings under the same names but
 * leaves the derived fields out.
 */
#include <windows.h>

#include "plugins/varkon/VarkonFormats.h"

namespace {

// Bit depth, has alpha and transparent of each pixel-format index, per format.
struct PixelFormatRow {
    uint32_t bitDepth;
    bool hasAlpha;
    bool transparent;
};

// A row's position is the index stored in the registry, so reordering or inserting rows changes
// what saved settings mean. A row added at the end also needs a higher last in TableOf.
const PixelFormatRow theBmpFormats[] = {
    {4, false, false},  {4, true, true},   {4, true, false},   {8, false, false}, {8, true, true},
    {8, true, false},   {16, false, false}, {16, false, false}, {16, true, true},  {16, true, false},
    {24, false, false}, {32, true, false},  {16, false, false}, {24, false, false}};
const PixelFormatRow thePngFormats[] = {{8, false, false}, {8, true, true}, {24, false, false}, {32, true, false}};
const PixelFormatRow theGifFormats[] = {{8, false, false}, {8, true, true}};

// The last accepted pixel-format index and the first-use one.
struct PixelFormatTable {
    const PixelFormatRow* rows;
    uint32_t last;
    uint32_t initial;
};

// For BMP, 13 is the last of 14 rows and 10 is the 24-bit row without alpha. Formats without a
// table get null rows, which ApplyPixelFormat checks before indexing.
PixelFormatTable TableOf(int32_t format)
{
    switch (format) {
    case kVarkonBmp:
        return {theBmpFormats, 13, 10};
    case kVarkonPng:
        return {thePngFormats, 3, 3};
    case kVarkonGif:
        return {theGifFormats, 1, 1};
    default:
        return {nullptr, 0, 0};
    }
}

// format indexes theVarkonFormats unchecked, so it must be valid there even though TableOf accepts
// any number.
KRString KeyPath(int32_t format)
{
    KRString path("Software\\haldo\\orvik2\\plugin\\varkon\\");
    path.Append(theVarkonFormats[format].registryKey);
    return path;
}

// A stored value only when it is a REG_DWORD of exactly four bytes.
bool ReadDword(HKEY key, const char* name, uint32_t* value)
{
    DWORD type = 0, read = 0, size = sizeof(read);
    // size goes in as the buffer's capacity and comes back as the stored length. On any mismatch
    // *value stays untouched, and callers keep their default.
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(read))
        return false;
    *value = read;
    return true;
}

void WriteDword(HKEY key, const char* name, uint32_t value)
{
    DWORD stored = value;
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored));
}

} // namespace

void ApplyPixelFormat(int32_t format, SaverRecord* record)
{
    PixelFormatTable table = TableOf(format);
    if (!table.rows) {
        record->bitDepth = 24;
        record->hasAlpha = false;
        record->transparent = false;
        return;
    }
    // The record's own index is corrected too: BMP index 14 becomes 10, which gives 24 bits
    // without alpha.
    if (record->pixelFormat > table.last)
        record->pixelFormat = table.initial;
    const PixelFormatRow& row = table.rows[record->pixelFormat];
    record->bitDepth = row.bitDepth;
    record->hasAlpha = row.hasAlpha;
    record->transparent = row.transparent;
}

void ReadSaverSettings(int32_t format, SaverRecord* record)
{
    PixelFormatTable table = TableOf(format);
    record->pixelFormat = table.initial;
    record->alphaThreshold = 50;
    record->ditherType = 3;
    record->nonZeroBlack = false;
    record->quality = format == kVarkonJpeg ? 80 : -1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(format).GetData(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        uint32_t value = 0;
        if (format == kVarkonJpeg) {
            if (ReadDword(key, "ImageQuality", &value) && value >= 1 && value <= 100)
                record->quality = int32_t(value);
        } else {
            // Despite its name, this value holds the row index: 3 for PNG means 32 bits with
            // alpha.
            if (ReadDword(key, "BitDepth", &value) && value <= table.last)
                record->pixelFormat = value;
            if (ReadDword(key, "AlphaThreshold", &value) && value <= 100)
                record->alphaThreshold = value;
            if (ReadDword(key, "DitherType", &value) && value <= 3)
                record->ditherType = value;
            if (format == kVarkonPng && ReadDword(key, "NonZeroBlack", &value))
                record->nonZeroBlack = value == 1;
        }
        RegCloseKey(key);
    }
    // Needed even when the key could not be opened, since the depth and flags are set only here.
    ApplyPixelFormat(format, record);
}

void WriteSaverSettings(int32_t format, const SaverRecord* record)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(format).GetData(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    if (format == kVarkonJpeg) {
        WriteDword(key, "ImageQuality", uint32_t(record->quality));
    } else {
        WriteDword(key, "BitDepth", record->pixelFormat);
        WriteDword(key, "AlphaThreshold", record->alphaThreshold);
        WriteDword(key, "DitherType", record->ditherType);
        if (format == kVarkonPng)
            WriteDword(key, "NonZeroBlack", record->nonZeroBlack ? 1 : 0);
    }
    RegCloseKey(key);
}
