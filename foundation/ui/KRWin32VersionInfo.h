#pragma once

#include <windows.h>

#include "foundation/core/KRString.h"

// The version resource of a program file: the whole block, its first translation and its string
// values by name. The about box shows the description, the version and the legal notice from it.
class KRWin32VersionInfo {
public:
    KRWin32VersionInfo() = default;
    ~KRWin32VersionInfo() { Free(); }
    KRWin32VersionInfo(const KRWin32VersionInfo&) = delete;
    KRWin32VersionInfo& operator=(const KRWin32VersionInfo&) = delete;

    // Loads the block of the program file.
    bool Load();
    // Loads the block of the file at path (code page 932).
    bool Load(const char* path);
    // The string value of the first translation, or empty.
    KRString GetValue(const char* name) const;
    void Free();

    // The first entry of a translation array of the given size in bytes as "%04x%04x" (language,
    // code page) into text[16]; empty and false when the array holds no entry.
    static bool FormatTranslation(const void* entries, UINT bytes, char* text);

    bool IsLoaded() const { return block != nullptr; }
    const char* GetTranslation() const { return translation; }
    const VS_FIXEDFILEINFO* GetFixedInfo() const { return fixedInfo; }

private:
    void* block = nullptr; // global memory of the size GetFileVersionInfoSizeA reports
    char translation[16] = {};
    const VS_FIXEDFILEINFO* fixedInfo = nullptr; // inside block
};
