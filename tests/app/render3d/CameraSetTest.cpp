/*
 * Guide lines drawn on a canvas are turned into vanishing points and a camera here, and the
 * results are checked against values worked out by hand. The solving tests write guidePoints
 * directly, which has no effect until Solve runs; Solve then refreshes the pair points, the
 * camera, the vanishing data, the axis match and, unless they were moved, the grid origins. The
 * storage tests pass sets through byte strings and compare the bytes, so a field lost or altered
 * on the way shows up. They also damage records one field at a time to show that a refused read
 * leaves the target alone.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "CameraTestSupport.h"
#include "HeadlessDocument.h"
#include "app/render3d/CameraSet.h"

namespace {

// Radians in one degree, so 30 * kDegree is about 0.5236; the camera angles are in radians.
constexpr double kDegree = 0.017453292519943295;

// A tolerance of 0.0 demands exact equality, and a NaN component fails at any tolerance. Failures
// are reported from inside this helper, so loops need a SCOPED_TRACE to tell their rows apart.
void ExpectVector(const KRVector3Dbl& v, double x, double y, double z, double tolerance = 1e-9)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// The default tolerance is looser than for vectors because these are canvas pixels, with values in
// the hundreds that have been through a solve.
void ExpectPoint(const KRVector2Dbl& p, double x, double y, double tolerance = 1e-6)
{
    EXPECT_NEAR(p.x, x, tolerance);
    EXPECT_NEAR(p.y, y, tolerance);
}

// The camera of a set nothing could be solved for: at the origin looking down -Z.
void ExpectDefaultCamera(const KRRenderCamera& camera)
{
    ExpectVector(camera.eye, 0.0, 0.0, 0.0);
    ExpectVector(camera.target, 0.0, 0.0, -1.0);
    // From here on the comparison is exact: an unsolved camera must hold the default values
    // themselves, not a computed result close to them.
    EXPECT_EQ(camera.pitch, 0.0);
    EXPECT_EQ(camera.yaw, 0.0);
    EXPECT_EQ(camera.roll, 0.0);
    EXPECT_EQ(camera.viewWidth, 2.0);
    EXPECT_EQ(camera.viewHeight, 2.0);
    EXPECT_EQ(camera.viewOffsetX, 0.0);
    EXPECT_EQ(camera.viewOffsetY, 0.0);
    EXPECT_EQ(camera.mode, kCameraLookFrom);
}

// Two sets give equal strings only when all stored fields agree. Fields outside the record, such
// as vpValid and axisMatch, go unnoticed and need checks of their own.
std::string Stored(const CameraSet& set)
{
    return WrittenBytes([&](KRFile* f) { return set.Write(f); });
}

// The canvas is 800 x 600, so its centre is (400, 300). The expected focal lengths, offsets and
// default guide lines in the tests all rest on that size.
class CameraSetTest : public HeadlessDocumentTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because SetCanvas needs the document it prepares.
        HeadlessDocumentTest::SetUp();
        SetCanvas(document, 800, 600);
    }
    // Both lines of pair p cross at the point, coming from two directions.
    static void CrossPair(CameraSet& set, int p, double x, double y)
    {
        // Pair p owns points 4p to 4p + 3, two for each line, so pair 1 is points 4 to 7. The two
        // lines run at right angles and share the end (x, y), which makes their crossing exact.
        // The caller still has to call Solve.
        set.guidePoints[p * 4] = {x, y};
        set.guidePoints[p * 4 + 1] = {x - 100.0, y - 100.0};
        set.guidePoints[p * 4 + 2] = {x, y};
        set.guidePoints[p * 4 + 3] = {x - 100.0, y + 100.0};
    }
    // Guide lines through the vanishing points that a camera shows on the canvas, pair by pair.
    static void CrossAt(CameraSet& set, const KRRenderVanishingData& data)
    {
        // Axis p goes to pair p. The count must not exceed 3, since a fourth pair would start at
        // guidePoints[12], past the end.
        for (int p = 0; p < data.count; p++)
            CrossPair(set, p, data.points[p].x, data.points[p].y);
    }
};

TEST_F(CameraSetTest, ANewSetHasNoVanishingPointAndTheDefaultGrid)
{
    CameraSet set(&document, "カメラ1");
    EXPECT_EQ(std::string(set.GetName().GetData()), "カメラ1");
    EXPECT_EQ(set.mode, kCameraSetPerspective);
    // An axisMatch of -1 means that the axis belongs to no guide pair; 0 would already name pair
    // 0.
    for (int p = 0; p < 3; p++) {
        EXPECT_EQ(set.vpValid[p], 0);
        EXPECT_EQ(set.axisMatch[p], -1);
    }
    EXPECT_EQ(set.vanishing.count, 0);
    ExpectDefaultCamera(set.camera);
    for (const KRVector3Dbl& origin : set.gridOrigins)
        ExpectVector(origin, 0.0, -1.0, -5.0);
    EXPECT_EQ(set.gridPlanes, 1);
    EXPECT_EQ(set.gridLinked, 1);
    EXPECT_EQ(set.gridSpacing, 1.0);
    for (int32_t count : set.gridLineCounts)
        EXPECT_EQ(count, 5);
    // The default lines of an 800 x 600 canvas, pair by pair parallel.
    const double expected[12][2] = {{0, 150},   {600, 600}, {200, 0}, {800, 450}, {800, 150}, {200, 600},
                                    {600, 0},   {0, 450},   {200, 0}, {200, 600}, {600, 0},   {600, 600}};
    // Points 0 to 3 give two lines of slope 450 / 600 = 0.75, points 4 to 7 two of slope -0.75,
    // and points 8 to 11 the verticals x = 200 and x = 600. Parallel lines never cross, which is
    // why a new set has no vanishing point.
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(set.guidePoints[i].x, expected[i][0]);
        EXPECT_EQ(set.guidePoints[i].y, expected[i][1]);
    }
}

TEST_F(CameraSetTest, TwoHorizonPointsEitherSideOfTheCentreGiveTheTwoPointCamera)
{
    CameraSet set(&document, "c");
    // The points lie 300 pixels left and right of the centre, so the focal length is sqrt(300 *
    // 300) = 300. Pair 2 keeps its parallel default lines and stays invalid.
    CrossPair(set, 0, 100.0, 300.0);
    CrossPair(set, 1, 700.0, 300.0);
    set.Solve(0, 0);
    EXPECT_EQ(set.vpValid[0], 1);
    EXPECT_EQ(set.vpValid[1], 1);
    EXPECT_EQ(set.vpValid[2], 0);
    ExpectPoint(set.vanishingPoints[0], 100.0, 300.0);
    ExpectPoint(set.vanishingPoints[1], 700.0, 300.0);
    // f = 300 and |aR| = |aL|: a quarter turn's half.
    EXPECT_NEAR(set.camera.yaw, std::atan2(300.0, 300.0), 1e-12);
    EXPECT_NEAR(set.camera.roll, 0.0, 1e-12);
    EXPECT_EQ(set.camera.pitch, 0.0);
    // The view size is the focal length over half the canvas height, 300 / 300, for the width as
    // well: half the canvas width would give 300 / 400 = 0.75.
    EXPECT_NEAR(set.camera.viewWidth, 300.0 / 300.0, 1e-12);
    EXPECT_NEAR(set.camera.viewHeight, 300.0 / 300.0, 1e-12);
    // The solved camera shows its axes where the guide lines cross.
    ASSERT_EQ(set.vanishing.count, 2);
    ExpectPoint(set.vanishing.points[0], 100.0, 300.0);
    ExpectPoint(set.vanishing.points[1], 700.0, 300.0);
    EXPECT_EQ(set.axisMatch[0], 0);
    EXPECT_EQ(set.axisMatch[1], 1);
    EXPECT_EQ(set.axisMatch[2], -1);
    // The grid follows: five units along the line of sight and one down.
    const double s = std::sin(std::atan2(300.0, 300.0)) * 5.0;
    // At 45 degrees sine and cosine are equal, so one s of about 3.536 serves both x and z. The
    // origin is then about (3.536, -1, -3.536), seen from an eye at (0, 0, 0).
    for (const KRVector3Dbl& origin : set.gridOrigins)
        ExpectVector(origin, s, -1.0, -s);

    // Both points on one side of the centre: nothing is solved.
    CrossPair(set, 0, 500.0, 300.0);
    // The offsets from the centre are now +100 and +300. The squared focal length would be -(100 *
    // 300), which no camera has. The crossings themselves still exist, so both pairs stay valid
    // while the camera and the grid go back to their defaults.
    set.Solve(0, 0);
    EXPECT_EQ(set.vpValid[0], 1);
    EXPECT_EQ(set.vpValid[1], 1);
    ExpectDefaultCamera(set.camera);
    EXPECT_EQ(set.vanishing.count, 0);
    for (const KRVector3Dbl& origin : set.gridOrigins)
        ExpectVector(origin, 0.0, -1.0, -5.0);
}

// With C a little off the line through A and B, the third point of which C is the orthocentre lies
// far out: at 1 pixel off about 90000 pixels away and used, at 0.1 pixel past 500000 and not.
TEST_F(CameraSetTest, AConstructedThirdPointIsUsedOnlyWithinRange)
{
    CameraSet set(&document, "c");
    CrossPair(set, 0, 100.0, 301.0);
    CrossPair(set, 1, 700.0, 301.0);
    set.Solve(0, 0);
    EXPECT_EQ(set.vpValid[2], 1);
    // From the centre (400, 300) the points are (-300, 1) and (300, 1), with a dot product of
    // -90000 + 1 = -89999. The third point lies straight above the centre and must give the same
    // product with each of them, so its offset is (0, -89999) and its y is 300 - 89999 = -89699.
    ExpectPoint(set.vanishingPoints[2], 400.0, -89699.0, 1e-3);
    // The third point is built with the canvas centre as orthocentre, so the principal point stays
    // in the centre and the view needs no offset.
    EXPECT_EQ(set.camera.viewOffsetX, 0.0);
    EXPECT_EQ(set.camera.viewOffsetY, 0.0);
    EXPECT_EQ(set.vanishing.count, 3);

    CrossPair(set, 0, 100.0, 300.1);
    CrossPair(set, 1, 700.0, 300.1);
    set.Solve(0, 0);
    // With 0.1 pixel the product is -89999.99, and dividing it by 0.1 puts the third point about
    // 900000 pixels away.
    EXPECT_EQ(set.vpValid[2], 0);
    EXPECT_NEAR(set.camera.yaw, std::atan2(300.0, 300.0), 1e-9);
    EXPECT_NEAR(set.camera.roll, 0.0, 1e-9);
    // The bound fits a focal length measured along the line through both points, 300 to either
    // side of (400, 300.1). Measured from the centre, its square would be 89999.99 and the width
    // would be off by about 5.6e-8, more than is allowed.
    EXPECT_NEAR(set.camera.viewWidth, 1.0, 1e-9);
    EXPECT_EQ(set.vanishing.count, 2);
}

TEST_F(CameraSetTest, ACrossingNearTheCentreOnBothAxesIsNoVanishingPoint)
{
    // A crossing is refused when it is less than 6 pixels from (400, 300) in both x and y. Offsets
    // of 5 and 5.5 on both axes fail, while 6 on a single axis is enough. Rows that leave out the
    // last member get valid = false.
    const struct {
        double x, y;
        bool valid;
    } rows[] = {{405, 305}, {394.5, 305.5}, {406, 300, true}, {400, 306, true}, {394, 294, true}};
    CameraSet set(&document, "c");
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
        // A horizontal and a vertical line cross exactly at (row.x, row.y), so rounding cannot
        // push a row over the limit.
        set.guidePoints[0] = {0.0, row.y};
        set.guidePoints[1] = {800.0, row.y};
        set.guidePoints[2] = {row.x, 0.0};
        set.guidePoints[3] = {row.x, 600.0};
        set.Solve(0, 0);
        EXPECT_EQ(set.vpValid[0], row.valid ? 1 : 0);
        if (row.valid)
            ExpectPoint(set.vanishingPoints[0], row.x, row.y, 1e-12);
    }
}

// Vanishing points that a known camera shows give that camera back.
TEST_F(CameraSetTest, SolvingThePointsACameraShowsGivesItsAnglesBack)
{
    struct Row {
        const char* name;
        double yaw, pitch, roll;
    };
    // The angles decide how many points are seen. Without pitch the vertical axis is parallel to
    // the picture, leaving two horizontal points; without yaw one horizontal axis is, leaving a
    // horizontal and a vertical point; with both there are three.
    const Row rows[] = {
        {"two horizontal points, rolled", 30 * kDegree, 0.0, 0.2},
        {"a horizontal and a vertical point", 0.0, 0.3, 0.0},
        {"three points, looking down", 30 * kDegree, 20 * kDegree, 0.0},
        {"three points, looking up, axis 3 left of axis 0", -30 * kDegree, -20 * kDegree, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const KRRenderVanishingData seen = Vanishing(TurnedCamera(row.yaw, row.pitch, row.roll));
        CameraSet set(&document, "c");
        CrossAt(set, seen);
        // A vertical point belongs to pair 2.
        if (seen.count == 2 && seen.verticalFound) {
            CrossPair(set, 2, seen.points[1].x, seen.points[1].y);
            // CrossAt put the vertical point into pair 1. Giving both ends of that pair's first
            // line the same position leaves it without a direction, so the pair has no crossing
            // and the point counts for pair 2 alone.
            set.guidePoints[4] = set.guidePoints[5] = KRVector2Dbl();
        }
        set.Solve(0, 0);
        EXPECT_NEAR(set.camera.yaw, row.yaw, 1e-9);
        EXPECT_NEAR(set.camera.pitch, row.pitch, 1e-9);
        EXPECT_NEAR(set.camera.roll, row.roll, 1e-9);
        EXPECT_NEAR(set.camera.viewWidth, 2.0, 1e-9);
        EXPECT_NEAR(set.camera.viewOffsetX, 0.0, 1e-9);
        EXPECT_NEAR(set.camera.viewOffsetY, 0.0, 1e-9);
        // The count must match before the loop, which uses it to index both sets of points.
        ASSERT_EQ(set.vanishing.count, seen.count);
        for (int i = 0; i < seen.count; i++)
            ExpectPoint(set.vanishing.points[i], seen.points[i].x, seen.points[i].y);
    }
}

TEST_F(CameraSetTest, MovedOriginsSurviveASolveUntilEveryLineIsReset)
{
    CameraSet set(&document, "c");
    CrossPair(set, 0, 100.0, 300.0);
    CrossPair(set, 1, 700.0, 300.0);
    set.Solve(0, 0);
    // This flag makes Solve leave the grid origins where they are. Without it the next solve would
    // overwrite {1, 2, 3} with origins placed in front of the new camera.
    set.originsMoved = 1;
    set.gridOrigins[0] = {1.0, 2.0, 3.0};
    CrossPair(set, 0, 150.0, 300.0);
    set.Solve(0, 0);
    ExpectVector(set.gridOrigins[0], 1.0, 2.0, 3.0);

    set.position = {4.0, 5.0, 6.0};
    // Handle -1 resets all guide lines, and only such a full reset also clears the position and
    // the moved flag. No Solve call follows, so the invalid pair and the default origin below show
    // that the reset solves by itself.
    set.ResetGuideLines(-1, false);
    EXPECT_EQ(set.originsMoved, 0);
    ExpectVector(set.position, 0.0, 0.0, 0.0);
    EXPECT_EQ(set.vpValid[0], 0);
    ExpectVector(set.gridOrigins[0], 0.0, -1.0, -5.0);
}

// What an unsolved solve leaves depends on the guide lines alone: a set that was solved before stores
// the same record as one that never was, so an undo that takes a solving edit back gives the bytes back.
TEST_F(CameraSetTest, AnUnsolvedSolveLeavesNothingOfTheCameraBefore)
{
    CameraSet fresh(&document, "c");
    ASSERT_EQ(fresh.vanishing.count, 0);
    CameraSet set(&document, "c");
    CrossPair(set, 0, 100.0, 300.0);
    CrossPair(set, 1, 700.0, 300.0);
    set.Solve(0, 0);
    ASSERT_GT(set.vanishing.count, 0);
    // The points are copied by hand because ResetGuideLines would also clear the position and the
    // moved flag, and the test is about what Solve alone leaves behind.
    for (int k = 0; k < CameraSet::kGuidePointCount; k++)
        set.guidePoints[k] = fresh.guidePoints[k];
    set.Solve(0, 0);
    // Comparing bytes also catches old vanishing points left behind a count of 0, which a check of
    // the count would miss.
    EXPECT_EQ(Stored(set), Stored(fresh));
}

TEST_F(CameraSetTest, ResettingOneGuideLineOrItsPairLeavesTheOthers)
{
    CameraSet fresh(&document, "defaults");
    struct Row {
        const char* name;
        int handle;
        bool pair;
        int firstPoint, lastPoint; // the points put back
    };
    const Row rows[] = {
        {"point 5: line 2", 12 + 5, false, 4, 5},
        {"point 5 with its pair: lines 2 and 3", 12 + 5, true, 4, 7},
        {"point 11 with its pair: lines 4 and 5", 23, true, 8, 11},
        {"point 0: line 0", 12, false, 0, 1},
        {"handle 24: every line", 24, false, 0, 11},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CameraSet set(&document, "c");
        set.mode = kCameraSetFree;
        // No default guide point is (1, 1), so a point that was put back can be told from one left
        // alone.
        for (KRVector2Dbl& p : set.guidePoints)
            p = {1.0, 1.0};
        set.position = {1.0, 2.0, 3.0};
        set.ResetGuideLines(row.handle, row.pair);
        for (int i = 0; i < 12; i++) {
            const bool reset = i >= row.firstPoint && i <= row.lastPoint;
            EXPECT_EQ(set.guidePoints[i].x, reset ? fresh.guidePoints[i].x : 1.0) << i;
            EXPECT_EQ(set.guidePoints[i].y, reset ? fresh.guidePoints[i].y : 1.0) << i;
        }
        // Only the row that resets all twelve points spans 11, and only there does the position go
        // back to zero.
        const bool all = row.lastPoint - row.firstPoint == 11;
        ExpectVector(set.position, all ? 0.0 : 1.0, all ? 0.0 : 2.0, all ? 0.0 : 3.0);
    }
}

TEST_F(CameraSetTest, ResettingTheGridTakesOnePlaneOrEverySetting)
{
    CameraSet set(&document, "c");
    auto scramble = [&set]() {
        for (KRVector3Dbl& o : set.gridOrigins)
            o = {7.0, 8.0, 9.0};
        set.gridPlanes = 6;
        set.gridSpacing = 2.5;
        set.gridLinked = 0;
        set.gridLineCounts[1] = 9;
    };
    scramble();
    // Resetting one plane moves just its origin; the shown planes, spacing, link and line counts
    // belong to the whole grid and stay.
    set.ResetGrid(1);
    ExpectVector(set.gridOrigins[0], 7.0, 8.0, 9.0);
    ExpectVector(set.gridOrigins[1], 0.0, -1.0, -5.0);
    ExpectVector(set.gridOrigins[2], 7.0, 8.0, 9.0);
    EXPECT_EQ(set.gridPlanes, 6);
    // Only 0 to 2 name a plane and only -1 means everything, so other numbers must change nothing.
    for (int plane : {3, -2}) {
        set.ResetGrid(plane);
        ExpectVector(set.gridOrigins[0], 7.0, 8.0, 9.0);
    }
    set.ResetGrid(-1);
    for (const KRVector3Dbl& origin : set.gridOrigins)
        ExpectVector(origin, 0.0, -1.0, -5.0);
    EXPECT_EQ(set.gridPlanes, 1);
    EXPECT_EQ(set.gridSpacing, 1.0);
    EXPECT_EQ(set.gridLinked, 1);
    EXPECT_EQ(set.gridLineCounts[1], 5);

    // A free camera is always followed, and its origin flag is left alone.
    set.mode = kCameraSetFree;
    set.originsMoved = 1;
    set.camera.eye = {1.0, 1.0, 1.0};
    set.camera.target = {1.0, 1.0, 0.0};
    set.ResetGrid(0);
    // The camera looks along -z from (1, 1, 1): five units forward and one down give (1, 1 - 1, 1
    // - 5) = (1, 0, -4).
    ExpectVector(set.gridOrigins[0], 1.0, 0.0, -4.0);
    EXPECT_EQ(set.originsMoved, 1);
}

// A free set with every stored field away from its default.
void Scramble(CameraSet& set)
{
    set.SetName("カメラ7");
    // Free mode is needed for the round trip: a perspective set is solved as it is read, which
    // would replace the camera and vanishing values set by hand below.
    set.mode = kCameraSetFree;
    set.camera.yaw = 0.25;
    set.camera.viewOffsetX = 0.5;
    set.camera.UpdateStamp();
    set.vanishing.count = 2;
    set.vanishing.points[1] = {3.0, 4.0};
    set.vanishing.verticalFound = 1;
    set.gridPlanes = 5;
    set.gridLinked = 0;
    set.gridOrigins[2] = {1.5, -2.5, 3.5};
    // 1 and 100 are the ends of the accepted range of line counts, so the round trip covers both
    // limits.
    set.gridLineCounts[0] = 1;
    set.gridLineCounts[2] = 100;
    set.gridSpacing = 0.0001;
    // Each point gets values of its own, so swapped or shifted points would be noticed. The
    // multiples of 10.5 and 3.25 are exact in binary and can be compared with no tolerance.
    for (int i = 0; i < 12; i++)
        set.guidePoints[i] = {i * 10.5, i * -3.25};
    set.position = {0.1, 0.2, 0.3};
    set.originsMoved = 1;
    set.freeEdited = 1;
}

TEST_F(CameraSetTest, TheSetRecordRestoresEveryStoredField)
{
    CameraSet set(&document, "c");
    Scramble(set);
    const std::string bytes = Stored(set);
    // The record stores the name's bytes, so the length is counted in bytes and not in characters.
    const size_t nameLength = std::strlen("カメラ7");
    ASSERT_EQ(bytes.size(), 865 + nameLength);
    EXPECT_EQ(bytes.substr(0, 4), "CSt0");

    CameraSet read(&document, "");
    KRMemoryFile* stream = StreamOver(bytes);
    ASSERT_TRUE(read.Read(stream));
    delete stream;
    EXPECT_EQ(Stored(read), bytes);
    EXPECT_EQ(std::string(read.GetName().GetData(), size_t(read.GetName().GetLength())), "カメラ7");
    EXPECT_EQ(read.freeEdited, 1);
    EXPECT_EQ(read.originsMoved, 1);

    // A name holding a zero byte comes back whole.
    KRString zeroed;
    // The buffer is sized first and filled with memcpy because building the string from a C
    // literal would stop at the zero byte.
    ASSERT_TRUE(zeroed.Resize(3));
    std::memcpy(zeroed.GetData(), "a\0b", 3);
    set.SetName(zeroed);
    const std::string withZero = Stored(set);
    stream = StreamOver(withZero);
    ASSERT_TRUE(read.Read(stream));
    delete stream;
    EXPECT_EQ(read.GetName().GetLength(), 3);
    EXPECT_EQ(Stored(read), withZero);
}

// Vanishing points, their validity and the axis match are not stored: a perspective set is solved
// as it is read.
TEST_F(CameraSetTest, APerspectiveSetIsSolvedAsItIsRead)
{
    CameraSet set(&document, "c");
    CrossPair(set, 0, 100.0, 300.0);
    CrossPair(set, 1, 700.0, 300.0);
    const std::string bytes = Stored(set); // written before solving: the camera is the default one

    CameraSet read(&document, "");
    KRMemoryFile* stream = StreamOver(bytes);
    ASSERT_TRUE(read.Read(stream));
    delete stream;
    EXPECT_EQ(read.vpValid[0], 1);
    EXPECT_EQ(read.vpValid[1], 1);
    // The stored yaw is 0, so a quarter turn's half can only come from the solve inside Read.
    EXPECT_NEAR(read.camera.yaw, std::atan2(300.0, 300.0), 1e-12);
    EXPECT_EQ(read.axisMatch[1], 1);
}

// Grid settings changed without moving an origin are the file's: the solve on opening keeps them and
// only puts the origins onto the camera it finds.
TEST_F(CameraSetTest, ReadingKeepsTheGridSettingsOfASetWhoseOriginsNeverMoved)
{
    CameraSet set(&document, "c");
    CrossPair(set, 0, 100.0, 300.0);
    CrossPair(set, 1, 700.0, 300.0);
    // Solving before writing puts into the record the same camera that the solve on reading will
    // find. Without this the byte comparison at the end would fail on the camera.
    set.Solve(0, 0);
    set.gridPlanes = 6;
    set.gridLinked = 0;
    set.gridSpacing = 2.5;
    set.gridLineCounts[0] = 7;
    set.gridLineCounts[1] = 1;
    set.gridLineCounts[2] = 100;
    ASSERT_EQ(set.originsMoved, 0);
    const std::string bytes = Stored(set);

    CameraSet read(&document, "");
    KRMemoryFile* stream = StreamOver(bytes);
    ASSERT_TRUE(read.Read(stream));
    delete stream;
    EXPECT_EQ(read.gridPlanes, 6);
    EXPECT_EQ(read.gridLinked, 0);
    EXPECT_EQ(read.gridSpacing, 2.5);
    EXPECT_EQ(read.gridLineCounts[0], 7);
    EXPECT_EQ(read.gridLineCounts[1], 1);
    EXPECT_EQ(read.gridLineCounts[2], 100);
    EXPECT_EQ(Stored(read), bytes);
}

// The copy goes through memcpy because record offsets need not be aligned: the mode, for one,
// starts at byte 11. The caller must keep at + 4 within the string.
void PutInt(std::string& bytes, size_t at, int32_t value)
{
    std::memcpy(&bytes[at], &value, 4);
}

// As PutInt, but for eight bytes.
void PutDouble(std::string& bytes, size_t at, double value)
{
    std::memcpy(&bytes[at], &value, 8);
}

// Counts drive the grid's loops and the spacing divides: a record outside the ranges the tool window
// offers is refused whole, and the set stays as it was.
TEST_F(CameraSetTest, ReadRefusesValuesOutOfRange)
{
    CameraSet set(&document, "c");
    Scramble(set);
    set.SetName("cam");
    const std::string good = Stored(set);
    // Offsets in a record with a 3-byte name.
    constexpr size_t kName = 4, kMode = 11, kVanishing = 147, kCount = kVanishing + 184, kAxis = kVanishing + 8;
    // The offsets add up field by field: three origins of 24 bytes take 558 to 630, three counts
    // of 4 reach 642, and the spacing's 8 bytes reach 650.
    constexpr size_t kLinked = 557, kOrigins = 558, kCounts = 630, kSpacing = 642, kGuides = 650;
    // Twelve guide points of 16 bytes run from 650 to 842 and the position's 24 bytes to 866,
    // where the two flags follow.
    constexpr size_t kMoved = 866, kEdited = 867;
    // A change to the record's layout that alters its size stops the test here, before the rows
    // patch the wrong fields.
    ASSERT_EQ(good.size(), kEdited + 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        size_t at;
        int kind; // 0 i32, 1 f64, 2 byte
        double value;
    };
    // Each row damages a single field. NaN has rows of its own because its comparisons with < and
    // > are false, so a range check that only looks for values too small or too large would let it
    // through. The guide point row hits offset 40 = 2 * 16 + 8, the y of point 2.
    const Row rows[] = {
        {"name length 2^31 - 1", kName, 0, 2147483647.0},
        {"name length 256", kName, 0, 256},
        {"name length -1", kName, 0, -1},
        {"mode 2", kMode, 0, 2},
        {"mode -1", kMode, 0, -1},
        {"vanishing count 4", kCount, 0, 4},
        {"vanishing axis 6", kAxis, 0, 6},
        {"boolean 2", kLinked, 2, 2},
        {"origins moved 2", kMoved, 2, 2},
        {"free edited 255", kEdited, 2, 255},
        {"origin NaN", kOrigins + 8, 1, nan},
        {"line count 0", kCounts, 0, 0},
        {"line count 101", kCounts + 8, 0, 101},
        {"spacing 0", kSpacing, 1, 0.0},
        {"spacing NaN", kSpacing, 1, nan},
        {"spacing 100.0001", kSpacing, 1, 100.0001},
        {"guide point infinite", kGuides + 40, 1, std::numeric_limits<double>::infinity()},
        {"tag", 0, 0, 0x30745344},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = good;
        // All values are held as double, which represents 32-bit integers exactly, so 2147483647
        // survives the conversion.
        if (row.kind == 0)
            PutInt(bytes, row.at, int32_t(int64_t(row.value)));
        else if (row.kind == 1)
            PutDouble(bytes, row.at, row.value);
        else
            bytes[row.at] = char(int(row.value));
        CameraSet read(&document, "keep");
        const std::string before = Stored(read);
        KRMemoryFile* stream = StreamOver(bytes);
        EXPECT_FALSE(read.Read(stream));
        EXPECT_EQ(stream->ok, 0);
        delete stream;
        // Some rows fail at the last byte, after all other fields were readable. The set must
        // still be unchanged, so Read may not assign anything before the whole record has passed.
        EXPECT_EQ(Stored(read), before);
    }
    // The limits themselves are accepted.
    std::string limits = good;
    PutInt(limits, kCounts + 4, 100);
    PutDouble(limits, kSpacing, 100.0);
    CameraSet read(&document, "");
    KRMemoryFile* stream = StreamOver(limits);
    EXPECT_TRUE(read.Read(stream));
    delete stream;
    EXPECT_EQ(read.gridLineCounts[1], 100);
    EXPECT_EQ(read.gridSpacing, 100.0);
}

TEST_F(CameraSetTest, GridAndGuideRecordsHoldExactlyTheirFields)
{
    CameraSet source(&document, "s");
    Scramble(source);
    CameraSet target(&document, "t");

    const std::string grid = WrittenBytes([&](KRFile* f) { return source.WriteGrid(f); });
    // 4 bytes of tag, 4 of planes, 1 of link, 72 of origins, 12 of counts and 8 of spacing make
    // 101.
    ASSERT_EQ(grid.size(), 101u);
    EXPECT_EQ(grid.substr(0, 4), "CSG0");
    KRMemoryFile* stream = StreamOver(grid);
    ASSERT_TRUE(target.ReadGrid(stream));
    delete stream;
    EXPECT_EQ(target.gridPlanes, 5);
    EXPECT_EQ(target.gridLinked, 0);
    ExpectVector(target.gridOrigins[2], 1.5, -2.5, 3.5);
    EXPECT_EQ(target.gridLineCounts[2], 100);
    EXPECT_EQ(target.gridSpacing, 0.0001);
    // Nothing else: the guide points and camera are the target's own.
    EXPECT_EQ(target.guidePoints[3].x, CameraSet(&document, "").guidePoints[3].x);
    EXPECT_EQ(target.camera.yaw, 0.0);

    const std::string guides = WrittenBytes([&](KRFile* f) { return source.WriteGuides(f); });
    // 4 bytes of tag, 192 of guide points, 24 of position, 1 of moved flag and 406 of vanishing
    // data make 627; in the full record that data fills bytes 147 to 553.
    ASSERT_EQ(guides.size(), 627u);
    EXPECT_EQ(guides.substr(0, 4), "CSP0");
    CameraSet other(&document, "t");
    stream = StreamOver(guides);
    ASSERT_TRUE(other.ReadGuides(stream));
    delete stream;
    for (int i = 0; i < 12; i++)
        ExpectPoint(other.guidePoints[i], i * 10.5, i * -3.25, 0.0);
    ExpectVector(other.position, 0.1, 0.2, 0.3, 0.0);
    EXPECT_EQ(other.originsMoved, 1);
    // The count is the stored one. The scrambled guide points all lie on one line through (0, 0),
    // so solving them would not have found two points.
    EXPECT_EQ(other.vanishing.count, 2);
    EXPECT_EQ(other.freeEdited, 0);
    EXPECT_EQ(other.gridPlanes, 1);
    EXPECT_EQ(other.mode, kCameraSetPerspective);

    // A refused snapshot changes nothing.
    std::string badGrid = grid;
    // The offset skips tag, planes, link and origins to reach the first line count, where 0 is out
    // of range.
    PutInt(badGrid, 4 + 4 + 1 + 72, 0);
    stream = StreamOver(badGrid);
    EXPECT_FALSE(target.ReadGrid(stream));
    delete stream;
    // The 1 comes from the earlier successful read; a partly applied snapshot would show 0 here.
    EXPECT_EQ(target.gridLineCounts[0], 1);
}

TEST_F(CameraSetTest, SavedBlocksHoldTheRecordAndFailWhenTheHeapRefuses)
{
    CameraSet set(&document, "カメラ1");
    const std::string bytes = Stored(set);
    void* block = set.SaveToBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PixelMemorySize(block), int(bytes.size()));
    EXPECT_EQ(std::string(static_cast<const char*>(block), bytes.size()), bytes);
    // The caller owns a saved block and gives it back with FreePixelMemory.
    FreePixelMemory(block);

    void* cameraBlock = CameraSet::SaveCameraBlock(set.camera);
    ASSERT_NE(cameraBlock, nullptr);
    EXPECT_EQ(PixelMemorySize(cameraBlock), KRRenderCamera::kStoredSize);
    FreePixelMemory(cameraBlock);

    // Taken after both blocks are freed and before the limits, so the last check shows that a
    // refused save keeps no memory.
    const int64_t used = heap->GetUsed();
    // One byte less than the record needs, the tightest limit that must still fail.
    LimitHeapTo(int64_t(bytes.size()) - 1);
    EXPECT_EQ(set.SaveToBlock(), nullptr);
    LimitHeapTo(KRRenderCamera::kStoredSize - 1);
    EXPECT_EQ(CameraSet::SaveCameraBlock(set.camera), nullptr);
    EXPECT_EQ(heap->GetUsed(), used);
}

TEST_F(CameraSetTest, ACopyHoldsEveryField)
{
    CameraSet set(&document, "c");
    Scramble(set);
    // These three fields are not in the record, so the byte comparison cannot see them and they
    // are checked one by one below.
    set.vpValid[1] = 1;
    set.vanishingPoints[1] = {5.0, 6.0};
    set.axisMatch[2] = 1;
    // The source now has a reference count above zero, so the copy's 0 shows that the count is not
    // copied with the other fields.
    set.AddRef();
    CameraSet copy(set);
    EXPECT_EQ(copy.refCount, 0);
    EXPECT_EQ(copy.owner, &document);
    EXPECT_EQ(Stored(copy), Stored(set));
    EXPECT_EQ(copy.vpValid[1], 1);
    ExpectPoint(copy.vanishingPoints[1], 5.0, 6.0, 0.0);
    EXPECT_EQ(copy.axisMatch[2], 1);
}

// Without a document or a size there is no view to solve for; the grid is left alone.
TEST_F(CameraSetTest, ASetWithoutADocumentSolvesOnlyForAGivenSize)
{
    CameraSet set(nullptr, "c");
    // Without a document there is no canvas to lay the default lines on, so this point is 0 where
    // an 800 x 600 canvas gives 600.
    EXPECT_EQ(set.guidePoints[1].x, 0.0);
    CrossPair(set, 0, 100.0, 300.0);
    CrossPair(set, 1, 700.0, 300.0);
    set.gridOrigins[0] = {1.0, 1.0, 1.0};
    set.Solve(0, 0);
    EXPECT_EQ(set.vpValid[0], 0);
    ExpectDefaultCamera(set.camera);
    // The given size takes the place of the canvas, and the result is the same as for a document
    // of 800 x 600.
    set.Solve(800, 600);
    EXPECT_NEAR(set.camera.yaw, std::atan2(300.0, 300.0), 1e-12);
    // The moved flag was never set, yet the origin stays: with no document the grid does not
    // follow even a solved camera.
    ExpectVector(set.gridOrigins[0], 1.0, 1.0, 1.0);
}

} // namespace
