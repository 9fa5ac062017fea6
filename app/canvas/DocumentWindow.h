#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

// One open document together with its canvas window. So far it carries only what its layers take
// from it; the layer stack, image planes, history, view and tools join it as they are built.
class DocumentWindow {
public:
    DocumentWindow() = default;
    virtual ~DocumentWindow() = default;
    DocumentWindow(const DocumentWindow&) = delete;
    DocumentWindow& operator=(const DocumentWindow&) = delete;

    // The unique id the next new layer takes; each layer takes the value and increments it. It
    // names the layer's swap file.
    int32_t nextLayerId = 1;
    // The folder of the layers' swap files, made on first need; empty until then.
    KRString workDirectory;
};
