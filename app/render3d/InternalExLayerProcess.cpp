#include "app/render3d/InternalExLayerProcess.h"

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/SceneLayerObject.h"

namespace {

const char kSceneLayerBase[] = "シーンレイヤー";
const char kCameraLayerBase[] = "カメラレイヤー";

} // namespace

bool InternalExLayerProcess::OpenToolWindow(HWND)
{
    return true;
}

void InternalExLayerProcess::CloseToolWindow() {}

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

// The new layer is named after its kind with a number no layer of the document uses yet.
LayerObject* InternalExLayerProcess::CreateLayer(DocumentWindow* document)
{
    if (id != kCommandSceneLayer && id != kCommandCameraLayer)
        return nullptr;
    const char* base = id == kCommandSceneLayer ? kSceneLayerBase : kCameraLayerBase;
    const KRString name = document ? document->MakeUniqueLayerName(base) : KRFormatString("%s%d", base, 1);
    if (id == kCommandCameraLayer)
        return new CameraLayerObject(document, name.GetData(), this);
    return new SceneLayerObject(document, name.GetData(), this);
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
    if (CameraToolWindow* window = GetCameraToolWindow())
        window->AttachLayer(document, dynamic_cast<CameraLayerObject*>(layer));
}

void InternalExLayerProcess::DetachLayer()
{
    if (CameraToolWindow* window = GetCameraToolWindow())
        window->DetachLayer();
}
