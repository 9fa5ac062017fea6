// A fake plug-in library for the host's tests. One source gives every variant; the compile
// definitions choose which functions it exports:
//   FAKE_LOADER        the loader side at reader level 1 and FilePluginGetExt
//   FAKE_SAVER         the saver side at writer level 1 and FilePluginGetExt
//   FAKE_FILE_LAYERS   with both sides above: the functions of level 2
//   FAKE_FILE_PATHS    with the three above: level 3, the newer prepares and the batch pair
//   FAKE_IMAGE         every image-process function, each version
//   FAKE_IMAGE_OLD     the oldest image-process versions, ImagePluginAdjustScale only decorated
//   FAKE_FILTER        every filter function and the reader functions of level 1
//   FAKE_NO_READERS    with FAKE_FILTER: without the reader functions
// Each call is noted in the control block; the answers are the control block's.

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <windows.h>

#include "FakePluginControl.h"

// extern "C" exports the functions under C names instead of C++ decorated ones, so a host can look
// them up by name. Most exports below note their call with Record, add a Step where arguments
// matter, and take their answer from the control block.
#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

// Set by DllMain on attach. AppendToLog needs it to find this library's own file name; a null
// module would give the name of the host program instead.
HMODULE theModule = nullptr;

// The answers of kFakePluginScriptVariable's "works".
void ScriptWorks(FakePluginControl& c)
{
    c.prepareAnswer = 1;
    c.imageWidth = 4;
    c.imageHeight = 3;
    c.imageLayers = 1;
    c.layerColours[0] = 0xFF102030;
    c.dialogApplies = 1;
    c.dialogAnswer = 1;
    c.phaseAnswer = 1;
    c.executeAnswer = 1;
#ifdef FAKE_FILTER
    // The colour is red first, so index 2 makes the filter paint blue, while the image variant
    // below paints red through index 0. The differing colours show which kind of plug-in ran.
    c.executeColour[2] = 0xFF00;
    c.storeCount = 1;
    c.storeLength = 4;
    std::memcpy(c.storeBytes, "e2e!", 4);
#else
    c.executeColour[0] = 0xFF00;
#endif
    c.executeColour[3] = 0xFF00;
}

// The block is built on first use and stays at one address until the library is unloaded. Fields
// not set here are zero: prepares return null without cancelling, no picture is described, and
// executes fail. The environment is read just this once, so a later change to the variable has no
// effect.
FakePluginControl& Control()
{
    static FakePluginControl control = [] {
        FakePluginControl c = {};
        c.phaseCount = 1;
        c.sizeChange = 1;
        c.batchEnable = 1;
        c.table.size = sizeof(PluginUtilityTable);
        c.dialogAnswer = -1;
        c.phaseAnswer = -1;
        char script[16] = {};
        const DWORD length = GetEnvironmentVariableA(kFakePluginScriptVariable, script, sizeof(script));
        // On success the returned length excludes the terminator, so "works" gives 5. A value too
        // long for the buffer gives the size it needs, which the second test rejects before the
        // buffer is compared.
        if (length > 0 && length < sizeof(script) && std::strcmp(script, "works") == 0)
            ScriptWorks(c);
        return c;
    }();
    return control;
}

// Adds one "function selector" line to the calls text, with "(null)" for a null selector. When the
// buffer is full, further calls go unnoted, but the exports still answer.
void Record(const char* function, const char* selector)
{
    FakePluginControl& c = Control();
    const int room = static_cast<int>(sizeof(c.calls)) - c.callsUsed;
    if (room <= 1)
        return;
    const int written = std::snprintf(c.calls + c.callsUsed, static_cast<size_t>(room), "%s %s\n", function,
                                      selector ? selector : "(null)");
    // snprintf returns the length the whole text would have had. With room for 8 and a text of 20,
    // 7 characters and the terminator were stored, so callsUsed grows by 7 and still points at the
    // terminator.
    if (written > 0)
        c.callsUsed += written < room ? written : room - 1;
}

// Appends text to the file the environment variable names, if it names one: the library's file name
// and a blank first, or after the text with moduleLast (then a line end follows).
void AppendToLog(const char* variable, const char* text, bool moduleLast = false)
{
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
    // A return of 0 means the variable is unset or empty, and a value of MAX_PATH or more means
    // the path did not fit. In both cases logging is off.
    if (length == 0 || length >= MAX_PATH)
        return;
    char module[MAX_PATH] = {};
    GetModuleFileNameA(theModule, module, MAX_PATH);
    // Keeps the part after the last backslash, so the log does not depend on the folder the
    // library was loaded from.
    const char* name = std::strrchr(module, '\\');
    name = name ? name + 1 : module;
    char line[MAX_PATH + 160];
    const int n = moduleLast ? std::snprintf(line, sizeof(line), "%s%s\n", text, name)
                             : std::snprintf(line, sizeof(line), "%s %s", name, text);
    if (n <= 0)
        return;
    // Append access without general write access puts each write at the end of the file, and the
    // share mode lets other libraries have the same log open. OPEN_ALWAYS creates the file on
    // first use.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    // n may exceed the buffer when the line was cut, so the write is limited to the characters
    // that are really there.
    WriteFile(file, line, static_cast<DWORD>(n < static_cast<int>(sizeof(line)) ? n : sizeof(line) - 1), &done,
              nullptr);
    CloseHandle(file);
}

