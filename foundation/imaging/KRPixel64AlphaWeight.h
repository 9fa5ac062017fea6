#pragma once

#include <cstdint>

#include "foundation/imaging/KRPixel64.h"

// count pixels of src into dst with alpha weighted by the coverage byte under each (a soft selection): A x m / 255,
// truncated, so that a byte of 255 gives the pixel unchanged and 0 makes it transparent. Colour channels are kept.
// dst may be src (weighting in place) but must not overlap it otherwise; nothing happens for a count below 1 or a
// null pointer. The AVX2 form when the processor has it, else the SSE2 form.
void KRPixel64WeightAlpha(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, int count);

// The two forms, with the same results to the bit; the AVX2 one runs only on a processor with AVX2.
void KRPixel64WeightAlphaSSE2(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, int count);
void KRPixel64WeightAlphaAVX2(KRPixel64* dst, const KRPixel64* src, const uint8_t* mask, int count);
bool KRPixel64WeightAlphaHasAVX2();
