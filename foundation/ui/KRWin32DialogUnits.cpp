/*
 * Moves the controls of a template-made dialog to where fixed base units put them, then finds a
 * font that fits there. Apply reads the template's rectangles back from its resource, pairs them
 * by index with the dialog's child windows and places those at the scaled positions. FitFont has
 * to come after the controls hold their texts, because it measures them; MakeFittingFont then
 * steps the font height down until units and texts fit. The fitter keeps the font it made, and the
 * controls merely use its handle. A template that cannot be read or matched is traced and leaves
 * the layout as it was.
 */
#include "foundation/ui/KRWin32DialogUnits.h"

#include <cstring>
#include <vector>

#include "foundation/core/TraceLog.h"

namespace {

// The smallest font height tried: below it texts no longer read, and a cut text is the lesser fault.
constexpr int kSmallestFontHeight = 8;

// Walks the direct children from the top of the z-order down. In a freshly made dialog this is the
// template's order, which Apply relies on when it pairs by index.
std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

bool IsClass(HWND window, const wchar_t* name)
{
    // Window class names ignore case, and so does the comparison.
    wchar_t kind[32] = {};
    GetClassNameW(window, kind, 32);
    return lstrcmpiW(kind, name) == 0;
}

// A template's rectangles in dialog units: the dialog's extent and each control's, in the order the
// dialog manager creates the controls, with their ids.
struct TemplateLayout {
    SIZE extent = {};
    std::vector<RECT> places;
    std::vector<WORD> ids;
};

// Reads the template's layout from its resource, bounded by the resource's size at every step.
class TemplateReader {
public:
    TemplateReader(const BYTE* data, DWORD size) : data(data), size(size) {}

    // Goes through the plain or the extended template form field by field. After a false return
    // the layout may be partly filled and must be dropped.
    bool Read(TemplateLayout& layout)
    {
        WORD version = 0;
        WORD signature = 0;
        if (!Get(version) || !Get(signature))
            return false;
        // An extended template opens with these two words. In the plain form the same four bytes
        // belong to the style, so reading starts again at 0.
        const bool extended = version == 1 && signature == 0xFFFF;
        DWORD style = 0;
        WORD count = 0;
        at = 0;
        if (extended) {
            // Behind version, signature and the four-byte help id. Here the extended style
            // precedes the style; in the plain form it follows.
            at = 8;
            DWORD exStyle = 0;
            if (!Get(exStyle) || !Get(style))
                return false;
        } else {
            DWORD exStyle = 0;
            if (!Get(style) || !Get(exStyle))
                return false;
        }
        short rect[4] = {};
        // rect is x, y, width and height; the three fields after it are menu, class and title.
        if (!Get(count) || !Get(rect) || !SkipNameOrOrdinal() || !SkipNameOrOrdinal() || !SkipString())
            return false;
        layout.extent = SIZE{rect[2], rect[3]};
        if (style & (DS_SETFONT | DS_SHELLFONT)) {
            // Ahead of the face name stand the point size and, in the extended form, weight,
            // italic flag and character set: 2 or 6 bytes.
            if (!Skip(extended ? 6 : 2) || !SkipString())
                return false;
        }
        for (WORD i = 0; i < count; i++) {
            // Control records begin on four-byte boundaries: after a record ending at 38 the next
            // one starts at 40.
            at = (at + 3) & ~static_cast<DWORD>(3);
            DWORD id = 0;
            if (extended) {
                if (!Skip(12) || !Get(rect) || !Get(id))
                    return false;
            } else {
                WORD shortId = 0;
                if (!Skip(8) || !Get(rect) || !Get(shortId))
                    return false;
                id = shortId;
            }
            // The count of creation data bytes follows class and title; those bytes are passed
            // over to reach the next record.
            WORD extra = 0;
            if (!SkipNameOrOrdinal() || !SkipNameOrOrdinal() || !Get(extra) || !Skip(extra))
                return false;
            layout.places.push_back(RECT{rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]});
            layout.ids.push_back(static_cast<WORD>(id));
        }
        return true;
    }

private:
    template <class T> bool Get(T& value)
    {
        // at is compared first because the subtraction is unsigned and would wrap round to a huge
        // number.
        if (at > size || size - at < sizeof(T))
            return false;
        memcpy(&value, data + at, sizeof(T));
        at += sizeof(T);
        return true;
    }
    bool Skip(DWORD count)
    {
        if (at > size || size - at < count)
            return false;
        at += count;
        return true;
    }
    bool SkipString()
    {
        for (WORD c = 1; c != 0;) {
            if (!Get(c))
                return false;
        }
        return true;
    }
    // A string, or 0xFFFF and an ordinal.
    bool SkipNameOrOrdinal()
    {
        WORD first = 0;
        // Looks at the first word without moving on: SkipString must see it again, since for an
        // empty string it is already the terminator.
        if (at > size || size - at < 2)
            return false;
        memcpy(&first, data + at, 2);
        return first == 0xFFFF ? Skip(4) : SkipString();
    }

