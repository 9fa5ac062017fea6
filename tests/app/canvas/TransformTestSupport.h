#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/LayerObjectText.h"
#include "app/document/PathObject.h"
#include "foundation/value/VMIntSeq.h"

// A square frame buffer of frameSide pixels showing the canvas at 100 % from the window's origin, so
// that a canvas point is its window point; the document becomes the active one.
inline bool ShowTransformDocument(FakeMainWindow& main, DocumentWindow& document, int frameSide)
{
    if (!document.AttachFrameBuffer(frameSide, frameSide))
        return false;
    document.zoom = 100;
    document.canvasWindowRect.left = 0;
    document.canvasWindowRect.top = 0;
    main.activeDocument = &document;
    return true;
}

// Gives each pixel of area in the (already pushed) layer the colour pixel(x, y) names, so that a pixel
// found elsewhere tells where it came from; the layer becomes current.
inline LayerObjectDraw* PaintTransformPattern(DocumentWindow& document, LayerObjectDraw* layer, const VMRect& area,
                                              KRPixel64 (*pixel)(int x, int y))
{
    for (int y = area.top; y < area.bottom; y++) {
        for (int x = area.left; x < area.right; x++) {
            const KRPixel64 p = pixel(x, y);
            const VMRect one(x, y, x + 1, y + 1);
            layer->CopyFromBuffer(&p, one, one);
        }
    }
    document.currentLayer = 0;
    return layer;
}

// A text layer on top whose quad shows a two-letter text over rect; it becomes current.
inline LayerObjectText* PushTransformText(DocumentWindow& document, const VMRect& rect, int side)
{
    auto* text = new LayerObjectText(&document, "text", side, side);
    text->text.text = KRWideString(L"ab");
    text->text.quad.SetSourceRect(rect, true);
    text->GetBlock(rect);
    text->ClearRect(rect, 0xFF204060);
    document.layers.InsertAt(0, text);
    document.currentLayer = 0;
    return text;
}

// A path layer on top holding one open path of straight segments through the points; it becomes
// current.
inline LayerObjectPath* PushTransformPath(DocumentWindow& document, std::initializer_list<std::pair<float, float>> xy,
                                          int side, PathObject** made = nullptr)
{
    auto* layer = new LayerObjectPath(&document, "paths", side, side);
    auto* path = new PathObject(&document, "path", side, side);
    for (const auto& p : xy) {
        PathCPData data;
        data.point.x = data.point.inX = data.point.outX = p.first;
        data.point.y = data.point.inY = data.point.outY = p.second;
        data.point.straight = 1;
        data.point.handleMode = kPathHandleCorner;
        path->points.Add(data);
    }
    path->points[0].point.handleMode = kPathHandleEnd;
    path->points[path->points.GetCount() - 1].point.handleMode = kPathHandleEnd;
    layer->InsertSubLayer(-1, path);
    layer->SetCurrentSubLayer(0);
    document.layers.InsertAt(0, layer);
    document.currentLayer = 0;
    if (made)
        *made = path;
    return layer;
}

// Selects rect fully.
inline void SelectTransformRect(DocumentWindow& document, const VMRect& rect)
{
    std::vector<uint8_t> mask(static_cast<size_t>(rect.GetWidth()) * rect.GetHeight(), 255);
    document.SetSelectionMask(mask.data(), rect, false);
}
