#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"

// A path brush of the given size entered into the document's list, as a reader would leave it.
inline PathBrushObject* AddDocumentBrush(DocumentWindow& document, float size)
{
    auto* brush = new PathBrushObject();
    brush->size = size;
    document.pathBrushes.Add(brush);
    brush->AddRef();
    return brush;
}

// A path of straight segments through the points, open (end handles on both ends), every segment
// drawn with brush.
inline PathObject* MakeStraightPath(DocumentWindow& document, const char* name, int width, int height,
                                    std::initializer_list<std::pair<float, float>> xy, PathBrushObject* brush)
{
    auto* path = new PathObject(&document, name, width, height);
    for (const auto& p : xy) {
        PathCPData data;
        PathCP& cp = data.point;
        cp.x = cp.inX = cp.outX = p.first;
        cp.y = cp.inY = cp.outY = p.second;
        cp.straight = 1;
        cp.handleMode = kPathHandleCorner;
        cp.SetBrush(brush);
        data.dirty = 1;
        path->points.Add(data);
    }
    path->points[0].point.handleMode = kPathHandleEnd;
    path->points[path->points.GetCount() - 1].point.handleMode = kPathHandleEnd;
    path->Rebuild(1.0, true);
    return path;
}

// A raster layer with one tile of the given colour over rect.
inline LayerObjectDraw* MakePaintedLayer(DocumentWindow& document, const char* name, int width, int height,
                                         const VMRect& rect, uint32_t colour)
{
    auto* layer = new LayerObjectDraw(&document, name, width, height);
    layer->GetBlock(rect);
    layer->ClearRect(rect, colour);
    return layer;
}

// A path layer with a sub-layer of every kind: a painted raster sub-layer, a live path with a brush
// fill, a path with a gradation fill, a rasterised path whose brush only it uses, and a text.
// Attributes, pivots and groups differ from the defaults.
inline LayerObjectPath* MakeRichPathLayer(DocumentWindow& document, int width, int height)
{
    PathBrushObject* stroke = AddDocumentBrush(document, 3.0f);
    PathBrushObject* fill = AddDocumentBrush(document, 7.0f);
    PathBrushObject* onlyRasterised = AddDocumentBrush(document, 11.0f);
    AddDocumentBrush(document, 20.0f); // in the list, used by no path

    auto* layer = new LayerObjectPath(&document, "パス層", width, height);
    layer->blendMode = 2;
    layer->opacity = 80;
    layer->group = 4;
    layer->pivotSet = 1;
    layer->pivotX = 3.5f;
    layer->pivotY = 1.25f;

    LayerObjectDraw* raster = MakePaintedLayer(document, "raster", width, height, VMRect(1, 1, 5, 4), 0xFF336699);
    raster->maskWithBelow = 1;
    raster->group = 2;
    layer->InsertSubLayer(-1, raster);

    PathObject* live = MakeStraightPath(document, "live", width, height, {{1, 1}, {9, 1}, {9, 6}}, stroke);
    live->fillMode = kPathFillBrush;
    live->fillArea = 3;
    live->fillSeed = 77;
    live->fillColor = 0xFF00FF00;
    live->SetBrush(fill);
    live->pivotSet = 1;
    live->pivotX = 2.0f;
    layer->SetSubLayer(1, live);

    PathObject* graded = MakeStraightPath(document, "graded", width, height, {{2, 2}, {8, 2}, {5, 7}}, stroke);
    graded->fillMode = kPathFillGradation;
    graded->gradationType = kPathGradationOutline;
    graded->gradationEnd.x = 4.0f;
    graded->contourScale = 1.5f;
    graded->gradationColor2 = 0xFF102030;
    graded->gradationAlpha2 = 40;
    graded->gradationReverse = 1;
    graded->visible = 0;
    layer->SetSubLayer(2, graded);

    PathObject* flat = MakeStraightPath(document, "flat", width, height, {{0, 0}, {3, 3}}, onlyRasterised);
    flat->rasterised = 1;
    flat->fillMode = kPathFillColour;
    flat->fillColor = 0xFF445566;
    layer->SetSubLayer(3, flat);

    auto* text = new LayerObjectText(&document, "text", width, height);
    text->opacity = 60;
    text->group = 2;
    layer->SetSubLayer(4, text);
    layer->SetCurrentSubLayer(1);
    return layer;
}
