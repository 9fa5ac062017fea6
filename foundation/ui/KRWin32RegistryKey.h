#pragma once

#include <windows.h>

// A held registry key below HKEY_CURRENT_USER; closed when the holder goes out of scope.
class KRWin32RegistryKey {
public:
    KRWin32RegistryKey() = default;
    ~KRWin32RegistryKey() { Close(); }
    KRWin32RegistryKey(const KRWin32RegistryKey&) = delete;
    KRWin32RegistryKey& operator=(const KRWin32RegistryKey&) = delete;

    // Opens HKEY_CURRENT_USER\path, creating it when missing; a failure leaves no key held.
    bool Create(const char* path, REGSAM access);
    void Close();

    bool IsValid() const { return key != nullptr; }
    HKEY GetKey() const { return key; }
    // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY; 0 when no key is held.
    DWORD GetDisposition() const { return disposition; }

private:
    HKEY key = nullptr;
    DWORD disposition = 0;
};
