#include "app/shell/ProgramStart.h"

#include <cstring>

#include "app/shell/MainWindow.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/core/KRWin32Leftovers.h"
#include "foundation/core/KRPath.h"

// The receiver takes 1 .. 259 bytes; a longer path would be dropped there, so it is not sent.
bool SendHandOver(HWND window, const char* path)
{
    if (!window || !path)
        return false;
    const size_t length = std::strlen(path);
    if (length + 1 >= static_cast<size_t>(kKRWin32PathSize))
        return false;
    COPYDATASTRUCT record = {};
    record.dwData = kHandOverTag;
    record.cbData = static_cast<DWORD>(length + 1);
    record.lpData = const_cast<char*>(path);
    SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    return true;
}

bool PreparePluginSettings(const KRString& programDirectory)
{
    const KRString folder = programDirectory + "plugin\\";
    const KRString settings = folder + "plugin.ini";
    if (GetFileAttributesA(settings.GetData()) != INVALID_FILE_ATTRIBUTES)
        return true;
    const KRString shipped = folder + "plugin_x64.ini";
    const DWORD attributes = GetFileAttributesA(shipped.GetData());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return false;
    return KRWin32CopyFile(settings.GetData(), shipped.GetData());
}

// One folder per user (the temporary folder is the user's own) and not per setting: a work folder moved
// elsewhere in the settings still has its record where the next start-up looks.
bool StartLeftoverRecords(const KRString& temporaryDirectory)
{
    KRWin32SetLeftoverFolder(nullptr);
    if (temporaryDirectory.IsEmpty())
        return false;
    KRString folder = KRAddBackslash(temporaryDirectory) + "orvik2 leftovers";
    folder.Terminate();
    if (!KRWin32MakeDirectories(folder))
        return false;
    KRWin32RemoveLeftovers(folder.GetData());
    KRWin32SetLeftoverFolder(folder.GetData());
    return !KRWin32GetLeftoverFolder().IsEmpty();
}
