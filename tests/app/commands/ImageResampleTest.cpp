#include <cmath>
#include <cstring>
#include <limits>

#include "../DialogScript.h"
#include "../RegistryKeySnapshot.h"
#include "ImageTransformTestSupport.h"
#include "app/commands/ImageTransformDialogs.h"

namespace {

constexpr const char* kImageScaleKey = "Software\\haldo\\orvik2\\Option\\Image\\Scale";
constexpr const char* kLayerScaleKey = "Software\\haldo\\orvik2\\Option\\Layer\\Scale";
constexpr const char* kImageRotateKey = "Software\\haldo\\orvik2\\Option\\Image\\Rotate";
constexpr const char* kLayerRotateKey = "Software\\haldo\\orvik2\\Option\\Layer\\Rotate";
const std::vector<const char*> kScaleValues = {"RatioSize", "RatioWidth", "RatioHeight", "FixRatio", "Origin",
                                               "Bilinear", "AntiAlias", "BoundaryType", "BoundAlpha", "ChangeBrush"};
const std::vector<const char*> kRotateValues = {"AngleD", "Angle", "Bilinear", "AntiAlias", "BoundaryType",
                                                "BoundAlpha"};

using Scale = ScaleImageProcessDialog;
using Rotate = RotateImageProcessDialog;

bool Applied()
{
    return true;
}

bool IsQword(const StoredValue& value, double expected)
{
    double got = 0.0;
    if (!value.present || value.type != REG_QWORD || value.bytes.size() != sizeof(got))
        return false;
    std::memcpy(&got, value.bytes.data(), sizeof(got));
    return got == expected;
}

bool WriteDouble(const char* path, const char* name, double value)
{
    return WriteValue(path, name, REG_QWORD, &value, sizeof(value));
}

struct Rgba {
    uint16_t a, r, g, b;
    bool operator==(const Rgba& other) const
    {
        return a == other.a && r == other.r && g == other.g && b == other.b;
    }
};

std::ostream& operator<<(std::ostream& out, const Rgba& p)
{
    return out << "(a " << p.a << ", r " << p.r << ", g " << p.g << ", b " << p.b << ")";
}

constexpr Rgba kClear {0, 0, 0, 0};

// Opaque red, to the unit: an average of equal pixels is that pixel.
bool IsRed(const Rgba& p)
{
    return p.a == kFull && p.r == kFull && p.g == 0 && p.b == 0;
}

// Each test starts from empty settings keys and leaves the user's stored choices as they were.
class ImageResampleTest : public ImageTransformFixture {
protected:
    void SetUp() override
    {
        ImageTransformFixture::SetUp();
        for (const char* key : {kImageScaleKey, kLayerScaleKey})
            DeleteValues(key, kScaleValues);
        for (const char* key : {kImageRotateKey, kLayerRotateKey})
            DeleteValues(key, kRotateValues);
    }
    Rgba At(int layer, int x, int y)
    {
        auto* draw = dynamic_cast<LayerObjectDraw*>(document.layers[layer]);
        const KRPixel64* p = draw ? draw->GetPixel(x, y) : nullptr;
        return p ? Rgba {p->a, p->r, p->g, p->b} : Rgba {1, 1, 1, 1};
    }
    // One red opaque layer over the whole canvas.
    void MakeRedDocument(int width, int height)
    {
        ASSERT_TRUE(GiveImage(document, width, height));
        PushLayer(document, VMRect(0, 0, width, height), kRed);
        document.currentLayer = 0;
    }
    // One history entry; undo gives the document of before back and redo the one of after, byte for
    // byte.
    void ExpectUndoRedo(const DocumentPixels& before)
    {
        const DocumentPixels after = PixelsOf(document);
        EXPECT_EQ(document.history.GetCount(), 1);
        document.Undo();
        EXPECT_TRUE(PixelsOf(document) == before);
        document.Redo(false);
        EXPECT_TRUE(PixelsOf(document) == after);
    }

