/*
 * Plays the host's part for the library: loads the DLL, stores settings, runs a process and
 * answers its windows. RunProcess prepares a handle, publishes it with the run in two globals and
 * enters the library's dialog call, which calls back ApplyRun to make the phase and execute calls
 * and write their results into the run. The dialog call occupies the test thread, so DialogDriver
 * and MessageBoxCloser work from second threads that poll for their window. Their results may be
 * read only after those threads have been waited for.
 */
#include "TesselTestSupport.h"

#include <cstdio>
#include <memory>
#include <string>

#include <commctrl.h>

namespace {

// Function is deduced from the field passed in, so the cast always matches that field's type. A
// name that is not exported leaves the field null.
template <class Function>
void Bind(HMODULE module, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// ApplyRun takes no arguments, so the run and its handle reach it through these. They are set only
// while RunProcess is inside the dialog call, which allows one run at a time.
ProcessRun* theRun = nullptr;
void* theHandle = nullptr;

// Runs every phase in order, making all calls of the run in each. A phase result of 0 or less is
// still recorded, but ends the apply with false before any layer call of that phase.
bool ApplyRun()
{
    TesselLibrary& lib = TesselLibrary::Get();
    ProcessRun& run = *theRun;
    ++run.applies;
    run.phaseResults.clear();
    int32_t phases = lib.getPhase(run.selector.c_str());
    for (int32_t phase = 0; phase < phases; ++phase) {
        // Each phase starts from the run's own canvas size, not from the size an earlier phase
        // named.
        int32_t width = run.width;
        int32_t height = run.height;
        int32_t inspect = 0;
        int32_t result = lib.phase(run.selector.c_str(), theHandle, phase, &width, &height,
                                   run.composite.empty() ? nullptr : run.composite.data(), nullptr, nullptr, &inspect);
        run.phaseResults.push_back(result);
        if (phase == 0)
            run.inspectOnly = inspect;
        if (result <= 0)
            return false;
        // A size-changing process names the new canvas size, which the destinations take.
        run.newWidth = width;
        run.newHeight = height;
        for (LayerCall& call : run.calls) {
            // The fill is a recognisable non-zero pixel, so pixels the process leaves alone can be
            // told from those it writes. The cast widens the product before it is multiplied; 3 by
            // 2 gives 6 pixels.
            call.destination.assign(static_cast<size_t>(width) * height, KRPixel64{1, 2, 3, 4});
            call.action = 0;
            call.visible = 0;
            call.blend = 0;
            call.opacityOut = call.opacity;
            call.mask = 0;
            // The name goes in and out through one fixed buffer. snprintf cuts a longer name to
            // fit and keeps the terminator.
            char name[kPluginLayerNameSize] = {};
            std::snprintf(name, sizeof(name), "%s", call.name.c_str());
            // With layer 2 and laterLayer 1, phase 0 passes 2 and phase 1 passes 1. The value -2
            // means the index did not move.
            int32_t layer = phase > 0 && call.laterLayer != -2 ? call.laterLayer : call.layer;
            call.result = lib.execute(run.selector.c_str(), theHandle, phase, layer, call.subLayer, 0,
                                      call.destination.data(), call.outRect, call.source, call.bounds, 0,
                                      &call.action, &call.visible, &call.blend, &call.opacityOut, &call.mask,
                                      name) != 0;
            call.nameOut = name;
        }
    }
    return true;
}

// Creates the key, with any missing parents, or opens the existing one. The caller closes it.
HKEY OpenSelectorKey(const char* selector)
{
    std::string path = std::string(kTesselKey) + "\\" + selector;
    HKEY key = nullptr;
    EXPECT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

} // namespace

TesselLibrary& TesselLibrary::Get()
{
    static TesselLibrary library;
    // A failed load leaves module null, so the next call tries again. A successful one is kept for
    // the life of the process.
    if (library.module == nullptr) {
        std::string path = std::string(ORVIK2_PLUGIN_DIR) + "/tessel.dll";
        // LoadLibraryEx wants backslashes in a path, and the altered search order, which looks for
        // dependencies beside the DLL, needs a full path.
        for (char& c : path)
            if (c == '/')
                c = '\\';
        library.module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library.module == nullptr)
            return library;
        HMODULE m = library.module;
        Bind(m, library.getName, "PluginGetName");
        Bind(m, library.isSizeChange, "ImagePluginIsSizeChange");
        Bind(m, library.isBatchEnable, "ImagePluginIsBatchEnable");
        Bind(m, library.getPhase, "ImagePluginGetPhase");
        Bind(m, library.batchPrepare, "ImagePluginBatchPrepare");
        Bind(m, library.batchDispose, "ImagePluginBatchDispose");
        Bind(m, library.prepare, "ImagePluginPrepare2");
        Bind(m, library.dialog, "ImagePluginDialog");
        Bind(m, library.phase, "ImagePluginPhase2");
        Bind(m, library.execute, "ImagePluginExecute4");
        Bind(m, library.adjustScale, "ImagePluginAdjustScale");
        Bind(m, library.adjustLocate, "ImagePluginAdjustLocate2");
        Bind(m, library.dispose, "ImagePluginDispose");
    }
    return library;
}

void ClearTesselSettings()
{
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kTesselKey);
}

