#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CameraLayerTestSupport.h"
#include "KrmTestSupport.h"
#include "RenderModelSupport.h"
#include "../document/ContainerBytes.h"
#include "app/canvas/TabletStatus.h"
#include "app/render3d/CameraLayerObject.h"
#include "app/render3d/KRRenderModelBuilder.h"
#include "app/render3d/ModelLayerObject.h"
#include "app/render3d/ModelToolWindow.h"
#include "app/shell/AppSeams.h"
#include "foundation/core/KRCrc32.h"
#include "foundation/imaging/KRWin32DIB.h"
#include "foundation/ui/KRWin32DialogButtonItem.h"
#include "foundation/ui/KRWin32DialogValueItem.h"

namespace {

// The cursor moves the layer asks for, instead of the one pointer on the screen.
std::vector<POINT> cursorMoves;

// Takes the place of AppSystemCursor while a test runs. Requests other than a move are dropped, so
// the list's size is the number of moves asked for.
void RecordCursor(int request, HWND, POINT point)
{
    if (request == kAppCursorMove)
        cursorMoves.push_back(point);
}

// The tool window's items without a window, with the step the test chooses.
class StepToolWindow : public ModelToolWindow {
public:
    StepToolWindow() : ModelToolWindow(GetModuleHandleW(nullptr)) {}

    // Replaces the spin item instead of setting its value, so the step needs no edit control
    // behind it. The old item is deleted first because the slot in items holds the only pointer
    // used to reach it. The ASSERT leaves this helper only, so the calling test would run on with
    // the old step.
    void SetStep(double step)
    {
        const int index = FindItemIndex(kStepSpinId);
        ASSERT_GE(index, 0);
        delete items[index];
        items[index] = new KRWin32DialogItemDecimalSpin(kStepSpinId, kStepEditId, 4, step, 0.0001, 100.0, 0.0);
    }
    void SetSnap(bool on) { FindItemAs<KRWin32DialogItemCheckBox>(kSnapCheckId)->SetCheck(on); }
};

// A cube of half side 0.25 about the origin, one mesh without material.
std::string CubeFile()
{
    std::vector<krm::Vertex> vertices;
    std::vector<uint16_t> indices;
    const float s = 0.25f;
    // Each face lists its own four corners, 24 vertices in all, because a corner shared by three
    // faces could carry only one normal and the faces are meant to be flat. The order of the faces
    // must match the rows of normals below.
    const float faces[6][4][3] = {
        {{-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}},     {{s, -s, -s}, {-s, -s, -s}, {-s, s, -s}, {s, s, -s}},
        {{s, -s, s}, {s, -s, -s}, {s, s, -s}, {s, s, s}},     {{-s, -s, -s}, {-s, -s, s}, {-s, s, s}, {-s, s, -s}},
        {{-s, s, s}, {s, s, s}, {s, s, -s}, {-s, s, -s}},     {{-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s}},
    };
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; f++) {
        for (int c = 0; c < 4; c++) {
            krm::Vertex v = krm::At(faces[f][c][0], faces[f][c][1], faces[f][c][2]);
            std::memcpy(v.normal, normals[f], sizeof v.normal);
            vertices.push_back(v);
        }
        // The corners of face f start at 4 * f and are split along the diagonal from the first to
        // the third. Face 1 gives 4, 5, 6 and 4, 6, 7.
        const uint16_t b = uint16_t(4 * f);
        indices.insert(indices.end(), {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)});
    }
    krm::Model model = krm::OneMesh(krm::MakeGeometry(0, vertices, indices));
    model.materials = {{"Paint", 0xFF3080C0}};
    // The part refers to its material by index, so 0 is the "Paint" entry set on the line before.
    model.meshes[0].parts[0].material = 0;
    return Compressed(krm::Write(model).plain);
}

// Checksum of the whole picture, rows taken as width * 4 bytes without padding. The start value of
// all ones and the final inversion are the usual CRC-32 framing, so a single changed pixel byte
// changes the result.
uint32_t PictureCrc(KRBitmap* picture)
{
    const uint32_t* pixels = picture->ReadPixels();
    return ~KRCrc32Update(0xFFFFFFFFu, pixels, size_t(picture->GetWidth()) * picture->GetHeight() * 4);
}

