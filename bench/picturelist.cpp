// Picture-list redraw: a 400 x 800 list of 200 cells of 58 x 70, each filling a swatch, drawn whole
// (DrawCells and DrawHeader) against Clear of the same frame buffer, and a 256 x 256 HSV picker's Draw.
// Each round runs every case once, interleaved; the figures are the best of the rounds, and the goal
// (a full redraw within 3 x Clear: the visible cells cost about one pass over the buffer, the hidden
// rows almost nothing) is checked on the best and the median of the per-round ratios.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/imaging/KRWin32DIB32.h"
#include "foundation/ui/KRWin32DialogDIBItem.h"
#include "foundation/ui/KRWin32DialogWindow.h"
#include "foundation/ui/KRWin32PictureList.h"

#include "BenchClock.h"

namespace {

constexpr int kRounds = 9;
constexpr int kRepeats = 50;
constexpr int kListId = 100;
constexpr int kPickerId = 101;

// A cell as the brush and texture lists draw theirs: a swatch inside the list's frame.
class SwatchCell : public KRWin32PictureListItem {
public:
    explicit SwatchCell(uint32_t color) : color(color) {}
    void DrawCell(KRWin32DialogItemPictureList*, KRWin32DIB32* frameBuffer, int x, int y, int width, int height,
                  int) override
    {
        frameBuffer->FillRect(x + 6, y + 6, width - 12, height - 12, color);
    }
    uint32_t color;
};

template <class Body>
double Time(Body&& body)
{
    const double t0 = BenchSeconds();
    for (int i = 0; i < kRepeats; i++)
        body();
    return (BenchSeconds() - t0) / kRepeats;
}

struct Series {
    std::vector<double> values;
    double Min() const { return *std::min_element(values.begin(), values.end()); }
    double Median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

HWND MakeControl(HWND parent, int id, int width, int height)
{
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | SS_OWNERDRAW, 0, 0, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

} // namespace

int main()
{
    // The items need a dialog holding controls with their ids; a plain window serves, since they
    // are found with GetDlgItem. The owner object is never created: nothing is notified here.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 700, 900, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (!parent || !MakeControl(parent, kListId, 400, 800) || !MakeControl(parent, kPickerId, 256, 256)) {
        std::printf("cannot create the controls\n");
        return 1;
    }
    KRWin32DialogWindow owner(GetModuleHandleW(nullptr));
    auto* list = new KRWin32DialogItemPictureList(kListId, 58, 70, 0x14, 0x30);
    for (int i = 0; i < 200; i++)
        list->items.Add(new SwatchCell(0xFF000000u | (uint32_t(i) * 0x010307u)));
    auto* picker = new KRWin32DialogItemHSVColorPicker(kPickerId, 200, 128, 200);
    if (!list->OnInitDialog(&owner, parent, nullptr) || !picker->OnInitDialog(&owner, parent, nullptr)) {
        std::printf("cannot bind the items\n");
        return 1;
    }
    std::printf("list %d x %d: %d columns, %d rows, content height %d\n", list->GetFrameWidth(),
                list->GetFrameHeight(), list->columns, list->rows, list->contentHeight);

    Series redraw, clear, hsv, ratio;
    for (int round = 0; round < kRounds; round++) {
        const double c = Time([&] { list->Clear(); });
        const double r = Time([&] {
            list->DrawCells();
            list->DrawHeader();
        });
        const double h = Time([&] { picker->Draw(); });
        clear.values.push_back(c);
        redraw.values.push_back(r);
        hsv.values.push_back(h);
        ratio.values.push_back(r / c);
    }
    std::printf("Clear of the list buffer:   best %8.1f us\n", clear.Min() * 1e6);
    std::printf("full redraw (200 cells):    best %8.1f us\n", redraw.Min() * 1e6);
    std::printf("HSV picker Draw 256 x 256:  best %8.1f us\n", hsv.Min() * 1e6);
    std::printf("redraw / Clear: best %.2f, median %.2f (goal <= 3): %s\n", ratio.Min(), ratio.Median(),
                ratio.Median() <= 3.0 ? "met" : "missed");

    list->OnDestroy();
    picker->OnDestroy();
    delete list;
    delete picker;
    DestroyWindow(parent);
    return 0;
}
