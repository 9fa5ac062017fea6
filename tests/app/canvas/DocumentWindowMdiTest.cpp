/*
 * Opens a document as an MDI child of a test frame and checks it from the window side: view size,
 * title and painted pixels. The document is filled in before the frame creates its window, so the
 * handle exists only after CreateDocument. Repainting and pumping messages come before the pixels
 * are read.
 */
#include <windows.h>

#include "../../foundation/ui/WindowTestSupport.h"
#include "AppTestFixture.h"
#include "CanvasFrameSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "foundation/ui/KRWin32MDIWindow.h"

namespace {

using DocumentMdiTest = AppTest;

TEST_F(DocumentMdiTest, DocumentPaintsItsCanvasAsAnMdiChild)
{
    TestMdiFrame frame;
    ASSERT_TRUE(ShowTestMdiFrame(frame));

    auto* document = new DocumentWindow(GetModuleHandleW(nullptr));
    ASSERT_TRUE(GiveImage(*document, 40, 30));
    PushLayer(*document, VMRect(0, 0, 40, 30), 0xFFFF0000);
    document->filePath = "C:\\work\\plan.hdi";
    document->modified = 1;
    auto* create = new KRWin32MDIDocumentCreateInfo;
    create->window = document;
    create->x = 10;
    create->y = 10;
    create->width = 320;
    create->height = 300;
    create->style = WS_HSCROLL | WS_VSCROLL;
    ASSERT_EQ(frame.CreateDocument(create), document);
    HWND hwnd = document->GetHandle();
    ASSERT_NE(hwnd, nullptr);

    // The scroll bar styles take room from the 320 x 300 window, so the view is compared with the
    // real client area.
    RECT client = {};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(document->GetClientWidthOfView(), client.right);
    EXPECT_EQ(document->GetClientHeightOfView(), client.bottom);
    document->UpdateTitle();
    char text[64] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    EXPECT_STREQ(text, "plan.hdi*");

    document->RecompositeAll();
    UpdateWindow(hwnd);
    PumpMessages();
    // (20, 15) is the middle of the 40 x 30 image, so it must show the red layer; (2, 2) must show
    // the grey around the image.
    const VMPoint centre = document->CanvasPointToWindow(VMPoint(20, 15));
    HDC dc = GetDC(hwnd);
    const COLORREF canvas = GetPixel(dc, centre.x, centre.y);
    const COLORREF margin = GetPixel(dc, 2, 2);
    ReleaseDC(hwnd, dc);
    EXPECT_EQ(canvas, RGB(255, 0, 0));
    EXPECT_EQ(margin, RGB(0xC0, 0xC0, 0xC0));
    DestroyWindow(hwnd);
    PumpMessages();
}

} // namespace
