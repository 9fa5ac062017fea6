// Colour search throughput: the same-colour selection's and the fill tool's searches in build-only mode
// on two pictures, a 4000 x 3000 maze (1500 random walls two pixels thick, black on white) filled from
// (0, 0) and an open 4096 x 4096 white field, each held in one tile and in 256 x 256 tiles, at the exact
// colour and at a tolerance of 10 %, contiguous and not. Cases are interleaved over several rounds.
// The ceiling, measured in the same round, is a pass over the picture held as one plane that moves the
// same bytes as any search must: it reads every pixel once, compares it with the start pixel and
// writes one mask byte. Each case prints the filled Mpixel/s of its best round and the best and median
// of the per-round ratios of its filled Mpixel/s to the pass's Mpixel/s (goal: at least 0.5). The
// premultiplied test the searches apply is checked against a plain loop over the same picture. With
// --rows it runs one round after an untimed one and prints one "ROW case Mpixel/s" line per case and
// per pass, for tools/bench.sh to set the contiguous exact fills beside the outside flood fill.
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
#include "BenchPictures.h"

namespace {

constexpr int kRounds = 5;
constexpr int kTile = 256;
constexpr double kGoal = 0.5;

struct Picture {
    const char* name;
    int width, height;
    std::vector<KRPixel64> pixels;
    DocumentWindow* document = nullptr;
};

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

// The pass no search can beat: every pixel read once by rows and compared with the start pixel, one
// mask byte written. Returns the number of equal pixels.
int64_t EqualPass(const Picture& p, uint8_t* mask)
{
    uint64_t start;
    std::memcpy(&start, &p.pixels[0], sizeof start);
    const size_t n = size_t(p.width) * p.height;
    const auto* pixels = reinterpret_cast<const uint64_t*>(p.pixels.data());
    int64_t count = 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t equal = pixels[i] == start ? 255 : 0;
        mask[i] = equal;
        count += equal & 1;
    }
    return count;
}

// The plain test: every pixel read by rows, premultiplied and compared with the reference, one mask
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

int main(int argc, char** argv)
{
    const bool rows = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
    static_assert(sizeof(BenchPixel) == sizeof(KRPixel64), "the pictures' pixels are the canvas's");
    BenchMainWindow bench;
    Picture pictures[2];
    for (int pi = 0; pi < 2; pi++) {
        Picture& p = pictures[pi];
        p.name = kBenchFillPictures[pi].name;
        p.width = kBenchFillPictures[pi].width;
        p.height = kBenchFillPictures[pi].height;
        const std::vector<BenchPixel> pixels = BenchFillPixels(pi);
        p.pixels.resize(pixels.size());
        std::memcpy(p.pixels.data(), pixels.data(), pixels.size() * sizeof(KRPixel64));
        if (!BuildDocument(p)) {
            std::printf("flood_fill: no memory for the %s document\n", p.name);
            return 1;
        }
    }
    const int tolerances[2] = {0, 10 * 65280 / 100};
    const char* const tilingNames[2] = {"one", "tiles"};
    const char* const toleranceNames[2] = {"exact", "tol10"};
    const char* const searchNames[2] = {"anywhere", "contiguous"};
    // [picture]: the equal pass; [picture][tiling][tolerance][contiguous]: the searches.
    double passBest[2] = {0.0, 0.0};
    double searchBest[2][2][2][2] = {};
    BenchRounds ratios[2][2][2][2];
    int64_t filled[2][2][2][2] = {};
    int64_t plainCount[2][2] = {};
    bool agree = true;
    for (int pi = 0; pi < 2; pi++) {
        std::vector<uint8_t> mask(size_t(pictures[pi].width) * pictures[pi].height);
        for (int ti = 0; ti < 2; ti++)
            plainCount[pi][ti] = PlainPass(pictures[pi], mask.data(), tolerances[ti]);
    }
    // With --rows an untimed round comes first, so that both programs' figures are of warm memory.
    const int rounds = rows ? 2 : kRounds;
    for (int round = 0; round < rounds; round++) {
        const bool print = rows && round == 1;
        for (int pi = 0; pi < 2; pi++) {
            Picture& p = pictures[pi];
            DocumentWindow& d = *p.document;
            std::vector<uint8_t> mask(size_t(p.width) * p.height);
            TabletStatus start;
            start.position = VMPoint(0, 0);
            double t0 = BenchSeconds();
            const int64_t equalCount = EqualPass(p, mask.data());
            const double passTime = BenchSeconds() - t0;
            BenchKeep(mask.data());
            if (equalCount != plainCount[pi][0])
                agree = false;
            const double passRate = double(p.width) * p.height / passTime / 1e6;
            passBest[pi] = std::max(passBest[pi], passRate);
            if (print)
                std::printf("ROW %s_pass %.1f\n", p.name, passRate);
            for (int ti = 0; ti < 2; ti++) {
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
                        ratios[pi][tiling][ti][contiguous].Add(rate / passRate);
                        if (print)
                            std::printf("ROW %s_%s_%s_%s %.1f\n", p.name, tilingNames[tiling], searchNames[contiguous],
                                        toleranceNames[ti], rate);
                    }
                }
            }
        }
    }
    if (!rows) {
        std::printf("flood_fill: filled Mpixel/s (best of %d rounds); ratio to the equal pass, best / median\n",
                    kRounds);
        for (int pi = 0; pi < 2; pi++) {
            std::printf("%s %d x %d: equal pass %.0f Mpixel/s\n", pictures[pi].name, pictures[pi].width,
                        pictures[pi].height, passBest[pi]);
            for (int ti = 0; ti < 2; ti++) {
                std::printf("  tolerance %s (%lld similar)\n", ti ? "10 %" : "0", (long long)plainCount[pi][ti]);
                for (int tiling = 0; tiling < 2; tiling++) {
                    for (int contiguous = 1; contiguous >= 0; contiguous--) {
                        const BenchRounds& r = ratios[pi][tiling][ti][contiguous];
                        std::printf("    %-9s %-14s %7.0f Mpixel/s  %lld filled  ratio %.2f / %.2f  (goal %.2f)%s\n",
                                    tiling ? "256 tiles" : "one tile", contiguous ? "contiguous" : "non-contiguous",
                                    searchBest[pi][tiling][ti][contiguous],
                                    (long long)filled[pi][tiling][ti][contiguous], r.Best(), r.Median(), kGoal,
                                    r.Median() >= kGoal ? "" : "  below goal");
                    }
                }
            }
        }
    }
    if (!agree)
        std::printf("flood_fill: a search disagreed with the plain test\n");
    for (Picture& p : pictures)
        delete p.document;
    return agree ? 0 : 1;
}
