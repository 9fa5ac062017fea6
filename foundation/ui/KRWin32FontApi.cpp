/*
 * Defines the font-creation call table, which starts with the system's entries.
 */
#include "foundation/ui/KRWin32FontApi.h"

const KRWin32FontApi kSystemFontApi = {CreateFontIndirectA, Gdiplus::DllExports::GdipCreateFontFromDC};

KRWin32FontApi theFontApi = kSystemFontApi;
