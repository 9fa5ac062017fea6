#pragma once

#include <cstdint>

class KRFile;

// The sides a PNG, GIF or JPEG file declares, read from its headers at the file's current position
// without decoding anything; the file is put back where it was. False for another format, a header
// cut short, or a JPEG whose frame header is not found before its first scan.
bool ReadImageSides(KRFile* file, int64_t* width, int64_t* height);

// False for a GIF that has a picture without any colour table (neither the file's nor its own):
// such a file is refused before the platform's decoder, which does not survive it. True for any
// other file. The file is put back where it was.
bool GifColourTablesPresent(KRFile* file);
