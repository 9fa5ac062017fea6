/*
 * Serves three kinds of extension layer with a single command class: most methods branch on id,
 * and an unknown id yields an empty name, a zero tag or null. Execute passes the process itself to
 * the document's AddExLayer, and CreateLayer hands the same pointer to the layer it builds.
 * ShowToolWindow(true) is what makes the tool windows, through MakeToolWindow; OpenToolWindow just
 * stores an owner handle for the model window. The camera window's object sits in a shared pointer
 * and can outlast its window handle, while the model window is a plain pointer deleted in
 * CloseToolWindow.
 */
#include "app/render3d/InternalExLayerProcess.h"

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/CameraSet.h"
#include "app/render3d/ModelLayerObject.h"
#include "app/render3d/ModelToolWindow.h"
#include "app/render3d/SceneLayerObject.h"
#include "app/shell/MainWindow.h"

namespace {

const char kSceneLayerBase[] = "シーンレイヤー";
const char kCameraLayerBase[] = "カメラレイヤー";
const char kModelLayerBase[] = "モデルレイヤー";

} // namespace

KRString InternalExLayerProcess::GetName()
{
    switch (id) {
    case kCommandSceneLayer:
        return KRString("シーンレイヤーを追加");
    case kCommandCameraLayer:
        return KRString("カメラレイヤーを追加");
    case kCommandModelLayer:
        return KRString("モデルレイヤーを追加");
    default:
        return KRString();
    }
}

int InternalExLayerProcess::Execute(DocumentWindow* document)
{
    if (!document)
        return kCommandNothingDone;
    return document->AddExLayer(this);
}

// The tool windows are made on their first showing, when a layer of their kind is first edited: a
// session that never edits one has no window of it.
bool InternalExLayerProcess::OpenToolWindow(HWND owner)
{
    toolWindowOwner = owner;
    return true;
}

void InternalExLayerProcess::MakeToolWindow()
{
    if (id == kCommandCameraLayer) {
        // The object may already exist without a window, before the first showing or after
        // CloseToolWindow, so the handle decides whether to open it.
        CameraToolWindow* window = GetCameraToolWindow();
        if (!window->GetHandle())
            window->Open(GetMainWindow(), false);
    } else if (id == kCommandModelLayer && !toolWindow) {
        toolWindow = ModelToolWindow::Open(GetMainWindow(), toolWindowOwner);
    }
}

void InternalExLayerProcess::CloseToolWindow()
{
    // Tests the member directly, because GetCameraToolWindow would create the object just to close
    // it. The object stays, so a later showing can open it again.
    if (id == kCommandCameraLayer && cameraWindow && cameraWindow->GetHandle())
        cameraWindow->Destroy(true);
    if (!toolWindow)
        return;
    toolWindow->Destroy(true);
    delete toolWindow;
    // Clearing the pointer makes a second close harmless and lets MakeToolWindow build a new
    // window.
    toolWindow = nullptr;
}

uint32_t InternalExLayerProcess::GetTypeTag() const
{
    switch (id) {
    case kCommandSceneLayer:
        return kSceneLayerTag;
    case kCommandCameraLayer:
        return kCameraLayerTag;
    case kCommandModelLayer:
        return kModelLayerTag;
    default:
        return 0;
    }
}

// The new layer is named after its kind with a number no layer of the document uses yet; a model
// layer's picture takes the canvas size.
LayerObject* InternalExLayerProcess::CreateLayer(DocumentWindow* document)
{
    const char* base = id == kCommandSceneLayer    ? kSceneLayerBase
                       : id == kCommandCameraLayer ? kCameraLayerBase
                       : id == kCommandModelLayer  ? kModelLayerBase
                                                   : nullptr;
    // An id outside the three kinds stops here, so the default branch of the switch below is
    // reached by the scene kind alone.
    if (!base)
        return nullptr;
    const KRString name = document ? document->MakeUniqueLayerName(base) : KRFormatString("%s%d", base, 1);
    switch (id) {
    case kCommandCameraLayer:
        return new CameraLayerObject(document, name.GetData(), this);
    case kCommandModelLayer:
        return new ModelLayerObject(document, name.GetData(), document ? document->width : 0,
                                    document ? document->height : 0, this);
    default:
        return new SceneLayerObject(document, name.GetData(), this);
    }
}

int InternalExLayerProcess::GetCurrentItem(DocumentWindow*, LayerObject* layer)
{
    if (id == kCommandCameraLayer) {
        // The cast gives null for a null layer or one of another class, and both then answer -1.
        auto* camera = dynamic_cast<CameraLayerObject*>(layer);
        const CameraSet* set = camera ? camera->GetCameraSet() : nullptr;
        return set ? set->mode : -1;
    }
    if (id == kCommandModelLayer && toolWindow)
        return toolWindow->GetCurrentItem();
    return -1;
}

// Shown without taking the activation from the canvas.
void InternalExLayerProcess::ShowToolWindow(bool show)
{
    if (show)
        MakeToolWindow();
    if (id == kCommandCameraLayer && cameraWindow && cameraWindow->GetHandle())
        cameraWindow->Show(show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (toolWindow)
        toolWindow->Show(show ? SW_SHOWNOACTIVATE : SW_HIDE);
}

CameraToolWindow* InternalExLayerProcess::GetCameraToolWindow()
{
    if (id != kCommandCameraLayer)
        return nullptr;
    if (!cameraWindow)
        cameraWindow = std::make_shared<CameraToolWindow>();
    return cameraWindow.get();
}

void InternalExLayerProcess::AttachLayer(DocumentWindow* document, LayerObject* layer)
{
    // The camera kind takes this branch even before its window is open, since the object is made
    // on demand. A model layer is bound only if ShowToolWindow has already made the window.
    if (CameraToolWindow* window = GetCameraToolWindow())
        window->AttachLayer(document, dynamic_cast<CameraLayerObject*>(layer));
    else if (toolWindow)
        toolWindow->Attach(document, layer);
}

void InternalExLayerProcess::DetachLayer()
{
    if (CameraToolWindow* window = GetCameraToolWindow())
        window->DetachLayer();
    else if (toolWindow)
        toolWindow->Detach();
}
