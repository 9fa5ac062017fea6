#include "plugins/common/KRReducedPalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ReductionTestSupport.h"

namespace {

struct PaletteDeleter {
    void operator()(KRReducedPalette* p) const { p->Delete(); }
};
using PalettePtr = std::unique_ptr<KRReducedPalette, PaletteDeleter>;

PalettePtr NewPalette()
{
    return PalettePtr(new KRReducedPalette());
}

std::vector<uint32_t> Colors(const KRReducedPalette& p)
{
    std::vector<uint32_t> out;
    for (int i = 0; i < p.GetCount(); i++)
        out.push_back(p.GetEntry(i).GetColor());
    return out;
}

// A picture of the given colours, each repeated count times, one after another.
reference::Image Runs(const std::vector<std::pair<uint32_t, int>>& runs, int width)
{
    std::vector<uint32_t> pixels;
    for (auto [c, n] : runs)
        pixels.insert(pixels.end(), size_t(n), c);
    while (pixels.size() % size_t(width))
        pixels.push_back(runs.back().first);
    return MakeImage(width, int(pixels.size()) / width, pixels);
}

TEST(KRReducedPalette, KeepsUpToTheCountOfExactColoursInFirstSeenOrderWithTheirCounts)
{
    const uint32_t a = 0xFF102030, b = 0xFF405060, c = 0x80708090, d = 0xFFA0B0C0;
    auto image = MakeImage(4, 2, {b, a, b, c, c, b, a, b});
    auto bitmap = MakeBitmap(image);
    auto p = NewPalette();
    ASSERT_TRUE(p->BuildPalette(bitmap.get(), -3));
    EXPECT_EQ(Colors(*p), (std::vector<uint32_t>{b, a, c}));
    EXPECT_EQ(p->GetEntry(0).pixelCount, 4u);
    EXPECT_EQ(p->GetEntry(1).pixelCount, 2u);
    EXPECT_EQ(p->GetEntry(2).pixelCount, 2u);

    // One colour more than asked for goes through the boxes, which count no pixels.
    image.pixels[7] = d;
    bitmap = MakeBitmap(image);
    ASSERT_TRUE(p->BuildPalette(bitmap.get(), -3));
    EXPECT_LE(p->GetCount(), 3);
    for (int i = 0; i < p->GetCount(); i++)
        EXPECT_EQ(p->GetEntry(i).pixelCount, 0u);
}

TEST(KRReducedPalette, EveryFullyTransparentPixelCountsAsTransparentBlack)
{
    auto image = MakeImage(4, 1, {0x00FF0000, 0x0000FF00, 0xFF123456, 0x00000000});
    auto bitmap = MakeBitmap(image);
    auto p = NewPalette();
    ASSERT_TRUE(p->BuildPalette(bitmap.get(), -4));
    EXPECT_EQ(Colors(*p), (std::vector<uint32_t>{0x00000000, 0xFF123456}));
    EXPECT_EQ(p->GetEntry(0).pixelCount, 3u);
    EXPECT_EQ(p->GetSearch().GetAlphaKind(), -1);
}

// Three clusters of ten pixels, each of two colours one apart: one low in both channels, one high
// in the first, one high in the second. The median cut splits the wider channel first, and between
// equally wide ones the higher ranked; that box, sorted by size, comes first, so the second entry
// is the cluster that is high in the channel cut first.
TEST(KRReducedPalette, EquallyWideChannelsSplitByRankAlphaGreenRedBlue)
{
    struct Case {
        int first, second, winner; // channels 0 blue, 1 green, 2 red, 3 alpha
    } cases[] = {{0, 2, 2}, {2, 0, 2}, {1, 2, 1}, {3, 1, 3}, {1, 3, 3}, {0, 1, 1}, {2, 3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "channels " << c.first << " and " << c.second);
        int spare = 0;
        while (spare == c.first || spare == c.second)
            spare++;
        auto colour = [&](bool highFirst, bool highSecond, int jitter) {
            int v[4] = {128, 128, 128, 128};
            v[c.first] = highFirst ? 192 : 64;
            v[c.second] = highSecond ? 192 : 64;
            v[spare] += jitter;
            return reference::Pack(v);
        };
        std::vector<std::pair<uint32_t, int>> runs;
        for (int cluster = 0; cluster < 3; cluster++)
            for (int jitter = 0; jitter < 2; jitter++)
                runs.push_back({colour(cluster == 1, cluster == 2, jitter), 5});
        auto bitmap = MakeBitmap(Runs(runs, 6));
        auto p = NewPalette();
        ASSERT_TRUE(p->BuildPalette(bitmap.get(), -3));
        ASSERT_EQ(p->GetCount(), 3);
        const uint32_t second = p->GetEntry(1).GetColor();
        EXPECT_EQ((second >> (8 * c.winner)) & 0xFF, 192u) << std::hex << second;
    }
}

TEST(KRReducedPalette, SixteenEntriesAreSearchedLinearlySeventeenThroughTheGrid)
{
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 17; i++)
        pixels.push_back(Grey(i * 15));
    auto p = NewPalette();
    auto sixteen = MakeBitmap(MakeImage(16, 1, std::vector<uint32_t>(pixels.begin(), pixels.begin() + 16)));
    ASSERT_TRUE(p->BuildPalette(sixteen.get(), -16));
    EXPECT_EQ(p->GetCount(), 16);
    EXPECT_FALSE(p->GetSearch().HasGrid());
    auto seventeen = MakeBitmap(MakeImage(17, 1, pixels));
    ASSERT_TRUE(p->BuildPalette(seventeen.get(), -17));
    EXPECT_EQ(p->GetCount(), 17);
    EXPECT_TRUE(p->GetSearch().HasGrid());
}

