#pragma once

#include <cstdint>

// The record the program's callbacks hand to a plug-in: two numbers whose meaning depends on the
// callback (a width and a height, a count and -1, a count and an index) and a zero-filled block of
// global memory (GlobalAlloc, fixed). The plug-in owns it once it has it and hands it back to the
// host's free callback, which frees the block with GlobalFree and the record with delete.
struct PluginHostBuffer {
    int32_t a = 0;
    int32_t b = 0;
    void* data = nullptr;
};
