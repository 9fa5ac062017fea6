#pragma once

#include <windows.h>

#include "foundation/core/KRString.h"

// The steps of the program's start that reach outside the process: the hand-over of a path to the
// instance already running, and the first run's plug-in settings.

// Sends path (code page 932) to the running frame as WM_COPYDATA with kHandOverTag, the terminator
// included in cbData; false when there is no window or the path does not fit the hand-over.
bool SendHandOver(HWND window, const char* path);

// Creates "plugin\plugin.ini" below programDirectory as a copy of "plugin\plugin_x64.ini" when it is
// missing; a user's "plugin.ini" is never touched. True when "plugin.ini" exists afterwards.
bool PreparePluginSettings(const KRString& programDirectory);

// Keeps the records of what a run may leave behind (swap folders, save temporaries) in a folder of
// their own below temporaryDirectory, and removes what the records of runs that have ended name.
// Called once by the first instance, before its frame exists; false when no records can be kept.
bool StartLeftoverRecords(const KRString& temporaryDirectory);
