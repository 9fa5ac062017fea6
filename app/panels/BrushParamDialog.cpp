/*
 * Builds the brush settings tool window and moves brush values between its controls and the stored
 * brushes. User edits arrive in OnItemNotify, which keeps minimum and full values consistent and
 * refreshes the preview. Values stay in the controls until StoreControls copies them into the
 * record of the current kind; SaveBrushSlot then copies that record into the current slot. Loading
 * runs the other way, from slot to kind record, then SetKind for ranges and visibility, then
 * LoadControls for values. The ready flag guards access to the controls: PostCreate sets it once
 * all are bound, and PreDestroy clears it before the base removes them.
 */
#include "app/panels/BrushParamDialog.h"

#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32SysColors.h"
#include "foundation/imaging/KRBitmapObject.h"
#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

// Labels that follow the kind: the angle's, the angle jitter's or scale's, and the blur's.
constexpr int kAngleLabelId = 1338;
constexpr int kJitterScaleLabelId = 1337;
constexpr int kBlurLabelId = 1340;
// One bitmap per slot button, in slot order, so the length has to agree with kSlotCount and with
// the 4 passed in Open.
constexpr int kSlotBitmaps[4] = {153, 154, 155, 156};
// Only two of the three kinds have a button: index 0 stands for kind 1 and index 1 for kind 2.
// Kind 0 is shown as no selection, -1.
constexpr int kKindBitmaps[2] = {168, 169};
constexpr double kSmallestSize = 0.2;
constexpr double kSizeSlack = 1e-6; // the controls keep one decimal; floats must not miss 0.2 by a hair

bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

DialogItemBrushImage::~DialogItemBrushImage() = default;

// A plain disc or picture is stamped at its own size; soft, tiled and picture tips go through the
// scaled stamp, which works in tenths of a pixel.
void DialogItemBrushImage::Draw(BrushTip* tip)
{
    if (!tip || !frameBuffer)
        return;
    KRWin32InitSysColors();
    const int width = frameWidth;
    const int height = frameHeight;
    frameBuffer->Clear(KRWin32SysColors[0]);
    auto* pixels = static_cast<uint32_t*>(frameBuffer->GetBits());
    // Rows are stepped by the buffer's own width, which is asked for separately from the frame's
    // width.
    const int stride = frameBuffer->GetWidth();
    // The fine stamp takes its centre in tenths too, so half the width becomes width * 5: a
    // 60-pixel frame gives 300, which is pixel 30, and a size of 16.0 is passed as 160.
    if (!tip->isPicture && !tip->texture && !tip->smooth)
        tip->DrawPreview(pixels, stride, height, width / 2, height / 2);
    else
        tip->DrawPreviewFine(pixels, stride, height, width * 5, height * 5, int32_t(tip->size * 10.0f));
    // The border is drawn after the stamp, so a tip larger than the control does not cover it.
    frameBuffer->DrawFrame(0, 0, width - 1, height - 1, KRWin32SysColors[5]);
    Redraw();
}

BrushParamDialog* BrushParamDialog::Open(MainWindow* main)
{
    if (!main)
        return nullptr;
    // The start values match the defaults FillFromPanel gives while the controls are not bound,
    // such as size 16, interval 20 and density 100. The ranges here are for the non-pattern kinds;
    // SetKind changes them later.
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemDecimalSlider(kSizeId, 1056, 16.0, kSmallestSize, 100.0, 1000),
        new KRWin32DialogItemDecimalSlider(kMinSizeId, 1156, 0.0, 0.0, 100.0, 1157),
        new KRWin32DialogItemSlider(kSizeJitterId, 0, 0, 100, 1177, 1178),
        new KRWin32DialogItemSlider(kIntervalId, 20, 1, 400, 1138, 1002),
        new KRWin32DialogItemSlider(kDensityId, 100, 1, 100, 1061, 1060),
        new KRWin32DialogItemSlider(kMinDensityId, 0, 0, 100, 1159, 1160),
        new KRWin32DialogItemSlider(kBlurId, 0, 0, 100, 1165, 1166),
        new KRWin32DialogItemSlider(kAngleId, 0, -180, 180, 1192, 1193),
        new KRWin32DialogItemSlider(kJitterScaleId, 0, 0, 180, 1195, 1196),
        new KRWin32DialogItemCheckBox(kRotateId, false),
        new KRWin32DialogItemBitmapCheckBox(kPressureSizeId, 157, true),
        new KRWin32DialogItemBitmapCheckBox(kPressureDensityId, 158, true),
        new KRWin32DialogItemBitmapCheckBox(kOverlapId, 167, true),
        new KRWin32DialogItemBitmapCheckBox(kSoftEdgeId, 164, true),
        new KRWin32DialogItemBitmapAutoRadioButton(kSlotRadioId, 1036, 4, kSlotBitmaps, 0),
        new KRWin32DialogItemBitmapAutoRadioButton(kKindRadioId, 1200, 2, kKindBitmaps, -1, true),
        new KRWin32DialogItemBitmapButton(kRegisterId, 174),
        new DialogItemBrushImage(kPreviewId),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, false, int(sizeof(items) / sizeof(items[0])), items);
    PlaceToolWindow(info, main, kToolWindowIndex, L"ブラシ設定", WS_POPUP | WS_CAPTION);
    auto* dialog = new BrushParamDialog(main->GetInstance());
    // PostCreate takes the settings directory from this pointer, so it is set before the window is
    // created.
    dialog->mainWindow = main;
    if (!dialog->CreateAndShow(&info)) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

