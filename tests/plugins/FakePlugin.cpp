// A fake plug-in library for the host's tests. One source gives every variant; the compile
// definitions choose which functions it exports:
//   FAKE_LOADER        the loader side at reader level 1 and FilePluginGetExt
//   FAKE_SAVER         the saver side at writer level 1 and FilePluginGetExt
//   FAKE_FILE_LAYERS   with both sides above: the functions of level 2
//   FAKE_FILE_PATHS    with the three above: level 3, the newer prepares and the batch pair
//   FAKE_IMAGE         every image-process function, each version
//   FAKE_IMAGE_OLD     the oldest image-process versions, ImagePluginAdjustScale only decorated
//   FAKE_FILTER        every filter function and the reader functions of level 1
// Each call is noted in the control block; the answers are the control block's.

#include <cstdio>
#include <cstring>
#include <type_traits>

#include <windows.h>

#include "FakePluginControl.h"

#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

HMODULE theModule = nullptr;

FakePluginControl& Control()
{
    static FakePluginControl control = [] {
        FakePluginControl c = {};
        c.phaseCount = 1;
        c.sizeChange = 1;
        c.batchEnable = 1;
        c.table.size = sizeof(PluginUtilityTable);
        return c;
    }();
    return control;
}

void Record(const char* function, const char* selector)
{
    FakePluginControl& c = Control();
    const int room = static_cast<int>(sizeof(c.calls)) - c.callsUsed;
    if (room <= 1)
        return;
    const int written = std::snprintf(c.calls + c.callsUsed, static_cast<size_t>(room), "%s %s\n", function,
                                      selector ? selector : "(null)");
    if (written > 0)
        c.callsUsed += written < room ? written : room - 1;
}