// Appends one line of the scripted steps' notes.
void Step(const char* format, ...)
{
    FakePluginControl& c = Control();
    const int room = static_cast<int>(sizeof(c.steps)) - c.stepsUsed;
    if (room <= 2)
        return;
    va_list args;
    va_start(args, format);
    // One byte is held back for the line end. With room for 10, vsnprintf stores at most 8
    // characters and a terminator; the line end then replaces that terminator and a new one fills
    // the tenth byte.
    const int written = std::vsnprintf(c.steps + c.stepsUsed, static_cast<size_t>(room - 1), format, args);
    va_end(args);
    if (written <= 0)
        return;
    const int start = c.stepsUsed;
    c.stepsUsed += written < room - 1 ? written : room - 2;
    c.steps[c.stepsUsed++] = '\n';
    c.steps[c.stepsUsed] = '\0';
    // Passes on just the line added now, not the whole text collected so far.
    AppendToLog(kFakePluginStepsVariable, c.steps + start);
}

// Gives a fixed word instead of the address, which would differ from run to run and make the notes
// impossible to compare.
const char* HandleText(const void* handle)
{
    return handle ? "handle" : "null";
}

// The handle or null with the cancelled flag, as the script says.
void* PrepareAnswer(int32_t* cancelled)
{
    FakePluginControl& c = Control();
    if (c.prepareAnswer > 0)
        return &c;
    if (c.prepareAnswer < 0 && cancelled)
        *cancelled = 1;
    return nullptr;
}

// Callers are compiled into some variants and not others, hence maybe_unused here and on the
// helpers below. With no layers scripted it fails and leaves the outputs as they were. The brush
// count is the one output that may be null.
[[maybe_unused]] bool DescribeImage(int32_t* width, int32_t* height, int32_t* layers, uint32_t* colour,
                                    int32_t* brushes)
{
    const FakePluginControl& c = Control();
    if (c.imageLayers <= 0)
        return false;
    *width = c.imageWidth;
    *height = c.imageHeight;
    *layers = c.imageLayers;
    *colour = 0xFFFFFFFF;
    if (brushes)
        *brushes = c.pathBrushes;
    return true;
}

// Names layers by number, so layer 2 becomes "layer2". The name buffer must hold
// kPluginLayerNameSize bytes. Layers from 4 upwards are refused even if imageLayers is larger, the
// same limit as in FillLayer.
[[maybe_unused]] bool DescribeLayer(int32_t layer, char* name)
{
    const FakePluginControl& c = Control();
    if (layer < 0 || layer >= c.imageLayers || layer >= 4)
        return false;
    std::snprintf(name, kPluginLayerNameSize, "layer%d", static_cast<int>(layer));
    return true;
}

// Fills the layer with its single scripted colour. The caller's buffer must hold imageWidth *
// imageHeight pixels, 12 in the "works" script.
[[maybe_unused]] bool FillLayer(int32_t layer, uint32_t* pixels)
{
    const FakePluginControl& c = Control();
    // Keeps the index into layerColours within 0 to 3, whatever layer count the script gives.
    if (layer < 0 || layer >= c.imageLayers || layer >= 4)
        return false;
    for (int32_t i = 0; i < c.imageWidth * c.imageHeight; i++)
        pixels[i] = c.layerColours[layer];
    return true;
}

// KRPixel64 as the program lays it out: four u16, red first.
struct FakePixel {
    uint16_t r, g, b, a;
};

// Paints the target in one colour, using the size noted by the last prepare, so a prepare has to
// come first; before one, the size is 0 by 0 and nothing is painted. The target must hold that
// many pixels. When the script refuses, the target and the rectangle stay untouched.
[[maybe_unused]] bool ExecuteAnswer(KRPixel64* target, int32_t* outRect)
{
    const FakePluginControl& c = Control();
    if (!c.executeAnswer)
        return false;
    // The cast relies on KRPixel64 having exactly the layout of FakePixel, eight bytes per pixel.
    auto* pixels = reinterpret_cast<FakePixel*>(target);
    for (int32_t i = 0; i < c.preparedWidth * c.preparedHeight; i++)
        pixels[i] = {c.executeColour[0], c.executeColour[1], c.executeColour[2], c.executeColour[3]};
    // Reports the whole prepared area as changed. The rectangle may be null, in which case the
    // painting alone is done.
    if (outRect) {
        outRect[0] = 0;
        outRect[1] = 0;
        outRect[2] = c.preparedWidth;
        outRect[3] = c.preparedHeight;
    }
    return true;
}

