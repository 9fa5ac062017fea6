#pragma once

#include <windows.h>

#include "foundation/core/KRArray.h"
#include "foundation/core/KRString.h"

// The keyboard shortcut table (Win32 ACCEL records), its file "Accelerator.dat" and the shortcut
// texts shown after a tab in menu labels. The file: the magics "KRal" and "KRo2", an i32 count and
// the records, 6 bytes each, little-endian.

// The file's two magics as they read from disk into a u32.
constexpr uint32_t kKRAcceleratorMagic1 = 0x6C61524B; // "KRal"
constexpr uint32_t kKRAcceleratorMagic2 = 0x326F524B; // "KRo2"
// The most records a reader accepts.
constexpr int32_t kKRAcceleratorMaxCount = 0xFFFF;

// Writes the table to path through a temporary file; on failure the old file is untouched and
// the temporary file is gone. A table of more than kKRAcceleratorMaxCount records is refused.
bool KRWin32SaveAccelerators(const KRArray<ACCEL>& table, const char* path);
// The name of a virtual key ("Delete", "F5", "Num+"), or null when the key has none.
const char* KRWin32GetKeyName(int virtualKey);
// The keys that have names, in a fixed order (the keyboard settings list them so): entry index's
// virtual key, or 0 outside 0 .. kKRWin32NamedKeyCount - 1; its name, or null outside.
constexpr int kKRWin32NamedKeyCount = 89;
int KRWin32GetNamedKey(int index);
const char* KRWin32GetNamedKeyName(int index);
// The shortcut text of the first record bound to the command, such as "Ctrl+Shift+S"; empty when
// the command has none or its key has no name.
KRString KRWin32GetAcceleratorText(const KRArray<ACCEL>& table, int commandId);
// Puts the command's shortcut after a tab in the label of the item at position, replacing or
// removing an old one; true when the label was written.
bool KRWin32SetMenuItemAccelerator(const KRArray<ACCEL>& table, HMENU menu, int position, int commandId);
// The same for every item of the menu and its submenus; true when any label was written.
bool KRWin32SetMenuAccelerators(const KRArray<ACCEL>& table, HMENU menu);
