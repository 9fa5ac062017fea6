// Colour search throughput: the same-colour selection's and the fill tool's searches in build-only mode
// on two pictures, a 4000 x 3000 maze (1500 random walls two pixels thick, black on white) filled from
// (0, 0) and an open 4096 x 4096 white field, each held in one tile and in 256 x 256 tiles, at the exact
// colour and at a tolerance of 10 %, contiguous and not. Cases are interleaved over several rounds.
// The ceiling, measured in the same round, is a plain pass over the picture held as one plane: it reads
// every pixel by rows, applies the same premultiplied test and writes the mask byte, the work no search
// can avoid. Each case prints the filled Mpixel/s of its best round and the best and median of the
// per-round ratios of its filled Mpixel/s to the plain pass's Mpixel/s.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/canvas/DocumentWindow.h"
#include "app/document/ImageBlock.h"
#include "app/document/ImageBuffer.h"
#include "app/document/LayerObjectDraw.h"
#include "app/shell/MainHeap.h"
#include "app/shell/MainWindow.h"

#include "BenchDocument.h"

namespace {

constexpr int kRounds = 5;
constexpr int kTile = 256;
constexpr KRPixel64 kWhite = {0xFF00, 0xFF00, 0xFF00, 0xFF00};
constexpr KRPixel64 kBlack = {0, 0, 0, 0xFF00};

struct Picture {
    const char* name;
    int width, height;
    double contiguousGoal;
    std::vector<KRPixel64> pixels;
    DocumentWindow* document = nullptr;
};

uint32_t NextRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

void DrawMaze(Picture& p)
{
    p.pixels.assign(size_t(p.width) * p.height, kWhite);
    uint32_t state = 36;
    for (int wall = 0; wall < 1500; wall++) {
        const bool across = NextRandom(state) & 1;
        const int length = 40 + int(NextRandom(state) % 900);
        const int x0 = int(NextRandom(state) % p.width), y0 = int(NextRandom(state) % p.height);
        const int x1 = std::min(p.width, across ? x0 + length : x0 + 2);
        const int y1 = std::min(p.height, across ? y0 + 2 : y0 + length);
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                p.pixels[size_t(y) * p.width + x] = kBlack;
    }
    p.pixels[0] = kWhite;
}

// Layer 0 holds the picture in one tile, layer 1 in 256 x 256 tiles.
bool BuildDocument(Picture& p)
{
    auto* d = new DocumentWindow();
    auto* buffer = new ImageBuffer();
    if (!buffer->Create(p.width, p.height)) {
        delete buffer;
        delete d;
        return false;
    }
    d->SetImageBuffer(buffer, false);
    for (int layer = 0; layer < 2; layer++) {
        auto* l = new LayerObjectDraw(d, "picture", p.width, p.height);
        l->AddRef();
        d->layers.Add(l);
        const int step = layer == 0 ? std::max(p.width, p.height) : kTile;
        for (int ty = 0; ty < p.height; ty += step) {
            for (int tx = 0; tx < p.width; tx += step) {
                const VMRect r(tx, ty, std::min(tx + step, p.width), std::min(ty + step, p.height));
                const int index = l->GetBlock(r);
                if (index < 0)
                    return false;
                ImageBlock* tile = l->GetTile(index);
                for (int y = r.top; y < r.bottom; y++)
                    std::memcpy(tile->pixels + size_t(y - r.top) * r.GetWidth(),
                                &p.pixels[size_t(y) * p.width + r.left], size_t(r.GetWidth()) * sizeof(KRPixel64));
            }
        }
    }
    d->currentLayer = 0;
    p.document = d;
    return true;
}

// The plain pass: every pixel read by rows, premultiplied and compared with the reference, one mask
// byte written. Returns the number of similar pixels.
int64_t PlainPass(const Picture& p, uint8_t* mask, int tolerance)
{
    const KRPixel64 s = p.pixels[0];
    const int r = int(uint32_t(s.a) * s.r / 65280u), g = int(uint32_t(s.a) * s.g / 65280u),
              b = int(uint32_t(s.a) * s.b / 65280u);
    const bool transparent = s.a == 0;
    int64_t count = 0;
    for (int y = 0; y < p.height; y++) {
        const KRPixel64* row = &p.pixels[size_t(y) * p.width];
        uint8_t* out = mask + size_t(y) * p.width;
        for (int x = 0; x < p.width; x++) {
            const KRPixel64 q = row[x];
            const uint32_t a = q.a;
            const bool similar = (q.a == 0) == transparent && std::abs(int(a * q.r / 65280u) - r) <= tolerance &&
                                 std::abs(int(a * q.g / 65280u) - g) <= tolerance &&
                                 std::abs(int(a * q.b / 65280u) - b) <= tolerance;
            out[x] = similar ? 255 : 0;
            count += similar;
        }
    }
    return count;
}

int64_t CountMarked(DocumentWindow& d)
{
    const uint8_t* work = d.selectionMask + d.maskPlaneSize;
    const VMRect& e = d.workMaskExtent;
    int64_t count = 0;
    for (int y = e.top; y < e.bottom; y++)
        for (int x = e.left; x < e.right; x++)
            count += work[size_t(y) * d.width + x] != 0;
    return count;
}

} // namespace