// Counts the pixels whose alpha is not zero, so a barely visible pixel counts as much as a solid
// one. The release test compares this with a count of pixels at alpha 0xFF.
int OpaqueCount(KRBitmap* picture)
{
    int count = 0;
    const uint32_t* p = picture->ReadPixels();
    for (int i = 0; i < picture->GetWidth() * picture->GetHeight(); i++)
        count += (p[i] >> 24) != 0;
    return count;
}

// A 200 x 200 canvas seen at 400 % with a frame buffer as large as the view. The model layer's own
// set looks straight down at the XZ grid from 5 units above: a window pixel is a few thousandths of
// a grid unit, so a press lands within that of the point aimed at.
class ModelLayerTest : public CameraDocumentTest {
protected:
    void SetUp() override
    {
        CameraDocumentTest::SetUp();
        window.exLayerProcesses.Add(&modelProcess);
        modelProcess.toolWindow = &toolWindow;
        savedCursor = AppSystemCursor;
        AppSystemCursor = RecordCursor;
        cursorMoves.clear();
        MakeDocument(200, 200, 800, 800, 400);
        layer = AddLayerOf<ModelLayerObject>(modelProcess);
        ASSERT_NE(layer, nullptr);
        CameraSet* set = layer->GetCameraSet();
        // Looking straight down leaves the usual Y axis useless as an up vector, since it is
        // parallel to the view. Negative Z is used instead.
        set->camera.SetLookAt({0.0, 5.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, -1.0});
        set->gridPlanes = 1;
        set->gridSpacing = 1.0;
        for (int i = 0; i < 3; i++) {
            set->gridOrigins[i] = KRVector3Dbl();
            // With five lines one unit apart the grid is small: the tests aim up to about 3 units
            // out to hit it and 40 units out to miss it.
            set->gridLineCounts[i] = 5;
        }
    }
    void TearDown() override
    {
        AppSystemCursor = savedCursor;
        // The toolWindow member is declared after modelProcess and so is destroyed before it.
        // Clearing the pointer keeps the process from holding the address of a dead object.
        modelProcess.toolWindow = nullptr;
        CameraDocumentTest::TearDown();
    }
    // The window pixel over a world point, as the set's camera shows it.
    TabletStatus At(const KRVector3Dbl& p)
    {
        // Multiplies the point as a row vector with the matrix, divides by w, and maps the result
        // to canvas pixels with the scales in viewMapping[2] and [3] and the offsets in [0] and
        // [1]. The factor 4 is the 400 % zoom, so canvas x 100 becomes window x 400. Rounding to a
        // whole pixel shifts the pick slightly, which is why unsnapped points are compared with a
        // tolerance. EXPECT is used because an ASSERT cannot stand in a function that returns a
        // value.
        KRMatrix4 m;
        EXPECT_TRUE(layer->GetCameraSet()->GetViewProjection(m));
        const double* e = m.m;
        const double x = p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12];
        const double y = p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13];
        const double w = p.x * e[3] + p.y * e[7] + p.z * e[11] + e[15];
        const double cx = x / w * document.viewMapping[2] + document.viewMapping[0];
        const double cy = y / w * document.viewMapping[3] + document.viewMapping[1];
        TabletStatus status;
        status.windowPosition = VMPoint(int32_t(std::lround(cx * 4.0)), int32_t(std::lround(cy * 4.0)));
        return status;
    }
    // Returns a copy of the pixels, so a frame taken earlier stays as it was while the layer goes
    // on drawing into the buffer.
    std::vector<uint32_t> Frame()
    {
        KRWin32DIB* frame = document.GetFrameBuffer();
        const auto* bits = static_cast<const uint32_t*>(frame->GetBits());
        return std::vector<uint32_t>(bits, bits + size_t(frame->GetWidth()) * frame->GetHeight());
    }
    void FillFrame(uint32_t colour)
    {
        KRWin32DIB* frame = document.GetFrameBuffer();
        auto* bits = static_cast<uint32_t*>(frame->GetBits());
        std::fill(bits, bits + size_t(frame->GetWidth()) * frame->GetHeight(), colour);
    }
    // Loads the cube into the layer's list.
    void LoadCube()
    {
        // These ASSERTs end only this helper, not the test that called it. A failed load is
        // reported here, but the test then goes on with whatever the list holds.
        ASSERT_TRUE(temp.IsValid());
        const std::string path = temp.File("cube.krm");
        ASSERT_TRUE(ChangeFile(path, 0, CubeFile(), true));
        ASSERT_TRUE(BuildRenderModel(layer->models, layer->camera, layer->lights, path.c_str()));
        ASSERT_EQ(layer->models.GetCount(), 1);
    }

    InternalExLayerProcess modelProcess{kCommandModelLayer};
    StepToolWindow toolWindow;
    ModelLayerObject* layer = nullptr;
    void (*savedCursor)(int, HWND, POINT) = nullptr;
    TempFolder temp;
};

