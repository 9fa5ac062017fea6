/*
 * Keeps two ARGB colours and an active index in step with a selector, an HSV picker, three sliders
 * and two gradation bars. The inherited ColorWindow fields are the master state, and the selector
 * holds a copy that DrawSwatch refreshes. An edit arrives in OnItemNotify, is written to the
 * active colour, and is then passed on to the controls that did not cause it. PostCreate finds the
 * controls, sets the ready flag and loads the settings; PreDestroy saves them before it clears the
 * flag. Most methods do nothing while the flag is clear, so they rely on the control pointers
 * without checking them again.
 */
#include "app/panels/ColorDialog.h"

#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

constexpr char kColorTag[4] = {'C', 'O', 'l', 'o'};
constexpr uint32_t kColorVersion = 0;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int kLabelIds[3] = {1067, 1078, 1082};
constexpr int kHueMaximum = 359;

struct Hsv {
    int hue;
    int saturation;
    int value;
};

// KRRGBToHSV packs hue into bits 0-8, saturation into 9-16 and value into 17-24.
Hsv HsvOf(uint32_t colour)
{
    const uint32_t packed = KRRGBToHSV(colour);
    // Hue takes nine bits because its values run up to 359, which eight bits cannot hold; that is
    // why the other two fields start at bits 9 and 17.
    return Hsv{int(packed & 0x1FF), int((packed >> 9) & 0xFF), int((packed >> 17) & 0xFF)};
}

} // namespace

ColorDialog::ColorDialog(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

ColorDialog::~ColorDialog() = default;

// The frame takes the dialog's size; only the position comes from the stored rectangle.
ColorDialog* ColorDialog::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemColorSelector(kSelectorId, kBlack, kWhite, 0),
        new KRWin32DialogItemHSVColorPicker(kPickerId, 0, 0, 0),
        new KRWin32DialogItemSlider(kFirstSliderId, 255, 0, 255, 1068, 1069),
        new KRWin32DialogItemSlider(kSecondSliderId, 255, 0, 255, 1080, 1081),
        new KRWin32DialogItemSlider(kThirdSliderId, 255, 0, 255, 1084, 1085),
        new KRWin32DialogItemAutoRadioButton(kModeRadioId, 1127, 0),
        new KRWin32DialogItemGradationColorPicker(kFirstGradationId, kBlack, kWhite),
        new KRWin32DialogItemGradationColorPicker(kSecondGradationId, kBlack, kWhite),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, false, int(sizeof(items) / sizeof(items[0])), items);
    PlaceToolWindow(info, main, kToolWindowIndex, L"カラー", WS_POPUP | WS_CAPTION);
    ColorDialog* dialog = new ColorDialog(main->GetInstance());
    // Must be set before the window is created, because PostCreate builds the settings path from
    // it.
    dialog->mainWindow = main;
    if (!dialog->CreateAndShow(&info)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

bool ColorDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    modeRadio = FindItemAs<KRWin32DialogItemAutoRadioButton>(kModeRadioId);
    selector = FindItemAs<KRWin32DialogItemColorSelector>(kSelectorId);
    sliders[0] = FindItemAs<KRWin32DialogItemSlider>(kFirstSliderId);
    sliders[1] = FindItemAs<KRWin32DialogItemSlider>(kSecondSliderId);
    sliders[2] = FindItemAs<KRWin32DialogItemSlider>(kThirdSliderId);
    picker = FindItemAs<KRWin32DialogItemHSVColorPicker>(kPickerId);
    gradations[0] = FindItemAs<KRWin32DialogItemGradationColorPicker>(kFirstGradationId);
    gradations[1] = FindItemAs<KRWin32DialogItemGradationColorPicker>(kSecondGradationId);
    // One missing control fails the whole creation, since the other methods use these pointers
    // unchecked once ready is set.
    if (!modeRadio || !selector || !sliders[0] || !sliders[1] || !sliders[2] || !picker || !gradations[0] ||
        !gradations[1])
        return false;
    // Set before the calls below, which would all return early while it is 0.
    ready = 1;
    settingsPath = (mainWindow ? mainWindow->settingsDirectory : KRString("")) + "Color.dat";
    ShowActiveColor();
    ReadSettings();
    // ReadSettings may have changed the radio button alone, or nothing at all. This last step
    // brings the labels, the first slider's range, the slider values and the picker into line with
    // whatever mode and colour now hold.
    SetSliderMode(modeRadio->GetSelection());
    return true;
}

