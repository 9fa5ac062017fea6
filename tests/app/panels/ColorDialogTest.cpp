/*
 * Drives the colour window through its own calls, its dialog controls and hand-made item
 * notifications, and checks the colours, sliders, gradation bars and settings file that result.
 * Each test opens a window on the fixture's main object and works mostly on the active colour,
 * which activeIndex picks from the two in colors. Sliders, picker, bars and selector all act on
 * that colour, so a test changes it at one of them and reads it back at another. Tests that supply
 * Color.dat put it in place before opening the window, because the settings are read at opening.
 */
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/panels/ColorDialog.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

using DialogPtr = PanelPtr<ColorDialog>;

class ColorDialogTest : public PanelTest {
protected:
    // Uses EXPECT because gtest's fatal assertions need a function that returns void. A caller
    // gets the pointer even when it is null, so it must stop with its own ASSERT_TRUE before using
    // it.
    DialogPtr OpenDialog()
    {
        DialogPtr dialog(ColorDialog::Open(&main));
        EXPECT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog && dialog->IsReady());
        return dialog;
    }

    // Types the number into the slider's edit field, so the change takes the dialog's input path
    // instead of being written to the slider item. The index picks one of three edit ids and must
    // be 0 to 2.
    static void Slide(ColorDialog& dialog, int slider, int value)
    {
        static const int kEdits[3] = {1068, 1080, 1084};
        TypeInto(dialog.GetDialogHandle(), kEdits[slider], std::to_wstring(value).c_str());
    }

    static int SliderValue(ColorDialog& dialog, int slider) { return dialog.GetSlider(slider)->GetValue(); }
};

// Builds a file image: 8 signature bytes, the version, then 4 bytes for each field. Eight fields
// give 8 + 4 + 8 * 4 = 44 bytes.
std::vector<uint8_t> ColorFile(uint32_t version, std::initializer_list<uint32_t> fields)
{
    std::vector<uint8_t> bytes = {'K', 'R', 'o', '2', 'C', 'O', 'l', 'o'};
    auto put = [&](uint32_t v) {
        // Low byte first, whatever the host's order: 0x80123456 becomes 56 34 12 80.
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    put(version);
    for (uint32_t v : fields)
        put(v);
    return bytes;
}

} // namespace

// "Color.dat" is 44 bytes; what is written reads back into another window.
TEST_F(ColorDialogTest, SettingsRoundTripInFortyFourBytes)
{
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    dialog->SetColor(0x80123456);
    dialog->activeIndex = 1;
    // The index was set directly, so the sliders are brought to the second colour by hand.
    dialog->UpdateSliders();
    dialog->SetColor(0xFF00FF00);
    dialog->SetSliderMode(1);
    dialog->GetGradation(1)->firstColor = 0xFF112233;
    ASSERT_TRUE(dialog->WriteSettings());
    const std::vector<uint8_t> bytes = ReadBytes(SettingsFile("Color.dat"));
    // The fields are the two colours, the active index, the slider mode, then the first and second
    // end of each gradation bar. Only one bar end was changed, so the other three still hold their
    // initial black or white.
    EXPECT_EQ(bytes, ColorFile(0, {0x80123456, 0xFF00FF00, 1, 1, 0xFF000000, 0xFFFFFFFF, 0xFF112233, 0xFFFFFFFF}));
    dialog.reset();

    DialogPtr reread = OpenDialog();
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->colors[0], 0x80123456u);
    EXPECT_EQ(reread->colors[1], 0xFF00FF00u);
    EXPECT_EQ(reread->activeIndex, 1);
    EXPECT_EQ(reread->GetSelector()->selected, 1);
    EXPECT_EQ(reread->GetSliderMode(), 1);
    // A maximum of 359 shows that the mode read from the file also reached the sliders, not just
    // the stored number.
    EXPECT_EQ(reread->GetSlider(0)->GetMaximum(), 359);
    EXPECT_EQ(SliderValue(*reread, 0), 120); // the active green's hue
    EXPECT_EQ(reread->GetGradation(1)->firstColor, 0xFF112233u);
}