// Seventeen opaque colours: three in the cell of (96, 96, 96), and one each in cells around it.
// The cell's candidates are its own entries, then those of the cells one level lower in some
// channels and equal in the others, visited alpha first, blue last; cells above are not searched.
TEST(KRReducedPalette, AGridCellListsItsOwnEntriesThenThoseOfTheCellsJustBelow)
{
    std::vector<uint32_t> pixels = {
        0xFF606060, 0xFF616161, 0xFF626262, // own: cell (3, 3, 3) opaque
        0xFF406060,                         // red one lower
        0xFF604060,                         // green one lower
        0xFF606040,                         // blue one lower
        0xFF404040,                         // all three lower
        0xFF806060,                         // red one higher: not a candidate
        0xFF202020,                         // two lower: not a candidate
    };
    for (int i = 0; pixels.size() < 17; i++)
        pixels.push_back(0xFF000000u | uint32_t(0xE0 + i) << 16 | uint32_t(0xE0 + i) << 8 | 0xE0u);
    auto bitmap = MakeBitmap(MakeImage(17, 1, pixels));
    auto p = NewPalette();
    ASSERT_TRUE(p->BuildPalette(bitmap.get(), -17));
    ASSERT_EQ(Colors(*p), pixels);
    const uint8_t* list = nullptr;
    const int n = p->GetSearch().GetCellCandidates(KRPaletteSearch::GridCell(0x60, 0x60, 0x60, 0xFF), &list);
    // Visiting order: red before green before blue, so 0x40 red (index 3) comes after all-lower (6).
    EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{0, 1, 2, 6, 3, 4, 5}));
}

