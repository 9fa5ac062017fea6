#include "foundation/core/KRWin32FileSystem.h"

#include <cstdlib>
#include <cstring>

#include <windows.h>

#include "foundation/core/KRPath.h"
#include "foundation/core/TraceLog.h"

static bool IsFolder(const char* path)
{
    const DWORD a = GetFileAttributesA(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

KRString KRWin32MakeTempFileName(const char* target)
{
    return KRWin32MakeTempFileName(target, GetTickCount());
}

// Only a name that is certainly free is handed out; a name the system cannot look at counts as
// taken, and when all ten are, the empty result makes the caller's open fail.
KRString KRWin32MakeTempFileName(const char* target, uint32_t tick)
{
    if (!target || !*target)
        return KRString();
    for (uint32_t k = 0; k < 10; k++) {
        KRString name = KRFormatString("%s.tmp.%08x", target, tick + k);
        name.Terminate();
        if (GetFileAttributesA(name.GetData()) != INVALID_FILE_ATTRIBUTES)
            continue;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return name;
    }
    return KRString();
}

// Deleting the target and then moving the temporary file lost the user's file whenever the move
// failed. The move now replaces the target in one step and is written through before it
// returns: either the new file is in place, or the old one is untouched and the temporary file
// still holds the new content.
bool KRWin32ReplaceFile(const char* target, const char* temp)
{
    if (!target || !temp || !*target || !*temp)
        return false;
    if (IsFolder(target))
        return false;
    if (MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    theTraceLog.Write("[KRWin32ReplaceFile]replace failure:%08x\n", static_cast<unsigned>(GetLastError()));
    return false;
}

static bool IsDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Only "." and ".." are skipped: "..data" is an ordinary name. A folder that is a reparse point
// (a link or junction) is not entered, since it may lead back up the tree and never end.
bool KRWin32EnumFiles(KRArray<KRString, KRString>& list, const char* folder)
{
    if (!folder)
        return false;
    KRString pattern = KRFormatString("%s\\*.*", folder);
    pattern.Terminate();
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern.GetData(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    bool ok = true;
    do {
        if (IsDotEntry(entry.cFileName))
            continue;
        KRString full = KRFormatString("%s\\%s", folder, entry.cFileName);
        full.Terminate();
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue;
            ok = KRWin32EnumFiles(list, full.GetData());
        } else {
            ok = list.Add(full) >= 0;
        }
    } while (ok && FindNextFileA(find, &entry));
    const DWORD error = ok ? GetLastError() : ERROR_SUCCESS;
    FindClose(find);
    return ok && error == ERROR_NO_MORE_FILES;
}

bool KRWin32MakeDirectories(KRString path)
{
    KRString folder = KRRemoveBackslash(path);
    folder.Terminate();
    if (folder.IsEmpty())
        return false;
    const char* p = folder.GetData();
    const DWORD a = GetFileAttributesA(p);
    if (a != INVALID_FILE_ATTRIBUTES)
        return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (CreateDirectoryA(p, nullptr))
        return true;
    KRString parent = KRGetParentPath(p);
    if (parent.IsEmpty() || parent.GetLength() >= folder.GetLength())
        return IsFolder(p);
    KRWin32MakeDirectories(parent);
    // Another writer may have made it in between: what counts is that it exists.
    return CreateDirectoryA(p, nullptr) || IsFolder(p);
}

bool KRWin32CopyFile(const char* destination, const char* source)
{
    if (!destination || !source)
        return false;
    const int32_t n = static_cast<int32_t>(std::strlen(destination));
    const int32_t end = KRFindLastChar(destination, n, ":\\");
    if (end >= 0) {
        KRString folder = KRRemoveBackslash(KRMakeString(destination, end + 1));
        const bool bareDrive = folder.GetLength() == 2 && folder[1] == ':';
        if (!bareDrive && !KRWin32MakeDirectories(folder))
            return false;
    }
    if (!CopyFileA(source, destination, FALSE))
        return false;
    // A copy from a read-only source would stay read-only and block the next save over it.
    const DWORD a = GetFileAttributesA(destination);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(destination, a & ~FILE_ATTRIBUTE_READONLY);
    return true;
}

KRString KRWin32GetFullPath(const char* path)
{
    if (!path)
        return KRString();
    char* full = _fullpath(nullptr, path, 0);
    if (!full)
        return KRString(path);
    KRString result(full);
    std::free(full);
    return result;
}

KRString KRWin32QueryPath(KRWin32PathQuery query)
{
    if (!query)
        return KRString();
    for (int32_t size = 260; size <= 266; size += 2) {
        // One spare zero byte past the size: a query that fills the buffer still ends in one.
        char buffer[267] = {};
        if (query(buffer, size))
            return KRMakeString(buffer, static_cast<int32_t>(strnlen(buffer, sizeof(buffer))));
    }
    return KRString();
}

// GetModuleFileNameA returns the size itself when the name was cut: that is a failure too.
static int32_t ModuleFileName(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return 0;
    const DWORD n = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
    return n > 0 && n < static_cast<DWORD>(size) ? static_cast<int32_t>(n) : 0;
}

bool GetModuleDirectory(char* buffer, int32_t size)
{
    char path[kKRWin32PathSize];
    const int32_t n = ModuleFileName(path, kKRWin32PathSize);
    if (n == 0 || !buffer)
        return false;
    const int32_t length = KRFindLastChar(path, n, ":\\") + 1;
    if (length + 1 > size)
        return false;
    std::memcpy(buffer, path, static_cast<size_t>(length));
    buffer[length] = 0;
    return true;
}

bool GetTempDirectory(char* buffer, int32_t size)
{
    if (!buffer || size <= 0)
        return false;
    const DWORD n = GetTempPathA(static_cast<DWORD>(size), buffer);
    if (n == 0 || n >= static_cast<DWORD>(size))
        return false;
    return KRAddBackslashBuffer(buffer, size);
}

bool GetModulePath(char* buffer, int32_t size)
{
    return ModuleFileName(buffer, size) > 0;
}

bool GetCommandLineFile(char* buffer)
{
    return GetCommandLineFileFrom(GetCommandLineA(), buffer);
}

static bool IsArgumentSeparator(uint8_t c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Bytes of one argument, counted in full and kept while they fit.
struct ArgumentSink {
    char* out;
    int32_t capacity;
    int32_t length = 0;

    void Put(uint8_t c)
    {
        if (out && length < capacity)
            out[length] = static_cast<char>(c);
        length++;
    }
};

// Reads one argument at p into sink and returns where it ended. An argument that begins with a
// quote is made of quoted stretches (separators inside them are kept) where \" is a literal
// quote; any other argument runs literally to the next separator. A double-byte character is
// taken whole: its second byte is never a quote, backslash or separator.
static const uint8_t* ReadArgument(const uint8_t* p, ArgumentSink& sink)
{
    if (*p != '"') {
        while (*p && !IsArgumentSeparator(*p)) {
            if (KRIsLeadByte(*p) && p[1])
                sink.Put(*p++);
            sink.Put(*p++);
        }
        return p;
    }
    bool inQuotes = false;
    while (*p) {
        if (KRIsLeadByte(*p) && p[1]) {
            sink.Put(*p++);
            sink.Put(*p++);
        } else if (*p == '\\' && p[1] == '"') {
            sink.Put('"');
            p += 2;
        } else if (*p == '"') {
            inQuotes = !inQuotes;
            p++;
        } else if (!inQuotes && IsArgumentSeparator(*p)) {
            break;
        } else {
            sink.Put(*p++);
        }
    }
    return p;
}

// The old copy stopped at 259 bytes and opened whatever path that cut left: an argument that
// does not fit is now refused.
bool GetCommandLineFileFrom(const char* commandLine, char* buffer)
{
    if (!commandLine || !buffer)
        return false;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(commandLine);
    ArgumentSink program{nullptr, 0};
    while (IsArgumentSeparator(*p))
        p++;
    p = ReadArgument(p, program);
    while (IsArgumentSeparator(*p))
        p++;
    buffer[0] = 0;
    if (!*p)
        return false;
    ArgumentSink file{buffer, kKRWin32PathSize - 1};
    ReadArgument(p, file);
    if (file.length > kKRWin32PathSize - 1) {
        buffer[0] = 0;
        return false;
    }
    buffer[file.length] = 0;
    return true;
}
