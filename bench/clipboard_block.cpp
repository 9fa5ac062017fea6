// Writing the clipboard block: DocumentWindow::CutOrCopy (copy) of a 4096 x 4096 layer painted over the
// whole canvas, so that the block is one of 4096 x 4096 pixels (128 MB), without a selection and with a
// soft selection over the whole canvas, against memcpy of the same bytes into a block allocated alike
// (from the pixel heap, not cleared as the writer's is when one tile holds the rectangle, freed again).
// The copy is timed twice: claiming the real clipboard for a hidden window whose procedure is the
// frame's clipboard handling, and refused by the clipboard (another window holds it open), which leaves
// the block building alone. Cases are interleaved over several
// rounds; the ratios are the writer's time over the memcpy time of the same round, best (smallest) and
// median. Goals: at most 1.25 without the selection, at most 2 with it.
// Reading the block back: DocumentWindow::Paste of the unselected copy into the floating block, against
// memcpy of the same bytes into a block allocated as a floating block that copies is (the pixel heap,
// zeroed), timed in the same rounds; the floating image is dropped untimed after each paste. The kept
// copy is pasted, so the float shares its pixels and the paste's cost is the first preview. Goal: at
// most 1.25. Two shares of it are timed alone in the same rounds: the clipboard's block read
// (ClipboardCopy::Read) and a float of its own handed to the transform tool, which shows it
// (OpenPastedTransform).
// Last, once: what another window asking for the block costs (the frame's copy and the platform's), and
// the same block handed to the clipboard at once, the cost every copy paid before it was kept.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/commands/ClipboardBlock.h"
#include "app/document/ImageBlock.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "foundation/imaging/KRPixel64AlphaWeight.h"

#include "BenchDocument.h"

namespace {

constexpr int kSide = 4096;
constexpr int kRounds = 7;

// The frame with a hidden window of its own as the clipboard's owner.
class ClipboardBenchWindow : public MainWindow {
public:
    void Adopt(HWND window) { handle = window; }
};

// The owner window's procedure: the frame's clipboard messages go to the frame as its own window's do.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MainWindow* main = GetMainWindow();
    if (main && main->HandleClipboardMessage(hwnd, message, wParam))
        return 0;
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND CreateOwnerWindow()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Orvik2BenchClipboardOwner";
    RegisterClassW(&wc);
    return CreateWindowExW(0, wc.lpszClassName, L"clipboard owner", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                           wc.hInstance, nullptr);
}

// Per-round ratios with the smallest as the best: BenchRounds keeps the largest, so it is given inverses.
struct Ratio {
    BenchRounds inverse;
    double bestWriter = 1e9;
    void Add(double writer, double baseline)
    {
        inverse.Add(baseline / writer);
        bestWriter = std::min(bestWriter, writer);
    }
};

// The same bytes the writer puts into its block (header, edges, pixels), into a block allocated alike.
double MemcpyBlock(const KRPixel64* pixels, size_t count)
{
    const double t0 = BenchSeconds();
    const size_t bytes = 24 + count * sizeof(KRPixel64);
    auto* data = static_cast<uint8_t*>(AllocPixelMemoryUncleared(bytes));
    if (data) {
        const uint32_t header[6] = {1, uint32_t(bytes - 8), 0, 0, kSide, kSide};
        std::memcpy(data, header, sizeof(header));
        std::memcpy(data + 24, pixels, count * sizeof(KRPixel64));
        BenchKeep(data);
        FreePixelMemory(data);
    }
    return BenchSeconds() - t0;
}

// The clipboard's block under the format copied out by a window that does not own it; false when
// there is none.
bool AskFor(HWND window, UINT format)
{
    if (!OpenClipboard(window))
        return false;
    HANDLE data = GetClipboardData(format);
    const bool got = data && GlobalSize(data) > 0;
    CloseClipboard();
    return got;
}

// The same pixel bytes the paste puts into its floating block, into a block from the same heap.
double MemcpyFloating(const KRPixel64* pixels, size_t count)
{
    const double t0 = BenchSeconds();
    auto* block = static_cast<KRPixel64*>(AllocPixelMemory(count * sizeof(KRPixel64)));
    if (block) {
        std::memcpy(block, pixels, count * sizeof(KRPixel64));
        BenchKeep(block);
        FreePixelMemory(block);
    }
    return BenchSeconds() - t0;
}

} // namespace

