#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ui/KRWin32FontApi.h"

// Font calls that fail as a test sets, for as long as the object lives: GDI refuses the faces in
// gdiRefused, GDI+ refuses the fonts selected in a context whose face is in gdiplusRefused ("*" for
// every face) and leaves a pointer to nothing behind, as some systems do for a missing face. Every
// GDI font made and every face asked for is counted.
struct FailingFonts {
    FailingFonts()
    {
        theFailingFonts = this;
        theFontApi = KRWin32FontApi{CreateFontIndirect, CreateFontFromDC};
    }
    ~FailingFonts()
    {
        theFontApi = kSystemFontApi;
        theFailingFonts = nullptr;
    }
    FailingFonts(const FailingFonts&) = delete;
    FailingFonts& operator=(const FailingFonts&) = delete;

    std::vector<std::string> gdiRefused;
    std::vector<std::string> gdiplusRefused;
    int gdiMade = 0;
    std::vector<LOGFONTA> asked; // every GDI font asked for, made or refused

private:
    static bool Listed(const std::vector<std::string>& faces, const char* face)
    {
        for (const std::string& f : faces) {
            if (f == "*" || f == face)
                return true;
        }
        return false;
    }
    static HFONT WINAPI CreateFontIndirect(const LOGFONTA* font)
    {
        theFailingFonts->asked.push_back(*font);
        if (Listed(theFailingFonts->gdiRefused, font->lfFaceName))
            return nullptr;
        const HFONT made = kSystemFontApi.createFontIndirect(font);
        theFailingFonts->gdiMade += made != nullptr;
        return made;
    }
    static Gdiplus::GpStatus WINGDIPAPI CreateFontFromDC(HDC dc, Gdiplus::GpFont** font)
    {
        LOGFONTA selected = {};
        GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof selected, &selected);
        if (Listed(theFailingFonts->gdiplusRefused, selected.lfFaceName)) {
            *font = reinterpret_cast<Gdiplus::GpFont*>(static_cast<uintptr_t>(0xDEAD0000u));
            return Gdiplus::NotTrueTypeFont;
        }
        return kSystemFontApi.createFontFromDC(dc, font);
    }

    static inline FailingFonts* theFailingFonts = nullptr;
};
