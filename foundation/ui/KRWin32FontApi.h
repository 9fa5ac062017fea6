#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

// The calls that make the text fonts: the GDI font of a font's settings and the GDI+ font of the
// one selected into a device context. The default entries are the system's own; a test replaces
// them to make a font fail the way a missing face or an exhausted system makes it fail.
struct KRWin32FontApi {
    HFONT(WINAPI* createFontIndirect)(const LOGFONTA* font);
    // A failed call may leave anything in *font: only Ok makes it a font.
    Gdiplus::GpStatus(WINGDIPAPI* createFontFromDC)(HDC dc, Gdiplus::GpFont** font);
};
extern KRWin32FontApi theFontApi;
// The system's entries, for restoring theFontApi.
extern const KRWin32FontApi kSystemFontApi;
