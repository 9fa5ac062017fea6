#pragma once

#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObject.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"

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

// Layers "L0" to "L3" (raster, path, raster, text) under the document's others; layer 1 a path layer
// with the sub-layers "P0" (a path), "R1" (raster) and "T2" (text), its current sub-layer 2; layer 1
// current. With sub-layers shown the rows are L0, L1, P0, R1, T2, L2, L3.
inline LayerObjectPath* AddFourLayers(DocumentWindow& document)
{
    AddLayer(document, new LayerObjectDraw(&document, "L0", 4, 4));
    auto* path = AddLayer(document, new LayerObjectPath(&document, "L1", 4, 4));
    path->InsertSubLayer(0, new PathObject(&document, "P0", 4, 4));
    path->InsertSubLayer(1, new LayerObjectDraw(&document, "R1", 4, 4));
    path->InsertSubLayer(2, new LayerObjectText(&document, "T2", 4, 4));
    path->SetCurrentSubLayer(2);
    AddLayer(document, new LayerObjectDraw(&document, "L2", 4, 4));
    AddLayer(document, new LayerObjectText(&document, "L3", 4, 4));
    document.currentLayer = 1;
    return path;
}
