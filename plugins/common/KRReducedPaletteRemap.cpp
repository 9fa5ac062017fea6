/*
 * Turns a 32-bit bitmap into a paletted one by giving each pixel the index of its nearest palette
 * entry, with an optional pattern or error-diffusion dither. RemapToPalette checks its input, then
 * chooses a template instance by alpha treatment, alpha kind and dither type, so the pixel loops
 * are free of those tests. The loops look colours up through a cache made for that one call, and a
 * failed search or allocation discards the whole result. Indices come from the search but colours
 * from the entries, so BuildLookup must have run on the current entries first.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/imaging/KRBitmap.h"
#include "plugins/common/KRIndexedBitmap.h"
#include "plugins/common/KRReducedPalette.h"
#include "plugins/common/KRReductionPixel.h"
#include "plugins/common/KRSerpentineDiffusion.h"

namespace {

// Pattern dither by the magnitude level k of a channel's difference from its nearest entry: the
// matrix value at [row & 3][column & 3] is added and the level's offset taken off.
constexpr uint8_t kPatternMatrix[9][4][4] = {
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
// From level 1 up the offset is 2^(k-1), which centres the shift around zero: at level 3 the
// matrix holds 0 to 7, so a channel moves by -4 to 3.
constexpr int kPatternOffset[9] = {0, 1, 2, 4, 8, 16, 32, 64, 128};

inline int Clamp255(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Channel 0 is the lowest byte, blue, and channel 3 the highest, alpha.
inline int Channel(uint32_t c, int ch)
{
    return int((c >> (8 * ch)) & 0xFF);
}

// The nearest entry of recently searched colours: pictures repeat colours, and a repeated colour
// needs no second search. Direct-mapped by a hash of the whole colour.
template <int Kind>
class CachedSearch {
public:
    // Only a reference is kept, so the search must outlive this object and stay unchanged while
    // cached indices are in use.
    explicit CachedSearch(const KRPaletteSearch& search) : search(search) {}
    // Must succeed before the first lookup; it is separate from the constructor so that running
    // out of memory can be reported.
    bool Allocate()
    {
        keys.reset(new (std::nothrow) uint32_t[kSize]);
        values.reset(new (std::nothrow) int16_t[kSize]);
        if (!keys || !values)
            return false;
        // A value of -1 marks a free slot. The keys stay uninitialised, which is why a lookup
        // tests the value before it compares the key.
        std::fill(values.get(), values.get() + kSize, int16_t(-1));
        return true;
    }
    int operator()(uint32_t c)
    {
        // The top 14 bits of the product are the slot, so it is below kSize by construction:
        // colour 1 gives 0x9E3779B1 >> 18 = 10125.
        const uint32_t h = (c * 0x9E3779B1u) >> (32 - kBits);
        if (values[h] >= 0 && keys[h] == c)
            return values[h];
        const int i = search.FindAs<Kind>(Channel(c, 0), Channel(c, 1), Channel(c, 2), Channel(c, 3));
        // A colour that shares the slot simply replaces the old one, which costs at most a
        // repeated search. A negative result is stored too, but reads as a free slot.
        keys[h] = c;
        values[h] = int16_t(i);
        return i;
    }
    uint32_t Color(int i) const { return search.GetColor(i); }

private:
    static constexpr int kBits = 14;
    static constexpr int kSize = 1 << kBits;
    const KRPaletteSearch& search;
    std::unique_ptr<uint32_t[]> keys;
    std::unique_ptr<int16_t[]> values;
};

template <int Treatment, class Search>
bool RemapNearest(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out, int32_t stride, Search& find)
{
    for (int32_t y = 0; y < height; y++) {
        // Source rows follow each other without padding, while output rows are stride bytes apart.
        // The 64-bit product keeps large images from overflowing the offset.
        const uint32_t* row = pixels + int64_t(y) * width;
        uint8_t* o = out + int64_t(y) * stride;
        for (int32_t x = 0; x < width; x++) {
            const int i = find(KRReadReductionPixel<Treatment>(row[x]));
            if (i < 0)
                return false;
            o[x] = uint8_t(i);
        }
    }
    return true;
}

// A channel that differs from its nearest entry is moved by the pattern of its difference's bit
// length, and the moved colour is searched again; an exact match stays.
template <int Treatment, class Search>
bool RemapPattern(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out, int32_t stride, Search& find)
{
    for (int32_t y = 0; y < height; y++) {
        const uint32_t* row = pixels + int64_t(y) * width;
        uint8_t* o = out + int64_t(y) * stride;
        for (int32_t x = 0; x < width; x++) {
            const uint32_t v = KRReadReductionPixel<Treatment>(row[x]);
            int i = find(v);
            if (i < 0)
                return false;
            const uint32_t e = find.Color(i);
            if (e != v) {
                uint32_t moved = 0;
                for (int ch = 0; ch < 4; ch++) {
                    int c = Channel(v, ch);
                    const int d = c - Channel(e, ch);
                    if (d) {
                        // The bit length of the difference, 1 to 8; zero is excluded above because
                        // __builtin_clz is undefined for it. For 100 against an entry's 95, d is 5
                        // and k is 3; at row 1, column 2 the channel becomes 100 + 7 - 4 = 103.
                        const int k = 32 - __builtin_clz(uint32_t(d < 0 ? -d : d));
                        // Without the clamp a value outside 0 to 255 would spill into the
                        // neighbouring channels when packed below.
                        c = Clamp255(c + kPatternMatrix[k][y & 3][x & 3] - kPatternOffset[k]);
                    }
                    moved |= uint32_t(c) << (8 * ch);
                }
                i = find(moved);
                if (i < 0)
                    return false;
            }
            o[x] = uint8_t(i);
        }
    }
    return true;
}

// Serpentine error diffusion, even rows from the left. Passed on is the error of the pixel's own
// colour (Accumulated false) or of its adjusted colour, and always that of its own alpha.
template <int Treatment, bool Accumulated, class Search>
bool RemapDiffused(const uint32_t* pixels, int32_t width, int32_t height, uint8_t* out, int32_t stride, Search& find)
{
    const size_t rowValues = size_t(width) * 4;
    // Two rows of four errors per pixel, zeroed so that the first row finds no error above it.
    // Differences of two bytes lie in -255 to 255 and fit int16_t.
    std::unique_ptr<int16_t[]> errors(new (std::nothrow) int16_t[rowValues * 2]());
    if (!errors)
        return false;
    for (int32_t y = 0; y < height; y++) {
        // The two halves swap roles on each row: the one just written becomes the row above, and
        // the older one is overwritten.
        int16_t* current = errors.get() + (y & 1) * rowValues;
        const int16_t* above = errors.get() + ((y & 1) ^ 1) * rowValues;
        std::memset(current, 0, rowValues * sizeof(int16_t));
        const uint32_t* row = pixels + int64_t(y) * width;
        uint8_t* o = out + int64_t(y) * stride;
        const int dir = (y & 1) ? -1 : 1;
        int32_t x = dir > 0 ? 0 : width - 1;
        // Error of the pixel visited just before this one. It restarts at zero on each row, so
        // nothing carries round the turn.
        int before[4] = {0, 0, 0, 0};
        for (int32_t n = 0; n < width; n++, x += dir) {
            const uint32_t v = KRReadReductionPixel<Treatment>(row[x]);
            int adjusted[4];
            // The two flags mark the first and last pixel in walking order, so on odd rows the
            // first is the right edge.
            KRDiffuseAdjust(v, above + int64_t(x) * 4, dir, n == 0, n == width - 1, before, adjusted);
            // Nothing is masked here, so this relies on each adjusted value lying in 0 to 255.
            const uint32_t packed = uint32_t(adjusted[0]) | uint32_t(adjusted[1]) << 8 | uint32_t(adjusted[2]) << 16 |
                                    uint32_t(adjusted[3]) << 24;
            const int i = find(packed);
            if (i < 0)
                return false;
            o[x] = uint8_t(i);
            const uint32_t e = find.Color(i);
            int16_t* err = current + int64_t(x) * 4;
            // With a source value of 100, adjusted to 110 and mapped to an entry of 96, the
            // accumulated form passes on 14 and the other form 4.
            for (int ch = 0; ch < 3; ch++)
                before[ch] = (Accumulated ? adjusted[ch] : Channel(v, ch)) - Channel(e, ch);
            before[3] = Channel(v, 3) - Channel(e, 3);
            for (int ch = 0; ch < 4; ch++)
                err[ch] = int16_t(before[ch]);
        }
    }
    return true;
}

template <int Treatment, int Kind>
bool RemapAll(const KRPaletteSearch& search, int ditherType, const uint32_t* pixels, int32_t width, int32_t height,
              uint8_t* out, int32_t stride)
{
    CachedSearch<Kind> find(search);
    if (!find.Allocate())
        return false;
    switch (ditherType) {
    case kKRDitherNone: return RemapNearest<Treatment>(pixels, width, height, out, stride, find);
    case kKRDitherPattern: return RemapPattern<Treatment>(pixels, width, height, out, stride, find);
    case kKRDitherDiffusionSmall: return RemapDiffused<Treatment, false>(pixels, width, height, out, stride, find);
    // Only the large diffusion arrives here, since RemapToPalette has already refused types out of
    // range.
    default: return RemapDiffused<Treatment, true>(pixels, width, height, out, stride, find);
    }
}

} // namespace

// Has to run again after any change to the entries, or the indices found would no longer match the
// colours written to the new bitmap's palette.
void KRReducedPalette::BuildLookup()
{
    search.Build(entries);
}

int KRReducedPalette::FindNearest(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) const
{
    // The arguments are unsigned, so capping at 255 is enough; a negative number passed in wraps
    // to a huge one and also ends as 255.
    return search.Find(int(std::min(blue, 255u)), int(std::min(green, 255u)), int(std::min(red, 255u)),
                       int(std::min(alpha, 255u)));
}

// The new bitmap has one index byte per pixel behind the entries' colours.
KRBitmap* KRReducedPalette::RemapToPalette(KRBitmap* bitmap, int ditherType, int alphaTreatment)
{
    // More than 256 entries could not be addressed by one index byte, and an empty palette has
    // nothing to map to.
    const int n = entries.GetCount();
    if (!bitmap || bitmap->IsPaletted() || bitmap->GetFormat() >= 0 || bitmap->GetWidth() < 1 ||
        bitmap->GetHeight() < 1 || n < 1 || n > 256 || ditherType < 0 || ditherType >= kKRDitherTypeCount)
        return nullptr;
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels)
        return nullptr;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    auto* result = new KRIndexedBitmap();
    if (!result->CreateIndexed(width, height, n)) {
        delete result;
        return nullptr;
    }
    uint32_t* palette = result->GetPalette();
    // The order is kept, so an index found by the search names the same colour in the new bitmap.
    for (int i = 0; i < n; i++)
        palette[i] = entries[i].GetColor();
    uint8_t* out = result->GetIndexRow(0);
    const int32_t stride = result->GetIndexStride();
    // The treatment arrives as a type whose value is a compile-time constant, which lets it serve
    // as a template argument.
    const bool ok = KRWithAlphaTreatment(alphaTreatment, [&](auto t) {
        constexpr int treatment = decltype(t)::value;
        switch (search.GetAlphaKind()) {
        case 0: return RemapAll<treatment, 0>(search, ditherType, pixels, width, height, out, stride);
        case 1: return RemapAll<treatment, 1>(search, ditherType, pixels, width, height, out, stride);
        default: return RemapAll<treatment, -1>(search, ditherType, pixels, width, height, out, stride);
        }
    });
    // A pass that fails midway leaves rows unwritten, so the bitmap is dropped rather than
    // returned in part.
    if (!ok) {
        delete result;
        return nullptr;
    }
    return result;
}

// Halves the colour count from 256 step by step: each palette re-maps the source, and the re-mapped
// picture is reduced again to half as many colours (never below the target).
bool KRReducedPalette::BuildPaletteStepwise(KRBitmap* bitmap, int32_t target)
{
    if (target < 1)
        return false;
    // Each round overwrites this copy, leaving the caller's bitmap as the source for the next one.
    KRBitmap* copy = KRDuplicateBitmap(bitmap);
    if (!copy)
        return false;
    bool ok = BuildPalette(copy, -256);
    while (ok) {
        // An image without pixels gives an empty palette, which meets any target here;
        // RemapToPalette then returns null for it.
        const int32_t k = GetCount();
        if (k <= target) {
            delete copy;
            return true;
        }
        // Mapping starts from the source again rather than from the last round's picture, so
        // rounding errors do not pile up.
        KRBitmap* mapped = RemapToPalette(bitmap, kKRDitherNone);
        if (!mapped)
            break;
        mapped->CopyTo(copy);
        delete mapped;
        // The request is always below k, because k exceeds the target, so the loop must end. With
        // target 16 and full palettes the counts run 256, 128, 64, 32, 16; from 25 the next
        // request is 16, not 12.
        ok = BuildPalette(copy, -std::max(k / 2, target));
    }
    delete copy;
    return false;
}

KRBitmap* KRReduceColors(KRBitmap* bitmap, int, int32_t countCode, int ditherType, uint8_t stepwise)
{
    auto* palette = new KRReducedPalette();
    bool built;
    // Stepwise, a code of 4 means 16 colours and -20 means 20. A code above 8 is capped to 256
    // here, whereas the direct path fails on it and gives null.
    if (stepwise) {
        // Targets past 256 all mean the first palette; capping keeps 2^countCode and -countCode in range.
        const int32_t target =
            countCode < 0 ? int32_t(std::min<int64_t>(-int64_t(countCode), 256)) : 1 << std::min(countCode, 8);
        built = palette->BuildPaletteStepwise(bitmap, target);
    } else {
        built = palette->BuildPalette(bitmap, countCode);
    }
    KRBitmap* result = built ? palette->RemapToPalette(bitmap, ditherType) : nullptr;
    // The result holds its own copy of the colours, so the palette can go before it is returned.
    // The caller owns the result.
    palette->Delete();
    return result;
}

KRBitmap* KRReduceColors(KRBitmap* bitmap, int alphaTreatment, int32_t countCode, int ditherType)
{
    auto* palette = new KRReducedPalette();
    // Both steps need the same treatment; otherwise pixels would be read as colours the palette
    // was not built for.
    KRBitmap* result = palette->BuildPalette(bitmap, countCode, alphaTreatment)
                           ? palette->RemapToPalette(bitmap, ditherType, alphaTreatment)
                           : nullptr;
    palette->Delete();
    return result;
}

KRBitmap* KRReduceColors(KRBitmap* bitmap, int32_t countCode)
{
    auto* palette = new KRReducedPalette();
    // Both calls use the default treatment, under which pixels of alpha 0 all read as one colour
    // and take up a single entry at most.
    KRBitmap* result =
        palette->BuildPalette(bitmap, countCode) ? palette->RemapToPalette(bitmap, kKRDitherNone) : nullptr;
    palette->Delete();
    return result;
}
