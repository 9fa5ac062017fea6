#pragma once

#include "plugins/common/PluginInterface.h"

// The program's services that a library reaches through its utility table (plugins/common/
// PluginInterface.h says what each answers). Every one answers null or false while the main window
// does not exist; the buffers they make go back through PluginHostFreeBuffer.
PluginHostBuffer* PluginHostGetImage(const char* path);
void PluginHostFreeBuffer(PluginHostBuffer* buffer);
PluginHostBuffer* PluginHostOpenDialog(HWND owner, PluginBool multiple);
PluginHostBuffer* PluginHostSaveDialog(HWND owner);
PluginHostBuffer* PluginHostListDocuments();
PluginBool PluginHostGetTempDirectory(char* buffer, int32_t size);

// Fills the entries of a library's utility table that its size makes room for; false for a missing
// table or one larger than the program knows, which fails the library.
bool FillPluginUtilityTable(PluginUtilityTable* table);