int main()
{
    ClipboardBenchWindow main;
    MainHeap heap{0};
    main.heap = &heap;
    main.memoryLimitMB = 1 << 20;
    theMainWindow = &main;
    HWND owner = CreateOwnerWindow();
    HWND other = CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    main.Adopt(owner);
    main.clipboardFormat = RegisterClipboardFormatA("orvik2 clipboard data");
    {
        DocumentWindow document;
        if (!GiveBenchImage(document, kSide, "clipboard_block"))
            return 1;
        document.offscreen = 1;
        uint64_t state = 0x9E3779B97F4A7C15ull;
        auto* layer = new LayerObjectDraw(&document, "layer", kSide, kSide);
        layer->GetBlock(VMRect(0, 0, kSide, kSide));
        layer->ClearRect(VMRect(0, 0, kSide, kSide), 0xFF808080);
        PaintBenchLayer(layer, kSide, 40, state);
        layer->AddRef();
        document.layers.Add(layer);
        document.currentLayer = 0;
        const KRPixel64* pixels = layer->GetTile(0)->pixels;
        const size_t count = size_t(kSide) * kSide;

        // A soft selection over the whole canvas: every byte from 1 to 255, 255 over a third of it.
        std::vector<uint8_t> soft(count);
        for (size_t i = 0; i < count; i++)
            soft[i] = uint8_t(i % 3 == 0 ? 255 : 1 + BenchNext(state) % 255);

        Ratio ratios[2][2]; // [selection][the clipboard claimed]
        // The copy's steps timed alone in the same rounds, each over a memcpy of that round: the content bounds,
        // the block's allocation, the copy out of the tiles, and the selection's weighting as a pass of its own
        // over the whole block (the writer weights each row on its way out of the tiles).
        Ratio steps[4];
        // Untimed: the first blocks of the size come as fresh pages, a fault each on first touch (over a second
        // for 128 MB under Wine), after which the heap reuses them. The kept copy and one spare block are made
        // here, so that the first round measures what every later one does.
        document.CutOrCopy(-1, -1, false, false);
        MemcpyBlock(pixels, count);
        Ratio reads;
        Ratio fetches;  // the clipboard's bytes read alone, the first step of every paste
        Ratio openings; // the float handed to the transform tool, the last
        int failures = 0;
        for (int round = 0; round < kRounds; round++) {
            {
                const double base = MemcpyBlock(pixels, count);
                double t = BenchSeconds();
                VMRect bounds;
                layer->GetBounds(bounds, false, false);
                steps[0].Add(BenchSeconds() - t, base);
                t = BenchSeconds();
                auto* block = static_cast<uint8_t*>(AllocPixelMemoryUncleared(24 + count * sizeof(KRPixel64)));
                steps[1].Add(BenchSeconds() - t, base);
                if (block) {
                    auto* copied = reinterpret_cast<KRPixel64*>(block + 24);
                    t = BenchSeconds();
                    layer->CopyPixels(copied, bounds, bounds);
                    steps[2].Add(BenchSeconds() - t, base);
                    t = BenchSeconds();
                    for (int y = 0; y < kSide; y++)
                        KRPixel64WeightAlpha(copied + size_t(y) * kSide, copied + size_t(y) * kSide,
                                             soft.data() + size_t(y) * kSide, kSide);
                    steps[3].Add(BenchSeconds() - t, base);
                    BenchKeep(block);
                    FreePixelMemory(block);
                }
            }
            for (int selected = 0; selected < 2; selected++) {
                if (selected)
                    document.SetSelectionMask(soft.data(), VMRect(0, 0, kSide, kSide), false);
                else
                    document.ClearSelectionMask(false);
                for (int handed = 1; handed >= 0; handed--) {
                    if (!handed)
                        OpenClipboard(other);
                    const double t0 = BenchSeconds();
                    const int result = document.CutOrCopy(-1, -1, false, false);
                    const double writer = BenchSeconds() - t0;
                    if (!handed)
                        CloseClipboard();
                    failures += result != (handed ? 0 : 5);
                    ratios[selected][handed].Add(writer, MemcpyBlock(pixels, count));
                }
                if (!selected) {
                    // The clipboard now holds the unselected copy: the refused copy left it there.
                    const double t0 = BenchSeconds();
                    const int result = document.Paste();
                    const double reader = BenchSeconds() - t0;
                    failures += result != 0 || !document.floatingImage;
                    document.CancelTransform(false);
                    reads.Add(reader, MemcpyFloating(pixels, count));
                    const double t1 = BenchSeconds();
                    {
                        ClipboardCopy copy;
                        failures += !copy.Read(main);
                    }
                    const double fetch = BenchSeconds() - t1;
                    fetches.Add(fetch, MemcpyFloating(pixels, count));
                    // The rest of the paste: the float handed to the transform tool, which shows it.
                    auto* image = new ImageBlock(VMRect(0, 0, kSide, kSide));
                    std::memcpy(image->pixels, pixels, count * sizeof(KRPixel64));
                    const double t2 = BenchSeconds();
                    document.OpenPastedTransform(image, false);
                    const double opening = BenchSeconds() - t2;
                    document.CancelTransform(false);
                    openings.Add(opening, MemcpyFloating(pixels, count));
                }
            }
        }
        if (failures)
            std::printf("clipboard_block: %d copies gave an unexpected result\n", failures);
        std::printf("Clipboard block of %d x %d pixels (%zu MB) written by CutOrCopy against memcpy into a block "
                    "allocated alike, %d rounds\n",
                    kSide, kSide, count * sizeof(KRPixel64) >> 20, kRounds);
        const char* selections[2] = {"no selection", "soft selection"};
        const char* goals[2] = {"goal <= 1.25", "goal <= 2"};
        const char* roads[2] = {"block built, clipboard refused", "kept, the clipboard claimed"};
        for (int selected = 0; selected < 2; selected++) {
            for (int handed = 0; handed < 2; handed++) {
                const Ratio& r = ratios[selected][handed];
                std::printf("  %-15s %-31s %8.1f ms  ratio best %.3f median %.3f (%s)\n", selections[selected],
                            roads[handed], r.bestWriter * 1e3, 1.0 / r.inverse.Best(), 1.0 / r.inverse.Median(),
                            goals[selected]);
            }
            if (selected == 0) {
                const char* names[4] = {"of it: the content bounds", "of it: the block allocated",
                                        "of it: the copy out of the tiles", "of it: weighting, a pass alone"};
                for (int i = 0; i < 4; i++)
                    std::printf("  %-15s %-31s %8.1f ms  ratio best %.3f median %.3f (its share of the copy)\n", "",
                                names[i], steps[i].bestWriter * 1e3, 1.0 / steps[i].inverse.Best(),
                                1.0 / steps[i].inverse.Median());
            }
        }
        std::printf("  %-15s %-31s %8.1f ms  ratio best %.3f median %.3f (goal <= 1.25)\n", selections[0],
                    "read by Paste into the float", reads.bestWriter * 1e3, 1.0 / reads.inverse.Best(),
                    1.0 / reads.inverse.Median());
        std::printf("  %-15s %-31s %8.1f ms  ratio best %.3f median %.3f (its share of the paste)\n", "",
                    "of it: the clipboard's block read", fetches.bestWriter * 1e3, 1.0 / fetches.inverse.Best(),
                    1.0 / fetches.inverse.Median());
        std::printf("  %-15s %-31s %8.1f ms  ratio best %.3f median %.3f (its share of the paste)\n", "",
                    "of it: the transform opened", openings.bestWriter * 1e3, 1.0 / openings.inverse.Best(),
                    1.0 / openings.inverse.Median());

        // The last copy asked for by another window, then handed to the clipboard at once.
        const double t3 = BenchSeconds();
        const bool rendered = AskFor(other, main.clipboardFormat);
        const double render = BenchSeconds() - t3;
        double handed = 0;
        bool placed = false;
        if (auto* block = static_cast<uint8_t*>(AllocPixelMemory(24 + count * sizeof(KRPixel64)))) {
            const uint32_t header[6] = {1, uint32_t(16 + count * sizeof(KRPixel64)), 0, 0, kSide, kSide};
            std::memcpy(block, header, sizeof(header));
            std::memcpy(block + 24, pixels, count * sizeof(KRPixel64));
            HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, 24 + count * sizeof(KRPixel64));
            if (void* to = copy ? GlobalLock(copy) : nullptr) {
                std::memcpy(to, block, 24 + count * sizeof(KRPixel64));
                GlobalUnlock(copy);
                const double t4 = BenchSeconds();
                if (OpenClipboard(other)) {
                    EmptyClipboard();
                    placed = SetClipboardData(main.clipboardFormat, copy) != nullptr;
                    CloseClipboard();
                }
                handed = BenchSeconds() - t4;
            }
            if (copy && !placed)
                GlobalFree(copy);
            FreePixelMemory(block);
        }
        std::printf("  once: the kept block asked for by another window %8.1f ms%s; the same block handed to the "
                    "clipboard at once %8.1f ms%s\n",
                    render * 1e3, rendered ? "" : " (failed)", handed * 1e3, placed ? "" : " (failed)");
        document.ClearDocument();
    }
    main.DropKeptClipboard();
    main.Adopt(nullptr);
    DestroyWindow(other);
    DestroyWindow(owner);
    theMainWindow = nullptr;
    main.heap = nullptr;
    return 0;
}