    RegistryKeySnapshot imageScale {kImageScaleKey, kScaleValues};
    RegistryKeySnapshot layerScale {kLayerScaleKey, kScaleValues};
    RegistryKeySnapshot imageRotate {kImageRotateKey, kRotateValues};
    RegistryKeySnapshot layerRotate {kLayerRotateKey, kRotateValues};
};

// --- Scale -------------------------------------------------------------------------------------------

// Doubling with nearest sampling copies each pixel into a 2 x 2 block on every layer, exactly, content
// outside a partial layer's bounds staying transparent; the linked height follows the typed width; one undo
// entry; the options are stored as DWORDs when the object goes.
TEST_F(ImageResampleTest, ScaleByPixelsDoublesEveryPixelAndUndoesExactly)
{
    MakeDocument(4, 3, VMRect(1, 0, 3, 2));
    const DocumentPixels before = PixelsOf(document);
    {
        ScaleImageProcess scale(32946);
        scale.settings.resample.bilinear = false;
        scale.settings.resample.antiAlias = false;
        std::string linked;
        DialogScript script(L"画像の拡大・縮小", [&](DialogScript& s) {
            s.SetText(Scale::kWidthEditId, "8");
            linked = s.Text(Scale::kHeightEditId);
            s.Ok();
        });
        EXPECT_EQ(scale.Execute(&document), 0);
        EXPECT_EQ(linked, "6");
    }
    ASSERT_EQ(document.width, 8);
    ASSERT_EQ(document.height, 6);
    for (int i = 0; i < 2; i++)
        ExpectMoved(before, i, [i](int x, int y) {
            const bool inside = i == 1 || (x / 2 >= 1 && x / 2 < 3 && y / 2 < 2);
            return inside ? std::make_pair(x / 2, y / 2) : std::make_pair(-1, -1);
        });
    ExpectUndoRedo(before);
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "RatioSize"), 0));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "Bilinear"), 0));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "AntiAlias"), 0));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "FixRatio"), 1));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "ChangeBrush"), 1));
    EXPECT_FALSE(ReadValue(kImageScaleKey, "Origin").present);
}

// In percent with the fields unlinked, 150 % by 50 % of 100 x 50 gives 150 x 25; the percentages are
// stored; the interior of an opaque layer stays opaque under the default resampling.
TEST_F(ImageResampleTest, ScaleByPercentTakesBothPercentagesAndStoresThem)
{
    MakeRedDocument(100, 50);
    const DocumentPixels before = PixelsOf(document);
    {
        ScaleImageProcess scale(32946);
        DialogScript script(L"画像の拡大・縮小", [](DialogScript& s) {
            s.Click(Scale::kRatioModeId);
            s.Check(Scale::kFixRatioId, false);
            s.SetText(Scale::kRatioWidthEditId, "150");
            s.SetText(Scale::kRatioHeightEditId, "50");
            s.Ok();
        });
        EXPECT_EQ(scale.Execute(&document), 0);
        EXPECT_TRUE(scale.settings.ratioMode);
    }
    ASSERT_EQ(document.width, 150);
    ASSERT_EQ(document.height, 25);
    EXPECT_TRUE(IsRed(At(0, 75, 12)));
    ExpectUndoRedo(before);
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "RatioSize"), 1));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "RatioWidth"), 150));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "RatioHeight"), 50));
    EXPECT_TRUE(IsDword(ReadValue(kImageScaleKey, "FixRatio"), 0));
}

