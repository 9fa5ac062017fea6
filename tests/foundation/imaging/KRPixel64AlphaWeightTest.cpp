#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRPixel64AlphaWeight.h"

namespace {

using WeightFn = void (*)(KRPixel64*, const KRPixel64*, const uint8_t*, int);

struct Form {
    const char* name;
    WeightFn weight;
};

// The forms this processor runs: the AVX2 one only where it may.
std::vector<Form> Forms()
{
    std::vector<Form> forms = {{"SSE2", KRPixel64WeightAlphaSSE2}, {"chosen", KRPixel64WeightAlpha}};
    if (KRPixel64WeightAlphaHasAVX2())
        forms.push_back({"AVX2", KRPixel64WeightAlphaAVX2});
    return forms;
}

// Every channel value 0 .. 65535 appears as alpha and in each colour channel, so the division-free arithmetic is
// checked against the plain formula for all of them under each mask byte.
TEST(KRPixel64AlphaWeight, EveryAlphaUnderEveryMaskByteMatchesThePlainDivision)
{
    // Three pixels more than 65536 and a start one pixel in: the last pixels take the tail road.
    constexpr int kCount = 65536 + 3;
    std::vector<KRPixel64> src(kCount + 1);
    for (int i = 0; i < kCount; i++)
        src[i + 1] = KRPixel64{uint16_t(i), uint16_t(~i), uint16_t(i * 7), uint16_t(i)};
    const std::vector<KRPixel64> original = src;
    std::vector<KRPixel64> dst(kCount + 1);
    std::vector<uint8_t> mask(kCount + 1);
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.name);
        int wrong = 0;
        for (uint32_t m = 0; m < 256; m++) {
            std::fill(mask.begin(), mask.end(), uint8_t(m));
            form.weight(dst.data() + 1, src.data() + 1, mask.data() + 1, kCount);
            for (int i = 0; i < kCount && wrong < 10; i++) {
                const KRPixel64& p = dst[i + 1];
                const uint32_t a = uint16_t(i);
                if (p.a != a * m / 255u || p.r != uint16_t(i) || p.g != uint16_t(~i) || p.b != uint16_t(i * 7)) {
                    ADD_FAILURE() << "alpha " << a << " under " << m << " gave " << p.r << "," << p.g << "," << p.b
                                  << "," << p.a;
                    wrong++;
                }
            }
        }
        EXPECT_EQ(std::memcmp(src.data(), original.data(), src.size() * sizeof(KRPixel64)), 0) << "the source";
    }
}

// Each pixel takes its own mask byte, into another row and in place: a weight landing on a neighbour within a
// group, or a tail that reads the wrong byte, shows here where a uniform mask cannot.
TEST(KRPixel64AlphaWeight, EachPixelTakesItsOwnByteAtEveryWidth)
{
    std::mt19937_64 next(0x243F6A8885A308D3ull);
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.name);
        for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(inPlace ? "in place" : "into another row");
            for (int count = 0; count <= 21; count++) {
                SCOPED_TRACE(count);
                std::vector<KRPixel64> src(count + 1);
                std::vector<uint8_t> mask(count + 1);
                for (int i = 0; i <= count; i++) {
                    const uint64_t v = next();
                    src[i] = KRPixel64{uint16_t(v), uint16_t(v >> 16), uint16_t(v >> 32), uint16_t(v >> 48)};
                    mask[i] = uint8_t(i == 0 ? 0 : i == 1 ? 255 : next());
                }
                const std::vector<KRPixel64> before = src;
                std::vector<KRPixel64> other(count + 1, KRPixel64{1, 2, 3, 4});
                std::vector<KRPixel64>& dst = inPlace ? src : other;
                const KRPixel64 past = dst[count];
                form.weight(dst.data(), src.data(), mask.data(), count);
                for (int i = 0; i < count; i++) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(dst[i].a, before[i].a * uint32_t(mask[i]) / 255u);
                    EXPECT_EQ(dst[i].r, before[i].r);
                    EXPECT_EQ(dst[i].g, before[i].g);
                    EXPECT_EQ(dst[i].b, before[i].b);
                }
                EXPECT_EQ(std::memcmp(&dst[count], &past, sizeof past), 0) << "the pixel past the count";
            }
        }
    }
}

} // namespace
