// The AVX-512 build of the blend-span kernels, chosen at run time when the processor and the system support
// it. Every header is included before the target switch so that no shared inline function is compiled for
// AVX-512 here. The build compiles this file with -ffp-contract=off: AVX-512 carries fused multiply-adds, and
// a fused a * b + c rounds once where the reference rounds twice.
#include <cstdint>

#include <immintrin.h>

#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRPixel64BlendSpan.h"

#pragma GCC target("avx512f,avx512dq,avx512bw,avx512vl")

#include "foundation/imaging/KRBlendMode.h"

#define KR_BLEND_SPAN_AVX512 1
#define KR_BLEND_SPAN_TABLE kKRBlendSpansAVX512
#include "foundation/imaging/KRPixel64BlendSpan.inl"
