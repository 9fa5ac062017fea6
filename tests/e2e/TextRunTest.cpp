#include <windows.h>

#include <string>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandNewTextLayer = 32895;
constexpr int kCanvasWidth = 800;
constexpr int kCanvasHeight = 600;

class TextRunTest : public ProgramDriverTest {};

} // namespace

// Typing does not lag behind the keys: 200 characters sent one by one to the document window of a
// new text layer, as the keyboard hands them in, are laid out and drawn within 4 s all told, and the
// text is there in the saved picture.
TEST_F(TextRunTest, TwoHundredCharactersAreTypedWithoutLag)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument(kCanvasWidth, kCanvasHeight));
    DWORD_PTR active = 0;
    SendMessageTimeoutW(client, WM_MDIGETACTIVE, 0, 0, SMTO_ABORTIFHUNG, 1000, &active);
    HWND document = reinterpret_cast<HWND>(active);
    ASSERT_TRUE(document);
    ASSERT_TRUE(ChooseMenuItem(kCommandNewTextLayer));
    // A click near the canvas's top-left corner puts the caret there.
    RECT rect = {};
    GetClientRect(document, &rect);
    const POINT at = {(rect.right - kCanvasWidth) / 2 + 20, (rect.bottom - kCanvasHeight) / 2 + 20};
    ASSERT_TRUE(DragThrough(document, {at, at}));

    const std::wstring line = L"The quick brown fox jumps over the lazy dog 0123";
    std::wstring typed;
    while (typed.size() < 200)
        typed += line + L"\r";
    typed.resize(200);
    const DWORD start = GetTickCount();
    for (wchar_t c : typed) {
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(document, WM_CHAR, c, 1, SMTO_ABORTIFHUNG, kStepLimit, &result));
    }
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_LT(elapsed, 4000u) << "200 characters took " << elapsed << " ms";

    ASSERT_TRUE(SaveAs());
    ASSERT_TRUE(Exit());
    SavedPicture picture;
    ASSERT_TRUE(ReadSavedPicture(savedPath, picture));
    ASSERT_EQ(picture.layers.size(), 2u);
    // The text layer, on top, holds the glyphs: opaque pixels in its first line.
    const SavedLayer& text = picture.layers[0];
    ASSERT_EQ(text.pixels.size(), size_t(kCanvasWidth) * kCanvasHeight);
    int inked = 0;
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < kCanvasWidth; x++)
            inked += (text.pixels[size_t(y) * kCanvasWidth + x] >> 24) > 0x80;
    EXPECT_GT(inked, 200);
}