// Each field is applied as read: a cut keeps what came before it, the rest stay initial; another
// version or a bad value stops the reading there.
TEST_F(ColorDialogTest, ACutOrBadFileKeepsTheFieldsReadBeforeIt)
{
    // Every value here differs from the window's initial one, so each field that was applied can
    // be told from one that was not.
    const std::vector<uint8_t> full =
        ColorFile(0, {0xFFAA0000, 0xFF00BB00, 1, 1, 0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404});
    ASSERT_EQ(full.size(), 44u);
    // The count of applied fields follows from the cut: 24 bytes are the 12-byte header and three
    // whole fields, while 18 bytes hold one field and half of the next, which is dropped.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        int applied;
    } rows[] = {
        {"whole", full, 8},
        {"cut after the active index", std::vector<uint8_t>(full.begin(), full.begin() + 24), 3},
        {"cut inside the second colour", std::vector<uint8_t>(full.begin(), full.begin() + 18), 1},
        {"cut inside the last colour", std::vector<uint8_t>(full.begin(), full.begin() + 43), 7},
        {"version 1", ColorFile(1, {0xFFAA0000, 0xFF00BB00, 1, 1, 0, 0, 0, 0}), 0},
        {"active index 2", ColorFile(0, {0xFFAA0000, 0xFF00BB00, 2, 1, 0, 0, 0, 0}), 2},
        {"slider mode 2", ColorFile(0, {0xFFAA0000, 0xFF00BB00, 1, 2, 0, 0, 0, 0}), 3},
    };
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The old window goes first and the new one opens only after the file is replaced, so that
        // it reads this row's bytes.
        dialog.reset();
        WriteBytes(SettingsFile("Color.dat"), row.bytes);
        dialog = OpenDialog();
        ASSERT_TRUE(dialog);
        // Field n, counted from 0, comes from the file when applied is greater than n. With
        // "active index 2" both colours are taken, but the index and all that follows stay
        // initial.
        EXPECT_EQ(dialog->colors[0], row.applied > 0 ? 0xFFAA0000u : 0xFF000000u);
        EXPECT_EQ(dialog->colors[1], row.applied > 1 ? 0xFF00BB00u : 0xFFFFFFFFu);
        EXPECT_EQ(dialog->activeIndex, row.applied > 2 ? 1 : 0);
        EXPECT_EQ(dialog->GetSliderMode(), row.applied > 3 ? 1 : 0);
        EXPECT_EQ(dialog->GetGradation(0)->firstColor, row.applied > 4 ? 0xFF010101u : 0xFF000000u);
        EXPECT_EQ(dialog->GetGradation(1)->secondColor, row.applied > 7 ? 0xFF040404u : 0xFFFFFFFFu);
        // Reads the same bytes once more by a direct call, to check that the return value is the
        // number of fields applied.
        const int read = ReadPrefix(row.bytes, row.bytes.size(), [&](KRFile& f) { return dialog->ReadSettingsFrom(f); });
        EXPECT_EQ(read, row.applied);
    }
}

// RGB sliders set one channel each; HSV sliders run 0..359, 0..255, 0..255 and take the other two
// channels from the colour's HSV, so a grey keeps hue 0. Slider and picker colours are opaque.
TEST_F(ColorDialogTest, SlidersEditTheActiveColourInTheirMode)
{
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    dialog->SetColor(0x80102030);
    Slide(*dialog, 0, 255);
    // Red goes from 0x10 to 0xFF and alpha from 0x80 to 0xFF, while green and blue keep 0x20 and
    // 0x30.
    EXPECT_EQ(dialog->colors[0], 0xFFFF2030u);
    EXPECT_EQ(SliderValue(*dialog, 1), 0x20);
    EXPECT_EQ(dialog->colors[1], 0xFFFFFFFFu);

    // Switches the mode by the button's click notification rather than SetSliderMode, so the
    // dialog's command handling is covered too.
    SendMessageW(dialog->GetDialogHandle(), WM_COMMAND, MAKEWPARAM(1127, BN_CLICKED), 0);
    ASSERT_EQ(dialog->GetSliderMode(), 1);
    EXPECT_EQ(dialog->GetSlider(0)->GetMaximum(), 359);
    EXPECT_EQ(dialog->GetSlider(1)->GetMaximum(), 255);
    EXPECT_EQ(dialog->GetSlider(2)->GetMaximum(), 255);
    wchar_t label[4] = {};
    GetDlgItemTextW(dialog->GetDialogHandle(), 1067, label, 4);
    EXPECT_STREQ(label, L"H");

    dialog->SetColor(0xFF808080);
    EXPECT_EQ(SliderValue(*dialog, 0), 0);
    // The grey 0x80 is hue 0, saturation 0, value 128; raising only the value to 255 gives white.
    Slide(*dialog, 2, 255);
    EXPECT_EQ(dialog->colors[0], 0xFFFFFFFFu); // still grey: hue 0, saturation 0
    EXPECT_EQ(dialog->GetPicker()->value, 255);
    Slide(*dialog, 1, 255);
    EXPECT_EQ(dialog->colors[0], 0xFFFF0000u); // saturated at hue 0
    EXPECT_EQ(SliderValue(*dialog, 0), 0);
    Slide(*dialog, 0, 240);
    EXPECT_EQ(dialog->colors[0], 0xFF0000FFu);
    EXPECT_EQ(dialog->GetPicker()->hue, 240);

    // SetColor keeps alpha; a pick in the HSV picker resets all three sliders to an opaque colour.
    dialog->SetColor(0x80123456);
    EXPECT_EQ(dialog->colors[0], 0x80123456u);
    // Writing the picker's fields changes no colour until the notification is sent. Hue 120 at
    // full saturation and value 128 is green 0x80, hence 0xFF008000.
    dialog->GetPicker()->hue = 120;
    dialog->GetPicker()->saturation = 255;
    dialog->GetPicker()->value = 128;
    EXPECT_TRUE(dialog->OnItemNotify(dialog->GetDialogHandle(), ColorDialog::kPickerId, 0, 0, 0, 0, 0));
    EXPECT_EQ(dialog->colors[0], 0xFF008000u);
    EXPECT_EQ(SliderValue(*dialog, 0), 120);
    EXPECT_EQ(SliderValue(*dialog, 1), 255);
    EXPECT_EQ(SliderValue(*dialog, 2), 128);
}

