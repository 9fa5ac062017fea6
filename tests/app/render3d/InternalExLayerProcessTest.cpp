#include <string>

#include <gtest/gtest.h>

#include "HeadlessDocument.h"
#include "app/document/LayerObjectDraw.h"
#include "app/document/LayerObjectPath.h"
#include "app/document/PathObject.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/ModelLayerObject.h"
#include "app/render3d/ModelToolWindow.h"
#include "app/render3d/SceneLayerObject.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

std::string Text(const KRString& s)
{
    return s.GetData() ? std::string(s.GetData(), size_t(s.GetLength())) : std::string();
}

class ExLayerProcessTest : public HeadlessDocumentTest {
protected:
    void SetUp() override
    {
        HeadlessDocumentTest::SetUp();
        window.exLayerProcesses.Add(&cameraProcess);
        window.exLayerProcesses.Add(&modelProcess);
        ASSERT_TRUE(document.InitImage(120, 90, 0xFFFFFFFF, false, 0));
    }
    void TearDown() override
    {
        modelProcess.toolWindow = nullptr;
        HeadlessDocumentTest::TearDown();
    }
    std::string NameOfCurrent() { return Text(document.layers[document.currentLayer]->name); }

    InternalExLayerProcess cameraProcess{kCommandCameraLayer};
    InternalExLayerProcess modelProcess{kCommandModelLayer};
};

TEST(InternalExLayerProcessTest, EachKindNamesItsMenuTextAndAnotherIdNothing)
{
    const struct {
        int32_t id;
        const char* name;
        uint32_t tag;
    } rows[] = {{33256, "シーンレイヤーを追加", 0x3d6a454d},
                {33259, "カメラレイヤーを追加", 0x5593fb48},
                {33260, "モデルレイヤーを追加", 0x3386d84e},
                {33257, "", 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        InternalExLayerProcess process(row.id);
        EXPECT_EQ(Text(process.GetName()), row.name);
        EXPECT_EQ(process.GetTypeTag(), row.tag);
        EXPECT_EQ(process.GetCategory(), 3);
        EXPECT_TRUE(process.IsCommitRequired());
        EXPECT_FALSE(process.IsBatchEnabled());
        EXPECT_EQ(process.Execute(nullptr), -1);
        EXPECT_EQ(process.GetCurrentItem(nullptr, nullptr), -1);
        CommandProcess* clone = process.Clone();
        EXPECT_EQ(Text(clone->GetName()), row.name);
        delete clone;
    }
    InternalExLayerProcess other(33257);
    EXPECT_EQ(other.CreateLayer(nullptr), nullptr);
}

TEST_F(ExLayerProcessTest, EachCommandAddsItsKindAboveTheCurrentLayerWithTheNextFreeNumber)
{
    const struct {
        InternalExLayerProcess* process;
        const char* name;
        uint32_t tag;
    } rows[] = {{&cameraProcess, "カメラレイヤー1", 0x5593fb48},
                {&modelProcess, "モデルレイヤー1", 0x3386d84e},
                {&sceneProcess, "シーンレイヤー1", 0x3d6a454d},
                {&cameraProcess, "カメラレイヤー2", 0x5593fb48}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int count = document.layers.GetCount();
        ASSERT_EQ(row.process->Execute(&document), 0);
        ASSERT_EQ(document.layers.GetCount(), count + 1);
        EXPECT_EQ(NameOfCurrent(), row.name);
        EXPECT_EQ(document.layers[document.currentLayer]->GetTypeTag(), row.tag);
    }
    auto* model = dynamic_cast<ModelLayerObject*>(document.layers[document.currentLayer + 2]);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->process, &modelProcess);
    ASSERT_NE(model->GetPicture(), nullptr);
    EXPECT_EQ(model->GetPicture()->GetWidth(), 120);
    EXPECT_EQ(model->GetPicture()->GetHeight(), 90);

    // Undo takes the newest layer away again, redo brings the same one back.
    LayerObject* newest = document.layers[document.currentLayer];
    const int count = document.layers.GetCount();
    document.Undo();
    EXPECT_EQ(document.layers.GetCount(), count - 1);
    EXPECT_LT(document.layers.Find(newest), 0);
    document.Redo(false);
    EXPECT_GE(document.layers.Find(newest), 0);
}

