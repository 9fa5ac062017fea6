#include "app/render3d/KRRender3D.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "PlainRenderMesh.h"

namespace {

// A renderer over its own cleared target of w x h.
struct Canvas {
    Canvas(int w, int h, uint32_t clear = 0) : width(w), colour(size_t(w * h)), depth(size_t(w * h))
    {
        renderer.SetTarget(w, h, colour.data(), depth.data());
        renderer.Clear(clear);
    }
    uint32_t At(int x, int y) const { return colour[size_t(y * width + x)]; }
    int32_t DepthAt(int x, int y) const { return depth[size_t(y * width + x)]; }

    int width;
    std::vector<uint32_t> colour;
    std::vector<int32_t> depth;
    KRRender3D renderer;
};

// A polygon at depth z' with q = 1 (so every attribute is as given) of one colour and one texture
// coordinate at every vertex.
KRRenderPolygon Flat(const std::vector<std::pair<double, double>>& points, KRColorDbl colour, double z = 0.5,
                     double u = 0.0, double v = 0.0)
{
    KRRenderPolygon polygon{};
    for (size_t i = 0; i < points.size(); i++) {
        polygon.screen[i][0] = points[i].first;
        polygon.screen[i][1] = points[i].second;
        polygon.screen[i][2] = z;
        polygon.screen[i][3] = 1.0;
        polygon.normal[i][2] = 1.0;
        polygon.colour[i] = colour;
        polygon.texCoord[i][0][0] = u;
        polygon.texCoord[i][0][1] = v;
    }
    return polygon;
}

constexpr KRColorDbl kWhite{65280.0, 65280.0, 65280.0, 1.0};

// Holds one reference to a material for the length of a test.
struct HeldMaterial {
    explicit HeldMaterial(KRRenderModelTextureMaterialObject* m) : material(m) { material->AddRef(); }
    ~HeldMaterial() { material->Release(); }
    KRRenderModelTextureMaterialObject* material;
};

} // namespace

TEST(KRRender3DFill, EdgesAreInsideAndSharedFanEdgesDrawTwice)
{
    // The hypotenuse x + y = 4 passes through the centre of pixel (1, 2): inside.
    Canvas canvas(8, 8);
    ASSERT_TRUE(canvas.renderer.FillPolygonMode1(3, Flat({{0, 0}, {4, 0}, {0, 4}}, kWhite), 0, nullptr));
    EXPECT_EQ(canvas.At(1, 2), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(2, 2), 0u);
    EXPECT_EQ(canvas.DepthAt(0, 0), int32_t(0.5 * 2147483647.0));
    EXPECT_EQ(canvas.DepthAt(2, 2), 2147483647);

    // A half-transparent square: the diagonal its two fan triangles share is blended twice (the second
    // passes the depth test on equal depth).
    Canvas square(4, 4);
    ASSERT_TRUE(square.renderer.FillPolygonMode1(4, Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {65280.0, 0, 0, 0.5}), 0,
                                                 nullptr));
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            EXPECT_EQ(square.At(x, y) >> 24, x == y ? 191u : 127u);
        }
    }
}

TEST(KRRender3DFill, AlphaZeroWritesNothingAndPackingRounds)
{
    Canvas canvas(4, 4, 0x12345678u);
    ASSERT_TRUE(canvas.renderer.FillPolygonMode1(4, Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {65280.0, 0, 0, 0.0}), 0,
                                                 nullptr));
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            EXPECT_EQ(canvas.At(x, y), 0x12345678u);
            EXPECT_EQ(canvas.DepthAt(x, y), 2147483647);
        }
    }
    // 127 on the 0 to 65280 scale rounds to 0, 129 to 1; alpha 1 packs as 255.
    ASSERT_TRUE(canvas.renderer.FillPolygonMode1(4, Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {127.0, 129.0, 65280.0, 1.0}),
                                                 0, nullptr));
    EXPECT_EQ(canvas.At(1, 1), 0xFF0001FFu);
}

TEST(KRRender3DFill, TexelAddressing)
{
    // Texels 0 to 3 of one row; u = -0.25 falls on column -1.
    const std::vector<uint32_t> row = {0xFF000010u, 0xFF000020u, 0xFF000030u, 0xFF000040u};
    struct Row {
        const char* name;
        uint16_t wrap;
        int width;
        bool drawn;
        uint32_t expected;
    } rows[] = {
        {"repeat", kRenderWrapRepeat, 4, true, 0xFF000040u},
        {"clamp", kRenderWrapClamp, 4, true, 0xFF000010u},
        {"none", kRenderWrapNone, 4, false, 0},
        // Repeating over no texels divided by zero; now the texel is absent.
        {"repeat over width 0", kRenderWrapRepeat, 0, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Canvas canvas(4, 4, 0xFF808080u);
        HeldMaterial held(PlainMaterial());
        held.material->wrapU = held.material->wrapV = r.wrap;
        held.material->SetTexture(PlainTexture(r.width, 1, row));
        KRRenderModelMaterialObject* materials[1] = {held.material};
        ASSERT_TRUE(canvas.renderer.FillPolygonMode1(4, Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, kWhite, 0.5, -0.25, 0.5),
                                                     1, materials));
        EXPECT_EQ(canvas.At(2, 2), r.drawn ? r.expected : 0xFF808080u);
        EXPECT_EQ(canvas.DepthAt(2, 2), r.drawn ? int32_t(0.5 * 2147483647.0) : 2147483647);
    }
}