// Plays a user in the dialog: it applies dialogApplies times, then stores parameter blocks, then
// returns the scripted answer. What the host's callbacks return is noted as 1 or 0 and does not
// change the course.
[[maybe_unused]] int32_t RunDialog(PluginApplyCallback apply, PluginStoreCallback store)
{
    FakePluginControl& c = Control();
    for (int32_t i = 0; i < c.dialogApplies; i++)
        Step("apply %d", apply() ? 1 : 0);
    // Image plug-ins pass a null store callback, which skips this loop whatever storeCount says.
    for (int32_t i = 0; store && i < c.storeCount; i++) {
        char block[sizeof(c.storeBytes)];
        std::memcpy(block, c.storeBytes, sizeof(block));
        // Makes successive blocks differ in their first byte: "e2e!" is followed by "f2e!" and
        // then "g2e!". The change is made in a copy, so the scripted bytes stay as they are for
        // the next dialog.
        block[0] = static_cast<char>(block[0] + i);
        // A negative length, or one above 16, becomes 16; a length of 0 is passed on as it is.
        const int32_t length = c.storeLength < 0 || c.storeLength > 16 ? 16 : c.storeLength;
        Step("store %d", store(length, block) ? 1 : 0);
    }
    return c.dialogAnswer;
}

// Appends "<event> <file name>\n" to the file the test names, if it names one; nothing else may run
// this early or this late in the library's life.
void LogLifetime(const char* event)
{
    char line[64];
    std::snprintf(line, sizeof(line), "%s ", event);
    AppendToLog(kFakePluginLogVariable, line, true);
}

} // namespace

// Windows calls this while it holds the loader lock, so the work is kept to noting the event.
// Thread notifications are ignored, and TRUE on attach lets the load succeed.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // Must be stored before the log call, which uses it to find the library's file name.
        theModule = instance;
        LogLifetime("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        LogLifetime("detach");
    }
    return TRUE;
}

// Hands out the live block: a test sets the answers through this pointer and reads the notes from
// it. The pointer is valid while the library stays loaded, and each loaded library has a block of
// its own. This call itself is not recorded.
FAKE_EXPORT FakePluginControl* FakePluginGetControl()
{
    return &Control();
}

// The answers are tried in order: a null name if scripted, then the scripted name, then the
// selector handed back, and "fake" for a null selector. The selector case returns the caller's own
// pointer, so that string must live as long as the result is used.
FAKE_EXPORT const char* PluginGetName(const char* selector)
{
    Record("PluginGetName", selector);
    const FakePluginControl& c = Control();
    if (c.nameNull)
        return nullptr;
    if (c.name[0])
        return c.name;
    return selector ? selector : "fake";
}

// The table lies inside the control block and its size field is filled in there, so whatever a
// host writes into the table can be read back through FakePluginGetControl.
FAKE_EXPORT PluginUtilityTable* PluginGetUtility()
{
    Record("PluginGetUtility", nullptr);
    return Control().utilityNull ? nullptr : &Control().table;
}

// These checks compare an export's full signature with the function type declared for it. A lookup
// by name at run time checks no types, so a mismatch would otherwise show up as garbled arguments;
// here it stops the build.
static_assert(std::is_same_v<decltype(&PluginGetName), PluginGetNameFunction>);
static_assert(std::is_same_v<decltype(&PluginGetUtility), PluginGetUtilityFunction>);

#if defined(FAKE_LOADER) || defined(FAKE_SAVER)
// An empty scripted extension means "fk". The selector is noted but does not influence the answer.
FAKE_EXPORT const char* FilePluginGetExt(const char* selector)
{
    Record("FilePluginGetExt", selector);
    return Control().extension[0] ? Control().extension : "fk";
}
static_assert(std::is_same_v<decltype(&FilePluginGetExt), FilePluginGetExtFunction>);
#endif

#if defined(FAKE_LOADER) || (defined(FAKE_FILTER) && !defined(FAKE_NO_READERS))
// Also compiled into the filter variant, unless FAKE_NO_READERS leaves it out. The handle is
// ignored: the picture described comes from the control block as it is at the time of the call.
FAKE_EXPORT PluginBool LoaderPluginGetInfo(const char* selector, void*, int32_t* width, int32_t* height,
                                           int32_t* layers, uint32_t* colour, void*, int32_t* brushes)
{
    Record("LoaderPluginGetInfo", selector);
    return DescribeImage(width, height, layers, colour, brushes);
}
// Fills in the name and nothing else; the other outputs keep the values the caller gave them.
FAKE_EXPORT PluginBool LoaderPluginGetLayerInfo(const char* selector, void*, int32_t layer, char* name, int32_t*,
                                                int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)
{
    Record("LoaderPluginGetLayerInfo", selector);
    return DescribeLayer(layer, name);
}
// Writes the size reported by LoaderPluginGetInfo, so changing the scripted size between the two
// calls would make the caller's buffer the wrong size.
FAKE_EXPORT PluginBool LoaderPluginGetLayerPixel(const char* selector, void*, int32_t layer, uint32_t* pixels)
{
    Record("LoaderPluginGetLayerPixel", selector);
    return FillLayer(layer, pixels);
}
static_assert(std::is_same_v<decltype(&LoaderPluginGetInfo), LoaderPluginGetInfoFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerInfo), LoaderPluginGetLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerPixel), LoaderPluginGetLayerPixelFunction>);
#endif