bool BrushParamDialog::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    sizeSlider = FindItemAs<KRWin32DialogItemDecimalSlider>(kSizeId);
    minSizeSlider = FindItemAs<KRWin32DialogItemDecimalSlider>(kMinSizeId);
    sizeJitterSlider = FindItemAs<KRWin32DialogItemSlider>(kSizeJitterId);
    intervalSlider = FindItemAs<KRWin32DialogItemSlider>(kIntervalId);
    densitySlider = FindItemAs<KRWin32DialogItemSlider>(kDensityId);
    minDensitySlider = FindItemAs<KRWin32DialogItemSlider>(kMinDensityId);
    blurSlider = FindItemAs<KRWin32DialogItemSlider>(kBlurId);
    angleSlider = FindItemAs<KRWin32DialogItemSlider>(kAngleId);
    jitterScaleSlider = FindItemAs<KRWin32DialogItemSlider>(kJitterScaleId);
    rotateBox = FindItemAs<KRWin32DialogItemCheckBox>(kRotateId);
    pressureSizeBox = FindItemAs<KRWin32DialogItemCheckBox>(kPressureSizeId);
    pressureDensityBox = FindItemAs<KRWin32DialogItemCheckBox>(kPressureDensityId);
    overlapBox = FindItemAs<KRWin32DialogItemCheckBox>(kOverlapId);
    softEdgeBox = FindItemAs<KRWin32DialogItemCheckBox>(kSoftEdgeId);
    slotRadio = FindItemAs<KRWin32DialogItemAutoRadioButton>(kSlotRadioId);
    kindRadio = FindItemAs<KRWin32DialogItemAutoRadioButton>(kKindRadioId);
    preview = FindItemAs<DialogItemBrushImage>(kPreviewId);
    // No pointer to the register button is kept, since OnCommand knows it by id alone; only its
    // presence is checked.
    const bool registerBound = FindItem(kRegisterId) != nullptr;
    // One missing control fails the whole creation with ready still 0, so code that has passed a
    // ready check can use the pointers without testing each one.
    if (!sizeSlider || !minSizeSlider || !sizeJitterSlider || !intervalSlider || !densitySlider || !minDensitySlider ||
        !blurSlider || !angleSlider || !jitterScaleSlider || !rotateBox || !pressureSizeBox || !pressureDensityBox ||
        !overlapBox || !softEdgeBox || !slotRadio || !kindRadio || !preview || !registerBound)
        return false;
    // Has to come before LoadSettings: LoadBrushSlot, SetKind and LoadControls stop early while
    // ready is 0, and the panel would keep its start values.
    ready = 1;
    settingsPath = (mainWindow ? mainWindow->settingsDirectory : KRString("")) + "BrushParam.dat";
    LoadSettings();
    return true;
}

// The rectangle goes back to the main window for "Window.dat"; the controls go with the base, so
// nothing may read them afterwards.
void BrushParamDialog::PreDestroy()
{
    // Saving comes first because it reads the sliders through SaveBrushSlot and StoreControls,
    // which need the controls alive and ready still set.
    WriteSettings();
    StoreToolWindowRect(mainWindow, handle, kToolWindowIndex);
    // Each entry holds one reference. Clearing the pointers keeps the destructor, which walks the
    // same list, from releasing them a second time.
    for (KRBitmapObject*& picture : recentPatterns) {
        if (picture)
            picture->Release();
        picture = nullptr;
    }
    ready = 0;
    KRWin32DialogWindow::PreDestroy();
}

