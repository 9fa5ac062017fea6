#pragma once

#include <cstdint>

class DocumentWindow;
class LayerObject;

// The command process of one extension-layer kind, as documents and layer readers use it: it names
// the type tag of its layers and makes a new, empty layer of its kind for a document.
// Stand-in: only the part layers need; the extension-layer issue makes it a command process with its
// tool window (attach, detach, current item, show).
class ExLayerProcess {
public:
    virtual ~ExLayerProcess() = default;

    // The 32-bit type tag that the layers of this kind answer.
    virtual uint32_t GetLayerTypeTag() = 0;
    // A new, empty layer of this kind owned by the document, with a unique default name, or null.
    virtual LayerObject* CreateLayer(DocumentWindow* document) = 0;
};
