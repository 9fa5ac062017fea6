#pragma once

#include <cstdint>

// The system colours the framework draws its own controls with, as 0xFFRRGGBB: entries 0 to 7 are
// COLOR_BTNFACE, COLOR_HIGHLIGHT, COLOR_3DLIGHT, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT,
// COLOR_3DDKSHADOW, COLOR_BTNTEXT and COLOR_HIGHLIGHTTEXT; 8 + 2k and 9 + 2k hold a light and a
// strong tint at hue 60 x k.
constexpr int kKRWin32SysColorCount = 20;
extern uint32_t KRWin32SysColors[kKRWin32SysColorCount];

// Fills KRWin32SysColors from the system on its first call; later calls do nothing.
void KRWin32InitSysColors();
// Derives the six tint pairs (entries 8 to 19) from the button highlight colour in entry 4.
void KRFillSysColorTints(uint32_t* colors);

// Integer HSV to 0xFFRRGGBB: hue 0..359, saturation and value 0..255.
uint32_t KRHSVToRGB(int32_t hue, int32_t saturation, int32_t value);
// 0x00RRGGBB (bits 24-31 ignored) to packed HSV: hue in bits 0-8, saturation in 9-16, value in 17-24.
uint32_t KRRGBToHSV(uint32_t color);
