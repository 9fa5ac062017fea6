#include "foundation/ui/KRWin32DialogValueItem.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <commctrl.h>

#include "foundation/core/TraceLog.h"

namespace {

// Whole-number fields hold at most 15 characters, decimal fields 127.
constexpr int kIntTextSize = 16;
constexpr int kDecimalTextSize = 128;
// More decimals than a double carries would only print noise.
constexpr int kMaxPrecision = 15;

// With minimum above maximum the maximum wins.
template <class T>
T Clamp(T value, T minimum, T maximum)
{
    const T low = value < minimum ? minimum : value;
    return maximum < low ? maximum : low;
}

bool IsLeadByte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Reads the field's text into out (capacity bytes, terminator included) without its ',' thousands
// marks and returns the remaining length. A double-byte character is copied whole, so its second
// byte is never taken for a comma.
int ReadNumberText(HWND field, char* out, int capacity)
{
    char text[kDecimalTextSize] = {};
    const int size = capacity < kDecimalTextSize ? capacity : kDecimalTextSize;
    if (field)
        GetWindowTextA(field, text, size);
    int length = 0;
    for (int i = 0; text[i] && length < capacity - 1; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c) && text[i + 1]) {
            if (length + 2 > capacity - 1)
                break;
            out[length++] = text[i++];
            out[length++] = text[i];
            continue;
        }
        if (c != ',')
            out[length++] = text[i];
    }
    out[length] = '\0';
    return length;
}

// The field's whole number; length receives the text's length without commas.
int ReadInt(HWND field, int* length)
{
    char text[kIntTextSize];
    *length = ReadNumberText(field, text, kIntTextSize);
    return atoi(text);
}

void WriteInt(HWND field, int value)
{
    char text[kIntTextSize];
    snprintf(text, sizeof text, "%d", value);
    SetWindowTextA(field, text);
}

// "%.*f" into a decimal field's buffer. A number whose fixed form does not fit (a range near the
// limits of a double) is written in exponent form instead of being cut, so that reading the field
// back gives the number again.
void FormatDecimal(char* out, int precision, double value)
{
    const int written = snprintf(out, kDecimalTextSize, "%.*f", precision, value);
    if (written < 0 || written >= kDecimalTextSize)
        snprintf(out, kDecimalTextSize, "%.*e", kMaxPrecision, value);
}

int ClampPrecision(int precision)
{
    return precision < 0 ? 0 : (precision > kMaxPrecision ? kMaxPrecision : precision);
}

// The value as the field would show it, read back.
double RoundTrip(int precision, double value)
{
    char text[kDecimalTextSize];
    FormatDecimal(text, precision, value);
    return atof(text);
}

bool Differs(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

// Trackbars and progress bars take their range as two 16-bit halves.
LPARAM Halves(int low, int high)
{
    return static_cast<LPARAM>(static_cast<uint32_t>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high))));
}

bool BindBuddy(KRWin32DialogCompanion& buddy, HWND dialog, int id, const char* message)
{
    if (buddy.Bind(dialog, id))
        return true;
    theTraceLog.Write(message, id);
    return false;
}

// The extra up-down control of a slider: a plain item with the slider's focus return.
KRWin32DialogBaseItem* BindSpin(int spinId, int focusReturnMode, KRWin32DialogWindow* owner, HWND dialog,
                                KRWin32Window* target, KRWin32DialogCompanion& place)
{
    KRWin32DialogBaseItem* spin = new KRWin32DialogBaseItem(spinId, focusReturnMode);
    if (!spin->OnInitDialog(owner, dialog, target)) {
        spin->OnDestroy();
        delete spin;
        return nullptr;
    }
    place.Bind(dialog, spinId);
    return spin;
}

void ReleaseSpin(KRWin32DialogBaseItem*& spin)
{
    if (!spin)
        return;
    spin->OnDestroy();
    delete spin;
    spin = nullptr;
}

void EnableControl(HWND control, bool enable)
{
    if (control)
        EnableWindow(control, enable);
}

void ShowControl(HWND control, bool show)
{
    if (control)
        ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

bool IsEditChange(int code)
{
    return code == EN_CHANGE || code == EN_KILLFOCUS;
}

} // namespace

