#pragma once

#include <cstdint>
#include <memory>

#include <windows.h>

#include "app/commands/CommandClasses.h"
#include "app/render3d/CameraToolWindow.h"
#include "app/render3d/ExLayerProcess.h"

// Command ids of the three extension-layer kinds and the type tags their layers carry.
enum ExLayerCommand : int32_t {
    kCommandSceneLayer = 33256,
    kCommandCameraLayer = 33259,
    kCommandModelLayer = 33260,
};
constexpr uint32_t kSceneLayerTag = 0x3d6a454d;
constexpr uint32_t kCameraLayerTag = 0x5593fb48;
constexpr uint32_t kModelLayerTag = 0x3386d84e;

// The command process of one extension-layer kind (scene, camera or model), chosen by its id. The
// main window's command table owns it; the frame opens and closes its tool window.
// The camera process binds its tool window to the edited layer.
// Stand-in: the 3D issue gives the camera and model processes the opening, closing and showing of
// their tool windows and their operations, and the model process its layers; until then no tool
// window opens (success), none is closed or shown, the model process makes no layer and the command
// runs nothing (-1).
class InternalExLayerProcess : public CommandClass<InternalExLayerProcess, CommandProcess, kCategoryLayer>,
                               public ExLayerProcess {
public:
    using CommandClass::CommandClass;

    KRString GetName() override { return KRString(); }
    int Execute(DocumentWindow*) override { return kCommandNothingDone; }

    // The tool window owned by owner; false when it cannot be made. The scene process has none.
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
    int GetCurrentItem() override { return -1; }
    void ShowToolWindow(bool) override {}

    // The camera process's tool window, made on first use and shared by the process's copies; null for
    // the other kinds.
    CameraToolWindow* GetCameraToolWindow();

private:
    std::shared_ptr<CameraToolWindow> cameraWindow;
};
