#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "../../foundation/ui/WindowTestSupport.h"
#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"
#include "app/document/LayerObjectDraw.h"
#include "foundation/ui/KRWin32WindowCreateInfo.h"

namespace {

constexpr int kNew = 32773;
constexpr int kSide = 1024;

bool AcceptTheNewDocumentDialog(MainWindow*)
{
    return true;
}

// The new-document command run through the frame's dispatch, with the real memory routine and a heap
// whose limit follows the memory setting as at start-up. The documents are 1024 x 1024: 27 MB of planes
// each and 8 MB for a filled raster layer, an eighth of a side of the 8192 x 8192 case.
class FileProcessNewTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        savedDialog = AppRunFileCreateDialog;
        AppRunFileCreateDialog = AcceptTheNewDocumentDialog;
        theMainWindow = &frame;
        frame.newWidth = kSide;
        frame.newHeight = kSide;
        frame.newDocumentOption = 0;
        frame.tempDirectorySetting = Folder();
        frame.commands.Add(&newCommand);
        ASSERT_TRUE(ShowDialogFrame(frame, info));
    }
    void TearDown() override
    {
        if (frame.GetHandle() && IsWindow(frame.GetHandle()))
            DestroyWindow(frame.GetHandle());
        PumpMessages();
        frame.commands.RemoveAll();
        frame.heap = nullptr;
        delete heap;
        AppRunFileCreateDialog = savedDialog;
        ShellTest::TearDown();
    }
    void SetBudget(int megabytes)
    {
        frame.memoryLimitMB = megabytes;
        heap = new MainHeap(static_cast<int64_t>(megabytes) * kHeapBytesPerSettingMB);
        frame.heap = heap;
    }
    int DocumentCount()
    {
        KRArray<DocumentWindow*> documents;
        frame.CollectDocuments(documents);
        return documents.GetCount();
    }
    void RunNew() { frame.OnCommand(frame.GetHandle(), kNew, 0); }

    DialogFrame frame;
    MainHeap* heap = nullptr;
    FileProcess newCommand{kNew};
    KRWin32MDIWindowCreateInfo info;
    decltype(AppRunFileCreateDialog) savedDialog = nullptr;
};

// A new document that did not fit showed message 2, which silenced every message after it, where the
// user should hear that memory is short (1), get no document and carry on. A setting of 40 MB holds
// 60 MB of pixels: the filled document's 35 MB leave no room for another 27 MB of planes.
TEST_F(FileProcessNewTest, ADocumentThatDoesNotFitShowsMessageOneAndLeavesNothing)
{
    SetBudget(40);
    RunNew();
    PumpMessages();
    ASSERT_EQ(DocumentCount(), 1);
    ASSERT_TRUE(boxes().empty());
    DocumentWindow* first = frame.GetActiveDocument();
    ASSERT_NE(first, nullptr);
    auto* layer = dynamic_cast<LayerObjectDraw*>(first->layers[0]);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetBlock(VMRect(0, 0, kSide, kSide)), 0);
    layer->ClearRect(VMRect(0, 0, kSide, kSide), 0xFF336699);
    const int64_t used = heap->GetUsed();

    for (int attempt = 0; attempt < 2; attempt++) {
        SCOPED_TRACE(attempt);
        RunNew();
        PumpMessages();
        EXPECT_EQ(DocumentCount(), 1) << "nothing was created";
        ASSERT_EQ(boxes().size(), size_t(attempt + 1)) << "the later attempt still reports";
        EXPECT_NE(boxes().back().text.find("作業用メモリが不足しています。"), std::string::npos);
        EXPECT_EQ(frame.errorState, 0);
        EXPECT_LE(heap->GetUsed(), used) << "the refused document's planes are given back";
    }
    EXPECT_EQ(frame.GetActiveDocument(), first);
}

} // namespace
