/*
 * Drives a window that paints itself from a DIB and checks what reaches the screen. CanvasWindow
 * sets the depth before creation, counts buffer builds and records the order of the paint hooks.
 * The tests fill the buffer, force a paint through Repaint and read client pixels back with
 * ScreenPixel; others resize, minimise or fail the buffer and compare the build count and the
 * traced line. GetFrameBuffer is null before the window exists and again after DestroyWindow, so a
 * buffer pointer must not be used past that point.
 */
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/ui/KRWin32DIBWindow.h"
#include "tests/foundation/ui/WindowTestSupport.h"

namespace {

// A DIB window of a chosen depth that counts its buffer builds and paints.
class CanvasWindow : public KRWin32DIBWindow {
public:
    // The depth has to be in place before the window is created, because creation builds the
    // buffer with it.
    explicit CanvasWindow(int32_t bits = 32) : KRWin32DIBWindow(GetModuleHandleW(nullptr)) { depth = bits; }
    // DestroyWindow sends messages, so the window must go while the overrides and counters of this
    // class are still alive. A test may have destroyed it already, hence the two checks.
    ~CanvasWindow() override
    {
        if (handle && IsWindow(handle))
            DestroyWindow(handle);
    }
    // Counts finished builds: a failed build leaves the number as it was.
    void OnFrameBufferCreated() override
    {
        builds++;
        KRWin32DIBWindow::OnFrameBufferCreated();
    }
    void OnPaintBefore(HDC) override { paints.push_back("before"); }
    void OnPaintAfter(HDC) override { paints.push_back("after"); }
    int builds = 0;
    std::vector<std::string> paints;
};

// Test windows have no border, so the client area is the window: (100, 100)-(420, 340).
KRWin32WindowCreateInfo CanvasInfo()
{
    return TestInfo(nullptr, WS_POPUP);
}

// Takes client coordinates and gives a COLORREF, whose red is the low byte, while buffer pixels
// hold red in bits 16 to 23. Expected values therefore go through RGB().
COLORREF ScreenPixel(HWND hwnd, int x, int y)
{
    HDC dc = GetDC(hwnd);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return pixel;
}

// A null rect invalidates the whole client area. UpdateWindow sends WM_PAINT directly, so the
// pixels can be read as soon as this returns.
void Repaint(CanvasWindow& window, const RECT* rect)
{
    window.Invalidate(rect);
    UpdateWindow(window.GetHandle());
}

using KRWin32DIBWindowTest = WindowTest;

} // namespace

TEST_F(KRWin32DIBWindowTest, BufferPixelsShowAtTheSameClientPoint)
{
    CanvasWindow window;
    ASSERT_TRUE(CreateTestWindow(window, CanvasInfo()));
    KRWin32DIB* buffer = window.GetFrameBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(buffer->IsCreated());
    EXPECT_EQ(buffer->GetWidth(), 320);
    EXPECT_EQ(buffer->GetHeight(), 240);
    EXPECT_EQ(buffer->GetBitCount(), 32);
    EXPECT_EQ(static_cast<uint32_t*>(buffer->GetBits())[0], 0u) << "a new buffer is cleared";
    EXPECT_EQ(GetClassLongPtrW(window.GetHandle(), GCLP_HBRBACKGROUND), 0) << "the class erases nothing";

    // One green pixel near the top left and one blue in the last corner would show a shifted,
    // flipped or scaled copy on the red ground.
    buffer->FillRect(0, 0, 320, 240, 0xFFFF0000);
    buffer->FillRect(10, 5, 1, 1, 0xFF00FF00);
    buffer->FillRect(319, 239, 1, 1, 0xFF0000FF);
    window.paints.clear();
    Repaint(window, nullptr);
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 10, 5), RGB(0, 255, 0));
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 11, 5), RGB(255, 0, 0));
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 319, 239), RGB(0, 0, 255));

    // Only the invalid rectangle is copied, from the same place in the buffer.
    buffer->FillRect(0, 0, 320, 240, 0xFF0000FF);
    // Covers x 40 to 79 and y 30 to 59, the same area as the rectangle below, whose right and
    // bottom edges are exclusive.
    buffer->FillRect(40, 30, 40, 30, 0xFFFFFFFF);
    const RECT part = {40, 30, 80, 60};
    Repaint(window, &part);
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 40, 30), RGB(255, 255, 255));
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 79, 59), RGB(255, 255, 255));
    // The buffer is already blue here, so red proves that the pixels beside the rectangle still
    // come from the first paint.
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 80, 30), RGB(255, 0, 0));
    EXPECT_EQ(ScreenPixel(window.GetHandle(), 39, 59), RGB(255, 0, 0));
    EXPECT_EQ(window.paints, (std::vector<std::string>{"before", "after", "before", "after"}));

    HWND hwnd = window.GetHandle();
    DestroyWindow(hwnd);
    EXPECT_EQ(window.GetFrameBuffer(), nullptr);
}