// The linked field derives from the start values each time (no drift), the size rule and the filter
// rule enable the items, and cancel leaves the document; on 50 pixels the lowest percentage is 2.
TEST_F(ImageResampleTest, ScaleDialogLinksFromTheStartValuesAndEnablesByItsRules)
{
    MakeRedDocument(640, 480);
    const DocumentPixels before = PixelsOf(document);
    ScaleImageProcess scale(32946);
    std::vector<std::string> heights;
    std::vector<bool> enabled;
    DialogScript script(L"画像の拡大・縮小", [&](DialogScript& s) {
        for (const char* width : {"320", "800"}) {
            s.SetText(Scale::kWidthEditId, width);
            heights.push_back(s.Text(Scale::kHeightEditId));
        }
        auto note = [&](std::initializer_list<int> ids) {
            for (int id : ids)
                enabled.push_back(s.IsEnabled(id));
        };
        note({Scale::kWidthEditId, Scale::kRatioWidthEditId, Scale::kBoundaryId, Scale::kBoundAlphaId});
        s.Click(Scale::kRatioModeId);
        note({Scale::kWidthEditId, Scale::kHeightSpinId, Scale::kRatioWidthEditId, Scale::kRatioHeightSpinId});
        s.Check(Scale::kBilinearId, false);
        s.Check(Scale::kAntiAliasId, false);
        note({Scale::kBoundaryId, Scale::kBoundAlphaId});
        s.Check(Scale::kBilinearId, true);
        note({Scale::kBoundaryId, Scale::kBoundAlphaId});
        s.Choose(Scale::kBoundaryId, 1);
        note({Scale::kBoundAlphaId});
        s.Cancel();
    });
    EXPECT_EQ(scale.Execute(&document), -1);
    EXPECT_EQ(heights, (std::vector<std::string> {"240", "600"}));
    EXPECT_EQ(enabled, (std::vector<bool> {true, false, true, false, false, false, true, true, false, false, true,
                                           false, true}));
    EXPECT_TRUE(PixelsOf(document) == before);
    EXPECT_EQ(document.history.GetCount(), 0);

    document.ClearDocument();
    MakeRedDocument(50, 50);
    int low = 0, high = 0;
    DialogScript range(L"画像の拡大・縮小", [&](DialogScript& s) {
        SendMessageW(s.Control(Scale::kRatioWidthSpinId), UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                     reinterpret_cast<LPARAM>(&high));
        s.Cancel();
    });
    EXPECT_EQ(scale.Execute(&document), -1);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 16384);
}

// A batch in percent scales each file from its own size, clamped to 1 .. 8192; the same size is
// nothing to do; the brush factors follow only with "ブラシサイズを変更"; points scale about the origin.
TEST_F(ImageResampleTest, ScaleBatchClampsEachFilesSizeAndThePointsAndBrushesFollow)
{
    ScaleImageProcess scale(32946);
    DialogScript script(L"画像の拡大・縮小", [](DialogScript& s) {
        s.Click(Scale::kRatioModeId);
        s.Check(Scale::kFixRatioId, false);
        s.SetText(Scale::kRatioWidthEditId, "800");
        s.SetText(Scale::kRatioHeightEditId, "50");
        s.Ok();
    });
    ASSERT_EQ(scale.BatchPrepare(nullptr), 1);
    EXPECT_TRUE(script.Ran());
    scale.Prepare(2000, 1, 1, 0, -1, 0, 0, 0);
    EXPECT_EQ(scale.Dialog(Applied), 1);
    EXPECT_EQ(scale.newWidth, 8192);
    EXPECT_EQ(scale.newHeight, 1);

    MakeRedDocument(4, 2);
    document.offscreen = 1; // a batch's background document
    EXPECT_TRUE(scale.ExecuteBatch(&document));
    EXPECT_EQ(document.width, 32);
    EXPECT_EQ(document.height, 1);
    // A side of one pixel is still drawn: the row was left transparent.
    for (int x = 0; x < 32; x++) {
        const Rgba p = At(0, x, 0);
        EXPECT_TRUE(p.r == kFull && p.g == 0 && p.b == 0 && p.a > 0) << x << ": " << p;
    }
    EXPECT_TRUE(scale.BatchDispose());

    scale.Prepare(100, 50, 1, 0, -1, 0, 0, 1);
    scale.newWidth = 100;
    scale.newHeight = 50;
    int width = 100, height = 50, readOnly = 0;
    EXPECT_EQ(scale.Phase(0, &width, &height, nullptr, nullptr, VMRect(), &readOnly), -1);
    scale.newWidth = 150;
    scale.newHeight = 25;
    EXPECT_EQ(scale.Phase(0, &width, &height, nullptr, nullptr, VMRect(), &readOnly), 1);
    EXPECT_EQ(width, 150);
    EXPECT_EQ(height, 25);
    double x = 100.0, y = 50.0;
    EXPECT_TRUE(scale.AdjustLocate(0, 0, -1, &x, &y));
    EXPECT_EQ(x, 150.0);
    EXPECT_EQ(y, 25.0);
    double sx = 1.0, sy = 1.0;
    scale.settings.changeBrush = false;
    scale.AdjustScale(0, 0, &sx, &sy);
    EXPECT_EQ(sx, 1.0);
    EXPECT_EQ(sy, 1.0);
    scale.settings.changeBrush = true;
    scale.AdjustScale(0, 0, &sx, &sy);
    EXPECT_EQ(sx, 1.5);
    EXPECT_EQ(sy, 0.5);

    DialogScript cancel(L"画像の拡大・縮小", [](DialogScript& s) { s.Cancel(); });
    EXPECT_EQ(scale.BatchPrepare(nullptr), -1);
}

