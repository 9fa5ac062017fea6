#include <cstdint>
#include <string>
#include <vector>

#include "ProgramDriver.h"
#include "app/document/Ov2Image.h"

namespace {

using namespace e2e;

constexpr int kCommandImportLayers = 32872;
constexpr int kCommandExportLayer = 32889;
constexpr int32_t kSide[2] = {64, 48};
constexpr uint32_t kSkyColour = 0xFF3366CC;
constexpr uint32_t kGroundColour = 0xFF22AA44;

// A 64 x 48 ov2 file of two opaque layers, "sky" over an unnamed one, written through the format's
// own saver.
bool WritePhoto(const std::string& path)
{
    const size_t count = static_cast<size_t>(kSide[0]) * kSide[1];
    std::vector<uint32_t> sky(count, kSkyColour);
    std::vector<uint32_t> ground(count, kGroundColour);
    Ov2ImageSaver saver;
    int32_t level = 0, keepAlpha = 0, threshold = 0;
    if (saver.Begin(path.c_str(), &level, &keepAlpha, &threshold, "") <= 0)
        return false;
    ImageGridBlock grid;
    bool ok = saver.SetInfo(kSide[0], kSide[1], 2, 0xFFFFFFFF, &grid, 0);
    if (ok && saver.WantsThumbnail())
        ok = saver.SetThumbnail(kSide[0], kSide[1], sky.data());
    ok = ok && saver.SetLayerInfo(0, "sky", 0, 100, 1, 0, 0, 0, 0, -1) && saver.SetLayerPixel(0, -1, sky.data()) &&
         saver.SetLayerInfo(1, "", 0, 100, 1, 0, 0, 0, 0, -1) && saver.SetLayerPixel(1, -1, ground.data());
    return saver.Finish(ok) && ok;
}

class LayerFileRunTest : public ProgramDriverTest {};

} // namespace

// The layers of a file read into a new document through the real open dialog, then the current
// layer written alone through the save dialog; after the program ends the file holds that layer.
TEST_F(LayerFileRunTest, ImportedLayerIsExportedAlone)
{
    const std::string photo = File("photo.a.ov2");
    const std::string exported = File("layer.ov2");
    ASSERT_TRUE(WritePhoto(photo));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());

    ASSERT_TRUE(ChooseMenuItem(kCommandImportLayers));
    ASSERT_TRUE(AnswerOpenDialog(photo));
    // The insertion is one change the document has not saved.
    ASSERT_TRUE(WaitFor("the layers are inserted", [this] { return ActiveTitle() != L"無題"; }));

    ASSERT_TRUE(ChooseMenuItem(kCommandExportLayer));
    ASSERT_TRUE(AnswerSaveDialog(exported));
    ASSERT_TRUE(WaitFor("the layer file is written", [&] { return TempFolder::Exists(exported); }));
    // Saved, so that the exit asks nothing.
    ASSERT_TRUE(SaveAs());
    ASSERT_TRUE(Exit());

    EXPECT_TRUE(temp.List("*.tmp.*").empty());
    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(exported, picture));
    EXPECT_EQ(picture.width, kSide[0]);
    EXPECT_EQ(picture.height, kSide[1]);
    ASSERT_EQ(picture.layers.size(), 1u);
    EXPECT_EQ(picture.layers[0].name, "photo");
    EXPECT_EQ(picture.layers[0].pixels.front(), kGroundColour);
    EXPECT_EQ(picture.layers[0].pixels.back(), kGroundColour);
}