TEST_F(ModelLayerTest, ANewLayerIsTransparentWithAFreeOrbitSetOfItsOwnAndAnEmptyBody)
{
    EXPECT_EQ(Text(layer->name), "モデルレイヤー1");
    EXPECT_EQ(Text(layer->GetDisplayName()), "【モデル】");
    EXPECT_EQ(layer->GetTypeTag(), 0x3386d84eu);
    ASSERT_NE(layer->GetPicture(), nullptr);
    EXPECT_EQ(layer->GetPicture()->GetWidth(), 200);
    EXPECT_EQ(layer->GetPicture()->GetHeight(), 200);

    // Composited over an opaque colour nothing changes.
    std::vector<KRPixel64> target(200 * 200, KRPixel64{0x1200, 0x3400, 0x5600, 0xFF00});
    const std::vector<KRPixel64> before = target;
    // The new picture is fully transparent, so every byte of the 16-bit target has to survive, the
    // colour of each pixel as well as its alpha.
    layer->Composite(target.data(), 200, 200, VMRect(0, 0, 200, 200), nullptr, 0, 0, nullptr, false, nullptr, VMRect(),
                     false);
    EXPECT_EQ(std::memcmp(target.data(), before.data(), before.size() * sizeof(KRPixel64)), 0);

    // With the second argument false the old value is thrown away, and an empty picture gives the
    // unset rectangle 0, 0, -1, -1. With it true the canvas rectangle is joined to the given one:
    // -3, 10, 20, 300 and 0, 0, 200, 200 make -3, 0, 200, 300.
    VMRect bounds(5, 6, 7, 8);
    layer->GetBounds(bounds, false, false);
    ExpectRect(bounds, 0, 0, -1, -1);
    bounds = VMRect(-3, 10, 20, 300);
    layer->GetBounds(bounds, true, false);
    ExpectRect(bounds, -3, 0, 200, 300);

    CameraSet* own = layer->GetCameraSet();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(Text(own->name), "ローカルカメラ");
    EXPECT_EQ(own->mode, kCameraSetFree);
    // SetUp has already aimed the fixture layer's own camera, so the mode a layer starts with is
    // read from one made here.
    ModelLayerObject fresh(&document, "m", 10, 10, nullptr);
    EXPECT_EQ(fresh.GetCameraSet()->camera.mode, kCameraOrbit);
    EXPECT_EQ(layer->camera.mode, kCameraLookFrom);
    EXPECT_EQ(layer->mode, kModelEditNone);

    // The body holds nothing: the tagged form is the tag and a length of 0.
    const std::string tagged = WrittenBytes([&](KRFile* f) { return layer->WriteTaggedBody(f); });
    // The tag 0x3386d84e is stored low byte first, followed by four zero bytes for the length. The
    // explicit 8 is needed because the string would otherwise end at the first zero byte.
    EXPECT_EQ(tagged, std::string("\x4e\xd8\x86\x33\0\0\0\0", 8));
    const struct {
        uint32_t tag;
        bool accepted;
    } reads[] = {{0, true}, {0x3386d84e, true}, {0x5593fb48, false}, {0x3d6a454d, false}};
    // The reader accepts its own tag and 0, and refuses the two foreign tags.
    for (const auto& row : reads) {
        SCOPED_TRACE(row.tag);
        EXPECT_EQ(layer->ReadBody(&document, nullptr, row.tag, 0), row.accepted);
    }
}

