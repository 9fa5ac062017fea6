/*
 * Draws clipped screen polygons into a 32-bit colour buffer and an int32 depth buffer, in modes
 * that differ in where light and texture are worked out. SetupEdges must run first: it turns the
 * polygon into triangle records, and a count of -1 from it means cancelled and stops the fill.
 * FillSpans then readies a KRRenderSpanContext from the materials and picks the FillSpansOf
 * instance for the mode. That loop tests depth, shades, gathers the layers through Combine, and
 * blends the result over the pixel. Colour channels run from 0 to 65280 and alpha from 0 to 1
 * between Unpack and Pack. Both buffers are read and written without a lock, so calls that run at
 * the same time must cover different rows or columns.
 */
#include <cmath>
#include <cstring>
#include <type_traits>

#include "app/render3d/KRRender3D.h"
#include "app/render3d/KRRenderModelMaterial.h"
#include "foundation/value/KRVector.h"
#include "foundation/imaging/KRBitmap.h"

// The fillers turn one clipped polygon into pixels: a fan of triangles, each set up as planes over
// the inverse of its edge matrix, then walked row by row inside its rectangle; the walked edge cells
// give each row a span one pixel wider on each side, and the exact inside test decides each pixel.
// Depth is tested before anything is shaded. Everything a span fill needs of the materials is read
// once per call, so the pixel loop calls nothing virtual for the bitmap textures of the system.

namespace {

// Maps a plane depth of 0 to 1 onto the positive int32 range: 0.5 gives 1073741823. Smaller is
// nearer, since the fills reject a depth greater than the stored one.
constexpr double kDepthScale = 2147483647.0;
// Coordinates past this many pixels cannot come from a clipped polygon; a fan triangle with one is
// dropped rather than walked cell by cell.
constexpr double kCoordinateLimit = 1.0e7;

// A NaN fails both comparisons and comes back unchanged, so callers cannot count on a number in
// range after it.
inline double Clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Truncation toward zero held to the i32 range (NaN gives 0).
inline int32_t TruncToInt(double v)
{
    // The limits are tested before the cast because converting an out-of-range double to int32_t
    // is undefined behaviour.
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return v == v ? int32_t(v) : 0;
}

// The floor held to the i32 range; within it by truncation and a step down, without a library call.
inline int32_t FloorToInt(double v)
{
    // NaN fails this test as well and ends as 0 through TruncToInt.
    if (v >= -2147483648.0 && v < 2147483648.0) {
        const int32_t t = int32_t(v);
        // The cast rounds towards zero, so a negative fraction lands one too high: -0.25 casts to
        // 0, which is greater than -0.25, and becomes -1. A whole value such as -3.0 stays as it
        // is.
        return double(t) > v ? t - 1 : t;
    }
    return TruncToInt(std::floor(v));
}

// The alpha of each 8-bit value, (value × 256) / 65280 as unpacking divides it, made once.
struct AlphaTable {
    double alpha[256];

