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
