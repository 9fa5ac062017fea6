/*
 * Exercises reading, writing, copying and editing of a single path control point, and the taper
 * factor that depends on its shape and range codes. Records are assembled byte by byte in memory,
 * read into a point with a version number and a brush table, and in one test written back for a
 * byte comparison. The fixture owns two brushes that serve as that table, so it must set them up
 * before a record is read and release them after the points are gone. The remaining tests fill in
 * fields directly and check what copying, comparing and changing the handle mode leave behind.
 */
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "DocumentTestSupport.h"
#include "RecordBytes.h"
#include "app/document/BrushObject.h"
#include "app/document/BrushPressObject.h"
#include "app/document/PathCP.h"
#include "foundation/core/KRMemoryFile.h"

namespace {

// A record builder with the six coordinates 1 to 6.
struct Bytes : RecordBytes {
    // Returns the derived type, so that a chain which starts with a plain append can still go on
    // to Coords. The same holds for U8 and F32.
    Bytes& I32(int32_t v)
    {
        RecordBytes::I32(v);
        return *this;
    }
    Bytes& U8(uint8_t v)
    {
        RecordBytes::U8(v);
        return *this;
    }
    Bytes& F32(float v)
    {
        RecordBytes::F32(v);
        return *this;
    }
    Bytes& Coords() { return F32(1).F32(2).F32(3).F32(4).F32(5).F32(6); }
};

// Passes the result on instead of asserting it, because several tests expect the read to fail. The
// file is deleted on both outcomes, before the caller looks at the point.
bool ReadRecord(PathCP& point, Bytes& b, int version, PathBrushObject* const* table, int count)
{
    KRMemoryFile* file = KROpenMemoryFile(b.data.data(), uint32_t(b.data.size()));
    const bool ok = point.Read(file, version, table, count);
    delete file;
    return ok;
}

std::vector<uint8_t> WriteRecord(const PathCP& point)
{
    KRMemoryFile* out = KRCreateMemoryFile(64);
    // A non-fatal check: a function that returns a value cannot use ASSERT_TRUE, and going on lets
    // the file be deleted after a failed write too.
    EXPECT_TRUE(point.Write(out));
    std::vector<uint8_t> bytes = WrittenBytes(out);
    delete out;
    return bytes;
}

class PathCPTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        for (PathBrushObject*& b : brushes) {
            b = new PathBrushObject();
            // The fixture holds its own reference, so a brush outlives the points that take and
            // drop theirs during a test.
            b->AddRef();
        }
        // Values that a version 4 record must pick up as seed and colour, chosen to differ from
        // zero so that a skipped fallback shows.
        brushes[1]->legacyA = 77;
        brushes[1]->legacyB = int32_t(0xFF102030);
    }
    void TearDown() override
    {
        // Gives back the reference from SetUp while the base fixture is still up.
        for (PathBrushObject* b : brushes)
            b->Release();
        DocumentTest::TearDown();
    }
    PathBrushObject* brushes[2] = {};
};

TEST_F(PathCPTest, OldRecordsTakeModeAndTapersFromTheLeadingWord)
{
    // Version 5: leading word (mode 2, in taper 1/2, out shape 3), coordinates, seed, colour, no mode byte.
    Bytes b;
    // The word is packed from its low byte upwards: 0x02 is the mode, 0x01 the in shape, 0x02 the
    // in range and 0x03 the out shape.
    b.I32(0x03020102).Coords().I32(9).I32(0x11223344).U8(1).U8(0).I32(0).I32(0);
    PathCP point;
    ASSERT_TRUE(ReadRecord(point, b, 5, brushes, 2));
    EXPECT_EQ(point.handleMode, 2);
    EXPECT_EQ(point.inTaperShape, 1);
    EXPECT_EQ(point.inTaperRange, 2);
    EXPECT_EQ(point.outTaperShape, 3);
    EXPECT_EQ(point.seed, 9);
    EXPECT_EQ(point.colour, 0x11223344u);
    EXPECT_EQ(point.straight, 1);
    EXPECT_EQ(point.outY, 6.0f);

    // Version 4 has no seed and colour: they come from the brush's legacy values.
    Bytes v4;
    // The brush index 2 counts from one and so names brushes[1], the only brush with legacy values
    // set. Had the reader taken the index as zero-based, 2 would lie beyond the table.
    v4.I32(1).Coords().U8(0).U8(1).I32(2).I32(0);
    PathCP old;
    ASSERT_TRUE(ReadRecord(old, v4, 4, brushes, 2));
    EXPECT_EQ(old.brush, brushes[1]);
    EXPECT_EQ(old.seed, 77);
    EXPECT_EQ(old.colour, 0xFF102030u);
    EXPECT_EQ(old.hidden, 1);
}

