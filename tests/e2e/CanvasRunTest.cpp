#include <windows.h>

#include <cstdint>
#include <vector>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 48;
constexpr int kEraserSlotButton = 1035; // the third slot button, "eraser 1"

class CanvasRunTest : public ProgramDriverTest {
protected:
    // Starts the program and makes a new document; its window, null when a step failed.
    HWND StartWithNewDocument()
    {
        if (!StartProgram() || !NewDocument())
            return nullptr;
        DWORD_PTR active = 0;
        SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active);
        return reinterpret_cast<HWND>(active);
    }

    // Saves the document, ends the program and reads back the one layer it saved.
    bool SaveAndReadBack(SavedPicture& picture)
    {
        if (!SaveAs() || !Exit() || !ReadSavedPicture(savedPath, picture))
            return false;
        EXPECT_EQ(picture.layers.size(), 1u);
        return picture.layers.size() == 1;
    }

    // The client point of a canvas pixel at 100 %: a canvas smaller than the window lies in its middle.
    static POINT CanvasPoint(HWND document, int x, int y)
    {
        RECT rect = {};
        GetClientRect(document, &rect);
        return POINT{(rect.right - kCanvasWidth) / 2 + x, (rect.bottom - kCanvasHeight) / 2 + y};
    }

    // A straight drag across the canvas in steps of four pixels.
    bool StrokeAcross(HWND document, int x0, int y0, int x1, int y1)
    {
        std::vector<POINT> points;
        const int steps = (abs(x1 - x0) + abs(y1 - y0)) / 4;
        for (int i = 0; i <= steps; i++)
            points.push_back(CanvasPoint(document, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps));
        return DragThrough(document, points);
    }

    static uint32_t Alpha(const SavedPicture& picture, int x, int y)
    {
        return picture.layers[0].pixels[size_t(y) * size_t(picture.width) + size_t(x)] >> 24;
    }
};

} // namespace

// A stroke pressed as soon as the new document's window is there is drawn and saved.
TEST_F(CanvasRunTest, AStrokeRightAfterNewDocumentIsKept)
{
    HWND document = StartWithNewDocument();
    ASSERT_TRUE(document);
    ASSERT_TRUE(StrokeAcross(document, 8, 24, 56, 24));
    SavedPicture picture;
    ASSERT_TRUE(SaveAndReadBack(picture));
    for (int x : {12, 24, 36, 48})
        EXPECT_GE(Alpha(picture, x, 24), 0xF0u) << "x " << x;
    EXPECT_EQ(Alpha(picture, 32, 4), 0u);
}

// The pen slot paints; the first eraser slot, chosen by its button in the brush settings window,
// takes a gap out of that stroke where it crosses it and paints nothing itself.
TEST_F(CanvasRunTest, TheEraserSlotCutsAGapIntoAStroke)
{
    HWND document = StartWithNewDocument();
    ASSERT_TRUE(document);
    ASSERT_TRUE(StrokeAcross(document, 4, 24, 60, 24));

    HWND brushes = WaitForDialog("the brush settings window", L"ブラシ設定");
    ASSERT_TRUE(brushes);
    // Wine stacks the frame over its tool windows once it has been activated; on screen they float
    // above it, where the user clicks them.
    SetWindowPos(brushes, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    HWND eraser = FindControl(brushes, kEraserSlotButton, nullptr);
    ASSERT_TRUE(eraser);
    ASSERT_TRUE(ClickControl(eraser));
    ASSERT_TRUE(WaitFor("the eraser slot chosen", [&] {
        return SendMessageW(eraser, BM_GETCHECK, 0, 0) == BST_CHECKED;
    }));
    ASSERT_TRUE(StrokeAcross(document, 32, 2, 32, 46));
    SavedPicture picture;
    ASSERT_TRUE(SaveAndReadBack(picture));
    for (int x : {8, 16, 48, 56})
        EXPECT_GE(Alpha(picture, x, 24), 0xF0u) << "x " << x;
    for (int y : {4, 24, 44})
        EXPECT_EQ(Alpha(picture, 32, y), 0u) << "y " << y;
}
