#pragma once

#include <cstdint>

#include "app/document/LayerObject.h"

class ExLayerProcess;
struct TabletStatus;

// A guide-point visitor: called with (user, 0, x, y) for each point, in canvas pixels, which it may
// change in place; false stops the walk.
using ExLayerPointCallback = bool (*)(void* user, int kind, double* x, double* y);

// Base of the extension layers (scene, camera, model): layers of kind 6 that hold no pixels and show
// their content as an overlay on the canvas. It keeps the process that made the layer, writes the
// shared header and records, and answers every interaction the canvas offers with "not taken", so
// that a kind overrides only what it does. Of the layer attributes only the name, the owner, the
// visible and the edit-disabled flags are used; blend mode 0 and opacity 100 are never read back.
class LayerObjectEx : public LayerObject {
public:
    LayerObjectEx(DocumentWindow* owner, const char* name, ExLayerProcess* process);
    // Removes the layer's swap file with those of its sub-layers.
    ~LayerObjectEx() override;

    int GetKind() override;
    // Without requireProcess every extension layer is one; with it only a layer a process made.
    bool IsExLayer(bool requireProcess) override;
    bool ReadHeader(KRFile* stream, int documentVersion) override;
    bool WriteHeader(KRFile* stream) override;
    bool WriteToSaver(HdiImageSaver* saver) override;

    // The canvas's calls while the layer is the current one and the document edits it. A press the
    // layer takes (true) starts a drag that ends in OnPointerUp (committed: 0, -1 nothing done, or a
    // message number) or OnEndEdit (abandoned); the layer may move the sample's point (snapping).
    virtual bool OnPointerDown(TabletStatus& status, int source, int item, bool doubleClick);
    virtual void OnPointerMove(const TabletStatus& status);
    virtual int OnPointerUp(const TabletStatus& status);
    virtual void OnEndEdit(const TabletStatus& status);
    // The status-bar text for the pointer over the canvas.
    virtual KRString GetStatusText(const TabletStatus& status);
    // A right press: above 0 the right drag is the layer's, below 0 the press is swallowed, 0 lets
    // the canvas handle it. The release of a right drag comes to OnRButtonUp.
    virtual int OnRButtonDown(const TabletStatus& status);
    virtual void OnRButtonUp(const TabletStatus& status);
    // A question one extension layer asks another; null for a query the kind does not answer.
    virtual void* QueryByTag(int query, intptr_t argument);
    // Draws the overlay into the owner's frame buffer: mode -1 for a layer not being edited, else the
    // edit's current item; clip is a window rectangle or null for the whole frame.
    virtual void DrawOverlay(int mode, const VMRect* clip);
    // One edit command from the tool window, a menu or an undo record: the command, the item it acts
    // on, its parameter block and an optional data block with their lengths. False when it cannot be
    // applied.
    virtual bool OnToolCommand(int64_t command, int64_t index, const void* block, int blockLength, const void* data,
                               int dataLength, bool fromHistory);
    // Visits every guide point the layer holds, for an image process and for a layer process; false
    // when a call returned false or there is none to visit.
    virtual bool EnumGuidePoints(ExLayerPointCallback callback, void* user);
    virtual bool EnumLayerProcessGuidePoints(ExLayerPointCallback callback, void* user);
    // Solves again every camera taken from guide points; false when there is none.
    virtual bool SolveCameras();

    ExLayerProcess* process = nullptr; // the process that made the layer; not owned

    // Bytes of the header after the type tag.
    static constexpr int kHeaderSize = 20;
};