// Appends one line to the file the test names, if it names one; nothing else may run this early or
// this late in the library's life.
void LogLifetime(const char* event)
{
    char path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA(kFakePluginLogVariable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    char module[MAX_PATH] = {};
    GetModuleFileNameA(theModule, module, MAX_PATH);
    const char* name = std::strrchr(module, '\\');
    name = name ? name + 1 : module;
    char line[MAX_PATH + 32];
    const int n = std::snprintf(line, sizeof(line), "%s %s\n", event, name);
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD done = 0;
    WriteFile(file, line, static_cast<DWORD>(n), &done, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        theModule = instance;
        LogLifetime("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        LogLifetime("detach");
    }
    return TRUE;
}

FAKE_EXPORT FakePluginControl* FakePluginGetControl()
{
    return &Control();
}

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

FAKE_EXPORT PluginUtilityTable* PluginGetUtility()
{
    Record("PluginGetUtility", nullptr);
    return Control().utilityNull ? nullptr : &Control().table;
}

static_assert(std::is_same_v<decltype(&PluginGetName), PluginGetNameFunction>);
static_assert(std::is_same_v<decltype(&PluginGetUtility), PluginGetUtilityFunction>);

#if defined(FAKE_LOADER) || defined(FAKE_SAVER)
FAKE_EXPORT const char* FilePluginGetExt(const char* selector)
{
    Record("FilePluginGetExt", selector);
    return Control().extension[0] ? Control().extension : "fk";
}
static_assert(std::is_same_v<decltype(&FilePluginGetExt), FilePluginGetExtFunction>);
#endif

#if defined(FAKE_LOADER) || defined(FAKE_FILTER)
FAKE_EXPORT PluginBool LoaderPluginGetInfo(const char* selector, void*, int32_t*, int32_t*, int32_t*, uint32_t*,
                                           void*, int32_t*)
{
    Record("LoaderPluginGetInfo", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetLayerInfo(const char* selector, void*, int32_t, char*, int32_t*, int32_t*,
                                                int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*)
{
    Record("LoaderPluginGetLayerInfo", selector);
    return 0;
}
FAKE_EXPORT PluginBool LoaderPluginGetLayerPixel(const char* selector, void*, int32_t, uint32_t*)
{
    Record("LoaderPluginGetLayerPixel", selector);
    return 0;
}
static_assert(std::is_same_v<decltype(&LoaderPluginGetInfo), LoaderPluginGetInfoFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerInfo), LoaderPluginGetLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerPixel), LoaderPluginGetLayerPixelFunction>);
#endif

#ifdef FAKE_LOADER
FAKE_EXPORT void* LoaderPluginPrepare(const char* selector, const char*, HWND, int32_t*, PluginBool)
{
    Record("LoaderPluginPrepare", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool LoaderPluginDispose(const char* selector, void*)
{
    Record("LoaderPluginDispose", selector);
    return 1;
}
static_assert(std::is_same_v<decltype(&LoaderPluginPrepare), LoaderPluginPrepareFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginDispose), LoaderPluginDisposeFunction>);
#endif

#ifdef FAKE_SAVER
FAKE_EXPORT void* SaverPluginPrepare(const char* selector, const char*, int32_t*, int32_t*, int32_t*, HWND, int32_t*,
                                     void*)
{
    Record("SaverPluginPrepare", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool SaverPluginSetInfo(const char* selector, void*, int32_t, int32_t, int32_t, uint32_t, int32_t)
{
    Record("SaverPluginSetInfo", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetLayerInfo(const char* selector, void*, int32_t, const char*, int32_t, int32_t,
                                               int32_t, int32_t, int32_t)
{
    Record("SaverPluginSetLayerInfo", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetLayerPixel(const char* selector, void*, int32_t, const uint32_t*)
{
    Record("SaverPluginSetLayerPixel", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginDispose(const char* selector, void*, PluginBool)
{
    Record("SaverPluginDispose", selector);
    return 1;
}
static_assert(std::is_same_v<decltype(&SaverPluginPrepare), SaverPluginPrepareFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetInfo), SaverPluginSetInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerInfo), SaverPluginSetLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerPixel), SaverPluginSetLayerPixelFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginDispose), SaverPluginDisposeFunction>);
#endif

#ifdef FAKE_FILE_LAYERS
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
FAKE_EXPORT PluginBool SaverPluginSetLayerInfo2(const char* selector, void*, int32_t, const char*, int32_t, int32_t,
                                                int32_t, int32_t, int32_t, int32_t, int32_t)
{
    Record("SaverPluginSetLayerInfo2", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetSubLayerInfo(const char* selector, void*, int32_t, int32_t, const char*, int32_t,
                                                  int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t*)
{
    Record("SaverPluginSetSubLayerInfo", selector);
    return 0;
}
FAKE_EXPORT PluginBool SaverPluginSetLayerPixel2(const char* selector, void*, int32_t, int32_t, const uint32_t*)
{
    Record("SaverPluginSetLayerPixel2", selector);
    return 0;
}
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerInfo2), LoaderPluginGetLayerInfo2Function>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetSubLayerInfo), LoaderPluginGetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&LoaderPluginGetLayerPixel2), LoaderPluginGetLayerPixel2Function>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerInfo2), SaverPluginSetLayerInfo2Function>);
static_assert(std::is_same_v<decltype(&SaverPluginSetSubLayerInfo), SaverPluginSetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetLayerPixel2), SaverPluginSetLayerPixel2Function>);
#endif

#ifdef FAKE_FILE_PATHS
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
FAKE_EXPORT void* SaverPluginBatchPrepare(const char* selector, HWND, int32_t*)
{
    Record("SaverPluginBatchPrepare", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool SaverPluginBatchDispose(const char* selector, void*)
{
    Record("SaverPluginBatchDispose", selector);
    return 1;
}
FAKE_EXPORT void* SaverPluginPrepare2(const char* selector, const char*, int32_t*, int32_t*, int32_t*, HWND,
                                      int32_t*, void*, const char*)
{
    Record("SaverPluginPrepare2", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool SaverPluginSetInfo2(const char* selector, void*, int32_t, int32_t, int32_t, uint32_t, int32_t)
{
    Record("SaverPluginSetInfo2", selector);
    return 0;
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
static_assert(std::is_same_v<decltype(&SaverPluginSetInfo2), SaverPluginSetInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetPathBrush), SaverPluginSetPathBrushFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetSubLayerInfo2), SaverPluginSetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetSubLayerInfo3), SaverPluginSetSubLayerInfoFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetPathCp), SaverPluginSetPathCpFunction>);
static_assert(std::is_same_v<decltype(&SaverPluginSetPathFill), SaverPluginSetPathFillFunction>);
#endif

#if defined(FAKE_IMAGE) || defined(FAKE_IMAGE_OLD)
FAKE_EXPORT int32_t ImagePluginGetPhase(const char* selector)
{
    Record("ImagePluginGetPhase", selector);
    return Control().phaseCount;
}
FAKE_EXPORT int32_t ImagePluginDialog(const char* selector, void*, PluginApplyCallback)
{
    Record("ImagePluginDialog", selector);
    return -1;
}
FAKE_EXPORT PluginBool ImagePluginDispose(const char* selector, void*)
{
    Record("ImagePluginDispose", selector);
    return 1;
}
FAKE_EXPORT void* ImagePluginPrepare(const char* selector, int32_t, int32_t, int32_t, int32_t, HWND, int32_t*, void*)
{
    Record("ImagePluginPrepare", selector);
    return nullptr;
}
FAKE_EXPORT int32_t ImagePluginPhase(const char* selector, void*, int32_t, int32_t*, int32_t*, const KRPixel64*,
                                     const uint8_t*, const int32_t*)
{
    Record("ImagePluginPhase", selector);
    return -1;
}
FAKE_EXPORT PluginBool ImagePluginExecute2(const char* selector, void*, int32_t, int32_t, int32_t, KRPixel64*,
                                           int32_t*, const KRPixel64*, const int32_t*, PluginBool, int32_t*,
                                           int32_t*)
{
    Record("ImagePluginExecute2", selector);
    return 0;
}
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
__declspec(dllexport) void ImagePluginAdjustScale(const char* selector, void*, int32_t, int32_t, double*, double*)
{
    Record("ImagePluginAdjustScale", selector);
}
#endif

#ifdef FAKE_IMAGE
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
FAKE_EXPORT void* ImagePluginBatchPrepare(const char* selector, HWND, int32_t*)
{
    Record("ImagePluginBatchPrepare", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool ImagePluginBatchDispose(const char* selector, void*)
{
    Record("ImagePluginBatchDispose", selector);
    return 1;
}
FAKE_EXPORT void* ImagePluginPrepare2(const char* selector, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t,
                                      uint32_t, PluginBool, HWND, int32_t*, void*)
{
    Record("ImagePluginPrepare2", selector);
    return nullptr;
}
FAKE_EXPORT int32_t ImagePluginPhase2(const char* selector, void*, int32_t, int32_t*, int32_t*, const KRPixel64*,
                                      const uint8_t*, const int32_t*, int32_t*)
{
    Record("ImagePluginPhase2", selector);
    return -1;
}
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
FAKE_EXPORT PluginBool ImagePluginExecute4(const char* selector, void*, int32_t, int32_t, int32_t, int32_t,
                                           KRPixel64*, int32_t*, const KRPixel64*, const int32_t*, PluginBool,
                                           int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, char*)
{
    Record("ImagePluginExecute4", selector);
    return 0;
}
FAKE_EXPORT void ImagePluginAdjustScale(const char* selector, void*, int32_t, int32_t, double*, double*)
{
    Record("ImagePluginAdjustScale", selector);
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
FAKE_EXPORT void* FilterPluginBatchPrepare(const char* selector, HWND, int32_t*)
{
    Record("FilterPluginBatchPrepare", selector);
    return nullptr;
}
FAKE_EXPORT PluginBool FilterPluginBatchDispose(const char* selector, void*)
{
    Record("FilterPluginBatchDispose", selector);
    return 1;
}
FAKE_EXPORT void* FilterPluginPrepare(const char* selector, int32_t, int32_t, int32_t, int32_t, const void*, HWND,
                                      int32_t*, void*)
{
    Record("FilterPluginPrepare", selector);
    return nullptr;
}
FAKE_EXPORT int32_t FilterPluginDialog(const char* selector, void*, PluginApplyCallback, PluginStoreCallback)
{
    Record("FilterPluginDialog", selector);
    return -1;
}
FAKE_EXPORT PluginBool FilterPluginExecute(const char* selector, void*, KRPixel64*, int32_t*, const KRPixel64*,
                                           const int32_t*, const KRPixel64*, int32_t*, int32_t*)
{
    Record("FilterPluginExecute", selector);
    return 0;
}
FAKE_EXPORT PluginBool FilterPluginExecute2(const char* selector, void*, KRPixel64*, int32_t*, const KRPixel64*,
                                            const int32_t*, const KRPixel64*, int32_t*, int32_t*, int32_t*,
                                            PluginBool)
{
    Record("FilterPluginExecute2", selector);
    return 0;
}
FAKE_EXPORT void FilterPluginAdjustScale(const char* selector, void*, double*, double*)
{
    Record("FilterPluginAdjustScale", selector);
}
FAKE_EXPORT PluginBool FilterPluginAdjustLocate(const char* selector, void*, double*, double*)
{
    Record("FilterPluginAdjustLocate", selector);
    return 0;
}
FAKE_EXPORT PluginBool FilterPluginDispose(const char* selector, void*)
{
    Record("FilterPluginDispose", selector);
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