// A minimised window keeps its buffer; restored, it gets a new one and draws it again.
TEST_F(KRWin32DIBWindowTest, RestoringAMinimisedWindowRebuildsTheBuffer)
{
    CanvasWindow window;
    ASSERT_TRUE(CreateTestWindow(window, CanvasInfo()));
    // Creation may build more than once, so the later checks count from this number.
    const int built = window.builds;
    ASSERT_GE(built, 1);
    KRWin32DIB* buffer = window.GetFrameBuffer();
    ShowWindow(window.GetHandle(), SW_MINIMIZE);
    EXPECT_TRUE(window.IsMinimized());
    EXPECT_EQ(window.builds, built);
    EXPECT_TRUE(buffer->IsCreated());

    ShowWindow(window.GetHandle(), SW_RESTORE);
    EXPECT_EQ(window.builds, built + 1);
    EXPECT_EQ(window.GetFrameBuffer(), buffer) << "the buffer object is kept and built again";
    EXPECT_EQ(buffer->GetHeight(), 240);

    // The client becomes 101 pixels wide, and 101 rounded up to a multiple of 4 is 104. The height
    // of 50 is stored unchanged.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 101, 50, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(window.builds, built + 2);
    EXPECT_EQ(buffer->GetWidth(), 104) << "the stored width is rounded up to a multiple of 4";
    EXPECT_EQ(buffer->GetHeight(), 50);
}

TEST_F(KRWin32DIBWindowTest, ZeroHeightClientFailsTheBuildButStillPaints)
{
    CanvasWindow window;
    ASSERT_TRUE(CreateTestWindow(window, CanvasInfo()));
    const int built = window.builds;
    {
        TraceCapture capture;
        SetWindowPos(window.GetHandle(), nullptr, 0, 0, 320, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(capture.Text(), "[KRWin32DIBWindow::CreateFrameBuffer]DIBの作成に失敗しました。\n");
    }
    ASSERT_NE(window.GetFrameBuffer(), nullptr) << "the empty buffer stays attached";
    EXPECT_FALSE(window.GetFrameBuffer()->IsCreated());
    EXPECT_EQ(window.builds, built);
    window.paints.clear();
    // A client area without height has no update region, so UpdateWindow would send nothing; the
    // message is sent by hand.
    SendMessageW(window.GetHandle(), WM_PAINT, 0, 0);
    EXPECT_EQ(window.paints, (std::vector<std::string>{"before", "after"}));

    // The next size change tries again.
    SetWindowPos(window.GetHandle(), nullptr, 0, 0, 320, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(window.GetFrameBuffer()->IsCreated());
    EXPECT_EQ(window.builds, built + 1);
}

// Depths 32 and 16 give a buffer. With 24 or 0 the whole window creation fails, one line is traced
// and no buffer object is left behind.
TEST_F(KRWin32DIBWindowTest, DepthDecidesTheBufferOrFailsTheCreation)
{
    struct Row {
        int32_t depth;
        bool created;
        const char* line;
    };
    const Row rows[] = {
        {32, true, ""},
        {16, true, ""},
        {24, false, "[KRWin32DIBWindow::CreateFrameBuffer]24bitのDIBには対応していません。\n"},
        {0, false, "[KRWin32DIBWindow::CreateFrameBuffer]0bitのDIBには対応していません。\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        CanvasWindow window(row.depth);
        TraceCapture capture;
        EXPECT_EQ(CreateTestWindow(window, CanvasInfo()), row.created);
        EXPECT_EQ(capture.Text(), row.line);
        if (row.created) {
            ASSERT_NE(window.GetFrameBuffer(), nullptr);
            EXPECT_EQ(window.GetFrameBuffer()->GetBitCount(), row.depth);
        } else {
            EXPECT_EQ(window.GetFrameBuffer(), nullptr);
        }
    }
    {
        SCOPED_TRACE("zero height at creation");
        CanvasWindow window;
        KRWin32WindowCreateInfo info = CanvasInfo();
        // Equal top and bottom make the height 0. During a later resize the same failure keeps the
        // window, but here it makes the creation fail.
        info.rect.bottom = info.rect.top;
        TraceCapture capture;
        EXPECT_FALSE(CreateTestWindow(window, info));
        EXPECT_EQ(capture.Text(), "[KRWin32DIBWindow::CreateFrameBuffer]DIBの作成に失敗しました。\n");
    }
}

// With a null handle InvalidateRect would mark every window of the screen for repainting.
TEST_F(KRWin32DIBWindowTest, InvalidateBeforeTheWindowExistsDoesNothing)
{
    ProbeWindow other;
    ASSERT_TRUE(CreateTestWindow(other));
    // Painting and validating first leaves the other window with nothing pending, so an update
    // region found below could only come from the Invalidate call.
    UpdateWindow(other.GetHandle());
    ValidateRect(other.GetHandle(), nullptr);

    CanvasWindow window;
    window.Invalidate(nullptr);
    RECT pending = {};
    EXPECT_FALSE(GetUpdateRect(other.GetHandle(), &pending, FALSE));
    EXPECT_EQ(window.GetFrameBuffer(), nullptr);
}
