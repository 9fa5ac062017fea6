#pragma once

#include <cstdint>

#include <windows.h>

#include "foundation/ui/KRWin32Window.h"
#include "foundation/ui/KRWin32Wintab.h"

// One packet of the tablet's context, in the interface's field order (PK_CURSOR | PK_BUTTONS |
// PK_X | PK_Y | PK_NORMAL_PRESSURE, all absolute).
struct KRWin32TabletPacket {
    uint32_t cursor;   // 2 is the pen's eraser end
    uint32_t buttons;  // bit 0 is the pen tip
    int32_t x;
    int32_t y;
    uint32_t pressure; // normal pressure, 0 to the device's maximum
};
static_assert(sizeof(KRWin32TabletPacket) == 20);

// What the tablet knows of one sample. The canvas's own record is filled from it by the sample
// delivery, which the application supplies (the framework does not see the canvas's types).
struct KRWin32TabletSample {
    POINT position = {};   // whole screen pixels
    float x = 0.0f;        // the same position with the tablet's fraction
    float y = 0.0f;
    float pressure = 0.0f; // 0.0 to 1.0
    uint8_t shift = 0;
    uint8_t ctrl = 0;
    uint8_t eraser = 0;
    uint8_t alt = 0;
};

// Hands one sample to a window's OnTablet and returns its answer; event 0 down, 1 move, 2 up.
using KRWin32TabletDelivery = bool (*)(KRWin32Window* window, int event, const KRWin32TabletSample& sample);

// How the tablet reaches the Wintab library. The default loads wintab32.dll from the system
// folder only; a test replaces the three functions to stand in for a driver.
struct KRWin32WintabLoader {
    HMODULE (*load)();
    FARPROC (*resolve)(HMODULE module, const char* name);
    void (*release)(HMODULE module);
};
extern KRWin32WintabLoader theWintabLoader;

// Pen position and pressure from a graphics tablet. One system-cursor context sends its packets
// as messages to the owner (the main window), whose message hook turns them into pen-down, move
// and up samples for the window under the pen. Without a driver Load fails and the program works
// with the mouse alone.
class KRWin32Tablet : public KRWin32MessageHook {
public:
    static constexpr int kPacketCapacity = 32;

    KRWin32Tablet();
    ~KRWin32Tablet() override;
    KRWin32Tablet(const KRWin32Tablet&) = delete;
    KRWin32Tablet& operator=(const KRWin32Tablet&) = delete;

    // Swallows the packet message; brings the context on top when the owner becomes active.
    LRESULT HookProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    // Takes the waiting packets of the context in lParam and hands on their samples.
    virtual void ProcessPackets(WPARAM wParam, LPARAM lParam);

    // Owner null: the main window. True when the context is open or was already.
    bool Load(KRWin32Window* owner);
    // Removes the hook, closes the context and frees the library; library loaded stays.
    void Unload();

    // Set by the application before Load; without one the samples go nowhere.
    void SetDelivery(KRWin32TabletDelivery delivery) { this->delivery = delivery; }
    // Maps one packet to the screen and reads the key state, as the samples carry them.
    KRWin32TabletSample MakeSample(const KRWin32TabletPacket& packet) const;

    bool IsLibraryLoaded() const { return libraryLoaded; }
    HMODULE GetModule() const { return module; }
    HCTX GetContext() const { return context; }
    KRWin32Window* GetOwner() const { return owner; }
    KRWin32Window* GetPenTarget() const { return penTarget; }
    uint32_t GetPressureMaximum() const { return pressureMaximum; }

private:
    bool LoadEntryPoints();

    bool libraryLoaded = false;
    HMODULE module = nullptr;
    HCTX context = nullptr;
    WTOpenAProc wtOpen = nullptr;
    WTCloseProc wtClose = nullptr;
    WTInfoAProc wtInfo = nullptr;
    WTOverlapProc wtOverlap = nullptr;
    WTPacketProc wtPacket = nullptr;
    WTPacketsGetProc wtPacketsGet = nullptr;
    WTQueueSizeSetProc wtQueueSizeSet = nullptr;
    KRWin32Window* owner = nullptr;
    uint32_t pressureMaximum = 0;
    int32_t inputArea[4] = {};  // origin x, y, extent x, y
    int32_t outputArea[4] = {};
    int32_t systemArea[4] = {};
    int32_t absoluteExtents[4] = {}; // |input x|, |input y|, |output x|, |output y|
    KRWin32TabletPacket currentPacket = {};
    KRWin32TabletPacket previousPacket = {};
    int packetCapacity = kPacketCapacity;
    KRWin32TabletPacket* packets = nullptr;
    KRWin32Window* penTarget = nullptr;
    KRWin32TabletDelivery delivery = nullptr;
};
