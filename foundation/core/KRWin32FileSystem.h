#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"

// Files and folders of the system: the safe-replace pair, folder walks and copies, the program and
// temporary folders and the program's command-line argument. Paths are code page 932.

// A free name "<target>.tmp.<8 hex digits>" from the tick count, or empty when ten are taken.
KRString KRWin32MakeTempFileName(const char* target);
// The same from a given tick instead of GetTickCount.
KRString KRWin32MakeTempFileName(const char* target, uint32_t tick);
// Moves temp over target in one step; on failure target is untouched and temp stays.
bool KRWin32ReplaceFile(const char* target, const char* temp);
// Appends the full path of every file below folder, recursively.
bool KRWin32EnumFiles(KRArray<KRString, KRString>& list, const char* folder);
// True when the folder exists afterwards.
bool KRWin32MakeDirectories(KRString path);
// Copies source to destination (overwriting), making the destination's folder first.
bool KRWin32CopyFile(const char* destination, const char* source);
// The absolute path, or the path unchanged when it cannot be made absolute.
KRString KRWin32GetFullPath(const char* path);

// Fills a buffer of size bytes with a path; false when it cannot.
using KRWin32PathQuery = bool (*)(char* buffer, int32_t size);
// The path a query gives with a buffer of 260 bytes, then 262, 264 and 266; empty when all fail.
KRString KRWin32QueryPath(KRWin32PathQuery query);
// The program file's folder with its trailing '\\'.
bool GetModuleDirectory(char* buffer, int32_t size);
// The temporary folder with a trailing '\\'.
bool GetTempDirectory(char* buffer, int32_t size);
// The program file's full path.
bool GetModulePath(char* buffer, int32_t size);

constexpr int kKRWin32PathSize = 260;
// The program's first argument into a buffer of 260 bytes; false when there is none or it does
// not fit.
bool GetCommandLineFile(char* buffer);
// The same from a given command line.
bool GetCommandLineFileFrom(const char* commandLine, char* buffer);
