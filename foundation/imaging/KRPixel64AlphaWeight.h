#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

// Alpha weighted by a row of 8-bit coverage bytes (a soft selection under the pixels): A x m / 255, truncated, so that
// a byte of 255 gives the pixel back unchanged and 0 makes it transparent. Colour channels are kept. count pixels and
// count bytes; nothing happens for a count below 1 or a null row. The AVX2 form when the processor has it, else the
// SSE2 form.
void KRPixel64WeightAlpha(KRPixel64* row, const uint8_t* mask, int count);

// The two forms, with the same results to the bit; the AVX2 one runs only on a processor with AVX2.
void KRPixel64WeightAlphaSSE2(KRPixel64* row, const uint8_t* mask, int count);
void KRPixel64WeightAlphaAVX2(KRPixel64* row, const uint8_t* mask, int count);
bool KRPixel64WeightAlphaHasAVX2();
