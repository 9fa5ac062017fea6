#include <cstdint>
#include <string>
#include <vector>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kLayerList = 1101;
constexpr int kAddRasterButton = 1103;
constexpr int kMergeDownButton = 1115;
constexpr int kMoveDownButton = 1118;

class LayerWindowRunTest : public ProgramDriverTest {
protected:
    // The layer window, found by its title; it need not be shown to take its buttons.
    HWND WaitForLayerWindow(const char* what, const wchar_t* title)
    {
        HWND window = nullptr;
        WaitFor(what, [&] {
            window = FindProcessWindow(program.Id(), nullptr, title);
            return window != nullptr;
        });
        return window;
    }

    // The window's title names the current layer.
    bool WaitForCurrent(const char* what, HWND layers, const std::wstring& name)
    {
        return WaitFor(what, [&] { return WindowText(layers) == L"レイヤー：" + name; });
    }

    // The saved file, closed and opened again through the first recent file.
    bool SaveAndReopen()
    {
        if (!SaveAs())
            return false;
        if (!ChooseMenuItem(kCommandClose) || !WaitForNoDocument("closing the saved document"))
            return false;
        return ChooseMenuItem(kCommandRecentOpened) && WaitForActive("the first recent file", L"out.ov2");
    }
};

} // namespace

// Two raster layers added above the first, the top one merged down into the second and the result
// moved below the first, then saved over the file.
TEST_F(LayerWindowRunTest, ButtonsAddMergeAndMoveLayersOfAReopenedFile)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());
    ASSERT_TRUE(SaveAndReopen());
    HWND layers = WaitForLayerWindow("the layer window", L"レイヤー：描画レイヤー1");
    ASSERT_TRUE(layers);

    Press(layers, kAddRasterButton);
    ASSERT_TRUE(WaitForCurrent("the first added layer", layers, L"描画レイヤー2"));
    Press(layers, kAddRasterButton);
    ASSERT_TRUE(WaitForCurrent("the second added layer", layers, L"描画レイヤー3"));
    Press(layers, kMergeDownButton);
    ASSERT_TRUE(WaitForCurrent("the merged layer", layers, L"描画レイヤー2"));
    Press(layers, kMoveDownButton);
    ASSERT_TRUE(ChooseMenuItem(kCommandSave));
    ASSERT_TRUE(WaitForActive("the saved file", L"out.ov2"));
    ASSERT_TRUE(Exit());

    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    const std::vector<SavedLayer>& saved = picture.layers;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "描画レイヤー1");
    EXPECT_EQ(saved[1].name, "描画レイヤー2");
}

// A plain click on the only row's visibility box hides the layer without any other change; the file
// keeps it hidden, and the window's own setting is written at exit.
TEST_F(LayerWindowRunTest, VisibilityBoxClickHidesTheLayerInTheSavedFile)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());
    HWND layers = WaitForLayerWindow("the layer window", L"レイヤー：描画レイヤー1");
    ASSERT_TRUE(layers);
    HWND list = FindControl(layers, kLayerList, nullptr);
    ASSERT_TRUE(list);
    // The messages are posted to the program's one thread, so they are handled before the save.
    const LPARAM point = MAKELPARAM(73, 14);
    PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    PostMessageW(list, WM_LBUTTONUP, 0, point);
    ASSERT_TRUE(SaveAndReopen());
    ASSERT_TRUE(Exit());

    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    const std::vector<SavedLayer>& saved = picture.layers;
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "描画レイヤー1");
    EXPECT_EQ(saved[0].visible, 0);

    const std::string settings = TempFolder::ReadAll(File("Layer.dat"));
    ASSERT_EQ(settings.size(), 16u);
    EXPECT_EQ(settings.substr(0, 8), "KRo2LAyr");
    EXPECT_EQ(settings.substr(12), std::string("\x01\0\0\0", 4));
}
