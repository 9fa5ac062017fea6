#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <windows.h>

#include "plugins/common/PluginInterface.h"

class KRWin32Window;

// The window handle every prepare function of a library gets as its owner: the main frame's, null
// while there is none.
HWND GetPluginOwnerWindow();
// The handle of a window object, null for none.
HWND PluginWindowOf(KRWin32Window* window);

// What a prepare-like step reports for the handle the library gave: 1 for a handle, -1 when the
// library set its cancelled flag, else 0.
inline int32_t PluginPrepareResult(const void* handle, int32_t cancelled)
{
    if (handle)
        return 1;
    return cancelled > 0 ? -1 : 0;
}

// A batch prepare of a library: the handle it gives kept in batch, the answer as for any prepare; 0,
// with nothing called, when the library has no such function.
template <class Prepare>
int32_t PreparePluginBatch(Prepare prepare, const char* selector, KRWin32Window* owner, void*& batch)
{
    if (!prepare)
        return 0;
    int32_t cancelled = 0;
    batch = prepare(selector, PluginWindowOf(owner), &cancelled);
    return PluginPrepareResult(batch, cancelled);
}

// A dispose of a library, called with the handle whether or not there is one, which is then
// forgotten; the library's answer, false when it has no such function.
template <class Dispose>
bool DisposePluginHandle(Dispose dispose, const char* selector, void*& handle)
{
    if (!dispose)
        return false;
    const bool disposed = dispose(selector, handle) != 0;
    handle = nullptr;
    return disposed;
}

// Runs a library step that writes a layer name into a buffer of kPluginLayerNameSize bytes, and
// hands the name on zero-terminated within the caller's nameSize bytes, whatever the library left.
template <class Step>
bool ReadPluginLayerName(char* name, int32_t nameSize, Step step)
{
    char buffer[kPluginLayerNameSize] = {};
    const bool read = step(buffer);
    buffer[kPluginLayerNameSize - 1] = '\0';
    if (name && nameSize > 0) {
        const size_t length = std::min<size_t>(std::strlen(buffer), static_cast<size_t>(nameSize) - 1);
        std::memcpy(name, buffer, length);
        name[length] = '\0';
    }
    return read;
}
