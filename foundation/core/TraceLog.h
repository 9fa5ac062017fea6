#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

class KRSemaphore;

// The process-wide diagnostic log. Off unless enabled and given a path; nothing in the program
// enables it. Lines begin with "[Class::Method]" and end with a line feed.
class TraceLog {
public:
    TraceLog();
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // Formats and records one line; never reports failure.
    void Write(const char* format, ...);
    // Appends the buffer to the file and empties it. The caller holds the semaphore.
    bool Flush();

    static constexpr int kBufferSize = 16384;

    uint8_t enabled = 0;
    uint8_t active = 0;
    KRString path;
    int32_t indent = 0;
    uint8_t stamped = 0;
    uint16_t lastStamp[6] = {};
    uint8_t buffered = 0;
    int32_t used = 0;
    char buffer[kBufferSize] = {};
    KRSemaphore* semaphore = nullptr;
};

extern TraceLog theTraceLog;