// A stored value is taken only as 4 bytes in its range; the layer scale's anchor 9 reads as the
// centre.
TEST_F(ImageResampleTest, ScaleSettingsTakeOnlyValuesInTheirRanges)
{
    const struct {
        const char* name;
        DWORD value;
        bool taken;
    } rows[] = {
        {"RatioWidth", 819200, true}, {"RatioWidth", 819201, false}, {"RatioHeight", 0, false},
        {"RatioHeight", 7, true},     {"BoundaryType", 2, true},     {"BoundaryType", 3, false},
        {"Bilinear", 0, true},        {"Bilinear", 2, false},        {"Origin", 8, true},
        {"Origin", 9, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.name << " " << row.value);
        DeleteValues(kLayerScaleKey, kScaleValues);
        ASSERT_TRUE(WriteDword(kLayerScaleKey, row.name, row.value));
        ScaleLayerProcess scale(32962);
        const ScaleSettings defaults;
        const ScaleSettings& s = scale.settings;
        const std::string name = row.name;
        const int32_t read = name == "RatioWidth"     ? s.ratioWidth
                             : name == "RatioHeight"  ? s.ratioHeight
                             : name == "BoundaryType" ? s.resample.boundaryType
                             : name == "Bilinear"     ? s.resample.bilinear
                                                      : s.origin;
        const int32_t fallback = name == "RatioWidth"     ? defaults.ratioWidth
                                 : name == "RatioHeight"  ? defaults.ratioHeight
                                 : name == "BoundaryType" ? defaults.resample.boundaryType
                                 : name == "Bilinear"     ? defaults.resample.bilinear
                                                          : defaults.origin;
        EXPECT_EQ(read, row.taken ? int32_t(row.value) : fallback);
    }
    ASSERT_TRUE(WriteValue(kImageScaleKey, "RatioWidth", REG_BINARY, "\x20\x00", 2));
    EXPECT_EQ(ScaleImageProcess(32946).settings.ratioWidth, 100);
}

// --- Layer scale -------------------------------------------------------------------------------------