    AlphaTable()
    {
        // 255 gives 65280 / 65280, exactly 1.0, so an opaque texel leaves nothing of the
        // destination in BlendDefault; 128 gives about 0.502.
        for (int i = 0; i < 256; i++)
            alpha[i] = double(i << 8) / 65280.0;
    }
};

// Filled during static initialisation and only read afterwards, so threads share it without a
// lock.
const AlphaTable kAlpha;

// Takes alpha from the top byte, then red, green and blue, and leaves each colour channel times
// 256. 0x80FF4000 gives red 65280, green 16384, blue 0 and alpha about 0.502.
inline KRColorDbl Unpack(uint32_t p)
{
    return {double((p >> 8) & 0xFF00), double(p & 0xFF00), double(p & 0xFF) * 256.0, kAlpha.alpha[p >> 24]};
}

// Rounds each channel to 8 bits; a channel that a blend mode took past the scale is held to it.
inline uint32_t Pack(const KRColorDbl& c)
{
    // Adding 127 before the shift rounds to the nearest step with the exact half going down: 128.0
    // gives 255 >> 8 = 0, and 129.0 gives 256 >> 8 = 1. NaN ends as 0 through TruncToInt.
    auto channel = [](double v) {
        const int32_t i = TruncToInt(v + 127.0) >> 8;
        return uint32_t(i < 0 ? 0 : (i > 255 ? 255 : i));
    };
    // Alpha is brought to the scale of the colours first, so that one rounding rule serves all
    // four channels.
    return channel(c.a * 65280.0) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Holds colours to 0 to 65280 and alpha to 0 to 1, the ranges that the factor codes and Pack's
// scaling are built on.
inline void ClampColour(KRColorDbl& c)
{
    c.r = Clamp(c.r, 0.0, 65280.0);
    c.g = Clamp(c.g, 0.0, 65280.0);
    c.b = Clamp(c.b, 0.0, 65280.0);
    c.a = Clamp(c.a, 0.0, 1.0);
}

// The factor blending of the default blend function with its codes decided: source colour times
// source alpha plus destination colour times one minus source alpha; alpha the source's (times 1,
// plus the destination's times 0).
inline void BlendDefault(KRColorDbl& d, const KRColorDbl& s)
{
    // White at alpha 0.25 over black gives 16320 in each colour channel. Over a zeroed accumulator
    // the result is the source colour already multiplied by its alpha.
    const double inverse = 1.0 - s.a;
    d.r = s.r * s.a + d.r * inverse;
    d.g = s.g * s.a + d.g * inverse;
    d.b = s.b * s.a + d.b * inverse;
    // The pixel takes the source's alpha whatever it held before: alpha 0.25 drawn over an opaque
    // pixel leaves 0.25 there.
    d.a = s.a * 1.0 + d.a * 0.0;
    ClampColour(d);
}

// Here by is a light, a plain factor where 1.0 changes nothing, not a colour on the 65280 scale.
// The product can pass the scale and is not clamped here.
inline void Multiply(KRColorDbl& c, const KRColorDbl& by)
{
    c.r *= by.r;
    c.g *= by.g;
    c.b *= by.b;
    c.a *= by.a;
}

// One axis of texture addressing; false when the texel is absent.
inline bool Address(int32_t& k, int32_t size, int wrap)
{
    switch (wrap) {
    case kRenderWrapNone:
        return k >= 0 && k < size;
    case kRenderWrapClamp:
        k = k < 0 ? 0 : (k > size - 1 ? size - 1 : k);
        // With size 0 the line above leaves k at -1, so the texel has to be reported absent.
        return size > 0;
    case kRenderWrapRepeat:
        // A texture without texels repeats nothing.
        if (size <= 0)
            return false;
        // Steps a negative index up by whole sizes: with size 4, -1 gives 4 - 1 = 3. -4 gives 4 -
        // 0 = 4, which the next test folds to 0. The 64-bit negation keeps INT32_MIN from
        // overflowing.
        if (k < 0)
            k = int32_t(size - (-int64_t(k)) % size);
        if (k >= size)
            k %= size;
        return true;
    // Other wrap codes pass the index on unchanged. For texels read directly, the bounds check in
    // Texel still turns an index outside into 0.
    default:
        return true;
    }
}

// What a span fill reads of one layer's material, once per call.
struct Layer {
    // Plain borrowed pointers: a Layer releases nothing, so material, texture and texels must
    // outlive the fill that reads them.
    KRRenderModelMaterialObject* material = nullptr;
    KRRenderModelTextureObject* texture = nullptr;
    const uint32_t* pixels = nullptr; // the texels of a bitmap texture, read directly
    int32_t width = 0;
    int32_t height = 0;
    int wrapU = 0;
    int wrapV = 0;
    // How this layer goes over the layers before it; bit 31 set means packed factor codes, clear
    // means a blend mode number.
    uint32_t blend = kRenderBlendDefault;
    // Whether the layer takes part in shading. In modes 0 to 2 only a textured layer does; from
    // mode 4 on each one does, even without a material.
    bool visited = false;
    bool lit = false;
    KRRenderSurface surface;
    KRRenderLighting lighting; // the directional and ambient light of a lit layer

    uint32_t Texel(int32_t x, int32_t y, int level = 0) const
    {
        // Rows follow each other without padding, so width is also the stride; the index is
        // widened to 64 bits before it is multiplied. Other levels and other textures go through
        // GetTexel.
        if (level == 0 && pixels)
            return x >= 0 && y >= 0 && x < width && y < height ? pixels[int64_t(y) * width + x] : 0;
        return texture ? texture->GetTexel(x, y, level) : 0;
    }

    // The texel at (x, y) of a level after addressing; absent texels are 0, which unpacks to nothing.
    uint32_t Addressed(int32_t x, int32_t y, int32_t w, int32_t h, int level = 0) const
    {
        // Address rewrites x and y in place, so Texel receives the wrapped or clamped index. w and
        // h have to be the size of the same level.
        if (!Address(x, w, wrapU) || !Address(y, h, wrapV))
            return 0;
        return Texel(x, y, level);
    }

    // Texel k covers k / width up to (k + 1) / width, with no half-texel shift. At width 4, u =
    // 0.5 reads texel 2, and u = 1.0 gives index 4, which repeat turns into 0 and clamp into 3.
    KRColorDbl Nearest(double u, double v) const
    {
        return Unpack(Addressed(FloorToInt(width * u), FloorToInt(height * v), width, height));
    }
};

} // namespace

// The state one span fill reads: the target, the layers and the final blend.
struct KRRenderSpanContext {
    KRRender3D* renderer;
    int layers;
    Layer layer[kRenderMaxLayers];
    uint32_t finalBlend; // bit 31 clear: a blend mode
    bool anyVisited;

    KRRenderSpanContext() : renderer(nullptr), layers(0), finalBlend(0), anyVisited(false) {}

    // Must run before a fill reads the context, and again whenever mode, materials, lights or eye
    // change. layerCount must not exceed kRenderMaxLayers; FillSpans clamps it beforehand.
    void Prepare(KRRender3D* owner, int mode, int layerCount, KRRenderModelMaterialObject* const* materials)
    {
        renderer = owner;
        layers = layerCount;
        finalBlend = 0;
        anyVisited = false;
        for (int m = 0; m < layers; m++) {
            Layer& l = layer[m];
            // A context is reused between draws, so each layer starts from its defaults; otherwise
            // a layer that lost its texture would keep the old pixels pointer.
            l = Layer();
            l.material = materials ? materials[m] : nullptr;
            l.texture = l.material ? l.material->GetTexture() : nullptr;
            l.visited = mode >= 4 || l.texture != nullptr;
            anyVisited = anyVisited || l.visited;
            l.lit = l.material && l.material->IsLit();
            if (l.lit) {
                // The surface is read before the lighting because lighting.Prepare takes it as
                // input.
                l.surface.Read(l.material);
                double eye[3];
                owner->GetEye(eye);
                l.lighting.Prepare(owner->GetLights(), eye, l.surface);
            }
            // The first layer goes over an empty accumulator with the default blend. Its
            // material's own function is kept for finalBlend, which joins the finished colour to
            // the target.
            l.blend = m == 0 || !l.material ? kRenderBlendDefault : l.material->GetBlendFunction();
            if (!l.texture)
                continue;
            // A texture implies a material here, so the material needs no second null test.
            l.wrapU = l.material->GetWrapU();
            l.wrapV = l.material->GetWrapV();
            l.width = l.texture->GetWidth(0);
            l.height = l.texture->GetHeight(0);
            auto* bitmapTexture = dynamic_cast<KRRenderModelBitmapTextureObject*>(l.texture);
            KRBitmap* bitmap = bitmapTexture ? bitmapTexture->GetBitmap() : nullptr;
            // The direct read needs unpaletted texels in the native format and a bitmap exactly as
            // large as level 0, as Texel indexes by the texture's width. If any of this fails, or
            // ReadPixels gives null, pixels stays null and Texel uses GetTexel.
            if (bitmap && !bitmap->IsPaletted() && bitmap->GetFormat() == kKRBitmapNative &&
                bitmap->GetWidth() == l.width && bitmap->GetHeight() == l.height)
                l.pixels = bitmap->ReadPixels();
        }
        // Without layers or without a first material finalBlend stays 0, a blend mode number
        // rather than factor codes.
        if (layers > 0 && layer[0].material)
            finalBlend = layer[0].material->GetBlendFunction();
    }