// The panel's values, or the defaults of a brush while the controls are not bound.
void BrushParamDialog::FillFromPanel(BrushObject& brush)
{
    // Kind, picture and texture id are not touched on either path; the caller sets them.
    if (!ready) {
        brush.minSize = 0.0f;
        brush.size = 16.0f;
        brush.sizeJitter = 0;
        brush.minDensity = 0;
        brush.density = 100;
        brush.interval = 20;
        brush.pressureSize = brush.pressureDensity = brush.buildUp = brush.smooth = 1;
        brush.blur = brush.angle = brush.angleJitter = brush.textureScale = 0;
        brush.followDirection = 0;
        return;
    }
    brush.minSize = float(minSizeSlider->GetCurrentValue());
    brush.size = float(sizeSlider->GetCurrentValue());
    brush.sizeJitter = sizeJitterSlider->GetValue();
    brush.minDensity = minDensitySlider->GetValue();
    brush.density = densitySlider->GetValue();
    brush.interval = intervalSlider->GetValue();
    brush.pressureSize = pressureSizeBox->GetCheck() ? 1 : 0;
    brush.pressureDensity = pressureDensityBox->GetCheck() ? 1 : 0;
    brush.buildUp = overlapBox->GetCheck() ? 1 : 0;
    brush.smooth = softEdgeBox->GetCheck() ? 1 : 0;
    brush.blur = blurSlider->GetValue();
    brush.angle = angleSlider->GetValue();
    // One slider serves two fields, so the kind decides which of them receives it and the other
    // becomes 0. With the slider at -40, a tile gets textureScale -40 and angleJitter 0.
    brush.angleJitter = currentKind == kBrushPattern ? jitterScaleSlider->GetValue() : 0;
    brush.followDirection = currentKind == kBrushPattern && rotateBox->GetCheck() ? 1 : 0;
    brush.textureScale = currentKind == kBrushTile ? jitterScaleSlider->GetValue() : 0;
}

// Has to run before currentKind changes, or the old kind's values would land in the new kind's
// record.
void BrushParamDialog::StoreControls()
{
    if (!ready || currentKind < 0 || currentKind >= kKindCount)
        return;
    FillFromPanel(kindRecords[currentKind]);
}

// The limits match the ranges SetKind gives the size slider. Only the lower limit of the
// non-pattern kinds has slack.
bool BrushParamDialog::InSizeRange(double value) const
{
    if (currentKind == kBrushPattern)
        return value >= 1.0 && value <= 200.0;
    return value >= kSmallestSize - kSizeSlack && value <= 100.0;
}

// A value outside the range is ignored, not clamped: 150 is taken for a pattern and dropped for
// the other kinds. The minimum is not lowered here; OnItemNotify does that when the user moves the
// slider.
void BrushParamDialog::SetSize(float value, bool redraw)
{
    if (!ready || !InSizeRange(value))
        return;
    sizeSlider->SetValue(value);
    if (redraw)
        RedrawPreview();
}

void BrushParamDialog::SetMinSize(float value, bool redraw)
{
    if (!ready)
        return;
    const bool inRange =
        currentKind == kBrushPattern ? value >= 1.0f && value <= 200.0f : value >= 0.0f && value <= 100.0f;
    if (!inRange)
        return;
    minSizeSlider->SetValue(value);
    // The size is raised to keep it at or above the minimum: a minimum of 30 over a size of 20
    // makes both 30. The inner call does not redraw, so there is one redraw at most.
    if (value > sizeSlider->GetCurrentValue())
        SetSize(value, false);
    if (redraw)
        RedrawPreview();
}

void BrushParamDialog::SetDensity(int value, bool redraw)
{
    if (!ready || !InRange(value, 1, 100))
        return;
    densitySlider->SetValue(value);
    if (redraw)
        RedrawPreview();
}

// Raises the density when the new minimum exceeds it, so 70 over a density of 40 makes both 70. A
// minimum of 0 is allowed although the density itself starts at 1.
void BrushParamDialog::SetMinDensity(int value, bool redraw)
{
    if (!ready || !InRange(value, 0, 100))
        return;
    minDensitySlider->SetValue(value);
    if (value > densitySlider->GetValue())
        SetDensity(value, false);
    if (redraw)
        RedrawPreview();
}

// A label absent from the dialog is skipped. SW_SHOWNA shows it without activating it.
void BrushParamDialog::ShowLabel(int id, bool show)
{
    if (HWND label = GetDlgItem(dialogHandle, id))
        ShowWindow(label, show ? SW_SHOWNA : SW_HIDE);
}

