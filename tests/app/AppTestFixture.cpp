/*
 * Runs app code against a fake main window and replaced system calls. SetUp wires the fake panels
 * and a new heap into main, publishes it as theMainWindow, and points the clock and message-box
 * hooks at the functions here. Those hooks are plain functions without an object, so what they
 * return or record lives in static members of AppTest, which SetUp resets for each test.
 */
#include "AppTestFixture.h"

#include <cstdio>

#include "app/canvas/DocumentWindow.h"
#include "app/document/FileImageAccess.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/AppSeams.h"
#include "app/shell/MainHeap.h"

DWORD AppTest::tick = 0;
SYSTEMTIME AppTest::localTime = {};
std::vector<RecordedMessageBox> AppTest::messageBoxes;

namespace {

DWORD FixedTick()
{
    return AppTest::tick;
}

void FixedLocalTime(SYSTEMTIME* time)
{
    *time = AppTest::localTime;
}

int RecordMessageBox(KRWin32Window*, bool, const char* text, const char* caption, int count, int, const char* const*,
                     const int*, int)
{
    // A std::string must not be built from null, so a missing text is stored as empty. The caller
    // then goes on as if OK had been pressed.
    AppTest::messageBoxes.push_back({text ? text : "", caption ? caption : "", count});
    return IDOK;
}

} // namespace

// Every pixel allocation asks too (without force); only the forced requests of a memory check count.
bool FakeMainWindow::ReduceMemory(bool force)
{
    if (force)
        reduceMemoryCalls++;
    return reduceMemoryAnswer;
}

bool FakeMainWindow::ConfirmSave(DocumentWindow*)
{
    confirmSaveCalls++;
    return confirmSaveAnswer;
}

void FakeMainWindow::SetStatusCursor(const VMPoint* point, const KRPixel64*)
{
    if (!point)
        statusCursorClears++;
}

LRESULT CALLBACK AppTest::ToolBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kToolBarEnableMessage) {
        // The pointer is null until SetUp stores it after creating the window; an enable message
        // before that is swallowed unrecorded.
        auto* test = reinterpret_cast<AppTest*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (test)
            test->toolBarMessages.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

void AppTest::SetUp()
{
    heap = new MainHeap(0);
    main.heap = heap;
    main.randomState = 0x12345678;
    main.tempDirectorySetting = KRString((temp.Path() + "\\").c_str());
    main.layerWindow = &layerDialog;
    main.previewWindow = &preview;
    main.modeToolBar = &modeToolBar;
    main.brushParamWindow = &brushWindow;
    main.colorWindow = &colorWindow;
    theMainWindow = &main;
    tick = 100000;
    // SYSTEMTIME puts the weekday third: 4 is Thursday and 17 the day of the month.
    localTime = SYSTEMTIME{2026, 12, 4, 17, 9, 30, 15, 0};
    messageBoxes.clear();
    AppGetTickCount = FixedTick;
    AppGetLocalTime = FixedLocalTime;
    AppShowMessageBox = RecordMessageBox;
    // The window class outlives each test and its name can be registered only once per process.
    // After a failure the flag stays false, so the next test tries again.
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = ToolBarProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"Orvik2TestToolBar";
        registered = RegisterClassW(&wc) != 0;
    }
    toolBar = CreateWindowExW(0, L"Orvik2TestToolBar", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(toolBar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    main.toolBar = toolBar;
}

void AppTest::TearDown()
{
    if (toolBar)
        DestroyWindow(toolBar);
    main.toolBar = nullptr;
    theMainWindow = nullptr;
    // main drops its pointer before the heap is deleted, so it never holds a dangling one.
    main.heap = nullptr;
    delete heap;
    heap = nullptr;
}

void FakeMainWindow::DropFormats()
{
    // The lists hold raw pointers, so the objects go before the lists are emptied. An object must
    // not be listed twice, or it would be deleted twice.
    for (int i = 0; i < loaders.GetCount(); i++)
        delete loaders[i];
    for (int i = 0; i < savers.GetCount(); i++)
        delete savers[i];
    loaders.RemoveAll();
    savers.RemoveAll();
}

void AppTest::LimitHeapTo(int64_t bytes)
{
    // The limit counts from what is in use now: 1000 bytes used plus 24 gives 1024. Results of
    // zero or below become 1.
    const int64_t limit = heap->GetUsed() + bytes;
    heap->SetLimit(limit > 0 ? limit : 1);
}

bool AppTest::GiveImage(DocumentWindow& document, int width, int height)
{
    auto* buffer = new ImageBuffer();
    if (!buffer->Create(width, height)) {
        delete buffer;
        return false;
    }
    document.SetImageBuffer(buffer, false);
    return true;
}

LayerObjectDraw* AppTest::PushLayer(DocumentWindow& document, const VMRect& rect, uint32_t colour)
{
    auto* layer = new LayerObjectDraw(&document, "layer", document.width, document.height);
    // With an unset rect or a failed GetBlock the layer stays unfilled but is still inserted, so a
    // test must check the pixels itself if it depends on them.
    if (rect.IsSet() && layer->GetBlock(rect) >= 0)
        layer->ClearRect(rect, colour);
    layer->AddRef();
    document.layers.InsertAt(0, layer);
    return layer;
}

int AppTest::ToolBarState(int command) const
{
    // Searches from the newest message back: after (5, 0) and (5, 1), command 5 gives 1.
    for (auto it = toolBarMessages.rbegin(); it != toolBarMessages.rend(); ++it) {
        if (it->first == command)
            return it->second;
    }
    return -1;
}
