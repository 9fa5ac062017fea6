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
};

using FakePluginGetControlFunction = FakePluginControl* (*)();

// The environment variable naming a file to which every fake appends "attach <file name>" and
// "detach <file name>" lines as the system attaches and detaches it.
constexpr const char* kFakePluginLogVariable = "ORVIK2_FAKE_PLUGIN_LOG";