TEST_F(ExLayerProcessTest, TheNumberFollowsTheHighestOfLayerAndSubLayerNames)
{
    auto* named = new LayerObjectDraw(&document, "カメラレイヤー3", 4, 4);
    named->AddRef();
    document.layers.Add(named);
    ASSERT_EQ(cameraProcess.Execute(&document), 0);
    EXPECT_EQ(NameOfCurrent(), "カメラレイヤー4");

    auto* pathLayer = new LayerObjectPath(&document, "p", 4, 4);
    pathLayer->InsertSubLayer(-1, new PathObject(&document, "カメラレイヤー7", 4, 4));
    pathLayer->AddRef();
    document.layers.Add(pathLayer);
    ASSERT_EQ(cameraProcess.Execute(&document), 0);
    EXPECT_EQ(NameOfCurrent(), "カメラレイヤー8");
}

TEST_F(ExLayerProcessTest, TheCurrentItemIsTheCameraSetsModeOrTheModelWindowsButton)
{
    auto* camera = static_cast<CameraLayerObject*>(cameraProcess.CreateLayer(&document));
    camera->AddRef();
    camera->GetCameraSet()->mode = kCameraSetFree;
    EXPECT_EQ(cameraProcess.GetCurrentItem(&document, camera), 1);
    camera->GetCameraSet()->mode = kCameraSetPerspective;
    EXPECT_EQ(cameraProcess.GetCurrentItem(&document, camera), 0);
    camera->Clear();
    EXPECT_EQ(cameraProcess.GetCurrentItem(&document, camera), -1);
    EXPECT_EQ(cameraProcess.GetCurrentItem(&document, nullptr), -1);
    camera->Release();

    LayerObject* model = modelProcess.CreateLayer(&document);
    model->AddRef();
    EXPECT_EQ(modelProcess.GetCurrentItem(&document, model), -1); // no window
    ModelToolWindow toolWindow(GetModuleHandleW(nullptr));
    modelProcess.toolWindow = &toolWindow;
    EXPECT_EQ(modelProcess.GetCurrentItem(&document, model), 0); // "選択" to begin with
    modelProcess.AttachLayer(&document, model);
    EXPECT_EQ(toolWindow.GetDocument(), &document);
    EXPECT_EQ(toolWindow.GetLayer(), model);
    modelProcess.DetachLayer();
    EXPECT_EQ(toolWindow.GetDocument(), nullptr);
    EXPECT_EQ(toolWindow.GetLayer(), nullptr);
    model->Release();

    LayerObject* scene = sceneProcess.CreateLayer(&document);
    scene->AddRef();
    EXPECT_TRUE(sceneProcess.OpenToolWindow(nullptr));
    sceneProcess.AttachLayer(&document, scene);
    sceneProcess.ShowToolWindow(true);
    EXPECT_EQ(sceneProcess.GetCurrentItem(&document, scene), -1);
    sceneProcess.DetachLayer();
    sceneProcess.CloseToolWindow();
    scene->Release();
}

// The settings the layer reads come from the items, which exist before the window does.
TEST(ModelToolWindowItemsTest, TheItemsStartAtSelectionSnapOnAndAStepOfAThousandth)
{
    ModelToolWindow toolWindow(GetModuleHandleW(nullptr));
    EXPECT_EQ(toolWindow.GetCurrentItem(), 0);
    EXPECT_TRUE(toolWindow.IsSnapOn());
    EXPECT_DOUBLE_EQ(toolWindow.GetStep(), 0.001);
    auto* spin = toolWindow.FindItemAs<KRWin32DialogItemDecimalSpin>(ModelToolWindow::kStepSpinId);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetPrecision(), 4);
    auto* snap = toolWindow.FindItemAs<KRWin32DialogItemCheckBox>(ModelToolWindow::kSnapCheckId);
    ASSERT_NE(snap, nullptr);
    snap->SetCheck(false);
    EXPECT_FALSE(toolWindow.IsSnapOn());
}

} // namespace
