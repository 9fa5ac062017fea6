#include "plugins/common/KRReducedPalette.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/imaging/KRBitmap.h"
#include "plugins/common/KRReductionPixel.h"

const char* const kKRDitherNames[kKRDitherTypeCount] = {"なし", "パターン", "誤差拡散(小)", "誤差拡散(大)"};

namespace {

constexpr int kMaxBoxes = 256;
// Breaks ties between equally wide channels (blue, green, red, alpha): the higher number wins.
constexpr int kChannelPriority[4] = {0, 2, 1, 3};
// Quantised colours are counted at four bits per channel and coarsened from there.
constexpr int kFinestShift = 4;
constexpr int kKeyCount = 1 << 16;

template <class T>
std::unique_ptr<T[]> NewZeroed(size_t n)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[n]());
}

// Levels of a pixel at four bits per channel, alpha in the top nibble, blue in the bottom one.
inline uint32_t FinestKey(uint32_t v)
{
    return ((v >> 16) & 0xF000u) | ((v >> 12) & 0x0F00u) | ((v >> 8) & 0x00F0u) | ((v >> 4) & 0x000Fu);
}

// A quantised colour: its levels (blue, green, red, alpha) and its pixels.
struct LevelColor {
    uint8_t level[4];
    uint32_t count;
};

struct SubBox {
    uint8_t lo[4], hi[4];
    uint64_t sum[4];
    uint32_t count;
    uint32_t color;
};

// One box of the median cut. After the cut its histograms are reused for the levels one step finer
// (fineLo and fineHi then give their ranges), since the box is never measured again.
struct ColorBox {
    uint8_t lo[4], hi[4];
    uint32_t count;
    uint32_t hist[4][256];
    uint8_t aside[4];
    uint8_t fineLo[4], fineHi[4];
    uint64_t sum[4];
    uint32_t sumCount;
    uint32_t color;
    SubBox sub[2];
    // Its colours: a stretch of the builder's colour order, since boxes never share a colour.
    int32_t first, end;
};

// The cut of a box shared by the median cut and the finer halving: the channel to cut and the last
// level of its left part, or -1 when no channel can be cut. A refused channel is set aside and the
// next widest is tried. keepTwoPixels refuses cuts that leave one side with a single pixel or none.
int ChooseCut(const uint8_t* lo, const uint8_t* hi, const uint32_t (*hist)[256], uint8_t* aside, uint32_t total,
              uint32_t minPart, bool keepTwoPixels, int* leftEnd)
{
    for (;;) {
        int ch = -1, width = 0;
        for (int c = 0; c < 4; c++) {
            if (aside[c])
                continue;
            const int w = int(hi[c]) - int(lo[c]);
            if (ch < 0 || w > width || (w == width && kChannelPriority[c] > kChannelPriority[ch])) {
                ch = c;
                width = w;
            }
        }
        if (ch < 0 || width < 1)
            return -1;
        const int l = lo[ch], h = hi[ch];
        const uint32_t* count = hist[ch];
        int end;
        if (h == l + 1) {
            if (count[l] < minPart || count[h] < minPart) {
                aside[ch] = 1;
                continue;
            }
            end = l;
        } else {
            const uint64_t half = total >> 1;
            uint64_t before = 0;
            int m = l;
            while (m < h && before + count[m] <= half)
                before += count[m++];
            const uint64_t through = before + count[m];
            if (m == l) {
                if (through > uint64_t(total - minPart)) {
                    aside[ch] = 1;
                    continue;
                }
                end = l;
            } else if (m == h) {
                if (before < minPart) {
                    aside[ch] = 1;
                    continue;
                }
                end = h - 1;
            } else {
                end = through <= uint64_t(total - minPart) || before <= minPart ? m : m - 1;
            }
        }
        if (keepTwoPixels) {
            uint64_t left = 0;
            for (int x = l; x <= end; x++)
                left += count[x];
            if (left <= 1 || total - left <= 1) {
                aside[ch] = 1;
                continue;
            }
        }
        *leftEnd = end;
        return ch;
    }
}

// The box building of one BuildPalette call: quantised colours, alpha boxes, median cut, the finer
// halves and the averages.
class BoxBuilder {
public:
    BoxBuilder(const uint32_t* pixels, int32_t width, int32_t height)
        : pixels(pixels), pixelCount(int64_t(width) * height)
    {
    }

