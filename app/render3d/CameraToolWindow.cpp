/*
 * Puts the camera sets of the attached layer into a tool window and turns the user's input there
 * into calls on that layer. Update copies the current set into the controls; notifications come
 * back through OnItemNotify to OnItemChanged, and buttons and menu items through OnCommand to
 * RunCommand. The `updating` flag separates the two directions, so a value written by the window
 * isn't taken as an edit. A layer can be attached before the window exists, since Open fills the
 * controls itself. The menu commands rely on SetMenuContext having stored what was under the
 * pointer, and a small modal dialog supplies typed grid coordinates.
 */
#include "app/render3d/CameraToolWindow.h"

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/shell/MainWindow.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogListItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

// Indexed like the bits of gridPlanes: 0 is XZ, 1 is YZ and 2 is XY, the same numbers the reset
// commands pass to the layer.
constexpr int kPlaneBitmaps[3] = {230, 231, 229};

// The set's name for a list entry, "error" where the set is missing.
KRString EntryName(CameraLayerObject* layer, int index)
{
    // A null layer, an index out of range and an empty slot all end as a null set, so the caller
    // always gets some text to show.
    CameraSet* set = layer && index >= 0 && index < layer->sets.GetCount() ? layer->sets[index] : nullptr;
    if (!set)
        return KRString("error");
    KRString name = set->name;
    name.Terminate();
    return name;
}

// The active document's extension-layer edit ends and begins again, so that its overlay and edit mode
// follow the changed set.
void RestartActiveEdit()
{
    // With no main window or no active document there is no edit to restart, and the call does
    // nothing.
    MainWindow* main = GetMainWindow();
    DocumentWindow* active = main ? main->GetActiveDocument() : nullptr;
    if (!active)
        return;
    active->EndExLayerEdit(false);
    active->BeginExLayerEdit(false);
}

} // namespace

CameraToolWindow::CameraToolWindow(HINSTANCE instance) : KRWin32DialogWindow(instance) {}

// Calling this on an open window succeeds at once and ignores `show`; the existing window is
// neither shown nor hidden.
bool CameraToolWindow::Open(MainWindow* main, bool show)
{
    if (handle)
        return true;
    if (!main)
        return false;
    instance = main->GetInstance() ? main->GetInstance() : GetModuleHandleW(nullptr);
    KRWin32DialogItem* items[] = {
        new KRWin32DialogItemListBox(kListId, 0, nullptr),
        new KRWin32DialogItemAutoRadioButton(kPerspectiveId, kFreeId, 0),
        new KRWin32DialogItemBitmapCheckBox(kPlaneIds[0], kPlaneBitmaps[0], true),
        new KRWin32DialogItemBitmapCheckBox(kPlaneIds[1], kPlaneBitmaps[1], true),
        new KRWin32DialogItemBitmapCheckBox(kPlaneIds[2], kPlaneBitmaps[2], true),
        new KRWin32DialogItemCheckBox(kLinkedId, true),
        new KRWin32DialogItemSpin(kLineCountIds[0], 5, CameraSet::kMinLineCount, CameraSet::kMaxLineCount,
                                  kLineCountEditIds[0]),
        new KRWin32DialogItemSpin(kLineCountIds[1], 5, CameraSet::kMinLineCount, CameraSet::kMaxLineCount,
                                  kLineCountEditIds[1]),
        new KRWin32DialogItemSpin(kLineCountIds[2], 5, CameraSet::kMinLineCount, CameraSet::kMaxLineCount,
                                  kLineCountEditIds[2]),
        new KRWin32DialogItemDecimalSpin(kSpacingId, kSpacingEditId, 4, 1.0, CameraSet::kMinSpacing,
                                         CameraSet::kMaxSpacing, CameraSet::kMinSpacing),
    };
    KRWin32DialogWindowCreateInfo info(kDialogId, false, int(sizeof items / sizeof items[0]), items);
    info.parent = main;
    // One class serves every opening: a class left registered by an earlier window is taken as it is.
    info.className = KRWideString(L"orvik2 camera tool window");
    WNDCLASSEXW registered = {};
    registered.cbSize = sizeof registered;
    // Registering the same class name twice for one instance fails in Windows, so registration is
    // skipped when the lookup finds the class.
    info.noRegistration = GetClassInfoExW(instance, info.className.GetData(), &registered) != FALSE;
    info.title = KRWideString(L"カメラレイヤー");
    info.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    info.exStyle = WS_EX_TOOLWINDOW;
    info.showCommand = show ? SW_SHOW : SW_HIDE;
    registryKey = main->GetRegistryKey() + "\\CameraToolWindow";
    savePlacement = true;
    if (!CreateAndShow(&info))
        return false;
    // A layer attached while the window was closed could not be shown then, because Update returns
    // without a list. This call catches up, and does nothing if no layer is attached.
    Update(layer, true, true);
    return true;
}

