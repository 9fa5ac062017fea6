#include <cstdint>
#include <string>
#include <vector>

#include "ProgramDriver.h"

#include <commctrl.h>

namespace {

using namespace e2e;

constexpr int kCommandUndo = 32830;
constexpr int kCommandRedo = 32831;
constexpr int kCommandAddDrawLayer = 32836;

// The colour and layer windows' controls.
constexpr int kRedSlider = 1066;
constexpr int kRedEdit = 1068;
constexpr int kBlueSlider = 1083;
constexpr int kBlueEdit = 1084;
constexpr int kOpacitySlider = 1109;
constexpr int kOpacityEdit = 1110;
constexpr int kBlendModeCombo = 1112;

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr uint32_t kRed = 0xFF0000u;
constexpr uint32_t kBlue = 0x0000FFu;

class MenuRunTest : public ProgramDriverTest {
protected:
    HWND ActiveDocument()
    {
        DWORD_PTR active = 0;
        SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active);
        return reinterpret_cast<HWND>(active);
    }

    // A canvas point in the document window's client area: the canvas at full size lies centred.
    POINT OnCanvas(HWND document, int x, int y)
    {
        RECT area = {};
        GetClientRect(document, &area);
        return POINT{(area.right - kWidth) / 2 + x, (area.bottom - kHeight) / 2 + y};
    }

    // One stroke with the left button from one canvas point to another.
    void Stroke(int x0, int y0, int x1, int y1)
    {
        HWND document = ActiveDocument();
        ASSERT_TRUE(document);
        DragPointer(document, OnCanvas(document, x0, y0), OnCanvas(document, x1, y1));
    }

    // A click on the tool window's title bar brings it to the front, as the default places of some
    // tool windows overlap; where another window covers the title, the window is brought forward.
    bool ClickTitle(HWND window)
    {
        ClickPointer(window, POINT{24, -GetSystemMetrics(SM_CYSMCAPTION) / 2});
        return BringToFront(window);
    }

    HWND WaitForWindow(const char* what, const wchar_t* title)
    {
        HWND window = nullptr;
        WaitFor(what, [&] {
            window = FindProcessWindow(program.Id(), nullptr, title);
            return window && IsWindowVisible(window);
        });
        return window;
    }

    bool WaitForText(const char* what, HWND control, const std::wstring& text)
    {
        return WaitFor(what, [&] { return ControlText(control) == text; });
    }

    // A slider of the colour window taken to its end by a click on it and the End or Home key.
    bool SetColourChannel(HWND colours, int slider, int edit, bool full)
    {
        HWND bar = FindControl(colours, slider, nullptr);
        if (!bar) {
            ADD_FAILURE() << "the colour window has no slider " << slider;
            return false;
        }
        if (!ClickTitle(colours) || !ClickControl(bar))
            return false;
        PressKey(full ? VK_END : VK_HOME);
        return WaitForText("the colour channel", FindControl(colours, edit, nullptr), full ? L"255" : L"0");
    }

    int SliderPosition(HWND slider)
    {
        DWORD_PTR position = 0;
        SendMessageTimeoutW(slider, TBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position);
        return static_cast<int>(position);
    }
};

uint32_t At(const SavedPicture& picture, int layer, int x, int y)
{
    return picture.layers[layer].pixels[size_t(y) * size_t(picture.width) + size_t(x)];
}

// The pixel carries the colour: its own channels equal to it, and well covered.
testing::AssertionResult Painted(uint32_t pixel, uint32_t colour)
{
    if ((pixel >> 24) >= 0x80 && (pixel & 0xFFFFFFu) == colour)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hex << "pixel 0x" << pixel << ", painted 0x" << colour;
}

} // namespace

