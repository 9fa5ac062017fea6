/*
 * Computes, one pixel at a time, the 16-bit values a BMP writer is expected to store, so that
 * tests can compare rows with a second, simpler calculation. Encode16 adjusts each pixel by the
 * chosen dither and hands it to Pack16, which cuts the channels down to their fields. Fields16
 * takes such a value apart again without scaling. Image and Clamp come from
 * ColourReductionReference.h.
 */
#pragma once

// The 16-bit pixel values of the BMP writer, computed pixel by pixel as the rules read, for
// comparison with the writer's rows.

#include <cstdint>
#include <vector>

#include "ColourReductionReference.h"

namespace reference {

// Layouts: 6 5-5-5, 7 5-6-5, 8 1-5-5-5, 9 4-4-4-4.
inline uint16_t Pack16(int layout, int b, int g, int r, int a, int threshold)
{
    switch (layout) {
    case 7: return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    // The alpha must lie strictly above the threshold: with 200, an alpha of 200 clears bit 15 and
    // 201 sets it.
    case 8: return uint16_t((a > threshold ? 1 : 0) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    case 9: return uint16_t((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
    default: return uint16_t(1 << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    }
}

// The stored field values red, green, blue of a 16-bit value.
inline void Fields16(int layout, uint16_t v, int rgb[3])
{
    if (layout == 7) {
        rgb[0] = v >> 11;
        rgb[1] = (v >> 5) & 63;
        rgb[2] = v & 31;
    } else if (layout == 9) {
        rgb[0] = (v >> 8) & 15;
        rgb[1] = (v >> 4) & 15;
        rgb[2] = v & 15;
    } else {
        rgb[0] = (v >> 10) & 31;
        rgb[1] = (v >> 5) & 31;
        rgb[2] = v & 31;
    }
}

// Values of every pixel, rows from the top, for dither 0 to 3.
inline std::vector<uint16_t> Encode16(const Image& img, int layout, int dither, int threshold)
{
    // Each matrix runs up to one less than the step of the field it serves: 3 for six bits, 7 for
    // five, 15 for four.
    static const int m2[4][4] = {{0, 2, 0, 2}, {3, 1, 3, 1}, {0, 2, 0, 2}, {3, 1, 3, 1}};
    static const int m3[4][4] = {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}};
    static const int m4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<uint16_t> out(img.pixels.size());
    std::vector<int> prev(size_t(img.width) * 4, 0), cur(size_t(img.width) * 4, 0);
    for (int y = 0; y < img.height; y++) {
        if (y > 0)
            prev = cur;
        std::fill(cur.begin(), cur.end(), 0);
        const int d = y % 2 == 0 ? 1 : -1;
        for (int i = 0; i < img.width; i++) {
            const int x = dither >= 2 && d < 0 ? img.width - 1 - i : i;
            const uint32_t p = img.pixels[size_t(y) * img.width + x];
            int v[4] = {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int(p >> 24)};
            uint16_t value;
            if (dither == 0) {
                value = Pack16(layout, v[0], v[1], v[2], v[3], threshold);
            } else if (dither == 1) {
                const auto& wide = layout == 9 ? m4 : m3;
                const auto& green = layout == 7 ? m2 : layout == 9 ? m4 : m3;
                int b = std::max(v[0] - wide[y & 3][x & 3], 0), g = std::max(v[1] - green[y & 3][x & 3], 0);
                int r = std::max(v[2] - wide[y & 3][x & 3], 0), a = std::max(v[3] - wide[y & 3][x & 3], 0);
                value = Pack16(layout, b, g, r, a, threshold);
            } else {
                int adj[4], rep[4];
                for (int k = 0; k < 4; k++) {
                    // Each share of a neighbour's error is shifted down on its own, so the parts
                    // need not add up: an error of 10 hands on 3, 4, 1 and 0.
                    int s = v[k] + ((prev[size_t(x) * 4 + k] * 5) >> 4);
                    if (i > 0)
                        s += ((cur[size_t(x - d) * 4 + k] * 7) >> 4) + ((prev[size_t(x - d) * 4 + k] * 3) >> 4);
                    if (i < img.width - 1)
                        s += prev[size_t(x + d) * 4 + k] >> 4;
                    adj[k] = Clamp(s);
                }
                // The low bits are filled with ones, so an adjusted 100 in a five-bit field counts
                // as 103. Pack16 drops them again; they matter for the error passed on.
                for (int k = 0; k < 3; k++) {
                    const int bits = layout == 9 ? 4 : (layout == 7 && k == 1) ? 6 : 5;
                    if (bits == 5)
                        rep[k] = (adj[k] & 0xF8) | 7;
                    else if (bits == 6)
                        rep[k] = (adj[k] & 0xFC) | 3;
                    else
                        rep[k] = (adj[k] & 0xF0) | 15;
                }
                // Alpha repeats its top bits instead, and Pack16 compares this value: 91 becomes
                // 90 here, so a threshold of 90 leaves bit 15 clear.
                rep[3] = layout == 9 ? (adj[3] & 0xF0) | (adj[3] >> 4) : (adj[3] & 0xF8) | (adj[3] >> 5);
                value = Pack16(layout, rep[0], rep[1], rep[2], rep[3], threshold);
                // Dither 2 measures from the source and dither 3 from the adjusted value: a source
                // of 100 raised to 109 counts as 111, leaving -11 or -2.
                for (int k = 0; k < 3; k++)
                    cur[size_t(x) * 4 + k] = (dither == 2 ? v[k] : adj[k]) - rep[k];
                cur[size_t(x) * 4 + 3] = v[3] - rep[3];
            }
            out[size_t(y) * img.width + x] = value;
        }
    }
    return out;
}

} // namespace reference
