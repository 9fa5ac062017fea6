#pragma once

#include <cstdint>

#include "foundation/core/KRArray.h"
#include "plugins/common/KRPaletteSearch.h"

class KRBitmap;

// One entry of a reduced palette: the colour in the byte order of a 32-bit pixel, and the working
// fields of the building.
struct KRColorPalette {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;
    uint32_t pixelCount = 0; // only when the image keeps its own colours
    int32_t nearest = -1;    // nearest other entry while entries are dropped; -1 not yet known
    int32_t nearestDistance = 0;
    int32_t greyDistance = 0; // squared distance from (127, 127, 127, 127)

    // The colour as the 32-bit value 0xAARRGGBB, which is how entries are told apart.
    uint32_t GetColor() const
    {
        return uint32_t(blue) | uint32_t(green) << 8 | uint32_t(red) << 16 | uint32_t(alpha) << 24;
    }
    void SetColor(uint32_t c)
    {
        blue = uint8_t(c);
        green = uint8_t(c >> 8);
        red = uint8_t(c >> 16);
        alpha = uint8_t(c >> 24);
    }
};

// Dither types of the re-mapping.
enum KRDitherType : int {
    kKRDitherNone = 0,
    kKRDitherPattern = 1,
    kKRDitherDiffusionSmall = 2, // each pixel passes on its own error
    kKRDitherDiffusionLarge = 3, // each pixel passes on the error it accumulated
    kKRDitherTypeCount = 4
};

// The names the plug-ins show for the dither types, by type.
extern const char* const kKRDitherNames[kKRDitherTypeCount];

// A palette chosen for a 32-bit bitmap, with the nearest-colour search over it. Made empty by its
// user, filled by BuildPalette or BuildPaletteStepwise, used by any number of RemapToPalette calls,
// destroyed with Delete.
//
// The alpha treatment of BuildPalette and RemapToPalette sets how a pixel is read: positive, a
// pixel of alpha 0 reads as (0, 0, 0, 0); 0, the colour bytes with alpha 0; negative, the colour
// bytes with alpha 255.
class KRReducedPalette {
public:
    KRReducedPalette() = default;
    ~KRReducedPalette();
    KRReducedPalette(const KRReducedPalette&) = delete;
    KRReducedPalette& operator=(const KRReducedPalette&) = delete;

    // Frees the grid, the entries and the object.
    void Delete();

    bool BuildPalette(KRBitmap* bitmap, int32_t countCode, int alphaTreatment = 1);
    bool BuildPaletteStepwise(KRBitmap* bitmap, int32_t target);
    void BuildLookup();
    int FindNearest(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) const;
    KRBitmap* RemapToPalette(KRBitmap* bitmap, int ditherType, int alphaTreatment = 1);

    int GetCount() const { return entries.GetCount(); }
    const KRColorPalette& GetEntry(int i) const { return entries[i]; }
    const KRPaletteSearch& GetSearch() const { return search; }

    KRArray<KRColorPalette> entries;

private:
    bool BuildFromBoxes(KRBitmap* bitmap, int32_t count, int depth, int alphaTreatment);
    void DropEntries(int32_t count);

    KRPaletteSearch search;
};

// Derives the colour count and depth of a count code: negative, at most -countCode colours (up
// to 256) at depth 4 for 16 or fewer, else 8; 0 to 8, 2^countCode colours at depth countCode. False for a
// count code above 8, which asks for more than a palette holds.
bool KRDecodeCountCode(int32_t countCode, int32_t* count, int* depth);

// The image-process library's reduction: the palette directly or stepwise (the target being the
// count code's colour count), then the re-mapping. A new paletted bitmap, or null.
KRBitmap* KRReduceColors(KRBitmap* bitmap, int unused, int32_t countCode, int ditherType, uint8_t stepwise);
// The file-format library's reduction, reading pixels by the alpha treatment.
KRBitmap* KRReduceColors(KRBitmap* bitmap, int alphaTreatment, int32_t countCode, int ditherType);
// The filter library's reduction: the palette directly, the re-mapping without dither.
KRBitmap* KRReduceColors(KRBitmap* bitmap, int32_t countCode);
