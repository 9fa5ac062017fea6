#include "foundation/ui/KRWin32StandardWindow.h"

#include "foundation/ui/KRWin32FitRectToMonitor.h"
#include "foundation/ui/KRWin32RegistryKey.h"
#include "foundation/ui/KRWin32VersionInfo.h"

namespace {

// The item ids of the about dialog that is open; the dialog procedure has no other way to them.
int theAboutItems[3] = {KRWin32StandardWindow::kAboutDescriptionItem, KRWin32StandardWindow::kAboutVersionItem,
                        KRWin32StandardWindow::kAboutNoticeItem};

// The placement value is four little-endian 32-bit integers: left, top, right, bottom of the client
// area in screen coordinates.
constexpr DWORD kPlacementSize = 4 * sizeof(int32_t);

// A stored placement is trusted only when it is what PreDestroy writes and describes a real area:
// a value of another type or size, or an empty rectangle, would open the window off screen or at
// no size.
bool ReadPlacement(HKEY key, const char* valueName, RECT* rect)
{
    int32_t edges[4] = {};
    DWORD type = 0;
    DWORD size = sizeof(edges);
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(edges), &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_BINARY || size != kPlacementSize)
        return false;
    if (edges[0] >= edges[2] || edges[1] >= edges[3])
        return false;
    RECT stored = {edges[0], edges[1], edges[2], edges[3]};
    KRWin32FitRectToMonitor(&stored);
    *rect = stored;
    return true;
}

// The dialog procedure of the about box; lParam of WM_INITDIALOG is the window that shows it.
INT_PTR CALLBACK AboutProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        HWND owner = GetParent(dialog);
        if (!owner)
            return 1;
        RECT ownerRect = {};
        RECT dialogRect = {};
        GetWindowRect(owner, &ownerRect);
        GetWindowRect(dialog, &dialogRect);
        const int x = (ownerRect.left + ownerRect.right) / 2 - (dialogRect.right - dialogRect.left) / 2;
        const int y = (ownerRect.top + ownerRect.bottom) / 2 - (dialogRect.bottom - dialogRect.top) / 2;
        SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOZORDER);
        if (KRWin32StandardWindow* window = reinterpret_cast<KRWin32StandardWindow*>(lParam))
            window->InitAbout(dialog);
        if (theMainWindow)
            theMainWindow->EnableOwnedWindows(false, nullptr);
        return 1;
    }
    case WM_DESTROY:
        if (theMainWindow)
            theMainWindow->EnableOwnedWindows(true, nullptr);
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, LOWORD(wParam));
        return 1;
    default:
        return 0;
    }
}

void SetItemText(HWND dialog, int item, const KRString& text)
{
    if (item == 0 || text.IsEmpty())
        return;
    HWND control = GetDlgItem(dialog, item);
    if (control)
        SetWindowTextA(control, text.GetData());
}

} // namespace

KRWin32StandardWindow::KRWin32StandardWindow(HINSTANCE instance)
    : KRWin32Window(instance), placementValueName("ClientRect")
{
}

KRWin32StandardWindow::~KRWin32StandardWindow()
{
    placementValueName.Empty();
}

int KRWin32StandardWindow::ShowAbout(int dialogId, int descriptionItem, int versionItem, int noticeItem)
{
    theAboutItems[0] = descriptionItem > 0 ? descriptionItem : kAboutDescriptionItem;
    theAboutItems[1] = versionItem > 0 ? versionItem : kAboutVersionItem;
    theAboutItems[2] = noticeItem > 0 ? noticeItem : kAboutNoticeItem;
    return static_cast<int>(
        DialogBoxParamW(instance, MAKEINTRESOURCEW(dialogId), handle, AboutProcedure, reinterpret_cast<LPARAM>(this)));
}

// The version text is code page 932, as the program's other texts.
void KRWin32StandardWindow::InitAbout(HWND dialog)
{
    KRWin32VersionInfo version;
    if (!version.Load())
        return;
    SetItemText(dialog, theAboutItems[0], version.GetValue("FileDescription"));
    const KRString fileVersion = version.GetValue("FileVersion");
    if (!fileVersion.IsEmpty()) {
        KRString text =
            KRFormatString("Version %.*s", static_cast<int>(fileVersion.GetLength()), fileVersion.GetData());
        text.Terminate();
        SetItemText(dialog, theAboutItems[1], text);
    }
    SetItemText(dialog, theAboutItems[2], version.GetValue("LegalCopyright"));
    version.Free();
}

// Returns 0 for the two standard commands, 1 (not handled) for any other.
LRESULT KRWin32StandardWindow::OnCommand(HWND hwnd, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case kCommandClose:
        SendMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case kCommandAbout:
        ShowAbout(kAboutDialogId);
        return 0;
    default:
        return 1;
    }
}

// A stored placement replaces the info's rectangle; registry errors leave it as it was.
bool KRWin32StandardWindow::PreCreate(KRWin32WindowCreateInfo* info)
{
    if (!KRWin32Window::PreCreate(info))
        return false;
    if (!savePlacement || registryKey.IsEmpty())
        return true;
    registryKey.Terminate();
    placementValueName.Terminate();
    KRWin32RegistryKey key;
    if (key.Create(registryKey.GetData(), KEY_READ))
        ReadPlacement(key.GetKey(), placementValueName.GetData(), &info->rect);
    return true;
}

bool KRWin32StandardWindow::PostCreate(KRWin32WindowCreateInfo* info)
{
    JoinOwner(info);
    return true;
}

void KRWin32StandardWindow::JoinOwner(KRWin32WindowCreateInfo* info)
{
    if (info && info->parent && !(info->style & WS_CHILD))
        info->parent->GetOwnedWindows().Add(this);
}

// The placement rectangle is the last restored or maximised client area: UpdatePlacement leaves it
// alone while the window is minimised, so a minimised window stores where it will come back.
void KRWin32StandardWindow::PreDestroy()
{
    if (IsOwnedPopup()) {
        KRArray<KRWin32Window*>& owned = parent->GetOwnedWindows();
        const int i = owned.Find(this);
        if (i >= 0)
            owned.RemoveAt(i, 1);
    }
    if (savePlacement && !registryKey.IsEmpty()) {
        registryKey.Terminate();
        placementValueName.Terminate();
        KRWin32RegistryKey key;
        if (key.Create(registryKey.GetData(), KEY_WRITE)) {
            const int32_t edges[4] = {placementRect.left, placementRect.top, placementRect.right, placementRect.bottom};
            RegSetValueExA(key.GetKey(), placementValueName.GetData(), 0, REG_BINARY,
                           reinterpret_cast<const BYTE*>(edges), kPlacementSize);
        }
    }
    KRWin32Window::PreDestroy();
}
