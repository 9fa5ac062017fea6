// The fast colour reduction against the plain one on many pictures: every entry, every grid list and
// every index equal, for every count, alpha treatment and dither.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plugins/common/KRReducedPalette.h"

#include "ReductionTestSupport.h"

namespace {

// Count must stay last: the tests take the picture number modulo it to go through the kinds in
// turn.
enum class Kind { FewColours, Noise, MixedAlpha, ClearOrOpaque, Gradient, Count };

// Takes its draws from random in a fixed order, the pool first and then one or more per pixel, so
// a picture depends on the seed and on everything drawn before it. An added or removed draw
// changes the pictures that follow.
reference::Image MakePicture(TestRandom& random, Kind kind, int width, int height)
{
    std::vector<uint32_t> pixels(size_t(width) * height);
    std::vector<uint32_t> pool;
    // 2 to 301 colours, so a pool can fall on either side of the 256 that byte indices can
    // address.
    const int poolSize = 2 + random.Below(300);
    for (int i = 0; i < poolSize; i++)
        pool.push_back(random.Next() | 0xFF000000u);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            uint32_t& p = pixels[size_t(y) * width + x];
            const uint32_t r = random.Next();
            switch (kind) {
            case Kind::FewColours: p = pool[random.Below(poolSize)]; break;
            case Kind::Noise: p = r | 0xFF000000u; break;
            case Kind::MixedAlpha: {
                const int pick = random.Below(4);
                // About one pixel in four is fully clear but keeps random colour bits, one in four
                // is opaque, and the others take a random alpha.
                p = pick == 0 ? r & 0x00FFFFFFu : pick == 1 ? r | 0xFF000000u : r;
                break;
            }
            case Kind::ClearOrOpaque: p = random.Below(3) ? pool[random.Below(poolSize)] : r & 0x00FFFFFFu; break;
            default: {
                // The divisor is at least 1, so a picture one pixel wide or high gives 0 instead
                // of dividing by zero; at width 64, x = 63 gives 255.
                const uint32_t red = uint32_t(x * 255 / std::max(width - 1, 1)),
                               green = uint32_t(y * 255 / std::max(height - 1, 1));
                const uint32_t blue = (red + green) / 2 + (r & 7);
                // The noise adds up to 3 to red and 7 to blue, so 255 can become 258 or 262.
                // Without the clamp the extra bit would spill into the bits of alpha or green.
                p = 0xFF000000u | std::min(red + (r >> 8 & 3), 255u) << 16 | green << 8 | std::min(blue, 255u);
                break;
            }
            }
        }
    }
    return MakeImage(width, height, pixels);
}

void ExpectSamePalette(const KRReducedPalette& fast, const reference::Palette& plain)
{
    // A fatal failure here leaves only this function; the test looks at HasFatalFailure
    // afterwards. The count must match before the loop indexes the plain entries.
    ASSERT_EQ(fast.GetCount(), int(plain.entries.size()));
    for (int i = 0; i < fast.GetCount(); i++) {
        EXPECT_EQ(fast.GetEntry(i).GetColor(), plain.entries[i].Color()) << "entry " << i;
        EXPECT_EQ(fast.GetEntry(i).pixelCount, plain.entries[i].pixelCount) << "entry " << i;
    }
    const KRPaletteSearch& search = fast.GetSearch();
    EXPECT_EQ(search.GetAlphaKind(), plain.alphaKind);
    ASSERT_EQ(search.HasGrid(), plain.hasGrid);
    if (!plain.hasGrid)
        return;
    for (int cell = 0; cell < kKRPaletteGridCells; cell++) {
        const uint8_t* list = nullptr;
        const int n = search.GetCellCandidates(cell, &list);
        // The plain lists lie in fixed slots of 256 per cell, so cell 3 starts at 768 and only its
        // first gridCounts[3] bytes are compared. The order of the candidates must match too, not
        // only the set.
        const uint8_t* expected = plain.gridIndices.data() + cell * 256;
        ASSERT_EQ(std::vector<uint8_t>(list, list + n),
                  std::vector<uint8_t>(expected, expected + plain.gridCounts[cell]))
            << "cell " << cell;
    }
}

void ExpectSameRemap(KRReducedPalette& fast, KRBitmap* bitmap, const reference::Palette& plain,
                     const reference::Image& image, int dither, int treatment)
{
    SCOPED_TRACE(testing::Message() << "dither " << dither);
    reference::Indexed expected;
    const bool ok = reference::Remap(plain, image, dither, &expected, treatment);
    std::unique_ptr<KRBitmap> mapped(fast.RemapToPalette(bitmap, dither, treatment));
    ASSERT_EQ(mapped != nullptr, ok);
    if (!ok)
        return;
    ASSERT_TRUE(mapped->IsPaletted());
    const reference::Indexed got = ReadIndexed(mapped.get());
    EXPECT_EQ(got.palette, expected.palette);
    EXPECT_EQ(got.indices, expected.indices);
}

