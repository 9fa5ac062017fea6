#pragma once

#include <cstdint>
#include <type_traits>

// A source pixel as the colour reduction reads it, by the sign of the alpha treatment: positive, a
// pixel of alpha 0 reads as (0, 0, 0, 0) whatever its colour bytes hold; 0, the colour bytes with
// alpha 0; negative, the colour bytes with alpha 255. The result is 0xAARRGGBB.
template <int Treatment>
inline uint32_t KRReadReductionPixel(uint32_t p)
{
    if constexpr (Treatment > 0)
        return (p >> 24) ? p : 0u;
    else if constexpr (Treatment == 0)
        return p & 0x00FFFFFFu;
    else
        return p | 0xFF000000u;
}

// Runs body once with the treatment's sign as a compile-time constant (1, 0 or -1), so that pixel
// loops never branch on it.
template <class Body>
inline auto KRWithAlphaTreatment(int treatment, Body&& body)
{
    if (treatment > 0)
        return body(std::integral_constant<int, 1>());
    if (treatment == 0)
        return body(std::integral_constant<int, 0>());
    return body(std::integral_constant<int, -1>());
}
