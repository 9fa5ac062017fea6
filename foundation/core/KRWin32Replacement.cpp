#include "foundation/core/KRWin32Replacement.h"

#include "foundation/core/KRWin32FileSystem.h"

static BOOL FlushToDisk(HANDLE file)
{
    return FlushFileBuffers(file);
}

KRWin32Replacement::FlushFunction KRWin32Replacement::flushToDisk = FlushToDisk;

KRWin32Replacement::~KRWin32Replacement()
{
    Discard();
}

// The record names the file only once it exists, so it never points at a name that another writer
// may still take.
bool KRWin32Replacement::Open(const char* targetPath, KRWin32File* stream, int32_t bufferSize)
{
    Discard();
    if (!targetPath || !*targetPath || !stream)
        return false;
    KRString name = KRWin32MakeTempFileName(targetPath);
    name.Terminate();
    if (name.IsEmpty() || !stream->Open(name.GetData(), KRFileModeWrite, bufferSize))
        return false;
    target = KRString(targetPath);
    target.Terminate();
    temp = name;
    file = stream;
    record.Record(KRWin32LeftoverTempFile, temp.GetData(), file->GetHandle());
    return true;
}

// Renaming only changes the folder entry: without the write-through a power cut soon after the move
// could leave the target's name on a file whose data never reached the disk. A rename that fails
// leaves the old target untouched.
bool KRWin32Replacement::Commit()
{
    if (!file)
        return false;
    bool written = file->Flush() && flushToDisk(file->GetHandle()) != FALSE;
    written = file->Close(true) && written;
    file = nullptr;
    if (written && KRWin32ReplaceFile(target.GetData(), temp.GetData())) {
        temp = KRString();
        target = KRString();
        record.Remove();
        return true;
    }
    Discard();
    return false;
}

// A temporary file that cannot be deleted now keeps its record, so that the next start-up removes it.
void KRWin32Replacement::Discard()
{
    if (file) {
        file->Close(true);
        file = nullptr;
    }
    if (!temp.IsEmpty()) {
        if (DeleteFileA(temp.GetData()) || GetLastError() == ERROR_FILE_NOT_FOUND)
            record.Remove();
        else
            record.Leave();
    }
    temp = KRString();
    target = KRString();
}