// 50 % of a 200 x 100 canvas drawn at the anchor: the top-left anchor covers (0, 0)..(99, 49), the
// centre one (50, 25)..(149, 74), and a size above the canvas is clipped to it; the other layer and the
// canvas stay; points follow the scale and the offset.
TEST_F(ImageResampleTest, LayerScalePlacesTheLayerByTheAnchorAndClipsToTheCanvas)
{
    const struct {
        const char* percent;
        int anchor;
        VMRect covered;
        double pointX, pointY; // where (100, 50) goes
    } rows[] = {
        {"50", 0, VMRect(0, 0, 100, 50), 50, 25},
        {"50", 4, VMRect(50, 25, 150, 75), 100, 50},
        {"200", 4, VMRect(0, 0, 200, 100), 100, 50},
        {"1", 4, VMRect(99, 49, 101, 50), 100, 49.5}, // one pixel high, which once drew nothing
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.percent << " % about anchor " << row.anchor);
        MakeRedDocument(200, 100);
        PushLayer(document, VMRect(0, 0, 10, 10), kBlue);
        document.currentLayer = 1;
        const DocumentPixels before = PixelsOf(document);
        ScaleLayerProcess scale(32962);
        scale.settings.resample.bilinear = false;
        scale.settings.resample.antiAlias = false;
        DialogScript script(L"レイヤーの拡大・縮小", [&](DialogScript& s) {
            s.Click(Scale::kRatioModeId);
            s.SetText(Scale::kRatioWidthEditId, row.percent);
            s.Click(ScaleLayerProcessDialog::kFirstAnchorId + row.anchor);
            s.Ok();
        });
        EXPECT_EQ(scale.Execute(&document), 0);
        EXPECT_EQ(document.width, 200);
        EXPECT_EQ(document.height, 100);
        const VMRect& c = row.covered;
        for (const auto& [x, y] : {std::pair(c.left, c.top), std::pair(c.right - 1, c.bottom - 1)})
            EXPECT_TRUE(IsRed(At(1, x, y))) << x << ", " << y;
        if (c.left > 0) {
            EXPECT_EQ(At(1, c.left - 1, c.top), kClear);
        }
        if (c.right < 200) {
            EXPECT_EQ(At(1, c.right, c.bottom - 1), kClear);
        }
        ExpectMoved(before, 0, [](int x, int y) { return std::make_pair(x, y); });
        double x = 100.0, y = 50.0;
        EXPECT_TRUE(scale.AdjustLocate(&x, &y));
        EXPECT_EQ(x, row.pointX);
        EXPECT_EQ(y, row.pointY);
        ExpectUndoRedo(before);
        document.ClearDocument();
    }
    EXPECT_TRUE(IsDword(ReadValue(kLayerScaleKey, "Origin"), 4));
}

// The layer dialog follows only the size rule: the resampling items stay enabled with both boxes
// cleared, and OK needs an anchor.
TEST_F(ImageResampleTest, LayerScaleDialogKeepsTheBoundaryItemsEnabled)
{
    MakeRedDocument(20, 10);
    ScaleLayerProcess scale(32962);
    std::vector<bool> enabled;
    DialogScript script(L"レイヤーの拡大・縮小", [&](DialogScript& s) {
        s.Check(Scale::kBilinearId, false);
        s.Check(Scale::kAntiAliasId, false);
        for (int id : {Scale::kBoundaryId, Scale::kBoundAlphaId, Scale::kWidthEditId, Scale::kRatioWidthEditId})
            enabled.push_back(s.IsEnabled(id));
        s.Cancel();
    });
    EXPECT_EQ(scale.Execute(&document), -1);
    EXPECT_EQ(enabled, (std::vector<bool> {true, true, true, false}));
}

// --- Rotation ----------------------------------------------------------------------------------------

