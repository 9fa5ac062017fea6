#include "foundation/core/KRWin32FileDialog.h"

#include <cstring>

#include <dlgs.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRPath.h"

static const char kFolderPlaceholder[] = "フォルダを選択";
static const DWORD kOpenFlags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;

// A hook, even one that does nothing, keeps the classic Explorer-style dialog on every system
// version, so the dialogs look and behave alike everywhere.
static UINT_PTR CALLBACK PassiveHook(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

KRString KRWin32MakeTypeFilter(const char* typeName, const char* extension)
{
    KRArray<KRString, KRString> items;
    items.Add(KRFormatString("%s(*.%s)", typeName ? typeName : "", extension ? extension : ""));
    items.Add(KRFormatString("*.%s", extension ? extension : ""));
    return KRJoinMultiString(items);
}

static void ClearArgs(KRWin32FileDialogArgs& args, char* file, HWND owner)
{
    std::memset(&args.ofn, 0, sizeof(args.ofn));
    args.folder[0] = 0;
    args.ofn.lStructSize = sizeof(OPENFILENAMEA);
    args.ofn.hwndOwner = owner;
    args.ofn.lpstrFile = file;
    args.ofn.nMaxFile = kKRWin32FileDialogSize;
}

// The open and save dialogs of one file type share everything but title, flags and hook.
static void BuildTypeDialog(KRWin32FileDialogArgs& args, char* file, const char* typeName, const char* extension,
                            HWND owner, const char* title, DWORD flags, LPOFNHOOKPROC hook)
{
    ClearArgs(args, file, owner);
    args.filter = KRWin32MakeTypeFilter(typeName, extension);
    args.ofn.lpstrFilter = args.filter.GetData();
    args.ofn.nFilterIndex = 1;
    args.ofn.lpstrDefExt = extension;
    args.ofn.lpstrTitle = title;
    args.ofn.Flags = flags;
    args.ofn.lpfnHook = hook;
}

void KRWin32BuildOpenTabDialog(KRWin32FileDialogArgs& args, char* file, const char* typeName, const char* extension,
                               HWND owner)
{
    BuildTypeDialog(args, file, typeName, extension, owner, "タブを開く", kOpenFlags, PassiveHook);
}

void KRWin32BuildSaveTabDialog(KRWin32FileDialogArgs& args, char* file, const char* typeName, const char* extension,
                               HWND owner)
{
    BuildTypeDialog(args, file, typeName, extension, owner, "タブを保存",
                    OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_EXPLORER | OFN_ENABLESIZING,
                    KRWin32SaveDialogHook);
}

void KRWin32BuildOpenImageDialog(KRWin32FileDialogArgs& args, char* file, int32_t filterIndex, const char* filter,
                                 const char* initialFolder, HWND owner)
{
    ClearArgs(args, file, owner);
    args.ofn.nMaxFile = kKRWin32MultiSelectSize;
    args.ofn.lpstrFilter = filter;
    args.ofn.nFilterIndex = filterIndex < 0 ? 0 : static_cast<DWORD>(filterIndex);
    args.ofn.lpstrInitialDir = initialFolder;
    args.ofn.lpstrTitle = "画像を開く";
    args.ofn.Flags = kOpenFlags | OFN_ALLOWMULTISELECT;
    args.ofn.lpfnHook = PassiveHook;
}

void KRWin32BuildFolderDialog(KRWin32FileDialogArgs& args, char* file, const char* startPath, HWND owner)
{
    ClearArgs(args, file, owner);
    KRString start = KRWin32FolderDialogStart(startPath);
    const int32_t n = start.GetLength() < kKRWin32FileDialogSize ? start.GetLength() : 0;
    std::memcpy(args.folder, start.GetData(), static_cast<size_t>(n));
    args.folder[n] = 0;
    std::strcpy(file, kFolderPlaceholder);
    // The pattern matches no ordinary file, so the list shows folders only.
    static const char kDummyFilter[] = "dummy\0dummy\0";
    args.ofn.lpstrFilter = kDummyFilter;
    args.ofn.nFilterIndex = 1;
    args.ofn.lpstrInitialDir = args.folder[0] ? args.folder : nullptr;
    args.ofn.lpstrTitle = "一時パスを取得";
    args.ofn.Flags = OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_NOTESTFILECREATE | OFN_EXPLORER | OFN_LONGNAMES;
    args.ofn.lpfnHook = KRWin32FolderDialogHook;
}

bool KRWin32ShowOpenTabDialog(char* file, const char* typeName, const char* extension, HWND owner)
{
    if (!file)
        return false;
    KRWin32FileDialogArgs args;
    KRWin32BuildOpenTabDialog(args, file, typeName, extension, owner);
    return GetOpenFileNameA(&args.ofn) != FALSE;
}

bool KRWin32ShowSaveTabDialog(char* file, const char* typeName, const char* extension, HWND owner)
{
    if (!file)
        return false;
    KRWin32FileDialogArgs args;
    KRWin32BuildSaveTabDialog(args, file, typeName, extension, owner);
    return GetSaveFileNameA(&args.ofn) != FALSE;
}

bool KRWin32ShowOpenImageDialog(char* file, int32_t* filterIndex, const char* filter, const char* initialFolder,
                                HWND owner)
{
    if (!file)
        return false;
    KRWin32FileDialogArgs args;
    KRWin32BuildOpenImageDialog(args, file, filterIndex ? *filterIndex : 1, filter, initialFolder, owner);
    if (!GetOpenFileNameA(&args.ofn))
        return false;
    if (filterIndex)
        *filterIndex = static_cast<int32_t>(args.ofn.nFilterIndex);
    return true;
}

bool KRWin32ReplaceExtension(char* name, const char* extension)
{
    if (!name || !extension)
        return false;
    int32_t n = static_cast<int32_t>(strnlen(name, kKRWin32FileDialogSize - 1));
    name[n] = 0;
    // An empty box stays empty: ".png" alone would name a hidden file nobody asked for.
    if (n == 0)
        return false;
    const int32_t dot = KRFindLastChar(name, n, ".");
    if (dot > 0 && dot > KRFindLastChar(name, n, "\\"))
        n = dot;
    const int32_t e = static_cast<int32_t>(std::strlen(extension));
    if (n + e >= 258)
        return false;
    name[n] = '.';
    std::memcpy(name + n + 1, extension, static_cast<size_t>(e) + 1);
    return true;
}

// The file-name box is the combo box cmb13 in the Explorer-style template; a template of the older
// layout has only the edit control edt1.
static int NameBoxId(HWND parent)
{
    return GetDlgItem(parent, cmb13) ? cmb13 : edt1;
}

// The extension list is a KRArray of KRString with one entry per filter entry, in the custom data.
UINT_PTR CALLBACK KRWin32SaveDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_NOTIFY)
        return 0;
    const OFNOTIFYA* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    if (!notify || notify->hdr.code != CDN_TYPECHANGE)
        return 0;
    const auto* extensions = reinterpret_cast<const KRArray<KRString, KRString>*>(notify->lpOFN->lCustData);
    const DWORD index = notify->lpOFN->nFilterIndex;
    if (!extensions || index < 1 || index > static_cast<DWORD>(extensions->GetCount()))
        return 1;
    KRString extension = (*extensions)[static_cast<int>(index - 1)];
    extension.Terminate();
    const HWND parent = GetParent(dialog);
    const int box = NameBoxId(parent);
    char name[kKRWin32FileDialogSize] = {};
    GetDlgItemTextA(parent, box, name, kKRWin32FileDialogSize);
    if (KRWin32ReplaceExtension(name, extension.GetData() ? extension.GetData() : ""))
        SetDlgItemTextA(parent, box, name);
    return 1;
}

