#include "foundation/core/KRWin32SysColors.h"

#include <windows.h>

uint32_t KRWin32SysColors[kKRWin32SysColorCount];

static bool sysColorsLoaded = false;

void KRWin32InitSysColors()
{
    if (sysColorsLoaded)
        return;
    static const int kIndexes[8] = {COLOR_BTNFACE,      COLOR_HIGHLIGHT,  COLOR_3DLIGHT,  COLOR_BTNSHADOW,
                                    COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_BTNTEXT,  COLOR_HIGHLIGHTTEXT};
    for (int i = 0; i < 8; i++) {
        const COLORREF c = GetSysColor(kIndexes[i]);
        KRWin32SysColors[i] = 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
    }
    KRFillSysColorTints(KRWin32SysColors);
    sysColorsLoaded = true;
}

// A nearly grey highlight gives pastel tints that still show hue; a coloured one is halved in
// saturation (and in value for the strong tint) so the tints stay in its key.
void KRFillSysColorTints(uint32_t* colors)
{
    const uint32_t hsv = KRRGBToHSV(colors[4]);
    const int s = static_cast<int>(hsv >> 9 & 0xFF);
    const int v = static_cast<int>(hsv >> 17 & 0xFF);
    for (int k = 0; k < 6; k++) {
        const int h = 60 * k;
        if (s <= 50) {
            colors[8 + 2 * k] = KRHSVToRGB(h, (s + 255) / 2, 255);
            colors[9 + 2 * k] = KRHSVToRGB(h, 255, 255);
        } else {
            colors[8 + 2 * k] = KRHSVToRGB(h, s / 2, 255);
            colors[9 + 2 * k] = KRHSVToRGB(h, s / 2, v / 2);
        }
    }
}

// The pickers rely on this exact integer arithmetic: each product is formed before it is divided,
// and every division truncates. A hue outside 0..359 is taken modulo 360 and saturation and value
// are clamped, so a slider that reaches 360 or an off-by-one caller still gets a colour rather
// than components spilling into their neighbours.
uint32_t KRHSVToRGB(int32_t h, int32_t s, int32_t v)
{
    h %= 360;
    if (h < 0)
        h += 360;
    s = s < 0 ? 0 : (s > 255 ? 255 : s);
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    int r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        const int sector = h / 60;
        const int f = h % 60;
        const int p = (255 - s) * v / 255;
        if (sector & 1) {
            const int q = (255 - s * f / 60) * v / 255;
            if (sector == 1) {
                r = q, g = v, b = p;
            } else if (sector == 3) {
                r = p, g = q, b = v;
            } else {
                r = v, g = p, b = q;
            }
        } else {
            const int t = (255 - s * (60 - f) / 60) * v / 255;
            if (sector == 0) {
                r = v, g = t, b = p;
            } else if (sector == 2) {
                r = p, g = v, b = t;
            } else {
                r = t, g = p, b = v;
            }
        }
    }
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// Ties go to red over green and blue, then to green over blue; the hue arithmetic is signed and
// truncates toward zero before a negative red hue is lifted by 360.
uint32_t KRRGBToHSV(uint32_t color)
{
    const int r = color >> 16 & 0xFF;
    const int g = color >> 8 & 0xFF;
    const int b = color & 0xFF;
    int max, min, largest;
    if (r >= g && r >= b) {
        largest = 0, max = r, min = g < b ? g : b;
    } else if (g > r && g >= b) {
        largest = 1, max = g, min = r < b ? r : b;
    } else {
        largest = 2, max = b, min = r < g ? r : g;
    }
    const uint32_t v = static_cast<uint32_t>(max);
    if (max == 0)
        return 0;
    if (max == min)
        return v << 17;
    const int d = max - min;
    const int s = d * 255 / max;
    int h;
    if (largest == 0) {
        h = (g - b) * 60 / d;
        if (h < 0)
            h += 360;
    } else if (largest == 1) {
        h = 120 + (b - r) * 60 / d;
    } else {
        h = 240 + (r - g) * 60 / d;
    }
    return static_cast<uint32_t>(h) | static_cast<uint32_t>(s) << 9 | v << 17;
}