    bool Allocate();
    template <int Treatment>
    void CountFinest();
    void MakeLevelColors(int firstShift, int32_t threshold);
    void MakeFirstBoxes();
    void CutBoxes();
    template <int Treatment>
    void MeasureFine();
    template <int Treatment>
    void Average();
    bool AppendEntries(KRArray<KRColorPalette>& entries) const;

private:
    void Measure(ColorBox& box);
    // Moves the colours of box whose level in channel ch is above leftEnd into a new box, which
    // takes box's ranges and marks; both are measured again. The new box joins the list.
    void SplitAt(ColorBox& box, int ch, int leftEnd);
    bool Split(ColorBox& box, int64_t divisor);
    void SortList();
    void SplitFine(ColorBox& box);
    ColorBox& ListBox(int i) { return boxes[list[i]]; }

    const uint32_t* pixels;
    int64_t pixelCount;
    std::unique_ptr<uint32_t[]> finestCount; // pixels per finest key
    std::unique_ptr<int32_t[]> colorOfKey;   // quantised colour of each finest key present
    std::unique_ptr<int32_t[]> coarseIndex;
    std::unique_ptr<LevelColor[]> colors;
    int32_t colorCount = 0;
    std::unique_ptr<int32_t[]> order; // colour indices, each box's a stretch of it
    std::unique_ptr<uint16_t[]> boxOfColor;
    std::unique_ptr<uint16_t[]> boxOfKey; // box of each finest key present
    std::unique_ptr<ColorBox[]> boxes;
    int boxCount = 0;
    int list[kMaxBoxes] = {};
    int listCount = 0;
    int shift = 0;
    int levels = 0;
    bool subBoxes = false;
};

bool BoxBuilder::Allocate()
{
    finestCount = NewZeroed<uint32_t>(kKeyCount);
    colorOfKey = NewZeroed<int32_t>(kKeyCount);
    coarseIndex = NewZeroed<int32_t>(kKeyCount);
    colors = NewZeroed<LevelColor>(kKeyCount);
    order = NewZeroed<int32_t>(kKeyCount);
    boxOfColor = NewZeroed<uint16_t>(kKeyCount);
    boxOfKey = NewZeroed<uint16_t>(kKeyCount);
    boxes = NewZeroed<ColorBox>(kMaxBoxes);
    return finestCount && colorOfKey && coarseIndex && colors && order && boxOfColor && boxOfKey && boxes;
}

template <int Treatment>
void BoxBuilder::CountFinest()
{
    uint32_t* count = finestCount.get();
    for (int64_t i = 0; i < pixelCount; i++)
        count[FinestKey(KRReadReductionPixel<Treatment>(pixels[i]))]++;
}

// The distinct level colours at shift s, coarsened from the finest counts. A finer shift is taken
// while the list is short (threshold or fewer colours) and the shift is 5 or more. Which colours the
// list holds, and how many pixels each, is all the boxes read of it: their order never matters.
void BoxBuilder::MakeLevelColors(int firstShift, int32_t threshold)
{
    int32_t* coarse = coarseIndex.get();
    for (shift = firstShift;; shift--) {
        const int drop = shift - kFinestShift;
        colorCount = 0;
        std::fill(coarse, coarse + kKeyCount, -1);
        for (uint32_t key = 0; key < uint32_t(kKeyCount); key++) {
            const uint32_t n = finestCount[key];
            if (!n)
                continue;
            const uint8_t level[4] = {uint8_t((key & 15) >> drop), uint8_t(((key >> 4) & 15) >> drop),
                                      uint8_t(((key >> 8) & 15) >> drop), uint8_t((key >> 12) >> drop)};
            const uint32_t c = uint32_t(level[3]) << 12 | uint32_t(level[2]) << 8 | uint32_t(level[1]) << 4 | level[0];
            int32_t& index = coarse[c];
            if (index < 0) {
                index = colorCount++;
                LevelColor& lc = colors[index];
                std::memcpy(lc.level, level, 4);
                lc.count = 0;
            }
            colors[index].count += n;
            colorOfKey[key] = index;
        }
        if (shift < 5 || colorCount > threshold)
            break;
    }
    levels = 1 << (8 - shift);
    for (int32_t i = 0; i < colorCount; i++)
        order[i] = i;
}