// The rectangle goes back to the main window for "Window.dat" before the frame goes.
void ColorDialog::PreDestroy()
{
    // Has to run while ready is still set and the controls still exist: the slider mode and the
    // gradation colours are read from the controls themselves.
    WriteSettings();
    StoreToolWindowRect(mainWindow, handle, kToolWindowIndex);
    KRWin32DialogWindow::PreDestroy();
    ready = 0;
}

// The active swatch lies over the other one, so redrawing it alone keeps the overlap right.
void ColorDialog::ShowActiveColor()
{
    DrawSwatch(activeIndex == 1 ? 1 : 0);
}

// Callers that wrote a colour or flipped the active index themselves come here to show it.
void ColorDialog::DrawSwatch(int index)
{
    if (!ready || index < 0 || index > 1)
        return;
    // The field is public and other code may write it, so anything but 1 counts as 0 before it is
    // used as an index.
    activeIndex = activeIndex == 1 ? 1 : 0;
    selector->colors[0] = colors[0];
    selector->colors[1] = colors[1];
    selector->selected = activeIndex;
    selector->DrawSwatch(index);
    selector->Redraw();
}

void ColorDialog::SetColor(uint32_t colour)
{
    if (!ready)
        return;
    colors[activeIndex == 1 ? 1 : 0] = colour;
    ShowActiveColor();
    UpdateControls();
}

void ColorDialog::SetPickerFrom(uint32_t colour)
{
    const Hsv hsv = HsvOf(colour);
    // Nine bits can carry up to 511, so the remainder keeps the hue within 0 to 359; 360 becomes
    // 0.
    picker->SetHSV(hsv.hue % 360, hsv.saturation, hsv.value);
}

void ColorDialog::UpdateControls()
{
    if (!ready)
        return;
    SetPickerFrom(colors[activeIndex == 1 ? 1 : 0]);
    UpdateSliders();
}

void ColorDialog::UpdateSliders()
{
    if (!ready)
        return;
    const uint32_t colour = colors[activeIndex == 1 ? 1 : 0];
    const int mode = GetSliderMode();
    int values[3];
    // In RGB mode 0xFF336699 gives the sliders 51, 102 and 153. Alpha has no slider and is dropped
    // here.
    if (mode == 0) {
        values[0] = int((colour >> 16) & 0xFF);
        values[1] = int((colour >> 8) & 0xFF);
        values[2] = int(colour & 0xFF);
    } else if (mode == 1) {
        const Hsv hsv = HsvOf(colour);
        values[0] = hsv.hue;
        values[1] = hsv.saturation;
        values[2] = hsv.value;
    } else {
        return;
    }
    for (int i = 0; i < 3; i++)
        sliders[i]->SetValue(values[i]);
}

int ColorDialog::GetSliderMode() const
{
    // Answers RGB until PostCreate has found the radio button.
    return modeRadio ? modeRadio->GetSelection() : 0;
}

void ColorDialog::SetLabels(int mode)
{
    static const wchar_t* const kLabels[2][3] = {{L"R", L"G", L"B"}, {L"H", L"S", L"V"}};
    for (int i = 0; i < 3; i++)
        SetDlgItemTextW(dialogHandle, kLabelIds[i], kLabels[mode][i]);
}

