#include "plugins/varkon/ImageSides.h"

#include <cstring>

#include "foundation/core/KRFile.h"

namespace {

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t BigEndian16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

bool ReadAt(KRFile* file, int64_t at, uint8_t* buffer, int32_t count)
{
    return file->Seek(at, 0) && file->Read(buffer, 0, count) == count;
}

// The frame header (SOF0 to SOF15 but for DHT, JPG and DAC) gives the sides. Segments are walked by
// their lengths, a bounded number of them, so that a file of nothing but segments ends the search.
bool JpegSides(KRFile* file, int64_t start, int64_t* width, int64_t* height)
{
    const int64_t size = file->GetSize();
    int64_t at = start + 2;
    for (int segment = 0; segment < 4096 && at < size; segment++) {
        uint8_t marker[2] = {};
        if (!ReadAt(file, at, marker, 2) || marker[0] != 0xFF)
            return false;
        const uint8_t code = marker[1];
        if (code == 0xFF) { // fill byte
            at++;
            continue;
        }
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) { // markers without a length
            at += 2;
            continue;
        }
        if (code == 0xD9 || code == 0xDA) // end of image, start of scan: no frame header before
            return false;
        uint8_t head[7] = {};
        if (!ReadAt(file, at + 2, head, 2))
            return false;
        const uint32_t length = BigEndian16(head);
        if (length < 2)
            return false;
        const bool frame = code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            if (length < 7 || !ReadAt(file, at + 2, head, 7))
                return false;
            *height = BigEndian16(head + 3);
            *width = BigEndian16(head + 5);
            return true;
        }
        at += 2 + int64_t(length);
    }
    return false;
}

bool ReadSides(KRFile* file, int64_t start, int64_t* width, int64_t* height)
{
    uint8_t head[24] = {};
    const int32_t got = file->Read(head, 0, int32_t(sizeof(head)));
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (got >= 24 && memcmp(head, kPng, 8) == 0 && memcmp(head + 12, "IHDR", 4) == 0) {
        *width = BigEndian32(head + 16);
        *height = BigEndian32(head + 20);
        return true;
    }
    if (got >= 10 && (memcmp(head, "GIF87a", 6) == 0 || memcmp(head, "GIF89a", 6) == 0)) {
        *width = head[6] | head[7] << 8;
        *height = head[8] | head[9] << 8;
        return true;
    }
    if (got >= 2 && head[0] == 0xFF && head[1] == 0xD8)
        return JpegSides(file, start, width, height);
    return false;
}

// Steps over a chain of data sub-blocks (each a length byte and that many bytes, ended by a zero
// length); false when the file ends first.
bool SkipSubBlocks(KRFile* file, int64_t size, int64_t* at)
{
    for (;;) {
        uint8_t length = 0;
        if (*at >= size || !ReadAt(file, *at, &length, 1))
            return false;
        *at += 1 + int64_t(length);
        if (length == 0)
            return true;
    }
}

bool GifTablesPresent(KRFile* file, int64_t start)
{
    uint8_t head[13] = {};
    if (!ReadAt(file, start, head, 13) || (memcmp(head, "GIF87a", 6) != 0 && memcmp(head, "GIF89a", 6) != 0))
        return true;
    const bool global = (head[10] & 0x80) != 0;
    const int64_t size = file->GetSize();
    int64_t at = start + 13 + (global ? 3 * (int64_t(2) << (head[10] & 7)) : 0);
    // Every block moves at least one byte on, so the walk ends with the file.
    while (at < size) {
        uint8_t kind = 0;
        if (!ReadAt(file, at, &kind, 1) || kind == 0x3B)
            return true;
        if (kind == 0x21) { // extension: its label, then its sub-blocks
            at += 2;
            if (!SkipSubBlocks(file, size, &at))
                return true;
        } else if (kind == 0x2C) { // a picture: its descriptor, colour table, code size and data
            uint8_t descriptor[10] = {};
            if (!ReadAt(file, at, descriptor, 10))
                return true;
            const bool local = (descriptor[9] & 0x80) != 0;
            if (!global && !local)
                return false;
            at += 10 + (local ? 3 * (int64_t(2) << (descriptor[9] & 7)) : 0) + 1;
            if (!SkipSubBlocks(file, size, &at))
                return true;
        } else {
            return true;
        }
    }
    return true;
}

} // namespace

bool GifColourTablesPresent(KRFile* file)
{
    if (!file)
        return true;
    const int64_t start = file->Tell();
    const bool present = GifTablesPresent(file, start);
    return file->Seek(start, 0) && present;
}

bool ReadImageSides(KRFile* file, int64_t* width, int64_t* height)
{
    if (!file)
        return false;
    const int64_t start = file->Tell();
    const bool known = ReadSides(file, start, width, height);
    return file->Seek(start, 0) && known;
}
