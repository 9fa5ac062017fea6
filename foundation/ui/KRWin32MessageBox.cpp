#include "foundation/ui/KRWin32MessageBox.h"

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"
#include "foundation/ui/KRWin32FitRectToMonitor.h"
#include "foundation/ui/KRWin32Window.h"

namespace {

const wchar_t kClassName[] = L"KRMsgBox";
constexpr DWORD kBoxStyle = WS_POPUPWINDOW | WS_DLGFRAME;
constexpr DWORD kBoxExStyle = WS_EX_DLGMODALFRAME;

// The ten labels every preset draws from.
const char* const kLabelText[] = {"OK", "ｷｬﾝｾﾙ", "はい", "いいえ", "すべてはい", "すべていいえ", "再試行", "継続", "中止", "無視"};
enum { kOk, kCancel, kYes, kNo, kYesAll, kNoAll, kRetry, kContinue, kAbort, kIgnore };

struct Preset {
    int count;
    const char* labels[5];
    int ids[5];
};

// Indexed by preset + 999.
const Preset kPresets[] = {
    {1, {kLabelText[kOk]}, {IDOK}},
    {2, {kLabelText[kOk], kLabelText[kCancel]}, {IDOK, IDCANCEL}},
    {2, {kLabelText[kYes], kLabelText[kNo]}, {IDYES, IDNO}},
    {3, {kLabelText[kYes], kLabelText[kNo], kLabelText[kCancel]}, {IDYES, IDNO, IDCANCEL}},
    {5,
     {kLabelText[kYes], kLabelText[kYesAll], kLabelText[kNo], kLabelText[kNoAll], kLabelText[kCancel]},
     {IDYES, kKRMsgBoxIdYesToAll, IDNO, kKRMsgBoxIdNoToAll, IDCANCEL}},
    {2, {kLabelText[kRetry], kLabelText[kCancel]}, {IDRETRY, IDCANCEL}},
    {2, {kLabelText[kContinue], kLabelText[kAbort]}, {IDCONTINUE, IDABORT}},
    {3, {kLabelText[kAbort], kLabelText[kRetry], kLabelText[kIgnore]}, {IDABORT, IDRETRY, IDIGNORE}},
};
constexpr int kPresetEscapeId = IDCANCEL;

struct BoxButton {
    HWND handle;
    WNDPROC previous;
    int id;
    int width;
};

// Lives on the stack of ShowMessageBox; the box and each button carry a pointer to it.
struct BoxRecord {
    int count = 0;
    const char* const* labels = nullptr;
    const int* ids = nullptr;
    int escapeId = -1;
    KRWin32Window* owner = nullptr;
    KRWin32Window* disabledWindow = nullptr;
    bool wasEnabled = false;
    const char* text = nullptr;
    const char* caption = nullptr;
    int defaultIndex = 0;
    HFONT font = nullptr;
    int focusIndex = 0;
    BoxButton* buttons = nullptr; // count records of zeroed global memory
    RECT textRect = {};
    int result = -1;
    bool foreignQuit = false; // the loop ended on someone else's WM_QUIT
};

BoxRecord* RecordOf(HWND hwnd)
{
    return reinterpret_cast<BoxRecord*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

const char* TextOrEmpty(const char* text)
{
    return text ? text : "";
}

// The focus button gets the default-button look and the keyboard focus; the others lose the look.
void FocusButton(BoxRecord* box)
{
    if (!box->buttons || box->count <= 0)
        return;
    for (int i = 0; i < box->count; i++) {
        const WPARAM style = i == box->focusIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        SendMessageW(box->buttons[i].handle, BM_SETSTYLE, style, TRUE);
    }
    SetFocus(box->buttons[box->focusIndex].handle);
}

void MoveFocus(BoxRecord* box, int step)
{
    if (box->count <= 0)
        return;
    box->focusIndex = (box->focusIndex + step + box->count) % box->count;
    FocusButton(box);
}

void ReenableDisabledWindow(BoxRecord* box)
{
    if (box->disabledWindow && box->wasEnabled) {
        box->disabledWindow->Enable(true);
        box->wasEnabled = false; // only once, whichever way the box ends
    }
}

// Handled keys return 0 and stop here; everything else goes to the button's own procedure.
LRESULT CALLBACK ButtonKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    BoxRecord* box = RecordOf(hwnd);
    int index = -1;
    for (int i = 0; box && box->buttons && i < box->count && index < 0; i++) {
        if (box->buttons[i].handle == hwnd)
            index = i;
    }
    if (index < 0)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    const BoxButton& button = box->buttons[index];
    HWND boxWindow = GetParent(hwnd);
    if (message == WM_KEYDOWN) {
        if (wParam == VK_RIGHT || wParam == VK_DOWN) {
            MoveFocus(box, 1);
            return 0;
        }
        if (wParam == VK_LEFT || wParam == VK_UP) {
            MoveFocus(box, -1);
            return 0;
        }
    } else if (message == WM_CHAR) {
        if (wParam == VK_RETURN) {
            PostMessageW(boxWindow, WM_COMMAND, MAKEWPARAM(button.id, 0), reinterpret_cast<LPARAM>(hwnd));
            return 0;
        }
        if (wParam == VK_ESCAPE && box->escapeId >= 0) {
            PostMessageW(boxWindow, WM_COMMAND, static_cast<WPARAM>(box->escapeId), 0);
            return 0;
        }
        if (wParam == VK_TAB) {
            MoveFocus(box, GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
            return 0;
        }
    }
    return CallWindowProcW(button.previous, hwnd, message, wParam, lParam);
}

// The result of a command: the full id of the button that sent it, since the message's low word
// cuts ids outside 0 to 65535; the low word for anything else (Escape's command).
int CommandResult(const BoxRecord* box, WPARAM wParam, LPARAM lParam)
{
    for (int i = 0; box->buttons && lParam && i < box->count; i++) {
        if (box->buttons[i].handle == reinterpret_cast<HWND>(lParam))
            return box->buttons[i].id;
    }
    return LOWORD(wParam);
}

LRESULT CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    BoxRecord* box = RecordOf(hwnd);
    if (!box)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == 0) {
            ReenableDisabledWindow(box);
            box->result = CommandResult(box, wParam, lParam);
            DestroyWindow(hwnd);
        }
        return 0;
    case WM_CLOSE:
        ReenableDisabledWindow(box);
        box->result = box->escapeId;
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        if (box->buttons) {
            for (int i = 0; i < box->count; i++) {
                BoxButton& button = box->buttons[i];
                if (!button.handle)
                    continue;
                if (button.previous)
                    SetWindowLongPtrW(button.handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(button.previous));
                SetWindowLongPtrW(button.handle, GWLP_USERDATA, 0);
            }
            GlobalFree(box->buttons);
            box->buttons = nullptr;
        }
        if (box->font)
            DeleteObject(box->font);
        box->font = nullptr;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (!box->foreignQuit)
            PostQuitMessage(box->result);
        return 0;
    case WM_SETFOCUS:
        FocusButton(box);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        HGDIOBJ oldFont = SelectObject(dc, box->font);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        RECT r = box->textRect;
        DrawTextA(dc, TextOrEmpty(box->text), -1, &r, DT_NOCLIP | DT_EXPANDTABS);
        SelectObject(dc, oldFont);
        EndPaint(hwnd, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

// Width and height of a text as the box draws it.
SIZE MeasureText(HDC dc, const char* text)
{
    RECT r = {};
    DrawTextA(dc, TextOrEmpty(text), -1, &r, DT_CALCRECT | DT_NOCLIP | DT_EXPANDTABS);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Sizes everything from the box's DPI: 9 points is both the font height and the margin, buttons
// are 16 points high and at least 64 points wide. False when the buttons cannot be made.
bool LayOut(HWND hwnd, BoxRecord* box, HINSTANCE instance)
{
    HDC dc = GetDC(hwnd);
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    const int m = MulDiv(9, dpiY, 72);
    const int buttonHeight = MulDiv(16, dpiY, 72);
    const int minButtonWidth = MulDiv(64, dpiX, 72);
    box->font = CreateFontA(-m, 0, 0, 0, 0, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "ＭＳ Ｐゴシック");
    HGDIOBJ oldFont = SelectObject(dc, box->font);

    const SIZE text = MeasureText(dc, box->text);
    const int blockWidth = text.cx + 2 * m;
    const int blockHeight = text.cy + 2 * m;

    KRArray<KRString, KRString> labels;
    int rowWidth = m;
    bool ok = true;
    if (box->count > 0) {
        box->buttons = static_cast<BoxButton*>(GlobalAlloc(GPTR, sizeof(BoxButton) * box->count));
        ok = box->buttons != nullptr;
    }
    for (int i = 0; ok && i < box->count; i++) {
        const bool given = box->labels && box->labels[i];
        const KRString label = given ? KRString(box->labels[i]) : KRFormatString("ボタン%d", i + 1);
        labels.Add(label);
        const SIZE size = MeasureText(dc, label.GetData());
        BoxButton& button = box->buttons[i];
        button.id = box->ids ? box->ids[i] : i + 1;
        button.width = size.cx + 2 * m > minButtonWidth ? size.cx + 2 * m : minButtonWidth;
        rowWidth += button.width + m;
    }
    SelectObject(dc, oldFont);
    ReleaseDC(hwnd, dc);
    if (!ok)
        return false;

    const int clientWidth = blockWidth > rowWidth ? blockWidth : rowWidth;
    const int clientHeight = box->count > 0 ? blockHeight + m + buttonHeight : blockHeight;
    box->textRect = RECT{m, m, m + text.cx, m + text.cy};
    int x = m + ((clientWidth - rowWidth) >> 1);
    for (int i = 0; i < box->count; i++) {
        BoxButton& button = box->buttons[i];
        // The id goes in the menu argument: a child window's control id.
        button.handle = CreateWindowExA(0, "BUTTON", labels[i].GetData(), WS_CHILD | WS_VISIBLE, x, blockHeight,
                                        button.width, buttonHeight, hwnd,
                                        reinterpret_cast<HMENU>(static_cast<intptr_t>(button.id)), instance, nullptr);
        if (!button.handle)
            return false;
        SendMessageW(button.handle, WM_SETFONT, reinterpret_cast<WPARAM>(box->font), FALSE);
        SetWindowLongPtrW(button.handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
        button.previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button.handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonKeyProc)));
        x += button.width + m;
    }
    box->focusIndex = box->defaultIndex;

    RECT frame = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&frame, kBoxStyle, FALSE, kBoxExStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    RECT around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (box->owner && box->owner->GetHandle())
        GetWindowRect(box->owner->GetHandle(), &around);
    RECT place;
    place.left = around.left + ((around.right - around.left - width) >> 1);
    place.top = around.top + ((around.bottom - around.top - height) >> 1);
    place.right = place.left + width;
    place.bottom = place.top + height;
    KRWin32FitRectToMonitor(&place);
    SetWindowPos(hwnd, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER);
    SetWindowTextA(hwnd, TextOrEmpty(box->caption));

    if (box->disabledWindow && box->wasEnabled)
        box->disabledWindow->Enable(false);
    return true;
}

} // namespace

