/*
 * Reduces a picture to a palette of at most 256 colours and maps its pixels to it. BuildPalette
 * keeps the exact colours when they fit; otherwise it cuts the colour space into boxes, averages
 * them and drops surplus entries. It ends with BuildLookup, which sets the alpha kind and the
 * candidate grid that FindNearest reads, so entries changed by hand need BuildLookup again. Remap
 * then finds an entry for each pixel, with or without dither, and writes the indices.
 * BuildPaletteStepwise alternates the two until few enough colours remain.
 */
#pragma once

// A plain colour reduction that follows the written rules step by step, with the linear searches
// they describe, for comparison with the fast one. Slow on purpose; only tests and benchmarks use it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace reference {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows from the top
};

// Channels in the order blue, green, red, alpha.
struct Entry {
    int c[4] = {0, 0, 0, 0};
    uint32_t pixelCount = 0;
    // Index of the closest remaining entry while surplus colours are dropped; -1 asks for a new
    // search.
    int nearest = -1;
    int nearestDistance = 0;
    int greyDistance = 0;
    uint32_t Color() const
    {
        return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
    }
};

struct Palette {
    std::vector<Entry> entries;
    // 0 when the entries are all opaque, -1 when the alphas are just 0 and 255 with at least one
    // 0, 1 when some alpha lies between.
    int alphaKind = 0;
    bool hasGrid = false;
    std::vector<uint8_t> gridIndices; // 4096 cells of 256
    std::vector<uint32_t> gridCounts;
    // How many entries at the start of each list lie in the cell itself. Needed while neighbours
    // are being added, so that entries a cell has borrowed are not borrowed again from it.
    std::vector<uint32_t> ownCounts;
};

struct Indexed {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> indices; // width per row, no padding
};

// A treatment above 0 keeps alpha and folds fully transparent pixels into 0, so they count as one
// colour; 0 clears alpha; below 0 sets it to 255. Thus 0x00FF0000 becomes 0, 0x00FF0000 or
// 0xFFFF0000.
inline void ReadPixel(uint32_t p, int treatment, int v[4])
{
    v[0] = int(p & 0xFF);
    v[1] = int((p >> 8) & 0xFF);
    v[2] = int((p >> 16) & 0xFF);
    v[3] = int(p >> 24);
    if (treatment > 0) {
        if (v[3] == 0)
            v[0] = v[1] = v[2] = 0;
    } else if (treatment == 0) {
        v[3] = 0;
    } else {
        v[3] = 255;
    }
}

inline uint32_t Pack(const int v[4])
{
    return uint32_t(v[0]) | uint32_t(v[1]) << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
}

// A negative code is a number of colours, capped at 256; 0 to 8 is a bit depth. So -20 gives 20
// colours at depth 8, and 4 gives 16 at depth 4. The sign is changed in 64 bits because the
// smallest int has no positive counterpart.
inline bool ColoursOfCode(int countCode, int* n, int* depth)
{
    if (countCode < 0) {
        long long c = -(long long)countCode;
        *n = c > 256 ? 256 : int(c);
        *depth = *n <= 16 ? 4 : 8;
        return true;
    }
    if (countCode > 8)
        return false;
    *n = 1 << countCode;
    *depth = countCode;
    return true;
}

// ---- lookup ----

inline int Cell(int b, int g, int r, int a)
{
    // Three top bits per channel make 4096 cells. Blue 200, green 100, red 50 and alpha 255 give 7
    // * 512 + 1 * 64 + 3 * 8 + 6 = 3678.
    return (a >> 5) * 512 + (r >> 5) * 64 + (g >> 5) * 8 + (b >> 5);
}