bool KRWin32DialogCompanion::Bind(HWND dialog, int id)
{
    handle = GetDlgItem(dialog, id);
    if (!handle)
        return false;
    RECT r = {};
    GetWindowRect(handle, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    templateRect = r;
    currentRect = r;
    return true;
}

// Companions never move vertically: they sit beside the control they belong to.
void KRWin32DialogCompanion::MoveBy(int dx)
{
    if (!handle)
        return;
    currentRect = templateRect;
    OffsetRect(&currentRect, dx, 0);
    SetWindowPos(handle, nullptr, currentRect.left, currentRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Spin ----

KRWin32DialogItemSpin::KRWin32DialogItemSpin(int controlId, int value, int minimum, int maximum, int buddyId,
                                             int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), value(value), minimum(minimum), maximum(maximum), buddyId(buddyId),
      lastValue(value)
{
}

bool KRWin32DialogItemSpin::HasId(int id)
{
    return id != 0 && (id == controlId || id == buddyId);
}

bool KRWin32DialogItemSpin::HasHandle(HWND hwnd)
{
    return hwnd && (hwnd == controlHandle || hwnd == buddy.handle);
}

void KRWin32DialogItemSpin::Enable(bool enable)
{
    KRWin32DialogItem::Enable(enable);
    EnableControl(buddy.handle, enable);
}

void KRWin32DialogItemSpin::Show(bool show)
{
    KRWin32DialogItem::Show(show);
    ShowControl(buddy.handle, show);
}

bool KRWin32DialogItemSpin::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (buddyId != 0 &&
        !BindBuddy(buddy, dialog, buddyId, "[KRWin32DialogItemSpin::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    SetRange(minimum, maximum);
    SetValue(value, true, true);
    return true;
}

void KRWin32DialogItemSpin::UpdateValue()
{
    GetValue();
}

void KRWin32DialogItemSpin::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force)
{
    KRWin32DialogItem::Layout(newSize, referenceSize, offset, force);
    if (controlHandle && layoutFlags != 0)
        buddy.MoveBy(currentRect.right - templateRect.right);
}

void KRWin32DialogItemSpin::SetRange(int minimum, int maximum)
{
    if (!controlHandle)
        return;
    SendMessageW(controlHandle, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
    this->minimum = minimum;
    this->maximum = maximum;
}

int KRWin32DialogItemSpin::GetValue()
{
    if (controlHandle)
        value = static_cast<int>(SendMessageW(controlHandle, UDM_GETPOS32, 0, 0));
    return value;
}

int KRWin32DialogItemSpin::SetValue(int newValue, bool, bool forceText)
{
    if (!controlHandle)
        return newValue;
    const int clamped = Clamp(newValue, minimum, maximum);
    value = clamped;
    SendMessageW(controlHandle, UDM_SETPOS32, 0, static_cast<LPARAM>(clamped));
    if (buddy.handle && (clamped != newValue || forceText)) {
        // Set first: the text raises EN_CHANGE, which must find nothing new to notify.
        lastValue = clamped;
        WriteInt(buddy.handle, clamped);
    }
    return clamped;
}

// Typing keeps the arrows' position in step, so GetValue answers what the field shows.
int64_t KRWin32DialogItemSpin::OnCommand(int id, int code, LPARAM)
{
    if (id != buddyId || buddyId == 0 || !buddy.handle || !IsEditChange(code))
        return 0;
    int length = 0;
    const int typed = ReadInt(buddy.handle, &length);
    if (length == 0 && code == EN_CHANGE)
        return 0;
    const int clamped = Clamp(typed, minimum, maximum);
    if (clamped != lastValue) {
        lastValue = clamped;
        value = clamped;
        if (controlHandle)
            SendMessageW(controlHandle, UDM_SETPOS32, 0, static_cast<LPARAM>(clamped));
        Notify(0, clamped);
    }
    if (code == EN_KILLFOCUS && (length == 0 || clamped != typed))
        WriteInt(buddy.handle, clamped);
    return 0;
}

int64_t KRWin32DialogItemSpin::OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    if (!controlHandle || hwnd != controlHandle || (message != WM_HSCROLL && message != WM_VSCROLL))
        return 0;
    const int position = static_cast<int>(SendMessageW(controlHandle, UDM_GETPOS32, 0, 0));
    lastValue = position;
    value = position;
    Notify(0, position);
    return 1;
}

// ---- Decimal spin ----

KRWin32DialogItemDecimalSpin::KRWin32DialogItemDecimalSpin(int controlId, int buddyId, int precision, double value,
                                                           double minimum, double maximum, double step,
                                                           int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), buddyId(buddyId), precision(ClampPrecision(precision)),
      initialValue(value), minimum(minimum), maximum(maximum), step(step)
{
    currentValue = RoundTrip(this->precision, value);
    if (!(this->step >= 1e-6))
        this->step = std::pow(10.0, -this->precision);
}

bool KRWin32DialogItemDecimalSpin::HasId(int id)
{
    return id != 0 && (id == controlId || id == buddyId);
}

bool KRWin32DialogItemDecimalSpin::HasHandle(HWND hwnd)
{
    return hwnd && (hwnd == controlHandle || hwnd == buddy.handle);
}

void KRWin32DialogItemDecimalSpin::Enable(bool enable)
{
    KRWin32DialogItem::Enable(enable);
    EnableControl(buddy.handle, enable);
}

void KRWin32DialogItemDecimalSpin::Show(bool show)
{
    KRWin32DialogItem::Show(show);
    ShowControl(buddy.handle, show);
}

bool KRWin32DialogItemDecimalSpin::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (!BindBuddy(buddy, dialog, buddyId,
                   "[KRWin32DialogItemDecimalSpin::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    SetRange(minimum, maximum);
    SetValue(initialValue);
    return true;
}

void KRWin32DialogItemDecimalSpin::UpdateValue()
{
    GetValue(nullptr);
}

void KRWin32DialogItemDecimalSpin::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset,
                                          bool force)
{
    KRWin32DialogItem::Layout(newSize, referenceSize, offset, force);
    if (controlHandle && layoutFlags != 0)
        buddy.MoveBy(currentRect.right - templateRect.right);
}

// The up-down control keeps no range of its own: the arrows step the field.
void KRWin32DialogItemDecimalSpin::SetRange(double minimum, double maximum)
{
    if (!controlHandle)
        return;
    this->minimum = minimum;
    this->maximum = maximum;
}

double KRWin32DialogItemDecimalSpin::GetValue(int* status)
{
    int result = 0;
    double number = 0;
    char text[kDecimalTextSize];
    if (!buddy.handle || ReadNumberText(buddy.handle, text, kDecimalTextSize) == 0) {
        result = kStatusEmpty;
    } else {
        char* end = nullptr;
        errno = 0;
        number = strtod(text, &end);
        if (errno == ERANGE || *end != '\0') {
            number = 0;
            result = kStatusNotNumber;
        } else if (number < minimum || number > maximum) {
            result = kStatusOutOfRange;
        }
    }
    if (status)
        *status = result;
    return number;
}

double KRWin32DialogItemDecimalSpin::SetValue(double newValue)
{
    if (!controlHandle)
        return newValue;
    const double clamped = Clamp(newValue, minimum, maximum);
    if (buddy.handle) {
        char text[kDecimalTextSize];
        FormatDecimal(text, precision, clamped);
        // Set first: the text raises EN_CHANGE, which must find nothing new to notify.
        currentValue = atof(text);
        SetWindowTextA(buddy.handle, text);
    }
    return clamped;
}

int64_t KRWin32DialogItemDecimalSpin::OnCommand(int id, int code, LPARAM)
{
    if (id != buddyId || !buddy.handle || !IsEditChange(code))
        return 0;
    int status = 0;
    const double typed = GetValue(&status);
    if (status != 0 && code == EN_CHANGE)
        return 0;
    const double clamped = Clamp(typed, minimum, maximum);
    const bool changed = Differs(clamped, currentValue);
    if (changed)
        currentValue = clamped;
    if (status != 0 || Differs(typed, clamped))
        SetValue(clamped);
    if (changed)
        Notify(0, 0);
    return 0;
}

// UDN_DELTAPOS answers 0 so that the up-down control may move.
int64_t KRWin32DialogItemDecimalSpin::OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (!controlHandle || hwnd != controlHandle || message != WM_NOTIFY || !lParam)
        return 0;
    const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(lParam);
    if (change->hdr.code != UDN_DELTAPOS)
        return 1;
    const double before = currentValue;
    const double after = SetValue(change->iDelta * step + GetValue(nullptr));
    if (Differs(after, before))
        Notify(0, 0);
    return 0;
}

// ---- Slider ----

KRWin32DialogItemSlider::KRWin32DialogItemSlider(int controlId, int value, int minimum, int maximum, int buddyId,
                                                 int spinId, int layoutFlags, int focusReturnMode)
    : KRWin32DialogItem(controlId, layoutFlags, focusReturnMode), value(value), minimum(minimum), maximum(maximum),
      buddyId(buddyId), spinId(spinId)
{
}

KRWin32DialogItemSlider::~KRWin32DialogItemSlider()
{
    delete spin;
}

bool KRWin32DialogItemSlider::HasId(int id)
{
    return id != 0 && (id == controlId || id == buddyId || id == spinId);
}

bool KRWin32DialogItemSlider::HasHandle(HWND hwnd)
{
    return hwnd && (hwnd == controlHandle || hwnd == buddy.handle || hwnd == spinPlace.handle);
}

void KRWin32DialogItemSlider::Enable(bool enable)
{
    KRWin32DialogItem::Enable(enable);
    EnableControl(buddy.handle, enable);
    EnableControl(spinPlace.handle, enable);
}

void KRWin32DialogItemSlider::Show(bool show)
{
    KRWin32DialogItem::Show(show);
    ShowControl(buddy.handle, show);
    ShowControl(spinPlace.handle, show);
}

bool KRWin32DialogItemSlider::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (buddyId != 0 &&
        !BindBuddy(buddy, dialog, buddyId,
                   "[KRWin32DialogItemSlider::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    if (spinId != 0) {
        spin = BindSpin(spinId, focusReturnMode, owner, dialog, target, spinPlace);
        if (!spin)
            return false;
    }
    SetRange(minimum, maximum, true);
    SetValue(value, true, true);
    return true;
}

void KRWin32DialogItemSlider::UpdateValue()
{
    GetValue();
}

// The up-down item goes before the trackbar gets its own procedure back.
void KRWin32DialogItemSlider::OnDestroy()
{
    ReleaseSpin(spin);
    spinPlace.handle = nullptr;
    KRWin32DialogItem::OnDestroy();
}

void KRWin32DialogItemSlider::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force)
{
    KRWin32DialogItem::Layout(newSize, referenceSize, offset, force);
    if (!controlHandle || layoutFlags == 0)
        return;
    const int dx = currentRect.right - templateRect.right;
    buddy.MoveBy(dx);
    spinPlace.MoveBy(dx);
}

void KRWin32DialogItemSlider::SetRange(int minimum, int maximum, bool redraw)
{
    if (!controlHandle)
        return;
    SendMessageW(controlHandle, TBM_SETRANGE, redraw, Halves(minimum, maximum));
    this->minimum = minimum;
    this->maximum = maximum;
    if (spinPlace.handle)
        SendMessageW(spinPlace.handle, UDM_SETRANGE32, static_cast<WPARAM>(minimum), static_cast<LPARAM>(maximum));
}

int KRWin32DialogItemSlider::GetValue()
{
    if (controlHandle)
        value = static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0));
    return value;
}

