/*
 * Runs the tablet class against a scripted Wintab driver and checks loading, unloading, coordinate
 * mapping and the events of a stroke. The fixture replaces the loader's functions with fakes that
 * read their answers from one FakeDriver and record what they were asked. A test queues packets
 * and sends WT_PACKET to the owner window; the tablet, hooked into that window, fetches the
 * packets, turns them into screen samples and passes them to the canvas under the pen. The driver
 * pointer and the loader are shared globals, so the tablet has to be unloaded before the fixture
 * takes them away.
 */
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/canvas/TabletSampleDelivery.h"
#include "foundation/core/TraceLog.h"
#include "foundation/ui/KRWin32Tablet.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// A stand-in for a tablet driver behind the three loader functions: Wine's own wintab32.dll
// finds no tablet, so every packet here comes from this queue.
struct FakeDriver {
    const char* missing = nullptr; // entry point the library lacks
    bool loads = true;
    UINT interfaceInfo = 1;        // WTInfoA(0, 0, null): 0 means no tablet service
    LONG pressureMaximum = 1023;
    LOGCONTEXTA context = {};
    bool opens = true;

    // The counters, packetsRequested, openedFor and opened are written by the fakes for the tests
    // to check. The queue and packetsReturned are set by the tests.
    int loadCalls = 0;
    int releaseCalls = 0;
    int closeCalls = 0;
    int overlapCalls = 0;
    int queueSize = 0;
    int packetsRequested = 0;
    int packetsReturned = -1; // -1: as many as the queue holds
    HWND openedFor = nullptr;
    // A copy of the context as the tablet asked for it, kept because the caller's structure need
    // not outlive the open call.
    LOGCONTEXTA opened = {};
    std::vector<KRWin32TabletPacket> queue;
};

// The Wintab functions carry no user pointer, so the fakes reach their state through this one.
// They don't test it for null and may run only between SetUp and TearDown.
FakeDriver* driver = nullptr;
// Made-up handle values: the fakes compare them and hand them out, but nothing is loaded or opened
// behind them.
const HMODULE kFakeModule = reinterpret_cast<HMODULE>(static_cast<intptr_t>(0x51500000));
const HCTX kFakeContext = reinterpret_cast<HCTX>(static_cast<intptr_t>(0x7C7C));

// Records the request even when it is going to refuse it.
HCTX WINAPI FakeOpen(HWND window, LOGCONTEXTA* context, BOOL)
{
    driver->openedFor = window;
    driver->opened = *context;
    return driver->opens ? kFakeContext : nullptr;
}
BOOL WINAPI FakeClose(HCTX)
{
    driver->closeCalls++;
    return TRUE;
}
// Answers the number of bytes written, as the real function does, and 0 for a question it doesn't
// know. Category 0 asks whether the service exists at all, and no output is written for it.
UINT WINAPI FakeInfo(UINT category, UINT index, void* output)
{
    if (category == 0)
        return driver->interfaceInfo;
    if (category == WTI_DEVICES && index == DVC_NPRESSURE) {
        // The order is minimum, maximum, units, resolution; only the maximum varies between tests.
        AXIS axis = {0, driver->pressureMaximum, 0, 0};
        std::memcpy(output, &axis, sizeof(axis));
        return sizeof(axis);
    }
    if (category == WTI_DEFCONTEXT) {
        std::memcpy(output, &driver->context, sizeof(LOGCONTEXTA));
        return sizeof(LOGCONTEXTA);
    }
    return 0;
}
BOOL WINAPI FakeOverlap(HCTX, BOOL)
{
    driver->overlapCalls++;
    return TRUE;
}
// Exists because loading fails when this entry point is missing.
BOOL WINAPI FakePacket(HCTX, UINT, void*)
{
    return FALSE;
}
// Hands out at most maxPackets packets and removes them from the queue: with 40 queued and room
// for 32, 32 are copied and 8 stay. A packetsReturned of 0 or more changes only the count that is
// answered, not how much is copied.
int WINAPI FakePacketsGet(HCTX context, int maxPackets, void* out)
{
    if (context != kFakeContext)
        return 0;
    driver->packetsRequested = maxPackets;
    const int queued = static_cast<int>(driver->queue.size());
    const int n = queued < maxPackets ? queued : maxPackets;
    std::memcpy(out, driver->queue.data(), sizeof(KRWin32TabletPacket) * n);
    driver->queue.erase(driver->queue.begin(), driver->queue.begin() + n);
    return driver->packetsReturned >= 0 ? driver->packetsReturned : n;
}
BOOL WINAPI FakeQueueSizeSet(HCTX, int size)
{
    driver->queueSize = size;
    return TRUE;
}