    static void Combine(KRColorDbl& into, const KRColorDbl& source, uint32_t function)
    {
        // The default is tested first: BlendDefault does its work without decoding codes.
        // Otherwise bit 31 decides between the packed factors and a numbered mode of Blend.
        if (function == kRenderBlendDefault)
            BlendDefault(into, source);
        else if (function & 0x80000000u)
            KRRender3D::BlendFactors(&into, source, function);
        else
            into.Blend(source, int(function));
    }

    // Modes 0 and 1: the filtered or nearest texel of a layer at four or one sample.
    KRColorDbl Filtered(const Layer& l, const double uv[4][2]) const;
};

// One pass of mode 0's filter at a level: each of the four sub-samples takes the four texels around
// it, weighted bilinearly and by a quarter.
static KRColorDbl FilterPass(const Layer& l, const double uv[4][2], int level)
{
    // The cached size holds for level 0 only, so other levels ask the texture. A layer without
    // pixels must have a texture here.
    int32_t w = l.width, h = l.height;
    if (level != 0 || !l.pixels) {
        w = l.texture->GetWidth(level);
        h = l.texture->GetHeight(level);
    }
    KRColorDbl sum;
    for (int s = 0; s < 4; s++) {
        const double x = w * uv[s][0], y = h * uv[s][1];
        // Texel centres lie at halves. For x = 2.3 the floor of 2.8 is 2 and fx is 0.8, so texel 1
        // (centre 1.5) weighs 0.2 and texel 2 (centre 2.5) weighs 0.8.
        const double fx0 = std::floor(x + 0.5), fy0 = std::floor(y + 0.5);
        const int32_t ix = TruncToInt(fx0), iy = TruncToInt(fy0);
        const double fx = x - fx0 + 0.5, fy = y - fy0 + 0.5;
        const struct {
            int32_t x, y;
            double weight;
        } taps[4] = {{ix - 1, iy - 1, (1.0 - fx) * (1.0 - fy)},
                     {ix, iy - 1, fx * (1.0 - fy)},
                     {ix - 1, iy, (1.0 - fx) * fy},
                     {ix, iy, fx * fy}};
        for (const auto& tap : taps) {
            const uint32_t p = l.Addressed(tap.x, tap.y, w, h, level);
            // An absent texel adds nothing and the other weights are not scaled up, so without
            // wrapping the edge fades: at x = 0 half of the weight falls on texel -1 and is lost.
            if (!p)
                continue;
            const KRColorDbl c = Unpack(p);
            const double weight = tap.weight * 0.25;
            sum.r += c.r * weight;
            sum.g += c.g * weight;
            sum.b += c.b * weight;
            sum.a += c.a * weight;
        }
    }
    return sum;
}

KRColorDbl KRRenderSpanContext::Filtered(const Layer& l, const double uv[4][2]) const
{
    // The footprint: the area of the quadrilateral of the corner sub-samples' coordinates.
    auto area = [](const double* a, const double* b, const double* c) {
        // Half the cross product of two sides. The absolute value makes mirrored coordinates count
        // the same.
        return std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1])) * 0.5;
    };
    // The two triangles share the diagonal from sub-sample 1 to 2, so together they cover the
    // quadrilateral once. uv must keep the order of kSub in the fill: upper left, upper right,
    // lower left, lower right.
    const double footprint = area(uv[0], uv[1], uv[2]) + area(uv[1], uv[2], uv[3]);
    int level = 0;
    double fraction = 0.0;
    // The bitmap textures of the system have one level.
    if (footprint >= 1e-8 && !l.pixels)
        level = l.texture->SelectLevel(0.25 / footprint, &fraction);
    KRColorDbl result = FilterPass(l, uv, level);
    // Mixes the chosen level with the next finer one: fraction 0 keeps the chosen level, 1 takes
    // the finer one. Level 0 has no finer neighbour.
    if (level > 0) {
        const KRColorDbl finer = FilterPass(l, uv, level - 1);
        result.r += (finer.r - result.r) * fraction;
        result.g += (finer.g - result.g) * fraction;
        result.b += (finer.b - result.b) * fraction;
        result.a += (finer.a - result.a) * fraction;
    }
    return result;
}

