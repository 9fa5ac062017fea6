/*
 * Puts random polygons through the renderer's edge setup and hands the resulting triangle records
 * to two fills: the renderer's own span fill and Literal::Fill. Both start from copies of the same
 * random colour and depth and keep their buffers over six polygons, so later polygons meet the
 * results of earlier ones. After each polygon the buffers must match exactly, which makes even the
 * order of floating-point operations in the helpers matter. The edge setup, the lighting and the
 * factor blending are the renderer's own on both sides, so this comparison does not test those by
 * themselves.
 */
#include "app/render3d/KRRender3D.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "PlainRenderMesh.h"

// The span fills against a literal one written here the plain way: every pixel asks the materials,
// the textures and the lighting through their virtual operations, with no value read ahead. Random
// polygons, materials, textures and blend functions over random targets must give the same bytes.

namespace {

// NaN fails both comparisons and comes back unchanged; Saturate turns it into 0 later.
double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Converting a double outside the range of int32_t is undefined in C++, so the limits are tested
// before the cast, and NaN, the one value unequal to itself, gives 0. Values in range are cut
// towards zero.
int32_t Saturate(double v)
{
    if (!(v == v))
        return 0;
    return v >= 2147483647.0 ? INT32_MAX : (v <= -2147483648.0 ? INT32_MIN : int32_t(v));
}

// Colour bytes are scaled by 256, so 255 becomes 65280, while alpha is brought to 0 to 1. For
// 0x80FF0000 red is 65280 and alpha is 32768 / 65280, about 0.502.
KRColorDbl Unpack(uint32_t p)
{
    return {double((p >> 8) & 0xFF00), double(p & 0xFF00), double(p & 0xFF) * 256.0,
            double((p >> 16) & 0xFF00) / 65280.0};
}

// Adding 127 before the shift rounds to the nearest byte, so an unpacked alpha of 128 returns as
// 128: 32768 + 127 = 32895, and 32895 >> 8 = 128. Values out of range are held at the ends: 70000
// gives 273, stored as 255.
uint32_t Pack(const KRColorDbl& c)
{
    auto byte = [](double v) {
        const int32_t i = Saturate(v + 127.0) >> 8;
        return uint32_t(i < 0 ? 0 : (i > 255 ? 255 : i));
    };
    return byte(c.a * 65280.0) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

// The top bit tells the two kinds of function apart: with it set, the word describes blend
// factors; without it, the word is the number of a fixed blend.
void Combine(KRColorDbl& into, const KRColorDbl& source, uint32_t function)
{
    if (function & 0x80000000u)
        KRRender3D::BlendFactors(&into, source, function);
    else
        into.Blend(source, int(function));
}

// Texture addressing of one axis; false when the texel is absent.
bool Address(int32_t& k, int32_t size, int wrap)
{
    if (wrap == kRenderWrapNone)
        return k >= 0 && k < size;
    if (wrap == kRenderWrapClamp) {
        // With size 0 this leaves k at -1 or below, so the return value must be checked before k
        // is used.
        k = k < 0 ? 0 : (k > size - 1 ? size - 1 : k);
        return size > 0;
    }
    if (wrap == kRenderWrapRepeat) {
        if (size <= 0)
            return false;
        // For size 4, k = -1 gives 4 - 1 = 3. A multiple such as -4 gives 4 - 0 = 4, which the
        // next step folds to 0. The negation is done in 64 bits because Saturate can deliver
        // INT32_MIN, which has no positive counterpart in 32 bits.
        if (k < 0)
            k = int32_t(size - (-int64_t(k)) % size);
        if (k >= size)
            k %= size;
    }
    // Any other wrap value ends here with k unchanged and counted as present, so the coordinate
    // reaches GetTexel as it is. RandomMaterial draws wraps from 0 to 3.
    return true;
}

// An absent texel reads as 0, transparent black, and the texture is not asked for it.
uint32_t Fetch(KRRenderModelMaterialObject* m, int32_t x, int32_t y, int level)
{
    KRRenderModelTextureObject* t = m->GetTexture();
    if (!Address(x, t->GetWidth(level), m->GetWrapU()) || !Address(y, t->GetHeight(level), m->GetWrapV()))
        return 0;
    return t->GetTexel(x, y, level);
}

// Rounding down, not towards zero, keeps negative coordinates apart from texel 0: on a width of 4,
// u = -0.1 gives -0.4 and so column -1.
KRColorDbl Nearest(KRRenderModelMaterialObject* m, double u, double v)
{
    KRRenderModelTextureObject* t = m->GetTexture();
    return Unpack(Fetch(m, Saturate(std::floor(t->GetWidth(0) * u)), Saturate(std::floor(t->GetHeight(0) * v)), 0));
}

KRColorDbl FilterPass(KRRenderModelMaterialObject* m, const double uv[4][2], int level)
{
    KRRenderModelTextureObject* t = m->GetTexture();
    const int32_t w = t->GetWidth(level), h = t->GetHeight(level);
    KRColorDbl sum;
    for (int s = 0; s < 4; s++) {
        const double x = w * uv[s][0], y = h * uv[s][1];
        const int32_t ix = Saturate(std::floor(x + 0.5)), iy = Saturate(std::floor(y + 0.5));
        // Texel centres lie at half steps. With w = 4 and u = 0.5, x is 2, ix is 2 and fx is 0.5,
        // so texels 1 and 2 share the weight; at x = 2.5, ix is 3 and fx is 0, leaving texel 2
        // alone.
        const double fx = x - std::floor(x + 0.5) + 0.5, fy = y - std::floor(y + 0.5) + 0.5;
        const int32_t tx[4] = {ix - 1, ix, ix - 1, ix}, ty[4] = {iy - 1, iy - 1, iy, iy};
        const double weight[4] = {(1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy};
        for (int k = 0; k < 4; k++) {
            const uint32_t p = Fetch(m, tx[k], ty[k], level);
            // The remaining weights are not scaled up for a texel left out, so the sum fades at
            // the border of an unwrapped texture. A texel with alpha 0 but some colour is not
            // skipped and still adds that colour.
            if (!p)
                continue;
            const KRColorDbl c = Unpack(p);
            sum.r += c.r * (weight[k] * 0.25);
            sum.g += c.g * (weight[k] * 0.25);
            sum.b += c.b * (weight[k] * 0.25);
            sum.a += c.a * (weight[k] * 0.25);
        }
    }
    return sum;
}

KRColorDbl Filtered(KRRenderModelMaterialObject* m, const double uv[4][2])
{
    auto area = [](const double* a, const double* b, const double* c) {
        return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) * 0.5;
    };
    // The four samples form a quad in texture space, split into two triangles. They stand half a
    // pixel apart, so they span a quarter of a pixel and 0.25 / footprint is pixels per unit of
    // texture area. A texture spread once over 64 x 64 pixels has a footprint of (1/128) squared,
    // which gives 4096.
    const double footprint = area(uv[0], uv[1], uv[2]) + area(uv[1], uv[2], uv[3]);
    int level = 0;
    double fraction = 0.0;
    // A footprint near zero, or NaN, stays on level 0, which also avoids a division by zero.
    if (footprint >= 1e-8)
        level = m->GetTexture()->SelectLevel(0.25 / footprint, &fraction);
    KRColorDbl result = FilterPass(m, uv, level);
    // The fraction leads from the chosen level towards the next finer one: 0 keeps the chosen
    // level, 1 gives the finer. Level 0 has nothing finer, so the fraction is ignored there.
    if (level > 0) {
        const KRColorDbl finer = FilterPass(m, uv, level - 1);
        result.r += (finer.r - result.r) * fraction;
        result.g += (finer.g - result.g) * fraction;
        result.b += (finer.b - result.b) * fraction;
        result.a += (finer.a - result.a) * fraction;
    }
    return result;
}

void Times(KRColorDbl& c, const KRColorDbl& by)
{
    c.r *= by.r, c.g *= by.g, c.b *= by.b, c.a *= by.a;
}

// The fragment colour of a pixel at (Q, P) and, for mode 0, its sub-samples.
struct Literal {
    KRRender3D& renderer;
    int mode; // 0, 1, 2 (also 3), 4 or 5
    int layers;
    // Borrowed from the caller. The array may be null, and so may single entries, which is why
    // everything goes through Material().
    KRRenderModelMaterialObject* const* materials;

    KRRenderModelMaterialObject* Material(int m) const { return materials ? materials[m] : nullptr; }

    // Modes 4 and 5 read no texture and take every layer, even one without a material. The other
    // modes pass over a layer that has no texture.
    bool Visited(int m) const
    {
        return mode >= 4 || (Material(m) && Material(m)->GetTexture());
    }

    uint32_t LayerBlend(int m) const
    {
        // Layer 0 enters by the default blend because Fill uses its material's own function later,
        // to blend the finished fragment into the target.
        return m == 0 || !Material(m) ? kRenderBlendDefault : Material(m)->GetBlendFunction();
    }

    // The layers combined and applied to c.
    void Layers(KRColorDbl& c, const KRRenderTriangle& r, int x, int y, const double sq[4], const double sp[4],
                const double w[4], const double position[3], const double normal[3])
    {
        KRColorDbl a;
        bool any = false;
        for (int m = 0; m < layers; m++) {
            if (!Visited(m))
                continue;
            any = true;
            KRRenderModelMaterialObject* material = Material(m);
            // White is the source that modes 4 and 5 keep, so there a layer contributes only its
            // light and its blend function.
            KRColorDbl t{65280.0, 65280.0, 65280.0, 1.0};
            if (mode == 0) {
                double uv[4][2];
                for (int s = 0; s < 4; s++) {
                    uv[s][0] = r.texCoord[m][0].At(sq[s], sp[s]) * w[s];
                    uv[s][1] = r.texCoord[m][1].At(sq[s], sp[s]) * w[s];
                }
                t = Filtered(material, uv);
            } else if (mode <= 2) {
                t = Nearest(material, r.texCoord[m][0].At(sq[0], sp[0]) * w[0],
                            r.texCoord[m][1].At(sq[0], sp[0]) * w[0]);
            }
            KRColorDbl light{1.0, 1.0, 1.0, 1.0};
            // Modes 2 and 5 take the light stored in the record for the whole triangle, without
            // asking whether the material is lit. Otherwise mode 0 lights through LightPoint,
            // which also gets the pixel, and modes 1 and 4 through LightVertex.
            if (mode == 2 || mode == 5)
                light = r.flatLight[m];
            else if (material && material->IsLit() && mode == 0)
                renderer.LightPoint(x, y, &light, position, normal, material);
            else if (material && material->IsLit())
                renderer.LightVertex(&light, position, normal, material);
            Times(t, light);
            Combine(a, t, LayerBlend(m));
        }
        // If no layer was visited the vertex colour stays as it is; multiplying by the empty sum
        // would lose it. Dividing by 65280 keeps the scale: a layer at full white leaves c
        // unchanged.
        if (any)
            c = {c.r * a.r / 65280.0, c.g * a.g / 65280.0, c.b * a.b / 65280.0, c.a * a.a};
    }

    bool Shade(const KRRenderTriangle& r, int x, int y, double q, double p, int32_t stored, KRColorDbl& f,
               int32_t& depth)
    {
        // The edges belong to the triangle, so fans draw their shared diagonal twice. Written as a
        // negated test, this also turns away NaN. In mode 0 too the pixel centre alone decides, so
        // some of its sub-samples may lie outside.
        if (!(q >= 0.0 && q <= 1.0 && p >= 0.0 && p <= 1.0 && q + p <= 1.0))
            return false;
        double sq[4] = {q, q, q, q}, sp[4] = {p, p, p, p}, w[4];
        double position[3] = {0.0, 0.0, 0.0}, normal[3] = {0.0, 0.0, 0.0};
        KRColorDbl c;
        if (mode == 0) {
            const double offsets[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
            double z = 0.0;
            for (int s = 0; s < 4; s++) {
                const double dx = x - r.baseX + offsets[s][0], dy = y - r.baseY + offsets[s][1];
                sq[s] = dx * r.m00 + dy * r.m10;
                sp[s] = dx * r.m01 + dy * r.m11;
                // Depth is linear on the screen and is averaged as it stands, while the other
                // attributes are stored multiplied by q and need the division by the interpolated
                // q.
                z += r.depth.At(sq[s], sp[s]);
            }
            depth = Saturate(z / 4.0 * 2147483647.0);
            // Equal depth passes, so a later surface at the same depth is blended over the earlier
            // one.
            if (depth > stored)
                return false;
            for (int s = 0; s < 4; s++) {
                w[s] = 1.0 / r.q.At(sq[s], sp[s]);
                KRColorDbl one{r.colour[0].At(sq[s], sp[s]) * w[s], r.colour[1].At(sq[s], sp[s]) * w[s],
                               r.colour[2].At(sq[s], sp[s]) * w[s], r.colour[3].At(sq[s], sp[s]) * w[s]};
                // Each sample is clamped before averaging, since one outside the triangle can
                // overshoot. Samples of 70000, 60000, 60000 and 60000 give 61320 this way;
                // clamping only the average would give 62500.
                c.r += Clamp(one.r, 0.0, 65280.0);
                c.g += Clamp(one.g, 0.0, 65280.0);
                c.b += Clamp(one.b, 0.0, 65280.0);
                c.a += Clamp(one.a, 0.0, 1.0);
                for (int k = 0; k < 3; k++) {
                    position[k] += r.position[k].At(sq[s], sp[s]) * w[s];
                    normal[k] += r.normal[k].At(sq[s], sp[s]) * w[s];
                }
            }
            c = {c.r / 4.0, c.g / 4.0, c.b / 4.0, c.a / 4.0};
            for (int k = 0; k < 3; k++) {
                position[k] /= 4.0;
                normal[k] /= 4.0;
            }
        } else {
            depth = Saturate(r.depth.At(q, p) * 2147483647.0);
            if (depth > stored)
                return false;
            w[0] = 1.0 / r.q.At(q, p);
            if (mode == 2 || mode == 5) {
                // Position and normal stay zero here; Layers does not read them in these modes, as
                // the light comes from the record too.
                c = r.flatColour;
            } else {
                c = {Clamp(r.colour[0].At(q, p) * w[0], 0.0, 65280.0), Clamp(r.colour[1].At(q, p) * w[0], 0.0, 65280.0),
                     Clamp(r.colour[2].At(q, p) * w[0], 0.0, 65280.0), Clamp(r.colour[3].At(q, p) * w[0], 0.0, 1.0)};
                for (int k = 0; k < 3; k++) {
                    position[k] = r.position[k].At(q, p) * w[0];
                    normal[k] = r.normal[k].At(q, p) * w[0];
                }
            }
        }
        KRRenderNormalize(normal);
        Layers(c, r, x, y, sq, sp, w, position, normal);
        f = c;
        return true;
    }

    void Fill(int count, const KRRenderTriangle* records, uint32_t* colour, int32_t* depthBuffer, int width)
    {
        for (int i = 0; i < count; i++) {
            const KRRenderTriangle& r = records[i];
            // The walkers advance as they are read, so copies are used and the records stay as the
            // setup left them. Each copy carries on from row to row, which is why rows go from top
            // to bottom.
            KRCellWalker walks[3] = {r.walks[0], r.walks[1], r.walks[2]};
            for (int y = r.top; y <= r.bottom; y++) {
                bool taken = false;
                int32_t l = 0, rr = 0;
                for (KRCellWalker& walk : walks) {
                    while (walk.active && walk.cellY < y)
                        walk.Next();
                    // An edge can cross several cells in one row, so all of them are consumed and
                    // the span is widened to the leftmost and rightmost cell of the three edges.
                    // Until the first cell is taken, l and rr hold no real bounds.
                    while (walk.active && walk.cellY == y) {
                        l = taken && l < walk.cellX ? l : walk.cellX;
                        rr = taken && rr > walk.cellX ? rr : walk.cellX;
                        taken = true;
                        walk.Next();
                    }
                }
                if (!taken || rr < r.left || l > r.right)
                    continue;
                // The cells only narrow the search: one more pixel is tried on each side, within
                // the record's bounds, and Shade decides which pixels are covered.
                for (int x = std::max(r.left, l - 1); x <= std::min(r.right, rr + 1); x++) {
                    const double dx = x - r.baseX + 0.5, dy = y - r.baseY + 0.5;
                    const double q = dx * r.m00 + dy * r.m10, p = dx * r.m01 + dy * r.m11;
                    KRColorDbl f;
                    int32_t d = 0;
                    const size_t at = size_t(y) * size_t(width) + size_t(x);
                    // A fragment whose alpha is not above 0 leaves both buffers alone, so an
                    // invisible surface cannot hide one drawn later.
                    if (!Shade(r, x, y, q, p, depthBuffer[at], f, d) || !(f.a > 0.0))
                        continue;
                    KRColorDbl target = Unpack(colour[at]);
                    Combine(target, f, layers > 0 && Material(0) ? Material(0)->GetBlendFunction() : 0);
                    colour[at] = Pack(target);
                    depthBuffer[at] = d;
                }
            }
        }
    }
};

// A shift-register generator whose upper 32 bits are used. The state must start nonzero or it
// stays zero, and Below needs a positive n.
struct Random {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 32);
    }
    double Unit() { return Next() / 4294967296.0; }
    double Between(double a, double b) { return a + (b - a) * Unit(); }
    int Below(int n) { return int(Next() % uint32_t(n)); }
};

// A material of random fields, or null; a texture of random size and texels (some transparent) on
// most of them.
KRRenderModelTextureMaterialObject* RandomMaterial(Random& random)
{
    auto* material = PlainMaterial(random.Below(3) != 0);
    material->wrapU = uint16_t(random.Below(4));
    material->wrapV = uint16_t(random.Below(4));
    switch (random.Below(4)) {
    case 0:
        material->blendFunction = kRenderBlendDefault;
        break;
    case 1:
        material->blendFunction = uint32_t(random.Below(14));
        break;
    default:
        // Half of the materials get random factor bits under the set top bit, so Combine goes
        // through BlendFactors for them.
        material->blendFunction = 0x80000000u | (random.Next() & 0xFFFFFFu);
        break;
    }
    material->red = random.Unit();
    material->alpha = random.Between(0.5, 1.0);
    material->specularPower = random.Between(1.0, 20.0);
    if (random.Below(4) != 0) {
        // The width can be 0, which gives a texture without texels and reaches the empty-size
        // branches of Address. The height is at least 1.
        const int w = random.Below(6), h = 1 + random.Below(5);
        std::vector<uint32_t> texels;
        for (int i = 0; i < w * h; i++)
            texels.push_back(random.Below(5) == 0 ? random.Next() & 0x00FFFFFFu : random.Next());
        material->SetTexture(PlainTexture(w, h, texels));
    }
    return material;
}

// A star-shaped polygon of 3 to 9 vertices around a point of the target (some vertices outside it),
// with random depths, q and attributes multiplied by q.
KRRenderPolygon RandomPolygon(Random& random, int n, int width, int height)
{
    KRRenderPolygon polygon{};
    const double cx = random.Between(-4.0, width + 4.0), cy = random.Between(-4.0, height + 4.0);
    const double radius = random.Between(1.0, 30.0);
    const double start = random.Between(0.0, 6.283);
    for (int i = 0; i < n; i++) {
        // The jitter stays below one step, so the angles keep rising and the vertices go round the
        // centre in order. With n = 5 a step is about 1.26 radians and the jitter at most about
        // 1.01.
        const double angle = start + 6.283 * (i + random.Between(0.0, 0.8)) / n;
        const double reach = radius * random.Between(0.3, 1.0);
        const double q = random.Between(0.2, 3.0);
        double* s = polygon.screen[i];
        s[0] = cx + reach * std::cos(angle);
        s[1] = cy + reach * std::sin(angle);
        s[2] = random.Between(-0.1, 1.0);
        s[3] = q;
        for (int k = 0; k < 3; k++) {
            polygon.position[i][k] = random.Between(-3.0, 3.0) * q;
            polygon.normal[i][k] = random.Between(-1.0, 1.0) * q;
        }
        // Red and alpha deliberately leave their ranges, 0 to 65280 and 0 to 1, so that the clamps
        // have work to do.
        polygon.colour[i] = {random.Between(-1000.0, 70000.0) * q, random.Between(0.0, 65280.0) * q,
                             random.Between(0.0, 65280.0) * q, random.Between(-0.2, 1.2) * q};
        for (int m = 0; m < kRenderMaxLayers; m++) {
            polygon.texCoord[i][m][0] = random.Between(-2.0, 2.0) * q;
            polygon.texCoord[i][m][1] = random.Between(-2.0, 2.0) * q;
        }
    }
    return polygon;
}

} // namespace

