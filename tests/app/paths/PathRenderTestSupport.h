#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushTip.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

// The brush panel as the path code asks it: its current brush (made a tile brush when asked), and
// real tips for recorded brushes, kept for the test's length as the panel keeps its own.
class TipBrushWindow : public FakeBrushWindow {
public:
    BrushTip* GetCurrentBrush(BrushObject* target) override
    {
        FakeBrushWindow::GetCurrentBrush(target);
        return Keep(target ? target->CreateBrushTip() : nullptr);
    }
    BrushTip* GetCurrentBrushOfKind(BrushObject* target, int kind) override
    {
        kinds.push_back(kind);
        FakeBrushWindow::GetCurrentBrush(target);
        if (target)
            target->kind = kind;
        return Keep(target ? target->CreateBrushTip() : nullptr);
    }
    BrushTip* MakeBrushTip(const BrushObject& brush) override
    {
        FakeBrushWindow::MakeBrushTip(brush);
        return Keep(brush.CreateBrushTip());
    }
    std::vector<int> kinds; // the kinds GetCurrentBrushOfKind was asked for

private:
    BrushTip* Keep(BrushTip* tip)
    {
        tips.emplace_back(tip);
        return tip;
    }
    std::vector<std::unique_ptr<BrushTip>> tips;
};

// One control point of a test path: position, colour and the taper and style bytes that matter.
struct TestPoint {
    float x;
    float y;
    uint32_t colour = 0xFF000000;
};

// A document with canvas planes and one path layer (index 0, current) whose paths the tests render.
class PathRenderTest : public AppTest {
protected:
    static constexpr int kSide = 64;

    void SetUp() override
    {
        AppTest::SetUp();
        main.brushParamWindow = &tips;
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        layer = new LayerObjectPath(&document, "paths", kSide, kSide);
        layer->AddRef();
        document.layers.InsertAt(0, layer);
        document.currentLayer = 0;
    }
    void TearDown() override
    {
        document.ClearDocument();
        AppTest::TearDown();
    }

    // A hard or smooth round brush entered into the document's list, which alone holds it: a brush
    // no path has taken leaves the list at the next registration.
    PathBrushObject* Brush(float size, int density = 100, bool smooth = false)
    {
        auto* brush = new PathBrushObject();
        brush->size = size;
        brush->minSize = 0.0f;
        brush->density = density;
        brush->smooth = smooth ? 1 : 0;
        brush->buildUp = 0;
        brush->pressureSize = 0;
        brush->pressureDensity = 0;
        document.AddPathBrush(brush);
        return brush;
    }
    // A path through the points drawn with brush, straight segments unless curved (then each
    // segment bulges by a third of its length to its left), added as the layer's last sub-layer.
    PathObject* AddPath(std::initializer_list<TestPoint> list, PathBrushObject* brush, bool closed,
                        bool curved = false)
    {
        auto* path = new PathObject(&document, "path", kSide, kSide);
        const std::vector<TestPoint> at(list);
        const int n = int(at.size());
        for (int i = 0; i < n; i++) {
            PathCPData data;
            PathCP& cp = data.point;
            cp.x = cp.inX = cp.outX = at[i].x;
            cp.y = cp.inY = cp.outY = at[i].y;
            cp.colour = at[i].colour;
            cp.seed = 1000 + i;
            cp.straight = curved ? 0 : 1;
            cp.handleMode = kPathHandleCorner;
            cp.SetBrush(brush);
            data.dirty = 1;
            path->points.Add(data);
        }
        if (curved) {
            for (int i = 0; i < n; i++) {
                PathCP& a = path->points[i].point;
                PathCP& b = path->points[(i + 1) % n].point;
                const float nx = (b.y - a.y) / 3.0f, ny = -(b.x - a.x) / 3.0f;
                a.outX = a.x + (b.x - a.x) / 3.0f + nx;
                a.outY = a.y + (b.y - a.y) / 3.0f + ny;
                b.inX = b.x - (b.x - a.x) / 3.0f + nx;
                b.inY = b.y - (b.y - a.y) / 3.0f + ny;
            }
        }
        if (!closed) {
            path->points[0].point.handleMode = kPathHandleEnd;
            path->points[n - 1].point.handleMode = kPathHandleEnd;
        }
        path->Rebuild(1.0, true);
        layer->InsertSubLayer(layer->GetSubLayerCount(), path);
        return path;
    }
    int IndexOf(PathObject* path) const
    {
        for (int i = 0; i < layer->GetSubLayerCount(); i++)
            if (layer->GetSubLayer(i) == path)
                return i;
        return -1;
    }
    int Render(PathObject* path) { return document.RenderPath(0, IndexOf(path), 1, nullptr, 0); }
    // The object's pixels over the whole canvas, transparent where it has none.
    static std::vector<KRPixel64> Pixels(LayerObject* object)
    {
        std::vector<KRPixel64> out(kSide * kSide, KRPixel64{0, 0, 0, 0});
        if (auto* draw = dynamic_cast<LayerObjectDraw*>(object))
            draw->CopyPixels(out.data(), VMRect(0, 0, kSide, kSide), VMRect(0, 0, kSide, kSide));
        return out;
    }
    static const KRPixel64& At(const std::vector<KRPixel64>& pixels, int x, int y) { return pixels[y * kSide + x]; }
    static bool Same(const std::vector<KRPixel64>& a, const std::vector<KRPixel64>& b)
    {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(KRPixel64)) == 0;
    }

    DocumentWindow document;
    TipBrushWindow tips;
    LayerObjectPath* layer = nullptr;
};