int KRWin32DialogItemSlider::SetValue(int newValue, bool redraw, bool forceText)
{
    if (!controlHandle)
        return newValue;
    const int clamped = Clamp(newValue, minimum, maximum);
    value = clamped;
    SendMessageW(controlHandle, TBM_SETPOS, redraw, clamped);
    if (buddy.handle && (clamped != newValue || forceText))
        WriteInt(buddy.handle, clamped);
    return clamped;
}

int64_t KRWin32DialogItemSlider::OnCommand(int id, int code, LPARAM)
{
    if (id != buddyId || buddyId == 0 || !buddy.handle || !IsEditChange(code))
        return 0;
    int length = 0;
    const int typed = ReadInt(buddy.handle, &length);
    if (length == 0 && code == EN_CHANGE)
        return 0;
    const int clamped = Clamp(typed, minimum, maximum);
    if (controlHandle && clamped != static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0))) {
        SendMessageW(controlHandle, TBM_SETPOS, TRUE, clamped);
        value = clamped;
        Notify(0, clamped);
    }
    if (code == EN_KILLFOCUS && (length == 0 || clamped != typed))
        WriteInt(buddy.handle, clamped);
    return 0;
}

int64_t KRWin32DialogItemSlider::OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    if (!controlHandle || hwnd != controlHandle || (message != WM_HSCROLL && message != WM_VSCROLL))
        return 0;
    const int position = static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0));
    value = position;
    if (buddy.handle)
        WriteInt(buddy.handle, position);
    Notify(0, position);
    return 1;
}