TEST(KRRender3DSpans, EveryModeFillsAsTheLiteralSpanFillOnRandomPolygons)
{
    constexpr int kWidth = 48, kHeight = 40;
    Random random{0x9E3779B97F4A7C15ull};
    KRRenderLightSet lights;
    KRRenderPointLight point;
    point.position = {1.0, 2.0, 1.0};
    point.attenuation = 0.3;
    point.spotOffset = 1.0;
    point.red = point.green = point.blue = 0.8;
    point.floorHeight = -2.0;
    point.floorReflection = 0.5;
    lights.pointLights.Add(point);
    int drawn = 0;
    for (int scene = 0; scene < 240; scene++) {
        const int mode = scene % 6;
        SCOPED_TRACE(testing::Message() << "scene " << scene << " mode " << mode);
        std::vector<uint32_t> colour(size_t(kWidth * kHeight)), literalColour;
        std::vector<int32_t> depth(colour.size()), literalDepth;
        for (size_t i = 0; i < colour.size(); i++) {
            colour[i] = random.Next();
            // About half the pixels are at the far limit and accept any depth; the others hold a
            // random one, so the depth test both passes and fails. The shift keeps the value from
            // turning negative.
            depth[i] = random.Below(2) ? INT32_MAX : int32_t(random.Next() >> 1);
        }
        literalColour = colour;
        literalDepth = depth;
        const std::vector<int32_t> before = depth;
        KRRender3D renderer;
        renderer.SetTarget(kWidth, kHeight, colour.data(), depth.data());
        if (scene % 2)
            renderer.SetLights(&lights);
        std::vector<KRRenderModelTextureMaterialObject*> held;
        KRRenderModelMaterialObject* materials[kRenderMaxLayers] = {};
        const int layers = random.Below(4);
        for (int m = 0; m < layers; m++) {
            if (random.Below(5) == 0)
                continue;
            held.push_back(RandomMaterial(random));
            held.back()->AddRef();
            materials[m] = held.back();
        }
        // Mode 3 becomes 2 because the two differ only in the flag given to the edge setup and
        // share FillSpansMode2.
        Literal literal{renderer, mode == 3 ? 2 : mode, layers, materials};
        for (int polygonIndex = 0; polygonIndex < 6; polygonIndex++) {
            const int n = 3 + random.Below(7);
            const KRRenderPolygon polygon = RandomPolygon(random, n, kWidth, kHeight);
            KRRenderTriangle records[kRenderMaxFan];
            int count = 0;
            bool ok = false;
            switch (mode) {
            case 0:
                // Mode 0 has no setup of its own here and uses the records of mode 1.
                count = renderer.SetupEdgesMode1(records, n, polygon, layers, materials);
                ok = renderer.FillSpansMode0(count, records, layers, materials, 1, 0, 1, 0);
                break;
            case 1:
                count = renderer.SetupEdgesMode1(records, n, polygon, layers, materials);
                ok = renderer.FillSpansMode1(count, records, layers, materials, 1, 0, 1, 0);
                break;
            case 2:
            case 3:
                count = renderer.SetupEdgesMode2(records, n, polygon, layers, materials, mode == 3);
                ok = renderer.FillSpansMode2(count, records, layers, materials, 1, 0, 1, 0);
                break;
            case 4:
                count = renderer.SetupEdgesMode4(records, n, polygon, layers, materials);
                ok = renderer.FillSpansMode4(count, records, layers, materials, 1, 0, 1, 0);
                break;
            default:
                count = renderer.SetupEdgesMode5(records, n, polygon, layers, materials);
                ok = renderer.FillSpansMode5(count, records, layers, materials, 1, 0, 1, 0);
                break;
            }
            ASSERT_TRUE(ok);
            literal.Fill(count, records, literalColour.data(), literalDepth.data(), kWidth);
            // Comparing after each polygon makes a failure name the first one that differs, before
            // later drawing can cover the trace.
            for (size_t i = 0; i < colour.size(); i++) {
                ASSERT_EQ(colour[i], literalColour[i]) << "polygon " << polygonIndex << " pixel " << i;
                ASSERT_EQ(depth[i], literalDepth[i]) << "polygon " << polygonIndex << " pixel " << i;
            }
        }
        // Counts pixels whose depth changed over the whole scene, out of 1920; the final check
        // asks for more than 200 per scene on average.
        for (size_t i = 0; i < depth.size(); i++)
            drawn += depth[i] != before[i];
        for (auto* material : held)
            material->Release();
    }
    // Most scenes draw something: the comparison is not an empty one.
    EXPECT_GT(drawn, 240 * 200);
}
