/*
 * Runs the file commands that open a document from the clipboard (32884) and save one to it
 * (32886) against the real Windows clipboard. The first fixture has no window on screen and covers
 * the refusals and the saved pixels. The second shows an MDI frame, because a successful open has
 * to create a child window in it. The clipboard belongs to the whole desktop, so the fixtures
 * empty it, one before its tests and the other after. Each lends its main window a heap and takes
 * it back before the base class tears down.
 */
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "../../foundation/ui/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/commands/CommandProcess.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/imaging/KRBitmap.h"
#include "foundation/ui/KRWin32MDIWindow.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

// The main window of the clipboard commands: the memory answer is the test's.
class ClipboardMainWindow : public ShellMainWindow {
public:
    bool ReduceMemory(bool force) override
    {
        memoryRequests += force ? 1 : 0;
        // The answer is the same for forced and unforced requests; only the forced ones are
        // counted.
        return memoryAnswer;
    }
    bool memoryAnswer = true;
    int memoryRequests = 0;
};

void EmptyTheClipboard()
{
    // When another program has the clipboard open this fails, and the contents stay as they are.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

class FileProcessClipboardTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        theMainWindow = &main;
        main.heap = &heap;
        EmptyTheClipboard();
    }
    void TearDown() override
    {
        main.heap = nullptr;
        ShellTest::TearDown();
    }

    // Declared before the window, so it is destroyed after it.
    MainHeap heap{0};
    ClipboardMainWindow main;
};

// A document from the clipboard needs memory first, then something readable there.
TEST_F(FileProcessClipboardTest, OpenFromTheClipboardNeedsMemoryAndReadableData)
{
    FileProcess open(32884);
    main.memoryAnswer = false;
    // The clipboard is empty in both runs, yet the first gives 1 and not 5, so memory is asked for
    // before the clipboard is looked at.
    EXPECT_EQ(open.Execute(nullptr), 1);
    EXPECT_EQ(main.memoryRequests, 1);
    main.memoryAnswer = true;
    EXPECT_EQ(open.Execute(nullptr), 5) << "an empty clipboard";
    EXPECT_EQ(S(open.GetName()), "クリップボードから開く");
}

// Removes one obstacle at a time: no document, then a document without a canvas, then a real
// canvas with a tool at work. Each is refused with -1.
TEST_F(FileProcessClipboardTest, SaveToTheClipboardNeedsAnIdleDocumentWithACanvas)
{
    FileProcess save(32886);
    EXPECT_EQ(save.Execute(nullptr), -1);
    DocumentWindow empty;
    EXPECT_EQ(save.Execute(&empty), -1) << "a canvas of 0 x 0";
    DocumentWindow document;
    ASSERT_TRUE(document.InitImage(4, 3, 0xFFFFFFFF, false, 0));
    document.toolMode = 0;
    EXPECT_EQ(save.Execute(&document), -1) << "during a pointer operation";
    document.toolMode = -1;
    // Set-up emptied the clipboard, so this shows that the refused saves put nothing there.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(S(save.GetName()), "クリップボードに保存");
}

// The composite goes out with its alpha: a transparent canvas stays transparent, a translucent
// pixel keeps its coverage.
TEST_F(FileProcessClipboardTest, SaveToTheClipboardPutsTheCompositeWithItsAlpha)
{
    DocumentWindow document;
    ASSERT_TRUE(document.InitImage(4, 3, 0xFFFFFFFF, true, 0));
    auto* layer = static_cast<LayerObjectDraw*>(document.layers[0]);
    layer->GetBlock(VMRect(0, 0, 4, 3));
    // Right and bottom edges are exclusive: this fills pixels 0 and 1 of the top row, the next
    // call fills pixel 2, and pixel 3 and the lower rows stay transparent.
    layer->ClearRect(VMRect(0, 0, 2, 1), 0xFF00FF00);
    layer->ClearRect(VMRect(2, 0, 3, 1), 0x80FF0000);
    // The layer was written to directly, so the composite is computed over the whole canvas before
    // the save sends it out.
    document.CompositeRect(VMRect(0, 0, 4, 3), false, false, false, 0, nullptr, 0, true, true);

    ASSERT_EQ(FileProcess(32886).Execute(&document), 0);
    std::vector<uint8_t> dib;
    ASSERT_TRUE(OpenClipboard(nullptr));
    if (HANDLE data = GetClipboardData(CF_DIB)) {
        if (const auto* p = static_cast<const uint8_t*>(GlobalLock(data))) {
            // The handle belongs to the clipboard and may not be used once it is closed, so the
            // bytes are copied. GlobalSize can exceed the size asked for, so a few spare bytes may
            // follow the image.
            dib.assign(p, p + GlobalSize(data));
            GlobalUnlock(data);
        }
    }
    // Closed before the next assertion, which could leave the test early and keep the clipboard
    // locked.
    CloseClipboard();
    ASSERT_FALSE(dib.empty());
    KRBitmap* bitmap = KRBitmap::LoadDIBFromMemory(dib.data(), uint32_t(dib.size()), 1);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->GetWidth(), 4);
    ASSERT_EQ(bitmap->GetHeight(), 3);
    const uint32_t* pixels = bitmap->ReadPixels();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[0], 0xFF00FF00u);
    EXPECT_EQ(pixels[1], 0xFF00FF00u);
    EXPECT_EQ(pixels[2] >> 24, 0x80u);
    // Red stays at full strength beside an alpha of 0x80: the colour is not multiplied by its
    // coverage, which would have made it about 0x80.
    EXPECT_EQ(pixels[2] & 0x00FF0000u, 0x00FF0000u) << std::hex << pixels[2];
    EXPECT_EQ(pixels[3] >> 24, 0u) << "the transparent canvas";
    // Row 2, column 3 is index 11, the last of the 12 pixels.
    EXPECT_EQ(pixels[2 * 4 + 3] >> 24, 0u);
    delete bitmap;
    document.ClearDocument();
}

