/*
 * Prepares and answers nearest-colour lookups in a palette. Build copies the colours, classifies
 * their alpha and, for larger palettes, lays out a candidate list for each grid cell; Find then
 * picks the comparison that suits the alpha kind and scans either that list or all colours. A null
 * gridStart is the shared signal for the linear search, so Build must run again after the entries
 * change and Free must reset the pointers.
 */
#include "plugins/common/KRPaletteSearch.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plugins/common/KRReducedPalette.h"

namespace {

constexpr int kSide = 8; // levels per channel of the grid
constexpr int kPrefixSide = 9;

inline int PrefixAt(int a, int r, int g, int b)
{
    return ((a * kPrefixSide + r) * kPrefixSide + g) * kPrefixSide + b;
}

// Entries owned by the cells of the box lo..hi - 1 (per channel a, r, g, b), from the prefix sums.
uint32_t BoxSum(const uint32_t* prefix, const int* lo, const int* hi)
{
    // Inclusion and exclusion over the 16 corners of a four-dimensional box: each channel taken at
    // lo instead of hi flips the sign. With one channel this would be prefix[hi] - prefix[lo]. The
    // running sum can dip below zero, hence the signed type.
    int64_t sum = 0;
    for (int mask = 0; mask < 16; mask++) {
        int at[4];
        int sign = 1;
        for (int k = 0; k < 4; k++) {
            if (mask & (1 << k)) {
                at[k] = lo[k];
                sign = -sign;
            } else {
                at[k] = hi[k];
            }
        }
        sum += sign * int64_t(prefix[PrefixAt(at[0], at[1], at[2], at[3])]);
    }
    return uint32_t(sum);
}

} // namespace

KRPaletteSearch::~KRPaletteSearch()
{
    Free();
}

void KRPaletteSearch::Free()
{
    delete[] gridStart;
    delete[] gridIndices;
    delete[] gridColors;
    gridStart = nullptr;
    gridIndices = nullptr;
    gridColors = nullptr;
}

