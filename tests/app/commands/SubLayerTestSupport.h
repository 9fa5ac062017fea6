#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/DocumentHistoryPaths.h"
#include "app/document/LayerIndex.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"

// A document with a small path subsystem behind the path operations the sub-layer commands use:
// moving and hiding sub-layers, drawing paths, the edited-path status and new path layers. Each
// answers the result the test sets and notes its call.
class SubLayerDocument : public DocumentWindow {
public:
    int MovePathObjects(int layer, const KRArrayBase<int>& paths, int command, bool back, int target) override
    {
        calls.push_back("move " + std::to_string(paths[0]) + (back ? "<-" : "->") + std::to_string(target));
        if (moveResult != 0)
            return moveResult;
        LayerObject* parent = layers[layer];
        const int from = back ? target : paths[0];
        const int to = back ? paths[0] : target;
        LayerObject* moved = parent->GetSubLayer(from);
        moved->AddRef();
        parent->RemoveSubLayer(from);
        parent->InsertSubLayer(to, moved);
        moved->Release();
        return 0;
    }
    int SetPathObjectsVisible(int layer, const KRArrayBase<int>& paths, bool show) override
    {
        calls.push_back(std::string(show ? "show" : "hide") + " " + std::to_string(paths.GetCount()));
        if (visibleResult != 0)
            return visibleResult;
        for (int i = 0; i < paths.GetCount(); i++)
            layers[layer]->GetSubLayer(paths[i])->visible = show ? 1 : 0;
        return 0;
    }
    int RenderPath(int, int subLayer, int, const VMRect*, int) override
    {
        calls.push_back("render " + std::to_string(subLayer));
        return renderResult;
    }
    int SetPathSelectStatus(const PathSelectStatus& status, bool render) override
    {
        selections.push_back(std::to_string(status.layer) + "," + std::to_string(status.subLayer));
        return keepSelectStatus ? DocumentWindow::SetPathSelectStatus(status, render) : 0;
    }
    // A new path layer at the index, made current, with undo and redo steps of its own.
    int AddPathLayer(int index, KRHistoryData* entry) override;
    // The text tool's editor is not there: nothing to commit.
    void CommitTextEdit() override {}

    int moveResult = 0;
    int visibleResult = 0;
    int renderResult = 0;
    // The records' path status reaches the document's own edited path and point as well.
    bool keepSelectStatus = false;
    std::vector<std::string> calls;
    std::vector<std::string> selections;
};

// The test's step for a new path layer: undo takes the layer out, redo puts it back.
class PathLayerStep : public DocumentHistoryProc {
public:
    PathLayerStep(DocumentWindow* owner, int at, LayerObject* made, bool insert)
        : DocumentHistoryProc(owner), index(at), layer(made), inserts(insert)
    {
        layer->AddRef();
    }
    ~PathLayerStep() override { layer->Release(); }
    bool Execute(void*, int) override
    {
        if (inserts) {
            document->layers.InsertAt(index, layer);
            layer->AddRef();
            document->currentLayer = index;
        } else {
            document->layers.RemoveAt(index, 1);
            layer->Release();
            document->currentLayer = index;
        }
        return true;
    }
    int index;
    LayerObject* layer;
    bool inserts;
};

inline int SubLayerDocument::AddPathLayer(int index, KRHistoryData* entry)
{
    auto* made = new LayerObjectPath(this, "パスレイヤー9", width, height);
    made->AddRef();
    layers.InsertAt(index, made);
    currentLayer = index;
    entry->undoSteps.InsertAt(0, new PathLayerStep(this, index, made, false));
    entry->redoSteps.Add(new PathLayerStep(this, index, made, true));
    return 0;
}

// Sub-layer fixtures on a small canvas: a path layer at index 0 of the document.
class SubLayerTest : public AppTest {
protected:
    static constexpr int kSide = 12;

    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, kSide, kSide));
        pathLayer = new LayerObjectPath(&document, "パスレイヤー1", kSide, kSide);
        pathLayer->AddRef();
        document.layers.Add(pathLayer);
        document.currentLayer = 0;
    }
    void TearDown() override
    {
        document.HoldEditedPath(nullptr);
        document.ClearDocument();
        AppTest::TearDown();
    }
    // A raster sub-layer painted over rect, appended below the others.
    LayerObjectDraw* AddSub(const char* name, const VMRect& rect, uint32_t colour, int group = 0)
    {
        auto* sub = new LayerObjectDraw(&document, name, kSide, kSide);
        if (rect.IsSet()) {
            sub->GetBlock(rect);
            sub->ClearRect(rect, colour);
        }
        sub->group = group;
        pathLayer->InsertSubLayer(pathLayer->GetSubLayerCount(), sub);
        return sub;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < pathLayer->GetSubLayerCount(); i++)
            out.push_back(pathLayer->GetSubLayer(i)->GetName().GetData());
        return out;
    }
    // What a layer painted in the colour holds: the reference the composed pixels are held against.
    KRPixel64 Colour(uint32_t argb)
    {
        LayerObjectDraw probe(&document, "probe", 1, 1);
        probe.GetBlock(VMRect(0, 0, 1, 1));
        probe.ClearRect(VMRect(0, 0, 1, 1), argb);
        return *probe.GetPixelPointer(VMPoint(0, 0));
    }
    static KRPixel64 At(LayerObjectDraw* layer, int x, int y) { return *layer->GetPixelPointer(VMPoint(x, y)); }
    KRPixel64 CompositeAt(int x, int y) const { return document.composite[y * kSide + x]; }

    SubLayerDocument document;
    LayerObjectPath* pathLayer = nullptr;
};

// A path hit as "layer,sub-layer,point,part".
inline std::string HitText(const PathSelectStatus& hit)
{
    return std::to_string(hit.layer) + "," + std::to_string(hit.subLayer) + "," + std::to_string(hit.point) + "," +
           std::to_string(hit.part);
}

// A hit on a point or handle of a path.
inline PathSelectStatus PathHit(int layer, int subLayer, int point, int part)
{
    PathSelectStatus hit;
    hit.layer = layer;
    hit.subLayer = subLayer;
    hit.point = point;
    hit.part = part;
    return hit;
}

inline bool SamePixel(const KRPixel64& a, const KRPixel64& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

inline std::string Show(const KRPixel64& p)
{
    return std::to_string(p.r) + "," + std::to_string(p.g) + "," + std::to_string(p.b) + "," + std::to_string(p.a);
}
