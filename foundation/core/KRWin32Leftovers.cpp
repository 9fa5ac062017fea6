#include "foundation/core/KRWin32Leftovers.h"

#include <cstring>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRPath.h"
#include "foundation/core/KRWin32FileSystem.h"
#include "foundation/core/TraceLog.h"

namespace {

// A record: "KRo2", "LEft", u32 version 0, u32 kind, u32 volume serial number, u32 high and u32 low
// half of the file index, i32 path length, then the path (code page 932, no terminator).
constexpr char kRecordTag[4] = {'L', 'E', 'f', 't'};
constexpr int32_t kRecordHeaderSize = 32;
constexpr int32_t kPathMax = MAX_PATH - 1;
constexpr int32_t kRecordMax = kRecordHeaderSize + kPathMax;
// Record files are "<process id>-<serial>.rec", 8 hex digits each.
constexpr int kRecordNameLength = 21;
constexpr int kMakeAttempts = 64;

char theFolder[MAX_PATH] = {};
volatile LONG theSerial = 0;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool AreHexDigits(const char* text, int count)
{
    for (int i = 0; i < count; i++) {
        if (!IsHexDigit(text[i]))
            return false;
    }
    return true;
}

void PutUInt32(uint8_t* p, uint32_t value)
{
    std::memcpy(p, &value, sizeof value);
}

uint32_t GetUInt32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

struct Identity {
    uint32_t volume = 0;
    uint32_t indexHigh = 0;
    uint32_t indexLow = 0;
    uint32_t attributes = 0;
};

bool GetIdentity(HANDLE object, Identity& identity)
{
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!GetFileInformationByHandle(object, &information))
        return false;
    identity.volume = information.dwVolumeSerialNumber;
    identity.indexHigh = information.nFileIndexHigh;
    identity.indexLow = information.nFileIndexLow;
    identity.attributes = information.dwFileAttributes;
    return true;
}

