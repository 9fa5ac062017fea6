#include <cstdint>
#include <vector>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandFill = 32882;
constexpr int kCommandSaveClipboard = 32886;
constexpr int kCommandOpenClipboard = 32884;
constexpr int kCommandUndo = 32830;

class ClipboardRunTest : public ProgramDriverTest {
protected:
    // The MDI client's document windows.
    std::vector<HWND> Documents()
    {
        std::vector<HWND> found;
        for (HWND child = GetWindow(client, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            found.push_back(child);
        return found;
    }
    HWND Active() { return reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0)); }
};

void EmptyTheClipboard()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

} // namespace

// A filled document put on the clipboard as a bitmap comes back as a new untitled document of one
// opaque layer, which saves as ov2 through the real dialog; the first document, its fill undone,
// closes without asking.
TEST_F(ClipboardRunTest, FilledCanvasTravelsThroughTheClipboardIntoANewDocument)
{
    EmptyTheClipboard();
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument());
    HWND first = Active();
    ASSERT_TRUE(first);

    ASSERT_TRUE(ChooseMenuItem(kCommandFill));
    HWND fill = WaitForDialog("the fill dialog", L"塗りつぶし");
    ASSERT_TRUE(fill);
    Press(fill, IDOK);
    ASSERT_TRUE(WaitForGone("the fill dialog closes", fill));
    ASSERT_TRUE(WaitForActive("the filled document is modified", L"無題*"));

    ASSERT_TRUE(ChooseMenuItem(kCommandSaveClipboard));
    ASSERT_TRUE(WaitFor("a bitmap on the clipboard", [] { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }));

    ASSERT_TRUE(ChooseMenuItem(kCommandOpenClipboard));
    ASSERT_TRUE(WaitFor("the clipboard document", [this] { return Documents().size() == 2; }));
    ASSERT_NE(Active(), first);
    ASSERT_EQ(ActiveTitle(), L"無題");
    savedPath = File("clip.ov2");
    ASSERT_TRUE(SaveAs());

    PostMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first), 0);
    ASSERT_TRUE(WaitFor("the first document active", [&] { return Active() == first; }));
    ASSERT_TRUE(ChooseMenuItem(kCommandUndo));
    ASSERT_TRUE(WaitForActive("the fill undone", L"無題"));
    ASSERT_TRUE(ChooseMenuItem(kCommandClose));
    ASSERT_TRUE(WaitFor("the first document closes without a box", [&] { return !IsWindow(first); }));
    ASSERT_TRUE(Exit());

    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    ASSERT_EQ(picture.layers.size(), 1u);
    EXPECT_EQ(picture.layers[0].name, "描画レイヤー1");
    const std::vector<uint32_t>& pixels = picture.layers[0].pixels;
    // The colour window's first colour, black, over the whole canvas.
    int other = 0;
    for (uint32_t pixel : pixels)
        other += pixel != 0xFF000000u ? 1 : 0;
    EXPECT_EQ(other, 0) << "first pixel " << std::hex << pixels[0];
}
