// The tabbed list windows' settings file (every tab) and tab files (one tab).
#include "app/panels/PictureListPanel.h"

#include "app/shell/SettingsFile.h"
#include "foundation/core/KRFile.h"
#include "foundation/core/KRWin32File.h"

namespace {

// A tab record takes at least its name length, one name byte and its entry count.
constexpr int64_t kMinTabBytes = 4 + 1 + 4;

bool FileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int64_t PictureListPanel::BytesLeft(KRFile& file)
{
    const int64_t left = file.GetSize() - file.Tell();
    return left > 0 ? left : 0;
}

// A file that is there but cannot be opened or read whole is marked for keeping: what this run
// writes would otherwise replace content it never understood.
void PictureListPanel::ReadSettings()
{
    keepBackup = 0;
    if (settingsPath.IsEmpty())
        return;
    SettingsFilePtr file(KRWin32OpenFile(settingsPath.GetData(), 0));
    if (!file) {
        keepBackup = FileExists(settingsPath.GetData()) ? 1 : 0;
        return;
    }
    if (!ReadSettingsFrom(*file))
        keepBackup = 1;
}

// Tabs read before a bad one stay, and so do the entries a bad tab read before its failure. A
// count the remaining bytes cannot hold is refused before anything is read for it.
bool PictureListPanel::ReadSettingsFrom(KRFile& file)
{
    uint32_t version = 0;
    if (!ReadSettingsHeader(file, words.settingsTag, &version) || version > words.maxVersion)
        return false;
    const int32_t count = file.ReadInt32(-1);
    if (!file.ok || count < 0 || count > BytesLeft(file) / kMinTabBytes)
        return false;
    for (int32_t i = 0; i < count; i++) {
        if (!ReadTab(file, version, -1))
            return false;
    }
    return true;
}

// The name and the entry count are checked before the tab is made, so a bad record adds no tab.
// The name keeps every byte read, zero bytes included: the tab is written back with the length it
// was read with, which the next reading accepts again.
bool PictureListPanel::ReadTab(KRFile& file, uint32_t version, int index)
{
    const int32_t length = file.ReadInt32(-1);
    if (!file.ok || length < 1 || length > kTabNameMax)
        return false;
    const KRString name = file.ReadString(length);
    if (!file.ok || name.GetLength() != length)
        return false;
    const int32_t count = file.ReadInt32(-1);
    if (!file.ok)
        return false;
    const int64_t least = MinEntryBytes(version);
    if (count > 0 && least > 0 && count > BytesLeft(file) / least)
        return false;
    const int tab = InsertTab(name, index);
    if (tab < 0)
        return false;
    for (int32_t i = 0; i < count; i++) {
        if (!ReadEntry(file, version, tab))
            return false;
    }
    return true;
}

bool PictureListPanel::WriteTab(KRFile& file, int tab)
{
    if (tab < 0 || tab >= GetTabCount())
        return false;
    const KRString name = GetTabName(tab);
    const int32_t length = name.GetLength();
    if (!file.WriteInt32(length) || (length > 0 && !file.Write(name.GetData(), 0, length)))
        return false;
    const int32_t count = GetEntryCount(tab);
    if (!file.WriteInt32(count))
        return false;
    for (int32_t i = 0; i < count; i++) {
        if (!WriteEntry(file, tab, i))
            return false;
    }
    return true;
}

bool PictureListPanel::WriteSettingsTo(KRFile& file)
{
    if (!WriteSettingsHeader(file, words.settingsTag, words.writeVersion) || !file.WriteInt32(GetTabCount()))
        return false;
    for (int i = 0; i < GetTabCount(); i++) {
        if (!WriteTab(file, i))
            return false;
    }
    return true;
}

// A file marked at reading is copied to "<name>.bak" before the first replace; when that copy
// cannot be made the file stays as it is and this run's tabs are not written.
bool PictureListPanel::WriteSettings()
{
    if (settingsPath.IsEmpty())
        return false;
    if (keepBackup && FileExists(settingsPath.GetData())) {
        const KRString backup = settingsPath + ".bak";
        if (!CopyFileA(settingsPath.GetData(), backup.GetData(), FALSE))
            return false;
    }
    keepBackup = 0;
    return ReplaceSettingsFile(settingsPath, [this](KRFile& out) { return WriteSettingsTo(out); });
}

bool PictureListPanel::WriteTabFile(KRFile& file, int tab)
{
    return WriteSettingsHeader(file, words.tabFileTag, words.writeVersion) && WriteTab(file, tab);
}

bool PictureListPanel::ExportTab(const char* path, int tab)
{
    if (!path || !*path || tab < 0 || tab >= GetTabCount())
        return false;
    return ReplaceSettingsFile(KRString(path), [this, tab](KRFile& out) { return WriteTabFile(out, tab); });
}

bool PictureListPanel::ImportTab(KRFile& file, int index)
{
    uint32_t version = 0;
    if (!ReadSettingsHeader(file, words.tabFileTag, &version) || version > words.maxVersion)
        return false;
    return ReadTab(file, version, index);
}