bool CameraToolWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32DialogWindow::PostCreate(info))
        return false;
    list = FindItemAs<KRWin32DialogItemListBox>(kListId);
    modes = FindItemAs<KRWin32DialogItemAutoRadioButton>(kPerspectiveId);
    for (int i = 0; i < 3; i++) {
        planes[i] = FindItemAs<KRWin32DialogItemCheckBox>(kPlaneIds[i]);
        lineCounts[i] = FindItemAs<KRWin32DialogItemSpin>(kLineCountIds[i]);
    }
    linked = FindItemAs<KRWin32DialogItemCheckBox>(kLinkedId);
    spacing = FindItemAs<KRWin32DialogItemDecimalSpin>(kSpacingId);
    shownLayer = nullptr;
    // One missing control makes creation fail. Update depends on this: it tests only `list` and
    // then uses the other controls unchecked.
    return list && modes && planes[0] && planes[1] && planes[2] && linked && lineCounts[0] && lineCounts[1] &&
           lineCounts[2] && spacing;
}

// The control pointers are dropped but `layer` and `document` stay, so a later Open shows the same
// layer again.
void CameraToolWindow::PreDestroy()
{
    KRWin32DialogWindow::PreDestroy();
    list = nullptr;
    modes = nullptr;
    linked = nullptr;
    spacing = nullptr;
    for (int i = 0; i < 3; i++) {
        planes[i] = nullptr;
        lineCounts[i] = nullptr;
    }
    shownLayer = nullptr;
}

void CameraToolWindow::AttachLayer(DocumentWindow* owner, CameraLayerObject* attached)
{
    document = owner;
    layer = attached;
    Update(attached, true, true);
}

// The controls keep their last values, but edits and commands have no effect from here on, because
// both paths test `layer` first.
void CameraToolWindow::DetachLayer()
{
    document = nullptr;
    layer = nullptr;
}

// Without `force`, a layer that is already shown is skipped, so changes inside the same layer need
// `force`. `rebuildList` is needed when entries were added, removed, moved or renamed; otherwise
// only the selection is set.
void CameraToolWindow::Update(CameraLayerObject* shown, bool force, bool rebuildList)
{
    if (!shown || (!force && shown == shownLayer))
        return;
    if (!list)
        return;
    // Setting a control can send a notification back to this window; while the flag is set,
    // OnItemChanged drops it instead of writing to the layer.
    updating = true;
    HWND listHandle = list->GetControlHandle();
    if (rebuildList && listHandle) {
        SendMessageA(listHandle, LB_RESETCONTENT, 0, 0);
        for (int i = 0; i < shown->sets.GetCount(); i++)
            SendMessageA(listHandle, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EntryName(shown, i).GetData()));
    }
    if (listHandle)
        SendMessageA(listHandle, LB_SETCURSEL, WPARAM(shown->current), 0);
    list->UpdateValue();
    if (CameraSet* set = shown->GetCameraSet()) {
        modes->SetSelection(set->mode);
        for (int i = 0; i < 3; i++) {
            // Bit i stands for plane i: a gridPlanes value of 5 checks boxes 0 and 2 and clears
            // box 1.
            planes[i]->SetCheck((set->gridPlanes & (1 << i)) != 0);
            lineCounts[i]->SetValue(set->gridLineCounts[i]);
        }
        linked->SetCheck(set->gridLinked != 0);
        spacing->SetValue(set->gridSpacing);
    }
    updating = false;
    shownLayer = shown;
}

// The controls are brought up to date before the document's edit restarts.
void CameraToolWindow::Refresh(bool rebuildList)
{
    Update(layer, true, rebuildList);
    RestartActiveEdit();
}

// The entry is replaced where it stands; the selection stays on it when it was there.
void CameraToolWindow::SetListEntryName(int index)
{
    HWND listHandle = list ? list->GetControlHandle() : nullptr;
    // The list box is checked as well as the layer, since the two counts can differ until the list
    // is rebuilt.
    if (!layer || !listHandle || index < 0 || index >= layer->sets.GetCount() ||
        index >= int(SendMessageA(listHandle, LB_GETCOUNT, 0, 0)))
        return;
    // Deleting the selected entry clears the list box selection, so it is read first and put back
    // last. The insertion at the same index leaves the other entries' positions unchanged, and a
    // result of -1 restores "no selection".
    const int selected = int(SendMessageA(listHandle, LB_GETCURSEL, 0, 0));
    updating = true;
    SendMessageA(listHandle, LB_DELETESTRING, WPARAM(index), 0);
    SendMessageA(listHandle, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(EntryName(layer, index).GetData()));
    SendMessageA(listHandle, LB_SETCURSEL, WPARAM(selected), 0);
    list->UpdateValue();
    updating = false;
}

