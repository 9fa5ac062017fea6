#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The plug-ins' stored settings as the tests set and read them: REG_DWORD values of a key below
// HKEY_CURRENT_USER.

// Sets the value, creating the key; false when the key cannot be made.
inline bool SetDwordSetting(const std::string& key, const char* name, DWORD value)
{
    HKEY opened = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const bool set = RegSetValueExA(opened, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                    sizeof(value)) == ERROR_SUCCESS;
    RegCloseKey(opened);
    return set;
}

// The stored value, or -1 when there is none.
inline int64_t DwordSetting(const std::string& key, const char* name)
{
    DWORD value = 0, size = sizeof(value);
    if (RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
        return -1;
    return value;
}
