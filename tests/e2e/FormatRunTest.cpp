#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandOpen = 32776;
constexpr int kIndexColour8Button = 1003; // "インデックスカラー(8bit)"

// The picture in tests/data/varkon, written by Pillow: 20 x 10 opaque pixels, pixel i of colour
// (i, 7i mod 256, 255 - i), 200 colours in all.
uint32_t PictureColour(int i)
{
    return 0xFF000000u | uint32_t(i) << 16 | uint32_t((i * 7) & 255) << 8 | uint32_t(255 - i);
}

class FormatRunTest : public ProgramDriverTest {};

} // namespace

// The shipped program opens a PNG through the file-format library and saves it as an 8-bit BMP,
// the index colour chosen in the library's own dialog; the independent decoder then reads the
// file's palette picture back as the same 200 colours (decode_varkon.py after the module).
TEST_F(FormatRunTest, APngOpensAndSavesAsAnIndexedBmpThroughTheMenus)
{
    const std::string out = ORVIK2_E2E_DECODE_DIR;
    CreateDirectoryA(out.c_str(), nullptr);
    const std::string picture = File("opaque200.png");
    ASSERT_TRUE(CopyFileA((std::string(ORVIK2_TEST_DATA) + "/varkon/opaque200.png").c_str(), picture.c_str(), FALSE));
    // Saved in the run's own folder (the system dialog takes Windows paths), then handed to the decoder.
    const std::string target = File("opaque200.bmp");

    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ChooseMenuItem(kCommandOpen));
    ASSERT_TRUE(AnswerOpenDialog(picture));
    ASSERT_TRUE(WaitForActive("the picture is open", L"opaque200.png"));

    ASSERT_TRUE(ChooseMenuItem(kCommandSaveAs));
    ASSERT_TRUE(AnswerSaveDialog(target, L"BMP"));
    HWND options = WaitForDialog("the BMP options", L"ビットマップで保存");
    ASSERT_NE(options, nullptr);
    HWND indexed = FindControl(options, kIndexColour8Button, nullptr);
    ASSERT_NE(indexed, nullptr);
    // The button's own click (the group box around it answers the pointer's position lookups).
    DWORD_PTR result = 0;
    SendMessageTimeoutW(indexed, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    ASSERT_TRUE(WaitFor("the button is chosen", [&] { return SendMessageW(indexed, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    Press(options, IDOK);
    ASSERT_TRUE(WaitForGone("the options close", options));
    ASSERT_TRUE(WaitFor("the file is written",
                        [&] { return GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    ASSERT_TRUE(Exit());
    ASSERT_TRUE(CopyFileA(target.c_str(), (out + "\\opaque200.bmp").c_str(), FALSE));

    std::string expected = "opaque200.bmp P 20 10";
    for (int i = 0; i < 200; i++) {
        char hex[12];
        snprintf(hex, sizeof(hex), " %08x", PictureColour(i));
        expected += hex;
    }
    std::ofstream(out + "\\expected.txt", std::ios::binary) << expected << "\n";
}
