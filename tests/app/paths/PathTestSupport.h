#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

// A document whose paths draw as the box around their control points filled with the first point's
// colour, replacing the path's pixels and recomposing its layer, as the renderer does. A test sets
// renderFailure to make the next drawings fail half-way (a stripe drawn, the layer recomposed, the
// code returned).
class PathDocument : public DocumentWindow {
public:
    int RenderPath(int layer, int subLayer, int, const VMRect*, int) override
    {
        if (layer < 0)
            layer = currentLayer;
        if (layer < 0 || layer >= layers.GetCount() || !layers[layer]->IsPathLayer(false))
            return -1;
        auto* path = dynamic_cast<PathObject*>(layers[layer]->GetSubLayer(subLayer));
        if (!path || !path->IsPath(false))
            return -1;
        renders++;
        path->ClearAll();
        const bool fails = renderFailure != 0 && (failSubLayer < 0 || failSubLayer == subLayer);
        if (fails) {
            path->GetBlock(VMRect(0, 0, width, 1));
            path->ClearRect(VMRect(0, 0, width, 1), 0xFF00FF00);
        } else if (path->points.GetCount() > 0) {
            const VMRect box = Box(*path);
            if (box.GetWidth() > 0 && box.GetHeight() > 0 && path->GetBlock(box) >= 0)
                path->ClearRect(box, path->points[0].point.colour);
        }
        UpdatePathLayerRect(layer, nullptr, true, false, false, false, 0, nullptr, 0);
        return fails ? renderFailure : 0;
    }
    // The drawn box: from the smallest coordinates down to the largest up, cut to the canvas.
    VMRect Box(PathObject& path) const
    {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (int i = 0; i < path.points.GetCount(); i++) {
            const PathCP& p = path.points[i].point;
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        return VMRect(std::max(0, int(std::floor(x0))), std::max(0, int(std::floor(y0))),
                      std::min(width, int(std::ceil(x1)) + 1), std::min(height, int(std::ceil(y1)) + 1));
    }
    void CommitTextEdit() override {}
    // With moveFailure set a move that is not taken back fails with it after moving, as a refresh
    // out of memory would.
    int MovePathObjects(int layer, const KRArrayBase<int>& paths, int command, bool backwards, int base) override
    {
        const int result = DocumentWindow::MovePathObjects(layer, paths, command, backwards, base);
        return moveFailure != 0 && !backwards ? moveFailure : result;
    }

    int renders = 0;
    int renderFailure = 0;
    int failSubLayer = -1; // with renderFailure: only this sub-layer's drawings fail (-1 every one)
    int moveFailure = 0;
};

// A windowless path document at 100 %: helpers put path layers on top of the stack and paths into
// them, drawn as PathDocument draws them.
class PathTest : public AppTest {
protected:
    static constexpr int kSide = 40;

    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        layerDialog.document = &document;
    }
    void TearDown() override
    {
        layerDialog.document = nullptr;
        document.HoldEditedPath(nullptr);
        document.ClearDocument();
        AppTest::TearDown();
    }
    // A live path layer put on top (index 0) and made current.
    LayerObjectPath* PushPathLayer(const char* name)
    {
        auto* layer = new LayerObjectPath(&document, name, kSide, kSide);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
        return layer;
    }
    // A path through the points appended to the layer at index and drawn. Straight segments carry
    // (0, 0) handles; an open path has end modes on its first and last points.
    PathObject* AddPath(int layer, std::initializer_list<std::pair<float, float>> xy, uint32_t colour,
                        bool closed = false, bool straight = true)
    {
        LayerObject* owner = document.layers[layer];
        auto* path = new PathObject(&document, "path", kSide, kSide);
        for (const auto& p : xy) {
            PathCPData data;
            data.point.x = p.first;
            data.point.y = p.second;
            data.point.colour = colour;
            data.point.straight = straight ? 1 : 0;
            data.point.handleMode = kPathHandleCorner;
            if (!straight) {
                data.point.inX = p.first - 3.0f;
                data.point.inY = p.second + 2.0f;
                data.point.outX = p.first + 3.0f;
                data.point.outY = p.second - 2.0f;
            }
            data.dirty = 1;
            path->points.Add(data);
        }
        if (!closed) {
            path->points[0].point.handleMode = kPathHandleEnd;
            path->points[path->points.GetCount() - 1].point.handleMode = kPathHandleEnd;
        }
        const int index = owner->InsertSubLayer(owner->GetSubLayerCount(), path);
        path->Rebuild(1.0, true);
        document.RenderPath(layer, index, 0, nullptr, 1);
        return path;
    }
    // The pixel of a layer or sub-layer as ARGB32.
    static uint32_t Argb(LayerObject* layer, int x, int y)
    {
        const KRPixel64* p = static_cast<LayerObjectDraw*>(layer)->GetPixel(x, y);
        return uint32_t(p->a >> 8) << 24 | uint32_t(p->r >> 8) << 16 | uint32_t(p->g >> 8) << 8 | uint32_t(p->b >> 8);
    }
    // Every pixel of a layer, colour under alpha 0 included.
    std::vector<KRPixel64> Pixels(LayerObject* layer)
    {
        std::vector<KRPixel64> out(size_t(kSide) * kSide, KRPixel64{0, 0, 0, 0});
        static_cast<LayerObjectDraw*>(layer)->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide),
                                                         VMRect(0, 0, kSide, kSide));
        return out;
    }
    static bool Same(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b || a[i].a != b[i].a)
                return false;
        return true;
    }
    std::vector<KRPixel64> Composite()
    {
        document.RecompositeAll();
        return std::vector<KRPixel64>(document.composite, document.composite + kSide * kSide);
    }
    std::string NameAt(int index)
    {
        const KRString name = document.layers[index]->GetName();
        return name.GetData() ? name.GetData() : "";
    }

    PathDocument document;
};
