#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestFixture.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/ImageProcesses.h"
#include "app/document/ImageAccess.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRPixel64.h"

// A filter (and so a layer process) whose every answer the test scripts; it notes what it was given.
class ScriptedFilter : public FilterProcess {
public:
    using RunScript = std::function<bool(KRPixel64* target, VMRect* output, const KRPixel64* source,
                                         const VMRect* sourceRect, int* action, int* index, int* request)>;
    using DialogScript = std::function<int(ProcessApplyCallback apply, ProcessStoreCallback store)>;

    explicit ScriptedFilter(int id = 300) : FilterProcess(id) {}

    int Prepare(int, int, int, int length, const void* parameters) override
    {
        prepareCalls++;
        preparedLength = length;
        preparedBlock = parameters != nullptr;
        preparedBytes = parameters && length > 0 ? std::string(static_cast<const char*>(parameters), length) : "";
        return prepareAnswer;
    }
    int Dialog(ProcessApplyCallback apply, ProcessStoreCallback store) override
    {
        return dialog ? dialog(apply, store) : 1;
    }
    bool Run(KRPixel64* target, VMRect* output, const KRPixel64* source, const VMRect* sourceRect, const KRPixel64*,
             uint8_t, int* action, int* index, int* request) override
    {
        runs++;
        return run ? run(target, output, source, sourceRect, action, index, request) : false;
    }
    void AdjustScale(double* sx, double* sy) override
    {
        *sx = scale[0];
        *sy = scale[1];
    }
    bool AdjustLocate(double* x, double* y) override
    {
        locates++;
        *x += shift;
        *y += shift;
        return locateAnswer;
    }
    bool Dispose() override
    {
        disposals++;
        return true;
    }
    bool CanRead() override { return readable; }
    bool GetInfo(int32_t* width, int32_t* height, int32_t* layerCount, uint32_t* colour, ImageGridBlock*,
                 int32_t*) override
    {
        *width = infoWidth;
        *height = infoHeight;
        *layerCount = 1;
        *colour = 0xFFFFFFFF;
        return true;
    }

    // One opaque white raster layer named "supplied" as the image the process offers.
    bool GetLayerInfo(int32_t, char* name, int32_t nameSize, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*,
                      int32_t*, int32_t*, int32_t* subLayerCount) override
    {
        snprintf(name, nameSize, "supplied");
        *subLayerCount = -1;
        return true;
    }
    bool GetLayerPixel(int32_t, int32_t, uint32_t* pixels) override
    {
        for (int i = 0; i < infoWidth * infoHeight; i++)
            pixels[i] = 0xFFFFFFFF;
        return true;
    }

    int prepareAnswer = 1;
    int prepareCalls = 0;
    int preparedLength = 0;
    bool preparedBlock = false;
    std::string preparedBytes;
    DialogScript dialog;
    RunScript run;
    int runs = 0;
    double scale[2] = {1.0, 1.0};
    double shift = 0.0;
    bool locateAnswer = true;
    int locates = 0;
    int disposals = 0;
    bool readable = false;
    int infoWidth = 6;
    int infoHeight = 5;
};

// An image process whose phases and runs the test scripts.
class ScriptedImageProcess : public ImageProcess {
public:
    // One Run's view: phase, layer, sub-layer, target, output, source, source rectangle and answers.
    struct RunCall {
        int phase, layer, subLayer;
        KRPixel64* target;
        VMRect* output;
        int* action;
        int* visible;
        int* blend;
        int* opacity;
        int* mask;
        char* name;
    };
    using PhaseScript = std::function<int(int phase, int* width, int* height, int* readOnly)>;
    using RunScript = std::function<bool(const RunCall& call)>;

    ScriptedImageProcess() : ImageProcess(32939) {}

    int GetPhaseCount() override { return phases; }
    int Prepare(int, int, int, int, int, uint32_t, uint32_t, int) override { return 1; }
    int Dialog(ProcessApplyCallback apply) override { return apply() ? 1 : 0; }
    int Phase(int phase, int* width, int* height, const KRPixel64*, const uint8_t* mask, const VMRect&,
              int* readOnly) override
    {
        phaseMasks.push_back(mask != nullptr);
        return phaseScript ? phaseScript(phase, width, height, readOnly) : 1;
    }
    bool Run(int phase, int layer, int subLayer, int, KRPixel64* target, VMRect* output, const KRPixel64*,
             const VMRect*, uint8_t, int* action, int* visible, int* blend, int* opacity, int* mask,
             char* name) override
    {
        runs++;
        return run ? run(RunCall{phase, layer, subLayer, target, output, action, visible, blend, opacity, mask, name})
                   : true;
    }
    void AdjustScale(int, int, double* sx, double* sy) override
    {
        *sx = scale[0];
        *sy = scale[1];
    }
    bool AdjustLocate(int, int, int, double* x, double* y) override
    {
        locates++;
        *x *= 2.0;
        *y *= 2.0;
        return locateAnswer;
    }

