/*
 * Checks which textures and materials count as translucent, how texels and levels are addressed,
 * and how a material holds and copies its texture. Pictures are built from pixel lists, wrapped in
 * a texture, then read directly or handed to a material. For a material the order matters: alpha
 * is written first and SetTexture called after it, since that call settles the translucent flag. A
 * new object starts without a reference for the test, so textures and materials get an AddRef here
 * that a Release answers.
 */
#include "app/render3d/KRRenderModelMaterial.h"

#include <vector>

#include <gtest/gtest.h>

#include "foundation/imaging/KRBitmap.h"

namespace {

// Pixels are listed row by row, so (x, y) comes from entry y * width + x. The list must not be
// longer than width times height, because the loop is bounded by the list alone.
KRBitmap* Picture(int width, int height, const std::vector<uint32_t>& pixels)
{
    auto* bitmap = new KRBitmap(width, height);
    uint32_t* p = bitmap->GetPixels();
    for (size_t i = 0; p && i < pixels.size(); i++)
        p[i] = pixels[i];
    return bitmap;
}

// A texture held by the test: one reference, given up at the end.
struct HeldTexture {
    explicit HeldTexture(KRBitmap* bitmap) : texture(new KRRenderModelBitmapTextureObject(bitmap)) { texture->AddRef(); }
    ~HeldTexture() { texture->Release(); }
    KRRenderModelBitmapTextureObject* texture;
};

TEST(KRRenderModelTexture, TranslucencyFollowsTheAlphaOfEveryPixel)
{
    KRBitmap* table = new KRBitmap();
    ASSERT_TRUE(table->CreatePalette(2, 2));
    // Alpha 0 would make an ordinary picture translucent, so this entry lets the table's row show
    // that the alphas of a colour table do not count.
    table->GetPalette()[0] = 0x00000000;
    // One pixel below 255 is enough: 0xFE102030 has alpha 0xFE, which is 254. An empty bitmap and
    // a null one differ, the first being translucent and the second not.
    struct Row {
        const char* what;
        KRBitmap* bitmap;
        bool translucent;
    } rows[] = {
        {"every alpha 255", Picture(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFF102030, 0xFF405060}), false},
        {"one alpha 254", Picture(2, 2, {0xFF000000, 0xFFFFFFFF, 0xFE102030, 0xFF405060}), true},
        {"every alpha 0", Picture(1, 2, {0, 0}), true},
        {"a colour table, whatever its alphas", table, false},
        {"no pixels at all", new KRBitmap(), true},
        {"no bitmap", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        HeldTexture held(row.bitmap);
        EXPECT_EQ(held.texture->HasTranslucency(), row.translucent);
    }
}

TEST(KRRenderModelTexture, TexelsAndLevels)
{
    HeldTexture held(Picture(3, 2, {1, 2, 3, 4, 5, 6}));
    KRRenderModelBitmapTextureObject& t = *held.texture;
    EXPECT_EQ(t.GetLevelCount(), 1);
    EXPECT_EQ(t.GetWidth(0), 3);
    EXPECT_EQ(t.GetHeight(-1), 2) << "a level below 0 is the picture itself";
    EXPECT_EQ(t.GetWidth(1), 0);
    // Column 2 of row 1 in a picture 3 wide is entry 1 * 3 + 2 = 5, which holds 6.
    EXPECT_EQ(t.GetTexel(2, 1, 0), 6u);
    EXPECT_EQ(t.GetTexel(0, 1, -3), 4u);
    // One step outside on either side of x and y, then a level past the last. No pixel holds 0, so
    // a clamped or wrapped read would not pass for the expected 0.
    const int outside[][3] = {{3, 0, 0}, {0, 2, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    for (const auto& o : outside)
        EXPECT_EQ(t.GetTexel(o[0], o[1], o[2]), 0u) << o[0] << ", " << o[1] << " at level " << o[2];
    // Starts at a value SelectLevel must overwrite, so an untouched output is noticed.
    double fraction = 9.0;
    EXPECT_EQ(t.SelectLevel(1e-3, &fraction), 0);
    EXPECT_EQ(fraction, 0.0);
    EXPECT_EQ(t.GetBlendFunction(), kRenderBlendNone);

    // A colour table is a picture of one row, one texel per entry.
    KRBitmap* table = new KRBitmap();
    ASSERT_TRUE(table->CreatePalette(5, 7));
    table->GetPalette()[9] = 0xFF123456;
    HeldTexture indexed(table);
    EXPECT_EQ(indexed.texture->GetWidth(0), table->GetPaletteCount());
    EXPECT_EQ(indexed.texture->GetHeight(0), 1);
    EXPECT_EQ(indexed.texture->GetTexel(9, 0, 0), 0xFF123456u);
    // Row 1 lies outside the single row, even though entry 9 exists.
    EXPECT_EQ(indexed.texture->GetTexel(9, 1, 0), 0u);

    HeldTexture none(nullptr);
    EXPECT_EQ(none.texture->GetLevelCount(), 0);
    EXPECT_EQ(none.texture->GetWidth(0), 0);
    EXPECT_EQ(none.texture->GetTexel(0, 0, 0), 0u);
}

KRRenderModelTextureMaterialObject* NewMaterial(double alpha)
{
    auto* m = new KRRenderModelTextureMaterialObject(KRString("material"));
    m->AddRef();
    m->alpha = alpha;
    // Alpha is a plain field, so writing it settles nothing by itself; this call decides
    // translucency anew, even with no texture. The caller gets the material with one reference and
    // must release it.
    m->SetTexture(nullptr);
    return m;
}

// Translucent is decided when the texture is set: by the alpha (254.5 / 255 or less) or the texture.
TEST(KRRenderModelMaterial, TranslucencyFromAlphaAndTexture)
{
    HeldTexture opaque(Picture(1, 1, {0xFFFFFFFF}));
    HeldTexture seeThrough(Picture(1, 1, {0xFEFFFFFF}));
    // The limit belongs to the translucent side: 254.5 / 255 is 0.99803921..., the alpha of the
    // last row. With alpha 1.0 the texture alone decides, as the third and fourth rows show.
    struct Row {
        const char* what;
        double alpha;
        KRRenderModelTextureObject* texture;
        bool translucent;
    } rows[] = {
        {"alpha byte 254", 254.0 / 255.0, nullptr, true},
        {"alpha byte 255", 1.0, nullptr, false},
        {"alpha byte 255, opaque texture", 1.0, opaque.texture, false},
        {"alpha byte 255, texture with a pixel of 254", 1.0, seeThrough.texture, true},
        {"alpha half a step below opaque", 0.9980392156862745, nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        KRRenderModelTextureMaterialObject* m = NewMaterial(row.alpha);
        m->SetTexture(row.texture);
        EXPECT_EQ(m->IsTranslucent(), row.translucent);
        m->Release();
    }
}

TEST(KRRenderModelMaterial, DefaultsCloneAndTheTextureReference)
{
    KRRenderModelTextureMaterialObject* m = NewMaterial(1.0);
    EXPECT_EQ(m->GetBlendFunction(), 0x80001054u);
    EXPECT_EQ(m->GetWrapU(), 1);
    EXPECT_EQ(m->GetWrapV(), 1);
    EXPECT_FALSE(m->IsTwoSided());
    EXPECT_TRUE(m->IsLit());
    double colour[4];
    m->GetColour(colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4.0);
    EXPECT_EQ(m->GetDiffuse(), 0.6);
    EXPECT_EQ(m->GetSpecular(), 0.5);
    EXPECT_EQ(m->GetSpecularPower(), 5.0);
    EXPECT_EQ(m->GetAmbient(), 0.3);
    EXPECT_EQ(m->GetEmissive(), 0.1);

    HeldTexture held(Picture(1, 1, {0xFFFFFFFF}));
    m->SetTexture(held.texture);
    // One reference belongs to the test and one to the material.
    EXPECT_EQ(held.texture->refCount, 2);
    m->SetTexture(held.texture);
    EXPECT_EQ(held.texture->refCount, 2) << "setting the same texture again keeps one reference";
    m->twoSided = 1;
    m->wrapU = 2;
    m->specularPower = 12.0;
    m->translucent = 1; // as a renderer might force it

    // The flag was forced to 1 although alpha is 1.0 and the texture opaque. The copy must take it
    // over as it stands, since deciding it again would give 0. The copy also takes its own
    // reference to the texture, making three.
    KRRenderModelMaterialObject* copy = m->Clone();
    ASSERT_TRUE(copy);
    copy->AddRef();
    EXPECT_EQ(copy->GetTexture(), held.texture);
    EXPECT_EQ(held.texture->refCount, 3);
    EXPECT_TRUE(copy->IsTwoSided());
    EXPECT_TRUE(copy->IsTranslucent());
    EXPECT_EQ(copy->GetWrapU(), 2);
    EXPECT_EQ(copy->GetSpecularPower(), 12.0);
    EXPECT_EQ(copy->GetName().GetLength(), 8);
    copy->Release();
    m->Release();
    // Both materials gave their references back when they were freed, which leaves the test's own.
    EXPECT_EQ(held.texture->refCount, 1);
}

} // namespace