// ---- Decimal slider ----

KRWin32DialogItemDecimalSlider::KRWin32DialogItemDecimalSlider(int controlId, int buddyId, double value,
                                                               double minimum, double maximum, int spinId,
                                                               int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags, kFocusToFrame), initialValue(value), minimum(minimum),
      maximum(maximum), buddyId(buddyId), spinId(spinId), step(std::pow(0.1, 1))
{
    currentValue = RoundTrip(precision, value);
    trackMinimum = static_cast<int>(minimum >= 0 ? std::ceil(minimum) : std::floor(minimum));
    trackMaximum = static_cast<int>(maximum >= 0 ? std::floor(maximum) : std::ceil(maximum));
}

KRWin32DialogItemDecimalSlider::~KRWin32DialogItemDecimalSlider()
{
    delete spin;
}

bool KRWin32DialogItemDecimalSlider::HasId(int id)
{
    return id != 0 && (id == controlId || id == buddyId || id == spinId);
}

bool KRWin32DialogItemDecimalSlider::HasHandle(HWND hwnd)
{
    return hwnd && (hwnd == controlHandle || hwnd == buddy.handle || hwnd == spinPlace.handle);
}

HWND KRWin32DialogItemDecimalSlider::GetHandle(int id)
{
    if (id != 0 && id == buddyId)
        return buddy.handle;
    if (id != 0 && id == spinId)
        return spinPlace.handle;
    return controlHandle;
}

