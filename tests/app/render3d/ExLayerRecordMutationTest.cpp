#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "HeadlessDocument.h"
#include "app/document/HdiImageLoader.h"
#include "app/document/HdiImageSaver.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/CameraSet.h"
#include "app/render3d/SceneLayerObject.h"
#include "../../foundation/core/TempFolder.h"
#include "../document/ContainerBytes.h"

namespace {

// Variants of a record: every truncation, every byte set to edge values, edge integers and doubles
// at every offset, and random runs of bytes from a fixed seed, so that a failure repeats.
std::vector<std::string> Mutations(const std::string& record)
{
    std::vector<std::string> out;
    for (size_t cut = 0; cut < record.size(); cut++)
        out.push_back(record.substr(0, cut));
    const uint8_t bytes[] = {0x00, 0x01, 0x02, 0x80, 0xFF};
    const int32_t ints[] = {0, -1, 1, 4, 6, 101, INT32_MAX, INT32_MIN};
    const double doubles[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 1e308, -0.0, 5e-324};
    for (size_t at = 0; at < record.size(); at++) {
        for (uint8_t b : bytes) {
            std::string v = record;
            v[at] = char(b);
            out.push_back(v);
        }
        for (int32_t i : ints) {
            if (at + 4 > record.size())
                break;
            std::string v = record;
            std::memcpy(&v[at], &i, 4);
            out.push_back(v);
        }
        for (double d : doubles) {
            if (at + 8 > record.size())
                break;
            std::string v = record;
            std::memcpy(&v[at], &d, 8);
            out.push_back(v);
        }
    }
    std::mt19937 random(20240917u);
    for (int n = 0; n < 2000; n++) {
        std::string v = record;
        const int changes = 1 + int(random() % 8);
        for (int k = 0; k < changes && !v.empty(); k++)
            v[random() % v.size()] = char(random());
        if (random() % 4 == 0 && !v.empty())
            v.resize(random() % v.size());
        out.push_back(v);
    }
    return out;
}

// A reader for RunOver: a fresh object from make, read from the bytes and, when that succeeds,
// written back for the second reading.
template <typename Make, typename Read, typename Write>
std::function<bool(const std::string&, std::string*)> ReadBack(Make make, Read read, Write write)
{
    return [=](const std::string& bytes, std::string* again) {
        const auto object = make();
        KRMemoryFile* stream = StreamOver(bytes);
        const bool ok = read(*object, stream);
        delete stream;
        if (ok && again)
            *again = WrittenBytes([&](KRFile* f) { return write(*object, f); });
        return ok;
    };
}

class ExLayerRecordMutationTest : public HeadlessDocumentTest {
protected:
    void SetUp() override
    {
        HeadlessDocumentTest::SetUp();
        SetCanvas(document, 800, 600);
    }
    std::unique_ptr<CameraSet> NewSet() { return std::unique_ptr<CameraSet>(new CameraSet(&document, "")); }
    // Runs the reader over every variant; whatever it accepts must be written back in a form it
    // accepts again (the hdi load hands back the same bytes). Nothing may stay behind in the pixel
    // heap or the C++ heap.
    void RunOver(const std::string& record, const std::function<bool(const std::string&, std::string*)>& read)
    {
        const std::vector<std::string> variants = Mutations(record);
        const int64_t heapUsed = heap->GetUsed();
        const int64_t live = LiveAllocations();
        int accepted = 0;
        for (const std::string& v : variants) {
            std::string again;
            if (read(v, &again)) {
                accepted++;
                ASSERT_TRUE(read(again, nullptr)) << "a record written back from an accepted one was refused";
            }
        }
        EXPECT_EQ(LiveAllocations(), live);
        EXPECT_EQ(heap->GetUsed(), heapUsed);
        EXPECT_GT(accepted, 0);
    }
    // A reader of layer streams: the layer the stream's tag makes, its header, then its body.
    std::function<bool(const std::string&, std::string*)> LayerStreamReader()
    {
        return [this](const std::string& bytes, std::string* again) {
            KRMemoryFile* stream = StreamOver(bytes);
            LayerObject* read = LayerObject::Create(&document, stream, kLayerKindEx);
            const bool ok = read && read->ReadBody(&document, stream, 0, 14);
            delete stream;
            if (ok && again)
                *again = WrittenBytes([&](KRFile* f) { return read->WriteHeader(f) && read->WriteBody(f); });
            delete read;
            return ok;
        };
    }
};

TEST_F(ExLayerRecordMutationTest, CameraSetRecords)
{
    CameraSet perspective(&document, "カメラ1");
    perspective.guidePoints[0] = {100.0, 300.0};
    perspective.guidePoints[1] = {0.0, 200.0};
    perspective.guidePoints[2] = {100.0, 300.0};
    perspective.guidePoints[3] = {0.0, 400.0};
    perspective.Solve(0, 0);
    CameraSet free(perspective);
    free.mode = kCameraSetFree;
    for (const CameraSet* set : {&perspective, &free}) {
        SCOPED_TRACE(set->mode);
        const std::string record = WrittenBytes([&](KRFile* f) { return set->Write(f); });
        RunOver(record, ReadBack([this] { return NewSet(); }, [](CameraSet& c, KRFile* f) { return c.Read(f); },
                                 [](CameraSet& c, KRFile* f) { return c.Write(f); }));
    }
}

TEST_F(ExLayerRecordMutationTest, GridAndGuideSnapshots)
{
    CameraSet set(&document, "c");
    const std::string grid = WrittenBytes([&](KRFile* f) { return set.WriteGrid(f); });
    RunOver(grid, ReadBack([this] { return NewSet(); }, [](CameraSet& c, KRFile* f) { return c.ReadGrid(f); },
                           [](CameraSet& c, KRFile* f) { return c.WriteGrid(f); }));
    const std::string guides = WrittenBytes([&](KRFile* f) { return set.WriteGuides(f); });
    RunOver(guides, ReadBack([this] { return NewSet(); }, [](CameraSet& c, KRFile* f) { return c.ReadGuides(f); },
                             [](CameraSet& c, KRFile* f) { return c.WriteGuides(f); }));
}

TEST_F(ExLayerRecordMutationTest, VanishingRecords)
{
    CameraSet set(&document, "c");
    set.camera.yaw = 0.5;
    set.camera.pitch = 0.3;
    set.camera.ApplyAngles();
    const double origin[2] = {400.0, 300.0}, scale[2] = {400.0, -300.0};
    set.vanishing.Update(800, 600, origin, scale, set.camera);
    ASSERT_EQ(set.vanishing.count, 3);
    const std::string record = WrittenBytes([&](KRFile* f) { return set.vanishing.Write(f); });
    RunOver(record, ReadBack([] { return std::make_unique<KRRenderVanishingData>(); },
                             [](KRRenderVanishingData& v, KRFile* f) { return v.Read(f); },
                             [](KRRenderVanishingData& v, KRFile* f) { return v.Write(f); }));
}

// The layer stream of the clipboard: the kind's tag, the header, then the body.
TEST_F(ExLayerRecordMutationTest, SceneLayerStreams)
{
    SceneLayerObject layer(&document, "シーンレイヤー1", &sceneProcess);
    layer.editDisabled = 1;
    const std::string record = WrittenBytes([&](KRFile* f) { return layer.WriteHeader(f) && layer.WriteBody(f); });
    RunOver(record, LayerStreamReader());
}

// A camera layer's stream: the header, then its body of two sets, one of them free.
TEST_F(ExLayerRecordMutationTest, CameraLayerStreams)
{
    InternalExLayerProcess cameraProcess{kCommandCameraLayer};
    window.exLayerProcesses.Add(&cameraProcess);
    CameraLayerObject layer(&document, "カメラレイヤー1", &cameraProcess);
    auto* free = new CameraSet(&document, "自由");
    free->mode = kCameraSetFree;
    layer.sets.InsertAt(1, free, 1);
    layer.current = 1;
    const std::string record = WrittenBytes([&](KRFile* f) { return layer.WriteHeader(f) && layer.WriteBody(f); });
    RunOver(record, LayerStreamReader());
    window.exLayerProcesses.Remove(window.exLayerProcesses.GetCount() - 1);
}

// A whole hdi stream holding a scene layer, plain: its 'Lex' record goes through the loader.
TEST_F(ExLayerRecordMutationTest, HdiStreamsWithASceneLayer)
{
    DocumentWindow source;
    ASSERT_TRUE(source.InitImage(4, 4, 0xFFFFFFFF, false, 0));
    LayerObject* scene = sceneProcess.CreateLayer(&source);
    source.layers.InsertAt(0, scene);
    scene->AddRef();
    TempFolder temp;
    const std::string path = temp.File("scene.hdi");
    HdiImageSaver saver;
    int32_t mode = 1, keepAlpha = 0, threshold = 0;
    ASSERT_GT(saver.Begin(path.c_str(), &mode, &keepAlpha, &threshold, ""), 0);
    ASSERT_TRUE(saver.Finish(source.SaveImage(&saver, mode, false, 0, -1)));
    source.ClearDocument();
    const std::string plain = Plain(TempFolder::ReadAll(path));
    ASSERT_FALSE(plain.empty());

    RunOver(plain, [](const std::string& bytes, std::string* again) {
        DocumentWindow loaded;
        HdiImageLoader loader;
        bool ok = loader.OpenMemory(bytes.data(), int32_t(bytes.size())) == 1;
        ok = ok && loaded.LoadImage(&loader) == 0;
        loader.Close();
        // The scene layer is the record under test: a load that lost it counts as a refusal.
        ok = ok && loaded.layers.GetCount() == 2 && dynamic_cast<SceneLayerObject*>(loaded.layers[0]);
        if (ok && again)
            *again = bytes;
        loaded.ClearDocument();
        return ok;
    });
}

} // namespace
