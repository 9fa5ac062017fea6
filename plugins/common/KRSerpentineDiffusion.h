#pragma once

#include <cstdint>

// One pixel of a serpentine error diffusion. Rows alternate direction (dir +1 from the left, -1
// from the right); each pixel keeps four signed errors (blue, green, red, alpha) in its row's half
// of a two-row buffer, and the caller carries the errors of the pixel just done in before. The
// pixel takes 5/16 of the error above it (up points at it), and 7/16 of the error before it with
// 3/16 of the one above behind it unless it is the first of its row, and 1/16 of the one above
// ahead of it unless it is the last; each part is shifted down on its own (rounding towards minus
// infinity). The sums are clamped to 0..255.
inline void KRDiffuseAdjust(uint32_t value, const int16_t* up, int dir, bool first, bool last, const int before[4],
                            int adjusted[4])
{
    for (int ch = 0; ch < 4; ch++) {
        int s = int((value >> (8 * ch)) & 0xFF) + ((5 * up[ch]) >> 4);
        if (!first)
            s += ((7 * before[ch]) >> 4) + ((3 * up[ch - dir * 4]) >> 4);
        if (!last)
            s += up[ch + dir * 4] >> 4;
        adjusted[ch] = s < 0 ? 0 : s > 255 ? 255 : s;
    }
}
