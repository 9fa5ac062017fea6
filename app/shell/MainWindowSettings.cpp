#include <climits>
#include <cstring>
#include <memory>

#include "app/shell/MainWindow.h"
#include "app/shell/SettingsFile.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32FileSystem.h"

namespace {

constexpr char kSettingsTag[4] = {'C', 'O', 'n', 'f'};
constexpr uint32_t kConfigVersion = 5;
constexpr uint32_t kWindowDataVersion = 0;
constexpr int32_t kRecentCount = 10;

using FilePtr = SettingsFilePtr;

bool ReadHeader(KRFile& file, uint32_t* version)
{
    return ReadSettingsHeader(file, kSettingsTag, version);
}

bool WriteHeader(KRFile& file, uint32_t version)
{
    return WriteSettingsHeader(file, kSettingsTag, version);
}

bool InRange(int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

// A short read gives a value outside every range (the default 0 or -1 is below each low bound).
bool ReadRanged(KRFile& file, int32_t low, int32_t high, int32_t* into)
{
    const int32_t value = file.ReadInt32(low - 1);
    if (!file.ok || !InRange(value, low, high))
        return false;
    *into = value;
    return true;
}

// A flag byte other than 0 or 1 reads as 0 and damages the stream, so nothing after it is taken; a
// short read takes nothing.
bool ReadFlag(KRFile& file, uint8_t* into)
{
    const uint8_t byte = file.ReadByte(0);
    if (!file.ok)
        return false;
    *into = byte == 1 ? 1 : 0;
    return byte <= 1;
}

// count 0 .. 10, then that many non-empty strings appended as they come.
bool ReadList(KRFile& file, KRArray<KRString>& list)
{
    const uint32_t count = file.ReadUInt32(0xFFFFFFFFu);
    if (!file.ok || count > static_cast<uint32_t>(kRecentCount))
        return false;
    for (uint32_t i = 0; i < count; i++) {
        KRString entry = file.ReadLString();
        if (entry.IsEmpty())
            return false;
        list.Add(entry);
    }
    return true;
}

// An empty folder is a folder not set, which a later field may still follow; only a short or damaged
// read stops.
bool ReadFolder(KRFile& file, KRString* into)
{
    KRString folder = file.ReadLString();
    if (!file.ok)
        return false;
    *into = folder;
    return true;
}

bool WriteList(KRFile& file, const KRArray<KRString>& list)
{
    const int count = list.GetCount() < kRecentCount ? list.GetCount() : kRecentCount;
    if (!file.WriteInt32(count))
        return false;
    for (int i = 0; i < count; i++) {
        if (!file.WriteLString(list[i]))
            return false;
    }
    return true;
}

bool ReadRect(KRFile& file, RECT* rect)
{
    int32_t values[4];
    if (file.Read(values, 16) != 16)
        return false;
    *rect = RECT{values[0], values[1], values[2], values[3]};
    return true;
}

bool WriteRect(KRFile& file, const RECT& rect)
{
    const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return file.Write(values, 16);
}

bool IsOrdered(const RECT& rect)
{
    return rect.left <= rect.right && rect.top <= rect.bottom;
}

} // namespace

// Fields are stored as soon as they pass their test; the first that fails ends the reading and the
// rest keep their defaults. Fields newer than the file's version are skipped.
bool MainWindow::ReadConfig()
{
    FilePtr file(KRWin32OpenFile(configPath.GetData(), 0));
    if (!file)
        return false;
    KRFile& in = *file;
    uint32_t version = 0;
    if (!ReadHeader(in, &version) || version > kConfigVersion)
        return false;

    if (!ReadRanged(in, 5, 100, &undoLevels))
        return false;
    int32_t memory = 0;
    if (!ReadRanged(in, 64, INT32_MAX, &memory))
        return false;
    memoryLimitMB = memory > memoryMaxMB ? memoryMaxMB : memory;
    if (!ReadFlag(in, &gridVisible) || !ReadRanged(in, 4, 8192, &gridWidth) || !ReadRanged(in, 4, 8192, &gridHeight))
        return false;
    gridColor = in.ReadUInt32(gridColor);
    if (version >= 3 && !ReadFlag(in, &pathsVisible))
        return false;
    if (version >= 1 && !ReadFlag(in, &documentsMaximized))
        return false;
    // One block: both sizes are tested before either is stored.
    int32_t size[2] = {};
    if (in.Read(size, 8) != 8 || !InRange(size[0], 1, 8192) || !InRange(size[1], 1, 8192))
        return false;
    newWidth = size[0];
    newHeight = size[1];
    newCanvasColor = in.ReadUInt32(newCanvasColor);
    if (!ReadFlag(in, &newCanvasOption))
        return false;
    if (version >= 2 && !ReadRanged(in, 0, 2, &newDocumentOption))
        return false;
    if (!ReadRanged(in, 0, 3, &fillMode) || !ReadRanged(in, 1, 20, &selectionBlur))
        return false;
    if (version >= 1 && (!ReadRanged(in, 1, 100, &selectionShrink) || !ReadRanged(in, 1, 100, &selectionExpand)))
        return false;
    if (!ReadList(in, recentOpened) || !ReadList(in, recentSaved) || !ReadList(in, recentFolders))
        return false;
    if (version >= 4 && !ReadFolder(in, &lastFolder))
        return false;
    if (version >= 5 && !ReadFolder(in, &tempDirectorySetting))
        return false;
    return true;
}

bool MainWindow::WriteConfig()
{
    return ReplaceSettingsFile(configPath, [this](KRFile& out) {
        const int32_t size[2] = {newWidth, newHeight};
        return WriteHeader(out, kConfigVersion) && out.WriteInt32(undoLevels) && out.WriteInt32(memoryLimitMB) &&
               out.WriteBool(gridVisible != 0) && out.WriteInt32(gridWidth) && out.WriteInt32(gridHeight) &&
               out.WriteUInt32(gridColor) && out.WriteBool(pathsVisible != 0) &&
               out.WriteBool(documentsMaximized != 0) && out.Write(size, 8) && out.WriteUInt32(newCanvasColor) &&
               out.WriteBool(newCanvasOption != 0) && out.WriteInt32(newDocumentOption) &&
               out.WriteInt32(fillMode) && out.WriteInt32(selectionBlur) && out.WriteInt32(selectionShrink) &&
               out.WriteInt32(selectionExpand) && WriteList(out, recentOpened) && WriteList(out, recentSaved) &&
               WriteList(out, recentFolders) && out.WriteLString(lastFolder) &&
               out.WriteLString(tempDirectorySetting);
    });
}

// A rectangle turned inside out keeps the default, but the window's visibility flag is still taken;
// a file cut short leaves the windows after the cut at their defaults.
bool MainWindow::ReadWindowData()
{
    windowDataPath = settingsDirectory + "Window.dat";
    FilePtr file(KRWin32OpenFile(windowDataPath.GetData(), 0));
    if (!file)
        return false;
    KRFile& in = *file;
    uint32_t version = 0;
    if (!ReadHeader(in, &version) || version != kWindowDataVersion)
        return false;
    RECT rect;
    if (!ReadRect(in, &rect))
        return false;
    if (IsOrdered(rect))
        frameRect = rect;
    for (int i = 0; i < kToolWindowCount; i++) {
        if (!ReadRect(in, &rect))
            return false;
        if (IsOrdered(rect))
            toolWindowRects[i] = rect;
        uint8_t visible = 0;
        if (in.Read(&visible, 1) != 1)
            return false;
        toolWindowVisible[i] = visible;
    }
    return true;
}

// The header's writes count like every other: a file that lost its header must not replace a good one.
bool MainWindow::WriteWindowData()
{
    if (windowDataPath.IsEmpty())
        windowDataPath = settingsDirectory + "Window.dat";
    return ReplaceSettingsFile(windowDataPath, [this](KRFile& out) { return WriteWindowDataTo(out); });
}

bool MainWindow::WriteWindowDataTo(KRFile& out)
{
    if (!WriteHeader(out, kWindowDataVersion) || !WriteRect(out, frameRect))
        return false;
    for (int i = 0; i < kToolWindowCount; i++) {
        if (!WriteRect(out, toolWindowRects[i]) || !out.WriteByte(toolWindowVisible[i]))
            return false;
    }
    return true;
}
