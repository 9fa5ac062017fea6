#include <cstring>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandProcess.h"
#include "app/document/FileImageAccess.h"
#include "app/shell/AppSeams.h"
#include "app/shell/ExtensionList.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"
#include "foundation/core/KRWin32FileDialog.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/ui/KRWin32MessageBox.h"

namespace {

// Every path the dialogs hand back must fit the 260-byte buffers of the open and save roads.
constexpr int kPathSize = kKRWin32PathSize;

// The dialog entries of a format list, one per format in list order (null places skipped): the
// filter texts (display text, pattern, ...), the first extension of each entry for the save hook,
// and the list position behind each entry, so that indexes stay right around a null place.
struct FilterEntries {
    KRArray<KRString, KRString> texts;
    KRArray<KRString, KRString> firstTokens;
    KRArray<int> positions;

    int Count() const { return positions.GetCount(); }
    // The 1-based filter index of a list position; 0 when no entry stands for it.
    int IndexOf(int position) const
    {
        for (int i = 0; i < positions.GetCount(); i++) {
            if (positions[i] == position)
                return i + 1;
        }
        return 0;
    }
    // The list position of a 1-based filter index; -1 outside the per-format entries.
    int PositionAt(DWORD filterIndex) const
    {
        if (filterIndex < 1 || filterIndex > static_cast<DWORD>(Count()))
            return -1;
        return positions[static_cast<int>(filterIndex) - 1];
    }
};

// "*.a;*.b" from the format's extension list; first receives its first token (empty without any).
template <class Format>
KRString MakePattern(Format* format, KRString* first)
{
    KRString pattern;
    first->Empty();
    ForEachExtensionToken(format->GetExtension(), [&](const char* token, int32_t length) {
        const KRString extension = KRMakeString(token, length);
        if (first->IsEmpty())
            *first = extension;
        else
            pattern.Append(KRString(";"));
        pattern.Append(KRString("*.") + extension);
        return true;
    });
    return pattern;
}

// The entry's display text: the description with the pattern in brackets.
template <class Format>
KRString MakeDisplayText(Format* format, const KRString& pattern)
{
    return format->GetDescription() + "(" + pattern + ")";
}

template <class Format>
void CollectFilterEntries(const KRArray<Format*>& list, FilterEntries& entries)
{
    for (int i = 0; i < list.GetCount(); i++) {
        Format* format = list[i];
        if (!format)
            continue;
        KRString first;
        const KRString pattern = MakePattern(format, &first);
        entries.texts.Add(MakeDisplayText(format, pattern));
        entries.texts.Add(pattern);
        entries.firstTokens.Add(first);
        entries.positions.Add(i);
    }
}

// The loaders' entries and, after them, "全ての画像" with the first extension of each loader only, so
// that a second spelling (jpeg beside jpg) shows under its own loader but not among all images.
KRString BuildOpenFilter(const KRArray<FileImageLoader*>& loaders, FilterEntries& entries)
{
    CollectFilterEntries(loaders, entries);
    if (entries.Count() == 0)
        return KRString();
    KRString all;
    for (int i = 0; i < entries.firstTokens.GetCount(); i++) {
        const KRString& first = entries.firstTokens[i];
        if (first.IsEmpty())
            continue;
        if (!all.IsEmpty())
            all.Append(KRString(";"));
        all.Append(KRString("*.") + first);
    }
    entries.texts.Add(KRString("全ての画像"));
    entries.texts.Add(all);
    return KRJoinMultiString(entries.texts);
}

// The filter index an open dialog starts on: the loader's own entry, or all images for -1 and for a
// position no entry stands for.
DWORD OpenFilterIndex(const FilterEntries& entries, int loader)
{
    const int index = loader >= 0 ? entries.IndexOf(loader) : 0;
    return static_cast<DWORD>(index > 0 ? index : entries.Count() + 1);
}

// One open dialog of the image filter with the tool windows disabled for as long as it is up; the
// filter index goes in and comes back as the user left it. size is the file buffer's: MAX_PATH for one
// file, the multiple-selection size for several.
bool RunOpenDialog(MainWindow& main, char* file, int size, const char* filter, DWORD* filterIndex,
                   const char* folder, HWND owner)
{
    KRWin32FileDialogArgs args;
    KRWin32BuildOpenImageDialog(args, file, static_cast<int32_t>(*filterIndex), filter, folder,
                                owner ? owner : main.GetHandle());
    if (size < kKRWin32MultiSelectSize)
        args.ofn.Flags &= ~static_cast<DWORD>(OFN_ALLOWMULTISELECT);
    args.ofn.nMaxFile = static_cast<DWORD>(size);
    main.EnableOwnedWindows(false);
    const bool chosen = AppRunFileDialog(&args.ofn, false);
    main.EnableOwnedWindows(true);
    if (chosen)
        *filterIndex = args.ofn.nFilterIndex;
    return chosen;
}

// The dialog's answer in the multiple-selection buffer: one full path then an empty string, or the
// folder then each name, every string NUL-ended, then an empty string. Scanning stops at the buffer's
// end. A joined path of MAX_PATH bytes or more is left out: every later step holds paths in buffers of
// that size, and a cut path would name another file.
void CollectChosenPaths(const char* buffer, int size, KRArray<KRString>& paths)
{
    const char* end = buffer + size;
    const size_t firstLength = strnlen(buffer, static_cast<size_t>(size));
    if (firstLength == 0 || firstLength >= static_cast<size_t>(size))
        return;
    const KRString first = KRMakeString(buffer, static_cast<int32_t>(firstLength));
    const char* name = buffer + firstLength + 1;
    if (name >= end || *name == 0) {
        if (first.GetLength() < kPathSize)
            paths.Add(first);
        return;
    }
    // A folder at a drive's root already ends with its separator; a second one would give a path
    // that never compares equal to the same file opened another way.
    const KRString folder = KRAddBackslash(first);
    while (name < end && *name != 0) {
        const size_t length = strnlen(name, static_cast<size_t>(end - name));
        if (length >= static_cast<size_t>(end - name))
            break;
        const KRString path = folder + KRMakeString(name, static_cast<int32_t>(length));
        if (path.GetLength() < kPathSize)
            paths.Add(path);
        name += length + 1;
    }
}

// A path without extension takes the chosen type's first one, when path, dot, extension and
// terminator stay within the buffer with a byte to spare.
void AppendDefaultExtension(char* path, const KRString& extension)
{
    if (extension.IsEmpty() || !KRGetExtension(path).IsEmpty())
        return;
    const size_t length = std::strlen(path);
    if (length + static_cast<size_t>(extension.GetLength()) + 2 >= static_cast<size_t>(kPathSize))
        return;
    path[length] = '.';
    std::memcpy(path + length + 1, extension.GetData(), static_cast<size_t>(extension.GetLength()));
    path[length + 1 + extension.GetLength()] = 0;
}

} // namespace