HMODULE FakeLoad()
{
    driver->loadCalls++;
    return driver->loads ? kFakeModule : nullptr;
}
// Answers null for the name in driver->missing, which is how a test plays a library that lacks one
// function.
FARPROC FakeResolve(HMODULE module, const char* name)
{
    if (module != kFakeModule || (driver->missing && std::strcmp(name, driver->missing) == 0))
        return nullptr;
    struct Entry {
        const char* name;
        FARPROC proc;
    };
    const Entry entries[] = {
        {"WTOpenA", reinterpret_cast<FARPROC>(FakeOpen)},
        {"WTClose", reinterpret_cast<FARPROC>(FakeClose)},
        {"WTInfoA", reinterpret_cast<FARPROC>(FakeInfo)},
        {"WTOverlap", reinterpret_cast<FARPROC>(FakeOverlap)},
        {"WTPacket", reinterpret_cast<FARPROC>(FakePacket)},
        {"WTPacketsGet", reinterpret_cast<FARPROC>(FakePacketsGet)},
        {"WTQueueSizeSet", reinterpret_cast<FARPROC>(FakeQueueSizeSet)},
    };
    for (const Entry& entry : entries) {
        if (std::strcmp(entry.name, name) == 0)
            return entry.proc;
    }
    return nullptr;
}
void FakeRelease(HMODULE module)
{
    if (module == kFakeModule)
        driver->releaseCalls++;
}

// A context as a driver hands it out: 1000 x 1000 tablet units onto a 1920 x 1080 screen.
LOGCONTEXTA DefaultContext()
{
    LOGCONTEXTA c = {};
    std::strcpy(c.lcName, "driver default");
    // The two button masks differ, so that the load test can see the up mask become 0x7, the value
    // of the down mask.
    c.lcOptions = 0x0100;
    c.lcBtnDnMask = 0x7;
    c.lcBtnUpMask = 0x1;
    c.lcInExtX = 1000;
    c.lcInExtY = 1000;
    c.lcOutExtX = 1000;
    c.lcOutExtY = 1000;
    c.lcSysExtX = 1920;
    c.lcSysExtY = 1080;
    return c;
}

// The main window: it answers the window-under-the-pen question with whatever the test says.
class OwnerWindow : public ProbeWindow {
public:
    KRWin32Window* GetWindowFromPoint(const POINT* screenPoint) override
    {
        // Every question is kept, so a test can see that a stroke asks once and with which screen
        // point.
        asked.push_back(*screenPoint);
        return under;
    }
    KRWin32Window* under = nullptr;
    std::vector<POINT> asked;
};

// A canvas: records the samples it is given and accepts the pen-down or not.
class CanvasWindow : public ProbeWindow {
public:
    // Event 0 is the pen going down, 1 a move and 2 the pen going up. Only the down can be
    // refused; the others are answered with true whatever acceptDown says.
    bool OnTablet(int event, const TabletStatus& sample) override
    {
        events.push_back(event);
        samples.push_back(sample);
        return acceptDown || event != 0;
    }
    bool acceptDown = true;
    std::vector<int> events;
    std::vector<TabletStatus> samples;
};

// The argument order differs from that of the structure, which begins with the cursor and the
// buttons. Cursor 1 is the pen tip and 2 the eraser.
KRWin32TabletPacket Packet(int32_t x, int32_t y, uint32_t buttons, uint32_t pressure = 0, uint32_t cursor = 1)
{
    return KRWin32TabletPacket{cursor, buttons, x, y, pressure};
}