// To be called before the menu opens: InitMenu and the guide line resets read the handle, and
// EnterCoordinates measures its move from the point.
void CameraToolWindow::SetMenuContext(int handleCode, int gridCode, const KRVector3Dbl& point)
{
    menuHandle = handleCode;
    menuGridCode = gridCode;
    menuPoint = point;
}

bool CameraToolWindow::OnItemNotify(HWND, int itemId, int, int64_t value1, int64_t, int64_t, int64_t)
{
    OnItemChanged(itemId, value1);
    return true;
}

void CameraToolWindow::OnItemChanged(int itemId, int64_t value)
{
    if (updating || !layer)
        return;
    CameraSet* set = layer->GetCameraSet();
    if (itemId == kPerspectiveId) {
        // Declined: the buttons show the set's mode again.
        if (layer->SetCurrentMode(int(value)) == -1 && set && modes) {
            // Without the flag, putting the old mode back could be taken as a new choice and reach
            // SetCurrentMode again.
            updating = true;
            modes->SetSelection(set->mode);
            updating = false;
        }
    } else if (itemId == kListId) {
        // A value of -1, as for an empty selection, is ignored and the current set stays.
        if (value >= 0 && value < layer->sets.GetCount()) {
            layer->current = int32_t(value);
            // The entries themselves are unchanged, so only the selection and the set's values are
            // refreshed.
            Update(layer, true, false);
            RestartActiveEdit();
        }
    } else if (itemId == kLinkedId) {
        layer->SetGridLinked(value != 0);
    } else if (itemId == kSpacingId) {
        // The notification carries an integer, so the fractional spacing is read from the control.
        if (spacing)
            layer->SetGridSpacing(spacing->GetValue());
    } else if (set) {
        for (int i = 0; i < 3; i++) {
            // Only this plane's bit changes: from 5, checking plane 1 gives 5 | 2 = 7, and
            // unchecking plane 2 gives 5 & ~4 = 1.
            if (itemId == kPlaneIds[i])
                layer->SetGridPlanes(value ? set->gridPlanes | (1 << i) : set->gridPlanes & ~(1 << i));
            else if (itemId == kLineCountIds[i])
                layer->SetGridLineCount(i, int(value));
        }
    }
}

// Buttons and menu items both arrive with notification code 0.
LRESULT CameraToolWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != 0 || !RunCommand(LOWORD(wParam)))
        return KRWin32DialogWindow::OnCommand(hwnd, wParam, lParam);
    return HandledResult();
}

// The first switch decides whether the id belongs to this window, the second carries it out. Thus
// a known command without a layer still counts as handled and doesn't go on to the base class. A
// new command must be added to both.
bool CameraToolWindow::RunCommand(int id)
{
    switch (id) {
    case kAddId:
    case kDuplicateId:
    case kDeleteId:
    case kUpId:
    case kDownId:
    case kRenameId:
    case kResetTargetLine:
    case kResetPair:
    case kResetAllLines:
    case kResetAllGrid:
    case kResetXZ:
    case kResetYZ:
    case kResetXY:
    case kEnterCoordinates:
        break;
    default:
        return false;
    }
    if (!layer)
        return true;
    CameraSet* set = layer->GetCameraSet();
    switch (id) {
    case kAddId: layer->AddSet(); break;
    case kDuplicateId: layer->DuplicateSet(); break;
    case kDeleteId: layer->DeleteSet(); break;
    case kUpId: layer->MoveSet(true); break;
    case kDownId: layer->MoveSet(false); break;
    case kRenameId: layer->SetCurrentSetName(); break;
    case kResetTargetLine:
    case kResetPair:
        // Guide lines are reset by handle only in perspective mode; in other modes the command is
        // consumed without effect.
        if (set && set->mode == kCameraSetPerspective)
            layer->ResetGuideLinesCommand(menuHandle, id == kResetPair);
        break;
    // Here and for the grid, -1 selects everything; 0 to 2 select one plane.
    case kResetAllLines: layer->ResetGuideLinesCommand(-1, false); break;
    case kResetAllGrid: layer->ResetGridCommand(-1); break;
    case kResetXZ: layer->ResetGridCommand(0); break;
    case kResetYZ: layer->ResetGridCommand(1); break;
    case kResetXY: layer->ResetGridCommand(2); break;
    case kEnterCoordinates: EnterCoordinates(); break;
    default: break;
    }
    return true;
}