inline void BuildLookup(Palette& p)
{
    p.hasGrid = false;
    p.gridIndices.clear();
    p.gridCounts.clear();
    p.ownCounts.clear();
    p.alphaKind = 0;
    bool one = false, zero = false;
    for (const Entry& e : p.entries) {
        if (e.c[3] != 0 && e.c[3] != 255) {
            one = true;
            break;
        }
        if (e.c[3] == 0)
            zero = true;
    }
    p.alphaKind = one ? 1 : zero ? -1 : 0;
    if (p.entries.size() <= 16)
        return;
    p.hasGrid = true;
    p.gridIndices.assign(4096 * 256, 0);
    p.gridCounts.assign(4096, 0);
    p.ownCounts.assign(4096, 0);
    for (size_t i = 0; i < p.entries.size(); i++) {
        const Entry& e = p.entries[i];
        int cell = Cell(e.c[0], e.c[1], e.c[2], e.c[3]);
        p.gridIndices[cell * 256 + p.gridCounts[cell]] = uint8_t(i);
        p.gridCounts[cell]++;
        p.ownCounts[cell]++;
    }
    // Adds the entries of nearby cells, widening the block until the list holds something. The
    // block is lopsided: for a channel at 3, radius 1 covers 2 and 3, radius 2 covers 1 to 4.
    // Radius 8 covers the whole grid, so the loop ends. A wider block is tried only while the list
    // is empty, so no entry is listed twice and 256 places per cell are enough.
    for (int c = 0; c < 4096; c++) {
        int xa = c / 512, xr = (c / 64) % 8, xg = (c / 8) % 8, xb = c % 8;
        for (int r = 1;; r++) {
            for (int a = std::max(xa - r, 0); a <= std::min(xa + r, 8) - 1; a++)
                for (int rd = std::max(xr - r, 0); rd <= std::min(xr + r, 8) - 1; rd++)
                    for (int g = std::max(xg - r, 0); g <= std::min(xg + r, 8) - 1; g++)
                        for (int b = std::max(xb - r, 0); b <= std::min(xb + r, 8) - 1; b++) {
                            int other = a * 512 + rd * 64 + g * 8 + b;
                            if (other == c)
                                continue;
                            for (uint32_t k = 0; k < p.ownCounts[other]; k++) {
                                p.gridIndices[c * 256 + p.gridCounts[c]] = p.gridIndices[other * 256 + k];
                                p.gridCounts[c]++;
                            }
                        }
            if (p.gridCounts[c] > 0)
                break;
        }
    }
}

inline int FindNearest(const Palette& p, int b, int g, int r, int a)
{
    // With a grid only the cell's candidates compete, so the result can differ from the closest
    // entry of the whole palette.
    const int cell = Cell(b, g, r, a);
    const int n = p.hasGrid ? int(p.gridCounts[cell]) : int(p.entries.size());
    int best = -1, bestD = 0, bestDA = 0, bestSum = 0;
    for (int k = 0; k < n; k++) {
        const int i = p.hasGrid ? p.gridIndices[cell * 256 + k] : k;
        const Entry& e = p.entries[i];
        int dA = std::abs(a - e.c[3]);
        int d = (b - e.c[0]) * (b - e.c[0]) + (g - e.c[1]) * (g - e.c[1]) + (r - e.c[2]) * (r - e.c[2]);
        if (p.alphaKind != 0)
            d += dA * dA;
        int sum = std::abs(b - e.c[0]) + std::abs(g - e.c[1]) + std::abs(r - e.c[2]) + dA;
        bool becomes = false;
        // With alphas of just 0 and 255 the alpha distance decides before colour. After that the
        // smaller squared distance wins, then the smaller plain sum: differences 3, 0, 0 and 2, 2,
        // 1 both square to 9, and the first wins with 3 against 5. On a full tie the earlier
        // candidate stays.
        if (best < 0) {
            becomes = true;
        } else if (p.alphaKind == -1 && dA < bestDA) {
            becomes = true;
        } else if (p.alphaKind == -1 && dA > bestDA) {
            becomes = false;
        } else if (d < bestD || (d == bestD && sum < bestSum)) {
            becomes = true;
        }
        if (becomes) {
            best = i;
            bestD = d;
            bestDA = dA;
            bestSum = sum;
            if (d == 0)
                break;
        }
    }
    return best;
}

// ---- boxes ----

struct Level {
    int v[4];
    uint32_t count;
};

struct Sub {
    int lo[4], hi[4];
    uint64_t sum[4];
    uint32_t count;
    uint32_t color;
};