// A width of 0 or less selects the canvas size, and then the height is ignored too: -1 by 5 gives
// 200 by 200. The cube is loaded first so that the empty model list of the copy shows that models
// are left behind.
TEST_F(ModelLayerTest, AClonePicturesTheCanvasOrTheGivenSizeWithoutModels)
{
    LoadCube();
    const struct {
        int width, height;
        int expectedWidth, expectedHeight;
    } rows[] = {{0, 0, 200, 200}, {-1, 5, 200, 200}, {30, 20, 30, 20}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.width);
        auto* copy = static_cast<ModelLayerObject*>(layer->Clone(true, true, true, row.width, row.height));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Text(copy->name), Text(layer->name));
        EXPECT_EQ(copy->owner, &document);
        EXPECT_EQ(copy->process, &modelProcess);
        EXPECT_EQ(copy->models.GetCount(), 0);
        ASSERT_NE(copy->GetPicture(), nullptr);
        EXPECT_EQ(copy->GetPicture()->GetWidth(), row.expectedWidth);
        EXPECT_EQ(copy->GetPicture()->GetHeight(), row.expectedHeight);
        // The clone was never put into the document's list, so the test has to delete it itself.
        delete copy;
    }
}

TEST_F(ModelLayerTest, TheCameraSetIsTheFirstCameraLayersCurrentSetElseTheOwn)
{
    CameraSet* own = layer->GetCameraSet();
    // A camera layer no process made does not lend its set.
    auto* orphan = new CameraLayerObject(&document, "orphan", nullptr);
    // InsertAt is followed by an AddRef for each layer here, which gives the list its own
    // reference. The orphan sits ahead of the other two camera layers, so position alone would
    // have picked it.
    document.layers.InsertAt(1, orphan);
    orphan->AddRef();
    EXPECT_EQ(layer->GetCameraSet(), own);

    auto* first = static_cast<CameraLayerObject*>(cameraProcess.CreateLayer(&document));
    auto* second = static_cast<CameraLayerObject*>(cameraProcess.CreateLayer(&document));
    document.layers.InsertAt(2, first);
    first->AddRef();
    document.layers.InsertAt(3, second);
    second->AddRef();
    EXPECT_EQ(layer->GetCameraSet(), first->GetCameraSet());
    // The set is asked for again after the first camera layer gains another one. The layer must
    // look it up on each call, since a set remembered from before could differ from the current
    // one.
    ASSERT_EQ(first->AddSet(), 0);
    EXPECT_EQ(layer->GetCameraSet(), first->GetCameraSet());
    EXPECT_NE(layer->GetCameraSet(), second->GetCameraSet());
}

TEST_F(ModelLayerTest, ChannelsComeFromThePictureWithinTheRectangle)
{
    uint32_t* pixels = layer->GetPicture()->GetPixels();
    pixels[0] = 0x80112233;
    pixels[1] = 0x40445566;
    // Index 200 is the first pixel of the second row, so the three pixels form a corner and the
    // fourth one of the square, at 201, stays transparent.
    pixels[200] = 0xFF778899;
    const struct {
        int channel;
        uint8_t expected[3];
    } rows[] = {{0, {0x11, 0x44, 0x77}}, {1, {0x22, 0x55, 0x88}}, {2, {0x33, 0x66, 0x99}},
                {3, {0x80, 0x40, 0xFF}}, {7, {0x33, 0x66, 0x99}}};
    // Channels 0, 1 and 2 are red, green and blue, and 3 is alpha: 0x80112233 gives 0x11, 0x22,
    // 0x33 and 0x80. Number 7 gives blue as well. The 0xEE fill shows which bytes were left alone,
    // and the right and bottom edges of the rectangle are exclusive, so column 2 and row 2 are not
    // written.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel);
        std::vector<uint8_t> out(200 * 200, 0xEE);
        layer->GetChannel(row.channel, out.data(), 200, 200, VMRect(0, 0, 2, 2));
        EXPECT_EQ(out[0], row.expected[0]);
        EXPECT_EQ(out[1], row.expected[1]);
        EXPECT_EQ(out[200], row.expected[2]);
        EXPECT_EQ(out[201], 0); // transparent black
        EXPECT_EQ(out[2], 0xEE); // outside the rectangle
        EXPECT_EQ(out[400], 0xEE);
    }
    VMRect bounds;
    layer->GetBounds(bounds, false, false);
    ExpectRect(bounds, 0, 0, 2, 2);
    // With the third argument true the same three pixels give a right and bottom edge one lower.
    layer->GetBounds(bounds, false, true);
    ExpectRect(bounds, 0, 0, 1, 1);
}