#ifdef FAKE_LOADER
// The file name is ignored and no file is opened; prepareAnswer alone decides between handle,
// failure and cancel.
FAKE_EXPORT void* LoaderPluginPrepare(const char* selector, const char*, HWND, int32_t* cancelled, PluginBool)
{
    Record("LoaderPluginPrepare", selector);
    return PrepareAnswer(cancelled);
}
// The step shows whether a real handle or null was given back. Nothing is freed, so a second
// dispose does no harm and appears as a second line.
FAKE_EXPORT PluginBool LoaderPluginDispose(const char* selector, void* handle)
{
    Record("LoaderPluginDispose", selector);
    Step("LoaderDispose %s", HandleText(handle));
    return 1;
}
static_assert(std::is_same_v<decltype(&LoaderPluginPrepare), LoaderPluginPrepareFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginDispose), LoaderPluginDisposeFunction>);
#endif

#ifdef FAKE_SAVER
// The saver's prepares, the layer mode as scripted.
static void* SaverPrepareAnswer(int32_t* layerMode, int32_t* cancelled, void* batch)
{
    Step("SaverPrepare batch=%s", HandleText(batch));
    // Without setLayerMode the host's own value stays in place. A separate flag is needed because
    // any number, zero included, may be the scripted mode.
    if (Control().setLayerMode)
        *layerMode = Control().layerMode;
    return PrepareAnswer(cancelled);
}
FAKE_EXPORT void* SaverPluginPrepare(const char* selector, const char*, int32_t* layerMode, int32_t*, int32_t*, HWND,
                                     int32_t* cancelled, void* batch)
{
    Record("SaverPluginPrepare", selector);
    return SaverPrepareAnswer(layerMode, cancelled, batch);
}
// Accepts any picture and keeps none of the values; the call's place in the calls text is the only
// trace.
FAKE_EXPORT PluginBool SaverPluginSetInfo(const char* selector, void*, int32_t, int32_t, int32_t, uint32_t, int32_t)
{
    Record("SaverPluginSetInfo", selector);
    return 1;
}
FAKE_EXPORT PluginBool SaverPluginSetLayerInfo(const char* selector, void*, int32_t, const char*, int32_t, int32_t,
                                               int32_t, int32_t, int32_t)
{
    Record("SaverPluginSetLayerInfo", selector);
    return 1;
}
// Notes the layer and its first pixel in eight hex digits, for example "SetLayerPixel 0 ff102030".
// That is enough to tell which pixels arrived, but the buffer must hold at least one.
FAKE_EXPORT PluginBool SaverPluginSetLayerPixel(const char* selector, void*, int32_t layer, const uint32_t* pixels)
{
    Record("SaverPluginSetLayerPixel", selector);
    Step("SetLayerPixel %d %08x", static_cast<int>(layer), static_cast<unsigned>(pixels[0]));
    return 1;
}
// Notes the commit flag next to the handle, so the steps tell a finished save from an abandoned
// one.
FAKE_EXPORT PluginBool SaverPluginDispose(const char* selector, void* handle, PluginBool commit)
{
    Record("SaverPluginDispose", selector);
    Step("SaverDispose %s commit=%d", HandleText(handle), commit);
    return 1;
}
static_assert(std::is_same_v<decltype(&SaverPluginPrepare), SaverPluginPrepareFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetInfo), SaverPluginSetInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerInfo), SaverPluginSetLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerPixel), SaverPluginSetLayerPixelFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginDispose), SaverPluginDisposeFunction>);
#endif

#ifdef FAKE_FILE_LAYERS
// The level 2 reader functions record the call and answer 0 with their outputs untouched, whatever
// the script holds; the level 1 functions are the ones that describe a picture.
FAKE_EXPORT PluginBool LoaderPluginGetLayerInfo2(const char* selector, void*, int32_t, char*, int32_t*, int32_t*,
                                                 int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)
{
    Record("LoaderPluginGetLayerInfo2", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetSubLayerInfo(const char* selector, void*, int32_t, int32_t, char*, int32_t*,
                                                   int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)
{
    Record("LoaderPluginGetSubLayerInfo", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetLayerPixel2(const char* selector, void*, int32_t, int32_t, uint32_t*)
{
    Record("LoaderPluginGetLayerPixel2", selector);
    return 0;
}
// Unlike the level 2 readers, the level 2 saver functions accept what they are given, so a save
// with sublayers can run to its end.
FAKE_EXPORT PluginBool SaverPluginSetLayerInfo2(const char* selector, void*, int32_t, const char*, int32_t, int32_t,
                                                int32_t, int32_t, int32_t, int32_t, int32_t)
{
    Record("SaverPluginSetLayerInfo2", selector);
    return 1;
}
// Answers success but leaves its last argument, an output pointer, unwritten, so the caller keeps
// whatever value it had there.
FAKE_EXPORT PluginBool SaverPluginSetSubLayerInfo(const char* selector, void*, int32_t, int32_t, const char*, int32_t,
                                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*)
{
    Record("SaverPluginSetSubLayerInfo", selector);
    return 1;
}
// The step carries both the layer and the sublayer number and a name of its own, which sets it
// apart from a level 1 SetLayerPixel step.
FAKE_EXPORT PluginBool SaverPluginSetLayerPixel2(const char* selector, void*, int32_t layer, int32_t subLayer,
                                                 const uint32_t* pixels)
{
    Record("SaverPluginSetLayerPixel2", selector);
    Step("SetLayerPixel2 %d %d %08x", static_cast<int>(layer), static_cast<int>(subLayer),
         static_cast<unsigned>(pixels[0]));
    return 1;
}
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerInfo2), LoaderPluginGetLayerInfo2Function>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetSubLayerInfo), LoaderPluginGetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerPixel2), LoaderPluginGetLayerPixel2Function>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerInfo2), SaverPluginSetLayerInfo2Function>);
static_assert(std::is_same_v<decltype(&SaverPluginSetSubLayerInfo), SaverPluginSetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerPixel2), SaverPluginSetLayerPixel2Function>);
#endif

