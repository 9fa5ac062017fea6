#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

// Registry helpers for tests that touch a key below HKEY_CURRENT_USER.

// One value as the test reads it back: absent, or its type and bytes.
struct StoredValue {
    bool present = false;
    DWORD type = 0;
    std::vector<BYTE> bytes;
};

inline StoredValue ReadValue(const char* path, const char* name)
{
    StoredValue value;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    BYTE data[64] = {};
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key, name, nullptr, &value.type, data, &size) == ERROR_SUCCESS) {
        value.present = true;
        value.bytes.assign(data, data + size);
    }
    RegCloseKey(key);
    return value;
}

inline bool IsDword(const StoredValue& value, DWORD expected)
{
    DWORD got = 0;
    if (!value.present || value.type != REG_DWORD || value.bytes.size() != sizeof(got))
        return false;
    memcpy(&got, value.bytes.data(), sizeof(got));
    return got == expected;
}

inline bool WriteValue(const char* path, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const bool written = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

inline bool WriteDword(const char* path, const char* name, DWORD value)
{
    return WriteValue(path, name, REG_DWORD, &value, sizeof(value));
}

// Takes the named values out of the key, so that a test starts from the defaults.
inline void DeleteValues(const char* path, const std::vector<const char*>& names)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const char* name : names)
        RegDeleteValueA(key, name);
    RegCloseKey(key);
}

inline bool KeyExists(const std::string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// A key and the named values in it, put back as they were when the snapshot goes, together with the
// keys above it up to "Software" that the test made: a user's stored choices survive a test run. The
// key is emptied of the test's values first; a parent that still holds other keys stays.
class RegistryKeySnapshot {
public:
    RegistryKeySnapshot(const char* path, std::vector<const char*> names) : path(path), names(std::move(names))
    {
        for (std::string key = path; key.find('\\') != std::string::npos; key.erase(key.rfind('\\')))
            keys.push_back({key, KeyExists(key)});
        for (const char* name : this->names)
            values.push_back(ReadValue(path, name));
    }
    ~RegistryKeySnapshot()
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
        for (const auto& [key, existed] : keys) {
            if (!existed)
                RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
        }
        if (!keys.empty() && keys[0].second) {
            for (size_t i = 0; i < names.size(); i++) {
                if (values[i].present)
                    WriteValue(path.c_str(), names[i], values[i].type, values[i].bytes.data(),
                               static_cast<DWORD>(values[i].bytes.size()));
            }
        }
    }
    RegistryKeySnapshot(const RegistryKeySnapshot&) = delete;
    RegistryKeySnapshot& operator=(const RegistryKeySnapshot&) = delete;

private:
    std::string path;
    std::vector<const char*> names;
    std::vector<std::pair<std::string, bool>> keys; // the key, then each key above it, and whether it was there
    std::vector<StoredValue> values;
};