void ColorDialog::SetSliderMode(int mode)
{
    // The mode also indexes the label table, so a value outside 0 and 1 must not get past this
    // point.
    if (!ready || mode < 0 || mode > 1)
        return;
    modeRadio->SetSelection(mode);
    SetLabels(mode);
    // Only the first slider changes its range, to 359 for hue; the other two run from 0 to 255 in
    // both modes. The range is set before UpdateControls so that the new value meets the range it
    // belongs to.
    sliders[0]->SetRange(0, mode == 0 ? 255 : kHueMaximum, false);
    UpdateControls();
}

// Slider colours are opaque whatever the active colour's alpha was. The sliders themselves are left
// alone: in HSV mode resetting them from the new colour would move the others on greys and blacks.
void ColorDialog::SetChannels(int first, int second, int third)
{
    if (!ready)
        return;
    const int index = activeIndex == 1 ? 1 : 0;
    uint32_t colour = colors[index];
    if (GetSliderMode() == 0) {
        // A negative argument keeps that channel of the stored colour. With 0x80336699 active,
        // SetChannels(-1, 0, -1) gives 0xFF330099: green is replaced, red and blue stay, and alpha
        // becomes opaque.
        const uint32_t red = first >= 0 ? uint32_t(first) & 0xFF : (colour >> 16) & 0xFF;
        const uint32_t green = second >= 0 ? uint32_t(second) & 0xFF : (colour >> 8) & 0xFF;
        const uint32_t blue = third >= 0 ? uint32_t(third) & 0xFF : colour & 0xFF;
        colour = 0xFF000000u | red << 16 | green << 8 | blue;
    } else {
        // The channels that did not move are derived from the stored colour, not from the
        // positions of their sliders.
        const Hsv hsv = HsvOf(colour);
        colour = KRHSVToRGB(first >= 0 ? first : hsv.hue, second >= 0 ? second : hsv.saturation,
                            third >= 0 ? third : hsv.value);
    }
    colors[index] = colour;
    ShowActiveColor();
    SetPickerFrom(colour);
}

void ColorDialog::StoreGradationEnd(KRWin32DialogItemGradationColorPicker* bar, int end, uint32_t colour)
{
    // Either end changes the whole gradient, so both branches redraw it together with the swatch
    // of the end that was set.
    if (end == 0) {
        bar->firstColor = colour;
        bar->DrawSwatch(0, colour);
        bar->DrawGradient();
    } else {
        bar->secondColor = colour;
        bar->DrawGradient();
        bar->DrawSwatch(bar->secondSwatchPosition, colour);
    }
    bar->Redraw();
}

bool ColorDialog::OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t, int64_t)
{
    if (!ready)
        return false;
    // Code 0 reports a change in the control. The ids handled here answer true for other codes as
    // well, even when nothing is done; unknown ids answer false.
    switch (itemId) {
    case kFirstSliderId:
        if (code == 0)
            SetChannels(int(value1), -1, -1);
        return true;
    case kSecondSliderId:
        if (code == 0)
            SetChannels(-1, int(value1), -1);
        return true;
    case kThirdSliderId:
        if (code == 0)
            SetChannels(-1, -1, int(value1));
        return true;
    case kPickerId:
        if (code == 0) {
            // The picker is the source here, so only the swatch and the sliders follow. Going
            // through SetColor would also set the picker again from the rounded RGB colour.
            colors[activeIndex == 1 ? 1 : 0] = KRHSVToRGB(picker->hue, picker->saturation, picker->value);
            ShowActiveColor();
            UpdateSliders();
        }
        return true;
    case kSelectorId:
        // The user switched the active swatch in the selector: take its choice before showing it.
        if (code == 0) {
            activeIndex = selector->selected == 1 ? 1 : 0;
            UpdateControls();
        }
        return true;
    case kModeRadioId:
        if (code == 0)
            SetSliderMode(int(value1));
        return true;
    case kFirstGradationId:
    case kSecondGradationId: {
        KRWin32DialogItemGradationColorPicker* bar = gradations[itemId == kFirstGradationId ? 0 : 1];
        // A pick from a bar carries its colour in value1 and becomes the active colour. Codes 1
        // and 2 go the other way and store the active colour as the bar's first or second end.
        if (code == 0)
            SetColor(uint32_t(value1));
        else if (code == 1 || code == 2)
            StoreGradationEnd(bar, code - 1, colors[activeIndex == 1 ? 1 : 0]);
        return true;
    }
    default:
        return false;
    }
}

