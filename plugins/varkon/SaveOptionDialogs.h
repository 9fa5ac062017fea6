#pragma once

#include <cstdint>

#include <windows.h>

struct SaverRecord;

// The format's save options dialog over the host's window: the stored settings (or the first-use
// ones) are shown; OK puts the chosen ones into the record and the registry and answers true;
// cancel or closing the window answers false and changes nothing stored.
bool RunSaveOptionsDialog(int32_t format, HWND owner, SaverRecord* record);
