/*
 * Checks where the vanishing points of the scene's axes fall on an 800 x 600 canvas, which lines
 * go with them, and how the record is stored and refused. Vanishing fills a record for a camera
 * turned by a yaw and a pitch; the turn decides whether one, two or three points exist, and the
 * meaning of the three lines changes with that count. The storage tests write a record, patch or
 * cut its bytes and read it back, using the written bytes to compare whole records.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "CameraTestSupport.h"
#include "HeadlessDocument.h"
#include "app/render3d/KRRenderCamera.h"
#include "app/render3d/KRRenderVanishingData.h"

namespace {

// The projection's x scale times the canvas's: the view size 2 over 800 x 600 gives 1.5 x 400.
constexpr double kFocal = 600.0;
// This is 45 degrees. Its tangent is 1, so a horizontal axis seen at this angle vanishes one focal
// length, 600 pixels, from the centre.
constexpr double kQuarter = 0.7853981633974483;

double Through(const KRLine2Dbl& line, const KRVector2Dbl& p)
{
    // The result is 0 for a point on the line, and the signed distance to the line when a and b
    // form a unit vector.
    return line.a * p.x + line.b * p.y + line.c;
}

void ExpectPoint(const KRVector2Dbl& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
}

void ExpectZeroLine(const KRLine2Dbl& line)
{
    EXPECT_EQ(line.a, 0.0);
    EXPECT_EQ(line.b, 0.0);
    EXPECT_EQ(line.c, 0.0);
}

TEST(KRRenderVanishingDataTest, LookingStraightAheadShowsOneHorizonPoint)
{
    const KRRenderVanishingData data = Vanishing(TurnedCamera(0.0, 0.0));
    // X and Y are square to the line of sight, so their parallels stay parallel on the canvas.
    // That leaves -Z, which vanishes at the centre, (800 / 2, 600 / 2).
    ASSERT_EQ(data.count, 1);
    ExpectPoint(data.points[0], 400.0, 300.0);
    ExpectPoint(data.principalPoint, 400.0, 300.0);
    EXPECT_EQ(data.primaryAxis, kAxisMinusZ);
    EXPECT_EQ(data.nextAxis, kAxisPlusX);
    EXPECT_EQ(data.previousAxis, kAxisMinusX);
    EXPECT_EQ(data.firstHorizontalAxis, kAxisMinusZ);
    EXPECT_EQ(data.horizontalFound, 1);
    EXPECT_EQ(data.verticalFound, 0);
    // Computing the record leaves the stamp at 0; the storage test sets one by hand.
    EXPECT_EQ(data.stamp, 0u);
    // Line 0 is the horizon, line 1 the vertical through the point; line 2 is not made.
    EXPECT_NEAR(Through(data.lines[0], data.points[0]), 0.0, 1e-9);
    // This also proves that the line was made, since an all-zero line would give 0 for any point.
    EXPECT_NEAR(std::fabs(data.lines[0].b), 1.0, 1e-12);
    EXPECT_NEAR(Through(data.lines[1], data.points[0]), 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(data.lines[1].a), 1.0, 1e-12);
    ExpectZeroLine(data.lines[2]);
}

TEST(KRRenderVanishingDataTest, ATurnedCameraShowsTwoPointsOnTheHorizonInOrder)
{
    const struct {
        const char* name;
        double yaw;
        int firstHorizontal;
    } rows[] = {{"yaw 45", kQuarter, kAxisMinusZ}, {"yaw -45: axis 3 goes to the front", -kQuarter, kAxisMinusX}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KRRenderVanishingData data = Vanishing(TurnedCamera(row.yaw, 0.0));
        ASSERT_EQ(data.count, 2);
        // The first axis depends on the side the camera turns to, while the order of the points
        // does not: the left one comes first in both rows.
        EXPECT_EQ(data.firstHorizontalAxis, row.firstHorizontal);
        // Left to right along the horizon, 600 pixels either side of the centre.
        ExpectPoint(data.points[0], 400.0 - kFocal, 300.0);
        // The points lie at x = -200 and x = 1000, outside the canvas, and are kept all the same.
        ExpectPoint(data.points[1], 400.0 + kFocal, 300.0);
        EXPECT_EQ(data.verticalFound, 0);
        // Line 0 joins them; lines 1 and 2 stand perpendicular on it through each.
        EXPECT_NEAR(Through(data.lines[0], data.points[0]), 0.0, 1e-9);
        EXPECT_NEAR(Through(data.lines[0], data.points[1]), 0.0, 1e-9);
        EXPECT_NEAR(Through(data.lines[1], data.points[0]), 0.0, 1e-9);
        EXPECT_NEAR(Through(data.lines[2], data.points[1]), 0.0, 1e-9);
        // The dot product of two line normals is 0 when the lines are perpendicular.
        EXPECT_NEAR(data.lines[1].a * data.lines[0].a + data.lines[1].b * data.lines[0].b, 0.0, 1e-12);
        EXPECT_NEAR(data.lines[2].a * data.lines[0].a + data.lines[2].b * data.lines[0].b, 0.0, 1e-12);
    }
}

TEST(KRRenderVanishingDataTest, APitchedCameraShowsAHorizonAndAVerticalPoint)
{
    const double pitch = 0.3;
    const KRRenderVanishingData data = Vanishing(TurnedCamera(0.0, pitch));
    ASSERT_EQ(data.count, 2);
    EXPECT_EQ(data.horizontalFound, 1);
    EXPECT_EQ(data.verticalFound, 1);
    EXPECT_EQ(data.primaryAxis, kAxisMinusZ);
    // Looking down: the horizon above the centre, the vanishing point of -Y below it.
    ExpectPoint(data.points[0], 400.0, 300.0 - 600.0 * std::tan(pitch));
    // The tangent of 0.3 is about 0.3093, which puts the points at y = 300 - 185.6 = 114.4 and y =
    // 300 + 1939.6 = 2239.6; y grows downwards.
    ExpectPoint(data.points[1], 400.0, 300.0 + 600.0 / std::tan(pitch));
    // Line 0 the horizon through the first, line 1 joins both, line 2 parallel to the horizon.
    EXPECT_NEAR(Through(data.lines[0], data.points[0]), 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(data.lines[0].b), 1.0, 1e-12);
    EXPECT_NEAR(Through(data.lines[1], data.points[0]), 0.0, 1e-9);
    EXPECT_NEAR(Through(data.lines[1], data.points[1]), 0.0, 1e-9);
    EXPECT_NEAR(Through(data.lines[2], data.points[1]), 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(data.lines[2].b), 1.0, 1e-12);
}

TEST(KRRenderVanishingDataTest, ATurnedAndPitchedCameraJoinsThreePointsPairwise)
{
    const KRRenderVanishingData data = Vanishing(TurnedCamera(kQuarter, 0.3));
    // With both a yaw and a pitch no axis is square to the line of sight, so each one has a
    // vanishing point. The vertical one comes last, below the centre.
    ASSERT_EQ(data.count, 3);
    EXPECT_EQ(data.horizontalFound, 1);
    EXPECT_EQ(data.verticalFound, 1);
    EXPECT_GT(data.points[2].y, 300.0);
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Through(data.lines[i], data.points[pairs[i][0]]), 0.0, 1e-8);
        EXPECT_NEAR(Through(data.lines[i], data.points[pairs[i][1]]), 0.0, 1e-8);
    }
}

// A zero scale maps every direction onto one canvas point: the view is degenerate.
TEST(KRRenderVanishingDataTest, ADegenerateViewGivesNoPointAndNoLine)
{
    // The record starts with one point and two lines, so the update has to wipe old results, not
    // just leave an empty record empty.
    KRRenderVanishingData data = Vanishing(TurnedCamera(0.0, 0.0));
    const double zero[2] = {0.0, 0.0};
    data.Update(800, 600, kViewOrigin, zero, TurnedCamera(kQuarter, 0.3));
    EXPECT_EQ(data.count, 0);
    for (const KRLine2Dbl& line : data.lines)
        ExpectZeroLine(line);
}

std::string Stored(const KRRenderVanishingData& data)
{
    return WrittenBytes([&](KRFile* f) { return data.Write(f); });
}

TEST(KRRenderVanishingDataTest, TheStoredFormRestoresEveryField)
{
    KRRenderVanishingData data = Vanishing(TurnedCamera(kQuarter, 0.3));
    // A stamp other than 0 shows whether the field survives the trip.
    data.stamp = 0x12345678;
    const std::string bytes = Stored(data);
    ASSERT_EQ(bytes.size(), size_t(KRRenderVanishingData::kStoredSize));
    EXPECT_EQ(bytes.substr(0, 4), "CPs0");

    KRRenderVanishingData read;
    KRMemoryFile* stream = StreamOver(bytes);
    ASSERT_TRUE(read.Read(stream));
    delete stream;
    // Writing the copy again compares all stored fields at once. The named checks below add what
    // this cannot see: a field left out of both Write and Read.
    EXPECT_EQ(Stored(read), bytes);
    EXPECT_EQ(read.stamp, 0x12345678u);
    EXPECT_EQ(read.horizontalFound, 1);
    EXPECT_EQ(read.verticalFound, 1);
    EXPECT_EQ(read.count, 3);
}

void PutInt(std::string& bytes, size_t at, int32_t value)
{
    // The bytes are copied because an offset need not be aligned for its type: 308 is not a
    // multiple of 8. The value must fit inside the string, which does not grow.
    std::memcpy(&bytes[at], &value, 4);
}

void PutDouble(std::string& bytes, size_t at, double value)
{
    std::memcpy(&bytes[at], &value, 8);
}

// The count indexes three points and the axes six directions; every double feeds the drawing.
TEST(KRRenderVanishingDataTest, ReadRefusesIndexesOutOfRangeAndValuesThatAreNotFinite)
{
    const std::string good = Stored(Vanishing(TurnedCamera(kQuarter, 0.3)));
    // These are byte offsets from the tag at 0 and have to follow any change to the stored layout.
    constexpr size_t kPrimary = 8, kFirstHorizontal = 20, kDirections = 24, kCount = 184, kSegments = 308;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        size_t at;
        bool isDouble;
        double value;
        bool accepted;
    };
    // A count may be 0 to 3 and an axis -1 to 5; the rows try the ends of these ranges and the
    // next value outside. The record already holds a count of 3, so the first row shows that
    // patching by itself does not cause a refusal.
    const Row rows[] = {
        {"count 3", kCount, false, 3, true},
        {"count 0", kCount, false, 0, true},
        {"count 4", kCount, false, 4, false},
        {"count -1", kCount, false, -1, false},
        {"primary axis 5", kPrimary, false, 5, true},
        {"primary axis -1", kPrimary, false, -1, true},
        {"primary axis 6", kPrimary, false, 6, false},
        {"primary axis -2", kPrimary, false, -2, false},
        {"first horizontal axis 6", kFirstHorizontal, false, 6, false},
        {"direction NaN", kDirections, true, nan, false},
        {"segment infinite", kSegments, true, -inf, false},
        {"tag", 0, false, 0x30735044, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = good;
        // One double field serves both kinds of row, since it holds any 32-bit integer exactly and
        // the cast back loses nothing.
        if (row.isDouble)
            PutDouble(bytes, row.at, row.value);
        else
            PutInt(bytes, row.at, int32_t(row.value));
        // The target already holds another camera's data, so a refused read that took over some of
        // the bytes would differ from before.
        KRRenderVanishingData read = Vanishing(TurnedCamera(0.0, 0.0));
        const std::string before = Stored(read);
        KRMemoryFile* stream = StreamOver(bytes);
        EXPECT_EQ(read.Read(stream), row.accepted);
        EXPECT_EQ(stream->ok != 0, row.accepted);
        delete stream;
        if (!row.accepted)
            EXPECT_EQ(Stored(read), before);
    }
    // Each length from 0 to one byte short of the full record is tried, which covers a cut inside
    // any field.
    for (size_t cut = 0; cut < good.size(); cut++) {
        KRRenderVanishingData read;
        const std::string part = good.substr(0, cut);
        KRMemoryFile* stream = StreamOver(part);
        EXPECT_FALSE(read.Read(stream)) << cut;
        delete stream;
    }
}

} // namespace