TEST(KRRender3DFill, LayerZeroBlendsByDefaultAndMaterialZeroOnlyIntoTheTarget)
{
    // Material 0 adds colour and keeps the source alpha. Its texel of alpha 128 enters the layers by the
    // default blend (colour times alpha: red 128), then is added to the grey target: red 128 + 32.
    Canvas canvas(4, 4, 0xFF202020u);
    HeldMaterial held(PlainMaterial());
    held.material->blendFunction = 0x80001011u;
    held.material->SetTexture(PlainTexture(1, 1, {0x80FF0000u}));
    KRRenderModelMaterialObject* materials[1] = {held.material};
    ASSERT_TRUE(canvas.renderer.FillPolygonMode1(4, Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, kWhite, 0.5, 0.5, 0.5), 1,
                                                 materials));
    // Off the diagonal the two fan triangles share (there it would be added twice).
    EXPECT_EQ(canvas.At(2, 1), 0x80A02020u);
}

TEST(KRRender3DFill, EveryModeDrawsTheLitOrUnlitColourItShould)
{
    // A white unlit material without texture: modes 0 to 3 show the vertex colour; modes 4 and 5 take
    // the layer with a white source, which leaves it as well. Lit, mode 4 and 5 add the light.
    const KRColorDbl grey{32768.0, 32768.0, 32768.0, 1.0};
    for (int mode = 0; mode <= 5; mode++) {
        SCOPED_TRACE(mode);
        Canvas canvas(4, 4);
        HeldMaterial held(PlainMaterial());
        KRRenderModelMaterialObject* materials[1] = {held.material};
        const KRRenderPolygon polygon = Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, grey);
        bool ok = false;
        switch (mode) {
        case 0:
            ok = canvas.renderer.FillPolygonMode0(4, polygon, 1, materials);
            break;
        case 1:
            ok = canvas.renderer.FillPolygonMode1(4, polygon, 1, materials);
            break;
        case 2:
        case 3:
            ok = canvas.renderer.FillPolygonMode2(4, polygon, 1, materials, mode == 3);
            break;
        case 4:
            ok = canvas.renderer.FillPolygonMode4(4, polygon, 1, materials);
            break;
        default:
            ok = canvas.renderer.FillPolygonMode5(4, polygon, 1, materials);
            break;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(canvas.At(1, 1), 0xFF808080u);
    }
}

TEST(KRRender3DLight, LightFollowsTheLightsAndTheMaterial)
{
    struct Row {
        const char* name;
        int lights; // 0 none, 1 default, 2 one directional light behind, 3 a point light of attenuation 0
        double emissive;
        double expected;
        bool points;
    } rows[] = {
        {"no lights", 0, 0.1, 0.1, false},
        {"default lights along the normal", 1, 0.1, 1.0, false},
        // 0.6 diffuse + 0.075 ambient + 0.5 specular - 0.2: the sum before clamping is 1.275.
        {"default lights, less emission", 1, -0.2, 0.975, false},
        {"a light behind: specular only", 2, 0.1, 0.6, false},
        {"attenuation 0 adds nothing", 3, 0.1, 0.1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KRRender3D renderer;
        KRRenderLightSet lights;
        lights.Clear();
        double normal[3] = {0.0, 0.0, 1.0};
        double position[3] = {0.0, 0.0, -10.0}; // the eye stays at the origin
        switch (row.lights) {
        case 0:
            renderer.SetLights(nullptr);
            break;
        case 1: {
            renderer.SetLights(&lights);
            KRRenderLightSet defaults;
            renderer.SetLights(&defaults);
            const KRVector3Dbl d = defaults.dirLights[0].direction;
            const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            normal[0] = d.x / length, normal[1] = d.y / length, normal[2] = d.z / length;
            for (int c = 0; c < 3; c++)
                position[c] = -10.0 * normal[c];
            break;
        }
        case 2: {
            KRRenderDirLight behind;
            behind.direction = {0.0, 0.0, -1.0};
            behind.red = behind.green = behind.blue = 1.0;
            lights.dirLights.Add(behind);
            renderer.SetLights(&lights);
            position[2] = 10.0; // the eye lies behind the surface too
            break;
        }
        default: {
            KRRenderPointLight point;
            point.position = {0.0, 0.0, -9.0};
            point.spotOffset = 1.0;
            point.red = point.green = point.blue = 1.0;
            point.floorHeight = -20.0;
            point.floorReflection = 1.0;
            lights.pointLights.Add(point);
            renderer.SetLights(&lights);
            break;
        }
        }
        HeldMaterial held(PlainMaterial(true));
        held.material->emissive = row.emissive;
        KRColorDbl out;
        if (row.points)
            renderer.LightPoint(0, 0, &out, position, normal, held.material);
        else
            renderer.LightVertex(&out, position, normal, held.material);
        EXPECT_NEAR(out.r, row.expected, 1e-3);
        EXPECT_NEAR(out.g, row.expected, 1e-3);
        EXPECT_NEAR(out.b, row.expected, 1e-3);
        EXPECT_EQ(out.a, 1.0);
    }
}

// The squaring power of the lighting equals the runtime's pow for every whole exponent it takes.
TEST(KRRender3DLight, TheSquaringPowerIsTheLibrarysPow)
{
    uint64_t state = 0x123456789ABCDEFull;
    for (int i = 0; i < 200000; i++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int n = 1 + int(state % 64);
        // Values near 1, tiny, and large, from the spread of the exponent bits.
        const double x = std::ldexp(double(state >> 11) / 9007199254740992.0 + 0.5, int((state >> 3) % 40) - 30);
        ASSERT_EQ(KRRenderIntegerPower(x, n), std::pow(x, double(n))) << x << " ^ " << n;
        ASSERT_EQ(KRRenderWholePower(double(n)), n);
    }
    EXPECT_EQ(KRRenderWholePower(5.5), 0);
    EXPECT_EQ(KRRenderWholePower(0.0), 0);
    EXPECT_EQ(KRRenderWholePower(65.0), 0);
}