// A bare MDI frame, so that the opened document becomes a real child; memory is always there.
class ClipboardFrame : public DialogFrame {
public:
    bool ReduceMemory(bool) override { return true; }
};

class FileProcessClipboardFrameTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        theMainWindow = &frame;
        frame.heap = &heap;
        frame.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
        ASSERT_TRUE(ShowDialogFrame(frame, info));
    }
    void TearDown() override
    {
        // The handle is tested because set-up may have failed, or the window may be gone already.
        // The window goes and its messages are pumped while the heap is still attached, so closing
        // documents can still reach it.
        if (frame.GetHandle() && IsWindow(frame.GetHandle()))
            DestroyWindow(frame.GetHandle());
        PumpMessages();
        frame.heap = nullptr;
        EmptyTheClipboard();
        ShellTest::TearDown();
    }
    // A top-down 32-bit DIB of one colour whose fourth bytes are all 0.
    static void PutDib(int width, int height, uint32_t rgb)
    {
        BITMAPINFOHEADER h = {};
        h.biSize = sizeof h;
        h.biWidth = width;
        // A negative height marks the rows as running from the top down.
        h.biHeight = -height;
        h.biPlanes = 1;
        h.biBitCount = 32;
        const size_t count = size_t(width) * height;
        // The clipboard requires a movable block. Rows of 32-bit pixels need no padding, so 64 x
        // 48 takes 3072 * 4 = 12288 bytes after the header.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof h + count * 4);
        auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
        std::memcpy(bytes, &h, sizeof h);
        // In little-endian memory 0x00336699 becomes the bytes 99 66 33 00, the blue, green, red
        // order of a DIB.
        for (size_t i = 0; i < count; i++)
            std::memcpy(bytes + sizeof h + i * 4, &rgb, 4);
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // On success the system owns the block, so it is not freed here.
        SetClipboardData(CF_DIB, block);
        CloseClipboard();
    }

    MainHeap heap{0};
    ClipboardFrame frame;
    KRWin32MDIWindowCreateInfo info;
};

TEST_F(FileProcessClipboardFrameTest, OpenFromTheClipboardShowsAnUntitledDocumentOfTheBitmap)
{
    PutDib(64, 48, 0x00336699);
    // A successful open answers with this code and not with 0, unlike the save.
    ASSERT_EQ(FileProcess(32884).Execute(nullptr), kCommandRereadActive);
    PumpMessages();
    DocumentWindow* document = frame.GetActiveDocument();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->width, 64);
    EXPECT_EQ(document->height, 48);
    EXPECT_TRUE(document->filePath.IsEmpty());
    EXPECT_EQ(document->neverSaved, 1);
    ASSERT_EQ(document->layers.GetCount(), 1);
    EXPECT_STREQ(document->layers[0]->GetName().GetData(), "描画レイヤー1");
    auto* layer = static_cast<LayerObjectDraw*>(document->layers[0]);
    // The first pixel, the last one and one inside, so a shifted or cropped copy would fall
    // outside the layer or lack pixels.
    for (const VMPoint& at : {VMPoint(0, 0), VMPoint(63, 47), VMPoint(31, 20)}) {
        const KRPixel64* p = layer->GetPixelPointer(at);
        ASSERT_NE(p, nullptr);
        // Channels have 16 bits with the 8-bit value in the upper byte: 0x33 becomes 0x3300 and
        // full opacity 0xFF00.
        EXPECT_EQ(p->a, 0xFF00) << "opaque, whatever the fourth bytes say";
        EXPECT_EQ(p->r, 0x3300);
        EXPECT_EQ(p->g, 0x6600);
        EXPECT_EQ(p->b, 0x9900);
    }
}

} // namespace