// The grid point under the menu gets new coordinates: the camera and every origin move by the same
// distance, one step even when nothing moves.
void CameraToolWindow::EnterCoordinates()
{
    CameraSet* set = layer ? layer->GetCameraSet() : nullptr;
    if (!set)
        return;
    KRVector3Dbl entered = menuPoint;
    // The modal dialog runs its own message loop, so the layer or its current set may have changed
    // meanwhile; the move is then dropped.
    if (!InputGridCoordDialog::Run(GetMainWindow(), entered) || !layer || layer->GetCameraSet() != set)
        return;
    // The move is relative: changing x from 2 to 5 gives d.x = 3, which takes an eye at x = 1 to 4
    // and an origin at x = 0 to 3. The camera thus keeps its place relative to the grids.
    const KRVector3Dbl d = {entered.x - menuPoint.x, entered.y - menuPoint.y, entered.z - menuPoint.z};
    const KRVector3Dbl& eye = set->camera.eye;
    KRVector3Dbl origins[3];
    for (int p = 0; p < 3; p++)
        origins[p] = {set->gridOrigins[p].x + d.x, set->gridOrigins[p].y + d.y, set->gridOrigins[p].z + d.z};
    layer->SetPosition({eye.x + d.x, eye.y + d.y, eye.z + d.z}, origins, true);
}

void CameraToolWindow::InitMenu(HMENU menu)
{
    CameraSet* set = layer ? layer->GetCameraSet() : nullptr;
    if (!menu || !set || set->mode != kCameraSetPerspective)
        return;
    // A negative handle code means no guide handle was under the pointer, so the two resets that
    // need one are greyed.
    const UINT handleState = menuHandle < 0 ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(menu, kResetTargetLine, MF_BYCOMMAND | handleState);
    EnableMenuItem(menu, kResetPair, MF_BYCOMMAND | handleState);
    for (int id : {kResetAllLines, kResetAllGrid, kResetXZ, kResetYZ, kResetXY})
        EnableMenuItem(menu, UINT(id), MF_BYCOMMAND | (layer ? MF_ENABLED : MF_GRAYED));
}

// WM_INITMENUPOPUP: the window menu (high word of lParam set) is left to the system.
LRESULT CameraToolWindow::OnInitMenuPopup(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(lParam))
        return KRWin32DialogWindow::OnInitMenuPopup(hwnd, wParam, lParam);
    InitMenu(reinterpret_cast<HMENU>(wParam));
    return 0;
}

// --- Grid coordinate entry ---------------------------------------------------------------------------

InputGridCoordDialog::InputGridCoordDialog(HINSTANCE instance) : ValueDialog(instance) {}

// `point` supplies the starting values and is overwritten only when the dialog is accepted; on
// cancel it keeps its value.
bool InputGridCoordDialog::Run(MainWindow* main, KRVector3Dbl& point)
{
    if (!main)
        return false;
    auto* dialog = new InputGridCoordDialog(main->GetInstance() ? main->GetInstance() : GetModuleHandleW(nullptr));
    const double start[3] = {point.x, point.y, point.z};
    KRWin32DialogItem* items[3];
    for (int i = 0; i < 3; i++) {
        // Seeding the values as well as the spins means that a coordinate whose control isn't
        // found keeps its start value.
        dialog->values[i] = start[i];
        items[i] = new KRWin32DialogItemDecimalSpin(kSpinIds[i], kEditIds[i], 4, start[i], -kLimit, kLimit, 0.0001);
    }
    const bool ok = dialog->RunModal(main, kDialogId, L"グリッドの座標を入力", items, 3) == kResultOk;
    // The results are members of the dialog, so they are copied out before it is deleted.
    if (ok)
        point = {dialog->values[0], dialog->values[1], dialog->values[2]};
    delete dialog;
    return ok;
}

// Out-of-range input is clamped to the nearer limit rather than refused, so this step never keeps
// the dialog open.
bool InputGridCoordDialog::AcceptValues()
{
    for (int i = 0; i < 3; i++) {
        if (auto* spin = FindItemAs<KRWin32DialogItemDecimalSpin>(kSpinIds[i])) {
            const double value = spin->GetValue(nullptr);
            values[i] = value < -kLimit ? -kLimit : value > kLimit ? kLimit : value;
        }
    }
    return true;
}