TEST_F(ModelLayerTest, APlanePressSnapsItsStartToTheStepAndMovesTheCursorOntoThePick)
{
    const KRVector3Dbl aim = {1.26, 0.0, -0.74};
    const struct {
        bool snap;
        double step;
        KRVector3Dbl start;
        double tolerance;
    } rows[] = {{true, 0.5, {1.5, 0.0, -0.5}, 1e-12}, {true, 0.2, {1.2, 0.0, -0.8}, 1e-12}, {false, 0.5, aim, 0.01}};
    // Snapping rounds each coordinate to the nearest multiple of the step. With 0.5, 1.26 is 2.52
    // steps and becomes 1.5, while -0.74 is -1.48 steps and becomes -0.5. With 0.2 they are 6.3
    // and -3.7 steps, giving 1.2 and -0.8. Without snap the raw pick remains, off by the pixel
    // rounding in At().
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        toolWindow.SetSnap(row.snap);
        toolWindow.SetStep(row.step);
        cursorMoves.clear();
        TabletStatus press = At(aim);
        ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditPlane, false));
        EXPECT_EQ(layer->mode, kModelEditPlane);
        EXPECT_EQ(layer->plane, 0);
        EXPECT_NEAR(layer->startPoint.x, row.start.x, row.tolerance);
        EXPECT_NEAR(layer->startPoint.y, row.start.y, row.tolerance);
        EXPECT_NEAR(layer->startPoint.z, row.start.z, row.tolerance);
        ASSERT_EQ(cursorMoves.size(), 1u);
        // The cursor goes to the picked point and not to the snapped start. A start moved from
        // 1.26 to 1.5 would lie many pixels away from the press, well outside the tolerance of 1.
        EXPECT_NEAR(cursorMoves[0].x, press.windowPosition.x, 1);
        EXPECT_NEAR(cursorMoves[0].y, press.windowPosition.y, 1);
        layer->OnEndEdit(press);
    }
}

// Each refused press has to leave the mode at none and the cursor where it was. The checks at the
// end cover all the presses together, so one that changed either would show there.
TEST_F(ModelLayerTest, APressNeedsTheToolWindowACameraSetAPickAndAModeItem)
{
    TabletStatus onGrid = At({1.26, 0.0, -0.74});
    TabletStatus offGrid = At({40.0, 0.0, 0.0});
    EXPECT_FALSE(layer->OnPointerDown(onGrid, 0, 0, false)); // "選択" takes no press
    EXPECT_FALSE(layer->OnPointerDown(onGrid, 0, 3, false));
    EXPECT_FALSE(layer->OnPointerDown(offGrid, 0, kModelEditPlane, false));
    modelProcess.toolWindow = nullptr;
    EXPECT_FALSE(layer->OnPointerDown(onGrid, 0, kModelEditPlane, false));
    EXPECT_FALSE(layer->OnPointerDown(onGrid, 0, kModelEditMarker, false));
    EXPECT_EQ(layer->mode, kModelEditNone);
    EXPECT_TRUE(cursorMoves.empty());
}

// The drag's rectangle adds -128 to each colour byte it covers, alpha kept; the end of the edit takes
// it off to the byte, and a release without models leaves the picture transparent.
TEST_F(ModelLayerTest, TheRectanglePreviewTogglesTheFrameAndAReleaseWithoutModelsStaysTransparent)
{
    toolWindow.SetStep(0.5);
    TabletStatus press = At({1.26, 0.0, -0.74});
    ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditPlane, false));
    // The frame is filled after the press, so the comparison covers only what the moves draw and
    // the end of the edit removes.
    FillFrame(0xFF336699);
    const std::vector<uint32_t> clean = Frame();
    layer->OnPointerMove(At({-2.3, 0.0, 1.6}));
    EXPECT_EQ(layer->overlayShown, 1);
    std::vector<uint32_t> shown = Frame();
    std::set<uint32_t> colours(shown.begin(), shown.end());
    // Adding 0x80 modulo 256 turns 0x33 into 0xB3, 0x66 into 0xE6 and 0x99 into 0x19, the carry
    // being dropped. Adding it again restores the byte, so drawing the same rectangle a second
    // time removes it.
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFF336699, 0xFFB3E619}));
    // A second move takes the first rectangle off before drawing the next one.
    layer->OnPointerMove(At({3.1, 0.0, 2.2}));
    shown = Frame();
    colours = std::set<uint32_t>(shown.begin(), shown.end());
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFF336699, 0xFFB3E619}));
    layer->OnEndEdit(press);
    EXPECT_EQ(layer->overlayShown, 0);
    // The colours alone would not reveal a first rectangle left behind, because the overlap of two
    // rectangles returns to the plain colour. Comparing the whole frame with the clean copy does.
    EXPECT_TRUE(Frame() == clean);

    ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditPlane, false));
    layer->OnPointerMove(At({-2.3, 0.0, 1.6}));
    EXPECT_EQ(layer->OnPointerUp(At({-2.3, 0.0, 1.6})), -1);
    EXPECT_EQ(layer->overlayShown, 0);
    EXPECT_EQ(layer->mode, kModelEditPlane); // the release does not end the mode
    EXPECT_EQ(OpaqueCount(layer->GetPicture()), 0);
    VMRect bounds;
    layer->GetBounds(bounds, false, false);
    EXPECT_FALSE(bounds.IsSet());
}

