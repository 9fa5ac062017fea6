#pragma once

#include <cstdint>

#include <windows.h>

// The part of the published Wintab interface the tablet uses, declared here because the
// cross-compiler's headers carry none of it. Layouts follow the interface's own field order.

DECLARE_HANDLE(HCTX);

using WTPKT = DWORD;
using FIX32 = DWORD; // 16.16 fixed point

constexpr int kWintabContextNameLength = 40;

// One context: what it reports, how tablet coordinates map to its output and to the screen.
struct LOGCONTEXTA {
    char lcName[kWintabContextNameLength];
    UINT lcOptions;
    UINT lcStatus;
    UINT lcLocks;
    UINT lcMsgBase;
    UINT lcDevice;
    UINT lcPktRate;
    WTPKT lcPktData;
    WTPKT lcPktMode;
    WTPKT lcMoveMask;
    DWORD lcBtnDnMask;
    DWORD lcBtnUpMask;
    LONG lcInOrgX;
    LONG lcInOrgY;
    LONG lcInOrgZ;
    LONG lcInExtX;
    LONG lcInExtY;
    LONG lcInExtZ;
    LONG lcOutOrgX;
    LONG lcOutOrgY;
    LONG lcOutOrgZ;
    LONG lcOutExtX;
    LONG lcOutExtY;
    LONG lcOutExtZ;
    FIX32 lcSensX;
    FIX32 lcSensY;
    FIX32 lcSensZ;
    BOOL lcSysMode;
    int lcSysOrgX;
    int lcSysOrgY;
    int lcSysExtX;
    int lcSysExtY;
    FIX32 lcSysSensX;
    FIX32 lcSysSensY;
};

// The range of one device axis.
struct AXIS {
    LONG axMin;
    LONG axMax;
    UINT axUnits;
    FIX32 axResolution;
};

// Information categories and indices of WTInfoA.
constexpr UINT WTI_DEFCONTEXT = 3;
constexpr UINT WTI_DEVICES = 100;
constexpr UINT DVC_NPRESSURE = 15;

// Context options.
constexpr UINT CXO_SYSTEM = 0x0001;   // the context moves the system cursor
constexpr UINT CXO_MESSAGES = 0x0004; // packets are announced by window messages

// Packet fields.
constexpr WTPKT PK_CURSOR = 0x0020;
constexpr WTPKT PK_BUTTONS = 0x0040;
constexpr WTPKT PK_X = 0x0080;
constexpr WTPKT PK_Y = 0x0100;
constexpr WTPKT PK_NORMAL_PRESSURE = 0x0400;

// Messages at the default base; the packet message carries the serial number and the context.
constexpr UINT WT_DEFBASE = 0x7FF0;
constexpr UINT WT_PACKET = WT_DEFBASE + 0;

// The seven entry points the tablet takes from the library.
using WTOpenAProc = HCTX(WINAPI*)(HWND window, LOGCONTEXTA* context, BOOL enable);
using WTCloseProc = BOOL(WINAPI*)(HCTX context);
using WTInfoAProc = UINT(WINAPI*)(UINT category, UINT index, void* output);
using WTOverlapProc = BOOL(WINAPI*)(HCTX context, BOOL toTop);
using WTPacketProc = BOOL(WINAPI*)(HCTX context, UINT serial, void* packet);
using WTPacketsGetProc = int(WINAPI*)(HCTX context, int maxPackets, void* packets);
using WTQueueSizeSetProc = BOOL(WINAPI*)(HCTX context, int size);
