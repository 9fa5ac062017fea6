#pragma once

#include <cstdint>

#include "foundation/core/KRString.h"

class KRFile;

// The hdi writer as layers see it: each layer hands over its attributes and its stored body.
// Stand-in: only the entry point a layer calls; the hdi format's saver builds the whole class on it.
class HdiImageSaver {
public:
    virtual ~HdiImageSaver() = default;
    // body is positioned at its start; its remaining bytes are the layer's stored body.
    virtual bool WriteLayerObject(const KRString& name, int32_t blendMode, int32_t opacity, bool visible,
                                  bool maskWithBelow, bool protectOpacity, bool editDisabled, int32_t group,
                                  uint32_t typeTag, KRFile* body) = 0;
};