    const BYTE* data;
    DWORD size;
    DWORD at = 0;
};

bool ReadTemplateLayout(HINSTANCE instance, int templateId, TemplateLayout& layout)
{
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(templateId & 0xFFFF), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const BYTE* data = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
    return data && TemplateReader(data, SizeofResource(instance, found)).Read(layout);
}

// Placed as the dialog manager places a template rectangle: origin and extent rounded apart.
RECT ToPixels(const RECT& units, SIZE base)
{
    // With base width 6, x 7 gives 10.5, rounded to 11, and width 51 gives 77, so the right edge
    // is 88. Converting the edge 58 directly would give 87.
    const int left = MulDiv(units.left, base.cx, 4);
    const int top = MulDiv(units.top, base.cy, 8);
    return RECT{left, top, left + MulDiv(units.right - units.left, base.cx, 4),
                top + MulDiv(units.bottom - units.top, base.cy, 8)};
}

// The room a control leaves its text: a check box or radio button beside its square, a push
// button inside its edge, a left-aligned label all of it. Zero for controls showing no text.
SIZE TextRoomOf(HWND control, int averageWidth)
{
    RECT client = {};
    GetClientRect(control, &client);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    if (IsClass(control, L"Static"))
        return (style & SS_TYPEMASK) == SS_LEFT ? SIZE{client.right, client.bottom} : SIZE{};
    if (!IsClass(control, L"Button") || (style & (BS_BITMAP | BS_ICON)))
        return SIZE{};
    const LONG type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX || type == BS_OWNERDRAW)
        return SIZE{};
    const bool boxed = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON ||
                       type == BS_AUTORADIOBUTTON || type == BS_3STATE || type == BS_AUTO3STATE;
    // One average character stands for the gap beside the square: a client width of 100, a mark of
    // 15 and an average of 6 leave 79. A push-like box is drawn as a button and takes the room
    // below.
    if (boxed && !(style & BS_PUSHLIKE))
        return SIZE{client.right - GetSystemMetrics(SM_CXMENUCHECK) - averageWidth, client.bottom};
    return SIZE{client.right - 2 * (GetSystemMetrics(SM_CXEDGE) + 1), client.bottom};
}

// Whether every entry of the combo box shows whole beside its drop-down button in the selected font.
bool EntriesFit(HWND combo, HDC dc)
{
    COMBOBOXINFO info = {};
    info.cbSize = sizeof(info);
    if (!GetComboBoxInfo(combo, &info))
        return true;
    const int room = info.rcItem.right - info.rcItem.left - 2;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; i++) {
        wchar_t entry[256] = {};
        // CB_GETLBTEXT is given no buffer size, so an entry that would overrun the 256 characters
        // with its terminator is left unmeasured.
        if (SendMessageW(combo, CB_GETLBTEXTLEN, i, 0) >= 256)
            continue;
        const int length = static_cast<int>(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry)));
        SIZE extent = {};
        if (length > 0 && GetTextExtentPoint32W(dc, entry, length, &extent) && extent.cx > room)
            return false;
    }
    return true;
}

// Whether every text of the controls shows whole in the font.
bool TextsFit(const std::vector<HWND>& controls, HFONT font)
{
    HDC dc = GetDC(nullptr);
    // Without a device context nothing can be measured, and the texts count as fitting so that no
    // font is replaced.
    if (!dc)
        return true;
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    bool fit = true;
    for (HWND control : controls) {
        if (IsClass(control, L"ComboBox")) {
            if (!EntriesFit(control, dc))
                fit = false;
            continue;
        }
        const SIZE room = TextRoomOf(control, metrics.tmAveCharWidth);
        wchar_t text[256] = {};
        const int length = GetWindowTextW(control, text, 256);
        if ((room.cx == 0 && room.cy == 0) || length <= 0)
            continue;
        RECT extent = {};
        DrawTextW(dc, text, length, &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        if (extent.right > room.cx || extent.bottom > room.cy)
            fit = false;
    }
    // The caller may delete the font next, so it must not stay selected in a device context.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return fit;
}

} // namespace

KRWin32DialogUnitFit::~KRWin32DialogUnitFit()
{
    // WM_SETFONT does not hand the font over, so the controls will not delete it.
    if (font)
        DeleteObject(font);
}