// lo and hi are inclusive levels, the channel values shifted down; the fine fields use one bit
// more. Boxes are cut without overlap, so a pixel belongs to one box.
struct Box {
    int lo[4], hi[4];
    uint32_t count;
    uint32_t hist[4][256];
    // Channels given up for cutting until the minimum part size is lowered.
    bool aside[4];
    uint64_t sum[4];
    uint32_t sumCount;
    uint32_t color;
    int fineLo[4], fineHi[4];
    uint32_t fineHist[4][256];
    Sub sub[2];
};

inline bool InRanges(const int* lo, const int* hi, const int* v)
{
    for (int k = 0; k < 4; k++)
        if (v[k] < lo[k] || v[k] > hi[k])
            return false;
    return true;
}

// Recounts the pixels inside the box and shrinks its ranges to the levels in use. It must follow
// each change of lo or hi, since Cut relies on the counts. A box without pixels keeps its ranges.
inline void Measure(Box& box, const std::vector<Level>& list)
{
    int lo[4], hi[4];
    for (int k = 0; k < 4; k++) {
        lo[k] = box.lo[k];
        hi[k] = box.hi[k];
    }
    box.count = 0;
    for (auto& h : box.hist)
        std::fill(h, h + 256, 0u);
    int mn[4] = {999, 999, 999, 999}, mx[4] = {-1, -1, -1, -1};
    for (const Level& c : list) {
        if (!InRanges(lo, hi, c.v))
            continue;
        box.count += c.count;
        for (int k = 0; k < 4; k++) {
            box.hist[k][c.v[k]] += c.count;
            mn[k] = std::min(mn[k], c.v[k]);
            mx[k] = std::max(mx[k], c.v[k]);
        }
    }
    if (box.count > 0)
        for (int k = 0; k < 4; k++) {
            box.lo[k] = mn[k];
            box.hi[k] = mx[k];
        }
}

// On equal width alpha is cut first, then green, red and blue.
constexpr int kPriority[4] = {0, 2, 1, 3}; // blue, green, red, alpha

// Steps 2 to 5 (and 6 when checkParts) of a split; the channel or -1, the left part's end and the
// right part's start.
inline int Cut(const int* lo, const int* hi, uint32_t hist[4][256], bool* aside, long long total, long long minPart,
               bool checkParts, int* leftEnd, int* rightStart)
{
    // Picks the widest channel and tries to cut it near its median. A channel that would leave too
    // small a part is set aside and the next is tried, so after at most four refusals the result
    // is -1. The flags stay set in the caller's array.
    for (;;) {
        int chosen = -1;
        for (int ch = 0; ch < 4; ch++) {
            if (aside[ch])
                continue;
            if (chosen < 0) {
                chosen = ch;
                continue;
            }
            int w = hi[ch] - lo[ch], cw = hi[chosen] - lo[chosen];
            if (w > cw || (w == cw && kPriority[ch] > kPriority[chosen]))
                chosen = ch;
        }
        if (chosen < 0 || hi[chosen] - lo[chosen] < 1)
            return -1;
        int l = lo[chosen], h = hi[chosen];
        auto count = [&](int x) { return (long long)hist[chosen][x]; };
        int le, rs;
        if (h == l + 1) {
            if (count(l) < minPart || count(h) < minPart) {
                aside[chosen] = true;
                continue;
            }
            le = l;
            rs = h;
        } else {
            long long running = 0;
            int m = l;
            // The median is the first level at which the running count passes half. Counts 5, 1,
            // 1, 3 give 5, then 6 > 5, so it is the second level, and with a minimum of 2 the cut
            // falls right after it, as 6 against 4.
            for (int x = l; x <= h; x++) {
                running += count(x);
                if (running > (total >> 1)) {
                    m = x;
                    break;
                }
            }
            long long before = 0;
            for (int x = l; x < m; x++)
                before += count(x);
            long long through = before + count(m);
            if (m == l) {
                if (through > total - minPart) {
                    aside[chosen] = true;
                    continue;
                }
                le = l;
                rs = l + 1;
            } else if (m == h) {
                if (before < minPart) {
                    aside[chosen] = true;
                    continue;
                }
                le = h - 1;
                rs = h;
            } else if (through <= total - minPart || before <= minPart) {
                le = m;
                rs = m + 1;
            } else {
                // The median level moves to the right part when keeping it left would starve that
                // part. Counts 4, 5, 1 with a minimum of 2: 4 + 5 = 9 leaves 1, so the cut becomes
                // 4 against 6.
                le = m - 1;
                rs = m;
            }
        }
        if (checkParts) {
            long long leftCount = 0;
            for (int x = l; x <= le; x++)
                leftCount += count(x);
            // Each part needs at least two pixels.
            if (leftCount <= 1 || total - leftCount <= 1) {
                aside[chosen] = true;
                continue;
            }
        }
        *leftEnd = le;
        *rightStart = rs;
        return chosen;
    }
}

