#pragma once

#include <windows.h>
#include <imm.h>

// The input-method calls of the text editor. The default entries are the system's own; a test
// replaces them to stand in for an input method, which the test display does not have.
struct KRWin32ImmApi {
    HIMC(WINAPI* getContext)(HWND window);
    BOOL(WINAPI* releaseContext)(HWND window, HIMC context);
    BOOL(WINAPI* notifyIme)(HIMC context, DWORD action, DWORD index, DWORD value);
    BOOL(WINAPI* getOpenStatus)(HIMC context);
    BOOL(WINAPI* setOpenStatus)(HIMC context, BOOL open);
    LONG(WINAPI* getCompositionString)(HIMC context, DWORD index, LPVOID buffer, DWORD bytes);
    BOOL(WINAPI* setCandidateWindow)(HIMC context, LPCANDIDATEFORM form);
};
extern KRWin32ImmApi theImmApi;
// The system's entries, for restoring theImmApi.
extern const KRWin32ImmApi kSystemImmApi;

// The input context of a window for the length of a scope.
class KRWin32ImmContext {
public:
    explicit KRWin32ImmContext(HWND window)
        : window(window), context(window ? theImmApi.getContext(window) : nullptr)
    {
    }
    ~KRWin32ImmContext()
    {
        if (context)
            theImmApi.releaseContext(window, context);
    }
    KRWin32ImmContext(const KRWin32ImmContext&) = delete;
    KRWin32ImmContext& operator=(const KRWin32ImmContext&) = delete;

    HIMC Get() const { return context; }
    explicit operator bool() const { return context != nullptr; }

private:
    HWND window;
    HIMC context;
};
