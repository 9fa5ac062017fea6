#pragma once

#include <cstdint>

#include <windows.h>
#include <commctrl.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/core/KRWideString.h"

class KRWin32Window;

// Everything class registration and CreateWindowExW need, plus the framework's own choices, for a
// window that does not exist yet. The creation steps read it and may write into it on the way.
class KRWin32WindowCreateInfo {
public:
    // The cursor value that stands for the system arrow.
    static inline const HCURSOR kArrowCursor = reinterpret_cast<HCURSOR>(static_cast<intptr_t>(-1));

    KRWin32WindowCreateInfo() = default;
    virtual ~KRWin32WindowCreateInfo() = default;

    KRWideString className;                                       // empty: the framework chooses
    UINT classStyle = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    HICON icon = nullptr;                                         // null on a top window: the application icon
    HICON smallIcon = nullptr;                                    // null: the icon
    HCURSOR cursor = kArrowCursor;                                // null: no class cursor
    HBRUSH background = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_APPWORKSPACE + 1));
    const char* menuResource = nullptr;                           // also marks the class as having a menu
    HMENU menu = nullptr;                                         // menu handed to CreateWindowExW
    KRWideString title;
    KRString name;                                                // application name of a top window
    bool windowRectGiven = false;                                 // false: rect is the wanted client area
    RECT rect = {32, 48, 768, 462};
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD exStyle = 0;
    int showCommand = SW_SHOW;
    KRWin32Window* parent = nullptr;                              // parent or owner object
    HWND parentHandle = nullptr;                                  // used when there is no parent object
    int childId = 0;                                              // 0: the parent hands out the next id
    int dockSide = 0;                                             // 0 none, 1 top, 2 bottom, 3 fill
    bool idleLoop = false;                                        // Run uses the peek-and-idle loop
    bool noRegistration = false;                                  // the class exists already
    bool doubleClicks = false;                                    // adds CS_DBLCLKS
};

// The one child control that a control window creates inside itself.
class KRWin32ControlCreateInfo {
public:
    virtual ~KRWin32ControlCreateInfo() = default;

    KRString className; // empty: nothing to create
    DWORD style = 0;
    DWORD exStyle = 0;
    uint64_t id = 0;            // control id, passed as the menu argument
    void* createParam = nullptr; // lpParam of CreateWindowExA
};

// The MDI frame's record: its two menu bars and the window class of its documents.
class KRWin32MDIWindowCreateInfo : public KRWin32WindowCreateInfo {
public:
    const char* frameMenuResource = nullptr; // loaded when no frame menu handle is given
    HMENU frameMenu = nullptr;
    const char* documentMenuResource = nullptr;
    HMENU documentMenu = nullptr;
    int windowSubmenuPosition = -1; // negative: the document menu's item count minus 2, at least 0
    KRWideString documentClassName; // empty: the frame's class name followed by _MDIChild
    UINT documentClassStyle = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    HICON documentIcon = nullptr;      // null: the application icon
    HICON documentSmallIcon = nullptr; // null: the document icon
    HCURSOR documentCursor = kArrowCursor;
    HBRUSH documentBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
    bool documentDoubleClicks = false;
    int firstDocumentId = 2000;
};

// One MDI document to create; the window object is not owned by the record.
class KRWin32MDIDocumentCreateInfo {
public:
    virtual ~KRWin32MDIDocumentCreateInfo() = default;

    KRWin32Window* window = nullptr;
    KRWideString title;
    DWORD style = 0; // WS_MAXIMIZE is added when the active document is maximised
    int x = CW_USEDEFAULT; // client area; CW_USEDEFAULT lets the MDI client choose
    int y = CW_USEDEFAULT;
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
};

// The tab bar's record: the font height in pixels (0 keeps the control's font).
class KRWin32TabBarCreateInfo : public KRWin32WindowCreateInfo {
public:
    int fontHeight = 0;
};

// The tool bar's record: its shape, the button image strip and the buttons in the order they are added.
class KRWin32ToolBarCreateInfo : public KRWin32WindowCreateInfo {
public:
    bool vertical = false;
    bool flat = false;
    bool wrapable = false;
    int bitmapId = 0;   // resource id of the image strip
    int imageCount = 0; // images side by side in the strip
    KRArray<TBBUTTON> buttons;

    // Appends one button record (data 0); separators take image 0, id 0 and string 0.
    void AddButton(int image, int id, int stringIndex, BYTE state, BYTE style)
    {
        TBBUTTON button = {};
        button.iBitmap = image;
        button.idCommand = id;
        button.fsState = state;
        button.fsStyle = style;
        button.dwData = 0;
        button.iString = stringIndex;
        buttons.Add(button);
    }
};
