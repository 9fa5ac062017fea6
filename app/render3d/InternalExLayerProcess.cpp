#include "app/render3d/InternalExLayerProcess.h"

#include "app/canvas/DocumentWindow.h"
#include "app/render3d/SceneLayerObject.h"

namespace {

const char kSceneLayerBase[] = "シーンレイヤー";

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
    if (id != kCommandSceneLayer)
        return nullptr;
    const KRString name =
        document ? document->MakeUniqueLayerName(kSceneLayerBase) : KRFormatString("%s%d", kSceneLayerBase, 1);
    return new SceneLayerObject(document, name.GetData(), this);
}
