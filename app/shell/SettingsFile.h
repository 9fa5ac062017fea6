#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/core/KRWin32Replacement.h"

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

// Writes through a temporary file beside the target, written through to the disk and moved over the
// target only when every write succeeded; otherwise the old file stays as it was and the temporary
// one goes.
template <class WriteBody>
bool ReplaceSettingsFile(const KRString& target, WriteBody writeBody)
{
    KRString path = target;
    path.Terminate();
    KRWin32File file;
    KRWin32Replacement replacement;
    if (!replacement.Open(path.GetData(), &file))
        return false;
    if (writeBody(file))
        return replacement.Commit();
    replacement.Discard();
    return false;
}
