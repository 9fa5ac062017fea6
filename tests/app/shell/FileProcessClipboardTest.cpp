#include <windows.h>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/commands/CommandClasses.h"

namespace {

// The main window of the clipboard commands: the memory answer is the test's.
class ClipboardMainWindow : public ShellMainWindow {
public:
    bool ReduceMemory(bool force) override
    {
        memoryRequests += force ? 1 : 0;
        return memoryAnswer;
    }
    bool memoryAnswer = true;
    int memoryRequests = 0;
};

void EmptyTheClipboard()
{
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

    MainHeap heap{0};
    ClipboardMainWindow main;
};

// A document from the clipboard needs memory first, then something readable there.
TEST_F(FileProcessClipboardTest, OpenFromTheClipboardNeedsMemoryAndReadableData)
{
    FileProcess open(32884);
    main.memoryAnswer = false;
    EXPECT_EQ(open.Execute(nullptr), 1);
    EXPECT_EQ(main.memoryRequests, 1);
    main.memoryAnswer = true;
    EXPECT_EQ(open.Execute(nullptr), 5) << "an empty clipboard";
    EXPECT_EQ(S(open.GetName()), "クリップボードから開く");
}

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
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(S(save.GetName()), "クリップボードに保存");
}

} // namespace
