/*
 * Calls the services the program offers to plug-in libraries directly, as a library would, and
 * checks what they hand back. The services find their data through theMainWindow, which the
 * fixture points at a real MDI frame; documents come from AddDocument. List and image answers
 * arrive as a buffer with two numbers and a separate data block, and the caller gives it back with
 * PluginHostFreeBuffer.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "../shell/ShellTestSupport.h"
#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBuffer.h"
#include "app/plugin_host/PluginHostFunctions.h"
#include "foundation/imaging/KRPixel64.h"

namespace {

// The program's services as a library calls them, with the main window an MDI frame whose documents
// the test makes.
class PluginHostFunctionsTest : public ShellTest {
protected:
    // The frame gets its window and its heap before it becomes theMainWindow, so the services
    // never meet it half set up.
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(ShowDialogFrame(frame, info));
        frame.heap = &heap;
        theMainWindow = &frame;
    }
    // The window is destroyed and its messages are handled while the frame still has its heap. The
    // pointer is cleared afterwards, because heap is declared after frame and so is destroyed
    // before it.
    void TearDown() override
    {
        if (frame.GetHandle() && IsWindow(frame.GetHandle()))
            DestroyWindow(frame.GetHandle());
        PumpMessages();
        frame.heap = nullptr;
        ShellTest::TearDown();
    }
    // A null path leaves the document untitled. Null comes back when the image cannot be created
    // or the frame does not take the document.
    DocumentWindow* AddDocument(const char* path, int width, int height)
    {
        auto* document = new DocumentWindow(GetModuleHandleW(nullptr));
        auto* buffer = new ImageBuffer();
        if (!buffer->Create(width, height)) {
            delete buffer;
            delete document;
            return nullptr;
        }
        document->SetImageBuffer(buffer, false);
        if (path)
            document->filePath = path;
        auto* create = new KRWin32MDIDocumentCreateInfo;
        create->window = document;
        create->x = 10;
        create->y = 10;
        create->width = 200;
        create->height = 150;
        return frame.CreateDocument(create) == document ? document : nullptr;
    }

    DialogFrame frame;
    KRWin32MDIWindowCreateInfo info;
    MainHeap heap{int64_t(64) << 20};
};

// Takes the allocated size and not the length of a string, so zeros at the end are compared too.
std::string Block(const PluginHostBuffer* buffer)
{
    return std::string(static_cast<const char*>(buffer->data), GlobalSize(buffer->data));
}

} // namespace

// The path has 12 characters: room for 12 is refused, room for 13 is enough.
TEST_F(PluginHostFunctionsTest, TempDirectoryNeedsRoomForItsTerminator)
{
    frame.tempDirectorySetting = "C:\\work\\tmp\\";
    const int length = static_cast<int>(std::strlen("C:\\work\\tmp\\"));
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_FALSE(PluginHostGetTempDirectory(buffer, length));
    EXPECT_EQ(buffer[0], 'x') << "nothing written when it does not fit";
    EXPECT_TRUE(PluginHostGetTempDirectory(buffer, length + 1));
    EXPECT_STREQ(buffer, "C:\\work\\tmp\\");
    EXPECT_FALSE(PluginHostGetTempDirectory(nullptr, 64));
}

// Each name ends in a zero and one more zero closes the list. The untitled name is four bytes in
// code page 932, so one document gives 4 + 2 = 6 bytes, and no document leaves the closing zero
// alone.
TEST_F(PluginHostFunctionsTest, DocumentListHoldsEachDocumentAndOneMoreZero)
{
    PluginHostBuffer* none = PluginHostListDocuments();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->a, 0);
    EXPECT_EQ(none->b, 0);
    EXPECT_EQ(Block(none), std::string(1, '\0'));
    PluginHostFreeBuffer(none);

    ASSERT_NE(AddDocument(nullptr, 4, 3), nullptr);
    PluginHostBuffer* one = PluginHostListDocuments();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->a, 1);
    EXPECT_EQ(one->b, 0);
    EXPECT_EQ(Block(one), std::string("無題\0\0", 6));
    PluginHostFreeBuffer(one);
    PluginHostFreeBuffer(nullptr);
}

// An open document is found by its path with the letters in any case, and its composite is what the
// library gets, unsaved changes included.
TEST_F(PluginHostFunctionsTest, ImageOfAnOpenDocumentIsItsComposite)
{
    char full[MAX_PATH] = {};
    ASSERT_GT(GetFullPathNameA(temp.File("Plan.hdi").c_str(), MAX_PATH, full, nullptr), 0u);
    DocumentWindow* document = AddDocument(full, 3, 2);
    ASSERT_NE(document, nullptr);
    // Written straight into the composite, with different values in each pixel, so that a wrong
    // source or order would show in the comparison.
    for (int i = 0; i < 6; i++)
        document->composite[i] = KRPixel64{uint16_t(i * 256), uint16_t(0x1000 + i), uint16_t(7), uint16_t(0xFF00)};

    std::string other(full);
    // Swaps the case of the ASCII letters only; other bytes of the path stay as they are.
    for (char& c : other)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    PluginHostBuffer* image = PluginHostGetImage(other.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->a, 3);
    EXPECT_EQ(image->b, 2);
    // The block is exactly 3 * 2 pixels, with no header and no padding between rows.
    ASSERT_EQ(GlobalSize(image->data), 6 * sizeof(KRPixel64));
    EXPECT_EQ(std::memcmp(image->data, document->composite, 6 * sizeof(KRPixel64)), 0);
    PluginHostFreeBuffer(image);

    EXPECT_EQ(PluginHostGetImage(""), nullptr);
    EXPECT_EQ(PluginHostGetImage(nullptr), nullptr);
    EXPECT_EQ(PluginHostGetImage(temp.File("none.hdi").c_str()), nullptr) << "no loader reads it";
}

// The frame still exists here; clearing the pointer alone has to be enough to make each service
// answer false or null.
TEST_F(PluginHostFunctionsTest, WithoutTheMainWindowEveryServiceAnswersNothing)
{
    theMainWindow = nullptr;
    char buffer[MAX_PATH];
    EXPECT_FALSE(PluginHostGetTempDirectory(buffer, MAX_PATH));
    EXPECT_EQ(PluginHostListDocuments(), nullptr);
    EXPECT_EQ(PluginHostGetImage("C:\\a.hdi"), nullptr);
    EXPECT_EQ(PluginHostOpenDialog(nullptr, 1), nullptr);
    EXPECT_EQ(PluginHostSaveDialog(nullptr), nullptr);
}