// The general turn's new size counts the pixels the floored corners span, and the turned canvas
// touches the left and top edges; points move with the corners.
TEST(ImageRotationMapping, GeneralTurnsSizeTheCanvasAndPlaceTheCorners)
{
    const GeneralTurn turn45 = MakeGeneralTurn(45.0, 100, 100);
    EXPECT_EQ(turn45.newWidth, 142);
    EXPECT_EQ(turn45.newHeight, 142);
    EXPECT_NEAR(turn45.corners[0].x, 70.7107, 1e-4);
    EXPECT_NEAR(turn45.corners[0].y, 0.0, 1e-9);
    EXPECT_NEAR(turn45.corners[1].x, 141.4214, 1e-4);
    EXPECT_NEAR(turn45.corners[1].y, 70.7107, 1e-4);
    const GeneralTurn turn30 = MakeGeneralTurn(30.0, 300, 200);
    EXPECT_EQ(turn30.newWidth, 360);
    EXPECT_EQ(turn30.newHeight, 324);
    const double corners[4][2] = {{0, 0}, {300, 0}, {300, 200}, {0, 200}};
    for (int i = 0; i < 4; i++) {
        double x = corners[i][0], y = corners[i][1];
        MovePoint(turn30.points, &x, &y);
        EXPECT_NEAR(x, turn30.corners[i].x, 1e-9);
        EXPECT_NEAR(y, turn30.corners[i].y, 1e-9);
    }

    // The integer part decides; a fraction up to 1e-6 is still a quarter turn.
    const struct {
        double angle;
        int result; // of Phase
        int width, height;
        double movedX, movedY; // where (0, 0) goes
    } rows[] = {
        {0.0, -1, 300, 200, 0, 0},         {0.0000005, -1, 300, 200, 0, 0}, {360.0, 1, 300, 200, 0, 0},
        {-360.0, 1, 300, 200, 0, 0},       {90.0000005, 1, 200, 300, 200, 0}, {-90.0, 1, 200, 300, 0, 300},
        {89.9999995, 1, 361, 301, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.angle);
        RotateImageProcess rotate(32959, 1);
        rotate.angle = row.angle;
        rotate.Prepare(300, 200, 1, 0, -1, 0, 0, 1);
        int width = 300, height = 200, readOnly = 0;
        EXPECT_EQ(rotate.Phase(0, &width, &height, nullptr, nullptr, VMRect(), &readOnly), row.result);
        if (row.movedX < 0) {
            EXPECT_FALSE(rotate.quarter);
            continue;
        }
        EXPECT_EQ(width, row.width);
        EXPECT_EQ(height, row.height);
        double x = 0.0, y = 0.0;
        EXPECT_TRUE(rotate.AdjustLocate(0, 0, -1, &x, &y));
        EXPECT_NEAR(x, row.movedX, 1e-9);
        EXPECT_NEAR(y, row.movedY, 1e-9);
    }
}

// 30 degrees typed into the dialog turns 300 x 200 into 360 x 324: the centre stays opaque, the new
// corners are transparent; one undo entry; the angle is stored as a QWORD "AngleD", never as "Angle".
TEST_F(ImageResampleTest, RotateByAGivenAngleResizesTheCanvasAndStoresTheAngle)
{
    MakeRedDocument(300, 200);
    const DocumentPixels before = PixelsOf(document);
    {
        RotateImageProcess rotate(32954, 0);
        EXPECT_EQ(rotate.angle, 45.0);
        DialogScript script(L"画像の回転", [](DialogScript& s) {
            s.SetText(Rotate::kAngleEditId, "30");
            s.Ok();
        });
        EXPECT_EQ(rotate.Execute(&document), 0);
        EXPECT_EQ(rotate.angle, 30.0);
    }
    ASSERT_EQ(document.width, 360);
    ASSERT_EQ(document.height, 324);
    EXPECT_TRUE(IsRed(At(0, 180, 162)));
    EXPECT_EQ(At(0, 0, 0), kClear);
    EXPECT_EQ(At(0, 359, 323), kClear);
    ExpectUndoRedo(before);
    EXPECT_TRUE(IsQword(ReadValue(kImageRotateKey, "AngleD"), 30.0));
    EXPECT_FALSE(ReadValue(kImageRotateKey, "Angle").present);
    EXPECT_TRUE(IsDword(ReadValue(kImageRotateKey, "Bilinear"), 1));

    DialogScript cancel(L"画像の回転", [](DialogScript& s) { s.Cancel(); });
    RotateImageProcess rotate(32954, 0);
    EXPECT_EQ(rotate.Execute(&document), -1);
    EXPECT_EQ(document.history.GetCount(), 1);
}