int ShowMessageBox(KRWin32Window* owner, bool disableOwner, const char* text, const char* caption, int count,
                   int defaultButton, const char* const* labels, const int* ids, int escapeId)
{
    BoxRecord box;
    box.count = count;
    box.labels = labels;
    box.ids = ids;
    box.escapeId = escapeId;
    if (count < 0) {
        if (count < kKRMsgBoxOk || count > kKRMsgBoxAbortRetryIgnore)
            return -1;
        const Preset& preset = kPresets[count - kKRMsgBoxOk];
        box.count = preset.count;
        box.labels = preset.labels;
        box.ids = preset.ids;
        box.escapeId = kPresetEscapeId;
    }
    box.owner = owner;
    box.disabledWindow = disableOwner ? owner : theMainWindow;
    box.wasEnabled = box.disabledWindow && box.disabledWindow->GetHandle() &&
                     IsWindowEnabled(box.disabledWindow->GetHandle());
    box.text = text;
    box.caption = caption;
    const int number = defaultButton & INT32_MAX;
    box.defaultIndex = number >= 1 && number <= box.count ? number - 1 : 0;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = BoxProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = kClassName;
    // The class exists only while a box is open: a second box at the same time fails here.
    if (!RegisterClassW(&windowClass))
        return -1;

    HWND parent = owner ? owner->GetHandle() : nullptr;
    HWND hwnd = CreateWindowExW(kBoxExStyle, kClassName, kClassName, kBoxStyle, 0, 0, 0, 0, parent, nullptr, instance,
                                nullptr);
    if (hwnd) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
        if (!LayOut(hwnd, &box, instance)) {
            // Nothing was disabled yet; the quit the destruction posts is taken back.
            box.foreignQuit = true;
            DestroyWindow(hwnd);
            box.result = -1;
        } else {
            ShowWindow(hwnd, SW_SHOW);
            UpdateWindow(hwnd);
            if (defaultButton & kKRMsgBoxForeground)
                SetForegroundWindow(hwnd);
            MSG msg;
            BOOL got;
            while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (IsWindow(hwnd)) {
                // The loop ended on a quit meant for an outer loop (or GetMessageW failed): the box
                // goes without an answer, and the quit is passed on.
                box.foreignQuit = true;
                ReenableDisabledWindow(&box);
                DestroyWindow(hwnd);
                box.result = -1;
                if (got == 0)
                    PostQuitMessage(static_cast<int>(msg.wParam));
            } else {
                box.result = static_cast<int>(msg.wParam);
            }
        }
    }
    UnregisterClassW(kClassName, instance);
    return hwnd ? box.result : -1;
}
