#pragma once

#include <windows.h>
#include <winternl.h>

// The most address space the process has held so far: a block taken and freed again still shows,
// so a test can tell that a reader never allocated what a damaged header asked for.
inline SIZE_T PeakAddressSpace()
{
    using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    VM_COUNTERS counters = {};
    if (!query || query(GetCurrentProcess(), ProcessVmCounters, &counters, sizeof(counters), nullptr) != 0)
        return 0;
    return counters.PeakVirtualSize;
}