int main()
{
    BenchMainWindow bench;
    Picture pictures[2] = {{"maze 4000 x 3000", 4000, 3000, 1.0 / 3.0, {}}, {"open 4096 x 4096", 4096, 4096, 0.5, {}}};
    DrawMaze(pictures[0]);
    pictures[1].pixels.assign(size_t(4096) * 4096, kWhite);
    for (Picture& p : pictures) {
        if (!BuildDocument(p)) {
            std::printf("flood_fill: no memory for the %s document\n", p.name);
            return 1;
        }
    }
    const int tolerances[2] = {0, 10 * 65280 / 100};
    // [picture][tolerance]: the plain pass; [picture][tiling][tolerance][contiguous]: the searches.
    double plainBest[2][2];
    double searchBest[2][2][2][2];
    BenchRounds ratios[2][2][2][2];
    int64_t filled[2][2][2][2] = {};
    int64_t plainCount[2][2] = {};
    bool agree = true;
    for (auto& a : plainBest)
        std::fill(a, a + 2, 0.0);
    for (auto& a : searchBest)
        for (auto& b : a)
            for (auto& c : b)
                std::fill(c, c + 2, 0.0);
    for (int round = 0; round < kRounds; round++) {
        for (int pi = 0; pi < 2; pi++) {
            Picture& p = pictures[pi];
            DocumentWindow& d = *p.document;
            std::vector<uint8_t> mask(size_t(p.width) * p.height);
            TabletStatus start;
            start.position = VMPoint(0, 0);
            for (int ti = 0; ti < 2; ti++) {
                double t0 = BenchSeconds();
                plainCount[pi][ti] = PlainPass(p, mask.data(), tolerances[ti]);
                const double plainTime = BenchSeconds() - t0;
                BenchKeep(mask.data());
                const double plainRate = double(p.width) * p.height / plainTime / 1e6;
                plainBest[pi][ti] = std::max(plainBest[pi][ti], plainRate);
                for (int tiling = 0; tiling < 2; tiling++) {
                    for (int contiguous = 0; contiguous < 2; contiguous++) {
                        t0 = BenchSeconds();
                        const int result =
                            contiguous ? d.FloodSimilarColor(tiling, -1, start, tolerances[ti], false, false, 0, 3, nullptr)
                                       : d.MarkSimilarColor(tiling, -1, start, nullptr, tolerances[ti], false, false, 0, 3,
                                                            nullptr);
                        const double time = BenchSeconds() - t0;
                        BenchKeep(d.selectionMask);
                        if (result != 0)
                            agree = false;
                        const int64_t count = CountMarked(d);
                        filled[pi][tiling][ti][contiguous] = count;
                        if (!contiguous && count != plainCount[pi][ti])
                            agree = false;
                        if (tiling == 1 && count != filled[pi][0][ti][contiguous])
                            agree = false;
                        const double rate = double(count) / time / 1e6;
                        searchBest[pi][tiling][ti][contiguous] = std::max(searchBest[pi][tiling][ti][contiguous], rate);
                        ratios[pi][tiling][ti][contiguous].Add(rate / plainRate);
                    }
                }
            }
        }
    }
    std::printf("flood_fill: filled Mpixel/s (best of %d rounds); ratio to the plain pass, best / median\n", kRounds);
    for (int pi = 0; pi < 2; pi++) {
        for (int ti = 0; ti < 2; ti++) {
            std::printf("%s, tolerance %s: plain pass %.0f Mpixel/s (%lld similar)\n", pictures[pi].name,
                        ti ? "10 %" : "0", plainBest[pi][ti], (long long)plainCount[pi][ti]);
            for (int tiling = 0; tiling < 2; tiling++) {
                for (int contiguous = 1; contiguous >= 0; contiguous--) {
                    const BenchRounds& r = ratios[pi][tiling][ti][contiguous];
                    const double goal = contiguous ? pictures[pi].contiguousGoal : 0.9;
                    std::printf("  %-9s %-14s %7.0f Mpixel/s  %lld filled  ratio %.2f / %.2f  (goal %.2f)%s\n",
                                tiling ? "256 tiles" : "one tile", contiguous ? "contiguous" : "non-contiguous",
                                searchBest[pi][tiling][ti][contiguous],
                                (long long)filled[pi][tiling][ti][contiguous], r.Best(), r.Median(), goal,
                                r.Median() >= goal ? "" : "  below goal");
                }
            }
        }
    }
    if (!agree)
        std::printf("flood_fill: a search disagreed with the plain pass\n");
    for (Picture& p : pictures)
        delete p.document;
    return agree ? 0 : 1;
}