SIZE KRWin32DialogUnitFit::MeasureBaseUnits(HFONT measured)
{
    static const wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    HDC dc = GetDC(nullptr);
    if (!dc)
        return SIZE{};
    HGDIOBJ old = SelectObject(dc, measured ? measured : GetStockObject(SYSTEM_FONT));
    SIZE letters = {};
    TEXTMETRICW metrics = {};
    const bool measuredOk = GetTextExtentPoint32W(dc, kLetters, 52, &letters) && GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (!measuredOk)
        return SIZE{};
    // Rounds half the average width of a letter pair: an extent of 338 gives 13 per pair, and (13
    // + 1) / 2 is 7.
    return SIZE{(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

// The face's height comes down a pixel at a time from the dialog font's: font heights and their
// base units do not scale in step.
bool KRWin32DialogUnitFit::MakeFittingFont(HWND dialog, SIZE units)
{
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    LOGFONTW logFont = {};
    if (!dialogFont || !GetObjectW(dialogFont, sizeof(logFont), &logFont)) {
        theTraceLog.Write("[KRWin32DialogUnitFit::MakeFittingFont]ダイアログのフォントが取得できない。\n");
        return false;
    }
    const std::vector<HWND> controls = ChildrenOf(dialog);
    // A negative lfHeight is a character height and a positive one a cell height. The number is
    // used either way, and the candidates are made with character heights.
    int height = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
    for (; height >= kSmallestFontHeight; height--) {
        logFont.lfHeight = -height;
        HFONT candidate = CreateFontIndirectW(&logFont);
        if (!candidate)
            continue;
        const SIZE base = MeasureBaseUnits(candidate);
        const bool unitsFit = base.cx > 0 && base.cx <= units.cx && base.cy <= units.cy;
        // The smallest height is accepted without a test, so the search ends with a font even
        // where texts are still cut. A dialog font already below that height never enters the
        // loop.
        if (height == kSmallestFontHeight || (unitsFit && TextsFit(controls, candidate))) {
            if (font)
                DeleteObject(font);
            font = candidate;
            return true;
        }
        DeleteObject(candidate);
    }
    return false;
}

bool KRWin32DialogUnitFit::Apply(HINSTANCE instance, int templateId, HWND dialog, SIZE units)
{
    if (!dialog || units.cx <= 0 || units.cy <= 0)
        return true;
    // 4 by 8 dialog units map to exactly the base units the dialog was made with.
    RECT unit = {0, 0, 4, 8};
    if (!MapDialogRect(dialog, &unit) || unit.right <= 0 || unit.bottom <= 0) {
        theTraceLog.Write("[KRWin32DialogUnitFit::Apply]ダイアログの基本単位が取得できない。\n");
        return false;
    }
    const SIZE from = {unit.right, unit.bottom};
    const std::vector<HWND> controls = ChildrenOf(dialog);
    if (from.cx != units.cx || from.cy != units.cy) {
        TemplateLayout layout;
        if (!ReadTemplateLayout(instance, templateId, layout) || layout.places.size() != controls.size()) {
            theTraceLog.Write("[KRWin32DialogUnitFit::Apply]テンプレートが読めない。リソースID=%d\n", templateId);
            return false;
        }
        // The ids are compared before anything is moved, so a mismatch cannot leave the dialog
        // half laid out. Both sides are cut to 16 bits, where an id of -1 reads as 0xFFFF.
        for (size_t i = 0; i < controls.size(); i++) {
            if (static_cast<WORD>(GetDlgCtrlID(controls[i])) != layout.ids[i]) {
                theTraceLog.Write("[KRWin32DialogUnitFit::Apply]コントロールの順序が違う。リソースID=%d\n", templateId);
                return false;
            }
        }
        RECT client = {};
        GetClientRect(dialog, &client);
        RECT outer = {};
        GetWindowRect(dialog, &outer);
        const RECT extent = ToPixels(RECT{0, 0, layout.extent.cx, layout.extent.cy}, units);
        // Keeps the frame's thickness: an outer width of 306 around a client width of 300 becomes
        // 286 for an extent of 280.
        SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left - client.right + extent.right,
                     outer.bottom - outer.top - client.bottom + extent.bottom,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        for (size_t i = 0; i < controls.size(); i++) {
            const RECT place = ToPixels(layout.places[i], units);
            SetWindowPos(controls[i], nullptr, place.left, place.top, place.right - place.left,
                         place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    return true;
}

// The font stays when it fits the units and every text shows in it, and when no smaller one can be
// made: cut texts are no reason to fail the window.
void KRWin32DialogUnitFit::FitFont(HWND dialog, SIZE units)
{
    if (!dialog || units.cx <= 0 || units.cy <= 0)
        return;
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
    const SIZE base = MeasureBaseUnits(dialogFont);
    const std::vector<HWND> controls = ChildrenOf(dialog);
    if ((base.cx <= units.cx && base.cy <= units.cy && TextsFit(controls, dialogFont)) ||
        !MakeFittingFont(dialog, units))
        return;
    // The dialog itself is not sent the font, so asking it with WM_GETFONT still answers the one
    // it was made with.
    for (HWND control : controls)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}