TEST(KRReducedPalette, AnEntrysOwnColourMapsToThatEntryAndUnknownDithersGiveNothing)
{
    TestRandom random(7);
    for (int count : {5, 40, 200}) {
        SCOPED_TRACE(count);
        std::vector<uint32_t> pixels;
        for (int i = 0; i < count; i++)
            pixels.push_back(random.Next() | (i % 3 ? 0xFF000000u : 0u));
        auto bitmap = MakeBitmap(MakeImage(count, 1, pixels));
        auto p = NewPalette();
        ASSERT_TRUE(p->BuildPalette(bitmap.get(), -256, 0));
        for (int i = 0; i < p->GetCount(); i++) {
            const KRColorPalette& e = p->GetEntry(i);
            EXPECT_EQ(p->FindNearest(e.blue, e.green, e.red, e.alpha), i);
        }
        std::unique_ptr<KRBitmap> mapped(p->RemapToPalette(bitmap.get(), 0, 0));
        ASSERT_TRUE(mapped);
        const reference::Indexed out = ReadIndexed(mapped.get());
        for (int x = 0; x < count; x++)
            EXPECT_EQ(out.palette[out.indices[x]], pixels[x] & 0x00FFFFFFu);
        EXPECT_EQ(p->RemapToPalette(bitmap.get(), 4), nullptr);
        EXPECT_EQ(p->RemapToPalette(bitmap.get(), -1), nullptr);
    }
}

TEST(KRReducedPalette, PatternDitherLeavesExactColoursAndMovesByTheDifferencesBitLength)
{
    auto p = NewPalette();
    // Entries blue 102 and 100: 101 is as near to both, so the first is nearest, one away. Level 1
    // moves it by 0 or -1: where the matrix holds 0 it lands on the second entry.
    auto entries = MakeBitmap(MakeImage(2, 1, {0xFF000066, 0xFF000064}));
    ASSERT_TRUE(p->BuildPalette(entries.get(), -2));
    auto exact = MakeBitmap(MakeImage(4, 4, std::vector<uint32_t>(16, 0xFF000064)));
    std::unique_ptr<KRBitmap> untouched(p->RemapToPalette(exact.get(), 1));
    ASSERT_TRUE(untouched);
    EXPECT_EQ(ReadIndexed(untouched.get()).indices, std::vector<uint8_t>(16, 1));
    auto between = MakeBitmap(MakeImage(4, 4, std::vector<uint32_t>(16, 0xFF000065)));
    std::unique_ptr<KRBitmap> level1(p->RemapToPalette(between.get(), 1));
    ASSERT_TRUE(level1);
    EXPECT_EQ(ReadIndexed(level1.get()).indices,
              (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}));

    // Black and (red 200, blue 255): blue 200 is nearest to black, 200 away: level 8 adds the
    // matrix and takes 128 off, and from blue 206 up the other entry is nearer.
    entries = MakeBitmap(MakeImage(2, 1, {0xFF000000, 0xFFC800FF}));
    ASSERT_TRUE(p->BuildPalette(entries.get(), -2));
    auto distant = MakeBitmap(MakeImage(4, 4, std::vector<uint32_t>(16, 0xFF0000C8)));
    std::unique_ptr<KRBitmap> level8(p->RemapToPalette(distant.get(), 1));
    ASSERT_TRUE(level8);
    const int matrix8[16] = {0, 136, 34, 170, 204, 68, 238, 102, 51, 187, 17, 153, 255, 119, 221, 85};
    std::vector<uint8_t> expected;
    for (int m : matrix8)
        expected.push_back(200 + m - 128 >= 206 ? 1 : 0);
    EXPECT_EQ(ReadIndexed(level8.get()).indices, expected);
}

