#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"
#include "foundation/core/KRWin32File.h"
#include "foundation/core/KRWin32Leftovers.h"

// The one way the program rewrites a file: the new content goes to a temporary file beside the target
// ("<target>.tmp.<8 hex digits>"), which is written through to the disk before it is moved over the
// target in one step. Neither a failed write nor a power cut after the move can leave the target empty
// or half written: either the old file is whole or the new one is. While the temporary file exists a
// leftover record names it, so that a run killed meanwhile leaves nothing start-up cannot remove.
class KRWin32Replacement {
public:
    KRWin32Replacement() = default;
    // As Discard.
    ~KRWin32Replacement();
    KRWin32Replacement(const KRWin32Replacement&) = delete;
    KRWin32Replacement& operator=(const KRWin32Replacement&) = delete;

    // Opens file (a stream not yet open, which the caller keeps until Commit or Discard) for writing on
    // a free temporary name beside target; false when no name is free or the file cannot be made.
    bool Open(const char* target, KRWin32File* file, int32_t bufferSize = KRWin32File::kDefaultBufferSize);
    // Writes the stream's buffer and the system's cache of the file to the disk, closes it and moves it
    // over the target. False when any step fails: the target is as it was and the temporary file gone.
    bool Commit();
    // Closes the file when it is still open and deletes the temporary file.
    void Discard();

    const KRString& GetTempPath() const { return temp; }

    // Every write-through to the disk goes through this (FlushFileBuffers in the program), so that a
    // test sees when it happens and what is on the disk at that moment.
    using FlushFunction = BOOL (*)(HANDLE file);
    static FlushFunction flushToDisk;

private:
    KRString target;
    KRString temp;
    KRWin32File* file = nullptr;
    KRWin32LeftoverRecord record;
};