// A user's first picture, made only through the menus, the keyboard and the pointer: a new document,
// two strokes in two colours picked in the colour window, a layer added through the Layer menu with
// a third stroke, its blend mode and opacity set in the layer window, the opacity undone and redone
// through the Edit menu, a layer added and taken back by the keys, saved as ov2, closed and opened
// again from the recent files.
TEST_F(MenuRunTest, PaintedLayersSurviveSaveCloseAndReopenThroughTheMenus)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument(kWidth, kHeight));
    HWND colours = WaitForWindow("the colour window", L"カラー");
    ASSERT_TRUE(colours);

    ASSERT_TRUE(SetColourChannel(colours, kRedSlider, kRedEdit, true));
    Stroke(20, 30, 140, 30);
    ASSERT_TRUE(SetColourChannel(colours, kRedSlider, kRedEdit, false));
    ASSERT_TRUE(SetColourChannel(colours, kBlueSlider, kBlueEdit, true));
    Stroke(20, 90, 140, 90);

    ASSERT_TRUE(ChooseMenuItem(kCommandAddDrawLayer));
    HWND layers = WaitForWindow("the layer window", L"レイヤー：描画レイヤー2");
    ASSERT_TRUE(layers);
    Stroke(80, 10, 80, 110);

    // Blend mode: the second entry of the list picked with the keys; opacity typed into its box.
    HWND blend = FindControl(layers, kBlendModeCombo, nullptr);
    HWND opacityEdit = FindControl(layers, kOpacityEdit, nullptr);
    HWND opacity = FindControl(layers, kOpacitySlider, nullptr);
    ASSERT_TRUE(blend && opacityEdit && opacity);
    ASSERT_TRUE(ClickTitle(layers));
    ASSERT_TRUE(ClickControl(blend));
    PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitFor("the blend mode", [&] {
        DWORD_PTR selected = 0;
        SendMessageTimeoutW(blend, CB_GETCURSEL, 0, 0, SMTO_ABORTIFHUNG, 1000, &selected);
        return selected == 1;
    }));
    ASSERT_TRUE(ClickControl(opacityEdit));
    PressKey(VK_END);
    PressKey(VK_HOME, {VK_SHIFT});
    TypeKeys("50");
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitFor("the opacity", [&] { return SliderPosition(opacity) == 50; }));

    ASSERT_TRUE(ChooseMenuItem(kCommandUndo));
    ASSERT_TRUE(WaitFor("the opacity undone", [&] { return SliderPosition(opacity) == 100; }));
    ASSERT_TRUE(ChooseMenuItem(kCommandRedo));
    ASSERT_TRUE(WaitFor("the opacity redone", [&] { return SliderPosition(opacity) == 50; }));

    // The keys do as the menus: Ctrl+L adds a layer, Ctrl+Z takes it back.
    ASSERT_TRUE(BringToFront(frame));
    PressKey('L', {VK_CONTROL});
    ASSERT_TRUE(WaitFor("the layer added by its key", [&] { return WindowText(layers) == L"レイヤー：描画レイヤー3"; }));
    PressKey('Z', {VK_CONTROL});
    ASSERT_TRUE(WaitFor("the added layer undone by its key",
                        [&] { return WindowText(layers) == L"レイヤー：描画レイヤー2"; }));

    ASSERT_TRUE(ChooseMenuItem(kCommandSaveAs));
    ASSERT_TRUE(AnswerSaveDialog(savedPath));
    ASSERT_TRUE(WaitForActive("the saved document", L"out.ov2"));
    ASSERT_TRUE(ChooseMenuItem(kCommandClose));
    ASSERT_TRUE(WaitForNoDocument("closing the saved document"));
    ASSERT_TRUE(ChooseMenuItem(kCommandRecentOpened));
    ASSERT_TRUE(WaitForActive("the first recent file", L"out.ov2"));
    ASSERT_TRUE(ChooseMenuItem(kCommandExit));
    ASSERT_TRUE(WaitFor("the program ends", [this] { return program.HasEnded(); }, true));
    EXPECT_EQ(program.ExitCode(), 0u);

    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    ASSERT_EQ(picture.layers.size(), 2u);
    EXPECT_EQ(picture.layers[0].name, "描画レイヤー2");
    EXPECT_EQ(picture.layers[0].blendMode, 1);
    EXPECT_EQ(picture.layers[0].opacity, 50);
    EXPECT_EQ(picture.layers[1].name, "描画レイヤー1");
    EXPECT_EQ(picture.layers[1].blendMode, 0);
    EXPECT_EQ(picture.layers[1].opacity, 100);
    // The first layer: red across at 30, blue across at 90, nothing between them.
    EXPECT_TRUE(Painted(At(picture, 1, 80, 30), kRed));
    EXPECT_TRUE(Painted(At(picture, 1, 30, 30), kRed));
    EXPECT_TRUE(Painted(At(picture, 1, 80, 90), kBlue));
    EXPECT_EQ(At(picture, 1, 80, 60) >> 24, 0u);
    EXPECT_EQ(At(picture, 1, 5, 5) >> 24, 0u);
    // The second layer: blue down at 80, nothing beside it.
    EXPECT_TRUE(Painted(At(picture, 0, 80, 60), kBlue));
    EXPECT_TRUE(Painted(At(picture, 0, 80, 20), kBlue));
    EXPECT_EQ(At(picture, 0, 40, 60) >> 24, 0u);
    EXPECT_EQ(At(picture, 0, 30, 30) >> 24, 0u) << "the red stroke stayed on the first layer";
}

