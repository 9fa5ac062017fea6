#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ShellTestSupport.h"
#include "../ClipboardOwnerWindow.h"
#include "app/shell/KeptClipboardBlock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A block of size bytes whose first word is kind 1 and whose other bytes differ from their neighbours.
Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 4; i < size; i++)
        bytes[i] = uint8_t(seed + i * 7);
    bytes[0] = 1;
    return bytes;
}

Bytes ReadThrough(HWND window, UINT format)
{
    return ReadClipboardThrough(window, format);
}

void PutFrom(HWND window, UINT format, const Bytes& bytes, bool empty = true)
{
    ASSERT_TRUE(PutClipboardThrough(window, format, bytes, empty));
}

// What a reader on a thread of its own asks for and gets.
struct ThreadRead {
    UINT format = 0;
    Bytes bytes;
};

DWORD WINAPI ReadOnItsThread(void* parameter)
{
    auto* read = static_cast<ThreadRead*>(parameter);
    read->bytes = ReadClipboardThrough(nullptr, read->format);
    return 0;
}

class ClipboardMainWindow : public ShellMainWindow {
public:
    void Adopt(HWND window) { handle = window; }
};

// The frame keeps its blocks through a hidden owner window whose procedure is the frame's clipboard
// handling; a second hidden window plays another program.
class KeptClipboardTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        theMainWindow = &main;
        main.heap = &heap;
        main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
        main.Adopt(owner.handle);
        ASSERT_NE(owner.handle, nullptr);
        ASSERT_NE(other.handle, nullptr);
        PutFrom(other.handle, 0, {});
    }
    void TearDown() override
    {
        PutFrom(other.handle, 0, {});
        main.DropKeptClipboard();
        main.Adopt(nullptr);
        main.heap = nullptr;
        ShellTest::TearDown();
    }
    // The bytes in a block of the pixel heap, handed to the frame to keep.
    bool Keep(const Bytes& bytes)
    {
        auto* block = static_cast<uint8_t*>(AllocPixelMemory(bytes.size()));
        if (!block)
            return false;
        std::memcpy(block, bytes.data(), bytes.size());
        return main.KeepClipboardBlock(block, bytes.size());
    }
    Bytes Kept()
    {
        Bytes bytes;
        if (KeptClipboardBlock* kept = main.AcquireKeptClipboard()) {
            bytes.assign(kept->GetBytes(), kept->GetBytes() + kept->GetSize());
            kept->Release();
        }
        return bytes;
    }

    MainHeap heap{0};
    ClipboardMainWindow main;
    ClipboardOwnerWindow owner;
    ClipboardOwnerWindow other;
};

} // namespace

// A copy only promises the format; another window asking gets the kept bytes, and the frame's own
// kind test answers without having the block copied out.
TEST_F(KeptClipboardTest, AKeptBlockIsPromisedAndRenderedOnRequest)
{
    const Bytes block = Pattern(4096, 3);
    const int64_t usedBefore = heap.GetUsed();
    const int requests = ClipboardOwnerWindow::renderRequests;
    ASSERT_TRUE(Keep(block));
    EXPECT_EQ(GetClipboardOwner(), owner.handle);
    EXPECT_TRUE(IsClipboardFormatAvailable(main.clipboardFormat));
    EXPECT_EQ(heap.GetUsed(), usedBefore + 4096) << "the kept block counts in the pixel heap";
    EXPECT_EQ(main.GetClipboardKind(), 1);
    EXPECT_EQ(Kept(), block);
    EXPECT_EQ(ClipboardOwnerWindow::renderRequests, requests) << "nothing was asked of the clipboard yet";

    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), block);
    EXPECT_EQ(ClipboardOwnerWindow::renderRequests, requests + 1);
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), block) << "rendered once, read twice";
    EXPECT_EQ(ClipboardOwnerWindow::renderRequests, requests + 1);
}

// Another program asks from a thread of its own while ours waits for messages, and gets the block. A
// render the clipboard refuses (asked for while nobody holds it open) places nothing and leaves the
// promise and the block standing.
TEST_F(KeptClipboardTest, AnotherThreadGetsTheBlockAndARefusedRenderChangesNothing)
{
    const Bytes block = Pattern(8192, 21);
    ASSERT_TRUE(Keep(block));
    const DWORD sequence = GetClipboardSequenceNumber();
    SendMessageW(owner.handle, WM_RENDERFORMAT, main.clipboardFormat, 0);
    EXPECT_EQ(Kept(), block);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence);
    ASSERT_NE(main.keptClipboard, nullptr);
    EXPECT_FALSE(main.keptClipboard->rendered);

    ThreadRead read;
    read.format = main.clipboardFormat;
    HANDLE thread = CreateThread(nullptr, 0, ReadOnItsThread, &read, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The request to render is a message sent to this thread: it is answered while waiting.
    while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    CloseHandle(thread);
    EXPECT_EQ(read.bytes, block);
    ASSERT_NE(main.keptClipboard, nullptr);
    EXPECT_TRUE(main.keptClipboard->rendered);
}

