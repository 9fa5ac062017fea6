#include "app/plugin_host/PluginHostFunctions.h"

#include <cstring>
#include <new>

#include "app/canvas/DocumentWindow.h"
#include "app/shell/DocumentList.h"
#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/imaging/KRPixel64.h"

namespace {

// A record over a zero-filled block of size bytes, or null (nothing left behind) when memory is out.
PluginHostBuffer* NewBuffer(int32_t a, int32_t b, size_t size)
{
    void* data = GlobalAlloc(GPTR, size);
    if (!data)
        return nullptr;
    PluginHostBuffer* buffer = new (std::nothrow) PluginHostBuffer;
    if (!buffer) {
        GlobalFree(data);
        return nullptr;
    }
    buffer->a = a;
    buffer->b = b;
    buffer->data = data;
    return buffer;
}

PluginHostBuffer* CopyComposite(const DocumentWindow& document)
{
    if (!document.composite || document.width < 1 || document.height < 1)
        return nullptr;
    const size_t bytes = static_cast<size_t>(document.width) * static_cast<size_t>(document.height) * sizeof(KRPixel64);
    PluginHostBuffer* buffer = NewBuffer(document.width, document.height, bytes);
    if (buffer)
        std::memcpy(buffer->data, document.composite, bytes);
    return buffer;
}

} // namespace

// An open document is read as it stands on screen, unsaved changes included; any other file is
// read as an internal document that nobody sees and that goes again at once.
PluginHostBuffer* PluginHostGetImage(const char* path)
{
    MainWindow* main = GetMainWindow();
    if (!main || !path || !*path)
        return nullptr;
    KRString full = KRWin32GetFullPath(path);
    full.Terminate();
    if (DocumentWindow* open = main->FindOpenDocument(full.GetData()))
        return CopyComposite(*open);
    int code = 0;
    DocumentWindow* loaded = main->LoadDocument(code, path, -1, true);
    if (!loaded)
        return nullptr;
    PluginHostBuffer* buffer = CopyComposite(*loaded);
    delete loaded;
    return buffer;
}

void PluginHostFreeBuffer(PluginHostBuffer* buffer)
{
    if (!buffer)
        return;
    if (buffer->data)
        GlobalFree(buffer->data);
    delete buffer;
}

PluginHostBuffer* PluginHostOpenDialog(HWND owner, PluginBool multiple)
{
    MainWindow* main = GetMainWindow();
    return main ? main->SelectImagesForPlugin(owner, multiple != 0) : nullptr;
}

PluginHostBuffer* PluginHostSaveDialog(HWND owner)
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return nullptr;
    char path[MAX_PATH] = {};
    int saver = -1;
    if (!main->SaveFileDialog(nullptr, path, saver, nullptr, owner))
        return nullptr;
    path[MAX_PATH - 1] = 0;
    const size_t length = std::strlen(path);
    PluginHostBuffer* buffer = NewBuffer(1, -1, length + 1);
    if (buffer)
        std::memcpy(buffer->data, path, length);
    return buffer;
}

// The block ends with one zero byte more than the names bring: the zero-filled block's last byte.
PluginHostBuffer* PluginHostListDocuments()
{
    MainWindow* main = GetMainWindow();
    if (!main)
        return nullptr;
    KRString names;
    DocumentList list;
    list.names = &names;
    list.active = main->GetActiveDocument();
    if (HWND client = main->GetControlHandle())
        EnumChildWindows(client, ListDocumentsProc, reinterpret_cast<LPARAM>(&list));
    const size_t length = static_cast<size_t>(names.GetLength());
    PluginHostBuffer* buffer = NewBuffer(list.count, list.activeIndex, length + 1);
    if (buffer && length > 0)
        std::memcpy(buffer->data, names.GetData(), length);
    return buffer;
}

PluginBool PluginHostGetTempDirectory(char* buffer, int32_t size)
{
    MainWindow* main = GetMainWindow();
    if (!main || !buffer || size < 1)
        return 0;
    const KRString folder = main->GetTempDirectory();
    const int32_t length = folder.GetLength();
    if (length >= size)
        return 0;
    if (length > 0)
        std::memcpy(buffer, folder.GetData(), static_cast<size_t>(length));
    buffer[length] = 0;
    return 1;
}

// The table is the library's: nothing is written past the size it gives, and a table already
// filled (entry 1 set) is left as it is.
bool FillPluginUtilityTable(PluginUtilityTable* table)
{
    if (!table || table->size > kPluginUtilityFullSize)
        return false;
    if (table->size < kPluginUtilityBasicSize)
        return true;
    if (table->getImage)
        return true;
    table->getImage = PluginHostGetImage;
    table->freeBuffer = PluginHostFreeBuffer;
    if (table->size < kPluginUtilityFullSize)
        return true;
    table->openDialog = PluginHostOpenDialog;
    table->saveDialog = PluginHostSaveDialog;
    table->listDocuments = PluginHostListDocuments;
    table->freeBufferAgain = PluginHostFreeBuffer;
    table->getTempDirectory = PluginHostGetTempDirectory;
    return true;
}
