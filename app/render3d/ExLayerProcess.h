#pragma once

#include <cstdint>

class DocumentWindow;
class LayerObject;

// The command process of one extension-layer kind, as documents and layer readers use it: it names
// the type tag of its layers and its menu command, makes a new, empty layer of its kind for a
// document, and binds its tool window to the layer being edited.
class ExLayerProcess {
public:
    virtual ~ExLayerProcess() = default;

    // The 32-bit type tag that the layers of this kind answer.
    virtual uint32_t GetLayerTypeTag() = 0;
    // The menu command that adds a layer of this kind; its undo entry replays under this id.
    virtual int GetCommandId() = 0;
    // A new, empty layer of this kind owned by the document, with a unique default name, or null.
    virtual LayerObject* CreateLayer(DocumentWindow* document) = 0;
    // Binds the tool window to the layer of the document, and unbinds it.
    virtual void AttachLayer(DocumentWindow* document, LayerObject* layer) = 0;
    virtual void DetachLayer() = 0;
    // The edit mode the document's edit of the layer runs in (the camera set's mode, the model tool
    // window's button), or -1 when the layer cannot be edited now.
    virtual int GetCurrentItem(DocumentWindow* document, LayerObject* layer) = 0;
    virtual void ShowToolWindow(bool show) = 0;
};
