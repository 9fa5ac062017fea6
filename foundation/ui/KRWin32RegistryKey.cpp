/*
 * Owns one per-user registry key handle, replaced by Create and released by Close.
 */
#include "foundation/ui/KRWin32RegistryKey.h"

bool KRWin32RegistryKey::Create(const char* path, REGSAM access)
{
    // Without this a second Create would leak the first handle.
    Close();
    if (!path)
        return false;
    HKEY opened = nullptr;
    DWORD how = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &opened, &how) != ERROR_SUCCESS)
        return false;
    key = opened;
    disposition = how;
    return true;
}

void KRWin32RegistryKey::Close()
{
    // Create and the destructor also call this with no key held.
    if (!key)
        return;
    RegCloseKey(key);
    key = nullptr;
    disposition = 0;
}
