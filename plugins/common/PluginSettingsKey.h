#pragma once

#include <cstdint>

#include <windows.h>

// The settings key of one plug-in process below HKEY_CURRENT_USER. Values are REG_DWORD; a reader
// takes a value only when it has exactly that type and four bytes, and lies in its range, so that
// a value of another type, a wider or narrower one, or one out of range never lands in a field.
class PluginSettingsKey {
public:
    PluginSettingsKey() = default;
    ~PluginSettingsKey() { Close(); }
    PluginSettingsKey(const PluginSettingsKey&) = delete;
    PluginSettingsKey& operator=(const PluginSettingsKey&) = delete;

    // Opens HKEY_CURRENT_USER\path for reading; false when it does not exist.
    bool Open(const char* path);
    // Creates or opens HKEY_CURRENT_USER\path for writing.
    bool Create(const char* path);
    void Close();
    bool IsValid() const { return key != nullptr; }

    // A missing value leaves field as it was; a value of another type or size, or outside
    // minimum .. maximum, sets fallback.
    void ReadInt(const char* name, int32_t& field, int32_t minimum, int32_t maximum, int32_t fallback) const;
    bool WriteInt(const char* name, int32_t value);

private:
    HKEY key = nullptr;
};
