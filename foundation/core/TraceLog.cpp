#include "foundation/core/TraceLog.h"

// The log's sink (file, buffer, time stamps, semaphore) is not built yet; until it is, nothing is
// recorded, and nothing in the program enables the log anyway.
TraceLog theTraceLog;

TraceLog::TraceLog() = default;

TraceLog::~TraceLog() = default;

void TraceLog::Write(const char* format, ...)
{
    if (!enabled || !format)
        return;
}

bool TraceLog::Flush()
{
    return false;
}