// Links are opened as themselves, never followed: a record names the link's own place only.
bool GetIdentityOfPath(const char* path, Identity& identity)
{
    const HANDLE object =
        CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (object == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetIdentity(object, identity);
    CloseHandle(object);
    return known;
}

// The name the program gives the kind: a temporary file ends in ".tmp." and 8 hex digits, a swap
// folder's last part is 10 hex digits.
bool HasTheProgramsName(KRWin32LeftoverKind kind, const char* path, int32_t length)
{
    if (kind == KRWin32LeftoverTempFile)
        return length > 13 && std::memcmp(path + length - 13, ".tmp.", 5) == 0 &&
               AreHexDigits(path + length - 8, 8);
    if (kind == KRWin32LeftoverSwapFolder) {
        const int32_t separator = KRFindLastChar(path, length, "\\");
        return separator >= 0 && length - separator - 1 == 10 && AreHexDigits(path + separator + 1, 10);
    }
    return false;
}

bool IsSwapFileName(const char* name)
{
    return std::strlen(name) == 12 && AreHexDigits(name, 8) && std::strcmp(name + 8, ".dat") == 0;
}

bool WriteAll(HANDLE file, const uint8_t* data, DWORD size)
{
    DWORD written = 0;
    while (written < size) {
        DWORD done = 0;
        if (!WriteFile(file, data + written, size - written, &done, nullptr) || done == 0)
            return false;
        written += done;
    }
    return true;
}

// The swap files the program wrote go, then the folder when nothing else is left in it: a file of
// any other name, or a folder inside, keeps it.
bool RemoveSwapFolder(const char* folder)
{
    KRString pattern = KRFormatString("%s\\*", folder);
    pattern.Terminate();
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(pattern.GetData(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
            if ((entry.dwFileAttributes & notPlain) || !IsSwapFileName(entry.cFileName))
                continue;
            KRString file = KRFormatString("%s\\%s", folder, entry.cFileName);
            file.Terminate();
            DeleteFileA(file.GetData());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    return RemoveDirectoryA(folder) != FALSE;
}

// What one record of an ended run names, removed; true when the record has done its work (the thing
// is gone, or was never the program's), false when it should be tried again at the next start.
bool RemoveRecordedThing(const uint8_t* record, int32_t size, int* removed)
{
    if (size < kRecordHeaderSize || std::memcmp(record, "KRo2", 4) != 0 ||
        std::memcmp(record + 4, kRecordTag, 4) != 0 || GetUInt32(record + 8) != 0)
        return true;
    const auto kind = static_cast<KRWin32LeftoverKind>(GetUInt32(record + 12));
    const int32_t length = static_cast<int32_t>(GetUInt32(record + 28));
    if (length < 1 || length > kPathMax || length != size - kRecordHeaderSize)
        return true;
    char path[MAX_PATH] = {};
    std::memcpy(path, record + kRecordHeaderSize, static_cast<size_t>(length));
    if (std::memchr(path, 0, static_cast<size_t>(length)) || !HasTheProgramsName(kind, path, length))
        return true;
    Identity now;
    if (!GetIdentityOfPath(path, now))
        return true;
    if (now.volume != GetUInt32(record + 16) || now.indexHigh != GetUInt32(record + 20) ||
        now.indexLow != GetUInt32(record + 24) || (now.attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    const bool folder = (now.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (kind == KRWin32LeftoverTempFile && !folder) {
        if (!DeleteFileA(path))
            return false;
        (*removed)++;
        return true;
    }
    if (kind == KRWin32LeftoverSwapFolder && folder) {
        // Files that are not the program's keep the folder; the record has still done all it may.
        if (RemoveSwapFolder(path))
            (*removed)++;
        return true;
    }
    return true;
}

bool IsRecordName(const char* name)
{
    return std::strlen(name) == kRecordNameLength && AreHexDigits(name, 8) && name[8] == '-' &&
           AreHexDigits(name + 9, 8) && std::strcmp(name + 17, ".rec") == 0;
}

} // namespace

void KRWin32SetLeftoverFolder(const char* folder)
{
    theFolder[0] = 0;
    if (folder && std::strlen(folder) < sizeof(theFolder) - kRecordNameLength - 1)
        std::strcpy(theFolder, folder);
}

KRString KRWin32GetLeftoverFolder()
{
    return KRString(theFolder);
}

KRWin32LeftoverRecord::~KRWin32LeftoverRecord()
{
    Leave();
}

// The record file is made new (never an existing one taken over) and held without sharing from that
// moment, so that a start-up running meanwhile cannot take it for an ended run's.
bool KRWin32LeftoverRecord::Record(KRWin32LeftoverKind kind, const char* path, HANDLE object)
{
    Leave();
    if (!theFolder[0] || !path)
        return false;
    // A relative path would name another place from another start-up's folder.
    KRString full = KRWin32GetFullPath(path);
    full.Terminate();
    const int32_t length = full.GetLength();
    if (length < 1 || length > kPathMax || !HasTheProgramsName(kind, full.GetData(), length))
        return false;
    // A handle opened for writing alone may not be allowed to read the attributes; opening the path
    // for its attributes only is never refused for sharing.
    Identity identity;
    const bool known = (object && object != INVALID_HANDLE_VALUE && GetIdentity(object, identity)) ||
                       GetIdentityOfPath(full.GetData(), identity);
    if (!known)
        return false;
    uint8_t record[kRecordMax];
    std::memcpy(record, "KRo2", 4);
    std::memcpy(record + 4, kRecordTag, 4);
    PutUInt32(record + 8, 0);
    PutUInt32(record + 12, kind);
    PutUInt32(record + 16, identity.volume);
    PutUInt32(record + 20, identity.indexHigh);
    PutUInt32(record + 24, identity.indexLow);
    PutUInt32(record + 28, static_cast<uint32_t>(length));
    std::memcpy(record + kRecordHeaderSize, full.GetData(), static_cast<size_t>(length));

    const DWORD process = GetCurrentProcessId();
    for (int attempt = 0; attempt < kMakeAttempts; attempt++) {
        const uint32_t serial = static_cast<uint32_t>(InterlockedIncrement(&theSerial));
        KRString name = KRFormatString("%s\\%08x-%08x.rec", theFolder, static_cast<unsigned>(process), serial);
        name.Terminate();
        const HANDLE file =
            CreateFileA(name.GetData(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        if (!WriteAll(file, record, static_cast<DWORD>(kRecordHeaderSize + length))) {
            CloseHandle(file);
            DeleteFileA(name.GetData());
            return false;
        }
        handle = file;
        recordPath = name;
        return true;
    }
    return false;
}

void KRWin32LeftoverRecord::Remove()
{
    if (handle == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    DeleteFileA(recordPath.GetData());
    recordPath = KRString();
}

void KRWin32LeftoverRecord::Leave()
{
    if (handle == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    recordPath = KRString();
}

// A record is taken only when it opens without sharing: a run still holding it is alive. The names
// are gathered first, so that no entry is deleted under the folder walk.
int KRWin32RemoveLeftovers(const char* folder)
{
    if (!folder || !*folder)
        return 0;
    KRArray<KRString, KRString> records;
    KRString pattern = KRFormatString("%s\\*.rec", folder);
    pattern.Terminate();
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA(pattern.GetData(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        const DWORD notPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        if (!(entry.dwFileAttributes & notPlain) && IsRecordName(entry.cFileName))
            records.Add(KRFormatString("%s\\%s", folder, entry.cFileName));
    } while (FindNextFileA(find, &entry));
    FindClose(find);

    int removed = 0;
    for (int i = 0; i < records.GetCount(); i++) {
        KRString name = records[i];
        name.Terminate();
        const HANDLE file =
            CreateFileA(name.GetData(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        uint8_t record[kRecordMax + 1];
        DWORD size = 0;
        const bool read = ReadFile(file, record, sizeof record, &size, nullptr) != FALSE;
        const bool done = read && RemoveRecordedThing(record, static_cast<int32_t>(size), &removed);
        CloseHandle(file);
        if (done)
            DeleteFileA(name.GetData());
    }
    if (removed > 0)
        theTraceLog.Write("[KRWin32RemoveLeftovers]%d removed\n", removed);
    return removed;
}
