#pragma once

// The filters of the library, each made with its class defaults, and the few routines they share.

#include <cstdint>

#include <windows.h>

class FilterProcess;
struct KRPixel64;

FilterProcess* MakeBlurFilterProcess();
FilterProcess* MakeSharpFilterProcess();
FilterProcess* MakeNoiseFilterProcess();
FilterProcess* MakeScrollFilterProcess();
FilterProcess* MakeMosaicFilterProcess();
FilterProcess* MakeChannelSwapFilterProcess();
FilterProcess* MakePaletteMakeFilterProcess();

// The tick count that seeds the noise; tests replace it to get a known pattern.
extern DWORD (*theNoiseTickCount)();

// The alpha-weighted 3 x 3 convolution of the source into the destination rectangle (x, y, width,
// height); samples outside clip (source bounds when null) or transparent are left out, results are
// clamped to 0 .. 65280 and a pixel with no weight is not written. False, with nothing written, when
// its working rows cannot be had.
bool Convolve3x3(KRPixel64* destination, int32_t destinationWidth, int32_t destinationHeight, int32_t x, int32_t y,
                 const KRPixel64* source, int32_t sourceWidth, int32_t sourceHeight, const double kernel[3][3],
                 int32_t width, int32_t height, const RECT* clip);