// "AngleD" out of range falls back to the whole-degree "Angle"; neither valid leaves 45. The quarter
// turns neither read nor write, and need no dialog in a batch; a cancelled batch dialog gives -1.
TEST_F(ImageResampleTest, RotateSettingsFallBackAndTheQuarterTurnsLeaveThemAlone)
{
    const struct {
        double angleD; // NaN: absent
        DWORD angle;   // 0xFFFFFFFF: absent
        double read;
    } rows[] = {
        {400.0, 30, 30.0}, {12.5, 30, 12.5}, {400.0, 500, 45.0}, {-360.0, 0xFFFFFFFF, -360.0},
        {std::numeric_limits<double>::quiet_NaN(), static_cast<DWORD>(-90), -90.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.read);
        DeleteValues(kLayerRotateKey, kRotateValues);
        if (!std::isnan(row.angleD)) {
            ASSERT_TRUE(WriteDouble(kLayerRotateKey, "AngleD", row.angleD));
        }
        if (row.angle != 0xFFFFFFFF) {
            ASSERT_TRUE(WriteDword(kLayerRotateKey, "Angle", row.angle));
        }
        EXPECT_EQ(RotateLayerProcess(32966, 0).angle, row.read);
    }

    ASSERT_TRUE(WriteDouble(kImageRotateKey, "AngleD", 12.5));
    DeleteValues(kLayerRotateKey, kRotateValues);
    {
        RotateImageProcess right(32959, 1);
        RotateLayerProcess half(32965, 3);
        EXPECT_EQ(right.angle, 90.0);
        EXPECT_EQ(half.angle, 180.0);
        right.angle = 7.0;
        DialogScript script(L"画像の回転", [](DialogScript& s) { s.Cancel(); });
        EXPECT_EQ(right.BatchPrepare(nullptr), 1);
        EXPECT_FALSE(script.Ran());
    }
    EXPECT_TRUE(IsQword(ReadValue(kImageRotateKey, "AngleD"), 12.5));
    EXPECT_FALSE(ReadValue(kLayerRotateKey, "Bilinear").present);

    RotateImageProcess given(32954, 0);
    DialogScript cancel(L"画像の回転", [](DialogScript& s) { s.Cancel(); });
    EXPECT_EQ(given.BatchPrepare(nullptr), -1);
    EXPECT_FALSE(given.batchPrepared);
}

// A layer turned by a general angle stays inside the unchanged canvas: the centre keeps its pixel, the
// corners the turn uncovers become transparent; 0 and 360 degrees leave the layer and its points.
TEST_F(ImageResampleTest, LayerRotationTurnsAboutTheCentreAndWholeTurnsLeaveTheLayer)
{
    MakeRedDocument(100, 100);
    const DocumentPixels before = PixelsOf(document);
    {
        RotateLayerProcess rotate(32966, 0);
        DialogScript script(L"レイヤーの回転", [](DialogScript& s) {
            s.SetText(Rotate::kAngleEditId, "45");
            s.Ok();
        });
        EXPECT_EQ(rotate.Execute(&document), 0);
        double x = 50.0, y = 0.0;
        EXPECT_TRUE(rotate.AdjustLocate(&x, &y));
        EXPECT_NEAR(x, 50.0 + 50.0 * std::sqrt(0.5), 1e-9);
        EXPECT_NEAR(y, 50.0 - 50.0 * std::sqrt(0.5), 1e-9);
    }
    EXPECT_EQ(document.width, 100);
    EXPECT_EQ(document.height, 100);
    EXPECT_TRUE(IsRed(At(0, 50, 50)));
    EXPECT_EQ(At(0, 0, 0), kClear);
    EXPECT_EQ(At(0, 99, 99), kClear);
    ExpectUndoRedo(before);
    EXPECT_TRUE(IsQword(ReadValue(kLayerRotateKey, "AngleD"), 45.0));

    for (double angle : {0.0, 360.0, -360.0}) {
        SCOPED_TRACE(angle);
        document.ClearDocument();
        MakeRedDocument(6, 4);
        const DocumentPixels kept = PixelsOf(document);
        RotateLayerProcess turn(32965, 3);
        turn.angle = angle;
        turn.Execute(&document);
        EXPECT_TRUE(PixelsOf(document) == kept);
        double x = 1.5, y = 2.5;
        EXPECT_TRUE(turn.AdjustLocate(&x, &y));
        EXPECT_NEAR(x, 1.5, 1e-9);
        EXPECT_NEAR(y, 2.5, 1e-9);
    }
}

} // namespace