TEST_F(ModelLayerTest, AReleaseRendersTheVisibleModelsIntoThePicture)
{
    LoadCube();
    // A black canvas under the layer, so that the white faces show.
    document.canvasColor = 0xFF000000;
    // Composites once before the release to learn what a bare canvas pixel looks like in the
    // 16-bit composite. The later comparisons use that value as the mark of an uncovered pixel.
    ASSERT_EQ(document.CompositeRect(VMRect(0, 0, 200, 200), false, false, false, 0, nullptr, 0, true, true), 0);
    const KRPixel64 black = document.composite[100 * 200 + 100];
    TabletStatus press = At({1.26, 0.0, -0.74});
    ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditPlane, false));
    layer->OnPointerUp(press);
    KRBitmap* picture = layer->GetPicture();
    const int opaque = OpaqueCount(picture);
    EXPECT_GT(opaque, 1000);
    // The cube stands one unit in front of the eye, about the middle of the canvas.
    EXPECT_NE(picture->ReadPixels()[100 * 200 + 100] >> 24, 0u);
    EXPECT_EQ(picture->ReadPixels()[0], 0u);
    // Pins the exact output of the renderer for this cube and camera. Any change to geometry,
    // lighting, material or rasterising that touches a pixel will alter the number.
    EXPECT_EQ(PictureCrc(picture), 2426240942u);
    VMRect bounds;
    layer->GetBounds(bounds, false, false);
    EXPECT_TRUE(bounds.IsSet());
    EXPECT_LT(bounds.left, 100);
    EXPECT_GT(bounds.right, 100);

    // The picture reaches the document's composite: where it is opaque the black canvas is covered.
    int covered = 0;
    for (int i = 0; i < 200 * 200; i++) {
        if ((picture->ReadPixels()[i] >> 24) != 0xFF)
            continue;
        covered++;
        EXPECT_NE(std::memcmp(&document.composite[i], &black, sizeof black), 0);
    }
    // The loop counts only pixels at alpha 0xFF while opaque counts those above 0, so equal counts
    // mean that no pixel is partly transparent.
    EXPECT_EQ(covered, opaque);
    EXPECT_EQ(std::memcmp(&document.composite[0], &black, sizeof black), 0);

    // A hidden model is left out.
    layer->models[0]->visible = 0;
    ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditPlane, false));
    layer->OnPointerUp(press);
    EXPECT_EQ(OpaqueCount(picture), 0);
}