// Only documents count, of any class derived from the document; a document that was never saved has
// no path and matches nothing.
BOOL CALLBACK FindDocumentProc(HWND child, LPARAM parameter)
{
    auto* block = reinterpret_cast<FindDocumentBlock*>(parameter);
    if (!block || !block->path)
        return TRUE;
    auto* document = dynamic_cast<DocumentWindow*>(KRWin32Window::FromHandle(child));
    if (!document || document->filePath.IsEmpty())
        return TRUE;
    if (KRCompareNoCase(document->filePath.GetData(), document->filePath.GetLength(), block->path,
                        static_cast<int32_t>(std::strlen(block->path))) != 0)
        return TRUE;
    block->document = document;
    return FALSE;
}

// count: the number of per-loader entries; the all-images entry follows them.
KRString MainWindow::GetOpenFilter(int& count)
{
    FilterEntries entries;
    KRString filter = BuildOpenFilter(loaders, entries);
    count = entries.Count();
    return filter;
}

// loader in: the entry to preselect (-1 all images); out: the entry chosen, -1 for all images, where
// the caller finds the loader by the file's extension.
bool MainWindow::OpenFileDialog(char* path, int& loader, const char* folder, HWND owner)
{
    if (!path)
        return false;
    FilterEntries entries;
    const KRString filter = BuildOpenFilter(loaders, entries);
    if (entries.Count() == 0)
        return false;
    path[kPathSize - 1] = 0;
    DWORD filterIndex = OpenFilterIndex(entries, loader);
    if (!RunOpenDialog(*this, path, kPathSize, filter.GetData(), &filterIndex, folder, owner))
        return false;
    loader = entries.PositionAt(filterIndex);
    return true;
}

// True when at least one path was chosen; the list is emptied first.
bool MainWindow::OpenFilesDialog(KRArray<KRString>& paths, int& loader, const char* folder, HWND owner)
{
    paths.RemoveAll();
    FilterEntries entries;
    const KRString filter = BuildOpenFilter(loaders, entries);
    if (entries.Count() == 0)
        return false;
    // Zero-filled: the answer's end is found by its empty string.
    auto* buffer = static_cast<char*>(GlobalAlloc(GPTR, kKRWin32MultiSelectSize));
    if (!buffer)
        return false;
    DWORD filterIndex = OpenFilterIndex(entries, loader);
    if (RunOpenDialog(*this, buffer, kKRWin32MultiSelectSize, filter.GetData(), &filterIndex, folder, owner)) {
        loader = entries.PositionAt(filterIndex);
        CollectChosenPaths(buffer, kKRWin32MultiSelectSize, paths);
    }
    GlobalFree(buffer);
    return paths.GetCount() > 0;
}