void KRWin32DialogItemDecimalSlider::Enable(bool enable)
{
    KRWin32DialogItem::Enable(enable);
    EnableControl(buddy.handle, enable);
    EnableControl(spinPlace.handle, enable);
}

void KRWin32DialogItemDecimalSlider::Show(bool show)
{
    KRWin32DialogItem::Show(show);
    ShowControl(buddy.handle, show);
    ShowControl(spinPlace.handle, show);
}

bool KRWin32DialogItemDecimalSlider::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (!BindBuddy(buddy, dialog, buddyId,
                   "[KRWin32DialogItemDecimalSlider::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    if (spinId != 0) {
        spin = BindSpin(spinId, focusReturnMode, owner, dialog, target, spinPlace);
        if (!spin)
            return false;
    }
    SetRange(minimum, maximum, true);
    SetValue(initialValue, true);
    return true;
}

void KRWin32DialogItemDecimalSlider::UpdateValue()
{
    GetValue(nullptr);
}

void KRWin32DialogItemDecimalSlider::OnDestroy()
{
    ReleaseSpin(spin);
    spinPlace.handle = nullptr;
    KRWin32DialogItem::OnDestroy();
}

void KRWin32DialogItemDecimalSlider::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset,
                                            bool force)
{
    KRWin32DialogItem::Layout(newSize, referenceSize, offset, force);
    if (!controlHandle || layoutFlags == 0)
        return;
    const int dx = currentRect.right - templateRect.right;
    buddy.MoveBy(dx);
    spinPlace.MoveBy(dx);
}

// The track ends are the whole numbers nearest to the range's ends on its inside.
void KRWin32DialogItemDecimalSlider::SetRange(double minimum, double maximum, bool redraw)
{
    if (!controlHandle)
        return;
    trackMinimum = static_cast<int>(minimum >= 0 ? std::ceil(minimum) : std::floor(minimum));
    trackMaximum = static_cast<int>(maximum >= 0 ? std::floor(maximum) : std::ceil(maximum));
    SendMessageW(controlHandle, TBM_SETRANGE, redraw, Halves(trackMinimum, trackMaximum));
    this->minimum = minimum;
    this->maximum = maximum;
}

