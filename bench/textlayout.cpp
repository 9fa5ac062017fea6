// Laying out and typing into the in-canvas text editor at two text sizes, one font, lines of 80
// characters, over a 32-bit frame buffer. Prints the best time of UpdateLayout and of one character
// typed at the end (hook, layout, redraw), and beside them the time of measuring every character
// once with GDI+ the way the layout measures an unknown one. Cases are interleaved over the rounds;
// ratios are taken per round and shown as best and median.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32Ime.h"
#include "foundation/ui/KRWin32Window.h"

#include "BenchClock.h"

using namespace Gdiplus;
using namespace Gdiplus::DllExports;

namespace {

constexpr int kRounds = 9;
constexpr int kLineLength = 80;

// One editing set-up: an owner window, a target and an editor holding n characters.
struct Case {
    KRWin32Window window{GetModuleHandleW(nullptr)};
    KRWin32DIB32 target;
    KRWin32Ime* editor = nullptr;
    int count = 0;

    bool Build(int n, KRWin32FontObject* font, int index)
    {
        count = n;
        KRWin32WindowCreateInfo info;
        wchar_t name[32];
        wsprintfW(name, L"BenchTextLayout%d", index);
        info.className = KRWideString(name);
        info.style = WS_POPUP;
        info.showCommand = SW_HIDE;
        info.rect = RECT{0, 0, 1024, 768};
        if (!window.CreateAndShow(&info) || !target.Create(1024, 768))
            return false;
        target.Clear(0xFFFFFFFFu);
        editor = new KRWin32Ime(&window, &target);
        KRWin32ImeData& data = *editor->GetData();
        KRWideString text;
        wchar_t* units = text.GetBuffer(n);
        for (int i = 0; i < n; i++)
            units[i] = (i + 1) % (kLineLength + 1) == 0 ? L'\r' : static_cast<wchar_t>(L'!' + (i * 7) % 94);
        data.text = text;
        KRWin32ImeStatus style;
        style.SetFont(font);
        data.styles.InsertAt(0, style, n);
        data.caret = n;
        editor->UpdateLayout();
        editor->BeginEdit();
        return true;
    }
    ~Case()
    {
        delete editor;
        if (window.GetHandle())
            DestroyWindow(window.GetHandle());
    }

    double Layout()
    {
        const double start = BenchSeconds();
        editor->UpdateLayout();
        return BenchSeconds() - start;
    }
    double Keystroke()
    {
        const double start = BenchSeconds();
        SendMessageW(window.GetHandle(), WM_CHAR, L'x', 0);
        const double elapsed = BenchSeconds() - start;
        SendMessageW(window.GetHandle(), WM_KEYDOWN, VK_BACK, 0);
        return elapsed;
    }
};

// Measures every character of the text once, as the layout does for a character it has not seen:
// the string's box and its one character range.
double MeasureEach(HWND window, KRWin32FontObject* font, const KRWideString& text)
{
    HDC dc = GetDC(window);
    GpGraphics* graphics = nullptr;
    GdipCreateFromHDC(dc, &graphics);
    const HGDIOBJ old = SelectObject(dc, font->GetFont()->font);
    GpFont* gpFont = nullptr;
    GdipCreateFontFromDC(dc, &gpFont);
    GdipSetTextRenderingHint(graphics, TextRenderingHintSingleBitPerPixelGridFit);
    GpStringFormat* format = nullptr;
    GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
    GdipSetStringFormatFlags(format, StringFormatFlagsNoClip | StringFormatFlagsMeasureTrailingSpaces);
    CharacterRange range(0, 1);
    GdipSetStringFormatMeasurableCharacterRanges(format, 1, &range);
    GpRegion* region = nullptr;
    GdipCreateRegion(&region);
    const RectF origin(0, 0, 0, 0);
    float sink = 0;
    const double start = BenchSeconds();
    for (int i = 0; i < text.GetLength(); i++) {
        const wchar_t unit = text[i];
        if (unit == L'\r')
            continue;
        RectF box;
        INT fitted = 0;
        INT lines = 0;
        GdipMeasureString(graphics, &unit, 1, gpFont, &origin, format, &box, &fitted, &lines);
        GdipMeasureCharacterRanges(graphics, &unit, 1, gpFont, origin, format, 1, &region);
        RectF bounds;
        GdipGetRegionBounds(region, graphics, &bounds);
        sink += box.Width + bounds.Width;
    }
    const double elapsed = BenchSeconds() - start;
    GdipDeleteRegion(region);
    GdipDeleteStringFormat(format);
    GdipDeleteFont(gpFont);
    SelectObject(dc, old);
    GdipDeleteGraphics(graphics);
    ReleaseDC(window, dc);
    return sink < 0 ? -elapsed : elapsed;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (GdiplusStartup(&token, &input, nullptr) != Ok) {
        std::printf("GDI+ did not start\n");
        return 1;
    }
    auto* settings = new KRWin32Font;
    settings->faceName = KRString("Tahoma");
    settings->size = 14;
    settings->font = CreateFontA(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
    auto* font = new KRWin32FontObject(settings);
    font->AddRef();
    {
        Case small;
        Case large;
        if (!small.Build(2000, font, 0) || !large.Build(10000, font, 1)) {
            std::printf("could not build the editors\n");
            return 1;
        }
        double best[5] = {1e30, 1e30, 1e30, 1e30, 1e30};
        std::vector<double> keyRatios;
        std::vector<double> layoutRatios;
        for (int round = 0; round < kRounds; round++) {
            const double layoutSmall = small.Layout();
            const double layoutLarge = large.Layout();
            const double keySmall = small.Keystroke();
            const double keyLarge = large.Keystroke();
            const double measure = MeasureEach(large.window.GetHandle(), font, large.editor->GetData()->text);
            const double times[5] = {layoutSmall, layoutLarge, keySmall, keyLarge, measure};
            for (int i = 0; i < 5; i++)
                best[i] = std::min(best[i], times[i]);
            keyRatios.push_back(keyLarge / keySmall);
            layoutRatios.push_back(layoutLarge / measure);
        }
        std::printf("UpdateLayout     2,000 chars %9.3f ms\n", best[0] * 1e3);
        std::printf("UpdateLayout    10,000 chars %9.3f ms\n", best[1] * 1e3);
        std::printf("keystroke        2,000 chars %9.3f ms\n", best[2] * 1e3);
        std::printf("keystroke       10,000 chars %9.3f ms\n", best[3] * 1e3);
        std::printf("measure each    10,000 chars %9.3f ms\n", best[4] * 1e3);
        std::printf("keystroke 10,000 / 2,000:        best %.2f  median %.2f  (goal <= 6)\n",
                    *std::min_element(keyRatios.begin(), keyRatios.end()), Median(keyRatios));
        std::printf("UpdateLayout 10,000 / measuring: best %.5f  median %.5f  (goal <= 0.25)\n",
                    *std::min_element(layoutRatios.begin(), layoutRatios.end()), Median(layoutRatios));
    }
    font->Release();
    GdiplusShutdown(token);
    return 0;
}