// The gradation bars give their colour to the active swatch and take it into an end on codes 1
// and 2; switching the active swatch in the selector brings the sliders to the other colour.
TEST_F(ColorDialogTest, GradationBarsAndTheSelectorWorkOnTheActiveColour)
{
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    HWND box = dialog->GetDialogHandle();
    dialog->SetColor(0xFF336699);
    EXPECT_TRUE(dialog->OnItemNotify(box, ColorDialog::kSecondGradationId, 1, 0, 0, 0, 0));
    EXPECT_EQ(dialog->GetGradation(1)->firstColor, 0xFF336699u);
    EXPECT_TRUE(dialog->OnItemNotify(box, ColorDialog::kFirstGradationId, 2, 0, 0, 0, 0));
    EXPECT_EQ(dialog->GetGradation(0)->secondColor, 0xFF336699u);
    // Code 0 passes the bar's colour in the next argument, and its alpha 0x7F is kept, unlike with
    // a slider.
    EXPECT_TRUE(dialog->OnItemNotify(box, ColorDialog::kFirstGradationId, 0, 0x7F010203, 0, 0, 0));
    EXPECT_EQ(dialog->colors[0], 0x7F010203u);

    dialog->GetSelector()->selected = 1;
    EXPECT_TRUE(dialog->OnItemNotify(box, ColorDialog::kSelectorId, 0, 1, 0, 0, 0));
    EXPECT_EQ(dialog->activeIndex, 1);
    // The second colour is still the initial white, so red reads 255 instead of the first colour's
    // 1.
    EXPECT_EQ(SliderValue(*dialog, 0), 255);
    // An id that the handler does not take, here that of a label, must be answered with false.
    EXPECT_FALSE(dialog->OnItemNotify(box, 1067, 0, 0, 0, 0, 0));
}

// The window is "カラー" at entry 2; shut-down writes "Color.dat" and the rectangle.
TEST_F(ColorDialogTest, OpensAtItsRectangleAndShutDownWritesBack)
{
    main.toolWindowVisible[2] = 1;
    DialogPtr dialog = OpenDialog();
    ASSERT_TRUE(dialog);
    wchar_t title[16] = {};
    GetWindowTextW(dialog->GetHandle(), title, 16);
    EXPECT_STREQ(title, L"カラー");
    RECT rect = {};
    GetWindowRect(dialog->GetHandle(), &rect);
    EXPECT_EQ(rect.left, main.toolWindowRects[2].left);
    EXPECT_EQ(rect.top, main.toolWindowRects[2].top);
    EXPECT_TRUE(IsWindowVisible(dialog->GetHandle()));

    // Moves the black's red to 255, so the file written at shut-down differs from the initial
    // settings.
    Slide(*dialog, 0, 255);
    // Clears the stored rectangle, so the values found after Destroy must have been written by it.
    main.toolWindowRects[2] = RECT{};
    dialog->Destroy(true);
    EXPECT_EQ(main.toolWindowRects[2].left, rect.left);
    EXPECT_EQ(main.toolWindowRects[2].right, rect.right);
    const std::vector<uint8_t> bytes = ReadBytes(SettingsFile("Color.dat"));
    ASSERT_EQ(bytes.size(), 44u);
    // Bytes 12 to 15 are the first colour, right after signature and version. The top byte is cast
    // to unsigned before the shift because 0xFF << 24 does not fit in an int.
    EXPECT_EQ(bytes[12] | bytes[13] << 8 | bytes[14] << 16 | uint32_t(bytes[15]) << 24, 0xFFFF0000u);
}