inline void SortBoxes(std::vector<int>& order, const std::vector<Box>& boxes)
{
    // Selection sort by falling pixel count. Swapping can reorder boxes of equal count, and the
    // order decides which are cut first and where their colours land in the palette, so another
    // sort could change the result.
    for (size_t i = 0; i < order.size(); i++) {
        size_t best = i;
        for (size_t j = i; j < order.size(); j++)
            if (boxes[order[j]].count > boxes[order[best]].count)
                best = j;
        std::swap(order[i], order[best]);
    }
}

// Rounds halves up: a sum of 3 over 2 pixels gives 2. The count must not be 0.
inline uint32_t Average(const uint64_t* sum, uint32_t count)
{
    int v[4];
    for (int k = 0; k < 4; k++)
        v[k] = int((sum[k] + count / 2) / count);
    return Pack(v);
}

inline bool AppendIfNew(std::vector<Entry>& entries, uint32_t color)
{
    for (const Entry& e : entries)
        if (e.Color() == color)
            return false;
    Entry e;
    for (int k = 0; k < 4; k++)
        e.c[k] = int((color >> (8 * k)) & 0xFF);
    entries.push_back(e);
    return true;
}

// False only for a count code above 8. Remap has to be given the same treatment, or it reads the
// pixels differently from the palette.
inline bool BuildPalette(Palette& p, const Image& img, int countCode, int treatment = 1)
{
    int n = 0, depth = 0;
    if (!ColoursOfCode(countCode, &n, &depth))
        return false;
    int s0 = depth == 8 ? 5 : 6;
    int threshold = depth == 8 ? 64 : depth >= 1 ? 1 << (depth - 1) : 0;
    p.entries.clear();

    // Exact colours.
    bool over = false;
    // Collects colours in first-seen order and stops at colour n + 1, as the boxes then take over.
    for (int y = 0; y < img.height && !over; y++)
        for (int x = 0; x < img.width && !over; x++) {
            int v[4];
            ReadPixel(img.pixels[size_t(y) * img.width + x], treatment, v);
            uint32_t c = Pack(v);
            int found = -1;
            for (size_t i = 0; i < p.entries.size(); i++)
                if (p.entries[i].Color() == c) {
                    found = int(i);
                    break;
                }
            if (found < 0) {
                Entry e;
                for (int k = 0; k < 4; k++)
                    e.c[k] = v[k];
                p.entries.push_back(e);
                found = int(p.entries.size()) - 1;
            }
            p.entries[found].pixelCount++;
            if (int(p.entries.size()) > n)
                over = true;
        }
    if (!over) {
        BuildLookup(p);
        return true;
    }
    p.entries.clear();

    // Quantised colour list.
    int s = s0;
    std::vector<Level> list;
    for (;;) {
        list.clear();
        for (uint32_t px : img.pixels) {
            int v[4];
            ReadPixel(px, treatment, v);
            int lv[4] = {v[0] >> s, v[1] >> s, v[2] >> s, v[3] >> s};
            bool found = false;
            for (Level& c : list)
                if (c.v[0] == lv[0] && c.v[1] == lv[1] && c.v[2] == lv[2] && c.v[3] == lv[3]) {
                    c.count++;
                    found = true;
                    break;
                }
            if (!found)
                list.push_back(Level{{lv[0], lv[1], lv[2], lv[3]}, 1});
        }
        // Goes one bit finer while the list has no more levels than the threshold, which is 64 at
        // depth 8 and 8 at depth 4. The shift does not go below 4.
        if (s < 5 || int(list.size()) > threshold)
            break;
        s--;
    }
    const int L = 1 << (8 - s);

    // Box 0.
    std::vector<Box> boxes(256);
    // The vector has its final size from the start, so references to boxes stay valid while new
    // ones are filled in.
    for (Box& b : boxes)
        b = Box{};
    int made = 0;
    Box& b0 = boxes[made++];
    for (int k = 0; k < 4; k++) {
        b0.lo[k] = 0;
        b0.hi[k] = L - 1;
        b0.aside[k] = false;
    }
    Measure(b0, list);
    std::vector<int> order{0};

    // Alpha boxes.
    int last = 0;
    bool madeAlpha = false;
    // Splits the lowest alpha level from the rest, then the highest from what is left, so the two
    // end levels do not mix with those between. With 8 levels, alpha levels 0, 3 and 7 end in
    // three boxes.
    if (boxes[0].lo[3] == 0 && boxes[0].hi[3] >= 1) {
        int a = 1;
        while (boxes[0].hist[3][a] == 0)
            a++;
        Box& nb = boxes[made];
        nb = boxes[0];
        nb.lo[3] = a;
        nb.hi[3] = boxes[0].hi[3];
        boxes[0].hi[3] = 0;
        Measure(boxes[0], list);
        Measure(nb, list);
        order.push_back(made);
        last = made++;
        madeAlpha = true;
    }
    if (boxes[last].hi[3] == L - 1 && boxes[last].lo[3] < L - 1) {
        Box& nb = boxes[made];
        nb = boxes[last];
        nb.lo[3] = L - 1;
        nb.hi[3] = L - 1;
        boxes[last].hi[3] = L - 2;
        Measure(boxes[last], list);
        Measure(nb, list);
        order.push_back(made++);
        madeAlpha = true;
    }
    if (madeAlpha)
        SortBoxes(order, boxes);

    // Median cut.
    long long D = 4;
    int failed = 0;
    bool full = order.size() >= 256;
    while (!full) {
        // Boxes made during a pass wait for the next one.
        size_t visit = order.size();
        bool any = false;
        for (size_t i = 0; i < visit; i++) {
            Box& box = boxes[order[i]];
            long long total = box.count, minPart = total / D;
            int le = 0, rs = 0;
            int ch = Cut(box.lo, box.hi, box.hist, box.aside, total, minPart, true, &le, &rs);
            if (ch < 0)
                continue;
            Box& nb = boxes[made];
            for (int k = 0; k < 4; k++) {
                nb.lo[k] = box.lo[k];
                nb.hi[k] = box.hi[k];
                nb.aside[k] = box.aside[k];
            }
            nb.lo[ch] = rs;
            nb.hi[ch] = box.hi[ch];
            box.hi[ch] = le;
            Measure(box, list);
            Measure(nb, list);
            order.push_back(made++);
            any = true;
            if (order.size() >= 256) {
                full = true;
                break;
            }
        }
        if (full)
            break;
        if (any) {
            SortBoxes(order, boxes);
            failed = 0;
            continue;
        }
        if (failed > 2)
            break;
        // A pass without a cut halves the minimum part and clears the flags, as channels refused
        // before may now pass. The divisor goes from 4 up to 32 if nothing is cut; the fourth idle
        // pass in a row ends the loop. A cut resets the count but not the divisor.
        D *= 2;
        failed++;
        for (int i : order)
            for (bool& a : boxes[i].aside)
                a = false;
    }

    // Sub-boxes.
    bool subs = order.size() < 256;
    // With 256 boxes there is no room for a second colour from a box.
    if (subs) {
        for (int bi : order) {
            Box& box = boxes[bi];
            for (auto& h : box.fineHist)
                std::fill(h, h + 256, 0u);
            int mn[4] = {999, 999, 999, 999}, mx[4] = {-1, -1, -1, -1};
            for (uint32_t px : img.pixels) {
                int v[4];
                ReadPixel(px, treatment, v);
                int lv[4] = {v[0] >> s, v[1] >> s, v[2] >> s, v[3] >> s};
                if (!InRanges(box.lo, box.hi, lv))
                    continue;
                for (int k = 0; k < 4; k++) {
                    // One bit finer than the box levels, so a box one level wide can still be cut.
                    int f = v[k] >> (s - 1);
                    box.fineHist[k][f]++;
                    mn[k] = std::min(mn[k], f);
                    mx[k] = std::max(mx[k], f);
                }
            }
            for (int k = 0; k < 4; k++) {
                box.fineLo[k] = mn[k];
                box.fineHi[k] = mx[k];
            }
            bool aside[4] = {false, false, false, false};
            int le = 0, rs = 0;
            long long total = box.count;
            int ch = Cut(box.fineLo, box.fineHi, box.fineHist, aside, total, total / 4, false, &le, &rs);
            for (int k = 0; k < 4; k++) {
                box.sub[0].lo[k] = box.sub[1].lo[k] = box.fineLo[k];
                box.sub[0].hi[k] = box.sub[1].hi[k] = box.fineHi[k];
            }
            if (ch >= 0) {
                box.sub[0].hi[ch] = le;
                box.sub[1].lo[ch] = rs;
            } else {
                // lo above hi matches no pixel, so this half stays empty and the box later gives
                // its single average.
                for (int k = 0; k < 4; k++) {
                    box.sub[1].lo[k] = 1;
                    box.sub[1].hi[k] = 0;
                }
            }
        }
    }

    // Averages.
    for (int bi : order) {
        Box& box = boxes[bi];
        std::fill(box.sum, box.sum + 4, 0ull);
        box.sumCount = 0;
        for (Sub& sb : box.sub) {
            std::fill(sb.sum, sb.sum + 4, 0ull);
            sb.count = 0;
        }
    }
    // The averages use the full 8-bit values, not the levels.
    for (uint32_t px : img.pixels) {
        int v[4];
        ReadPixel(px, treatment, v);
        int lv[4] = {v[0] >> s, v[1] >> s, v[2] >> s, v[3] >> s};
        for (int bi : order) {
            Box& box = boxes[bi];
            if (!InRanges(box.lo, box.hi, lv))
                continue;
            for (int k = 0; k < 4; k++)
                box.sum[k] += v[k];
            box.sumCount++;
            if (subs) {
                int fv[4] = {v[0] >> (s - 1), v[1] >> (s - 1), v[2] >> (s - 1), v[3] >> (s - 1)};
                for (Sub& sb : box.sub)
                    if (InRanges(sb.lo, sb.hi, fv)) {
                        for (int k = 0; k < 4; k++)
                            sb.sum[k] += v[k];
                        sb.count++;
                        break;
                    }
            }
            break;
        }
    }
    for (int bi : order) {
        Box& box = boxes[bi];
        if (box.sumCount)
            box.color = Average(box.sum, box.sumCount);
        for (Sub& sb : box.sub)
            if (sb.count)
                sb.color = Average(sb.sum, sb.count);
    }

    // Entries from boxes.
    int spare = 256 - int(order.size());
    // spare counts the entries allowed beyond one per box. Two new colours use one up, and a box
    // that adds none gives one back, so entries, boxes still to come and spare add up to 256
    // throughout. With 200 boxes spare starts at 56.
    for (int bi : order) {
        Box& box = boxes[bi];
        if (spare > 0 && box.sub[0].count > 0 && box.sub[1].count > 0) {
            bool first = AppendIfNew(p.entries, box.sub[0].color);
            bool second = AppendIfNew(p.entries, box.sub[1].color);
            if (first && second)
                spare--;
            else if (!first && !second)
                spare++;
        } else if (!AppendIfNew(p.entries, box.color)) {
            spare++;
        }
    }

    // Dropping.
    if (int(p.entries.size()) > n) {
        for (Entry& e : p.entries) {
            e.greyDistance = 0;
            for (int k = 0; k < 4; k++)
                e.greyDistance += (e.c[k] - 127) * (e.c[k] - 127);
        }
        std::vector<int> kept;
        std::vector<bool> isKept(p.entries.size(), true);
        for (size_t i = 0; i < p.entries.size(); i++)
            kept.push_back(int(i));
        // Each round removes the entry closest to its neighbour. The two of a closest pair tie,
        // and the one nearer to 127 in its channels goes: of the opaque greys 10 and 12 it is 12.
        while (int(kept.size()) > n) {
            for (int i : kept) {
                Entry& e = p.entries[i];
                if (e.nearest != -1)
                    continue;
                int best = -1, bestD = 0;
                for (size_t j = 0; j < p.entries.size(); j++) {
                    if (int(j) == i || !isKept[j])
                        continue;
                    int d = 0;
                    for (int k = 0; k < 4; k++)
                        d += (e.c[k] - p.entries[j].c[k]) * (e.c[k] - p.entries[j].c[k]);
                    if (best < 0 || d < bestD) {
                        best = int(j);
                        bestD = d;
                    }
                }
                e.nearest = best;
                e.nearestDistance = bestD;
            }
            auto greater = [&](int a, int b) {
                const Entry& x = p.entries[a];
                const Entry& y = p.entries[b];
                if (x.nearestDistance != y.nearestDistance)
                    return x.nearestDistance > y.nearestDistance;
                return x.greyDistance > y.greyDistance;
            };
            for (size_t i = 0; i + 1 < kept.size(); i++) {
                size_t j = i;
                for (size_t k = i + 1; k < kept.size(); k++)
                    if (greater(kept[k], kept[j]))
                        j = k;
                std::swap(kept[i], kept[j]);
            }
            int gone = kept.back();
            kept.pop_back();
            isKept[gone] = false;
            // Only entries that pointed at the removed one need a new search; a removal cannot
            // bring another entry closer.
            for (Entry& e : p.entries)
                if (e.nearest == gone)
                    e.nearest = -1;
        }
        // Rebuilt in the original order, since the sorting has shuffled kept.
        std::vector<Entry> remaining;
        for (size_t i = 0; i < p.entries.size(); i++)
            if (isKept[i])
                remaining.push_back(p.entries[i]);
        p.entries = remaining;
    }
    BuildLookup(p);
    return true;
}

