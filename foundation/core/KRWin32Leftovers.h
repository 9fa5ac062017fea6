#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/core/KRString.h"

// What a run that is killed leaves behind: a save's temporary file beside its target and a
// document's swap folder. While one exists, its owner keeps a record file for it in the records
// folder and holds that file open without sharing; a record that can be opened again belongs to a run
// that has ended. Start-up removes what such records name, and only when the thing at the path is
// still the very file or folder that was recorded (same volume and file index) and its name has the
// program's own form: nothing a user made in between is ever touched.

enum KRWin32LeftoverKind : uint32_t {
    KRWin32LeftoverTempFile = 1,   // "<target>.tmp.<8 hex digits>"
    KRWin32LeftoverSwapFolder = 2, // a folder of 10 hex digits holding "<8 hex digits>.dat" swap files
};

// The folder the records go to; an empty or null folder (the default) keeps no records. The program
// sets it once at start-up, before any other thread runs.
void KRWin32SetLeftoverFolder(const char* folder);
KRString KRWin32GetLeftoverFolder();

// One record, held while its owner keeps what it names.
class KRWin32LeftoverRecord {
public:
    KRWin32LeftoverRecord() = default;
    // As Leave: a record never removed stays for the next start-up, as after a kill.
    ~KRWin32LeftoverRecord();
    KRWin32LeftoverRecord(const KRWin32LeftoverRecord&) = delete;
    KRWin32LeftoverRecord& operator=(const KRWin32LeftoverRecord&) = delete;

    // Records the file or folder at path; object is an open handle of it, or null to open it by path.
    // False, with nothing recorded, without a records folder or when the record cannot be written; a
    // record held before is left first.
    bool Record(KRWin32LeftoverKind kind, const char* path, HANDLE object);
    // The owner removed what it recorded, or made it something else (a temporary file now the target).
    void Remove();
    // The owner could not remove it: the record stays for the next start-up to finish the work.
    void Leave();
    bool IsHeld() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle = INVALID_HANDLE_VALUE;
    KRString recordPath;
};

// Removes what the records in folder of runs that have ended name, and those records; the number of
// files and folders removed. A record still held, or one whose file cannot be removed yet, stays.
int KRWin32RemoveLeftovers(const char* folder);
