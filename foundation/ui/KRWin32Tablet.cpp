#include "foundation/ui/KRWin32Tablet.h"

#include <cmath>
#include <cstring>

#include "foundation/core/TraceLog.h"

namespace {

constexpr WTPKT kPacketData = PK_CURSOR | PK_BUTTONS | PK_X | PK_Y | PK_NORMAL_PRESSURE;
constexpr uint32_t kEraserCursor = 2;
constexpr uint32_t kTipButton = 1;

// Only the copy in the system folder, where tablet drivers install it: by bare name the loader
// would also take a wintab32.dll planted beside the program or in the current folder. The full
// path with the altered search order makes its own dependencies resolve from that folder too.
HMODULE LoadSystemWintab()
{
    static const char kFile[] = "\\wintab32.dll";
    char path[MAX_PATH];
    const UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n + sizeof(kFile) > MAX_PATH)
        return nullptr;
    std::memcpy(path + n, kFile, sizeof(kFile));
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

FARPROC ResolveWintab(HMODULE module, const char* name)
{
    return GetProcAddress(module, name);
}

void ReleaseWintab(HMODULE module)
{
    FreeLibrary(module);
}

// |value| without the overflow of INT32_MIN.
int32_t AbsoluteExtent(LONG value)
{
    if (value == INT32_MIN)
        return INT32_MAX;
    return value < 0 ? -value : value;
}

// Floors a screen coordinate into an int; values past the int range stick to its ends.
int32_t FloorToPixel(float value)
{
    const float floored = std::floor(value);
    if (!(floored >= -2147483648.0f))
        return INT32_MIN;
    if (floored >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(floored);
}

bool KeyHeld(int key)
{
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

KRWin32WintabLoader theWintabLoader = {LoadSystemWintab, ResolveWintab, ReleaseWintab};

KRWin32Tablet::KRWin32Tablet()
{
    packets = static_cast<KRWin32TabletPacket*>(GlobalAlloc(GPTR, sizeof(KRWin32TabletPacket) * kPacketCapacity));
    if (!packets)
        packetCapacity = 0;
}

KRWin32Tablet::~KRWin32Tablet()
{
    Unload();
    if (packets)
        GlobalFree(packets);
}

bool KRWin32Tablet::LoadEntryPoints()
{
    wtOpen = reinterpret_cast<WTOpenAProc>(theWintabLoader.resolve(module, "WTOpenA"));
    wtClose = reinterpret_cast<WTCloseProc>(theWintabLoader.resolve(module, "WTClose"));
    wtInfo = reinterpret_cast<WTInfoAProc>(theWintabLoader.resolve(module, "WTInfoA"));
    wtOverlap = reinterpret_cast<WTOverlapProc>(theWintabLoader.resolve(module, "WTOverlap"));
    wtPacket = reinterpret_cast<WTPacketProc>(theWintabLoader.resolve(module, "WTPacket"));
    wtPacketsGet = reinterpret_cast<WTPacketsGetProc>(theWintabLoader.resolve(module, "WTPacketsGet"));
    wtQueueSizeSet = reinterpret_cast<WTQueueSizeSetProc>(theWintabLoader.resolve(module, "WTQueueSizeSet"));
    // WTPacket is never called, but a library without it is not a complete Wintab.
    return wtOpen && wtClose && wtInfo && wtOverlap && wtPacket && wtPacketsGet && wtQueueSizeSet;
}

// False leaves the object unloaded; libraryLoaded tells the shell whether a driver was installed
// at all (it then says the tablet could not be started).
bool KRWin32Tablet::Load(KRWin32Window* given)
{
    if (module)
        return true;
    KRWin32Window* window = given ? given : theMainWindow;
    if (!window || !window->GetHandle()) {
        theTraceLog.Write("[KRWin32Tablet::Load]オーナーウィンドウが指定されてない。\n");
        return false;
    }
    owner = window;
    module = theWintabLoader.load();
    if (!module) {
        theTraceLog.Write("[KRWin32Tablet::Load]モジュールの読み込みに失敗。\n");
        owner = nullptr;
        return false;
    }
    libraryLoaded = true;
    if (!LoadEntryPoints()) {
        theTraceLog.Write("[KRWin32Tablet::Load]関数の取得に失敗。\n");
        Unload();
        return false;
    }
    if (wtInfo(0, 0, nullptr) == 0) {
        theTraceLog.Write("[KRWin32Tablet::Load]タブレットが無効。\n");
        Unload();
        return false;
    }

    AXIS pressure = {};
    wtInfo(WTI_DEVICES, DVC_NPRESSURE, &pressure);
    pressureMaximum = static_cast<uint32_t>(pressure.axMax);

    LOGCONTEXTA description = {};
    wtInfo(WTI_DEFCONTEXT, 0, &description);
    const KRString& name = owner->GetApplicationName();
    // The name field holds 39 bytes and the terminator.
    int32_t nameLength = name.GetData() && name.GetLength() > 0 ? name.GetLength() : 0;
    if (nameLength > kWintabContextNameLength - 1)
        nameLength = kWintabContextNameLength - 1;
    if (nameLength > 0)
        std::memcpy(description.lcName, name.GetData(), static_cast<size_t>(nameLength));
    description.lcName[nameLength] = 0;
    description.lcOptions |= CXO_SYSTEM | CXO_MESSAGES;
    description.lcPktData = kPacketData;
    description.lcMoveMask = kPacketData;
    description.lcPktMode = 0; // every field absolute
    description.lcBtnUpMask = description.lcBtnDnMask;

    inputArea[0] = description.lcInOrgX;
    inputArea[1] = description.lcInOrgY;
    inputArea[2] = description.lcInExtX;
    inputArea[3] = description.lcInExtY;
    outputArea[0] = description.lcOutOrgX;
    outputArea[1] = description.lcOutOrgY;
    outputArea[2] = description.lcOutExtX;
    outputArea[3] = description.lcOutExtY;
    systemArea[0] = description.lcSysOrgX;
    systemArea[1] = description.lcSysOrgY;
    systemArea[2] = description.lcSysExtX;
    systemArea[3] = description.lcSysExtY;
    absoluteExtents[0] = AbsoluteExtent(description.lcInExtX);
    absoluteExtents[1] = AbsoluteExtent(description.lcInExtY);
    absoluteExtents[2] = AbsoluteExtent(description.lcOutExtX);
    absoluteExtents[3] = AbsoluteExtent(description.lcOutExtY);
    // The mapping divides by these four: a driver reporting a zero extent would hand infinite or
    // undefined positions on to the stroke engine, so such a context is not used at all.
    if (!absoluteExtents[0] || !absoluteExtents[1] || !absoluteExtents[2] || !absoluteExtents[3]) {
        theTraceLog.Write("[KRWin32Tablet::Load]タブレットの座標範囲が無効。\n");
        Unload();
        return false;
    }

    owner->GetWindowProcs().Add(KRWin32WindowProcReg{KRWin32CallObjectHook, this});
    context = wtOpen(owner->GetHandle(), &description, TRUE);
    if (!context) {
        theTraceLog.Write("[KRWin32Tablet::Load]タブレットへの接続に失敗。\n");
        Unload();
        return false;
    }
    wtQueueSizeSet(context, packetCapacity);
    return true;
}

void KRWin32Tablet::Unload()
{
    if (owner)
        owner->RemoveWindowProc(KRWin32CallObjectHook, this);
    if (context && wtClose)
        wtClose(context);
    context = nullptr;
    if (module)
        theWintabLoader.release(module);
    module = nullptr;
    wtOpen = nullptr;
    wtClose = nullptr;
    wtInfo = nullptr;
    wtOverlap = nullptr;
    wtPacket = nullptr;
    wtPacketsGet = nullptr;
    wtQueueSizeSet = nullptr;
    owner = nullptr;
    previousPacket = {};
    penTarget = nullptr;
}

// Returns 0 only for the packet message, which no one else wants; -1 lets a message go on.
LRESULT KRWin32Tablet::HookProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!context)
        return -1;
    if (message == WM_ACTIVATE) {
        // The owner became active: its context goes on top of the other programs' contexts.
        if (LOWORD(wParam) != 0)
            wtOverlap(context, TRUE);
        return -1;
    }
    if (message == WT_PACKET) {
        ProcessPackets(wParam, lParam);
        return 0;
    }
    return -1;
}

// The tablet's y grows upward and the screen's downward, hence the flip when input and output
// extents share a sign; an x extent of the other sign mirrors x. Single precision on purpose: the
// stroke engine takes floats.
KRWin32TabletSample KRWin32Tablet::MakeSample(const KRWin32TabletPacket& packet) const
{
    KRWin32TabletSample sample;
    const float absInX = static_cast<float>(absoluteExtents[0]);
    const float absInY = static_cast<float>(absoluteExtents[1]);
    const float absOutX = static_cast<float>(absoluteExtents[2]);
    const float absOutY = static_cast<float>(absoluteExtents[3]);
    if (absInX != 0.0f && absInY != 0.0f && absOutX != 0.0f && absOutY != 0.0f) {
        float dx = static_cast<float>(packet.x) - static_cast<float>(inputArea[0]);
        if ((inputArea[2] < 0) != (outputArea[2] < 0))
            dx = absOutX - dx;
        float dy = static_cast<float>(packet.y) - static_cast<float>(inputArea[1]);
        if ((inputArea[3] < 0) == (outputArea[3] < 0))
            dy = absOutY - dy;
        sample.x = (dx * absInX / absOutX + static_cast<float>(outputArea[0])) * static_cast<float>(systemArea[2]) /
                       absInX +
                   static_cast<float>(systemArea[0]);
        sample.y = (dy * absInY / absOutY + static_cast<float>(outputArea[1])) * static_cast<float>(systemArea[3]) /
                       absInY +
                   static_cast<float>(systemArea[1]);
        sample.position.x = FloorToPixel(sample.x);
        sample.position.y = FloorToPixel(sample.y);
    }
    // A device without a pressure axis reports a maximum of 0: full pressure while the tip
    // touches rather than a quotient by zero.
    if (pressureMaximum == 0)
        sample.pressure = (packet.buttons & kTipButton) ? 1.0f : 0.0f;
    else
        sample.pressure = static_cast<float>(packet.pressure) / static_cast<float>(pressureMaximum);
    sample.shift = KeyHeld(VK_SHIFT);
    sample.ctrl = KeyHeld(VK_CONTROL);
    sample.eraser = packet.cursor == kEraserCursor;
    sample.alt = KeyHeld(VK_MENU);
    return sample;
}

// A stroke belongs to the window that accepted its pen-down: one that refused it, or did not
// have the keyboard focus, gets no moves and no up.
void KRWin32Tablet::ProcessPackets(WPARAM, LPARAM lParam)
{
    if (!wtPacketsGet || !packets)
        return;
    int count = wtPacketsGet(reinterpret_cast<HCTX>(lParam), packetCapacity, packets);
    // Never trust the driver's count beyond the room it was given.
    if (count > packetCapacity)
        count = packetCapacity;
    for (int i = 0; i < count; i++) {
        currentPacket = packets[i];
        const KRWin32TabletSample sample = MakeSample(currentPacket);
        const bool tipDown = (currentPacket.buttons & kTipButton) != 0;
        const bool tipWasDown = (previousPacket.buttons & kTipButton) != 0;
        if (tipDown && !tipWasDown && owner) {
            POINT point = sample.position;
            KRWin32Window* under = owner->GetWindowFromPoint(&point);
            if (under && under->GetHandle() && under->GetHandle() == GetFocus() && delivery &&
                delivery(under, 0, sample))
                penTarget = under;
        }
        if (penTarget && delivery) {
            if (currentPacket.x != previousPacket.x || currentPacket.y != previousPacket.y)
                delivery(penTarget, 1, sample);
            if (!tipDown && tipWasDown) {
                delivery(penTarget, 2, sample);
                penTarget = nullptr;
            }
        }
        previousPacket = currentPacket;
    }
}
