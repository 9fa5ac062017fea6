/*
 * Serves the pixels of one bitmap as texels and holds the surface settings used with them. A
 * material keeps a counted reference to its texture and asks it two things: in SetTexture whether
 * it has translucent pixels, and in GetBlendFunction whether it brings its own blend. The
 * translucent flag is stored, not worked out on reading, so the alpha has to be in place before
 * SetTexture is called.
 */
#include "app/render3d/KRRenderModelMaterial.h"

#include <new>

#include "foundation/imaging/KRBitmap.h"

// ---- KRRenderModelBitmapTextureObject -----------------------------------------------------------

KRRenderModelBitmapTextureObject::KRRenderModelBitmapTextureObject(KRBitmap* picture, const char* text)
    : KRRenderModelTextureObject(text), bitmap(picture)
{
}

KRRenderModelBitmapTextureObject::~KRRenderModelBitmapTextureObject()
{
    delete bitmap;
}

// A bitmap has one level: its own picture.
int KRRenderModelBitmapTextureObject::GetWidth(int level)
{
    if (!bitmap || level >= GetLevelCount())
        return 0;
    // A colour table of 256 entries reads as 256 texels wide and, in GetHeight, 1 high.
    return bitmap->IsPaletted() ? bitmap->GetPaletteCount() : bitmap->GetWidth();
}

int KRRenderModelBitmapTextureObject::GetHeight(int level)
{
    if (!bitmap || level >= GetLevelCount())
        return 0;
    return bitmap->IsPaletted() ? 1 : bitmap->GetHeight();
}

// Only native pixels are texels: the rows of a bitmap kept in its file's layout are shorter than
// four bytes a pixel and are never read as such.
uint32_t KRRenderModelBitmapTextureObject::GetTexel(int x, int y, int level)
{
    if (!bitmap || level > 0 || x < 0 || y < 0 || bitmap->GetFormat() != kKRBitmapNative)
        return 0;
    const bool table = bitmap->IsPaletted();
    // The same bounds as GetWidth and GetHeight report, so a coordinate beyond the right edge
    // gives 0 and does not run into the next row.
    if (x >= (table ? bitmap->GetPaletteCount() : bitmap->GetWidth()) || y >= (table ? 1 : bitmap->GetHeight()))
        return 0;
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels)
        return 0;
    // With a width of 4, x = 1 and y = 2 read pixel 2 * 4 + 1 = 9. The product is taken in 64 bits
    // so that a large picture cannot overflow it.
    return table ? pixels[x] : pixels[int64_t(y) * bitmap->GetWidth() + x];
}

// The picture is translucent unless every pixel's alpha is 255; a picture without pixels (no alpha
// value at all) counts as translucent, a colour table or a kept file layout never.
bool KRRenderModelBitmapTextureObject::HasTranslucency()
{
    if (!bitmap || bitmap->IsPaletted() || bitmap->GetPaletteCount() > 0 || bitmap->GetFormat() != kKRBitmapNative)
        return false;
    const int64_t count = int64_t(bitmap->GetWidth()) * bitmap->GetHeight();
    if (count <= 0)
        return true;
    const uint32_t* pixels = bitmap->ReadPixels();
    if (!pixels)
        return false;
    // ANDing keeps an alpha bit only if every pixel has it: alphas 0xFF and 0x80 leave 0x80, so
    // the picture is translucent. The colour bits go along and are masked off at the end.
    uint32_t all = 0xFF000000u;
    for (int64_t i = 0; i < count; i++)
        all &= pixels[i];
    return (all & 0xFF000000u) != 0xFF000000u;
}

int KRRenderModelBitmapTextureObject::GetLevelCount()
{
    return bitmap ? 1 : 0;
}

int KRRenderModelBitmapTextureObject::SelectLevel(double, double* fraction)
{
    if (fraction)
        *fraction = 0.0;
    return 0;
}

uint32_t KRRenderModelBitmapTextureObject::GetBlendFunction()
{
    return kRenderBlendNone;
}

// ---- KRRenderModelTextureMaterialObject ---------------------------------------------------------

KRRenderModelTextureMaterialObject::KRRenderModelTextureMaterialObject(KRString text)
    : KRRenderModelMaterialObject(text)
{
}

KRRenderModelTextureMaterialObject::~KRRenderModelTextureMaterialObject()
{
    SetTexture(nullptr);
}

KRRenderModelMaterialObject* KRRenderModelTextureMaterialObject::Clone()
{
    auto* copy = new (std::nothrow) KRRenderModelTextureMaterialObject(name);
    if (!copy)
        return nullptr;
    copy->blendFunction = blendFunction;
    copy->wrapU = wrapU;
    copy->wrapV = wrapV;
    copy->red = red;
    copy->green = green;
    copy->blue = blue;
    copy->alpha = alpha;
    copy->diffuse = diffuse;
    copy->specular = specular;
    copy->specularPower = specularPower;
    copy->ambient = ambient;
    copy->emissive = emissive;
    copy->twoSided = twoSided;
    copy->lit = lit;
    // Has to follow the alpha, which SetTexture reads; it also takes the copy's own reference to
    // the shared texture.
    copy->SetTexture(texture);
    // Replaces the value SetTexture just computed, so the copy keeps the source's flag even when
    // the source's alpha was changed after its last SetTexture.
    copy->translucent = translucent;
    return copy;
}

KRRenderModelTextureObject* KRRenderModelTextureMaterialObject::GetTexture()
{
    return texture;
}

// The new texture gains its reference before the old one loses its own, so setting the same
// texture again never disposes of it.
void KRRenderModelTextureMaterialObject::SetTexture(KRRenderModelTextureObject* newTexture)
{
    if (newTexture)
        newTexture->AddRef();
    KRRenderModelTextureObject* old = texture;
    texture = newTexture;
    if (old)
        old->Release();
    // An alpha of 254 / 255 = 0.9961 is below the limit and counts as translucent, 1.0 does not.
    // The texture, which may have to scan its pixels, is asked only when the alpha has not already
    // decided.
    translucent = (alpha <= kRenderTranslucentAlpha || (texture && texture->HasTranslucency())) ? 1 : 0;
}

uint32_t KRRenderModelTextureMaterialObject::GetBlendFunction()
{
    const uint32_t own = texture ? texture->GetBlendFunction() : kRenderBlendNone;
    // The texture's own blend wins; without a texture, or with one that answers kRenderBlendNone,
    // the material's field applies.
    return own != kRenderBlendNone ? own : blendFunction;
}

uint16_t KRRenderModelTextureMaterialObject::GetWrapU()
{
    return wrapU;
}

uint16_t KRRenderModelTextureMaterialObject::GetWrapV()
{
    return wrapV;
}

bool KRRenderModelTextureMaterialObject::IsTwoSided()
{
    return twoSided != 0;
}

bool KRRenderModelTextureMaterialObject::IsTranslucent()
{
    return translucent != 0;
}

bool KRRenderModelTextureMaterialObject::IsLit()
{
    return lit != 0;
}

void KRRenderModelTextureMaterialObject::GetColour(double out[4])
{
    out[0] = red;
    out[1] = green;
    out[2] = blue;
    out[3] = alpha;
}

double KRRenderModelTextureMaterialObject::GetDiffuse()
{
    return diffuse;
}

double KRRenderModelTextureMaterialObject::GetSpecular()
{
    return specular;
}

double KRRenderModelTextureMaterialObject::GetSpecularPower()
{
    return specularPower;
}

double KRRenderModelTextureMaterialObject::GetAmbient()
{
    return ambient;
}

double KRRenderModelTextureMaterialObject::GetEmissive()
{
    return emissive;
}