namespace {

// A sibling of the settings key, not a subkey, so that clearing the settings does not delete the
// copy.
constexpr const char* kTesselKeyAside = "Software\\haldo\\orvik2\\plugin\\tessel (kept by the tests)";

// Replaces the tree at to by a copy of the tree at from; to is only deleted when from does not exist.
void CopySettingsTree(const char* from, const char* to)
{
    ::RegDeleteTreeA(HKEY_CURRENT_USER, to);
    HKEY source = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, from, 0, KEY_READ, &source) != ERROR_SUCCESS)
        return;
    HKEY target = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, to, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) ==
        ERROR_SUCCESS) {
        EXPECT_EQ(::RegCopyTreeA(source, nullptr, target), ERROR_SUCCESS);
        ::RegCloseKey(target);
    }
    ::RegCloseKey(source);
}

} // namespace

// This copies and does not clear, so it has to come before ClearTesselSettings. A second call
// before PutTesselSettingsBack would replace the copy with the current settings.
void SetTesselSettingsAside()
{
    CopySettingsTree(kTesselKey, kTesselKeyAside);
}

void PutTesselSettingsBack()
{
    // Without anything set aside the settings key goes, as it was not there before.
    CopySettingsTree(kTesselKeyAside, kTesselKey);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kTesselKeyAside);
}

void StoreDword(const char* selector, const char* name, DWORD value)
{
    StoreRaw(selector, name, REG_DWORD, &value, sizeof(value));
}

// Type and size are passed on unchecked, so a test can store a value of an unexpected type or
// length. The size is in bytes.
void StoreRaw(const char* selector, const char* name, DWORD type, const void* data, DWORD size)
{
    HKEY key = OpenSelectorKey(selector);
    // This leaves only StoreRaw; the calling test goes on with the failure recorded.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    ::RegCloseKey(key);
}

int32_t RunProcess(ProcessRun& run, void* batch, std::vector<DialogDriver::Step> steps)
{
    TesselLibrary& lib = TesselLibrary::Get();
    // rfind from position 0 can match only at the start, so this is a prefix test. The chan_
    // processes and batch runs get no driver.
    bool hasDialog = batch == nullptr && run.selector.rfind("chan_", 0) != 0;
    // Steps given by a test replace this press, so they must end the dialog themselves.
    if (hasDialog && steps.empty())
        steps.push_back(DialogDriver::Press(IDOK));
    // The driver has to be started before the dialog call, which does not return until the dialog
    // has ended.
    std::unique_ptr<DialogDriver> driver;
    if (hasDialog)
        driver = std::make_unique<DialogDriver>(steps);
    int32_t cancelled = 0;
    void* handle = lib.prepare(run.selector.c_str(), run.width, run.height, run.layerCount, run.currentLayer,
                               run.currentSubLayer, run.colour1, run.colour2, 1, nullptr, &cancelled, batch);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr)
        return 0;
    theRun = &run;
    theHandle = handle;
    int32_t result = lib.dialog(run.selector.c_str(), handle, ApplyRun);
    // Waiting here makes sure every step has finished before the handle is disposed of and the
    // test reads what the steps recorded.
    if (driver)
        EXPECT_TRUE(driver->Finish()) << "no settings dialog came";
    EXPECT_TRUE(lib.dispose(run.selector.c_str(), handle));
    theRun = nullptr;
    theHandle = nullptr;
    return result;
}