TEST_F(PathCPTest, BrushIndexAndCodesAreChecked)
{
    struct Row {
        const char* what;
        int32_t brushIndex;
        uint8_t mode, inShape, inRange;
        bool ok;
        // Stored indexes are one-based: 1 gives entry 0, and 2, equal to the count, gives entry 1.
        // Zero and negative values mean no brush and still read well, while 3 is refused.
        int brush; // expected table entry, -1 none
    } rows[] = {
        {"index 1", 1, 0, 0, 0, true, 0},          {"index = count", 2, 3, 3, 2, true, 1},
        {"index = count + 1", 3, 0, 0, 0, false, -1}, {"index 0", 0, 0, 0, 0, true, -1},
        {"index -1", -1, 0, 0, 0, true, -1},       {"mode 4", 0, 4, 0, 0, false, -1},
        {"taper shape 4", 0, 0, 4, 0, false, -1},  {"taper range 3", 0, 0, 0, 3, false, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes b;
        // Newest layout: the mode byte follows the seed and colour instead of leading the record.
        // Modes and taper shapes end at 3 and taper ranges at 2, so each failing code row is one
        // past its limit.
        b.Coords().I32(1).I32(2).U8(row.mode).U8(row.inShape).U8(row.inRange).U8(0).U8(0).U8(0).U8(0);
        b.I32(row.brushIndex).I32(0);
        PathCP point;
        EXPECT_EQ(ReadRecord(point, b, 14, brushes, 2), row.ok);
        // After a refused record the point's brush is not looked at, so nothing is promised about
        // it.
        if (row.ok) {
            EXPECT_EQ(point.brush, row.brush < 0 ? nullptr : brushes[row.brush]);
        }
    }
}

TEST_F(PathCPTest, SampleCountsAndRoundTrip)
{
    Bytes b;
    // The last two integers are brush index 1 and a sample count of 2. The four floats after them
    // are the two samples, each a position and a pressure.
    b.Coords().I32(5).I32(int32_t(0x80FF0000)).U8(2).U8(1).U8(0).U8(2).U8(2).U8(1).U8(0).I32(1).I32(2);
    b.F32(0.0f).F32(0.25f).F32(1.0f).F32(0.5f);
    // The written record has to carry index 1 again for the bytes to match, so the brush gets that
    // number before the write.
    brushes[0]->tableNumber = 1;
    PathCP point;
    ASSERT_TRUE(ReadRecord(point, b, 14, brushes, 2));
    ASSERT_NE(point.pressure, nullptr);
    EXPECT_EQ(point.pressure->GetCount(), 2);
    EXPECT_EQ(WriteRecord(point), b.data);

    // A count of 0 removes the profile the point had.
    Bytes none;
    none.Coords().I32(0).I32(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).I32(0).I32(0);
    ASSERT_TRUE(ReadRecord(point, none, 14, brushes, 2));
    EXPECT_EQ(point.pressure, nullptr);

    // A count of 2^31 - 1 with two samples there fails at the short read, without allocating for it.
    Bytes huge;
    huge.Coords().I32(0).I32(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).U8(0).I32(0).I32(INT32_MAX);
    huge.F32(0).F32(0.5f).F32(1).F32(0.5f);
    PathCP other;
    EXPECT_FALSE(ReadRecord(other, huge, 14, brushes, 2));
    EXPECT_EQ(other.pressure, nullptr);
}

TEST_F(PathCPTest, CopyReversedSwapsHandlesAndTapersAndKeepsTheSegmentStyle)
{
    PathCP source;
    source.x = 1;
    source.inX = 2;
    source.outX = 3;
    source.inTaperShape = 1;
    source.inTaperRange = 2;
    source.outTaperShape = 3;
    source.colour = 0xABCDEF01;
    source.handleMode = 2;
    source.straight = 1;
    source.SetBrush(brushes[0]);
    PathCP target;
    target.SetBrush(brushes[1]);
    // A reversed copy is for running along the path the other way: in and out change places, so
    // inX 2 and outX 3 arrive as 3 and 2. Straightness and brush describe the segment that leaves
    // the point, so the target keeps its own.
    target.Copy(source, true);
    EXPECT_EQ(target.inX, 3.0f);
    EXPECT_EQ(target.outX, 2.0f);
    EXPECT_EQ(target.inTaperShape, 3);
    EXPECT_EQ(target.outTaperShape, 1);
    EXPECT_EQ(target.outTaperRange, 2);
    EXPECT_EQ(target.colour, 0xABCDEF01u);
    EXPECT_EQ(target.handleMode, 2);
    EXPECT_EQ(target.straight, 0);
    EXPECT_EQ(target.brush, brushes[1]);

    // The plain copy takes over the brush and the straight flag as well, which the reversed one
    // left alone.
    target.Copy(source, false);
    EXPECT_EQ(target.brush, brushes[0]);
    EXPECT_EQ(target.straight, 1);
    EXPECT_TRUE(target.IsEqual(source));
    // Equality allows a small coordinate difference and ignores the brush: 0.00005 with the brush
    // removed still compares equal, a further 0.001 does not.
    target.x += 0.00005f;
    target.SetBrush(nullptr);
    EXPECT_TRUE(target.IsEqual(source));
    target.x += 0.001f;
    EXPECT_FALSE(target.IsEqual(source));
}

TEST_F(PathCPTest, CornerToSymmetricPutsBothHandlesOnOneLineAtTheMeanLength)
{
    PathCP point;
    point.handleMode = kPathHandleCorner;
    point.x = 100;
    point.y = 100;
    point.inX = 90; // length 10 to the left
    point.inY = 100;
    point.outX = 100; // length 30 downward
    point.outY = 130;
    // With no neighbours given, nothing pins the handles. Lengths 10 and 30 average to 20, and
    // opposite directions make the two offsets cancel, which the sums below check.
    point.SetHandleMode(kPathHandleSymmetric, nullptr, nullptr);
    EXPECT_EQ(point.handleMode, kPathHandleSymmetric);
    const double ix = point.inX - 100, iy = point.inY - 100, ox = point.outX - 100, oy = point.outY - 100;
    EXPECT_NEAR(std::hypot(ix, iy), 20.0, 1e-4);
    EXPECT_NEAR(std::hypot(ox, oy), 20.0, 1e-4);
    EXPECT_NEAR(ix + ox, 0.0, 1e-4);
    EXPECT_NEAR(iy + oy, 0.0, 1e-4);

    // Next to a straight segment only the mode changes.
    PathCP previous;
    // The straight flag on the previous point covers the segment that arrives at the pinned one,
    // so its handles must stay where they are.
    previous.straight = 1;
    PathCP pinned;
    pinned.handleMode = kPathHandleCorner;
    pinned.inX = 5;
    pinned.outY = 7;
    pinned.SetHandleMode(kPathHandleSymmetric, &previous, nullptr);
    EXPECT_EQ(pinned.handleMode, kPathHandleSymmetric);
    EXPECT_EQ(pinned.inX, 5.0f);
    EXPECT_EQ(pinned.outY, 7.0f);
}

TEST_F(PathCPTest, DataCopiesAreDirtyAndReversedStyleTurnsTheProfile)
{
    PathCPData source;
    source.point.seed = 4;
    source.point.straight = 1;
    auto* profile = new BrushPressObject(0);
    profile->points.Add(BrushPressData(0.0f, 0.2f));
    profile->points.Add(BrushPressData(0.75f, 0.6f));
    source.point.SetPressure(profile);
    KRVector2 v;
    source.polyline.Add(v);
    source.length = 3.0;
    KRArray<PathCPData> list;
    // Adding copies the entry. The copy is marked dirty so that it gets flattened again, yet it
    // keeps the measured length and points to the same profile object.
    list.Add(source);
    EXPECT_EQ(list[0].dirty, 1);
    EXPECT_EQ(list[0].length, 3.0);
    EXPECT_EQ(list[0].point.pressure, profile);

    PathCPData target;
    // Unlike the list copy, a reversed style needs a profile of its own, since turning a shared
    // one would change the source. The last sample, at 0.75 with pressure 0.6, becomes the first
    // at 1 - 0.75 = 0.25. The straight flag is carried over here.
    target.CopyStyle(source, true);
    EXPECT_EQ(target.point.seed, 4);
    EXPECT_EQ(target.point.straight, 1);
    ASSERT_NE(target.point.pressure, nullptr);
    ASSERT_NE(target.point.pressure, profile);
    EXPECT_FLOAT_EQ(target.point.pressure->points[0].position, 0.25f);
    EXPECT_FLOAT_EQ(target.point.pressure->points[0].pressure, 0.6f);
}

TEST(PathTaperTest, Factors)
{
    struct Row {
        uint8_t shape, range;
        // The expected values fit a root of u divided by the tapered share of the segment. Shape 2
        // is a square root and range 0 covers a quarter: 0.0625 / 0.25 = 0.25, root 0.5, and u =
        // 0.3 lies past it, giving 1. Shape 1 is a fourth root and range 1 covers half: 0.25 / 0.5
        // = 0.5, to the power 0.25.
        double u, expected;
    } rows[] = {
        {0, 0, 0.1, 1.0}, {2, 2, 0.25, 0.5}, {2, 0, 0.0625, 0.5}, {2, 0, 0.3, 1.0}, {1, 1, 0.25, std::pow(0.5, 0.25)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << int(row.shape) << "/" << int(row.range) << " at " << row.u);
        EXPECT_NEAR(PathTaperFactor(row.shape, row.range, row.u), row.expected, 1e-9);
    }
}

} // namespace