// ---- re-mapping ----

constexpr int kMatrix[9][4][4] = {
    {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 1, 0, 1}, {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 0}},
    {{0, 2, 0, 2}, {3, 1, 3, 1}, {0, 2, 0, 2}, {3, 1, 3, 1}},
    {{0, 4, 1, 5}, {6, 2, 7, 3}, {1, 5, 0, 4}, {7, 3, 6, 2}},
    {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}},
    {{0, 17, 4, 21}, {25, 8, 29, 12}, {6, 23, 2, 19}, {31, 14, 27, 10}},
    {{0, 34, 8, 42}, {50, 17, 59, 25}, {13, 46, 4, 38}, {63, 29, 55, 21}},
    {{0, 68, 17, 87}, {102, 34, 119, 51}, {25, 93, 8, 76}, {127, 59, 110, 42}},
    {{0, 136, 34, 170}, {204, 68, 238, 102}, {51, 187, 17, 153}, {255, 119, 221, 85}},
};
// Centres the matrix of the same level around 0: level 3 runs from 0 to 7, and less 4 that is -4
// to 3.
constexpr int kOffset[9] = {0, 1, 2, 4, 8, 16, 32, 64, 128};

// Number of bits in d: 5 gives 3 and 255 gives 8, the last matrix of kMatrix.
inline int BitLength(int d)
{
    int k = 0;
    while (d > 0) {
        k++;
        d >>= 1;
    }
    return k;
}