// A picture doubled through Image > 拡大・縮小: the new width put into the dialog, the height following
// it, "変更" pressed; the saved file holds the stroke at twice its place on a canvas of twice the size.
TEST_F(MenuRunTest, ScaleThroughTheImageMenuDoublesTheSavedPicture)
{
    constexpr int kCommandScaleImage = 32946;
    constexpr int kScaleWidthEdit = 1320;
    constexpr int kScaleHeightEdit = 1321;
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument(kWidth, kHeight));
    HWND colours = WaitForWindow("the colour window", L"カラー");
    ASSERT_TRUE(colours);
    ASSERT_TRUE(SetColourChannel(colours, kRedSlider, kRedEdit, true));
    Stroke(20, 30, 140, 30);

    ASSERT_TRUE(ChooseMenuItem(kCommandScaleImage));
    HWND dialog = WaitForDialog("the scale dialog", L"画像の拡大・縮小");
    ASSERT_TRUE(dialog);
    HWND width = FindControl(dialog, kScaleWidthEdit, nullptr);
    HWND height = FindControl(dialog, kScaleHeightEdit, nullptr);
    ASSERT_TRUE(width && height);
    EXPECT_EQ(ControlText(width), std::to_wstring(kWidth));
    ASSERT_TRUE(SetText(width, std::to_wstring(kWidth * 2)));
    ASSERT_TRUE(WaitForText("the linked height", height, std::to_wstring(kHeight * 2)));
    Press(dialog, IDOK);
    ASSERT_TRUE(WaitForGone("the scale dialog closing", dialog));

    ASSERT_TRUE(ChooseMenuItem(kCommandSaveAs));
    ASSERT_TRUE(AnswerSaveDialog(savedPath));
    ASSERT_TRUE(WaitForActive("the saved document", L"out.ov2"));
    ASSERT_TRUE(Exit());

    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    ASSERT_EQ(picture.width, kWidth * 2);
    ASSERT_EQ(picture.height, kHeight * 2);
    ASSERT_EQ(picture.layers.size(), 1u);
    EXPECT_TRUE(Painted(At(picture, 0, 160, 60), kRed));
    EXPECT_TRUE(Painted(At(picture, 0, 60, 60), kRed));
    EXPECT_EQ(At(picture, 0, 160, 120) >> 24, 0u);
    EXPECT_EQ(At(picture, 0, 10, 10) >> 24, 0u);
}
