// The AVX2 build of the blend-span kernels, chosen at run time when the processor has AVX2 and FMA. Every header
// is included before the target switch so that no shared inline function is compiled for AVX2 here. The build
// compiles this file with -ffp-contract=off: the kernels fuse a multiply-add only where they say so, since a
// contracted product in the reference's arithmetic would round differently from it.
#include <cstdint>

#include <immintrin.h>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"

#pragma GCC target("avx2,fma")

#include "foundation/imaging/KRBlendMode.h"

#define KR_BLEND_SPAN_AVX2 1
#define KR_BLEND_SPAN_TABLE kKRBlendSpansAVX2
#include "foundation/imaging/KRPixel64BlendSpan.inl"
