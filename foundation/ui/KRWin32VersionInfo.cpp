#include "foundation/ui/KRWin32VersionInfo.h"

#include <cstdio>
#include <cstring>

#include "foundation/core/KRWin32FileSystem.h"

bool KRWin32VersionInfo::Load()
{
    const KRString path = KRWin32QueryPath(GetModulePath);
    if (path.IsEmpty())
        return false;
    return Load(path.GetData());
}

// The block is kept whole: the fixed info and every string value point into it.
bool KRWin32VersionInfo::Load(const char* path)
{
    Free();
    if (!path || !*path)
        return false;
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &unused);
    if (size == 0)
        return false;
    block = GlobalAlloc(GPTR, size);
    if (!block)
        return false;

    void* root = nullptr;
    UINT rootLength = 0;
    void* entries = nullptr;
    UINT entriesLength = 0;
    if (!GetFileVersionInfoA(path, 0, size, block) || !VerQueryValueA(block, "\\", &root, &rootLength) ||
        !VerQueryValueA(block, "\\VarFileInfo\\Translation", &entries, &entriesLength)) {
        Free();
        return false;
    }
    fixedInfo = rootLength >= sizeof(VS_FIXEDFILEINFO) ? static_cast<const VS_FIXEDFILEINFO*>(root) : nullptr;
    // A block whose translation array is empty is still loaded; its string values are all empty.
    FormatTranslation(entries, entriesLength, translation);
    return true;
}

bool KRWin32VersionInfo::FormatTranslation(const void* entries, UINT bytes, char* text)
{
    text[0] = '\0';
    if (!entries || bytes < sizeof(DWORD))
        return false;
    DWORD first = 0;
    std::memcpy(&first, entries, sizeof(first));
    std::snprintf(text, 16, "%04x%04x", static_cast<unsigned>(LOWORD(first)), static_cast<unsigned>(HIWORD(first)));
    return true;
}

// The length VerQueryValueA reports for a string counts its terminator on some systems and not on
// others, so the value ends at the first zero byte within that length.
KRString KRWin32VersionInfo::GetValue(const char* name) const
{
    if (!block || !translation[0] || !name)
        return KRString();
    KRString subBlock = KRFormatString("\\StringFileInfo\\%s\\%s", translation, name);
    subBlock.Terminate();
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, subBlock.GetData(), &value, &length) || !value || length == 0)
        return KRString();
    const char* text = static_cast<const char*>(value);
    const size_t n = strnlen(text, length);
    KRString result;
    result.Resize(static_cast<int32_t>(n));
    if (n > 0)
        std::memcpy(result.GetData(), text, n);
    result.Terminate();
    return result;
}

void KRWin32VersionInfo::Free()
{
    if (block)
        GlobalFree(block);
    block = nullptr;
    translation[0] = '\0';
    fixedInfo = nullptr;
}
