#include <cstring>
#include <new>
#include <typeinfo>

#include <windows.h>

#include "app/canvas/DocumentWindow.h"
#include "app/shell/AppSeams.h"
#include "app/shell/DocumentList.h"
#include "app/shell/MainWindow.h"
#include "plugins/common/PluginInterface.h"

// The server of the program's web pages, fixed when the program is built; without one no page is
// opened, so that no address is ever made up at run time.
#ifndef ORVIK2_WEB_HOST
#define ORVIK2_WEB_HOST ""
#endif

namespace {

constexpr int kPathBufferSize = MAX_PATH;

// Only these reach the address: anything else could end the fragment or start a new part of it.
bool IsPlainAnchor(const char* anchor)
{
    if (!anchor || !*anchor)
        return false;
    for (const char* c = anchor; *c; c++) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                           *c == '-' || *c == '_';
        if (!plain)
            return false;
    }
    return true;
}

bool IsExistingFile(const char* path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

bool MainWindow::ChooseImagesForPlugin(KRArray<KRString>& paths, HWND owner, bool multiple)
{
    paths.RemoveAll();
    int loader = -1;
    if (multiple)
        return OpenFilesDialog(paths, loader, nullptr, owner) && paths.GetCount() > 0;
    char path[kPathBufferSize] = {};
    if (!OpenFileDialog(path, loader, nullptr, owner))
        return false;
    path[kPathBufferSize - 1] = '\0';
    paths.Add(KRString(path));
    return true;
}

// The block is the plug-ins' multi-string form; a plug-in reads it until the empty string, so it is
// copied whole, final zero included, into memory the plug-in can keep after this returns.
PluginHostBuffer* MainWindow::SelectImagesForPlugin(HWND owner, bool multiple)
{
    KRArray<KRString> paths;
    if (!ChooseImagesForPlugin(paths, owner, multiple) || paths.GetCount() < 1)
        return nullptr;
    KRArray<KRString, KRString> chosen;
    for (int i = 0; i < paths.GetCount(); i++)
        chosen.Add(paths[i]);

    const KRString block = KRJoinMultiString(chosen);
    void* data = GlobalAlloc(GPTR, static_cast<SIZE_T>(block.GetLength()));
    if (!data)
        return nullptr;
    std::memcpy(data, block.GetData(), static_cast<size_t>(block.GetLength()));
    PluginHostBuffer* buffer = new (std::nothrow) PluginHostBuffer;
    if (!buffer) {
        GlobalFree(data);
        return nullptr;
    }
    buffer->a = chosen.GetCount();
    buffer->b = -1;
    buffer->data = data;
    return buffer;
}

// Only the exact document class counts, as in the notices: windows derived from it for other
// purposes are not documents a plug-in could read.
BOOL CALLBACK ListDocumentsProc(HWND child, LPARAM listParam)
{
    auto* list = reinterpret_cast<DocumentList*>(listParam);
    KRWin32Window* window = KRWin32Window::FromHandle(child);
    if (!list || !list->names || !window || typeid(*window) != typeid(DocumentWindow))
        return TRUE;
    auto* document = static_cast<DocumentWindow*>(window);
    const KRString name = document->filePath.IsEmpty() ? KRString("無題") : document->filePath;
    // The zero byte is part of the list's content, not a terminator: the names are read as a block.
    KRString entry = name;
    entry.Resize(name.GetLength() + 1);
    entry.GetData()[name.GetLength()] = '\0';
    list->names->Append(entry);
    if (document == list->active)
        list->activeIndex = list->count;
    list->count++;
    return TRUE;
}

// The shell's default action on whatever lies at a path could run a program put there in place of
// the help; only an existing file of that one name is opened, with the open verb.
void MainWindow::ShowHelp()
{
    const KRString path = programDirectory + "help\\index.html";
    if (!IsExistingFile(path.GetData()))
        return;
    AppShellExecute(nullptr, "open", path.GetData(), nullptr, nullptr, SW_SHOWNORMAL);
}

KRString MainWindow::MakeWebPageAddress(const char* host, const char* anchor)
{
    if (!host || !*host)
        return KRString();
    KRString address = KRFormatString("https://%s/orvik2/index.html", host);
    if (IsPlainAnchor(anchor))
        address = address + "#" + anchor;
    return address;
}

void MainWindow::OpenWebPage(const char* anchor)
{
    const KRString address = MakeWebPageAddress(ORVIK2_WEB_HOST, anchor);
    if (address.IsEmpty())
        return;
    AppShellExecute(nullptr, "open", address.GetData(), nullptr, nullptr, SW_SHOWNORMAL);
}