bool ColorDialog::ReadSettings()
{
    if (!ready)
        return false;
    SettingsFilePtr file(KRWin32OpenFile(settingsPath.GetData(), 0));
    // False also covers a partly read file, whose leading fields have been applied all the same.
    // PostCreate ignores the result, so a missing file simply leaves the defaults.
    return file && ReadSettingsFrom(*file) == kSettingsFieldCount;
}

// Each value is applied as soon as it is read, so a cut file keeps what came before the cut.
int ColorDialog::ReadSettingsFrom(KRFile& file)
{
    if (!ready)
        return 0;
    uint32_t version = 0;
    if (!ReadSettingsHeader(file, kColorTag, &version) || version != kColorVersion)
        return 0;
    int applied = 0;
    for (int i = 0; i < 2; i++) {
        uint32_t colour = 0;
        if (file.Read(&colour, 4) != 4)
            return applied;
        colors[i] = colour;
        selector->colors[i] = colour;
        applied++;
    }
    // An index other than 0 or 1 ends the reading with a count of 2: the colours stay, and the
    // later fields are not looked at.
    const int32_t index = file.ReadInt32(-1);
    if (!file.ok || index < 0 || index > 1)
        return applied;
    activeIndex = index;
    selector->selected = index;
    // The inactive swatch is drawn first because the active one overlaps it.
    selector->DrawSwatch(1 - index);
    selector->DrawSwatch(index);
    selector->Redraw();
    applied++;
    const int32_t mode = file.ReadInt32(-1);
    if (!file.ok || mode < 0 || mode > 1)
        return applied;
    // Only the button is set here. Labels, range and slider values stay as they were until
    // SetSliderMode runs, so a caller other than PostCreate has to call it too.
    modeRadio->SetSelection(mode);
    applied++;
    // A complete file counts two colours, the index, the mode and two ends for each of two bars: 2
    // + 1 + 1 + 4 = 8, which is kSettingsFieldCount.
    for (KRWin32DialogItemGradationColorPicker* bar : gradations) {
        for (int end = 0; end < 2; end++) {
            uint32_t colour = 0;
            if (file.Read(&colour, 4) != 4)
                return applied;
            StoreGradationEnd(bar, end, colour);
            applied++;
        }
    }
    return applied;
}

bool ColorDialog::WriteSettings()
{
    if (!ready)
        return false;
    return ReplaceSettingsFile(settingsPath, [this](KRFile& out) { return WriteSettingsTo(out); });
}

bool ColorDialog::WriteSettingsTo(KRFile& out)
{
    if (!ready)
        return false;
    if (!WriteSettingsHeader(out, kColorTag, kColorVersion))
        return false;
    // The order and the four-byte size must match ReadSettingsFrom, which has no field names to go
    // by. The index is reduced to 0 or 1 because the reader stops at anything else.
    const uint32_t values[] = {colors[0],
                               colors[1],
                               uint32_t(activeIndex == 1 ? 1 : 0),
                               uint32_t(GetSliderMode()),
                               gradations[0]->firstColor,
                               gradations[0]->secondColor,
                               gradations[1]->firstColor,
                               gradations[1]->secondColor};
    for (uint32_t value : values) {
        if (!out.WriteUInt32(value))
            return false;
    }
    return true;
}