void BoxBuilder::Measure(ColorBox& box)
{
    std::memset(box.hist, 0, sizeof box.hist);
    box.count = 0;
    uint8_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    for (int32_t i = box.first; i < box.end; i++) {
        const LevelColor& c = colors[order[i]];
        box.count += c.count;
        for (int ch = 0; ch < 4; ch++) {
            const uint8_t v = c.level[ch];
            box.hist[ch][v] += c.count;
            lo[ch] = std::min(lo[ch], v);
            hi[ch] = std::max(hi[ch], v);
        }
    }
    if (box.first < box.end) {
        std::memcpy(box.lo, lo, 4);
        std::memcpy(box.hi, hi, 4);
    }
}

void BoxBuilder::SplitAt(ColorBox& box, int ch, int leftEnd)
{
    ColorBox& added = boxes[boxCount];
    std::memcpy(added.lo, box.lo, 4);
    std::memcpy(added.hi, box.hi, 4);
    std::memcpy(added.aside, box.aside, 4);
    added.lo[ch] = uint8_t(leftEnd + 1);
    box.hi[ch] = uint8_t(leftEnd);
    int32_t* middle = std::partition(order.get() + box.first, order.get() + box.end,
                                     [&](int32_t c) { return colors[c].level[ch] <= leftEnd; });
    added.end = box.end;
    box.end = added.first = int32_t(middle - order.get());
    Measure(box);
    Measure(added);
    list[listCount++] = boxCount++;
}

bool BoxBuilder::Split(ColorBox& box, int64_t divisor)
{
    int leftEnd = 0;
    const int ch =
        ChooseCut(box.lo, box.hi, box.hist, box.aside, box.count, uint32_t(box.count / divisor), true, &leftEnd);
    if (ch < 0)
        return false;
    SplitAt(box, ch, leftEnd);
    return true;
}

// Largest pixel count first; at each position the first box with the greatest count after it moves in.
void BoxBuilder::SortList()
{
    for (int i = 0; i < listCount; i++) {
        int best = i;
        for (int j = i + 1; j < listCount; j++)
            if (ListBox(j).count > ListBox(best).count)
                best = j;
        std::swap(list[i], list[best]);
    }
}

// Box 0 takes every colour; fully transparent colours and, among the rest, fully opaque ones get
// boxes of their own.
void BoxBuilder::MakeFirstBoxes()
{
    ColorBox& first = boxes[0];
    std::memset(first.lo, 0, 4);
    std::memset(first.hi, levels - 1, 4);
    first.first = 0;
    first.end = colorCount;
    Measure(first);
    boxCount = 1;
    list[listCount++] = 0;
    int last = 0;
    if (first.lo[3] == 0 && first.hi[3] >= 1) {
        int a = 1;
        while (!first.hist[3][a])
            a++;
        SplitAt(first, 3, a - 1);
        last = 1;
    }
    ColorBox& b = boxes[last];
    if (b.hi[3] == levels - 1 && b.lo[3] < levels - 1)
        SplitAt(b, 3, levels - 2);
    if (boxCount > 1)
        SortList();
}

void BoxBuilder::CutBoxes()
{
    int64_t divisor = 4;
    int failed = 0;
    while (listCount < kMaxBoxes) {
        const int visit = listCount;
        bool split = false;
        for (int i = 0; i < visit && listCount < kMaxBoxes; i++)
            split |= Split(ListBox(i), divisor);
        if (listCount >= kMaxBoxes)
            break;
        if (split) {
            SortList();
            failed = 0;
            continue;
        }
        if (failed > 2)
            break;
        // Past the largest pixel count every part is large enough; doubling further changes nothing.
        if (divisor < (int64_t(1) << 40))
            divisor *= 2;
        failed++;
        for (int i = 0; i < listCount; i++)
            std::memset(ListBox(i).aside, 0, 4);
    }
}

