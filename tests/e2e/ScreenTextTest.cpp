#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ProgramDriver.h"

namespace {

using namespace e2e;

// Pixels of a screen area or of a drawn text, 0x00RRGGBB, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    bool operator==(const Picture& other) const = default;
};

// A memory drawing surface of the size given, as a 32-bit top-down DIB.
class Surface {
public:
    Surface(int width, int height) : width(width), height(height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Surface()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Picture Take(const RECT& area) const
    {
        Picture picture;
        picture.width = area.right - area.left;
        picture.height = area.bottom - area.top;
        for (int y = area.top; y < area.bottom; y++) {
            for (int x = area.left; x < area.right; x++)
                picture.pixels.push_back(bits[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFFu);
        }
        return picture;
    }

    int width;
    int height;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
};

Picture Screenshot(const RECT& area)
{
    Surface surface(area.right - area.left, area.bottom - area.top);
    HDC screen = GetDC(nullptr);
    BitBlt(surface.dc, 0, 0, surface.width, surface.height, screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return surface.Take(RECT{0, 0, surface.width, surface.height});
}

uint32_t Background(const Picture& picture)
{
    std::map<uint32_t, int> counts;
    for (uint32_t pixel : picture.pixels)
        counts[pixel]++;
    uint32_t best = 0;
    int most = -1;
    for (const auto& [pixel, count] : counts) {
        if (count > most) {
            best = pixel;
            most = count;
        }
    }
    return best;
}

// The text as the font draws it in the colour over the background, cut to its ink; empty when it
// draws nothing.
Picture DrawText(const LOGFONTW& face, const std::wstring& text, COLORREF ink, uint32_t background)
{
    HFONT font = CreateFontIndirectW(&face);
    Surface surface(64 + 4 * static_cast<int>(text.size()) * std::max<int>(std::abs(face.lfHeight), 16), 96);
    std::fill(surface.bits, surface.bits + size_t(surface.width) * size_t(surface.height), background);
    HGDIOBJ oldFont = SelectObject(surface.dc, font);
    SetBkMode(surface.dc, TRANSPARENT);
    SetTextColor(surface.dc, ink);
    TextOutW(surface.dc, 16, 16, text.c_str(), static_cast<int>(text.size()));
    GdiFlush();
    SelectObject(surface.dc, oldFont);
    DeleteObject(font);
    RECT ink_ = {surface.width, surface.height, 0, 0};
    for (int y = 0; y < surface.height; y++) {
        for (int x = 0; x < surface.width; x++) {
            if ((surface.bits[size_t(y) * size_t(surface.width) + size_t(x)] & 0xFFFFFFu) == background)
                continue;
            ink_.left = std::min<LONG>(ink_.left, x);
            ink_.top = std::min<LONG>(ink_.top, y);
            ink_.right = std::max<LONG>(ink_.right, x + 1);
            ink_.bottom = std::max<LONG>(ink_.bottom, y + 1);
        }
    }
    if (ink_.right <= ink_.left)
        return Picture();
    return surface.Take(ink_);
}

// Where the needle lies in the haystack pixel for pixel.
bool Contains(const Picture& haystack, const Picture& needle)
{
    if (needle.width == 0 || needle.width > haystack.width || needle.height > haystack.height)
        return false;
    for (int y = 0; y + needle.height <= haystack.height; y++) {
        for (int x = 0; x + needle.width <= haystack.width; x++) {
            bool same = true;
            for (int v = 0; same && v < needle.height; v++) {
                for (int u = 0; same && u < needle.width; u++)
                    same = haystack.At(x + u, y + v) == needle.At(u, v);
            }
            if (same)
                return true;
        }
    }
    return false;
}

// A character the font has no glyph for: what it draws is what every missing character looks like.
wchar_t MissingCharacter(const LOGFONTW& face)
{
    HFONT font = CreateFontIndirectW(&face);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t missing = 0;
    for (wchar_t c : {L'\u0378', L'\u0379', L'\u0380', L'\uFFF0'}) {
        WORD glyph = 0;
        if (GetGlyphIndicesW(dc, &c, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph == 0xFFFF) {
            missing = c;
            break;
        }
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return missing;
}

// The texts of an area of the screen that a face draws: the area holds each known text as this
// process draws it with that face, and no character of them looks like a missing one, nor does
// anything in the area.
void ExpectTextsShow(const Picture& area, const LOGFONTW& face, COLORREF ink, const std::vector<std::wstring>& texts)
{
    const uint32_t background = Background(area);
    const wchar_t missing = MissingCharacter(face);
    ASSERT_NE(missing, 0) << "every candidate character has a glyph";
    const Picture box = DrawText(face, std::wstring(1, missing), ink, background);
    if (box.width > 0) {
        EXPECT_FALSE(Contains(area, box)) << "a missing character's glyph is on the screen";
    }
    for (const std::wstring& text : texts) {
        SCOPED_TRACE(Narrow(text));
        EXPECT_TRUE(Contains(area, DrawText(face, text, ink, background))) << "the text is not on the screen";
        for (wchar_t c : text) {
            if (c == L' ')
                continue;
            const Picture glyph = DrawText(face, std::wstring(1, c), ink, background);
            EXPECT_GT(glyph.width, 0) << "character " << int(c) << " draws nothing";
            EXPECT_FALSE(glyph == box) << "character " << int(c) << " is drawn as a missing glyph";
        }
    }
}

class ScreenTextTest : public ProgramDriverTest {};

} // namespace

// With the fonts the Wine prefix maps, the menu bar's labels and the status bar's texts show as
// glyphs: none of their characters, Japanese or Latin, is the box of a missing character.
TEST_F(ScreenTextTest, MenuBarAndStatusBarShowEveryCharacter)
{
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(NewDocument(160, 120));
    HWND status = FindWindowExW(frame, nullptr, L"msctls_statusbar32", nullptr);
    ASSERT_TRUE(status);
    // Let the new document's texts reach the screen.
    Sleep(500);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(frame, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);

    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));

    RECT window = {};
    GetWindowRect(frame, &window);
    POINT clientTop = {0, 0};
    ClientToScreen(frame, &clientTop);
    const RECT menuBar = {window.left, clientTop.y - GetSystemMetrics(SM_CYMENU), window.right, clientTop.y};
    HMENU menu = LoadProgramMenu(exe, 129);
    ASSERT_TRUE(menu);
    std::vector<std::wstring> labels;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        std::wstring label = MenuLabel(menu, i);
        const size_t open = label.find(L"(&");
        ASSERT_NE(open, std::wstring::npos);
        // The part before the mnemonic, and the brackets apart: the mnemonic letter may be underlined.
        labels.push_back(label.substr(0, open));
        labels.push_back(L"(");
        labels.push_back(std::wstring(1, label[open + 2]));
    }
    DestroyMenu(menu);
    {
        SCOPED_TRACE("menu bar");
        ExpectTextsShow(Screenshot(menuBar), metrics.lfMenuFont, GetSysColor(COLOR_MENUTEXT), labels);
    }

    RECT bar = {};
    GetWindowRect(status, &bar);
    {
        SCOPED_TRACE("status bar");
        ExpectTextsShow(Screenshot(bar), metrics.lfStatusFont, GetSysColor(COLOR_BTNTEXT),
                        {L"X:---- Y:----", L"R:--- G:--- B:--- H:--- S:--- V:---", L"160 x  120", L"100%"});
    }
    ASSERT_TRUE(Exit());
}
