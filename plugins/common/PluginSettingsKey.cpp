/*
 * Wraps one registry handle that Open or Create acquires and Close releases, with ReadInt and
 * WriteInt working through it. Open asks for read access only and Create for write access only, so
 * switching direction takes a call to the other.
 */
#include "plugins/common/PluginSettingsKey.h"

bool PluginSettingsKey::Open(const char* path)
{
    // Closing first means a failed call leaves no key rather than the previous one.
    Close();
    if (path == nullptr)
        return false;
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    key = opened;
    return true;
}

bool PluginSettingsKey::Create(const char* path)
{
    Close();
    if (path == nullptr)
        return false;
    HKEY created = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &created,
                          nullptr) != ERROR_SUCCESS)
        return false;
    key = created;
    return true;
}

void PluginSettingsKey::Close()
{
    if (key != nullptr)
        ::RegCloseKey(key);
    // Cleared so that a later Close, such as the destructor's, does not release the handle twice.
    key = nullptr;
}

// The value is read into a local of its own size first: the stored bytes never reach the field
// unchecked, whatever their type or length.
void PluginSettingsKey::ReadInt(const char* name, int32_t& field, int32_t minimum, int32_t maximum,
                                int32_t fallback) const
{
    if (key == nullptr)
        return;
    DWORD type = 0;
    DWORD size = 0;
    // With a null buffer this call reports just the type and size.
    LONG status = ::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return;
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(DWORD)) {
        field = fallback;
        return;
    }
    DWORD stored = 0;
    size = sizeof(stored);
    status = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
    // Checked again because the value may change between the two queries.
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(DWORD)) {
        field = fallback;
        return;
    }
    // A stored 0xFFFFFFFF becomes -1, so a range of 0 .. 5 gives fallback.
    int32_t value = static_cast<int32_t>(stored);
    field = (value < minimum || value > maximum) ? fallback : value;
}

bool PluginSettingsKey::WriteInt(const char* name, int32_t value)
{
    if (key == nullptr)
        return false;
    DWORD stored = static_cast<DWORD>(value);
    return ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&stored), sizeof(stored)) ==
           ERROR_SUCCESS;
}