KRString KRWin32FolderDialogStart(const char* path)
{
    if (!path)
        return KRString();
    const DWORD a = GetFileAttributesA(path);
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY))
        return KRString(path);
    return KRMakeString(path, KRFindLastChar(path, static_cast<int32_t>(std::strlen(path)), ":\\") + 1);
}

// A folder that cannot take its trailing '\\' within 260 bytes could not hold a file name either:
// that is a failure rather than a folder handed back without its separator.
bool KRWin32FolderDialogResult(const char* chosen, char* buffer)
{
    if (!chosen || !buffer)
        return false;
    const int32_t n = static_cast<int32_t>(std::strlen(chosen));
    const int32_t cut = KRFindLastChar(chosen, n, "\\") + 1;
    int32_t length = n;
    if (std::strcmp(chosen + cut, kFolderPlaceholder) == 0)
        length = KRFindLastChar(chosen, n, ":\\") + 1;
    if (length >= kKRWin32FileDialogSize)
        return false;
    std::memmove(buffer, chosen, static_cast<size_t>(length));
    buffer[length] = 0;
    return KRAddBackslashBuffer(buffer, kKRWin32FileDialogSize);
}

// One folder dialog at a time, on the user-interface thread: the name the hook last left in the box.
static char folderRemembered[kKRWin32FileDialogSize];

// The list shows folders only. Selecting one puts its name in the box, where it stays; selecting
// the same name again, or nothing, puts the placeholder back, so that OK chooses the folder shown
// rather than entering the one selected.
UINT_PTR CALLBACK KRWin32FolderDialogHook(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    const HWND parent = GetParent(dialog);
    if (message == WM_INITDIALOG) {
        const int hidden[3] = {cmb1, stc2, stc3};
        for (int id : hidden)
            ShowWindow(GetDlgItem(parent, id), SW_HIDE);
        return 0;
    }
    if (message != WM_NOTIFY)
        return 0;
    const OFNOTIFYA* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
    if (!notify)
        return 0;
    switch (notify->hdr.code) {
    case CDN_INITDONE:
        SendMessageA(parent, CDM_SETCONTROLTEXT, IDOK, reinterpret_cast<LPARAM>("OK"));
        folderRemembered[0] = 0;
        break;
    case CDN_FOLDERCHANGE:
        folderRemembered[0] = 0;
        break;
    case CDN_SELCHANGE: {
        const int box = NameBoxId(parent);
        char name[kKRWin32FileDialogSize] = {};
        GetDlgItemTextA(parent, box, name, kKRWin32FileDialogSize);
        if (name[0] && std::strcmp(name, folderRemembered) != 0) {
            std::strcpy(folderRemembered, name);
        } else {
            SendMessageA(parent, CDM_SETCONTROLTEXT, box, reinterpret_cast<LPARAM>(kFolderPlaceholder));
            std::strcpy(folderRemembered, kFolderPlaceholder);
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

bool KRWin32ShowFolderDialog(char* buffer, HWND owner)
{
    if (!buffer)
        return false;
    char file[kKRWin32FileDialogSize];
    KRWin32FileDialogArgs args;
    KRWin32BuildFolderDialog(args, file, buffer, owner);
    if (!GetOpenFileNameA(&args.ofn))
        return false;
    return KRWin32FolderDialogResult(file, buffer);
}