#ifdef FAKE_FILE_PATHS
// Returns null without touching the cancelled flag, even when prepareAnswer would give a handle.
// Loading from memory therefore fails in this variant, while LoaderPluginPrepare follows the
// script.
FAKE_EXPORT void* LoaderPluginPrepareMemory(const char* selector, const void*, int32_t, HWND, int32_t*, PluginBool)
{
    Record("LoaderPluginPrepareMemory", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool LoaderPluginGetInfo2(const char* selector, void*, int32_t*, int32_t*, int32_t*, uint32_t*,
                                            int32_t*)
{
    Record("LoaderPluginGetInfo2", selector);
    return 0;
}
// Path data is not imitated: the path readers in this section record the call and answer 0,
// leaving their records unfilled.
FAKE_EXPORT PluginBool LoaderPluginGetPathBrush(const char* selector, void*, int32_t, PluginPathBrushRecord*)
{
    Record("LoaderPluginGetPathBrush", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetSubLayerInfo2(const char* selector, void*, int32_t, int32_t, char*, int32_t*,
                                                    int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)
{
    Record("LoaderPluginGetSubLayerInfo2", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetSubLayerInfo3(const char* selector, void*, int32_t, int32_t, char*, int32_t*,
                                                    int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                                                    int32_t*)
{
    Record("LoaderPluginGetSubLayerInfo3", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetPathCp(const char* selector, void*, int32_t, int32_t, int32_t,
                                             PluginPathCpRecord*)
{
    Record("LoaderPluginGetPathCp", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetPathFill(const char* selector, void*, int32_t, int32_t, PluginPathFillRecord*)
{
    Record("LoaderPluginGetPathFill", selector);
    return 0;
}
// Uses the same prepareAnswer as the single prepares, so a script that refuses or cancels one does
// the same to the other. To cancel a file inside a batch, the answer has to be changed between the
// two calls.
FAKE_EXPORT void* SaverPluginBatchPrepare(const char* selector, HWND, int32_t* cancelled)
{
    Record("SaverPluginBatchPrepare", selector);
    return PrepareAnswer(cancelled);
}
// Leaves a line in the calls text but no step, unlike SaverPluginDispose.
FAKE_EXPORT PluginBool SaverPluginBatchDispose(const char* selector, void*)
{
    Record("SaverPluginBatchDispose", selector);
    return 1;
}
// The newer prepare differs from the first in keeping the option text; the rest goes through the
// same helper, so the steps of both look alike.
FAKE_EXPORT void* SaverPluginPrepare2(const char* selector, const char*, int32_t* layerMode, int32_t*, int32_t*,
                                      HWND, int32_t* cancelled, void* batch, const char* optionText)
{
    Record("SaverPluginPrepare2", selector);
    // A null option text is stored as "(null)", which keeps it apart from an empty one. Text
    // longer than the field is cut and still terminated.
    std::snprintf(Control().optionText, sizeof(Control().optionText), "%s", optionText ? optionText : "(null)");
    return SaverPrepareAnswer(layerMode, cancelled, batch);
}
// Accepted like the first version, while the path and sublayer setters after it answer 0.
FAKE_EXPORT PluginBool SaverPluginSetInfo2(const char* selector, void*, int32_t, int32_t, int32_t, uint32_t, int32_t)
{
    Record("SaverPluginSetInfo2", selector);
    return 1;
}
FAKE_EXPORT PluginBool SaverPluginSetPathBrush(const char* selector, void*, int32_t, const PluginPathBrushRecord*)
{
    Record("SaverPluginSetPathBrush", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetSubLayerInfo2(const char* selector, void*, int32_t, int32_t, const char*,
                                                   int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                   int32_t*)
{
    Record("SaverPluginSetSubLayerInfo2", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetSubLayerInfo3(const char* selector, void*, int32_t, int32_t, const char*,
                                                   int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                                   int32_t*)
{
    Record("SaverPluginSetSubLayerInfo3", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetPathCp(const char* selector, void*, int32_t, int32_t, int32_t,
                                            const PluginPathCpRecord*)
{
    Record("SaverPluginSetPathCp", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetPathFill(const char* selector, void*, int32_t, int32_t,
                                              const PluginPathFillRecord*)
{
    Record("SaverPluginSetPathFill", selector);
    return 0;
}
static_assert(std::is_same_v<decltype(&LoaderPluginPrepareMemory), LoaderPluginPrepareMemoryFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetInfo2), LoaderPluginGetInfo2Function>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetPathBrush), LoaderPluginGetPathBrushFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetSubLayerInfo2), LoaderPluginGetSubLayerInfo2Function>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetSubLayerInfo3), LoaderPluginGetSubLayerInfo3Function>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetPathCp), LoaderPluginGetPathCpFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetPathFill), LoaderPluginGetPathFillFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginBatchPrepare), SaverPluginBatchPrepareFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginBatchDispose), SaverPluginBatchDisposeFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginPrepare2), SaverPluginPrepare2Function>);
// This function and the two SetSubLayerInfo versions below are checked against the types of their
// older versions, because their signatures are the same.
static_assert(std::is_same_v<decltype(&SaverPluginSetInfo2), SaverPluginSetInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetPathBrush), SaverPluginSetPathBrushFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetSubLayerInfo2), SaverPluginSetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetSubLayerInfo3), SaverPluginSetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetPathCp), SaverPluginSetPathCpFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetPathFill), SaverPluginSetPathFillFunction>);
#endif

#if defined(FAKE_IMAGE) || defined(FAKE_IMAGE_OLD)
// The count is 1 unless a test changes it. It is read anew on every call, and the phase and
// execute functions do not check their phase number against it.
FAKE_EXPORT int32_t ImagePluginGetPhase(const char* selector)
{
    Record("ImagePluginGetPhase", selector);
    return Control().phaseCount;
}
// Passes a null store callback, since image plug-ins receive only the apply callback; stores
// scripted in the control block are therefore skipped.
FAKE_EXPORT int32_t ImagePluginDialog(const char* selector, void*, PluginApplyCallback apply)
{
    Record("ImagePluginDialog", selector);
    return RunDialog(apply, nullptr);
}
FAKE_EXPORT PluginBool ImagePluginDispose(const char* selector, void* handle)
{
    Record("ImagePluginDispose", selector);
    Step("Dispose %s", HandleText(handle));
    return 1;
}
// Both prepares.
static void* ImagePrepareAnswer(int32_t width, int32_t height, int32_t* cancelled, void* batch)
{
    Step("Prepare batch=%s", HandleText(batch));
    Control().preparedWidth = width;
    Control().preparedHeight = height;
    return PrepareAnswer(cancelled);
}
FAKE_EXPORT void* ImagePluginPrepare(const char* selector, int32_t width, int32_t height, int32_t, int32_t, HWND,
                                     int32_t* cancelled, void* batch)
{
    Record("ImagePluginPrepare", selector);
    return ImagePrepareAnswer(width, height, cancelled, batch);
}
// Notes the phase number and returns phaseAnswer, which is -1 by default and 1 in the "works"
// script. The pixel and mask arguments are not looked at.
FAKE_EXPORT int32_t ImagePluginPhase(const char* selector, void*, int32_t phase, int32_t*, int32_t*, const KRPixel64*,
                                     const uint8_t*, const int32_t*)
{
    Record("ImagePluginPhase", selector);
    Step("Phase %d", static_cast<int>(phase));
    return Control().phaseAnswer;
}
// The image executes' answer, the action as scripted.
static PluginBool ImageExecuteAnswer(KRPixel64* target, int32_t* outRect, int32_t* action)
{
    if (Control().executeAction != 0)
        *action = Control().executeAction;
    return ExecuteAnswer(target, outRect);
}
// The real execute of the older interface: it notes phase and layer, then paints the target
// through the shared helper.
FAKE_EXPORT PluginBool ImagePluginExecute2(const char* selector, void*, int32_t phase, int32_t layer, int32_t,
                                           KRPixel64* target, int32_t* outRect, const KRPixel64*, const int32_t*,
                                           PluginBool, int32_t* action, int32_t*)
{
    Record("ImagePluginExecute2", selector);
    Step("Execute2 %d %d", static_cast<int>(phase), static_cast<int>(layer));
    return ImageExecuteAnswer(target, outRect, action);
}
// Answers 0 and leaves both coordinates as they were.
FAKE_EXPORT PluginBool ImagePluginAdjustLocate(const char* selector, void*, int32_t, int32_t, double*, double*)
{
    Record("ImagePluginAdjustLocate", selector);
    return 0;
}
static_assert(std::is_same_v<decltype(&ImagePluginGetPhase), ImagePluginGetPhaseFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginDialog), ImagePluginDialogFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginDispose), ImagePluginDisposeFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginPrepare), ImagePluginPrepareFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginPhase), ImagePluginPhaseFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginExecute2), ImagePluginExecute2Function>);
static_assert(std::is_same_v<decltype(&ImagePluginAdjustLocate), ImagePluginAdjustLocateFunction>);
#endif

