#include "app/render3d/ModelToolWindow.h"

#include "app/canvas/DocumentWindow.h"
#include "app/panels/ToolWindowPlacement.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

constexpr double kDefaultStep = 0.001;
constexpr int kStepDecimals = 4;

// The grid's plane switches with their pictures, and the line counts with their edit fields.
struct PlaneSwitch {
    int controlId;
    int bitmapId;
    bool on;
};
const PlaneSwitch kPlaneSwitches[] = {{1369, 230, true}, {1370, 231, false}, {1371, 229, false}};
struct LineCount {
    int spinId;
    int editId;
};
const LineCount kLineCounts[] = {{1385, 1384}, {1387, 1386}, {1389, 1388}};

constexpr int kFollowCheckId = 1381;
constexpr int kSpacingSpinId = 1383;
constexpr int kSpacingEditId = 1382;

} // namespace

// The items in the order the template's controls are bound.
ModelToolWindow::ModelToolWindow(HINSTANCE instance) : KRWin32DialogWindow(instance)
{
    items.Add(new KRWin32DialogItemListBox(kListId, 0, nullptr));
    items.Add(new KRWin32DialogItemAutoRadioButton(kModeFirstId, kModeFirstId + 1, 0));
    items.Add(new KRWin32DialogItemCheckBox(kSnapCheckId, true));
    items.Add(new KRWin32DialogItemDecimalSpin(kStepSpinId, kStepEditId, kStepDecimals, kDefaultStep, 0.0001, 100.0,
                                               0.0));
    for (const PlaneSwitch& plane : kPlaneSwitches)
        items.Add(new KRWin32DialogItemBitmapCheckBox(plane.controlId, plane.bitmapId, plane.on));
    items.Add(new KRWin32DialogItemCheckBox(kFollowCheckId, true));
    for (const LineCount& count : kLineCounts)
        items.Add(new KRWin32DialogItemSpin(count.spinId, 5, 1, 100, count.editId));
    items.Add(new KRWin32DialogItemDecimalSpin(kSpacingSpinId, kSpacingEditId, kStepDecimals, 1.0, 0.0001, 100.0, 0.0));
}

ModelToolWindow::~ModelToolWindow() = default;

ModelToolWindow* ModelToolWindow::Open(MainWindow* main, HWND ownerHandle)
{
    HINSTANCE instance = main && main->GetInstance() ? main->GetInstance() : GetModuleHandleW(nullptr);
    auto* window = new ModelToolWindow(instance);
    if (!window->Create(main, ownerHandle)) {
        window->Destroy(true);
        delete window;
        return nullptr;
    }
    return window;
}

// The items go over to the create info, which hands them to the window as it binds the template.
// The window has no close box: it lives as long as its process and is hidden rather than closed.
bool ModelToolWindow::Create(MainWindow* main, HWND ownerHandle)
{
    KRWin32DialogWindowCreateInfo info(kDialogId, false, items.GetCount(), items.GetData());
    items.RemoveAll();
    PlaceToolWindow(info, main, -1, L"モデルレイヤー", WS_POPUP | WS_CAPTION);
    info.parentHandle = ownerHandle;
    info.showCommand = SW_HIDE;
    if (main && !main->GetRegistryKey().IsEmpty()) {
        registryKey = main->GetRegistryKey() + "\\ModelToolWindow";
        SetSavePlacement(true);
    }
    return CreateAndShow(&info);
}

int ModelToolWindow::GetCurrentItem()
{
    auto* modes = FindItemAs<KRWin32DialogItemAutoRadioButton>(kModeFirstId);
    return modes ? modes->GetSelection() : -1;
}

bool ModelToolWindow::IsSnapOn()
{
    auto* check = FindItemAs<KRWin32DialogItemCheckBox>(kSnapCheckId);
    return !check || check->GetCheck();
}

// The value the spin holds within its range, not the text being typed, which may be anything.
double ModelToolWindow::GetStep()
{
    auto* spin = FindItemAs<KRWin32DialogItemDecimalSpin>(kStepSpinId);
    return spin ? spin->GetCurrentValue() : kDefaultStep;
}

void ModelToolWindow::Attach(DocumentWindow* newDocument, LayerObject* newLayer)
{
    document = newDocument;
    layer = newLayer;
}

void ModelToolWindow::Detach()
{
    document = nullptr;
    layer = nullptr;
}

// A new mode takes effect by ending the edit and beginning it again, which asks for the item anew.
bool ModelToolWindow::OnItemNotify(HWND, int itemId, int code, int64_t, int64_t, int64_t, int64_t)
{
    if (itemId != kModeFirstId)
        return false;
    if (code == 0) {
        MainWindow* main = GetMainWindow();
        if (DocumentWindow* active = main ? main->GetActiveDocument() : nullptr) {
            active->EndExLayerEdit(false);
            active->BeginExLayerEdit(false);
        }
    }
    return true;
}
