#pragma once

#include <cstdint>

#include "app/render3d/LayerObjectEx.h"

// The scene layer: a named, visible extension layer with no content and nothing to edit. Its body is
// empty.
class SceneLayerObject : public LayerObjectEx {
public:
    SceneLayerObject(DocumentWindow* owner, const char* name, ExLayerProcess* process);
    ~SceneLayerObject() override;

    uint32_t GetTypeTag() override;
    KRString GetDisplayName() override;
    // A new scene layer of the same owner, name and process; flags are not carried over.
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int width, int height) override;
    // Accepts the scene tag, or 0 for the layer's own; reads nothing.
    bool ReadBody(DocumentWindow* document, KRFile* stream, uint32_t typeTag, int documentVersion) override;
    bool WriteBody(KRFile* stream) override;

    // Gives the target this layer's owner; a scene layer has no content to copy.
    bool CopyTo(SceneLayerObject* target, bool copyContent);

    static constexpr uint32_t kTypeTag = 0x3d6a454d;
};