#ifdef FAKE_IMAGE_OLD
// C++ linkage: exported only under its decorated name, which the program must not find.
__declspec(dllexport) void ImagePluginAdjustScale(const char* selector, void*, int32_t, int32_t, double* sx,
                                                  double* sy)
{
    Record("ImagePluginAdjustScale", selector);
    *sx = *sy = 3.0;
}
#endif

#ifdef FAKE_IMAGE
// 1 by default, as is the batch answer below; a test clears the fields to get a plug-in that
// declines.
FAKE_EXPORT PluginBool ImagePluginIsSizeChange(const char* selector)
{
    Record("ImagePluginIsSizeChange", selector);
    return Control().sizeChange;
}
FAKE_EXPORT PluginBool ImagePluginIsBatchEnable(const char* selector)
{
    Record("ImagePluginIsBatchEnable", selector);
    return Control().batchEnable;
}
// Returns the same handle value as an ordinary prepare. When a host passes it on to
// ImagePluginPrepare2, the step reads "Prepare batch=handle"; without a batch it reads
// "batch=null".
FAKE_EXPORT void* ImagePluginBatchPrepare(const char* selector, HWND, int32_t* cancelled)
{
    Record("ImagePluginBatchPrepare", selector);
    return PrepareAnswer(cancelled);
}
FAKE_EXPORT PluginBool ImagePluginBatchDispose(const char* selector, void*)
{
    Record("ImagePluginBatchDispose", selector);
    return 1;
}
// The additional arguments of the newer version are ignored, and its step is the same as the older
// one's. The calls text is what shows which of the two was used.
FAKE_EXPORT void* ImagePluginPrepare2(const char* selector, int32_t width, int32_t height, int32_t, int32_t, int32_t,
                                      uint32_t, uint32_t, PluginBool, HWND, int32_t* cancelled, void* batch)
{
    Record("ImagePluginPrepare2", selector);
    return ImagePrepareAnswer(width, height, cancelled, batch);
}
// Its step says "Phase2" where the older function writes "Phase", so the steps alone reveal which
// version the host chose.
FAKE_EXPORT int32_t ImagePluginPhase2(const char* selector, void*, int32_t phase, int32_t*, int32_t*,
                                      const KRPixel64*, const uint8_t*, const int32_t*, int32_t*)
{
    Record("ImagePluginPhase2", selector);
    Step("Phase2 %d", static_cast<int>(phase));
    return Control().phaseAnswer;
}
// Answers 0 and paints nothing, as does ImagePluginExecute3. Of the four execute versions, 2 and 4
// are the ones that follow the script, so a host that picks another one gets no picture.
FAKE_EXPORT PluginBool ImagePluginExecute(const char* selector, void*, int32_t, int32_t, int32_t, KRPixel64*,
                                          int32_t*, const KRPixel64*, const int32_t*, PluginBool, int32_t*)
{
    Record("ImagePluginExecute", selector);
    return 0;
}
FAKE_EXPORT PluginBool ImagePluginExecute3(const char* selector, void*, int32_t, int32_t, int32_t, int32_t,
                                           KRPixel64*, int32_t*, const KRPixel64*, const int32_t*, PluginBool,
                                           int32_t*, int32_t*, int32_t*, int32_t*, char*)
{
    Record("ImagePluginExecute3", selector);
    return 0;
}
// Notes phase, layer and sublayer in that order: "Execute4 0 1 2" is phase 0, layer 1, sublayer 2.
// The painting is the same as in ImagePluginExecute2.
FAKE_EXPORT PluginBool ImagePluginExecute4(const char* selector, void*, int32_t phase, int32_t layer,
                                           int32_t subLayer, int32_t, KRPixel64* target, int32_t* outRect,
                                           const KRPixel64*, const int32_t*, PluginBool, int32_t* action, int32_t*,
                                           int32_t*, int32_t*, int32_t*, char*)
{
    Record("ImagePluginExecute4", selector);
    Step("Execute4 %d %d %d", static_cast<int>(phase), static_cast<int>(layer), static_cast<int>(subLayer));
    return ImageExecuteAnswer(target, outRect, action);
}
// A scripted 0.0 means no answer and leaves both factors as the host set them; any other value
// goes into both, so the two sides scale alike.
FAKE_EXPORT void ImagePluginAdjustScale(const char* selector, void*, int32_t, int32_t, double* sx, double* sy)
{
    Record("ImagePluginAdjustScale", selector);
    if (Control().adjustScale != 0.0)
        *sx = *sy = Control().adjustScale;
}
FAKE_EXPORT PluginBool ImagePluginAdjustLocate2(const char* selector, void*, int32_t, int32_t, int32_t, double*,
                                                double*)
{
    Record("ImagePluginAdjustLocate2", selector);
    return 0;
}
static_assert(std::is_same_v<decltype(&ImagePluginIsSizeChange), ImagePluginIsSizeChangeFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginIsBatchEnable), ImagePluginIsBatchEnableFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginBatchPrepare), ImagePluginBatchPrepareFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginBatchDispose), ImagePluginBatchDisposeFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginPrepare2), ImagePluginPrepare2Function>);
static_assert(std::is_same_v<decltype(&ImagePluginPhase2), ImagePluginPhase2Function>);
static_assert(std::is_same_v<decltype(&ImagePluginExecute), ImagePluginExecuteFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginExecute3), ImagePluginExecute3Function>);
static_assert(std::is_same_v<decltype(&ImagePluginExecute4), ImagePluginExecute4Function>);
static_assert(std::is_same_v<decltype(&ImagePluginAdjustScale), ImagePluginAdjustScaleFunction>);
static_assert(std::is_same_v<decltype(&ImagePluginAdjustLocate2), ImagePluginAdjustLocate2Function>);
#endif

