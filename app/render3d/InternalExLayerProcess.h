#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "app/commands/CommandClasses.h"
#include "app/render3d/CameraToolWindow.h"
#include "app/render3d/ExLayerProcess.h"

class ModelToolWindow;

// Command ids of the three extension-layer kinds and the type tags their layers carry.
enum ExLayerCommand : int32_t {
    kCommandSceneLayer = 33256,
    kCommandCameraLayer = 33259,
    kCommandModelLayer = 33260,
};
constexpr uint32_t kSceneLayerTag = 0x3d6a454d;
constexpr uint32_t kCameraLayerTag = 0x5593fb48;
constexpr uint32_t kModelLayerTag = 0x3386d84e;

// The command process of one extension-layer kind (scene, camera or model), chosen by its id: the
// Layer menu's command that adds a layer of the kind above the current one, the factory the readers
// find by type tag, and the host of the kind's tool window, which the frame opens and closes. The
// main window's command table owns it; the camera process binds its tool window to the edited layer.
class InternalExLayerProcess : public CommandClass<InternalExLayerProcess, CommandProcess, kCategoryLayer>,
                               public ExLayerProcess {
public:
    using CommandClass::CommandClass;

    // The menu text of the kind; empty for another id.
    KRString GetName() override;
    // Adds a new layer of the kind to the document (one undo step); -1 without a document.
    int Execute(DocumentWindow* document) override;

    // Keeps the owner of the kind's tool window, which is made hidden on its first showing (the scene
    // process has none); true.
    virtual bool OpenToolWindow(HWND owner);
    // Destroys the tool window, if any.
    virtual void CloseToolWindow();
    // The type tag of this command's layers; 0 for an id that is none of the three.
    uint32_t GetTypeTag() const;

    uint32_t GetLayerTypeTag() override { return GetTypeTag(); }
    int GetCommandId() override { return id; }
    LayerObject* CreateLayer(DocumentWindow* document) override;
    void AttachLayer(DocumentWindow* document, LayerObject* layer) override;
    void DetachLayer() override;
    // Camera: the mode of the layer's current set (-1 without one); model: the tool window's mode
    // button; otherwise -1.
    int GetCurrentItem(DocumentWindow* document, LayerObject* layer) override;
    void ShowToolWindow(bool show) override;

    // The camera process's tool window, made on first use and shared by the process's copies; null for
    // the other kinds.
    CameraToolWindow* GetCameraToolWindow();
    // The model process's open tool window; null for the other kinds or before it is opened.
    ModelToolWindow* GetModelToolWindow() { return id == kCommandModelLayer ? toolWindow : nullptr; }

    // The model tool window while open; owned (a clone shares it and leaves it to the original).
    ModelToolWindow* toolWindow = nullptr;

private:
    // The kind's tool window, made now if it is not yet; a window that cannot be made leaves the
    // process without one.
    void MakeToolWindow();

    HWND toolWindowOwner = nullptr;
    std::shared_ptr<CameraToolWindow> cameraWindow;
};