// Gives each test a fresh fake driver and an owner window, but leaves the loading to the test,
// which may change the driver first.
class TabletTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        saved = theWintabLoader;
        theWintabLoader = {FakeLoad, FakeResolve, FakeRelease};
        fake.context = DefaultContext();
        driver = &fake;
        KRWin32WindowCreateInfo info = TestInfo();
        // 44 characters, more than the 40 that the context's name field holds with its terminator.
        // The load test expects the first 39.
        info.name = "0123456789012345678901234567890123456789-cut";
        ASSERT_TRUE(CreateTestWindow(owner, info));
        tablet.SetDelivery(DeliverTabletSample);
    }
    void TearDown() override
    {
        // Has to come first: unloading closes the context and releases the module through the
        // fakes, which still need the driver pointer and the replaced loader.
        tablet.Unload();
        theWintabLoader = saved;
        driver = nullptr;
        WindowTest::TearDown();
    }

    // Queues the packets and announces them to the owner as the driver would.
    LRESULT Send(std::initializer_list<KRWin32TabletPacket> packets)
    {
        fake.queue.insert(fake.queue.end(), packets.begin(), packets.end());
        // SendMessageW returns after the window procedure has run, so the samples have been
        // delivered when Send returns.
        return SendMessageW(owner.GetHandle(), WT_PACKET, 1, reinterpret_cast<LPARAM>(kFakeContext));
    }

    KRWin32WintabLoader saved = {};
    FakeDriver fake;
    OwnerWindow owner;
    KRWin32Tablet tablet;
};

// The number of window procedures hooked into the window, which shows whether a tablet is still
// attached to it.
int HookCount(KRWin32Window& window)
{
    return window.GetWindowProcs().GetCount();
}

} // namespace