// The system dialog is not asked to confirm overwriting: the checks below come first and know about
// folders and the open documents. Each refusal shows the dialog again with the path as entered; only
// Cancel leaves without a path. saver in: -1 chooses by the path's extension (else the first entry);
// out: the saver chosen.
bool MainWindow::SaveFileDialog(DocumentWindow* document, char* path, int& saver, const char* folder, HWND owner)
{
    if (!path)
        return false;
    path[kPathSize - 1] = 0;
    FilterEntries entries;
    CollectFilterEntries(savers, entries);
    if (entries.Count() == 0)
        return false;
    if (saver < 0 && path[0]) {
        if (FileImageSaver* match = FindSaver(path, -1))
            saver = savers.Find(match);
    }
    const KRString filter = KRJoinMultiString(entries.texts);
    for (;;) {
        const int index = saver >= 0 ? entries.IndexOf(saver) : 0;
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = owner ? owner : GetHandle();
        ofn.lpstrFilter = filter.GetData();
        ofn.nFilterIndex = static_cast<DWORD>(index > 0 ? index : 1);
        ofn.lpstrFile = path;
        ofn.nMaxFile = kPathSize;
        ofn.lpstrInitialDir = folder;
        ofn.lpstrTitle = "画像を保存";
        ofn.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | OFN_ENABLESIZING | OFN_ENABLEHOOK;
        ofn.lpfnHook = KRWin32SaveDialogHook;
        ofn.lCustData = reinterpret_cast<LPARAM>(&entries.firstTokens);
        EnableOwnedWindows(false);
        const bool chosen = AppRunFileDialog(&ofn, true);
        EnableOwnedWindows(true);
        if (!chosen)
            return false;
        path[kPathSize - 1] = 0;
        const int entry = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= static_cast<DWORD>(entries.Count())
                              ? static_cast<int>(ofn.nFilterIndex)
                              : 1;
        saver = entries.positions[entry - 1];
        AppendDefaultExtension(path, entries.firstTokens[entry - 1]);
        if (!document)
            return true;
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return true;
        KRString name = GetPathFileName(path);
        name.Terminate();
        const char* shown = name.GetData() ? name.GetData() : "";
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            const KRString text = KRFormatString("「%s」はフォルダです。\n書き込みはできません。", shown);
            AppShowMessageBox(this, false, text.GetData(), "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
            continue;
        }
        KRString full = KRWin32GetFullPath(path);
        full.Terminate();
        DocumentWindow* open = FindOpenDocument(full.GetData());
        if (open && open != document) {
            const KRString text = KRFormatString("「%s」は既に開いています。\n書き込みはできません。", shown);
            AppShowMessageBox(this, false, text.GetData(), "エラー", kKRMsgBoxOk, 1, nullptr, nullptr, -1);
            continue;
        }
        const KRString text = KRFormatString("「%s」は既に存在します。\n上書きしますか？", shown);
        if (AppShowMessageBox(this, false, text.GetData(), "上書きの確認", kKRMsgBoxYesNo, 2, nullptr, nullptr, -1) ==
            IDYES)
            return true;
    }
}

// The savers a batch conversion can write with, as the save dialog names them, and their positions.
// Both lists are emptied first, so that a name and its index always share a row.
void MainWindow::GetBatchSaverList(KRArray<KRString>& names, KRArray<int>& indexes)
{
    names.RemoveAll();
    indexes.RemoveAll();
    for (int i = 0; i < savers.GetCount(); i++) {
        FileImageSaver* saver = savers[i];
        if (!saver || !saver->IsBatchEnabled())
            continue;
        KRString first;
        names.Add(MakeDisplayText(saver, MakePattern(saver, &first)));
        indexes.Add(i);
    }
}

// Appended to the lists, grouped by category in category order and in table order within one: each
// group that has a batch command starts with a row "■<category>", after a blank row unless it comes
// first; a command's row is indented by an ideographic space. Header and blank rows carry id 0.
void MainWindow::GetBatchCommandList(KRArray<KRString>& names, KRArray<int>& ids)
{
    for (int category = 0; category < kCategoryCount; category++) {
        bool headed = false;
        for (int i = 0; i < commands.GetCount(); i++) {
            CommandProcess* command = commands[i];
            if (!command || command->GetCategory() != category || !command->IsBatchEnabled())
                continue;
            if (!headed) {
                if (ids.GetCount() > 0) {
                    names.Add(KRString());
                    ids.Add(0);
                }
                names.Add(KRString("■") + command->GetCategoryName());
                ids.Add(0);
                headed = true;
            }
            names.Add(KRString("\x81\x40") + command->GetName());
            ids.Add(command->id);
        }
    }
}
