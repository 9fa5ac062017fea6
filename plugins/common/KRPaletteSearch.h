#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"

struct KRColorPalette;

// Number of cells of the nearest-colour grid: the top three bits of each of the four channels.
constexpr int kKRPaletteGridCells = 4096;

// Palettes of at most this many entries are searched linearly, larger ones through the grid.
constexpr int kKRPaletteLinearMax = 16;

// The nearest-colour search over a palette: all entries in order for 16 entries or fewer, else the
// candidate list of the colour's grid cell. Built anew whenever the entries change.
class KRPaletteSearch {
public:
    KRPaletteSearch() = default;
    ~KRPaletteSearch();
    KRPaletteSearch(const KRPaletteSearch&) = delete;
    KRPaletteSearch& operator=(const KRPaletteSearch&) = delete;

    // Takes the entries' colours and alpha kind, and builds the grid for more than 16 entries
    // (without its memory the search stays linear). More than 256 entries find nothing.
    void Build(const KRArray<KRColorPalette>& entries);
    void Free();

    // Index of the nearest entry, or -1 when there is none. Channels are 0 to 255.
    int Find(int blue, int green, int red, int alpha) const;
    template <int Kind>
    int FindAs(int blue, int green, int red, int alpha) const;

    // 1 when some entry is partly transparent; else -1 when some entry has alpha 0; else 0.
    int GetAlphaKind() const { return alphaKind; }
    bool HasGrid() const { return gridStart != nullptr; }
    // The candidate entries of a grid cell in search order; 0 without a grid.
    int GetCellCandidates(int cell, const uint8_t** list) const;
    uint32_t GetColor(int i) const { return colors[i]; }

    static int GridCell(int blue, int green, int red, int alpha)
    {
        return (alpha >> 5) * 512 + (red >> 5) * 64 + (green >> 5) * 8 + (blue >> 5);
    }

private:
    int alphaKind = 0;
    uint32_t colors[256] = {};
    int count = 0;
    // Candidate lists of the cells one after another: cell c holds gridIndices[gridStart[c]] up to
    // gridIndices[gridStart[c + 1]], with the colours of those entries beside them in gridColors.
    uint32_t* gridStart = nullptr;
    uint8_t* gridIndices = nullptr;
    uint32_t* gridColors = nullptr;
};

// Position of the nearest of n colours (0xAARRGGBB) to a colour, -1 for none. The nearest has the
// smallest sum of squared differences, alpha's counted unless the palette is opaque (Kind 0); ties
// go to the smaller sum of absolute differences over all four channels, then to the first. With
// Kind -1 (only alphas 0 and 255) the alpha difference alone decides first. An exact match ends
// the search.
template <int Kind>
inline int KRNearestColor(const uint32_t* colors, int n, int blue, int green, int red, int alpha)
{
    uint64_t bestKey = ~uint64_t(0);
    int best = -1;
    for (int i = 0; i < n; i++) {
        const uint32_t c = colors[i];
        const int db = int(c & 0xFF) - blue, dg = int((c >> 8) & 0xFF) - green, dr = int((c >> 16) & 0xFF) - red;
        const int da = int(c >> 24) - alpha;
        const uint32_t ab = uint32_t(db < 0 ? -db : db), ag = uint32_t(dg < 0 ? -dg : dg),
                       ar = uint32_t(dr < 0 ? -dr : dr);
        const uint32_t aa = uint32_t(da < 0 ? -da : da);
        const uint32_t d = ab * ab + ag * ag + ar * ar + (Kind != 0 ? aa * aa : 0u);
        const uint64_t key = (Kind < 0 ? uint64_t(aa) << 40 : 0) | uint64_t(d) << 12 | (ab + ag + ar + aa);
        if (key < bestKey) {
            bestKey = key;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

template <int Kind>
inline int KRPaletteSearch::FindAs(int blue, int green, int red, int alpha) const
{
    if (!gridStart)
        return KRNearestColor<Kind>(colors, count, blue, green, red, alpha);
    const int cell = GridCell(blue, green, red, alpha);
    const uint32_t start = gridStart[cell];
    const int i = KRNearestColor<Kind>(gridColors + start, int(gridStart[cell + 1] - start), blue, green, red, alpha);
    return i < 0 ? -1 : gridIndices[start + uint32_t(i)];
}