// Replaces the panel's values with the record of the new kind and does not save the old ones. A
// caller that wants to keep them calls StoreControls first, as the kind buttons do.
void BrushParamDialog::SetKind(int kind)
{
    if (!ready || kind < 0 || kind >= kKindCount)
        return;
    currentKind = kind;
    if (kind != kBrushCircle)
        lastPatternKind = kind;
    const bool pattern = kind == kBrushPattern;
    // Ranges are set before LoadControls fills in values, so that a pattern size such as 150 fits
    // the slider when it arrives.
    sizeSlider->SetRange(pattern ? 1.0 : kSmallestSize, pattern ? 200.0 : 100.0, true);
    minSizeSlider->SetRange(0.0, pattern ? 200.0 : 100.0, true);
    const bool picture = kind != kBrushCircle;
    angleSlider->Show(picture);
    ShowLabel(kAngleLabelId, picture);
    jitterScaleSlider->Show(picture);
    ShowLabel(kJitterScaleLabelId, picture);
    rotateBox->Show(pattern);
    // The shared slider gets its range and label from the kind. The remaining kind hides it, so
    // its old range can stay.
    if (pattern) {
        jitterScaleSlider->SetRange(0, 180, true);
        SetDlgItemTextW(dialogHandle, kJitterScaleLabelId, L"角度揺らぎ");
    } else if (kind == kBrushTile) {
        jitterScaleSlider->SetRange(-100, 100, true);
        SetDlgItemTextW(dialogHandle, kJitterScaleLabelId, L"スケール");
    }
    LoadControls();
}

// Values outside a control's range leave the control as it was.
void BrushParamDialog::LoadControls()
{
    if (!ready || currentKind < 0 || currentKind >= kKindCount)
        return;
    const BrushObject& record = kindRecords[currentKind];
    SetMinSize(record.minSize, false);
    if (InSizeRange(record.size))
        sizeSlider->SetValue(record.size);
    if (InRange(record.sizeJitter, 0, 100))
        sizeJitterSlider->SetValue(record.sizeJitter);
    if (InRange(record.density, 1, 100))
        densitySlider->SetValue(record.density);
    if (InRange(record.interval, 1, 400))
        intervalSlider->SetValue(record.interval);
    if (InRange(record.blur, 0, 100))
        blurSlider->SetValue(record.blur);
    if (InRange(record.angle, -180, 180))
        angleSlider->SetValue(record.angle);
    // Follows the density so that a higher minimum can lift it: a record with density 30 and
    // minimum 50 ends with both at 50.
    SetMinDensity(record.minDensity, false);
    pressureSizeBox->SetCheck(record.pressureSize != 0);
    pressureDensityBox->SetCheck(record.pressureDensity != 0);
    overlapBox->SetCheck(record.buildUp != 0);
    softEdgeBox->SetCheck(record.smooth != 0);
    if (currentKind == kBrushPattern) {
        if (InRange(record.angleJitter, 0, 180))
            jitterScaleSlider->SetValue(record.angleJitter);
        rotateBox->SetCheck(record.followDirection != 0);
    } else if (currentKind == kBrushTile && InRange(record.textureScale, -100, 100)) {
        jitterScaleSlider->SetValue(record.textureScale);
    }
    minDensitySlider->Enable(record.pressureDensity != 0);
    UpdateEnables(false);
    // Pattern and tile share one picture, so switching between them keeps it. The record is itself
    // one of the two entries written here, so its picture and id are read out before the loop.
    if (currentKind != kBrushCircle) {
        KRBitmapObject* picture = record.picture;
        const uint32_t id = record.textureId;
        for (int kind : {int(kBrushPattern), int(kBrushTile)}) {
            kindRecords[kind].SetPicture(picture);
            kindRecords[kind].textureId = id;
        }
    }
    RedrawPreview();
}

void BrushParamDialog::UpdateEnables(bool redraw)
{
    if (!ready)
        return;
    const bool soft = softEdgeBox->GetCheck();
    // A hard-edged disc keeps a fixed size, so its size pressure, minimum size and size jitter
    // controls are disabled. A soft edge, or either picture kind, enables them.
    const bool sized = soft || currentKind != kBrushCircle;
    pressureSizeBox->Enable(sized);
    minSizeSlider->Enable(sized);
    sizeJitterSlider->Enable(sized);
    const bool pattern = currentKind == kBrushPattern;
    // A pattern's mask comes from its picture and takes no blur, so the slider is hidden. For the
    // other kinds, blur reaches the mask only when the soft edge is on.
    blurSlider->Show(!pattern);
    if (!pattern)
        blurSlider->Enable(soft);
    ShowLabel(kBlurLabelId, !pattern);
    if (redraw)
        RedrawPreview();
}

