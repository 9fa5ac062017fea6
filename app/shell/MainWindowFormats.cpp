#include <cstring>

#include "app/document/FileImageAccess.h"
#include "app/shell/ExtensionList.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRPath.h"

namespace {

// Whether one of the tokens of list equals extension with ASCII letters folded.
bool ExtensionListHas(const KRString& list, const KRString& extension)
{
    if (extension.IsEmpty())
        return false;
    bool found = false;
    ForEachExtensionToken(list, [&](const char* token, int32_t length) {
        found = KRCompareNoCase(token, length, extension.GetData(), extension.GetLength()) == 0;
        return !found;
    });
    return found;
}

// By position when index is 0 or more, else the first entry whose extension list holds the path's
// extension; null when there is none.
template <class Format>
Format* FindFormat(const KRArray<Format*>& list, const char* path, int index)
{
    if (index >= 0)
        return index < list.GetCount() ? list[index] : nullptr;
    const KRString extension = KRGetExtension(path ? path : "");
    if (extension.IsEmpty())
        return nullptr;
    for (int i = 0; i < list.GetCount(); i++) {
        Format* format = list[i];
        if (format && ExtensionListHas(format->GetExtension(), extension))
            return format;
    }
    return nullptr;
}

} // namespace

// Saver first, so that the loader can be told the index of the saver of its format; a saver that
// the list cannot take, or none at all, leaves the loader with -1. A reader-only or writer-only
// format therefore shifts only one list's indexes.
void MainWindow::AddFormat(FileImageLoader* loader, FileImageSaver* saver)
{
    int index = -1;
    if (saver) {
        index = savers.Add(saver);
        saver->SetSaverIndex(index);
    }
    if (loader) {
        loader->SetSaverIndex(index);
        loaders.Add(loader);
    }
}

FileImageLoader* MainWindow::FindLoader(const char* path, int index)
{
    return FindFormat(loaders, path, index);
}

FileImageSaver* MainWindow::FindSaver(const char* path, int index)
{
    return FindFormat(savers, path, index);
}
