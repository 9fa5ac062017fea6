#pragma once

#include <cstdint>

#include "plugins/common/PluginInterface.h"

// The state of a fake plug-in library (tests/plugins/FakePlugin.cpp), reached through its export
// FakePluginGetControl: the answers its functions give, which a test sets after loading the library
// itself and before the program binds it, and the calls it received.
struct FakePluginControl {
    // PluginGetName: this text when set, else the selector itself ("fake" for a null selector); a
    // null answer when nameNull is set.
    char name[96];
    uint8_t nameNull;
    // FilePluginGetExt: this text when set, else "fk".
    char extension[32];
    // ImagePluginGetPhase, ImagePluginIsSizeChange, ImagePluginIsBatchEnable.
    int32_t phaseCount;
    uint8_t sizeChange;
    uint8_t batchEnable;
    // PluginGetUtility returns null when utilityNull is set, else this table.
    uint8_t utilityNull;
    PluginUtilityTable table;
    // Every call, one line each: the function's name, a blank and the selector ("(null)" for none).
    char calls[8192];
    int32_t callsUsed;

    // The scripted steps; all zero, every step refuses (the reader steps and the prepares answer
    // false or null, the dialogs -1, the phases -1) as before any script.
    // Every prepare, the batch prepares included: above 0 a handle, else null with the cancelled flag
    // set to 1 when below 0.
    int32_t prepareAnswer;
    // The image that a loader's or a filter's first reader functions describe, answering true when
    // imageLayers is above 0: imageWidth x imageHeight, layer i named "layer<i>" and filled with
    // layerColours[i], with pathBrushes path brushes.
    int32_t imageWidth;
    int32_t imageHeight;
    int32_t imageLayers;
    int32_t pathBrushes;
    uint32_t layerColours[4];
    // A saver's prepare sets the layer mode to layerMode when setLayerMode is set.
    uint8_t setLayerMode;
    int32_t layerMode;
    // Process dialogs: call apply dialogApplies times, then (filters) store storeCount times the
    // storeLength bytes of storeBytes, the i-th time with its first byte raised by i; then answer
    // dialogAnswer. What each call gave is noted in steps.
    int32_t dialogApplies;
    int32_t storeCount;
    int32_t storeLength;
    char storeBytes[16];
    int32_t dialogAnswer;
    // Image-process phases answer phaseAnswer. The execute steps answer executeAnswer and, when it is
    // set, fill the whole canvas of the prepared size with executeColour (R, G, B, A) as their output;
    // a filter's second execute also gives newLayer as its new-layer answer and imageSource as its
    // image-source answer (and then no output).
    int32_t phaseAnswer;
    uint8_t executeAnswer;
    int32_t executeAction; // written to an image execute's action when not 0
    uint16_t executeColour[4];
    int32_t newLayer;
    int32_t imageSource;
    // ImagePluginAdjustScale sets both factors to adjustScale when it is not 0.
    double adjustScale;

    // What the steps received: the prepared canvas size, a filter's parameter length and the first
    // bytes of its block (blockNull when none came), a saver's option text (Prepare2 only).
    int32_t preparedWidth;
    int32_t preparedHeight;
    int32_t parameterLength;
    uint8_t blockNull;
    char parameterBytes[16];
    char optionText[64];
    // The steps with their arguments, one line each, e.g. "Execute2 0 1 -1" (phase, layer, sub-layer),
    // "SaverDispose commit=1", "LoaderDispose null", "Prepare batch=null", "apply 1", "store 1".
    char steps[8192];
    int32_t stepsUsed;
};

using FakePluginGetControlFunction = FakePluginControl* (*)();

// The environment variable naming a file to which every fake appends "attach <file name>" and
// "detach <file name>" lines as the system attaches and detaches it.
constexpr const char* kFakePluginLogVariable = "ORVIK2_FAKE_PLUGIN_LOG";

// The environment variable that scripts a fake loaded by the program itself, where no test reaches
// its control block: "works" makes every step succeed. Loaders and readers describe a 4 x 3 image
// of one layer in 0xFF102030; image processes and filters prepare, apply once through their dialog
// and confirm, their phases go on and their executes paint the canvas, red for an image process,
// blue for a filter; a filter's dialog stores the 4 bytes "e2e!".
constexpr const char* kFakePluginScriptVariable = "ORVIK2_FAKE_PLUGIN_SCRIPT";
// The environment variable naming a file to which every fake appends its steps as "<file name>
// <step>" lines, as it notes them in its control block.
constexpr const char* kFakePluginStepsVariable = "ORVIK2_FAKE_PLUGIN_STEPS";