// A cell's candidates are its own entries, then the own entries of the cells around it, visited
// with alpha outermost and blue innermost: from r levels below to r - 1 levels above in every
// channel, with the smallest radius r that finds any. The radius comes from prefix sums of the own
// counts instead of trying each in turn.
void KRPaletteSearch::Build(const KRArray<KRColorPalette>& entries)
{
    // The old grid must go first: a small new palette returns early below, and FindAs would
    // otherwise search the stale lists.
    Free();
    const int n = entries.GetCount();
    alphaKind = 0;
    bool clear = false;
    for (int i = 0; i < n; i++) {
        const uint8_t a = entries[i].alpha;
        if (a != 0 && a != 255) {
            alphaKind = 1;
            break;
        }
        clear |= a == 0;
    }
    if (alphaKind == 0 && clear)
        alphaKind = -1;
    count = n <= 256 ? n : 0;
    for (int i = 0; i < count; i++)
        colors[i] = entries[i].GetColor();
    if (count <= kKRPaletteLinearMax)
        return;

    uint32_t own[kKRPaletteGridCells] = {};
    uint32_t ownStart[kKRPaletteGridCells + 1];
    uint8_t ownList[256];
    int cellOf[256];
    for (int i = 0; i < count; i++) {
        const KRColorPalette& e = entries[i];
        // An opaque colour with red 255, green 128 and blue 0 falls in cell 7 * 512 + 7 * 64 + 4 *
        // 8 + 0 = 4064.
        cellOf[i] = GridCell(e.blue, e.green, e.red, e.alpha);
        own[cellOf[i]]++;
    }
    ownStart[0] = 0;
    for (int c = 0; c < kKRPaletteGridCells; c++)
        ownStart[c + 1] = ownStart[c] + own[c];
    {
        uint32_t fill[kKRPaletteGridCells];
        std::memcpy(fill, ownStart, sizeof fill);
        // Entries are placed in ascending order, so those sharing a cell keep their palette order,
        // which decides ties.
        for (int i = 0; i < count; i++)
            ownList[fill[cellOf[i]]++] = uint8_t(i);
    }

    uint32_t prefix[kPrefixSide * kPrefixSide * kPrefixSide * kPrefixSide] = {};
    for (int a = 0; a < kSide; a++)
        for (int r = 0; r < kSide; r++)
            for (int g = 0; g < kSide; g++)
                for (int b = 0; b < kSide; b++)
                    prefix[PrefixAt(a + 1, r + 1, g + 1, b + 1)] = own[a * 512 + r * 64 + g * 8 + b];
    for (int axis = 0; axis < 4; axis++) {
        const int step = axis == 0   ? 1
                         : axis == 1 ? kPrefixSide
                         : axis == 2 ? kPrefixSide * kPrefixSide
                                     : kPrefixSide * kPrefixSide * kPrefixSide;
        // One pass per channel turns counts into running sums. Index i - step has already been
        // summed when i is reached, and coordinate 0 is skipped because it is the zero border.
        for (int i = 0; i < kPrefixSide * kPrefixSide * kPrefixSide * kPrefixSide; i++) {
            const int coordinate = (i / step) % kPrefixSide;
            if (coordinate > 0)
                prefix[i] += prefix[i - step];
        }
    }

    uint8_t radius[kKRPaletteGridCells];
    uint32_t total = 0;
    for (int c = 0; c < kKRPaletteGridCells; c++) {
        const int x[4] = {c >> 9, (c >> 6) & 7, (c >> 3) & 7, c & 7};
        int lo[4], hi[4];
        uint32_t found = 0;
        // Radius 1 at level 3 covers levels 2 and 3, radius 2 covers 1 to 4. Radius 8 covers the
        // whole grid from any level, and more than 16 entries exist here, so found is not 0 when
        // the loop ends.
        for (int r = 1;; r++) {
            for (int k = 0; k < 4; k++) {
                lo[k] = std::max(x[k] - r, 0);
                hi[k] = std::min(x[k] + r, kSide);
            }
            found = BoxSum(prefix, lo, hi);
            if (found || r >= kSide) {
                radius[c] = uint8_t(r);
                break;
            }
        }
        // The box includes the cell itself, so this total is exactly what the filling pass
        // appends; both passes must use the same box or the arrays overflow.
        total += found;
    }

    gridStart = new (std::nothrow) uint32_t[kKRPaletteGridCells + 1];
    gridIndices = new (std::nothrow) uint8_t[total];
    gridColors = new (std::nothrow) uint32_t[total];
    // Without the grid the palette still works, as colors and count are already set for the linear
    // search.
    if (!gridStart || !gridIndices || !gridColors) {
        Free();
        return;
    }
    uint32_t at = 0;
    for (int c = 0; c < kKRPaletteGridCells; c++) {
        gridStart[c] = at;
        const int x[4] = {c >> 9, (c >> 6) & 7, (c >> 3) & 7, c & 7};
        const int r = radius[c];
        auto append = [&](int cell) {
            for (uint32_t k = ownStart[cell]; k < ownStart[cell + 1]; k++) {
                gridIndices[at] = ownList[k];
                gridColors[at++] = colors[ownList[k]];
            }
        };
        // The cell's own entries lead the list because a full tie goes to the earlier candidate;
        // the loops below skip the cell so that it is not added twice.
        append(c);
        const int a1 = std::min(x[0] + r, kSide), r1 = std::min(x[1] + r, kSide), g1 = std::min(x[2] + r, kSide),
                  b1 = std::min(x[3] + r, kSide);
        for (int a = std::max(x[0] - r, 0); a < a1; a++)
            for (int rd = std::max(x[1] - r, 0); rd < r1; rd++)
                for (int g = std::max(x[2] - r, 0); g < g1; g++)
                    for (int b = std::max(x[3] - r, 0); b < b1; b++) {
                        const int cell = a * 512 + rd * 64 + g * 8 + b;
                        if (cell != c && own[cell])
                            append(cell);
                    }
    }
    gridStart[kKRPaletteGridCells] = at;
}

int KRPaletteSearch::Find(int blue, int green, int red, int alpha) const
{
    // FindAs does not clamp, and a channel outside 0 to 255 would lead GridCell to a wrong cell or
    // past the grid.
    blue = std::clamp(blue, 0, 255);
    green = std::clamp(green, 0, 255);
    red = std::clamp(red, 0, 255);
    alpha = std::clamp(alpha, 0, 255);
    switch (alphaKind) {
    case 0: return FindAs<0>(blue, green, red, alpha);
    case 1: return FindAs<1>(blue, green, red, alpha);
    default: return FindAs<-1>(blue, green, red, alpha);
    }
}

int KRPaletteSearch::GetCellCandidates(int cell, const uint8_t** list) const
{
    if (!gridStart || cell < 0 || cell >= kKRPaletteGridCells) {
        *list = nullptr;
        return 0;
    }
    *list = gridIndices + gridStart[cell];
    return int(gridStart[cell + 1] - gridStart[cell]);
}