// Black and white for a 3 x 2 grey picture: traced by hand, row 0 runs from the left and row 1
// from the right, the first pixel of each row taking nothing from behind.
TEST(KRReducedPalette, ErrorDiffusionRunsSerpentineFromTheTopLeft)
{
    auto p = NewPalette();
    auto entries = MakeBitmap(MakeImage(2, 1, {Grey(0), Grey(255)}));
    ASSERT_TRUE(p->BuildPalette(entries.get(), -2));
    auto image = MakeBitmap(MakeImage(3, 2, {Grey(40), Grey(90), Grey(90), Grey(40), Grey(40), Grey(170)}));
    std::unique_ptr<KRBitmap> own(p->RemapToPalette(image.get(), 2));
    std::unique_ptr<KRBitmap> accumulated(p->RemapToPalette(image.get(), 3));
    ASSERT_TRUE(own && accumulated);
    EXPECT_EQ(ReadIndexed(own.get()).indices, (std::vector<uint8_t>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(ReadIndexed(accumulated.get()).indices, (std::vector<uint8_t>{0, 0, 1, 0, 0, 1}));
}

TEST(KRReducedPalette, StepwiseAsksFor256ThenHalfOfWhatItGotDownToTheTarget)
{
    TestRandom random(11);
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 64 * 48; i++)
        pixels.push_back(0xFF000000u | random.Next());
    const auto image = MakeImage(64, 48, pixels);
    reference::Palette expected;
    std::vector<int> asked;
    ASSERT_TRUE(reference::BuildPaletteStepwise(expected, image, 16, &asked));
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked.front(), 256);

    // The same chain through the public operations.
    auto bitmap = MakeBitmap(image);
    auto copy = MakeBitmap(image);
    auto chain = NewPalette();
    ASSERT_TRUE(chain->BuildPalette(copy.get(), -256));
    for (size_t step = 1; step < asked.size(); step++) {
        EXPECT_EQ(asked[step], std::max(chain->GetCount() / 2, 16));
        std::unique_ptr<KRBitmap> mapped(chain->RemapToPalette(bitmap.get(), 0));
        ASSERT_TRUE(mapped);
        mapped->CopyTo(copy.get());
        ASSERT_TRUE(chain->BuildPalette(copy.get(), -asked[step]));
    }
    auto stepwise = NewPalette();
    ASSERT_TRUE(stepwise->BuildPaletteStepwise(bitmap.get(), 16));
    EXPECT_EQ(Colors(*stepwise), Colors(*chain));
    EXPECT_LE(stepwise->GetCount(), 16);
    std::vector<uint32_t> reference;
    for (const auto& e : expected.entries)
        reference.push_back(e.Color());
    EXPECT_EQ(Colors(*stepwise), reference);
}

TEST(KRReducedPalette, RefusesMissingAndPalettedSourcesAndLeavesTheObjectUsable)
{
    auto p = NewPalette();
    EXPECT_FALSE(p->BuildPalette(nullptr, -16));
    EXPECT_FALSE(p->BuildPaletteStepwise(nullptr, 16));
    EXPECT_EQ(p->RemapToPalette(nullptr, 0), nullptr);
    auto bitmap = MakeBitmap(MakeImage(2, 1, {Grey(1), Grey(2)}));
    std::unique_ptr<KRBitmap> paletted(KRReduceColors(bitmap.get(), -2));
    ASSERT_TRUE(paletted);
    EXPECT_TRUE(paletted->IsPaletted());
    EXPECT_EQ(paletted->GetPaletteCount(), 2);
    EXPECT_FALSE(p->BuildPalette(paletted.get(), -16));
    EXPECT_FALSE(p->BuildPaletteStepwise(paletted.get(), 16));
    EXPECT_FALSE(p->BuildPalette(bitmap.get(), 9)); // more than a palette holds
    // An empty picture has no colours: the palette is empty and cannot re-map.
    KRBitmap empty;
    EXPECT_TRUE(p->BuildPalette(&empty, -16));
    EXPECT_EQ(p->GetCount(), 0);
    EXPECT_EQ(p->FindNearest(1, 2, 3, 4), -1);
    EXPECT_EQ(p->RemapToPalette(bitmap.get(), 0), nullptr);
    EXPECT_EQ(KRReduceColors(&empty, 0, -16, 0, 0), nullptr);
    // Still usable afterwards.
    ASSERT_TRUE(p->BuildPalette(bitmap.get(), -16));
    std::unique_ptr<KRBitmap> mapped(p->RemapToPalette(bitmap.get(), 3));
    ASSERT_TRUE(mapped);
    EXPECT_EQ(ReadIndexed(mapped.get()).indices, (std::vector<uint8_t>{0, 1}));
}

} // namespace