inline int Clamp(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

inline bool Remap(const Palette& p, const Image& img, int dither, Indexed* out, int treatment = 1)
{
    // Checked before out is touched; a later failure leaves it partly filled.
    if (img.width < 1 || img.height < 1 || p.entries.empty() || p.entries.size() > 256 || dither < 0 || dither > 3)
        return false;
    out->width = img.width;
    out->height = img.height;
    out->palette.clear();
    for (const Entry& e : p.entries)
        out->palette.push_back(e.Color());
    out->indices.assign(size_t(img.width) * img.height, 0);
    std::vector<int> prev(size_t(img.width) * 4, 0), cur(size_t(img.width) * 4, 0);
    for (int y = 0; y < img.height; y++) {
        if (dither >= 2) {
            if (y > 0)
                prev = cur;
            std::fill(cur.begin(), cur.end(), 0);
        }
        int dir = (y % 2 == 0) ? 1 : -1;
        for (int i = 0; i < img.width; i++) {
            // Error diffusion runs odd rows from right to left; x - dir is the pixel just done and
            // x + dir the one to come.
            int x = dither >= 2 && dir < 0 ? img.width - 1 - i : i;
            int v[4];
            ReadPixel(img.pixels[size_t(y) * img.width + x], treatment, v);
            int index = -1;
            if (dither == 0) {
                index = FindNearest(p, v[0], v[1], v[2], v[3]);
            } else if (dither == 1) {
                index = FindNearest(p, v[0], v[1], v[2], v[3]);
                if (index < 0)
                    return false;
                const Entry& e = p.entries[index];
                int adj[4];
                bool differs = false;
                for (int k = 0; k < 4; k++) {
                    adj[k] = v[k];
                    // The noise grows with the distance to the entry, and a channel that already
                    // matches gets none. For 100 against 95 the level is 3; at row 1, column 2 the
                    // matrix gives 7, less 4 is 3, so 103 is searched.
                    if (v[k] != e.c[k]) {
                        int lvl = BitLength(std::abs(v[k] - e.c[k]));
                        adj[k] = Clamp(v[k] + kMatrix[lvl][y % 4][x % 4] - kOffset[lvl]);
                        differs = true;
                    }
                }
                if (differs)
                    index = FindNearest(p, adj[0], adj[1], adj[2], adj[3]);
            } else {
                int adj[4];
                bool first = i == 0, last = i == img.width - 1;
                for (int k = 0; k < 4; k++) {
                    // Shifting a negative error rounds down, so an error of -1 still hands on -1
                    // through each share.
                    int a = v[k] + ((5 * prev[size_t(x) * 4 + k]) >> 4);
                    if (!first) {
                        a += (7 * cur[size_t(x - dir) * 4 + k]) >> 4;
                        a += (3 * prev[size_t(x - dir) * 4 + k]) >> 4;
                    }
                    if (!last)
                        a += prev[size_t(x + dir) * 4 + k] >> 4;
                    adj[k] = Clamp(a);
                }
                index = FindNearest(p, adj[0], adj[1], adj[2], adj[3]);
                if (index < 0)
                    return false;
                const Entry& e = p.entries[index];
                // Dither 2 passes on the distance from the source pixel, dither 3 that from the
                // adjusted value. Alpha uses the source in both.
                for (int k = 0; k < 3; k++)
                    cur[size_t(x) * 4 + k] = (dither == 2 ? v[k] : adj[k]) - e.c[k];
                cur[size_t(x) * 4 + 3] = v[3] - e.c[3];
            }
            if (index < 0)
                return false;
            out->indices[size_t(y) * img.width + x] = uint8_t(index);
        }
    }
    return true;
}

// Asks for 256 colours, then halves from the number obtained down to the target: with target 20
// and each request filled, 256, 128, 64, 32, 20. The next request is below the current count, so
// the loop ends. asked records the requests.
inline bool BuildPaletteStepwise(Palette& p, const Image& img, int target, std::vector<int>* asked = nullptr)
{
    if (target < 1 || img.width < 1)
        return false;
    Image copy = img;
    if (asked)
        asked->push_back(256);
    bool ok = BuildPalette(p, copy, -256);
    while (ok) {
        int k = int(p.entries.size());
        if (k <= target)
            return true;
        Indexed mapped;
        // Maps the original picture each time, not the reduced copy, so mapping errors do not
        // build up; the copy only feeds the next palette.
        if (!Remap(p, img, 0, &mapped))
            return false;
        for (size_t i = 0; i < copy.pixels.size(); i++)
            copy.pixels[i] = mapped.palette[mapped.indices[i]];
        int next = std::max(k / 2, target);
        if (asked)
            asked->push_back(next);
        ok = BuildPalette(p, copy, -next);
    }
    return false;
}

} // namespace reference
