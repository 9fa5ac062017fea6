/*
 * Builds one log line from a printf-style call and appends it to the file at path, either at once
 * or through a 16384-byte buffer. Write does the formatting while it holds the semaphore, so lines
 * of different threads do not mix, and calls Flush when the next piece would overflow the buffer;
 * the destructor flushes what remains. Both mark their thread as inside the log while they use the
 * file. A write or close that fails ends the recording by clearing active.
 */
#include "foundation/core/TraceLog.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include "foundation/core/KRFile.h"
#include "foundation/core/KRSemaphore.h"
#include "foundation/core/KRWin32File.h"

TraceLog theTraceLog;

namespace {

constexpr int kStampLength = 22;
constexpr int kTextSize = 1024;
constexpr int kMaxIndent = 31;

// The log's own file goes through the streams, which report their failures here. A line coming
// back on the thread that holds the semaphore would wait for itself forever: it is dropped.
thread_local bool insideLog = false;

// Restores the value it found rather than false: Flush nests its guard within that of Write, and
// the mark must outlast the inner one.
class LogGuard {
public:
    LogGuard() : saved(insideLog) { insideLog = true; }
    ~LogGuard() { insideLog = saved; }

private:
    bool saved;
};

} // namespace

TraceLog::TraceLog()
{
    semaphore = new KRWin32Semaphore(1, 1);
}

TraceLog::~TraceLog()
{
    // Buffered lines exist nowhere else, so they are written out before the semaphore is deleted.
    if (buffered) {
        const bool locked = semaphore && semaphore->Wait(-1);
        Flush();
        if (locked)
            semaphore->Release(1);
    }
    delete semaphore;
    semaphore = nullptr;
}

void TraceLog::Write(const char* format, ...)
{
    if (!enabled || !format || insideLog)
        return;
    if (!semaphore || !semaphore->Wait(-1))
        return;
    LogGuard guard;

    char text[kTextSize];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off here, its line feed included.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    text[sizeof(text) - 1] = 0;
    const int textLength = static_cast<int>(std::strlen(text));

    SYSTEMTIME now;
    ::GetLocalTime(&now);
    const uint16_t stamp[6] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    char stampText[32];
    // A line from the same second as the one before gets 22 blanks, the exact width of the
    // formatted stamp, so the texts stay aligned.
    if (std::memcmp(stamp, lastStamp, sizeof(stamp)) == 0) {
        std::memset(stampText, ' ', kStampLength);
        stampText[kStampLength] = 0;
    } else {
        std::snprintf(stampText, sizeof(stampText), "%04d/%02d/%02d %02d:%02d:%02d : ", now.wYear, now.wMonth,
                      now.wDay, now.wHour, now.wMinute, now.wSecond);
    }
    char spaces[kMaxIndent + 1];
    const int indentLength = indent < 0 ? 0 : (indent > kMaxIndent ? kMaxIndent : indent);
    std::memset(spaces, ' ', static_cast<size_t>(indentLength));

    if (active) {
        const char* pieces[3] = {stamped ? stampText : "", spaces, text};
        const int lengths[3] = {stamped ? kStampLength : 0, indentLength, textLength};
        if (buffered) {
            for (int i = 0; i < 3; i++) {
                // Each piece is shorter than 1024 bytes, so it is sure to fit once the flush has
                // emptied the buffer.
                if (used + lengths[i] > kBufferSize && !Flush()) {
                    active = 0;
                    break;
                }
                std::memcpy(buffer + used, pieces[i], static_cast<size_t>(lengths[i]));
                used += lengths[i];
            }
        } else {
            KRString target(path);
            target.Terminate();
            // A file that cannot be opened (held by someone else for a moment) loses only this line.
            KRWin32File* file = KRWin32OpenFile(target.GetData(), KRFileModeWrite | KRFileModeAppend);
            if (file) {
                bool written = true;
                for (int i = 0; i < 3 && written; i++)
                    written = KRWriteTextBytes(file, pieces[i], lengths[i]);
                // The bytes reach the disk only at close, so its result is the verdict on the line.
                const bool closed = file->Close(true);
                delete file;
                if (!written || !closed)
                    active = 0;
            }
        }
        std::memcpy(lastStamp, stamp, sizeof(stamp));
    }
    semaphore->Release(1);
}

bool TraceLog::Flush()
{
    if (used <= 0)
        return true;
    LogGuard guard;
    KRString target(path);
    target.Terminate();
    KRWin32File* file = KRWin32OpenFile(target.GetData(), KRFileModeWrite | KRFileModeAppend);
    if (!file)
        return false;
    const bool written = KRWriteTextBytes(file, buffer, used);
    const bool closed = file->Close(true);
    delete file;
    if (!written || !closed)
        return false;
    // Reset only after both the write and the close succeeded; a failed flush keeps its bytes for
    // another try.
    used = 0;
    return true;
}