// Each finest key lies in exactly one box, since the cuts partition the colours; the pixel passes
// find their box through it.
template <int Treatment>
void BoxBuilder::MeasureFine()
{
    subBoxes = boxCount < kMaxBoxes;
    for (int b = 0; b < boxCount; b++) {
        for (int32_t i = boxes[b].first; i < boxes[b].end; i++)
            boxOfColor[order[i]] = uint16_t(b);
    }
    for (uint32_t key = 0; key < uint32_t(kKeyCount); key++)
        boxOfKey[key] = finestCount[key] ? boxOfColor[colorOfKey[key]] : uint16_t(0xFFFF);
    if (!subBoxes)
        return;
    for (int b = 0; b < boxCount; b++)
        std::memset(boxes[b].hist, 0, sizeof boxes[b].hist);
    const int fine = shift - 1;
    for (int64_t i = 0; i < pixelCount; i++) {
        const uint32_t v = KRReadReductionPixel<Treatment>(pixels[i]);
        ColorBox& box = boxes[boxOfKey[FinestKey(v)]];
        box.hist[0][(v & 0xFF) >> fine]++;
        box.hist[1][((v >> 8) & 0xFF) >> fine]++;
        box.hist[2][((v >> 16) & 0xFF) >> fine]++;
        box.hist[3][(v >> 24) >> fine]++;
    }
    for (int b = 0; b < boxCount; b++) {
        ColorBox& box = boxes[b];
        for (int ch = 0; ch < 4; ch++) {
            int lo = 0, hi = 255;
            while (lo < 255 && !box.hist[ch][lo])
                lo++;
            while (hi > 0 && !box.hist[ch][hi])
                hi--;
            box.fineLo[ch] = uint8_t(lo);
            box.fineHi[ch] = uint8_t(hi);
        }
        SplitFine(box);
    }
}

void BoxBuilder::SplitFine(ColorBox& box)
{
    uint8_t aside[4] = {0, 0, 0, 0};
    int leftEnd = 0;
    const int ch = ChooseCut(box.fineLo, box.fineHi, box.hist, aside, box.count, box.count / 4, false, &leftEnd);
    SubBox& left = box.sub[0];
    SubBox& right = box.sub[1];
    std::memcpy(left.lo, box.fineLo, 4);
    std::memcpy(left.hi, box.fineHi, 4);
    if (ch < 0) {
        // An empty range: no pixel ever lands in it.
        std::memset(right.lo, 255, 4);
        std::memset(right.hi, 0, 4);
        return;
    }
    std::memcpy(right.lo, box.fineLo, 4);
    std::memcpy(right.hi, box.fineHi, 4);
    left.hi[ch] = uint8_t(leftEnd);
    right.lo[ch] = uint8_t(leftEnd + 1);
}

inline bool Inside(const uint8_t* lo, const uint8_t* hi, const uint32_t* level)
{
    return level[0] >= lo[0] && level[0] <= hi[0] && level[1] >= lo[1] && level[1] <= hi[1] && level[2] >= lo[2] &&
           level[2] <= hi[2] && level[3] >= lo[3] && level[3] <= hi[3];
}

// Rounded average of each channel, the colour as 0xAARRGGBB.
inline uint32_t AverageColor(const uint64_t* sum, uint32_t count)
{
    uint32_t c = 0;
    for (int ch = 0; ch < 4; ch++)
        c |= uint32_t((sum[ch] + count / 2) / count) << (8 * ch);
    return c;
}

template <int Treatment>
void BoxBuilder::Average()
{
    for (int b = 0; b < boxCount; b++) {
        ColorBox& box = boxes[b];
        std::memset(box.sum, 0, sizeof box.sum);
        box.sumCount = 0;
        for (SubBox& s : box.sub) {
            std::memset(s.sum, 0, sizeof s.sum);
            s.count = 0;
        }
    }
    const int fine = shift - 1;
    for (int64_t i = 0; i < pixelCount; i++) {
        const uint32_t v = KRReadReductionPixel<Treatment>(pixels[i]);
        const uint16_t b = boxOfKey[FinestKey(v)];
        if (b == 0xFFFF)
            continue;
        ColorBox& box = boxes[b];
        const uint32_t value[4] = {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24};
        for (int ch = 0; ch < 4; ch++)
            box.sum[ch] += value[ch];
        box.sumCount++;
        if (!subBoxes)
            continue;
        const uint32_t level[4] = {value[0] >> fine, value[1] >> fine, value[2] >> fine, value[3] >> fine};
        for (SubBox& s : box.sub) {
            if (Inside(s.lo, s.hi, level)) {
                for (int ch = 0; ch < 4; ch++)
                    s.sum[ch] += value[ch];
                s.count++;
                break;
            }
        }
    }
    for (int b = 0; b < boxCount; b++) {
        ColorBox& box = boxes[b];
        if (box.sumCount)
            box.color = AverageColor(box.sum, box.sumCount);
        for (SubBox& s : box.sub)
            if (s.count)
                s.color = AverageColor(s.sum, s.count);
    }
}

