#pragma once

#include <windows.h>

#include "foundation/ui/KRWin32BarWindow.h"

// The status bar docked at the bottom of its parent (the main frame's, with its parts).
class KRWin32StatusBar : public KRWin32BarWindow {
public:
    explicit KRWin32StatusBar(HINSTANCE instance) : KRWin32BarWindow(instance) {}
    ~KRWin32StatusBar() override = default;

    // Leaves simple mode and sets the parts' right edges; returns SB_SETPARTS's result.
    virtual LRESULT SetParts(int count, const int* rightEdges);
    // Copies a part's text into buffer (size in UTF-16 units). 1 when copied; when the text does not
    // fit with its terminator, the negated length and the buffer is left alone.
    virtual int GetText(wchar_t* buffer, int size, int part);
    virtual LRESULT SetText(const wchar_t* text, int part, int drawingType);
    virtual LRESULT SetText(const char* text, int part, int drawingType);

    bool PreCreate(KRWin32WindowCreateInfo* info) override;
    bool PostCreate(KRWin32WindowCreateInfo* info) override;
    void PreDestroy() override;
};