// The renderer draws at the canvas size of now; a picture of another size takes only the rows and
// columns both hold, at its own row length.
TEST_F(ModelLayerTest, AfterTheCanvasChangesAReleaseCopiesOnlyWhatBothHold)
{
    const struct {
        int pictureWidth, pictureHeight;
        int canvasWidth, canvasHeight;
    } rows[] = {{50, 40, 100, 80}, {100, 80, 50, 40}, {60, 30, 40, 90}};
    // The rows cover a picture smaller than the canvas, a larger one, and one that is wider but
    // lower. In the last, 60 x 30 on 40 x 90, only 40 columns and 30 rows are common.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pictureWidth);
        ASSERT_TRUE(document.InitImage(row.canvasWidth, row.canvasHeight, 0xFFFFFFFF, false, 0));
        ModelLayerObject sized(&document, "m", row.pictureWidth, row.pictureHeight, &modelProcess);
        ASSERT_TRUE(temp.IsValid());
        const std::string path = temp.File("cube.krm");
        ASSERT_TRUE(ChangeFile(path, 0, CubeFile(), true));
        ASSERT_TRUE(BuildRenderModel(sized.models, sized.camera, sized.lights, path.c_str()));
        // Sets the mode by hand in place of a press, because the release is all this test needs.
        sized.mode = kModelEditPlane;
        sized.OnPointerUp(TabletStatus());
        // After the release the stroke buffer still holds the renderer's output at canvas size,
        // which serves as the expected image.
        const auto* colours = reinterpret_cast<const uint32_t*>(document.strokeBuffer);
        ASSERT_NE(colours, nullptr);
        KRBitmap* picture = sized.GetPicture();
        const uint32_t* pixels = picture->ReadPixels();
        int mismatches = 0;
        int drawn = 0;
        for (int y = 0; y < row.pictureHeight; y++) {
            for (int x = 0; x < row.pictureWidth; x++) {
                const bool inside = x < row.canvasWidth && y < row.canvasHeight;
                // The two images have different row lengths: in the last case pixel (5, 2) is at
                // 85 in the canvas buffer and at 125 in the picture. Picture pixels beyond the
                // canvas must be 0.
                const uint32_t expected = inside ? colours[y * row.canvasWidth + x] : 0;
                mismatches += pixels[y * row.pictureWidth + x] != expected;
                drawn += pixels[y * row.pictureWidth + x] != 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
        // Two blank images would match as well, so at least one pixel has to be drawn.
        EXPECT_GT(drawn, 0);
    }
}

TEST_F(ModelLayerTest, APictureWithoutPixelsCompositesBoundsAndTakesNothing)
{
    // 100000 x 100000 pixels of four bytes would take 40 GB, so the layer ends up without a
    // picture. Every call below has to cope with that null and leave the caller's buffer as it
    // was.
    ModelLayerObject huge(&document, "m", 100000, 100000, &modelProcess);
    EXPECT_EQ(huge.GetPicture(), nullptr);
    std::vector<KRPixel64> target(200 * 200, KRPixel64{0x1200, 0x3400, 0x5600, 0xFF00});
    const std::vector<KRPixel64> before = target;
    huge.Composite(target.data(), 200, 200, VMRect(0, 0, 200, 200), nullptr, 0x20000, 0, nullptr, false, nullptr,
                   VMRect(), false);
    EXPECT_EQ(std::memcmp(target.data(), before.data(), before.size() * sizeof(KRPixel64)), 0);
    // Joining nothing to a rectangle returns it unchanged, whereas asking for the bounds alone
    // gives an unset one.
    VMRect bounds(1, 2, 3, 4);
    huge.GetBounds(bounds, true, false);
    ExpectRect(bounds, 1, 2, 3, 4);
    huge.GetBounds(bounds, false, false);
    EXPECT_FALSE(bounds.IsSet());
    std::vector<uint8_t> channel(200 * 200, 0xEE);
    huge.GetChannel(3, channel.data(), 200, 200, VMRect(0, 0, 200, 200));
    EXPECT_EQ(channel[0], 0xEE);
    std::vector<uint32_t> argb(200 * 200, 0x12345678);
    huge.RenderARGB32(argb.data(), VMRect(0, 0, 200, 200), VMRect(0, 0, 200, 200), false);
    EXPECT_EQ(argb[0], 0x12345678u);
    huge.mode = kModelEditPlane;
    EXPECT_EQ(huge.OnPointerUp(TabletStatus()), -1);
}

TEST_F(ModelLayerTest, RenderingIntoAnArgbBufferCopiesOrLaysThePictureOver)
{
    uint32_t* pixels = layer->GetPicture()->GetPixels();
    pixels[10 * 200 + 10] = 0xFF102030;
    pixels[10 * 200 + 11] = 0x00000000;
    // The rectangle is two pixels wide and one high, and the output buffer holds just that part,
    // so its first element is canvas pixel (10, 10). A plain copy writes the transparent pixel
    // too, while laying over keeps the white beneath it.
    const VMRect dstRect(10, 10, 12, 11);
    std::vector<uint32_t> copy(2, 0xFFFFFFFF);
    layer->RenderARGB32(copy.data(), dstRect, VMRect(0, 0, 200, 200), false);
    EXPECT_EQ(copy, (std::vector<uint32_t>{0xFF102030, 0x00000000}));
    std::vector<uint32_t> over(2, 0xFFFFFFFF);
    layer->RenderARGB32(over.data(), dstRect, VMRect(0, 0, 200, 200), true);
    EXPECT_EQ(over, (std::vector<uint32_t>{0xFF102030, 0xFFFFFFFF}));
}

TEST(KRBuildGridMeshTest, OneCellIsTheUnitSquareWithItsDiagonal)
{
    KRArray<KRVector3> vertices;
    KRArray<int> indices;
    KRArray<KRRenderModelMeshEdge> edges;
    ASSERT_TRUE(KRBuildGridMesh(vertices, indices, edges, 1, 1, 1.0, 1.0));
    // Vertices run row by row, x rising to 0 and z falling from 0. The triangles 0, 2, 1 and 3, 1,
    // 2 share the diagonal between 1 and 2, which with the four sides makes five edges.
    const float expected[4][3] = {{-1, 0, 0}, {0, 0, 0}, {-1, 0, -1}, {0, 0, -1}};
    ASSERT_EQ(vertices.GetCount(), 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(vertices[i].x, expected[i][0]);
        EXPECT_EQ(vertices[i].y, expected[i][1]);
        EXPECT_EQ(vertices[i].z, expected[i][2]);
    }
    ASSERT_EQ(indices.GetCount(), 6);
    const int triangles[6] = {0, 2, 1, 3, 1, 2};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(indices[i], triangles[i]);
    EXPECT_EQ(edges.GetCount(), 5);

    // Two by one cells of 2 x 3: x from -2 to 0, z from 0 to -3, seven welded edges.
    ASSERT_TRUE(KRBuildGridMesh(vertices, indices, edges, 2, 1, 2.0, 3.0));
    ASSERT_EQ(vertices.GetCount(), 6);
    EXPECT_EQ(vertices[1].x, -1.0f);
    EXPECT_EQ(vertices[5].z, -3.0f);
    EXPECT_EQ(indices.GetCount(), 12);
    EXPECT_EQ(edges.GetCount(), 9);
    // A grid with no cells is refused, and the vertices left from the call before are cleared.
    EXPECT_FALSE(KRBuildGridMesh(vertices, indices, edges, 0, 1, 1.0, 1.0));
    EXPECT_EQ(vertices.GetCount(), 0);
}

TEST_F(ModelLayerTest, TheMarkerFollowsTheGridAndItsOverlayDrawnTwiceRestoresTheFrame)
{
    // The marker is drawn by the press itself, so here the frame is filled and copied beforehand.
    FillFrame(0xFF204060);
    const std::vector<uint32_t> clean = Frame();
    TabletStatus press = At({1.0, 0.0, -1.0});
    ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditMarker, false));
    EXPECT_EQ(layer->mode, kModelEditMarker);
    // Five edges are those of a one-cell grid mesh: four sides and the diagonal.
    EXPECT_EQ(layer->markerEdges.GetCount(), 5);
    EXPECT_EQ(layer->overlayShown, 1);
    // The tolerance is far finer than a window pixel, so the marker has to sit on the grid point
    // and not on the raw pick.
    EXPECT_NEAR(layer->markerPoint.x, 1.0, 1e-9);
    EXPECT_NEAR(layer->markerPoint.z, -1.0, 1e-9);
    EXPECT_FALSE(Frame() == clean);
    layer->OnPointerMove(At({2.0, 0.0, 1.0}));
    EXPECT_NEAR(layer->markerPoint.x, 2.0, 1e-9);
    EXPECT_NEAR(layer->markerPoint.z, 1.0, 1e-9);
    layer->OnEndEdit(press);
    EXPECT_TRUE(Frame() == clean);
    // Beside the grid the mode is taken but nothing is shown.
    ASSERT_TRUE(layer->OnPointerDown(press, 0, kModelEditMarker, false));
    layer->OnEndEdit(press);
    TabletStatus beside = At({40.0, 0.0, 0.0});
    // Unlike a plane press, which is refused off the grid, a marker press succeeds there and only
    // leaves the overlay out.
    ASSERT_TRUE(layer->OnPointerDown(beside, 0, kModelEditMarker, false));
    EXPECT_EQ(layer->overlayShown, 0);
    EXPECT_TRUE(Frame() == clean);
}

// Coordinates are written with four decimals, and a pointer 40 units out is beyond the grid, so
// there is no point to report.
TEST_F(ModelLayerTest, TheStatusTextIsThePointOnTheGrid)
{
    EXPECT_EQ(Text(layer->GetStatusText(At({2.0, 0.0, -1.0}))), "(2.0000,0.0000,-1.0000)");
    EXPECT_EQ(Text(layer->GetStatusText(At({40.0, 0.0, 0.0}))), "");
}

} // namespace
