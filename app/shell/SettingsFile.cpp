#include "app/shell/SettingsFile.h"

#include <cstring>

#include "foundation/core/KRFile.h"

// A version cut short reads as not ok, so a file of eight bytes is refused like a wrong tag.
bool ReadSettingsHeader(KRFile& file, const char tag[4], uint32_t* version)
{
    char magic[4] = {};
    char read[4] = {};
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, kSettingsMagic, 4) != 0)
        return false;
    if (file.Read(read, 4) != 4 || std::memcmp(read, tag, 4) != 0)
        return false;
    *version = file.ReadUInt32(0xFFFFFFFFu);
    return file.ok != 0;
}

bool WriteSettingsHeader(KRFile& file, const char tag[4], uint32_t version)
{
    return file.Write(kSettingsMagic, 4) && file.Write(tag, 4) && file.WriteUInt32(version);
}
