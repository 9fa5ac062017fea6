#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "../plugins/varkon/VarkonTestSupport.h"
#include "ProgramDriver.h"

namespace {

using namespace e2e;

constexpr int kCommandCombo = 1312;
constexpr int kAdd = 1314;
constexpr int kSequence = 1313;
constexpr int kSaverCombo = 1310;
constexpr int kFullColourButton = 1226; // "フルカラー(24bit)" of the PNG options

// An opaque picture of its own for each seed.
VarkonImage Picture(int width, int height, uint32_t seed)
{
    VarkonImage image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            image.pixels.push_back(0xFF000000u | (uint32_t(x * 40 + int(seed)) & 0xFF) << 16 |
                                   (uint32_t(y * 50) & 0xFF) << 8 | (seed * 30 & 0xFF));
    }
    return image;
}

// The pixels of an image file as GDI+ decodes it (0xAARRGGBB, rows from the top); empty when it
// does not decode.
std::vector<uint32_t> DecodedPixels(const std::string& path, int* width, int* height)
{
    std::vector<uint32_t> pixels;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return pixels;
    {
        Gdiplus::Bitmap bitmap(Widen(path).c_str());
        if (bitmap.GetLastStatus() == Gdiplus::Ok) {
            *width = static_cast<int>(bitmap.GetWidth());
            *height = static_cast<int>(bitmap.GetHeight());
            for (int y = 0; y < *height; y++) {
                for (int x = 0; x < *width; x++) {
                    Gdiplus::Color colour;
                    bitmap.GetPixel(x, y, &colour);
                    pixels.push_back(colour.GetValue());
                }
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return pixels;
}

// The batch conversion as a person starts it: files dropped on the frame.
class BatchRunTest : public ProgramDriverTest {
protected:
    // Hands the frame a drop of the paths as the shell does: a DROPFILES block with ANSI paths, each
    // zero-ended and one more zero, placed in the program's memory (the handle the frame receives is
    // a fixed block of its own process).
    bool DropFiles(const std::vector<std::string>& paths)
    {
        std::string block(sizeof(DROPFILES), '\0');
        DROPFILES header = {};
        header.pFiles = sizeof(DROPFILES);
        std::memcpy(block.data(), &header, sizeof(header));
        for (const std::string& path : paths)
            block += path + '\0';
        block += '\0';
        HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, program.Id());
        if (!process)
            return false;
        void* remote = VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        SIZE_T written = 0;
        const bool placed =
            remote && WriteProcessMemory(process, remote, block.data(), block.size(), &written) && written == block.size();
        CloseHandle(process);
        return placed && PostMessageW(frame, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
    }
    // Picks the combo's row whose text starts with text, as the list reports a choice to the dialog.
    bool Choose(HWND combo, const std::wstring& text)
    {
        DWORD_PTR row = 0;
        if (!combo || !SendMessageTimeoutW(combo, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000, &row) ||
            static_cast<LRESULT>(row) == CB_ERR)
            return false;
        DWORD_PTR result = 0;
        SendMessageTimeoutW(combo, CB_SETCURSEL, row, 0, SMTO_ABORTIFHUNG, 5000, &result);
        SendMessageTimeoutW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                            reinterpret_cast<LPARAM>(combo), SMTO_ABORTIFHUNG, 5000, &result);
        return true;
    }
};

} // namespace

// Three BMPs dropped on the frame open "一括変換"; the person adds the negation, picks PNG and runs;
// three PNGs of the negated pictures appear beside the sources and the dialog is ready again.
TEST_F(BatchRunTest, DroppedFilesConvertThroughTheDialog)
{
    ASSERT_TRUE(StartProgram());
    std::vector<std::string> files;
    std::vector<VarkonImage> images;
    for (int i = 0; i < 3; i++) {
        images.push_back(Picture(4 + i, 3, uint32_t(i + 1)));
        files.push_back(File(("drop" + std::to_string(i) + ".bmp").c_str()));
        WriteBytes(files.back(), Bmp24(images.back()));
    }
    ASSERT_TRUE(DropFiles(files));
    HWND dialog = WaitForDialog("the batch dialog", L"一括変換");
    ASSERT_NE(dialog, nullptr);
    HWND commands = FindControl(dialog, kCommandCombo, nullptr);
    ASSERT_TRUE(Choose(commands, L"\u3000階調の反転"));
    HWND inner = GetParent(commands);
    Press(inner, kAdd);
    HWND sequence = FindControl(dialog, kSequence, nullptr);
    ASSERT_TRUE(WaitFor("the negation in the sequence", [&] { return SendMessageW(sequence, LB_GETCOUNT, 0, 0) == 1; }));
    ASSERT_TRUE(Choose(FindControl(dialog, kSaverCombo, nullptr), L"PNG"));
    Press(inner, IDOK);
    // The PNG saver asks for its options once for the whole batch: full colour.
    HWND options = WaitForDialog("the PNG options", L"PNGで保存");
    ASSERT_NE(options, nullptr);
    HWND fullColour = FindControl(options, kFullColourButton, nullptr);
    ASSERT_NE(fullColour, nullptr);
    DWORD_PTR clicked = 0;
    SendMessageTimeoutW(fullColour, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &clicked);
    ASSERT_TRUE(WaitFor("full colour is chosen", [&] { return SendMessageW(fullColour, BM_GETCHECK, 0, 0) == BST_CHECKED; }));
    Press(options, IDOK);
    ASSERT_TRUE(WaitForGone("the options close", options));
    std::vector<std::string> targets;
    for (int i = 0; i < 3; i++)
        targets.push_back(File(("drop" + std::to_string(i) + ".png").c_str()));
    ASSERT_TRUE(WaitFor("three PNGs and the dialog idle", [&] {
        for (const std::string& target : targets) {
            if (GetFileAttributesA(target.c_str()) == INVALID_FILE_ATTRIBUTES)
                return false;
        }
        return IsWindowEnabled(GetDlgItem(inner, IDOK)) && WindowText(GetDlgItem(inner, IDCANCEL)) == L"終了";
    }));
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(targets[size_t(i)]);
        int width = 0, height = 0;
        const std::vector<uint32_t> pixels = DecodedPixels(targets[size_t(i)], &width, &height);
        EXPECT_EQ(width, images[size_t(i)].width);
        EXPECT_EQ(height, images[size_t(i)].height);
        ASSERT_EQ(pixels.size(), images[size_t(i)].pixels.size());
        for (size_t p = 0; p < pixels.size(); p++)
            EXPECT_EQ(pixels[p], 0xFF000000u | (~images[size_t(i)].pixels[p] & 0xFFFFFF)) << p;
    }
    Press(inner, IDCANCEL);
    EXPECT_TRUE(WaitForGone("the batch dialog", dialog));
    EXPECT_TRUE(Exit());
}
