#include <memory>

#include <gtest/gtest.h>

#include "PanelTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/panels/PreviewWindow.h"
#include "foundation/imaging/KRPixel64.h"
#include "foundation/imaging/KRWin32DIB.h"

namespace {

LPARAM At(int x, int y)
{
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

using WindowPtr = PanelPtr<PreviewWindow>;

class PreviewWindowTest : public PanelTest {
protected:
    void TearDown() override
    {
        window.reset();
        delete &document;
        PanelTest::TearDown();
    }

    // The window with a client area of the given size and the document (of that size) shown.
    void Make(int clientWidth, int clientHeight, int width, int height)
    {
        ASSERT_TRUE(GiveImage(document, width, height));
        window.reset(PreviewWindow::Open(&main));
        ASSERT_TRUE(window);
        RECT frame = {0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, GetWindowLongW(window->GetHandle(), GWL_STYLE), FALSE,
                           GetWindowLongW(window->GetHandle(), GWL_EXSTYLE));
        SetWindowPos(window->GetHandle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT client = {};
        GetClientRect(window->GetHandle(), &client);
        ASSERT_EQ(client.right, clientWidth);
        ASSERT_EQ(client.bottom, clientHeight);
        ASSERT_TRUE(window->CreateFrameBuffer());
        window->shownDocument = &document;
        window->UpdateImage(nullptr, true, true);
    }

    void Fill(const KRPixel64& pixel)
    {
        for (int i = 0; i < document.width * document.height; i++)
            document.composite[i] = pixel;
    }

    uint32_t Shown(int x, int y)
    {
        KRWin32DIB* buffer = window->GetFrameBuffer();
        return static_cast<uint32_t*>(buffer->GetBits())[y * buffer->GetWidth() + x];
    }

    DocumentWindow& document = *new DocumentWindow();
    WindowPtr window;
};

void ExpectRect(const VMRect& rect, int left, int top, int right, int bottom)
{
    EXPECT_EQ(rect.left, left);
    EXPECT_EQ(rect.top, top);
    EXPECT_EQ(rect.right, right);
    EXPECT_EQ(rect.bottom, bottom);
}

} // namespace

// The image keeps the document's proportions inside the client area and is centred in it; a side
// that would shrink to 0 stays 1 pixel.
TEST(PreviewWindowFit, FitsTheDocumentIntoTheClientArea)
{
    struct Row {
        int W, H, dw, dh;
        int left, top, right, bottom;
    } rows[] = {
        {200, 200, 100, 50, 0, 50, 200, 150},
        {100, 100, 1, 1000, 49, 0, 50, 100},
        {100, 100, 1000, 1, 0, 49, 100, 50},
        {300, 100, 100, 100, 100, 0, 200, 100},
        {100, 300, 100, 100, 0, 100, 100, 200},
        {100, 300, 10, 1000, 48, 0, 51, 300},
        {300, 100, 1000, 10, 0, 48, 300, 51},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dw << " x " << row.dh << " in " << row.W << " x " << row.H);
        ExpectRect(PreviewWindow::FitImage(row.W, row.H, row.dw, row.dh), row.left, row.top, row.right, row.bottom);
    }
}

// A half-covered red pixel over the checker: over white 0xFFFF7F7F, over grey 0xFFDF6060.
TEST_F(PreviewWindowTest, DrawsTheCompositeOverTheChecker)
{
    // Wine keeps a tool window wider than a 100-pixel client; the picture fills any square client alike.
    Make(200, 200, 1, 1);
    Fill(KRPixel64{0xFF00, 0, 0, 0x7F80});
    window->UpdateImage(nullptr, false, true);
    ExpectRect(window->imageRect, 0, 0, 200, 200);
    EXPECT_EQ(Shown(0, 0), 0xFFFF7F7Fu);
    EXPECT_EQ(Shown(8, 0), 0xFFDF6060u);
    EXPECT_EQ(Shown(8, 8), 0xFFFF7F7Fu);
    EXPECT_EQ(Shown(199, 199), 0xFFFF7F7Fu);

    // Fully transparent: the 8-pixel checker of white and grey.
    Fill(KRPixel64{0xFF00, 0xFF00, 0, 0});
    window->UpdateImage(nullptr, false, true);
    for (int y = 0; y < 200; y += 5) {
        for (int x = 0; x < 200; x += 3) {
            SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
            ASSERT_EQ(Shown(x, y), ((x >> 3) & 1) == ((y >> 3) & 1) ? 0xFFFFFFFFu : 0xFFC0C0C0u);
        }
    }
}

// Only the preview cells a canvas rectangle reaches are drawn, rounded outwards; a rectangle
// outside the canvas draws nothing and leaves touched unset.
TEST_F(PreviewWindowTest, DrawImageCoversTheChangedRectangleRoundedOutwards)
{
    Make(200, 200, 100, 50);
    ExpectRect(window->imageRect, 0, 50, 200, 150);
    struct Row {
        const char* what;
        VMRect canvas;
        bool drawn;
        int left, top, right, bottom;
    } rows[] = {
        {"one pixel", VMRect(10, 10, 11, 11), true, 20, 70, 22, 72},
        {"clipped to the canvas", VMRect(-5, 40, 500, 500), true, 0, 130, 200, 150},
        {"right of the canvas", VMRect(150, 0, 160, 10), false, 0, 0, -1, -1},
        {"unset", VMRect(), false, 0, 0, -1, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        VMRect touched;
        window->DrawImage(&touched, &row.canvas);
        ExpectRect(touched, row.left, row.top, row.right, row.bottom);
    }
    VMRect touched;
    window->DrawImage(&touched, nullptr);
    EXPECT_FALSE(touched.IsSet());

    // A pixel drawn later shows only where its rectangle was redrawn.
    document.composite[10 * 100 + 10] = KRPixel64{0, 0, 0xFF00, 0xFF00};
    const VMRect changed(10, 10, 11, 11);
    window->UpdateImage(&changed, false, true);
    EXPECT_EQ(Shown(21, 71), 0xFF0000FFu);
    EXPECT_NE(Shown(23, 71), 0xFF0000FFu);
}

// A right click picks the pixel multiplied by its alpha, opaque, into the active colour; a pixel
// fainter than 0x200 is left alone.
TEST_F(PreviewWindowTest, RightClickPicksTheColourUnderThePointer)
{
    Make(200, 200, 10, 10);
    struct Row {
        const char* what;
        KRPixel64 pixel;
        int active;
        uint32_t expected;
    } rows[] = {
        {"half-covered grey", KRPixel64{0xFF00, 0xFF00, 0xFF00, 0x7F80}, 0, 0xFF7F7F7F},
        {"into the background", KRPixel64{0xFF00, 0, 0x8000, 0xFF00}, 1, 0xFFFF0080},
        {"just visible", KRPixel64{0xFF00, 0xFF00, 0xFF00, 0x200}, 0, 0xFF020202},
        {"too faint", KRPixel64{0xFF00, 0xFF00, 0xFF00, 0x1FF}, 0, 0xFF123456},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fill(row.pixel);
        colorWindow.colors[0] = colorWindow.colors[1] = 0xFF123456;
        colorWindow.activeIndex = row.active;
        SendMessageW(window->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, At(110, 110));
        EXPECT_EQ(colorWindow.colors[row.active], row.expected);
        EXPECT_EQ(colorWindow.colors[1 - row.active], 0xFF123456u);
    }
    // Outside the image there is nothing to pick.
    Fill(KRPixel64{0xFF00, 0, 0, 0xFF00});
    SendMessageW(window->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, At(-30, 50));
    EXPECT_EQ(colorWindow.colors[0], 0xFF123456u);
}

// A left press maps the client point to the canvas and drags until the release.
TEST_F(PreviewWindowTest, LeftDragFollowsThePointerOverTheCanvas)
{
    Make(200, 200, 100, 50);
    const VMPoint centre = window->MapToCanvas(100, 100);
    EXPECT_EQ(centre.x, 50);
    EXPECT_EQ(centre.y, 25);
    const VMPoint corner = window->MapToCanvas(-20, 40);
    EXPECT_EQ(corner.x, -10);
    EXPECT_EQ(corner.y, -5);
    SendMessageW(window->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, At(100, 100));
    EXPECT_EQ(window->dragging, 1);
    EXPECT_EQ(GetCapture(), window->GetHandle());
    // No colour pick while dragging.
    Fill(KRPixel64{0xFF00, 0, 0, 0xFF00});
    colorWindow.colors[0] = 0xFF123456;
    SendMessageW(window->GetHandle(), WM_RBUTTONDOWN, MK_RBUTTON, At(100, 100));
    EXPECT_EQ(colorWindow.colors[0], 0xFF123456u);
    SendMessageW(window->GetHandle(), WM_LBUTTONUP, 0, At(120, 100));
    EXPECT_EQ(window->dragging, 0);
    EXPECT_NE(GetCapture(), window->GetHandle());
}

// The window is "プレビュー" at entry 7; its rectangle goes back there when it closes, and without a
// document the layout only clears the picture.
TEST_F(PreviewWindowTest, OpensAtItsRectangleAndGivesItBack)
{
    main.toolWindowVisible[7] = 1;
    window.reset(PreviewWindow::Open(&main));
    ASSERT_TRUE(window);
    wchar_t title[16] = {};
    GetWindowTextW(window->GetHandle(), title, 16);
    EXPECT_STREQ(title, L"プレビュー");
    EXPECT_TRUE(IsWindowVisible(window->GetHandle()));
    RECT rect = {};
    GetWindowRect(window->GetHandle(), &rect);
    EXPECT_EQ(rect.left, main.toolWindowRects[7].left);
    EXPECT_EQ(rect.top, main.toolWindowRects[7].top);
    EXPECT_FALSE(window->imageRect.IsSet());
    window->UpdateLayout();
    EXPECT_FALSE(window->imageRect.IsSet());
    EXPECT_EQ(Shown(3, 3), 0xFFC0C0C0u);

    main.toolWindowRects[7] = RECT{};
    window->Destroy(true);
    EXPECT_EQ(main.toolWindowRects[7].left, rect.left);
    EXPECT_EQ(main.toolWindowRects[7].bottom, rect.bottom);
}
