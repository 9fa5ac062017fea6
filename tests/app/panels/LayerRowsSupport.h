#pragma once

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"

// Puts a new layer at the bottom of the document's stack, the stack holding its one reference.
template <class Layer>
Layer* AddLayer(DocumentWindow& document, Layer* layer)
{
    layer->AddRef();
    document.layers.Add(layer);
    return layer;
}

// Gives back the stack's references before the document goes.
inline void ReleaseLayers(DocumentWindow& document)
{
    for (int i = 0; i < document.layers.GetCount(); i++)
        document.layers[i]->Release();
    document.layers.RemoveAll();
}
