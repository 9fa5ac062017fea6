// Typing into the in-canvas text editor: one font, lines of 80 characters, over a 32-bit frame
// buffer whose owner keeps the drawing (as a frame buffer does). Cases, interleaved over the rounds:
// laying out 10,000 characters; one character typed (hook, layout, redraw) at the end of a
// 10,000-character text and in the middle of one of its lines; 100 characters typed one by one into
// an empty text. Each prints its best and median round against its goal. With --rows it runs an
// untimed round and then prints one "ROW case milliseconds" line per case of one round instead, for
// tools/bench.sh to set beside the outside reference.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32Font.h"
#include "foundation/ui/KRWin32Ime.h"
#include "foundation/ui/KRWin32Window.h"

#include "BenchClock.h"

using namespace Gdiplus;

namespace {

constexpr int kRounds = 9;
constexpr int kLineLength = 80;
constexpr int kTyped = 100;
// Tall enough for every line of 10,000 characters, so that each keystroke draws what it changes.
constexpr int kTargetHeight = 2400;

// The owner of a frame buffer: it keeps what the editor drew until the next redraw, or does not
// and has the editor redraw the whole text each time.
class KeepingWindow : public KRWin32Window {
public:
    KeepingWindow() : KRWin32Window(GetModuleHandleW(nullptr)) {}
    int64_t OnImeRequest(int code, int64_t, int64_t, int64_t, int64_t) override
    {
        // It draws nothing of its own, so the editor may move what it drew.
        return (code == KRWin32Ime::kRequestKeepsDrawing || code == KRWin32Ime::kRequestMove) && keeps ? 1 : 0;
    }
    bool keeps = true;
};

// One editing set-up: an owner window, a target and an editor holding n characters.
struct Case {
    KeepingWindow window;
    KRWin32DIB32 target;
    KRWin32Ime* editor = nullptr;
    KRWin32FontObject* font = nullptr;

    bool Build(int n, KRWin32FontObject* f, int index, bool keeps = true)
    {
        font = f;
        window.keeps = keeps;
        KRWin32WindowCreateInfo info;
        wchar_t name[32];
        wsprintfW(name, L"BenchTextLayout%d", index);
        info.className = KRWideString(name);
        info.style = WS_POPUP;
        info.showCommand = SW_HIDE;
        info.rect = RECT{0, 0, 1024, 768};
        if (!window.CreateAndShow(&info) || !target.Create(1024, kTargetHeight))
            return false;
        target.Clear(0xFFFFFFFFu);
        editor = new KRWin32Ime(&window, &target);
        KRWin32ImeData& data = *editor->GetData();
        KRWideString text;
        if (n > 0) {
            wchar_t* units = text.GetBuffer(n);
            for (int i = 0; i < n; i++)
                units[i] = (i + 1) % (kLineLength + 1) == 0 ? L'\r' : static_cast<wchar_t>(L'!' + (i * 7) % 94);
            data.text = text;
            KRWin32ImeStatus style;
            style.SetFont(font);
            data.styles.InsertAt(0, style, n);
        }
        data.caret = n;
        editor->UpdateLayout();
        editor->BeginEdit();
        editor->Redraw(false, 0);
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
    // One character typed at the caret, then taken back untimed.
    double Keystroke(int caret)
    {
        editor->GetData()->caret = caret;
        const double start = BenchSeconds();
        SendMessageW(window.GetHandle(), WM_CHAR, L'x', 0);
        const double elapsed = BenchSeconds() - start;
        SendMessageW(window.GetHandle(), WM_KEYDOWN, VK_BACK, 0);
        return elapsed;
    }
    // Seconds per character of kTyped typed one by one at the end, then taken back untimed.
    double TypeLine()
    {
        const double start = BenchSeconds();
        for (int i = 0; i < kTyped; i++)
            SendMessageW(window.GetHandle(), WM_CHAR, static_cast<wchar_t>(L'a' + i % 26), 0);
        const double elapsed = BenchSeconds() - start;
        for (int i = 0; i < kTyped; i++)
            SendMessageW(window.GetHandle(), WM_KEYDOWN, VK_BACK, 0);
        return elapsed / kTyped;
    }
};

} // namespace

int main(int argc, char** argv)
{
    const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
    // With --rows an untimed round comes first, as the outside reference lays its text out once first.
    const int rounds = rows ? 2 : kRounds;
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
        Case large;
        Case empty;
        Case whole;
        if (!large.Build(10000, font, 0) || !empty.Build(0, font, 1) || !whole.Build(2000, font, 2, false)) {
            std::printf("could not build the editors\n");
            return 1;
        }
        // The middle of line 62: the rest of that line moves along.
        const int middle = 61 * (kLineLength + 1) + kLineLength / 2;
        const char* const names[5] = {"layout_10000", "type_end_10000", "type_mid_10000", "type_100",
                                      "type_end_2000_whole"};
        const double goals[5] = {16.0, 16.0, 16.0, 2.0, 16.0};
        BenchRounds times[5];
        for (int round = 0; round < rounds; round++) {
            const double ms[5] = {large.Layout() * 1e3, large.Keystroke(10000) * 1e3, large.Keystroke(middle) * 1e3,
                                  empty.TypeLine() * 1e3, whole.Keystroke(2000) * 1e3};
            for (int i = 0; i < 5; i++) {
                times[i].Add(ms[i]);
                if (rows && round == 1)
                    std::printf("ROW %s %.4f\n", names[i], ms[i]);
            }
        }
        if (!rows) {
            std::printf("textlayout: milliseconds over %d rounds, best / median (goal)\n", rounds);
            for (int i = 0; i < 5; i++) {
                const double best = *std::min_element(times[i].values.begin(), times[i].values.end());
                std::printf("  %-16s %9.3f / %9.3f ms  (goal <= %.0f ms)%s\n", names[i], best, times[i].Median(),
                            goals[i], times[i].Median() <= goals[i] ? "" : "  over goal");
            }
        }
    }
    font->Release();
    GdiplusShutdown(token);
    return 0;
}