// A leading number is taken and the rest of the text ignored.
double KRWin32DialogItemDecimalSlider::GetValue(int* length)
{
    char text[kDecimalTextSize];
    const int got = buddy.handle ? ReadNumberText(buddy.handle, text, kDecimalTextSize) : 0;
    if (length)
        *length = got;
    return got > 0 ? atof(text) : 0.0;
}

double KRWin32DialogItemDecimalSlider::SetValue(double newValue, bool redraw)
{
    if (!controlHandle)
        return newValue;
    const double clamped = Clamp(newValue, minimum, maximum);
    const int position = static_cast<int>(clamped >= 0 ? std::ceil(clamped) : std::floor(clamped));
    SendMessageW(controlHandle, TBM_SETPOS, redraw, position);
    if (buddy.handle) {
        char text[kDecimalTextSize];
        FormatDecimal(text, precision, clamped);
        currentValue = atof(text);
        SetWindowTextA(buddy.handle, text);
    }
    return clamped;
}

int64_t KRWin32DialogItemDecimalSlider::OnCommand(int id, int code, LPARAM)
{
    if (id != buddyId || !buddy.handle || !IsEditChange(code))
        return 0;
    int length = 0;
    const double typed = GetValue(&length);
    if (length == 0 && code == EN_CHANGE)
        return 0;
    const double clamped = Clamp(typed, minimum, maximum);
    if (Differs(clamped, currentValue)) {
        if (controlHandle)
            SendMessageW(controlHandle, TBM_SETPOS, TRUE, static_cast<LPARAM>(std::ceil(clamped)));
        currentValue = clamped;
        Notify(0, 0);
    }
    if (code == EN_KILLFOCUS && (length == 0 || Differs(typed, clamped)))
        SetValue(clamped, true);
    return 0;
}

int64_t KRWin32DialogItemDecimalSlider::OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (!controlHandle)
        return 0;
    if (hwnd == controlHandle && (message == WM_HSCROLL || message == WM_VSCROLL)) {
        const int position = static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0));
        if (buddy.handle) {
            char text[kDecimalTextSize];
            FormatDecimal(text, precision, position);
            currentValue = atof(text);
            SetWindowTextA(buddy.handle, text);
        }
        Notify(0, position);
        return 1;
    }
    if (hwnd && hwnd == spinPlace.handle && message == WM_NOTIFY && lParam) {
        const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (change->hdr.code != UDN_DELTAPOS)
            return 1;
        const double before = currentValue;
        const double after = SetValue(change->iDelta * step + GetValue(nullptr), true);
        if (Differs(after, before))
            Notify(0, 0);
        return 0;
    }
    return 0;
}

// ---- Progress ----

KRWin32DialogItemProgress::KRWin32DialogItemProgress(int controlId, int value, int minimum, int maximum,
                                                     int layoutFlags)
    : KRWin32DialogItem(controlId, layoutFlags), value(value), minimum(minimum), maximum(maximum)
{
}

bool KRWin32DialogItemProgress::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    SetRange(minimum, maximum);
    SetValue(value);
    return true;
}

void KRWin32DialogItemProgress::UpdateValue()
{
    GetValue();
}

void KRWin32DialogItemProgress::SetRange(int minimum, int maximum)
{
    if (!controlHandle)
        return;
    SendMessageW(controlHandle, PBM_SETRANGE, 0, Halves(minimum, maximum));
    this->minimum = minimum;
    this->maximum = maximum;
}

int KRWin32DialogItemProgress::GetValue()
{
    if (controlHandle)
        value = static_cast<int>(SendMessageW(controlHandle, PBM_GETPOS, 0, 0));
    return value;
}

int KRWin32DialogItemProgress::SetValue(int newValue)
{
    if (!controlHandle)
        return newValue;
    const int clamped = Clamp(newValue, minimum, maximum);
    value = clamped;
    SendMessageW(controlHandle, PBM_SETPOS, static_cast<WPARAM>(clamped), 0);
    return clamped;
}
