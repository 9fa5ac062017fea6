#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32FileSystem.h"

class KRFile;

// Every settings file of the program starts with "KRo2", a four-letter tag of its own and a u32 version.
constexpr char kSettingsMagic[4] = {'K', 'R', 'o', '2'};

// Closes (without forcing) and deletes a settings file opened for reading or writing.
struct SettingsFileCloser {
    void operator()(KRWin32File* file) const
    {
        file->Close(false);
        delete file;
    }
};
using SettingsFilePtr = std::unique_ptr<KRWin32File, SettingsFileCloser>;

// Reads the magic and the tag; false when either differs or the version is cut short.
bool ReadSettingsHeader(KRFile& file, const char tag[4], uint32_t* version);
bool WriteSettingsHeader(KRFile& file, const char tag[4], uint32_t version);

// Writes through a temporary file beside the target and moves it over the target only when every
// write and the close succeeded; otherwise the old file stays as it was and the temporary one goes.
template <class WriteBody>
bool ReplaceSettingsFile(const KRString& target, WriteBody writeBody)
{
    const KRString temp = KRWin32MakeTempFileName(target.GetData());
    if (temp.IsEmpty())
        return false;
    KRWin32File* file = KRWin32OpenFile(temp.GetData(), KRFileModeWrite);
    if (!file)
        return false;
    const bool written = writeBody(*file);
    const bool closed = file->Close(false);
    delete file;
    if (written && closed && KRWin32ReplaceFile(target.GetData(), temp.GetData()))
        return true;
    DeleteFileA(temp.GetData());
    return false;
}
