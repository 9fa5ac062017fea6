#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include <gtest/gtest.h>

#include "foundation/imaging/KRPixel64.h"
#include "plugins/common/PluginInterface.h"

// The library as the program binds it: loaded by its full path from the plug-in folder, every
// export found by its plain name.
struct TesselLibrary {
    HMODULE module = nullptr;
    PluginGetNameFunction getName = nullptr;
    ImagePluginIsSizeChangeFunction isSizeChange = nullptr;
    ImagePluginIsBatchEnableFunction isBatchEnable = nullptr;
    ImagePluginGetPhaseFunction getPhase = nullptr;
    ImagePluginBatchPrepareFunction batchPrepare = nullptr;
    ImagePluginBatchDisposeFunction batchDispose = nullptr;
    ImagePluginPrepare2Function prepare = nullptr;
    ImagePluginDialogFunction dialog = nullptr;
    ImagePluginPhase2Function phase = nullptr;
    ImagePluginExecute4Function execute = nullptr;
    ImagePluginAdjustScaleFunction adjustScale = nullptr;
    ImagePluginAdjustLocate2Function adjustLocate = nullptr;
    ImagePluginDisposeFunction dispose = nullptr;

    static TesselLibrary& Get();
};

constexpr const char* kTesselKey = "Software\\haldo\\orvik2\\plugin\\tessel";

// Clears every stored setting of the library.
void ClearTesselSettings();
void StoreDword(const char* selector, const char* name, DWORD value);
void StoreRaw(const char* selector, const char* name, DWORD type, const void* data, DWORD size);

// One layer's call, as the program makes it; out values start as the program sets them.
struct LayerCall {
    int32_t layer = 0;
    int32_t subLayer = -1;
    const int32_t* bounds = nullptr;
    const KRPixel64* source = nullptr;
    std::string name = "layer";
    int32_t opacity = 100;
    int32_t laterLayer = -2; // the index in the phases after the first, when earlier deletions moved it
    // results per phase (the last phase's kept)
    bool result = false;
    int32_t action = 0;
    int32_t visible = 0;
    int32_t outRect[4] = {0, 0, 0, 0};
    int32_t blend = 0;
    int32_t opacityOut = 0;
    int32_t mask = 0;
    std::string nameOut;
    std::vector<KRPixel64> destination;
};

// A document for one command: the canvas, its composite and where the current layer is.
struct ProcessRun {
    std::string selector;
    int32_t width = 1;
    int32_t height = 1;
    int32_t layerCount = 1;
    int32_t currentLayer = 0;
    int32_t currentSubLayer = -1;
    uint32_t colour1 = 0;
    uint32_t colour2 = 0;
    std::vector<KRPixel64> composite;
    std::vector<LayerCall> calls; // made in order on each apply
    int applies = 0;
    std::vector<int32_t> phaseResults; // of the last apply
    int32_t newWidth = 0;              // the canvas size the last phase named
    int32_t newHeight = 0;
    int32_t inspectOnly = 0;           // set by the first phase
};

// Answers the next message box of this process with OK, keeping its text; empty when none came.
class MessageBoxCloser {
public:
    MessageBoxCloser();
    ~MessageBoxCloser();
    std::wstring Text() const;

private:
    HANDLE thread = nullptr;
};

// Drives the library's next settings dialog from a second thread, as a person would, while the
// test thread runs the dialog's own loop: waits for the "orvik2 plugin" window, runs the steps on
// its child dialog (messages sent to the controls, so every notification follows), and ends with
// the last step's button. Steps only record what they see; the test checks it afterwards.
class DialogDriver {
public:
    using Step = std::function<void(HWND dialog)>;

    explicit DialogDriver(std::vector<Step> steps);
    ~DialogDriver();
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    // Waits for the steps to finish; false when no dialog came.
    bool Finish();

    // Steps for the common actions.
    static Step Press(int id);
    static Step Select(int comboId, int index);
    static Step Click(int id); // a check box or radio button
    static Step Type(int editId, int value);
    static Step Slide(int sliderId, int position);
    static Step Record(std::function<void(HWND dialog)> look) { return look; }

private:
    static DWORD WINAPI Main(LPVOID self);

    std::vector<Step> steps;
    HANDLE thread = nullptr;
    bool found = false;
};

// Helpers for what a step looks at.
bool IsItemEnabled(HWND dialog, int id);
int ComboSelection(HWND dialog, int id);
int ItemInt(HWND dialog, int editId);
int UpDownLower(HWND dialog, int upDownId);
int UpDownUpper(HWND dialog, int upDownId);

// Prepares the process, runs its Dialog with an apply that makes every call of run, and disposes
// of it; returns Dialog's result. batch is a batch handle or null. An interactive run of a process
// with a settings dialog presses "実行" at once unless steps are given.
int32_t RunProcess(ProcessRun& run, void* batch = nullptr, std::vector<DialogDriver::Step> steps = {});

// Runs the process over one layer of count pixels whose bounds cover them all (target 1).
std::vector<KRPixel64> RecolourPixels(const char* selector, const std::vector<KRPixel64>& pixels,
                                      uint32_t colour1 = 0, uint32_t colour2 = 0);

// Keeps the library's stored settings aside and puts them back, so that tests may clear them.
void SetTesselSettingsAside();
void PutTesselSettingsBack();

// A test of the library with its stored settings cleared before and after, and what was stored
// before the test given back at its end.
class TesselSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(TesselLibrary::Get().module, nullptr) << "tessel.dll did not load";
        SetTesselSettingsAside();
        ClearTesselSettings();
    }
    void TearDown() override { PutTesselSettingsBack(); }
};