bool AppendUnique(KRArray<KRColorPalette>& entries, uint32_t color, bool* added)
{
    *added = false;
    for (int i = 0; i < entries.GetCount(); i++)
        if (entries[i].GetColor() == color)
            return true;
    KRColorPalette e;
    e.SetColor(color);
    *added = true;
    return entries.Add(e) >= 0;
}

// Box entries in list order; while spare room lasts, a box whose halves both hold pixels gives
// both halves' colours instead.
bool BoxBuilder::AppendEntries(KRArray<KRColorPalette>& entries) const
{
    int spare = kMaxBoxes - boxCount;
    for (int i = 0; i < listCount; i++) {
        const ColorBox& box = boxes[list[i]];
        bool first = false, second = false;
        if (spare > 0 && box.sub[0].count && box.sub[1].count) {
            if (!AppendUnique(entries, box.sub[0].color, &first) || !AppendUnique(entries, box.sub[1].color, &second))
                return false;
            if (first && second)
                spare--;
            else if (!first && !second)
                spare++;
        } else {
            if (!AppendUnique(entries, box.color, &first))
                return false;
            if (!first)
                spare++;
        }
    }
    return true;
}

// Exact colours in the order they first occur, with their pixel counts; false as soon as there are
// more than count of them. A hash of the colours replaces the search through the list.
template <int Treatment>
bool CollectExactColors(const uint32_t* pixels, int64_t n, int32_t count, KRArray<KRColorPalette>& entries)
{
    constexpr int kSlots = 1024;
    uint32_t keys[kSlots];
    int16_t slot[kSlots];
    std::fill(slot, slot + kSlots, int16_t(-1));
    uint32_t colors[257];
    uint32_t counts[257] = {};
    int found = 0;
    uint32_t lastColor = 0;
    int last = -1;
    for (int64_t i = 0; i < n; i++) {
        const uint32_t v = KRReadReductionPixel<Treatment>(pixels[i]);
        if (last >= 0 && v == lastColor) {
            counts[last]++;
            continue;
        }
        uint32_t h = (v * 0x9E3779B1u) >> 22;
        while (slot[h] >= 0 && keys[h] != v)
            h = (h + 1) & (kSlots - 1);
        if (slot[h] < 0) {
            if (found == count)
                return false;
            keys[h] = v;
            slot[h] = int16_t(found);
            colors[found++] = v;
        }
        last = slot[h];
        lastColor = v;
        counts[last]++;
    }
    for (int i = 0; i < found; i++) {
        KRColorPalette e;
        e.SetColor(colors[i]);
        e.pixelCount = counts[i];
        if (entries.Add(e) < 0)
            return false;
    }
    return true;
}

inline int32_t SquaredDistance(const KRColorPalette& a, const KRColorPalette& b)
{
    const int32_t db = a.blue - b.blue, dg = a.green - b.green, dr = a.red - b.red, da = a.alpha - b.alpha;
    return db * db + dg * dg + dr * dr + da * da;
}

} // namespace

bool KRDecodeCountCode(int32_t countCode, int32_t* count, int* depth)
{
    if (countCode < 0) {
        const int64_t n = -int64_t(countCode);
        *count = n > 256 ? 256 : int32_t(n);
        *depth = *count <= 16 ? 4 : 8;
        return true;
    }
    if (countCode > 8)
        return false;
    *count = 1 << countCode;
    *depth = countCode;
    return true;
}

KRReducedPalette::~KRReducedPalette() = default;

void KRReducedPalette::Delete()
{
    delete this;
}

