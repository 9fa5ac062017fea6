#include "app/render3d/SceneLayerObject.h"

SceneLayerObject::SceneLayerObject(DocumentWindow* document, const char* text, ExLayerProcess* maker)
    : LayerObjectEx(document, text, maker)
{
}

SceneLayerObject::~SceneLayerObject() = default;

uint32_t SceneLayerObject::GetTypeTag()
{
    return kTypeTag;
}

KRString SceneLayerObject::GetDisplayName()
{
    return KRString("【シーン】");
}

// The content flag is the sub-layer flag, which callers set wherever a layer's own content must come
// along (an image process passes no pixels but the layer's vector parts).
LayerObject* SceneLayerObject::Clone(bool, bool copySubLayers, bool, int, int)
{
    name.Terminate();
    auto* copy = new SceneLayerObject(owner, name.GetData(), process);
    if (!CopyTo(copy, copySubLayers)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

bool SceneLayerObject::ReadBody(DocumentWindow*, KRFile*, uint32_t typeTag, int)
{
    return (typeTag == 0 ? GetTypeTag() : typeTag) == kTypeTag;
}

bool SceneLayerObject::WriteBody(KRFile*)
{
    return true;
}

bool SceneLayerObject::CopyTo(SceneLayerObject* target, bool)
{
    if (!target)
        return false;
    target->owner = owner;
    return true;
}