TEST_F(TabletTest, LoadFailuresLogTheirStepAndLeaveNothingBehind)
{
    struct Row {
        const char* name;
        void (*arrange)(FakeDriver&);
        // Stays true when the library was found but loading failed later, even though the module
        // has been released again.
        bool libraryLoaded;
        int releases;
        const char* line;
    };
    const Row rows[] = {
        {"no library", [](FakeDriver& d) { d.loads = false; }, false, 0,
         "[KRWin32Tablet::Load]モジュールの読み込みに失敗。\n"},
        {"no WTQueueSizeSet", [](FakeDriver& d) { d.missing = "WTQueueSizeSet"; }, true, 1,
         "[KRWin32Tablet::Load]関数の取得に失敗。\n"},
        {"no WTPacket, though it is never called", [](FakeDriver& d) { d.missing = "WTPacket"; }, true, 1,
         "[KRWin32Tablet::Load]関数の取得に失敗。\n"},
        {"no tablet service", [](FakeDriver& d) { d.interfaceInfo = 0; }, true, 1,
         "[KRWin32Tablet::Load]タブレットが無効。\n"},
        // A zero extent used to reach the mapping's divisions and give infinite positions.
        {"zero input extent", [](FakeDriver& d) { d.context.lcInExtY = 0; }, true, 1,
         "[KRWin32Tablet::Load]タブレットの座標範囲が無効。\n"},
        {"zero output extent", [](FakeDriver& d) { d.context.lcOutExtX = 0; }, true, 1,
         "[KRWin32Tablet::Load]タブレットの座標範囲が無効。\n"},
        {"context refused", [](FakeDriver& d) { d.opens = false; }, true, 1,
         "[KRWin32Tablet::Load]タブレットへの接続に失敗。\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigned in place, so the driver pointer stays valid while the counters and switches of
        // the row before are reset.
        fake = FakeDriver();
        fake.context = DefaultContext();
        row.arrange(fake);
        KRWin32Tablet failing;
        TraceCapture capture;
        EXPECT_FALSE(failing.Load(&owner));
        EXPECT_EQ(capture.Text(), row.line);
        EXPECT_EQ(failing.IsLibraryLoaded(), row.libraryLoaded);
        EXPECT_EQ(failing.GetModule(), nullptr);
        EXPECT_EQ(failing.GetContext(), nullptr);
        EXPECT_EQ(failing.GetOwner(), nullptr);
        EXPECT_EQ(fake.releaseCalls, row.releases);
        // A hook left behind would send the owner's messages to a tablet object that ends with
        // this row.
        EXPECT_EQ(HookCount(owner), 0);
    }

    // Without an owner nothing is loaded at all.
    fake = FakeDriver();
    KRWin32Tablet orphan;
    TraceCapture capture;
    // No main window is set in this test, so a null owner has nothing to fall back on. A window
    // object without a created window is turned down in the same way.
    EXPECT_FALSE(orphan.Load(nullptr));
    ProbeWindow windowless;
    EXPECT_FALSE(orphan.Load(&windowless));
    EXPECT_EQ(capture.Text(), "[KRWin32Tablet::Load]オーナーウィンドウが指定されてない。\n"
                              "[KRWin32Tablet::Load]オーナーウィンドウが指定されてない。\n");
    EXPECT_EQ(fake.loadCalls, 0);
}

// Wine's wintab32.dll, found in the system folder, loads but reports no tablet service. Unattended
// runs turn the library off (wintab32=d in WINEDLLOVERRIDES, read from the Unix environment), and
// then it is not found at all.
TEST_F(TabletTest, SystemLibraryWithoutTabletIsLoadedButUnusable)
{
    char overrides[512] = {};
    const DWORD length = GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof(overrides));
    // A length of 0 means the variable is not set, and one of the buffer's size or more that it
    // didn't fit. Both count as not disabled.
    const bool disabled = length > 0 && length < sizeof(overrides) && std::strstr(overrides, "wintab32=d");
    // Brings the real loader back for this test; TearDown then restores the same one once more.
    theWintabLoader = saved;
    TraceCapture capture;
    theMainWindow = &owner;
    EXPECT_FALSE(tablet.Load(nullptr));
    EXPECT_EQ(tablet.IsLibraryLoaded(), !disabled);
    EXPECT_EQ(tablet.GetModule(), nullptr);
    EXPECT_EQ(capture.Text(), disabled ? "[KRWin32Tablet::Load]モジュールの読み込みに失敗。\n"
                                       : "[KRWin32Tablet::Load]タブレットが無効。\n");
    EXPECT_EQ(HookCount(owner), 0);
}