// Palettes of at most the requested count keep the image's own colours; others go through the
// boxes. On any failure the entries are left empty.
bool KRReducedPalette::BuildPalette(KRBitmap* bitmap, int32_t countCode, int alphaTreatment)
{
    int32_t count = 0;
    int depth = 0;
    if (!bitmap || bitmap->IsPaletted() || bitmap->GetFormat() >= 0 || !KRDecodeCountCode(countCode, &count, &depth))
        return false;
    entries.RemoveAll();
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const uint32_t* pixels = width > 0 && height > 0 ? bitmap->ReadPixels() : nullptr;
    bool done = false, ok = true;
    if (pixels) {
        const int64_t n = int64_t(width) * height;
        done = KRWithAlphaTreatment(
            alphaTreatment, [&](auto t) { return CollectExactColors<decltype(t)::value>(pixels, n, count, entries); });
        if (!done) {
            entries.RemoveAll();
            ok = BuildFromBoxes(bitmap, count, depth, alphaTreatment);
        }
    } else {
        ok = width <= 0 || height <= 0;
    }
    if (!ok)
        entries.RemoveAll();
    BuildLookup();
    return ok;
}

bool KRReducedPalette::BuildFromBoxes(KRBitmap* bitmap, int32_t count, int depth, int alphaTreatment)
{
    const int firstShift = depth == 8 ? 5 : 6;
    const int32_t threshold = depth == 8 ? 64 : depth >= 1 ? 1 << (depth - 1) : 0;
    BoxBuilder builder(bitmap->ReadPixels(), bitmap->GetWidth(), bitmap->GetHeight());
    if (!builder.Allocate())
        return false;
    KRWithAlphaTreatment(alphaTreatment, [&](auto t) {
        builder.CountFinest<decltype(t)::value>();
        return 0;
    });
    builder.MakeLevelColors(firstShift, threshold);
    builder.MakeFirstBoxes();
    builder.CutBoxes();
    KRWithAlphaTreatment(alphaTreatment, [&](auto t) {
        builder.MeasureFine<decltype(t)::value>();
        builder.Average<decltype(t)::value>();
        return 0;
    });
    if (!builder.AppendEntries(entries))
        return false;
    DropEntries(count);
    return true;
}

// While more than count entries remain, the entry that lies closest to another one (and, between
// equally close ones, closest to middle grey) is dropped. The kept list's order carries over from
// one round to the next, which settles ties; only the entries that lost their nearest look again.
void KRReducedPalette::DropEntries(int32_t count)
{
    const int n = entries.GetCount();
    if (n <= count)
        return;
    for (int i = 0; i < n; i++) {
        KRColorPalette& e = entries[i];
        const int32_t b = e.blue - 127, g = e.green - 127, r = e.red - 127, a = e.alpha - 127;
        e.greyDistance = b * b + g * g + r * r + a * a;
    }
    int kept[kMaxBoxes];
    uint64_t key[kMaxBoxes];
    bool dropped[kMaxBoxes] = {};
    int keptCount = n;
    for (int i = 0; i < n; i++)
        kept[i] = i;
    while (keptCount > count) {
        for (int i = 0; i < n; i++) {
            KRColorPalette& e = entries[i];
            if (dropped[i] || e.nearest != -1)
                continue;
            int best = -1;
            int32_t bestDistance = 0;
            for (int j = 0; j < n; j++) {
                if (j == i || dropped[j])
                    continue;
                const int32_t d = SquaredDistance(e, entries[j]);
                if (best < 0 || d < bestDistance) {
                    best = j;
                    bestDistance = d;
                }
            }
            e.nearest = best;
            e.nearestDistance = bestDistance;
        }
        for (int i = 0; i < keptCount; i++) {
            const KRColorPalette& e = entries[kept[i]];
            key[i] = uint64_t(uint32_t(e.nearestDistance)) << 32 | uint32_t(e.greyDistance);
        }
        for (int i = 0; i + 1 < keptCount; i++) {
            int best = i;
            for (int j = i + 1; j < keptCount; j++)
                if (key[j] > key[best])
                    best = j;
            std::swap(kept[i], kept[best]);
            std::swap(key[i], key[best]);
        }
        const int gone = kept[--keptCount];
        dropped[gone] = true;
        for (int i = 0; i < n; i++)
            if (entries[i].nearest == gone)
                entries[i].nearest = -1;
    }
    for (int i = n - 1; i >= 0; i--)
        if (dropped[i])
            entries.RemoveAt(i, 1);
}