void KRRenderTriangle::Clear()
{
    // SetupEdges relies on this zeroing: planes it leaves out, and the matrix of a triangle with
    // almost no area, must read as 0. Each member therefore has to accept all-zero bytes as a
    // valid state.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// ---- blending --------------------------------------------------------------------------------------

void KRRender3D::BlendFactor(KRColorDbl* factor, const KRColorDbl& s, const KRColorDbl& d, int code)
{
    // Code 0 and codes above 9 keep these zeros, which drops that side of the blend. The codes
    // come in pairs, the odd one from 3 on being one minus the even one before it. Factor alpha is
    // not written; BlendAlphaFactor supplies it.
    double r = 0.0, g = 0.0, b = 0.0;
    switch (code) {
    case 1:
        r = g = b = 1.0;
        break;
    case 2:
        r = s.r / 65280.0, g = s.g / 65280.0, b = s.b / 65280.0;
        break;
    case 3:
        r = 1.0 - s.r / 65280.0, g = 1.0 - s.g / 65280.0, b = 1.0 - s.b / 65280.0;
        break;
    case 4:
        r = g = b = s.a;
        break;
    case 5:
        r = g = b = 1.0 - s.a;
        break;
    case 6:
        r = d.r / 65280.0, g = d.g / 65280.0, b = d.b / 65280.0;
        break;
    case 7:
        r = 1.0 - d.r / 65280.0, g = 1.0 - d.g / 65280.0, b = 1.0 - d.b / 65280.0;
        break;
    case 8:
        r = g = b = d.a;
        break;
    case 9:
        r = g = b = 1.0 - d.a;
        break;
    default:
        break;
    }
    factor->r = r;
    factor->g = g;
    factor->b = b;
}

double KRRender3D::BlendAlphaFactor(const KRColorDbl& s, const KRColorDbl& d, int code)
{
    // The colour codes 2, 3, 6 and 7 need a single number for alpha, so they use the mean of the
    // three channels: 195840 is 3 × 65280, and white gives 1.0.
    switch (code) {
    case 1:
        return 1.0;
    case 2:
        return (s.r + s.g + s.b) / 195840.0;
    case 3:
        return 1.0 - (s.r + s.g + s.b) / 195840.0;
    case 4:
        return s.a;
    case 5:
        return 1.0 - s.a;
    case 6:
        return (d.r + d.g + d.b) / 195840.0;
    case 7:
        return 1.0 - (d.r + d.g + d.b) / 195840.0;
    case 8:
        return d.a;
    case 9:
        return 1.0 - d.a;
    default:
        return 0.0;
    }
}

// Equations 3 and 4 keep the destination on equal values; 5 to 15 leave the output as it was.
void KRRender3D::BlendEquation(KRColorDbl* out, const KRColorDbl& s, const KRColorDbl& d, int colourEquation,
                               int alphaEquation)
{
    // The operands arrive already weighted by their factors, so the minimum and maximum compare
    // products, not the raw colours.
    auto apply = [](double& o, double sv, double dv, int equation) {
        switch (equation) {
        case 0:
            o = sv + dv;
            break;
        case 1:
            o = sv - dv;
            break;
        case 2:
            o = dv - sv;
            break;
        case 3:
            o = sv < dv ? sv : dv;
            break;
        case 4:
            o = sv > dv ? sv : dv;
            break;
        default:
            break;
        }
    };
    apply(out->r, s.r, d.r, colourEquation);
    apply(out->g, s.g, d.g, colourEquation);
    apply(out->b, s.b, d.b, colourEquation);
    apply(out->a, s.a, d.a, alphaEquation);
}

void KRRender3D::BlendFactors(KRColorDbl* destination, const KRColorDbl& source, uint32_t function)
{
    const KRColorDbl& s = source;
    // Copied because the equations write into destination, while the factors and the weighted
    // destination must come from its old value.
    const KRColorDbl d = *destination;
    KRColorDbl fs, fd;
    // From the low end the four-bit fields are source colour factor, destination colour factor,
    // colour equation, source alpha factor, destination alpha factor, alpha equation. 0x80001054
    // means source alpha, one minus source alpha, add, one, zero, add, the same sum as
    // BlendDefault.
    BlendFactor(&fs, s, d, int(function & 15));
    BlendFactor(&fd, s, d, int((function >> 4) & 15));
    const double fsA = BlendAlphaFactor(s, d, int((function >> 12) & 15));
    const double fdA = BlendAlphaFactor(s, d, int((function >> 16) & 15));
    const KRColorDbl ws{s.r * fs.r, s.g * fs.g, s.b * fs.b, s.a * fsA};
    const KRColorDbl wd{d.r * fd.r, d.g * fd.g, d.b * fd.b, d.a * fdA};
    BlendEquation(destination, ws, wd, int((function >> 8) & 15), int((function >> 20) & 15));
    // Adding can pass the scale and subtracting can fall below 0, so the result is brought back
    // before it is used as a destination again.
    ClampColour(*destination);
}

// ---- triangle setup ---------------------------------------------------------------------------------

// setup 1 (modes 0 and 1), 2 (modes 2 and 3), 4 or 5: which planes and flat values are made.
int KRRender3D::SetupEdges(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                           KRRenderModelMaterialObject* const* materials, int setup, bool unlit)
{
    // Returns the number of records written, 0 when there is no triangle, and -1 when cancelled.
    // Callers must tell -1 from 0.
    if (n < 3)
        return 0;
    // Bounds the output as well as the input: at most n - 2 records are written, and the caller's
    // array must have room for them.
    n = n > kRenderMaxPolygon ? kRenderMaxPolygon : n;
    layers = layers < 0 ? 0 : (layers > kRenderMaxLayers ? kRenderMaxLayers : layers);
    const bool textures = setup == 1 || setup == 2;
    const bool flat = setup == 2 || setup == 5;
    int count = 0;
    // Each triangle joins vertex 0 with two neighbours: for n = 5 they are (0, 1, 2), (0, 2, 3)
    // and (0, 3, 4).
    for (int i = 1; i <= n - 2; i++) {
        if (cancel)
            return -1;
        int order[3] = {0, i, i + 1};
        int32_t cellX[3], cellY[3];
        bool usable = true;
        for (int c = 0; c < 3; c++) {
            const double* v = polygon.screen[order[c]];
            // NaN fails the comparisons with the limit, so it is dropped here too, and the cell
            // numbers below stay far inside the int32 range.
            usable = usable && std::fabs(v[0]) <= kCoordinateLimit && std::fabs(v[1]) <= kCoordinateLimit &&
                     std::isfinite(v[2]) && std::isfinite(v[3]);
        }
        if (!usable)
            continue;
        for (int c = 0; c < 3; c++) {
            cellX[c] = FloorToInt(polygon.screen[order[c]][0]);
            cellY[c] = FloorToInt(polygon.screen[order[c]][1]);
        }
        // Sorts the vertices by cell row into top, middle and bottom; vertices in the same row may
        // come in either order of exact height. Rows 5, 2, 9 give pos 1, 0, 2.
        int pos[3] = {0, 1, 2}; // into order / cell arrays
        for (int j = 1; j <= 2; j++) {
            if (cellY[pos[j]] < cellY[pos[0]]) {
                const int t = pos[j];
                pos[j] = pos[0];
                pos[0] = t;
            }
        }
        if (cellY[pos[2]] < cellY[pos[1]]) {
            const int t = pos[2];
            pos[2] = pos[1];
            pos[1] = t;
        }
        int32_t minX = cellX[0], maxX = cellX[0], minY = cellY[0], maxY = cellY[0];
        for (int c = 1; c < 3; c++) {
            minX = cellX[c] < minX ? cellX[c] : minX;
            maxX = cellX[c] > maxX ? cellX[c] : maxX;
            minY = cellY[c] < minY ? cellY[c] : minY;
            maxY = cellY[c] > maxY ? cellY[c] : maxY;
        }
        // Here right and bottom are one past the last pixel; they are stored as the last pixel
        // itself. At width 100, cells 90 to 120 give left 90 and right 100, stored as 99.
        const int64_t left = minX > 0 ? minX : 0;
        const int64_t right = int64_t(maxX) + 1 < width ? int64_t(maxX) + 1 : width;
        const int64_t top = minY > 0 ? minY : 0;
        const int64_t bottom = int64_t(maxY) + 1 < height ? int64_t(maxY) + 1 : height;
        // Equal bounds pass and store a rectangle whose end lies one before its start, over which
        // the span loops run zero times.
        if (right < left || bottom < top)
            continue;

        // count grows only for a kept triangle, so the records stay packed without gaps.
        KRRenderTriangle& r = records[count++];
        r.Clear();
        r.left = int32_t(left);
        r.top = int32_t(top);
        r.right = int32_t(right - 1);
        r.bottom = int32_t(bottom - 1);
        const int vTop = order[pos[0]], vMid = order[pos[1]], vBottom = order[pos[2]];
        const double* sTop = polygon.screen[vTop];
        const double* sMid = polygon.screen[vMid];
        const double* sBottom = polygon.screen[vBottom];
        // The long edge and the two short ones, each from its upper to its lower vertex, because
        // the span fill takes the cells of a walk in growing row order.
        const int walkEnds[3][2] = {{vTop, vBottom}, {vTop, vMid}, {vMid, vBottom}};
        for (int w = 0; w < 3; w++) {
            const double* a = polygon.screen[walkEnds[w][0]];
            const double* b = polygon.screen[walkEnds[w][1]];
            KRCellWalker& walk = r.walks[w];
            walk.Start(a[0], a[1], b[0], b[1]);
            // Skips cells above the image once here, rather than in each fill that copies the
            // walker.
            while (walk.active && walk.cellY < r.top)
                walk.Next();
        }
        // Both edges start at the middle vertex. The inverse turns an offset from it into q, the
        // weight of the top vertex, and p, the weight of the bottom one; the middle has 1 - q - p.
        // With middle (10, 10), top (10, 0) and bottom (0, 10), the point (8, 7) gives q = 0.3 and
        // p = 0.2.
        const double e1x = sTop[0] - sMid[0], e1y = sTop[1] - sMid[1];
        const double e2x = sBottom[0] - sMid[0], e2y = sBottom[1] - sMid[1];
        const double det = e1x * e2y - e2x * e1y;
        // With almost no area the matrix stays zero from Clear. q and p are then 0 everywhere, the
        // inside test passes, and the walked cells take the middle vertex's values.
        if (std::fabs(det) >= 1e-6) {
            r.m00 = e2y / det;
            r.m01 = -e1y / det;
            r.m10 = -e2x / det;
            r.m11 = e1x / det;
        }
        // Stores the middle value and the steps towards the other two vertices, to be weighted by
        // q and p.
        auto plane = [](KRRenderPlane& p, double top, double middle, double bottom) {
            p.base = middle;
            p.top = top - middle;
            p.bottom = bottom - middle;
        };
        r.baseX = sMid[0];
        r.baseY = sMid[1];
        r.baseZ = sMid[2];
        r.baseQ = sMid[3];
        plane(r.depth, sTop[2], sMid[2], sBottom[2]);
        // q is linear across the screen, unlike the attributes themselves. Position, normal,
        // colour and texture coordinates must therefore come in multiplied by the vertex's fourth
        // screen value, and each reader divides by this plane. Depth is used undivided.
        plane(r.q, sTop[3], sMid[3], sBottom[3]);
        for (int a = 0; a < 3; a++) {
            plane(r.position[a], polygon.position[vTop][a], polygon.position[vMid][a], polygon.position[vBottom][a]);
            plane(r.normal[a], polygon.normal[vTop][a], polygon.normal[vMid][a], polygon.normal[vBottom][a]);
        }
        const KRColorDbl& cT = polygon.colour[vTop];
        const KRColorDbl& cM = polygon.colour[vMid];
        const KRColorDbl& cB = polygon.colour[vBottom];
        plane(r.colour[0], cT.r, cM.r, cB.r);
        plane(r.colour[1], cT.g, cM.g, cB.g);
        plane(r.colour[2], cT.b, cM.b, cB.b);
        plane(r.colour[3], cT.a, cM.a, cB.a);
        // Setups 4 and 5 leave these planes zero; the fills of modes 4 and 5 do not read them.
        if (textures) {
            for (int m = 0; m < layers; m++) {
                for (int a = 0; a < 2; a++)
                    plane(r.texCoord[m][a], polygon.texCoord[vTop][m][a], polygon.texCoord[vMid][m][a],
                          polygon.texCoord[vBottom][m][a]);
            }
        }
        // Flat modes light each triangle once, here, and the fill repeats the result at each
        // pixel.
        if (flat) {
            // Midway between the top and the bottom vertex.
            const double w = 1.0 / r.q.At(0.5, 0.5);
            double position[3], normal[3];
            for (int a = 0; a < 3; a++) {
                position[a] = r.position[a].At(0.5, 0.5) * w;
                normal[a] = r.normal[a].At(0.5, 0.5) * w;
            }
            KRRenderNormalize(normal);
            r.flatColour = {r.colour[0].At(0.5, 0.5) * w, r.colour[1].At(0.5, 0.5) * w, r.colour[2].At(0.5, 0.5) * w,
                            r.colour[3].At(0.5, 0.5) * w};
            ClampColour(r.flatColour);
            for (int m = 0; m < layers; m++) {
                KRRenderModelMaterialObject* material = materials ? materials[m] : nullptr;
                // A layer that takes no light gets factors of one, so the fill can multiply by
                // flatLight without asking whether the layer is lit.
                if (!material || !material->IsLit() || unlit)
                    r.flatLight[m] = {1.0, 1.0, 1.0, 1.0};
                else
                    Light(&r.flatLight[m], position, normal, material, false);
            }
        }
    }
    return count;
}

int KRRender3D::SetupEdgesMode1(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials)
{
    // Also serves mode 0, which needs the same planes and differs only in how the fill samples
    // them.
    return SetupEdges(records, n, polygon, layers, materials, 1, false);
}

int KRRender3D::SetupEdgesMode2(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials, bool unlit)
{
    // With unlit set the flat light factors are all one, so the mode 2 fill shows texture and flat
    // colour alone; FillBand reaches this as mode 3.
    return SetupEdges(records, n, polygon, layers, materials, 2, unlit);
}

int KRRender3D::SetupEdgesMode4(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials)
{
    return SetupEdges(records, n, polygon, layers, materials, 4, false);
}

int KRRender3D::SetupEdgesMode5(KRRenderTriangle* records, int n, const KRRenderPolygon& polygon, int layers,
                                KRRenderModelMaterialObject* const* materials)
{
    return SetupEdges(records, n, polygon, layers, materials, 5, false);
}

// ---- span fill ----------------------------------------------------------------------------------------

template <int Mode, bool DefaultFinal>
static bool FillSpansOf(const KRRender3D* renderer, const KRRenderSpanContext& ctx, int count, const KRRenderTriangle* records,
                        int rowStep, int rowOffset, int columnStep, int columnOffset, int bandTop, int bandBottom,
                        int32_t width,
                        uint32_t* colourBuffer, int32_t* depthBuffer, const volatile uint8_t& cancel)
{
    // Mode and DefaultFinal are template arguments, so their tests inside the pixel loop are
    // settled at compile time. Steps below 1 are raised to 1, as they divide below and drive the
    // loops.
    rowStep = rowStep < 1 ? 1 : rowStep;
    columnStep = columnStep < 1 ? 1 : columnStep;
    const int layers = ctx.layers;
    for (int i = 0; i < count; i++) {
        const KRRenderTriangle& r = records[i];
        // The walkers advance while filling, so each call uses copies; the records stay unchanged
        // and can be filled again for other rows or bands.
        KRCellWalker walks[3] = {r.walks[0], r.walks[1], r.walks[2]};
        // The first row from r.top on that matches the offset; the second addition and remainder
        // handle a negative difference. With top 5, step 4 and offset 2, -3 becomes 1 and y is 6.
        int64_t y = r.top + ((int64_t(rowOffset) - r.top) % rowStep + rowStep) % rowStep;
        if (y < bandTop)
            y += (bandTop - y + rowStep - 1) / rowStep * rowStep;
        const int64_t lastRow = r.bottom < bandBottom ? r.bottom : bandBottom;
        for (; y <= lastRow; y += rowStep) {
            if (cancel)
                return false;
            int32_t l = INT32_MAX, rr = INT32_MIN;
            for (KRCellWalker& walk : walks) {
                // Catches up over rows left out by the step or lying above the band.
                while (walk.active && walk.cellY < y)
                    walk.Next();
                // A flat edge has several cells in one row, so all of them are taken before the
                // span's ends are known.
                while (walk.active && walk.cellY == y) {
                    l = walk.cellX < l ? walk.cellX : l;
                    rr = walk.cellX > rr ? walk.cellX : rr;
                    walk.Next();
                }
            }
            // If no walk touched the row, l is still INT32_MAX and rr INT32_MIN, and the row is
            // skipped.
            if (l > rr || rr < r.left || l > r.right)
                continue;
            int64_t x = int64_t(l) - 1 > r.left ? int64_t(l) - 1 : r.left;
            // Aligns the start to the column pattern in the same way as the rows.
            x += ((int64_t(columnOffset) - x) % columnStep + columnStep) % columnStep;
            const int64_t xEnd = int64_t(rr) + 1 < r.right ? int64_t(rr) + 1 : r.right;
            // Pixels are measured at their centre, hence the half.
            const double dy = double(y) - r.baseY + 0.5;
            // The share of the row in q and p is the same along the whole span, so it is worked
            // out once.
            const double dyQ = dy * r.m10, dyP = dy * r.m11;
            const int64_t row = y * width;
            for (; x <= xEnd; x += columnStep) {
                if (cancel)
                    return false;
                const double dx = double(x) - r.baseX + 0.5;
                KRColorDbl f;
                int32_t depth;
                if (Mode == 0) {
                    const double q = dx * r.m00 + dy * r.m10, p = dx * r.m01 + dy * r.m11;
                    // Written as a negated conjunction so that a NaN counts as outside. A centre
                    // exactly on an edge counts as inside.
                    if (!(q >= 0.0 && q <= 1.0 && p >= 0.0 && p <= 1.0 && q + p <= 1.0))
                        continue;
                    // Only the centre was tested, so near an edge some of these four points can
                    // lie outside the triangle; the planes simply extend there.
                    static const double kSub[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
                    double sq[4], sp[4];
                    double zSum = 0.0;
                    for (int s = 0; s < 4; s++) {
                        const double sdx = double(x) - r.baseX + kSub[s][0], sdy = double(y) - r.baseY + kSub[s][1];
                        sq[s] = sdx * r.m00 + sdy * r.m10;
                        sp[s] = sdx * r.m01 + sdy * r.m11;
                        zSum += r.depth.At(sq[s], sp[s]);
                    }
                    depth = TruncToInt(zSum / 4.0 * kDepthScale);
                    // An equal depth passes, so of two surfaces at the same depth the one drawn
                    // later wins.
                    if (depth > depthBuffer[row + x])
                        continue;
                    double w[4];
                    KRColorDbl c;
                    double position[3] = {0.0, 0.0, 0.0}, normal[3] = {0.0, 0.0, 0.0};
                    for (int s = 0; s < 4; s++) {
                        w[s] = 1.0 / r.q.At(sq[s], sp[s]);
                        KRColorDbl cs{r.colour[0].At(sq[s], sp[s]) * w[s], r.colour[1].At(sq[s], sp[s]) * w[s],
                                      r.colour[2].At(sq[s], sp[s]) * w[s], r.colour[3].At(sq[s], sp[s]) * w[s]};
                        // Each sample is clamped before the mean, so one that the planes carried
                        // past the scale cannot pull the others with it.
                        ClampColour(cs);
                        c.r += cs.r;
                        c.g += cs.g;
                        c.b += cs.b;
                        c.a += cs.a;
                        for (int a = 0; a < 3; a++) {
                            position[a] += r.position[a].At(sq[s], sp[s]) * w[s];
                            normal[a] += r.normal[a].At(sq[s], sp[s]) * w[s];
                        }
                    }
                    c.r /= 4.0;
                    c.g /= 4.0;
                    c.b /= 4.0;
                    c.a /= 4.0;
                    for (int a = 0; a < 3; a++) {
                        position[a] /= 4.0;
                        normal[a] /= 4.0;
                    }
                    KRRenderNormalize(normal);
                    // If no layer takes part, the interpolated colour goes on alone and no light
                    // is applied.
                    if (ctx.anyVisited) {
                        KRColorDbl acc;
                        for (int m = 0; m < layers; m++) {
                            const Layer& layer = ctx.layer[m];
                            if (!layer.visited)
                                continue;
                            double uv[4][2];
                            for (int s = 0; s < 4; s++) {
                                uv[s][0] = r.texCoord[m][0].At(sq[s], sp[s]) * w[s];
                                uv[s][1] = r.texCoord[m][1].At(sq[s], sp[s]) * w[s];
                            }
                            KRColorDbl t = ctx.Filtered(layer, uv);
                            if (layer.lit)
                                {
                                KRColorDbl light;
                                renderer->Light(&light, position, normal, layer.surface, true);
                                Multiply(t, light);
                            }
                            KRRenderSpanContext::Combine(acc, t, layer.blend);
                        }
                        // The accumulated layers scale the surface colour as a fraction of 65280:
                        // a half-bright 32640 halves it. Alpha is a fraction already.
                        c = {c.r * acc.r / 65280.0, c.g * acc.g / 65280.0, c.b * acc.b / 65280.0, c.a * acc.a};
                    }
                    f = c;
                } else {
                    const double q = dx * r.m00 + dyQ, p = dx * r.m01 + dyP;
                    if (!(q >= 0.0 && q <= 1.0 && p >= 0.0 && p <= 1.0 && q + p <= 1.0))
                        continue;
                    depth = TruncToInt(r.depth.At(q, p) * kDepthScale);
                    if (depth > depthBuffer[row + x])
                        continue;
                    const double w = 1.0 / r.q.At(q, p);
                    KRColorDbl c;
                    double position[3], normal[3];
                    if (Mode == 1 || Mode == 4) {
                        c = {r.colour[0].At(q, p) * w, r.colour[1].At(q, p) * w, r.colour[2].At(q, p) * w,
                             r.colour[3].At(q, p) * w};
                        ClampColour(c);
                        for (int a = 0; a < 3; a++) {
                            position[a] = r.position[a].At(q, p) * w;
                            normal[a] = r.normal[a].At(q, p) * w;
                        }
                        KRRenderNormalize(normal);
                    } else {
                        c = r.flatColour;
                    }
                    // Modes 4 and 5 count each layer as visited, so the number of layers decides;
                    // the textured modes need at least one texture.
                    const bool any = Mode >= 4 ? layers > 0 : ctx.anyVisited;
                    if (any) {
                        KRColorDbl acc;
                        for (int m = 0; m < layers; m++) {
                            const Layer& layer = ctx.layer[m];
                            if (!layer.visited)
                                continue;
                            KRColorDbl t;
                            if (Mode <= 2)
                                t = layer.Nearest(r.texCoord[m][0].At(q, p) * w, r.texCoord[m][1].At(q, p) * w);
                            else
                                t = {65280.0, 65280.0, 65280.0, 1.0};
                            if (Mode == 2 || Mode == 5) {
                                // flatLight was worked out in SetupEdges, so these modes need no
                                // position or normal here; both stay unset in them.
                                Multiply(t, r.flatLight[m]);
                            } else if (layer.lit) {
                                double light[4];
                                layer.lighting.Vertex(light, position, normal);
                                t.r *= light[0];
                                t.g *= light[1];
                                t.b *= light[2];
                                t.a *= light[3];
                            }
                            // Prepare already gave layer 0 the default function, so this only
                            // saves Combine's test. If layer 0 is not visited, the first visited
                            // one uses its own function over the empty accumulator.
                            if (m == 0)
                                BlendDefault(acc, t);
                            else
                                KRRenderSpanContext::Combine(acc, t, layer.blend);
                        }
                        c = {c.r * acc.r / 65280.0, c.g * acc.g / 65280.0, c.b * acc.b / 65280.0, c.a * acc.a};
                    }
                    f = c;
                }
                // A pixel with alpha 0 or NaN writes neither colour nor depth, so it does not hide
                // what is drawn behind it later. A partly transparent pixel does write its depth.
                if (!(f.a > 0.0))
                    continue;
                KRColorDbl target = Unpack(colourBuffer[row + x]);
                if (DefaultFinal)
                    BlendDefault(target, f);
                else
                    KRRenderSpanContext::Combine(target, f, ctx.finalBlend);
                colourBuffer[row + x] = Pack(target);
                depthBuffer[row + x] = depth;
            }
        }
    }
    return true;
}

bool KRRender3D::FillSpans(int mode, int count, const KRRenderTriangle* records, int layers,
                           KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset, int columnStep,
                           int columnOffset, int bandTop, int bandBottom)
{
    // Nothing to draw counts as success; false is returned only for a cancelled fill.
    if (count <= 0 || !colourBuffer)
        return !cancel;
    layers = layers < 0 ? 0 : (layers > kRenderMaxLayers ? kRenderMaxLayers : layers);
    // Within a draw, the materials, lights and eye stay as they are: each thread keeps the context of
    // its last fill and makes it anew only for other materials, another mode or another draw.
    struct Prepared {
        // The key of the kept context. Materials are compared by pointer alone, so a change inside
        // one is noticed only through a new draw serial.
        const KRRender3D* owner = nullptr;
        uint64_t serial = 0;
        int mode = -1;
        KRRenderModelMaterialObject* materials[kRenderMaxLayers] = {};
        KRRenderSpanContext context;
    };
    static thread_local Prepared prepared;
    // Used outside a draw, where materials or lights may change between two calls, so it is
    // prepared each time.
    KRRenderSpanContext fresh;
    KRRenderSpanContext* prepare = &fresh;
    if (drawing) {
        bool same = prepared.owner == this && prepared.serial == drawSerial && prepared.mode == mode &&
                    prepared.context.layers == layers;
        for (int m = 0; same && m < layers; m++)
            same = prepared.materials[m] == (materials ? materials[m] : nullptr);
        // Null means the kept context still fits and Prepare can be skipped.
        prepare = same ? nullptr : &prepared.context;
        if (!same) {
            prepared.owner = this;
            prepared.serial = drawSerial;
            prepared.mode = mode;
            for (int m = 0; m < layers; m++)
                prepared.materials[m] = materials ? materials[m] : nullptr;
        }
    }
    if (prepare)
        prepare->Prepare(this, mode, layers, materials);
    const KRRenderSpanContext& ctx = drawing ? prepared.context : fresh;
    const bool defaultFinal = ctx.finalBlend == kRenderBlendDefault;
    // The fill of each mode comes in two: the default final blend decided at compile time, or any.
    auto run = [&](auto modeTag) {
        // The mode travels in the argument's type, which lets a runtime value select a template
        // instance.
        constexpr int M = decltype(modeTag)::value;
        return defaultFinal ? FillSpansOf<M, true>(this, ctx, count, records, rowStep, rowOffset, columnStep,
                                                   columnOffset, bandTop, bandBottom, width, colourBuffer,
                                                   depthBuffer, cancel)
                            : FillSpansOf<M, false>(this, ctx, count, records, rowStep, rowOffset, columnStep,
                                                    columnOffset, bandTop, bandBottom, width, colourBuffer,
                                                    depthBuffer, cancel);
    };
    switch (mode) {
    case 0:
        return run(std::integral_constant<int, 0>());
    case 1:
        return run(std::integral_constant<int, 1>());
    case 2:
        return run(std::integral_constant<int, 2>());
    case 4:
        return run(std::integral_constant<int, 4>());
    // Any mode other than 0, 1, 2 and 4 runs as mode 5, so mode 3 must be turned into 2 before
    // this call, as FillBand does.
    default:
        return run(std::integral_constant<int, 5>());
    }
}

bool KRRender3D::FillSpansMode0(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset)
{
    // The band is given by its first and last row, both included, so 0 and height - 1 cover the
    // whole image.
    return FillSpans(0, count, records, layers, materials, rowStep, rowOffset, columnStep, columnOffset, 0, height - 1);
}

bool KRRender3D::FillSpansMode1(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset)
{
    return FillSpans(1, count, records, layers, materials, rowStep, rowOffset, columnStep, columnOffset, 0, height - 1);
}

bool KRRender3D::FillSpansMode2(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset)
{
    return FillSpans(2, count, records, layers, materials, rowStep, rowOffset, columnStep, columnOffset, 0, height - 1);
}

bool KRRender3D::FillSpansMode4(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset)
{
    return FillSpans(4, count, records, layers, materials, rowStep, rowOffset, columnStep, columnOffset, 0, height - 1);
}

bool KRRender3D::FillSpansMode5(int count, const KRRenderTriangle* records, int layers,
                                KRRenderModelMaterialObject* const* materials, int rowStep, int rowOffset,
                                int columnStep, int columnOffset)
{
    return FillSpans(5, count, records, layers, materials, rowStep, rowOffset, columnStep, columnOffset, 0, height - 1);
}

// ---- polygon fillers ------------------------------------------------------------------------------------

bool KRRender3D::FillPolygonMode0(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials)
{
    KRRenderTriangle records[kRenderMaxFan];
    const int count = SetupEdgesMode1(records, n, polygon, layers, materials);
    // A negative count means setup was cancelled and nothing is filled, while 0 goes on and
    // succeeds. Step 1 with offset 0 takes each row and column.
    return count >= 0 && FillSpansMode0(count, records, layers, materials, 1, 0, 1, 0);
}

bool KRRender3D::FillPolygonMode1(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials)
{
    KRRenderTriangle records[kRenderMaxFan];
    const int count = SetupEdgesMode1(records, n, polygon, layers, materials);
    return count >= 0 && FillSpansMode1(count, records, layers, materials, 1, 0, 1, 0);
}

bool KRRender3D::FillPolygonMode2(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials, bool unlit)
{
    KRRenderTriangle records[kRenderMaxFan];
    const int count = SetupEdgesMode2(records, n, polygon, layers, materials, unlit);
    // unlit has done its work in the records, so the fill needs no sign of it.
    return count >= 0 && FillSpansMode2(count, records, layers, materials, 1, 0, 1, 0);
}

bool KRRender3D::FillPolygonMode4(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials)
{
    KRRenderTriangle records[kRenderMaxFan];
    const int count = SetupEdgesMode4(records, n, polygon, layers, materials);
    return count >= 0 && FillSpansMode4(count, records, layers, materials, 1, 0, 1, 0);
}

bool KRRender3D::FillPolygonMode5(int n, const KRRenderPolygon& polygon, int layers,
                                  KRRenderModelMaterialObject* const* materials)
{
    KRRenderTriangle records[kRenderMaxFan];
    const int count = SetupEdgesMode5(records, n, polygon, layers, materials);
    return count >= 0 && FillSpansMode5(count, records, layers, materials, 1, 0, 1, 0);
}

bool KRRender3D::FillBand(int mode, int n, const KRRenderPolygon& polygon, int layers,
                          KRRenderModelMaterialObject* const* materials, int bandTop, int bandBottom)
{
    // Each band sets up the polygon again in its own records, so calls for different bands share
    // no record. Both band limits are included.
    KRRenderTriangle records[kRenderMaxFan];
    // Modes 0 and 1 share setup 1, modes 2 and 3 share setup 2, and 4 and 5 use their own number.
    // Mode 3 is mode 2 with unlit set, and is filled as 2.
    const int setup = mode <= 1 ? 1 : (mode <= 3 ? 2 : mode);
    const int count = SetupEdges(records, n, polygon, layers, materials, setup, mode == 3);
    return count >= 0 && FillSpans(mode == 3 ? 2 : mode, count, records, layers, materials, 1, 0, 1, 0, bandTop,
                                   bandBottom);
}