// What the clipboard holds decides: another owner drops the block (its memory goes back), and data
// put under our format without emptying is read from the clipboard, not from the block.
TEST_F(KeptClipboardTest, TheKeptBlockServesOnlyWhileTheClipboardHoldsIt)
{
    const int64_t usedBefore = heap.GetUsed();
    ASSERT_TRUE(Keep(Pattern(4096, 3)));
    PutFrom(other.handle, CF_DIB, Pattern(64, 9));
    EXPECT_EQ(main.keptClipboard, nullptr);
    EXPECT_EQ(heap.GetUsed(), usedBefore);
    EXPECT_TRUE(Kept().empty());
    EXPECT_EQ(main.GetClipboardKind(), 7);

    ASSERT_TRUE(Keep(Pattern(4096, 3)));
    const Bytes theirs = Pattern(16, 40);
    PutFrom(other.handle, main.clipboardFormat, theirs, false);
    EXPECT_EQ(GetClipboardOwner(), owner.handle) << "set without emptying: the owner stays";
    EXPECT_TRUE(Kept().empty()) << "the sequence number moved on";
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), theirs);
}

// A paste holds a reference: another program emptying the clipboard meanwhile does not free the bytes
// it reads; they go with its reference.
TEST_F(KeptClipboardTest, AReaderKeepsTheBlockAliveAfterTheClipboardDropsIt)
{
    const Bytes block = Pattern(4096, 5);
    const int64_t usedBefore = heap.GetUsed();
    ASSERT_TRUE(Keep(block));
    KeptClipboardBlock* reading = main.AcquireKeptClipboard();
    ASSERT_NE(reading, nullptr);
    PutFrom(other.handle, 0, {});
    EXPECT_EQ(main.keptClipboard, nullptr);
    EXPECT_EQ(Bytes(reading->GetBytes(), reading->GetBytes() + reading->GetSize()), block);
    EXPECT_EQ(heap.GetUsed(), usedBefore + 4096);
    reading->Release();
    EXPECT_EQ(heap.GetUsed(), usedBefore);
}

// A claim that fails leaves the clipboard and the block kept before as they were; without a window to
// answer for a promise the bytes go to the clipboard at once.
TEST_F(KeptClipboardTest, AClaimThatCannotBeMadeChangesNothing)
{
    const Bytes first = Pattern(256, 1);
    ASSERT_TRUE(Keep(first));
    const int64_t usedAfterFirst = heap.GetUsed();
    ASSERT_TRUE(OpenClipboard(other.handle));
    EXPECT_FALSE(Keep(Pattern(512, 2))) << "another window holds the clipboard open";
    CloseClipboard();
    EXPECT_EQ(heap.GetUsed(), usedAfterFirst) << "the refused block was freed";
    EXPECT_EQ(Kept(), first);
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), first);

    main.Adopt(nullptr);
    const Bytes second = Pattern(300, 7);
    ASSERT_TRUE(Keep(second));
    EXPECT_EQ(main.keptClipboard, nullptr);
    EXPECT_EQ(heap.GetUsed(), usedAfterFirst - 256) << "the first block dropped, the second not kept";
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), second);
}

// The owner going (the frame closing) puts the block on the clipboard for good and lets it go; a block
// another window had rendered already is not copied out twice.
TEST_F(KeptClipboardTest, TheOwnerGoingLeavesTheBlockOnTheClipboard)
{
    const int64_t usedBefore = heap.GetUsed();
    const Bytes block = Pattern(2048, 11);
    {
        ClipboardOwnerWindow going;
        main.Adopt(going.handle);
        ASSERT_TRUE(Keep(block));
        main.Adopt(owner.handle);
    }
    EXPECT_EQ(main.keptClipboard, nullptr);
    EXPECT_EQ(heap.GetUsed(), usedBefore);
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), block);

    ASSERT_TRUE(Keep(block));
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), block);
    // Data set on the opened clipboard moves the sequence number on.
    const DWORD sequence = GetClipboardSequenceNumber();
    main.RenderAllClipboardFormats(owner.handle);
    EXPECT_EQ(main.keptClipboard, nullptr);
    EXPECT_EQ(GetClipboardSequenceNumber(), sequence) << "copied out a second time";
    EXPECT_EQ(ReadThrough(other.handle, main.clipboardFormat), block);
}