// Lays the pixels out as a single row: 5 pixels give a canvas 5 wide and 1 high with bounds 0, 0,
// 5, 1. The TargetType it stores stays in the settings afterwards.
std::vector<KRPixel64> RecolourPixels(const char* selector, const std::vector<KRPixel64>& pixels, uint32_t colour1,
                                      uint32_t colour2)
{
    StoreDword(selector, "TargetType", 1);
    ProcessRun run;
    run.selector = selector;
    run.width = static_cast<int32_t>(pixels.size());
    run.colour1 = colour1;
    run.colour2 = colour2;
    // LayerCall holds only a pointer to the bounds, and each call of this function overwrites the
    // same array.
    static int32_t bounds[4];
    bounds[0] = 0;
    bounds[1] = 0;
    bounds[2] = run.width;
    bounds[3] = 1;
    LayerCall call;
    call.bounds = bounds;
    call.source = pixels.data();
    // The call is copied into the run, so the results are read from run.calls[0] and not from the
    // local.
    run.calls.push_back(call);
    EXPECT_EQ(RunProcess(run), 1);
    EXPECT_TRUE(run.calls[0].result);
    return run.calls[0].destination;
}

namespace {

// Written by the closer's thread and read by the test, so only one MessageBoxCloser may be active
// at a time.
wchar_t theBoxText[256];

BOOL CALLBACK FindErrorBox(HWND window, LPARAM found)
{
    wchar_t caption[32] = {};
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && ::GetWindowTextW(window, caption, 32) > 0 &&
        std::wstring(caption) == L"エラー") {
        *reinterpret_cast<HWND*>(found) = window;
        // FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI CloseErrorBox(LPVOID)
{
    // 500 tries with 10 ms pauses give the box about 5 seconds to appear.
    for (int i = 0; i < 500; ++i) {
        HWND box = nullptr;
        ::EnumWindows(FindErrorBox, reinterpret_cast<LPARAM>(&box));
        // The text is read before OK is posted, as the box goes away once it is answered.
        if (box != nullptr) {
            ::GetDlgItemTextW(box, 0xFFFF, theBoxText, 256);
            ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        ::Sleep(10);
    }
    return 0;
}

} // namespace

MessageBoxCloser::MessageBoxCloser()
{
    // Cleared before the thread starts, so text from an earlier box cannot be taken for this
    // one's.
    theBoxText[0] = L'\0';
    thread = ::CreateThread(nullptr, 0, CloseErrorBox, nullptr, 0, nullptr);
}

MessageBoxCloser::~MessageBoxCloser()
{
    if (thread != nullptr) {
        ::WaitForSingleObject(thread, 10000);
        ::CloseHandle(thread);
    }
}

// Blocks until the box is answered or the search gives up, so call it after the code that shows
// the box. Further calls return at once with the same text.
std::wstring MessageBoxCloser::Text() const
{
    if (thread != nullptr)
        ::WaitForSingleObject(thread, 10000);
    return theBoxText;
}

namespace {

BOOL CALLBACK FindSettingsFrame(HWND window, LPARAM found)
{
    wchar_t name[32] = {};
    DWORD process = 0;
    ::GetWindowThreadProcessId(window, &process);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(window) && ::GetClassNameW(window, name, 32) > 0 &&
        std::wstring(name) == L"orvik2 plugin") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// The thread starts in the body, when all members are initialised. It keeps using this object, so
// the object must stay in place until Finish.
DialogDriver::DialogDriver(std::vector<Step> steps) : steps(std::move(steps))
{
    thread = ::CreateThread(nullptr, 0, Main, this, 0, nullptr);
}

DialogDriver::~DialogDriver()
{
    Finish();
}

// Clearing the handle makes a second call harmless, so the destructor can call this again after
// RunProcess has.
bool DialogDriver::Finish()
{
    if (thread != nullptr) {
        ::WaitForSingleObject(thread, 30000);
        ::CloseHandle(thread);
        thread = nullptr;
    }
    return found;
}

DWORD WINAPI DialogDriver::Main(LPVOID self)
{
    auto* driver = static_cast<DialogDriver*>(self);
    HWND frame = nullptr;
    // Up to 1000 tries with 10 ms pauses, about 10 seconds.
    for (int i = 0; i < 1000 && frame == nullptr; ++i) {
        ::EnumWindows(FindSettingsFrame, reinterpret_cast<LPARAM>(&frame));
        if (frame == nullptr)
            ::Sleep(10);
    }
    // #32770 is the system's class for dialogs; the controls belong to this child, not to the
    // frame.
    HWND dialog = frame != nullptr ? ::FindWindowExW(frame, nullptr, L"#32770", nullptr) : nullptr;
    if (dialog == nullptr)
        return 0;
    // Set before the steps run, so it says that the dialog came, not that the steps achieved
    // anything.
    driver->found = true;
    // The ready-made steps use SendMessage, which returns only after the dialog's thread has
    // handled the message, so each step sees the effects of the one before.
    for (const Step& step : driver->steps)
        step(dialog);
    return 0;
}

// Sends the dialog the notification a button would send, without touching the button itself.
DialogDriver::Step DialogDriver::Press(int id)
{
    return [id](HWND dialog) {
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    };
}

// CB_SETCURSEL sends no notification of its own, so CBN_SELCHANGE is sent by hand for the dialog
// to react.
DialogDriver::Step DialogDriver::Select(int comboId, int index)
{
    return [comboId, index](HWND dialog) {
        HWND combo = ::GetDlgItem(dialog, comboId);
        ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    };
}

// Unlike Press, this clicks the control itself, so a check box or radio button changes state and
// then notifies the dialog.
DialogDriver::Step DialogDriver::Click(int id)
{
    return [id](HWND dialog) { ::SendMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
}

DialogDriver::Step DialogDriver::Type(int editId, int value)
{
    return [editId, value](HWND dialog) {
        ::SendMessageW(::GetDlgItem(dialog, editId), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(std::to_wstring(value).c_str()));
    };
}

// TBM_SETPOS only moves the thumb; the dialog learns of it from the WM_HSCROLL, which carries the
// position in its upper 16 bits.
DialogDriver::Step DialogDriver::Slide(int sliderId, int position)
{
    return [sliderId, position](HWND dialog) {
        HWND slider = ::GetDlgItem(dialog, sliderId);
        ::SendMessageW(slider, TBM_SETPOS, TRUE, position);
        ::SendMessageW(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(slider));
    };
}

bool IsItemEnabled(HWND dialog, int id)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != FALSE;
}

// Gives -1 (CB_ERR) when nothing is selected.
int ComboSelection(HWND dialog, int id)
{
    return static_cast<int>(::SendMessageW(::GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0));
}

// Reads leading digits only: "12" gives 12, while empty or non-numeric text gives 0.
int ItemInt(HWND dialog, int editId)
{
    wchar_t text[32] = {};
    ::GetWindowTextW(::GetDlgItem(dialog, editId), text, 32);
    return static_cast<int>(std::wcstol(text, nullptr, 10));
}

int UpDownLower(HWND dialog, int upDownId)
{
    // The control writes both limits through these pointers, which works because the dialog is in
    // the same process.
    int lower = 0, upper = 0;
    ::SendMessageW(::GetDlgItem(dialog, upDownId), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                   reinterpret_cast<LPARAM>(&upper));
    return lower;
}

int UpDownUpper(HWND dialog, int upDownId)
{
    int lower = 0, upper = 0;
    ::SendMessageW(::GetDlgItem(dialog, upDownId), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                   reinterpret_cast<LPARAM>(&upper));
    return upper;
}
