#include "foundation/core/KRWin32ThreadContext.h"

#include <process.h>

#include "foundation/core/TraceLog.h"

namespace {

unsigned __stdcall ThreadEntry(void* argument)
{
    KRWin32ThreadContext::ThreadMain(static_cast<KRWin32ThreadContext*>(argument));
    return 0;
}

} // namespace

KRWin32ThreadContext::~KRWin32ThreadContext()
{
    CloseHandles();
}

void KRWin32ThreadContext::CloseHandles()
{
    for (HANDLE* h : {&workEvent, &doneEvent, &thread}) {
        if (*h) {
            ::CloseHandle(*h);
            *h = nullptr;
        }
    }
}

// The worker touches the context for the last time when it sets doneEvent on its way out.
void KRWin32ThreadContext::ThreadMain(KRWin32ThreadContext* context)
{
    ::WaitForSingleObject(context->workEvent, INFINITE);
    while (!context->quit.load()) {
        if (context->request != 0)
            context->Run();
        ::SetEvent(context->doneEvent);
        ::WaitForSingleObject(context->workEvent, INFINITE);
    }
    ::SetEvent(context->doneEvent);
}

bool KRWin32ThreadContext::Start()
{
    if (thread)
        return false;
    request = 0;
    quit = 0;
    workEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    doneEvent = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    if (workEvent && doneEvent)
        thread = reinterpret_cast<HANDLE>(::_beginthreadex(nullptr, 0, ThreadEntry, this, 0, nullptr));
    if (!thread) {
        theTraceLog.Write("[KRWin32ThreadContext::Start]thread not started:%08x\n",
                          static_cast<unsigned>(::GetLastError()));
        CloseHandles();
        return false;
    }
    return true;
}

// The owner writes request before it sets workEvent, and the worker reads it only after waking,
// so the events order the accesses.
bool KRWin32ThreadContext::Request(int32_t job)
{
    if (job == 0 || request != 0 || !thread)
        return false;
    ::ResetEvent(doneEvent);
    request = job;
    ::SetEvent(workEvent);
    return true;
}

bool KRWin32ThreadContext::HasEnded() const
{
    return !thread || ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
}

bool KRWin32ThreadContext::IsIdleNow() const
{
    return doneEvent && ::WaitForSingleObject(doneEvent, 0) == WAIT_OBJECT_0;
}

bool KRWin32ThreadContext::Collect()
{
    if (request != 0 && ::WaitForSingleObject(doneEvent, 0) == WAIT_OBJECT_0)
        request = 0;
    return request == 0;
}

void KRWin32ThreadContext::CollectWait()
{
    if (request == 0)
        return;
    ::WaitForSingleObject(doneEvent, INFINITE);
    request = 0;
}

// doneEvent alone cannot prove the worker is gone: after a first wait that timed out, the job
// may finish and signal done while the worker still has to wake, see quit and signal once more.
// So the context is freed only once the thread itself has ended.
bool KRWin32ThreadContext::Stop(KRWin32ThreadContext* context, DWORD timeout)
{
    if (!context)
        return true;
    if (!context->thread) {
        delete context;
        return true;
    }
    context->quit = 1;
    const bool finished = ::WaitForSingleObject(context->doneEvent, timeout) == WAIT_OBJECT_0;
    ::ResetEvent(context->doneEvent);
    ::SetEvent(context->workEvent);
    const bool acknowledged = ::WaitForSingleObject(context->doneEvent, timeout) == WAIT_OBJECT_0;
    const bool ended = ::WaitForSingleObject(context->thread, acknowledged ? timeout : 0) == WAIT_OBJECT_0;
    if (!ended) {
        theTraceLog.Write("[KRWin32ThreadContext::Stop]worker did not stop (job %s); its context is left alive\n",
                          finished ? "finished" : "still running");
        return false;
    }
    delete context;
    return true;
}
