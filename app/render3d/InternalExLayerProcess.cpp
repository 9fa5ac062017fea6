#include "app/render3d/InternalExLayerProcess.h"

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

LayerObject* InternalExLayerProcess::CreateLayer(DocumentWindow*)
{
    return nullptr;
}
