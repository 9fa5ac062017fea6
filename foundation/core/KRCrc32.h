#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/core/KRString.h"

// The standard CRC-32 (reflected polynomial 0xEDB88320, all-ones start, final inversion) of the
// string's bytes; 0 for an empty string.
uint32_t KRCrc32(KRString text);

// Continues the register crc over size bytes, without the initial or final inversion: callers
// start with 0xFFFFFFFF and invert the end result themselves. This is the form the container and
// the value classes run over their own bytes.
uint32_t KRCrc32Update(uint32_t crc, const void* data, size_t size);

// Continues crc over data + offset (length < 0: up to the first zero byte) with 'A'-'Z' folded to
// 'a'-'z'; a code page 932 double-byte character is fed whole and unfolded. No inversions.
uint32_t KRCrc32NoCase(uint32_t crc, const char* data, int32_t offset, int32_t length);
