/*
 * Runs a modal form of combo boxes, in a full and an intersect variant, and remembers the choices
 * in the registry. The table kSettings drives it: reading, building the combos, collecting the
 * choices and writing all walk it from FirstSetting, so they agree on which settings a form has.
 * DoModal loads the stored values over the caller's, gives the dialog a copy and runs the loop.
 * OnCommand fills that copy from the combos and stores it, and DoModal hands it back only after
 * OK.
 */
#include "app/shell/PathFillDialog.h"

#include "app/canvas/DocumentWindow.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32RegistryKey.h"

namespace {

const char* const kFillColours[] = {"描画色", "背景色", "タイル(描画色)", "タイル(背景色)"};
const char* const kRegions[] = {"パスの内側", "ブラシの内側", "ブラシの中間", "ブラシの外側", "内側をマスク", "外側をマスク"};
// The target paths and the ways of creating the result share one list.
const char* const kPathScopes[] = {"全てのパス", "同グループのパス", "同レイヤーのパス"};

// Each count must equal the length of its list: it bounds the values accepted from the registry
// and from a combo, which then index the texts.
constexpr int kFillColourCount = 4;
constexpr int kRegionCount = 6;
constexpr int kPathScopeCount = 3;

// One setting: its registry name, its field, its combo and the combo's list.
struct Setting {
    const char* name;
    // A pointer to member, so the loops can read and write the field of whichever PathFillSettings
    // they are given.
    int32_t PathFillSettings::*field;
    int controlId;
    int count;
    const char* const* texts;
};

// In the order they are stored; the intersect form has only the last.
const Setting kSettings[] = {
    {"Type", &PathFillSettings::Type, PathFillDialog::kTypeId, kFillColourCount, kFillColours},
    {"Region", &PathFillSettings::Region, PathFillDialog::kRegionId, kRegionCount, kRegions},
    {"Create", &PathFillSettings::Create, PathFillDialog::kCreateId, kPathScopeCount, kPathScopes},
    {"Target", &PathFillSettings::Target, PathFillDialog::kTargetId, kPathScopeCount, kPathScopes},
};
constexpr int kSettingCount = 4;
// The index of "Target" in kSettings; it has to follow when rows are added or reordered.
constexpr int kIntersectFirstSetting = 3;

int FirstSetting(bool intersect)
{
    return intersect ? kIntersectFirstSetting : 0;
}

// A stored index that is not a list entry (another program's value, an older list) is not offered.
int ValidSelection(int value, int count)
{
    // Falls back to the first entry: with a count of 3, 2 stays 2, while 3 and -1 both become 0.
    return value >= 0 && value < count ? value : 0;
}

} // namespace

KRString PathFillDialog::GetSettingsKey(bool intersect)
{
    MainWindow* main = GetMainWindow();
    if (!main || main->GetRegistryKey().IsEmpty())
        return KRString();
    return main->GetRegistryKey() + (intersect ? "\\Option\\Path\\Intersect" : "\\Option\\Path\\FillAll");
}

// Reading never creates the key: a missing key leaves the caller's values.
bool PathFillDialog::ReadSettings(PathFillSettings& settings, bool intersect)
{
    KRString path = GetSettingsKey(intersect);
    if (path.IsEmpty())
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.Terminate().GetData(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    for (int i = FirstSetting(intersect); i < kSettingCount; i++) {
        const Setting& stored = kSettings[i];
        DWORD value = 0;
        DWORD size = sizeof(value);
        DWORD type = 0;
        if (RegQueryValueExA(key, stored.name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            size != sizeof(value))
            continue;
        // The comparison is unsigned, so a stored 0xFFFFFFFF is refused as too large instead of
        // passing as -1. A refused value leaves the caller's field alone, unlike ValidSelection,
        // which turns it into 0.
        if (value < static_cast<DWORD>(stored.count))
            settings.*stored.field = static_cast<int32_t>(value);
    }
    RegCloseKey(key);
    return true;
}

bool PathFillDialog::WriteSettings(const PathFillSettings& settings, bool intersect)
{
    KRString path = GetSettingsKey(intersect);
    if (path.IsEmpty())
        return false;
    KRWin32RegistryKey key;
    if (!key.Create(path.Terminate().GetData(), KEY_WRITE))
        return false;
    // One failed value does not stop the loop; the remaining ones are still stored and the result
    // reports the failure.
    bool written = true;
    for (int i = FirstSetting(intersect); i < kSettingCount; i++) {
        const Setting& stored = kSettings[i];
        const DWORD value = static_cast<DWORD>(settings.*stored.field);
        if (RegSetValueExA(key.GetKey(), stored.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof(value)) != ERROR_SUCCESS)
            written = false;
    }
    return written;
}

// The values come back only on "実行": the items are gone once the window is, so they are read first.
bool PathFillDialog::DoModal(KRWin32Window* owner, DocumentWindow* document, PathFillSettings& settings,
                             bool intersect)
{
    MainWindow* main = GetMainWindow();
    KRWin32Window* loop = main ? static_cast<KRWin32Window*>(main) : owner;
    if (!loop)
        return false;
    // The result is not needed: without a stored key, as on a first run, the caller's values
    // become the initial selections.
    ReadSettings(settings, intersect);
    HINSTANCE instance = owner ? owner->GetInstance() : GetModuleHandleW(nullptr);
    auto* dialog = new PathFillDialog(instance, intersect);
    // The copy carries all four fields. The intersect form changes only Target, so the other three
    // return to the caller as they came in.
    dialog->settings = settings;
    KRWin32DialogItem* items[kSettingCount] = {};
    int count = 0;
    for (int i = FirstSetting(intersect); i < kSettingCount; i++) {
        const Setting& setting = kSettings[i];
        // The items are packed from index 0 whatever the first setting is: in the intersect form i
        // is 3, but the combo goes to items[0] and count ends at 1.
        items[count++] = new KRWin32DialogItemComboBox(setting.controlId, setting.count, setting.texts,
                                                       ValidSelection(settings.*setting.field, setting.count));
    }
    KRWin32DialogWindowCreateInfo info(intersect ? kIntersectDialogId : kFillAllDialogId, true, count, items);
    info.parent = document ? static_cast<KRWin32Window*>(document) : owner;
    info.anchor = KRWin32DialogWindowCreateInfo::kAnchorCentre;
    info.title = KRWideString(intersect ? L"交点に制御点を挿入" : L"全領域を塗る");
    if (!dialog->CreateAndShow(&info)) {
        delete dialog;
        return false;
    }
    // Any result other than kResultOk counts as a cancel, and the dialog's copy is dropped with
    // it.
    const bool done = loop->Run(true) == kResultOk;
    if (done)
        settings = dialog->settings;
    delete dialog;
    return done;
}

LRESULT PathFillDialog::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL)
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    if (id == IDOK) {
        for (int i = FirstSetting(intersect); i < kSettingCount; i++) {
            const Setting& setting = kSettings[i];
            // A combo that is not found leaves its field at the value DoModal put there.
            if (auto* combo = FindItemAs<KRWin32DialogItemComboBox>(setting.controlId))
                settings.*setting.field = ValidSelection(combo->GetSelection(), setting.count);
        }
        // A failed write does not hold the dialog open; the choice still reaches the caller for
        // this run.
        WriteSettings(settings, intersect);
    }
    SetResultCode(id == IDOK ? kResultOk : kResultCancel);
    Destroy(false);
    return HandledResult();
}
