#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "foundation/ui/KRWin32DialogUnits.h"
#include "tests/foundation/ui/DialogTestSupport.h"

namespace {

constexpr SIZE kUnits = {7, 13};

// The template's rectangles in dialog units (left, top, width, height), as the resource script has them.
const struct {
    int id;
    RECT units;
} kControls[] = {
    {TEST_UNITS_LABEL, {1, 2, 37, 10}}, {TEST_UNITS_CHECK, {1, 10, 66, 9}},   {TEST_UNITS_EDIT, {1, 19, 20, 11}},
    {TEST_UNITS_SPIN, {21, 19, 9, 11}}, {TEST_UNITS_LIST, {31, 19, 58, 100}}, {TEST_UNITS_PUSH, {1, 31, 18, 12}},
};

std::unique_ptr<KRWin32DialogWindowCreateInfo> UnitsInfo(int dialogId, SIZE units)
{
    auto info = DialogInfo(dialogId, false);
    info->baseUnits = units;
    return info;
}

// The text's extent in the control's own font.
SIZE TextExtent(HWND control)
{
    wchar_t text[64] = {};
    const int length = GetWindowTextW(control, text, 64);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT extent = {};
    DrawTextW(dc, text, length, &extent, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{extent.right, extent.bottom};
}

class KRWin32DialogUnitsTest : public DialogTest {};

} // namespace

// Whatever units the template's font gives, a dialog laid out at fixed units puts every control where
// those units put it, origin and extent rounded apart as the dialog manager rounds them: neighbours
// then meet without overlapping, and the dialog is as large as the units make the template.
TEST_F(KRWin32DialogUnitsTest, ControlsTakeTheirPlacesAtTheFixedUnitsWhateverTheFont)
{
    for (int dialogId : {TEST_UNITS_SMALL_FONT, TEST_UNITS_LARGE_FONT}) {
        SCOPED_TRACE(dialogId);
        TestDialog dialog;
        ASSERT_TRUE(Create(dialog, UnitsInfo(dialogId, kUnits)));
        HWND page = dialog.GetDialogHandle();
        const SIZE client = ClientSize(page);
        EXPECT_EQ(client.cx, MulDiv(106, kUnits.cx, 4));
        EXPECT_EQ(client.cy, MulDiv(45, kUnits.cy, 8));
        for (const auto& control : kControls) {
            SCOPED_TRACE(control.id);
            HWND handle = GetDlgItem(page, control.id);
            ASSERT_TRUE(handle);
            const RECT place = ControlRect(handle);
            const int left = MulDiv(control.units.left, kUnits.cx, 4);
            const int top = MulDiv(control.units.top, kUnits.cy, 8);
            EXPECT_EQ(place.left, left);
            EXPECT_EQ(place.top, top);
            EXPECT_EQ(place.right, left + MulDiv(control.units.right, kUnits.cx, 4));
            // A drop-down list's height is its font's; the template's height is the list's.
            if (control.id != TEST_UNITS_LIST)
                EXPECT_EQ(place.bottom, top + MulDiv(control.units.bottom, kUnits.cy, 8));
        }
        EXPECT_LE(ControlRect(GetDlgItem(page, TEST_UNITS_EDIT)).right,
                  ControlRect(GetDlgItem(page, TEST_UNITS_SPIN)).left);
        EXPECT_LE(ControlRect(GetDlgItem(page, TEST_UNITS_CHECK)).bottom,
                  ControlRect(GetDlgItem(page, TEST_UNITS_LIST)).top);
    }
}

// A font that needs more room than the units give (20 points where 7 x 13 pixel units hold about 9)
// gives way to a smaller one of the same face, in which the base units fit and every text shows; a
// font that fits stays the template's. The dialog and its controls keep working with the new font.
TEST_F(KRWin32DialogUnitsTest, AFontTooLargeForTheUnitsGivesWayToOneThatFits)
{
    const struct {
        int dialogId;
        bool keepsFont;
    } cases[] = {{TEST_UNITS_SMALL_FONT, true}, {TEST_UNITS_LARGE_FONT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialogId);
        TestDialog dialog;
        ASSERT_TRUE(Create(dialog, UnitsInfo(c.dialogId, kUnits)));
        HWND page = dialog.GetDialogHandle();
        const HFONT templateFont = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
        for (int id : {TEST_UNITS_LABEL, TEST_UNITS_CHECK, TEST_UNITS_PUSH}) {
            SCOPED_TRACE(id);
            HWND control = GetDlgItem(page, id);
            const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
            EXPECT_EQ(font == templateFont, c.keepsFont);
            const SIZE base = KRWin32DialogUnitFit::MeasureBaseUnits(font);
            EXPECT_GT(base.cx, 0);
            EXPECT_LE(base.cx, kUnits.cx);
            EXPECT_LE(base.cy, kUnits.cy);
            RECT client = {};
            GetClientRect(control, &client);
            const SIZE text = TextExtent(control);
            EXPECT_LE(text.cx, client.right) << "the text is cut";
            EXPECT_LE(text.cy, client.bottom) << "the text is cut";
        }
    }
}

// Without units the template's font decides the layout, as for every dialog that asks for none.
TEST_F(KRWin32DialogUnitsTest, WithoutUnitsTheTemplateFontDecides)
{
    TestDialog dialog;
    ASSERT_TRUE(Create(dialog, UnitsInfo(TEST_UNITS_LARGE_FONT, SIZE{0, 0})));
    HWND page = dialog.GetDialogHandle();
    RECT unit = {0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(page, &unit));
    EXPECT_EQ(ClientSize(page).cx, MulDiv(106, unit.right, 4));
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(GetDlgItem(page, TEST_UNITS_LABEL), WM_GETFONT, 0, 0)),
              reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0)));
}