TEST(ReductionReference, PalettesGridsAndIndicesEqualThePlainReduction)
{
    const int countCodes[] = {-1, -2, -5, -16, -17, -40, -255, -256, -1000, 0, 1, 3, 4, 8};
    TestRandom random(2024);
    for (int picture = 0; picture < 60; picture++) {
        const Kind kind = Kind(picture % int(Kind::Count));
        // Every seventh picture is only 1 to 3 pixels wide and every fifth 1 to 3 high; pictures 0
        // and 35 are both. The others reach up to 64 x 40.
        const int width = 1 + random.Below(picture % 7 == 0 ? 3 : 64);
        const int height = 1 + random.Below(picture % 5 == 0 ? 3 : 40);
        const reference::Image image = MakePicture(random, kind, width, height);
        auto bitmap = MakeBitmap(image);
        for (int run = 0; run < 3; run++) {
            const int countCode = run == 0 ? -256 : run == 1 ? -16 : countCodes[random.Below(int(std::size(countCodes)))];
            // Every third picture keeps treatment 1 without a draw; the others draw -1, 0 or 1
            // anew for each run.
            const int treatment = picture % 3 == 0 ? 1 : random.Below(3) - 1;
            SCOPED_TRACE(testing::Message() << "picture " << picture << " (" << width << " x " << height << ", kind "
                                            << int(kind) << "), countCode " << countCode << ", treatment " << treatment);
            reference::Palette plain;
            const bool expected = reference::BuildPalette(plain, image, countCode, treatment);
            auto* fast = new KRReducedPalette();
            ASSERT_EQ(fast->BuildPalette(bitmap.get(), countCode, treatment), expected);
            ExpectSamePalette(*fast, plain);
            for (int dither = 0; dither < kKRDitherTypeCount; dither++)
                ExpectSameRemap(*fast, bitmap.get(), plain, image, dither, treatment);
            // Comes before the check below, so a fatal failure in the comparisons still reaches
            // Delete. The check then ends the test at the first bad run instead of repeating the
            // failure.
            fast->Delete();
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(ReductionReference, StepwiseAndTheLibraryFormsEqualThePlainChain)
{
    TestRandom random(77);
    for (int picture = 0; picture < 12; picture++) {
        const Kind kind = Kind(picture % int(Kind::Count));
        const reference::Image image = MakePicture(random, kind, 8 + random.Below(40), 8 + random.Below(30));
        auto bitmap = MakeBitmap(image);
        // 1 to 40 colours. The plain stepwise form takes this count as it is, while the other
        // calls take it negated: target 12 is passed as -12.
        const int target = 1 + random.Below(40);
        const int dither = random.Below(4);
        SCOPED_TRACE(testing::Message() << "picture " << picture << ", target " << target << ", dither " << dither);

        reference::Palette plain;
        ASSERT_TRUE(reference::BuildPaletteStepwise(plain, image, target));
        reference::Indexed expected;
        ASSERT_TRUE(reference::Remap(plain, image, dither, &expected));
        std::unique_ptr<KRBitmap> stepwise(KRReduceColors(bitmap.get(), 0, -target, dither, 1));
        ASSERT_TRUE(stepwise);
        EXPECT_EQ(ReadIndexed(stepwise.get()).palette, expected.palette);
        EXPECT_EQ(ReadIndexed(stepwise.get()).indices, expected.indices);

        // The file-format library's form with the opaque treatment, the filter library's without dither.
        reference::Palette opaque;
        ASSERT_TRUE(reference::BuildPalette(opaque, image, -target, -1));
        // expected is filled again from here on, so the checks of the stepwise form have to come
        // before this call.
        ASSERT_TRUE(reference::Remap(opaque, image, dither, &expected, -1));
        std::unique_ptr<KRBitmap> file(KRReduceColors(bitmap.get(), -1, -target, dither));
        ASSERT_TRUE(file);
        EXPECT_EQ(ReadIndexed(file.get()).palette, expected.palette);
        EXPECT_EQ(ReadIndexed(file.get()).indices, expected.indices);

        reference::Palette direct;
        ASSERT_TRUE(reference::BuildPalette(direct, image, -target));
        ASSERT_TRUE(reference::Remap(direct, image, 0, &expected));
        std::unique_ptr<KRBitmap> filter(KRReduceColors(bitmap.get(), -target));
        ASSERT_TRUE(filter);
        EXPECT_EQ(ReadIndexed(filter.get()).palette, expected.palette);
        EXPECT_EQ(ReadIndexed(filter.get()).indices, expected.indices);
    }
}

} // namespace
