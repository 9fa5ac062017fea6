/*
 * Lets the user choose one format's save settings in a modal dialog and carries them between the
 * stored settings, the save record and the dialog's items. The stored settings are read into the
 * record first, copied into a value struct, and shown by items built for the format: quality alone
 * for JPEG; pixel format, alpha threshold and dithering for the others. OK reads the items back
 * and checks their ranges before the window closes. Only then are the record and the stored
 * settings updated, so a dialog that ends any other way writes neither.
 */
#include "plugins/varkon/SaveOptionDialogs.h"

#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"
#include "plugins/common/PluginDialogWindow.h"
#include "plugins/varkon/VarkonFormats.h"

namespace {

constexpr int kThresholdSpin = 1230;
constexpr int kThresholdEdit = 1228;
constexpr int kQualitySpin = 1234;
constexpr int kQualityEdit = 1233;
constexpr int kDitherList = 1012;
constexpr int kNonZeroBlackCheck = 1235;

// The dialog of each format: its template, caption, pixel-format buttons and the last index a
// stored or read setting may have (BMP has two indexes without a button).
struct SaveDialogRow {
    int dialogId;
    const wchar_t* caption;
    int firstButton;
    int lastButton;
    uint32_t lastIndex;
};

// Indexed by the format number, so the rows must keep the order of VarkonFormat: BMP, JPEG, PNG,
// GIF. JPEG's zeros stay unused, as its branches never reach the pixel-format buttons.
const SaveDialogRow theSaveDialogs[4] = {
    {187, L"ビットマップで保存", 1000, 1011, 13},
    {190, L"JPEGで保存", 0, 0, 0},
    {188, L"PNGで保存", 1224, 1227, 3},
    {189, L"GIFで保存", 1231, 1232, 1},
};

// The position of a name is the dither type stored in the record, so reordering them would change
// the meaning of settings already saved.
const char* const theDitherNames[] = {"なし", "パターン", "誤差拡散(小)", "誤差拡散(大)"};

// The values the dialog shows and, after OK, the ones the user chose.
struct SaveDialogValues {
    uint32_t pixelFormat = 0;
    uint32_t alphaThreshold = 50;
    uint32_t ditherType = 3;
    bool nonZeroBlack = false;
    int32_t quality = 80;
};

class SaveOptionsDialog : public PluginDialogWindow {
public:
    SaveOptionsDialog(HINSTANCE instance, HWND owner, int32_t format, const SaveDialogValues& values)
        : PluginDialogWindow(instance, owner), format(format), values(values)
    {
    }

    // OK takes the items' values only when every one is in range; otherwise the dialog stays open
    // without a message. Cancel ends with 2; the close box leaves the result at 0.
    LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        const int id = LOWORD(wParam);
        if (id == IDCANCEL) {
            SetResultCode(kResultCancel);
            Destroy(false);
            return HandledResult();
        }
        if (id != IDOK)
            return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
        if (ReadItems()) {
            SetResultCode(kResultOk);
            Destroy(false);
        }
        return HandledResult();
    }

    const SaveDialogValues& GetValues() const { return values; }

private:
    bool ReadItems()
    {
        // The items are read into a copy, so an OK refused halfway leaves the earlier values
        // whole.
        SaveDialogValues read = values;
        if (format == kVarkonJpeg) {
            auto* spin = FindItemAs<KRWin32DialogItemSpin>(kQualitySpin);
            // A missing item gives 0, which the range check below refuses.
            read.quality = spin ? spin->GetValue() : 0;
            if (read.quality < 1 || read.quality > 100)
                return false;
            values = read;
            return true;
        }
        // No button chosen keeps the index the dialog opened with (one without a button stays).
        auto* radio = FindItemAs<KRWin32DialogItemAutoRadioButton>(theSaveDialogs[format].firstButton);
        if (radio && radio->GetSelection() >= 0)
            read.pixelFormat = uint32_t(radio->GetSelection());
        auto* spin = FindItemAs<KRWin32DialogItemSpin>(kThresholdSpin);
        // A missing item gives 101, just past the limit. The unsigned cast lets one upper bound
        // catch negatives too: -1 becomes 4294967295 and is refused.
        read.alphaThreshold = spin ? uint32_t(spin->GetValue()) : 101;
        auto* list = FindItemAs<KRWin32DialogItemComboBox>(kDitherList);
        read.ditherType = list ? uint32_t(list->GetSelection()) : 4;
        if (format == kVarkonPng) {
            auto* check = FindItemAs<KRWin32DialogItemCheckBox>(kNonZeroBlackCheck);
            read.nonZeroBlack = check && check->GetCheck();
        }
        if (read.pixelFormat > theSaveDialogs[format].lastIndex || read.alphaThreshold > 100 || read.ditherType > 3)
            return false;
        values = read;
        return true;
    }

    int32_t format;
    SaveDialogValues values;
};

} // namespace

bool RunSaveOptionsDialog(int32_t format, HWND owner, SaverRecord* record)
{
    if (format < 0 || format > 3 || !record)
        return false;
    ReadSaverSettings(format, record);
    SaveDialogValues values;
    values.pixelFormat = record->pixelFormat;
    values.alphaThreshold = record->alphaThreshold;
    values.ditherType = record->ditherType;
    values.nonZeroBlack = record->nonZeroBlack;
    values.quality = record->quality;

    const SaveDialogRow& row = theSaveDialogs[format];
    KRWin32DialogItem* items[4] = {};
    int count = 0;
    if (format == kVarkonJpeg) {
        items[count++] = new KRWin32DialogItemSpin(kQualitySpin, values.quality, 1, 100, kQualityEdit);
    } else {
        // An index without a button (BMP 12 and 13) shows no button chosen.
        const int buttons = row.lastButton - row.firstButton + 1;
        // BMP has 1011 - 1000 + 1 = 12 buttons, so index 5 selects the sixth button, while index
        // 12 gives -1.
        const int selection = values.pixelFormat < uint32_t(buttons) ? int(values.pixelFormat) : -1;
        items[count++] = new KRWin32DialogItemAutoRadioButton(row.firstButton, row.lastButton, selection);
        items[count++] =
            new KRWin32DialogItemSpin(kThresholdSpin, int(values.alphaThreshold), 0, 100, kThresholdEdit);
        items[count++] = new KRWin32DialogItemComboBox(kDitherList, 4, theDitherNames, int(values.ditherType));
        if (format == kVarkonPng)
            items[count++] = new KRWin32DialogItemCheckBox(kNonZeroBlackCheck, values.nonZeroBlack);
    }

    SaveOptionsDialog dialog(PluginModuleInstance(), owner, format, values);
    // Both cancel (2) and the close box (0) leave here, before any chosen value reaches the
    // record.
    if (dialog.RunModal(row.dialogId, row.caption, items, count) != KRWin32DialogWindow::kResultOk)
        return false;
    const SaveDialogValues& chosen = dialog.GetValues();
    if (format == kVarkonJpeg) {
        record->quality = chosen.quality;
    } else {
        record->pixelFormat = chosen.pixelFormat;
        record->alphaThreshold = chosen.alphaThreshold;
        record->ditherType = chosen.ditherType;
        // Only PNG has the check box. For BMP and GIF the dialog still carries the value it opened
        // with, so it is cleared here.
        record->nonZeroBlack = format == kVarkonPng && chosen.nonZeroBlack;
        // Must follow the new pixel-format index, from which the bit depth and alpha flags are
        // set; SaverPluginPrepare and the writers rely on them.
        ApplyPixelFormat(format, record);
    }
    WriteSaverSettings(format, record);
    return true;
}