void BrushParamDialog::RedrawPreview()
{
    // Marked even when nothing can be drawn, so the next request rebuilds the mask.
    // GetCurrentBrush clears the mark once the mask is built; if that fails it returns null, and
    // the preview keeps its last image.
    currentTipDirty = 1;
    if (ready && preview)
        preview->Draw(GetCurrentBrush(nullptr, -1));
}

void BrushParamDialog::SwitchSlot(int slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    // Saves while currentSlot still names the old slot; after the change, the old brush would
    // overwrite the new slot.
    SaveBrushSlot();
    if (ready)
        slotRadio->SetSelection(slot);
    currentSlot = slot;
    LoadBrushSlot();
}

bool BrushParamDialog::OnItemNotify(HWND, int itemId, int code, int64_t value1, int64_t, int64_t, int64_t)
{
    if (code != 0 || !ready)
        return false;
    // Sliders without a case, such as angle and interval, need no redraw mark: GetCurrentBrush
    // reads them from the panel at each request. The mark matters for what shapes the mask: size,
    // blur and soft edge.
    switch (itemId) {
    case kSlotRadioId:
        if (value1 != currentSlot && InRange(int(value1), 0, kSlotCount - 1)) {
            SaveBrushSlot();
            currentSlot = int32_t(value1);
            LoadBrushSlot();
        }
        return true;
    case kPressureSizeId:
        return true;
    case kPressureDensityId:
        minDensitySlider->Enable(value1 != 0);
        return true;
    case kSizeId: {
        const double size = sizeSlider->GetCurrentValue();
        // Moving the size below the minimum pulls the minimum down with it: a size of 10 under a
        // minimum of 25 makes both 10.
        if (minSizeSlider->GetCurrentValue() > size)
            SetMinSize(float(size), true);
        RedrawPreview();
        return true;
    }
    case kMinSizeId: {
        const double minimum = minSizeSlider->GetCurrentValue();
        if (minimum > sizeSlider->GetCurrentValue())
            SetSize(float(minimum), true);
        return true;
    }
    case kDensityId:
        if (value1 < minDensitySlider->GetValue())
            SetMinDensity(int(value1), true);
        RedrawPreview();
        return true;
    case kMinDensityId:
        if (value1 > densitySlider->GetValue() && InRange(int(value1), 1, 100)) {
            densitySlider->SetValue(int(value1));
            RedrawPreview();
        }
        return true;
    case kBlurId:
        RedrawPreview();
        return true;
    case kSoftEdgeId:
        UpdateEnables(true);
        return true;
    case kKindRadioId: {
        // Button index plus one is the kind, the reverse of the kind - 1 in LoadBrushSlot; a
        // selection of -1 gives kind 0.
        const int kind = int(value1) + 1;
        if (kind != currentKind && InRange(kind, 0, kKindCount - 1)) {
            StoreControls();
            SetKind(kind);
        }
        return true;
    }
    default:
        return false;
    }
}

// The register button: the panel's brush goes into the brush list under the name the user gives.
LRESULT BrushParamDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) != kRegisterId || !ready)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    // Brings the record up to date with the sliders, since the suggested name and the registered
    // brush are both taken from it.
    StoreControls();
    KRString name = kindRecords[currentKind].GetDefaultName();
    if (AskBrushName(mainWindow, "ブラシの登録名を入力してください", &name, 1, kBrushNameMax)) {
        AddBrushToList(mainWindow, kindRecords[currentKind], name);
    }
    return HandledResult();
}

// The name entry starts with the suggested name; a cancel leaves it as it was.
bool AskBrushName(MainWindow* main, const char* prompt, KRString* name, int minLength, int maxLength)
{
    if (!name)
        return false;
    // Works on a copy, so *name is untouched until the entry has been accepted.
    KRString suggested = *name;
    KRString entered =
        AppRunNameEntry(main, nullptr, suggested.Terminate().GetData(), prompt, minLength, maxLength);
    // A null buffer is how a cancelled entry is told apart from an entered name.
    if (!entered.GetBuffer())
        return false;
    *name = entered;
    return true;
}
