#pragma once

#include <cstdint>

#include "foundation/core/KRObject.h"

class KRBitmap;

// The default blend of a material: colour = source × source alpha + destination × (1 − source
// alpha), alpha = source alpha (bit 31 set: six 4-bit factor and equation codes in the low bits).
constexpr uint32_t kRenderBlendDefault = 0x80001054;
// A texture without a blend function of its own.
constexpr uint32_t kRenderBlendNone = 0xFFFFFFFF;

// Texture addressing of one axis.
enum KRRenderWrap : uint16_t {
    kRenderWrapNone = 0,   // outside the image no texel
    kRenderWrapClamp = 1,  // held to the edge
    kRenderWrapRepeat = 2, // tiled
};

// A picture the renderer samples: levels of texels, level 0 the full picture. Shared by reference
// count.
class KRRenderModelTextureObject : public KRObject {
public:
    explicit KRRenderModelTextureObject(const char* text = nullptr) : KRObject(text) {}

    virtual int GetWidth(int level) = 0;
    virtual int GetHeight(int level) = 0;
    // ARGB; 0 outside the level's image.
    virtual uint32_t GetTexel(int x, int y, int level) = 0;
    // Whether any texel is less than opaque.
    virtual bool HasTranslucency() = 0;
    virtual int GetLevelCount() = 0;
    // The level for a footprint scale and the fraction towards the next finer level.
    virtual int SelectLevel(double scale, double* fraction) = 0;
    // kRenderBlendNone: the material's blend function applies.
    virtual uint32_t GetBlendFunction() = 0;
};

// A texture of one bitmap, which it owns. A bitmap that holds a colour table shows it as a picture of
// one row, one texel per entry.
class KRRenderModelBitmapTextureObject : public KRRenderModelTextureObject {
public:
    // Takes the bitmap over (null for none).
    explicit KRRenderModelBitmapTextureObject(KRBitmap* picture, const char* text = nullptr);
    ~KRRenderModelBitmapTextureObject() override;

    int GetWidth(int level) override;
    int GetHeight(int level) override;
    uint32_t GetTexel(int x, int y, int level) override;
    bool HasTranslucency() override;
    int GetLevelCount() override;
    int SelectLevel(double scale, double* fraction) override;
    uint32_t GetBlendFunction() override;

    KRBitmap* GetBitmap() const { return bitmap; }

private:
    KRBitmap* bitmap = nullptr;
};

// How a surface looks: colour, lighting factors, blending, addressing and an optional texture.
class KRRenderModelMaterialObject : public KRObject {
public:
    explicit KRRenderModelMaterialObject(KRString text) : KRObject(text) {}

    // A new material with every field copied, sharing the texture; null when memory runs out.
    virtual KRRenderModelMaterialObject* Clone() = 0;
    virtual KRRenderModelTextureObject* GetTexture() = 0;
    virtual void SetTexture(KRRenderModelTextureObject* texture) = 0;
    virtual uint32_t GetBlendFunction() = 0;
    virtual uint16_t GetWrapU() = 0;
    virtual uint16_t GetWrapV() = 0;
    virtual bool IsTwoSided() = 0;
    virtual bool IsTranslucent() = 0;
    virtual bool IsLit() = 0;
    // Red, green, blue and alpha on the scale 0 to 1.
    virtual void GetColour(double out[4]) = 0;
    virtual double GetDiffuse() = 0;
    virtual double GetSpecular() = 0;
    virtual double GetSpecularPower() = 0;
    virtual double GetAmbient() = 0;
    virtual double GetEmissive() = 0;
};

// The material of the model files: plain fields and a counted reference to its texture. Translucent
// follows from the alpha and the texture each time the texture is set.
class KRRenderModelTextureMaterialObject : public KRRenderModelMaterialObject {
public:
    explicit KRRenderModelTextureMaterialObject(KRString text);
    ~KRRenderModelTextureMaterialObject() override;

    KRRenderModelMaterialObject* Clone() override;
    KRRenderModelTextureObject* GetTexture() override;
    // Takes a reference to the new texture, drops the old one, and recomputes translucent.
    void SetTexture(KRRenderModelTextureObject* newTexture) override;
    uint32_t GetBlendFunction() override;
    uint16_t GetWrapU() override;
    uint16_t GetWrapV() override;
    bool IsTwoSided() override;
    bool IsTranslucent() override;
    bool IsLit() override;
    void GetColour(double out[4]) override;
    double GetDiffuse() override;
    double GetSpecular() override;
    double GetSpecularPower() override;
    double GetAmbient() override;
    double GetEmissive() override;

    uint32_t blendFunction = kRenderBlendDefault;
    uint16_t wrapU = kRenderWrapClamp;
    uint16_t wrapV = kRenderWrapClamp;
    double red = 1.0;
    double green = 1.0;
    double blue = 1.0;
    double alpha = 1.0;
    double diffuse = 0.6;
    double specular = 0.5;
    double specularPower = 5.0;
    double ambient = 0.3;
    double emissive = 0.1;
    uint8_t twoSided = 0;
    uint8_t translucent = 0;
    uint8_t lit = 1;

private:
    KRRenderModelTextureObject* texture = nullptr;
};

// Alpha at or below which a material counts as translucent: 254.5 / 255, half a step below opaque.
constexpr double kRenderTranslucentAlpha = 0.9980392156862745;
