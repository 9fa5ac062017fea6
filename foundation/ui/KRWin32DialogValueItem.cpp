/*
 * Ties number controls (up-down, trackbar, progress bar) to the text field and the up-down control
 * that may sit beside them. OnInitDialog binds the control and its companions, then sets the range
 * and last the value, which is clamped to that range. Afterwards typed text arrives in OnCommand,
 * and scrolling or arrow clicks arrive in OnMessage; either way the other side is brought in step
 * and the owner notified. Writing the field raises EN_CHANGE and so leads back into OnCommand. The
 * new value or position must therefore be recorded before the text is written, or one change would
 * be notified twice.
 */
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
    // Value 5 with minimum 10 and maximum 3 is first raised to 10 and then brought down to 3.
    const T low = value < minimum ? minimum : value;
    return maximum < low ? maximum : low;
}

bool IsLeadByte(unsigned char c)
{
    // The lead byte ranges of code page 932. The bytes between them, 0xA1 to 0xDF, are single-byte
    // katakana.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Reads the field's text into out (capacity bytes, terminator included) without its ',' thousands
// marks and returns the remaining length. A double-byte character is copied whole, so its second
// byte is never taken for a comma.
int ReadNumberText(HWND field, char* out, int capacity)
{
    // Stays empty without a field, so the result is then 0 and an empty text. The commas are
    // dropped after the read and so use up room in it; "1,234" comes out as "1234" with length 4.
    char text[kDecimalTextSize] = {};
    const int size = capacity < kDecimalTextSize ? capacity : kDecimalTextSize;
    if (field)
        GetWindowTextA(field, text, size);
    int length = 0;
    for (int i = 0; text[i] && length < capacity - 1; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLeadByte(c) && text[i + 1]) {
            // A pair that does not fit whole is left out, so the text never ends in half a
            // character.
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

// "%.*f" into a decimal field's buffer. A number whose fixed form does not fit (a range near the
// limits of a double) is written in exponent form instead of being cut, so that reading the field
// back gives the number again.
void FormatDecimal(char* out, int precision, double value)
{
    // snprintf returns the length the whole text would need, which shows the cut: 1e300 needs over
    // 300 digits and goes to the exponent form, while 1.5 with precision 2 is written as 1.50.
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
    // With precision 2, 0.126 is shown as 0.13, and 0.13 is the result. The constructors start
    // currentValue this way so that it compares equal to what the field will hold.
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
    // The low half is the minimum: -5 and 10 give 0x000AFFFB. Just 16 bits of each bound survive,
    // so wider ranges do not fit. The unsigned step keeps a negative upper half from spreading its
    // sign through a 64-bit LPARAM.
    return static_cast<LPARAM>(static_cast<uint32_t>(MAKELONG(static_cast<WORD>(low), static_cast<WORD>(high))));
}

// EN_CHANGE comes while the user is still typing and EN_KILLFOCUS when the field is left. The
// handlers leave unfinished text alone on the first and repair it on the second.
bool IsEditChange(int code)
{
    return code == EN_CHANGE || code == EN_KILLFOCUS;
}

} // namespace

// Keeps the control's place in the dialog's client coordinates as the reference for later moves.
// When there is no such control the handle stays null and MoveBy does nothing.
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
    // Starts from the template place and not from the current one, so shifts do not add up: 20 and
    // then 30 leave the companion 30 to the right.
    currentRect = templateRect;
    OffsetRect(&currentRect, dx, 0);
    SetWindowPos(handle, nullptr, currentRect.left, currentRect.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Value item base ----

KRWin32DialogValueItem::KRWin32DialogValueItem(int controlId, int buddyId, int spinId, int layoutFlags,
                                               int focusReturnMode)
    : KRWin32DialogItem(controlId, layoutFlags, focusReturnMode), buddyId(buddyId), spinId(spinId)
{
}

KRWin32DialogValueItem::~KRWin32DialogValueItem()
{
    // Covers an item whose OnDestroy was not called; OnDestroy clears the pointer, so nothing is
    // deleted twice.
    delete spin;
}

bool KRWin32DialogValueItem::HasId(int id)
{
    // 0 stands for a companion that does not exist, so it must not match the unset ids.
    return id != 0 && (id == controlId || id == buddyId || id == spinId);
}

bool KRWin32DialogValueItem::HasHandle(HWND hwnd)
{
    // The null test matters because the handles of unbound companions are null too.
    return hwnd && (hwnd == controlHandle || hwnd == buddy.handle || hwnd == spinPlace.handle);
}

void KRWin32DialogValueItem::Enable(bool enable)
{
    KRWin32DialogItem::Enable(enable);
    for (HWND companion : {buddy.handle, spinPlace.handle})
        if (companion)
            EnableWindow(companion, enable);
}

void KRWin32DialogValueItem::Show(bool show)
{
    KRWin32DialogItem::Show(show);
    for (HWND companion : {buddy.handle, spinPlace.handle})
        if (companion)
            ShowWindow(companion, show ? SW_SHOW : SW_HIDE);
}

void KRWin32DialogValueItem::OnDestroy()
{
    // The nested up-down item is taken down before this item's own base class.
    if (spin) {
        spin->OnDestroy();
        delete spin;
        spin = nullptr;
    }
    spinPlace.handle = nullptr;
    KRWin32DialogItem::OnDestroy();
}

void KRWin32DialogValueItem::Layout(const SIZE* newSize, const SIZE* referenceSize, const POINT* offset, bool force)
{
    KRWin32DialogItem::Layout(newSize, referenceSize, offset, force);
    if (!controlHandle || layoutFlags == 0)
        return;
    // The shift is how far the control's right edge has moved since the template, read after the
    // base class has laid it out. An edge going from 100 to 140 takes a companion from 110 to 150,
    // so the gap of 10 stays. Items without layout flags leave their companions in place.
    const int dx = currentRect.right - templateRect.right;
    buddy.MoveBy(dx);
    spinPlace.MoveBy(dx);
}

// The up-down control of a slider is a plain item with the slider's focus return.
bool KRWin32DialogValueItem::BindCompanions(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target,
                                            bool buddyRequired, const char* missingMessage)
{
    // With buddyRequired even an id of 0 is looked up, so a missing field fails the dialog item.
    // The message is a format that takes the id.
    if ((buddyRequired || buddyId != 0) && !buddy.Bind(dialog, buddyId)) {
        theTraceLog.Write(missingMessage, buddyId);
        return false;
    }
    if (spinId == 0)
        return true;
    spin = new KRWin32DialogBaseItem(spinId, focusReturnMode);
    // A failed item is taken down and the pointer cleared here, so later calls find no up-down
    // item.
    if (!spin->OnInitDialog(owner, dialog, target)) {
        spin->OnDestroy();
        delete spin;
        spin = nullptr;
        return false;
    }
    spinPlace.Bind(dialog, spinId);
    return true;
}

// An empty field counts as 0, but only once the field is left: while typing it is ignored.
bool KRWin32DialogValueItem::ReadTypedInt(int id, int code, int minimum, int maximum, int* clamped, bool* rewrite)
{
    // False means that the command is not for the field or is to be ignored, and the two outputs
    // are then not set.
    if (id == 0 || id != buddyId || !buddy.handle || (code != EN_CHANGE && code != EN_KILLFOCUS))
        return false;
    char text[kIntTextSize];
    const int length = ReadNumberText(buddy.handle, text, kIntTextSize);
    if (length == 0 && code == EN_CHANGE)
        return false;
    // atoi takes the leading number. With a range of 0 to 100, typing 250 gives 100 at once, but
    // rewrite stays false until the field is left, so the text does not change under the user's
    // hands.
    const int typed = atoi(text);
    *clamped = Clamp(typed, minimum, maximum);
    *rewrite = code == EN_KILLFOCUS && (length == 0 || *clamped != typed);
    return true;
}

// Raises EN_CHANGE in the field, so callers record the value or set the control's position
// beforehand.
void KRWin32DialogValueItem::WriteBuddyInt(int value)
{
    if (!buddy.handle)
        return;
    char text[kIntTextSize];
    snprintf(text, sizeof text, "%d", value);
    SetWindowTextA(buddy.handle, text);
}

// shown is set before the text goes in: the text raises EN_CHANGE, which must find nothing new.
void KRWin32DialogValueItem::WriteBuddyDecimal(int precision, double value, double* shown)
{
    // shown receives the rounded number, not the value passed in: 1.237 with precision 2 stores
    // 1.24. The field reads back as the same number, so OnCommand sees no change.
    char text[kDecimalTextSize];
    FormatDecimal(text, precision, value);
    *shown = atof(text);
    if (buddy.handle)
        SetWindowTextA(buddy.handle, text);
}

// ---- Spin ----

KRWin32DialogItemSpin::KRWin32DialogItemSpin(int controlId, int value, int minimum, int maximum, int buddyId,
                                             int layoutFlags)
    : KRWin32DialogValueItem(controlId, buddyId, 0, layoutFlags, kFocusStays), value(value), minimum(minimum),
      maximum(maximum), lastValue(value)
{
}

bool KRWin32DialogItemSpin::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (!BindCompanions(owner, dialog, target, false,
                        "[KRWin32DialogItemSpin::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    // The range goes first because the up-down control holds its position to it. The forced text
    // then fills the field even when the value was not clamped.
    SetRange(minimum, maximum);
    SetValue(value, true, true);
    return true;
}

// Called for its side effect: GetValue stores the position, which remains the answer once there is
// no control.
void KRWin32DialogItemSpin::UpdateValue()
{
    GetValue();
}

void KRWin32DialogItemSpin::SetRange(int minimum, int maximum)
{
    if (!controlHandle)
        return;
    // The 32-bit message takes the whole int range. The stored value is not clamped to the new
    // range here.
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

// Returns the clamped number; without a control it returns the argument unchanged and stores
// nothing. With a range of 0 to 10, 15 becomes 10 and the field is rewritten, while 5 without
// forceText does not write the field here.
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
        WriteBuddyInt(clamped);
    }
    return clamped;
}

// Typing keeps the arrows' position in step, so GetValue answers what the field shows.
int64_t KRWin32DialogItemSpin::OnCommand(int id, int code, LPARAM)
{
    int clamped = 0;
    bool rewrite = false;
    if (!ReadTypedInt(id, code, minimum, maximum, &clamped, &rewrite))
        return 0;
    // lastValue holds back repeats: leaving the field after typing delivers the same number again
    // and does not notify a second time.
    if (clamped != lastValue) {
        lastValue = clamped;
        value = clamped;
        if (controlHandle)
            SendMessageW(controlHandle, UDM_SETPOS32, 0, static_cast<LPARAM>(clamped));
        Notify(0, clamped);
    }
    if (rewrite)
        WriteBuddyInt(clamped);
    return 0;
}

int64_t KRWin32DialogItemSpin::OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    // The position is read after the control has moved. Each scroll message of the control
    // notifies, and 1 reports it as handled.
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
    : KRWin32DialogValueItem(controlId, buddyId, 0, layoutFlags, kFocusStays), precision(ClampPrecision(precision)),
      initialValue(value), minimum(minimum), maximum(maximum), step(step)
{
    // this->precision is the clamped member; the bare name would be the constructor's raw
    // argument.
    currentValue = RoundTrip(this->precision, value);
    // Written as a negated comparison so that a step that is not a number is caught along with
    // zero, negative and tiny ones. The step then is one unit of the last decimal shown, 0.01 for
    // precision 2.
    if (!(this->step >= 1e-6))
        this->step = std::pow(10.0, -this->precision);
}

bool KRWin32DialogItemDecimalSpin::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    // The field is required because the number lives in it; the up-down control merely reports
    // arrow clicks.
    if (!BindCompanions(owner, dialog, target, true,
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

// The up-down control keeps no range of its own: the arrows step the field.
void KRWin32DialogItemDecimalSpin::SetRange(double minimum, double maximum)
{
    if (!controlHandle)
        return;
    this->minimum = minimum;
    this->maximum = maximum;
}

// Empty and unreadable texts give 0 with their own status. A number outside the range is returned
// as typed with its status, so that OnCommand can clamp it: 250 with a maximum of 100 becomes 100
// on leaving the field.
double KRWin32DialogItemDecimalSpin::GetValue(int* status)
{
    int result = 0;
    double number = 0;
    char text[kDecimalTextSize];
    if (!buddy.handle || ReadNumberText(buddy.handle, text, kDecimalTextSize) == 0) {
        result = kStatusEmpty;
    } else {
        char* end = nullptr;
        // strtod sets errno on failure but does not reset it, so an older ERANGE would condemn a
        // good number.
        errno = 0;
        number = strtod(text, &end);
        // The whole text must be a number: "12abc" is refused here, whereas the decimal slider
        // reads it as 12.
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
    // The result is clamped but not rounded, while currentValue takes the rounded number the field
    // shows.
    const double clamped = Clamp(newValue, minimum, maximum);
    if (buddy.handle)
        WriteBuddyDecimal(precision, clamped, &currentValue);
    return clamped;
}

int64_t KRWin32DialogItemDecimalSpin::OnCommand(int id, int code, LPARAM)
{
    if (id != buddyId || !buddy.handle || !IsEditChange(code))
        return 0;
    int status = 0;
    const double typed = GetValue(&status);
    // Typing may pass through texts that are not valid yet, such as 1 on the way to 15 with a
    // minimum of 10. They are judged when the field is left.
    if (status != 0 && code == EN_CHANGE)
        return 0;
    const double clamped = Clamp(typed, minimum, maximum);
    const bool changed = Differs(clamped, currentValue);
    if (changed)
        currentValue = clamped;
    // On leaving, an empty or unreadable text counts as 0 and is clamped, so a range of 5 to 50
    // puts 5 into the field.
    if (status != 0 || Differs(typed, clamped))
        SetValue(clamped);
    // Comes last, so the listener finds the field already corrected. The notification carries 0
    // and not the number.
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
    // Taken beforehand because SetValue overwrites currentValue. At the end of the range the
    // clamped result equals it and nothing is notified.
    const double before = currentValue;
    // Steps from what the field says: 1.5 with a step of 0.25 and a delta of 1 becomes 1.75. An
    // empty or unreadable field steps from 0.
    const double after = SetValue(change->iDelta * step + GetValue(nullptr));
    if (Differs(after, before))
        Notify(0, 0);
    return 0;
}

// ---- Slider ----

KRWin32DialogItemSlider::KRWin32DialogItemSlider(int controlId, int value, int minimum, int maximum, int buddyId,
                                                 int spinId, int layoutFlags, int focusReturnMode)
    : KRWin32DialogValueItem(controlId, buddyId, spinId, layoutFlags, focusReturnMode), value(value), minimum(minimum),
      maximum(maximum)
{
}

bool KRWin32DialogItemSlider::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    if (!BindCompanions(owner, dialog, target, false,
                        "[KRWin32DialogItemSlider::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    // The range is set first, since both SetValue and the trackbar hold the position to it.
    SetRange(minimum, maximum, true);
    SetValue(value, true, true);
    return true;
}

void KRWin32DialogItemSlider::UpdateValue()
{
    GetValue();
}

void KRWin32DialogItemSlider::SetRange(int minimum, int maximum, bool redraw)
{
    if (!controlHandle)
        return;
    SendMessageW(controlHandle, TBM_SETRANGE, redraw, Halves(minimum, maximum));
    this->minimum = minimum;
    this->maximum = maximum;
    // The up-down companion gets the same bounds, so its arrows stop where the trackbar does.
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
    // The trackbar already stands at the new position when the text goes in, so the resulting
    // EN_CHANGE finds nothing to notify.
    if (buddy.handle && (clamped != newValue || forceText))
        WriteBuddyInt(clamped);
    return clamped;
}

int64_t KRWin32DialogItemSlider::OnCommand(int id, int code, LPARAM)
{
    int clamped = 0;
    bool rewrite = false;
    if (!ReadTypedInt(id, code, minimum, maximum, &clamped, &rewrite))
        return 0;
    // The trackbar's own position serves as the last known value. Setting it by message sends no
    // scroll message back, so the notification is made here.
    if (controlHandle && clamped != static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0))) {
        SendMessageW(controlHandle, TBM_SETPOS, TRUE, clamped);
        value = clamped;
        Notify(0, clamped);
    }
    if (rewrite)
        WriteBuddyInt(clamped);
    return 0;
}

int64_t KRWin32DialogItemSlider::OnMessage(HWND hwnd, UINT message, WPARAM, LPARAM)
{
    // Scroll messages from the up-down companion are not taken here, since the handle must be the
    // trackbar's.
    if (!controlHandle || hwnd != controlHandle || (message != WM_HSCROLL && message != WM_VSCROLL))
        return 0;
    const int position = static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0));
    value = position;
    if (buddy.handle)
        WriteBuddyInt(position);
    Notify(0, position);
    return 1;
}

// ---- Decimal slider ----

KRWin32DialogItemDecimalSlider::KRWin32DialogItemDecimalSlider(int controlId, int buddyId, double value,
                                                               double minimum, double maximum, int spinId,
                                                               int layoutFlags)
    : KRWin32DialogValueItem(controlId, buddyId, spinId, layoutFlags, kFocusToFrame), initialValue(value),
      minimum(minimum), maximum(maximum), step(std::pow(0.1, 1))
{
    currentValue = RoundTrip(precision, value);
    trackMinimum = static_cast<int>(minimum >= 0 ? std::ceil(minimum) : std::floor(minimum));
    trackMaximum = static_cast<int>(maximum >= 0 ? std::floor(maximum) : std::ceil(maximum));
}

HWND KRWin32DialogItemDecimalSlider::GetHandle(int id)
{
    // Ids other than the two companions', 0 included, get the trackbar's handle.
    if (id != 0 && id == buddyId)
        return buddy.handle;
    if (id != 0 && id == spinId)
        return spinPlace.handle;
    return controlHandle;
}

bool KRWin32DialogItemDecimalSlider::OnInitDialog(KRWin32DialogWindow* owner, HWND dialog, KRWin32Window* target)
{
    if (!KRWin32DialogItem::OnInitDialog(owner, dialog, target))
        return false;
    // The field is required because it carries the decimals; the track knows whole numbers alone.
    if (!BindCompanions(owner, dialog, target, true,
                        "[KRWin32DialogItemDecimalSlider::OnInitDialog]ダイアログアイテム%dが取得できません。\n"))
        return false;
    SetRange(minimum, maximum, true);
    SetValue(initialValue, true);
    return true;
}

void KRWin32DialogItemDecimalSlider::UpdateValue()
{
    GetValue(nullptr);
}

// The track ends are the whole numbers nearest to the range's ends on its inside.
void KRWin32DialogItemDecimalSlider::SetRange(double minimum, double maximum, bool redraw)
{
    if (!controlHandle)
        return;
    trackMinimum = static_cast<int>(minimum >= 0 ? std::ceil(minimum) : std::floor(minimum));
    trackMaximum = static_cast<int>(maximum >= 0 ? std::floor(maximum) : std::ceil(maximum));
    // The track gets the whole-number ends, while minimum and maximum keep their decimals for
    // clamping.
    SendMessageW(controlHandle, TBM_SETRANGE, redraw, Halves(trackMinimum, trackMaximum));
    this->minimum = minimum;
    this->maximum = maximum;
}

// A leading number is taken and the rest of the text ignored.
double KRWin32DialogItemDecimalSlider::GetValue(int* length)
{
    char text[kDecimalTextSize];
    // length tells an empty field from a typed 0, as both give 0.0. A text such as "abc" also
    // gives 0.0, but with length 3.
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
    // The thumb goes to the next whole number away from zero, 2.3 to 3 and -2.3 to -3, while the
    // field keeps the decimals.
    const int position = static_cast<int>(clamped >= 0 ? std::ceil(clamped) : std::floor(clamped));
    SendMessageW(controlHandle, TBM_SETPOS, redraw, position);
    if (buddy.handle)
        WriteBuddyDecimal(precision, clamped, &currentValue);
    return clamped;
}

int64_t KRWin32DialogItemDecimalSlider::OnCommand(int id, int code, LPARAM)
{
    if (id != buddyId || !buddy.handle || !IsEditChange(code))
        return 0;
    int length = 0;
    const double typed = GetValue(&length);
    // While typing, just an empty field is passed over. With a range of 0 to 10, typing 25 sets
    // and notifies 10 at once, and the text itself is corrected when the field is left.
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
        // Dragging gives whole numbers, so decimals typed before are lost: from 2.3 the thumb
        // moved to 4 puts 4 into the field.
        const int position = static_cast<int>(SendMessageW(controlHandle, TBM_GETPOS, 0, 0));
        if (buddy.handle)
            WriteBuddyDecimal(precision, position, &currentValue);
        Notify(0, position);
        return 1;
    }
    // Without an up-down companion its handle is null, and the first test keeps a null hwnd from
    // matching it.
    if (hwnd && hwnd == spinPlace.handle && message == WM_NOTIFY && lParam) {
        const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (change->hdr.code != UDN_DELTAPOS)
            return 1;
        const double before = currentValue;
        // The arrows step the field's number and not the thumb's: 2.3 with a delta of 1 becomes
        // 2.4. The thumb then follows through SetValue.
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
    : KRWin32DialogValueItem(controlId, 0, 0, layoutFlags, kFocusStays), value(value), minimum(minimum),
      maximum(maximum)
{
}

// No companions are bound, as the constructor passes 0 for both ids.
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
    // The bounds travel as 16-bit halves, unlike those of an up-down control.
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
    // Clamped here so that the stored value and the result agree with the bounds last set. Without
    // a control the argument comes back and nothing is stored.
    const int clamped = Clamp(newValue, minimum, maximum);
    value = clamped;
    SendMessageW(controlHandle, PBM_SETPOS, static_cast<WPARAM>(clamped), 0);
    return clamped;
}