#ifdef FAKE_FILTER
// Shares prepareAnswer with FilterPluginPrepare, so the two succeed, fail or cancel together
// unless the script is changed between the calls.
FAKE_EXPORT void* FilterPluginBatchPrepare(const char* selector, HWND, int32_t* cancelled)
{
    Record("FilterPluginBatchPrepare", selector);
    return PrepareAnswer(cancelled);
}
FAKE_EXPORT PluginBool FilterPluginBatchDispose(const char* selector, void*)
{
    Record("FilterPluginBatchDispose", selector);
    return 1;
}
// Keeps what the host passed in, for a test to compare: the size for the later execute, the length
// as given, and the start of the parameter block. All of it is stored before the answer, so it can
// be read after a refused prepare too.
FAKE_EXPORT void* FilterPluginPrepare(const char* selector, int32_t width, int32_t height, int32_t,
                                      int32_t parameterLength, const void* parameters, HWND, int32_t* cancelled,
                                      void* batch)
{
    Record("FilterPluginPrepare", selector);
    FakePluginControl& c = Control();
    Step("Prepare length=%d batch=%s", static_cast<int>(parameterLength), HandleText(batch));
    c.preparedWidth = width;
    c.preparedHeight = height;
    c.parameterLength = parameterLength;
    // Tells a missing block from one that is present but empty; the length alone would not
    // separate the two.
    c.blockNull = parameters ? 0 : 1;
    // Clears the bytes of the previous prepare first, so a shorter block does not end in old data.
    std::memset(c.parameterBytes, 0, sizeof(c.parameterBytes));
    // The block is copied, because the caller's memory may be gone when a test looks at it. A
    // block of 3 bytes is copied whole; one of 20 is cut to the size of the field, while
    // parameterLength still says 20.
    if (parameters && parameterLength > 0)
        std::memcpy(c.parameterBytes, parameters,
                    parameterLength < 16 ? static_cast<size_t>(parameterLength) : sizeof(c.parameterBytes));
    return PrepareAnswer(cancelled);
}
// Unlike the image dialog, this one passes the store callback on, so the scripted parameter blocks
// reach the host after the applies.
FAKE_EXPORT int32_t FilterPluginDialog(const char* selector, void*, PluginApplyCallback apply,
                                       PluginStoreCallback store)
{
    Record("FilterPluginDialog", selector);
    return RunDialog(apply, store);
}
// The older execute records the call and answers 0 without painting; the scripted result comes
// from FilterPluginExecute2.
FAKE_EXPORT PluginBool FilterPluginExecute(const char* selector, void*, KRPixel64*, int32_t*, const KRPixel64*,
                                           const int32_t*, const KRPixel64*, int32_t*, int32_t*)
{
    Record("FilterPluginExecute", selector);
    return 0;
}
// newLayer is written on every call, even if the execute then fails, so its pointer must be valid.
// insertPosition is read here, not written: the step shows the value the host passed in.
FAKE_EXPORT PluginBool FilterPluginExecute2(const char* selector, void* handle, KRPixel64* target, int32_t* outRect,
                                            const KRPixel64*, const int32_t*, const KRPixel64*, int32_t* newLayer,
                                            int32_t* insertPosition, int32_t* imageSource, PluginBool)
{
    Record("FilterPluginExecute2", selector);
    *newLayer = Control().newLayer;
    Step("Execute2 %s insert=%d", HandleText(handle), static_cast<int>(*insertPosition));
    // A scripted image source replaces painting: the value is handed over and executeAnswer
    // returned, with the target and the rectangle left untouched. With 0 the host's imageSource
    // stays as it was and the target is painted.
    if (Control().imageSource != 0) {
        *imageSource = Control().imageSource;
        return Control().executeAnswer;
    }
    return ExecuteAnswer(target, outRect);
}
// Leaves both factors alone, whatever adjustScale holds; that field is used by the image variant.
FAKE_EXPORT void FilterPluginAdjustScale(const char* selector, void*, double*, double*)
{
    Record("FilterPluginAdjustScale", selector);
}
FAKE_EXPORT PluginBool FilterPluginAdjustLocate(const char* selector, void*, double*, double*)
{
    Record("FilterPluginAdjustLocate", selector);
    return 0;
}
// Leaves the same "Dispose" step as the image variant, so one expected text can serve for both
// kinds of plug-in.
FAKE_EXPORT PluginBool FilterPluginDispose(const char* selector, void* handle)
{
    Record("FilterPluginDispose", selector);
    Step("Dispose %s", HandleText(handle));
    return 1;
}
static_assert(std::is_same_v<decltype(&FilterPluginBatchPrepare), FilterPluginBatchPrepareFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginBatchDispose), FilterPluginBatchDisposeFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginPrepare), FilterPluginPrepareFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginDialog), FilterPluginDialogFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginExecute), FilterPluginExecuteFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginExecute2), FilterPluginExecute2Function>);
static_assert(std::is_same_v<decltype(&FilterPluginAdjustScale), FilterPluginAdjustScaleFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginAdjustLocate), FilterPluginAdjustLocateFunction>);
static_assert(std::is_same_v<decltype(&FilterPluginDispose), FilterPluginDisposeFunction>);
#endif