    int phases = 1;
    PhaseScript phaseScript;
    RunScript run;
    std::vector<bool> phaseMasks;
    int runs = 0;
    double scale[2] = {1.0, 1.0};
    bool locateAnswer = true;
    int locates = 0;
};

// The document the process tests apply to. The layer deletion that undoing an inserted layer runs,
// the camera layers' guide points, the path-layer rebuild and the scaled brushes belong to other
// issues; this document supplies the first two and notes the others.
class ProcessDocument : public DocumentWindow {
public:
    int DeleteLayer(int index, bool, int select, bool) override
    {
        if (index < 0 || index >= layers.GetCount())
            return -1;
        LayerObject* layer = layers[index];
        layers.RemoveAt(index, 1);
        layer->Release();
        currentLayer = select >= 0 && select < layers.GetCount() ? select : layers.GetCount() - 1;
        return 0;
    }
    bool EnumGuidePoints(LayerObject* layer, bool (*callback)(void*, int, double*, double*), void* context) override
    {
        if (!layer || !layer->IsExLayer(false))
            return false;
        for (int i = 0; i < 12; i++) {
            double x = i, y = 1.0;
            if (!callback(context, 0, &x, &y))
                return false;
            guidePoints.emplace_back(x, y);
        }
        return true;
    }
    bool SolveCameras(LayerObject*) override { return solveAnswer; }
    int RebuildPathLayer(int layer) override
    {
        rebuilt.push_back(layer);
        return 0;
    }
    PathBrushObject* GetScaledPathBrush(PathBrushObject* brush, double, double factor) override
    {
        brushFactors.push_back(factor);
        return brush; // no reference for the caller, as the document's own scaling gives none
    }
    // The layers a process supplies, as the insert-layers issue will put them in: count new raster
    // layers at index, the first of them current.
    using DocumentWindow::InsertLayersFromFile;
    int InsertLayersFromFile(int index, int, const char*, ImageAccess*, KRHistoryData*, bool) override
    {
        if (suppliedLayers <= 0)
            return -1;
        for (int i = 0; i < suppliedLayers; i++) {
            auto* layer = new LayerObjectDraw(this, "supplied", width, height);
            layer->AddRef();
            layers.InsertAt(index + i, layer);
        }
        currentLayer = index;
        return 0;
    }
    int suppliedLayers = 0;
    // The sub-layer replacement of the sub-layer issue, without its records.
    int ReplaceSubLayer(int layer, int subLayer, LayerObject* object, KRHistoryData*, bool, const VMRect*) override
    {
        layers[layer]->SetSubLayer(subLayer, object);
        return 0;
    }
    int UpdatePathLayer(int layer) override
    {
        updated.push_back(layer);
        return 0;
    }
    std::vector<int> updated;

    std::vector<std::pair<double, double>> guidePoints;
    bool solveAnswer = true;
    std::vector<int> rebuilt;
    std::vector<double> brushFactors;
};

// A camera layer as the 3D issue makes them, to the extent the process results look at it.
class TestCameraLayer : public LayerObjectDraw {
public:
    explicit TestCameraLayer(DocumentWindow* document) : LayerObjectDraw(document, "camera", 8, 8) {}
    LayerObject* Clone(bool copyPixels, bool copySubLayers, bool copySubLayerPixels, int w, int h) override
    {
        auto* copy = new TestCameraLayer(owner);
        copy->SetName(GetName());
        CopyTo(copy, copyPixels, copySubLayers, copySubLayerPixels, w, h);
        return copy;
    }
    bool IsExLayer(bool) override { return true; }
    uint32_t GetTypeTag() override { return 0x5593fb48; }
};

// A channel at full scale in the 16-bit planes, and the colours the tests paint with.
constexpr int kFull = 0xFF00;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;

// Fills the whole target with one colour and sets the output to the canvas.
inline bool FillOutput(KRPixel64* target, VMRect* output, int width, int height, uint32_t colour)
{
    KRPixel64Fill(target, width, height, colour, 0, 0, width, height);
    *output = VMRect(0, 0, width, height);
    return true;
}

// The alpha, red and blue of a layer's pixel, for comparisons that read well in a failure.
inline std::vector<int> PixelOf(LayerObject* layer, int x, int y)
{
    auto* draw = dynamic_cast<LayerObjectDraw*>(layer);
    if (!draw)
        return {};
    const KRPixel64* p = draw->GetPixel(x, y);
    return {p->a, p->r, p->b};
}

// The process tests' document: 8 x 8 with one red raster layer, `layer`, on top.
class ProcessDocumentTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_TRUE(GiveImage(document, 8, 8));
        layer = PushLayer(document, VMRect(0, 0, 8, 8), kRed);
    }
    void TearDown() override
    {
        document.ClearDocument();
        AppTest::TearDown();
    }
    // Puts the layer in place of the top one.
    void ReplaceTop(LayerObject* replacement)
    {
        replacement->AddRef();
        document.layers[0]->Release();
        document.layers[0] = replacement;
    }

    ProcessDocument document;
    LayerObjectDraw* layer = nullptr;
};
