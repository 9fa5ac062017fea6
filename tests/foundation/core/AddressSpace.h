#pragma once

#include <windows.h>
#include <winternl.h>

// The process's address-space counters as the system keeps them; zeroes when they cannot be read.
inline VM_COUNTERS AddressSpaceCounters()
{
    using Query = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    VM_COUNTERS counters = {};
    if (!query || query(GetCurrentProcess(), ProcessVmCounters, &counters, sizeof(counters), nullptr) != 0)
        return VM_COUNTERS{};
    return counters;
}

// The most address space the process has held so far: a block taken and freed again still shows,
// so a test can tell that a reader never allocated what a damaged header asked for.
inline SIZE_T PeakAddressSpace()
{
    return AddressSpaceCounters().PeakVirtualSize;
}

// The address space the process holds now.
inline SIZE_T AddressSpace()
{
    return AddressSpaceCounters().VirtualSize;
}