TEST_F(TabletTest, LoadOpensASystemContextNamedAfterTheApplication)
{
    theMainWindow = &owner;
    // With a null owner the tablet attaches itself to theMainWindow.
    ASSERT_TRUE(tablet.Load(nullptr));
    EXPECT_EQ(tablet.GetOwner(), &owner);
    EXPECT_EQ(tablet.GetModule(), kFakeModule);
    EXPECT_EQ(tablet.GetContext(), kFakeContext);
    EXPECT_EQ(tablet.GetPressureMaximum(), 1023u);
    EXPECT_EQ(fake.openedFor, owner.GetHandle());
    EXPECT_STREQ(fake.opened.lcName, "012345678901234567890123456789012345678");
    // The driver's own option bits are kept. CXO_SYSTEM lets the pen move the system cursor and
    // CXO_MESSAGES makes the driver post messages such as WT_PACKET.
    EXPECT_EQ(fake.opened.lcOptions, 0x0100u | CXO_SYSTEM | CXO_MESSAGES);
    // This mask chooses the fields a packet carries. It has to agree with the layout of
    // KRWin32TabletPacket, because packets are copied as raw bytes.
    EXPECT_EQ(fake.opened.lcPktData, 0x5E0u);
    EXPECT_EQ(fake.opened.lcMoveMask, 0x5E0u);
    // No bit set means that the values are absolute, not changes since the packet before.
    EXPECT_EQ(fake.opened.lcPktMode, 0u);
    EXPECT_EQ(fake.opened.lcBtnUpMask, 0x7u);
    EXPECT_EQ(fake.queueSize, 32);
    EXPECT_EQ(HookCount(owner), 1);

    // Loaded already: nothing is done again.
    EXPECT_TRUE(tablet.Load(&owner));
    EXPECT_EQ(fake.loadCalls, 1);
    EXPECT_EQ(HookCount(owner), 1);

    // Activation brings the context on top and still reaches the window; the packet message is
    // swallowed.
    SendMessageW(owner.GetHandle(), WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(fake.overlapCalls, 0);
    SendMessageW(owner.GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(fake.overlapCalls, 1);
    Send({});
    EXPECT_EQ(fake.packetsRequested, 32);
    EXPECT_TRUE(owner.calls.empty());

    tablet.Unload();
    EXPECT_EQ(fake.closeCalls, 1);
    EXPECT_EQ(fake.releaseCalls, 1);
    EXPECT_EQ(HookCount(owner), 0);
    // Unloading drops the module, the context and the owner, but the answer about the library and
    // the last pressure maximum remain.
    EXPECT_TRUE(tablet.IsLibraryLoaded());
    EXPECT_EQ(tablet.GetPressureMaximum(), 1023u);
    EXPECT_EQ(tablet.GetModule(), nullptr);
    EXPECT_EQ(tablet.GetOwner(), nullptr);
    // With the hook gone the same message reaches the window itself, which records it as "user".
    SendMessageW(owner.GetHandle(), WT_PACKET, 1, reinterpret_cast<LPARAM>(kFakeContext));
    EXPECT_EQ(owner.calls, std::vector<std::string>{"user"});
}

// Checks the way from tablet units to screen pixels. In the first row x = 500 of 1000 gives 0.5 *
// 1920 = 960. Tablet y grows upwards when both extents have the same sign, so y = 250 gives (1000
// - 250) / 1000 * 1080 = 810.
TEST_F(TabletTest, PacketsMapOntoTheScreen)
{
    struct Row {
        const char* name;
        // Origins and extents are pairs of x and y: the tablet's input area, the output range of
        // the packets and the screen area.
        LONG inOrg[2], inExt[2], outOrg[2], outExt[2];
        int sysOrg[2], sysExt[2];
        KRWin32TabletPacket packet;
        // px and py are the floats rounded down, not towards zero: -1920 + 1.92 = -1918.08 becomes
        // -1919.
        int px, py;
        float fx, fy;
    };
    // In the last row the packet is measured against the output extent: 500 of 1000 gives 500,
    // where the input extent of 2000 would give 250.
    const Row rows[] = {
        {"one sign: y flips", {0, 0}, {1000, 1000}, {0, 0}, {1000, 1000}, {0, 0}, {1920, 1080},
         Packet(500, 250, 1), 960, 810, 960.0f, 810.0f},
        {"fraction kept in the floats", {0, 0}, {1000, 1000}, {0, 0}, {1000, 1000}, {0, 0}, {1920, 1080},
         Packet(1, 999, 1), 1, 1, 1.92f, 1.08f},
        {"opposite y signs keep y", {0, 0}, {1000, -1000}, {0, 0}, {1000, 1000}, {0, 0}, {1920, 1080},
         Packet(500, 250, 1), 960, 270, 960.0f, 270.0f},
        {"opposite x signs mirror x", {0, 0}, {-1000, 1000}, {0, 0}, {1000, 1000}, {0, 0}, {1920, 1080},
         Packet(200, 250, 1), 1536, 810, 1536.0f, 810.0f},
        {"input origin", {100, 200}, {1000, 1000}, {0, 0}, {1000, 1000}, {0, 0}, {1920, 1080},
         Packet(600, 450, 1), 960, 810, 960.0f, 810.0f},
        {"system origin left of the main screen floors down", {0, 0}, {1000, 1000}, {0, 0}, {1000, 1000},
         {-1920, 0}, {1920, 1080}, Packet(1, 500, 1), -1919, 540, -1918.08f, 540.0f},
        {"output smaller than input", {0, 0}, {2000, 2000}, {0, 0}, {1000, 1000}, {0, 0}, {1000, 1000},
         Packet(500, 250, 1), 500, 750, 500.0f, 750.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Load does nothing while the tablet is loaded, so without this the context of the row
        // before would stay in use.
        tablet.Unload();
        LOGCONTEXTA& c = fake.context;
        c.lcInOrgX = row.inOrg[0], c.lcInOrgY = row.inOrg[1];
        c.lcInExtX = row.inExt[0], c.lcInExtY = row.inExt[1];
        c.lcOutOrgX = row.outOrg[0], c.lcOutOrgY = row.outOrg[1];
        c.lcOutExtX = row.outExt[0], c.lcOutExtY = row.outExt[1];
        c.lcSysOrgX = row.sysOrg[0], c.lcSysOrgY = row.sysOrg[1];
        c.lcSysExtX = row.sysExt[0], c.lcSysExtY = row.sysExt[1];
        ASSERT_TRUE(tablet.Load(&owner));
        const KRWin32TabletSample sample = tablet.MakeSample(row.packet);
        EXPECT_EQ(sample.position.x, row.px);
        EXPECT_EQ(sample.position.y, row.py);
        EXPECT_FLOAT_EQ(sample.x, row.fx);
        EXPECT_FLOAT_EQ(sample.y, row.fy);
    }
}

TEST_F(TabletTest, PressureEraserAndKeysComeWithTheSample)
{
    // With 1024 as the maximum, a pressure of 512 is exactly one half.
    fake.pressureMaximum = 1024;
    ASSERT_TRUE(tablet.Load(&owner));
    KRWin32TabletSample sample = tablet.MakeSample(Packet(0, 0, 1, 512, 2));
    EXPECT_FLOAT_EQ(sample.pressure, 0.5f);
    EXPECT_EQ(sample.eraser, 1);
    EXPECT_EQ(tablet.MakeSample(Packet(0, 0, 1, 1024, 1)).eraser, 0);

    BYTE saved[256];
    ASSERT_TRUE(GetKeyboardState(saved));
    BYTE keys[256] = {};
    // The high bit of an entry marks the key as held down. Ctrl is left up, so the test can tell
    // the three keys apart.
    keys[VK_SHIFT] = 0x80;
    keys[VK_MENU] = 0x80;
    ASSERT_TRUE(SetKeyboardState(keys));
    sample = tablet.MakeSample(Packet(0, 0, 1, 0, 1));
    // Put back before the checks, so that a failing one doesn't leave Shift and Alt held for later
    // tests.
    SetKeyboardState(saved);
    EXPECT_EQ(sample.shift, 1);
    EXPECT_EQ(sample.ctrl, 0);
    EXPECT_EQ(sample.alt, 1);

    // A device without a pressure axis: the quotient by zero used to hand infinity or NaN on.
    tablet.Unload();
    // Without a pressure range the button decides: 1.0 while it is down and 0.0 while it is up,
    // whatever pressure the packet names.
    fake.pressureMaximum = 0;
    ASSERT_TRUE(tablet.Load(&owner));
    EXPECT_EQ(tablet.MakeSample(Packet(0, 0, 1, 300)).pressure, 1.0f);
    EXPECT_EQ(tablet.MakeSample(Packet(0, 0, 0, 300)).pressure, 0.0f);
    EXPECT_EQ(tablet.MakeSample(Packet(0, 0, 1, 0)).pressure, 1.0f);
}

// Adds a loaded tablet and a canvas that is both under the pen and focused, the two conditions for
// a stroke to be delivered.
class TabletStrokeTest : public TabletTest {
protected:
    void SetUp() override
    {
        TabletTest::SetUp();
        ASSERT_TRUE(CreateTestWindow(canvas));
        ASSERT_TRUE(tablet.Load(&owner));
        owner.under = &canvas;
        SetFocus(canvas.GetHandle());
        ASSERT_EQ(GetFocus(), canvas.GetHandle());
    }
    CanvasWindow canvas;
};

TEST_F(TabletStrokeTest, StrokeGoesToTheFocusedWindowUnderThePen)
{
    EXPECT_EQ(Send({Packet(500, 250, 0, 0)}), 0); // hovering
    EXPECT_TRUE(canvas.events.empty());
    EXPECT_TRUE(owner.asked.empty());

    // The first packet goes down at (960, 810) and the second, at the same place, sends nothing.
    // The third moves to x = 510 * 1.92 = 979.2, so 979. The last has its button up and a new y of
    // (1000 - 260) * 1.08 = 799.2, so 799, and sends a move followed by the up.
    Send({Packet(500, 250, 1, 512), Packet(500, 250, 1, 600), Packet(510, 250, 1, 700), Packet(510, 260, 0, 0)});
    // The window is looked up when the pen goes down; the rest of the stroke stays with that
    // target.
    ASSERT_EQ(owner.asked.size(), 1u);
    EXPECT_EQ(owner.asked[0].x, 960);
    EXPECT_EQ(owner.asked[0].y, 810);
    // Down without a move (same place as the hover), none for the still packet, then a move and
    // the lift's move and up.
    EXPECT_EQ(canvas.events, (std::vector<int>{0, 1, 1, 2}));
    ASSERT_EQ(canvas.samples.size(), 4u);
    EXPECT_EQ(canvas.samples[0].position.x, 960);
    EXPECT_EQ(canvas.samples[0].position.y, 810);
    EXPECT_FLOAT_EQ(canvas.samples[0].pressure, 512.0f / 1023.0f);
    EXPECT_EQ(canvas.samples[0].windowPosition.x, 0);
    EXPECT_EQ(canvas.samples[1].position.x, 979);
    EXPECT_EQ(canvas.samples[3].position.y, 799);
    EXPECT_EQ(tablet.GetPenTarget(), nullptr);

    // The stroke ended: hovering sends nothing more.
    Send({Packet(520, 260, 0, 0)});
    EXPECT_EQ(canvas.events.size(), 4u);
}

TEST_F(TabletStrokeTest, RefusedOrUnfocusedPenDownGetsNothingMore)
{
    canvas.acceptDown = false;
    // After the refusal neither the move nor the lift is delivered, and no target is kept.
    Send({Packet(500, 250, 1), Packet(510, 250, 1), Packet(520, 250, 0)});
    EXPECT_EQ(canvas.events, std::vector<int>{0});
    EXPECT_EQ(tablet.GetPenTarget(), nullptr);

    canvas.acceptDown = true;
    canvas.events.clear();
    CanvasWindow other;
    ASSERT_TRUE(CreateTestWindow(other));
    // The canvas is still under the pen but another window has the focus, so neither of them gets
    // the stroke.
    SetFocus(other.GetHandle());
    Send({Packet(500, 250, 1), Packet(510, 250, 1), Packet(520, 250, 0)});
    EXPECT_TRUE(canvas.events.empty());
    EXPECT_TRUE(other.events.empty());

    // Nothing under the pen.
    owner.under = nullptr;
    SetFocus(canvas.GetHandle());
    Send({Packet(500, 250, 1), Packet(510, 250, 0)});
    EXPECT_TRUE(canvas.events.empty());
}

TEST_F(TabletStrokeTest, DriverCountBeyondTheBufferIsCut)
{
    std::vector<KRWin32TabletPacket> many;
    // Neighbouring packets lie one unit, or 1.92 pixels, apart, so each one lands on a new pixel
    // and counts as a move.
    for (int i = 0; i < 40; i++)
        many.push_back(Packet(100 + i, 250, 1));
    fake.queue = many;
    fake.packetsReturned = 40; // claims more than the 32 it was given room for
    SendMessageW(owner.GetHandle(), WT_PACKET, 1, reinterpret_cast<LPARAM>(kFakeContext));
    ASSERT_FALSE(canvas.events.empty());
    // The first packet gives both the down and a move, since no hover came before it at that
    // place, and the other 31 give one move each: 2 + 31 = 33.
    EXPECT_EQ(canvas.events.size(), 33u); // the down and a move for each of the 32 packets
}
